// The stand-in's field rules over real HTTP on loopback: every route that writes a field gives
// the same verdict with the same words — customers (add, edit, bulk edit, a logged conversation),
// order forms (save, edit, decision), quotations and teammates — while what people really type
// (a business name in Hindi, +91 98765 43210, a GSTIN in small letters) is taken, and a stored
// value from before the rules stays editable.
#include "support/stand_in_team.h"

#include <QtTest>

namespace {

// One value per request that writes fields. Data rows carry it as an int, the type of their route
// column, and everyWriterGivesTheSameVerdict casts it back. A new value needs a case in routeName
// and one in write: without them its row names end blank and write returns an empty answer.
enum class Route { addCustomer, editCustomer, bulkEdit, conversation, saveOrder, editOrder, decision, addQuote, addTeammate };

// Goes into row names only, as in "phone of letters · POST /leads"; the paths really requested are
// built in write. Leaving out a default case lets the compiler warn of a value that was missed.
const char* routeName(Route route)
{
    switch (route) {
    case Route::addCustomer: return "POST /leads";
    case Route::editCustomer: return "PUT /leads/:id";
    case Route::bulkEdit: return "PUT /leads/bulk-edit";
    case Route::conversation: return "POST /leads/:id/activities";
    case Route::saveOrder: return "POST /order-forms";
    case Route::editOrder: return "PUT /order-forms/:id";
    case Route::decision: return "POST /order-forms/:id/decision";
    case Route::addQuote: return "POST /quotes";
    case Route::addTeammate: return "POST /team";
    }
    return "";
}

// These lists name the routes that take the same key for the same field, so one row text serves
// each of them. They live at namespace scope, so their elements last as long as the program and
// passing a list by value copies no elements.
constexpr std::initializer_list<Route> kCustomerEditors{Route::addCustomer, Route::editCustomer};
// A logged conversation calls this field nextFollowUp; write renames it, so the rows can say
// followUp for all four routes.
constexpr std::initializer_list<Route> kFollowUpWriters{Route::addCustomer, Route::editCustomer, Route::bulkEdit,
                                                        Route::conversation};
constexpr std::initializer_list<Route> kOrderSaves{Route::saveOrder, Route::editOrder};
// Customers and order forms both keep gstin at the top level of what is laid over, which lets one
// row text serve both kinds of record.
constexpr std::initializer_list<Route> kGstinWriters{Route::addCustomer, Route::editCustomer, Route::saveOrder,
                                                     Route::editOrder};

// The customer of the orders and quotations. Nothing here creates it, so the service must start
// with it. It is not m_customer, so editing that one row after row does not change whom the orders
// are for.
constexpr auto kCustomer = "cus-0003";
// A part of a sentence, not a whole message: the phone rows put it in place of %1 after "Enter the
// phone number as", "Enter the second phone number as" or "Enter each extra phone number as".
constexpr auto kPhone = "a mobile number of 10 digits beginning with 6 to 9, or a landline with its STD code, for "
                        "example +91 98765 43210 or 0261 234 5678";
constexpr auto kGstin = "Enter the GSTIN as its 15 characters, for example 24AABCK1234F1Z5, as the GST certificate "
                        "shows it, or leave it empty.";
constexpr auto kPincode = "Enter the PIN code as 6 digits not beginning with 0, or leave it empty.";
// Shape and range have separate words: 31/12/2026 is not YYYY-MM-DD and gets this message, while
// 0001-01-01 is well formed and gets the next one.
constexpr auto kFollowUpShape = "Enter the next follow-up date as YYYY-MM-DD.";
constexpr auto kFollowUpRange = "Enter a follow-up date from 2000-01-01 to 2099-12-31.";
constexpr auto kSalesman = "Choose the salesman from the teammates of this workspace.";
// The message quotes today, so the rows hold only while the service takes 2026-12-31 as its date.
// The order, follow-up and validity dates below are chosen around that day; move them together.
constexpr auto kValidity = "Enter a valid-until date from today (2026-12-31) to 2099-12-31.";

// Takes the field as the message words it, not its JSON key: control("quotation's terms") gives
// "Type the quotation's terms again: ...".
QString control(const char* field)
{
    return QStringLiteral("Type the %1 again: control characters (such as NUL) cannot be stored.")
        .arg(QString::fromUtf8(field));
}

// `fields` laid over `body`; a "line" object is laid over the first line.
void layOver(Json& body, const Json& fields)
{
    // A key replaces the whole value in the body, except "line", which changes single keys.
    // {'line':{'unit':'kg'}} sets lines[0].unit and leaves the productId and the quantity of 2 in
    // place, so a row refused for its unit has no other reason to be refused.
    for (const auto& [key, value] : fields.items()) {
        if (key == "line")
            for (const auto& [lineKey, lineValue] : value.items()) body["lines"][0][lineKey] = lineValue;
        else body[key] = value;
    }
}

} // namespace

