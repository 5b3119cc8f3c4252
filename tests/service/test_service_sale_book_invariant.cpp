// Sale book vouchers against the real stand-in, as seeded random sequences of saves, changes
// and deletions with pulled and direct lines for several parties. After every step, whatever
// was refused: each article's stock is its stock before less what the live vouchers hold, and
// each order line's pending quantity is what was ordered less what live vouchers dispatch, never
// below 0, with the order's status following from its lines.
#include "sale_book_fixture.h"

#include <QtTest>

#include <map>
#include <random>

namespace {

// The test's own record of one line of an accepted order. Vouchers refer to it by its index in
// `lines`, so that vector is filled before the first step and must not be reordered or shortened
// afterwards.
struct OrderLineModel
{
    std::string orderId, lineId, productId;
    int ordered = 0;
};

// What the test expects the service to hold for one saved entry. `version` goes out as the
// expected version of the next change or deletion, so it has to keep pace with the service.
struct Voucher
{
    std::string id;
    std::int64_t version = 1;
    std::vector<std::pair<std::string, int>> direct;           // article, quantity
    std::vector<std::pair<std::size_t, int>> pulled;           // order line, quantity
    std::string leadId;
};

const std::vector<std::string> kParties{"cus-0003", "cus-0004", "cus-0005"};

} // namespace

