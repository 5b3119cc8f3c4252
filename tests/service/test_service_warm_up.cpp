// The stand-in reads its records ahead once it listens. A write that commits while the
// read-ahead is under way is kept (the read-ahead made before it never replaces it), a sign-in
// and a write meanwhile are answered without waiting for it, and records read on several
// threads keep the order and the content they have in the database.
#include "support/blocking_http.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

QString encoded(const std::string& text) { return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text))); }

std::string textAt(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

class TestServiceWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void aWriteDuringTheReadAheadIsKept()
    {
        // Seeded by a first run: the second one starts with nothing in memory.
        QTemporaryDir root, gate;
        auto options =
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        options.dataRoot = root.path();
        {
            StandInService seeding(options);
            QVERIFY2(seeding.started(), qPrintable(seeding.failure()));
        }
        options.environment.insert(QStringLiteral("NABRU_WARM_GATE"), gate.path());
        StandInService service(options);
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto api = service.apiBase();
        const QDir folder(gate.path());

        // The read-ahead has read the demo workspace and holds on before keeping it.
        QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("read")), 30000);
        QVERIFY(!folder.exists(QStringLiteral("done")));

        // A sign-in and a write are answered meanwhile.
        const auto owner = signInAt(api, QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword)).sessionCookie();
        QVERIFY(!owner.isEmpty());
        const auto customers = standInRecords(service.dataRoot(), "customer");
        QVERIFY(!customers.empty());
        const auto customer = customers.front().id;
        const auto logged = sendRequest(api + QStringLiteral("/leads/") + encoded(customer) + QStringLiteral("/activities"),
                                        "POST", jsonBody(Json{{"note", "Logged while the service read ahead."}}), owner);
        QCOMPARE(logged.status, 200);
        const auto activity = textAt(logged.json["activity"], "id");
        QVERIFY(!activity.empty());

        QFile go(folder.filePath(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("done")), 30000);

        // What was read before the write never replaces it.
        const auto snapshot = sendRequest(api + QStringLiteral("/bootstrap"), "GET", {}, owner);
        QCOMPARE(snapshot.status, 200);
        QVERIFY(!snapshot.json["activities"].empty());
        QCOMPARE(textAt(snapshot.json["activities"][0], "id"), activity);
        const auto history = sendRequest(
            api + QStringLiteral("/customer-directory/") + encoded(customer) + QStringLiteral("/activities"), "GET", {}, owner);
        QCOMPARE(history.status, 200);
        QCOMPARE(textAt(history.json["items"][0], "id"), activity);
        const auto version = sendRequest(api + QStringLiteral("/workspace-version"), "GET", {}, owner);
        QCOMPARE(textAt(version.json, "revision"), textAt(snapshot.json, "revision"));
    }

    void recordsReadOnSeveralThreadsKeepTheirOrderAndContent()
    {
        // Enough articles for the read to be shared among threads.
        auto options =
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        options.extraArgs += {QStringLiteral("--articles"), QStringLiteral("3000")};
        StandInService service(options);
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto owner =
            signInAt(service.apiBase(), QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword)).sessionCookie();
        QVERIFY(!owner.isEmpty());

        const auto stored = standInRecords(service.dataRoot(), "article");
        QVERIFY(stored.size() >= 3000);
        for (const auto* side : {"active", "archived"}) {
            const auto listed = sendRequest(service.apiBase() + QStringLiteral("/catalogue/items?archived=") +
                                                QString::fromLatin1(side),
                                            "GET", {}, owner);
            QCOMPARE(listed.status, 200);
            std::vector<const StandInRecord*> expected;
            for (const auto& row : stored)
                if (row.body.value("archived", false) == (std::string(side) == "archived")) expected.push_back(&row);
            const auto& items = listed.json["items"];
            QCOMPARE(items.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                QCOMPARE(textAt(items[i], "id"), expected[i]->id);
                for (const auto* key : {"name", "sku", "category", "description"})
                    QCOMPARE(textAt(items[i], key), textAt(expected[i]->body, key));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestServiceWarmUp)
#include "test_service_warm_up.moc"
