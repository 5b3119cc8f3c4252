// The stand-in's contact import over real HTTP on loopback: who may use it, an address book's CSV
// export read by its header names (written with Python's csv module, so the quoting is the
// format's own), the preview's modes, pages and fingerprints, batches that create, update and link
// customers once per requestId and refuse contacts that changed, and, on a shared service with the
// manual clock, the Google connection through its consent control and a read job moving step by step.
#include "support/stand_in_team.h"

#include <QProcess>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <map>
#include <set>

namespace {

// CSV upload, preview and apply share this route base with the Google connection, so path() serves
// both contact sources.
constexpr auto kBase = "/integrations/google-contacts";
// Milliseconds one Python run may take, start and output included. The largest input it has to
// cover is the list of 20,001 contacts.
constexpr int kPatienceMs = 30000;

// The text goes into the URL as it stands, so `below` starts with a slash, and a query string in
// it must already be percent-encoded.
QString path(const char* below) { return QString::fromLatin1(kBase) + QString::fromLatin1(below); }

// `rows` (a JSON list of lists of texts) as csv.writer writes them, CRLF line ends, after a
// byte-order mark unless told otherwise.
QByteArray pythonCsv(const Json& rows, bool bom = true, const char* lineEnd = "\r\n")
{
    const QString script = QStringLiteral(R"(
import csv, io, json, sys
out = io.StringIO(newline='')
csv.writer(out, lineterminator=sys.argv[2]).writerows(json.load(sys.stdin))
sys.stdout.buffer.write(('\ufeff' if sys.argv[1] == '1' else '').encode('utf-8') + out.getvalue().encode('utf-8'))
)");
    // With -c, sys.argv[0] is "-c" itself, so the byte-order mark flag arrives as argv[1] and the
    // line end as argv[2].
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, bom ? QStringLiteral("1") : QStringLiteral("0"),
                                             QString::fromLatin1(lineEnd)});
    python.write(QByteArray::fromStdString(rows.dump()));
    // json.load reads standard input to its end. Without this close the child would wait for more
    // input and the call below would run into its time limit.
    python.closeWriteChannel();
    // A Python that is missing, too slow or failing gives an empty array. Uploading that is
    // answered with 400, so a test that expects 200 fails at its upload; the table test, which has
    // 400 rows too, checks for emptiness itself.
    if (!python.waitForFinished(kPatienceMs) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return python.readAllStandardOutput();
}

// Seventeen columns, in the same order as the cells of googleRow(). Tests also reach into rows by
// position: index 14 is "Address 1 - City". A column added or moved here has to be moved in both
// places.
const Json kGoogleHeader = {"First Name",        "Middle Name",      "Last Name",       "Name Prefix",
                            "Name Suffix",       "Nickname",         "Organization Name", "Organization Title",
                            "E-mail 1 - Label",  "E-mail 1 - Value", "Phone 1 - Label", "Phone 1 - Value",
                            "Phone 2 - Label",   "Phone 2 - Value",  "Address 1 - City", "Notes",
                            "Labels"};

// One row under kGoogleHeader.
Json googleRow(const std::string& first, const std::string& last, const std::string& company, const std::string& email,
               const std::string& phones, const std::string& city, const std::string& labels,
               const std::string& notes = {})
{
    // Fills the columns of kGoogleHeader by position. `phones` goes whole into the first phone
    // cell and `labels` into the last cell, so several values in one cell are passed as one text
    // joined with " ::: ".
    return Json{first, "", last, "", "", "", company, "", "* Work", email, "Mobile", phones, "", "", city, notes, labels};
}

// A mobile number of the test's own, unlike any demo customer's.
std::string mobile(int n)
{
    // mobile(501) gives "7000000501": ten digits and the end mark, which fit in the 16 bytes. The
    // result stays ten digits long for n from 0 to 99999999.
    char text[16];
    std::snprintf(text, sizeof text, "70%08d", n);
    return text;
}

} // namespace

