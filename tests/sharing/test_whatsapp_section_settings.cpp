// The WhatsApp section in its place, the Settings page's Connections, against a scripted
// service: who sees it beside the Tally panel, and pictures of the owner's and a teammate's
// view, with deliveries and replies and without, at 1400 and 800 wide.
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "kit/theme.h"
#include "sharing/whatsapp_section.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"
#include "support/scripted_routes.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

Json snapshot(bool owner)
{
    Json data = jsonLiteral("{'user':{'id':'u1','name':'Harish Mehta','role':'owner','workspace':'Kesar Bagh Textiles',"
                            "'workspace_id':'w1','demo':false},'revision':'r1','today':'2026-12-31','leads':[]}");
    if (!owner) {
        data["user"]["role"] = "sales";
        data["user"]["name"] = "Asha Rao";
    }
    return data;
}

Json replies()
{
    return jsonLiteral(
        "{'replies':[{'from':'Anand Stores','text':'Is number 2 available in XL? Need 40 pieces before Pongal.',"
        "'quotedCaption':'02 Linen shirt · Sizes M-XXL · Pack of 6','receivedAt':'2026-12-31T09:12:00Z'},"
        "{'from':'Mehta Garments','text':'Send the rate for the blue one','quotedCaption':null,"
        "'receivedAt':'2026-12-31T08:40:00Z'},"
        "{'from':'+91 98765 43210','text':'Thanks, received all the cards. Will confirm the order by evening.',"
        "'quotedCaption':'05 Festive kurta set','receivedAt':'2026-12-30T17:05:00Z'}]}");
}

Json deliveries()
{
    return jsonLiteral(
        "{'deliveries':[{'id':'d1','customer':{'company':'Anand Stores'},'states':['delivered','read'],"
        "'createdAt':'2026-12-31T09:00:00Z'},"
        "{'id':'d2','customer':{'company':'Mehta Garments, Surat — wholesale counter'},'states':['sent','failed'],"
        "'createdAt':'2026-12-30T16:00:00Z'}]}");
}

Json deliveryDetail()
{
    return jsonLiteral("{'id':'d1','stopped':false,'items':["
                       "{'number':1,'status':'read','error':null,'caption':'01 Cotton kurta · Sizes S-XL'},"
                       "{'number':2,'status':'delivered','error':null,'caption':'02 Linen shirt · Sizes M-XXL · Pack of 6'},"
                       "{'number':3,'status':'failed','error':'The customer has blocked this sender.','caption':'03 Denim jacket'}]}");
}

}  // namespace

