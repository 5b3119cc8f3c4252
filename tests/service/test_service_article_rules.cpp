// What the stand-in service lets into an article record and how it reads one back, over real
// HTTP on loopback: sizes and colours sent as one text are split whatever their length; every
// route that writes a field reads it alike (create, edit, bulk edit); barcodes stay unique
// across the catalogue; and a record spoiled behind the service's back (a field of the wrong
// type, a body that is no record) costs that field or that record, never the lists every
// account reads, across a restart too, and the next save of it stores it whole again.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

namespace {

// start() gives both passwords to the service and then signs in with the same two, after a restart
// as well.
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// The fields each route writes, as the catalogue's dialogs send them.
const std::map<QString, std::set<std::string>> kRouteFields{
    {QStringLiteral("create"),
     {"name", "sku", "category", "fabric", "sizes", "colors", "packingQuantity", "setOf", "description", "unit",
      "minQty", "pricePaise", "taxBps", "customFields", "barcode", "barcodeSplitMode", "variantBarcodes"}},
    {QStringLiteral("edit"),
     {"name", "sku", "category", "sizes", "colors", "packingQuantity", "setOf", "description", "pricePaise", "minQty",
      "customFields", "availabilityPolicy"}},
    {QStringLiteral("bulk"),
     {"category", "colors", "sizes", "fabric", "packingQuantity", "setOf", "description", "unit", "minQty", "taxBps",
      "pricePaise", "audience", "availabilityPolicy", "customFields"}},
};

// An article's body as the workspace database holds it; null when there is none.
Json storedBody(const QString& dataRoot, const std::string& id)
{
    // Reads the file directly, past the service, so a test can tell what was stored from what the
    // service makes of it when reading. The handle starts as null so that closing it is valid
    // whatever the open call does.
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    Json body;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The service may be writing to the same file, so wait up to 30 seconds for a lock instead
        // of failing at once.
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* st = nullptr;
        // The id is bound as a parameter, and SQLITE_TRANSIENT makes SQLite take its own copy of
        // the text. Parsing runs without exceptions, so a body that is not JSON gives a discarded
        // value, which the return below turns into null.
        if (sqlite3_prepare_v2(db, "SELECT body FROM documents WHERE kind = 'article' AND id = ?1", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            body = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), nullptr, false);
        // The text of a column is valid only until the statement is finalized, so it has been
        // parsed by now. Finalizing must come before the close, which refuses while a statement is
        // still open; finalizing a null statement does nothing.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return body.is_discarded() ? Json() : body;
}

// Returns a pointer into `items`, so the caller has to keep that list alive while using it.
// Entries that are no object or lack the key are passed over, since indexing a missing key of a
// const Json is undefined. The comparison respects types: the number 42 does not match the text
// "42".
const Json* itemWith(const Json& items, const char* key, const std::string& value)
{
    for (const auto& item : items)
        if (item.is_object() && item.contains(key) && item[key] == Json(value)) return &item;
    return nullptr;
}

} // namespace

// The slots run in the order they are declared and build on one another. Articles are created
// first, then records are spoiled one by one, then the restart, the reading of single articles and
// the repair work on those same records. The counters and id lists below carry that state from
// slot to slot.
class TestStandInArticleRules : public QObject
{
    Q_OBJECT

private:
    // Holds the service's data for the whole run, so a restarted service finds the same records.
    // It is declared before m_service and therefore destroyed after it.
    QTemporaryDir m_root;
    std::unique_ptr<StandInService> m_service;
    QString m_owner;
    QString m_staff;
    // Number of the last article body built; it goes into the name and the code, which keeps the
    // codes apart.
    int m_serial = 0;
    // Active articles before the first record was spoiled, and the ones spoiling took off the lists.
    std::size_t m_active = 0;
    // Counts the records whose id or whole body was spoiled. Records with some other bad field
    // stay on the lists and are not counted here.
    std::size_t m_unlisted = 0;
    std::vector<std::string> m_spoiled; // ids of the articles spoiled behind the service
    // The article that the edit route writes to. Its fields change from row to row, so a test that
    // needs its present code reads it from the store.
    std::string m_editTarget;
    // Two articles, so that a bulk edit really covers more than one; the stored result is checked
    // on the second.
    std::vector<std::string> m_bulkTargets;

    QString api(const QString& path) const { return m_service->apiBase() + path; }
    HttpAnswer send(const QString& path, const QByteArray& method = "GET", const Json& body = nullptr,
                    const QString& cookie = {}) const
    {
        // A null body becomes an empty request body, and an empty cookie means the owner. A
        // request without any sign-in can therefore not be made through this helper.
        return sendRequest(api(path), method, body.is_null() ? QByteArray() : jsonBody(body),
                           cookie.isEmpty() ? m_owner : cookie);
    }

