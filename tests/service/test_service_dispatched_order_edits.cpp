// An order form that sale book vouchers dispatch from, changed afterwards over real HTTP: its lines
// keep their ids and what was dispatched of them (named by id, or as the composer sends them, by
// article), a line with dispatches is neither removed nor lowered below them, the status follows
// from the lines, and the vouchers still put back and take exactly what they hold.
#include "sale_book_fixture.h"

#include <QtTest>

namespace {

// The order's line of `productId`; null when it has none.
Json lineOf(const Json& order, const std::string& productId)
{
    // The lines are walked in stored order and the first match is copied out. value() throws on a
    // null order, so callers check is_object() first.
    for (const auto& line : order.value("lines", Json::array()))
        if (stringAt(line, "productId") == productId) return line;
    return Json();
}

// Gives -1 for a null line or a missing field, so a lost line cannot pass a comparison with 0.0.
double numberAt(const Json& value, const char* key) { return value.is_object() ? value.value(key, -1.0) : -1.0; }

} // namespace

// Both tests share one running service, but each data row makes its own order and voucher through
// dispatched() and deletes its vouchers at the end, so a row does not depend on what an earlier
// one dispatched.
class TestServiceDispatchedOrderEdits : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SaleBookFixture> m_fixture;
    // The first two are ordered by dispatched(); the third joins an order only when an edit adds
    // it.
    std::vector<std::string> m_articles;

    SaleBookFixture& f() { return *m_fixture; }

    // An accepted order of cus-0004 for 10 of the first article and 6 of the second, 4 of the first
    // dispatched by a voucher; the order as stored then, and the voucher.
    std::pair<Json, Json> dispatched()
    {
        const auto order = f().acceptedOrder("cus-0004", {{m_articles[0], 10}, {m_articles[1], 6}});
        // A pair of nulls reports failure, because QVERIFY returns without a value and cannot be
        // used in a function that returns one. Callers check both halves.
        if (!order.is_object()) return {};
        const auto lines = Json::array({SaleBookFixture::voucherLine(m_articles[0], 4, order, 0)});
        const auto saved = f().post(f().newVoucher(SaleBookFixture::form("cus-0004", lines)), f().owner());
        if (saved.status != 200) return {};
        // The order is read again after the voucher, so that its version and line quantities are
        // those an edit has to start from.
        return {f().order(stringAt(order, "id")), saved.json["voucher"]};
    }

    // The order saved again with `lines`, each {productId, quantity} with the stored line's id when `ids`.
    HttpAnswer edit(const Json& order, const std::vector<std::pair<std::string, double>>& lines, bool ids = true,
                    const char* status = "Accepted")
    {
        Json items = Json::array();
        for (const auto& [productId, quantity] : lines) {
            auto item = SaleBookFixture::orderLine(productId, quantity);
            // An article the order does not have yet gets no id even when `ids` is set, so the
            // service has to give the new line one.
            if (const auto stored = lineOf(order, productId); ids && stored.is_object()) item["id"] = stored["id"];
            items.push_back(std::move(item));
        }
        // `order` must be the latest stored state, since its version goes out as the expected one.
        // The status sent is only what the form asks for: an order with 4 of its 16 dispatched is
        // sent as Accepted and comes back as Partially dispatched.
        const Json body{{"mutationId", f().fresh("mut-edit").toStdString()},
                        {"expectedVersion", order["version"]},
                        {"form",
                         {{"leadId", order["leadId"]}, {"discountBps", 0}, {"overrideStockBlock", true},
                          {"status", status}, {"lines", items}}}};
        return f().send(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(order, "id")), "PUT", body,
                        f().owner());
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<SaleBookFixture>();
        QVERIFY2(f().ready(), qPrintable(f().team().failure()));
        m_articles = f().articles(3);
        // The other methods index the list up to 2 without checking. A failure here keeps QtTest
        // from running any of the tests.
        QCOMPARE(m_articles.size(), std::size_t(3));
    }

    void editKeepsDispatched_data()
    {
        QTest::addColumn<bool>("ids");
        QTest::addColumn<bool>("reordered");
        QTest::newRow("named by id") << true << false;
        QTest::newRow("named by id, reordered") << true << true;
        QTest::newRow("without ids, as the composer sends them") << false << false;
    }
    // Takes one order through a full cycle: edit while partly dispatched, delete the voucher,
    // dispatch everything, raise a line, delete that voucher too. Totals are checked after each
    // step, so a quantity lost in one step shows there and not later.
    void editKeepsDispatched()
    {
        QFETCH(bool, ids);
        QFETCH(bool, reordered);
        const auto& a = m_articles[0];
        const auto& b = m_articles[1];
        const auto& c = m_articles[2];
        const auto [order, voucher] = dispatched();
        QVERIFY(order.is_object() && voucher.is_object());
        QCOMPARE(stringAt(order, "status"), std::string("Partially dispatched"));
        // The ids are noted before the edit, because in the row without ids the service must find
        // the same lines by article alone.
        const auto idA = stringAt(lineOf(order, a), "id");
        const auto idB = stringAt(lineOf(order, b), "id");

        // The second line raised and a third added: the first keeps its 4 dispatched.
        std::vector<std::pair<std::string, double>> lines{{a, 10}, {b, 8}, {c, 3}};
        // With the second article first, a service that matched lines by position would hand the 4
        // dispatched to the wrong line.
        if (reordered) std::swap(lines[0], lines[1]);
        const auto saved = edit(order, lines, ids);
        QVERIFY2(saved.status == 200, saved.body.constData());
        // The answer to the save and a fresh read must agree, so an answer that differs from what
        // was stored is caught.
        for (const auto& stored : {saved.json, f().order(stringAt(order, "id"))}) {
            QCOMPARE(stringAt(lineOf(stored, a), "id"), idA);
            QCOMPARE(numberAt(lineOf(stored, a), "dispatchedQty"), 4.0);
            QCOMPARE(numberAt(lineOf(stored, a), "pendingQty"), 6.0);
            QCOMPARE(stringAt(lineOf(stored, b), "id"), idB);
            QCOMPARE(numberAt(lineOf(stored, b), "dispatchedQty"), 0.0);
            QCOMPARE(numberAt(lineOf(stored, b), "pendingQty"), 8.0);
            const auto idC = stringAt(lineOf(stored, c), "id");
            QVERIFY(!idC.empty() && idC != idA && idC != idB);
            QCOMPARE(numberAt(lineOf(stored, c), "pendingQty"), 3.0);
            QCOMPARE(numberAt(stored, "totalDispatchedQty"), 4.0);
            // 6 left of the first article, 8 of the second and 3 of the third.
            QCOMPARE(numberAt(stored, "totalPendingQty"), 17.0);
            QCOMPARE(stringAt(stored, "status"), std::string("Partially dispatched"));
        }

        // The voucher, deleted, puts its 4 back on the very line it took them from.
        QCOMPARE(f().remove(stringAt(voucher, "id"), voucher.value("version", std::int64_t(1)), f().owner()).status, 200);
        // `after` is read again following each voucher change, since the next edit sends its
        // version and the next voucher its line ids.
        auto after = f().order(stringAt(order, "id"));
        QCOMPARE(numberAt(lineOf(after, a), "dispatchedQty"), 0.0);
        QCOMPARE(numberAt(lineOf(after, a), "pendingQty"), 10.0);
        QCOMPARE(stringAt(after, "status"), std::string("Accepted"));

        // Everything dispatched: fulfilled; raised again by an edit, partly dispatched once more.
        Json pulled = Json::array();
        // Each line names the order and the exact order line it draws from, with the full
        // quantity, so 10 + 8 + 3 = 21 leave nothing pending.
        for (const auto& [productId, quantity] : std::vector<std::pair<std::string, double>>{{a, 10}, {b, 8}, {c, 3}}) {
            auto line = SaleBookFixture::orderLine(productId, quantity);
            line["sourceOrderId"] = after["id"];
            line["sourceOrderNumber"] = after["number"];
            line["sourceLineId"] = lineOf(after, productId)["id"];
            pulled.push_back(std::move(line));
        }
        const auto full = f().post(f().newVoucher(SaleBookFixture::form("cus-0004", pulled)), f().owner());
        QVERIFY2(full.status == 200, full.body.constData());
        after = f().order(stringAt(order, "id"));
        QCOMPARE(stringAt(after, "status"), std::string("Fulfilled"));
        QCOMPARE(numberAt(after, "totalPendingQty"), 0.0);
        // Only the third article goes up, from 3 to 5: 21 of the 23 are dispatched and 2 are
        // pending, which takes the order out of Fulfilled.
        const auto raised = edit(after, {{a, 10}, {b, 8}, {c, 5}}, ids);
        QVERIFY2(raised.status == 200, raised.body.constData());
        QCOMPARE(stringAt(raised.json, "status"), std::string("Partially dispatched"));
        QCOMPARE(numberAt(lineOf(raised.json, c), "dispatchedQty"), 3.0);
        QCOMPARE(numberAt(lineOf(raised.json, c), "pendingQty"), 2.0);
        QCOMPARE(numberAt(raised.json, "totalDispatchedQty"), 21.0);
        QCOMPARE(numberAt(raised.json, "totalPendingQty"), 2.0);
        // The voucher was made before the order was raised. Deleting it must still find its lines,
        // which works only if the edit kept their ids.
        QCOMPARE(f().remove(stringAt(full.json["voucher"], "id"), full.json["voucher"].value("version", std::int64_t(1)),
                            f().owner())
                     .status,
                 200);
        after = f().order(stringAt(order, "id"));
        QCOMPARE(numberAt(after, "totalDispatchedQty"), 0.0);
        // 10 + 8 + 5: the raised quantity stays, and only the dispatches are undone.
        QCOMPARE(numberAt(after, "totalPendingQty"), 23.0);
        QCOMPARE(stringAt(after, "status"), std::string("Accepted"));
    }

    // Each refusal is a fragment of the message. The removed and lowered cases run with and
    // without ids, since the service must recognise the dispatched line either way.
    void dispatchedLineHeld_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("ids");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("removed") << QStringLiteral("remove") << true
                                 << QStringLiteral("has 4 dispatched already: its line cannot be removed");
        QTest::newRow("removed, without ids") << QStringLiteral("remove") << false
                                              << QStringLiteral("has 4 dispatched already: its line cannot be removed");
        QTest::newRow("lowered") << QStringLiteral("lower") << true
                                 << QStringLiteral("has 4 dispatched already: its quantity cannot go below 4");
        QTest::newRow("lowered, without ids") << QStringLiteral("lower") << false
                                              << QStringLiteral("has 4 dispatched already: its quantity cannot go below 4");
        QTest::newRow("saved as a draft") << QStringLiteral("draft") << true
                                          << QStringLiteral("dispatched already: save it as Accepted");
    }
    // Tries one forbidden edit on a partly dispatched order, then shows that the refusal left both
    // the order and its voucher usable.
    void dispatchedLineHeld()
    {
        QFETCH(QString, change);
        QFETCH(bool, ids);
        QFETCH(QString, refusal);
        const auto& a = m_articles[0];
        const auto& b = m_articles[1];
        const auto [order, voucher] = dispatched();
        QVERIFY(order.is_object() && voucher.is_object());
        // Removing sends only the second article; lowering asks for 3 where 4 are dispatched, one
        // below the limit; the draft keeps both quantities, so only its status can be the reason
        // for the refusal.
        const auto answer = change == u"remove" ? edit(order, {{b, 6}}, ids)
                            : change == u"lower" ? edit(order, {{a, 3}, {b, 6}}, ids)
                                                 : edit(order, {{a, 10}, {b, 6}}, ids, "Draft");
        QCOMPARE(answer.status, 409);
        QVERIFY2(QString::fromStdString(answer.error()).contains(refusal), answer.body.constData());
        // A refusal about a line opens with that line's name. The draft is refused for the order
        // as a whole, so it is checked by its fragment alone.
        if (change != u"draft")
            QVERIFY2(answer.error().starts_with(stringAt(lineOf(order, a), "name")), answer.body.constData());
        // Nothing changed: the order and the voucher's dispatch stand as they were.
        QCOMPARE(f().order(stringAt(order, "id")), order);
        // The version from the voucher's creation is still accepted, so the refused edit did not
        // touch the voucher; its 4 return and all 10 are pending.
        QCOMPARE(f().remove(stringAt(voucher, "id"), voucher.value("version", std::int64_t(1)), f().owner()).status, 200);
        QCOMPARE(numberAt(lineOf(f().order(stringAt(order, "id")), a), "pendingQty"), 10.0);
    }
};

QTEST_GUILESS_MAIN(TestServiceDispatchedOrderEdits)
#include "test_service_dispatched_order_edits.moc"
