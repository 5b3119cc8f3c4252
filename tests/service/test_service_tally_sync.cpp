// The stand-in's catalogue sync over real HTTP on loopback: the write-back queue that orders,
// sale book vouchers and article changes fill, its pending summary, discard and retry; the
// rights that guard them.
#include "support/stand_in_team.h"

#include <QtTest>

#include <algorithm>

namespace {

constexpr auto kManualClock = "manual";

std::int64_t integerAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<std::int64_t>() : -1;
}

QString path(const std::string& base, const std::string& id, const char* tail = "")
{
    return QString::fromStdString(base + QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString() + tail);
}

// The summary's item naming `id` as its product or record, null when none does.
Json itemNamed(const Json& items, const std::string& id)
{
    for (const auto& item : items)
        if (stringAt(item, "productId") == id || stringAt(item, "recordId") == id) return item;
    return nullptr;
}

} // namespace

class TestServiceTallySync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_viewer;   // catalogue.edit, not tally.sync
    QString m_outsider; // neither

    StandInTeam& f() { return *m_team; }
    Json summary(const QString& cookie)
    {
        const auto answer = f().get(QStringLiteral("/catalogue/sync/pending-summary"), cookie);
        return answer.status == 200 ? answer.json : Json();
    }
    Json summary() { return summary(f().owner()); }
    // The article as the catalogue lists it to the owner.
    Json article(const std::string& id, const std::string& name)
    {
        const auto page = f().get(QStringLiteral("/catalogue/items?paged=true&page=0&q=") +
                                      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(name))),
                                  f().owner());
        for (const auto& item : page.json["items"])
            if (stringAt(item, "id") == id) return item;
        return Json::object();
    }
    // An accepted order form of the owner's, staged for Tally.
    std::string stagedOrder()
    {
        const auto list = f().get(QStringLiteral("/order-forms?q=&page=0&status=Accepted"), f().owner());
        for (const auto& order : list.json["items"]) {
            const auto id = stringAt(order, "id");
            const auto sync = order.value("tallyVoucherSync", Json());
            if (sync.is_object()) continue;
            if (f().post(path("/order-forms/", id, "/sync-tally"), Json::object(), f().owner()).status == 200) return id;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QString::fromLatin1(kManualClock)});
        QVERIFY2(f().ready(), qPrintable(f().failure()));
        m_viewer = f().teammate(QStringLiteral("Kavita Joshi"), QStringLiteral("kavita@kesarbagh.example"),
                                Json{{"catalogue.edit", true}});
        m_outsider = f().teammate(QStringLiteral("Deepak Nair"), QStringLiteral("deepak@kesarbagh.example"), Json::object());
        QVERIFY(!m_viewer.isEmpty() && !m_outsider.isEmpty());
    }

    // Every key the sync bar reads, and each kind of item where it waits: a staged order form,
    // the demo's queued vouchers and article changes, the vouchers Tally sent back.
    void summaryListsWhatWaits()
    {
        const auto orderId = stagedOrder();
        QVERIFY(!orderId.empty());
        const auto order = f().get(path("/order-forms/", orderId), f().owner()).json;
        const auto answer = summary();
        for (const auto* key : {"bridgePaired", "bridgeReady", "bridgeRecentlySeen", "bridgeVersion", "deltaSupported",
                                "defaultCompanyName", "defaultCompanyGuid", "totalStaged", "attentionCount", "autoSync",
                                "photosEnabled", "activeRun", "lastCompletedRun", "lastSyncedAt", "stagedItems",
                                "attentionItems"})
            QVERIFY2(answer.contains(key), key);
        QCOMPARE(integerAt(answer, "totalStaged"), std::int64_t(answer["stagedItems"].size()));
        QCOMPARE(integerAt(answer, "attentionCount"), std::int64_t(answer["attentionItems"].size()));

        const auto staged = itemNamed(answer["stagedItems"], orderId);
        QVERIFY2(staged.is_object(), answer["stagedItems"].dump().substr(0, 400).c_str());
        QCOMPARE(stringAt(staged, "kind"), std::string("sales-order"));
        QCOMPARE(stringAt(staged, "name"), stringAt(order, "number"));
        QCOMPARE(integerAt(staged, "lineCount"), std::int64_t(order["lines"].size()));
        QCOMPARE(stringAt(staged, "company"), stringAt(order, "company"));

        // The vouchers waiting in the Sale book list are the ones the queue holds.
        std::int64_t waiting = 0;
        for (const auto* status : {"staged", "queued"})
            waiting += integerAt(f().get(QStringLiteral("/sale-books?page=0&syncStatus=") + QLatin1String(status),
                                         f().owner()).json, "total");
        const auto kinds = [](const Json& items, const char* kind) {
            return std::count_if(items.begin(), items.end(), [&](const Json& item) { return item["kind"] == kind; });
        };
        QVERIFY(waiting > 0);
        QCOMPARE(std::int64_t(kinds(answer["stagedItems"], "sale-book")), waiting);
        for (const auto& item : answer["stagedItems"]) {
            if (item["kind"] == "edit") QVERIFY(item["fields"].is_object() && item["before"].is_object());
            if (item["kind"] == "quantity") QVERIFY(item["adjustment"].contains("quantity"));
        }
        QVERIFY(kinds(answer["stagedItems"], "edit") > 0);
        const auto returned = kinds(answer["attentionItems"], "sale-book");
        QVERIFY(returned > 0);
        for (const auto& item : answer["attentionItems"]) {
            QVERIFY(!stringAt(item, "message").empty());
            QCOMPARE(item.value("canRetry", Json()), Json(true));
        }
    }

    // One item off the queue by its id, as the queue dialog's close marks ask, and what becomes of
    // its record.
    void discardOneItem_data()
    {
        QTest::addColumn<QString>("source"); // "order", "voucher", "article"
        QTest::addColumn<bool>("attention");
        QTest::newRow("a staged order form") << "order" << false;
        QTest::newRow("a staged voucher") << "voucher" << false;
        QTest::newRow("a staged article edit") << "article" << false;
        QTest::newRow("a voucher Tally sent back") << "voucher" << true;
    }
    void discardOneItem()
    {
        QFETCH(QString, source);
        QFETCH(bool, attention);
        if (source == QLatin1String("order")) QVERIFY(!stagedOrder().empty());
        const auto before = summary();
        const auto& list = before[attention ? "attentionItems" : "stagedItems"];
        const char* kind = source == QLatin1String("order") ? "sales-order" : source == QLatin1String("voucher") ? "sale-book" : "edit";
        const auto it = std::find_if(list.begin(), list.end(), [&](const Json& item) { return item["kind"] == kind; });
        QVERIFY2(it != list.end(), kind);
        const auto item = *it;
        const auto id = stringAt(item, source == QLatin1String("article") ? "productId" : "recordId");
        Json body{{"kind", attention ? std::string("attention") : stringAt(item, "kind")}};
        if (item.contains("productId")) body["productId"] = item["productId"];
        if (item.contains("recordId")) body["recordId"] = item["recordId"];

        // Staff who may read the queue may not empty it.
        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/discard-staged"), body, m_viewer).status, 403);
        const auto answer = f().post(QStringLiteral("/catalogue/sync/discard-staged"), body, f().owner());
        QCOMPARE(answer.status, 200);
        QCOMPARE(integerAt(answer.json, "discarded"), std::int64_t(1));
        const auto after = summary();
        QVERIFY(itemNamed(after["stagedItems"], id).is_null());
        QVERIFY(itemNamed(after["attentionItems"], id).is_null());
        QCOMPARE(after["stagedItems"].size() + after["attentionItems"].size(),
                 before["stagedItems"].size() + before["attentionItems"].size() - 1);

        if (source == QLatin1String("order"))
            QVERIFY(!f().get(path("/order-forms/", id), f().owner()).json.contains("tallyVoucherSync"));
        if (source == QLatin1String("voucher"))
            QCOMPARE(stringAt(f().get(path("/sale-books/", id), f().owner()).json["voucher"]["tallySync"], "status"),
                     std::string("local"));
        if (source == QLatin1String("article"))
            QCOMPARE(stringAt(article(id, stringAt(item, "name"))["tallyWrite"], "status"), std::string("cancelled"));
        // Asked again, nothing more is taken.
        QCOMPARE(integerAt(f().post(QStringLiteral("/catalogue/sync/discard-staged"), body, f().owner()).json, "discarded"),
                 std::int64_t(0));
    }

    // An attention item retried goes back among the staged ones; without ids every one does.
    void retryStagesAttentionAgain()
    {
        const auto before = summary();
        QVERIFY(!before["attentionItems"].empty());
        const auto first = before["attentionItems"][0];
        const auto id = stringAt(first, first.contains("productId") ? "productId" : "recordId");
        Json body = Json::object();
        for (const auto* key : {"productId", "recordId"})
            if (first.contains(key)) body[key] = first[key];
        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/retry-attention"), body, m_viewer).status, 403);
        const auto retried = f().post(QStringLiteral("/catalogue/sync/retry-attention"), body, f().owner());
        QCOMPARE(retried.status, 200);
        QCOMPARE(integerAt(retried.json, "retried"), std::int64_t(1));
        const auto after = summary();
        QVERIFY(itemNamed(after["attentionItems"], id).is_null());
        QCOMPARE(stringAt(itemNamed(after["stagedItems"], id), "kind"), stringAt(first, "kind"));

        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/retry-attention"), Json::object(), f().owner()).status, 200);
        QCOMPARE(integerAt(summary(), "attentionCount"), std::int64_t(0));
        const auto audit = f().get(QStringLiteral("/audit"), f().owner()).body;
        QVERIFY(audit.contains("tally.attention_retried"));
        QVERIFY(audit.contains("tally.staged_discarded"));
    }

    // What the queue's routes refuse before they change anything.
    void refusesWhatWillNotDo_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("discard without a kind") << "discard-staged" << QByteArray("{}") << 400;
        QTest::newRow("discard one without its id") << "discard-staged" << QByteArray(R"({"kind":"edit"})") << 400;
        QTest::newRow("discard with a numeric id") << "discard-staged" << QByteArray(R"({"kind":"edit","productId":7})") << 400;
        QTest::newRow("discard with a long id")
            << "discard-staged" << QByteArray(R"({"kind":"edit","productId":")" + QByteArray(400, 'x') + R"("})") << 400;
        QTest::newRow("discard not an object") << "discard-staged" << QByteArray("[]") << 400;
        QTest::newRow("retry with a numeric id") << "retry-attention" << QByteArray(R"({"recordId":[1]})") << 400;
    }
    void refusesWhatWillNotDo()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const auto before = summary();
        const auto answer = sendRequest(f().service().apiBase() + QStringLiteral("/catalogue/sync/") + route, "POST", body,
                                        f().owner());
        QVERIFY2(answer.status == status, answer.body.constData());
        QCOMPARE(integerAt(summary(), "totalStaged"), integerAt(before, "totalStaged"));
    }

    // Who reads the queue: the owner, tally.sync or catalogue.edit; a teammate with neither is refused.
    void summaryNeedsTheRights()
    {
        QCOMPARE(f().get(QStringLiteral("/catalogue/sync/pending-summary"), m_outsider).status, 403);
        QCOMPARE(f().get(QStringLiteral("/catalogue/sync/pending-summary"), m_viewer).status, 200);
        QCOMPARE(f().get(QStringLiteral("/catalogue/sync/pending-summary"), QString()).status, 401);
        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/discard-staged"), Json{{"kind", "all"}}, m_outsider).status, 403);
    }

    // Discard all empties the queue of what the user sees, staged and attention alike.
    void discardAllEmptiesTheQueue()
    {
        QVERIFY(!stagedOrder().empty());
        QVERIFY(integerAt(summary(), "totalStaged") > 0);
        const auto answer = f().post(QStringLiteral("/catalogue/sync/discard-staged"), Json{{"kind", "all"}}, f().owner());
        QCOMPARE(answer.status, 200);
        QVERIFY(integerAt(answer.json, "discarded") > 0);
        const auto after = summary();
        QCOMPARE(integerAt(after, "totalStaged"), std::int64_t(0));
        QCOMPARE(integerAt(after, "attentionCount"), std::int64_t(0));
    }

    void cleanupTestCase() { m_team.reset(); }
};

QTEST_GUILESS_MAIN(TestServiceTallySync)
#include "test_service_tally_sync.moc"
