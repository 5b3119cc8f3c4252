/*
 * Checks the state behind the bulk edit dialog without any window or server. Each test builds a
 * CatalogueBulkEditDialogState from an input of articles, categories, audiences and rights, then
 * ticks attributes and sets their values. collect() turns the ticked ones into the fields to send
 * or into the first error, and begin() wraps those fields into a request body and marks the state
 * busy until fail() or succeed() is called. Large tables of data rows cover the limits of each
 * attribute and the values the rows start with.
 */
#include "catalogue/bulk_edit_model.h"
#include "support/scripted_routes.h"

#include <QtTest>

Q_DECLARE_METATYPE(Json)

namespace {

// The part that the tax and rate errors have in common: each puts its own words in front, as in
// "Invalid rate: " followed by this text.
const QString kReader = QStringLiteral("Enter a positive amount with at most two decimals.");
const QString kNothing = QStringLiteral("Tick at least one attribute to update.");

// Lets data rows name an attribute as text. These names are not the keys that are sent: "packing"
// is sent as packingQuantity, "tax" as taxBps and "rate" as pricePaise or priceAdjustPercent.
// Lookups use at(), which throws for a name missing here, so a new attribute needs an entry before
// a data row can use it.
const std::map<QString, BulkAttribute>& attributeNames()
{
    static const std::map<QString, BulkAttribute> names{
        {"category", BulkAttribute::Category},       {"colors", BulkAttribute::Colors},
        {"sizes", BulkAttribute::Sizes},             {"fabric", BulkAttribute::Fabric},
        {"packing", BulkAttribute::PackingQuantity}, {"setOf", BulkAttribute::SetOf},
        {"description", BulkAttribute::Description}, {"unit", BulkAttribute::Unit},
        {"minQty", BulkAttribute::MinQty},           {"tax", BulkAttribute::Tax},
        {"rate", BulkAttribute::Rate},               {"audience", BulkAttribute::Audience},
        {"policy", BulkAttribute::AvailabilityPolicy}, {"archived", BulkAttribute::Archived},
    };
    return names;
}

// The default articles carry only ids, so the text rows start empty and the choices start at their
// fallbacks.
BulkEditInput fullRights(std::vector<Json> articles = {jsonLiteral("{'id':'a1'}"), jsonLiteral("{'id':'a2'}")})
{
    BulkEditInput input;
    input.articles = std::move(articles);
    input.categories = {QStringLiteral("Shirts"), QStringLiteral("Kurtas")};
    input.audiences = {{"all", "All audiences"}, {"men", "Men"}, {"unclassified", "Unclassified"}};
    // The rates right is not named and stays at its default. That default has to allow rates, or
    // the tax and rate rows of oneAttribute could not be ticked.
    input.rights = {.tallyWrite = true, .classify = true, .availabilityPolicy = true, .archive = true};
    return input;
}

}  // namespace

class TestBulkEditModel : public QObject
{
    Q_OBJECT

private slots:
    // One ticked attribute with a typed text: what is sent, or the line that stops the save.
    void oneAttribute_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("fields");

        // An empty text in the error column means that no error is expected; the test reads a
        // missing error as empty text too.
        const QString ok;
        const QString exact = QStringLiteral("exact");
        const QString percent = QStringLiteral("percent");
        const QString category = QStringLiteral("Enter a group/category or uncheck Category.");
        const QString packing = QStringLiteral("Enter a valid numeric pieces per box (or uncheck it).");
        const QString setOf = QStringLiteral("Enter a whole number 1–999999 for Set of (or clear it).");
        const QString minQty = QStringLiteral("Enter a valid minimum quantity (1–10000).");
        const QString taxRange = QStringLiteral("Enter a tax rate between 0% and 100%.");
        const QString rateRange = QStringLiteral("Enter a positive rate above ₹0.01.");
        const QString percentRange = QStringLiteral("Enter a rate % adjustment between -99 and +1000.");

