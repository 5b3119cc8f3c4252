// The guided tour: the steps of each section, the progress file (round trip, damaged contents,
// failed writes) and the tour over a page with real anchors: choosing the step, Next, Back, Skip,
// restarts, missing and hidden anchors, scrolling into view, the drawer and failed saves.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "kit/guide_anchor.h"
#include "shell/guide_store.h"
#include "shell/guided_tour.h"
#include "kit/motion.h"
#include "kit/theme.h"
#include "shell/tour_steps.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Gives an empty array for a file that can't be opened, so a test comparing the contents with
// expected text fails on the comparison when nothing was written.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folders first, because a test's fresh temporary folder starts without them and opening
// a file doesn't create its parents. The file is closed when this returns, so a store can read the
// bytes straight afterwards.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check returns from this helper only: the failure is recorded, but the calling test
    // runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Keeps the order of the steps, so comparing the result with a list checks the order of the tour
// as well as its contents.
QStringList anchorsOf(const std::vector<GuideStep>& steps)
{
    QStringList out;
    for (const auto& step : steps) out << QString::fromUtf8(step.anchor);
    return out;
}

// A stand-in page: a top bar band of 73 and one button per anchor id, in a column.
struct Page
{
    // Held by value and parent of the buttons, so everything placed on the page goes with it at
    // the end of the test. The pointers in the hash own nothing.
    QWidget window;
    QVBoxLayout* column = nullptr;
    QHash<QString, QPushButton*> anchors;

    // The top margin of 120 puts the first anchor clear of the 73 band, and the left margin of 300
    // leaves room beside the buttons. Tests that need an anchor under the band or a narrower page
    // change the margins afterwards.
    explicit Page(const QSize& size)
    {
        window.resize(size);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(300, 120, 40, 40);
        column->setSpacing(24);
    }

    QPushButton* add(const QString& id)
    {
        // The id serves both as the button's text and as its anchor mark. The button is a child of
        // the window from the start, so a test may add one after the page is shown and the tour is
        // already looking for it.
        auto* button = GuideAnchor::mark(new QPushButton(id, &window), id);
        button->setMinimumSize(220, 44);
        column->addWidget(button, 0, Qt::AlignLeft);
        anchors.insert(id, button);
        return button;
    }
};

}  // namespace

// An owner's shell of an empty workspace filling a window of 1400 × 900, shown.
Workspace* ownersShell(SalesApi& api, QWidget& window)
{
    // The role decides which steps the tour has, since an owner gets more of them in Catalogue and
    // Settings. The user and workspace ids matter too: the shell test below expects the progress
    // file under the name that belongs to this pair.
    Json data = Json::parse(R"({"user":{"id":"u1","name":"Asha","role":"owner","workspace":"Mehta Textiles",)"
                            R"("workspace_id":"w1"},"revision":"r1","today":"2026-12-31","leads":[]})");
    window.resize(1400, 900);
    // The window owns the shell as its parent. Callers declare the api before the window, so the
    // window and its shell are destroyed before the api the shell was given.
    auto* shell = new Workspace(api, std::move(data), {}, &window);
    shell->resize(window.size());
    // Comes after the shell is made: a child that exists when its parent is shown appears with it,
    // while one added later would need its own show().
    window.show();
    return shell;
}

