// The stand-in's sale book over real HTTP on loopback: who may use each route, the save's
// refusals, the pending-remainder refusal, numbering, replays and conflicts, the list's filters
// and pages, what a caller without rates is told, the discount cap and the rate override, the
// party's pending orders and the simulated Tally books with their refresh.
#include "sale_book_fixture.h"

#include <QtTest>

#include <set>

namespace {

// A missing field or one that is not a number gives -1, so a comparison fails with both values
// printed instead of an exception ending the test.
std::int64_t integerAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<std::int64_t>() : -1;
}

// Joins the parts as they are, without any encoding, so `id` has to be fit for a URL already.
QString path(const char* prefix, const std::string& id, const char* suffix = "")
{
    return QLatin1String(prefix) + QString::fromStdString(id) + QLatin1String(suffix);
}

} // namespace

// One service and one set of teammates serve all the tests, and Qt Test runs the slots in the
// order they are declared. Entries saved by one test are still there for the next, so most checks
// are made against a stock or a number read just before, or against a reference of the test's own.
class TestServiceSaleBooks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SaleBookFixture> m_fixture;
    std::vector<std::string> m_articles;
    // Cookies of teammates who differ in their rights. They are filled in initTestCase, and a test
    // picks the one whose missing or extra right it is about.
    QString m_clerk, m_noView, m_noCreate, m_noEdit, m_plainStaff, m_noRates, m_noCustomers, m_unlimited, m_overrider;

    SaleBookFixture& f() { return *m_fixture; }

    // Starts from two rights and writes `grants` over them, so an entry can also take one away:
    // "norates" passes catalogue.rates as false and loses the true set here.
    QString teammate(const char* name, const Json& grants)
    {
        const auto email = QStringLiteral("%1@kesarbagh.example").arg(QLatin1String(name));
        auto all = Json{{"crm.view_other_staff_customers", true}, {"catalogue.rates", true}};
        for (const auto& [key, value] : grants.items()) all[key] = value;
        return f().team().teammate(QString::fromLatin1(name), email, all);
    }

    // A saved voucher of the owner's: one direct line.
    Json savedDirect(const std::string& leadId = "cus-0004", double quantity = 1)
    {
        const auto answer = f().post(f().newVoucher(SaleBookFixture::form(leadId, {SaleBookFixture::voucherLine(m_articles[0], quantity)})),
                                     f().owner());
        return answer.status == 200 ? answer.json["voucher"] : Json();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<SaleBookFixture>();
        QVERIFY2(f().ready(), qPrintable(f().team().failure()));
        m_articles = f().articles(8);
        QCOMPARE(m_articles.size(), std::size_t(8));
        // Deleting and syncing have to be granted, while viewing, creating and changing come with
        // a plain teammate. So the clerk is given the first two, and the teammates below lose one
        // of the others by an explicit false.
        m_clerk = teammate("clerk", Json{{"sale_book.delete", true}, {"sale_book.sync_tally", true}});
        m_noView = teammate("noview", Json{{"sale_book.view", false}});
        m_noCreate = teammate("nocreate", Json{{"sale_book.create", false}});
        m_noEdit = teammate("noedit", Json{{"sale_book.edit", false}});
        m_plainStaff = teammate("plain", Json::object());
        m_noRates = teammate("norates", Json{{"catalogue.rates", false}, {"catalogue.stock", false}});
        m_noCustomers = teammate("nocrm", Json{{"crm.view", false}});
        m_unlimited = teammate("unlimited", Json{{"quotations.discount_unlimited", true}});
        m_overrider = teammate("overrider", Json{{"orders.override_rate", true}});
        // Caught here, since an empty cookie would otherwise show up as puzzling statuses in the
        // tests that use it.
        for (const auto* cookie : {&m_clerk, &m_noView, &m_noCreate, &m_noEdit, &m_plainStaff, &m_noRates, &m_noCustomers,
                                   &m_unlimited, &m_overrider})
            QVERIFY(!cookie->isEmpty());
    }

    // The demo's year of dispatches: pages, every Tally state, and orders that agree with them.
    void demoYear()
    {
        const auto first = f().get(QStringLiteral("/sale-books"), f().owner());
        QCOMPARE(first.status, 200);
        QVERIFY2(integerAt(first.json, "total") >= 100, first.body.constData());
        QCOMPARE(integerAt(first.json, "pageSize"), std::int64_t(25));
        // Follows from the two checks above: with 100 entries or more and 25 to a page, the first
        // page cannot be the last.
        QCOMPARE(first.json["hasMore"], Json(true));
        QVERIFY(first.json["usedBooks"].size() >= 3);
        // The state doubles as the failure message, so a filter that finds nothing is named.
        for (const auto* state : {"staged", "queued", "synced", "needs_attention", "local"})
            QVERIFY2(integerAt(f().get(QStringLiteral("/sale-books?syncStatus=") + QLatin1String(state), f().owner()).json,
                               "total") > 0,
                     state);
        const auto pulled = f().get(QStringLiteral("/sale-books?mode=from_sale_order"), f().owner());
        // An exact count, so this has to run before ratesPruned, which leaves another entry pulled
        // from an order behind.
        QCOMPARE(integerAt(pulled.json, "total"), std::int64_t(2));
        std::set<std::string> statuses;
        for (const auto& item : pulled.json["items"]) {
            // List items carry no lines, so each entry is fetched whole to learn which order its
            // first line came from.
            const auto voucher = f().get(path("/sale-books/", stringAt(item, "id")), f().owner()).json["voucher"];
            const auto order = f().order(stringAt(voucher["lines"][0], "sourceOrderId"));
            statuses.insert(stringAt(order, "status"));
            for (const auto& ordered : order["lines"]) {
                QCOMPARE(ordered["pendingQty"].get<double>(), ordered["quantity"].get<double>() - ordered["dispatchedQty"].get<double>());
                if (stringAt(order, "status") == "Fulfilled") QCOMPARE(ordered["pendingQty"].get<double>(), 0.0);
            }
        }
        // Two entries and two statuses: one of the orders must be finished and the other still
        // partly open.
        QCOMPARE(statuses, (std::set<std::string>{"Fulfilled", "Partially dispatched"}));
        // The accepted orders are left to pull from.
        QVERIFY(integerAt(f().get(QStringLiteral("/order-forms?q=&page=0&status=Accepted"), f().owner()).json, "total") > 0);
    }

    // The service refuses whatever the client would have hidden.
    void rightsOfEveryRoute_data()
    {
        // `who` is a name that the test turns into a cookie, and `{id}` in a route stands for the
        // entry the row saves for itself.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::newRow("list without view") << "noView" << QByteArray("GET") << QStringLiteral("/sale-books");
        QTest::newRow("one without view") << "noView" << QByteArray("GET") << QStringLiteral("/sale-books/{id}");
        QTest::newRow("number without view") << "noView" << QByteArray("GET") << QStringLiteral("/sale-books/next-number");
        QTest::newRow("books without view") << "noView" << QByteArray("GET") << QStringLiteral("/sale-books/tally-books");
        QTest::newRow("refresh without view") << "noView" << QByteArray("POST") << QStringLiteral("/sale-books/tally-books/refresh");
        QTest::newRow("pending without view") << "noView" << QByteArray("GET")
                                              << QStringLiteral("/sale-books/party-pending-orders/cus-0004");
        QTest::newRow("save without create") << "noCreate" << QByteArray("POST") << QStringLiteral("/sale-books");
        QTest::newRow("change without edit") << "noEdit" << QByteArray("PUT") << QStringLiteral("/sale-books/{id}");
        // The version is sent along because a deletion without one is answered with 400; this way
        // the missing right is what gets refused.
        QTest::newRow("delete without delete") << "plain" << QByteArray("DELETE")
                                               << QStringLiteral("/sale-books/{id}?expectedVersion=1");
        QTest::newRow("sync without sync_tally") << "plain" << QByteArray("POST") << QStringLiteral("/sale-books/{id}/sync-tally");
    }
    void rightsOfEveryRoute()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        // Saved by the owner for all rows, also those whose route names no entry, because the
        // check at the end reads it back.
        const auto voucher = savedDirect();
        QVERIFY(voucher.is_object());
        const auto id = stringAt(voucher, "id");
        // A name that matches nothing falls through to the plain teammate, so a new value of `who`
        // needs its own branch here.
        const QString cookie = who == u"noView" ? m_noView : who == u"noCreate" ? m_noCreate : who == u"noEdit" ? m_noEdit
                                                                                                               : m_plainStaff;
        Json body = Json::object();
        // Saves and changes get a complete, valid body, so that a refusal cannot come from the
        // form. The other POST routes go out with an empty object.
        if (method == "POST" && route == u"/sale-books") body = f().newVoucher(SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 1)}));
        if (method == "PUT")
            body = Json{{"mutationId", f().fresh("mut").toStdString()}, {"expectedVersion", 1},
                        {"form", SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 2)})}};
        const auto answer = f().send(QString(route).replace(QStringLiteral("{id}"), QString::fromStdString(id)), method,
                                     method == "GET" || method == "DELETE" ? Json() : body, cookie);
        QVERIFY2(answer.status == 403, answer.body.constData());
        // Nothing of the voucher moved.
        const auto after = f().get(path("/sale-books/", id), f().owner());
        // A change that got through would have raised the version to 2, as replaysAndConflicts
        // shows.
        QCOMPARE(integerAt(after.json["voucher"], "version"), std::int64_t(1));
        QCOMPARE(stringAt(after.json["voucher"]["tallySync"], "status"), std::string("staged"));
    }

    // A party the caller may not see is a missing one, on every route that names it.
    void hiddenPartyIsMissing()
    {
        const auto voucher = savedDirect();
        const auto id = stringAt(voucher, "id");
        QCOMPARE(f().get(path("/sale-books/", id), m_noCustomers).status, 404);
        QCOMPARE(f().get(QStringLiteral("/sale-books/party-pending-orders/cus-0004"), m_noCustomers).status, 404);
        const auto refused = f().post(f().newVoucher(SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 1)})),
                                      m_noCustomers);
        // Here the party is named in the body and not in the route, so the answer is 400 instead
        // of 404. Its text is the one an unknown id gets in validationTexts, so the caller cannot
        // tell a hidden party from a missing one.
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.error(), std::string("The chosen customer / Tally party no longer exists."));
        QCOMPARE(f().remove(id, 1, m_noCustomers).status, 403); // no delete right comes before
        // Asks for 100 entries because that is the largest page the route takes; 101 is refused in
        // listFiltersAndPages.
        const auto listed = f().get(QStringLiteral("/sale-books?pageSize=100"), m_noCustomers);
        QCOMPARE(listed.status, 200);
        for (const auto& item : listed.json["items"]) QVERIFY(stringAt(item, "id") != id);
    }

    void validationTexts_data()
    {
        // `change` names the one thing spoilt in an otherwise good save. `{number}` and `{name}`
        // in the texts are filled in from the order that the row creates for itself.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("no party") << "noParty" << 400 << "Choose a customer / Tally party first.";
        QTest::newRow("no book") << "noBook" << 400 << "Choose a Tally Sale Book first.";
        QTest::newRow("no lines") << "noLines" << 400 << "Add at least one item to this Sale Book entry.";
        QTest::newRow("zero quantity") << "zero" << 400 << "Enter a quantity above 0 and up to 1,000,000 on line 1.";
        QTest::newRow("above the bound") << "huge" << 400 << "Enter a quantity above 0 and up to 1,000,000 on line 1.";
        QTest::newRow("301 lines") << "tooMany" << 400
                                   << "A Sale Book entry holds at most 300 lines; this one has 301. Split it into two entries.";
        QTest::newRow("unknown party") << "unknownParty" << 400 << "The chosen customer / Tally party no longer exists.";
        QTest::newRow("another party's order") << "otherParty" << 400 << "Line 1 dispatches Sale Order {number}, which is not an order of this party.";
        // The 409 rows are those where the order's present state stands in the way: too little
        // pending, or the wrong status. The other rows are 400, for a form that does not hold
        // together whatever is pending.
        QTest::newRow("above the pending") << "overPending" << 409 << "Line 1 dispatches 7 of {name}, but only 5 is pending on Sale Order {number}.";
        QTest::newRow("two lines above the pending") << "twoOver" << 409 << "Line 2 dispatches 3 of {name}, but only 2 is pending on Sale Order {number}.";
        QTest::newRow("an order not accepted") << "draft" << 409 << "Sale Order {number} is Draft: only accepted or partly dispatched orders are dispatched.";
        QTest::newRow("gone order line") << "goneLine" << 400 << "Line 1: the line it dispatches is no longer on Sale Order {number}.";
        QTest::newRow("another article") << "otherArticle" << 400 << "Line 1 is not the article of the Sale Order line it dispatches.";
        QTest::newRow("no mutation id") << "noMutation" << 400 << "A save of a Sale Book entry needs its mutationId.";
    }
    void validationTexts()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, text);
        // A fresh order of 5 for each row, which the body below dispatches in full. Nothing would
        // remain pending, so no row can be refused for an unconfirmed remainder.
        const auto order = f().acceptedOrder("cus-0005", {{m_articles[1], 5}});
        QVERIFY(order.is_object());
        const auto before = f().stockOf(m_articles[1]);
        auto body = f().newVoucher(SaleBookFixture::form("cus-0005", {SaleBookFixture::voucherLine(m_articles[1], 5, order)}));
        // `form` and `line` refer into `body`, so the edits below change what is sent. Replacing
        // or growing form["lines"] can leave `line` pointing nowhere, so a row that does so must
        // not use `line` afterwards.
        auto& form = body["form"];
        auto& line = form["lines"][0];
        if (change == u"noParty") form.erase("leadId");
        // A book name made of blanks has to count as no book.
        if (change == u"noBook") form["tallyVoucherType"] = "  ";
        if (change == u"noLines") form["lines"] = Json::array();
        if (change == u"zero") line["quantity"] = 0;
        if (change == u"huge") line["quantity"] = 1000001;
        if (change == u"tooMany") form["lines"] = Json(std::vector<Json>(301, SaleBookFixture::voucherLine(m_articles[2], 1)));
        if (change == u"unknownParty") form["leadId"] = "cus-9999";
        // This party exists, so the refusal must come from the order belonging to cus-0005 and not
        // from the party check.
        if (change == u"otherParty") form["leadId"] = "cus-0006";
        if (change == u"overPending") line["quantity"] = 7;
        if (change == u"twoOver") {
            line["quantity"] = 3;
            form["lines"].push_back(line);
        }
        if (change == u"draft") {
            // The line and its quantity stay right, which leaves the order's status as the reason
            // for the refusal.
            const auto moved = f().send(path("/order-forms/", stringAt(order, "id"), "/status"), "PATCH",
                                        Json{{"status", "Draft"}, {"expectedVersion", 1}}, f().owner());
            QCOMPARE(moved.status, 200);
        }
        if (change == u"goneLine") line["sourceLineId"] = "line-9";
        if (change == u"otherArticle") line["productId"] = m_articles[2];
        if (change == u"noMutation") body.erase("mutationId");
        const auto answer = f().post(body, f().owner());
        QCOMPARE(answer.status, status);
        // Filled in this late because the order's number is known only once the order exists.
        text.replace(QStringLiteral("{number}"), QString::fromStdString(stringAt(order, "number")));
        text.replace(QStringLiteral("{name}"), QString::fromStdString(stringAt(order["lines"][0], "name")));
        QCOMPARE(QString::fromStdString(answer.error()), text);
        // A refusal applies nothing.
        QCOMPARE(f().stockOf(m_articles[1]), before);
        QCOMPARE(integerAt(f().order(stringAt(order, "id"))["lines"][0], "dispatchedQty"), std::int64_t(0));
    }

    // Dispatching part of an order asks to keep the rest pending; the rest fulfils it; deleting
    // puts each step back.
    void remainderAndOrderStatus()
    {
        const auto order = f().acceptedOrder("cus-0003", {{m_articles[3], 10}, {m_articles[4], 4}});
        QVERIFY(order.is_object());
        const auto id = stringAt(order, "id");
        const auto stock3 = f().stockOf(m_articles[3]), stock4 = f().stockOf(m_articles[4]);
        // Takes 6 of the 10 and none of the second line, so 4 and 4 stay pending. The last
        // argument leaves the confirmation out, which is what the service must object to.
        auto partial = f().newVoucher(SaleBookFixture::form("cus-0003", {SaleBookFixture::voucherLine(m_articles[3], 6, order, 0)}, false));
        const auto refused = f().post(partial, f().owner());
        QCOMPARE(refused.status, 409);
        // Compares one phrase without regard to case, so the rest of the message may change
        // freely.
        QVERIFY2(QString::fromStdString(refused.error()).toLower().contains(u"confirm keeping remaining items pending"),
                 refused.body.constData());
        QCOMPARE(f().stockOf(m_articles[3]), stock3);
        QCOMPARE(stringAt(f().order(id), "status"), std::string("Accepted"));

        // Confirmed, with a new mutation id as the composer sends it.
        partial["mutationId"] = f().fresh("mut").toStdString();
        // The rest of the body, the entry's own id included, goes out again as it was. The refused
        // attempt must not have used that id up, since a second entry under a taken id gets 409.
        partial["form"]["confirmPendingRemainder"] = true;
        const auto first = f().post(partial, f().owner());
        QCOMPARE(first.status, 200);
        QCOMPARE(stringAt(first.json["voucher"], "mode"), std::string("from_sale_order"));
        QCOMPARE(first.json["voucher"]["linkedOrderNumbers"], Json::array({order["number"]}));
        auto now = f().order(id);
        QCOMPARE(stringAt(now, "status"), std::string("Partially dispatched"));
        QCOMPARE(now["lines"][0]["pendingQty"], Json(4));
        QCOMPARE(f().stockOf(m_articles[3]), stock3 - 6);
        // A dispatch counts as a change of the order itself, so whoever holds the order's earlier
        // version is out of date after it.
        QCOMPARE(integerAt(now, "version"), integerAt(order, "version") + 1);

        // The party's pending orders show what is left.
        const auto pending = f().get(QStringLiteral("/sale-books/party-pending-orders/cus-0003"), f().owner());
        QCOMPARE(pending.status, 200);
        Json open;
        for (const auto& o : pending.json["openOrders"])
            if (stringAt(o, "id") == id) open = o;
        // `open` stays null when the order is not in the list, so this fails before the fields are
        // read.
        QVERIFY(open.is_object());
        // 4 left of the first line and the untouched 4 of the second.
        QCOMPARE(open["totalPendingQty"], Json(8));
        QCOMPARE(open["lines"][0]["pendingQty"], Json(4));
        QCOMPARE(open["lines"][0]["orderedQty"], Json(10));
        QVERIFY(open["lines"][0].contains("ratePaise") && open["lines"][0].contains("taxBps"));
        const double available = open["lines"][0]["availableStock"].get<double>();
        // The suggestion is the pending quantity held between 0 and the stock: with 4 pending, a
        // stock of 9 gives 4, a stock of 3 gives 3 and a negative stock gives 0.
        QCOMPARE(open["lines"][0]["suggestedDispatchQty"].get<double>(), std::clamp(available, 0.0, 4.0));

        // The rest, needing no confirmation, fulfils it.
        const auto rest = f().post(f().newVoucher(SaleBookFixture::form("cus-0003", {SaleBookFixture::voucherLine(m_articles[3], 4, order, 0),
                                                                           SaleBookFixture::voucherLine(m_articles[4], 4, order, 1)},
                                                                false)),
                                   f().owner());
        QCOMPARE(rest.status, 200);
        QCOMPARE(stringAt(f().order(id), "status"), std::string("Fulfilled"));
        QCOMPARE(f().stockOf(m_articles[4]), stock4 - 4);
        const auto gone = f().get(QStringLiteral("/sale-books/party-pending-orders/cus-0003"), f().owner());
        // A fulfilled order has nothing left to pull and has to drop out of the party's list.
        for (const auto& o : gone.json["openOrders"]) QVERIFY(stringAt(o, "id") != id);

        // Deleting puts stock, quantities and status back, step by step.
        QCOMPARE(f().remove(stringAt(rest.json["voucher"], "id"), 1, f().owner()).status, 200);
        QCOMPARE(stringAt(f().order(id), "status"), std::string("Partially dispatched"));
        QCOMPARE(f().stockOf(m_articles[4]), stock4);
        QCOMPARE(f().remove(stringAt(first.json["voucher"], "id"), 1, f().owner()).status, 200);
        now = f().order(id);
        QCOMPARE(stringAt(now, "status"), std::string("Accepted"));
        QCOMPARE(now["lines"][0]["dispatchedQty"], Json(0));
        QCOMPARE(f().stockOf(m_articles[3]), stock3);
        QCOMPARE(f().get(path("/sale-books/", stringAt(first.json["voucher"], "id")), f().owner()).status, 404);
    }

    void numbering()
    {
        const auto next = f().get(QStringLiteral("/sale-books/next-number"), m_clerk);
        QCOMPARE(next.status, 200);
        const auto number = stringAt(next.json, "nextNumber");
        QVERIFY2(number.starts_with("SB-"), next.body.constData());
        const auto numbered = savedDirect();
        // Asking for the next number reserves nothing: the save that follows gets the very number
        // that was told, and the one told after it differs. This holds as long as no other save
        // comes between.
        QCOMPARE(stringAt(numbered, "number"), number);
        QVERIFY(stringAt(f().get(QStringLiteral("/sale-books/next-number"), m_clerk).json, "nextNumber") != number);

        auto typed = f().newVoucher(SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 1)}));
        // A typed number is kept as it stands, without the SB- prefix of the numbers the service
        // gives.
        typed["form"]["number"] = "CASH/77";
        const auto kept = f().post(typed, m_clerk);
        QCOMPARE(kept.status, 200);
        QCOMPARE(stringAt(kept.json["voucher"], "number"), std::string("CASH/77"));
        // A new body and not a repeat of `typed`, so the service cannot take it for a replay and
        // the number is the one thing in conflict.
        auto again = f().newVoucher(SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 1)}));
        again["form"]["number"] = "CASH/77";
        const auto duplicate = f().post(again, m_clerk);
        QCOMPARE(duplicate.status, 409);
        QCOMPARE(duplicate.error(), std::string("Sale Book number CASH/77 is already used by another entry."));
        // A change that keeps its own number is no duplicate.
        const auto change = f().put(stringAt(kept.json["voucher"], "id"),
                                    Json{{"mutationId", f().fresh("mut").toStdString()}, {"expectedVersion", 1},
                                         {"form", kept.json["voucher"]}},
                                    m_clerk);
        // The form sent was the stored voucher whole, so a save has to accept what a read
        // returned, and the search for duplicates has to leave out the entry being changed.
        QCOMPARE(change.status, 200);
        QCOMPARE(stringAt(change.json["voucher"], "number"), std::string("CASH/77"));
    }

    void replaysAndConflicts()
    {
        const auto stock = f().stockOf(m_articles[5]);
        // Kept constant because the replay depends on sending the same mutation id and the same
        // entry id again.
        const auto body = f().newVoucher(SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[5], 3)}));
        const auto first = f().post(body, m_clerk);
        QCOMPARE(first.status, 200);
        const auto repeated = f().post(body, m_clerk);
        QCOMPARE(repeated.status, 200);
        // The replay gets the first answer back and takes no more stock: 3 pieces are gone, not 6.
        QCOMPARE(repeated.json, first.json);
        QCOMPARE(f().stockOf(m_articles[5]), stock - 3);

        auto sameId = body;
        // A new mutation id makes this a new save and no replay, so the entry id that is already
        // taken has to be refused.
        sameId["mutationId"] = f().fresh("mut").toStdString();
        QCOMPARE(f().post(sameId, m_clerk).status, 409);
        QCOMPARE(f().stockOf(m_articles[5]), stock - 3);

        const auto id = stringAt(first.json["voucher"], "id");
        const auto changed = SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[5], 1), SaleBookFixture::voucherLine(m_articles[6], 2)});
        const auto stock6 = f().stockOf(m_articles[6]);
        // A change without a version is a faulty request (400), while one with a version that is
        // not the entry's, 7 against 1, is a conflict (409).
        const auto noVersion = f().put(id, Json{{"mutationId", f().fresh("mut").toStdString()}, {"form", changed}}, m_clerk);
        QCOMPARE(noVersion.status, 400);
        QCOMPARE(noVersion.error(), std::string("Send the Sale Book entry's version (expectedVersion) with the change."));
        QCOMPARE(f().put(id, Json{{"mutationId", f().fresh("mut").toStdString()}, {"expectedVersion", 7}, {"form", changed}}, m_clerk).status,
                 409);
        // Held in a variable so that the same change can be sent twice.
        const Json edit{{"mutationId", f().fresh("mut").toStdString()}, {"expectedVersion", 1}, {"form", changed}};
        const auto edited = f().put(id, edit, m_clerk);
        QCOMPARE(edited.status, 200);
        QCOMPARE(integerAt(edited.json["voucher"], "version"), std::int64_t(2));
        // The entry is at version 2 by now and this body still expects 1. It gets the first answer
        // all the same, so a known mutation id has to be recognised before the versions are
        // compared, or the repeat would end in 409.
        QCOMPARE(f().put(id, edit, m_clerk).json, edited.json);
        // Old effects reverted, new applied, once.
        QCOMPARE(f().stockOf(m_articles[5]), stock - 1);
        QCOMPARE(f().stockOf(m_articles[6]), stock6 - 2);

        // The same rule as for a change: no version is 400, the old version 1 is 409, and the
        // present version 2, here sent in the body, deletes.
        QCOMPARE(f().send(path("/sale-books/", id), "DELETE", nullptr, m_clerk).status, 400);
        QCOMPARE(f().remove(id, 1, m_clerk).status, 409);
        QCOMPARE(f().send(path("/sale-books/", id), "DELETE", Json{{"expectedVersion", 2}}, m_clerk).status, 200);
        QCOMPARE(f().stockOf(m_articles[5]), stock);
        QCOMPARE(f().stockOf(m_articles[6]), stock6);
    }

    void listFiltersAndPages()
    {
        // A reference of its own sets these 27 entries apart from all others, so the counts below
        // can be exact.
        const auto reference = f().fresh("PO-PAGE").toStdString();
        for (int i = 0; i < 27; ++i) {
            auto form = SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 1)});
            form["reference"] = reference;
            form["voucherDate"] = "2026-11-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
            // i = 0, 3, up to 24 makes 9 entries in the counter book and 18 in "Sales". The even
            // values of i, 14 of them, are meant for Tally, and the 13 odd ones stay local.
            form["tallyVoucherType"] = i % 3 == 0 ? "Sales - Counter" : "Sales";
            form["syncToTally"] = i % 2 == 0;
            QCOMPARE(f().post(f().newVoucher(form), f().owner()).status, 200);
        }
        const auto q = QString::fromStdString(reference);
        // The search text is sent in lower case although the reference is not, so the search has
        // to ignore case.
        const auto first = f().get(QStringLiteral("/sale-books?q=%1&page=0").arg(q.toLower()), f().owner());
        QCOMPARE(first.status, 200);
        QCOMPARE(integerAt(first.json, "total"), std::int64_t(27));
        QCOMPARE(first.json["items"].size(), std::size_t(25));
        QCOMPARE(first.json["hasMore"], Json(true));
        // The latest date comes first: the 27th opens page 0 and the 1st closes page 1, which
        // holds the 2 entries left after 25.
        QCOMPARE(stringAt(first.json["items"][0], "voucherDate"), std::string("2026-11-27"));
        QCOMPARE(integerAt(first.json["items"][0], "lineCount"), std::int64_t(1));
        QVERIFY(first.json["items"][0].contains("totalPaise") && first.json["items"][0].contains("totalPieces"));
        // The list gives counts and totals in place of the lines; whoever needs the lines fetches
        // the entry.
        QVERIFY(!first.json["items"][0].contains("lines"));
        const auto second = f().get(QStringLiteral("/sale-books?q=%1&page=1").arg(q), f().owner());
        QCOMPARE(second.json["items"].size(), std::size_t(2));
        QCOMPARE(second.json["hasMore"], Json(false));
        QCOMPARE(stringAt(second.json["items"][1], "voucherDate"), std::string("2026-11-01"));

        // `book` and, in the next request, `tallyVoucherType` both filter by the book's name. The
        // plus signs stand for spaces.
        const auto counter = f().get(QStringLiteral("/sale-books?q=%1&book=Sales+-+Counter").arg(q), f().owner());
        QCOMPARE(integerAt(counter.json, "total"), std::int64_t(9));
        const auto local = f().get(QStringLiteral("/sale-books?q=%1&tallyVoucherType=Sales&syncStatus=local").arg(q), f().owner());
        // Of the 13 local entries those with i = 3, 9, 15 and 21 are in the counter book, which
        // leaves 9.
        QCOMPARE(integerAt(local.json, "total"), std::int64_t(9)); // odd days outside the counter book
        QCOMPARE(integerAt(f().get(QStringLiteral("/sale-books?q=%1&mode=from_sale_order").arg(q), f().owner()).json, "total"),
                 std::int64_t(0));
        // The total counts all that match and not what fits the page, so it is still 27 with 5 to
        // a page.
        QCOMPARE(integerAt(f().get(QStringLiteral("/sale-books?q=%1&mode=direct&pageSize=5").arg(q), f().owner()).json, "total"),
                 std::int64_t(27));
        const auto all = f().get(QStringLiteral("/sale-books"), f().owner());
        // The 14 entries staged above are the least there can be; those of other tests and of the
        // demo add to them, so no exact number is expected.
        QVERIFY(integerAt(all.json, "pendingSyncCount") >= 14);
        QVERIFY(all.json["usedBooks"].size() >= 2);
        // A value that cannot be used is refused and not replaced by a default. 0 and 101 lie just
        // outside the page sizes allowed.
        for (const auto* bad : {"mode=both", "syncStatus=failed", "page=x", "pageSize=0", "pageSize=101"})
            QCOMPARE(f().get(QStringLiteral("/sale-books?") + QLatin1String(bad), f().owner()).status, 400);
    }

    // A teammate without catalogue.rates is told no rate or amount, anywhere.
    void ratesPruned()
    {
        // Pulls 2 of 3, so that 1 stays pending and the order still shows up in the party's list
        // further down.
        const auto order = f().acceptedOrder("cus-0007", {{m_articles[7], 3}});
        const auto saved = f().post(f().newVoucher(SaleBookFixture::form("cus-0007", {SaleBookFixture::voucherLine(m_articles[7], 2, order)})),
                                    m_noRates);
        QCOMPARE(saved.status, 200);
        const auto& voucher = saved.json["voucher"];
        for (const auto* key : {"totalPaise", "subtotalPaise", "taxPaise"}) QVERIFY(!voucher.contains(key));
        for (const auto* key : {"ratePaise", "taxBps", "totalPaise", "grossPaise"}) QVERIFY(!voucher["lines"][0].contains(key));
        // Billed at the order's rate all the same.
        const auto asOwner = f().get(path("/sale-books/", stringAt(voucher, "id")), f().owner()).json["voucher"];
        // Read as the owner, because the answer to the teammate who saved it holds no rate to
        // compare. Hiding the rates must not change what is billed.
        QCOMPARE(asOwner["lines"][0]["ratePaise"], order["lines"][0]["ratePaise"]);
        QCOMPARE(asOwner["lines"][0]["taxBps"], order["lines"][0]["taxBps"]);
        const auto listed = f().get(QStringLiteral("/sale-books?pageSize=100"), m_noRates);
        for (const auto& item : listed.json["items"]) QVERIFY(!item.contains("totalPaise"));
        const auto pending = f().get(QStringLiteral("/sale-books/party-pending-orders/cus-0007"), m_noRates);
        QCOMPARE(pending.status, 200);
        // Without this the loop below could pass by having nothing to look at.
        QVERIFY(!pending.json["openOrders"].empty());
        for (const auto& o : pending.json["openOrders"])
            for (const auto& line : o["lines"]) {
                QVERIFY(!line.contains("ratePaise") && !line.contains("availableStock"));
                // For a caller who may see stock the suggestion is held down to it, as in
                // remainderAndOrderStatus. This teammate gets the full pending quantity, since a
                // lower figure would give away the stock that is kept from them.
                QCOMPARE(line["suggestedDispatchQty"], line["pendingQty"]);
            }
    }

    void discountAndRateRights_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("discountBps");
        QTest::addColumn<int>("rateChange");
        QTest::addColumn<int>("status");
        // Basis points are hundredths of a per cent, so 1000 is the cap of 10 % itself and 1001
        // the smallest step above it.
        QTest::newRow("staff at the cap") << "clerk" << 1000 << 0 << 200;
        QTest::newRow("staff above the cap") << "clerk" << 1001 << 0 << 403;
        QTest::newRow("unlimited above the cap") << "unlimited" << 2500 << 0 << 200;
        QTest::newRow("owner above the cap") << "owner" << 5000 << 0 << 200;
        // 10001 is more than the whole amount. That is a wrong value and not a missing right, so
        // even the owner gets 400 and not 403.
        QTest::newRow("owner above 100 %") << "owner" << 10001 << 0 << 400;
        // Sending a rate is no override as long as it equals the catalogue's.
        QTest::newRow("staff sends the catalogue rate") << "clerk" << 0 << 0 << 200;
        QTest::newRow("staff changes the rate") << "clerk" << 0 << 500 << 403;
        QTest::newRow("override changes the rate") << "overrider" << 0 << 500 << 200;
    }
    void discountAndRateRights()
    {
        QFETCH(QString, who);
        QFETCH(int, discountBps);
        QFETCH(int, rateChange);
        QFETCH(int, status);
        // Any name not listed here is taken for the clerk, so a row for another teammate needs a
        // branch of its own.
        const QString cookie = who == u"owner" ? f().owner() : who == u"unlimited" ? m_unlimited : who == u"overrider" ? m_overrider : m_clerk;
        const auto article = f().send(QStringLiteral("/order-forms/articles"), "POST", Json{{"ids", {m_articles[0]}}}, f().owner());
        // Read from the service and not written down, so that a `rateChange` of 0 means exactly
        // today's catalogue rate.
        const auto rate = article.json["items"][0]["pricePaise"].get<std::int64_t>();
        auto line = SaleBookFixture::voucherLine(m_articles[0], 1);
        line["ratePaise"] = rate + rateChange;
        auto form = SaleBookFixture::form("cus-0004", {line});
        form["discountBps"] = discountBps;
        const auto answer = f().post(f().newVoucher(form), cookie);
        QVERIFY2(answer.status == status, answer.body.constData());
        if (status == 200) {
            // The discount and the rate must be stored as they were sent, not silently lowered to
            // something the caller may use.
            QCOMPARE(integerAt(answer.json["voucher"], "discountBps"), std::int64_t(discountBps));
            QCOMPARE(integerAt(answer.json["voucher"]["lines"][0], "ratePaise"), rate + rateChange);
        }
        // The text is about discounts, so the row refused for its changed rate is left out.
        if (status == 403 && rateChange == 0)
            QCOMPARE(answer.error(), std::string("Owner approval is needed for a discount above 10%."));
    }

    // The studio's order rules hold for the dispatches made against orders too.
    void saveTimeRules()
    {
        // An empty condition matches any save. The rule lowers a discount and does not refuse it:
        // the 800 sent below is stored as 500, even for the owner, whom the 10 % cap does not
        // bind.
        const Json cap{{"key", "sb-cap"}, {"name", "Cap"}, {"trigger", "before_order_save"}, {"condition", Json::object()},
                       {"action", {{"maxDiscountBps", 500}}}, {"enabled", true}};
        QCOMPARE(f().send(QStringLiteral("/quarn/rules"), "POST", cap, f().owner()).status, 200);
        auto form = SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 1)});
        form["discountBps"] = 800;
        const auto capped = f().post(f().newVoucher(form), f().owner());
        QCOMPARE(capped.status, 200);
        QCOMPARE(integerAt(capped.json["voucher"], "discountBps"), std::int64_t(500));
        // Matches on the reference alone, so the save above would not have been stopped by it. The
        // refusal is 422 with the rule's own message.
        const Json block{{"key", "sb-block"}, {"name", "Block"}, {"trigger", "before_order_save"},
                         {"condition", {{"field", "reference"}, {"op", "eq"}, {"value", "HOLD"}}},
                         {"action", {{"block", true}, {"blockMessage", "Held parties are not dispatched."}}}, {"enabled", true}};
        QCOMPARE(f().send(QStringLiteral("/quarn/rules"), "POST", block, f().owner()).status, 200);
        form["reference"] = "HOLD";
        const auto blocked = f().post(f().newVoucher(form), f().owner());
        QCOMPARE(blocked.status, 422);
        QCOMPARE(blocked.error(), std::string("Held parties are not dispatched."));
        // The rules live in the shared service and the cap would go on lowering discounts in
        // whatever runs after this, so both are taken out again.
        for (const auto* key : {"sb-cap", "sb-block"})
            QCOMPARE(f().send(QStringLiteral("/quarn/rules/") + QLatin1String(key), "DELETE", nullptr, f().owner()).status, 200);
    }

    void tallyQueue()
    {
        auto form = SaleBookFixture::form("cus-0004", {SaleBookFixture::voucherLine(m_articles[0], 1)});
        // Keeps the entry out of the queue, so that the sync route below has a local one to stage.
        form["syncToTally"] = false;
        const auto saved = f().post(f().newVoucher(form), m_clerk);
        QCOMPARE(stringAt(saved.json["voucher"]["tallySync"], "status"), std::string("local"));
        const auto route = path("/sale-books/", stringAt(saved.json["voucher"], "id"), "/sync-tally");
        // Staging can also set the book and the godown; the book sent here replaces the one the
        // entry was saved with.
        const auto first = f().send(route, "POST", Json{{"tallyVoucherType", "Sales - Counter"}, {"godownName", "Main Location"}}, m_clerk);
        QCOMPARE(first.status, 200);
        QCOMPARE(stringAt(first.json["voucher"]["tallySync"], "status"), std::string("staged"));
        QCOMPARE(stringAt(first.json["voucher"], "tallyVoucherType"), std::string("Sales - Counter"));
        // Pressing again on a staged entry succeeds but changes nothing, which the unmoved version
        // below shows.
        for (int press = 0; press < 3; ++press) QCOMPARE(f().send(route, "POST", Json::object(), m_clerk).status, 200);
        QCOMPARE(integerAt(f().get(path("/sale-books/", stringAt(saved.json["voucher"], "id")), m_clerk).json["voucher"], "version"),
                 integerAt(first.json["voucher"], "version"));
        // A book that is not text is refused and not converted.
        QCOMPARE(f().send(route, "POST", Json{{"tallyVoucherType", 7}}, m_clerk).status, 400);
    }

    // The simulated company's books; a refresh waits for the bridge, then runs a step of the clock.
    void tallyBooksAndRefresh()
    {
        const auto books = f().get(QStringLiteral("/sale-books/tally-books"), m_clerk);
        QCOMPARE(books.status, 200);
        QVERIFY(books.json["saleBooks"].size() >= 2);
        QCOMPARE(stringAt(books.json["saleBooks"][0], "name"), std::string("Sales"));
        QVERIFY(books.json["saleBooks"][0]["classes"].is_array());
        QVERIFY(!books.json["godowns"].empty() && !books.json["salesLedgers"].empty());
        QVERIFY(!stringAt(books.json, "companyName").empty());
        // The steps below start from a bridge that is offline, so a test placed before this one
        // must not leave it online.
        QCOMPARE(books.json["bridgeReady"], Json(false));

        // Accepted although the bridge is offline: the refresh is kept as waiting and not refused.
        QCOMPARE(f().send(QStringLiteral("/sale-books/tally-books/refresh"), "POST", Json::object(), m_clerk).status, 200);
        const auto waiting = f().get(QStringLiteral("/sale-books/tally-books"), m_clerk);
        QCOMPARE(stringAt(waiting.json["refreshRun"], "status"), std::string("waiting"));
        QCOMPARE(f().send(QStringLiteral("/catalogue/photo-bridge"), "PUT", Json{{"online", true}}, f().owner()).status, 200);
        QCOMPARE(f().get(QStringLiteral("/sale-books/tally-books"), m_clerk).json["bridgeReady"], Json(true));
        // A new refresh runs while the clock stands, and is done a step later.
        QCOMPARE(f().send(QStringLiteral("/sale-books/tally-books/refresh"), "POST", Json::object(), m_clerk).status, 200);
        // Moves the simulated clock by one step, which is what finishes the run; no real time has
        // to pass.
        QCOMPARE(f().send(QStringLiteral("/whatsapp/simulator"), "POST", Json{{"advance", 1}}, f().owner()).status, 200);
        QCOMPARE(stringAt(f().get(QStringLiteral("/sale-books/tally-books"), m_clerk).json["refreshRun"], "status"), std::string("done"));
        QCOMPARE(f().send(QStringLiteral("/sale-books/tally-books/refresh"), "POST", Json::object(), m_clerk).status, 200);
        // No step of the clock follows this refresh, so it can be seen running. The one above was
        // looked at after its step and was done.
        QCOMPARE(stringAt(f().get(QStringLiteral("/sale-books/tally-books"), m_clerk).json["refreshRun"], "status"), std::string("running"));
        // Puts the bridge back offline, as it was found.
        QCOMPARE(f().send(QStringLiteral("/catalogue/photo-bridge"), "PUT", Json{{"online", false}}, f().owner()).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestServiceSaleBooks)
#include "test_service_sale_books.moc"