// One service runs for the whole class, and Qt Test calls the slots in the order they are
// declared. Accepted rows leave their values in m_customer and m_order, so a slot must not count
// on finding either as initTestCase made it. oldValuesStayEditable stores values that break the
// rules in both and is declared last, so the other slots do not meet them.
class TestStandInFieldRules : public QObject
{
    Q_OBJECT

private:
    // Built in initTestCase rather than with the class, so a service that fails to start is
    // reported as a test failure with its reason.
    std::unique_ptr<StandInTeam> m_team;
    std::string m_customer; // one the owner added, edited row after row
    std::string m_article;  // a priced article sold by the piece, with sizes and colours
    // Stands in the expected messages about sizes, colours and units. Qt Test calls a _data
    // function after initTestCase, so the name is known when the rows are made.
    std::string m_articleName;
    std::string m_order;   // a draft, edited row after row
    std::string m_pending; // waiting for approval, never decided
    // Shared by all prefixes and not reset between rows, so no two calls of fresh give the same
    // text.
    int m_serial = 0;

    const QString& owner() const { return m_team->owner(); }
    // The count goes up on each call whatever the prefix: initTestCase makes "Field Rules Party-1"
    // first, then "ord-rules-2" with "mut-3", then "ord-rules-4" with "mut-5". Unique ids keep a
    // row's write from passing for a repeat of an earlier one.
    std::string fresh(const char* what) { return std::string(what) + "-" + std::to_string(++m_serial); }

    HttpAnswer put(const std::string& path, const Json& body) const
    {
        return m_team->send(QString::fromStdString(path), "PUT", body, owner());
    }
    HttpAnswer post(const std::string& path, const Json& body) const
    {
        return m_team->post(QString::fromStdString(path), body, owner());
    }
    // Gives the JSON and drops the status, so a read that was refused may show only later, in the
    // write that sends the updatedAt or version taken from it.
    Json read(const std::string& path) const { return m_team->get(QString::fromStdString(path), owner()).json; }

    // A customer that is taken as it stands, so a refusal comes from the field laid over it. The
    // business name is new on each call. Money is in paise: 150000 is 1,500 rupees.
    Json customerBody()
    {
        return Json{{"company", fresh("Field Rules Party")}, {"contact", "Asha Shah"}, {"phone", "9812345678"},
                    {"valuePaise", 150000}, {"stage", "New enquiry"}, {"source", "WhatsApp"},
                    {"language", "English"}, {"followUp", nullptr}};
    }
    Json orderForm(const char* status) const
    {
        return Json{{"leadId", kCustomer},
                    {"orderDate", "2026-12-30"},
                    {"deliveryDate", nullptr},
                    {"status", status},
                    {"lines", Json::array({Json{{"productId", m_article},
                                                {"entryMode", "unit"},
                                                {"quantity", 2},
                                                {"unit", "piece"},
                                                {"rateBasis", "piece"}}})}};
    }
    // Makes a new order each time: the id is fresh, and expectedVersion is 0 because nothing is
    // stored under it yet. Edits send the stored version instead.
    HttpAnswer saveOrder(const Json& form)
    {
        return post("/order-forms", Json{{"id", fresh("ord-rules")},
                                         {"mutationId", fresh("mut")},
                                         {"expectedVersion", 0},
                                         {"form", form}});
    }
    // Stored records changed under the running service, which then reads them afresh.
    void changeStored(const char* kind, const std::string& id, const char* path, const Json& value) const
    {
        // The value is bound as JSON text and goes through json(), since json_set would otherwise
        // store that text as a string with its quotes: "M/L" would come back with quotation marks
        // in it. The path is pasted into the statement, so it has to be a plain JSON path without
        // a single quote, such as $.lines[0].size.
        const auto sql = QByteArray("UPDATE documents SET body = json_set(body, '") + path +
                         "', json(?3)) WHERE kind = ?1 AND id = ?2";
        // In a helper QVERIFY returns from the helper alone: the slot that called it runs on,
        // although it is already marked as failed.
        QVERIFY(changeStandInDatabase(m_team->service().dataRoot(), sql.constData(),
                                      {QString::fromLatin1(kind), QString::fromStdString(id),
                                       QString::fromStdString(value.dump())}));
        // Comes after the change to the document. The other way round, a read between the two
        // statements could meet the new revision with the old body.
        QVERIFY(changeStandInDatabase(m_team->service().dataRoot(),
                                      "UPDATE workspaces SET revision = revision + 1 WHERE id = ?1",
                                      {QStringLiteral("ws-kesarbagh")}));
    }