// Each test gets its own folder and progress file from init(), builds a page or a real shell, and
// drives the tour through its buttons or its methods. Saving, scrolling and showing a tip take
// turns of the event loop, so results are mostly waited for with spinUntil or QTRY_VERIFY before
// they are compared.
class TestGuidedTour : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Read by store() at the moment of the call, so a test that wants another path has to set it
    // before it starts a tour. init() sets it back for the next test.
    QString m_file;

    // Makes a new store on every call. Two tours in one test therefore share nothing but the file,
    // which is how a test shows that progress came back from disk.
    std::shared_ptr<const FileGuideStore> store() const { return std::make_shared<const FileGuideStore>(m_file); }

    // A tour over the page, in a section, once its progress has been read.
    GuidedTour* startTour(Page& page, int section, bool owner = true, const QString& label = {})
    {
        // The page's window is the tour's parent, so tests needn't delete the tour.
        auto* tour = new GuidedTour(store(), &page.window);
        tour->setSection(label.isEmpty() ? sectionName(section) : label, guideSteps(SectionId{section}, owner));
        page.window.show();
        // QVERIFY leaves its function with a plain return, which doesn't compile in a function
        // that returns a pointer, hence the lambda around the checks. A failure leaves the lambda
        // only, and the tour is still returned.
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&page.window));
            // Tests that expect no current step depend on this wait: before the saved progress has
            // been read, finding no step would prove nothing.
            QVERIFY(spinUntil([tour] { return tour->progress().has_value(); }));
        }();
        return tour;
    }

    // The index is the number given to SectionId, from 0 for Overview to 12 for Sale book.
    // Anything outside that range fails the assertion in at().
    static QString sectionName(int section)
    {
        static const QStringList labels{"Overview",  "Pipeline",          "Customers",   "Follow-ups", "Catalogue",
                                        "Order forms", "Quotations",      "Sales insights", "Assistant", "Settings",
                                        "Employee activity", "Nabru Quarn", "Sale book"};
        return labels.at(section);
    }

    // Returns whether the state was reached before spinUntil gave up. With shown set to false it
    // succeeds at once if the bubble is already down, so it proves a tip went away only where the
    // bubble was up before.
    static bool waitForBubble(GuidedTour* tour, bool shown = true)
    {
        return spinUntil([tour, shown] { return tour->bubbleShown() == shown; });
    }

    // Call it only after a tip has shown: bubble() is null until then. A name that isn't in the
    // bubble gives null.
    static QPushButton* button(GuidedTour* tour, const char* name)
    {
        return tour->bubble()->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Recognises the header by its " · " separator, as in "Overview · 1/4", and returns an empty
    // string when no label has one.
    static QString header(GuidedTour* tour)
    {
        for (auto* label : tour->bubble()->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral(" · "))) return label->text();
        return {};
    }

    // Clicks Next and returns once the tour has settled on the following step or has ended, so
    // calls can follow one another directly.
    static void next(GuidedTour* tour)
    {
        // Taken before the click; without it the wait below could be satisfied by the old step,
        // whose bubble is still up.
        const auto before = tour->current();
        QTest::mouseClick(button(tour, "guide-next"), Qt::LeftButton);
        // The next tip shows after the progress is saved and its anchor scrolled into view.
        QVERIFY(spinUntil([tour, before] {
            // All three must hold in the same moment. From step 0 that means nothing is being
            // saved, the step is 1 and its bubble is up; from the last step there is no current
            // step and the bubble is down. Checking only the step could return while its anchor is
            // still being scrolled to.
            const auto now = tour->current();
            return !tour->saving() && now != before && (now ? tour->bubbleShown() : !tour->bubbleShown());
        }));
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Motion stays on so the scrolling to an anchor is animated, which the tests that wait for
        // animations to end rely on.
        MotionSettings::instance().setReducedMotion(false);
    }

    // Qt Test runs this before each test function and again for each data row. Replacing the
    // pointer deletes the previous folder, so no progress carries over.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Only the path is set. The file doesn't exist yet, so a test that writes nothing
        // beforehand starts the tour from its first step.
        m_file = m_dir->filePath(QStringLiteral("data/client/guides/dzE6dTE.json"));
    }

    // The owner rows and teammate rows of Catalogue and Settings differ only in the role, which
    // shows the steps a teammate doesn't get.
    void stepsOfEachSection_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("anchors");
        QTest::newRow("Overview") << 0 << false << QStringList{"stats", "capture", "new-lead", "priorities"};
        QTest::newRow("Catalogue, owner") << 4 << true << QStringList{"add-article", "search"};
        QTest::newRow("Catalogue, teammate") << 4 << false << QStringList{"search"};
        QTest::newRow("Order forms") << 5 << false << QStringList{"order-module-tabs"};
        QTest::newRow("Assistant") << 8 << false
                                   << QStringList{"assistant-mode", "assistant-suggestions", "assistant-question"};
        QTest::newRow("Settings, owner") << 9 << true
                                         << QStringList{"workspace-info", "model-settings", "team-settings",
                                                        "export-settings", "restart-guide"};
        QTest::newRow("Settings, teammate") << 9 << false << QStringList{"workspace-info", "restart-guide"};
        // This section and the next have no steps at all, which is different from having steps
        // whose anchors aren't on the page.
        QTest::newRow("Employee activity") << 10 << true << QStringList{};
        QTest::newRow("Nabru Quarn") << 11 << true << QStringList{};
        QTest::newRow("Sale book shares the settings steps") << 12 << false
                                                             << QStringList{"workspace-info", "restart-guide"};
    }

    void stepsOfEachSection()
    {
        QFETCH(int, section);
        QFETCH(bool, owner);
        QFETCH(QStringList, anchors);
        QCOMPARE(anchorsOf(guideSteps(SectionId{section}, owner)), anchors);
    }

    void progressFileRoundTrip()
    {
        const FileGuideStore file(m_file);
        // Given out of order on purpose. The completed steps are a std::set, so the file lists
        // them sorted, with "Overview/capture" first and "Pipeline/new-lead" last.
        GuideProgress progress{.skipped = true, .completed = {"Pipeline/new-lead", "Overview/stats", "Overview/capture"}};
        QVERIFY(settle(file.write(progress)).ok());
        // Compares the exact bytes, so the order of the keys, the compact form and the version
        // number are all part of what is checked.
        QCOMPARE(readAll(m_file),
                 QByteArray(R"({"version":2,"skipped":true,"completed":["Overview/capture","Overview/stats","Pipeline/new-lead"]})"));
        const auto read = settle(file.read());
        QVERIFY(read.ok());
        QCOMPARE(*read.value, progress);
        // No temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files), QStringList{"dzE6dTE.json"});
    }

    // The rows fall into two kinds. Where the file as a whole can't be used, the progress is
    // empty; where a single field is wrong, only that field falls back and the rest is kept.
    void damagedFilesReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<QStringList>("completed");
        // Empty content stands for no file at all, because the test writes a file only when there
        // is something to put in it.
        QTest::newRow("missing file") << QByteArray() << false << QStringList{};
        QTest::newRow("malformed JSON") << QByteArray(R"({"version":2,"skipped":tr)") << false << QStringList{};
        QTest::newRow("not an object") << QByteArray(R"([2,true])") << false << QStringList{};
        // The fields are well formed, yet neither the skip nor the completed step is taken over:
        // another version number discards the whole file.
        QTest::newRow("version 1") << QByteArray(R"({"version":1,"skipped":true,"completed":["Overview/stats"]})")
                                   << false << QStringList{};
        QTest::newRow("version as text") << QByteArray(R"({"version":"2","skipped":true})") << false << QStringList{};
        // An ordinary string rather than a raw one, because the two bad bytes have to be written
        // as escapes.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"version\":2,\"completed\":[\"\xff\xfe\"]}") << false
                                       << QStringList{};
        // The text "true" doesn't count as a skip. In the list, 3 and null are dropped while the
        // two strings stay, and they come back sorted, so "Catalogue/search" is now ahead of
        // "Overview/stats".
        QTest::newRow("skipped must be true itself")
            << QByteArray(R"({"version":2,"skipped":"true","completed":["Overview/stats",3,null,"Catalogue/search"]})")
            << false << QStringList{"Catalogue/search", "Overview/stats"};
        // The list is lost but the skip survives, so one bad field doesn't spoil the other.
        QTest::newRow("completed not a list") << QByteArray(R"({"version":2,"skipped":true,"completed":"Overview/stats"})")
                                              << true << QStringList{};
    }

    void damagedFilesReadAsEmpty()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, skipped);
        QFETCH(QStringList, completed);
        if (!content.isEmpty()) writeAll(m_file, content);
        // The temporary store lives until the end of the whole expression, so it is still there
        // while settle() waits for the read.
        const auto read = settle(FileGuideStore(m_file).read());
        // A damaged or missing file is not a failed read: the caller gets a usable empty progress,
        // not an error.
        QVERIFY(read.ok());
        QCOMPARE(read.value->skipped, skipped);
        QCOMPARE(QStringList(read.value->completed.begin(), read.value->completed.end()), completed);
    }

    void failedWriteReachesTheCaller()
    {
        // The folder cannot be made: a file stands where it should be.
        writeAll(m_dir->filePath(QStringLiteral("blocked")), "x");
        const auto written = settle(FileGuideStore(m_dir->filePath(QStringLiteral("blocked/guide.json"))).write({}));
        // The write has to finish and report its failure, so both are checked: it came to an end,
        // and it didn't succeed.
        QVERIFY(written.done);
        QVERIFY(!written.ok());
        QVERIFY(!written.otherFailure.empty());
    }

    void firstStartWalksThroughTheSection()
    {
        Page page({1400, 900});
        for (const char* id : {"stats", "capture", "new-lead", "priorities"}) page.add(QString::fromLatin1(id));
        auto* tour = startTour(page, 0);
        QVERIFY(waitForBubble(tour));
        QCOMPARE(tour->current(), std::optional<int>(0));
        QCOMPARE(header(tour), QStringLiteral("Overview · 1/4"));
        // The anchor's place in window coordinates, mapped from its own top left corner, so it can
        // be compared with the spotlight and the bubble.
        const QRect stats(page.anchors["stats"]->mapTo(&page.window, QPoint()), page.anchors["stats"]->size());
        // The spotlight reaches 5 beyond the anchor on each side: an anchor of 220 × 44 gets one
        // of 230 × 54.
        QCOMPARE(*tour->spotlight(), QRectF(stats).adjusted(-5, -5, 5, 5));
        QVERIFY(!button(tour, "guide-back")->isVisible());
        // With the focus on Next, the tour can be followed from the keyboard without clicking into
        // the bubble first.
        QVERIFY(button(tour, "guide-next")->hasFocus());
        // Beside the anchor, never over it, on the page.
        QVERIFY(!tour->bubble()->geometry().intersects(stats));
        saveShot(page.window, QStringLiteral("guided-tour-1400"));

        next(tour);
        QVERIFY(waitForBubble(tour));
        QCOMPARE(header(tour), QStringLiteral("Overview · 2/4"));
        QVERIFY(button(tour, "guide-back")->isVisible());
        // Going back makes the first step current again although it is already completed, so the
        // loop below passes it a second time.
        QTest::mouseClick(button(tour, "guide-back"), Qt::LeftButton);
        QVERIFY(spinUntil([tour] { return tour->current() == std::optional<int>(0) && tour->bubbleShown(); }));
        // Three steps from the first one: 0 to 1, 1 to 2 and 2 to 3, which the header shows as
        // 4/4.
        for (int i = 0; i < 3; ++i) {
            next(tour);
            QVERIFY(waitForBubble(tour));
        }
        QCOMPARE(header(tour), QStringLiteral("Overview · 4/4"));
        QCOMPARE(button(tour, "guide-next")->text(), QStringLiteral("Done here"));
        saveShot(page.window, QStringLiteral("guided-tour-last-step-1400"));
        next(tour);
        QVERIFY(waitForBubble(tour, false));
        QVERIFY(!tour->current());
        // The names are in sorted order, not in the order visited, and "Overview/stats" appears
        // once although its step was passed twice.
        QCOMPARE(readAll(m_file), QByteArray(R"({"version":2,"skipped":false,"completed":)"
                                             R"(["Overview/capture","Overview/new-lead","Overview/priorities","Overview/stats"]})"));

        // Coming back to Overview shows nothing; a new tour reads the same progress. Without a
        // current step no tip can come up later either.
        tour->setSection(QStringLiteral("Pipeline"), guideSteps(SectionId{1}, true));
        tour->setSection(QStringLiteral("Overview"), guideSteps(SectionId{0}, true));
        QVERIFY(!tour->current());
        QVERIFY(!tour->bubbleShown());
        // Removed first so that only one tour is over the page. The next one has its own store, so
        // what it knows about the finished steps comes from the file.
        delete tour;
        auto* again = startTour(page, 0);
        QVERIFY(!again->current());
        QVERIFY(!again->bubbleShown());
    }

    void oldVersionStartsAfresh()
    {
        // If this old file were taken over, its skip would silence the tour and its completed step
        // would be passed by, so a tip on step 0 shows that neither was.
        writeAll(m_file, R"({"version":1,"skipped":true,"completed":["Overview/stats"]})");
        Page page({1400, 900});
        page.add(QStringLiteral("stats"));
        auto* tour = startTour(page, 0);
        QVERIFY(waitForBubble(tour));
        QCOMPARE(tour->current(), std::optional<int>(0));
    }

    // A start whose tips were skipped builds no card; the first tip that shows does.
    void theCardIsBuiltWhenATipFirstShows()
    {
        writeAll(m_file, R"({"version":2,"skipped":true,"completed":[]})");
        Page page({1400, 900});
        page.add(QStringLiteral("stats"));
        auto* tour = startTour(page, 0);
        QVERIFY(!tour->current());
        // Checked after the progress has been read, so the card is absent because the tour is
        // skipped, not because it is still waiting for the file.
        QVERIFY(!tour->bubble());
        QVERIFY(!page.window.findChild<QWidget*>(QStringLiteral("guide-card")));

        tour->restart();
        QVERIFY(waitForBubble(tour));
        // The search covers the whole window, so a second card made anywhere on the page would be
        // counted as well.
        QCOMPARE(page.window.findChildren<QWidget*>(QStringLiteral("guide-card")).size(), 1);
        QVERIFY(tour->bubble()->isAncestorOf(button(tour, "guide-next")));
    }

    void twoQuickClicksCompleteOneStep()
    {
        Page page({1400, 900});
        for (const char* id : {"stats", "capture", "new-lead", "priorities"}) page.add(QString::fromLatin1(id));
        auto* tour = startTour(page, 0);
        QVERIFY(waitForBubble(tour));
        // Called directly rather than by a click: the button is disabled during the save, so a
        // second click would stop there and not reach advance() itself.
        tour->advance();
        QVERIFY(tour->saving());
        QVERIFY(!button(tour, "guide-next")->isEnabled());
        QVERIFY(!button(tour, "guide-skip")->isEnabled());
        // Comes while the first save is still running and must change nothing. If it counted,
        // "Overview/capture" would be completed as well and the current step would be 2.
        tour->advance();
        QVERIFY(spinUntil([tour] { return !tour->saving(); }));
        QCOMPARE(tour->progress()->completed, (std::set<QString>{"Overview/stats"}));
        QCOMPARE(tour->current(), std::optional<int>(1));
    }

    void skipThenRestartOneSection()
    {
        Page page({1400, 900});
        for (const char* id : {"pipeline-stage", "new-lead", "search", "filters"}) page.add(QString::fromLatin1(id));
        auto* tour = startTour(page, 1);
        QVERIFY(waitForBubble(tour));
        QTest::mouseClick(button(tour, "guide-skip"), Qt::LeftButton);
        QVERIFY(waitForBubble(tour, false));
        QVERIFY(spinUntil([tour] { return !tour->saving(); }));
        // Skipping doesn't complete the step that was showing, so the list stays empty.
        QCOMPARE(readAll(m_file), QByteArray(R"({"version":2,"skipped":true,"completed":[]})"));

        tour->setSection(QStringLiteral("Customers"), guideSteps(SectionId{2}, true));
        QVERIFY(!tour->current());
        QVERIFY(!tour->bubbleShown());
        // "Show page guide" on Customers: its steps from the first, even though the tour was skipped.
        GuidedTour::restart(page.anchors["search"]);
        QVERIFY(waitForBubble(tour));
        QCOMPARE(header(tour), QStringLiteral("Customers · 1/3"));
        // Two steps on from 1/3 lead to 3/3. The section's own restart lets it run although the
        // skip still stands.
        next(tour);
        next(tour);
        QCOMPARE(tour->current(), std::optional<int>(2));
        QCOMPARE(header(tour), QStringLiteral("Customers · 3/3"));
        // No Pipeline step has been completed, so it is the skip that keeps the section silent:
        // restarting Customers didn't clear it for the others.
        tour->setSection(QStringLiteral("Pipeline"), guideSteps(SectionId{1}, true));
        QVERIFY(!tour->current());
        QVERIFY(!tour->bubbleShown());

        // Restarting everything clears the skip: Pipeline shows its tips again.
        tour->restart(true);
        QVERIFY(waitForBubble(tour));
        QCOMPARE(header(tour), QStringLiteral("Pipeline · 1/2"));
        // The Customers steps completed above are gone as well, so restarting everything clears
        // the list along with the skip.
        QCOMPARE(readAll(m_file), QByteArray(R"({"version":2,"skipped":false,"completed":[]})"));
    }

    void escapeInTheBubbleSkips()
    {
        Page page({1400, 900});
        page.add(QStringLiteral("stats"));
        auto* tour = startTour(page, 0);
        QVERIFY(waitForBubble(tour));
        QTest::keyClick(button(tour, "guide-next"), Qt::Key_Escape);
        QVERIFY(waitForBubble(tour, false));
        // The bubble's disappearance doesn't show that the save is over, so that is waited for
        // separately.
        QVERIFY(spinUntil([tour] { return !tour->saving(); }));
        QVERIFY(tour->progress()->skipped);
    }

    void missingOrHiddenAnchorShowsNoTip()
    {
        Page page({1400, 900});
        // The anchor of the second step. With it on the page, the test shows that the tour waits
        // for the missing first anchor and doesn't move on to a later one it could show.
        auto* capture = page.add(QStringLiteral("capture"));
        auto* tour = startTour(page, 0);
        // "stats" is not on the page: the first step stays current without a bubble, and the
        // tour keeps looking for it.
        QTRY_VERIFY_WITH_TIMEOUT(tour->lookingForAnchor(), 30000);
        QCOMPARE(tour->current(), std::optional<int>(0));
        QVERIFY(!tour->spotlight());
        QVERIFY(!tour->bubbleShown());
        QVERIFY(!tour->isVisible());

        // Once the page places it, the tip appears.
        auto* stats = page.add(QStringLiteral("stats"));
        QVERIFY(waitForBubble(tour));
        // Hiding it takes the tip away again; the step stays current.
        stats->hide();
        QVERIFY(waitForBubble(tour, false));
        QCOMPARE(tour->current(), std::optional<int>(0));
        Q_UNUSED(capture);
    }

    void anchorUnderTheTopBandLosesItsSpotlight()
    {
        Page page({1400, 900});
        auto* stats = page.add(QStringLiteral("stats"));
        auto* tour = startTour(page, 0);
        QVERIFY(waitForBubble(tour));
        // With the height of 50 set below, the button runs from 10 to 60 and so lies wholly within
        // the 73 band. The top alignment and the stretch keep it at the margin instead of letting
        // the column spread it over the free height.
        page.column->setContentsMargins(300, 10, 40, 40);
        page.column->setAlignment(stats, Qt::AlignLeft | Qt::AlignTop);
        page.column->addStretch();
        stats->setFixedHeight(50);
        QVERIFY(waitForBubble(tour, false));
        QVERIFY(!tour->spotlight());
        // Back below the band, the bubble returns.
        page.column->setContentsMargins(300, 200, 40, 40);
        QVERIFY(waitForBubble(tour));
    }

    void revealScrollsTheAnchorIntoView()
    {
        QWidget window;
        window.resize(1000, 700);
        auto* layout = new QVBoxLayout(&window);
        // Keeps the scroll area below the 73 band, so an anchor near the top of the visible part
        // can still have its tip.
        layout->setContentsMargins(0, 80, 0, 0);
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // Puts the anchor far below the visible part at the start. The 1000 after it leaves enough
        // content for the page to scroll until the anchor is near the top; without it the scroll
        // bar could reach its end too early.
        column->addSpacing(2000);
        auto* search = GuideAnchor::mark(new QPushButton(QStringLiteral("search"), content), QStringLiteral("search"));
        search->setFixedSize(200, 40);
        column->addWidget(search);
        column->addSpacing(1000);
        scroll->setWidget(content);
        layout->addWidget(scroll);

        auto* tour = new GuidedTour(store(), &window);
        tour->setSection(QStringLiteral("Catalogue"), guideSteps(SectionId{4}, false));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(waitForBubble(tour));
        // 0.2 of the free space above it once the 180 ms scroll has ended: near the top of the
        // visible part. The bubble follows the anchor while it scrolls.
        const int expected = qRound(0.2 * (scroll->viewport()->height() - search->height()));
        // Measured against the viewport, so the value changes as the page scrolls. For a viewport
        // 620 high and the anchor's 40, the expected place is 0.2 × 580 = 116.
        const auto top = [search, scroll] { return search->mapTo(scroll->viewport(), QPoint()).y(); };
        QVERIFY2(spinUntil([&] { return qAbs(top() - expected) <= 1; }),
                 qPrintable(QStringLiteral("%1 vs %2").arg(top()).arg(expected)));
        // The check above can pass while the page is still moving, so the position is compared
        // again once no animation is left.
        QVERIFY(spinUntil([tour] { return tour->findChildren<QAbstractAnimation*>().isEmpty(); }));
        QVERIFY(qAbs(top() - expected) <= 1);
        QVERIFY(tour->bubbleShown());
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        saveShot(window, QStringLiteral("guided-tour-scrolled-1000"));

        // Scrolling the anchor away takes the tip away.
        scroll->verticalScrollBar()->setValue(0);
        QVERIFY(waitForBubble(tour, false));
    }

    void drawerHidesTheBubble()
    {
        Page page({800, 900});
        page.column->setContentsMargins(40, 120, 40, 40);
        page.add(QStringLiteral("search"));
        // As a teammate, because an owner's first Catalogue step is "add-article", which isn't on
        // this page, and no tip would come up.
        auto* tour = startTour(page, 4, false);
        QVERIFY(waitForBubble(tour));
        saveShot(page.window, QStringLiteral("guided-tour-800"));
        tour->setDrawerOpen(true);
        // Checked without waiting: the bubble must be gone as soon as setDrawerOpen(true) returns.
        // Its return after closing is waited for instead.
        QVERIFY(!tour->bubbleShown());
        QVERIFY(!tour->isVisible());
        tour->setDrawerOpen(false);
        QVERIFY(waitForBubble(tour));
    }

    void sectionsWithoutAnchorsStaySilent()
    {
        Page page({1400, 900});
        page.add(QStringLiteral("stats"));
        auto* tour = startTour(page, 10);
        QVERIFY(!tour->current());
        // A restart with no steps must still come to an end and leave nothing current.
        tour->restart();
        QVERIFY(spinUntil([tour] { return !tour->saving(); }));
        QVERIFY(!tour->current());
        QVERIFY(!tour->bubbleShown());
        // Sale book has the settings steps but places none of their anchors.
        tour->setSection(QStringLiteral("Sale book"), guideSteps(SectionId{12}, false));
        tour->restart();
        QVERIFY(spinUntil([tour] { return !tour->saving(); }));
        // Unlike the section without steps, this one has a current step, so the tour goes on
        // looking for its anchor and shows nothing meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(tour->lookingForAnchor(), 30000);
        QCOMPARE(tour->current(), std::optional<int>(0));
        QVERIFY(!tour->bubbleShown());
    }

    void theShellsTourFollowsItsSection()
    {
        // Declared first so that it is destroyed last, after the api, the window and the shell
        // that use the data folder.
        TemporaryDataRoot home;
        forgetProjectRoot();
        SalesApi api(QStringLiteral("http://127.0.0.1:9"));
        QWidget window;
        Workspace* shell = ownersShell(api, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* tour = shell->findChild<GuidedTour*>();
        QVERIFY(tour);
        QCOMPARE(tour->parentWidget(), shell);
        QCOMPARE(tour->sectionLabel(), QStringLiteral("Overview"));
        QVERIFY(spinUntil([tour] { return tour->progress().has_value(); }));
        // Over the Overview page when it marks its stats cards.
        QVERIFY(spinUntil([tour] { return tour->bubbleShown(); }));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window), 30000);
        saveShot(window, QStringLiteral("guided-tour-shell-1400"));
        window.resize(800, 900);
        // No layout ties the shell to the window, so it has to be resized along with it.
        shell->resize(window.size());
        QVERIFY(!shell->state().wide());
        // The tip follows the narrower page and stays on it.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window) && tour->bubbleShown()
                                     && QRect(0, 0, 800, 900).contains(tour->bubble()->geometry()),
                                 30000);
        saveShot(window, QStringLiteral("guided-tour-shell-800"));
        shell->state().go(SectionId{2});
        QCOMPARE(tour->sectionLabel(), QStringLiteral("Customers"));

        // "Show page guide" saves the progress under the workspace user's key.
        auto* guide = shell->findChild<QToolButton*>(QStringLiteral("show-page-guide"));
        QVERIFY(guide);
        QTest::mouseClick(guide, Qt::LeftButton);
        const QString file = projectRoot() + QStringLiteral("/data/client/guides/dzE6dTE.json");
        // No step has been completed or skipped so far, so it is the click on the page guide that
        // brings this file into being.
        QVERIFY(spinUntil([&file] { return QFile::exists(file); }));
        QCOMPARE(readAll(file), QByteArray(R"({"version":2,"skipped":false,"completed":[]})"));
        shell->state().end();
        api.close();
    }

    // In the real shell, from the keyboard: the tip holds the focus, Tab stays among its buttons
    // (never reaching the page behind it), and Escape skips the tour.
    void theKeyboardStaysInTheTipUntilEscapeSkips()
    {
        TemporaryDataRoot home;
        forgetProjectRoot();
        SalesApi api(QStringLiteral("http://127.0.0.1:9"));
        QWidget window;
        Workspace* shell = ownersShell(api, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tour = shell->findChild<GuidedTour*>();
        QVERIFY(tour);
        QVERIFY(spinUntil([tour] { return tour->bubbleShown(); }));
        // Retried, because the focus may reach the bubble a moment after it is shown.
        QTRY_VERIFY(tour->bubble()->isAncestorOf(QApplication::focusWidget()));
        // On the second tip "Back" shows too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(spinUntil([tour] { return tour->current() == std::optional<int>(1) && tour->bubbleShown(); }));
        QTRY_VERIFY(tour->bubble()->isAncestorOf(QApplication::focusWidget()));
        QStringList reached;
        // Six presses are twice the three buttons looked for below, so the focus has to come round
        // again and not just run through them once.
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            // Null is checked first, as the focus can also end up on no widget at all, which the
            // message reports as "nothing".
            QVERIFY2(focused && tour->bubble()->isAncestorOf(focused),
                     qPrintable(QStringLiteral("Tab %1 left the tip for %2").arg(press + 1)
                                    .arg(focused ? focused->objectName() + QLatin1Char(' ') + focused->metaObject()->className()
                                                 : QStringLiteral("nothing"))));
            reached << focused->objectName();
        }
        QVERIFY2(reached.contains(QStringLiteral("guide-skip")) && reached.contains(QStringLiteral("guide-back"))
                     && reached.contains(QStringLiteral("guide-next")),
                 qPrintable(reached.join(QLatin1Char(' '))));
        // Backwards as well, which would leave the bubble if only the forward direction were kept
        // inside.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(tour->bubble()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitForBubble(tour, false));
        QVERIFY(spinUntil([tour] { return !tour->saving(); }));
        QVERIFY(tour->progress()->skipped);
        shell->state().end();
        api.close();
    }

    // The last row ends the tour by skipping on the last tip instead of completing it; the page
    // has to return to its headline either way.
    void theOverviewHeadlineShowsWhenItsTipsEnd_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("1400, all tips") << 1400 << false;
        QTest::newRow("900, all tips") << 900 << false;
        QTest::newRow("1400, skipped on the last") << 1400 << true;
    }

    void theOverviewHeadlineShowsWhenItsTipsEnd()
    {
        QFETCH(int, width);
        QFETCH(bool, skipped);
        TemporaryDataRoot home;
        forgetProjectRoot();
        SalesApi api(QStringLiteral("http://127.0.0.1:9"));
        // Enough due customers that the priorities run far below the headline.
        Json data = Json::parse(R"({"user":{"id":"u1","name":"Asha","role":"owner","workspace":"Mehta Textiles",)"
                                R"("workspace_id":"w1"},"revision":"r1","today":"2026-12-31","leads":[]})");
        // Each customer is due the day before the workspace's today. The scores fall from 90 to 79
        // and the values rise from 100000 to 1200000, so no two of the twelve are alike.
        for (int i = 0; i < 12; ++i)
            data["leads"].push_back({{"id", "l" + std::to_string(i)}, {"company", "Buyer " + std::to_string(i)},
                                     {"stage", "Qualified"}, {"followUp", "2026-12-30"}, {"valuePaise", 100000 * (i + 1)},
                                     {"priority", {{"score", 90 - i}, {"reason", "Follow-up due"}}}});
        QWidget window;
        window.resize(width, 800);
        // Built here and not by ownersShell(), which has no customers and a fixed size.
        auto* shell = new Workspace(api, std::move(data), {}, &window);
        shell->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tour = shell->findChild<GuidedTour*>();
        QVERIFY(spinUntil([tour] { return tour->progress().has_value() && tour->bubbleShown(); }));
        auto* headline = shell->findChild<QLabel*>(QStringLiteral("header-title"));
        QVERIFY(headline);
        QCOMPARE(headline->text(), QStringLiteral("A little focus. A lot of possibility."));
        // Through the tips to the priorities, far down the page.
        while (tour->current() && *tour->current() < 3) next(tour);
        QCOMPARE(tour->current(), std::optional<int>(3));
        // Lets the scroll down to the priorities finish, so the tour ends with the page at rest
        // far from the headline.
        QVERIFY(spinUntil([tour] { return tour->findChildren<QAbstractAnimation*>().isEmpty(); }));
        if (skipped) {
            QTest::mouseClick(button(tour, "guide-skip"), Qt::LeftButton);
            QVERIFY(spinUntil([tour] { return !tour->saving() && !tour->bubbleShown(); }));
        } else {
            next(tour);
        }
        QVERIFY(!tour->current());
        // The page is back where the user had it: the headline in full, under the top bar.
        auto* page = qobject_cast<QAbstractScrollArea*>(headline->parentWidget());
        // Climbs from the headline to the nearest scroll area around it. The viewport in between
        // is a plain widget, so the cast gives null there and the climb goes on.
        for (QWidget* at = headline->parentWidget(); at && !page; at = at->parentWidget())
            page = qobject_cast<QAbstractScrollArea*>(at);
        QVERIFY(page);
        // Needs both conditions: the viewport may reach under the top bar, where it would still
        // contain a headline the bar covers, so the headline must also start at 73 or lower in the
        // shell.
        const auto inView = [&] {
            const QRect box(headline->mapTo(page->viewport(), QPoint()), headline->size());
            return page->viewport()->rect().contains(box) && headline->mapTo(shell, QPoint()).y() >= 73;
        };
        QVERIFY2(spinUntil(inView), qPrintable(QStringLiteral("headline at %1").arg(headline->mapTo(shell, QPoint()).y())));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window), 30000);
        saveShot(window, QStringLiteral("guided-tour-overview-after-%1%2").arg(width).arg(skipped ? "-skipped" : ""));
        shell->state().end();
        api.close();
    }

    void failedSaveKeepsTheChangeInMemory()
    {
        writeAll(m_dir->filePath(QStringLiteral("blocked")), "x");
        // Set before startTour(), which hands the path to the store. Its parent "blocked" is a
        // file, so every save of this tour fails.
        m_file = m_dir->filePath(QStringLiteral("blocked/guide.json"));
        Page page({1400, 900});
        page.add(QStringLiteral("stats"));
        page.add(QStringLiteral("capture"));
        auto* tour = startTour(page, 0);
        QVERIFY(waitForBubble(tour));
        // Returns in spite of the failed save, since it waits for the saving to end and not for it
        // to succeed. The second anchor gives the next step a bubble to show.
        next(tour);
        QVERIFY(tour->progress()->completed.contains(QStringLiteral("Overview/stats")));
        QCOMPARE(tour->current(), std::optional<int>(1));
        const QString notice = QStringLiteral("Your guide preference could not be saved. Tips may appear again next time.");
        // Searches the whole top-level window and not just the tour, and accepts only a visible
        // label, so a notice that was built but not shown doesn't count.
        QVERIFY(spinUntil([&page, &notice] {
            for (auto* label : page.window.window()->findChildren<QLabel*>())
                if (label->text() == notice && label->isVisible()) return true;
            return false;
        }));
    }
};

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in this source file, so its generated code has to be included after it.
QTEST_MAIN(TestGuidedTour)
#include "test_guided_tour.moc"
