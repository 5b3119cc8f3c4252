// A teammate's access as the owner edits it, against a scripted service: what is in force under
// the service's action rules and what a tick or an untick changes around it, then the dialog on
// the offscreen platform (its parts, filter, cascade notice, save body, conflict reload, close
// guard, password and profile forms). Pictures go to $NABRU_SHOTS.
#include "kit/theme.h"
#include "workspace_admin/account/password_warning.h"
#include "workspace_admin/staff_access/staff_access_dialog.h"
#include "workspace_admin/staff_access/staff_access_state.h"
#include "kit/kit_forms.h"
#include "support/dialog_fixture.h"
#include "support/shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QToolButton>
#include <QtTest>

namespace {

// The id in the path is that of m_member, so the two must change together. Loading (GET) and
// saving (PUT) share this route, which is why counts and bodies are looked up by method.
constexpr auto kAccessRoute = "/team/u2/access";

QString route(const char* path) { return QString::fromLatin1(path); }

// Builds a 200 answer with working defaults: active, revision r7. The extra keys are written last,
// so they replace a default as well as add to it: {"revision":"r8"} gives r8, and {'active':'yes'}
// puts a string where a boolean belongs.
Json accessAnswer(const Json& actions, const Json& permissions, const Json& extra = Json::object())
{
    Json answer{{"actions", actions}, {"permissions", permissions}, {"active", true}, {"revision", "r7"}};
    for (const auto& [key, value] : extra.items()) answer[key] = value;
    return answer;
}

// A believable catalogue: every group, the privacy keys, dependencies and owner-only actions.
Json workspaceCatalogue()
{
    // Several tests count on these exact flags. An action without 'staff' starts off, so it does
    // not count when a cascade turns things off; quarn.macros has no module and lands in the group
    // "other"; the settings module holds nothing but owner-only actions, so it gets no group. A
    // new action here also changes the expected save body and possibly the cascade count.
    return jsonLiteral(
        "{'crm.view':{'label':'View customers','module':'crm','staff':true},"
        "'crm.edit':{'label':'Edit customers','module':'crm','requires':['crm.view'],'staff':true},"
        "'crm.contact_person':{'label':'See contact names','module':'crm','staff':true},"
        "'crm.view_company_customers':{'label':'See owner customers','module':'crm','staff':false},"
        "'crm.view_other_staff_customers':{'label':'See other staff customers','module':'crm','staff':false},"
        "'catalogue.view':{'label':'Browse catalogue','module':'catalogue','staff':true},"
        "'catalogue.rates':{'label':'See rates','module':'catalogue','requires':['catalogue.view'],'staff':true},"
        "'catalogue.stock':{'label':'See stock','module':'catalogue','requires':['catalogue.view'],'staff':true},"
        "'catalogue.photos':{'label':'Photo gallery','module':'catalogue','requires':['catalogue.view'],'staff':true},"
        "'catalogue.bulk':{'label':'Bulk edit articles','module':'catalogue','requires':['catalogue.view','catalogue.rates']},"
        "'orders.create':{'label':'Create order forms','module':'orders','requires':['crm.view','catalogue.view'],'staff':true},"
        "'orders.approve':{'label':'Approve order forms','module':'orders','requires':['orders.create']},"
        "'quotations.create':{'label':'Create quotations','module':'quotations','requires':['catalogue.rates'],'staff':true},"
        "'quotations.share':{'label':'Share quotation PDF','module':'quotations','inherits':'quotations.create'},"
        "'ai.chat':{'label':'Ask Nabru AI','module':'ai','staff':true},"
        "'ai.calls':{'label':'Call review','module':'ai','requires':['ai.chat','crm.view']},"
        "'whatsapp.send':{'label':'Send WhatsApp messages','module':'whatsapp','requires':['crm.view'],'staff':true},"
        "'tally.view':{'label':'Tally bridge status','module':'tally'},"
        "'analytics.view':{'label':'Sales insights','module':'analytics','requires':['orders.create']},"
        "'quarn.macros':{'label':'Run quick macros','staff':true},"
        "'settings.billing':{'label':'Billing & plan','module':'settings','ownerOnly':true},"
        "'team.manage':{'label':'Manage team','module':'settings','ownerOnly':true},"
        "'export.workspace':{'label':'Export workspace','module':'settings','ownerOnly':true}}");
}

Json workspaceHistory()
{
    // The three times cover milliseconds, microseconds and text that is no date-time. The rule
    // counts are 3, 0 and 1, and two of the first three rules are false, which shows that a stored
    // "off" counts as a rule too.
    return jsonLiteral(
        "[{'at':'2026-12-04T10:15:30.250Z','after':{'revision':'r7','active':true,"
        "'permissions':{'crm.view':true,'catalogue.rates':false,'quotations.share':false}}},"
        "{'at':'2026-11-28T08:02:11.000123Z','after':{'revision':'r6','active':false,'permissions':{}}},"
        "{'at':'last Tuesday','after':{'revision':'r5','active':true,'permissions':{'crm.view':true}}}]");
}

// Keeps the map's own iteration order, so comparing two of these lists checks the order of the
// keys as well as their presence.
QStringList keysOf(const Json& map)
{
    QStringList keys;
    for (const auto& [key, value] : map.items()) keys << qs(key);
    return keys;
}

// get<bool> throws on a value that is not a boolean, so a slip in an expected literal ends the
// test instead of turning into a grant.
StaffAccessDialogState::Grants grantsOf(const Json& map)
{
    StaffAccessDialogState::Grants grants;
    for (const auto& [key, value] : map.items()) grants[qs(key)] = value.get<bool>();
    return grants;
}

// Gives a failed comparison readable text, such as "a=on", in place of a bare mismatch. Expected
// grants go through grantsOf first, so both sides are walked in the same container type and worded
// alike.
QString grantsText(const StaffAccessDialogState::Grants& grants)
{
    QStringList parts;
    for (const auto& [key, value] : grants) parts << key + (value ? QStringLiteral("=on") : QStringLiteral("=off"));
    return parts.join(QLatin1Char(' '));
}

// The widget of that name the user can see in the dialog.
template <typename T>
T* seen(QWidget* dialog, const QString& name)
{
    // isVisibleTo asks whether the widget would show if the dialog did, so a row scrolled out of
    // view still counts while one hidden by the filter does not. Of several widgets with the same
    // name, the first that passes is taken.
    for (T* widget : dialog->findChildren<T*>(name))
        if (widget->isVisibleTo(dialog)) return widget;
    // Null covers both "does not exist" and "exists but is hidden". Tests that expect a widget to
    // be gone rely on this; where a hidden widget must be inspected, they call findChild instead.
    return nullptr;
}

// Finds the question whether or not it is showing, so callers waiting for it to open also test
// isVisible. Null means that the question has left the dialog's object tree.
QDialog* question(QWidget* dialog)
{
    return dialog->findChild<QDialog*>(QStringLiteral("staff-access-discard-question"));
}

}  // namespace