    // Used for the first start and for the restart. A failing QVERIFY leaves just this function,
    // so callers look at currentTestFailed() before they go on.
    void start()
    {
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        // The same directory each time; this is what makes a second start a restart and not a new
        // workspace.
        options.dataRoot = m_root.path();
        m_service = std::make_unique<StandInService>(options);
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = signInAt(m_service->apiBase(), QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword)).sessionCookie();
        // Farhan edits articles, so he reads the Tally sync queue too.
        QVERIFY(grantStandInRight(m_service->dataRoot(), QStringLiteral("farhan"), QStringLiteral("catalogue.edit")));
        m_staff = signInAt(m_service->apiBase(), QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword)).sessionCookie();
        QVERIFY(!m_owner.isEmpty());
        QVERIFY(!m_staff.isEmpty());
    }

    // A quick article of the owner with the fields of `extra` over a valid form.
    Json productBody(const Json& extra = Json::object())
    {
        // Raised on each call, even if the request built from the body is refused later. Tests
        // that need a code matching the next article use m_serial + 1 before calling this.
        const auto n = std::to_string(++m_serial);
        Json body{{"name", "Rule Kurti " + n}, {"sku", "RULE-" + n}, {"category", "Kurtis"}, {"unit", "piece"},
                  {"minQty", 1}, {"pricePaise", 45000}, {"taxBps", 500}};
        // Runs last, so the caller's fields win over the valid defaults. That is how a row puts
        // one bad value into a form that is otherwise accepted.
        for (const auto& [key, value] : extra.items()) body[key] = value;
        return body;
    }
    std::string newArticle(const Json& extra = Json::object())
    {
        const auto added = send(QStringLiteral("/products"), "POST", productBody(extra));
        // A function with a result cannot use QVERIFY, which returns without one, so a failure is
        // reported as an empty id and the caller has to check for it.
        return added.status == 201 ? stringAt(added.json["item"], "id") : std::string();
    }
    // An active article as the catalogue lists it, found by its code.
    Json listed(const std::string& sku) const
    {
        // The search may match more than the code, so the exact one is picked from its results.
        // The item is copied out because the answer ends with this function.
        const auto answer = send(QStringLiteral("/catalogue/browse"), "POST", Json{{"q", sku}});
        const auto* item = itemWith(answer.json["items"], "sku", sku);
        return item ? *item : Json();
    }
    Json stored(const std::string& id) const { return storedBody(m_service->dataRoot(), id); }

    // One field sent on one route; the answer.
    HttpAnswer write(const QString& route, const std::string& key, const Json& value)
    {
        if (route == QLatin1String("create")) {
            // Creating makes a new article for each value, while the other two routes below keep
            // changing the articles made in initTestCase.
            Json extra{{key, value}};
            // Variant rows and a split mode go with a base barcode only.
            if (key == "variantBarcodes" || key == "barcodeSplitMode") extra["barcode"] = "RULE-BASE-" + std::to_string(m_serial + 1);
            // productBody raises m_serial only now, so the base barcode chosen above carries the
            // number of this very article. If m_serial is 7, the barcode is RULE-BASE-8 and the
            // code is RULE-8.
            return send(QStringLiteral("/products"), "POST", productBody(extra));
        }
        if (route == QLatin1String("edit"))
            return send(qs("/catalogue/items/" + m_editTarget + "/edit"), "PUT", Json{{"fields", {{key, value}}}});
        // Sends the same single field to both bulk targets, in the shape the bulk route expects:
        // ids beside the fields.
        return send(QStringLiteral("/catalogue/items/bulk-edit"), "PUT",
                    Json{{"ids", m_bulkTargets}, {"fields", {{key, value}}}, {"deferSync", true}});
    }

    // Every list an account reads answers, with every readable active article on it.
    void listsAnswer(const QString& who, const QString& cookie)
    {
        // The count is exact in both directions. A spoiled field must not take its article off the
        // lists, and a record that cannot be read must not appear on them.
        const auto expected = m_active - m_unlisted;
        const auto items = send(QStringLiteral("/catalogue/items"), "GET", nullptr, cookie);
        QVERIFY2(items.status == 200, qPrintable(who + QStringLiteral(" items: ") + QString::fromUtf8(items.body.left(300))));
        QCOMPARE(items.json["items"].size(), expected);
        const auto browse = send(QStringLiteral("/catalogue/browse"), "POST", Json{{"paged", "true"}, {"sort", "name"}}, cookie);
        QVERIFY2(browse.status == 200, qPrintable(who + QStringLiteral(" browse: ") + QString::fromUtf8(browse.body.left(300))));
        QCOMPARE(browse.json["total"], Json(expected));
        // Looks for itm-0002, an article that no row spoils, to show that a healthy record is
        // still found by search and, below, by its barcode.
        const auto search = send(QStringLiteral("/catalogue/browse"), "POST", Json{{"q", "KUR-1014"}}, cookie);
        QCOMPARE(search.status, 200);
        QVERIFY(itemWith(search.json["items"], "id", "itm-0002"));
        const auto lookup = send(QStringLiteral("/order-forms/lookup?limit=100&offset=0"), "GET", nullptr, cookie);
        QVERIFY2(lookup.status == 200, qPrintable(who + QStringLiteral(" lookup: ") + QString::fromUtf8(lookup.body.left(300))));
        // The page is limited to 100 entries and there are more articles than that, so the
        // reported total is compared and not the length of the page.
        QCOMPARE(lookup.json["total"], Json(expected));
        const auto scan = send(QStringLiteral("/order-forms/lookup?barcode=8900932808434"), "GET", nullptr, cookie);
        QVERIFY2(scan.status == 200, qPrintable(who + QStringLiteral(" scan: ") + QString::fromUtf8(scan.body.left(300))));
        QVERIFY(itemWith(scan.json["items"], "id", "itm-0002"));
        // The snapshot carries all products in one answer, so its length is compared directly.
        const auto snapshot = send(QStringLiteral("/bootstrap"), "GET", nullptr, cookie);
        QVERIFY2(snapshot.status == 200, qPrintable(who + QStringLiteral(" snapshot: ") + QString::fromUtf8(snapshot.body.left(300))));
        QCOMPARE(snapshot.json["products"].size(), expected);
        // New arrivals of the brands a customer prefers (Leggings and Kurtis) read every article.
        const auto context = send(QStringLiteral("/order-forms/customer-context/cus-0055"), "GET", nullptr, m_owner);
        QVERIFY2(context.status == 200, qPrintable(QStringLiteral("customer context: ") + QString::fromUtf8(context.body.left(300))));
        // Checks that the list has something on it; an answer of 200 alone would also pass with
        // the articles lost.
        QVERIFY(!context.json["preferredBrandArticles"].empty());
        // For these three the status is enough: they have to answer, and their content is not
        // compared.
        for (const auto* path : {"/catalogue/groups", "/catalogue/audiences", "/catalogue/sync/pending-summary"}) {
            const auto answer = send(QString::fromLatin1(path), "GET", nullptr, cookie);
            QVERIFY2(answer.status == 200, qPrintable(who + QLatin1Char(' ') + QString::fromLatin1(path) + QStringLiteral(": ") +
                                                      QString::fromUtf8(answer.body.left(300))));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        start();
        // start() may have failed inside its own QVERIFY, and going on without a usable service
        // would hide that first failure.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(send(QStringLiteral("/catalogue/items")).status, 200);
        // Made before any record is spoiled, and before the active articles are counted, so they
        // are part of m_active without further bookkeeping.
        m_editTarget = newArticle();
        m_bulkTargets = {newArticle(), newArticle()};
        // newArticle reports failure as an empty id; without this check the later edits would go
        // to a path with no id in it.
        QVERIFY(!m_editTarget.empty() && !m_bulkTargets[0].empty() && !m_bulkTargets[1].empty());
    }

    // Ends the service before the temporary directory is removed along with the test object.
    void cleanupTestCase() { m_service.reset(); }

    // A text of 16 bytes or more once pointed the splitting at freed memory.
    void sizeAndColourTextsAreSplit_data()
    {
        // The expected lists are written with single quotes, which jsonLiteral turns into Json, so
        // they stay readable inside C++ strings.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colours of 14 bytes") << "colors" << "Red,Blue,Green" << "['Red','Blue','Green']";
        QTest::newRow("colours of 16 bytes") << "colors" << "Red, Blue, Green" << "['Red','Blue','Green']";
        QTest::newRow("sizes of 22 bytes") << "sizes" << "28, 30, 32, 34, 36, 38" << "['28','30','32','34','36','38']";
        QTest::newRow("colours in Hindi") << "colors" << QStringLiteral("लाल, नीला, हरा, पीला")
                                          << QStringLiteral("['लाल','नीला','हरा','पीला']");
        // Commas are not the only separator: "S / M; L" gives three sizes, with the spaces around
        // them removed.
        QTest::newRow("sizes by slash and semicolon") << "sizes" << "S / M; L" << "['S','M','L']";
        // Repeats are found without regard to case and the first spelling stays; empty parts are
        // dropped. "M, L, m, , L" goes M, L, then "m" is a repeat, the blank is skipped and the
        // last "L" is a repeat, leaving M and L.
        QTest::newRow("a repeated size once") << "sizes" << "M, L, m, , L" << "['M','L']";
        QStringList many, manyJson;
        // Builds the text and the expected list side by side, "Shade 1" to "Shade 150", to show
        // that a long list is neither cut nor reordered.
        for (int i = 1; i <= 150; ++i) {
            many << QStringLiteral("Shade %1").arg(i);
            manyJson << QStringLiteral("'Shade %1'").arg(i);
        }
        QTest::newRow("150 colours") << "colors" << many.join(QStringLiteral(", "))
                                     << QLatin1Char('[') + manyJson.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    void sizeAndColourTextsAreSplit()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto want = jsonLiteral(expected.toUtf8().constData());
        // The field goes in as one text, not as a list, so the splitting has to happen in the
        // service.
        const auto body = productBody(Json{{key.toStdString(), text.toStdString()}});
        const auto added = send(QStringLiteral("/products"), "POST", body);
        QVERIFY2(added.status == 201, added.body.constData());
        QCOMPARE(added.json["item"][key.toStdString()], want);
        // The answer to the create could differ from what was stored, so the article is fetched
        // again through the catalogue as well.
        QCOMPARE(listed(stringAt(body, "sku"))[key.toStdString()], want);
        // The edit of an article reads the same text the same way.
        const auto edited = write(QStringLiteral("edit"), key.toStdString(), text.toStdString());
        QVERIFY2(edited.status == 200, edited.body.constData());
        QCOMPARE(edited.json["item"][key.toStdString()], want);
    }

    // One reader per field: every route that writes a field gives the same verdict on the same
    // value, and stores an accepted one alike.
    void everyRouteReadsAFieldAlike_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("kept"); // as stored; empty: not compared
        // Leaving out `kept` means that the stored value is not compared; the refused rows use
        // that.
        const auto row = [](const char* name, const char* key, const char* value, bool accepted, const char* kept = "") {
            QTest::newRow(name) << key << value << accepted << kept;
        };
        // Zero is refused in each of its spellings, as a number, as "0" and as "0.000", so the
        // check works on the value and not on the text.
        row("pieces per box 0", "packingQuantity", "0", false);
        row("pieces per box 0 as text", "packingQuantity", "'0'", false);
        row("pieces per box 0.000 as text", "packingQuantity", "'0.000'", false);
        row("pieces per box below 0", "packingQuantity", "-1", false);
        row("pieces per box with seven decimals", "packingQuantity", "'1.1234567'", false);
        row("pieces per box of a million and one", "packingQuantity", "1000001", false);
        // This field accepts a decimal as text but stores a number: "12.5" becomes 12.5. A stored
        // text would fail, because Json does not treat the two as equal.
        row("pieces per box 12.5 as text", "packingQuantity", "'12.5'", true, "12.5");
        row("pieces per box 6", "packingQuantity", "6", true, "6");
        row("rate 0", "pricePaise", "0", false);
        // Unlike pieces per box, a rate has to arrive as a number; text is refused even when its
        // digits are valid.
        row("rate as text", "pricePaise", "'100'", false);
        // The rate is in paise. 100000000 paise are 1,000,000 rupees, which is ten lakh, so this
        // value is one paisa above that.
        row("rate above ten lakh", "pricePaise", "100000001", false);
        row("rate of one paisa", "pricePaise", "1", true, "1");
        // Tax may be zero, unlike the rate and the minimum. 10001 basis points are 100.01 %, just
        // over the whole.
        row("tax 0", "taxBps", "0", true, "0");
        row("tax above 100 %", "taxBps", "10001", false);
        row("minimum 0", "minQty", "0", false);
        // The upper end is included: 10000 is stored and 10001 in the next row is refused.
        row("minimum 10000", "minQty", "10000", true, "10000");
        row("minimum 10001", "minQty", "10001", false);
        row("minimum as text", "minQty", "'5'", false);
        row("set of 0", "setOf", "'0'", false);
        row("set of a million", "setOf", "'1000000'", false);
        // Text and number must end up as the same stored number 12, whichever form the dialog
        // sends.
        row("set of 12 as text", "setOf", "'12'", true, "12");
        row("set of 12", "setOf", "12", true, "12");
        // Custom fields are a flat map of named values: an object as a value, an empty name and a
        // plain list are each refused.
        row("custom field holding an object", "customFields", "{'season':{'name':'Winter'}}", false);
        row("custom field without a name", "customFields", "{'':'Winter'}", false);
        row("custom fields as a list", "customFields", "['Winter']", false);
        row("custom field of text", "customFields", "{'season':'Winter'}", true, "{'season':'Winter'}");
        // A value of spaces alone counts as blank, so the length of the raw text is not enough to
        // pass.
        row("blank name", "name", "'   '", false);
        row("name as a number", "name", "42", false);
        row("blank code", "sku", "'  '", false);
        row("code as a number", "sku", "42", false);
        row("blank category", "category", "''", false);
        row("unknown unit", "unit", "'metre'", false);
        row("unit dozen", "unit", "'dozen'", true, "'dozen'");
        row("sizes as a number", "sizes", "42", false);
        // One bad entry refuses the whole list on a write. Reading a stored record is more lenient
        // and drops just the bad entry, as the spoiled rows further down show.
        row("sizes with a number among them", "sizes", "['S',5]", false);
        row("sizes as a list", "sizes", "[' S ','M']", true, "['S','M']");
        row("description as a number", "description", "5", false);
        row("fabric as text", "fabric", "' Cotton '", true, "'Cotton'");
        row("unknown booking policy", "availabilityPolicy", "'maybe'", false);
        // This field and the variant rows belong to the create route alone in kRouteFields, so
        // these two rows send one request each.
        row("unknown split mode", "barcodeSplitMode", "'sideways'", false);
        row("a variant code as a number", "variantBarcodes", "[{'code':42,'size':'M'}]", false);
    }

    void everyRouteReadsAFieldAlike()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, kept);
        const auto field = key.toStdString();
        const auto sent = jsonLiteral(value.toUtf8().constData());
        int routes = 0;
        for (const auto& [route, fields] : kRouteFields) {
            // A route that does not write this field has no verdict to compare. For example,
            // taxBps is tried on create and bulk but not on edit.
            if (!fields.contains(field)) continue;
            ++routes;
            const auto answer = write(route, field, sent);
            const auto what = qPrintable(route + QStringLiteral(": ") + QString::fromUtf8(answer.body.left(300)));
            // A refusal must be a 400 with an error text on each route; there is nothing stored to
            // compare, so the loop moves on to the next route.
            if (!accepted) {
                QVERIFY2(answer.status == 400, what);
                QVERIFY2(!answer.error().empty(), what);
                continue;
            }
            // Create answers 201, while the two editing routes answer 200.
            QVERIFY2(answer.status == 200 || answer.status == 201, what);
            if (kept.isEmpty()) continue;
            const auto want = jsonLiteral(kept.toUtf8().constData());
            // Finds the article this route has just written: the new one from the answer, the
            // fixed edit target, or the second bulk target, which also shows that the bulk edit
            // did not stop at the first.
            const auto id = route == QLatin1String("create") ? stringAt(answer.json["item"], "id")
                            : route == QLatin1String("edit") ? m_editTarget
                                                             : m_bulkTargets[1];
            QVERIFY2(stored(id)[field] == want, qPrintable(route + QStringLiteral(" stored ") + qs(stored(id)[field].dump())));
        }
        // Without this, a field name that no route lists would skip the whole loop and the row
        // would pass with nothing tested.
        QVERIFY(routes > 0);
    }

    // A code names one article: neither its article code, nor a base barcode, nor a variant code
    // may be another article's, on any route that writes it.
    void codesStayUniqueAcrossArticles()
    {
        for (const auto& route : {QStringLiteral("create"), QStringLiteral("edit")}) {
            // The demo article's code is KUR-1014. Spaces around it and lower case do not make it
            // a new code, and the error has to quote it in the spelling that was sent.
            const auto taken = write(route, "sku", " kur-1014 ");
            QVERIFY2(taken.status == 409, qPrintable(route + QStringLiteral(": ") + QString::fromUtf8(taken.body)));
            QVERIFY(taken.error().find("kur-1014") != std::string::npos);
        }
        // An article may be saved with its own code: the search for a clash has to leave out the
        // article being edited. The code is read from the store because earlier rows edited this
        // article.
        const auto own = stringAt(stored(m_editTarget), "sku");
        QCOMPARE(write(QStringLiteral("edit"), "sku", own).status, 200);


        const Json rows = jsonLiteral("[{'code':'RULE-CODE-1-M','size':'M','color':'','packMode':'box','packQty':6,"
                                      "'label':'M · Box (6)','source':'auto'}]");
        // This article holds two codes that the refusals below try to take: the base RULE-CODE-1
        // and the variant RULE-CODE-1-M.
        const auto first = productBody(Json{{"barcode", "RULE-CODE-1"}, {"barcodeSplitMode", "box"}, {"variantBarcodes", rows}});
        const auto added = send(QStringLiteral("/products"), "POST", first);
        QVERIFY2(added.status == 201, added.body.constData());
        QCOMPARE(added.json["item"]["variantBarcodes"], rows);
        const auto firstName = stringAt(first, "name");

        // Expects 409 and the name of the article that already has the code, so the user can find
        // it. A failing check leaves just the lambda, but Qt Test still records the failure.
        const auto refused = [&](const Json& extra, const std::string& holder) {
            const auto answer = send(QStringLiteral("/products"), "POST", productBody(extra));
            QVERIFY2(answer.status == 409, answer.body.constData());
            QVERIFY2(answer.error().find(holder) != std::string::npos, answer.body.constData());
        };
        // Three ways to clash with the first article: base against base in another case, base
        // against its variant code, and variant against variant with spaces and another case. Code
        // kinds share one set of names, so comparing bases with bases alone would miss the last
        // two.
        refused(Json{{"barcode", "rule-code-1"}}, firstName);
        refused(Json{{"barcode", "RULE-CODE-1-M"}}, firstName);
        refused(Json{{"barcode", "RULE-CODE-2"},
                     {"variantBarcodes", jsonLiteral("[{'code':' rule-code-1-m ','size':'L','packMode':'box','packQty':6}]")}},
                firstName);
        // A demo article's printed code.
        refused(Json{{"barcode", "8900932808434"}}, "Cotton Bandhani Straight Kurti");

        // Within one article a code is there once; the master row of a single code is the base itself.
        const auto twice = send(QStringLiteral("/products"), "POST",
                                productBody(Json{{"barcode", "RULE-CODE-3"},
                                                 {"variantBarcodes", jsonLiteral("[{'code':'RULE-CODE-3-A'},{'code':'rule-code-3-a'}]")}}));
        // A repeat inside one request is a fault of the form, so it is a 400 and not the 409 used
        // for a clash with another article. The two codes differ in case alone, so case is ignored
        // here as well.
        QCOMPARE(twice.status, 400);
        QVERIFY(!twice.error().empty());
        // The one repeat that is accepted: in "single" mode the row's code equals the base barcode
        // of the same article.
        const auto single = send(QStringLiteral("/products"), "POST",
                                 productBody(Json{{"barcode", "RULE-CODE-4"},
                                                  {"barcodeSplitMode", "single"},
                                                  {"variantBarcodes", jsonLiteral("[{'code':'RULE-CODE-4','packMode':'box','packQty':1}]")}}));
        QVERIFY2(single.status == 201, single.body.constData());

        // A generated base is none of the codes in use.
        std::set<std::string> taken;
        for (const auto& item : send(QStringLiteral("/catalogue/items")).json["items"]) {
            taken.insert(stringAt(item, "barcode"));
            for (const auto& row : item["variantBarcodes"]) taken.insert(stringAt(row, "code"));
        }
        // Draws twenty codes, since a single one might miss the codes in use by luck.
        for (int i = 0; i < 20; ++i) {
            const auto fresh = send(QStringLiteral("/catalogue/barcodes/auto-generate"), "POST", Json::object());
            QCOMPARE(fresh.status, 200);
            QVERIFY(!taken.contains(stringAt(fresh.json, "barcode")));
        }
    }

    // Variant barcode rows are checked field by field before anything is stored.
    void createRefusesMisshapenVariantRows_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("status");
        QTest::newRow("code as a number") << "[{'code':42,'size':'M'}]" << 400;
        QTest::newRow("blank code") << "[{'code':'  ','size':'M'}]" << 400;
        QTest::newRow("no code") << "[{'size':'M'}]" << 400;
        QTest::newRow("a row that is no map") << "['RULE-ROW-1']" << 400;
        // The row itself would be valid; what is refused here is the missing list around it.
        QTest::newRow("rows that are no list") << "{'code':'RULE-ROW-1'}" << 400;
        QTest::newRow("size as a number") << "[{'code':'RULE-ROW-1','size':5}]" << 400;
        QTest::newRow("unknown pack mode") << "[{'code':'RULE-ROW-1','packMode':'crate'}]" << 400;
        QTest::newRow("pack quantity 0") << "[{'code':'RULE-ROW-1','packMode':'box','packQty':0}]" << 400;
        QTest::newRow("pack quantity as text") << "[{'code':'RULE-ROW-1','packMode':'box','packQty':'6'}]" << 400;
        // Unknown keys in a row are refused, in contrast to a whole row with the known keys, which
        // the last entry expects back unchanged.
        QTest::newRow("a key no row has") << "[{'code':'RULE-ROW-1','price':100}]" << 400;
        QTest::newRow("a whole row") << "[{'code':'RULE-ROW-9-S','size':'S','color':'Red','packMode':'piece','packQty':1,"
                                        "'label':'S / Red · Piece','source':'manual'}]"
                                     << 201;
    }

    void createRefusesMisshapenVariantRows()
    {
        QFETCH(QString, rows);
        QFETCH(int, status);
        const auto sent = jsonLiteral(rows.toUtf8().constData());
        // The base barcode is valid and new for each row, so a refusal can only be about the
        // variant rows. This argument is built before productBody raises m_serial, so its number
        // matches the article's code.
        const auto body = productBody(Json{{"barcode", "RULE-ROW-" + std::to_string(m_serial + 1)}, {"variantBarcodes", sent}});
        const auto answer = send(QStringLiteral("/products"), "POST", body);
        QVERIFY2(answer.status == status, answer.body.constData());
        // An accepted row must come back exactly as sent; a refusal must mention the barcode, so
        // that the message points to the right part of the form.
        if (status == 201) QCOMPARE(answer.json["item"]["variantBarcodes"], sent);
        else QVERIFY(answer.error().find("barcode") != std::string::npos);
    }

    // Written behind the service, as a store of an older version or a hand edit might leave it.
    void spoiledRecordsCostOnlyThemselves_data()
    {
        // Each row spoils a different article, so the damage adds up: by the last row the lists
        // are read with all the earlier spoiled records still in place.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path"); // empty: the whole body
        QTest::addColumn<QString>("spoiled");
        QTest::addColumn<QString>("kept"); // the field as listed afterwards; empty: left off; "-": the record is not listed
        const auto row = [](const char* name, int serial, const char* path, const char* spoiled, const char* kept) {
            // Pads the number to four digits, so 101 becomes "itm-0101".
            QTest::newRow(name) << QStringLiteral("itm-%1").arg(serial, 4, 10, QLatin1Char('0')) << path << spoiled << kept;
        };
        // Lists are read entry by entry: the row whose code is 42 is dropped and the valid row
        // beside it stays.
        row("a variant code as a number", 101, "$.variantBarcodes",
            "[{'code':42,'size':'M'},{'code':'SPOILED-101-L','size':'L'}]", "[{'code':'SPOILED-101-L','size':'L'}]");
        row("a name as a number", 102, "$.name", "42", "");
        row("archived as text", 103, "$.archived", "'yes'", "");
        // The bad value sits one level down, so just the status may go missing; the stock object
        // around it may stay, and the test treats this path separately.
        row("a stock state as a number", 104, "$.stock.status", "7", "");
        row("sizes holding a number and a map", 105, "$.sizes", "[1,{'a':1},'M']", "['M']");
        row("a category as a map", 106, "$.category", "{'x':1}", "");
        row("a barcode as a number", 107, "$.barcode", "8907000000000", "");
        row("photos holding a number", 108, "$.photos", "[5]", "[]");
        row("custom fields as a list", 109, "$.customFields", "[1]", "");
        // Each member has the wrong type, so all of them are left off and what remains is an empty
        // object, not a missing field.
        row("a note revision as text", 110, "$.note", "{'text':5,'pinned':'no','revision':'one'}", "{}");
        row("a pending Tally update of numbers", 111, "$.tallyWrite", "{'status':5,'kind':6,'message':7}", "{}");
        row("a rate as text", 112, "$.pricePaise", "'much'", "");
        row("an update stamp as a number", 113, "$.updatedAt", "5", "");
        row("an audience as a number", 114, "$.audience", "3", "");
        // The row keeps its proper key in the database, but the id inside the body is unusable,
        // and that takes the record off the lists. The next two are off them because their body is
        // no object at all.
        row("an id as a number", 115, "$.id", "115", "-");
        row("a body that is a list", 117, "", "[1,2]", "-");
        row("a body that is text", 118, "", "'itm-0118'", "-");
    }

    void spoiledRecordsCostOnlyThemselves()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QFETCH(QString, spoiled);
        QFETCH(QString, kept);
        // Counted once, before the first record is changed; an empty m_spoiled marks that moment.
        // Counting again for a later row would take any loss caused by the earlier ones as
        // correct.
        if (m_spoiled.empty()) m_active = send(QStringLiteral("/catalogue/items")).json["items"].size();
        QVERIFY(m_active > 100);
        const auto before = stored(id.toStdString());
        QVERIFY(before.is_object());
        // The default of true makes a missing "archived" fail here. The record must be active
        // beforehand, or its absence from the lists would prove nothing.
        QCOMPARE(before.value("archived", true), false);
        const auto value = QString::fromStdString(jsonLiteral(spoiled.toUtf8().constData()).dump());
        // An empty path replaces the whole body, while the others change a single field through
        // json_set. The json() around the value matters: without it SQLite would store the JSON as
        // a text, so 42 would arrive as "42" and the field would be spoiled in another way than
        // the row says.
        QVERIFY(path.isEmpty()
                    ? changeStandInDatabase(m_service->dataRoot(),
                                            "UPDATE documents SET body = ?2 WHERE kind = 'article' AND id = ?1", {id, value})
                    : changeStandInDatabase(m_service->dataRoot(),
                                            "UPDATE documents SET body = json_set(body, ?2, json(?3)) "
                                            "WHERE kind = 'article' AND id = ?1",
                                            {id, path, value}));
        m_spoiled.push_back(id.toStdString());
        // Has to be raised before the lists are checked, because listsAnswer subtracts it from the
        // active count.
        if (kept == QLatin1String("-")) ++m_unlisted;

        listsAnswer(QStringLiteral("owner"), m_owner);
        // A failure inside listsAnswer returns from that helper alone, so the test has to stop
        // here by itself.
        if (QTest::currentTestFailed()) return;
        listsAnswer(QStringLiteral("teammate"), m_staff);
        if (QTest::currentTestFailed()) return;

        // Kept in a local variable because `item` below points into it.
        const auto items = send(QStringLiteral("/catalogue/items")).json["items"];
        const auto* item = itemWith(items, "id", id.toStdString());
        if (kept == QLatin1String("-")) {
            QVERIFY(!item);
            return;
        }
        QVERIFY(item);
        // Takes the top-level field from the path: "$.name" gives "name", and "$.stock.status"
        // gives "stock".
        const auto key = path.mid(2).section(QLatin1Char('.'), 0, 0).toStdString();
        // The message is built whether or not the check holds: read the key without indexing a missing one.
        if (kept.isEmpty())
            QVERIFY2(!item->contains(key) || key == "stock", qPrintable(qs(item->value(key, Json()).dump())));
        else if (path.count(QLatin1Char('.')) == 1) QCOMPARE(item->value(key, Json()), jsonLiteral(kept.toUtf8().constData()));
        // The stock object may still be listed, but without the status that could not be read.
        if (key == "stock") QVERIFY(!item->value("stock", Json::object()).contains("status"));
        if (key == "note" || key == "tallyWrite") {
            const Json listed = item->value(key, Json::object());
            for (const auto& [name, entry] : listed.items())
                QVERIFY2(entry.is_string() == (name != "pinned" && name != "revision"), name.c_str());
        }

        // Adding an article reads every stored code; it still works.
        QCOMPARE(send(QStringLiteral("/products"), "POST", productBody()).status, 201);
        // The article just added is active, so the next row has to expect one more on each list.
        ++m_active;
        QCOMPARE(send(QStringLiteral("/catalogue/barcodes/auto-generate"), "POST", Json::object()).status, 200);
    }

    void spoiledRecordsCostOnlyThemselvesAfterARestart()
    {
        // Relies on the rows above having run; on untouched records the restart would prove
        // nothing.
        QVERIFY(!m_spoiled.empty());
        // The old service has to end first. start() builds the new one before the pointer lets go
        // of the old, so without this call two services would use the same data directory for a
        // while.
        m_service->stop();
        start();
        if (QTest::currentTestFailed()) return;
        // The counts are those from before the restart, so a record that was lost or brought back
        // while loading would show. start() has signed both accounts in again, and these calls use
        // the new cookies.
        listsAnswer(QStringLiteral("owner"), m_owner);
        if (QTest::currentTestFailed()) return;
        listsAnswer(QStringLiteral("teammate"), m_staff);
    }

    // Routes that read one article at a time take a spoiled one as the lists do: a quotation, a
    // share preview and an order of it are made, not answered 500.
    void spoiledArticlesCanBeQuotedSharedAndOrdered_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("refusal"); // what the quotation answers; empty: it is made
        // These articles stay on the lists with one field left off, so a user can still pick them.
        // Records that are off the lists are not tried here.
        QTest::newRow("a name as a number") << "itm-0102" << "";
        QTest::newRow("archived as text") << "itm-0103" << "";
        QTest::newRow("sizes holding a number and a map") << "itm-0105" << "";
        QTest::newRow("a category as a map") << "itm-0106" << "";
        // A rate that cannot be read is no rate, as on the lists: quoted at nothing, not refused.
        QTest::newRow("a rate as text") << "itm-0112" << "";
    }

    void spoiledArticlesCanBeQuotedSharedAndOrdered()
    {
        QFETCH(QString, id);
        QFETCH(QString, refusal);
        const auto article = id.toStdString();
        const auto quote = send(QStringLiteral("/quotes"), "POST",
                                Json{{"requestId", "spoiled-quote-" + article},
                                     {"leadId", "cus-0001"},
                                     {"validUntil", "2099-01-14"},
                                     {"terms", "Spoiled terms"},
                                     {"discountBps", 0},
                                     {"lines", {{{"productId", article}, {"quantity", 4}, {"variant", ""}}}}});
        QVERIFY2(quote.status == (refusal.isEmpty() ? 200 : 400), quote.body.left(300).constData());
        if (!refusal.isEmpty()) QCOMPARE(quote.json.value("error", ""), refusal.toStdString());

        // Asks for name, price, sizes and colours, which covers the fields spoiled in several of
        // these records, so the preview has to cope with them being absent.
        const auto preview = send(QStringLiteral("/catalogue/sharing/preview"), "POST",
                                  Json{{"customerId", "cus-0001"}, {"recipientPhone", "primary"},
                                       {"recipientIds", {"cus-0001"}}, {"productIds", {article}},
                                       {"fields", {"name", "price", "sizes", "colors"}}, {"photos", true},
                                       {"priceFormat", "plain"}, {"showRateLabel", true}});
        QVERIFY2(preview.status == 200, preview.body.left(300).constData());

        const Json line{{"productId", article}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                        {"quantity", 7},        {"unit", "piece"},     {"rateBasis", "piece"}};
        const Json form{{"leadId", "cus-0003"}, {"discountBps", 0}, {"overrideStockBlock", false},
                        {"status", "Draft"},    {"lines", Json::array({line})}};
        // Expected version 0 goes with an order id not used before. The order id and the mutation
        // id both contain the article's id, which keeps the rows independent of one another.
        const auto order = send(QStringLiteral("/order-forms"), "POST",
                                Json{{"id", "ord-spoiled-" + article}, {"mutationId", "spoiled-order-" + article},
                                     {"expectedVersion", 0}, {"form", form}});
        QVERIFY2(order.status == 200, order.body.left(300).constData());
    }

    // The next save of a spoiled record stores it whole again, without what it could not hold.
    void savingASpoiledRecordRepairsIt()
    {
        // Edits the description, a field that was not spoiled. The whole record is written again,
        // so the variant row with the numeric code disappears from the store too, while the valid
        // row is kept.
        const auto edited = send(QStringLiteral("/catalogue/items/itm-0101/edit"), "PUT",
                                 Json{{"fields", {{"description", "Checked again"}}}});
        QVERIFY2(edited.status == 200, edited.body.constData());
        const auto repaired = stored("itm-0101");
        QCOMPARE(repaired["description"], Json("Checked again"));
        QCOMPARE(repaired["variantBarcodes"], jsonLiteral("[{'code':'SPOILED-101-L','size':'L'}]"));

        // Here the spoiled field itself is set: the number stored as a name gives way to proper
        // text.
        const auto renamed = send(QStringLiteral("/catalogue/items/itm-0102/edit"), "PUT", Json{{"fields", {{"name", "Named again"}}}});
        QVERIFY2(renamed.status == 200, renamed.body.constData());
        QCOMPARE(stored("itm-0102")["name"], Json("Named again"));

        // Takes two articles off the active lists without adjusting m_active, so a check with
        // listsAnswer would no longer fit after this point. The bad "archived" text must be
        // replaced by a real boolean.
        const auto archived = send(QStringLiteral("/catalogue/items/archive"), "POST", Json{{"ids", {"itm-0103", "itm-0104"}}, {"archived", true}});
        QVERIFY2(archived.status == 200, archived.body.constData());
        QCOMPARE(stored("itm-0103")["archived"], Json(true));
        QCOMPARE(stored("itm-0104")["archived"], Json(true));

        // The stored revision was the text 'one'. It counts as no revision, so a save that names
        // revision 0 is accepted and not taken for outdated.
        const auto note = send(QStringLiteral("/catalogue/items/itm-0110/note"), "PUT", Json{{"revision", 0}, {"text", "Fresh"}});
        QVERIFY2(note.status == 200, note.body.constData());
        QCOMPARE(stored("itm-0110")["note"]["text"], Json("Fresh"));

        // A record that is no article stays out of reach rather than failing.
        const auto gone = send(QStringLiteral("/catalogue/items/itm-0117/edit"), "PUT", Json{{"fields", {{"name", "Back"}}}});
        QVERIFY2(gone.status == 404, gone.body.constData());
    }

    // A teammate's quick article is checked the same way: a numeric code is refused with a
    // sentence that says what to fix.
    void aNumericVariantCodeIsRefusedWithAClearMessage()
    {
        // The base barcode is valid, which leaves the numeric code in the row as the reason for
        // the refusal.
        const auto answer = send(QStringLiteral("/products"), "POST",
                                 productBody(Json{{"barcode", "RULE-NUMERIC-1"},
                                                  {"variantBarcodes", jsonLiteral("[{'code':42,'size':'M'}]")}}));
        QCOMPARE(answer.status, 400);
        // The message has to name the code and end with a full stop, so that it can be shown to
        // the user as a sentence.
        QVERIFY2(answer.error().find("code") != std::string::npos && answer.error().ends_with("."), answer.body.constData());
        // The catalogue must still answer after the refusal, which shows that the refused article
        // did not harm the list.
        QCOMPARE(send(QStringLiteral("/catalogue/items")).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestStandInArticleRules)
#include "test_service_article_rules.moc"
