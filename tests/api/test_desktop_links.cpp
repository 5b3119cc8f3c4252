// Links and folders handed to the desktop: what reaches it, and a refusal as a failure.
#include "api/api_exception.h"
#include "api/desktop_links.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <optional>

namespace {

// The failure's text and status, or nothing when the call went through.
template <typename F>
std::optional<std::pair<QString, int>> refusal(F&& call)
{
    // Only an ApiException becomes a value to compare. Another kind of exception passes through
    // and fails the test, so a wrong exception type cannot look like a refusal.
    try {
        call();
        return std::nullopt;
    } catch (const ApiException& error) {
        return std::pair{error.message(), error.status()};
    }
}

}  // namespace

// The test object is itself the URL handler, so what Qt would have started ends up in a list in
// the order it was sent.
class TestDesktopLinks : public QObject
{
    Q_OBJECT

    QList<QUrl> m_handled;

public slots:
    // Qt calls this slot by its name as text, so renaming it or changing its parameter breaks the
    // registrations below without a compile error.
    void handle(const QUrl& url) { m_handled << url; }

private slots:
    void init() { m_handled.clear(); }

    void cleanup()
    {
        // The opener and the handlers are global and the handlers point at this object. They are
        // taken back here, so a test that stops at a failed check leaves none behind.
        setDesktopOpenerForTests({});
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("nabru-test"));
    }

    // The real desktop path, caught by Qt's own handlers so nothing starts.
    void desktopReceivesLinksAndFolders()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("nabru-test"), this, "handle");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "handle");
        const QUrl link(QStringLiteral("nabru-test://send?phone=919812345678&text=Kesar%20silk"));
        QCOMPARE(refusal([&] { openLink(link); }), std::nullopt);

        const QTemporaryDir home;
        // The space and the # are deliberate. Read as URL text, the # would begin a fragment and
        // cut the path to "/Kesar exports ", so the comparison below shows that the name is
        // treated as a file path.
        const QString folder = home.path() + QStringLiteral("/Kesar exports #2");
        QCOMPARE(refusal([&] { showFolder(folder); }), std::nullopt);

        QCOMPARE(m_handled.size(), 2);
        QCOMPARE(m_handled[0], link);
        QVERIFY(m_handled[1].isLocalFile());
        QCOMPARE(m_handled[1].toLocalFile(), folder);

        // A restored opener goes back to the desktop.
        setDesktopOpenerForTests([](const QUrl&) { return false; });
        setDesktopOpenerForTests({});
        QCOMPARE(refusal([&] { openLink(link); }), std::nullopt);
        QCOMPARE(m_handled.size(), 3);
    }

    void refusalIsFailure_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("message");
        const QString link = QStringLiteral("The link could not be opened.");
        const QString folder = QStringLiteral("The folder could not be opened.");
        QTest::newRow("link refused") << false << false << link;
        QTest::newRow("folder refused") << true << false << folder;
        // No program takes an empty address: the desktop itself answers false.
        QTest::newRow("empty link on the desktop") << false << true << link;
        QTest::newRow("empty folder on the desktop") << true << true << folder;
    }

    void refusalIsFailure()
    {
        QFETCH(bool, folder);
        QFETCH(bool, desktop);
        QFETCH(QString, message);
        QList<QUrl> asked;
        // Rows for the real desktop install no opener, so the list stays empty and the last check
        // expects 0 instead of 1.
        if (!desktop) {
            setDesktopOpenerForTests([&](const QUrl& url) {
                asked << url;
                return false;
            });
        }
        // One text serves both calls, as a folder path and as a link. Null text gives the empty
        // address that the desktop rows need.
        const QString target = desktop ? QString() : QStringLiteral("/tmp/exports");
        const auto failure = folder ? refusal([&] { showFolder(target); }) : refusal([&] { openLink(QUrl(target)); });
        QVERIFY(failure);
        QCOMPARE(failure->first, message);
        QCOMPARE(failure->second, 0);
        // A refused address is asked for once, with no second try.
        QCOMPARE(asked.size(), desktop ? 0 : 1);
    }
};

QTEST_MAIN(TestDesktopLinks)
#include "test_desktop_links.moc"