class TestWhatsAppSectionSettings : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    std::unique_ptr<ScriptableServer> m_server;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_workspace;
    QHash<QString, ScriptedAnswer> m_routes;

    void answer(const QString& route, const Json& value) { m_routes[route] = ScriptedAnswer::json(200, jsonBody(value)); }

    // The access map as the service would send it, loaded through a bootstrap.
    void useAccess(const char* access, bool owner)
    {
        if (!access) return;
        Json answer = snapshot(owner);
        answer["access"] = jsonLiteral(access);
        m_routes[QStringLiteral("/bootstrap")] = ScriptedAnswer::json(200, jsonBody(answer));
        QVERIFY(settle(m_api->bootstrap()).ok());
    }

    std::unique_ptr<SettingsPage> connections(bool owner, int width)
    {
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        m_workspace = std::make_unique<WorkspaceState>(*m_api, snapshot(owner), hooks);
        auto page = std::make_unique<SettingsPage>(sectionContextFor(*m_workspace, kSettingsSection));
        page->resize(width, 900);
        page->show();
        page->choose(QStringLiteral("connections"));
        deliverPosted();
        return page;
    }

    int sentTo(const QString& route) const
    {
        int count = 0;
        for (const auto& request : m_server->requests()) count += ScriptedRoutes::routeOf(request) == route ? 1 : 0;
        return count;
    }

    // Tall enough for the whole category page, then still.
    void picture(SettingsPage& page, int width, const QString& name)
    {
        page.resize(width, 2000);
        deliverPosted();
        QVERIFY(spinUntil([&] { return stillForShot(page); }, kPatienceMs));
        saveShot(page, name);
    }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }

    void init()
    {
        m_server = std::make_unique<ScriptableServer>();
        m_routes.clear();
        m_server->setHandler([this](const ReceivedRequest& request) {
            const auto it = m_routes.constFind(ScriptedRoutes::routeOf(request));
            return it == m_routes.constEnd() ? ScriptedAnswer::json(404, "{\"error\":\"Not found\"}") : *it;
        });
        m_api = std::make_unique<SalesApi>(m_server->origin());
        answer(QStringLiteral("/whatsapp/status"),
               jsonLiteral("{'configured':true,'connection':{'id':'c1','displayPhone':'+91 98200 11223','status':'active'},"
                           "'note':'Catalogue cards go out from the Kesar Bagh business number.'}"));
        answer(QStringLiteral("/whatsapp/replies"), replies());
        answer(QStringLiteral("/whatsapp/deliveries"), deliveries());
        answer(QStringLiteral("/whatsapp/deliveries/d1"), deliveryDetail());
    }

    void cleanup()
    {
        m_workspace.reset();
        m_api->close();
        m_api.reset();
        m_server.reset();
    }

    // The Tally panel when its own test holds, then the WhatsApp section with `whatsapp.view`.
    void placedUnderConnections_data()
    {
        QTest::addColumn<QByteArray>("access");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("tally");
        QTest::addColumn<bool>("whatsApp");
        QTest::newRow("owner, no access map") << QByteArray() << true << true << true;
        QTest::newRow("teammate, no access map") << QByteArray() << false << false << true;
        QTest::newRow("teammate with whatsapp.view")
            << QByteArray("{'role':'sales','permissions':{'whatsapp.view':true}}") << false << false << true;
        QTest::newRow("teammate with tally.manage only")
            << QByteArray("{'role':'sales','permissions':{'tally.manage':true}}") << false << true << false;
    }

    void placedUnderConnections()
    {
        QFETCH(QByteArray, access);
        QFETCH(bool, owner);
        QFETCH(bool, tally);
        QFETCH(bool, whatsApp);
        useAccess(access.isEmpty() ? nullptr : access.constData(), owner);
        auto page = connections(owner, 1400);
        auto* tallyPanel = page->findChild<QWidget*>(QStringLiteral("tally-panel"));
        auto* section = page->findChild<WhatsAppSection*>();
        QCOMPARE(tallyPanel && tallyPanel->isVisibleTo(page.get()), tally);
        QCOMPARE(section && section->isVisibleTo(page.get()), whatsApp);
        if (tally && whatsApp)
            QVERIFY(tallyPanel->mapTo(page.get(), QPoint()).y() < section->mapTo(page.get(), QPoint()).y());
        if (!whatsApp) {
            deliverPosted();
            QCOMPARE(sentTo(QStringLiteral("/whatsapp/status")), 0);
            return;
        }
        // Shown, it loads; the owner's controls follow the owner flag.
        QVERIFY(spinUntil([&] { return section->state().status() && !section->state().busy(); }, kPatienceMs));
        auto* pause = section->findChild<QPushButton*>(QStringLiteral("whatsapp-pause"));
        QCOMPARE(pause->isVisibleTo(page.get()), owner);
    }

    void sectionShot_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("name");
        QTest::newRow("owner") << true << false << false << "whatsapp-owner";
        QTest::newRow("teammate") << false << false << false << "whatsapp-teammate";
        QTest::newRow("empty") << true << true << false << "whatsapp-empty";
        QTest::newRow("sender checked") << true << true << true << "whatsapp-checked";
    }

    void sectionShot()
    {
        QFETCH(bool, owner);
        QFETCH(bool, empty);
        QFETCH(bool, checked);
        QFETCH(QString, name);
        if (empty) {
            answer(QStringLiteral("/whatsapp/status"),
                   jsonLiteral(checked ? "{'configured':true,'connection':null,'note':'A sender is set up on the server.'}"
                                       : "{'configured':false,'connection':null,'note':'Direct sending needs a sender set up on the server.'}"));
            answer(QStringLiteral("/whatsapp/sender-preview"),
                   jsonLiteral("{'displayPhone':'+91 98200 11223','bindingId':'bind-7'}"));
            answer(QStringLiteral("/whatsapp/replies"), jsonLiteral("{'replies':[]}"));
            answer(QStringLiteral("/whatsapp/deliveries"), jsonLiteral("{'deliveries':[]}"));
        }
        auto page = connections(owner, 1400);
        auto* section = page->findChild<WhatsAppSection*>();
        QVERIFY(section);
        QVERIFY(spinUntil([&] { return section->state().status() && !section->state().busy(); }, kPatienceMs));
        if (checked) {
            section->findChild<QPushButton*>(QStringLiteral("whatsapp-check-sender"))->click();
            QVERIFY(spinUntil([&] { return section->state().senderPreview() && !section->state().busy(); }, kPatienceMs));
        }
        if (!empty) {
            DeliveryTile* tile = section->tiles().front();
            tile->setExpanded(true);
            QVERIFY(spinUntil([&] { return !tile->running(); }, kPatienceMs));
        }
        picture(*page, 1400, name + QStringLiteral("-1400"));
        picture(*page, 800, name + QStringLiteral("-800"));
    }
};

QTEST_MAIN(TestWhatsAppSectionSettings)
#include "test_whatsapp_section_settings.moc"
