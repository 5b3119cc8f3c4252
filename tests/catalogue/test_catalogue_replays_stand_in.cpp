// The stand-in service's catalogue writes that a client retries with the same
// requestId: archive, stock group and article classification, audience creation
// and bulk edit. A repeat by the same user gets the first answer and applies
// nothing again; another user's same id is a request of its own; a refused
// request keeps nothing, so its retry applies.
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"

#include <QtTest>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Staff-pass-2026";

} // namespace

class TestStandInCatalogueReplays : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_stand;
    SalesApi* m_demo = nullptr;  // the demo owner
    SalesApi* m_other = nullptr; // a second owner of the same workspace
    std::map<std::string, std::string> m_skus; // id → article code, to fetch one article by search

    static TaskOutcome<Json> send(SalesApi& api, const QString& route, const QString& method, std::optional<Json> body)
    {
        return settle(api.call(route, method, std::move(body)));
    }

    Json article(const std::string& id)
    {
        const auto list = send(*m_demo, QStringLiteral("/catalogue/items?q=") + QString::fromStdString(m_skus[id]),
                               QStringLiteral("GET"), std::nullopt);
        if (list.ok())
            for (const auto& item : (*list.value)["items"])
                if (stringAt(item, "id") == id) return item;
        return Json();
    }

    std::string revision()
    {
        const auto answer = send(*m_demo, QStringLiteral("/workspace-version"), QStringLiteral("GET"), std::nullopt);
        return answer.ok() ? (*answer.value)["revision"].dump() : std::string();
    }

    // "$stamp" in a body stands for the article's current updatedAt, "$group" for its stock group.
    Json filled(const QString& text, const std::string& id)
    {
        const auto current = article(id);
        auto body = QString(text)
                        .replace(QLatin1String("$stamp"), QString::fromStdString(stringAt(current, "updatedAt")))
                        .replace(QLatin1String("$group"), QString::fromStdString(stringAt(current, "category")));
        return jsonLiteral(body.toUtf8().constData());
    }