// The tests share one service and run in the order they are declared. An upload takes the place of
// the CSV contacts before it, so each test uploads its own book, but customers and audit entries
// stay. For that reason counts are compared with a value taken just before, and the tests that add
// customers use separate mobile() numbers. The preview test has to come before the batch test,
// which changes the city of Shreeji Textiles.
class TestServiceContactImport : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase() and not in a constructor, so that a service that fails to start is
    // reported as a test failure with its reason.
    std::unique_ptr<StandInTeam> m_team;
    // This and m_plain hold what teammate() returned, which the requests below send as their
    // session cookie.
    QString m_importer; // a teammate with crm.import
    QString m_plain;    // a teammate without it

    // The file travels as base64 inside JSON, so bytes that are not valid UTF-8, as in the "not
    // UTF-8" row, reach the service unchanged.
    HttpAnswer upload(const QByteArray& csv, const QString& cookie) const
    {
        return m_team->post(path("/csv"), Json{{"data", csv.toBase64().toStdString()}}, cookie);
    }
    // The defaults ask for the first page of the CSV source with no filter. The answer comes back
    // whole, so callers can check a refusal's status as well as the rows.
    HttpAnswer preview(const QString& cookie, const QString& mode = QStringLiteral("all"), int page = 0,
                       const QString& q = {}, const QString& label = {}, const char* provider = "csv") const
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("provider"), QString::fromLatin1(provider));
        // QUrlQuery expects values that are already percent-encoded. Encoding here first keeps a
        // '+', '&' or '%' in the search text as text: "98150 23456" is sent as "98150%2023456".
        query.addQueryItem(QStringLiteral("q"), QString::fromUtf8(QUrl::toPercentEncoding(q)));
        query.addQueryItem(QStringLiteral("label"), QString::fromUtf8(QUrl::toPercentEncoding(label)));
        query.addQueryItem(QStringLiteral("mode"), mode);
        query.addQueryItem(QStringLiteral("page"), QString::number(page));
        return m_team->get(path("/preview?") + query.toString(QUrl::FullyEncoded), cookie);
    }
    // Every contact of the csv source under `mode`, all pages.
    Json everyItem(const QString& mode = QStringLiteral("all")) const
    {
        // Reads as the owner, page by page, until a page holds fewer than 50 rows. With 115
        // contacts the pages hold 50, 50 and 15, and the loop stops after the third; with exactly
        // 100 it stops at an empty third page. The limit of 20 pages ends the loop if full pages
        // keep coming, so this helper covers at most 1000 contacts.
        Json items = Json::array();
        for (int page = 0; page < 20; ++page) {
            const auto answer = preview(m_team->owner(), mode, page).json;
            for (const auto& item : answer["items"]) items.push_back(item);
            if (answer["items"].size() < 50) break;
        }
        return items;
    }
    Json itemNamed(const std::string& name) const
    {
        // Reads the whole list again on each call, so the row carries the contact's present state.
        // If two contacts share a name, the first one is returned.
        const auto items = everyItem();
        for (const auto& item : items)
            if (item["name"] == name) return item;
        // No match gives JSON null. Indexing the returned temporary then yields null again, and
        // the comparison fails cleanly; indexing a const copy would throw, so a test that keeps
        // rows should check is_object() first.
        return nullptr;
    }
    // A batch of `items` (preview rows) with the state they were read in.
    static Json batch(const std::string& requestId, const std::vector<Json>& items, bool replace = false,
                      const Json& fields = {"contact", "company", "phone", "secondaryPhone", "email", "city"})
    {
        // `expected` maps each id to the updatedAt and fingerprint the row had when it was
        // previewed. The service compares them with the contact as it is now, so a row kept from
        // before a second upload tests the refusal, and a freshly read one passes.
        Json ids = Json::array();
        Json expected = Json::object();
        for (const auto& item : items) {
            ids.push_back(item["id"]);
            expected[item["id"].get<std::string>()] = Json{{"updatedAt", item["updatedAt"]}, {"fingerprint", item["fingerprint"]}};
        }
        return Json{{"requestId", requestId}, {"ids", ids}, {"expected", expected}, {"fields", fields},
                    {"replaceConflicts", replace}};
    }
    std::int64_t customerCount() const
    {
        // The total covers the whole directory, whichever page is asked for. An answer without a
        // total gives -1, which no real count can be.
        return m_team->get(QStringLiteral("/customer-directory?page=0"), m_team->owner()).json.value("total", std::int64_t(-1));
    }
    Json customer(const char* id) const
    {
        // Asked as the owner, so the result does not depend on which customers a teammate may see.
        return m_team->get(QStringLiteral("/customer-directory/") + QString::fromLatin1(id), m_team->owner()).json;
    }
    std::size_t auditCount(const char* action) const
    {
        // Counts the matching entries in the list /audit returns. Tests use the difference between
        // two calls, because earlier tests leave entries of the same action behind.
        std::size_t count = 0;
        const auto audit = m_team->get(QStringLiteral("/audit"), m_team->owner());
        for (const auto& entry : audit.json)
            if (entry.value("action", std::string()) == action) ++count;
        return count;
    }

