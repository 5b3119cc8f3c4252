// The shell widget on the offscreen platform against a scripted service:
// rail and drawer, the navigation with its gates and badges, the page area
// with its access and placeholder panels, the storage notice, sign-out and
// the online save question, and the section registry the navigation, the palette, the page
// area, the header and the tour read (a section registered outside the shell appears with its
// header, tips and kept state and no shell edit). Pictures go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "kit/kit_toast.h"
#include "kit/section_registry.h"
#include "kit/guide_anchor.h"
#include "shell/command_palette.h"
#include "shell/guided_tour.h"
#include "shell/sections.h"
#include "shell/tour_steps.h"
#include "shell/shell_layout_drawer.h"
#include "shell/shell_layout_save_question.h"
#include "kit/theme.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/scripted_routes.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QtTest>

namespace {

// The role argument overwrites the "owner" written in the literal, so snapshot("sales") is the
// same workspace seen by a teammate. It carries no access map; useAccess supplies that through the
// API.
Json snapshot(const char* role = "owner")
{
    // The dates are set against today, 2026-12-31: l1 was due a day earlier and l3 is due that
    // day, while l2 is older but Won. That makes the 2 badgesAndSubMenu expects, and
    // pendingOrderApprovals makes its 3. Changing a lead or a date here changes those numbers.
    Json data = jsonLiteral("{'user':{'id':'u1','name':'Harish Mehta','role':'owner','workspace':'Kesar Bagh Textiles',"
                  "'workspace_id':'w1','demo':true},'revision':'r1','today':'2026-12-31','pendingOrderApprovals':3,"
                  "'leads':[{'id':'l1','company':'Anand Stores','stage':'Qualified','followUp':'2026-12-30'},"
                  "{'id':'l2','company':'Roop Sarees','stage':'Won','followUp':'2026-12-01'},"
                  "{'id':'l3','company':'Vastra','stage':'New enquiry','followUp':'2026-12-31'}]}");
    data["user"]["role"] = role;
    return data;
}

// After the layout has settled and the page has faded in.
void stillShot(QWidget& widget, const QString& name)
{
    // On a timeout the macro records the failure and returns from this helper only: no picture is
    // saved and the calling test carries on with its next line.
    QTRY_VERIFY_WITH_TIMEOUT(stillForShot(widget), 30000);
    saveShot(widget, name);
}

// Section indices of the navigation entries shown, top to bottom.
QList<int> shownEntries(QWidget& panel)
{
    // Each pair holds the vertical position first and the section number second, so the plain sort
    // puts entries in the order the eye meets them, whatever order findChildren returns.
    QList<std::pair<int, int>> found;
    for (auto* button : panel.findChildren<QAbstractButton*>()) {
        const QString name = button->objectName();
        // Visibility is asked relative to the panel, so an entry scrolled out of the list still
        // counts and only a hidden one is dropped. The prefix is 12 characters long, hence
        // mid(12): "nav-section-40" gives 40.
        if (!name.startsWith(QLatin1String("nav-section-")) || !button->isVisibleTo(&panel)) continue;
        found.append({button->mapTo(&panel, QPoint()).y(), name.mid(12).toInt()});
    }
    std::sort(found.begin(), found.end());
    QList<int> order;
    for (const auto& entry : found) order << entry.second;
    return order;
}

// Takes numbers that shownEntries found in the same panel, since each lookup is dereferenced at
// once. The labels come back in the order of the numbers.
QStringList labelsOf(QWidget& panel, const QList<int>& entries)
{
    QStringList labels;
    for (int number : entries)
        labels << panel.findChild<QAbstractButton*>(QStringLiteral("nav-section-%1").arg(number))->text();
    return labels;
}

// A section no folder of the program registers.
constexpr SectionId kSamplesSection{40};

// Registered here, as a subsystem's folder would: gated on a right no section of the program asks.
void registerSamples()
{
    // One gate serves both for listing and for opening, so without the right the section is
    // missing from the rail and a direct go() meets the access panel. Unloaded::refused covers the
    // case of no access map, which is how the test first tries it.
    const auto gate = [](const WorkspaceState& state) {
        return state.can(Right::quotationsDiscountUnlimited, Unloaded::refused);
    };
    // Place 150 puts the entry between Overview and Pipeline, so the rail begins 0, 40, 1. The
    // place decides the position in the rail, while the number decides it in the palette.
    sectionRegistry().add({.id = kSamplesSection,
                           .place = 150,
                           .label = QStringLiteral("Fabric samples"),
                           .icon = QStringLiteral("hanger"),
                           .listed = gate,
                           .allowed = gate,
                           .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                               // The text is built from the context alone, "40 for" and the API's
                               // address, so reading it back shows that the factory was given the
                               // right section and the right API. The parent owns the label.
                               auto* page = new QLabel(parent);
                               page->setText(QStringLiteral("%1 for %2")
                                                 .arg(sectionNumber(context.section()))
                                                 .arg(context.api().address()));
                               return page;
                           }});
}