// The scripted routes, the API client and the window come from the fixture. The rule tests drive
// StaffAccessDialogState alone; the others open the real dialog, click its widgets, and compare
// both what is shown and what reached the scripted service.
class TestStaffAccess : public DialogFixture
{
    Q_OBJECT

private:
    // The id fixes the /team/u2/ routes, the name appears in the dialog title, and name and e-mail
    // are the starting values of the profile form. The profile test expects the name back
    // unchanged in the request.
    Json m_member = jsonLiteral("{'id':'u2','name':'Asha Rao','email':'asha.rao@kesarbagh.in','username':'asha'}");

    // Sets the answer for the route whatever the method, so it serves the load and the save alike.
    // To make a save fail, a test loads first and then calls this again with the error status.
    void serveAccess(const Json& answer, int status = 200)
    {
        m_routes->answer(route(kAccessRoute), status, jsonBody(answer));
    }

    // A dialog over the window, loaded.
    StaffAccessDialog* openLoaded(const Json& answer)
    {
        // The answer has to be in place before open(), because the wait below ends when the access
        // has been loaded from it.
        serveAccess(answer);
        // The window is the parent and so owns the dialog; tests never delete it themselves.
        auto* dialog = new StaffAccessDialog(*m_api, m_member, m_window.get());
        dialog->open();
        // Null tells the caller that the access never arrived in time. Tests check it with QVERIFY
        // before touching the dialog.
        if (!spinUntil([dialog] { return dialog->state().access().has_value(); })) return nullptr;
        // Lets events queued by the load run, so tests start from a settled dialog.
        QCoreApplication::processEvents();
        return dialog;
    }

    // Returns a null Json when no request with that method was sent, so a comparison with an
    // expected body then fails instead of reading a stale one.
    Json lastBody(const QString& path, const QByteArray& method) const
    {
        const auto sent = m_routes->sentTo(path);
        // Walks from the newest request back, since a route may have had several requests with the
        // same method and the last one is wanted.
        for (auto it = sent.crbegin(); it != sent.crend(); ++it)
            if (it->method == method) return Json::parse(it->body.toStdString());
        return nullptr;
    }

    // Counts by method because the access route also receives the GET of the load. Where no
    // request of any kind may go out, the tests use countOf on the route instead.
    int sentCount(const QString& path, const QByteArray& method) const
    {
        int count = 0;
        for (const auto& request : m_routes->sentTo(path))
            if (request.method == method) ++count;
        return count;
    }

private slots:
    void initTestCase()
    {
        // Runs once, before the first window is made, so the widgets in all tests and pictures
        // share the theme.
        applyTheme(*qApp);
        // An unset or empty variable becomes "shots"; a folder chosen by the caller is written
        // back unchanged.
        qputenv("NABRU_SHOTS", qgetenv("NABRU_SHOTS").isEmpty() ? QByteArray("shots") : qgetenv("NABRU_SHOTS"));
    }

    // Qt Test calls this before each test and each data row, so no row sees a window or dialog
    // left by the one before.
    void init() { openDialogWindow(QSize(1400, 900)); }
    void cleanup() { closeDialogWindow(); }

