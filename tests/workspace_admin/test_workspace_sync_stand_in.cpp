// The first upload between two real stand-ins of the same owner, with either service killed
// half-way and started again on the same data.
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/stand_in_pair.h"
#include "workspace_admin/transfer/automatic_workspace.h"

#include <QtTest>

namespace {

using Side = StandInPair::Side;

Json preview(SalesApi& local)
{
    const Json everything{{"photos", true}, {"crm", true}};
    const auto answer = settle(local.call(QStringLiteral("/workspace-transfer/preview"), QStringLiteral("POST"), everything));
    return answer.ok() ? *answer.value : Json();
}

QString outcomeText(const TaskOutcome<bool>& outcome)
{
    return outcome.message() + QString::fromStdString(outcome.otherFailure);
}

}  // namespace

class TestWorkspaceSyncStandIn : public QObject
{
    Q_OBJECT

private slots:
    void killedUploadResumes_data();
    void killedUploadResumes();
};

void TestWorkspaceSyncStandIn::killedUploadResumes_data()
{
    QTest::addColumn<bool>("killShared");
    QTest::addColumn<int>("afterBatches");
    QTest::newRow("shared after one batch") << true << 1;
    QTest::newRow("shared after two batches") << true << 2;
    QTest::newRow("local after one batch") << false << 1;
}

void TestWorkspaceSyncStandIn::killedUploadResumes()
{
    QFETCH(bool, killShared);
    QFETCH(int, afterBatches);
    StandInPair pair({QStringLiteral("--articles"), QStringLiteral("400"), QStringLiteral("--customers"), QStringLiteral("2600")});
    QVERIFY2(pair.start(), qPrintable(pair.failure()));
    const Json reviewed = preview(pair.local());
    QVERIFY(reviewed.value("total", 0) > 3000);

    int batches = 0;
    const Side killed = killShared ? Side::shared : Side::local;
    const TransferProgress progress = [&](const QString& text) {
        if (text.startsWith(QLatin1String("Saved ")) && ++batches == afterBatches) pair.kill(killed);
    };
    const auto interrupted = settle(AutomaticWorkspace::copy(pair.local(), pair.online(), reviewed, progress), 120000);
    QVERIFY(interrupted.done);
    QVERIFY2(interrupted.failure.has_value(), qPrintable(outcomeText(interrupted)));
    QCOMPARE(batches, afterBatches);

    QVERIFY2(pair.restart(killed), qPrintable(pair.failure()));
    // Local originals are safe: the failed upload changed nothing on this computer.
    QCOMPARE(preview(pair.local()).value("fingerprint", ""), reviewed.value("fingerprint", ""));

    QStringList resumed;
    const auto again = settle(AutomaticWorkspace::copy(pair.local(), pair.online(), reviewed,
                                                       [&](const QString& text) { resumed << text; }),
                              120000);
    QVERIFY2(again.ok(), qPrintable(outcomeText(again)));
    // Resumed where the online side stopped: fewer pages than the whole.
    if (killShared) QVERIFY(resumed.filter("Saved ").size() < (reviewed.value("total", 0) + 999) / 1000);
    const auto destination = settle(pair.online().call(QStringLiteral("/workspace-transfer/destination")));
    QVERIFY(destination.ok());
    // The online side verified exactly the reviewed content before it made it live.
    const Json copy = destination.value->value("completedCopy", Json());
    QVERIFY2(copy.is_object(), destination.value->dump().c_str());
    QCOMPARE(copy.value("fingerprint", ""), reviewed.value("fingerprint", ""));
    QCOMPARE(copy.value("sourceWorkspaceId", Json()), reviewed.value("workspaceId", Json()));
    QCOMPARE(destination.value->value("empty", true), false);
}

QTEST_MAIN(TestWorkspaceSyncStandIn)
#include "test_workspace_sync_stand_in.moc"