// A model kept beside the service: `live` changes when an answer is 200, and the service is then
// compared with it. The fixture is made once, so the seeds run one after another on the same data.
class TestServiceSaleBookInvariant : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SaleBookFixture> m_fixture;
    std::vector<std::string> m_articles;

    SaleBookFixture& f() { return *m_fixture; }

    // Asks for all the articles in one request and keys the balances by id, so that two readings
    // compare directly. An article whose stock names no balance counts as 0.
    std::map<std::string, double> stock()
    {
        Json ids = m_articles;
        const auto answer = f().send(QStringLiteral("/order-forms/articles"), "POST", Json{{"ids", ids}}, f().owner());
        std::map<std::string, double> out;
        for (const auto& item : answer.json["items"]) out[stringAt(item, "id")] = item["stock"].value("balance", 0.0);
        return out;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<SaleBookFixture>(QStringList{});
        QVERIFY2(f().ready(), qPrintable(f().team().failure()));
        m_articles = f().articles(6);
        QCOMPARE(m_articles.size(), std::size_t(6));
    }

    void liveVouchersHoldStockAndDispatch_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("steps");
        for (const unsigned seed : {11u, 29u, 47u, 83u}) QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 24;
    }
    void liveVouchersHoldStockAndDispatch()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, steps);
        std::mt19937 random(seed);
        // Both ends are included. The engine's numbers for a seed are fixed by the standard but
        // the distribution's are not, so a failing seed is sure to repeat only with the same
        // standard library.
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        // Read before the orders exist, so the checks below also require that accepting an order
        // leaves the balances alone.
        const auto before = stock();

        // Two accepted orders a party, of two or three lines each.
        std::vector<OrderLineModel> lines;
        std::map<std::string, std::string> partyOf;
        for (const auto& party : kParties)
            for (int o = 0; o < 2; ++o) {
                std::vector<std::pair<std::string, double>> wanted;
                const int count = pick(2, 3);
                // Articles are drawn independently, so an order can hold the same article twice.
                // That is why stored lines are later found by line id and not by article.
                for (int l = 0; l < count; ++l) wanted.emplace_back(m_articles[std::size_t(pick(0, 5))], pick(4, 12));
                const auto order = f().acceptedOrder(party, wanted);
                QVERIFY(order.is_object());
                partyOf[stringAt(order, "id")] = party;
                // Pairs the l-th line sent with the l-th line returned, which counts on the order
                // keeping its lines in sequence.
                for (std::size_t l = 0; l < wanted.size(); ++l)
                    lines.push_back({stringAt(order, "id"), stringAt(order["lines"][l], "id"), wanted[l].first,
                                     int(wanted[l].second)});
            }

        std::vector<Voucher> live;
        // Sums within a voucher as well as across vouchers, since one voucher may pull the same
        // order line more than once.
        const auto dispatchedBy = [&](const std::vector<Voucher>& vouchers, std::size_t line) {
            int sum = 0;
            for (const auto& v : vouchers)
                for (const auto& [l, q] : v.pulled) sum += l == line ? q : 0;
            return sum;
        };
        // A voucher for a party, its pulled lines within what `others` leave pending.
        const auto compose = [&](const std::string& party, const std::vector<Voucher>& others) {
            Voucher v;
            v.leadId = party;
            const int count = pick(1, 4);
            for (int i = 0; i < count; ++i) {
                const auto line = std::size_t(pick(0, int(lines.size()) - 1));
                // A drawn line of another party becomes a direct one, as does one in three of the
                // party's own.
                if (partyOf[lines[line].orderId] == party && pick(0, 2) > 0) {
                    // Lines already drawn for `v` count too: 10 ordered, 4 held by others and 3
                    // earlier in `v` leave 3.
                    int left = lines[line].ordered - dispatchedBy(others, line) - dispatchedBy({v}, line);
                    // Now and then one above what is left: refused, applying nothing.
                    if (pick(0, 9) == 0) left += 2;
                    // With 3 left and the limit raised to 5, a draw of 1 to 3 still fits and 4 or
                    // 5 is too much. A used-up line adds nothing unless its limit was raised.
                    if (left > 0) v.pulled.emplace_back(line, pick(1, left));
                } else {
                    v.direct.emplace_back(m_articles[std::size_t(pick(0, 5))], pick(1, 6));
                }
            }
            // Draws that all met used-up lines would leave no line at all, and an empty entry is
            // answered with 400, which the steps do not accept.
            if (v.direct.empty() && v.pulled.empty()) v.direct.emplace_back(m_articles[0], 1);
            return v;
        };
        const auto formOf = [&](const Voucher& v) {
            Json items = Json::array();
            for (const auto& [article, q] : v.direct) items.push_back(SaleBookFixture::voucherLine(article, q));
            for (const auto& [line, q] : v.pulled) {
                auto item = SaleBookFixture::voucherLine(lines[line].productId, q);
                item["sourceOrderId"] = lines[line].orderId;
                item["sourceLineId"] = lines[line].lineId;
                items.push_back(item);
            }
            // One form in four goes out without the confirmation that a remainder stays pending,
            // so a partial pull can also be refused with 409.
            return SaleBookFixture::form(v.leadId, items, pick(0, 3) > 0);
        };

        for (int step = 0; step < steps; ++step) {
            // Of six equal chances three save, two change and one deletes; with nothing live,
            // saving is the one step possible.
            const int action = live.empty() ? 0 : pick(0, 5);
            if (action <= 2) {
                auto v = compose(kParties[std::size_t(pick(0, 2))], live);
                const auto body = f().newVoucher(formOf(v));
                const auto answer = f().post(body, f().owner());
                QVERIFY2(answer.status == 200 || answer.status == 409, answer.body.constData());
                // A refused voucher never enters `live`, so the checks after the step fail if the
                // refusal left anything behind.
                if (answer.status == 200) {
                    v.id = stringAt(answer.json["voucher"], "id");
                    live.push_back(v);
                }
            } else if (action <= 4) {
                const auto at = std::size_t(pick(0, int(live.size()) - 1));
                // The voucher being changed is left out, because its old dispatches are given back
                // first: if it holds 6 of 10 and nobody else pulls, the new form may again take
                // 10.
                std::vector<Voucher> others = live;
                others.erase(others.begin() + std::ptrdiff_t(at));
                auto v = compose(pick(0, 3) == 0 ? kParties[std::size_t(pick(0, 2))] : live[at].leadId, others);
                v.id = live[at].id;
                v.version = live[at].version;
                const Json body{{"mutationId", f().fresh("mut").toStdString()}, {"expectedVersion", v.version}, {"form", formOf(v)}};
                const auto answer = f().put(v.id, body, f().owner());
                QVERIFY2(answer.status == 200 || answer.status == 409, answer.body.constData());
                if (answer.status == 200) {
                    // Must match the service's own count, or the next change or deletion of this
                    // voucher would go out with a stale version.
                    v.version += 1;
                    live[at] = v;
                }
            } else {
                const auto at = std::size_t(pick(0, int(live.size()) - 1));
                QCOMPARE(f().remove(live[at].id, live[at].version, f().owner()).status, 200);
                live.erase(live.begin() + std::ptrdiff_t(at));
            }

            // Stock now = stock before less what live vouchers hold.
            std::map<std::string, double> held;
            for (const auto& v : live) {
                for (const auto& [article, q] : v.direct) held[article] += q;
                for (const auto& [line, q] : v.pulled) held[lines[line].productId] += q;
            }
            const auto now = stock();
            // qFuzzyCompare is relative and of no use against 0, so 1 is added to both sides: an
            // emptied article compares 1 with 1.
            for (const auto& article : m_articles)
                QVERIFY2(qFuzzyCompare(1.0 + now.at(article), 1.0 + before.at(article) - held[article]),
                         qPrintable(QStringLiteral("step %1, %2").arg(step).arg(QString::fromStdString(article))));
            // Pending = ordered − dispatched ≥ 0, the status following from the lines.
            std::map<std::string, Json> orders;
            // The map is new in each step, so an order is fetched once a step however many lines
            // it has, and never reused from an earlier step.
            for (const auto& line : lines)
                if (!orders.count(line.orderId)) orders[line.orderId] = f().order(line.orderId);
            for (std::size_t l = 0; l < lines.size(); ++l) {
                const auto& order = orders[lines[l].orderId];
                Json stored;
                for (const auto& candidate : order["lines"])
                    if (stringAt(candidate, "id") == lines[l].lineId) stored = candidate;
                const int dispatched = dispatchedBy(live, l);
                QCOMPARE(stored["dispatchedQty"].get<double>(), double(dispatched));
                QCOMPARE(stored["pendingQty"].get<double>(), double(lines[l].ordered - dispatched));
                QVERIFY(stored["pendingQty"].get<double>() >= 0);
            }
            for (const auto& [id, order] : orders) {
                // Pending 0 and 3 with dispatched 5 and 0 gives all = false and any = true, hence
                // "Partially dispatched".
                bool all = true, any = false;
                for (const auto& line : order["lines"]) {
                    all = all && line["pendingQty"].get<double>() == 0;
                    any = any || line["dispatchedQty"].get<double>() > 0;
                }
                const auto expected = all ? "Fulfilled" : any ? "Partially dispatched" : "Accepted";
                QCOMPARE(stringAt(order, "status"), std::string(expected));
            }
        }
        // Deleting what is left gives every article its stock back.
        for (const auto& v : live) QCOMPARE(f().remove(v.id, v.version, f().owner()).status, 200);
        // The next seed takes its own baseline from the same service, and this exact comparison
        // shows that nothing was carried over.
        QCOMPARE(stock(), before);
    }
};

QTEST_GUILESS_MAIN(TestServiceSaleBookInvariant)
#include "test_service_sale_book_invariant.moc"