        // Blanks at the ends are cut before the check, so a category of blanks alone counts as
        // empty and is refused in the next row.
        QTest::newRow("category trimmed") << "category" << " Shirts " << exact << ok << "{'category':'Shirts'}";
        QTest::newRow("category blank") << "category" << "   " << exact << category << "{}";
        // For colours an empty value is a real edit: ticked and left blank, it clears what the
        // articles had.
        QTest::newRow("colours may be empty") << "colors" << "  " << exact << ok << "{'colors':''}";
        // Only the outer blanks go; the uneven spacing around the commas is sent as typed.
        QTest::newRow("sizes as typed") << "sizes" << " S, M ,L " << exact << ok << "{'sizes':'S, M ,L'}";
        QTest::newRow("fabric") << "fabric" << "100% Cotton" << exact << ok << "{'fabric':'100% Cotton'}";
        // The number is checked but sent as text, so "12.5" keeps the form it was typed in. Six
        // decimals are the most that pass, as the next two rows show.
        QTest::newRow("packing decimal as text") << "packing" << "12.5" << exact << ok << "{'packingQuantity':'12.5'}";
        QTest::newRow("packing six decimals") << "packing" << "1.123456" << exact << ok << "{'packingQuantity':'1.123456'}";
        QTest::newRow("packing seven decimals") << "packing" << "1.1234567" << exact << packing << "{}";
        QTest::newRow("packing blank") << "packing" << "" << exact << packing << "{}";
        QTest::newRow("packing sign") << "packing" << "-12" << exact << packing << "{}";
        // Blank is allowed here and clears the value, unlike packing, where blank is refused. A
        // number must lie between 1 and 999999.
        QTest::newRow("set of cleared") << "setOf" << "  " << exact << ok << "{'setOf':''}";
        QTest::newRow("set of largest") << "setOf" << "999999" << exact << ok << "{'setOf':'999999'}";
        QTest::newRow("set of zero") << "setOf" << "0" << exact << setOf << "{}";
        QTest::newRow("set of million") << "setOf" << "1000000" << exact << setOf << "{}";
        // The typed text holds a real line break, while the expected JSON holds the escape for
        // one; both are the same once parsed.
        QTest::newRow("description") << "description" << " two\nlines " << exact << ok << "{'description':'two\\nlines'}";
        // Nothing is typed for a dropdown row. Ticking it sends the value it stands on, here the
        // fallback "piece".
        QTest::newRow("unit default") << "unit" << "" << exact << ok << "{'unit':'piece'}";
        QTest::newRow("min qty largest") << "minQty" << "10000" << exact << ok << "{'minQty':10000}";
        QTest::newRow("min qty zero") << "minQty" << "0" << exact << minQty << "{}";
        QTest::newRow("min qty over") << "minQty" << "10001" << exact << minQty << "{}";
        QTest::newRow("min qty word") << "minQty" << "ten" << exact << minQty << "{}";
        // Twenty digits do not fit into a 64-bit integer. The entry must get the ordinary range
        // message and not wrap round to some number that passes.
        QTest::newRow("min qty huge") << "minQty" << "99999999999999999999" << exact << minQty << "{}";
        // Tax is sent in hundredths of a percent: 100 gives 10000 and 12.5 gives 1250.
        QTest::newRow("tax whole") << "tax" << "100" << exact << ok << "{'taxBps':10000}";
        QTest::newRow("tax half") << "tax" << "12.5" << exact << ok << "{'taxBps':1250}";
        QTest::newRow("tax zero") << "tax" << "0" << exact << ok << "{'taxBps':0}";
        // 100.01 can be read as an amount and fails only at the range check, so it gets the range
        // message. The minus and the blank in the next two rows fail earlier, while being read,
        // and get the reader's message with its prefix.
        QTest::newRow("tax over") << "tax" << "100.01" << exact << taxRange << "{}";
        QTest::newRow("tax minus") << "tax" << "-5" << exact << QStringLiteral("Invalid tax %: ") + kReader << "{}";
        QTest::newRow("tax blank") << "tax" << "" << exact << QStringLiteral("Invalid tax %: ") + kReader << "{}";
        QTest::newRow("rate rupees") << "rate" << "450" << exact << ok << "{'pricePaise':45000}";
        // Grouping commas are accepted and dropped: 1,000.50 rupees become 100050 paise.
        QTest::newRow("rate grouped") << "rate" << "1,000.50" << exact << ok << "{'pricePaise':100050}";
        QTest::newRow("rate one paisa") << "rate" << "0.01" << exact << ok << "{'pricePaise':1}";
        // The highest rate that passes is 1000000 rupees, or 100000000 paise. One paisa more is
        // refused in the next row, with the same message as a rate of zero.
        QTest::newRow("rate ten lakh") << "rate" << "1000000" << exact << ok << "{'pricePaise':100000000}";
        QTest::newRow("rate over ten lakh") << "rate" << "1000000.01" << exact << rateRange << "{}";
        QTest::newRow("rate zero") << "rate" << "0" << exact << rateRange << "{}";
        QTest::newRow("rate word") << "rate" << "abc" << exact << QStringLiteral("Invalid rate: ") + kReader << "{}";
        // A leading plus is accepted, and the value goes out as a real number, 10.0 and not 10.
        // Both ends, -99 and 1000, are included in the range.
        QTest::newRow("percent plus") << "rate" << "+10" << percent << ok << "{'priceAdjustPercent':10.0}";
        QTest::newRow("percent least") << "rate" << "-99" << percent << ok << "{'priceAdjustPercent':-99.0}";
        QTest::newRow("percent most") << "rate" << "1000" << percent << ok << "{'priceAdjustPercent':1000.0}";
        QTest::newRow("percent fraction") << "rate" << "2.5" << percent << ok << "{'priceAdjustPercent':2.5}";
        QTest::newRow("percent under") << "rate" << "-99.5" << percent << percentRange << "{}";
        QTest::newRow("percent over") << "rate" << "1000.5" << percent << percentRange << "{}";
        // In percent mode a word or a blank gets the range message; there is no separate message
        // for text that cannot be read.
        QTest::newRow("percent word") << "rate" << "ten" << percent << percentRange << "{}";
        QTest::newRow("percent blank") << "rate" << "" << percent << percentRange << "{}";
        // "unclassified" is among the audiences of fullRights, so the row starts on it.
        QTest::newRow("audience default") << "audience" << "" << exact << ok << "{'audience':'unclassified'}";
        QTest::newRow("policy default") << "policy" << "" << exact << ok << "{'availabilityPolicy':'can_produce'}";
        // A ticked archive row without a choice adds no field, and since it is the only tick,
        // nothing is left to send.
        QTest::newRow("archive without choice") << "archived" << "" << exact << kNothing << "{}";
    }

    void oneAttribute()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, typed);
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(QString, fields);

        CatalogueBulkEditDialogState state(fullRights());
        const BulkAttribute which = attributeNames().at(attribute);
        // The mode has to be set before the text: a change of mode empties the rate field and
        // would wipe what was typed.
        state.setRateMode(mode);
        state.setTicked(which, true);
        state.setText(which, typed);
        const auto collected = state.collect();
        QCOMPARE(collected.error.value_or(QString()), error);
        // The expected text is parsed and dumped again, so quotes and spacing do not matter, but
        // the kind of a value does: '12' and 12 stay different.
        QCOMPARE(qs(collected.fields.dump()), qs(jsonLiteral(fields.toUtf8().constData()).dump()));
    }

    // A failed check in begin() must leave no trace of a request: not busy, and no id set aside.
    void nothingTickedSendsNothing()
    {
        CatalogueBulkEditDialogState state(fullRights());
        QVERIFY(!state.begin());
        QCOMPARE(state.error().value_or(QString()), kNothing);
        QVERIFY(!state.busy());
        QVERIFY(state.pendingRequestId().isEmpty());
    }

    // The first failing check wins, whatever comes after it; values stay for the next try.
    void firstFailureWins()
    {
        // Colours are valid, tax is out of range and category is blank. Category is ticked last
        // and still reported first, so the checks follow a fixed order of attributes and not the
        // order of the ticks.
        CatalogueBulkEditDialogState state(fullRights());
        state.setTicked(BulkAttribute::Colors, true);
        state.setText(BulkAttribute::Colors, QStringLiteral("Red"));
        state.setTicked(BulkAttribute::Tax, true);
        state.setText(BulkAttribute::Tax, QStringLiteral("200"));
        state.setTicked(BulkAttribute::Category, true);
        state.setText(BulkAttribute::Category, QStringLiteral(" "));
        QVERIFY(!state.begin());
        QCOMPARE(*state.error(), QStringLiteral("Enter a group/category or uncheck Category."));
        QCOMPARE(state.text(BulkAttribute::Colors), QStringLiteral("Red"));
        // With the category put right, the same call gets further and stops at the tax of 200.
        state.setText(BulkAttribute::Category, QStringLiteral("Shirts"));
        QVERIFY(!state.begin());
        QCOMPARE(*state.error(), QStringLiteral("Enter a tax rate between 0% and 100%."));
    }

    // Every attribute ticked: keys in the order the service reads them.
    void fieldOrder()
    {
        CatalogueBulkEditDialogState state(fullRights());
        // The map is walked by name, starting with archived, audience and category, so the ticks
        // are set in a different order from the keys expected below.
        for (const auto& [name, attribute] : attributeNames()) state.setTicked(attribute, true);
        // These five need a text here, because blank would be refused. Colours, sizes, fabric, set
        // of and description are left alone and sent as empty text.
        state.setText(BulkAttribute::Category, QStringLiteral("Shirts"));
        state.setText(BulkAttribute::PackingQuantity, QStringLiteral("12"));
        state.setText(BulkAttribute::MinQty, QStringLiteral("5"));
        state.setText(BulkAttribute::Tax, QStringLiteral("5"));
        state.setText(BulkAttribute::Rate, QStringLiteral("450"));
        state.setUnit(QStringLiteral("dozen"));
        state.setAudience(QStringLiteral("men"));
        state.setPolicy(QStringLiteral("ask_owner"));
        state.setArchived(true);
        // Ticked without any value having been set, so the expected entry is null.
        state.setCustomTicked(QStringLiteral("season"), true);
        const auto collected = state.collect();
        QVERIFY(!collected.error);
        // Units are converted on the way: tax 5 becomes 500 and rate 450 becomes 45000, while
        // packing stays the text '12' and the minimum quantity is the number 5.
        QCOMPARE(qs(collected.fields.dump()),
                 qs(jsonLiteral("{'category':'Shirts','colors':'','sizes':'','fabric':'','packingQuantity':'12',"
                                "'setOf':'','description':'','unit':'dozen','minQty':5,'taxBps':500,"
                                "'pricePaise':45000,'audience':'men','availabilityPolicy':'ask_owner',"
                                "'archived':true,'customFields':{'season':null}}")
                        .dump()));
    }

    void rateModeEmptiesField()
    {
        CatalogueBulkEditDialogState state(fullRights({jsonLiteral("{'id':'a','pricePaise':45000}")}));
        QCOMPARE(state.text(BulkAttribute::Rate), QStringLiteral("450.00"));
        // The old text must not survive the change of mode: 450.00 lies within the percent limits
        // and would be taken as a rise of 450 percent.
        state.setRateMode(QStringLiteral("percent"));
        QCOMPARE(state.text(BulkAttribute::Rate), QString());
        state.setText(BulkAttribute::Rate, QStringLiteral("5"));
        // Setting the mode it already has is no change and must leave the typed 5 in place.
        state.setRateMode(QStringLiteral("percent"));
        QCOMPARE(state.text(BulkAttribute::Rate), QStringLiteral("5"));
    }

    // A row starts with a value only when all articles agree on it; otherwise it starts empty.
    // What counts as agreeing differs between attributes, and that is what these rows pin down.
    void startValues_data()
    {
        QTest::addColumn<QString>("articles");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("expected");

        QTest::newRow("category shared after trim") << "[{'category':'Shirts'},{'category':'Shirts '},{'category':'Shirts'}]"
                                                    << "category" << "Shirts";
        QTest::newRow("categories differ") << "[{'category':'Shirts'},{'category':'Kurtas'}]" << "category" << "";
        // A missing key is compared as empty text, so these two agree. In the next row "Silk"
        // stands against empty text and the field starts blank.
        QTest::newRow("missing is empty text") << "[{'fabric':''},{}]" << "fabric" << "";
        QTest::newRow("missing differs from text") << "[{'fabric':'Silk'},{}]" << "fabric" << "";
        // Packing is compared as text, so the number 12 and the text "12" agree.
        QTest::newRow("number packing as text") << "[{'packingQuantity':12},{'packingQuantity':'12'}]" << "packing" << "12";
        QTest::newRow("rate shared") << "[{'pricePaise':45000},{'pricePaise':45000}]" << "rate" << "450.00";
        // The paise are kept in full: 45005 is shown as 450.05, not rounded to 450.00 or 450.1.
        QTest::newRow("rate odd paise") << "[{'pricePaise':45005}]" << "rate" << "450.05";
        QTest::newRow("rate one missing") << "[{'pricePaise':45000},{}]" << "rate" << "";
        // A price stored as text is not taken for a number, even if its digits would make one.
        QTest::newRow("rate as text") << "[{'pricePaise':'45000'}]" << "rate" << "";
        QTest::newRow("rate differs") << "[{'pricePaise':45000},{'pricePaise':100}]" << "rate" << "";
        QTest::newRow("tax shared") << "[{'taxBps':500},{'taxBps':500}]" << "tax" << "5.00";
        // A whole value stored as a real number is still accepted: 1250.0 hundredths are shown as
        // 12.50.
        QTest::newRow("tax real") << "[{'taxBps':1250.0}]" << "tax" << "12.50";
        QTest::newRow("min qty shared") << "[{'minQty':6},{'minQty':6}]" << "minQty" << "6";
        // Minimum quantities are compared as stored, in contrast to packing: the number 6 and the
        // text "6" differ, so the field starts empty.
        QTest::newRow("min qty raw compare") << "[{'minQty':6},{'minQty':'6'}]" << "minQty" << "";
        // An empty selection must give blank fields instead of reading a first article that is not
        // there.
        QTest::newRow("no articles") << "[]" << "category" << "";
    }

    void startValues()
    {
        QFETCH(QString, articles);
        QFETCH(QString, attribute);
        QFETCH(QString, expected);
        const Json list = jsonLiteral(articles.toUtf8().constData());
        // The JSON array is copied into a vector, as the input takes its articles in that form; an
        // empty array gives an empty vector.
        CatalogueBulkEditDialogState state(fullRights(std::vector<Json>(list.begin(), list.end())));
        QCOMPARE(state.text(attributeNames().at(attribute)), expected);
    }

    // Dropdown rows cannot start blank as text rows do, so they fall back to "piece" and
    // "can_produce" when the articles do not agree.
    void startChoices_data()
    {
        QTest::addColumn<QString>("articles");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("policy");

        QTest::newRow("shared") << "[{'unit':'dozen','availabilityPolicy':'stock_only'},{'unit':'dozen','availabilityPolicy':'stock_only'}]"
                                << "dozen" << "stock_only";
        QTest::newRow("missing policy is make to order") << "[{'availabilityPolicy':'can_produce'},{}]" << "piece" << "can_produce";
        // The units differ, and one article has "ask_owner" where the other has no policy, so
        // neither value may be taken over.
        QTest::newRow("mixed") << "[{'unit':'pack','availabilityPolicy':'ask_owner'},{'unit':'piece'}]" << "piece" << "can_produce";
        // A value shared by all articles is still not used if it is not one the dialog knows.
        QTest::newRow("unknown values") << "[{'unit':'metre','availabilityPolicy':'later'}]" << "piece" << "can_produce";
    }

    void startChoices()
    {
        QFETCH(QString, articles);
        QFETCH(QString, unit);
        QFETCH(QString, policy);
        const Json list = jsonLiteral(articles.toUtf8().constData());
        CatalogueBulkEditDialogState state(fullRights(std::vector<Json>(list.begin(), list.end())));
        QCOMPARE(state.unit(), unit);
        QCOMPARE(state.policy(), policy);
    }

    // Which audience the visibility row starts with, and whether it is offered at all.
    void visibility_data()
    {
        QTest::addColumn<QString>("audiences");
        QTest::addColumn<bool>("classify");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("start");

        // "unclassified" is preferred wherever it stands in the list, here in second place.
        QTest::newRow("unclassified first choice") << "men,unclassified,women" << true << true << "unclassified";
        // With no "unclassified", the first entry other than "all" is taken. That is "women",
        // because the given order counts and not the alphabet.
        QTest::newRow("first real audience") << "all,women,men" << true << true << "women";
        // "all" cannot be assigned to an article, so with nothing else in the list there is no
        // choice to make and the row is left out even with the right.
        QTest::newRow("only the pseudo audience") << "all" << true << false << "";
        // The start value is worked out without regard to the right; the right only decides
        // whether the row is offered.
        QTest::newRow("without the right") << "all,men" << false << false << "men";
    }

    void visibility()
    {
        QFETCH(QString, audiences);
        QFETCH(bool, classify);
        QFETCH(bool, offered);
        QFETCH(QString, start);
        BulkEditInput input = fullRights();
        input.rights.classify = classify;
        input.audiences.clear();
        // The label is just the key in capitals, since the checks look at keys alone.
        for (const QString& key : audiences.split(QLatin1Char(','))) input.audiences.push_back({key, key.toUpper()});
        CatalogueBulkEditDialogState state(input);
        QCOMPARE(state.offered(BulkAttribute::Audience), offered);
        QCOMPARE(state.audience(), start);
        // A row that is not offered cannot be ticked, so it is never sent.
        state.setTicked(BulkAttribute::Audience, true);
        // Ticking a row that is not offered is ignored without an error, so the tick reads back as
        // false.
        QCOMPARE(state.ticked(BulkAttribute::Audience), offered);
    }

    // The audience is checked again when the fields are collected. Neither an empty key nor
    // "teens", which is not in the list of fullRights, may be sent.
    void unknownAudienceRefused()
    {
        CatalogueBulkEditDialogState state(fullRights());
        state.setTicked(BulkAttribute::Audience, true);
        state.setAudience(QString());
        QCOMPARE(state.collect().error.value_or(QString()), QStringLiteral("Select a visibility category or uncheck it."));
        state.setAudience(QStringLiteral("teens"));
        QCOMPARE(state.collect().error.value_or(QString()), QStringLiteral("Select a visibility category or uncheck it."));
    }

    void ratesNeedTheirRight()
    {
        BulkEditInput input = fullRights();
        input.rights.rates = false;
        CatalogueBulkEditDialogState state(input);
        // One right governs both rows, so they must vanish together.
        for (const BulkAttribute attribute : {BulkAttribute::Rate, BulkAttribute::Tax}) {
            QVERIFY(!state.offered(attribute));
            state.setTicked(attribute, true);
            QVERIFY(!state.ticked(attribute));
        }
        // Both texts are valid entries. Had either tick been kept, its value would turn up in the
        // fields below.
        state.setText(BulkAttribute::Rate, QStringLiteral("450"));
        state.setText(BulkAttribute::Tax, QStringLiteral("5"));
        // A permitted attribute is ticked as well, because collect() would otherwise stop with the
        // message that nothing is ticked.
        state.setTicked(BulkAttribute::MinQty, true);
        state.setText(BulkAttribute::MinQty, QStringLiteral("6"));
        const auto collected = state.collect();
        QVERIFY(!collected.error);
        QCOMPARE(QString::fromStdString(collected.fields.dump()), QStringLiteral("{\"minQty\":6}"));
    }

    // The body: ids in the given order, the defer flag, one request id kept until success.
    void requestBody_data()
    {
        QTest::addColumn<bool>("tallyWrite");
        QTest::addColumn<bool>("deferTick");
        QTest::addColumn<bool>("deferSent");

        QTest::newRow("tick offered and on") << true << true << true;
        QTest::newRow("tick offered and off") << true << false << false;
        // Without the Tally right there is no tick to turn off, so the flag is sent as true
        // although the state was told false.
        QTest::newRow("tick not offered") << false << false << true;
    }

    void requestBody()
    {
        QFETCH(bool, tallyWrite);
        QFETCH(bool, deferTick);
        QFETCH(bool, deferSent);
        // The ids are unsorted and one is a number. The order must be kept, and 7 must be sent as
        // the text '7' like the others.
        BulkEditInput input = fullRights({jsonLiteral("{'id':'z9'}"), jsonLiteral("{'id':7}"), jsonLiteral("{'id':'a1'}")});
        input.rights.tallyWrite = tallyWrite;
        CatalogueBulkEditDialogState state(input);
        state.setDeferSync(deferTick);
        state.setTicked(BulkAttribute::Unit, true);

        const std::optional<Json> body = state.begin();
        QVERIFY(body);
        QVERIFY(state.busy());
        // While a request is under way begin() returns nothing, so a second click cannot send the
        // edit twice.
        QVERIFY(!state.begin());  // one request at a time
        const QString id = state.pendingRequestId();
        QCOMPARE(qs(body->at("requestId").get<std::string>()), id);
        // The flag differs between data rows and the id is new on each run, so both are filled in
        // before the comparison.
        Json expected = jsonLiteral("{'ids':['z9','7','a1'],'fields':{'unit':'piece'},'deferSync':true}");
        expected["deferSync"] = deferSent;
        expected["requestId"] = us(id);
        QCOMPARE(qs(body->dump()), qs(expected.dump()));

        // A failure ends the busy state and stores the message but keeps the ticks. The next
        // begin() clears the message and, as nothing was edited, uses the same id again.
        state.fail(QStringLiteral("Refused"));
        QVERIFY(!state.busy());
        QCOMPARE(*state.error(), QStringLiteral("Refused"));
        QVERIFY(state.ticked(BulkAttribute::Unit));
        const std::optional<Json> again = state.begin();
        QVERIFY(again);
        QVERIFY(!state.error());
        QCOMPARE(qs(again->at("requestId").get<std::string>()), id);
        // Corrected after a refusal, the edit is a new request: a replay would apply nothing.
        state.fail(QStringLiteral("Refused"));
        // Another field changes what is to be sent, and with it the id must change too.
        state.setTicked(BulkAttribute::Description, true);
        state.setText(BulkAttribute::Description, QStringLiteral("Soft cotton"));
        const std::optional<Json> corrected = state.begin();
        QVERIFY(corrected);
        QVERIFY(qs(corrected->at("requestId").get<std::string>()) != id);
        // Success uses up the id, so the same ticks sent again count as a new edit with an id of
        // their own.
        state.succeed();
        QVERIFY(state.pendingRequestId().isEmpty());
        QVERIFY(qs(state.begin()->at("requestId").get<std::string>()) != id);
    }

    // Values and ticks are held apart: a value is sent only for a ticked key. "grade" has a value
    // but no tick, "season" loses its tick again, and "empty" has a tick but no value and becomes
    // null. "lining" stays a boolean and is not turned into text.
    void customFields()
    {
        CatalogueBulkEditDialogState state(fullRights());
        state.setCustomValues(jsonLiteral("{'season':'Winter','lining':true,'grade':3}"));
        state.setCustomTicked(QStringLiteral("lining"), true);
        state.setCustomTicked(QStringLiteral("season"), true);
        state.setCustomTicked(QStringLiteral("season"), false);  // edited, then unticked
        state.setCustomTicked(QStringLiteral("empty"), true);
        const auto collected = state.collect();
        QVERIFY(!collected.error);
        QCOMPARE(qs(collected.fields.dump()), qs(jsonLiteral("{'customFields':{'lining':true,'empty':null}}").dump()));
    }

    void texts()
    {
        // The curly apostrophe in the caption and the ellipsis in the button text are part of the
        // comparison, so plain ASCII characters would not match.
        QCOMPARE(bulkEditTitle(3), QStringLiteral("Bulk edit 3 articles"));
        QCOMPARE(bulkEditCaption(3), QStringLiteral("Tick only the attributes you want to apply across all 3 selected "
                                                    "articles. Unticked fields keep each article’s existing value."));
        QCOMPARE(bulkApplyText(3, false), QStringLiteral("Apply to 3 items"));
        // While applying, the button text leaves out the count.
        QCOMPARE(bulkApplyText(3, true), QStringLiteral("Applying…"));
        // One article in the singular.
        QCOMPARE(bulkEditTitle(1), QStringLiteral("Bulk edit 1 article"));
        QCOMPARE(bulkEditCaption(1), QStringLiteral("Tick only the attributes you want to apply across all 1 selected "
                                                    "article. Unticked fields keep each article’s existing value."));
        QCOMPARE(bulkApplyText(1, false), QStringLiteral("Apply to 1 item"));
        BulkEditInput input = fullRights();
        // The two categories of fullRights and these twenty make 22, of which only 12 may become
        // chips.
        for (int i = 0; i < 20; ++i) input.categories << QStringLiteral("G%1").arg(i);
        QCOMPARE(CatalogueBulkEditDialogState(input).categoryChips().size(), 12);
    }
};

// No widgets are used here, so this main needs only a QCoreApplication and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestBulkEditModel)
#include "test_bulk_edit_model.moc"