    // One write of `fields` through `route`, over a body that is fine without them.
    HttpAnswer write(Route route, const Json& fields)
    {
        const auto customerPath = "/leads/" + m_customer;
        switch (route) {
        case Route::addCustomer: {
            auto body = customerBody();
            layOver(body, fields);
            return post("/leads", body);
        }
        // Sends the stamp and the row's fields alone, not a whole customer. The stamp is read anew
        // each time because an accepted row before this one may have changed it.
        case Route::editCustomer: {
            Json body{{"updatedAt", read("/customer-directory/" + m_customer)["updatedAt"]}};
            layOver(body, fields);
            return put(customerPath, body);
        }
        case Route::bulkEdit: {
            const auto version = read("/customer-directory/" + m_customer)["updatedAt"];
            // A lone string in braces becomes an array and a pair in braces an object, so ids is a
            // list of one id and versions maps that id to its stamp. The row's fields are nested
            // under "fields" as they are, without layOver.
            return put("/leads/bulk-edit", Json{{"ids", {m_customer}},
                                                {"versions", {{m_customer, version}}},
                                                {"fields", fields},
                                                {"requestId", fresh("bulk")}});
        }
        case Route::conversation: {
            Json body{{"note", "Called about the winter range."}, {"requestId", fresh("talk")}};
            // The one route with another name for the date: {'followUp':'2027-01-15'} is sent as
            // nextFollowUp. Other keys keep their names.
            for (const auto& [key, value] : fields.items()) body[key == "followUp" ? "nextFollowUp" : key] = value;
            return post(customerPath + "/activities", body);
        }
        case Route::saveOrder: {
            auto form = orderForm("Draft");
            layOver(form, fields);
            return saveOrder(form);
        }
        // The whole form is sent, built from orderForm and not from the stored order, so what an
        // earlier row left there, such as a GSTIN or a salesman, is not sent again. Only the
        // version comes from the store.
        case Route::editOrder: {
            const auto stored = read("/order-forms/" + m_order);
            auto form = orderForm("Draft");
            layOver(form, fields);
            return put("/order-forms/" + m_order,
                       Json{{"mutationId", fresh("mut")}, {"expectedVersion", stored["version"]}, {"form", form}});
        }
        // Rows for this route must be refused ones. A decision that went through would end the
        // wait of m_pending, and the rows after it would no longer ask about an order waiting for
        // approval.
        case Route::decision: {
            Json body{{"decision", "reject"},
                      {"reason", "Credit overdue."},
                      {"expectedVersion", read("/order-forms/" + m_pending)["version"]}};
            layOver(body, fields);
            return post("/order-forms/" + m_pending + "/decision", body);
        }
        case Route::addQuote: {
            Json body{{"requestId", fresh("quote")},
                      {"leadId", kCustomer},
                      {"validUntil", "2027-01-31"},
                      {"lines", Json::array({Json{{"productId", m_article}, {"quantity", 4}}})}};
            layOver(body, fields);
            return post("/quotes", body);
        }
        // Accepted rows leave their teammate in the workspace, so each needs an address of its
        // own, which fresh provides.
        case Route::addTeammate: {
            Json body{{"name", "Asha Verma"}, {"email", fresh("asha") + "@kesarbagh.example"},
                      {"password", "Asha-staff-2026"}};
            layOver(body, fields);
            return post("/team", body);
        }
        }
        // Reached only by a number that is no Route.
        return {};
    }

