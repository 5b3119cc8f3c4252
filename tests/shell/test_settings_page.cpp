// The Settings page on the offscreen platform against a scripted service: who sees which
// category, the search, the people page with the add-teammate form and the service's refusals,
// the activity list and the workspace export into the data root. Pictures go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "workspace_admin/audit_section.h"
#include "kit/guide_anchor.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_hover_card.h"
#include "kit/motion_loading.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "workspace_admin/settings_state.h"
#include "workspace_admin/account/password_warning.h"
#include "workspace_admin/team_section.h"
#include "kit/theme.h"
#include "shell/workspace.h"
#include "api/workspace_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/open_requests.h"
#include "support/scriptable_server.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Test data is written with single quotes so the C++ literals need no escapes. Every single quote
// becomes a double quote before parsing, so {'id':'u1'} reads as {"id":"u1"}. A text with an
// apostrophe in it would therefore break the JSON.
Json j(const char* text)
{
    std::string quoted(text);
    for (char& c : quoted)
        if (c == '\'') c = '"';
    return Json::parse(quoted);
}

QByteArray body(const Json& value) { return QByteArray::fromStdString(value.dump()); }

// Builds the data a workspace opens with. Role and demo flag are patched into one fixed record; a
// role other than owner also changes the name to Asha Rao, while the id stays u1. There is no
// access map in it: useAccess() supplies that through the client.
Json snapshot(const QString& role, bool demo = false)
{
    Json data = j("{'user':{'id':'u1','name':'Harish Mehta','role':'owner','workspace':'Kesar Bagh Textiles',"
                  "'workspace_id':'w1','demo':false},'revision':'r1','today':'2026-12-31',"
                  "'leads':[{'id':'l1','company':'Anand Stores','stage':'Qualified','followUp':'2026-12-30'}]}");
    data["user"]["role"] = us(role);
    data["user"]["demo"] = demo;
    if (role != QLatin1String("owner")) data["user"]["name"] = "Asha Rao";
    return data;
}

// Four members, each there for a case the people page has to show: the owner, an active teammate
// with a username, a suspended one whose address is too long for its tile, and Meena, who has no
// 'active' key and is expected to count as active. Tests rely on this order, with the long address
// at index 2.
Json team()
{
    return j("[{'id':'u1','name':'Harish Mehta','email':'harish@kesarbagh.in','role':'owner','active':true},"
             "{'id':'u2','name':'Asha Rao','email':'asha.rao@kesarbagh.in','role':'sales','active':true,'username':'asha'},"
             "{'id':'u3','name':'Vikram Singh','email':'vikram.singh.very.long.address.for.wrapping.in.the.tile@"
             "kesarbagh-textiles-wholesale-and-retail-distribution-division.north-gujarat-region.example.in',"
             "'role':'sales','active':false},"
             "{'id':'u4','name':'Meena Joshi','email':'meena@kesarbagh.in','role':'sales'}]");
}

// Actions alternate, with even indexes giving order_form.created and odd ones lead.stage_changed.
// The day is 10 + index % 20, so it runs from 10 to 29 and stays a valid two-digit December day:
// index 1 gives 2026-12-11, and index 20 starts again at 2026-12-10.
Json auditEntries(int count)
{
    Json list = Json::array();
    for (int index = 0; index < count; ++index)
        list.push_back({{"action", index % 2 ? "lead.stage_changed" : "order_form.created"},
                        {"created_at", "2026-12-" + std::to_string(10 + index % 20) + "T09:30:00Z"}});
    return list;
}

// Reduces a request target to the key used in m_routes: the query goes first, then a leading /api.
// "/api/team?x=1" becomes "/team", and a target without the prefix is kept as it is.
QString routeOf(const ReceivedRequest& request)
{
    const QString target = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
    return target.startsWith(QLatin1String("/api")) ? target.mid(4) : target;
}

QStringList keysOf(const std::vector<SettingsCategory>& list)
{
    QStringList keys;
    for (const auto& entry : list) keys << entry.key;
    return keys;
}

// Keys of the category cards on screen, in reading order.
QStringList shownCards(QWidget& page)
{
    // Widgets added to a shown layout appear once the event loop runs.
    QCoreApplication::processEvents();
    // Tuples compare by y, then x, then key, so a plain sort gives rows from top to bottom and
    // cards from left to right within a row, whatever order the widgets were created in.
    QList<std::tuple<int, int, QString>> found;
    for (auto* card : page.findChildren<QWidget*>()) {
        const QString name = card->objectName();
        // The category page and its title share the cards' name prefix and have to be left out by
        // name. isVisibleTo() drops cards that are hidden inside the page, such as those a search
        // filtered out.
        if (!name.startsWith(QLatin1String("settings-category-")) || name == QLatin1String("settings-category-page") ||
            name == QLatin1String("settings-category-title") || !card->isVisibleTo(&page))
            continue;
        const QPoint at = card->mapTo(&page, QPoint());
        // "settings-category-" is 18 characters long, so mid(18) leaves the bare key, such as
        // "people".
        found.append({at.y(), at.x(), name.mid(18)});
    }
    std::sort(found.begin(), found.end());
    QStringList keys;
    for (const auto& entry : found) keys << std::get<2>(entry);
    return keys;
}

// The shown one of the widgets of that name (a replaced part may wait for its deletion).
template <typename T>
T* shown(QWidget& page, const QString& name)
{
    // findChild() could return a hidden widget of the same name, so all of them are looked through
    // and the first visible one wins. The result is null when none is visible, and callers that
    // use it directly count on the widget being on screen.
    for (auto* widget : page.findChildren<T*>(name))
        if (widget->isVisibleTo(&page)) return widget;
    return nullptr;
}

// The form's fields in the order the tests index them: name, email, username, password. The list
// is empty while there is no teammate form, so the people page must be chosen before at(0) is
// used.
QList<InputField*> formFields(QWidget& page)
{
    auto* form = page.findChild<QWidget*>(QStringLiteral("teammate-form"));
    return form ? form->findChildren<InputField*>() : QList<InputField*>();
}

}  // namespace

