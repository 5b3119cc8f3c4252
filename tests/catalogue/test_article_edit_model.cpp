// What the article edit dialog works out without a widget: the changed fields against the
// opened record, the kept request identifier, the request bodies, the note start and the
// barcode texts.
#include "api/api_exception.h"
#include "catalogue/article_edit_model.h"
#include "support/scripted_routes.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Most cases open this record, so its values are the baseline that a changed text is measured
// against. It mixes types: packingQuantity and setOf are stored as text, pricePaise and minQty as
// numbers. Changing a value here shifts rows such as "same rate typed shorter", which counts on
// 75000 paise being 750.
Json article()
{
    return jsonLiteral(R"({'id':'a1','name':'Kurta Sets','sku':'KS-101','category':'Kurtas','sizes':'M,L,XL',
      'colors':'Red,Blue','packingQuantity':'12','setOf':'3','description':'Cotton','pricePaise':75000,'minQty':2,
      'updatedAt':'2026-12-01T10:00:00Z','availabilityPolicy':'stock_only'})");
}

// Gives the texts of an untouched form, in the order of articleEditFields(). Position is the only
// link between a text and its field, so the vector must hold one entry for each table row, in that
// order.
std::vector<QString> startTexts(const Json& record)
{
    std::vector<QString> texts;
    for (const ArticleEditField& field : articleEditFields()) texts.push_back(articleFieldText(record, field.key));
    return texts;
}

// Turns a field key into its position in the vector from startTexts. The callers index with the
// result directly, so the key must be in the table; -1 is not a usable position. qstrcmp compares
// the characters, because equal keys need not share a pointer.
int indexOf(const char* key)
{
    const auto& fields = articleEditFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (qstrcmp(fields[i].key, key) == 0) return int(i);
    return -1;
}

}  // namespace

// Runs without widgets or a server: records and typed texts go in as JSON and strings, and the
// results are compared as text. Qt Test calls a slot ending in _data first and then runs its
// partner once per row. The slots share no members, so each one builds its own record and input.
class TestArticleEditModel : public QObject
{
    Q_OBJECT

private slots:
    void fieldTableAndFirstTexts()
    {
        // The label list pins both wording and order. A field added to or moved within the table
        // must be changed here too.
        QStringList labels;
        for (const ArticleEditField& field : articleEditFields()) labels << QString::fromUtf8(field.label);
        QCOMPARE(labels, (QStringList{"Article name", "Article code", "Stock group", "Size", "Colour",
                                      "Default quantity · pieces per box", "Set of", "Description", "Rate excluding GST",
                                      "Minimum order quantity"}));
        const std::vector<QString> texts = startTexts(article());
        // The stored paise are shown in rupees with two decimals: 75000 / 100 gives 750.00.
        QCOMPARE(texts[indexOf("pricePaise")], QStringLiteral("750.00"));
        QCOMPARE(texts[indexOf("minQty")], QStringLiteral("2"));
        // A missing rate shows as empty text, not as 0.00, so no rate can be told from a small one
        // such as the 5 paise below.
        QCOMPARE(articleFieldText(jsonLiteral("{}"), "pricePaise"), QString());
        QCOMPARE(articleFieldText(jsonLiteral("{'pricePaise':5}"), "pricePaise"), QStringLiteral("0.05"));
        QCOMPARE(articleFieldText(jsonLiteral("{}"), "name"), QString());
    }

