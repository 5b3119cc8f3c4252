// The stand-in's order book follows each write once: after an order form is added, changed or
// deleted, the next lists and reports share one book made for that write, and answer what the
// write left. Books are counted by the service's own test route under the manual clock, once the
// read-ahead at start has ended.
#include "support/blocking_http.h"
#include "support/stand_in.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A missing key or a value that isn't an integer gives -1. A number stored as 5.0 counts as not an
// integer here, so quantities are read another way.
std::int64_t integerAt(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

// An absent key or a value that isn't a string gives an empty string, so a comparison with a
// wanted text simply doesn't match.
std::string textAt(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// One service runs for all rows, and the forms left by earlier rows stay in it. Each row therefore
// compares against counts it reads itself, not against fixed numbers.
class TestServiceOrderBookRebuilds : public QObject
{
    Q_OBJECT

private:
    // Declared before the service, so it is destroyed after it: the directory outlives the process
    // that was given its path.
    QTemporaryDir m_gate;
    std::unique_ptr<StandInService> m_service;
    QString m_owner;
    std::string m_article;
    // Keeps rising across rows, so no two forms share an id or a mutation id.
    int m_made = 0;

    // A null body goes out as empty bytes, which is what the GET and DELETE calls rely on. The
    // session cookie goes with each request.
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body = nullptr) const
    {
        return sendRequest(m_service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), m_owner);
    }

    // Gives -1 when the route fails; the row checks for that before it subtracts one count from
    // another.
    std::int64_t booksMade() const
    {
        const auto answer = send(QStringLiteral("/order-forms/books-made"), "GET");
        return answer.status == 200 ? integerAt(answer.json, "made") : -1;
    }

    // Only the quantity varies: 2 when a form is made, 5 when it is changed, so the two states can
    // be told apart in the list.
    Json form(double quantity) const
    {
        const Json line{{"productId", m_article}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                        {"quantity", quantity},   {"unit", "piece"},     {"rateBasis", "piece"}};
        return Json{{"leadId", "cus-0003"}, {"discountBps", 0}, {"overrideStockBlock", false},
                    {"status", "Draft"},    {"lines", Json::array({line})}};
    }

    // A new draft order form; its record.
    Json created()
    {
        // The first call sends id ord-book-1 with mutation id ord-book-1-made. The counter moves
        // on even when the request fails.
        const auto id = "ord-book-" + std::to_string(++m_made);
        const auto answer = send(QStringLiteral("/order-forms"), "POST",
                                 Json{{"id", id}, {"mutationId", id + "-made"}, {"expectedVersion", 0}, {"form", form(2)}});
        return answer.status == 200 ? answer.json : Json();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_gate.isValid());
        // The file must exist before the service starts with this directory in its environment.
        // The wait for "done" below then keeps books made by the read-ahead out of the counts.
        QFile go(QDir(m_gate.path()).filePath(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
        options.environment.insert(QStringLiteral("NABRU_WARM_GATE"), m_gate.path());
        m_service = std::make_unique<StandInService>(options);
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(m_gate.path()).exists(QStringLiteral("done")), 120000);
        m_owner = demoSignInAt(m_service->apiBase()).sessionCookie();
        QVERIFY(!m_owner.isEmpty());
        const auto found = send(QStringLiteral("/order-forms/lookup?q=&limit=100&offset=0"), "GET");
        QCOMPARE(found.status, 200);
        // The first match is enough. It must be sold by the piece because form() sends that unit;
        // with no match the check below fails and Qt Test runs none of the rows.
        for (const auto& item : found.json["items"])
            if (textAt(item, "availabilityPolicy") == "can_produce" && textAt(item, "unit") == "piece" &&
                item.contains("pricePaise")) {
                m_article = textAt(item, "id");
                break;
            }
        QVERIFY(!m_article.empty());
    }

    void oneBookAfterEachWrite_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("countMoves");
        QTest::newRow("added") << QStringLiteral("add") << 1;
        QTest::newRow("changed") << QStringLiteral("change") << 0;
        QTest::newRow("deleted") << QStringLiteral("delete") << -1;
        // Repeats the deletion with a fresh form, since the row makes its own; it doesn't delete
        // the same form twice.
        QTest::newRow("deleted again") << QStringLiteral("delete") << -1;
    }
    void oneBookAfterEachWrite()
    {
        QFETCH(QString, write);
        QFETCH(int, countMoves);
        // An order form of this row's own to change or delete, already in the book.
        const auto order = write == u"add" ? Json() : created();
        QVERIFY(write == u"add" || order.is_object());
        // Read after the row's own form was made, so that form is in the baseline: with 11 orders
        // here, a deletion must leave 10.
        const auto listBefore = send(QStringLiteral("/order-forms?q=&page=0"), "GET");
        const auto reportBefore = send(QStringLiteral("/order-forms/report"), "GET");
        QCOMPARE(listBefore.status, 200);
        QCOMPARE(reportBefore.status, 200);

        std::string touched;
        if (write == u"add") {
            const auto made = created();
            QVERIFY(made.is_object());
            touched = textAt(made, "id");
        } else if (write == u"change") {
            touched = textAt(order, "id");
            // The version comes from the record returned at creation, as nothing else has written
            // to this form since.
            const auto changed = send(QStringLiteral("/order-forms/") + QString::fromStdString(touched), "PUT",
                                      Json{{"mutationId", touched + "-changed"},
                                           {"expectedVersion", integerAt(order, "version")},
                                           {"form", form(5)}});
            QVERIFY2(changed.status == 200, changed.body.constData());
        } else {
            touched = textAt(order, "id");
            const auto gone = send(QStringLiteral("/order-forms/%1?expectedVersion=%2")
                                       .arg(QString::fromStdString(touched))
                                       .arg(integerAt(order, "version")),
                                   "DELETE");
            QVERIFY2(gone.status == 200, gone.body.constData());
        }

        // Taken after the write has answered and before any read. The three reads below must raise
        // it by exactly 1: a rise of 3 would mean a book for each read, and 0 that none was made
        // after the write.
        const auto made = booksMade();
        QVERIFY(made >= 0);
        const auto list = send(QStringLiteral("/order-forms?q=&page=0"), "GET");
        const auto report = send(QStringLiteral("/order-forms/report"), "GET");
        const auto listAgain = send(QStringLiteral("/order-forms?q=&page=0"), "GET");
        QCOMPARE(booksMade() - made, std::int64_t(1));

        QCOMPARE(list.status, 200);
        QCOMPARE(listAgain.json, list.json);
        QCOMPARE(integerAt(list.json, "total"), integerAt(listBefore.json, "total") + countMoves);
        QCOMPARE(integerAt(report.json["kpis"], "orderCount"), integerAt(reportBefore.json["kpis"], "orderCount") + countMoves);
        // Newest first: the added or changed form leads the list; a deleted one is in neither answer.
        const auto& items = list.json["items"];
        QVERIFY(!items.empty());
        // Zero belongs here too, because a changed form moves to the top just as an added one
        // does.
        if (countMoves >= 0) {
            QCOMPARE(textAt(items[0], "id"), touched);
        } else {
            // Searching the first page is enough: the deleted form was the newest, so a stale book
            // would show it there.
            for (const auto& item : items) QVERIFY(textAt(item, "id") != touched);
            for (const auto& row : report.json["orders"]) QVERIFY(textAt(row, "id") != touched);
        }
        // The form was made with 2 pieces, so a book from before the change would still answer 2.
        if (write == u"change") QCOMPARE(items[0]["totalPieces"].get<double>(), 5.0);
    }
};

// Runs with a core application and its event loop, so no display is needed.
QTEST_GUILESS_MAIN(TestServiceOrderBookRebuilds)
#include "test_service_order_book_rebuilds.moc"
