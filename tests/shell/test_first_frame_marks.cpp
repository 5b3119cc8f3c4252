// The marks a waiting start draws ahead are the ones the frame and the Overview show: a mark
// missing from the list would be drawn while the shell is built, before its first frame.
#include "kit/kit_marks.h"
#include "shell/workspace.h"
#include "support/still_for_shot.h"
#include "support/test_overview_fixture.h"

#include <QtTest>

using namespace fixture;

class TestFirstFrameMarks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareWidgets(); }

    void theShellDrawsNoMarkBeyondTheList_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("a day's workspace") << false;
        QTest::newRow("an empty workspace") << true;
    }

    void theShellDrawsNoMarkBeyondTheList()
    {
        QFETCH(bool, empty);
        for (const auto& [name, color] : Workspace::firstFrameMarks()) (void)sectionMark(name, color);
        const int drawn = sectionMarksDrawn();
        QCOMPARE(drawn, int(Workspace::firstFrameMarks().size()));
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(404, R"({"error":"Not found."})"); });
        SalesApi api(server.origin());
        Json data = empty ? emptySnapshot() : snapshot();
        // The demo's owner has orders waiting for approval: the notice's bell shows too.
        data["pendingOrderApprovals"] = 3;
        Workspace shell(api, std::move(data), WorkspaceState::Hooks{});
        shell.resize(1400, 900);
        shell.show();
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(shell), 30000);
        QCOMPARE(sectionMarksDrawn(), drawn);
        shell.state().end();
        api.close();
    }
};

QTEST_MAIN(TestFirstFrameMarks)
#include "test_first_frame_marks.moc"