    // An empty key means that no text is edited. The policy is handed over in each row, but it
    // equals the stored stock_only except in the last one, so only that row expects
    // availabilityPolicy.
    void changedFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("nothing touched") << QString() << QString() << "stock_only" << QByteArray("{}");
        QTest::newRow("name trimmed") << "name" << "  Kurta Set  " << "stock_only" << QByteArray("{'name':'Kurta Set'}");
        // Trimming comes before the comparison: " Kurta Sets " becomes the stored name and drops
        // out.
        QTest::newRow("blanks around the same name") << "name" << " Kurta Sets " << "stock_only" << QByteArray("{}");
        // The two clearable fields differ. An emptied packingQuantity is left out, so the stored
        // 12 stays, while an emptied setOf is sent as '' and replaces the 3.
        QTest::newRow("packing cleared sends nothing") << "packingQuantity" << "" << "stock_only" << QByteArray("{}");
        QTest::newRow("set of cleared is sent empty") << "setOf" << " " << "stock_only" << QByteArray("{'setOf':''}");
        // Rates leave as whole paise in a JSON number: 7.5 becomes 750, and 1,250.00 loses its
        // comma and becomes 125000.
        QTest::newRow("rate 7.5") << "pricePaise" << "7.5" << "stock_only" << QByteArray("{'pricePaise':750}");
        QTest::newRow("rate with commas") << "pricePaise" << "1,250.00" << "stock_only"
                                          << QByteArray("{'pricePaise':125000}");
        // The start text is 750.00, so the texts differ, yet both mean 75000 paise and nothing is
        // sent.
        QTest::newRow("same rate typed shorter") << "pricePaise" << "750" << "stock_only" << QByteArray("{}");
        QTest::newRow("minimum quantity") << "minQty" << "6" << "stock_only" << QByteArray("{'minQty':6}");
        QTest::newRow("policy only") << QString() << QString() << "ask_owner"
                                     << QByteArray("{'availabilityPolicy':'ask_owner'}");
    }

    void changedFields()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, policy);
        QFETCH(QByteArray, expected);
        const Json record = article();
        // The middle member holds the custom field values. Left as nullopt it means they were not
        // touched, and no customFields key appears in the result.
        ArticleEditInput input{startTexts(record), std::nullopt, policy};
        // The byte array from toLatin1 is a temporary that lives until the end of this statement,
        // so its pointer must not be kept for later use.
        if (!key.isEmpty()) input.texts[indexOf(key.toLatin1().constData())] = typed;
        const Json fields = changedArticleFields(record, initialBookingPolicy(record), input);
        // Both sides are dumped to text, so a failing row prints the two JSON texts, and a number
        // sent as a string would show up as a difference.
        QCOMPARE(QString::fromStdString(fields.dump()), QString::fromStdString(jsonLiteral(expected.constData()).dump()));
    }

    // Here the record varies by row as well, to cover numbers stored where text is expected and
    // values that are absent.
    void onlyEditedTextsAreSent_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<QByteArray>("expected");
        // Numbers stored by the service are shown as text and are unchanged while left alone.
        const QByteArray numeric("{'id':'a2','sku':1042,'packingQuantity':12,'setOf':3,'pricePaise':100,'minQty':1}");
        QTest::newRow("numeric values untouched") << numeric << QString() << QString() << true << QByteArray("{}");
        // An edited setOf goes as the text '4' even though the record held the number 3; the
        // stored type does not decide the sent one.
        QTest::newRow("numeric set of edited") << numeric << "setOf" << "4" << true << QByteArray("{'setOf':'4'}");
        // No rate and no minimum: saving another change sends neither.
        const QByteArray bare("{'id':'a3','name':'Plain kurti'}");
        // The rate and minimum texts are empty here, but they were empty when the record was
        // opened, so they are not checked. The same empty texts are refused in
        // refusedBeforeAnyRequest, where the record has both values.
        QTest::newRow("no rate, no minimum, name edited") << bare << "name" << "Plain kurti set" << true
                                                         << QByteArray("{'name':'Plain kurti set'}");
        QTest::newRow("rate given where there was none") << bare << "pricePaise" << "99" << true
                                                         << QByteArray("{'pricePaise':9900}");
        // Without the rate right a typed rate never leaves.
        QTest::newRow("rate without the right") << numeric << "pricePaise" << "5" << false << QByteArray("{}");
    }

    void onlyEditedTextsAreSent()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(bool, rates);
        QFETCH(QByteArray, expected);
        const Json original = jsonLiteral(record.constData());
        // The input carries no policy, so the can_produce passed below as the starting policy adds
        // nothing to the result in any row.
        ArticleEditInput input{startTexts(original), std::nullopt, std::nullopt};
        // changedFields never sets this flag and still expects rates to be sent, so its default
        // has to let them through.
        input.rates = rates;
        if (!key.isEmpty()) input.texts[indexOf(key.toLatin1().constData())] = typed;
        const Json fields = changedArticleFields(original, QStringLiteral("can_produce"), input);
        QCOMPARE(QString::fromStdString(fields.dump()), QString::fromStdString(jsonLiteral(expected.constData()).dump()));
    }

    // The record has a rate and a minimum, so each typed text counts as an edit and has to pass
    // the check. 7.555 would be 755.5 paise, which no whole number of paise can hold.
    void refusedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString amount = QStringLiteral("Enter a positive amount with at most two decimals.");
        const QString whole = QStringLiteral("Enter the minimum order quantity as a whole number.");
        QTest::newRow("three decimals") << "pricePaise" << "7.555" << amount;
        QTest::newRow("negative rate") << "pricePaise" << "-5" << amount;
        QTest::newRow("empty rate") << "pricePaise" << "" << amount;
        QTest::newRow("fractional minimum") << "minQty" << "2.5" << whole;
        QTest::newRow("empty minimum") << "minQty" << "" << whole;
        QTest::newRow("minimum in words") << "minQty" << "two" << whole;
    }

    void refusedBeforeAnyRequest()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const Json record = article();
        ArticleEditInput input{startTexts(record), std::nullopt, std::nullopt};
        input.texts[indexOf(key.toLatin1().constData())] = typed;
        try {
            (void)changedArticleFields(record, QStringLiteral("stock_only"), input);
            // Reached only when the call returned normally. QFAIL records the failure and leaves
            // the slot; it is not caught by the handler below.
            QFAIL("accepted");
        } catch (const ApiException& error) {
            QCOMPARE(error.message(), message);
            // No HTTP answer has status 0, which tells a refusal made before sending from one that
            // came back from the service.
            QCOMPARE(error.status(), 0);
        }
    }

    void customFieldsGoWholeOnceTouched()
    {
        const Json record = article();
        const Json values = jsonLiteral("{'fabric_gsm':180,'export':true}");
        ArticleEditInput input{startTexts(record), values, std::nullopt};
        const Json fields = changedArticleFields(record, QStringLiteral("stock_only"), input);
        // The record has no custom fields, so both values are new. fabric_gsm comes before export,
        // which is not alphabetical: the comparison relies on Json keeping the order of insertion.
        QCOMPARE(QString::fromStdString(fields.dump()), QStringLiteral("{\"customFields\":{\"fabric_gsm\":180,\"export\":true}}"));
    }

    // The service merges custom fields key by key, so a cleared field must go as null to be removed.
    void clearedCustomFieldsGoAsNull_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("edited");
        QTest::addColumn<QString>("sent");
        // The edited values come first and the nulls for cleared keys follow, so gsm precedes
        // colourway although it was stored after it. The expected text must follow that order, as
        // it is compared with the dump directly.
        QTest::newRow("one cleared") << QByteArray("{'colourway':'Indigo','gsm':180}") << QByteArray("{'gsm':180}")
                                     << R"({"gsm":180,"colourway":null})";
        QTest::newRow("all cleared") << QByteArray("{'colourway':'Indigo','gsm':180}") << QByteArray("{}")
                                     << R"({"colourway":null,"gsm":null})";
        QTest::newRow("changed and added") << QByteArray("{'gsm':180}") << QByteArray("{'gsm':200,'export':true}")
                                           << R"({"gsm":200,"export":true})";
        QTest::newRow("none stored") << QByteArray("null") << QByteArray("{'gsm':200}") << R"({"gsm":200})";
        // A key already stored as null counts as removed and is not sent again. The customFields
        // object itself still goes, empty, because the editor handed over values.
        QTest::newRow("stored null not repeated") << QByteArray("{'gsm':null}") << QByteArray("{}") << "{}";
    }

    void clearedCustomFieldsGoAsNull()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, edited);
        QFETCH(QString, sent);
        Json record = article();
        record["customFields"] = jsonLiteral(stored.constData());
        ArticleEditInput input{startTexts(record), jsonLiteral(edited.constData()), std::nullopt};
        const Json fields = changedArticleFields(record, QStringLiteral("stock_only"), input);
        QCOMPARE(QString::fromStdString(fields["customFields"].dump()), sent);
        // The texts were left alone, so customFields must be the only key.
        QCOMPARE(fields.size(), size_t(1));
    }

    // A policy that is missing or not recognised starts as can_produce. Blanks are trimmed before
    // the lookup, so ' ask_owner ' is still found.
    void bookingPolicyStart_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("policy");
        QTest::newRow("missing") << QByteArray("{}") << "can_produce";
        QTest::newRow("trimmed") << QByteArray("{'availabilityPolicy':' ask_owner '}") << "ask_owner";
        QTest::newRow("unknown") << QByteArray("{'availabilityPolicy':'sometimes'}") << "can_produce";
    }

    void bookingPolicyStart()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, policy);
        QCOMPARE(initialBookingPolicy(jsonLiteral(record.constData())), policy);
    }

    void requestIdKeptForTheSameFields()
    {
        EditRequestKeeper keeper;
        const QString first = keeper.idFor(jsonLiteral("{'name':'A'}"));
        // The pattern is a lower-case random UUID without braces: a 4 opens the third group, and
        // one of 8, 9, a or b the fourth.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(first)
                    .hasMatch());
        // A save repeated with equal fields must carry the same identifier, as that is how the
        // service can recognise the repeat.
        QCOMPARE(keeper.idFor(jsonLiteral("{'name':'A'}")), first);
        const QString second = keeper.idFor(jsonLiteral("{'name':'B'}"));
        QVERIFY(second != first);
        // Back to the first fields is a different attempt from the last one.
        const QString third = keeper.idFor(jsonLiteral("{'name':'A'}"));
        QVERIFY(third != second);
        // Once the service took it, the same request again is a new one.
        keeper.forget();
        QVERIFY(keeper.idFor(jsonLiteral("{'name':'A'}")) != third);
    }

    void requestBodies()
    {
        const Json body = articleEditBody(article(), QStringLiteral("r-1"), jsonLiteral("{'name':'B'}"), true);
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral("{\"updatedAt\":\"2026-12-01T10:00:00Z\",\"requestId\":\"r-1\",\"fields\":{\"name\":\"B\"},"
                                "\"deferSync\":true}"));
        // A record without updatedAt still yields the key, as null, and empty fields stay an
        // object.
        QCOMPARE(QString::fromStdString(articleEditBody(jsonLiteral("{}"), "r", Json::object(), false).dump()),
                 QStringLiteral("{\"updatedAt\":null,\"requestId\":\"r\",\"fields\":{},\"deferSync\":false}"));
        // The note text keeps its outer blanks, unlike the trimmed article name.
        QCOMPARE(QString::fromStdString(articleNoteBody(3, QStringLiteral(" two words "), false).dump()),
                 QStringLiteral("{\"revision\":3,\"text\":\" two words \",\"pinned\":false}"));
        // The overload that takes a finished body appends requestId at the end and leaves the
        // other three values as they were.
        QCOMPARE(QString::fromStdString(articleNoteBody(articleNoteBody(3, QStringLiteral("x"), true), "n-1").dump()),
                 QStringLiteral("{\"revision\":3,\"text\":\"x\",\"pinned\":true,\"requestId\":\"n-1\"}"));
    }

    void noteStart_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<qint64>("revision");
        // Without a stored note the form starts pinned at revision 0. The qint64 cast is needed
        // because Qt Test checks each value against the type of its column.
        QTest::newRow("no note") << QByteArray("{}") << "" << true << qint64(0);
        QTest::newRow("no pinned") << QByteArray("{'note':{'text':'Call first','revision':4}}") << "Call first" << true
                                   << qint64(4);
        QTest::newRow("unpinned") << QByteArray("{'note':{'text':'x','pinned':false}}") << "x" << false << qint64(0);
    }

    void noteStart()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, text);
        QFETCH(bool, pinned);
        QFETCH(qint64, revision);
        const ArticleNoteStart start = articleNoteStart(jsonLiteral(record.constData()));
        QCOMPARE(start.text, text);
        QCOMPARE(start.pinned, pinned);
        QCOMPARE(start.revision, revision);
    }

    void itemPathNamesOneItem()
    {
        QCOMPARE(articleItemPath(article(), "edit"), QStringLiteral("/catalogue/items/a1/edit"));
        // The identifier must stay a single path segment: / becomes %2F, ? becomes %3F and =
        // becomes %3D, while the dots remain. Unencoded, it would add a segment and start a query.
        QCOMPARE(articleItemPath(jsonLiteral("{'id':'../access?x=1'}"), "note"),
                 QStringLiteral("/catalogue/items/..%2Faccess%3Fx%3D1/note"));
        QCOMPARE(articleItemPath(jsonLiteral("{'id':42}"), "quantity-preview"),
                 QStringLiteral("/catalogue/items/42/quantity-preview"));
    }

    void barcodeTextsAndMessages()
    {
        QCOMPARE(barcodeHeading(jsonLiteral("{'sku':'KS-1','tallyBarcode':'T9'}")), QStringLiteral("Barcodes · T9"));
        QCOMPARE(barcodeHeading(jsonLiteral("{}")), QStringLiteral("Barcodes · Not set"));
        // The count is the length of the array, so two empty objects count as 2. An empty
        // tallyBarcode, as in the next check, drops the Tally part altogether.
        QCOMPARE(barcodeCaption(jsonLiteral("{'variantBarcodes':[{},{}],'tallyBarcode':'T9'}")),
                 QStringLiteral("2 variant barcode(s) configured · Tally: T9"));
        QCOMPARE(barcodeCaption(jsonLiteral("{'tallyBarcode':''}")), QStringLiteral("0 variant barcode(s) configured"));
        // The answer is laid over the opened record: updatedAt is replaced, name survives because
        // the answer lacks it, and the one new barcode gives the count in the saved message.
        const Json merged = mergedArticle(article(), jsonLiteral("{'updatedAt':'later','variantBarcodes':[{}]}"));
        QCOMPARE(merged["updatedAt"], Json("later"));
        QCOMPARE(merged["name"], Json("Kurta Sets"));
        QCOMPARE(barcodeSavedMessage(merged), QStringLiteral("Barcodes updated cleanly (1 variant code(s))."));
        QCOMPARE(detailSavedMessage(jsonLiteral("{'ok':true}")), QStringLiteral("Item changes saved."));
        // A message inside tallyWrite takes the place of the standard text.
        QCOMPARE(detailSavedMessage(jsonLiteral("{'tallyWrite':{'status':'staged','message':'Queued for Sync.'}}")),
                 QStringLiteral("Queued for Sync."));
    }
};

// Only a QCoreApplication is created here, so a case that needs a QWidget cannot be added to this
// program. The moc include below is required because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestArticleEditModel)
#include "test_article_edit_model.moc"
