// The stand-in keeps the first answer to a write's requestId for a day, far longer than a client
// sends the id again, and then lets it go: a repeat within the day gets the first answer, a repeat
// after it is a request of its own, and the answers kept do not pile up for ever. The age of a kept
// answer is set in the running service's database.
#include "support/blocking_http.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QDateTime>
#include <QtTest>

namespace {

constexpr auto kCustomer = "cus-0003";

std::string textAt(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A stamp as the service writes them, `hours` before now.
QString hoursAgo(int hours)
{
    return QDateTime::currentDateTimeUtc().addSecs(-qint64(hours) * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

Json orderForm(const std::string& article)
{
    const Json line{{"productId", article}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                    {"quantity", 2},         {"unit", "piece"},     {"rateBasis", "piece"}};
    return Json{{"leadId", kCustomer}, {"orderDate", "2026-12-30"}, {"deliveryDate", nullptr},
                {"discountBps", 0},    {"overrideStockBlock", false}, {"status", "Draft"},
                {"lines", Json::array({line})}};
}

} // namespace

class TestStandInReplayKeeping : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    QString m_owner;
    std::string m_article; // one an order form may hold at will
    int m_serial = 0;

    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body) const
    {
        return sendRequest(m_service->apiBase() + path, method, jsonBody(body), m_owner);
    }
    std::string fresh(const char* what) { return std::string(what) + "-" + std::to_string(++m_serial); }
    HttpAnswer logNote(const std::string& requestId) const
    {
        return send(QStringLiteral("/leads/%1/activities").arg(QLatin1String(kCustomer)), "POST",
                    Json{{"note", "Called about the new shades."}, {"requestId", requestId}});
    }
    // The answer kept for `requestId` is made `hours` old.
    void age(const std::string& requestId, int hours) const
    {
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE replays SET created_at = ?2 WHERE request_id = ?1",
                                      {QString::fromStdString(requestId), hoursAgo(hours)}));
    }
    qint64 kept(const std::string& requestId) const
    {
        const auto sql = "SELECT COUNT(*) FROM replays WHERE request_id = '" + requestId + "'";
        return readStandInNumber(m_service->dataRoot(), sql.c_str());
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<StandInService>();
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = demoSignInAt(m_service->apiBase()).sessionCookie();
        QVERIFY(!m_owner.isEmpty());
        const auto found = sendRequest(m_service->apiBase() + QStringLiteral("/order-forms/lookup?q=&limit=100&offset=0"),
                                       "GET", {}, m_owner);
        QCOMPARE(found.status, 200);
        for (const auto& item : found.json["items"])
            if (textAt(item, "availabilityPolicy") == "can_produce" && textAt(item, "unit") == "piece" &&
                item.contains("pricePaise") && m_article.empty())
                m_article = textAt(item, "id");
        QVERIFY(!m_article.empty());
    }

    void aRepeatWithinADayGetsTheFirstAnswer_data()
    {
        QTest::addColumn<int>("hours");
        QTest::newRow("just now") << 0;
        QTest::newRow("an hour ago") << 1;
        QTest::newRow("23 hours ago") << 23;
    }

    void aRepeatWithinADayGetsTheFirstAnswer()
    {
        QFETCH(int, hours);
        const auto requestId = fresh("note");
        const auto first = logNote(requestId);
        QCOMPARE(first.status, 200);
        age(requestId, hours);
        // A later write keeps its own answer, and drops only what is older than a day.
        QCOMPARE(logNote(fresh("note")).status, 200);
        const auto again = logNote(requestId);
        QCOMPARE(again.status, 200);
        QCOMPARE(textAt(again.json["activity"], "id"), textAt(first.json["activity"], "id"));
        QCOMPARE(kept(requestId), qint64(1));
    }

    void anAnswerOlderThanADayIsDropped()
    {
        // An order form's save: its repeat a day on is a save of its own, refused as one.
        const auto id = fresh("ord-replay");
        const auto mutation = fresh("mut");
        const Json save{{"id", id}, {"mutationId", mutation}, {"expectedVersion", 0}, {"form", orderForm(m_article)}};
        QCOMPARE(send(QStringLiteral("/order-forms"), "POST", save).status, 200);
        age(mutation, 25);
        const auto repeated = send(QStringLiteral("/order-forms"), "POST", save);
        QCOMPARE(repeated.status, 409);
        QCOMPARE(repeated.error(), std::string("This order form was saved already. Open it again to make changes."));
        // Gone once another answer is kept.
        QCOMPARE(kept(mutation), qint64(1));
        QCOMPARE(logNote(fresh("note")).status, 200);
        QCOMPARE(kept(mutation), qint64(0));

        // A note logged again under the old id is a new note, kept under that id in its turn.
        const auto requestId = fresh("note");
        const auto first = logNote(requestId);
        QCOMPARE(first.status, 200);
        age(requestId, 25);
        const auto again = logNote(requestId);
        QCOMPARE(again.status, 200);
        QVERIFY(textAt(again.json["activity"], "id") != textAt(first.json["activity"], "id"));
        QCOMPARE(kept(requestId), qint64(1));
        const auto repeated2 = logNote(requestId);
        QCOMPARE(textAt(repeated2.json["activity"], "id"), textAt(again.json["activity"], "id"));
    }
};

QTEST_GUILESS_MAIN(TestStandInReplayKeeping)
#include "test_service_replay_keeping.moc"