// Each test function runs against a new scripted server and client made in init(). The usual path
// is to put answers in m_routes, open the page with makePage(), act on its widgets or its state,
// then check the widgets and the requests the server recorded. The data root is the exception to
// the fresh start: it belongs to the test object and is shared by all the tests.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private:
    // One data root for the whole run, so an exported file is still there for later tests.
    // exportWritesTheFile() expects exactly one file and relies on running before any other
    // export; exportFailures() empties the folder itself.
    TemporaryDataRoot m_home;
    std::unique_ptr<ScriptableServer> m_server;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_workspace;
    // Scripted answers, keyed by "METHOD /route" or by "/route" alone for any method. The server's
    // handler looks here when a request arrives, so a test can change an answer between two
    // requests.
    QHash<QString, ScriptedAnswer> m_routes;
    // What the page asked the desktop to open. The replacement opener records the address even
    // when m_openerRefuses makes it report failure.
    QList<QUrl> m_opened;
    bool m_openerRefuses = false;

    // Builds a new workspace state on the current client and shows a page on it. The page works on
    // m_workspace, so it must be gone before cleanup() resets that; tests keep it in a local
    // pointer, which ends before cleanup() runs. Routes that opening a category needs can still be
    // added afterwards.
    std::unique_ptr<SettingsPage> makePage(Json data, int width = 1400)
    {
        WorkspaceState::Hooks hooks;
        // Signing out and reopening do nothing here, so a page that triggers either one stays in
        // the test's hands.
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        m_workspace = std::make_unique<WorkspaceState>(*m_api, std::move(data), hooks);
        auto page = std::make_unique<SettingsPage>(sectionContextFor(*m_workspace, kSettingsSection));
        page->resize(width, 900);
        page->show();
        // Lets the show and layout events run, so sizes and visibility can be checked as soon as
        // the page is returned.
        QCoreApplication::processEvents();
        return page;
    }

    // Gives the client an access map by fetching a scripted bootstrap answer. It has to run before
    // makePage(), whose own data carries no map. The QVERIFY leaves this helper on failure, not
    // the calling test, though the test is still marked as failed.
    void useAccess(const QByteArray& access, const QString& role)
    {
        // An empty text stands for a service that sends no access map. Nothing is requested then,
        // which is why categoriesByRoleAndAccess() expects 0 requests for those rows and 1 for the
        // others.
        if (access.isEmpty()) return;
        Json answer = snapshot(role);
        answer["access"] = j(access.constData());
        m_routes[QStringLiteral("/bootstrap")] = ScriptedAnswer::json(200, body(answer));
        QVERIFY(settle(m_api->bootstrap()).ok());
    }

    // Counts what the server has received so far, with the query and the /api prefix ignored. A
    // request counts from its arrival, so a count going up does not mean that the page has handled
    // the answer.
    int requestsTo(const QString& method, const QString& route) const
    {
        int count = 0;
        for (const auto& request : m_server->requests())
            if (routeOf(request) == route && request.method == method.toLatin1()) ++count;
        return count;
    }

    // Runs the event loop until the page's state is no longer busy. If nothing was started the
    // condition holds at once, so tests can also call it after a press that the form turned down.
    [[nodiscard]] bool waitIdle(SettingsPage& page) const
    {
        return spinUntil([&page] { return !page.state().busy(); });
    }

    QString exportsFolder() const { return m_home.path() + QStringLiteral("/data/exports"); }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
        // Polls only tick where a test asks for them: a slow run must not see a check it did not expect.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        // Stands in for the desktop, so no file manager opens during a run. The function holds
        // this object's pointer, and cleanupTestCase() takes it out again before the object goes.
        setDesktopOpenerForTests([this](const QUrl& url) {
            m_opened << url;
            return !m_openerRefuses;
        });
    }

    void cleanupTestCase() { setDesktopOpenerForTests({}); }

    void init()
    {
        m_server = std::make_unique<ScriptableServer>();
        m_routes.clear();
        m_opened.clear();
        m_openerRefuses = false;
        // The more exact key wins: for GET /api/team the handler tries "GET /team", then "/team",
        // then answers 404. Tests that need different answers for loading and adding teammates use
        // the form with the method.
        m_server->setHandler([this](const ReceivedRequest& request) {
            const QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + routeOf(request);
            if (const auto it = m_routes.constFind(key); it != m_routes.constEnd()) return *it;
            const auto it = m_routes.constFind(routeOf(request));
            return it == m_routes.constEnd() ? ScriptedAnswer::json(404, "{\"error\":\"Not found\"}") : *it;
        });
        // The online address must differ from the scripted server's, because the profile card is
        // expected to say "This computer". It is set again for every test since
        // onlineWorkspaceTag() changes it and the setting is not tied to one client.
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.invalid"));
        m_api = std::make_unique<SalesApi>(m_server->origin());
    }

    void cleanup()
    {
        // The workspace state was built on a reference to the client, so it goes first. The client
        // is closed before it is deleted, and the server goes last so it outlives everything that
        // talks to it.
        m_workspace.reset();
        m_api->close();
        m_api.reset();
        m_server.reset();
    }

    // The rows pair a role and an access map with the category keys expected, in display order. An
    // empty access text means no map at all, which differs from a map that lacks the permissions.
    void categoriesByRoleAndAccess_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QByteArray>("access");
        QTest::addColumn<QStringList>("keys");
        const QStringList all{"account", "workspace", "people", "connections", "ai", "data", "app"};
        QTest::newRow("owner, no access map") << "owner" << false << QByteArray() << all;
        QTest::newRow("demo owner") << "owner" << true << QByteArray() << all;
        // An owner's access map can take categories away: with both connection permissions false,
        // connections goes, and with ai.manage false, ai goes. The other five stay.
        QTest::newRow("owner without connections or ai")
            << "owner" << false
            << QByteArray("{'permissions':{'tally.manage':false,'whatsapp.view':false,'ai.manage':false}}")
            << QStringList{"account", "workspace", "people", "data", "app"};
        // Without a map a teammate still gets connections but not ai. The next row shows the
        // difference: once a map exists, a permission missing from it counts as not given, and
        // connections disappears too.
        QTest::newRow("teammate, no access map")
            << "sales" << false << QByteArray() << QStringList{"account", "connections", "app"};
        QTest::newRow("teammate, access map without the keys")
            << "sales" << false << QByteArray("{'permissions':{'crm.view':true}}") << QStringList{"account", "app"};
        // One of the two connection permissions is enough: tally.manage is true and whatsapp.view
        // is false, yet the category shows.
        QTest::newRow("teammate with tally only")
            << "sales" << false << QByteArray("{'permissions':{'tally.manage':true,'whatsapp.view':false}}")
            << QStringList{"account", "connections", "app"};
        QTest::newRow("teammate with ai.manage")
            << "sales" << false << QByteArray("{'permissions':{'ai.manage':true}}") << QStringList{"account", "ai", "app"};
        // Just the JSON value true grants a permission. The text 'yes' and the number 1 are both
        // taken as not given.
        QTest::newRow("permission not exactly true")
            << "sales" << false << QByteArray("{'permissions':{'ai.manage':'yes','whatsapp.view':1}}")
            << QStringList{"account", "app"};
    }

    void categoriesByRoleAndAccess()
    {
        QFETCH(QString, role);
        QFETCH(bool, demo);
        QFETCH(QByteArray, access);
        QFETCH(QStringList, keys);
        useAccess(access, role);
        auto page = makePage(snapshot(role, demo));
        QCOMPARE(keysOf(page->state().categories()), keys);
        // The list on the left and the overview's cards show the same categories.
        QStringList listed;
        // "settings-entry-" is 15 characters long, so mid(15) leaves the key. Unlike the cards
        // these entries are not sorted by position, so the comparison depends on their order in
        // the widget tree.
        for (auto* entry : page->findChildren<QAbstractButton*>())
            if (entry->objectName().startsWith(QLatin1String("settings-entry-")) && entry->isVisibleTo(page.get()))
                listed << entry->objectName().mid(15);
        // The list has one entry more than the categories: the overview itself, at the top.
        QCOMPARE(listed, QStringList{"overview"} + keys);
        QCOMPARE(shownCards(*page), keys);

        // The profile card names the role and where the workspace lives.
        auto* profile = page->findChild<QWidget*>(QStringLiteral("settings-profile"));
        QVERIFY(profile && profile->isVisibleTo(page.get()));
        const QString line = profile->findChild<QLabel*>(QStringLiteral("profile-user"))->text();
        QCOMPARE(line, role == QLatin1String("owner") ? QStringLiteral("Harish Mehta · Workspace owner")
                                                      : QStringLiteral("Asha Rao · Team member"));
        QStringList tags;
        for (auto* tagLabel : profile->findChildren<Tag*>()) tags << tagLabel->text();
        QCOMPARE(tags, demo ? (QStringList{"This computer", "Demo data"}) : (QStringList{"This computer"}));
        // Opening the page asks the service for nothing.
        QCOMPARE(m_server->count(), access.isEmpty() ? 0 : 1);
        // The picture has a fixed name, so a single row saves it and the others don't overwrite
        // it.
        if (QTest::currentDataTag() == QByteArray("teammate, no access map")) saveShot(*page, "settings-teammate-1400");
    }

    void guideAnchorsOnScreen()
    {
        // Choosing the people category below loads the team, so its answer is ready before the
        // page opens.
        m_routes[QStringLiteral("/team")] = ScriptedAnswer::json(200, body(team()));
        auto page = makePage(snapshot(QStringLiteral("owner")));
        QCoreApplication::processEvents();
        const QStringList ids{"workspace-info", "model-settings", "team-settings", "export-settings", "restart-guide"};
        for (const QString& id : ids) QVERIFY2(GuideAnchor::find(page.get(), id), qPrintable(id));
        // On the overview the anchor sits on the people card. The same id must lead to a different
        // widget once the people page is open, which the next steps check.
        QCOMPARE(GuideAnchor::find(page.get(), QStringLiteral("team-settings"))->objectName(),
                 QStringLiteral("settings-category-people"));

        // On a category page the panel's own anchors take over, one of an id at a time.
        page->choose(QStringLiteral("people"));
        QCoreApplication::processEvents();
        auto* title = GuideAnchor::find(page.get(), QStringLiteral("team-settings"));
        QVERIFY(title && title->objectName() != QLatin1String("settings-category-people"));
        // The overview's cards are off screen now, so an id that just they carry must not be
        // found.
        QVERIFY(!GuideAnchor::find(page.get(), QStringLiteral("workspace-info")));
        page->choose(QStringLiteral("app"));
        QCoreApplication::processEvents();
        auto* restart = GuideAnchor::find(page.get(), QStringLiteral("restart-guide"));
        // The anchor found must lie inside the help panel, which shows it is the panel's own
        // button and not a card left over from the overview.
        QVERIFY(restart && page->findChild<QWidget*>(QStringLiteral("help-panel"))->isAncestorOf(restart));
        // Its restart goes back to the overview first.
        qobject_cast<QAbstractButton*>(restart)->click();
        QCOMPARE(page->state().selected(), QStringLiteral("overview"));
    }

    void insideTheShellShot_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("800") << 800;
    }

    // Opens Settings inside the full workspace window, the way it is reached in use, and saves one
    // picture per width. The window takes its own data and hooks, so makePage() and m_workspace
    // are not used here.
    void insideTheShellShot()
    {
        QFETCH(int, width);
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        Workspace shell(*m_api, snapshot(QStringLiteral("owner"), true), hooks);
        shell.resize(width, 900);
        shell.show();
        shell.state().go(SectionId{9});
        // The page may not exist yet after go(), so the condition tests for null before it asks
        // for visibility and is tried again until both hold.
        QTRY_VERIFY_WITH_TIMEOUT(shell.findChild<SettingsPage*>() && shell.findChild<SettingsPage*>()->isVisible(), 30000);
        // Waits until the window has come to rest, so the picture does not catch something halfway
        // through a movement.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(shell), 30000);
        saveShot(shell, QStringLiteral("settings-shell-%1").arg(width));
        // The window works on m_api, so it is retired here, before cleanup() closes that client.
        shell.retire();
    }

    void onlineWorkspaceTag()
    {
        // The tag depends on the client's address being the online service's address, so both are
        // set to the same one, and before the page is built. init() puts the separate address back
        // for the next test.
        SalesApi::setOnlineServiceAddress(m_server->onlineOrigin());
        m_api->setAddress(m_server->onlineOrigin());
        auto page = makePage(snapshot(QStringLiteral("owner")));
        QStringList tags;
        for (auto* tagLabel : page->findChild<QWidget*>(QStringLiteral("settings-profile"))->findChildren<Tag*>())
            tags << tagLabel->text();
        QCOMPARE(tags, QStringList{"Online workspace"});
    }

    void searchFiltersTheOverview()
    {
        auto page = makePage(snapshot(QStringLiteral("owner")));
        saveShot(*page, "settings-overview-1400");
        auto* search = page->findChild<QLineEdit*>(QStringLiteral("settings-search-text"));
        auto* clear = page->findChild<QToolButton*>(QStringLiteral("clear-search"));
        QVERIFY(!clear->isVisibleTo(page.get()));

        // The word is in neither the key nor the title of the people category, so this covers the
        // search by related words as well as by title.
        QTest::keyClicks(search, "staff");
        QCOMPARE(shownCards(*page), QStringList{"people"});
        QCOMPARE(shown<QLabel>(*page, QStringLiteral("settings-heading"))->text(), QStringLiteral("Settings matching “staff”"));
        QVERIFY(clear->isVisibleTo(page.get()));
        // No profile card and no tour button while searching.
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("settings-profile")) ||
                !page->findChild<QWidget*>(QStringLiteral("settings-profile"))->isVisibleTo(page.get()));

        // Spaces around the text are ignored: "  Sync " finds the workspace category, and the
        // heading quotes the trimmed "Sync" in the case it was typed.
        search->setText(QStringLiteral("  Sync "));
        QCOMPARE(shownCards(*page), QStringList{"workspace"});
        QCOMPARE(shown<QLabel>(*page, QStringLiteral("settings-heading"))->text(), QStringLiteral("Settings matching “Sync”"));

        search->setText(QStringLiteral("zebra"));
        QCOMPARE(shownCards(*page), QStringList{});
        auto* empty = page->findChild<QWidget*>(QStringLiteral("settings-no-match"));
        QVERIFY(empty && empty->isVisibleTo(page.get()));
        saveShot(*page, "settings-no-match-1400");
        empty->findChild<QPushButton*>(QStringLiteral("empty-clear-search"))->click();
        QCoreApplication::processEvents();
        QCOMPARE(search->text(), QString());
        // Seven is every category an owner has, as in the list in
        // categoriesByRoleAndAccess_data().
        QCOMPARE(shownCards(*page).size(), 7);
        QVERIFY(!clear->isVisibleTo(page.get()));

        // The clear button in the field empties it as well.
        QTest::keyClicks(search, "tally");
        QCOMPARE(shownCards(*page), QStringList{"connections"});
        clear->click();
        QCOMPARE(search->text(), QString());
        QCOMPARE(shownCards(*page).size(), 7);
    }

    void searchOverACategoryPage()
    {
        // This route is needed as the people page loads the team when it opens; without it the 404
        // would put an error on the page, and the wait for the members would run out.
        m_routes[QStringLiteral("/team")] = ScriptedAnswer::json(200, body(team()));
        auto page = makePage(snapshot(QStringLiteral("owner")));
        // Opens the category with a real click on the card's body rather than through choose(), so
        // the card's own connection is covered.
        QTest::mouseClick(page->findChild<NabruHoverCard*>(QStringLiteral("settings-category-people"))->body(), Qt::LeftButton);
        QCOMPARE(page->state().selected(), QStringLiteral("people"));
        QTRY_VERIFY_WITH_TIMEOUT(page->state().members().has_value(), 30000);
        auto* categoryPage = page->findChild<QWidget*>(QStringLiteral("settings-category-page"));
        QVERIFY(categoryPage->isVisibleTo(page.get()));
        // Leaves something unsaved in the form, so a rebuilt page could be told from the original
        // one.
        formFields(*page).at(0)->setText(QStringLiteral("Ravi"));

        // Typing shows the filtered overview and keeps the selection.
        auto* search = page->findChild<QLineEdit*>(QStringLiteral("settings-search-text"));
        QTest::keyClicks(search, "update");
        QVERIFY(!categoryPage->isVisibleTo(page.get()));
        QCOMPARE(shownCards(*page), QStringList{"app"});
        QCOMPARE(page->state().selected(), QStringLiteral("people"));
        // Emptying the search brings the same page back, with what was typed.
        search->clear();
        // Comparing the pointers shows that the same widget came back. A page built again would
        // have a different address and an empty form.
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("settings-category-page")), categoryPage);
        QVERIFY(categoryPage->isVisibleTo(page.get()));
        QCOMPARE(formFields(*page).at(0)->text(), QStringLiteral("Ravi"));

        // Choosing anything empties the search; the back button returns to the overview.
        search->setText(QStringLiteral("data"));
        // Clicks the entry in the left-hand list while a search is active, so one click has to
        // clear the search and change the selection.
        qobject_cast<QAbstractButton*>(page->findChild<QWidget*>(QStringLiteral("settings-entry-data")))->click();
        QCOMPARE(search->text(), QString());
        QCOMPARE(page->state().selected(), QStringLiteral("data"));
        QCoreApplication::processEvents();
        QStringList titles;
        // The people page that was just replaced may still wait for deletion with a title of the
        // same name, so just the visible titles count. The back buttons below are filtered for the
        // same reason.
        for (auto* title : page->findChildren<QLabel*>(QStringLiteral("settings-category-title")))
            if (title->isVisibleTo(page.get())) titles << title->text();
        QCOMPARE(titles, QStringList{"Data & activity"});
        for (auto* back : page->findChildren<QPushButton*>(QStringLiteral("settings-back")))
            if (back->isVisibleTo(page.get())) back->click();
        QCOMPARE(page->state().selected(), QStringLiteral("overview"));
        QVERIFY(page->state().showsOverview());
        QCOMPARE(shownCards(*page).size(), 7);
    }

    void hiddenCategoryYieldsTheOverview()
    {
        // The map has to reach the client before the page is built, otherwise this teammate would
        // have no ai category to choose.
        useAccess("{'permissions':{'ai.manage':true}}", QStringLiteral("sales"));
        auto page = makePage(snapshot(QStringLiteral("sales")));
        page->choose(QStringLiteral("ai"));
        QVERIFY(!page->state().showsOverview());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("settings-category-page"))->isVisibleTo(page.get()));
        // Only the owner's People and Data pages load; this one asks for nothing.
        QCOMPARE(requestsTo("GET", QStringLiteral("/team")) + requestsTo("GET", QStringLiteral("/audit")), 0);

        // From here on the service reports the permission as withdrawn. checkAccess() fetches that
        // while the category is open.
        m_routes[QStringLiteral("/access")] = ScriptedAnswer::json(200, "{\"permissions\":{\"ai.manage\":false}}");
        QVERIFY(settle(m_workspace->checkAccess()).ok());
        QVERIFY(page->state().showsOverview());
        // The selection is kept although the overview shows in its place: what is selected and
        // what is displayed are separate in the state, and showsOverview() tells which one is on
        // screen.
        QCOMPARE(page->state().selected(), QStringLiteral("ai"));
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("settings-category-page"))->isVisibleTo(page.get()));
        // The connections card is missing because this access map has neither of its permissions,
        // not because of the change just made.
        QCOMPARE(shownCards(*page), (QStringList{"account", "app"}));
    }

    void peoplePageListsTheTeam()
    {
        m_routes[QStringLiteral("/team")] = ScriptedAnswer::json(200, body(team()));
        // Holds the answer back long enough for the progress mark to be checked before the tiles
        // arrive.
        m_routes[QStringLiteral("/team")].headDelayMs = 150;
        auto page = makePage(snapshot(QStringLiteral("owner")));
        page->choose(QStringLiteral("people"));
        // The mark shows until the first answer.
        auto* team = page->findChild<TeamSection*>();
        QVERIFY(team);
        QVERIFY(team->findChild<NabruProgress*>()->isVisibleTo(page.get()));
        QTRY_COMPARE_WITH_TIMEOUT(team->findChildren<StaffTile*>().size(), 4, 30000);
        QVERIFY(!team->findChild<NabruProgress*>()->isVisibleTo(page.get()));
        QCOMPARE(requestsTo("GET", QStringLiteral("/team")), 1);

        QStringList names, tags;
        for (auto* tile : team->findChildren<StaffTile*>()) {
            names << tile->findChild<QLabel*>(QStringLiteral("member-name"))->text();
            tags << tile->findChild<QLabel*>(QStringLiteral("member-status"))->text();
        }
        QCOMPARE(names, (QStringList{"Harish Mehta", "Asha Rao", "Vikram Singh", "Meena Joshi"}));
        // The owner's tile shows the role in place of active or not. Vikram has 'active' false and
        // is Suspended; Meena has no such key and counts as Active.
        QCOMPARE(tags, (QStringList{"Owner", "Active", "Suspended", "Active"}));
        // A long email stays on two lines at most, cut with an ellipsis.
        auto* email = team->findChildren<StaffTile*>().at(2)->findChild<ClampedText*>(QStringLiteral("member-email"));
        QVERIFY(email->shownLines(email->width()).size() <= 2);
        QCoreApplication::processEvents();
        QVERIFY(team->findChildren<StaffTile*>().first()->oneRow());
        saveShot(*page, "settings-people-1400");

        page->resize(800, 900);
        QCoreApplication::processEvents();
        saveShot(*page, "settings-people-800");
        page->resize(600, 900);
        // At a width of 600 the tile no longer fits on one row. The layout follows the resize
        // through events, so this is tried again until it has happened.
        QTRY_VERIFY_WITH_TIMEOUT(!team->findChildren<StaffTile*>().first()->oneRow(), 30000);
        // In the narrow tile the long address needs more room than two lines, so exactly two show
        // and the second ends in the ellipsis character U+2026.
        QCOMPARE(email->shownLines(email->width()).size(), 2);
        QVERIFY(email->shownLines(email->width()).last().endsWith(QChar(0x2026)));
        QCoreApplication::processEvents();
        saveShot(*page, "settings-people-600");

        // The list stays while another category is open; coming back shows it until the new answer.
        page->choose(QStringLiteral("app"));
        // A longer delay leaves time to see the old list in place while the second load is still
        // under way.
        m_routes[QStringLiteral("/team")].headDelayMs = 300;
        page->choose(QStringLiteral("people"));
        // Looked up again because the section found earlier may have been replaced when the other
        // category was opened.
        team = page->findChild<TeamSection*>();
        QTRY_COMPARE_WITH_TIMEOUT(team->findChildren<StaffTile*>().size(), 4, 30000);
        QVERIFY(!team->findChild<NabruProgress*>()->isVisibleTo(page.get()));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("GET", QStringLiteral("/team")), 2, 30000);
    }

    // The expected bodies are compared as text, so key order and spacing count. Name, email and
    // username are sent trimmed, the password keeps its spaces, and a username of nothing but
    // spaces leaves the key out altogether.
    void addTeammateSendsTheForm_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blank username")
            << "   " << R"({"name":"Ravi Kumar","email":"ravi@kesarbagh.in","password":" open sesame "})";
        QTest::newRow("username")
            << " ravi.k " << R"({"name":"Ravi Kumar","email":"ravi@kesarbagh.in","password":" open sesame ","username":"ravi.k"})";
    }

    void addTeammateSendsTheForm()
    {
        QFETCH(QString, username);
        QFETCH(QString, sent);
        // GET and POST share this route, so the keys carry the method. With "/team" alone, the
        // reload would get the answer meant for the add.
        m_routes[QStringLiteral("GET /team")] = ScriptedAnswer::json(200, body(team()));
        m_routes[QStringLiteral("POST /team")] = ScriptedAnswer::json(200, "{\"id\":\"u5\"}");
        auto page = makePage(snapshot(QStringLiteral("owner")));
        page->choose(QStringLiteral("people"));
        QTRY_VERIFY_WITH_TIMEOUT(page->state().members().has_value(), 30000);

        const auto fields = formFields(*page);
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(3)->label(), QStringLiteral("Initial password · at least 8 characters"));
        QCOMPARE(fields.at(3)->lineEdit()->echoMode(), QLineEdit::Password);
        fields.at(0)->setText(QStringLiteral("  Ravi Kumar "));
        fields.at(1)->setText(QStringLiteral(" ravi@kesarbagh.in"));
        fields.at(2)->setText(username);
        fields.at(3)->setText(QStringLiteral(" open sesame "));

        auto* add = page->findChild<QPushButton*>(QStringLiteral("add-teammate"));
        add->click();
        // The button must be disabled as soon as the click returns, before the event loop has had
        // a chance to deliver any answer.
        QVERIFY(!add->isEnabled());
        // A second press while it runs starts nothing.
        page->state().addTeammate();
        QVERIFY(waitIdle(*page));
        QVERIFY(add->isEnabled());
        QCOMPARE(requestsTo("POST", QStringLiteral("/team")), 1);
        const ReceivedRequest* post = nullptr;
        for (const auto& request : m_server->requests())
            if (request.method == "POST") post = &request;
        QCOMPARE(QString::fromUtf8(post->body), sent);
        // Then the list reloads, the fields empty and the notice shows.
        QCOMPARE(requestsTo("GET", QStringLiteral("/team")), 2);
        for (auto* field : fields) QCOMPARE(field->text(), QString());
        QCOMPARE(ToastQueue::of(page.get())->current(), QStringLiteral("Sales teammate added."));
        QVERIFY(!page->state().error());
    }

    void serviceRefusalsShowInTheErrorLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("duplicate email") << 409 << "A teammate with this email already exists.";
        QTest::newRow("short password") << 400 << "Password must be at least 8 characters.";
    }

    void serviceRefusalsShowInTheErrorLine()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        m_routes[QStringLiteral("GET /team")] = ScriptedAnswer::json(200, body(team()));
        // The page is expected to show the service's own words, so the row's text goes into the
        // answer and is later compared with the error line unchanged.
        Json refusal = {{"error", us(error)}};
        m_routes[QStringLiteral("POST /team")] = ScriptedAnswer::json(status, body(refusal));
        auto page = makePage(snapshot(QStringLiteral("owner")), 800);
        page->choose(QStringLiteral("people"));
        QTRY_VERIFY_WITH_TIMEOUT(page->state().members().has_value(), 30000);
        const auto fields = formFields(*page);
        fields.at(0)->setText(QStringLiteral("Asha Rao"));
        fields.at(1)->setText(QStringLiteral("asha.rao@kesarbagh.in"));
        // These values satisfy the form's own checks, so the request is really sent and the
        // refusal comes from the service. The optional username is left blank.
        fields.at(3)->setText(QStringLiteral("Kesar-bagh-26"));
        page->findChild<QPushButton*>(QStringLiteral("add-teammate"))->click();
        QVERIFY(waitIdle(*page));

        auto* line = page->findChild<QLabel*>(QStringLiteral("settings-error"));
        QVERIFY(line->isVisibleTo(page.get()));
        QCOMPARE(line->text(), error);
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("retry-settings"))->isVisibleTo(page.get()));
        // Nothing typed is lost and the list is not reloaded after a refusal.
        QCOMPARE(fields.at(0)->text(), QStringLiteral("Asha Rao"));
        QCOMPARE(fields.at(3)->text(), QStringLiteral("Kesar-bagh-26"));
        // The single load is the one from opening the page; a successful add would have made a
        // second.
        QCOMPARE(requestsTo("GET", QStringLiteral("/team")), 1);
        // The line is brought into view under the form.
        QTRY_VERIFY_WITH_TIMEOUT(page->mainColumn()->verticalScrollBar()->value() > 0, 30000);
        // Both rows lead to the same layout, so one of them is enough for the picture.
        if (status == 409) saveShot(*page, "settings-people-refused-800");

        // Choosing a category clears the error.
        page->choose(QStringLiteral("people"));
        QVERIFY(!line->isVisibleTo(page.get()));
    }

    // The form checks the address, a given username and the password's length before it sends;
    // each failing rule shows under its field, a weak password only warns.
    void addTeammateChecksTheFieldsFirst_data()
    {
        // The messages column has one text per field, in the order of the typed values, and an
        // empty text means the field passes. The weak column says whether the password warning is
        // expected, which does not decide whether the form is sent.
        QTest::addColumn<QStringList>("typed");  // name, email, username, password
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("weak");
        const QString none;
        const QString email = QStringLiteral("Enter a valid email address.");
        const QString username = QString::fromUtf8("Use 3–32 letters, numbers, dots, underscores or hyphens.");
        const QString length = QString::fromUtf8("Use 8–200 characters.");
        QTest::newRow("empty password")
            << QStringList{"Asha Rao", "asha@kesarbagh.in", "", ""} << QStringList{none, none, none, length} << false;
        // "asha-26" has 7 characters, one below the lower limit. It shows both signs at once, the
        // length message and the weak warning, while the empty password above shows no warning.
        QTest::newRow("7 characters")
            << QStringList{"Asha Rao", "asha@kesarbagh.in", "", "asha-26"} << QStringList{none, none, none, length} << true;
        // One character above the upper limit of 200. The repeated letter brings no weak warning
        // here.
        QTest::newRow("201 characters") << QStringList{"Asha Rao", "asha@kesarbagh.in", "", QString(201, QLatin1Char('a'))}
                                        << QStringList{none, none, none, length} << false;
        QTest::newRow("no address") << QStringList{"Asha Rao", "", "", "Kesar-bagh-26"}
                                    << QStringList{none, email, none, none} << false;
        QTest::newRow("address without a point after the at sign")
            << QStringList{"Asha Rao", "asha@kesarbagh", "", "Kesar-bagh-26"} << QStringList{none, email, none, none}
            << false;
        // Two characters, one below the least allowed length of 3.
        QTest::newRow("username of two characters")
            << QStringList{"Asha Rao", "asha@kesarbagh.in", "ar", "Kesar-bagh-26"} << QStringList{none, none, username, none}
            << false;
        QTest::newRow("username beginning with a hyphen")
            << QStringList{"Asha Rao", "asha@kesarbagh.in", "-asha", "Kesar-bagh-26"}
            << QStringList{none, none, username, none} << false;
        // "a b" is long enough with its 3 characters but fails on the space. All three messages
        // must appear after one press, so the checks don't stop at the first failure.
        QTest::newRow("all three at once") << QStringList{"Asha Rao", "asha", "a b", "short"}
                                           << QStringList{none, email, username, length} << true;
        // "asha-262" has exactly 8 characters, so it passes the length rule and is sent in spite
        // of the warning. The spaces around the address and the username don't count against them.
        QTest::newRow("a weak 8-character password is sent")
            << QStringList{"Asha Rao", " asha@kesarbagh.in ", " asha.r ", "asha-262"} << QStringList{none, none, none, none}
            << true;
    }

    void addTeammateChecksTheFieldsFirst()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, messages);
        QFETCH(bool, weak);
        m_routes[QStringLiteral("GET /team")] = ScriptedAnswer::json(200, body(team()));
        m_routes[QStringLiteral("POST /team")] = ScriptedAnswer::json(200, "{\"id\":\"u5\"}");
        auto page = makePage(snapshot(QStringLiteral("owner")));
        page->choose(QStringLiteral("people"));
        QTRY_VERIFY_WITH_TIMEOUT(page->state().members().has_value(), 30000);
        const auto fields = formFields(*page);
        for (int i = 0; i < fields.size(); ++i) fields.at(i)->setText(typed.at(i));
        auto* warning = page->findChild<PasswordWarning*>();
        QVERIFY(warning);
        // Checked before the button is pressed: the warning follows what is typed and does not
        // wait for an attempt to send.
        QCOMPARE(warning->isVisibleTo(page.get()), weak);
        page->findChild<QPushButton*>(QStringLiteral("add-teammate"))->click();
        QVERIFY(waitIdle(*page));
        for (int i = 0; i < fields.size(); ++i) QCOMPARE(fields.at(i)->errorText(), messages.at(i));
        // A row with no message expected is the one that must be sent, so the expected number of
        // POSTs follows from the messages and needs no column of its own.
        const bool passes = messages == QStringList{QString(), QString(), QString(), QString()};
        QCOMPARE(requestsTo("POST", QStringLiteral("/team")), passes ? 1 : 0);
        if (!passes) {
            // What was typed stays, and the page's error line is not used for the field rules.
            for (int i = 0; i < fields.size(); ++i) QCOMPARE(fields.at(i)->text(), typed.at(i));
            QVERIFY(!page->state().error());
            if (QTest::currentDataTag() == QByteArray("all three at once")) saveShot(*page->findChild<TeamSection*>(), "settings-people-form-rules");
        }
    }

    void failedLoadAndRetry()
    {
        // Valid JSON in the wrong shape: the page needs a bare array, as the last answer in this
        // test shows, and an object around the entries counts as unreadable.
        m_routes[QStringLiteral("/audit")] = ScriptedAnswer::json(200, "{\"entries\":[]}");
        auto page = makePage(snapshot(QStringLiteral("owner")));
        page->choose(QStringLiteral("data"));
        auto* line = page->findChild<QLabel*>(QStringLiteral("settings-error"));
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisibleTo(page.get()), 30000);
        QCOMPARE(line->text(), QStringLiteral("The sales service returned an unreadable response."));
        auto* audit = page->findChild<AuditSection*>();
        // No progress mark once a failure is shown, and no list.
        QVERIFY(!audit->findChild<NabruProgress*>()->isVisibleTo(page.get()));
        // audit() stays without a value after a failure. That is different from an empty list,
        // which is a value and brings up the empty text at the end of this test.
        QVERIFY(!page->state().audit());

        m_routes[QStringLiteral("/audit")] = ScriptedAnswer::json(500, "{\"error\":\"Audit store offline\"}");
        page->findChild<QPushButton*>(QStringLiteral("retry-settings"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("GET", QStringLiteral("/audit")), 2, 30000);
        // The second request having arrived does not mean its answer has been shown, so the text
        // gets a wait of its own. It also shows that a new failure replaces the earlier message.
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("Audit store offline"), 30000);

        m_routes[QStringLiteral("/audit")] = ScriptedAnswer::json(200, "[]");
        page->findChild<QPushButton*>(QStringLiteral("retry-settings"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->state().audit().has_value(), 30000);
        QVERIFY(!line->isVisibleTo(page.get()));
        QVERIFY(audit->findChild<QLabel*>(QStringLiteral("audit-empty"))->isVisibleTo(page.get()));
    }

    void resultsForAClosedPageAreDropped()
    {
        m_routes[QStringLiteral("/team")] = ScriptedAnswer::json(200, body(team()));
        // The server takes the request but holds its answer until release(), which leaves time to
        // delete the page in between.
        m_routes[QStringLiteral("/team")].held = true;
        auto page = makePage(snapshot(QStringLiteral("owner")));
        page->choose(QStringLiteral("people"));
        QVERIFY(m_server->waitForRequests(1));
        // The request must have arrived before this, otherwise there would be no load under way
        // when the page goes. The workspace state and the client live on.
        page.reset();
        // The answer reaches a page that is gone: the client sees it end, nothing else happens.
        m_server->release(0);
        // Waits for the client to finish the released request, so a late result would do its harm
        // inside this test and not in a later one.
        QVERIFY(spinUntil([this] { return openRequests(*m_api) == 0; }));
        QVERIFY(settle(m_workspace->checkAccess()).ok());
    }

    void activityListsTwentyEntries()
    {
        // Five more than the page shows, so the limit of 20 rows is really reached.
        m_routes[QStringLiteral("/audit")] = ScriptedAnswer::json(200, body(auditEntries(25)));
        auto page = makePage(snapshot(QStringLiteral("owner")));
        page->choose(QStringLiteral("data"));
        QTRY_VERIFY_WITH_TIMEOUT(page->state().audit().has_value(), 30000);
        auto* audit = page->findChild<AuditSection*>();
        const auto rows = audit->findChildren<QWidget*>(QStringLiteral("audit-row"));
        QCOMPARE(rows.size(), 20);
        // Underscores in an action become spaces and the point becomes a middle dot:
        // "order_form.created" reads "order form · created".
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("audit-action"))->text(), QStringLiteral("order form · created"));
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("audit-action"))->text(), QStringLiteral("lead · stage changed"));
        // Just the day of created_at is shown. Entry 1 was made with day 10 + 1, hence 2026-12-11.
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("audit-date"))->text(), QStringLiteral("2026-12-11"));
        QVERIFY(!audit->findChild<QLabel*>(QStringLiteral("audit-empty"))->isVisibleTo(page.get()));
        const QString folder = page->findChild<QLabel*>(QStringLiteral("data-folder"))->text();
        QCOMPARE(folder, QDir::toNativeSeparators(m_home.path() + QStringLiteral("/data")));
        QCoreApplication::processEvents();
        saveShot(*page, "settings-data-1400");
        page->resize(800, 900);
        QCoreApplication::processEvents();
        saveShot(*page, "settings-data-800");
    }

    void exportWritesTheFile()
    {
        // The dash in the city is not ASCII, so the comparison of the file's bytes also covers the
        // text encoding.
        const Json answer = j("{'workspace':{'name':'Kesar Bagh'},'customers':[{'id':'l1','company':'Anand Stores',"
                              "'city':'Surat – Ring Road'}],'quotes':[]}");
        m_routes[QStringLiteral("/export")] = ScriptedAnswer::json(200, body(answer));
        m_routes[QStringLiteral("/audit")] = ScriptedAnswer::json(200, body(auditEntries(3)));
        Json data = snapshot(QStringLiteral("owner"));
        // The id comes from the service: it must not steer the file outside the exports folder.
        data["user"]["workspace_id"] = "../../escape/ws 1";
        auto page = makePage(data);
        page->choose(QStringLiteral("data"));
        // The first activity load has to be over before the export starts, so that the second GET
        // at the end can be put down to the export.
        QTRY_VERIFY_WITH_TIMEOUT(page->state().audit().has_value(), 30000);

        auto* button = page->findChild<QPushButton*>(QStringLiteral("export-workspace"));
        button->click();
        QVERIFY(!button->isEnabled());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("settings-busy"))->isVisibleTo(page.get()));
        QVERIFY(waitIdle(*page));
        QVERIFY(button->isEnabled());
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("settings-busy"))->isVisibleTo(page.get()));
        QVERIFY2(!page->state().error(), qPrintable(page->state().error().value_or(QString())));

        const QStringList files = QDir(exportsFolder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // The workspace id "../../escape/ws 1" must come out as "escape_ws_1": the leading dots
        // and slashes are gone, and the inner slash and the space are underscores. Thirteen digits
        // follow, so the test matches a pattern and not a fixed name.
        QVERIFY2(QRegularExpression(QStringLiteral("^nabru-escape_ws_1-\\d{13}\\.json$")).match(files.first()).hasMatch(),
                 qPrintable(files.first()));
        QVERIFY(!QDir(m_home.path() + QStringLiteral("/escape")).exists());
        QFile file(exportsFolder() + QLatin1Char('/') + files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the service's answer indented by two spaces. It is compared byte for
        // byte, so a change of format or of encoding would show.
        QCOMPARE(file.readAll(), QByteArray::fromStdString(answer.dump(2)));

        QCOMPARE(ToastQueue::of(page.get())->current(),
                 QStringLiteral("Workspace exported to ") + exportsFolder() + QLatin1Char('/') + files.first());
        // It is the folder that is opened, once, and not the exported file.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(exportsFolder())});
        // Then the activity list reloads.
        QCOMPARE(requestsTo("GET", QStringLiteral("/audit")), 2);
    }

    void exportFailures_data()
    {
        QTest::addColumn<bool>("serviceFails");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("files");
        QTest::newRow("service refuses") << true << "Only the owner can export." << 0;
        // The file and the notice stay when only the file manager fails.
        QTest::newRow("file manager refuses") << false << "The folder could not be opened." << 1;
    }

    void exportFailures()
    {
        QFETCH(bool, serviceFails);
        QFETCH(QString, error);
        QFETCH(int, files);
        // The data root is shared between tests, so a file from an earlier export would upset the
        // counts here.
        QDir(exportsFolder()).removeRecursively();
        m_routes[QStringLiteral("/export")] = serviceFails
            ? ScriptedAnswer::json(403, "{\"error\":\"Only the owner can export.\"}")
            : ScriptedAnswer::json(200, "{\"customers\":[]}");
        m_routes[QStringLiteral("/audit")] = ScriptedAnswer::json(200, "[]");
        // Set for both rows. When the service refuses, its message is the one expected, not the
        // one about the folder.
        m_openerRefuses = true;
        auto page = makePage(snapshot(QStringLiteral("owner")));
        page->choose(QStringLiteral("data"));
        QTRY_VERIFY_WITH_TIMEOUT(page->state().audit().has_value(), 30000);
        page->findChild<QPushButton*>(QStringLiteral("export-workspace"))->click();
        QVERIFY(waitIdle(*page));
        // The state's error is read here instead of the label, with an empty text if there is
        // none, so a missing error fails the comparison with a readable message.
        QCOMPARE(page->state().error().value_or(QString()), error);
        QCOMPARE(QDir(exportsFolder()).entryList(QDir::Files).size(), files);
        // The success notice must appear exactly when a file was written, which is also the case
        // when opening the folder fails afterwards.
        QCOMPARE(ToastQueue::of(page.get())->current().startsWith(QLatin1String("Workspace exported to ")), files == 1);
        // A failed action skips the reload.
        QCOMPARE(requestsTo("GET", QStringLiteral("/audit")), 1);
    }

    void narrowPageUsesTheDropDown()
    {
        auto page = makePage(snapshot(QStringLiteral("owner")), 800);
        auto* picker = page->findChild<Dropdown*>(QStringLiteral("settings-group"));
        QVERIFY(picker->isVisibleTo(page.get()));
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("settings-list"))->isVisibleTo(page.get()));
        // The drop-down has the overview first and then the seven categories in the order of the
        // list, so index 7 further down is "Updates & help", the app category.
        QCOMPARE(picker->options(), (QStringList{"All settings", "Account & security", "Workspace & sync", "People & access",
                                                 "Connections", "Nabru AI", "Data & activity", "Updates & help"}));
        QCOMPARE(picker->value(), QStringLiteral("All settings"));
        QCOMPARE(shownCards(*page).size(), 7);
        QCOMPARE(page->layout()->contentsMargins().left(), 28);
        saveShot(*page, "settings-overview-800");
        // One column of cards below a main column of 620.
        page->resize(600, 900);
        // Two cards with the same x stand one below the other, which means a single column. The
        // layout changes after the resize, so the comparison is repeated until it holds.
        QTRY_COMPARE_WITH_TIMEOUT(shown<QWidget>(*page, QStringLiteral("settings-category-account"))->x(),
                     shown<QWidget>(*page, QStringLiteral("settings-category-workspace"))->x(), 30000);
        QVERIFY(shown<QWidget>(*page, QStringLiteral("settings-category-account"))->height() >= 112);
        QCOMPARE(page->layout()->contentsMargins().left(), 20);
        saveShot(*page, "settings-overview-600");
        page->resize(800, 900);
        QCoreApplication::processEvents();

        picker->comboBox()->setCurrentIndex(7);
        // QComboBox sends activated() when a user picks an entry, not when code sets the index, so
        // the test sends it itself. Setting the index first keeps the box and the signal in
        // agreement.
        emit picker->comboBox()->activated(7);
        QCOMPARE(page->state().selected(), QStringLiteral("app"));
        QCOMPARE(picker->value(), QStringLiteral("Updates & help"));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("help-panel"))->isVisibleTo(page.get()));
        QCoreApplication::processEvents();
        saveShot(*page, "settings-app-800");

        // Widening the page must swap the drop-down for the list again on the same page, with the
        // category still open.
        page->resize(1400, 900);
        QCoreApplication::processEvents();
        QVERIFY(!picker->isVisibleTo(page.get()));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("settings-list"))->isVisibleTo(page.get()));
        auto* column = page->findChild<QWidget*>(QStringLiteral("settings-column"));
        QVERIFY(column->width() <= SettingsPage::kColumnMax);
    }

    void wideCardsInTwoColumns()
    {
        auto page = makePage(snapshot(QStringLiteral("owner")), 1400);
        // Two cards with the same y stand side by side. shown() gives null until a card is
        // visible, so the workspace card is tested first, and the whole condition is tried again
        // until the layout has settled.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(*page, QStringLiteral("settings-category-workspace")) &&
                    shown<QWidget>(*page, QStringLiteral("settings-category-account"))->y() ==
                        shown<QWidget>(*page, QStringLiteral("settings-category-workspace"))->y(), 30000);
        auto* account = shown<QWidget>(*page, QStringLiteral("settings-category-account"));
        auto* workspace = shown<QWidget>(*page, QStringLiteral("settings-category-workspace"));
        // The gap between the columns, from the right edge of the first card to the left edge of
        // the second, is 14.
        QCOMPARE(workspace->x() - (account->x() + account->width()), 14);
        QCOMPARE(account->width(), workspace->width());
        // The column is centred and at most 1000 wide.
        auto* column = page->findChild<QWidget*>(QStringLiteral("settings-column"));
        QCOMPARE(column->width(), SettingsPage::kColumnMax);
    }

    void scrollPositionPerCategory()
    {
        m_routes[QStringLiteral("/audit")] = ScriptedAnswer::json(200, body(auditEntries(20)));
        auto page = makePage(snapshot(QStringLiteral("owner")), 1400);
        // The low height makes the content taller than the view; at 900 there might be too little
        // to scroll.
        page->resize(1400, 500);
        page->choose(QStringLiteral("data"));
        QTRY_VERIFY_WITH_TIMEOUT(page->state().audit().has_value(), 30000);
        QCoreApplication::processEvents();
        auto* bar = page->mainColumn()->verticalScrollBar();
        // A scroll bar cuts a value down to its maximum, so setting 200 works once the rows have
        // been laid out and the range is larger than that.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 200, 30000);
        bar->setValue(200);
        page->choose(QStringLiteral("app"));
        // A category not opened before starts at the top and does not take over the 200 from the
        // page just left.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 30000);
        page->choose(QStringLiteral("data"));
        // Coming back restores the position that was kept for data. This is waited for, since the
        // page must be tall enough again before the bar can reach 200.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 200, 30000);
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so the generated moc code is included
// after it. Without that include the meta-object code would be missing and the program would not
// link.
QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
