// Saving an article's barcodes over real HTTP on loopback: only with catalogue.edit; a code that
// a scan could not tell apart (empty, twice in the article, or another article's) and a split
// mode that is none of the five are refused with 409 naming the code; a stale save is refused; a
// repeated request is answered once.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in_team.h"

#include <QtTest>

namespace {

// The label, pack quantity and source stay fixed whatever is passed, so row("ST1", "", "") still
// carries the label "M / Red"; a test spells out just the fields its case depends on.
Json row(const std::string& code, const std::string& size = "M", const std::string& colour = "Red",
         const std::string& mode = "box")
{
    return Json{{"code", code}, {"size", size},        {"color", colour}, {"packMode", mode},
                {"packQty", 12}, {"label", "M / Red"}, {"source", "auto"}};
}

} // namespace

class TestServiceBarcodes : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInTeam> m_team;
    // QtTest runs all test functions on one object, so the count carries on from test to test and
    // no two articles share a name or SKU.
    int m_serial = 0;

    // An empty cookie stands for the owner. A test acting as someone else must therefore check
    // that its login gave a cookie, or the request would quietly run with the owner's rights.
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie = {}) const
    {
        return m_team->send(path, method, body, cookie.isEmpty() ? m_team->owner() : cookie);
    }

    // A new article of the owner; its record as stored.
    Json newArticle()
    {
        const auto n = std::to_string(++m_serial);
        const Json body{{"name", "Barcode Kurti " + n}, {"sku", "BCK-" + n}, {"category", "Kurtis"},
                        {"unit", "piece"}, {"minQty", 1}, {"pricePaise", 45000}, {"taxBps", 500}};
        // Any status but 201 gives a null Json instead of failing here, since a QtTest check
        // cannot return from a function with a result; callers test is_object() before using the
        // id.
        const auto added = send(QStringLiteral("/products"), "POST", body);
        return added.status == 201 ? added.json["item"] : Json();
    }

    // The id goes into the path as it is, without percent-encoding, so an id with a slash has to
    // be written out by hand, as boundedAndChecked() does.
    static QString barcodesPath(const Json& article)
    {
        return qs("/catalogue/items/" + stringAt(article, "id") + "/barcodes");
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
    }

    void cleanupTestCase() { m_team.reset(); }

    void savedWithEditRightOnly()
    {
        const Json article = newArticle();
        QVERIFY(article.is_object());
        const Json body{{"barcode", "NB482910"}, {"barcodeSplitMode", "both"},
                        {"variantBarcodes", {row("NB482910-M-RED-B"), row("NB482910-M-RED-P", "M", "Red", "piece")}}};

        const QString farhan = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        QVERIFY(!farhan.isEmpty());
        // The very same body is accepted below from a teammate with catalogue.edit, so the 403 can
        // be put down to the missing right and not to the content.
        const auto refused = send(barcodesPath(article), "PUT", body, farhan);
        QCOMPARE(refused.status, 403);

        const QString editor =
            m_team->teammate(QStringLiteral("Meera Joshi"), QStringLiteral("meera@kesarbagh.example"), Json{{"catalogue.edit", true}});
        QVERIFY(!editor.isEmpty());
        const auto saved = send(barcodesPath(article), "PUT", body, editor);
        QVERIFY2(saved.status == 200, saved.body.constData());
        const Json& item = saved.json["item"];
        QCOMPARE(stringAt(item, "barcode"), std::string("NB482910"));
        QCOMPARE(stringAt(item, "barcodeSplitMode"), std::string("both"));
        // The size is compared first because indexing a const Json array past its end is
        // undefined; the check stops the test before row 1 is read.
        QCOMPARE(item["variantBarcodes"].size(), std::size_t(2));
        QCOMPARE(stringAt(item["variantBarcodes"][1], "code"), std::string("NB482910-M-RED-P"));
        // A save has to move updatedAt, because staleSaveRefusedAndRepeatAnsweredOnce() relies on
        // that value to tell an old record from the current one.
        QVERIFY(stringAt(item, "updatedAt") != stringAt(article, "updatedAt"));

        // A scan finds the article by its new code.
        const auto scan = send(QStringLiteral("/order-forms/lookup?barcode=nb482910-m-red-p"), "GET", nullptr);
        QCOMPARE(scan.status, 200);
        QVERIFY(!scan.json["items"].empty());
        QCOMPARE(stringAt(scan.json["items"][0], "id"), stringAt(article, "id"));
    }

    void conflictingCodesRefused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("rows");   // JSON list of codes, "" for an empty one
        QTest::addColumn<QString>("message");
        QTest::newRow("empty code") << "box" << R"(["AB12-M", "  "])" << "Remove empty barcode rows or enter a code.";
        // Codes are compared trimmed and without regard to case, so " ab12-m " collides with
        // "AB12-M"; the message quotes the trimmed code in the case it was typed.
        QTest::newRow("twice in the article, other case")
            << "box" << R"(["AB12-M", " ab12-m "])" << "Duplicate variant barcode \"ab12-m\".";
        QTest::newRow("another article's code")
            << "box" << R"(["AB12-S", "TAKEN-1"])" << "The barcode TAKEN-1 already belongs to";
        // Modes are matched by exact case: "box" is accepted elsewhere in these tests, "Box" is
        // not.
        QTest::newRow("unknown mode") << "Box" << R"(["AB12-M"])" << "Choose how the barcodes split";
        QTest::newRow("no mode") << "" << R"(["AB12-M"])" << "Choose how the barcodes split";
    }

    void conflictingCodesRefused()
    {
        QFETCH(QString, mode);
        QFETCH(QString, rows);
        QFETCH(QString, message);
        // The holder of TAKEN-1.
        static const Json holder = [this] {
            // The static initialiser runs once, although QtTest calls this function for each data
            // row. A second holder would itself be refused, as TAKEN-1 would then belong to
            // another article.
            Json made = newArticle();
            send(barcodesPath(made), "PUT",
                 Json{{"barcode", "TAKEN"}, {"barcodeSplitMode", "box"}, {"variantBarcodes", {row("TAKEN-1")}}});
            return made;
        }();
        QVERIFY(holder.is_object());
        const Json article = newArticle();
        Json list = Json::array();
        for (const auto& code : Json::parse(rows.toStdString())) list.push_back(row(code.get<std::string>()));
        Json body{{"barcode", "AB12"}, {"variantBarcodes", list}};
        // An empty mode leaves the key out altogether, so the "no mode" row tests a missing field
        // and not an empty string.
        if (!mode.isEmpty()) body["barcodeSplitMode"] = mode.toStdString();
        const auto refused = send(barcodesPath(article), "PUT", body);
        QCOMPARE(refused.status, 409);
        // Compared as a prefix, because the expected texts stop before the part that may vary,
        // such as what follows "already belongs to".
        QVERIFY2(qs(refused.error()).startsWith(message), refused.body.constData());
        // Nothing of the refused save is kept.
        const auto items = send(QStringLiteral("/catalogue/browse"), "POST", Json{{"q", stringAt(article, "sku")}});
        QCOMPARE(items.status, 200);
        QVERIFY(!items.json["items"].empty());
        // A missing key counts as an empty list. The bad code comes after a good one in the first
        // three rows, so a save that stored rows one by one would leave the good one behind and
        // show up here.
        QVERIFY(items.json["items"][0].value("variantBarcodes", Json::array()).empty());
    }

    void staleSaveRefusedAndRepeatAnsweredOnce()
    {
        const Json article = newArticle();
        QVERIFY(article.is_object());
        // The one row repeats the article's own base code, ST1, which is no conflict within the
        // same article. The updatedAt names the record the save was made from, and the requestId
        // marks a repeat.
        const Json body{{"barcode", "ST1"}, {"barcodeSplitMode", "single"}, {"variantBarcodes", {row("ST1", "", "")}},
                        {"updatedAt", article["updatedAt"]}, {"requestId", "barcodes-st1"}};
        const auto first = send(barcodesPath(article), "PUT", body);
        QVERIFY2(first.status == 200, first.body.constData());
        // The same request again (its answer lost) gets the first answer, not a stale refusal.
        const auto again = send(barcodesPath(article), "PUT", body);
        QCOMPARE(again.status, 200);
        // An equal updatedAt shows that the repeat wrote nothing; a second save would have moved
        // it.
        QCOMPARE(again.json["item"]["updatedAt"], first.json["item"]["updatedAt"]);
        // A new save made from the old record is stale.
        Json stale = body;
        // A new request id is needed here, since under the old one the service would give the
        // first answer again and never get to the stale check.
        stale["requestId"] = "barcodes-st1-b";
        stale["variantBarcodes"] = Json::array();
        const auto refused = send(barcodesPath(article), "PUT", stale);
        QCOMPARE(refused.status, 409);
        QVERIFY2(qs(refused.error()).contains(QStringLiteral("changed by someone else")), refused.body.constData());
        // From the saved record it goes through; an empty list is allowed.
        stale["updatedAt"] = first.json["item"]["updatedAt"];
        // This reuses the id of the request just refused, so a refusal must not be remembered as
        // the answer to that id.
        const auto saved = send(barcodesPath(article), "PUT", stale);
        QVERIFY2(saved.status == 200, saved.body.constData());
        QVERIFY(saved.json["item"]["variantBarcodes"].empty());
    }

    // Bodies of the wrong shape or size get 400, whereas well-formed codes that clash get 409 in
    // conflictingCodesRefused(). They are raw bytes so that a row can hold any JSON at all.
    void boundedAndChecked_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("rows not a list") << QByteArray(R"({"barcodeSplitMode":"box","variantBarcodes":"AB"})") << 400;
        QTest::newRow("row without code") << QByteArray(R"({"barcodeSplitMode":"box","variantBarcodes":[{"size":"M"}]})") << 400;
        QTest::newRow("code not text") << QByteArray(R"({"barcodeSplitMode":"box","variantBarcodes":[{"code":12}]})") << 400;
        QTest::newRow("pack quantity 0")
            << QByteArray(R"({"barcodeSplitMode":"box","variantBarcodes":[{"code":"Q1","packQty":0}]})") << 400;
        QTest::newRow("base not text") << QByteArray(R"({"barcode":5,"barcodeSplitMode":"box","variantBarcodes":[]})") << 400;
        QTest::newRow("no rows") << QByteArray(R"({"barcodeSplitMode":"box"})") << 400;
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << 400;
        QString many = QStringLiteral(R"({"barcodeSplitMode":"box","variantBarcodes":[)");
        // The 2001 codes run from R0 to R2000 and all differ, so the number of rows is what is
        // refused and not a duplicate.
        for (int i = 0; i < 2001; ++i) many += QStringLiteral(R"(%1{"code":"R%2"})").arg(i ? "," : "").arg(i);
        many += QStringLiteral("]}");
        QTest::newRow("too many rows") << many.toUtf8() << 400;
        QTest::newRow("code too long")
            << (QStringLiteral(R"({"barcodeSplitMode":"box","variantBarcodes":[{"code":")") + QString(201, QLatin1Char('X'))
                + QStringLiteral(R"("}]})")).toUtf8()
            << 400;
    }

    void boundedAndChecked()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // One article serves all rows, as each body is refused and leaves it unchanged.
        static const Json article = newArticle();
        QVERIFY(article.is_object());
        const auto answer = sendRequest(m_team->service().apiBase() + barcodesPath(article), "PUT", body, m_team->owner());
        QVERIFY2(answer.status == status, answer.body.left(300).constData());
        // The encoded slash keeps "no/such" in one path segment, and the body is valid, so the id
        // is the one thing wrong with the request.
        const auto unknown = send(QStringLiteral("/catalogue/items/no%2Fsuch/barcodes"), "PUT",
                                  Json{{"barcodeSplitMode", "box"}, {"variantBarcodes", Json::array()}});
        QCOMPARE(unknown.status, 404);
    }
};

// This main creates a QCoreApplication, so the test runs without a display. The .moc include after
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestServiceBarcodes)
#include "test_service_barcodes.moc"