// Another one, framed under the shell's header with a title, a button and tips of its own, whose
// page counts in its kept state how often it was opened.
constexpr SectionId kSwatchesSection{41};

// No listed or allowed gate is given, and the test opens the section as a plain teammate. The
// header, the tips and the kept state all come from this one registration.
void registerSwatches()
{
    sectionRegistry().add({.id = kSwatchesSection,
                           .place = 1500,
                           .label = QStringLiteral("Swatch cards"),
                           .icon = QStringLiteral("hanger"),
                           .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                               // The reference leads into the section's stored state, so the
                               // increment is still there the next time the factory runs. With
                               // nothing stored the value defaults to 0: the first opening shows
                               // "opened 1", the second "opened 2".
                               Json& kept = context.keptState();
                               kept["opened"] = kept.value("opened", 0) + 1;
                               auto* page = new QLabel(parent);
                               page->setObjectName(QStringLiteral("swatch-page"));
                               page->setText(QStringLiteral("opened %1").arg(kept["opened"].get<int>()));
                               return page;
                           },
                           .keepsState = true,
                           .frame = SectionFrame::underHeader,
                           .tagline = QStringLiteral("Cards of every fabric, ready to post."),
                           .title = QStringLiteral("Swatch cards in stock"),
                           .headerActions = [](const SectionContext&, QWidget* parent) -> std::vector<QWidget*> {
                               // The anchor id marked on the button is the one the first tour step
                               // names, which is how a tip finds its widget. The two strings have
                               // to stay equal.
                               return {GuideAnchor::mark(new QPushButton(QStringLiteral("Order swatches"), parent),
                                                         QStringLiteral("swatch-order"))};
                           },
                           .tourSteps = std::vector<TourStep>{
                               {TipFor::all, {"swatch-order", "Order swatches", "Post a card to a buyer."}},
                               {TipFor::owner, {"swatch-costs", "Swatch costs", "What the cards cost you."}},
                           }});
}

}  // namespace

// Each test gets its own scripted server and API from init, and cleanup takes them down. Shells
// are locals of the tests and hold a reference to the API, so they are gone before cleanup
// destroys it. Sections are registered process-wide and have to be removed by hand.
class TestShellLayout : public QObject
{
    Q_OBJECT

private:
    // Owns the scripted server that m_server points to. The pointer is valid only between init and
    // cleanup, and init sets it anew for each test.
    std::unique_ptr<ScriptedRoutes> m_routes;
    ScriptableServer* m_server = nullptr;
    std::unique_ptr<SalesApi> m_api;
    // Raised by the signOut hook that makeShell installs, and set back to 0 before each test.
    int m_signOuts = 0;
    TemporaryDataRoot m_home;

    // Builds a shell on the current m_api and shows it. The width decides between rail and drawer;
    // the height of 860 is what theOwnersNavigationScrollsInSight counts on to make the list too
    // long. An access map has to be loaded with useAccess beforehand.
    std::unique_ptr<Workspace> makeShell(Json data, int width)
    {
        WorkspaceState::Hooks hooks;
        hooks.signOut = [this] { ++m_signOuts; };
        // A coroutine that finishes at once: reopening does nothing here, but the hook can still
        // be called and awaited.
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        auto shell = std::make_unique<Workspace>(*m_api, std::move(data), hooks);
        shell->resize(width, 860);
        shell->show();
        return shell;
    }

