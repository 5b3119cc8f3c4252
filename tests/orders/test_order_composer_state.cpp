// The order composer's state over real HTTP to a scripted service: start, defaults, loading,
// saving with version and stamp, decisions, the quotation, totals and the tests it offers.
#include "support/test_kit_support.h"

#include "api/sales_api.h"
#include "kit/kit.h"
#include "orders/composer/order_composer_state.h"
#include "orders/record_values.h"
#include "orders/safe_text_prompt.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Runs OrderComposerState against a local server whose answers each test scripts, then checks both
// the form and the requests that arrived. init() gives each test, and each data row, a new server
// and SalesApi with default answers for what a starting composer asks; a test overrides a route by
// answering it again. Composers mostly come from made(), which starts them without waiting. Where
// timing matters, an answer is held, the test waits until the request has arrived, changes
// something, and only then releases it. settle() is used for tasks that can finish alone, track()
// for those that need the test to act meanwhile.
constexpr auto kNext = "/order-forms/next-number";
constexpr auto kCreate = "/order-forms";
constexpr auto kArticles = "/order-forms/articles";

// Carries the values a customer brings to a form, such as agent, contact and 30 credit days, so
// tests can see them filled in. The id can be changed to get a second customer with otherwise
// equal data.
Json customerRecord(const char* id = "c-1")
{
    Json c = jsonLiteral("{'company':'Lakshmi Sarees','contact':'Ravi','phone':'98450','city':'Surat',"
                         "'agentName':'Mehta','preferredTransport':'VRL','gstin':'24AAA','creditDays':30}");
    c["id"] = id;
    return c;
}

// Builds the line through fromProduct, as a picked article would be, with the rate in paise and
// the tax in basis points. Tax is 0 unless given, which keeps expected sums easy to work out by
// hand.
OrderLineDraft pieceLine(qint64 ratePaise, double quantity = 1, qint64 taxBps = 0)
{
    Json article = jsonLiteral("{'id':'a-1','name':'Silk saree','sku':'SK-1','unit':'piece'}");
    article["pricePaise"] = ratePaise;
    article["taxBps"] = taxBps;
    ProductLineOptions options;
    options.quantity = quantity;
    return OrderLineDraft::fromProduct(article, "unit", "catalogue", options);
}

Json savedOrderRecord(const char* status, int version = 3)
{
    Json o = jsonLiteral("{'id':'o-1','number':'SO-0007','stamp':'st-3','leadId':'c-1','company':'Lakshmi Sarees',"
                         "'discountBps':1250,'entryMode':'pack','creditDays':15,'salesmanId':'u-5',"
                         "'customFields':{'season':'Diwali'},"
                         "'lines':[{'productId':'a-1','name':'Silk saree','ratePaise':50000,'quantity':2,'unit':'piece'}]}");
    o["status"] = status;
    o["version"] = version;
    return o;
}

// Throws when the body is empty or not JSON, so it is only for requests that carry one.
Json bodyOf(const ReceivedRequest& request)
{
    return Json::parse(request.body.toStdString());
}

}  // namespace

