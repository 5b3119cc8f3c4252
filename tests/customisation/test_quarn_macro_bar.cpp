// The quick-macro bar: which of the runtime document's macros a host's scope offers and how they
// read, the chips over a scripted service, and the conversation note they fill.
#include "api/sales_api.h"
#include "customisation/quarn_macro_bar.h"
#include "kit/kit_forms.h"
#include "support/await_task.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Each entry reads its fields in a different way: the label comes from label, title or, failing
// both, key; the text from template or templateText; the scope from scope or target, with blanks
// and case ignored. An entry with neither scope nor target is offered everywhere.
constexpr auto kRuntime = R"({"macros":[
  {"key":"thanks","label":"Thank you","scope":"All","template":"Thank you for your time, {{company}}."},
  {"key":"visit","title":"Visit planned","scope":"  FOLLOW-UP ","templateText":"Visit planned on {{date}}."},
  {"key":"call-back","target":"Follow-up"},
  {"key":"quote","label":"Quote","scope":"Quotation","template":"Quote attached."},
  {"key":"plain","template":"No scope at all."},
  {"key":"order","label":"Order","target":"Order","template":"Order noted."}
]})";

QStringList labelsOf(const std::vector<QuarnMacro>& macros)
{
    QStringList labels;
    for (const QuarnMacro& macro : macros) labels << macro.label;
    return labels;
}

}  // namespace

class TestQuarnMacroBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<QWidget> m_host;

    // Puts a bar for the Follow-up scope at the top of the host and turns the event loop until it
    // is loaded. The host owns the bar, and the bar is given a plain pointer to the API.
    QuarnMacroBar* bar(std::function<void(const QString&)> onMacro)
    {
        auto* made = new QuarnMacroBar(m_api.get(), QStringLiteral("Follow-up"), std::move(onMacro), m_host.get());
        static_cast<QVBoxLayout*>(m_host->layout())->insertWidget(0, made);
        made->show();
        spinUntil([made] { return made->loaded(); });
        return made;
    }

private slots:
    void initTestCase() { applyKitTheme(); }

    // Each test, and each data row, starts with its own server, API and host, so a changed answer
    // or a removed cookie stays within one test.
    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200, jsonBody(jsonLiteral(kRuntime)));
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_api->setSessionCookie(QStringLiteral("nabru_session=s1"));
        m_host = std::make_unique<QWidget>();
        (new QVBoxLayout(m_host.get()))->addStretch(1);
        m_host->resize(520, 300);
        m_host->show();
    }

    void cleanup()
    {
        // The bar holds the raw API pointer, so the host that owns it goes before the API, and the
        // server goes last.
        m_host.reset();
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void theScopeChoosesAndTheFieldsRead()
    {
        // The blanks around the asked scope are deliberate: both sides are trimmed, this one and
        // the "  FOLLOW-UP " in the document.
        const std::vector<QuarnMacro> offered = offeredQuarnMacros(jsonLiteral(kRuntime), QStringLiteral(" Follow-up "));
        // In the document's order: all-scope ones, the scope in any case, a target standing in, none counting as all.
        QCOMPARE(labelsOf(offered), (QStringList{"Thank you", "Visit planned", "call-back", "plain"}));
        QCOMPARE(offered[0].text, QStringLiteral("Thank you for your time, {{company}}."));
        QCOMPARE(offered[1].text, QStringLiteral("Visit planned on {{date}}."));
        // call-back has no template under either name. It is still offered, with an empty text.
        QCOMPARE(offered[2].text, QString());
        QVERIFY(offeredQuarnMacros(jsonLiteral(R"({})"), QStringLiteral("Follow-up")).empty());
        // Quote matches by its scope, Thank you through All, and plain because it names no scope;
        // the order stays the document's.
        QCOMPARE(labelsOf(offeredQuarnMacros(jsonLiteral(kRuntime), QStringLiteral("Quotation"))),
                 (QStringList{"Thank you", "Quote", "plain"}));
    }

    void chipsHandTheirTextEachTime()
    {
        QStringList handed;
        QuarnMacroBar* macros = bar([&handed](const QString& text) { handed << text; });
        const auto chips = macros->findChildren<QPushButton*>(QStringLiteral("quarn-macro"));
        QCOMPARE(chips.size(), 4);
        QCOMPARE(chips[1]->text(), QStringLiteral("Visit planned"));
        // The second click on the same chip must hand the text over again, since a chip is a plain
        // action and not a switch that stays on.
        chips[1]->click();
        chips[1]->click();
        chips[2]->click();
        // The placeholder comes through unfilled, so replacing {{date}} is not the bar's work. The
        // chip without a template hands over an empty text and does not stay silent.
        QCOMPARE(handed, (QStringList{"Visit planned on {{date}}.", "Visit planned on {{date}}.", QString()}));
        QVERIFY(macros->sizeHint().height() > 0);
    }

    void withoutASessionNothingIsAskedAndNothingShows()
    {
        // Must come before bar(), because the bar loads as soon as it is made.
        m_api->setSessionCookie(std::nullopt);
        QuarnMacroBar* macros = bar([](const QString&) {});
        QVERIFY(macros->macros().empty());
        QCOMPARE(macros->sizeHint(), QSize(0, 0));
        // Looks at the runtime route alone: without a session the bar must not even try it.
        QVERIFY(m_routes->sentTo(QStringLiteral("/quarn/runtime")).isEmpty());
    }

    void aFailedLoadShowsNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 500 << QByteArray(R"({"error":"down"})");
        // A successful answer of the wrong shape counts like a failed one: macros is a text here,
        // not a list, and the bar stays empty and takes no room.
        QTest::newRow("macros not a list") << 200 << QByteArray(R"({"macros":"none"})");
    }

    void aFailedLoadShowsNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Takes the place of the answer scripted in init() for this row only.
        m_routes->answer(QStringLiteral("/quarn/runtime"), status, body);
        QuarnMacroBar* macros = bar([](const QString&) {});
        QVERIFY(macros->macros().empty());
        QCOMPARE(macros->sizeHint(), QSize(0, 0));
    }
};

QTEST_MAIN(TestQuarnMacroBar)
#include "test_quarn_macro_bar.moc"