    // The same fields and verdict for each of `routes`.
    static void rows(const char* what, std::initializer_list<Route> routes, const char* fields, const QString& error)
    {
        // Makes one row per route, so a failure names the route that differs: "phone of letters"
        // with kCustomerEditors gives two rows. The streamed values must match the columns in type
        // and order: int, QByteArray, QString.
        for (const auto route : routes)
            QTest::addRow("%s · %s", what, routeName(route)) << int(route) << QByteArray(fields) << error;
    }
    // An empty error stands for acceptance, so rows must not be given an empty message for a
    // refusal: the test would then expect status 200.
    static void accepted(const char* what, std::initializer_list<Route> routes, const char* fields)
    {
        rows(what, routes, fields, QString());
    }

private slots:
    // Goes from the customer to the article to the orders, since orderForm names the article. If a
    // check fails here, Qt Test skips the other slots, so they may rely on the ids being set.
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        const auto made = post("/leads", customerBody());
        QVERIFY2(made.status == 200, made.body.constData());
        m_customer = made.json["id"].get<std::string>();

        const auto all = read("/order-forms/lookup?q=&limit=100&offset=0");
        for (const auto& item : all["items"]) {
            // contains has to come first: the items are const, and [] on a const JSON object may
            // not be asked for a key that is absent.
            const auto sized = item.contains("sizes") && item["sizes"].is_array() && !item["sizes"].empty();
            const auto coloured = item.contains("colors") && item["colors"].is_array() && !item["colors"].empty();
            // The rows need this kind of article: sold by the piece, so that kg is refused and
            // dozen is taken, and with sizes and colours for the messages to point to.
            if (stringAt(item, "availabilityPolicy") == "can_produce" && stringAt(item, "unit") == "piece" &&
                item.contains("pricePaise") && sized && coloured) {
                m_article = stringAt(item, "id");
                m_articleName = stringAt(item, "name");
                break;
            }
        }
        // Without an article the orders below would name an empty product id and fail in a less
        // telling way.
        QVERIFY(!m_article.empty());