// init() and cleanup() run around each data row as well as each plain test, so counts of requests
// start from zero every time.
class TestOrderComposerState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // The motion setting is shared by the whole process, so setting it once here covers the
        // dialog test too.
        MotionSettings::instance().setReducedMotion(true);
    }

    // Scripts the three routes that opening a form can call: the next number with its settings,
    // the context of customer c-1, and the article refresh. The server has to exist first, because
    // SalesApi is built from its origin.
    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_routes->answer(kNext, 200, R"({"nextNumber":"SO-0101","settings":{"defaultEntryMode":"pack",
            "defaultRateSource":"party","defaultPdfLayout":"detailed","defaultTerms":"30 days"},
            "staff":[{"id":"u-5","name":"Asha"}],"transports":["VRL"],"agents":["Mehta"]})");
        m_routes->answer("/order-forms/customer-context/c-1", 200, R"({"recentOrders":[{"id":"o-0"}]})");
        // An empty list by default, so lines get no stock figures unless a test scripts them.
        m_routes->answer(kArticles, 200, R"({"items":[]})");
    }

    // The client is closed and destroyed before the server it talks to. Composers are locals of
    // the tests, so they are gone by now and no longer use m_api.
    void cleanup()
    {
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    // The suggested number fills an empty field and is not sent; one the user typed, even before
    // the suggestion came, stays and is sent.
    void theNextNumberIsSuggestedNotSent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Json>("sent");
        // A null Json stands for a number that was not sent at all; the check below reads a
        // missing key as null.
        QTest::newRow("suggested") << QString() << Json();
        // The spaces stay in the field as typed, but the number is sent without them.
        QTest::newRow("typed first") << QStringLiteral(" SO-A1 ") << Json("SO-A1");
    }

    void theNextNumberIsSuggestedNotSent()
    {
        QFETCH(QString, typed);
        QFETCH(Json, sent);
        auto next = ScriptedAnswer::json(200, R"({"nextNumber":"SO-0101","settings":{"defaultEntryMode":"pack"}})");
        // Holding the answer lets the test type a number while the suggestion is still on its way.
        next.held = true;
        (*m_routes)[kNext] = next;
        auto state = made({.initialCustomer = customerRecord()});
        state->formForTests().numberCtrl = typed;
        QVERIFY(spinUntil([&] { return m_routes->countOf(kNext) == 1; }, kPatienceMs));
        // Looked up only after the request has been counted, since the index would be -1 before
        // that.
        const int held = indexOfFirst(kNext);
        m_routes->server().release(held);
        // The entry mode tells that the answer was taken in. The number cannot serve for this,
        // because a typed one stays as it was.
        QVERIFY(spinUntil([&] { return state->form().entryMode == "pack"; }, kPatienceMs));
        QCOMPARE(state->form().numberCtrl, typed.isEmpty() ? QStringLiteral("SO-0101") : typed);
        // The customer's own defaults filled the header.
        QCOMPARE(state->form().agentCtrl, QStringLiteral("Mehta"));
        QCOMPARE(state->form().creditDaysCtrl, QStringLiteral("30"));
        QCOMPARE(state->form().orderByCtrl, QStringLiteral("Ravi"));

        state->formForTests().lines.push_back(pieceLine(50000));
        m_routes->answer(kCreate, 200, R"({"id":"o-9","version":1,"stamp":"s1","number":"SO-0101","status":"Draft"})");
        const auto saved = settle(state->save("Draft"));
        // The task must have ended before its value may be read, hence the order of the two
        // conditions.
        QVERIFY(saved.ok() && *saved.value);
        const Json body = bodyOf(m_routes->sentTo(kCreate).front());
        QCOMPARE(QString::fromUtf8(m_routes->sentTo(kCreate).front().method), QStringLiteral("POST"));
        // For the suggested case this must be null: the service gives the number itself, so two
        // forms opened with the same suggestion do not both insist on it.
        QCOMPARE(body["form"].value("number", Json()), sent);
        QVERIFY(body.contains("id"));
        // The form sent an id of its own with the new order, and the service's id replaces it.
        QCOMPARE(state->form().id, QStringLiteral("o-9"));
        QCOMPARE(state->form().version, qint64(1));
        // Once the order is saved its number is no longer a suggestion, so the remembered one is
        // cleared.
        QCOMPARE(state->form().autoNumber, std::optional<QString>());
    }

    // Pins down the names and order of the fields in a create request, and the values the composer
    // derives from what was typed. The number is absent from the expected fields because it was
    // only suggested.
    void theFormIsSentInTheServiceShape()
    {
        auto state = made({.me = jsonLiteral("{'id':'u-5','name':'Asha'}"), .initialCustomer = customerRecord()});
        // The start has to be finished first, or its answer could still change the form while the
        // request is being built.
        QVERIFY(spinUntil([&] { return state->form().autoNumber.has_value(); }, kPatienceMs));
        state->formForTests().lines.push_back(pieceLine(50000, 3));
        state->formForTests().customFields = jsonLiteral("{'season':'Diwali'}");
        state->formForTests().discountCtrl = QStringLiteral("5.5");
        // Only the delivery date is set; the check further down shows that it is also sent as the
        // dispatch date.
        state->formForTests().deliveryDate = QStringLiteral("2025-03-01");
        m_routes->answer(kCreate, 200, R"({"id":"o-9","version":1,"status":"Pending approval","number":"SO-0101"})");
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        // Both ids are copied now, because a successful save replaces them in the form.
        const QString firstId = state->form().id;
        const QString firstMutation = state->form().mutationId;
        QVERIFY(settle(state->save("Pending approval")).ok());
        const Json body = bodyOf(m_routes->sentTo(kCreate).front());
        QStringList keys;
        // Json keeps keys in the order they were read, which the comparison below depends on. A
        // sorted object would list expectedVersion first.
        for (auto it = body.begin(); it != body.end(); ++it) keys << qs(it.key());
        QCOMPARE(keys, QStringList({"id", "mutationId", "expectedVersion", "form"}));
        QCOMPARE(body["id"], Json(us(firstId)));
        QCOMPARE(body["mutationId"], Json(us(firstMutation)));
        const Json& form = body["form"];
        QStringList formKeys;
        for (auto it = form.begin(); it != form.end(); ++it) formKeys << qs(it.key());
        QCOMPARE(formKeys, QStringList({"leadId", "orderDate", "deliveryDate", "dispatchDate", "reference", "salesmanId",
                                        "salesmanName", "orderBy", "agentName", "transportName", "paymentTerms",
                                        "creditDays", "gstin", "address", "notes", "terms", "discountBps", "entryMode",
                                        "rateSource", "pdfLayout", "overrideStockBlock", "saveCustomerDefaults",
                                        "status", "lines", "customFields"}));
        QCOMPARE(form["leadId"], Json("c-1"));
        QCOMPARE(form["salesmanId"], Json("u-5"));
        QCOMPARE(form["dispatchDate"], Json("2025-03-01"));
        // 5.5 percent is sent as 550 basis points, a whole number, so no fraction travels over the
        // wire.
        QCOMPARE(form["discountBps"], Json(550));
        // Nobody typed this value: it is the customer's own 30 days, filled in when the customer
        // was applied.
        QCOMPARE(form["creditDays"], Json(30));
        QCOMPARE(form["status"], Json("Pending approval"));
        QCOMPARE(form["lines"].size(), size_t(1));
        QCOMPARE(form["lines"][0]["productId"], Json("a-1"));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Submitted for Owner confirmation (stock not locked yet)."));
        // The request went through, so the next save must not carry the same mutation id.
        QVERIFY(state->form().mutationId != firstMutation);
        QVERIFY(!state->busy());
    }

    // Text that is not a whole number of at least 1 is sent as no value instead of being refused
    // or rounded: "2.5" becomes neither 2 nor 3. Spaces around a valid number are ignored.
    void creditDaysAreAWholeNumberFromOne_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Json>("sent");
        QTest::newRow("zero") << "0" << Json();
        QTest::newRow("negative") << "-3" << Json();
        QTest::newRow("words") << "thirty" << Json();
        QTest::newRow("fraction") << "2.5" << Json();
        QTest::newRow("blank") << "  " << Json();
        QTest::newRow("whole") << " 45 " << Json(45);
    }

    void creditDaysAreAWholeNumberFromOne()
    {
        QFETCH(QString, typed);
        QFETCH(Json, sent);
        auto state = readyToSave();
        // Replaces the 30 days that came with the customer, so a null below also shows that this
        // default does not return for text that cannot be used.
        state->formForTests().creditDaysCtrl = typed;
        m_routes->answer(kCreate, 200, R"({"id":"o-9","version":1})");
        QVERIFY(settle(state->save("Draft")).ok());
        // A field left out and a field sent as null read the same through this lookup.
        QCOMPARE(bodyOf(m_routes->sentTo(kCreate).front())["form"]["creditDays"], sent);
    }

    // A decimal comma in a percentage is refused rather than read as a hundred times more.
    void theDiscountIsCheckedBeforeSending_data()
    {
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");  // empty: sent

        const QString approval = QStringLiteral("Owner approval is needed for a discount above 10%.");
        const QString range = QStringLiteral("Discount must be between 0 and 100%.");
        const QString format = QStringLiteral("Enter a positive amount with at most two decimals.");
        // The limit itself is allowed: 10 passes without approval and 10.01 does not.
        QTest::newRow("ten") << false << "10" << QString();
        QTest::newRow("blank counts as none") << false << " " << QString();
        QTest::newRow("just above ten") << false << "10.01" << approval;
        QTest::newRow("all with the right") << true << "100" << QString();
        // The right to unlimited discounts lifts the 10 percent limit but not the range, so 100
        // passes and 100.01 is refused.
        QTest::newRow("above all") << true << "100.01" << range;
        QTest::newRow("decimal comma") << true << "12,5" << format;
        // The format is checked before the limit. This user has no special right, yet gets the
        // text about decimals and not the one about approval.
        QTest::newRow("small decimal comma") << false << "1,5" << format;
        QTest::newRow("three decimals") << false << "1.255" << format;
        QTest::newRow("negative") << true << "-1" << format;
    }

    void theDiscountIsCheckedBeforeSending()
    {
        QFETCH(bool, unlimited);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        // The rights have to be known to the client before the composer is used, so signing in
        // comes before readyToSave().
        signIn(unlimited ? R"({"quotations.discount_unlimited":true})" : R"({})");
        auto state = readyToSave();
        state->formForTests().discountCtrl = typed;
        m_routes->answer(kCreate, 200, R"({"id":"o-9","version":1})");
        const auto saved = settle(state->save("Draft"));
        QVERIFY(saved.ok());
        QCOMPARE(*saved.value, refusal.isEmpty());
        QCOMPARE(state->error().value_or(QString()), refusal);
        // A refused discount is caught in the composer, so no request leaves at all.
        QCOMPARE(m_routes->countOf(kCreate), refusal.isEmpty() ? 1 : 0);
        // Text that cannot be read counts as no discount in the sums: "12,5" gives 0 basis points,
        // neither 1250 nor 12500.
        if (refusal == QStringLiteral("Enter a positive amount with at most two decimals."))
            QCOMPARE(state->discountBps(), qint64(0));
    }

    // A user's edit of a field schedules the draft save and redraws when the form shows the text
    // elsewhere (title, totals, credit days, choices); a form that is not editable takes none.
    void anEditSchedulesTheDraftAndRedrawsWhatShowsIt_data()
    {
        // The field travels through the table as an int and is turned back into the enum in the
        // test.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("redraws");
        using Text = OrderComposerState::Text;
        QTest::newRow("notes") << int(Text::Notes) << QStringLiteral("Pack in twos") << false;
        QTest::newRow("reference") << int(Text::Reference) << QStringLiteral("PO 9") << false;
        QTest::newRow("number") << int(Text::Number) << QStringLiteral("SO-A1") << true;
        QTest::newRow("discount") << int(Text::Discount) << QStringLiteral("5") << true;
        QTest::newRow("credit days") << int(Text::CreditDays) << QStringLiteral("15") << true;
        QTest::newRow("entry mode") << int(Text::EntryMode) << QStringLiteral("unit") << true;
        QTest::newRow("payment terms") << int(Text::PaymentTerms) << QStringLiteral("Cash") << true;
    }

    // Checks the same edit twice: on a new form, where it must be taken, and on an accepted order
    // opened without the right to approve, where it must be ignored.
    void anEditSchedulesTheDraftAndRedrawsWhatShowsIt()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(bool, redraws);
        const auto text = OrderComposerState::Text(field);
        auto state = made({});
        // Waits until the start has filled in the number. Its own changed signal would otherwise
        // be counted as a redraw caused by the edit.
        QTRY_COMPARE_WITH_TIMEOUT(state->form().numberCtrl, QStringLiteral("SO-0101"), kPatienceMs);
        QSignalSpy changed(state.get(), &OrderComposerState::changed);
        state->edit(text, value);
        QCOMPARE(state->form().text(text), value);
        // The draft save is scheduled for each field, even for those that do not cause a redraw.
        QVERIFY(state->draftSavePending());
        QCOMPARE(changed.count(), redraws ? 1 : 0);

        auto accepted = made({.existing = savedOrderRecord("Accepted")});
        QVERIFY(!accepted->editable());
        const QString before = accepted->form().text(text);
        QSignalSpy untouched(accepted.get(), &OrderComposerState::changed);
        // The added "1" keeps the text different from what the order already holds. Its credit
        // days are 15, the same as the tested value, so an edit that slipped through would
        // otherwise go unnoticed; "151" would show.
        accepted->edit(text, value + QStringLiteral("1"));
        QCOMPARE(accepted->form().text(text), before);
        QCOMPARE(untouched.count(), 0);
    }

    // The customer is checked before the lines, so the two refusals appear one after the other as
    // the form is filled in. Both are found in the composer and nothing is sent.
    void aFormWithoutCustomerOrLinesIsNotSent()
    {
        auto state = made({});
        QVERIFY(!*settle(state->save("Draft")).value);
        QCOMPARE(state->error(), std::optional<QString>("Choose a customer."));
        state->applyCustomer(customerRecord());
        QVERIFY(!*settle(state->save("Draft")).value);
        QCOMPARE(state->error(), std::optional<QString>("Add at least one catalogue article."));
        QCOMPARE(m_routes->countOf(kCreate), 0);
    }

    // A refused save keeps the form, its id, version and mutation id, so the retry is the same
    // request; a saved order then goes by PUT with its version and stamp.
    void aRetryRepeatsTheRequestAndASavedOrderPuts()
    {
        // The owner: the saved discount of 12.5 % needs no approval.
        auto state = made({.isOwner = true, .existing = savedOrderRecord("Draft")});
        // Opening the order triggers one article refresh for its line. Waiting for it keeps that
        // request out of the steps that follow.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kArticles) == 1; }, kPatienceMs));
        QCOMPARE(state->form().version, qint64(3));
        // The record's 1250 basis points appear as the percentage a user would type.
        QCOMPARE(state->form().discountCtrl, QStringLiteral("12.5"));
        QCOMPARE(state->form().entryMode, QStringLiteral("pack"));
        QCOMPARE(state->form().salesmanId, std::optional<QString>("u-5"));
        QCOMPARE(state->form().customFields, jsonLiteral("{'season':'Diwali'}"));
        QCOMPARE(state->form().lines.size(), size_t(1));
        QCOMPARE(state->form().numberCtrl, QStringLiteral("SO-0007"));
        state->formForTests().notesCtrl = QStringLiteral("Pack in twos");

        // The first save is answered with a conflict. Scripting the same route again further down
        // lets the retry succeed.
        m_routes->answer("/order-forms/o-1", 409, R"({"error":"Someone else changed this order. Reload it."})");
        QVERIFY(!*settle(state->save("Draft")).value);
        QCOMPARE(state->error(), std::optional<QString>("Someone else changed this order. Reload it."));
        // What the user typed must survive the refusal, or the retry would send something else.
        QCOMPARE(state->form().notesCtrl, QStringLiteral("Pack in twos"));
        m_routes->answer("/order-forms/o-1", 200, R"({"id":"o-1","number":"SO-0007","status":"Draft"})");
        QVERIFY(*settle(state->save("Draft")).value);
        const auto sent = m_routes->sentTo("/order-forms/o-1");
        QCOMPARE(sent.size(), 2);
        const Json first = bodyOf(sent[0]);
        const Json second = bodyOf(sent[1]);
        QCOMPARE(QString::fromUtf8(sent[1].method), QStringLiteral("PUT"));
        // The same mutation id in both requests marks the second as a repeat of the first and not
        // as another change.
        QCOMPARE(first["mutationId"], second["mutationId"]);
        // The id of a saved order stands in the path, so the body does not carry it, unlike the
        // body of a new order.
        QVERIFY(!second.contains("id"));
        QCOMPARE(second["expectedVersion"], Json(3));
        QCOMPARE(second["expectedStamp"], Json("st-3"));
        // The number of a saved order is its own and is sent back, while a merely suggested one is
        // not.
        QCOMPARE(second["form"]["number"], Json("SO-0007"));
        // No version in the answer: one more than before.
        QCOMPARE(state->form().version, qint64(4));
        // The answer has no stamp, so the old "st-3" is cleared. Keeping it would tie the next
        // save to a state that has been replaced.
        QCOMPARE(state->form().stamp, std::optional<QString>());
        QVERIFY(qs(second["mutationId"].get<std::string>()) != state->form().mutationId);
        QVERIFY(!state->error());
    }

    // Opens a list summary and holds the answer with the full record, so the state in between can
    // be seen: busy, with no lines yet.
    void anOrderWithoutItsLinesIsLoadedWhole()
    {
        Json summary = savedOrderRecord("Pending approval");
        // The missing "lines" key is what makes the composer fetch the order itself.
        summary.erase("lines");
        auto answer = ScriptedAnswer::json(200, jsonBody(savedOrderRecord("Pending approval")));
        answer.held = true;
        (*m_routes)["/order-forms/o-1"] = answer;
        auto state = made({.existing = summary});
        QVERIFY(spinUntil([&] { return m_routes->countOf("/order-forms/o-1") == 1; }, kPatienceMs));
        QVERIFY(state->busy());
        QVERIFY(state->form().lines.empty());
        m_routes->server().release(indexOfFirst("/order-forms/o-1"));
        QVERIFY(spinUntil([&] { return !state->busy(); }, kPatienceMs));
        QCOMPARE(state->form().lines.size(), size_t(1));
        QVERIFY(!state->error());
    }

    // The service's text becomes the error, and busy must end even though nothing was loaded, or
    // the form would stay blocked.
    void aFailedLoadShowsItsText()
    {
        Json summary = savedOrderRecord("Draft");
        summary.erase("lines");
        m_routes->answer("/order-forms/o-1", 404, R"({"error":"Order form not found."})");
        auto state = made({.existing = summary});
        QVERIFY(spinUntil([&] { return state->error().has_value(); }, kPatienceMs));
        QCOMPARE(*state->error(), QStringLiteral("Order form not found."));
        QVERIFY(!state->busy());
    }

    void theArticleRefreshTakesTheStockAsItStands()
    {
        // The answer leaves out the reserved quantity on purpose for the check below; the other
        // stock figures are present.
        m_routes->answer(kArticles, 200, R"({"items":[{"id":"a-1","availabilityPolicy":"stock_only",
            "tallyBalance":40,"netAvailableQty":12.5,"photoVersion":"v2"}]})");
        Json order = savedOrderRecord("Draft");
        // Gives the line an old figure of 9, so that its disappearance can be told from never
        // having had one.
        order["lines"][0]["reservedQty"] = 9;
        auto state = made({.existing = order});
        // The article appearing in the cache shows that the refresh has been taken in.
        QVERIFY(spinUntil([&] { return state->form().articleCache.count("a-1") == 1; }, kPatienceMs));
        const OrderLineDraft& line = state->form().lines.front();
        QCOMPARE(line.availabilityPolicy, QStringLiteral("stock_only"));
        QCOMPARE(line.tallyStock, std::optional<double>(40));
        QCOMPARE(line.netAvailableQty, std::optional<double>(12.5));
        QCOMPARE(line.reservedQty, std::optional<double>());  // an absent figure clears the line's
        // The record had no photo; the photoVersion in the answer is enough to give the line one.
        QCOMPARE(line.photos.size(), size_t(1));
        QCOMPARE(bodyOf(m_routes->sentTo(kArticles).front()), jsonLiteral("{'ids':['a-1']}"));
    }

    // Draft, pending and rejected orders are open to a user without the right to approve. An
    // accepted one opens only for an approver.
    void editableByStatusAndRight_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("approver");
        QTest::addColumn<bool>("editable");
        QTest::newRow("draft") << "Draft" << false << true;
        QTest::newRow("pending") << "Pending approval" << false << true;
        QTest::newRow("rejected, its submitter") << "Rejected" << false << true;
        QTest::newRow("accepted, salesperson") << "Accepted" << false << false;
        QTest::newRow("accepted, approver") << "Accepted" << true << true;
        QTest::newRow("dispatched, salesperson") << "Dispatched" << false << false;
    }

    void editableByStatusAndRight()
    {
        QFETCH(QString, status);
        QFETCH(bool, approver);
        QFETCH(bool, editable);
        // The map for the other user holds some right too, so the test tells a missing
        // orders.approve from an empty map.
        signIn(approver ? R"({"orders.approve":true})" : R"({"orders.create":true})");
        auto state = made({.existing = savedOrderRecord(status.toUtf8().constData())});
        QCOMPARE(state->editable(), editable);
        QCOMPARE(state->canApprove(), approver);
        QVERIFY(!state->showRates());
        QVERIFY(!state->showTally());  // missing from the map: refused, fallback or not
        // A new form has no status that could lock it, so it is editable whatever the approval
        // right.
        QCOMPARE(made({})->editable(), true);
    }

    // The reason is asked with the safe prompt; too short or cancelled sends nothing.
    void aRejectionNeedsAReason_data()
    {
        // The optional keeps a cancelled prompt, which has no value, apart from a text that is too
        // short.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<bool>("sent");
        QTest::newRow("cancelled") << std::optional<QString>() << false;
        QTest::newRow("two letters") << std::optional<QString>("ab") << false;
        QTest::newRow("a reason") << std::optional<QString>("Verify party credit") << true;
    }

    // Replaces the prompt with one that answers at once and records how it was asked. One run thus
    // covers both the wording of the prompt and what is sent for each answer.
    void aRejectionNeedsAReason()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(bool, sent);
        // Declared before the composer because onSaved refers to it, so it is still there for as
        // long as the callback can be called.
        int saved = 0;
        auto state = made({.existing = savedOrderRecord("Pending approval", 2), .onSaved = [&saved] { ++saved; }});
        std::optional<SafeTextPrompt> asked;
        // The replacement has to be a coroutine, as decision() awaits it. It answers without
        // waiting, and the copy in asked lets the test look at the prompt afterwards.
        state->setReasonPrompt([&asked, answer](SafeTextPrompt prompt) -> QCoro::Task<std::optional<QString>> {
            asked = prompt;
            co_return answer;
        });
        Json rejected = savedOrderRecord("Rejected", 3);
        rejected["rejectionReason"] = "Verify party credit";
        m_routes->answer("/order-forms/o-1/decision", 200, jsonBody(rejected));
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        QVERIFY(settle(state->decision("reject")).ok());
        QVERIFY(asked);
        QCOMPARE(asked->title, QStringLiteral("Reject order form?"));
        QCOMPARE(asked->fieldLabel, QStringLiteral("Reason for staff (required)"));
        QCOMPARE(asked->confirmLabel, QStringLiteral("Reject order"));
        QCOMPARE(asked->maxLines, 2);
        // The validator returns true for an acceptable reason, and three letters are the least it
        // takes.
        QVERIFY(!asked->validator("ab") && asked->validator("abc"));
        QCOMPARE(m_routes->countOf("/order-forms/o-1/decision"), sent ? 1 : 0);
        // Without a usable reason the order must stay as it was: same version, and no call of
        // onSaved.
        if (!sent) {
            QCOMPARE(state->form().version, qint64(2));
            QCOMPARE(saved, 0);
            return;
        }
        const Json body = bodyOf(m_routes->sentTo("/order-forms/o-1/decision").front());
        // The whole body is compared, so an extra field would fail as well. The version sent is
        // the 2 that the composer opened with, not the 3 in the answer.
        QCOMPARE(body, jsonLiteral("{'decision':'reject','reason':'Verify party credit','overrideStockBlock':false,"
                                   "'expectedVersion':2}"));
        QCOMPARE(state->form().version, qint64(3));
        QCOMPARE(textAt(*state->form().savedOrder, "status"), QStringLiteral("Rejected"));
        QCOMPARE(saved, 1);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Order rejected."));
    }

    // Without a replacement the composer asks on its screen with the real prompt.
    void theRejectionPromptIsTheSafePrompt()
    {
        // Declared before the composer, so the window is destroyed after the state that uses it as
        // its screen.
        QWidget window;
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto state = made({.existing = savedOrderRecord("Pending approval", 2)});
        state->setScreen(&window);
        m_routes->answer("/order-forms/o-1/decision", 200, jsonBody(savedOrderRecord("Rejected", 3)));
        // decision() now waits for the dialog, which only this test can answer, so the task is
        // tracked. Settling it here would wait for a click that never comes.
        const auto outcome = track(state->decision("reject"));
        SafeTextPromptDialog* dialog = nullptr;
        QVERIFY(spinUntil([&] {
            // Looked up again on each turn, since the dialog is created only once the task has
            // reached the prompt.
            dialog = window.findChild<SafeTextPromptDialog*>();
            return dialog && dialog->isVisible();
        }, kPatienceMs));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Reject order form?"));
        QVERIFY(dialog->field()->textEdit());
        // The spaces at both ends are dropped before sending, as the last check shows.
        dialog->field()->textEdit()->setPlainText(QStringLiteral("  Discontinued colour  "));
        dialog->confirmButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QCOMPARE(bodyOf(m_routes->sentTo("/order-forms/o-1/decision").front())["reason"], Json("Discontinued colour"));
    }

    // Accepting never calls the reason prompt. When the service refuses, its text is shown, busy
    // ends and the version stays, so the decision can be tried again.
    void anAcceptanceAsksNothingAndAFailureStays()
    {
        auto state = made({.existing = savedOrderRecord("Pending approval", 2)});
        bool asked = false;
        // Would cancel if it were called, and the flag records that it was.
        state->setReasonPrompt([&asked](SafeTextPrompt) -> QCoro::Task<std::optional<QString>> {
            asked = true;
            co_return std::nullopt;
        });
        m_routes->answer("/order-forms/o-1/decision", 409, R"({"error":"Not enough stock for Silk saree."})");
        QVERIFY(settle(state->decision("accept")).ok());
        QVERIFY(!asked);
        QCOMPARE(state->error(), std::optional<QString>("Not enough stock for Silk saree."));
        QVERIFY(!state->busy());
        QCOMPARE(state->form().version, qint64(2));
    }

    // A refusal is expected in the same place as a success, as a single notice, with its text
    // taken from the service.
    void theQuotationShowsItsOutcomeAsANotice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        QTest::newRow("made") << 200 << QByteArray(R"({"quote":{"number":"QT-7"}})") << "Created Quotation QT-7.";
        QTest::newRow("refused") << 403 << QByteArray(R"({"error":"You cannot create quotations."})")
                                 << "You cannot create quotations.";
    }

    // Unlike a refused save or decision, a refused quotation leaves error() empty; the order
    // itself is unaffected.
    void theQuotationShowsItsOutcomeAsANotice()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        auto state = made({.existing = savedOrderRecord("Accepted")});
        m_routes->answer("/order-forms/o-1/to-quotation", status, answer);
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        QVERIFY(settle(state->convertToQuotation()).ok());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), notice);
        QVERIFY(!state->error());
        QVERIFY(!state->busy());
        const Json body = bodyOf(m_routes->sentTo("/order-forms/o-1/to-quotation").front());
        QCOMPARE(body["requestId"].get<std::string>().size(), size_t(36));
    }

    // Sums of the lines' own rounded amounts; a hidden rate adds nothing; a sum too large for 64
    // bits is refused with a text, never wrapped.
    void totalsAddTheLinesRoundedAmounts()
    {
        // With 50 percent off, each line of 101 paise has a discount of 50.5, rounded to 51, so
        // two lines give 102 and a total of 100. Rounding the summed gross of 202 once would give
        // 101 instead.
        auto state = made({});
        state->formForTests().lines = {pieceLine(101), pieceLine(101)};
        state->formForTests().discountCtrl = QStringLiteral("50");
        OrderTotals sums = state->totals();
        QCOMPARE(sums.grossPaise, qint64(202));
        QCOMPARE(sums.discountPaise, qint64(102));
        QCOMPARE(sums.totalPaise, qint64(100));
        QCOMPARE(sums.quantity, 2.0);
        QVERIFY(!sums.refusal);

        // The article has no pricePaise, which makes the rate hidden. Its three boxes still count,
        // while the gross stays at 202.
        Json hidden = jsonLiteral("{'id':'a-2','name':'Hidden rate','unit':'piece'}");
        state->formForTests().lines.push_back(OrderLineDraft::fromProduct(hidden, "pack", "catalogue", {.boxes = 3}));
        state->formForTests().lines.back().entryMode = QStringLiteral("pack");
        sums = state->totals();
        QCOMPARE(sums.grossPaise, qint64(202));
        QCOMPARE(sums.boxes, qint64(3));

        state->formForTests().discountCtrl = QStringLiteral("0");
        // Twice half of the largest 64-bit value, each half rounded down, is one below the
        // maximum. The last line of 2 paise takes the sum one past it, so the overflow appears
        // while adding and not within a line.
        state->formForTests().lines = {pieceLine(std::numeric_limits<qint64>::max() / 2), pieceLine(std::numeric_limits<qint64>::max() / 2),
                        pieceLine(2)};
        sums = state->totals();
        QCOMPARE(sums.refusal, std::optional<QString>("This amount is too large to work out."));
        // After a refusal the total is 0 and not a partial sum, so callers must look at refusal
        // before using it.
        QCOMPARE(sums.totalPaise, qint64(0));
    }

    void discountTextOfBasisPoints_data()
    {
        QTest::addColumn<qint64>("bps");
        QTest::addColumn<QString>("text");
        QTest::newRow("a quarter off") << qint64(1250) << "12.5";
        QTest::newRow("ten") << qint64(1000) << "10";
        QTest::newRow("none") << qint64(0) << "0";
        QTest::newRow("five basis") << qint64(5) << "0.05";
        QTest::newRow("all") << qint64(10000) << "100";
    }

    // discountText turns basis points into a percentage without needless zeros: 1250 gives "12.5"
    // and 1000 gives "10", but 5 keeps its leading zero as "0.05". An opened order shows its
    // discount this way.
    void discountTextOfBasisPoints()
    {
        QFETCH(qint64, bps);
        QFETCH(QString, text);
        QCOMPARE(discountText(bps), text);
    }

    // The rate field shows the line's rate as it is typed, its sign included.
    void theRateFieldShowsTheRateWithItsSign_data()
    {
        QTest::addColumn<qint64>("paise");
        QTest::addColumn<QString>("text");
        QTest::newRow("rupees and paise") << qint64(12550) << "125.50";
        QTest::newRow("paise alone") << qint64(7) << "0.07";
        QTest::newRow("owed") << qint64(-1250) << "-12.50";
        // Dividing -50 by 100 as integers gives 0, which has no sign, so the minus must be written
        // separately to get "-0.50".
        QTest::newRow("half a rupee owed") << qint64(-50) << "-0.50";
    }

    // Two decimals are always shown, unlike the discount text: 12550 paise becomes "125.50" and
    // not "125.5".
    void theRateFieldShowsTheRateWithItsSign()
    {
        QFETCH(qint64, paise);
        QFETCH(QString, text);
        OrderLineDraft line;
        line.ratePaise = paise;
        QCOMPARE(LineEditorCtrls::from(line).rateCtrl, text);
    }

    // A late answer for the customer chosen before is dropped.
    void theContextIsTheCurrentCustomers()
    {
        auto late = ScriptedAnswer::json(200, R"({"recentOrders":[{"id":"old"}]})");
        // Held so that the first customer's answer arrives after the second customer's.
        late.held = true;
        (*m_routes)["/order-forms/customer-context/c-1"] = late;
        m_routes->answer("/order-forms/customer-context/c-2", 200, R"({"recentOrders":[{"id":"new"}]})");
        auto state = made({});
        // Set directly in the form, so the only request for c-1 is the one made on the next line.
        state->formForTests().customer = customerRecord("c-1");
        const auto lateFetch = track(state->fetchCustomerContext("c-1"));
        QVERIFY(spinUntil([&] { return m_routes->countOf("/order-forms/customer-context/c-1") == 1; }, kPatienceMs));
        // Choosing the second customer starts a fetch of its own, whose answer is not held and
        // comes in first.
        state->applyCustomer(customerRecord("c-2"));
        QVERIFY(spinUntil([&] { return state->form().customerContext.has_value(); }, kPatienceMs));
        m_routes->server().release(
            indexOfFirst("/order-forms/customer-context/c-1"));
        // The late fetch must have finished before the check. Otherwise the test could pass simply
        // because the old answer had not been handled yet.
        QVERIFY(spinUntil([&] { return lateFetch->done; }, kPatienceMs));
        QCOMPARE(records(*state->form().customerContext, "recentOrders")[0]["id"], Json("new"));
        QCOMPARE(textAt(*state->form().customer, "id"), QStringLiteral("c-2"));
    }

    // Back must ask once a saved order's form differs from what was saved.
    void aSavedOrderKnowsWhenItWasChanged()
    {
        auto state = made({.isOwner = true, .existing = savedOrderRecord("Draft")});
        QVERIFY(!state->differsFromSaved());
        // The texts are compared, not their values: "12.50" means the same discount as "12.5" but
        // still counts as a change until it is put back.
        state->formForTests().discountCtrl = QStringLiteral("12.50");
        QVERIFY(state->differsFromSaved());
        state->formForTests().discountCtrl = QStringLiteral("12.5");
        QVERIFY(!state->differsFromSaved());
        state->formForTests().lines.front().quantity = 5;
        QVERIFY(state->differsFromSaved());
        m_routes->answer("/order-forms/o-1", 200, R"({"id":"o-1","version":4,"number":"SO-0007"})");
        // The form stays open after the save, and what was just saved becomes the state that later
        // edits are compared with.
        QVERIFY(*settle(state->save("Draft", {.closeOnSave = false})).value);
        QVERIFY(!state->differsFromSaved());
        // A new form has no saved order to differ from, so it reports no difference.
        QVERIFY(!made({})->differsFromSaved());
    }

    // Closes the composer while its first request is still waiting, then lets the answer in. The
    // task must still end, but without touching the form or sending a signal.
    void answersAfterClosingChangeNothing()
    {
        auto next = ScriptedAnswer::json(200, R"({"nextNumber":"SO-0101"})");
        next.held = true;
        (*m_routes)[kNext] = next;
        // Built directly and not through made(), so start() does not run and the request below is
        // the only one for the next number.
        OrderComposerState state({.api = m_api.get()});
        const auto meta = track(state.bootstrapMeta());
        QVERIFY(spinUntil([&] { return m_routes->countOf(kNext) == 1; }, kPatienceMs));
        state.dispose();
        // Attached after dispose(), so only signals sent after closing are counted.
        QSignalSpy changes(&state, &OrderComposerState::changed);
        m_routes->server().release(indexOfFirst(kNext));
        QVERIFY(spinUntil([&] { return meta->done; }, kPatienceMs));
        QCOMPARE(state.form().numberCtrl, QString());
        QCOMPARE(changes.count(), 0);
    }

