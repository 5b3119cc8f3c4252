// Row rules and badge colours read from the customisation runtime document.
#include "customisation/row_rules.h"

#include <QtTest>

namespace {

Json runtimeWith(const Json& rules)
{
    return Json{{"rowRules", rules}};
}

Json rule(Json condition, std::string flag = "hit")
{
    return Json{{"condition", std::move(condition)}, {"action", {{"flagLabel", flag}, {"badgeColor", "#234C3E"}}}};
}

}  // namespace

class TestRowRules : public QObject
{
    Q_OBJECT

private slots:
    void noRules_data()
    {
        QTest::addColumn<QByteArray>("runtime");  // "" for no document
        QTest::newRow("no document") << QByteArray();
        QTest::newRow("no rowRules") << QByteArray(R"({"customFields":[]})");
        QTest::newRow("empty list") << QByteArray(R"({"rowRules":[]})");
        QTest::newRow("rowRules not a list") << QByteArray(R"({"rowRules":{"a":1}})");
    }

    void noRules()
    {
        QFETCH(QByteArray, runtime);
        const std::optional<Json> document =
            runtime.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(runtime.toStdString()));
        QVERIFY(!matchQuarnRowRule(document, QStringLiteral("article"), Json{{"name", "Kurti"}}));
    }

    // One rule against one record: does it match?
    void condition_data()
    {
        QTest::addColumn<QByteArray>("condition");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("matches");
        const auto article = QStringLiteral("article");
        const auto customer = QStringLiteral("customer");
        QTest::newRow("empty condition") << QByteArray("{}") << QByteArray("{}") << customer << true;
        QTest::newRow("condition not a map") << QByteArray("7") << QByteArray("{}") << article << true;
        QTest::newRow("other target") << QByteArray(R"({"target":"customer"})") << QByteArray("{}") << article << false;
        QTest::newRow("target letter case") << QByteArray(R"({"target":"Customer"})") << QByteArray("{}") << customer
                                            << false;
        QTest::newRow("stage All") << QByteArray(R"({"stage":"All"})") << QByteArray(R"({"stage":"Lost"})") << customer
                                   << true;
        QTest::newRow("stage equal") << QByteArray(R"({"target":"customer","stage":"Won"})")
                                     << QByteArray(R"({"stage":"Won","x":""})") << customer << true;
        QTest::newRow("stage letter case") << QByteArray(R"({"stage":"Won"})") << QByteArray(R"({"stage":"won"})")
                                           << customer << false;
        QTest::newRow("stage on an article") << QByteArray(R"({"stage":"Won"})") << QByteArray(R"({"name":"A"})")
                                             << article << false;
        QTest::newRow("custom field ignores case")
            << QByteArray(R"({"field":"customFields.tier","equals":"gold"})")
            << QByteArray(R"({"customFields":{"tier":"Gold"}})") << customer << true;
        QTest::newRow("bare name falls back to custom")
            << QByteArray(R"({"field":"tier","equals":"gold"})") << QByteArray(R"({"customFields":{"tier":"Gold"}})")
            << customer << true;
        QTest::newRow("own field before custom")
            << QByteArray(R"({"field":"tier","equals":"gold"})")
            << QByteArray(R"({"tier":"Silver","customFields":{"tier":"Gold"}})") << customer << false;
        QTest::newRow("own null field falls back")
            << QByteArray(R"({"field":"tier","equals":"gold"})")
            << QByteArray(R"({"tier":null,"customFields":{"tier":"Gold"}})") << customer << true;
        QTest::newRow("customFields not a map") << QByteArray(R"({"field":"customFields.tier"})")
                                                << QByteArray(R"({"customFields":[1]})") << customer << false;
        QTest::newRow("default nonempty, blanks") << QByteArray(R"({"field":"note"})") << QByteArray(R"({"note":"  "})")
                                                  << article << false;
        QTest::newRow("default nonempty, word") << QByteArray(R"({"field":"note"})") << QByteArray(R"({"note":"rush"})")
                                                << article << true;
        QTest::newRow("value means eq") << QByteArray(R"({"field":"city","value":"Surat"})")
                                        << QByteArray(R"({"city":"surat"})") << customer << true;
        QTest::newRow("equals wins over value") << QByteArray(R"({"field":"city","equals":"Pune","value":"Surat"})")
                                                << QByteArray(R"({"city":"Surat"})") << customer << false;
        QTest::newRow("null equals still wins") << QByteArray(R"({"field":"city","equals":null,"value":"Surat"})")
                                                << QByteArray(R"({"city":"Surat"})") << customer << false;
        QTest::newRow("eq does not trim") << QByteArray(R"({"field":"city","op":"eq","equals":" Surat"})")
                                          << QByteArray(R"({"city":"Surat"})") << customer << false;
        QTest::newRow("eq absent value") << QByteArray(R"({"field":"city","op":"eq","equals":"null"})")
                                         << QByteArray("{}") << customer << false;
        QTest::newRow("neq missing field") << QByteArray(R"({"field":"city","op":"neq","equals":"Surat"})")
                                           << QByteArray("{}") << customer << true;
        QTest::newRow("neq same word") << QByteArray(R"({"field":"city","op":"neq","equals":"SURAT"})")
                                       << QByteArray(R"({"city":"Surat"})") << customer << false;
        QTest::newRow("empty, missing") << QByteArray(R"({"field":"note","op":"empty"})") << QByteArray("{}") << article
                                        << true;
        QTest::newRow("empty, blanks") << QByteArray(R"({"field":"note","op":"empty"})")
                                       << QByteArray(R"({"note":"   "})") << article << true;
        QTest::newRow("empty, zero") << QByteArray(R"({"field":"note","op":"empty"})") << QByteArray(R"({"note":0})")
                                     << article << false;
        QTest::newRow("empty, false") << QByteArray(R"({"field":"note","op":"empty"})")
                                      << QByteArray(R"({"note":false})") << article << false;
        QTest::newRow("gt 150 > 100") << QByteArray(R"({"field":"n","op":"gt","equals":100})")
                                      << QByteArray(R"({"n":150})") << article << true;
        QTest::newRow("gt 100 = 100") << QByteArray(R"({"field":"n","op":"gt","equals":100})")
                                      << QByteArray(R"({"n":100})") << article << false;
        QTest::newRow("gt text 150.5") << QByteArray(R"({"field":"n","op":"gt","equals":"100"})")
                                       << QByteArray(R"({"n":" 150.5 "})") << article << true;
        QTest::newRow("gt no number") << QByteArray(R"({"field":"n","op":"gt","equals":100})")
                                      << QByteArray(R"({"n":"lots"})") << article << false;
        QTest::newRow("gt absent over -1") << QByteArray(R"({"field":"n","op":"gt","equals":-1})") << QByteArray("{}")
                                           << article << true;
        QTest::newRow("eq 5 and real 5.0") << QByteArray(R"({"field":"n","equals":"5"})") << QByteArray(R"({"n":5.0})")
                                           << article << false;
        QTest::newRow("eq 5 and integer 5") << QByteArray(R"({"field":"n","equals":"5"})") << QByteArray(R"({"n":5})")
                                            << article << true;
        QTest::newRow("eq true") << QByteArray(R"({"field":"b","equals":"TRUE"})") << QByteArray(R"({"b":true})")
                                 << article << true;
        QTest::newRow("unknown op") << QByteArray(R"({"field":"n","op":"contains","equals":"x"})")
                                    << QByteArray("{}") << article << true;
        QTest::newRow("capital EQ tests nothing") << QByteArray(R"({"field":"n","op":"EQ","equals":"x"})")
                                                  << QByteArray(R"({"n":"y"})") << article << true;
    }

    void condition()
    {
        QFETCH(QByteArray, condition);
        QFETCH(QByteArray, record);
        QFETCH(QString, target);
        QFETCH(bool, matches);
        const auto runtime = runtimeWith(Json::array({rule(Json::parse(condition.toStdString()))}));
        const auto action = matchQuarnRowRule(runtime, target, Json::parse(record.toStdString()));
        QCOMPARE(action.has_value(), matches);
        if (matches) QCOMPARE(stringAt(*action, "flagLabel"), std::string("hit"));
    }

    void firstMatchWinsAndIsACopy()
    {
        const Json rules = Json::array({rule({{"target", "customer"}}, "customers"),
                                        rule({{"field", "note"}}, "noted"),
                                        rule(Json::object(), "everyone"),
                                        rule({{"field", "note"}}, "never reached")});
        std::optional<Json> runtime = runtimeWith(rules);
        const Json before = *runtime;
        QCOMPARE(stringAt(*matchQuarnRowRule(runtime, QStringLiteral("article"), Json{{"note", "x"}}), "flagLabel"),
                 std::string("noted"));
        auto action = matchQuarnRowRule(runtime, QStringLiteral("article"), Json::object());
        QCOMPARE(stringAt(*action, "flagLabel"), std::string("everyone"));
        (*action)["flagLabel"] = "changed";
        QCOMPARE(runtime->dump(), before.dump());

        // A rule without an action map hands back an empty map, still a match.
        runtime = runtimeWith(Json::array({Json{{"condition", Json::object()}, {"action", "x"}}}));
        QCOMPARE(matchQuarnRowRule(runtime, QStringLiteral("article"), Json::object())->dump(), std::string("{}"));
    }

    void hexColor_data()
    {
        QTest::addColumn<QByteArray>("value");  // JSON
        QTest::addColumn<QString>("colour");     // "" for none
        QTest::newRow("with hash") << QByteArray("\"#1A2b3C\"") << "#1a2b3c";
        QTest::newRow("without hash") << QByteArray("\"1a2b3c\"") << "#1a2b3c";
        QTest::newRow("blanks around") << QByteArray("\"  #1A2B3C \"") << "#1a2b3c";
        QTest::newRow("hash in the middle") << QByteArray("\"1A2#B3C\"") << "#1a2b3c";
        QTest::newRow("studio default") << QByteArray("\"#234C3E\"") << "#234c3e";
        QTest::newRow("three digits") << QByteArray("\"#abc\"") << "";
        QTest::newRow("seven digits") << QByteArray("\"#1234567\"") << "";
        QTest::newRow("two hashes") << QByteArray("\"##1A2B3C\"") << "";
        QTest::newRow("not hexadecimal") << QByteArray("\"#1A2B3G\"") << "";
        QTest::newRow("signed") << QByteArray("\"+1A2B3\"") << "";
        QTest::newRow("other digits") << QByteArray("\"12345\xd9\xa3\"") << "";
        QTest::newRow("empty") << QByteArray("\"\"") << "";
        QTest::newRow("none") << QByteArray("null") << "";
    }

    void hexColor()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, colour);
        const auto parsed = parseQuarnHexColor(Json::parse(value.toStdString()));
        QCOMPARE(parsed.has_value(), !colour.isEmpty());
        if (parsed) {
            QCOMPARE(parsed->name(), colour);
            QCOMPARE(parsed->alpha(), 255);
        }
    }
};

QTEST_GUILESS_MAIN(TestRowRules)
#include "test_row_rules.moc"
