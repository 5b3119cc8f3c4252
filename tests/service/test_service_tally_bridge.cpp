// The stand-in's simulated Tally bridge over real HTTP on loopback: its status for a paired demo
// and a workspace that never paired, and who may read it.
#include "support/stand_in_team.h"

#include <QtTest>

namespace {

constexpr auto kBridge = "/integrations/tally/bridge";
constexpr auto kFreshOwnerEmail = "asha@mybusiness.example";
constexpr auto kFreshOwnerPassword = "Asha-owner-2026";

QString path(const char* below = "") { return QString::fromLatin1(kBridge) + QString::fromLatin1(below); }

} // namespace

class TestServiceTallyBridge : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_fresh;   // the owner of the own workspace, which has never seen a bridge
    QString m_plain;   // a teammate without any Tally right
    QString m_syncer;  // a teammate with tally.sync

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        const auto claimed = m_team->post(QStringLiteral("/auth/corvelo"),
                                          Json{{"email", kFreshOwnerEmail}, {"password", kFreshOwnerPassword}}, {});
        QCOMPARE(claimed.status, 200);
        m_fresh = claimed.sessionCookie();
        m_plain = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"), Json::object());
        m_syncer = m_team->teammate(QStringLiteral("Zoya Khan"), QStringLiteral("zoya@kesarbagh.example"),
                                    Json{{"tally.sync", true}});
        QVERIFY(!m_fresh.isEmpty() && !m_plain.isEmpty() && !m_syncer.isEmpty());
    }

    void theStatusTellsAPairedDemoFromAWorkspaceThatNeverPaired()
    {
        const auto demo = m_team->get(path(), m_team->owner());
        QCOMPARE(demo.status, 200);
        QCOMPARE(demo.json.value("paired", false), true);
        QCOMPARE(demo.json.value("recentlySeen", false), true);
        QCOMPARE(demo.json.value("ready", false), true);
        const auto health = demo.json.value("health", Json::object());
        QCOMPARE(health.value("tally", false), true);
        QCOMPARE(health.value("photosEnabled", false), true);
        QVERIFY(!health.value("version", std::string()).empty());
        QCOMPARE(health.value("companies", Json()), Json::array({"Shree Ganesh Textiles 2026-27"}));

        const auto fresh = m_team->get(path(), m_fresh);
        QCOMPARE(fresh.status, 200);
        QCOMPARE(fresh.json.value("paired", true), false);
        QCOMPARE(fresh.json.value("recentlySeen", true), false);
        QCOMPARE(fresh.json.value("ready", true), false);
        QVERIFY(!fresh.json.contains("health"));
    }

    void theStatusNeedsATallyOrCatalogueEditRight()
    {
        QCOMPARE(m_team->get(path(), m_plain).status, 403);
        QCOMPARE(m_team->get(path(), m_syncer).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestServiceTallyBridge)
#include "test_service_tally_bridge.moc"
