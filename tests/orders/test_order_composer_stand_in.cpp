// The order composer's state against the real stand-in service: a new form saved and saved
// again with the service's own sums, a stale save refused, a pending demo order opened and
// accepted by the owner, and a teammate without rates who never sees one.
#include "api/sales_api.h"
#include "orders/composer/order_composer_state.h"
#include "orders/record_values.h"
#include "support/service_answers.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"

#include <QtTest>

#include <map>
#include <set>
#include <memory>

namespace {

// Drives OrderComposerState through a signed-in SalesApi and checks each step on two sides: what
// the composer's form holds, and what the service answers when the order is fetched again.
// initTestCase signs in once and picks one customer and two articles, and the tests share these.
// Nothing is reset between tests, so an order saved by one is still listed in the next.
// compareTotals ties the composer's own arithmetic to the service's, while moneyKeys searches
// whole answers for amounts that a caller without rates must not receive. Each composer is built
// by composerFor and must then be started by the test.
constexpr auto kMateEmail = "neha.kapoor@example.com";
constexpr auto kMatePassword = "Neha-orders-2026";

// Two priced articles that take any quantity (no stock-only block on a save).
std::vector<Json> twoOrderableArticles(SalesApi& api)
{
    std::vector<Json> picked;
    for (const Json& article : itemsOf(answerOf(api, QStringLiteral("/order-forms/lookup?limit=100")))) {
        // A missing price reads as 0, so an article without pricePaise is skipped together with
        // one priced at zero.
        if (article.value("pricePaise", std::int64_t(0)) <= 0) continue;
        // An article that does not state a policy reads as an empty text here and is kept.
        if (article.value("availabilityPolicy", "") == "stock_only") continue;
        picked.push_back(article);
        // The loop can also end with fewer than two, so the caller has to check the size before it
        // uses the articles by index.
        if (picked.size() == 2) break;
    }
    return picked;
}

// Same articles, fetched by a caller without rates.
std::vector<Json> articlesFor(SalesApi& api, const std::vector<Json>& articles)
{
    // An explicit array, because a default Json is null and an empty list of articles would
    // otherwise be sent as null.
    Json ids = Json::array();
    for (const Json& a : articles) ids.push_back(a["id"]);
    // The items come back in the service's order. The teammate test builds its lines from them and
    // later compares line i with m_articles[i], so it relies on that order matching the ids asked
    // for.
    return itemsOf(answerOf(api, QStringLiteral("/order-forms/articles"), QStringLiteral("POST"), Json{{"ids", ids}}));
}

// Gives a null Json when the directory is empty. initTestCase catches that with its is_object
// check, before the id is used in requests.
Json firstCustomer(SalesApi& api)
{
    const auto customers = itemsOf(answerOf(api, QStringLiteral("/customer-directory")));
    return customers.empty() ? Json() : customers.front();
}

// Without an existing record the composer is a new form; with one it opens that order, whether
// whole or a summary. The setup takes the address of api, so api must outlive the composer.
// start() is not called here.
std::unique_ptr<OrderComposerState> composerFor(SalesApi& api, std::optional<Json> existing = std::nullopt)
{
    OrderComposerSetup setup;
    setup.api = &api;
    setup.existing = std::move(existing);
    return std::make_unique<OrderComposerState>(std::move(setup));
}

// Saves without closing; empty when the save went through, else why not.
QString saveStaying(OrderComposerState& state, const QString& status)
{
    OrderSaveOptions stay;
    // The tests read the form after the save and often save it again, so the save must not close
    // the composer.
    stay.closeOnSave = false;
    const auto outcome = settle(state.save(status, stay));
    // Three failures are kept apart: the task never finished, the save was refused, and the save
    // succeeded but left no saved order. The value is read only once ok() has passed.
    if (!outcome.ok()) return QStringLiteral("the save did not end");
    // A refusal that sets no error still gets a text, because callers take an empty string as
    // success.
    if (!*outcome.value) return state.error().value_or(QStringLiteral("refused without a text"));
    // Callers dereference savedOrder right after an empty answer, so its absence has to count as a
    // failure.
    return state.form().savedOrder ? QString() : QStringLiteral("no saved order");
}

// Any key anywhere in a record that carries money or a rate.
QStringList moneyKeys(const Json& value, const QString& at = QString())
{
    // Collects the path of each match, not only a yes or no, so a failing check can print where
    // the amount was. For {"lines":[{"ratePaise":5}]} the result is "lines.[].ratePaise".
    QStringList found;
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            const QString name = QString::fromStdString(key);
            // The key alone decides: an amount that is null or zero is still reported, because its
            // presence already breaks the rule for a caller without rates.
            if (name.contains(QLatin1String("Paise")) || name == QLatin1String("rateOverridden")
                || name == QLatin1String("taxBps")
                || name == QLatin1String("expectedTaxBps"))
                found << at + name;
            // Goes down into the value even when its own key has matched, so nested amounts are
            // listed as well.
            found << moneyKeys(inner, at + name + QLatin1Char('.'));
        }
    } else if (value.is_array()) {
        // Array positions are left out of the path, so two lines with the same key give the same
        // text twice.
        for (const Json& inner : value) found << moneyKeys(inner, at + QStringLiteral("[]."));
    }
    return found;
}