        const auto draft = saveOrder(orderForm("Draft"));
        QVERIFY2(draft.status == 200, draft.body.constData());
        m_order = draft.json["id"].get<std::string>();
        const auto pending = saveOrder(orderForm("Pending approval"));
        QVERIFY2(pending.status == 200, pending.body.constData());
        m_pending = pending.json["id"].get<std::string>();
    }

    void cleanupTestCase() { m_team.reset(); }

    void everyWriterGivesTheSameVerdict_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QByteArray>("fields"); // JSON with ' for "
        QTest::addColumn<QString>("error");     // empty: accepted
        const auto article = QString::fromStdString(m_articleName);

        // Texts: visible after trimming, no control characters.
        accepted("business name in Hindi", kCustomerEditors, "{'company':'श्री गणेश वस्त्र भंडार'}");
        // Six different marks and nothing to see, so it is answered as a missing name rather than
        // as a name with bad characters.
        rows("business name of invisible marks", kCustomerEditors,
             "{'company':'\\u200b\\u200e\\u202e\\ufeff\\u00a0\\u2060'}", "Enter the business name.");
        rows("business name with NUL", kCustomerEditors, "{'company':'Shree\\u0000 Textiles'}",
             control("business name"));
        rows("city with an escape", {Route::addCustomer, Route::editCustomer, Route::bulkEdit},
             "{'city':'Surat\\u001b[31m'}", control("city"));
        rows("order reference with NUL", kOrderSaves, "{'reference':'PO\\u0000 12'}",
             control("reference of the order form"));
        // Five characters by count, more than the 3 asked for, yet none of them is visible, so the
        // reason is too short.
        rows("rejection reason of zero-width spaces", {Route::decision},
             "{'reason':'\\u200b\\u200b\\u200b\\u200b\\u200b'}", "Give a reason of at least 3 characters.");
        rows("rejection reason with NUL", {Route::decision}, "{'reason':'Credit\\u0000 overdue'}", control("reason"));
        // The NUL is the last character: it must be refused, not trimmed away like a blank.
        rows("quotation terms with NUL", {Route::addQuote}, "{'terms':'Ex mill\\u0000'}", control("quotation's terms"));
        accepted("teammate named in Hindi", {Route::addTeammate}, "{'name':'आशा वर्मा'}");
        rows("teammate named with invisible marks", {Route::addTeammate}, "{'name':'\\u200b\\u00a0\\ufeff'}",
             "Enter the teammate's name.");
        rows("teammate name with NUL", {Route::addTeammate}, "{'name':'Asha\\u0000'}", control("teammate's name"));

        // Phones.
        accepted("+91 mobile", kCustomerEditors, "{'phone':'+91 98765 43210'}");
        accepted("landline with STD code", kCustomerEditors, "{'secondaryPhone':'0261 234 5678'}");
        accepted("extra phones as typed", kCustomerEditors,
                 "{'additionalPhones':['+91-99099-12345','(022) 2345 6789']}");
        rows("phone of letters", kCustomerEditors, "{'phone':'abc'}",
             QStringLiteral("Enter the phone number as %1, or leave it empty.").arg(kPhone));
        // The text holds a good mobile number, 98765 43210. It must be refused as a whole, not
        // searched for its digits.
        rows("phone in markup", kCustomerEditors, "{'phone':'<b>98765 43210</b>'}",
             QStringLiteral("Enter the phone number as %1, or leave it empty.").arg(kPhone));
        rows("second phone too short", kCustomerEditors, "{'secondaryPhone':'12345'}",
             QStringLiteral("Enter the second phone number as %1, or leave it empty.").arg(kPhone));
        // The first number is good and the second is not: one bad entry refuses the list.
        rows("extra phone of letters", kCustomerEditors, "{'additionalPhones':['9909912345','call me']}",
             QStringLiteral("Enter each extra phone number as %1.").arg(kPhone));

        // GSTIN, PIN code.
        accepted("valid GSTIN", kGstinWriters, "{'gstin':'24AABCK1234F1Z5'}");
        accepted("GSTIN in small letters", kGstinWriters, "{'gstin':'27aapfu0939f1zv'}");
        rows("GSTIN of twelve characters", kGstinWriters, "{'gstin':'24AAB10003Z5'}", kGstin);
        // Differs from the accepted 27aapfu0939f1zv, apart from the capitals, in the last
        // character alone, W for V. Length and shape are right, so only the check character can
        // give it away.
        rows("GSTIN with a wrong check character", kGstinWriters, "{'gstin':'27AAPFU0939F1ZW'}", kGstin);
        rows("GSTIN in markup", kGstinWriters, "{'gstin':'<i>27AAPFU0939F1ZV</i>'}", kGstin);
        accepted("PIN code with a blank", kCustomerEditors, "{'pincode':'395 003'}");
        // Five digits are taken here because the country is Nepal; the next row refuses five
        // digits without a country. It is only added, not edited: m_customer would stay in Nepal,
        // and the PIN code rows that follow send no country.
        accepted("postal code abroad", {Route::addCustomer}, "{'country':'Nepal','pincode':'44600'}");
        rows("PIN code of five digits", kCustomerEditors, "{'pincode':'39500'}", kPincode);
        rows("PIN code beginning with 0", kCustomerEditors, "{'pincode':'095003'}", kPincode);
        rows("PIN code of letters", kCustomerEditors, "{'pincode':'SURAT1'}", kPincode);
        // Empty means cleared, not wrong. On the edit route this empties fields that earlier rows
        // filled.
        accepted("empty optional fields", kCustomerEditors,
                 "{'phone':'','secondaryPhone':'','gstin':'','pincode':'','followUp':null}");

        // Follow-up dates.
        accepted("follow-up next month", kFollowUpWriters, "{'followUp':'2027-01-15'}");
        // Thirty days before the service's today and still taken: the follow-up rule has fixed
        // limits, not today, as its lower end.
        accepted("follow-up overdue", kFollowUpWriters, "{'followUp':'2026-12-01'}");
        rows("follow-up in year 1", kFollowUpWriters, "{'followUp':'0001-01-01'}", kFollowUpRange);
        rows("follow-up in year 9999", kFollowUpWriters, "{'followUp':'9999-12-31'}", kFollowUpRange);
        rows("follow-up day first", kFollowUpWriters, "{'followUp':'31/12/2026'}", kFollowUpShape);

        // Order dates: sane, and in order.
        accepted("delivery after the order", kOrderSaves,
                 "{'orderDate':'2026-12-30','deliveryDate':'2027-01-10','dispatchDate':'2027-01-05'}");
        // The same day is allowed for both dates; the refused rows below lie before the order
        // date.
        accepted("delivery on the order day", kOrderSaves,
                 "{'orderDate':'2026-12-30','deliveryDate':'2026-12-30','dispatchDate':'2026-12-30'}");
        rows("delivery before the order", kOrderSaves, "{'orderDate':'2026-12-30','deliveryDate':'2026-12-01'}",
             "The delivery date is before the order date: enter a delivery date on or after the order date.");
        rows("dispatch before the order", kOrderSaves, "{'orderDate':'2026-12-30','dispatchDate':'2026-11-30'}",
             "The dispatch date is before the order date: enter a dispatch date on or after the order date.");
        // An empty order date counts as today, 2026-12-31, so a delivery on 2026-12-30 is a day
        // too early.
        rows("delivery before today's order", kOrderSaves, "{'orderDate':'','deliveryDate':'2026-12-30'}",
             "The delivery date is before the order date: enter a delivery date on or after the order date.");
        rows("order in year 1", kOrderSaves, "{'orderDate':'0001-01-01'}",
             "Enter an order date from 2000-01-01 to 2099-12-31.");
        rows("delivery in year 9999", kOrderSaves, "{'deliveryDate':'9999-01-01'}",
             "Enter a delivery date from 2000-01-01 to 2099-12-31.");

        // The salesman, who decides who else sees the order.
        accepted("a teammate as salesman", kOrderSaves, "{'salesmanId':'user-staff','salesmanName':'Farhan Qureshi'}");
        // The owner's entry may carry a name of its own, while the name sent with user-staff has
        // to be that teammate's, as "a teammate under another name" shows.
        accepted("the owner, with the name typed", kOrderSaves, "{'salesmanId':'user-owner','salesmanName':'Counter 2'}");
        rows("a salesman who is nobody", kOrderSaves, "{'salesmanId':'user-nobody','salesmanName':'Nobody'}",
             kSalesman);
        // Someone who has left gets the same words as an id that never was. oldValuesStayEditable
        // shows the exception: an order that already has this salesman keeps him.
        rows("a salesman who has left", kOrderSaves, "{'salesmanId':'user-former','salesmanName':'Imran Shaikh'}",
             kSalesman);
        rows("a teammate under another name", kOrderSaves, "{'salesmanId':'user-staff','salesmanName':'Pooja Rathod'}",
             "The salesman's name is not the chosen teammate's (Farhan Qureshi). Choose the salesman again.");

        // Sizes, colours and units of the lines.
        accepted("an extra size", kOrderSaves, "{'line':{'size':'6XL','color':'Bottle Green'}}");
        accepted("by the dozen", kOrderSaves, "{'line':{'unit':'dozen'}}");
        const auto sizeRule = QStringLiteral("Choose the size on line 1 from the sizes of %1, or type one size without "
                                             "commas, slashes or markup.").arg(article);
        const auto colourRule = QStringLiteral("Choose the colour on line 1 from the colours of %1, or type one colour "
                                               "without commas, slashes or markup.").arg(article);
        rows("a size in markup", kOrderSaves, "{'line':{'size':'<script>'}}", sizeRule);
        rows("a list for a size", kOrderSaves, "{'line':{'size':'S, M, L'}}", sizeRule);
        accepted("a size of invisible marks counts as none", kOrderSaves, "{'line':{'variant':'\\u200b / Red'}}");
        rows("two colours as one", kOrderSaves, "{'line':{'color':'Red/Blue'}}", colourRule);
        // kg is in the list of units but does not fit an article sold by the piece, so the message
        // names the article. litre, in the next row, is not in the list and gets the general
        // message.
        rows("a unit by weight", kOrderSaves, "{'line':{'unit':'kg'}}",
             QStringLiteral("%1 is sold by the piece: choose piece, dozen, pack, set, box or pair as the unit on "
                            "line 1.").arg(article));
        rows("a unit outside the list", kOrderSaves, "{'line':{'unit':'litre'}}",
             "Choose the unit on line 1 from piece, dozen, pack, set, box, pair, meter or kg.");

        // Quotations: a validity not over before it starts.
        accepted("valid until today", {Route::addQuote}, "{'validUntil':'2026-12-31'}");
        rows("valid until a day gone", {Route::addQuote}, "{'validUntil':'2026-12-01'}", kValidity);
        rows("valid until year 9999", {Route::addQuote}, "{'validUntil':'9999-12-31'}", kValidity);
        rows("valid until day first", {Route::addQuote}, "{'validUntil':'31/01/2027'}",
             "Enter the valid-until date as YYYY-MM-DD.");

        // Passwords.
        rows("password of eight spaces", {Route::addTeammate}, "{'password':'        '}",
             "Use an initial password of at least 8 characters besides blanks at either end.");
        rows("password of no-break spaces", {Route::addTeammate},
             "{'password':'\\u00a0\\u00a0\\u00a0\\u00a0\\u00a0\\u00a0\\u00a0\\u00a0\\u00a0'}",
             "Use an initial password of at least 8 characters besides blanks at either end.");
        // Blanks inside count: without its outer blanks "red fox jumps" has 13 characters.
        accepted("a passphrase", {Route::addTeammate}, "{'password':'  red fox jumps  '}");
    }

    void everyWriterGivesTheSameVerdict()
    {
        QFETCH(int, route);
        QFETCH(QByteArray, fields);
        QFETCH(QString, error);
        const auto answer = write(Route(route), jsonLiteral(fields.constData()));
        if (error.isEmpty()) {
            QVERIFY2(answer.status == 200, answer.body.constData());
        } else {
            // Prints the reply if the status is another one, so the log shows what the service
            // said. The text is then compared whole, since the same words on each route are the
            // point.
            QVERIFY2(answer.status == 400, answer.body.constData());
            QCOMPARE(QString::fromStdString(answer.error()), error);
        }
    }

    // What is taken is kept in one written form: a GSTIN in capitals, a PIN code without its blank,
    // texts without the invisible marks around them.
    void keepsTidiedValues()
    {
        auto body = customerBody();
        body["company"] = "\u00a0\u200bनूर कलेक्शन\ufeff";
        body["gstin"] = "24 aabck 1234 f1z5";
        body["pincode"] = "395 003";
        const auto made = post("/leads", body);
        QVERIFY2(made.status == 200, made.body.constData());
        const auto& lead = made.json["lead"];
        QCOMPARE(stringAt(lead, "company"), std::string("नूर कलेक्शन"));
        QCOMPARE(stringAt(lead, "gstin"), std::string("24AABCK1234F1Z5"));
        QCOMPARE(stringAt(lead, "pincode"), std::string("395003"));

        auto form = orderForm("Draft");
        form["gstin"] = "27aapfu0939f1zv";
        // Only the id is sent, without a salesmanName.
        form["salesmanId"] = "user-staff";
        const auto order = saveOrder(form);
        QVERIFY2(order.status == 200, order.body.constData());
        QCOMPARE(stringAt(order.json, "gstin"), std::string("27AAPFU0939F1ZV"));
        // The salesman's name comes with the chosen teammate.
        QCOMPARE(stringAt(order.json, "salesmanName"), std::string("Farhan Qureshi"));
    }

    // What the demo seeds is what a user could have typed: every demo customer's phones, GSTIN,
    // PIN code and follow-up pass the editor's rules when written anew.
    void demoCustomersPassTheRules()
    {
        // Counted so that the slot cannot pass on an empty directory or on customers without a
        // GSTIN or extra phones.
        int customers = 0, gstins = 0, extraPhones = 0;
        // Pages are read from 0 until one has no items. A refused read has no items either and
        // ends the loop in the same way, which the count at the end would show if it came early.
        for (int page = 0;; ++page) {
            const auto items = read("/customer-directory?page=" + std::to_string(page))["items"];
            if (!items.is_array() || items.empty()) break;
            for (const auto& demo : items) {
                const auto id = stringAt(demo, "id");
                // Rests on demo ids such as cus-0003 being 8 characters long and on those of added
                // customers having another length.
                if (id.size() != 8) continue; // one this test added
                ++customers;
                gstins += !stringAt(demo, "gstin").empty();
                extraPhones += int(demo["additionalPhones"].size());
                // The values are written to m_customer, not back to the demo customer. A stored
                // value sent back unchanged is taken even if it breaks a rule, so writing it back
                // would prove nothing. The stamp is read again for each edit, as the one before
                // changed the record.
                Json edit{{"updatedAt", read("/customer-directory/" + m_customer)["updatedAt"]}};
                // country goes along with pincode because the PIN code is judged by it.
                for (const auto* key :
                     {"phone", "secondaryPhone", "additionalPhones", "gstin", "pincode", "country", "followUp"})
                    edit[key] = demo[key];
                // As the editor sends no follow-up.
                if (edit["followUp"] == Json("")) edit["followUp"] = nullptr;
                const auto answer = put("/leads/" + m_customer, edit);
                QVERIFY2(answer.status == 200, (id + ": " + answer.body.toStdString()).c_str());
            }
        }
        QVERIFY(customers > 100 && gstins > 0 && extraPhones > 0);
    }

    // Values stored before the rules stay as they are when an edit sends them back unchanged;
    // a new value meets the rule.
    void oldValuesStayEditable()
    {
        // None of the three would be taken as a new value: the GSTIN has 12 characters, for one,
        // and the follow-up lies before 2000-01-01.
        changeStored("customer", m_customer, "$.gstin", "24AAB10003Z5");
        changeStored("customer", m_customer, "$.phone", "045 2345678");
        changeStored("customer", m_customer, "$.followUp", "1900-01-01");
        const auto before = read("/customer-directory/" + m_customer);
        // Shows that the running service has picked up the change made in its database.
        QCOMPARE(stringAt(before, "gstin"), std::string("24AAB10003Z5"));
        Json edit{{"updatedAt", before["updatedAt"]}, {"gstin", "24AAB10003Z5"}, {"phone", "045 2345678"},
                  {"followUp", "1900-01-01"}, {"city", "Surat"}};
        const auto kept = put("/leads/" + m_customer, edit);
        QVERIFY2(kept.status == 200, kept.body.constData());
        QCOMPARE(stringAt(kept.json["lead"], "gstin"), std::string("24AAB10003Z5"));
        QCOMPARE(stringAt(kept.json["lead"], "city"), std::string("Surat"));

        // The accepted edit moved the stamp, so the next one takes it from the reply. Phone and
        // follow-up still match what is stored, which leaves the GSTIN as the one field to refuse.
        edit["updatedAt"] = kept.json["lead"]["updatedAt"];
        // One digit away from the stored value and of the same length: being unchanged is what
        // spared the old one.
        edit["gstin"] = "24AAB10004Z5";
        const auto changed = put("/leads/" + m_customer, edit);
        QCOMPARE(changed.status, 400);
        QCOMPARE(QString::fromStdString(changed.error()), QString::fromLatin1(kGstin));

        // An order keeps its stored salesman, GSTIN and sizes through an edit.
        changeStored("order", m_order, "$.gstin", "24AAB10003Z5");
        changeStored("order", m_order, "$.salesmanId", "user-former");
        // Not the name the refused row above gives for user-former, Imran Shaikh, so the order
        // must keep the stored name as it is.
        changeStored("order", m_order, "$.salesmanName", "Imran S.");
        changeStored("order", m_order, "$.lines[0].size", "M/L");
        const auto stored = read("/order-forms/" + m_order);
        auto form = orderForm("Draft");
        form["gstin"] = "24AAB10003Z5";
        form["salesmanId"] = "user-former";
        form["salesmanName"] = "Imran S.";
        form["lines"][0]["size"] = "M/L";
        const auto order = put("/order-forms/" + m_order,
                               Json{{"mutationId", fresh("mut")}, {"expectedVersion", stored["version"]}, {"form", form}});
        QVERIFY2(order.status == 200, order.body.constData());
        QCOMPARE(stringAt(order.json, "salesmanId"), std::string("user-former"));
        QCOMPARE(stringAt(order.json["lines"][0], "size"), std::string("M/L"));
    }
};

QTEST_GUILESS_MAIN(TestStandInFieldRules)
#include "test_service_field_rules.moc"