private slots:
    void initTestCase()
    {
        m_stand = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_stand->signIn(), qPrintable(m_stand->failure()));
        m_demo = &m_stand->api();
        m_other = m_stand->signInAs(QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword));
        QVERIFY2(m_other, qPrintable(m_stand->failure()));
        const auto all = send(*m_demo, QStringLiteral("/catalogue/items"), QStringLiteral("GET"), std::nullopt);
        QVERIFY(all.ok());
        for (const auto& item : (*all.value)["items"]) m_skus[stringAt(item, "id")] = stringAt(item, "sku");
        for (const auto* id : {"itm-0003", "itm-0005", "itm-0008", "itm-0009", "itm-0012", "itm-0014"})
            QVERIFY2(m_skus.contains(id), id);
    }

    void cleanupTestCase()
    {
        m_demo = nullptr;
        m_other = nullptr;
        m_stand.reset();
    }

    void repeatGetsTheFirstAnswer_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("article"); // whose "$stamp" and "$group" the bodies use
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("other"); // the second user's request under the same id
        // What the article holds once the second request applied: {key: value}, or {} where
        // only the answer tells (an audience made elsewhere changes no article).
        QTest::addColumn<QString>("theirs");
        QTest::newRow("archive") << "/catalogue/items/archive" << "POST" << "itm-0003"
                                 << "{'ids':['itm-0003'],'archived':true}" << "{'ids':['itm-0003'],'archived':false}"
                                 << "{'archived':false}";
        QTest::newRow("stock groups") << "/catalogue/groups" << "PUT" << "itm-0009"
                                      << "{'groups':['$group'],'audience':'men'}"
                                      << "{'groups':['$group'],'audience':'women'}" << "{'audience':'women'}";
        // Without the replay the repeat would be refused: the first answer moved updatedAt.
        QTest::newRow("classification") << "/catalogue/classification" << "PUT" << "itm-0005"
                                        << "{'items':[{'id':'itm-0005','updatedAt':'$stamp'}],'audience':'unisex'}"
                                        << "{'items':[{'id':'itm-0005'}],'audience':'children'}"
                                        << "{'audience':'children'}";
        // Without the replay the repeat would be refused: the name is taken.
        QTest::newRow("audience") << "/catalogue/audiences" << "POST" << "itm-0003" << "{'name':'Bridal Buyers'}"
                                  << "{'name':'Export Buyers'}" << "{}";
        QTest::newRow("bulk edit") << "/catalogue/items/bulk-edit" << "PUT" << "itm-0008"
                                   << "{'ids':['itm-0008'],'fields':{'fabric':'Chanderi'},'deferSync':true}"
                                   << "{'ids':['itm-0008'],'fields':{'fabric':'Muslin'},'deferSync':true}"
                                   << "{'fabric':'Muslin'}";
    }

    void repeatGetsTheFirstAnswer()
    {
        QFETCH(QString, route);
        QFETCH(QString, method);
        QFETCH(QString, article);
        QFETCH(QString, first);
        QFETCH(QString, other);
        QFETCH(QString, theirs);
        const auto requestId = "req-" + QString::fromLatin1(QTest::currentDataTag()).toStdString();
        auto body = filled(first, article.toStdString());
        body["requestId"] = requestId;

        const auto revisionBefore = revision();
        const auto applied = send(*m_demo, route, method, body);
        QVERIFY2(applied.ok(), qPrintable(applied.message()));
        const auto revisionApplied = revision();
        QVERIFY(revisionApplied != revisionBefore);
        const auto articleApplied = this->article(article.toStdString());

        const auto repeated = send(*m_demo, route, method, body);
        QVERIFY2(repeated.ok(), qPrintable(repeated.message()));
        QCOMPARE(*repeated.value, *applied.value);
        QCOMPARE(revision(), revisionApplied);
        QCOMPARE(this->article(article.toStdString()), articleApplied);

        auto otherBody = filled(other, article.toStdString());
        otherBody["requestId"] = requestId;
        const auto answer = send(*m_other, route, method, otherBody);
        QVERIFY2(answer.ok(), qPrintable(answer.message()));
        QVERIFY(revision() != revisionApplied);
        // Two applied requests may well answer alike ({"updated":1}); what they changed tells them apart.
        const auto expected = jsonLiteral(theirs.toUtf8().constData());
        if (expected.empty()) QVERIFY(*answer.value != *applied.value);
        const auto articleNow = this->article(article.toStdString());
        for (const auto& [key, value] : expected.items()) QCOMPARE(articleNow.value(key, Json()), value);
    }

    // The case: a "+10 %" whose answer was lost and is sent again raises the rate once.
    void retriedPercentRaisesRatesOnce()
    {
        const auto before = article("itm-0012")["pricePaise"].get<std::int64_t>();
        const Json body{{"ids", {"itm-0012"}},
                        {"fields", {{"priceAdjustPercent", 10}}},
                        {"deferSync", true},
                        {"requestId", "req-rise"}};
        for (int attempt = 0; attempt < 3; ++attempt)
            QVERIFY(send(*m_demo, QStringLiteral("/catalogue/items/bulk-edit"), QStringLiteral("PUT"), body).ok());
        const auto once = std::llround(double(before) * 1.1);
        QCOMPARE(article("itm-0012")["pricePaise"].get<std::int64_t>(), once);

        // Without an id every request is a change of its own.
        auto fresh = body;
        fresh.erase("requestId");
        QVERIFY(send(*m_demo, QStringLiteral("/catalogue/items/bulk-edit"), QStringLiteral("PUT"), fresh).ok());
        QCOMPARE(article("itm-0012")["pricePaise"].get<std::int64_t>(), std::llround(double(once) * 1.1));
    }

    void refusalIsNotKept()
    {
        const auto before = article("itm-0014")["pricePaise"].get<std::int64_t>();
        Json body{{"ids", {"itm-0014", "itm-9999"}},
                  {"fields", {{"priceAdjustPercent", 20}}},
                  {"deferSync", true},
                  {"requestId", "req-after-refusal"}};
        const auto refused = send(*m_demo, QStringLiteral("/catalogue/items/bulk-edit"), QStringLiteral("PUT"), body);
        QCOMPARE(refused.status(), 404);
        QCOMPARE(article("itm-0014")["pricePaise"].get<std::int64_t>(), before);

        body["ids"] = Json{"itm-0014"};
        const auto retried = send(*m_demo, QStringLiteral("/catalogue/items/bulk-edit"), QStringLiteral("PUT"), body);
        QVERIFY2(retried.ok(), qPrintable(retried.message()));
        QCOMPARE(article("itm-0014")["pricePaise"].get<std::int64_t>(), std::llround(double(before) * 1.2));
    }

    // What a teammate without rates or stock figures reads: not in the article, not in the
    // write-back it carries to Tally (a staged rate, a counted quantity), not in a replay.
    void hiddenFiguresStayHidden_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("absent"); // texts that must not appear in what they read
        QTest::newRow("staff without rates") << "farhan" << QStringList{"pricePaise"};
        QTest::newRow("trainee without rates or stock")
            << "pooja" << QStringList{"pricePaise", "\"adjustment\"", "\"balance\"", "Physical count of 37"};
    }

    void hiddenFiguresStayHidden()
    {
        QFETCH(QString, who);
        QFETCH(QStringList, absent);
        // A count the owner queued: its message names the quantity.
        const Json count{{"quantity", "37"}, {"date", "2026-12-30"}, {"godown", "Main"}, {"reason", ""}};
        const auto review = send(*m_demo, QStringLiteral("/catalogue/items/itm-0016/quantity-preview"),
                                 QStringLiteral("POST"), count);
        QVERIFY2(review.ok(), qPrintable(review.message()));
        const Json confirm{{"reviewId", (*review.value)["review"]["id"]}, {"approved", true}};
        QVERIFY(send(*m_demo, QStringLiteral("/catalogue/items/itm-0016/quantity-confirm"), QStringLiteral("POST"),
                     confirm)
                    .ok());
        const auto owners = send(*m_demo, QStringLiteral("/catalogue/items"), QStringLiteral("GET"), std::nullopt);
        QVERIFY(owners.ok());
        const auto ownerText = owners.value->dump();
        for (const auto& text : absent) QVERIFY2(ownerText.find(text.toStdString()) != std::string::npos, qPrintable(text));

        // Who edits articles reads the Tally sync queue; the figures stay hidden all the same.
        QVERIFY(grantStandInRight(m_stand->service().dataRoot(), who, QStringLiteral("catalogue.edit")));
        SalesApi* teammate = m_stand->signInAs(who, QString::fromLatin1(kStaffPassword));
        QVERIFY2(teammate, qPrintable(m_stand->failure()));
        const QStringList routes{QStringLiteral("/catalogue/items"), QStringLiteral("/catalogue/items?archived=archived"),
                                 QStringLiteral("/catalogue/sync/pending-summary")};
        for (const auto& route : routes) {
            const auto read = send(*teammate, route, QStringLiteral("GET"), std::nullopt);
            QVERIFY2(read.ok(), qPrintable(read.message()));
            const auto text = read.value->dump();
            for (const auto& hidden : absent)
                QVERIFY2(text.find(hidden.toStdString()) == std::string::npos, qPrintable(route + ": " + hidden));
        }
    }

    // Browsing keeps each sorted order between requests: a filtered page is the sorted list
    // with the others left out, and a write that moves a rate moves the article at once.
    void sortedPagesFollowWrites()
    {
        const auto ids = [this](const QString& query) {
            std::vector<std::string> out;
            const auto answer = send(*m_demo, QStringLiteral("/catalogue/items?") + query, QStringLiteral("GET"),
                                     std::nullopt);
            if (answer.ok())
                for (const auto& item : (*answer.value)["items"]) out.push_back(stringAt(item, "id"));
            return out;
        };
        const auto byRate = QStringLiteral("sort=price&direction=desc");
        const auto all = ids(byRate);
        QVERIFY(all.size() > 100);
        const auto cotton = ids(byRate + QStringLiteral("&q=cotton"));
        QVERIFY(!cotton.empty() && cotton.size() < all.size());
        std::vector<std::string> kept;
        for (const auto& id : all)
            if (std::find(cotton.begin(), cotton.end(), id) != cotton.end()) kept.push_back(id);
        QCOMPARE(kept, cotton);

        const auto cheapest = all.back();
        const Json raise{{"ids", {cheapest}}, {"fields", {{"pricePaise", 100000000}}}, {"deferSync", true}};
        QVERIFY(send(*m_demo, QStringLiteral("/catalogue/items/bulk-edit"), QStringLiteral("PUT"), raise).ok());
        QCOMPARE(ids(byRate + QStringLiteral("&paged=true")).front(), cheapest);
    }

    void requestIdMustBeText()
    {
        const auto answer = send(*m_demo, QStringLiteral("/catalogue/items/archive"), QStringLiteral("POST"),
                                 jsonLiteral("{'ids':['itm-0003'],'archived':true,'requestId':42}"));
        QCOMPARE(answer.status(), 400);
        QVERIFY(!answer.message().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStandInCatalogueReplays)
#include "test_catalogue_replays_stand_in.moc"