    void grantRules_data()
    {
        // A step "+key" ticks, "-key" unticks and "undo" takes the last cascade back. inForce is
        // what the teammate can really do, while grants is what is stored. The two differ on
        // purpose in several rows. An empty notice means that no undo is offered.
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("inForce");
        QTest::addColumn<QString>("grants");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("dirty");

        // With no stored grants, g is on by its staff default, f is on because it inherits g, and
        // u is off because it has neither.
        const QString follower = QStringLiteral(
            "{'g':{'label':'Gallery','staff':true},'f':{'label':'Photo share','inherits':'g'},'u':{'label':'Unrelated'}}");
        // A chain with both kinds of link: a requires b, and f merely follows a. With no stored
        // grants all three are in force.
        const QString cascade = QStringLiteral("{'b':{'label':'Customers','staff':true},"
                                               "'a':{'label':'Calls','requires':['b'],'staff':true},"
                                               "'f':{'label':'Follow-ups','inherits':'a'}}");

        // Ticking a also stores a grant for b, yet neither comes into force because each waits for
        // the other. c is on by staff default but requires a, so it is off as well. With no other
        // action coming into force, there is no notice.
        QTest::newRow("actions that require each other are never in force")
            << QStringLiteral("{'a':{'label':'A','requires':['b']},'b':{'label':'B','requires':['a']},"
                              "'c':{'label':'C','requires':['a'],'staff':true}}")
            << QStringLiteral("{}") << QStringList{"+a"} << QStringLiteral("{'a':false,'b':false,'c':false}")
            << QStringLiteral("{'a':true,'b':true}") << QString() << true;
        // The staff flag on an owner-only action does not help: o still fails as a requirement, as
        // does the unknown key 'ghost'. The tick on x is stored, but no grant is written for
        // either requirement.
        QTest::newRow("a tick of what requires an owner-only action stays clear")
            << QStringLiteral("{'x':{'label':'Export','requires':['o','ghost']},'o':{'label':'Owner','ownerOnly':true,'staff':true}}")
            << QStringLiteral("{}") << QStringList{"+x"} << QStringLiteral("{'x':false}") << QStringLiteral("{'x':true}")
            << QString() << true;
        // a needs b and b needs c, so one tick stores three grants. The notice counts the two that
        // came along and leaves out the one that was ticked.
        QTest::newRow("a tick turns its requirements on transitively and tells so")
            << QStringLiteral("{'a':{'label':'Quote','requires':['b']},'b':{'label':'Price list','requires':['c']},"
                              "'c':{'label':'Catalogue'}}")
            << QStringLiteral("{}") << QStringList{"+a"} << QStringLiteral("{'a':true,'b':true,'c':true}")
            << QStringLiteral("{'a':true,'b':true,'c':true}")
            << QStringLiteral("Enabled 2 linked buttons with \"Quote\".") << true;
        // Inheriting is not requiring: ticking i stores a grant for i alone and leaves s off. The
        // later untick of u must not mistake i for something it broke.
        QTest::newRow("an explicit grant over an off inherited action survives an unrelated untick")
            << QStringLiteral("{'s':{'label':'Source'},'i':{'label':'Follower','inherits':'s'},'u':{'label':'Other','staff':true}}")
            << QStringLiteral("{}") << QStringList{"+i", "-u"} << QStringLiteral("{'s':false,'i':true,'u':false}")
            << QStringLiteral("{'i':true,'u':false}") << QString() << true;
        // The stored false is needed, because without an entry the staff default would keep a in
        // force.
        QTest::newRow("an untick that nothing depends on offers no undo")
            << QStringLiteral("{'a':{'label':'A','staff':true},'b':{'label':'B','staff':true}}") << QStringLiteral("{}")
            << QStringList{"-a"} << QStringLiteral("{'a':false,'b':true}") << QStringLiteral("{'a':false}") << QString()
            << true;
        // Two actions go off, but only a gets a stored false next to b. f has no entry of its own
        // and goes off by following a, and the notice counts it all the same.
        QTest::newRow("an untick turns off what it breaks and tells how many")
            << cascade << QStringLiteral("{}") << QStringList{"-b"} << QStringLiteral("{'b':false,'a':false,'f':false}")
            << QStringLiteral("{'b':false,'a':false}")
            << QStringLiteral("Disabled 2 dependent buttons requiring \"Customers\".") << true;
        // Restoring the empty set of grants also makes the state equal to what was loaded, so it
        // is no longer dirty.
        QTest::newRow("undo puts the grants from before the untick back")
            << cascade << QStringLiteral("{}") << QStringList{"-b", "undo"}
            << QStringLiteral("{'b':true,'a':true,'f':true}") << QStringLiteral("{}") << QString() << false;
        // A tick does not reverse an earlier cascade: b returns, but the false stored for a stays
        // and keeps f off. That leftover entry is what makes the state dirty, and undo is no
        // longer on offer.
        QTest::newRow("ticking back after a cascade stays dirty and ends the undo")
            << cascade << QStringLiteral("{}") << QStringList{"-b", "+b"}
            << QStringLiteral("{'b':true,'a':false,'f':false}") << QStringLiteral("{'b':true,'a':false}") << QString()
            << true;
        // x has a stored true but requires an owner-only action, so it was off before the untick.
        // The cascade concerns what the untick itself turned off, so the grant for x stays as it
        // was.
        QTest::newRow("an untick leaves an action that was broken before alone")
            << QStringLiteral("{'x':{'label':'X','requires':['o']},'o':{'ownerOnly':true},'u':{'label':'U','staff':true}}")
            << QStringLiteral("{'x':true}") << QStringList{"-u"} << QStringLiteral("{'x':false,'u':false}")
            << QStringLiteral("{'x':true,'u':false}") << QString() << true;
        // No steps, so this checks plain loading. s1 and s3 both default to on, but r is on and r2
        // has no default, so s1 is in force and s3 is not.
        QTest::newRow("without an entry or inherits the staff default decides")
            << QStringLiteral("{'s1':{'staff':true,'requires':['r']},'r':{'staff':true},'s2':{'staff':false},"
                              "'s3':{'staff':true,'requires':['r2']},'r2':{}}")
            << QStringLiteral("{}") << QStringList{}
            << QStringLiteral("{'s1':true,'r':true,'s2':false,'s3':false,'r2':false}") << QStringLiteral("{}")
            << QString() << false;
        // Both actions have the staff default, yet 'inherits' is consulted ahead of it, and
        // following p to q and back to p must end in "off" rather than run on.
        QTest::newRow("a loop of inherits grants nothing")
            << QStringLiteral("{'p':{'inherits':'q','staff':true},'q':{'inherits':'p','staff':true}}")
            << QStringLiteral("{}") << QStringList{} << QStringLiteral("{'p':false,'q':false}") << QStringLiteral("{}")
            << QString() << false;
        // The stored false outweighs the inherited "on" from g, and a tick elsewhere must not
        // clear it.
        QTest::newRow("an explicit false survives an unrelated tick")
            << follower << QStringLiteral("{'f':false}") << QStringList{"+u"}
            << QStringLiteral("{'g':true,'f':false,'u':true}") << QStringLiteral("{'f':false,'u':true}") << QString()
            << true;
        // g is in force already, but ticking it removes the false stored for f, so f follows g
        // again. The grants therefore hold g alone, and f is the one linked action in the notice.
        QTest::newRow("ticking the inherited action gives a revoked follower back, with undo")
            << follower << QStringLiteral("{'f':false}") << QStringList{"+g"} << QStringLiteral("{'g':true,'f':true}")
            << QStringLiteral("{'g':true}") << QStringLiteral("Enabled 1 linked button with \"Gallery\".") << true;
        QTest::newRow("undo of that tick revokes the follower again")
            << follower << QStringLiteral("{'f':false}") << QStringList{"+g", "undo"}
            << QStringLiteral("{'g':true,'f':false}") << QStringLiteral("{'f':false}") << QString() << false;
    }