private slots:
    void initTestCase()
    {
        // Qt Test calls this slot before the others and skips them all if it fails, so the tests
        // can use m_team and both cookies without checking them again.
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        // The right is set outright for both teammates, true here and false below, so the tests do
        // not lean on what a new teammate gets by default.
        m_importer = m_team->teammate(QStringLiteral("Zoya Khan"), QStringLiteral("zoya@kesarbagh.example"),
                                      Json{{"crm.import", true}});
        m_plain = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"),
                                   Json{{"crm.import", false}});
        QVERIFY(!m_importer.isEmpty() && !m_plain.isEmpty());
    }

    void everyRouteNeedsTheImportRightAndSomeTheOwner_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("ownerOnly");
        // Each row names a method and a route. `ownerOnly` marks the three routes that refuse even
        // a teammate with the import right.
        QTest::newRow("status") << QByteArray("GET") << path("/status") << false;
        QTest::newRow("preview") << QByteArray("GET") << path("/preview?provider=csv&q=&label=&mode=all&page=0") << false;
        QTest::newRow("read") << QByteArray("POST") << path("/read") << false;
        QTest::newRow("csv") << QByteArray("POST") << path("/csv") << false;
        QTest::newRow("apply") << QByteArray("POST") << path("/apply") << false;
        QTest::newRow("connect") << QByteArray("POST") << path("/connect") << true;
        QTest::newRow("disconnect") << QByteArray("POST") << path("/disconnect") << true;
        QTest::newRow("preferences") << QByteArray("PUT") << path("/preferences") << true;
    }
    void everyRouteNeedsTheImportRightAndSomeTheOwner()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(bool, ownerOnly);
        // The writing routes get an empty object, which says nothing useful to them. The 403
        // expected below therefore has to come from the rights check and not from the content of
        // the request.
        const Json body = method == "GET" ? Json() : Json::object();
        const auto plain = m_team->send(route, method, body, m_plain);
        QCOMPARE(plain.status, 403);
        // The wording tells the two refusals apart: a missing import right here, and not being the
        // owner below.
        QVERIFY(plain.error().find("import contacts") != std::string::npos);
        const auto importer = m_team->send(route, method, body, m_importer);
        if (ownerOnly) {
            // This service has no Google connection, and the owner is answered 409 on /connect for
            // that reason. A teammate gets 403 on the same route, so the owner check comes first.
            QCOMPARE(importer.status, 403);
            QVERIFY(importer.error().find("Only the workspace owner") != std::string::npos);
        } else {
            // Anything but 403 passes, because the empty body or the state of the service may
            // still be a reason to refuse. The point is that the rights check let the teammate
            // through.
            QVERIFY2(importer.status != 403, importer.body.constData());
        }
    }

    void aCsvIsReadByItsHeaderNames_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("first"); // the first contact, as JSON: the keys to compare

        const Json header = kGoogleHeader;
        // A total of 2 shows that the line break inside the quoted notes did not start a new
        // contact. Of the two numbers in the phone cell the first becomes the phone, and "*
        // myContacts ::: Buyers" leaves just "Buyers" as a label.
        QTest::newRow("export: quoted comma, doubled quotes, line break, BOM, CRLF, two numbers, labels")
            << pythonCsv({header,
                          googleRow("Ramesh", "Agarwal", "Agarwal Sarees, Surat", "ramesh@agarwalsarees.example",
                                    "+91 98765 43210 ::: 0261 234 5678", "Surat", "* myContacts ::: Buyers",
                                    "Met at the fair.\nWants the new season's catalogue."),
                          googleRow("Sunita", "Bansal", "Shree \"Laxmi\" Fabrics", "", "98140 12345", "Ludhiana",
                                    "* myContacts ::: Retailers ::: Agents")})
            << 200 << QString() << 2
            << QStringLiteral(R"({"name":"Ramesh Agarwal","company":"Agarwal Sarees, Surat","phone":"+91 98765 43210",
                "email":"ramesh@agarwalsarees.example","city":"Surat","labels":["Buyers"]})");
        // The name is put together from the first and last name columns, and empty cells come back
        // as empty texts.
        QTest::newRow("Hindi names, LF ends, no BOM")
            << pythonCsv({header, googleRow("राजेश", "अग्रवाल", "", "", "9876501234", "जयपुर", "* myContacts ::: Family")},
                         false, "\n")
            << 200 << QString() << 1
            << QStringLiteral(R"({"name":"राजेश अग्रवाल","company":"","phone":"9876501234","labels":["Family"]})");
        // Here the labels stand under "Group Membership" and the company under "Organization 1 -
        // Name", and the reader has to know these names as well as those in kGoogleHeader.
        QTest::newRow("older headers")
            << pythonCsv({{"Name", "Given Name", "Family Name", "Group Membership", "Organization 1 - Name",
                           "Phone 1 - Type", "Phone 1 - Value", "E-mail 1 - Value"},
                          {"Gurmeet Kaur", "Gurmeet", "Kaur", "* My Contacts ::: Agents", "Kaur Woollens",
                           "Mobile", "98150 66778 ::: 98150 66779", "gurmeet@kaurwoollens.example"}})
            << 200 << QString() << 1
            << QStringLiteral(R"({"name":"Gurmeet Kaur","company":"Kaur Woollens","phone":"98150 66778",
                "email":"gurmeet@kaurwoollens.example","labels":["Agents"]})");
        // Rows of two texts need Json::array. Plain nested braces would be taken for key and value
        // pairs and give a JSON object, not a list of rows. The eight-cell rows above are not at
        // risk.
        QTest::newRow("no name column") << pythonCsv(Json::array({Json::array({"Phone 1 - Value", "E-mail 1 - Value"}), Json::array({"9876543210", "a@b.example"})}))
                                        << 400 << QStringLiteral("no name column") << 0 << QString();
        QTest::newRow("no header row") << pythonCsv(Json::array({Json::array({"Ramesh Agarwal", "9876543210"}), Json::array({"Sunita Bansal", "9814012345"})}))
                                       << 400 << QStringLiteral("no header row") << 0 << QString();
        // Written by hand, as pythonCsv() puts out valid UTF-8. The byte E9 announces a three-byte
        // character, but the plain letter 'm' follows it.
        QTest::newRow("not UTF-8") << QByteArray("First Name,Phone 1 - Value\r\nR\xe9mesh,9876543210\r\n") << 400
                                   << QStringLiteral("not UTF-8") << 0 << QString();
        // csv.writer closes each quote it opens, so this file too is written by hand. The open
        // quote takes in everything up to the end of the file.
        QTest::newRow("a quote left open") << QByteArray("First Name,Phone 1 - Value\r\n\"Ramesh,9876543210\r\n") << 400
                                           << QStringLiteral("quoted cell") << 0 << QString();
        QTest::newRow("empty file") << QByteArray() << 400 << QStringLiteral("no header row") << 0 << QString();
    }
    void aCsvIsReadByItsHeaderNames()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, total);
        QFETCH(QString, first);
        // If Python failed, the array would be empty and the service would answer "no header row"
        // with 400, which is just what the row of that name expects. This check keeps such a run
        // from passing.
        QVERIFY(!csv.isEmpty() || QByteArray(QTest::currentDataTag()) == "empty file");
        const auto sent = upload(csv, m_team->owner());
        QCOMPARE(sent.status, status);
        if (status != 200) {
            // The table holds a telling part of the message, not all of it, so the rest of the
            // sentence can change without breaking the test.
            QVERIFY2(sent.error().find(error.toStdString()) != std::string::npos, sent.error().c_str());
            return;
        }
        const auto read = preview(m_team->owner());
        QCOMPARE(read.status, 200);
        QCOMPARE(read.json["total"], Json(total));
        const auto expected = Json::parse(first.toStdString());
        const auto& item = read.json["items"][0];
        // Goes through the expected keys, so an item may carry more than the table names. Both
        // sides are compared as JSON text, which puts the two values into the failure message.
        for (const auto& [key, value] : expected.items()) {
            if (key == "labels" || key == "city") continue;
            QCOMPARE(QString::fromStdString(item[key].dump()), QString::fromStdString(value.dump()));
        }
        // Labels are looked up in the list the preview gives for the whole book, which also holds
        // those of the other contacts. That is why this asks whether a label is present and does
        // not compare the lists.
        for (const auto& label : expected["labels"])
            QVERIFY(std::find(read.json["labels"].begin(), read.json["labels"].end(), label) != read.json["labels"].end());
        // The book's own groups are not labels.
        for (const auto& label : read.json["labels"]) QVERIFY(!label.get<std::string>().starts_with("* "));
    }

    void aCsvIsBoundedInSizeAndRows()
    {
        // One byte over 8 MiB decoded: refused by size, whatever it holds.
        const QByteArray tooLarge(8 * 1024 * 1024 + 1, 'a');
        // In base64 these 8,388,609 bytes become 11,184,812 characters, so the request as a whole
        // is well over 8 MiB. The limit applies to the file and not to its encoded form.
        QCOMPARE(upload(tooLarge, m_team->owner()).status, 413);
        Json rows = Json::array({Json::array({"First Name", "Phone 1 - Value"})});
        // The loop includes 20000, which makes 20,001 contacts, one more than allowed. The header
        // is not counted: after the last row is removed, 20,000 contacts and the header are
        // accepted.
        for (int n = 0; n <= 20000; ++n) rows.push_back(Json::array({"Guest " + std::to_string(n), mobile(n)}));
        const auto many = upload(pythonCsv(rows), m_team->owner());
        QCOMPARE(many.status, 400);
        QVERIFY2(many.error().find("20,000") != std::string::npos, many.error().c_str());
        rows.erase(rows.end() - 1);
        QCOMPARE(upload(pythonCsv(rows), m_team->owner()).status, 200);
        QCOMPARE(preview(m_team->owner()).json["total"], Json(20000));
    }

    void thePreviewHasFourModesPagesOf50AndFingerprints()
    {
        // The book holds 110 new buyers, half of them labelled "Agents" and half "Buyers", 2
        // contacts whose numbers belong to demo customers, and 3 without a phone: 115 in all. The
        // numbers below follow from this.
        Json rows = Json::array({kGoogleHeader});
        for (int n = 0; n < 110; ++n)
            rows.push_back(googleRow("Buyer", std::to_string(n), "Trader " + std::to_string(n), "", mobile(n), "Surat",
                                     n % 2 ? "* myContacts ::: Buyers" : "* myContacts ::: Agents"));
        // Two of the demo's customers by their numbers: one as the list has it, one in another city.
        rows.push_back(googleRow("Gurpreet", "Singh", "Punjab Hosiery Mart", "", "+91 98150 23456", "Ludhiana", ""));
        // The dashed number still finds its customer, so numbers are matched by their digits. The
        // list has this customer in Rajkot, so Surat is a conflict.
        rows.push_back(googleRow("Kiran", "Patel", "Shreeji Textiles", "", "98250-98765", "Surat", ""));
        for (int n = 0; n < 3; ++n)
            rows.push_back(googleRow("Card", std::to_string(n), "No Number " + std::to_string(n), "card@example.in", "", "Jaipur", ""));
        QCOMPARE(upload(pythonCsv(rows), m_team->owner()).status, 200);

        const auto all = preview(m_team->owner());
        QCOMPARE(all.json["total"], Json(115));
        QCOMPARE(all.json["items"].size(), std::size_t(50));
        QCOMPARE(preview(m_team->owner(), QStringLiteral("all"), 1).json["items"].size(), std::size_t(50));
        QCOMPARE(preview(m_team->owner(), QStringLiteral("all"), 2).json["items"].size(), std::size_t(15));
        // `eligible` covers every contact that fits the filter, not just the 50 on the page, so a
        // client can select them all without reading each page.
        QCOMPARE(all.json["eligible"].size(), std::size_t(115));
        // The 110 buyers and the 3 contacts without a phone. With no number to match, those 3
        // count as new.
        QCOMPARE(preview(m_team->owner(), QStringLiteral("new")).json["total"], Json(113));
        QCOMPARE(preview(m_team->owner(), QStringLiteral("updates")).json["total"], Json(2));
        const auto attention = preview(m_team->owner(), QStringLiteral("attention")).json;
        // The 3 contacts without a phone and Kiran Patel with the differing city. This mode cuts
        // across the other two: 113 new and 2 updates already make up all 115.
        QCOMPARE(attention["total"], Json(4));
        QCOMPARE(preview(m_team->owner(), QStringLiteral("all"), 0, QStringLiteral("punjab")).json["total"], Json(1));
        // The search finds the number although the file writes it with +91 in front.
        QCOMPARE(preview(m_team->owner(), QStringLiteral("all"), 0, QStringLiteral("98150 23456")).json["total"], Json(1));
        // The even n from 0 to 108 carry "Agents", which makes 55.
        QCOMPARE(preview(m_team->owner(), QStringLiteral("all"), 0, {}, QStringLiteral("Agents")).json["total"], Json(55));
        QCOMPARE(all.json["labels"], Json({"Agents", "Buyers"}));

        // Each row's fingerprint is the one eligible names for it.
        std::map<std::string, std::string> eligible;
        for (const auto& entry : all.json["eligible"]) eligible[entry["id"].get<std::string>()] = entry["fingerprint"].get<std::string>();
        // A row that `eligible` lacks would give an empty text from the map and fail the
        // comparison.
        for (const auto& item : all.json["items"]) QCOMPARE(eligible[item["id"].get<std::string>()], item["fingerprint"].get<std::string>());

        const auto shreeji = itemNamed("Kiran Patel");
        QCOMPARE(shreeji["status"], Json("Matches Shreeji Textiles"));
        QCOMPARE(shreeji["conflicts"], Json::parse(R"([{"field":"city"}])"));
        QCOMPARE(itemNamed("Gurpreet Singh")["conflicts"], Json::array());
        QCOMPARE(itemNamed("Card 0")["status"], Json("Needs review: no phone"));
        QCOMPARE(itemNamed("Buyer 7")["status"], Json("New customer"));

        // An unknown mode and overlong texts are refused with 400. They are not replaced by a
        // default or cut short.
        QCOMPARE(preview(m_team->owner(), QStringLiteral("everything")).status, 400);
        QCOMPARE(preview(m_team->owner(), QStringLiteral("all"), 0, QString(201, QLatin1Char('q'))).status, 400);
        QCOMPARE(preview(m_team->owner(), QStringLiteral("all"), 0, {}, QString(101, QLatin1Char('l'))).status, 400);
    }

    void aBatchAddsUpdatesAndLinksOncePerRequestId()
    {
        Json rows = Json::array({kGoogleHeader});
        rows.push_back(googleRow("Ramesh", "Agarwal", "Agarwal Sarees", "", mobile(501), "Surat", ""));
        rows.push_back(googleRow("Gurpreet", "Singh", "Punjab Hosiery Mart", "gurpreet@punjabhosiery.example",
                                 "9815023456", "Ludhiana", ""));
        rows.push_back(googleRow("Kiran", "Patel", "Shreeji Textiles", "", "9825098765", "Surat", ""));
        rows.push_back(googleRow("Sunita", "Bansal", "Bansal Knit Fab", "", mobile(502), "Tiruppur", ""));
        QCOMPARE(upload(pythonCsv(rows), m_team->owner()).status, 200);
        // All four rows are read before anything is applied. Ramesh and Kiran are sent again later
        // with this same state and are accepted, so importing a contact does not itself make its
        // earlier preview out of date.
        const auto ramesh = itemNamed("Ramesh Agarwal");
        const auto gurpreet = itemNamed("Gurpreet Singh");
        const auto kiran = itemNamed("Kiran Patel");
        const auto sunita = itemNamed("Sunita Bansal");
        QVERIFY(ramesh.is_object() && gurpreet.is_object() && kiran.is_object() && sunita.is_object());
        const auto customersBefore = customerCount();
        const auto auditBefore = auditCount("crm.contacts_imported");

        // One contact for each outcome: Ramesh is new, Gurpreet adds to a customer, and Kiran
        // matches one without anything to write.
        const auto first = batch("import-1", {ramesh, gurpreet, kiran});
        const auto applied = m_team->post(path("/apply"), first, m_team->owner());
        QCOMPARE(applied.status, 200);
        QCOMPARE(applied.json["added"], Json(1));
        QCOMPARE(applied.json["updated"], Json(1)); // Gurpreet's e-mail address filled in
        QCOMPARE(applied.json["linked"], Json(1));  // Kiran: nothing new but the city, which is kept
        QCOMPARE(applied.json["skipped"], Json(0));
        // Kiran counts as linked and as a conflict too. The conflict count stands beside the other
        // four, which add up to the 3 contacts sent.
        QCOMPARE(applied.json["conflicts"], Json(1));
        QCOMPARE(customerCount(), customersBefore + 1);
        QCOMPARE(customer("cus-0005")["email"], Json("gurpreet@punjabhosiery.example"));
        QCOMPARE(customer("cus-0006")["city"], Json("Rajkot"));
        // A batch leaves one audit entry, however many contacts it holds.
        QCOMPARE(auditCount("crm.contacts_imported"), auditBefore + 1);

        // The same batch again: the first answer, nothing written.
        const auto replay = m_team->post(path("/apply"), first, m_team->owner());
        QCOMPARE(replay.status, 200);
        // The whole body has to be equal. Work done a second time would report Ramesh as linked
        // and not as added, so equal bodies show that the stored answer was given back.
        QCOMPARE(replay.json, applied.json);
        QCOMPARE(customerCount(), customersBefore + 1);
        QCOMPARE(auditCount("crm.contacts_imported"), auditBefore + 1);

        // Imported already: linked, not added twice.
        QCOMPARE(itemNamed("Ramesh Agarwal")["status"], Json("Imported as Agarwal Sarees"));
        // A new requestId makes this a new batch, not a replay. What prevents the second customer
        // is that the contact is already linked to one.
        const auto again = m_team->post(path("/apply"), batch("import-2", {ramesh}), m_team->owner());
        QCOMPARE(again.json["linked"], Json(1));
        QCOMPARE(again.json["added"], Json(0));
        QCOMPARE(customerCount(), customersBefore + 1);

        // Replacing conflicts writes the contact's city.
        const auto replaced = m_team->post(path("/apply"), batch("import-3", {kiran}, true), m_team->owner());
        QCOMPARE(replaced.json["updated"], Json(1));
        QCOMPARE(replaced.json["conflicts"], Json(0));
        QCOMPARE(customer("cus-0006")["city"], Json("Surat"));

        // Only the fields chosen are written.
        const auto cityOnly = m_team->post(path("/apply"), batch("import-4", {sunita}, false, {"company", "city"}), m_team->owner());
        QCOMPARE(cityOnly.json["added"], Json(1));
        bool found = false;
        const auto listed = m_team->get(QStringLiteral("/customer-directory?q=Bansal%20Knit&page=0"), m_team->owner());
        for (const auto& item : listed.json["items"]) {
            // The loop checks nothing if the search finds no customer, so the flag is tested after
            // it.
            found = true;
            QCOMPARE(item["city"], Json("Tiruppur"));
            // The contact has a number, mobile(502), but "phone" was not among the chosen fields.
            QCOMPARE(item["phone"], Json(""));
        }
        QVERIFY(found);
    }

    void aChangedContactRefusesTheWholeBatch()
    {
        Json rows = Json::array({kGoogleHeader});
        rows.push_back(googleRow("Mohit", "Goyal", "Goyal Yarn Agency", "", mobile(601), "Ludhiana", ""));
        rows.push_back(googleRow("Divya", "Murugan", "Murugan Knitwear", "", mobile(602), "Tiruppur", ""));
        rows.push_back(googleRow("Vivek", "Sethi", "Sethi Prints", "", mobile(603), "Jaipur", ""));
        QCOMPARE(upload(pythonCsv(rows), m_team->owner()).status, 200);
        // These rows keep the state of the first upload and are sent after the second one on
        // purpose.
        const auto mohit = itemNamed("Mohit Goyal");
        const auto divya = itemNamed("Divya Murugan");
        const auto vivek = itemNamed("Vivek Sethi");
        // The file again, Divya moved to Coimbatore: her fingerprint changes, the others' stay.
        rows[2][14] = "Coimbatore";
        // Row 0 is the header, so row 2 is Divya, and cell 14 is the city.
        QCOMPARE(upload(pythonCsv(rows), m_team->owner()).status, 200);
        // Uploading an unchanged contact again keeps its updatedAt. Otherwise any second upload
        // would void each batch prepared before it.
        QCOMPARE(itemNamed("Mohit Goyal")["updatedAt"], mohit["updatedAt"]);
        const auto before = customerCount();
        const auto refused = m_team->post(path("/apply"), batch("changed-1", {mohit, divya, vivek}), m_team->owner());
        QCOMPARE(refused.status, 409);
        // The answer names the changed contact alone, although Mohit and Vivek were not written
        // either. The unchanged customer count below shows that the batch is applied whole or not
        // at all.
        QCOMPARE(refused.json["refused"], Json({divya["id"]}));
        QVERIFY(!refused.error().empty());
        QCOMPARE(customerCount(), before);
        // Read again, the batch goes through.
        const auto fresh = m_team->post(path("/apply"),
                                        batch("changed-2", {itemNamed("Mohit Goyal"), itemNamed("Divya Murugan")}),
                                        m_team->owner());
        // Mohit counts as added here, which confirms that the refused batch left nothing behind
        // for him.
        QCOMPARE(fresh.json["added"], Json(2));
        QCOMPARE(customerCount(), before + 2);
    }

    void aTeammateMatchesAndTouchesOnlyTheCustomersTheySee()
    {
        // This teammate may import but may not see the company's customers, so a match with one of
        // those must not show in the preview.
        const auto hidden = m_team->teammate(QStringLiteral("Pooja Nair"), QStringLiteral("pnair@kesarbagh.example"),
                                             Json{{"crm.import", true}, {"crm.view_company_customers", false}});
        QVERIFY(!hidden.isEmpty());
        Json rows = Json::array({kGoogleHeader});
        rows.push_back(googleRow("Gurpreet", "Singh", "Punjab Hosiery Mart", "gs@punjab.example", "98150 23456", "Amritsar", ""));
        QCOMPARE(upload(pythonCsv(rows), hidden).status, 200);
        const auto theirs = preview(hidden).json["items"][0];
        QCOMPARE(theirs["status"], Json("New customer"));
        QCOMPARE(theirs["conflicts"], Json::array());
        // The owner sees the match in the file the teammate uploaded, so the CSV contacts belong
        // to the workspace while the matching depends on who asks.
        QCOMPARE(preview(m_team->owner()).json["items"][0]["status"], Json("Matches Punjab Hosiery Mart"));
        const auto before = customer("cus-0005");
        const auto applied = m_team->post(path("/apply"), batch("hidden-1", {theirs}), hidden);
        // A second customer with the same number is accepted here. Linking to the existing one
        // would reveal it, and its unchanged updatedAt shows that it was not touched.
        QCOMPARE(applied.json["added"], Json(1));
        QCOMPARE(customer("cus-0005")["updatedAt"], before["updatedAt"]);
    }

    void aMalformedBatchIsRefused_data()
    {
        QTest::addColumn<QString>("body");
        // The ids the answer has to name as the cause, as a JSON list. Empty where no single id is
        // to blame.
        QTest::addColumn<QString>("refused");
        QTest::newRow("no ids") << QStringLiteral(R"({"ids":[],"expected":{},"fields":["city"]})") << QString();
        QTest::newRow("an id without its state")
            << QStringLiteral(R"({"ids":["csv-a","csv-b"],"expected":{"csv-a":{"updatedAt":"x","fingerprint":"y"}},"fields":["city"]})")
            << QStringLiteral(R"(["csv-b"])");
        QTest::newRow("an id twice")
            << QStringLiteral(R"({"ids":["csv-a","csv-a"],"expected":{"csv-a":{"updatedAt":"x","fingerprint":"y"}},"fields":["city"]})")
            << QStringLiteral(R"(["csv-a"])");
        QTest::newRow("an unknown field")
            << QStringLiteral(R"({"ids":["csv-a"],"expected":{"csv-a":{"updatedAt":"x","fingerprint":"y"}},"fields":["gstin"]})")
            << QString();
        QTest::newRow("no fields")
            << QStringLiteral(R"({"ids":["csv-a"],"expected":{"csv-a":{"updatedAt":"x","fingerprint":"y"}},"fields":[]})")
            << QString();
        QTest::newRow("replaceConflicts as text")
            << QStringLiteral(R"({"ids":["csv-a"],"expected":{"csv-a":{"updatedAt":"x","fingerprint":"y"}},"fields":["city"],"replaceConflicts":"yes"})")
            << QString();
        // The loop gives 101 ids from csv-0 to csv-100, each with its expected state, so this row
        // differs from the one where an id lacks its state.
        Json many = Json::parse(R"({"ids":[],"expected":{},"fields":["city"]})");
        for (int n = 0; n < 101; ++n) {
            many["ids"].push_back("csv-" + std::to_string(n));
            many["expected"]["csv-" + std::to_string(n)] = Json{{"updatedAt", "x"}, {"fingerprint", "y"}};
        }
        QTest::newRow("101 ids") << QString::fromStdString(many.dump()) << QString();
    }
    void aMalformedBatchIsRefused()
    {
        QFETCH(QString, body);
        QFETCH(QString, refused);
        const auto answer = m_team->post(path("/apply"), Json::parse(body.toStdString()), m_team->owner());
        QCOMPARE(answer.status, 400);
        if (!refused.isEmpty()) QCOMPARE(answer.json["refused"], Json::parse(refused.toStdString()));
    }

    void googleNeedsTheOnlineService()
    {
        const auto status = m_team->get(path("/status"), m_team->owner());
        QCOMPARE(status.json["configured"], Json(false));
        QCOMPARE(status.json["connected"], Json(false));
        // The owner has every right needed, so 409 speaks of the service, which has no Google
        // connection set up, and not of the person asking.
        QCOMPARE(m_team->post(path("/connect"), Json::object(), m_team->owner()).status, 409);
        QCOMPARE(m_team->post(path("/read"), Json{{"full", false}}, m_team->owner()).status, 409);
        // No consent control without the manual clock.
        QCOMPARE(m_team->post(path("/simulator"), Json{{"consent", true}}, m_team->owner()).status, 404);
    }

    void theSharedServiceConnectsAndReadsOnTheClock()
    {
        // A service of its own, because these start options differ from those of m_team. With the
        // manual clock the read job moves when the test says so, which lets each stage be checked
        // without waiting.
        StandInTeam shared({QStringLiteral("--shared"), QStringLiteral("--demo"), QStringLiteral("--delivery-clock"),
                            QStringLiteral("manual"), QStringLiteral("--test-controls"),
                            QStringLiteral("--public-base-url"), QStringLiteral("https://online.example/nabru")});
        QVERIFY2(shared.ready(), qPrintable(shared.failure()));
        const auto& owner = shared.owner();
        // The demo's simulated account is connected and read already.
        const auto initial = shared.get(path("/status"), owner).json;
        QCOMPARE(initial["configured"], Json(true));
        QCOMPARE(initial["connected"], Json(true));
        QCOMPARE(initial["job"]["status"], Json("ready"));

        // Gives an empty, invalid QUrl unless the link is https on the host given as
        // --public-base-url. The QVERIFY on isValid() below thus checks the address as well.
        const auto connect = [&] {
            const auto asked = shared.post(path("/connect"), Json::object(), owner);
            const QUrl url(QString::fromStdString(asked.json.value("url", std::string())));
            if (url.scheme() != QStringLiteral("https") || url.host() != QStringLiteral("online.example")) return QUrl();
            return url;
        };
        // The host in this link is the public one and cannot be reached from the test, so just its
        // path is used, on the service's own origin. No cookie goes with it: the link alone opens
        // the page.
        const auto url = connect();
        QVERIFY(url.isValid());
        // The page a browser opens: the simulated account and its "Allow" form.
        const auto page = sendRequest(shared.service().origin() + url.path());
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        QVERIFY(page.body.contains("Allow") && page.body.contains("simulated"));
        // Nothing changes until the consent is given.
        QCOMPARE(shared.get(path("/status"), owner).json["connectedAt"], initial["connectedAt"]);

        QCOMPARE(shared.post(path("/simulator"), Json{{"consent", true}}, owner).status, 200);
        const auto connected = shared.get(path("/status"), owner).json;
        QCOMPARE(connected["connected"], Json(true));
        QVERIFY(connected["connectedAt"].is_number_integer());
        // The account was connected before, so `connected` being true proves little. The new
        // connectedAt is what shows that the consent took effect.
        QVERIFY(connected["connectedAt"] != initial["connectedAt"]);
        QVERIFY(connected["email"].get<std::string>().find('@') != std::string::npos);
        // The page's own link is spent.
        QCOMPARE(sendRequest(shared.service().origin() + url.path()).status, 404);
        // Connecting again gives a new connectedAt, the page's POST standing for the browser.
        const auto second = connect();
        QCOMPARE(sendRequest(shared.service().origin() + second.path(), "POST", "{}").status, 200);
        const auto reconnected = shared.get(path("/status"), owner).json;
        QVERIFY(reconnected["connectedAt"] != connected["connectedAt"]);

        QCOMPARE(shared.post(path("/read"), Json{{"full", false}}, owner).status, 200);
        // Asks for the status anew on each call, so every check below sees the job as it is at
        // that moment.
        const auto job = [&] { return shared.get(path("/status"), owner).json["job"]; };
        const auto advance = [&](int steps) {
            return shared.post(path("/simulator"), Json{{"advance", steps}}, owner).status == 200;
        };
        // No step has been taken yet, so nothing is processed and there is no estimate. The
        // estimate appears after the first step.
        QCOMPARE(job()["status"], Json("reading"));
        QCOMPARE(job()["processed"], Json(0));
        QVERIFY(!job().contains("estimatedSeconds"));
        // A second read is refused while one is running, even if it asks for a full one.
        QCOMPARE(shared.post(path("/read"), Json{{"full", true}}, owner).status, 409);
        QVERIFY(advance(1));
        QCOMPARE(job()["status"], Json("reading"));
        QVERIFY(job()["processed"].get<int>() > 0);
        QVERIFY(job()["estimatedSeconds"].is_number_integer());
        // The job is still reading after 1 step, is updating customers after 3, and is ready after
        // 4.
        QVERIFY(advance(2));
        QCOMPARE(job()["status"], Json("updating"));
        QVERIFY(advance(1));
        QCOMPARE(job()["status"], Json("ready"));
        QVERIFY(shared.get(path("/status"), owner).json.contains("lastReadAt"));

        const auto book = shared.get(path("/preview?provider=google&q=&label=&mode=all&page=0"), owner).json;
        // Lower bounds, here and for the two modes below, so the simulated address book can grow
        // without breaking the test.
        QVERIFY(book["total"].get<int>() > 200);
        for (const char* label : {"Agents", "Buyers", "Family", "Retailers"})
            QVERIFY(std::find(book["labels"].begin(), book["labels"].end(), Json(label)) != book["labels"].end());
        const auto matches = shared.get(path("/preview?provider=google&q=&label=&mode=updates&page=0"), owner).json;
        QVERIFY(matches["total"].get<int>() >= 5);
        const auto review = shared.get(path("/preview?provider=google&q=&label=&mode=attention&page=0"), owner).json;
        QVERIFY(review["total"].get<int>() >= 5);

        // Preferences: strict, kept.
        const Json preferences{{"enabled", true}, {"intervalMinutes", 180}, {"importNew", false}, {"fields", {"phone", "city"}}};
        QCOMPARE(shared.send(path("/preferences"), "PUT", preferences, owner).status, 200);
        // The whole object is compared, so a preference that was dropped, added or changed on the
        // way would show.
        QCOMPARE(shared.get(path("/status"), owner).json["preferences"], preferences);
        // Each wrong request starts from the accepted one and changes a single thing: an interval
        // that is not offered, an unknown field, then an unknown key. The refusal can thus have
        // just that one cause.
        auto wrong = preferences;
        wrong["intervalMinutes"] = 45;
        QCOMPARE(shared.send(path("/preferences"), "PUT", wrong, owner).status, 400);
        wrong = preferences;
        wrong["fields"] = {"phone", "gstin"};
        QCOMPARE(shared.send(path("/preferences"), "PUT", wrong, owner).status, 400);
        wrong = preferences;
        wrong["extra"] = true;
        QCOMPARE(shared.send(path("/preferences"), "PUT", wrong, owner).status, 400);

        QCOMPARE(shared.post(path("/disconnect"), Json::object(), owner).status, 200);
        QCOMPARE(shared.get(path("/status"), owner).json["connected"], Json(false));
        // A set, because the order and the number of entries do not matter: the workspace was
        // connected more than once in this test.
        std::set<std::string> actions;
        const auto audit = shared.get(QStringLiteral("/audit"), owner);
        for (const auto& entry : audit.json) actions.insert(entry.value("action", ""));
        QVERIFY(actions.count("crm.google_connected") && actions.count("crm.google_disconnected"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestServiceContactImport)
#include "test_service_contact_import.moc"