private:
    // The index of the first request to that route, for releasing its held answer.
    int indexOfFirst(const QString& route) const
    {
        const auto& sent = m_routes->server().requests();
        for (int i = 0; i < sent.size(); ++i)
            if (ScriptedRoutes::routeOf(sent[i]) == route) return i;
        // Means that the request has not arrived yet, so callers first wait until the route has
        // been counted.
        return -1;
    }

    // Puts the current test's client into the setup and starts the composer. The start is not
    // awaited: its requests may still be open on return, so tests wait for the effect they need.
    // The composer must be gone before cleanup() destroys m_api.
    std::unique_ptr<OrderComposerState> made(OrderComposerSetup setup)
    {
        setup.api = m_api.get();
        auto state = std::make_unique<OrderComposerState>(std::move(setup));
        state->start();
        return state;
    }

    // Gives a form that passes the checks on customer and lines, with the start's answer already
    // taken in, so a test only has to change the field it is about.
    std::unique_ptr<OrderComposerState> readyToSave()
    {
        auto state = made({.initialCustomer = customerRecord()});
        spinUntil([&] { return state->form().autoNumber.has_value(); }, kPatienceMs);
        state->formForTests().lines.push_back(pieceLine(50000));
        return state;
    }

    // Has the client fetch its access record with the given rights, which must be the text of a
    // JSON object because it is pasted into the answer. Call it before making the composer.
    void signIn(const char* permissions)
    {
        m_routes->answer("/access", 200, QByteArray(R"({"role":"staff","permissions":)") + permissions + "}");
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
    }

    TemporaryDataRoot m_home;
    // Declared before m_api, so the client goes first even if cleanup() has not run.
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
};

QTEST_MAIN(TestOrderComposerState)
#include "test_order_composer_state.moc"