// The order's sums equal the composer's, to the paisa.
void compareTotals(const OrderComposerState& state, const Json& order)
{
    // The check macros return only from this helper, not from the test that called it. Callers
    // therefore look at QTest::currentTestFailed() afterwards and stop there.
    const OrderTotals sums = state.totals();
    // Sums that were refused are not usable figures, so this has to hold before they are compared.
    QVERIFY(!sums.refusal);
    // The default of -1 makes an absent field fail. With 0 as the default, an order lacking
    // discountPaise would pass whenever the composer's discount is 0.
    QCOMPARE(order.value("subtotalPaise", std::int64_t(-1)), sums.grossPaise);
    QCOMPARE(order.value("discountPaise", std::int64_t(-1)), sums.discountPaise);
    QCOMPARE(order.value("taxPaise", std::int64_t(-1)), sums.taxPaise);
    QCOMPARE(order.value("totalPaise", std::int64_t(-1)), sums.totalPaise);
    QCOMPARE(order.value("totalBoxes", std::int64_t(-1)), sums.boxes);
    QCOMPARE(order.value("totalPieces", -1.0), sums.quantity);
    // Must come before the loop: reading past the end of a const Json array is undefined, so the
    // two sizes have to agree first.
    QCOMPARE(order["lines"].size(), state.form().lines.size());
    // The discount belongs to the order but is applied line by line, so the same basis points are
    // handed to each line's calculation.
    const qint64 d = state.discountBps();
    for (std::size_t i = 0; i < state.form().lines.size(); ++i) {
        const Json& saved = order["lines"][i];
        const OrderLineDraft& line = state.form().lines[i];
        // Lines are matched by position, so a service that returned them in another order would
        // fail here even with correct totals.
        QCOMPARE(saved.value("grossPaise", std::int64_t(-1)), line.grossPaise());
        QCOMPARE(saved.value("discountPaise", std::int64_t(-1)), line.discountPaise(d));
        QCOMPARE(saved.value("taxPaise", std::int64_t(-1)), line.taxPaise(d));
        QCOMPARE(saved.value("totalPaise", std::int64_t(-1)), line.totalPaise(d));
    }
}

}  // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first and
// cleanupTestCase last. There is no init() slot, so the demo and its database carry over from one
// test to the next.
class TestOrderComposerStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_demo = std::make_unique<SignedInDemo>();
        // On failure the demo's own text is printed. A failure in initTestCase makes Qt Test skip
        // the tests that depend on it.
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_customer = firstCustomer(m_demo->api());
        // The id is needed later to compare with an order's leadId and to build the address of the
        // customer's history.
        QVERIFY(m_customer.is_object() && m_customer.contains("id"));
        m_articles = twoOrderableArticles(m_demo->api());
        QCOMPARE(m_articles.size(), std::size_t(2));
        // The sums include tax, not only gross and discount.
        QVERIFY(m_articles[0].value("taxBps", 0) > 0 || m_articles[1].value("taxBps", 0) > 0);
    }

    // Ends the demo while m_home still exists. References obtained from m_demo->api() are invalid
    // from here on.
    void cleanupTestCase() { m_demo.reset(); }

    // Saves one new form as version 1, changes it and saves it as version 2, then lets a second
    // composer built from the version 1 answer try to save. The sums are compared after both
    // successful saves, and the order is read again at the end to see that the refusal left it
    // alone.
    void newFormSavesTwiceWithTheSameSumsAndAStaleSaveIsRefused()
    {
        SalesApi& api = m_demo->api();
        auto state = composerFor(api);
        QVERIFY(settle(state->start()).ok());
        // The suggested number can arrive after start() has ended, so the test waits for it before
        // keeping a copy.
        QVERIFY(spinUntil([&] { return !state->form().numberCtrl.isEmpty(); }));
        const QString suggested = state->form().numberCtrl;
        // A save is refused while the form has no customer.
        state->applyCustomer(m_customer);
        ProductLineOptions loose;
        loose.quantity = 7;
        state->formForTests().lines.push_back(OrderLineDraft::fromProduct(m_articles[0], QStringLiteral("unit"), state->form().rateSource, loose));
        ProductLineOptions packed;
        // A packed line is given in boxes and leaves its pieces to be worked out, unlike the loose
        // line above, which gives the pieces directly.
        packed.boxes = 3;
        state->formForTests().lines.push_back(OrderLineDraft::fromProduct(m_articles[1], QStringLiteral("pack"), state->form().rateSource, packed));
        // The same articles billed per box and per dozen.
        ProductLineOptions dozens;
        // 17 is not a whole number of dozens, so billing per dozen has to deal with a fraction: 17
        // / 12 is about 1.42.
        dozens.quantity = 17;
        dozens.size = QStringLiteral("XL");
        state->formForTests().lines.push_back(OrderLineDraft::fromProduct(m_articles[0], QStringLiteral("unit"), state->form().rateSource, dozens));
        state->formForTests().lines.back().rateBasis = QStringLiteral("dozen");
        ProductLineOptions boxes;
        boxes.boxes = 2;
        boxes.size = QStringLiteral("XL");
        state->formForTests().lines.push_back(OrderLineDraft::fromProduct(m_articles[1], QStringLiteral("pack"), state->form().rateSource, boxes));
        state->formForTests().lines.back().rateBasis = QStringLiteral("box");
        // Being entered as packs does not change the line's unit. It still counts pieces, although
        // its rate is now given per box.
        QCOMPARE(state->form().lines.back().unit, QStringLiteral("piece"));
        // Shows that the dozen basis really takes effect. At a rate of 1200 paise, 17 pieces
        // billed singly come to 20400, but billed per dozen to 1700.
        QVERIFY(state->form().lines[2].grossPaise() != 17 * state->form().lines[2].ratePaise);
        // A discount whose per-line rounding differs from rounding the summed gross.
        state->formForTests().discountCtrl = QStringLiteral("3.33");

        QCOMPARE(saveStaying(*state, QStringLiteral("Draft")), QString());
        // A copy, because the next save replaces savedOrder and the stale composer further down
        // needs the record as it was at version 1.
        const Json firstAnswer = *state->form().savedOrder;
        QCOMPARE(state->form().version, qint64(1));
        QVERIFY(state->form().stamp && !state->form().stamp->isEmpty());
        // The service gave the order the number it had suggested, so the field reads the same
        // before and after the save.
        QCOMPARE(state->form().numberCtrl, suggested);
        QCOMPARE(stringAt(firstAnswer, "status"), std::string("Draft"));
        QCOMPARE(stringAt(firstAnswer, "leadId"), stringAt(m_customer, "id"));
        compareTotals(*state, firstAnswer);
        // A failed comparison has only left compareTotals, so without this line the test would
        // carry on and report follow-on failures.
        if (QTest::currentTestFailed()) return;
        // What the service stored, read back on its own, holds the same sums.
        const Json stored = answerOf(api, QStringLiteral("/order-forms/") + state->form().id);
        compareTotals(*state, stored);
        if (QTest::currentTestFailed()) return;
        // The typed 3.33 percent is stored as 333 basis points, a hundredth of a percent each.
        QCOMPARE(stored.value("discountBps", std::int64_t(-1)), 333);

        // Copied before the second save, which replaces both the stamp and the mutation id in the
        // form.
        const QString firstStamp = *state->form().stamp;
        const QString firstMutation = state->form().mutationId;
        // Changes an amount as well as a text, so the second comparison of sums cannot pass on the
        // figures of the first save.
        state->formForTests().lines[0].quantity = 11;
        state->formForTests().notesCtrl = QStringLiteral("Pack the navy ones first.");
        QCOMPARE(saveStaying(*state, QStringLiteral("Draft")), QString());
        QCOMPARE(state->form().version, qint64(2));
        QVERIFY(state->form().stamp && *state->form().stamp != firstStamp);
        // After a successful save the form takes a new mutation id, so the next save counts as a
        // new request and not as a repeat.
        QVERIFY(state->form().mutationId != firstMutation);
        QCOMPARE(stringAt(*state->form().savedOrder, "notes"), std::string("Pack the navy ones first."));
        compareTotals(*state, *state->form().savedOrder);
        if (QTest::currentTestFailed()) return;

        // A second composer still on the first version: the service's own refusal is shown.
        auto stale = composerFor(api, firstAnswer);
        QVERIFY(settle(stale->start()).ok());
        // Starting from a record that has its lines keeps that record's version. The composer does
        // not move on to version 2 by itself, which is what makes it stale.
        QCOMPARE(stale->form().version, qint64(1));
        stale->formForTests().referenceCtrl = QStringLiteral("PO-881");
        QCOMPARE(saveStaying(*stale, QStringLiteral("Draft")),
                 QStringLiteral("This order form was changed by someone else. Reload it before saving again."));
        // The refusal leaves the old version in place, so saving again without a reload would
        // still be sent as version 1.
        QCOMPARE(stale->form().version, qint64(1));
        // The typed reference stays in the form and still counts as unsaved work.
        QVERIFY(stale->differsFromSaved());
        // The refused save changed nothing.
        const Json after = answerOf(api, QStringLiteral("/order-forms/") + state->form().id);
        // Version 2 comes from the second save of the first composer; the refused save must not
        // have raised it.
        QCOMPARE(after.value("version", std::int64_t(-1)), 2);
        QCOMPARE(stringAt(after, "reference"), std::string());
    }

    // Every demo order reads back into the composer with the sums the service gives it.
    void everyDemoOrderReadsBackWithItsOwnSums()
    {
        SalesApi& api = m_demo->api();
        const auto listed = itemsOf(answerOf(api, QStringLiteral("/order-forms")));
        QVERIFY(listed.size() >= 10);
        std::set<std::string> statuses;
        for (const Json& summary : listed) {
            const QString orderId = QString::fromStdString(stringAt(summary, "id"));
            // The listing is used only for the ids. The whole record is fetched for each, because
            // the composer and compareTotals need the lines.
            const Json full = answerOf(api, QStringLiteral("/order-forms/") + orderId);
            QVERIFY2(full["lines"].is_array() && !full["lines"].empty(), qPrintable(orderId));
            statuses.insert(stringAt(full, "status"));
            QVERIFY2(full.contains("stamp") && full.contains("version"), qPrintable(orderId));
            auto state = composerFor(api, full);
            QVERIFY(settle(state->start()).ok());
            QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
            QCOMPARE(state->form().lines.size(), full["lines"].size());
            QCOMPARE(state->form().version, full.value("version", std::int64_t(-1)));
            QCOMPARE(state->form().stamp.value_or(QString()).toStdString(), stringAt(full, "stamp"));
            // Opening an order must not look like an edit, so each value has to survive the way
            // from record to form unchanged.
            QCOMPARE(state->differsFromSaved(), false);
            compareTotals(*state, full);
            if (QTest::currentTestFailed()) return;
            // The flag must be true for Accepted and false for the other statuses, including
            // orders already dispatched in part or in full.
            QCOMPARE(full.value("stockReserved", false), stringAt(full, "status") == "Accepted");
        }
        // Compared as a whole set, so a demo that loses a status fails and so does one that gains
        // an unlisted status.
        QCOMPARE(statuses, (std::set<std::string>{"Accepted", "Draft", "Pending approval", "Partially dispatched", "Fulfilled",
                                                  "Rejected", "Cancelled"}));
    }

    // Opens a pending order from its list summary, waits for the composer to load the rest, then
    // accepts it. The reserved stock of each article is noted beforehand, so the increase can be
    // checked afterwards.
    void pendingDemoOrderOpensAndTheOwnerAcceptsItReservingStock()
    {
        SalesApi& api = m_demo->api();
        const auto pending = itemsOf(answerOf(api, QStringLiteral("/order-forms?pendingOnly=true")));
        QVERIFY(!pending.empty());
        const Json summary = pending.front();
        // The missing lines are what make the composer load the whole record, so the test would
        // show nothing about loading without this.
        QVERIFY(!summary.contains("lines"));
        const QString orderId = QString::fromStdString(stringAt(summary, "id"));
        const Json full = answerOf(api, QStringLiteral("/order-forms/") + orderId);
        QVERIFY(full["lines"].is_array() && !full["lines"].empty());

        auto state = composerFor(api, summary);
        QVERIFY(settle(state->start()).ok());
        // A summary has no lines: the full record loads, then the articles' figures.
        QVERIFY(spinUntil([&] { return !state->busy() && state->form().lines.size() == full["lines"].size(); }));
        // all_of is true for an empty list. The wait above rules that out, since it needs as many
        // lines as the full record, which has at least one. The figures must be there before they
        // are dereferenced below.
        QVERIFY(spinUntil([&] {
            return std::all_of(state->form().lines.begin(), state->form().lines.end(),
                               [](const OrderLineDraft& l) { return l.reservedQty.has_value(); });
        }));
        QVERIFY(!state->error());
        QCOMPARE(state->form().version, full.value("version", std::int64_t(-1)));
        QCOMPARE(state->form().stamp.value_or(QString()).toStdString(), stringAt(full, "stamp"));
        QCOMPARE(state->form().numberCtrl.toStdString(), stringAt(full, "number"));
        QVERIFY(state->form().customer);
        QCOMPARE(stringAt(*state->form().customer, "id"), stringAt(full, "leadId"));
        QCOMPARE(state->discountBps(), full.value("discountBps", std::int64_t(-1)));
        QVERIFY(state->editable());
        QVERIFY(state->canApprove());
        for (std::size_t i = 0; i < state->form().lines.size(); ++i) {
            QCOMPARE(state->form().lines[i].productId.toStdString(), stringAt(full["lines"][i], "productId"));
            QCOMPARE(state->form().lines[i].effectiveQuantity(), full["lines"][i].value("quantity", -1.0));
            QVERIFY(!state->form().lines[i].rateHidden);
        }
        compareTotals(*state, full);
        if (QTest::currentTestFailed()) return;

        // An article may stand on several lines. The held figure belongs to the article and is
        // simply set, while the quantities are added up: with 10 held and lines of 5 and 3, the
        // figure after acceptance must be 18.
        std::map<QString, double> heldBefore, asked;
        for (const OrderLineDraft& line : state->form().lines) {
            heldBefore[line.productId] = *line.reservedQty;
            asked[line.productId] += line.effectiveQuantity();
        }
        // The owner may pass a stock-only block; demo pending orders may ask past it.
        state->formForTests().overrideStockBlock = true;
        // ok() only says that the task ended. Whether the service accepted the decision is seen
        // from error() and the saved order.
        QVERIFY(settle(state->decision(QStringLiteral("accept"))).ok());
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        QVERIFY(state->form().savedOrder);
        QCOMPARE(stringAt(*state->form().savedOrder, "status"), std::string("Accepted"));
        QCOMPARE(state->form().savedOrder->value("stockReserved", false), true);
        QCOMPARE(state->form().version, full.value("version", std::int64_t(0)) + 1);
        QVERIFY(state->form().stamp.value_or(QString()).toStdString() != stringAt(full, "stamp"));
        // The fresh article figures hold this order's quantities as reserved.
        QVERIFY(spinUntil([&] {
            // The figures are doubles, so they are compared within a small tolerance instead of
            // exactly.
            return std::all_of(state->form().lines.begin(), state->form().lines.end(), [&](const OrderLineDraft& l) {
                return l.reservedQty && qAbs(*l.reservedQty - heldBefore[l.productId] - asked[l.productId]) < 1e-6;
            });
        }));
        // Decided already: a second decision gets the service's text.
        QVERIFY(settle(state->decision(QStringLiteral("accept"))).ok());
        QCOMPARE(state->error().value_or(QString()),
                 QStringLiteral("This order form is not waiting for approval; it is Accepted."));
    }

    // Creates a teammate who may see and create orders but not rates, then follows one order
    // through save, read, list, history and reopening. Each answer is searched with moneyKeys, and
    // at the end the owner checks that the service put in the rates by itself.
    void teammateWithoutRatesNeverGetsARate()
    {
        SalesApi& owner = m_demo->api();
        const Json member{{"name", "Neha Kapoor"}, {"email", kMateEmail}, {"password", kMatePassword}};
        QVERIFY(settle(owner.call(QStringLiteral("/team"), QStringLiteral("POST"), member)).ok());
        const Json grants{{"catalogue.rates", false}, {"orders.view", true}, {"orders.create", true}, {"crm.view", true}};
        // The grants are written before the teammate signs in, so the session starts without
        // rates. The values are bound by number: the email is ?1 although ?2 comes first in the
        // statement.
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kMateEmail), QString::fromStdString(grants.dump())}));

        SalesApi* signedInMate =
            m_demo->signInAs(QString::fromLatin1(kMateEmail), QString::fromLatin1(kMatePassword), true);
        // signInAs gives a pointer that may be null, so it is checked before the reference is
        // taken.
        QVERIFY2(signedInMate, qPrintable(m_demo->failure()));
        SalesApi& mate = *signedInMate;

        const auto articles = articlesFor(mate, m_articles);
        QCOMPARE(articles.size(), std::size_t(2));
        for (const Json& article : articles) QVERIFY2(moneyKeys(article).isEmpty(), qPrintable(moneyKeys(article).join(',')));

        {
            auto state = composerFor(mate);
            // Known from the grants even before start() has run.
            QVERIFY(!state->showRates());
            QVERIFY(settle(state->start()).ok());
            state->applyCustomer(m_customer);
            ProductLineOptions loose;
            loose.quantity = 4;
            for (const Json& article : articles)
                state->formForTests().lines.push_back(OrderLineDraft::fromProduct(article, QStringLiteral("unit"), state->form().rateSource, loose));
            // The article records carry no price for this caller, and the lines built from them
            // must say so instead of showing a rate of zero.
            for (const OrderLineDraft& line : state->form().lines) QVERIFY(line.rateHidden);
            QCOMPARE(saveStaying(*state, QStringLiteral("Pending approval")), QString());
            QCOMPARE(stringAt(*state->form().savedOrder, "status"), std::string("Pending approval"));
            QCOMPARE(state->form().savedOrder->value("ratesHidden", false), true);
            QVERIFY2(moneyKeys(*state->form().savedOrder).isEmpty(), qPrintable(moneyKeys(*state->form().savedOrder).join(',')));
            for (const OrderLineDraft& line : state->form().lines) QVERIFY(line.rateHidden);

            // Read back, listed, in the customer's history: still no rate.
            const QString orderId = state->form().id;
            const Json read = answerOf(mate, QStringLiteral("/order-forms/") + orderId);
            // Without lines in the answer, the search for amounts below would pass without proving
            // much.
            QVERIFY(read.contains("lines"));
            QVERIFY2(moneyKeys(read).isEmpty(), qPrintable(moneyKeys(read).join(',')));
            const Json listed = answerOf(mate, QStringLiteral("/order-forms"));
            QVERIFY(!itemsOf(listed).empty());
            QVERIFY2(moneyKeys(listed).isEmpty(), qPrintable(moneyKeys(listed).join(',')));
            const Json history = answerOf(mate, QStringLiteral("/order-forms/customer-context/")
                                                    + QString::fromStdString(stringAt(m_customer, "id")));
            // As with the lines above, the history has to be present for an empty search result to
            // mean something.
            QVERIFY(history.contains("recentOrders"));
            QVERIFY2(moneyKeys(history).isEmpty(), qPrintable(moneyKeys(history).join(',')));

            // A save again keeps the hidden rates hidden; the service keeps its own rate.
            state->formForTests().lines[0].quantity = 6;
            QCOMPARE(saveStaying(*state, QStringLiteral("Pending approval")), QString());
            QVERIFY2(moneyKeys(*state->form().savedOrder).isEmpty(), qPrintable(moneyKeys(*state->form().savedOrder).join(',')));

            // Opened again by the teammate: the lines stay without a rate and save as they are.
            auto reopened = composerFor(mate, answerOf(mate, QStringLiteral("/order-forms/") + orderId));
            QVERIFY(settle(reopened->start()).ok());
            QCOMPARE(reopened->form().lines.size(), std::size_t(2));
            for (const OrderLineDraft& line : reopened->form().lines) QVERIFY(line.rateHidden);
            // Two saves have gone before, the first one and the change of quantity, so the order
            // is at version 2.
            QCOMPARE(reopened->form().version, qint64(2));
            reopened->formForTests().notesCtrl = QStringLiteral("Call before dispatch.");
            QCOMPARE(saveStaying(*reopened, QStringLiteral("Pending approval")), QString());
            QCOMPARE(reopened->form().version, qint64(3));
            QVERIFY2(moneyKeys(*reopened->form().savedOrder).isEmpty(), qPrintable(moneyKeys(*reopened->form().savedOrder).join(',')));

            // The owner sees the catalogue rates the service kept.
            const Json seen = answerOf(owner, QStringLiteral("/order-forms/") + orderId);
            QCOMPARE(seen["lines"].size(), std::size_t(2));
            // The two defaults differ, -1 against -2, so a rate missing on both sides cannot pass
            // as equal.
            for (std::size_t i = 0; i < 2; ++i)
                QCOMPARE(seen["lines"][i].value("ratePaise", std::int64_t(-1)),
                         m_articles[i].value("pricePaise", std::int64_t(-2)));
        }
    }

private:
    // Declared before m_demo, so it is built first and destroyed last.
    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_demo;
    // Fetched by the owner in initTestCase and also used on the teammate's form.
    Json m_customer;
    // Holds the owner's view of the two articles, prices included, which the last test uses as the
    // expected rates.
    std::vector<Json> m_articles;
};

QTEST_MAIN(TestOrderComposerStandIn)
#include "test_order_composer_stand_in.moc"
