// POST /quotes over real HTTP on loopback: the discount cap by who asks (the owner, a teammate
// with or without the unlimited discount right), the refusal above 100 %, one quotation per
// request id with the first answer given back, and the line checks with their texts.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in_team.h"

#include <QtTest>

#include <memory>

namespace {

// The refusal test compares this whole sentence, so a change to the service's wording has to be
// made here too.
const std::string kSalesCap = "Sales users can apply up to 10% discount unless granted unlimited discount permission.";

}  // namespace

// One team server, started in initTestCase, serves all the slots, and quotations saved by one slot
// are still there for the next. The tests therefore compare quoteCount() before and after a
// request instead of expecting a fixed number, and each slot gives its request ids a prefix or
// text of its own so that no post is answered as a repeat of another slot's.
class TestServiceQuotes : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInTeam> m_team;
    QString m_staff;      // quotations, no unlimited discount, no rates
    QString m_unlimited;  // quotations with the unlimited discount
    std::string m_customer;
    std::string m_article;

    // A null `lines` stands for one ordinary line of the article found in initTestCase; any other
    // value is sent exactly as given, even when the service is meant to refuse it.
    Json body(const std::string& requestId, std::int64_t discountBps, Json lines = nullptr) const
    {
        if (lines.is_null()) lines = Json{{{"productId", m_article}, {"quantity", 4}, {"variant", " S-M "}}};
        return Json{{"requestId", requestId}, {"leadId", m_customer}, {"validUntil", "2027-01-31"},
                    {"terms", "Ex-godown"},   {"discountBps", discountBps}, {"lines", lines}};
    }

    // Turns a caller's name from the test table into a session. Any name but "owner" and "staff"
    // gets the unlimited teammate, so a new kind of caller needs a branch here.
    QString who(const QString& name) const
    {
        return name == QLatin1String("owner") ? m_team->owner() : name == QLatin1String("staff") ? m_staff : m_unlimited;
    }

    // Counts through the owner's list, which the tests expect to include the quotations of
    // teammates too: an accepted staff post must raise it by one.
    std::size_t quoteCount() const
    {
        return m_team->get(QStringLiteral("/quotes"), m_team->owner()).json["items"].size();
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        // With the rates right off, requestIdIsOneQuotation can expect the staff answers to lack
        // `totalPaise` and `ratePaise`.
        const Json base{{"quotations.view", true}, {"quotations.create", true}, {"crm.view", true},
                        {"catalogue.view", true},  {"catalogue.rates", false}};
        m_staff = m_team->teammate(QStringLiteral("Quote Staff"), QStringLiteral("qstaff@kesarbagh.example"), base);
        // A copy that differs in one right only, so a different outcome for the two teammates at
        // the same discount comes from that right.
        Json unlimited = base;
        unlimited["quotations.discount_unlimited"] = true;
        m_unlimited =
            m_team->teammate(QStringLiteral("Quote Lead"), QStringLiteral("qlead@kesarbagh.example"), unlimited);
        QVERIFY(!m_staff.isEmpty() && !m_unlimited.isEmpty());
        const auto customers = m_team->get(QStringLiteral("/customer-directory"), m_team->owner());
        QVERIFY(!customers.json["items"].empty());
        m_customer = customers.json["items"][0].value("id", "");
        const auto items = m_team->get(QStringLiteral("/catalogue/items?paged=true"), m_team->owner());
        QVERIFY(!items.json["items"].empty());
        m_article = items.json["items"][0].value("id", "");
    }

    // Discounts are in basis points: 1000 is 10 % and 10000 is 100 %. A caller lacking the right
    // gets 403, while a value nobody may send gets 400. An empty error means the answer must carry
    // no error text.
    void discountCapFollowsTheRight_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("discountBps");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("staff at 10 %") << "staff" << 1000 << 200 << "";
        // 1001 is the smallest step over the cap, which shows that 10 % itself is still allowed.
        QTest::newRow("staff at 10.01 %") << "staff" << 1001 << 403 << QString::fromStdString(kSalesCap);
        QTest::newRow("unlimited at 60 %") << "unlimited" << 6000 << 200 << "";
        QTest::newRow("unlimited at 100 %") << "unlimited" << 10000 << 200 << "";
        QTest::newRow("unlimited above 100 %") << "unlimited" << 10001 << 400 << "Discount must be between 0 and 100%.";
        QTest::newRow("owner at 45 %") << "owner" << 4500 << 200 << "";
        QTest::newRow("owner above 100 %") << "owner" << 10001 << 400 << "Discount must be between 0 and 100%.";
    }

    void discountCapFollowsTheRight()
    {
        QFETCH(QString, caller);
        QFETCH(int, discountBps);
        QFETCH(int, status);
        QFETCH(QString, error);
        const auto before = quoteCount();
        // Gives ids such as "cap-staff1001". Two rows with the same caller and discount would
        // share an id, and the second would be answered as a replay without raising the count.
        const auto id = (caller + QString::number(discountBps)).toStdString();
        const auto answer = m_team->post(QStringLiteral("/quotes"), body("cap-" + id, discountBps), who(caller));
        QCOMPARE(answer.status, status);
        QCOMPARE(QString::fromStdString(answer.error()), error);
        QCOMPARE(quoteCount(), before + (status == 200 ? 1 : 0));
        // The default of -1 matches no row, so an answer without the field fails.
        if (status == 200) QCOMPARE(answer.json.value("discountBps", -1), discountBps);
    }

    // The same request id is one quotation: the first answer comes back, whatever the retry holds.
    void requestIdIsOneQuotation()
    {
        const auto before = quoteCount();
        const auto first = m_team->post(QStringLiteral("/quotes"), body("once-1", 500), m_staff);
        QCOMPARE(first.status, 200);
        // The retry asks for 0 instead of 500, so a quotation made afresh from it would differ
        // from the first answer.
        const auto again = m_team->post(QStringLiteral("/quotes"), body("once-1", 0), m_staff);
        QCOMPARE(again.status, 200);
        QVERIFY(again.json == first.json);
        QCOMPARE(quoteCount(), before + 1);
        // Pruned for the caller on the replay as on the first answer.
        QVERIFY(!again.json.contains("totalPaise"));
        QVERIFY(!again.json["lines"][0].contains("ratePaise"));
        // Another caller's id of the same text is theirs.
        const auto owners = m_team->post(QStringLiteral("/quotes"), body("once-1", 0), m_team->owner());
        QCOMPARE(owners.status, 200);
        // If both answers lacked a number, the two empty defaults would be equal and the check
        // would fail.
        QVERIFY(owners.json.value("number", "") != first.json.value("number", ""));
        QVERIFY(owners.json.contains("totalPaise"));
    }

    // Rows without a `productId` are given a valid article by the test, so the fault named in the
    // row is the only one in the line.
    void linesAreChecked_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("variant as a number") << QByteArray(R"({"quantity":2,"variant":7})")
                                             << "The quotation's variant must be text.";
        QTest::newRow("variant as a list") << QByteArray(R"({"quantity":2,"variant":["S","M"]})")
                                           << "The quotation's variant must be text.";
        // The expected text is just "variant" because the test looks for it within the error
        // instead of comparing the whole.
        QTest::newRow("variant too long") << QByteArray(R"({"quantity":2,"variant":")") + QByteArray(5000, 'x') + "\"}"
                                          << "variant";
        QTest::newRow("quantity above the bound") << QByteArray(R"({"quantity":1000001})")
                                                  << "Enter a quantity from 1 to 1,000,000 for every article.";
        QTest::newRow("quantity as text") << QByteArray(R"({"quantity":"4"})") << "The quantity must be a whole number.";
        QTest::newRow("no article") << QByteArray(R"({"productId":"","quantity":2})")
                                    << "Every quotation line needs an article.";
        QTest::newRow("unknown article") << QByteArray(R"({"productId":"itm-none","quantity":2})")
                                         << "An article of this quotation is no longer in the catalogue.";
    }

    void linesAreChecked()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        Json parsed = Json::parse(line.toStdString());
        // Asks whether the key is present, not whether it is filled: the "no article" row sends an
        // empty id on purpose and must keep it.
        if (!parsed.contains("productId")) parsed["productId"] = m_article;
        const auto before = quoteCount();
        // The owner posts at no discount, so neither a missing right nor the cap can be the cause
        // of the refusal. The row's name makes the request id its own.
        const auto answer =
            m_team->post(QStringLiteral("/quotes"), body("line-" + std::string(QTest::currentDataTag()), 0, Json{parsed}),
                         m_team->owner());
        QCOMPARE(answer.status, 400);
        QVERIFY2(QString::fromStdString(answer.error()).contains(error), answer.error().c_str());
        QCOMPARE(quoteCount(), before);
    }

    void fortyLinesAtMost()
    {
        Json forty = Json::array();
        // All forty lines name the same article with quantities 1 to 40, so the test also relies
        // on repeated articles staying separate lines.
        for (int i = 0; i < 40; ++i) forty.push_back(Json{{"productId", m_article}, {"quantity", 1 + i}});
        const auto saved = m_team->post(QStringLiteral("/quotes"), body("forty", 0, forty), m_team->owner());
        QCOMPARE(saved.status, 200);
        QCOMPARE(saved.json["lines"].size(), std::size_t(40));
        // The extra line is a copy of one just accepted, which leaves the number of lines as the
        // reason for the refusal.
        forty.push_back(forty[0]);
        const auto refused = m_team->post(QStringLiteral("/quotes"), body("forty-one", 0, forty), m_team->owner());
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.error(), std::string("A quotation holds at most 40 articles."));
    }
};

QTEST_MAIN(TestServiceQuotes)
#include "test_service_quotes.moc"