    void grantRules()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, permissions);
        QFETCH(QStringList, steps);
        QFETCH(QString, inForce);
        QFETCH(QString, grants);
        QFETCH(QString, notice);
        QFETCH(bool, dirty);

        const Json actions = jsonLiteral(catalogue.toUtf8().constData());
        // No dialog here: the state loads through the same API path as in the program, so the
        // rules are tested without widgets.
        serveAccess(accessAnswer(actions, jsonLiteral(permissions.toUtf8().constData())));
        StaffAccessDialogState state(*m_api, m_member);
        QVERIFY(settle(state.load()).ok());
        QVERIFY(state.access().has_value());
        for (const QString& step : steps) {
            // The sign is cut off with mid(1): "+crm.view" calls setPermission("crm.view", true).
            // A step that is neither "undo" nor starts with "+" is taken as an untick.
            if (step == QLatin1String("undo"))
                state.undo();
            else
                state.setPermission(step.mid(1), step.startsWith(QLatin1Char('+')));
        }
        // Kept in a named variable because items() refers to the object it is called on; looping
        // over the items of a temporary would leave that reference dangling.
        const Json expected = jsonLiteral(inForce.toUtf8().constData());
        for (const auto& [key, value] : expected.items())
            QVERIFY2(state.effective(qs(key)) == value.get<bool>(), key.c_str());
        QCOMPARE(grantsText(state.grants()), grantsText(grantsOf(jsonLiteral(grants.toUtf8().constData()))));
        QCOMPARE(state.undoNotice().value_or(QString()), notice);
        // The undo and its notice come and go together: one must not be there without the other.
        QCOMPARE(state.canUndo(), !notice.isEmpty());
        QCOMPARE(state.dirty(), dirty);

        // The save carries every action that is not owner-only, in catalogue order, as it is in force.
        const Json body = state.saveBody();
        QStringList sendable;
        // An action without the ownerOnly flag counts as sendable, which is the usual case in
        // these catalogues.
        for (const auto& [key, record] : actions.items())
            if (!record.value("ownerOnly", false)) sendable << qs(key);
        QCOMPARE(keysOf(body["permissions"]), sendable);
        // The body holds what is in force, not what is stored. In the row with actions that
        // require each other, a and b are stored as true but sent as false.
        for (const QString& key : sendable) QCOMPARE(body["permissions"][us(key)].get<bool>(), state.effective(key));
        QCOMPARE(body["revision"], Json("r7"));
    }

    // Loading drops a grant for an unknown action and one for an owner-only action, and reads an
    // 'active' that is not a boolean as false. None of this counts as an edit, so the state is not
    // dirty.
    void loadKeepsOnlyUsableGrants()
    {
        serveAccess(accessAnswer(jsonLiteral("{'a':{'label':'A'},'o':{'ownerOnly':true}}"),
                                 jsonLiteral("{'a':true,'ghost':true,'o':true}"), jsonLiteral("{'active':'yes'}")));
        StaffAccessDialogState state(*m_api, m_member);
        QVERIFY(settle(state.load()).ok());
        QCOMPARE(grantsText(state.grants()), QStringLiteral("a=on"));
        QVERIFY(!state.active());
        QVERIFY(!state.dirty());
        Json answer = accessAnswer(jsonLiteral("{'a':{'label':'A'}}"), Json::object());
        // accessAnswer puts a revision in by default, so it has to be removed. The second load on
        // the same state must then forget r7 and send null instead of the old value.
        answer.erase("revision");
        serveAccess(answer);
        QVERIFY(settle(state.load()).ok());
        QVERIFY(state.saveBody()["revision"].is_null());
    }

    void historyCards_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("time");
        // The shown time is local, so the expectation is converted from UTC in the test and holds
        // in whatever time zone it runs.
        const auto local = [](QDateTime utc) { return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); };
        QTest::newRow("milliseconds") << QStringLiteral("2026-12-04T10:15:30.250Z")
                                      << local(QDateTime(QDate(2026, 12, 4), QTime(10, 15, 30, 250), QTimeZone::utc()));
        // QDateTime stops at milliseconds, so the last three digits are expected as plain text
        // after them: ".000" followed by "123".
        QTest::newRow("microseconds") << QStringLiteral("2026-11-28T08:02:11.000123Z")
                                      << local(QDateTime(QDate(2026, 11, 28), QTime(8, 2, 11), QTimeZone::utc()))
                                             + QStringLiteral("123");
        // 15:45:30 at +05:30 is 10:15:30 UTC. The source has no fraction, but the text still shows
        // ".000".
        QTest::newRow("an offset") << QStringLiteral("2026-12-04T15:45:30+05:30")
                                   << local(QDateTime(QDate(2026, 12, 4), QTime(10, 15, 30), QTimeZone::utc()));
        // Text that cannot be parsed is shown as it came, so a history card still says something.
        QTest::newRow("not a date-time") << QStringLiteral("last Tuesday") << QStringLiteral("last Tuesday");
    }

    void historyCards()
    {
        QFETCH(QString, at);
        QFETCH(QString, time);
        QCOMPARE(historyTimeText(at), time);
        const HistoryCardText card = historyCardText(workspaceHistory()[0]);
        QCOMPARE(card.title, QStringLiteral("Revision r7 · Active"));
        // The count includes entries stored as false; the last check below covers the singular "1
        // explicit rule".
        QCOMPARE(card.rules, QStringLiteral("3 explicit rules saved"));
        QCOMPARE(historyCardText(workspaceHistory()[1]).title, QStringLiteral("Revision r6 · Suspended"));
        QCOMPARE(historyCardText(workspaceHistory()[2]).rules, QStringLiteral("1 explicit rule saved"));
    }

    void dialogShowsTheAccess()
    {
        // The stored false for quotations.share matters further down: quotations.create stays
        // ticked by its staff default while its follower is clear.
        StaffAccessDialog* dialog =
            openLoaded(accessAnswer(workspaceCatalogue(), jsonLiteral("{'quotations.share':false}"),
                                    Json{{"history", workspaceHistory()}}));
        QVERIFY(dialog);
        QCOMPARE(seen<QLabel>(dialog, QStringLiteral("staff-access-title"))->text(), QStringLiteral("Staff access · Asha Rao"));
        auto* status = seen<QLabel>(dialog, QStringLiteral("staff-access-status"));
        QCOMPARE(status->text(), QStringLiteral("Active"));

        // Groups in their order, each row under its own group; privacy keys apart.
        QStringList groups;
        // findChildren walks the object tree in order, so the collected list also checks the order
        // of the groups. mid(19) cuts off the prefix "staff-access-group-".
        for (QWidget* part : dialog->findChildren<QWidget*>())
            if (part->objectName().startsWith(QLatin1String("staff-access-group-")) && part->isVisibleTo(dialog))
                groups << part->objectName().mid(19);
        QCOMPARE(groups, (QStringList{"crm", "catalogue", "orders", "quotations", "ai", "whatsapp", "tally", "analytics", "other"}));
        auto* privacy = seen<QWidget>(dialog, QStringLiteral("staff-access-privacy"));
        QVERIFY(privacy);
        for (const QString& key : privacyKeys()) QVERIFY(privacy->findChild<QWidget*>(QStringLiteral("staff-perm-") + key));
        auto* crm = seen<QWidget>(dialog, QStringLiteral("staff-access-group-crm"));
        // The action belongs to the crm module but is listed in the privacy box, and it must not
        // appear twice.
        QVERIFY(!crm->findChild<QWidget*>(QStringLiteral("staff-perm-crm.contact_person")));
        auto* bulk = seen<QWidget>(dialog, QStringLiteral("staff-perm-catalogue.bulk"));
        QVERIFY(bulk->findChildren<QLabel*>().size() >= 2);
        bool requiresShown = false;
        // Requirements are shown by their labels, not their keys: catalogue.view and
        // catalogue.rates become "Browse catalogue · See rates". The loop accepts the text in
        // whichever label of the row holds it.
        for (QLabel* label : bulk->findChildren<QLabel*>())
            requiresShown |= label->text() == QStringLiteral("Requires: Browse catalogue · See rates");
        QVERIFY(requiresShown);
        QVERIFY(!seen<QCheckBox>(dialog, QStringLiteral("staff-tick-quotations.share"))->isChecked());
        QVERIFY(seen<QCheckBox>(dialog, QStringLiteral("staff-tick-quotations.create"))->isChecked());
        auto* owners = seen<QWidget>(dialog, QStringLiteral("staff-access-owner-only"));
        QVERIFY(owners);
        QVERIFY(owners->findChild<QWidget*>(QStringLiteral("staff-owner-team.manage"))->isVisibleTo(dialog));
        // An entry whose time cannot be parsed still gets its card, hence three.
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("staff-access-history-card")).size(), 3);
        QVERIFY(dialog->findChild<PasswordWarning*>());

        saveShot(*dialog, QStringLiteral("staff-access-1400"));
        m_window->resize(900, 800);
        QCoreApplication::processEvents();
        saveShot(*dialog, QStringLiteral("staff-access-900"));
        m_window->resize(560, 700);
        QCoreApplication::processEvents();
        // The card may take its new height a little later than the window, so the test waits for
        // it before the picture. The window then goes back to its full size for the remaining
        // steps.
        QTRY_COMPARE(dialog->card()->height(), StaffAccessDialog::cardHeight(QSize(560, 700)));
        saveShot(*dialog, QStringLiteral("staff-access-560"));
        m_window->resize(1400, 900);

        // The tag follows the switch, not the saved value; the switch alone makes the dialog dirty.
        QVERIFY(!dialog->state().dirty());
        seen<QCheckBox>(dialog, QStringLiteral("staff-access-active"))->click();
        QCOMPARE(status->text(), QStringLiteral("Suspended"));
        QVERIFY(dialog->state().dirty());
        QCOMPARE(dialog->state().saveBody()["active"], Json(false));
        scrollToHistory(dialog);
        saveShot(*dialog, QStringLiteral("staff-access-history"));
    }

    void filterNarrowsTheRows_data()
    {
        // The rows column leaves out the privacy rows, which are covered by their own flag. forms
        // is false throughout, because the profile fields are hidden while a filter is set.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("privacy");
        QTest::addColumn<bool>("owners");
        QTest::addColumn<bool>("forms");
        QTest::addRow("nothing matches") << QStringLiteral("  zzz  ") << QStringList{} << false << false << false;
        // The text occurs in the key catalogue.rates but not in its label "See rates", so this
        // matches by key, and in capitals.
        QTest::addRow("a key part, any case") << QStringLiteral("CATALOGUE.RAT") << QStringList{"catalogue.rates"} << false
                                              << false << false;
        // One label matches, "See owner customers", yet all rows in the box stay visible; the test
        // checks them one by one.
        QTest::addRow("a privacy label shows the whole box")
            << QStringLiteral("owner customers") << QStringList{} << true << false << false;
        QTest::addRow("an owner-only label") << QStringLiteral("billing") << QStringList{} << false << true << false;
    }

    void filterNarrowsTheRows()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        QFETCH(bool, privacy);
        QFETCH(bool, owners);
        QFETCH(bool, forms);
        StaffAccessDialog* dialog = openLoaded(accessAnswer(workspaceCatalogue(), Json::object()));
        QVERIFY(dialog);
        auto* field = seen<QLineEdit>(dialog, QStringLiteral("staff-access-filter"));
        field->setText(filter);
        QStringList shown;
        // Rows in the privacy box are skipped by the name of their parent, so giving that
        // container another name would change this list. mid(11) cuts off "staff-perm-".
        for (QWidget* row : dialog->findChildren<QWidget*>())
            if (row->objectName().startsWith(QLatin1String("staff-perm-")) && row->isVisibleTo(dialog)
                && !row->parentWidget()->objectName().contains(QLatin1String("privacy")))
                shown << row->objectName().mid(11);
        QCOMPARE(shown, rows);
        // findChild rather than seen: the box is hidden in most rows, and seen would return null
        // where the test needs a widget to ask.
        auto* box = dialog->findChild<QWidget*>(QStringLiteral("staff-access-privacy"));
        QCOMPARE(box->isVisibleTo(dialog), privacy);
        if (privacy)
            for (const QString& key : privacyKeys())
                QVERIFY(box->findChild<QWidget*>(QStringLiteral("staff-perm-") + key)->isVisibleTo(dialog));
        QCOMPARE(dialog->findChild<QWidget*>(QStringLiteral("staff-access-owner-only"))->isVisibleTo(dialog), owners);
        QCOMPARE(dialog->findChild<InputField*>(QStringLiteral("staff-access-name"))->isVisibleTo(dialog), forms);
        // Filtering hides rows without touching the grants, so saving must stay possible even when
        // nothing matches.
        QVERIFY(seen<QPushButton>(dialog, QStringLiteral("staff-access-save"))->isEnabled());
        QCoreApplication::processEvents();
        if (rows.isEmpty() && !privacy && !owners) saveShot(*dialog, QStringLiteral("staff-access-filtered-empty"));
        auto* clear = seen<QToolButton>(dialog, QStringLiteral("staff-access-clear-filter"));
        QVERIFY(clear);
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear filter"));
        clear->click();
        QVERIFY(field->text().isEmpty());
        QVERIFY(dialog->findChild<InputField*>(QStringLiteral("staff-access-name"))->isVisibleTo(dialog));
    }

    void cascadeNoticeWithUndo()
    {
        StaffAccessDialog* dialog = openLoaded(accessAnswer(workspaceCatalogue(), Json::object()));
        QVERIFY(dialog);
        // catalogue.bulk, orders.approve and analytics.view also hang on this action, directly or
        // not, but they were off already and so are not among the six counted below.
        seen<QCheckBox>(dialog, QStringLiteral("staff-tick-catalogue.view"))->click();
        auto* notice = seen<QLabel>(dialog, QStringLiteral("staff-access-undo-text"));
        QVERIFY(notice);
        // Rates, stock, photos, order forms and quotations hang on it; sharing follows quotations.
        QCOMPARE(notice->text(), QStringLiteral("Disabled 6 dependent buttons requiring \"Browse catalogue\"."));
        QVERIFY(!seen<QCheckBox>(dialog, QStringLiteral("staff-tick-catalogue.rates"))->isChecked());
        saveShot(*dialog, QStringLiteral("staff-access-cascade"));
        seen<QPushButton>(dialog, QStringLiteral("staff-access-undo"))->click();
        QVERIFY(!seen<QWidget>(dialog, QStringLiteral("staff-access-undo-notice")));
        QVERIFY(seen<QCheckBox>(dialog, QStringLiteral("staff-tick-catalogue.rates"))->isChecked());
        QVERIFY(seen<QCheckBox>(dialog, QStringLiteral("staff-tick-catalogue.view"))->isChecked());
        QVERIFY(!dialog->state().dirty());
    }

    void saveSendsEveryActionInForce()
    {
        serveAccess(accessAnswer(workspaceCatalogue(), jsonLiteral("{'tally.view':true}")));
        int reloads = 0;
        // The callback counts its calls: a finished save must reload the team list once, no more.
        auto edit = track(editStaffAccess(m_window.get(), *m_api, m_member, [&reloads]() -> QCoro::Task<void> {
            ++reloads;
            co_return;
        }));
        StaffAccessDialog* dialog = nullptr;
        // The macro repeats the whole expression, so the dialog is looked up again until it
        // exists. The && keeps state() from being called on a null pointer.
        QTRY_VERIFY((dialog = m_window->findChild<StaffAccessDialog*>()) && dialog->state().access());
        dialog->state().setPermission(QStringLiteral("crm.view"), false);
        // Holds back the answer so that the saving state lasts long enough to be checked. It is
        // set after the load, which would otherwise be slowed as well.
        m_routes->operator[](route(kAccessRoute)).headDelayMs = 300;
        seen<QPushButton>(dialog, QStringLiteral("staff-access-save"))->click();
        QCOMPARE(seen<QPushButton>(dialog, QStringLiteral("staff-access-save"))->text(), QStringLiteral("Saving…"));
        QVERIFY(!seen<QCheckBox>(dialog, QStringLiteral("staff-tick-ai.chat"))->isEnabled());
        QVERIFY(seen<QWidget>(dialog, QStringLiteral("staff-access-busy")));
        // Closing during a save must not bring up the discard question, although the edits are not
        // yet confirmed. The save then runs to its end and finishes the edit.
        dialog->reject();
        QVERIFY(!question(dialog));
        QTRY_VERIFY(edit->done);
        QCOMPARE(reloads, 1);

        const Json body = lastBody(route(kAccessRoute), "PUT");
        QCOMPARE(body["revision"], Json("r7"));
        QCOMPARE(body["active"], Json(true));
        QStringList sendable;
        const Json catalogue = workspaceCatalogue();
        for (const auto& [key, record] : catalogue.items())
            if (!record.value("ownerOnly", false)) sendable << qs(key);
        QCOMPARE(keysOf(body["permissions"]), sendable);
        // Turning off crm.view takes crm.edit, orders.create and whatsapp.send with it, while
        // quotations.create stays on because it needs catalogue.rates alone. tally.view is on
        // through its stored grant, and quarn.macros through its staff default. Comparing the
        // dumps checks keys, values and order in one go.
        const Json expected = jsonLiteral(
            "{'crm.view':false,'crm.edit':false,'crm.contact_person':true,'crm.view_company_customers':false,"
            "'crm.view_other_staff_customers':false,'catalogue.view':true,'catalogue.rates':true,'catalogue.stock':true,"
            "'catalogue.photos':true,'catalogue.bulk':false,'orders.create':false,'orders.approve':false,"
            "'quotations.create':true,'quotations.share':true,'ai.chat':true,'ai.calls':false,'whatsapp.send':false,"
            "'tally.view':true,'analytics.view':false,'quarn.macros':true}");
        QCOMPARE(body["permissions"].dump(), expected.dump());
    }

    void conflictOffersTheLatest()
    {
        StaffAccessDialog* dialog = openLoaded(accessAnswer(workspaceCatalogue(), Json::object()));
        QVERIFY(dialog);
        dialog->state().setPermission(QStringLiteral("tally.view"), true);
        // Set after the dialog has loaded, so the 409 answers the save and not the load.
        serveAccess(Json{{"error", "This teammate's access changed since you opened it."}}, 409);
        seen<QPushButton>(dialog, QStringLiteral("staff-access-save"))->click();
        QTRY_VERIFY(dialog->state().conflict());
        QVERIFY(dialog->isVisible());
        QCOMPARE(seen<QLabel>(dialog, QStringLiteral("staff-access-error-text"))->text(),
                 QStringLiteral("This teammate's access changed since you opened it."));
        // The refused save must leave the owner's edit in place until they choose to reload.
        QVERIFY(seen<QCheckBox>(dialog, QStringLiteral("staff-tick-tally.view"))->isChecked());
        // The icon stands level with the one-line message, whatever height the reload button gives the box.
        auto* icon = seen<QLabel>(dialog, QStringLiteral("staff-access-error-icon"));
        auto* message = seen<QLabel>(dialog, QStringLiteral("staff-access-error-text"));
        QVERIFY(icon && message);
        // Both centres are mapped to the dialog, since positions within different parents cannot
        // be compared. Two pixels of difference are allowed for rounding.
        const int iconMiddle = icon->mapTo(dialog, icon->rect().center()).y();
        const int messageMiddle = message->mapTo(dialog, message->contentsRect().center()).y();
        QVERIFY2(std::abs(iconMiddle - messageMiddle) <= 2,
                 qPrintable(QStringLiteral("icon at %1, message at %2").arg(iconMiddle).arg(messageMiddle)));
        saveShot(*dialog, QStringLiteral("staff-access-conflict"));

        // This answer differs from the first in both revision and ai.chat, so the checks below can
        // tell fresh data from the old.
        serveAccess(accessAnswer(workspaceCatalogue(), jsonLiteral("{'ai.chat':false}"), Json{{"revision", "r8"}}));
        // Counted before the click, so that the comparison afterwards shows exactly one new load.
        const int gets = sentCount(route(kAccessRoute), "GET");
        seen<QPushButton>(dialog, QStringLiteral("staff-access-reload"))->click();
        QTRY_VERIFY(!dialog->state().error());
        QCOMPARE(sentCount(route(kAccessRoute), "GET"), gets + 1);
        // Loading may rebuild the rows, so the tick is looked up again on each try and tested for
        // null before it is read.
        QTRY_VERIFY(seen<QCheckBox>(dialog, QStringLiteral("staff-tick-ai.chat"))
                    && !seen<QCheckBox>(dialog, QStringLiteral("staff-tick-ai.chat"))->isChecked());
        // Reloading drops the local edit: tally.view has no staff default and no grant in the new
        // answer, so it is off again.
        QVERIFY(!seen<QCheckBox>(dialog, QStringLiteral("staff-tick-tally.view"))->isChecked());
        QVERIFY(!dialog->state().conflict());
        QCOMPARE(dialog->state().saveBody()["revision"], Json("r8"));

        // A refusal other than 409 only shows its message.
        serveAccess(Json{{"error", "Only the workspace owner manages the team."}}, 403);
        // save() has to report false outright. With value_or(true), a result that is missing
        // altogether fails the test too.
        QVERIFY(!settle(dialog->state().save()).value.value_or(true));
        QVERIFY(!dialog->state().conflict());
        QVERIFY(!seen<QPushButton>(dialog, QStringLiteral("staff-access-reload")));
    }

    void closeGuard()
    {
        serveAccess(accessAnswer(workspaceCatalogue(), Json::object()));
        auto edit = track(editStaffAccess(m_window.get(), *m_api, m_member, []() -> QCoro::Task<void> { co_return; }));
        StaffAccessDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<StaffAccessDialog*>()) && dialog->state().access());
        // tally.view starts off, so one click is a real edit and arms the close guard.
        seen<QCheckBox>(dialog, QStringLiteral("staff-tick-tally.view"))->click();
        QVERIFY(dialog->state().dirty());

        seen<QPushButton>(dialog, QStringLiteral("staff-access-cancel"))->click();
        QTRY_VERIFY(question(dialog) && question(dialog)->isVisible());
        saveShot(*question(dialog), QStringLiteral("staff-access-discard-question"));
        question(dialog)->findChild<QPushButton*>(QStringLiteral("staff-access-keep-editing"))->click();
        // Waits until the first question is gone, so the lookup after Escape cannot pick up the
        // old one.
        QTRY_VERIFY(!question(dialog));
        QVERIFY(dialog->isVisible());

        // Escape has to go through the same guard as the Cancel button.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(question(dialog) && question(dialog)->isVisible());
        question(dialog)->findChild<QPushButton*>(QStringLiteral("staff-access-discard"))->click();
        QTRY_VERIFY(edit->done);
        // Discarding ends the edit without a single save request.
        QCOMPARE(sentCount(route(kAccessRoute), "PUT"), 0);
    }

    void passwordAndProfile_data()
    {
        // The rows sit on both sides of the limits: 7 is refused, 8 accepted, 201 refused. The
        // padded row checks that a password is sent without trimming.
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("seven characters") << QStringLiteral("Surat26") << false;
        QTest::newRow("eight, weak but allowed") << QStringLiteral("Surat-26") << true;
        QTest::newRow("blanks kept as typed") << QStringLiteral("  Ludhiana wool 2026 ") << true;
        QTest::newRow("too long") << QString(201, QLatin1Char('k')) << false;
    }

    void passwordAndProfile()
    {
        QFETCH(QString, password);
        QFETCH(bool, sent);
        m_routes->answer(QStringLiteral("/team/u2/password"), 200, "{}");
        m_routes->answer(QStringLiteral("/team/u2/profile"), 200, "{}");
        StaffAccessDialog* dialog = openLoaded(accessAnswer(workspaceCatalogue(), Json::object()));
        QVERIFY(dialog);
        auto* field = dialog->findChild<InputField*>(QStringLiteral("staff-access-password"));
        field->setText(password);
        seen<QPushButton>(dialog, QStringLiteral("staff-access-reset"))->click();
        if (sent) {
            // The emptied field marks success. The row with an empty password expects no request
            // and takes the other branch, so this wait cannot pass before anything has happened.
            QTRY_VERIFY(field->text().isEmpty());
            QCOMPARE(lastBody(QStringLiteral("/team/u2/password"), "POST")["password"], Json(us(password)));
            QVERIFY(field->errorText().isEmpty());
        } else {
            QTRY_VERIFY(!field->errorText().isEmpty());
            QCOMPARE(field->errorText(), QStringLiteral("Use 8–200 characters."));
            // A refused password stays in the field to be corrected, and no request goes out.
            QCOMPARE(field->text(), password);
            QCOMPARE(m_routes->countOf(QStringLiteral("/team/u2/password")), 0);
            dialog->findChild<QScrollArea*>(QStringLiteral("staff-access-body"))->ensureWidgetVisible(field);
            QCoreApplication::processEvents();
            saveShot(*dialog, QStringLiteral("staff-access-password-rule"));
        }
        // Resetting a password does not count as a change to the teammate; the profile save
        // further down does.
        QVERIFY(!dialog->state().changed());

        // The profile: a bad e-mail or username sends nothing; a blank username is left out.
        auto* email = dialog->findChild<InputField*>(QStringLiteral("staff-access-email"));
        auto* username = dialog->findChild<InputField*>(QStringLiteral("staff-access-username"));
        auto* save = seen<QPushButton>(dialog, QStringLiteral("staff-access-save-profile"));
        // The domain has no dot, which is enough for the form to refuse it.
        email->setText(QStringLiteral("asha.rao@kesarbagh"));
        save->click();
        QTRY_VERIFY(!email->errorText().isEmpty());
        // A leading underscore makes the username invalid. The e-mail is now good, so the two
        // errors are tested apart, and the first must disappear.
        username->setText(QStringLiteral("_asha"));
        email->setText(QStringLiteral(" asha@kesarbagh.in "));
        save->click();
        QTRY_VERIFY(!username->errorText().isEmpty());
        QVERIFY(email->errorText().isEmpty());
        QCOMPARE(m_routes->countOf(QStringLiteral("/team/u2/profile")), 0);
        username->setText(QStringLiteral("   "));
        save->click();
        QTRY_VERIFY(dialog->state().changed());
        const Json profile = lastBody(QStringLiteral("/team/u2/profile"), "PUT");
        // The e-mail arrives without its blanks and the body has no username key at all, not an
        // empty one. The name comes from the member as it was opened.
        QCOMPARE(profile.dump(), Json({{"name", "Asha Rao"}, {"email", "asha@kesarbagh.in"}}).dump());
        // The access itself was not edited, so the dialog closes without the discard question. It
        // must still exist afterwards, because its outcome is read once it is hidden.
        dialog->reject();
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(dialog->outcome());
    }

private:
    // Used for the picture alone, so a missing history or scroll area is passed over quietly; the
    // test itself checks the cards elsewhere.
    static void scrollToHistory(StaffAccessDialog* dialog)
    {
        auto* history = dialog->findChild<QWidget*>(QStringLiteral("staff-access-history"));
        auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("staff-access-body"));
        if (!history || !area) return;
        area->ensureWidgetVisible(history, 0, 0);
        QCoreApplication::processEvents();
    }
};

// Provides main() and the application object. The include after it is needed because a class with
// Q_OBJECT is declared in this source file rather than in a header.
QTEST_MAIN(TestStaffAccess)
#include "test_staff_access.moc"