    // Puts an access map into force the way the program gets it, as part of a bootstrap answer
    // read by m_api. The bootstrap snapshot has the owner role, but the shell takes its role from
    // the data given to makeShell, so a teammate's shell can be combined with any map.
    void useAccess(const char* access)
    {
        Json answer = snapshot();
        answer["access"] = jsonLiteral(access);
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(answer));
        // Waits for the bootstrap to finish, so the rights are known before the caller builds its
        // shell. A failure here leaves this helper only; the test itself goes on.
        QVERIFY(settle(m_api->bootstrap()).ok());
    }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // The badge and scroll bar tests measure pixels drawn under this theme, so their
        // thresholds depend on it.
        applyTheme(*qApp);
        // Polls only tick where a test asks for them: a slow run must not see a check it did not expect.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }

    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_server = &m_routes->server();
        // This setting is static and outlives the test, so it is set back each time. The .invalid
        // domain is reserved and never resolves, and it differs from the scripted server's origin;
        // a test that wants the online workspace sets the two equal.
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.invalid"));
        m_api = std::make_unique<SalesApi>(m_server->origin());
        m_signOuts = 0;
    }

    void cleanup()
    {
        // Qt runs cleanup after a failed test too, so no registration leaks into the next one.
        // Most tests register neither section, so removing an unknown number has to be harmless.
        // The second call also covers the 41 that pageAreaShowsAccessAndPlaceholders registers,
        // should it stop early.
        sectionRegistry().remove(kSamplesSection);
        sectionRegistry().remove(kSwatchesSection);
        // The API is closed and destroyed before the routes, because the routes own the server it
        // talks to.
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    // The rows 1000 and 999 pin the edge: at 1000 the rail still shows, one pixel less gives the
    // drawer.
    void railOrDrawerByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::newRow("1400 rail") << 1400 << true;
        QTest::newRow("1000 rail") << 1000 << true;
        QTest::newRow("999 drawer") << 999 << false;
        QTest::newRow("800 drawer") << 800 << false;
    }

    void railOrDrawerByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, rail);
        auto shell = makeShell(snapshot(), width);
        // The rail widget exists at either width and only its visibility changes, so it is checked
        // for presence first. The section icon in the top bar, by contrast, is tested for
        // existence.
        auto* railPanel = shell->findChild<QWidget*>(QStringLiteral("navigation-rail"));
        QVERIFY(railPanel);
        QCOMPARE(railPanel->isVisible(), rail);
        // The tour must keep clear of the rail, 252 wide, and has nothing to avoid on the left
        // when the navigation is a drawer.
        QCOMPARE(shell->state().tourLeftInset(), rail ? 252 : 0);
        auto* menu = shell->findChild<QToolButton*>(QStringLiteral("open-navigation"));
        // With the rail, a menu button that is missing and one that is merely hidden both pass.
        QCOMPARE(menu != nullptr && menu->isVisible(), !rail);
        QCOMPARE(shell->findChild<QWidget*>(QStringLiteral("top-bar-section-icon")) != nullptr, rail);
        if (width == 1400 || width == 800) stillShot(*shell, QStringLiteral("shell-%1").arg(width));
        if (rail) return;

        // The drawer opens from the menu button; choosing an entry closes it.
        menu->click();
        auto* drawer = shell->findChild<ShellDrawer*>();
        QVERIFY(drawer->isOpen());
        QVERIFY(shell->state().drawerOpen());
        if (width == 800) stillShot(*shell, QStringLiteral("shell-800-drawer"));
        // Looked up inside the drawer, because rail and drawer use the same object names and a
        // search from the shell could find the rail's entry.
        auto* pipeline = drawer->findChild<QAbstractButton*>(QStringLiteral("nav-section-1"));
        QVERIFY(pipeline);
        pipeline->click();
        QVERIFY(!drawer->isOpen());
        QVERIFY(!shell->state().drawerOpen());
        QCOMPARE(shell->state().section(), SectionId{1});

        // Growing past 1000 turns the drawer into the rail.
        shell->findChild<QToolButton*>(QStringLiteral("open-navigation"))->click();
        // The drawer is open again when the window grows, so this also checks that it closes and
        // does not stay over the new rail.
        shell->resize(1200, 860);
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<QWidget*>(QStringLiteral("navigation-rail"))->isVisible(), 30000);
        QVERIFY(!drawer->isOpen());
    }

    // The numbers are in display order, not numeric order: section 12, Sale book, stands between 5
    // and 6. The two lists of a row run in parallel.
    void navigationFollowsTheGates_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("access");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<QStringList>("labels");
        const QStringList base{"Overview",    "Pipeline",   "Customers",      "Follow-ups", "Catalogue",
                               "Order forms", "Quotations", "Sales insights", "Assistant",  "Settings"};
        QTest::newRow("owner, no access map")
            << "owner" << QByteArray() << QList<int>{0, 1, 2, 3, 4, 5, 12, 6, 7, 8, 9, 10, 11}
            << QStringList{"Overview",    "Pipeline",  "Customers",  "Follow-ups",     "Catalogue",
                           "Order forms", "Sale book", "Quotations", "Sales insights", "Assistant",
                           "Settings",    "Employee activity", "Nabru Quarn"};
        // Without an access map a teammate sees ten sections. Numbers 10, 11 and 12 are shown to
        // the owner, or to a teammate whose map grants the matching right.
        QTest::newRow("teammate, no access map") << "sales" << QByteArray() << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
                                                 << base;
        // The map grants one right and the ten ordinary sections stay listed. Being listed and
        // being allowed to open are separate questions; pageAreaShowsAccessAndPlaceholders covers
        // the second.
        QTest::newRow("teammate with sale book")
            << "sales" << QByteArray("{'permissions':{'sale_book.view':true}}") << QList<int>{0, 1, 2, 3, 4, 5, 12, 6, 7, 8, 9}
            << QStringList{"Overview",  "Pipeline",   "Customers",      "Follow-ups", "Catalogue", "Order forms",
                           "Sale book", "Quotations", "Sales insights", "Assistant",  "Settings"};
        QTest::newRow("teammate with audit")
            << "sales" << QByteArray("{'permissions':{'workspace.audit':true}}")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << (QStringList(base) << "Employee activity");
        QTest::newRow("teammate with the studio")
            << "sales" << QByteArray("{'permissions':{'quarn.view':true}}")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11} << (QStringList(base) << "Nabru Quarn");
    }

    void navigationFollowsTheGates()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, access);
        // An empty value means no bootstrap at all, so the API never learns of a map. That is a
        // different case from a map without the right.
        if (!access.isEmpty()) useAccess(access.constData());
        auto shell = makeShell(snapshot(role.toLatin1().constData()), 1400);
        auto* rail = shell->findChild<QWidget*>(QStringLiteral("navigation-rail"));
        const QList<int> entries = shownEntries(*rail);
        QTEST(entries, "entries");
        QTEST(labelsOf(*rail, entries), "labels");

        // The rail is the registry read in order under each section's gate.
        QList<int> listed;
        // The lists in the rows are written by hand; this second comparison derives the order from
        // the registry, so the rail and the registry cannot drift apart unnoticed.
        for (const Section& section : workspaceSections().sections())
            if (sectionListed(section, shell->state())) listed << sectionNumber(section.id);
        QCOMPARE(entries, listed);
    }
    void aSectionRegisteredOutsideTheShellAppears()
    {
        QVERIFY(workspaceSections().find(kOverviewSection));
        // Also shows that no earlier test left the section behind, without which the rest would
        // prove nothing.
        QVERIFY(!workspaceSections().find(kSamplesSection));
        registerSamples();

        // Without the right the section is neither listed nor opened.
        auto shell = makeShell(snapshot("sales"), 1400);
        auto* rail = shell->findChild<QWidget*>(QStringLiteral("navigation-rail"));
        QVERIFY(!shownEntries(*rail).contains(40));
        // go accepts any registered section, even a refused one: section() becomes 40 and the page
        // area shows the access panel. An unregistered number is ignored instead, see
        // goIgnoresASectionNobodyRegistered.
        shell->state().go(kSamplesSection);
        QCOMPARE(shell->state().section(), kSamplesSection);
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<QWidget*>(QStringLiteral("access-open-settings")), 30000);
        // The search is for a QLabel because the factory makes one. The widget holding an access
        // panel carries a workspace-page name too, as "workspace-page-0" shows in another test, so
        // a search for any QWidget could not tell the two apart.
        QVERIFY(!shell->findChild<QLabel*>(QStringLiteral("workspace-page-40")));
        // The first shell goes before the rights change, so the next one is built under the new
        // map from the start.
        shell.reset();

        // With it the entry stands where its place puts it and opens the page from its factory.
        useAccess("{'permissions':{'quotations.discount_unlimited':true}}");
        shell = makeShell(snapshot("sales"), 1400);
        rail = shell->findChild<QWidget*>(QStringLiteral("navigation-rail"));
        QCOMPARE(shownEntries(*rail).mid(0, 3), (QList<int>{0, 40, 1}));
        auto* entry = rail->findChild<QAbstractButton*>(QStringLiteral("nav-section-40"));
        QCOMPARE(entry->text(), QStringLiteral("Fabric samples"));
        entry->click();
        QCOMPARE(shell->state().section(), kSamplesSection);
        QLabel* page = nullptr;
        // The shell names the page after the section it shows.
        QTRY_VERIFY_WITH_TIMEOUT((page = shell->findChild<QLabel*>(QStringLiteral("workspace-page-40"))) != nullptr, 30000);
        QCOMPARE(page->text(), QStringLiteral("40 for ") + m_api->address());

        // The palette lists the sections by number: the highest, 40, closes them.
        QStringList titles;
        for (const CommandEntry& command : shellCommands(shell->state(), {})) titles << command.title;
        qsizetype listed = 0;
        for (const Section& section : workspaceSections().sections()) listed += sectionListed(section, shell->state());
        // Being last among the sections means index listed - 1: with the ten ordinary sections and
        // this one, listed is 11 and the index is 10. In the rail the same section stands second.
        QCOMPARE(titles.indexOf(QStringLiteral("Fabric samples")), listed - 1);
        QCOMPARE(titles.first(), QStringLiteral("Overview"));
    }

    // Both sections are registered because they differ in keepsState: Swatch cards keeps its
    // state, Fabric samples does not.
    void aRegistrationBringsItsHeaderTipsAndKeptState()
    {
        registerSwatches();
        registerSamples();
        auto shell = makeShell(snapshot("sales"), 1400);
        WorkspaceState& state = shell->state();
        state.go(kSwatchesSection);
        QLabel* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shell->findChild<QLabel*>(QStringLiteral("swatch-page"))) != nullptr, 30000);
        QCOMPARE(page->text(), QStringLiteral("opened 1"));

        // The header over the page draws the registration's title, tagline and button.
        auto* framed = shell->findChild<QWidget*>(QStringLiteral("workspace-page-41"));
        // The shell's page name sits on the frame around header and page, so the label keeps the
        // name its factory gave it.
        QVERIFY(framed && framed->isAncestorOf(page));
        auto* title = framed->findChild<QLabel*>(QStringLiteral("header-title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Swatch cards in stock"));
        QCOMPARE(framed->findChild<QLabel*>(QStringLiteral("header-tagline"))->text(),
                 QStringLiteral("Cards of every fabric, ready to post."));
        auto* actions = framed->findChild<QWidget*>(QStringLiteral("header-actions"));
        QVERIFY(actions);
        QCOMPARE(GuideAnchor::idOf(actions->findChild<QPushButton*>()), QStringLiteral("swatch-order"));

        // The tour shows the registration's tips, the owner-only one to the owner alone.
        auto* tour = shell->findChild<GuidedTour*>();
        QVERIFY(tour);
        QCOMPARE(tour->sectionLabel(), QStringLiteral("Swatch cards"));
        // A step's id is the section's label, a slash and the anchor id.
        QCOMPARE(tour->stepIdAt(0), QStringLiteral("Swatch cards/swatch-order"));
        // The second argument says whether the reader is the owner: a teammate gets the one tip
        // for all, the owner both.
        QCOMPARE(guideSteps(kSwatchesSection, false).size(), std::size_t(1));
        QCOMPARE(guideSteps(kSwatchesSection, true).size(), std::size_t(2));

        // Its kept state outlives a switch; it is its own, and a section that keeps none starts afresh.
        state.go(kOverviewSection);
        QCOMPARE(state.section(), kOverviewSection);
        state.go(kSwatchesSection);
        // Looks through all labels of that name, because the page from the first visit may still
        // exist beside the new one and findChild could return the old text.
        const auto openedTwice = [&shell] {
            for (auto* label : shell->findChildren<QLabel*>(QStringLiteral("swatch-page")))
                if (label->text() == QLatin1String("opened 2")) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(openedTwice(), 30000);
        QCOMPARE(state.keptState(kSwatchesSection)["opened"], Json(2));
        QVERIFY(!state.keptState(kSamplesSection).contains("opened"));
        // A section that keeps nothing can still write to the state its context hands out, but a
        // second context for it starts empty. keptObject tells the two kinds apart: null here, set
        // for Swatch cards.
        const SectionContext samples = sectionContextFor(state, kSamplesSection);
        samples.keptState()["opened"] = 1;
        QVERIFY(!sectionContextFor(state, kSamplesSection).keptState().contains("opened"));
        QVERIFY(!samples.keptObject());
        QVERIFY(sectionContextFor(state, kSwatchesSection).keptObject());
    }

    void goIgnoresASectionNobodyRegistered()
    {
        auto shell = makeShell(snapshot(), 1400);
        // Starting from Settings rather than Overview makes a fallback to the first section
        // visible as a change.
        shell->state().go(kSettingsSection);
        shell->state().go(SectionId{13});
        QCOMPARE(shell->state().section(), kSettingsSection);
        shell->state().go(kSamplesSection);
        QCOMPARE(shell->state().section(), kSettingsSection);
    }

    void badgesAndSubMenu()
    {
        useAccess("{'permissions':{'orders.view':true,'crm.view':true}}");
        auto shell = makeShell(snapshot(), 1400);
        auto* rail = shell->findChild<QWidget*>(QStringLiteral("navigation-rail"));
        // A missing entry and an entry without a badge both give an empty string, which is what
        // the last check of this test waits for once nothing is pending.
        const auto badgeOf = [rail](const QString& entry) {
            auto* button = rail->findChild<QAbstractButton*>(entry);
            auto* label = button ? button->findChild<QLabel*>(QStringLiteral("nav-badge")) : nullptr;
            return label ? label->text() : QString();
        };
        // Two open follow-ups are due (Won never counts); three orders wait.
        QCOMPARE(badgeOf(QStringLiteral("nav-section-3")), QStringLiteral("2"));
        QCOMPARE(badgeOf(QStringLiteral("nav-section-5")), QStringLiteral("3"));
        QCOMPARE(badgeOf(QStringLiteral("order-menu-approvals")), QStringLiteral("3"));
        QVERIFY(rail->findChild<QAbstractButton*>(QStringLiteral("order-menu-settings")));
        // Each count is drawn in its own ink: white on amber, green on pale green.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*shell), 30000);
        const QImage picture = rail->grab().toImage();
        // Finds the lightest or darkest pixel inside a badge, on a scale of 0 to 255. The digits
        // are the extreme: white on amber is the lightest, green on pale green the darkest.
        // Trimming 6 at the sides and 3 above and below keeps the badge's edge and the surface
        // around it out of the measure.
        const auto lightness = [&](const QString& entry, bool lightest) {
            const auto* label = rail->findChild<QAbstractButton*>(entry)->findChild<QLabel*>(QStringLiteral("nav-badge"));
            const QRect inside = QRect(label->mapTo(rail, QPoint()), label->size()).adjusted(6, 3, -6, -3);
            int found = lightest ? 0 : 255;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    // Positions are in logical pixels and the picture in device pixels. At a ratio
                    // of 2 the point (10, 4) is read at (20, 8).
                    const int value = QColor(picture.pixel(QPoint(x, y) * picture.devicePixelRatio())).lightness();
                    found = lightest ? std::max(found, value) : std::min(found, value);
                }
            return found;
        };
        QVERIFY2(lightness(QStringLiteral("nav-section-5"), true) > 230,
                 qPrintable(QString::number(lightness(QStringLiteral("nav-section-5"), true))));
        QVERIFY2(lightness(QStringLiteral("nav-section-3"), false) < 100,
                 qPrintable(QString::number(lightness(QStringLiteral("nav-section-3"), false))));

        // A sub-menu entry opens Order forms on that sub-section; the count follows the snapshot.
        rail->findChild<QAbstractButton*>(QStringLiteral("order-menu-report"))->click();
        QCOMPARE(shell->state().section(), SectionId{5});
        QCOMPARE(shell->state().subSection(SectionId{5}), QStringLiteral("report"));
        // A count of 0 removes the badge rather than drawing a zero.
        shell->state().setPendingOrderApprovals(Json(0));
        QTRY_COMPARE_WITH_TIMEOUT(badgeOf(QStringLiteral("nav-section-5")), QString(), 30000);
    }

    void theOwnersNavigationScrollsInSight_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("rail at 1400") << 1400;
        QTest::newRow("drawer at 900") << 900;
    }

    void theOwnersNavigationScrollsInSight()
    {
        QFETCH(int, width);
        // The owner role with the rights spelt out gives the longest navigation, and the list has
        // to overflow for this test to mean anything.
        useAccess("{'permissions':{'orders.view':true,'crm.view':true,'sale_book.view':true,'workspace.audit':true,"
                  "'quarn.view':true}}");
        auto shell = makeShell(snapshot(), width);
        // The same limit of 1000 that railOrDrawerByWidth checks; the drawer must be opened first,
        // since its entries are not visible until then.
        const bool rail = width >= 1000;
        if (!rail) shell->findChild<QToolButton*>(QStringLiteral("open-navigation"))->click();
        QWidget* panel = rail ? shell->findChild<QWidget*>(QStringLiteral("navigation-rail"))
                              : shell->findChild<ShellDrawer*>()->panel();
        QVERIFY(panel);
        auto* entries = panel->findChild<QScrollArea*>(QStringLiteral("navigation-entries"));
        QVERIFY(entries);
        QScrollBar* bar = entries->verticalScrollBar();
        // Thirteen sections and the order menu do not fit 860: the list scrolls, and says so.
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->maximum() > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*shell), 30000);
        // The bar's handle stands out from the dark surface beside it.
        const QImage picture = panel->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const auto lightness = [&](QPoint at) { return QColor(picture.pixel(at * ratio)).lightness(); };
        // The option is filled by hand because QScrollBar::initStyleOption is protected. Range,
        // position and page step decide where the handle lies, so leaving one out would move the
        // measured point off it.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QVERIFY(!handle.isEmpty());
        const int drawn = lightness(bar->mapTo(panel, handle.center()));
        // The bare surface just above the list, in the bar's column.
        const int surface = lightness(bar->mapTo(panel, QPoint(handle.center().x(), -Space::xxs)));
        // The difference is signed: the handle must be lighter than the surface by at least 40 of
        // 255. Against a surface of 30, a handle at 70 passes and one at 69 does not.
        QVERIFY2(drawn - surface >= 40, qPrintable(QStringLiteral("handle %1, surface %2").arg(drawn).arg(surface)));
        saveShot(*shell, QStringLiteral("shell-navigation-%1").arg(width));

        // Every entry can be reached, and the open one is in view: the last ones, then the first again.
        const auto inView = [&](int section) {
            auto* entry = panel->findChild<QAbstractButton*>(QStringLiteral("nav-section-%1").arg(section));
            if (!entry || !entry->isVisible()) return false;
            const QRect box(entry->mapTo(entries->viewport(), QPoint()), entry->size());
            return entries->viewport()->rect().contains(box);
        };
        QVERIFY(inView(0));
        // 10 and 11 stand at the end of the list and 0 at its top, so the list must scroll down
        // and then all the way back.
        for (const int section : {10, 11, 0}) {
            // An entry in a closed drawer is not visible and could never pass inView, so the
            // drawer is opened again whenever it has closed.
            if (!rail && !shell->findChild<ShellDrawer*>()->isOpen())
                shell->findChild<QToolButton*>(QStringLiteral("open-navigation"))->click();
            shell->state().go(SectionId{section});
            // Describes where the entry ended up, for the failure message, and copes with an entry
            // that is not listed.
            const auto where = [&] {
                auto* entry = panel->findChild<QAbstractButton*>(QStringLiteral("nav-section-%1").arg(section));
                if (!entry) return QStringLiteral("section %1 not listed").arg(section);
                return QStringLiteral("section %1 at %2 (%3 high) in a list %4 high")
                    .arg(section)
                    .arg(entry->mapTo(entries->viewport(), QPoint()).y())
                    .arg(entry->height())
                    .arg(entries->viewport()->height());
            };
            QTRY_VERIFY2_WITH_TIMEOUT(inView(section), qPrintable(where()), 30000);
        }
        shell->state().go(SectionId{11});
        QTRY_VERIFY_WITH_TIMEOUT(inView(11), 30000);
        saveShot(*shell, QStringLiteral("shell-navigation-%1-studio").arg(width));
    }

    void pageAreaShowsAccessAndPlaceholders()
    {
        // A map that grants orders.view alone: Order forms opens, while Overview is refused
        // although it is the section the shell starts on.
        useAccess("{'permissions':{'orders.view':true}}");
        auto shell = makeShell(snapshot("sales"), 1400);
        // Overview needs crm.view: the access panel, whose button opens Settings.
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<QWidget*>(QStringLiteral("access-unavailable")), 30000);
        // The page keeps its section's name even when it holds only the access panel.
        QVERIFY(shell->findChild<QWidget*>(QStringLiteral("workspace-page-0")));
        stillShot(*shell, QStringLiteral("shell-access-unavailable"));
        shell->findChild<QPushButton*>(QStringLiteral("access-open-settings"))->click();
        QCOMPARE(shell->state().section(), kSettingsSection);
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<QWidget*>(QStringLiteral("workspace-page-9")), 30000);

        // Order forms shows the orders module.
        shell->state().go(SectionId{5});
        QWidget* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shell->findChild<QWidget*>(QStringLiteral("workspace-page-5"))) != nullptr, 30000);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("order-module-chips")));

        // A section whose screens are not built yet says so plainly.
        constexpr SectionId kUnbuilt{41};
        // Registered after the shell was built and without a page factory. go finds it all the
        // same, and the missing factory is what brings up the placeholder.
        sectionRegistry().add({.id = kUnbuilt, .place = 9999, .label = QStringLiteral("Stock audit"), .icon = QStringLiteral("grid")});
        shell->state().go(kUnbuilt);
        QTRY_VERIFY_WITH_TIMEOUT((page = shell->findChild<QWidget*>(QStringLiteral("workspace-page-41"))) != nullptr, 30000);
        auto* placeholder = page->findChild<QWidget*>(QStringLiteral("section-not-available"));
        QVERIFY(placeholder && placeholder->isVisible());
        QStringList texts;
        for (auto* label : placeholder->findChildren<QLabel*>()) texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Not available yet")));
        // The texts are joined because the section's name may stand within a longer sentence.
        QVERIFY(texts.join(QLatin1Char(' ')).contains(QStringLiteral("Stock audit")));
        stillShot(*shell, QStringLiteral("shell-placeholder"));
        sectionRegistry().remove(kUnbuilt);
        // Sections 10 to 12 reached through go show the access panel too.
        shell->state().go(SectionId{10});
        QTRY_VERIFY_WITH_TIMEOUT((page = shell->findChild<QWidget*>(QStringLiteral("workspace-page-10"))) != nullptr, 30000);
        // Searched within this page, so an access panel left from an earlier section cannot
        // satisfy it.
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("access-unavailable")));
    }

    void storageNoticeBanner()
    {
        Json data = snapshot();
        data["storageNotice"] = "Your online workspace is ready. Local sync can be retried in Workspace storage; local records were kept.";
        auto shell = makeShell(data, 1400);
        auto* banner = shell->findChild<QWidget*>(QStringLiteral("storage-notice"));
        QVERIFY(banner && banner->isVisible());
        stillShot(*shell, QStringLiteral("shell-storage-notice"));
        // The notice leaves the state's data during the click, while the banner may go a little
        // later, hence one plain check and one that waits.
        shell->findChild<QPushButton*>(QStringLiteral("storage-notice-understood"))->click();
        QVERIFY(!shell->state().data().contains("storageNotice"));
        QTRY_VERIFY_WITH_TIMEOUT(!shell->findChild<QWidget*>(QStringLiteral("storage-notice")), 30000);
    }

    void signOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("signOuts");
        QTest::newRow("signed out") << 200 << 1;
        QTest::newRow("failure keeps the shell") << 500 << 0;
    }

    void signOut()
    {
        QFETCH(int, status);
        QFETCH(int, signOuts);
        m_routes->answer(QStringLiteral("/logout"), status, status == 200 ? QByteArray("{\"ok\":true}") : QByteArray("{\"error\":\"Try again\"}"));
        auto shell = makeShell(snapshot(), 1400);
        shell->findChild<QToolButton*>(QStringLiteral("sign-out"))->click();
        // Comes before the count is compared: in the failing row the expected count is 0, which is
        // already true before anything is sent. The toast check at the end then shows that the
        // failed answer was really handled.
        QVERIFY(m_server->waitForRequests(1));
        QTRY_COMPARE_WITH_TIMEOUT(m_signOuts, signOuts, 30000);
        QCOMPARE(m_server->last().method, QByteArray("POST"));
        QCOMPARE(m_server->last().body, QByteArray("{}"));
        if (status != 200) QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(shell.get())->current(), QStringLiteral("Try again"), 30000);
    }

    void topBarTags()
    {
        // The workspace counts as online when the API's own address equals the online service's,
        // so this is set before the shell is built. The version answer carries the snapshot's
        // revision, r1.
        SalesApi::setOnlineServiceAddress(m_server->origin());
        m_routes->answer(QStringLiteral("/workspace-version"), 200, "{\"revision\":\"r1\"}");
        auto shell = makeShell(snapshot(), 1400);
        auto* save = shell->findChild<QLabel*>(QStringLiteral("online-save-tag"));
        QVERIFY(save);
        QCOMPARE(save->text(), QStringLiteral("Online workspace"));
        // The save state is raised by hand, without a real save; the tag has its new text by the
        // time the call returns.
        m_api->status(OnlineSaveState::failed);
        QCOMPARE(save->text(), QStringLiteral("Save failed · retry"));
        m_api->status(OnlineSaveState::saved);
        QCOMPARE(save->text(), QStringLiteral("Saved online"));
        QVERIFY(shell->findChild<QLabel*>(QStringLiteral("demo-tag")));
        stillShot(*shell, QStringLiteral("shell-online-1400"));
    }

    void saveQuestion_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("sent");
        QTest::newRow("save online") << "save-online" << true;
        QTest::newRow("keep editing") << "keep-editing" << false;
        QTest::newRow("closed otherwise") << "" << false;
    }

    void saveQuestion()
    {
        QFETCH(QString, choice);
        QFETCH(bool, sent);
        SalesApi::setOnlineServiceAddress(m_server->origin());
        // With automatic saving off, a write to the online workspace waits for the user's answer
        // instead of going out, which is what brings up the question.
        m_api->setAutomaticSaving(false);
        m_routes->answer(QStringLiteral("/workspace-version"), 200, "{\"revision\":\"r1\"}");
        m_routes->answer(QStringLiteral("/leads"), 200, "{\"id\":\"l9\"}");
        auto shell = makeShell(snapshot(), 1400);
        // The call is started and followed, not waited for: it cannot finish until the question is
        // answered, and the lines below do that.
        const auto save = track(m_api->call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object()));
        SaveOnlineQuestion* question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((question = shell->findChild<SaveOnlineQuestion*>()) != nullptr && question->isVisible(), 30000);
        // An empty choice stands for closing the dialog without pressing either button, and must
        // count as a refusal.
        if (choice.isEmpty()) question->reject();
        else question->findChild<QPushButton*>(choice)->click();
        QTRY_VERIFY_WITH_TIMEOUT(save->done, 30000);
        QCOMPARE(save->ok(), sent);
        // A refusal must also mean that nothing reached the server, not merely that the call
        // reported failure.
        QCOMPARE(m_routes->countOf(QStringLiteral("/leads")), sent ? 1 : 0);
    }

    // A write waiting on the question must end with a failure when the shell goes away, rather
    // than wait for an answer that can no longer come.
    void saveQuestionOpenWhenTheShellGoes()
    {
        SalesApi::setOnlineServiceAddress(m_server->origin());
        m_api->setAutomaticSaving(false);
        m_routes->answer(QStringLiteral("/workspace-version"), 200, "{\"revision\":\"r1\"}");
        auto shell = makeShell(snapshot(), 1400);
        const auto save = track(m_api->call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object()));
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<SaveOnlineQuestion*>(), 30000);
        shell->retire();
        // release gives up the pointer without deleting the shell: once retired it is no longer
        // the test's to destroy, and a unique_ptr still holding it would delete it at the end of
        // the test.
        shell.release();
        QTRY_VERIFY_WITH_TIMEOUT(save->done, 30000);
        QVERIFY(!save->ok());
    }
};

// Creates the application object and runs the private slots as tests. The moc file is included
// below it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestShellLayout)
#include "test_shell_layout.moc"
