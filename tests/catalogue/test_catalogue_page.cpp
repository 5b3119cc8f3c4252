// The Catalogue page in the workspace shell against the stand-in service with the demo
// catalogue: browsing and its caption, the delayed search, quick chips, archive, view, paging,
// a failure before the first answer and its retry, what the chips offer by rights, where the
// applied-filter chips stand, and redraws that keep the search box's focus and the scroll
// position. Pictures of the page go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "catalogue/article_card.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_detail.h"
#include "catalogue/catalogue_filter_controls.h"
#include "catalogue/catalogue_grid.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_page.h"
#include "kit/kit_catalogue_scroll.h"
#include "kit/guide_anchor.h"
#include "kit/kit_focus_ring.h"
#include "kit/kit_segments.h"
#include "kit/motion_transition.h"
#include "photos_barcodes/item_photos.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr auto kOwnerPassword = "Kesar-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

QString captionFor(qint64 total)
{
    return QString::number(total)
           + QStringLiteral(" articles · saved classifications stay attached when Tally updates prices or details.");
}

template <typename T = QWidget>
T* child(const QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// Rebuilt rows leave their old controls hidden until they are deleted: any shown one counts.
bool shownIn(const QWidget* root, const QString& name)
{
    const QList<QWidget*> found = root->findChildren<QWidget*>(name);
    return std::any_of(found.begin(), found.end(), [root](const QWidget* widget) { return widget->isVisibleTo(root); });
}

// The load has been answered (or failed) and the page drawn from it.
bool settled(CatalogueBrowser& page)
{
    const auto& state = page.state();
    return (state.loadedOnce() || state.error()) && !state.loading() && !page.redrawQueued();
}

// Rebuilt rows show their new controls on the next turn and delete the old ones later.
void drain()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// After an action that loads: the next load has started, ended and been drawn.
bool settledAfter(CatalogueBrowser& page, int seqBefore, int timeoutMs = kPatienceMs)
{
    const bool done = spinUntil([&] { return page.state().requestSeq() > seqBefore && settled(page); }, timeoutMs);
    drain();
    return done;
}

QStringList idsOf(const std::vector<Json>& items)
{
    QStringList ids;
    for (const Json& item : items) ids << qs(jsonText(item["id"]));
    return ids;
}

// The card the keyboard is on, or none.
ArticleCard* focusedCard()
{
    return qobject_cast<ArticleCard*>(QApplication::focusWidget());
}

// A port nothing listens on.
quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

class TestCataloguePage : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    std::unique_ptr<StandInService> m_service;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<Workspace> m_shell;
    std::unique_ptr<CatalogueBrowser> m_page;
    Json m_map = Json::object();

    // Signs in (the demo owner, or a seeded account by its name) with no saved catalogue filters.
    Json signIn(const QString& who = {})
    {
        m_api = std::make_unique<SalesApi>(m_service->origin());
        // Filters cleared before the store has read the user's saved ones would come back.
        QSignalSpy bound(&m_api->filters(), &FilterStore::changed);
        const auto signedIn = who.isEmpty() ? signInAsDemo(*m_api)
                                            : signInAs(*m_api, who, QString::fromLatin1(kStaffPassword));
        if (!signedIn.ok()) return Json();
        const auto snapshot = settle(m_api->bootstrap(true), kPatienceMs);
        if (!snapshot.ok()) return Json();
        // An earlier test's search or view would otherwise come back with the user's filters.
        if (!spinUntil([&] { return bound.count() > 0; }, kPatienceMs)) return Json();
        for (const QString& key : {QStringLiteral("catalogue"), QStringLiteral("catalogue_archive")})
            if (!settle(m_api->filters().clear(key), kPatienceMs).ok()) return Json();
        if (!m_api->filters().get(QStringLiteral("catalogue")).empty()) return Json();
        return *snapshot.value;
    }

    // The tour would stand over the page in every picture.
    static void skipTour(const Json& user)
    {
        const QString folder = projectRoot() + QStringLiteral("/data/client/guides");
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + WorkspaceState::guideKey(user) + QStringLiteral(".json"));
        if (file.open(QIODevice::WriteOnly)) file.write(R"({"version":2,"skipped":true,"completed":[]})");
    }

    // The shell at `width` on its Catalogue section, once the page has drawn its first answer.
    CatalogueBrowser* openShell(const Json& snapshot, int width, bool waitForAnswer = true)
    {
        skipTour(snapshot["user"]);
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        m_shell = std::make_unique<Workspace>(*m_api, snapshot, hooks);
        m_shell->resize(width, 900);
        m_shell->show();
        if (!QTest::qWaitForWindowExposed(m_shell.get())) return nullptr;
        m_shell->state().go(SectionId{4});
        CatalogueBrowser* page = nullptr;
        const bool ready = spinUntil([&] {
            page = m_shell->findChild<CatalogueBrowser*>();
            return page && (!waitForAnswer || settled(*page));
        }, kPatienceMs);
        drain();
        return ready ? page : nullptr;
    }

    // The page on its own at `width`, as wide as its window.
    CatalogueBrowser* openPage(int width)
    {
        m_map = Json::object();
        m_page = std::make_unique<CatalogueBrowser>(m_map, nullptr, *m_api, m_api->isOwner(), nullptr);
        // Tall enough for a whole page of cards: the page itself does not scroll.
        m_page->resize(width, 3200);
        m_page->show();
        const bool ready = spinUntil([&] { return settled(*m_page); }, kPatienceMs);
        drain();
        return ready ? m_page.get() : nullptr;
    }

    // After the page transition's fade: the window, and the whole page below it when asked.
    void shot(const QString& name, bool wholePage = true)
    {
        auto* transition = m_shell->findChild<NabruPageTransition*>();
        QVERIFY(transition);
        QTRY_COMPARE_WITH_TIMEOUT(transition->opacity(), 1.0, kPatienceMs);
        drain();
        saveShot(*m_shell, name);
        auto* page = m_shell->findChild<CatalogueBrowser*>();
        if (page && wholePage) saveShot(*page, name + QStringLiteral("-page"));
    }

    qint64 serviceTotal(const char* archived)
    {
        const auto answer = settle(m_api->call(QStringLiteral("/catalogue/items?paged=true&archived=") +
                                               QString::fromLatin1(archived)));
        return answer.ok() ? (*answer.value)["total"].get<qint64>() : -1;
    }

    void typeSearch(CatalogueBrowser& page, const QString& text)
    {
        QLineEdit* search = page.page()->searchEdit();
        QTest::mouseClick(search, Qt::LeftButton);
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClicks(search, text);
    }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        applyKitTheme();
        m_service = std::make_unique<StandInService>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
    }

    void cleanup()
    {
        m_page.reset();
        if (m_shell) m_shell->state().end();
        m_shell.reset();
        if (m_api) m_api->close();
        m_api.reset();
    }

    void cleanupTestCase() { m_service->stop(); }

    // Grid, list, archive and an empty result, in the shell at both widths.
    void screensAtWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("800") << 800;
    }

    void screensAtWidth()
    {
        QFETCH(int, width);
        const Json snapshot = signIn();
        QVERIFY(snapshot.is_object());
        const qint64 active = serviceTotal("active");
        const qint64 archived = serviceTotal("archived");
        QVERIFY(active > 48 && archived > 0);
        CatalogueBrowser* page = openShell(snapshot, width);
        QVERIFY(page);
        auto& state = page->state();
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QCOMPARE(child<QLabel>(page, "catalogue-status")->text(), captionFor(active));
        QCOMPARE(page->page()->grid()->cardCount(), 48);
        QCOMPARE(child<QLabel>(page, "catalogue-page-text")->text(),
                 QStringLiteral("Page 1 of %1").arg((active + 47) / 48));
        QVERIFY(!shownIn(page, "catalogue-loading") && !shownIn(page, "catalogue-error"));
        QVERIFY(!shownIn(page, "catalogue-no-match"));
        // The guided tour points at the search box.
        QCOMPARE(GuideAnchor::find(m_shell.get(), QStringLiteral("search")), child(page, "catalogue-search-box"));
        // Every card of the page lies inside the grid: none cut off at its foot.
        auto* grid = page->page()->grid();
        QTRY_VERIFY_WITH_TIMEOUT(grid->height() >= grid->heightForWidth(grid->width()), kPatienceMs);
        shot(QStringLiteral("catalogue-grid-%1").arg(width));

        auto* view = child<KitSegments>(page, "catalogue-view-switch");
        QTest::mouseClick(view->segment(QStringLiteral("list")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !page->redrawQueued(); }, kPatienceMs));
        QCOMPARE(state.view(), QString("list"));
        QVERIFY(page->page()->list()->isVisibleTo(page));
        QVERIFY(!page->page()->grid()->isVisibleTo(page));
        // The list's own tests picture it whole.
        shot(QStringLiteral("catalogue-list-%1").arg(width), false);
        QTest::mouseClick(view->segment(QStringLiteral("grid")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !page->redrawQueued(); }, kPatienceMs));
        QVERIFY(page->page()->grid()->isVisibleTo(page) && !page->page()->list()->isVisibleTo(page));

        auto* side = child<KitSegments>(page, "catalogue-archive-switch");
        QCOMPARE(side->segment(QStringLiteral("archive"))->text(), QStringLiteral("Archive (%1)").arg(archived));
        int seq = state.requestSeq();
        QTest::mouseClick(side->segment(QStringLiteral("archive")), Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QVERIFY(state.archiveMode());
        QCOMPARE(state.total(), archived);
        QCOMPARE(child<QLabel>(page, "catalogue-status")->text(), captionFor(archived));
        QVERIFY(!state.items().empty());
        for (const Json& item : state.items()) QCOMPARE(item.value("archived", false), true);
        QCOMPARE(page->page()->grid()->cardCount(), int(std::min<qint64>(archived, 48)));
        shot(QStringLiteral("catalogue-archive-%1").arg(width));
        seq = state.requestSeq();
        QTest::mouseClick(side->segment(QStringLiteral("catalogue")), Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QVERIFY(!state.archiveMode());
        QCOMPARE(state.total(), active);

        seq = state.requestSeq();
        typeSearch(*page, QStringLiteral("zqxj no such article"));
        QVERIFY(settledAfter(*page, seq));
        QCOMPARE(state.total(), 0);
        QVERIFY(shownIn(page, "catalogue-no-match"));
        QCOMPARE(child<QLabel>(page, "catalogue-no-match-text")->text(),
                 QStringLiteral("No articles match. Adjust filters or import your catalogue."));
        const QRect text(child(page, "catalogue-no-match-text")->geometry());
        QCOMPARE(text.topLeft(), QPoint(24, 24));
        QCOMPARE(child(page, "catalogue-no-match")->width() - text.right() - 1, 24);
        QCOMPARE(page->page()->grid()->cardCount(), 0);
        QCOMPARE(child<QLabel>(page, "catalogue-page-text")->text(), QStringLiteral("Page 1 of 1"));
        QVERIFY(!child<QPushButton>(page, "catalogue-previous-page")->isEnabled());
        QVERIFY(!child<QPushButton>(page, "catalogue-next-page")->isEnabled());
        shot(QStringLiteral("catalogue-empty-%1").arg(width));
    }

    // Typing waits for the pause; the redraws after it leave the box focused and as typed.
    void searchWaitsForThePauseAndKeepsTheBox()
    {
        const Json snapshot = signIn();
        QVERIFY(snapshot.is_object());
        CatalogueBrowser* page = openShell(snapshot, 1400);
        QVERIFY(page);
        auto& state = page->state();
        const qint64 all = state.total();
        const QString term = qs(stringAt(state.items().at(5), "name")).section(QLatin1Char(' '), 0, 0);
        QVERIFY(!term.isEmpty());

        const int seq = state.requestSeq();
        QElapsedTimer clock;
        clock.start();
        typeSearch(*page, term);
        // Typing alone loads nothing: the search waits for its pause.
        QVERIFY(state.searchPending());
        QCOMPARE(state.requestSeq(), seq);
        QVERIFY(settledAfter(*page, seq));
        QVERIFY(clock.elapsed() >= 280);
        QCOMPARE(state.requestSeq(), seq + 1);
        QVERIFY(state.total() > 0 && state.total() < all);
        QLineEdit* search = page->page()->searchEdit();
        QCOMPARE(QApplication::focusWidget(), search);
        QCOMPARE(search->text(), term);
        QCOMPARE(search->cursorPosition(), term.size());

        // One article found is still "1 articles".
        const QString code = qs(stringAt(state.items().front(), "sku"));
        QVERIFY(!code.isEmpty());
        typeSearch(*page, code);
        QVERIFY(settledAfter(*page, seq + 1));
        QCOMPARE(state.total(), 1);
        QCOMPARE(child<QLabel>(page, "catalogue-status")->text(), captionFor(1));
        shot(QStringLiteral("catalogue-one-article"));

        // A reload from elsewhere redraws the grid where it was scrolled, cards kept.
        QTest::mouseClick(search, Qt::LeftButton);
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        QVERIFY(settledAfter(*page, seq + 2));
        QCOMPARE(state.total(), all);
        auto* frame = m_shell->findChild<CatalogueScroll*>();
        QVERIFY(frame);
        QScrollBar* bar = frame->view()->verticalScrollBar();
        QVERIFY(bar->maximum() > 600);
        bar->setValue(600);
        const QString firstId = idsOf(state.items()).front();
        ArticleCard* card = page->page()->grid()->card(firstId);
        QVERIFY(card);
        const int before = state.requestSeq();
        m_api->notifyWorkspaceChanged();
        QVERIFY(settledAfter(*page, before));
        // Layout passes the redraw set off come on the next turns.
        for (int turn = 0; turn < 3; ++turn) drain();
        QCOMPARE(bar->value(), 600);
        QCOMPARE(page->page()->grid()->card(firstId), card);
        QCOMPARE(QApplication::focusWidget(), search);
    }

    // Each quick chip sets its filter and loads the first page; tapped again it lets go.
    void quickChipsFilterAndLoad()
    {
        const Json snapshot = signIn();
        QVERIFY(snapshot.is_object());
        CatalogueBrowser* page = openShell(snapshot, 1400);
        QVERIFY(page);
        auto& state = page->state();
        const qint64 all = state.total();
        auto* allChip = child<QPushButton>(page, "quick-all");
        auto* inStock = child<QPushButton>(page, "quick-in-stock");
        auto* arrivals = child<QPushButton>(page, "quick-new-arrivals");
        QVERIFY(allChip->isChecked() && !inStock->isChecked());

        state.nextPage();
        QVERIFY(settledAfter(*page, state.requestSeq() - 1));
        QCOMPARE(state.page(), 1);
        int seq = state.requestSeq();
        QTest::mouseClick(inStock, Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QCOMPARE(choiceKey(state.filters().stock), QString("available"));
        QCOMPARE(state.page(), 0);
        QVERIFY(inStock->isChecked() && !allChip->isChecked());
        QVERIFY(state.total() > 0 && state.total() < all);
        for (const Json& item : state.items()) QCOMPARE(stringAt(item["stock"], "status"), std::string("available"));

        seq = state.requestSeq();
        QTest::mouseClick(arrivals, Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QCOMPARE(choiceKey(state.filters().arrivals), QString("latest"));
        QCOMPARE(choiceKey(state.filters().stock), QString("available"));
        QVERIFY(arrivals->isChecked() && inStock->isChecked());
        // "Latest items" stands in the filter row while the arrival filter is on, with the count in force.
        QVERIFY(shownIn(page, "catalogue-arrival-limit"));

        seq = state.requestSeq();
        QTest::mouseClick(inStock, Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QCOMPARE(choiceKey(state.filters().stock), QString("all"));
        QVERIFY(!inStock->isChecked());

        // "All" lets go of the stock, photo and arrival filters, and loads again when already chosen.
        seq = state.requestSeq();
        QTest::mouseClick(allChip, Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QCOMPARE(choiceKey(state.filters().arrivals), QString("all"));
        QVERIFY(allChip->isChecked() && !arrivals->isChecked());
        QVERIFY(!shownIn(page, "catalogue-arrival-limit"));
        QCOMPARE(state.total(), all);
        seq = state.requestSeq();
        QTest::mouseClick(allChip, Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QVERIFY(allChip->isChecked());
    }

    // Paging moves one service page; while it loads the page's working controls rest.
    void pagingNextAndPrevious()
    {
        const Json snapshot = signIn();
        QVERIFY(snapshot.is_object());
        CatalogueBrowser* page = openShell(snapshot, 1400);
        QVERIFY(page);
        auto& state = page->state();
        auto* previous = child<QPushButton>(page, "catalogue-previous-page");
        auto* next = child<QPushButton>(page, "catalogue-next-page");
        auto* refresh = child<QToolButton>(page, "catalogue-refresh");
        const QString pages = QString::number((state.total() + 47) / 48);
        QVERIFY(!previous->isEnabled() && next->isEnabled() && refresh->isEnabled());
        const QStringList first = idsOf(state.items());

        const int seq = state.requestSeq();
        QTest::mouseClick(next, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return state.loading() && !page->redrawQueued(); }, kPatienceMs));
        QVERIFY(!next->isEnabled() && !previous->isEnabled() && !refresh->isEnabled());
        QVERIFY(shownIn(page, "catalogue-loading"));
        QVERIFY(child<KitSegments>(page, "catalogue-archive-switch")->isEnabled());
        QVERIFY(child<QPushButton>(page, "quick-in-stock")->isEnabled());
        QVERIFY(settledAfter(*page, seq));
        QVERIFY(!shownIn(page, "catalogue-loading"));
        QCOMPARE(state.page(), 1);
        QCOMPARE(child<QLabel>(page, "catalogue-page-text")->text(), QStringLiteral("Page 2 of ") + pages);
        QVERIFY(previous->isEnabled() && next->isEnabled() && refresh->isEnabled());
        QVERIFY(!idsOf(state.items()).contains(first.front()));

        QTest::mouseClick(previous, Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq + 1));
        QCOMPARE(state.page(), 0);
        QCOMPARE(idsOf(state.items()), first);
        QCOMPARE(child<QLabel>(page, "catalogue-page-text")->text(), QStringLiteral("Page 1 of ") + pages);
        QVERIFY(!previous->isEnabled());

        // "Selected only" with nothing selected: the empty grid, its text and one page with nowhere to go.
        state.toggleSelectedOnly();
        QVERIFY(spinUntil([&] { return !page->redrawQueued(); }, kPatienceMs));
        QVERIFY(shownIn(page, "catalogue-no-selected"));
        QCOMPARE(child<QLabel>(page, "catalogue-no-selected-text")->text(),
                 QStringLiteral("No items selected. Choose All items to continue browsing."));
        QVERIFY(page->page()->grid()->isVisibleTo(page));
        QCOMPARE(page->page()->grid()->cardCount(), 0);
        QVERIFY(page->page()->grid()->geometry().bottom() < child(page, "catalogue-no-selected")->y());
        QVERIFY(!shownIn(page, "catalogue-no-match"));
        QCOMPARE(child<QLabel>(page, "catalogue-page-text")->text(), QStringLiteral("Page 1 of 1"));
        QVERIFY(!previous->isEnabled() && !next->isEnabled());
        QCOMPARE(child<QLabel>(page, "catalogue-status")->text(), captionFor(state.total()));
    }

    // Before any answer a failure shows its line and no articles; "Retry catalogue" loads again.
    void failureBeforeTheFirstAnswerAndRetry_data() { screensAtWidth_data(); }

    void failureBeforeTheFirstAnswerAndRetry()
    {
        QFETCH(int, width);
        const Json snapshot = signIn();
        QVERIFY(snapshot.is_object());
        const QString address = m_api->address();
        m_api->setAddress(QStringLiteral("http://127.0.0.1:%1").arg(deadPort()));
        CatalogueBrowser* page = openShell(snapshot, width);
        QVERIFY(page);
        auto& state = page->state();
        QVERIFY(state.error().has_value());
        QVERIFY(!state.loadedOnce());
        QCOMPARE(child<QLabel>(page, "catalogue-status")->text(),
                 QStringLiteral("Catalogue could not be loaded. Your saved articles have not been removed."));
        auto* error = child<QLabel>(page, "catalogue-error");
        QVERIFY(shownIn(page, "catalogue-error"));
        QCOMPARE(error->text(), *state.error());
        QVERIFY(!error->text().isEmpty());
        QCOMPARE(error->palette().color(QPalette::WindowText).rgba(), QRgb(0xFFAD5445));
        QVERIFY(shownIn(page, "catalogue-retry"));
        QVERIFY(!shownIn(page, "catalogue-paging"));
        QVERIFY(!shownIn(page, "catalogue-no-match"));
        QCOMPARE(page->page()->grid()->cardCount(), 0);
        shot(QStringLiteral("catalogue-failure-%1").arg(width));

        m_api->setAddress(address);
        const int seq = state.requestSeq();
        QTest::mouseClick(child<QPushButton>(page, "catalogue-retry"), Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq));
        QVERIFY(!state.error());
        QVERIFY(!shownIn(page, "catalogue-error"));
        QCOMPARE(child<QLabel>(page, "catalogue-status")->text(), captionFor(state.total()));
        QVERIFY(shownIn(page, "catalogue-paging"));
        QCOMPARE(page->page()->grid()->cardCount(), 48);

        // A later failure keeps the last answer on screen and says so.
        m_api->setAddress(QStringLiteral("http://127.0.0.1:%1").arg(deadPort()));
        QTest::mouseClick(child<QToolButton>(page, "catalogue-refresh"), Qt::LeftButton);
        QVERIFY(settledAfter(*page, seq + 1));
        QVERIFY(state.error().has_value());
        QCOMPARE(child<QLabel>(page, "catalogue-status")->text(),
                 QString::number(state.total())
                     + QStringLiteral(" articles (last loaded results) · saved classifications stay attached when "
                                      "Tally updates prices or details."));
        QCOMPARE(page->page()->grid()->cardCount(), 48);
        QVERIFY(!shownIn(page, "catalogue-paging"));
        m_api->setAddress(address);
    }

    // The stock and photo chips only for those who may see stock and photos.
    void quickChipsFollowRights_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("choices");
        const QStringList choices{"Arrivals", "Audience", "Stock available", "Photos", "Booking policy"};
        const QStringList all{"quick-all", "quick-in-stock", "quick-out-of-stock", "quick-with-photos",
                              "quick-missing-photos", "quick-new-arrivals"};
        QTest::newRow("demo owner") << QString() << all << choices;
        QTest::newRow("trainee without stock or photos")
            << QStringLiteral("pooja") << QStringList{"quick-all", "quick-new-arrivals"}
            << QStringList{"Arrivals", "Audience", "Booking policy"};
    }

    void quickChipsFollowRights()
    {
        QFETCH(QString, who);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, choices);
        QVERIFY(signIn(who).is_object());
        CatalogueBrowser* page = openPage(1200);
        QVERIFY(page);
        QVERIFY2(!page->state().error(), qPrintable(page->state().error().value_or(QString())));
        QStringList shown;
        for (const char* id : {"quick-all", "quick-in-stock", "quick-out-of-stock", "quick-with-photos",
                                  "quick-missing-photos", "quick-new-arrivals"})
            if (shownIn(page, id)) shown << id;
        QCOMPARE(shown, chips);

        // The labelled choices of the filter row, left to right (each named "<label>:<key>:…").
        QList<std::pair<int, QString>> found;
        for (QWidget* widget : child(page, "catalogue-filter-row")->findChildren<QWidget*>()) {
            const QString label = widget->objectName().section(QLatin1Char(':'), 0, 0);
            if (widget->objectName().count(QLatin1Char(':')) == 2 && widget->isVisibleTo(page))
                found.append({widget->mapTo(page, QPoint()).y() * 10000 + widget->mapTo(page, QPoint()).x(), label});
        }
        std::sort(found.begin(), found.end());
        QStringList labels;
        for (const auto& entry : found) labels << entry.second;
        QCOMPARE(labels, choices);
        QVERIFY(shownIn(page, "catalogue-group-picker") && shownIn(page, "catalogue-colour-picker"));
    }

    // The applied-filter chips beside the page from 1100 wide, above it below; none without a filter.
    void chipPanelBesideOrAbove_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        QTest::newRow("1100 beside") << 1100 << true;
        QTest::newRow("1099 above") << 1099 << false;
    }

    void chipPanelBesideOrAbove()
    {
        QFETCH(int, width);
        QFETCH(bool, beside);
        QVERIFY(signIn().is_object());
        CatalogueBrowser* page = openPage(width);
        QVERIFY(page);
        QVERIFY(!page->page()->chipPanel() || !page->page()->chipPanel()->isVisibleTo(page));
        QCOMPARE(page->page()->wide(), beside);

        const int seq = page->state().requestSeq();
        typeSearch(*page, QStringLiteral("saree"));
        QVERIFY(settledAfter(*page, seq));
        QTRY_VERIFY_WITH_TIMEOUT(page->page()->chipPanel() && page->page()->chipPanel()->isVisibleTo(page), kPatienceMs);
        CatalogueAppliedFilters* panel = page->page()->chipPanel();
        QCOMPARE(panel->compact(), !beside);
        const QRect box(panel->mapTo(page, QPoint()), panel->size());
        auto* main = child(page, "catalogue-main");
        const QRect column(main->mapTo(page, QPoint()), main->size());
        if (beside) {
            QCOMPARE(box.width(), kCatalogueChipColumnWidth);
            QCOMPARE(box.right(), width - 1);
            QCOMPARE(box.top(), column.top());
            QCOMPARE(column.left(), 0);
            QCOMPARE(column.width(), width - 20 - kCatalogueChipColumnWidth);
        } else {
            QCOMPARE(box.left(), 0);
            QCOMPARE(box.width(), width);
            QCOMPARE(column.top(), box.bottom() + 1 + 14);
            QCOMPARE(column.width(), width);
        }

        if (!beside) {
            // The compact row opens to show its chips.
            QTest::mouseClick(child(panel, "catalogue-applied-filters-toggle"), Qt::LeftButton);
            QVERIFY(panel->expanded());
            drain();
        }
        saveShot(*page, QStringLiteral("catalogue-chips-%1").arg(width));

        // The chip's own remove button takes the search away and loads the first page without it;
        // then the panel goes and the column takes the whole width.
        const int again = page->state().requestSeq();
        auto* remove = child<QToolButton>(panel, "catalogue-filter-chip-remove");
        QVERIFY(remove && remove->isVisibleTo(page));
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(settledAfter(*page, again));
        QCOMPARE(page->state().filters().search, QString());
        QCOMPARE(page->page()->searchEdit()->text(), QString());
        QVERIFY(page->state().appliedFilters().empty());
        QTRY_VERIFY_WITH_TIMEOUT(!page->page()->chipPanel() || !page->page()->chipPanel()->isVisibleTo(page), kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(main->width(), width, kPatienceMs);
    }

    void cardsMoveWithTheArrowKeys_data() { screensAtWidth_data(); }

    // The grid of cards from the keyboard: Down from the search reaches the first card, the arrows
    // move along a row and across the columns, the focused card is scrolled into view and wears the
    // ring, Space ticks it, Enter opens its details, and the grid is one Tab stop.
    void cardsMoveWithTheArrowKeys()
    {
        QFETCH(int, width);
        const Json snapshot = signIn();
        QVERIFY(snapshot.is_object());
        CatalogueBrowser* page = openShell(snapshot, width);
        QVERIFY(page);
        auto* grid = page->page()->grid();
        QTRY_VERIFY_WITH_TIMEOUT(!grid->building() && grid->cardCount() == 48, kPatienceMs);
        // The page laid out whole: the scroll area reaches the last row.
        QTRY_VERIFY_WITH_TIMEOUT(grid->height() >= grid->heightForWidth(grid->width()), kPatienceMs);
        QLineEdit* search = page->page()->searchEdit();
        search->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(search->hasFocus());

        QTest::keyClick(search, Qt::Key_Down);
        ArticleCard* first = focusedCard();
        QVERIFY(first && grid->isAncestorOf(first));
        QCOMPARE(first->geometry().topLeft(), QPoint(0, 0));
        QTRY_VERIFY(FocusRing::shown() && FocusRing::shown()->target() == first);

        const auto press = [](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            return focusedCard();
        };
        ArticleCard* right = press(Qt::Key_Right);
        QVERIFY(right && right != first);
        QCOMPARE(right->y(), first->y());
        QVERIFY(right->x() > first->x());
        ArticleCard* below = press(Qt::Key_Down);
        QVERIFY(below);
        QCOMPARE(below->x(), right->x());
        QVERIFY(below->y() > right->y());
        ArticleCard* left = press(Qt::Key_Left);
        QVERIFY(left);
        QCOMPARE(left->y(), below->y());
        QCOMPARE(left->x(), first->x());
        QCOMPARE(press(Qt::Key_Up), first);
        // Left stops at the row's start; Up from the top row goes back to the search.
        QCOMPARE(press(Qt::Key_Left), first);
        QVERIFY(!press(Qt::Key_Up));
        QVERIFY(search->hasFocus());

        // Down after Down to the last row: each card reached stands in the visible part of the page.
        QTest::keyClick(search, Qt::Key_Down);
        QScrollArea* area = nullptr;
        for (QWidget* up = grid->parentWidget(); up && !area; up = up->parentWidget()) area = qobject_cast<QScrollArea*>(up);
        QVERIFY(area);
        ArticleCard* reached = focusedCard();
        for (int step = 0; step < 48; ++step) {
            ArticleCard* next = press(Qt::Key_Down);
            QVERIFY(next);
            if (next == reached) break;
            reached = next;
            const QRect shown(reached->mapTo(area->viewport(), QPoint(0, 0)), reached->size());
            QVERIFY2(area->viewport()->rect().contains(shown),
                     qPrintable(QStringLiteral("card at %1 (%2 high, shown at %3) outside the view %4 high").arg(reached->y()).arg(reached->height()).arg(shown.y()).arg(area->viewport()->height())));
        }
        QCOMPARE(reached->y(), grid->card(qs(jsonText(page->state().items().back()["id"])))->y());
        QTRY_VERIFY(FocusRing::shown() && FocusRing::shown()->target() == reached);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_shell), kPatienceMs);
        saveShot(*m_shell, QStringLiteral("catalogue-card-focus-%1").arg(width));

        // Space ticks and unticks a card with one photo (several would ask which photos).
        ArticleCard* plain = nullptr;
        for (const Json& item : page->state().items())
            if (itemPhotosList(item).size() < 2 && !plain) plain = grid->card(qs(jsonText(item["id"])));
        QVERIFY(plain);
        plain->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(plain->hasFocus());
        QVERIFY(page->state().canSelect());
        QTest::keyClick(plain, Qt::Key_Space);
        QVERIFY(page->state().selection().ids.contains(plain->articleId()));
        QTest::keyClick(plain, Qt::Key_Space);
        QVERIFY(!page->state().selection().ids.contains(plain->articleId()));

        // One Tab leaves the grid; Shift+Tab comes back to the same card.
        QTest::keyClick(plain, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() && !grid->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focusedCard(), plain);

        QTest::keyClick(plain, Qt::Key_Return);
        CatalogueDetail* detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = m_shell->findChild<CatalogueDetail*>()) && detail->isVisible(), kPatienceMs);
        detail->reject();
    }
};

QTEST_MAIN(TestCataloguePage)
#include "test_catalogue_page.moc"
