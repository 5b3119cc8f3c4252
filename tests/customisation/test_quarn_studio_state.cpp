// The studio's own logic: what its dialogs send (keys, display orders, discounts, rule bodies), how
// a checked pack is read, and that an older answer never replaces a newer one.
#include "customisation/quarn_studio.h"
#include "customisation/quarn_studio_state.h"
#include "kit/kit_panel.h"
#include "support/shots.h"
#include "shell/sections.h"
#include "support/open_requests.h"
#include "support/test_overview_fixture.h"

#include "support/json_text.h"

#include <QTabBar>
#include <QtTest>

using namespace fixture;

class TestQuarnStudioState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareWidgets(); }

    void displayOrders_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("sent");
        QTest::newRow("empty") << "" << 100LL;
        QTest::newRow("letters") << "soon" << 100LL;
        QTest::newRow("negative") << "-5" << 0LL;
        QTest::newRow("past the bound") << "25000" << 10000LL;
        QTest::newRow("blanks around") << "  42 " << 42LL;
        QTest::newRow("beyond 64 bits") << QString(20, QLatin1Char('9')) << 100LL;
        QTest::newRow("hexadecimal") << "0x20" << 32LL;
        QTest::newRow("decimal point") << "4.5" << 100LL;
    }
    void displayOrders()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        QCOMPARE(displayOrder(typed), sent);
    }

    // A sort order of a stored definition that is not a number lists as the default, not a failure.
    void listedSortOrders()
    {
        QCOMPARE(listedSortOrder(jsonLiteral("{'sortOrder':7}")), 7LL);
        QCOMPARE(listedSortOrder(jsonLiteral("{'sortOrder':'7'}")), 100LL);
        QCOMPARE(listedSortOrder(jsonLiteral("{'sortOrder':null}")), 100LL);
        QCOMPARE(listedSortOrder(jsonLiteral("{}")), 100LL);
    }

    void discounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("points");  // -1: refused
        QTest::newRow("whole") << "15" << 1500LL;
        QTest::newRow("half") << "12.5" << 1250LL;
        QTest::newRow("rounded half away") << "0.125" << 13LL;
        QTest::newRow("rounded") << "15.555" << 1556LL;
        QTest::newRow("negative") << "-5" << 0LL;
        QTest::newRow("above all") << "150" << 10000LL;
        QTest::newRow("blanks") << " 20 " << 2000LL;
        QTest::newRow("letters") << "ten" << -1LL;
        QTest::newRow("empty") << "" << -1LL;
        QTest::newRow("infinite") << "inf" << -1LL;
        QTest::newRow("not a number") << "nan" << -1LL;
        QTest::newRow("percent sign") << "15%" << -1LL;
    }
    void discounts()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, points);
        const auto read = discountBasisPoints(typed);
        if (points < 0) QVERIFY(!read);
        else QCOMPARE(read.value_or(-1), points);
    }

    // A discount that is not a number is refused, never sent as a cap of 0 %.
    void aDiscountThatIsNoNumberIsRefused()
    {
        RuleDraft draft;
        draft.key = QStringLiteral("cap");
        draft.name = QStringLiteral("Cap");
        draft.setTrigger(QStringLiteral("before_quote_save"));
        draft.kind = QStringLiteral("max_discount");
        draft.discount = QStringLiteral("fifteen");
        const auto made = ruleBody(draft);
        QVERIFY(!made.body);
        QCOMPARE(made.refusal, QStringLiteral("Enter the maximum discount as a number, such as 15."));
        draft.discount = QStringLiteral("12.5");
        QCOMPARE((*ruleBody(draft).body)["action"], jsonLiteral("{'maxDiscountBps':1250}"));
    }

    // Through row_style and back, the rule is a required-field rule again, not a block.
    void leavingRowStyleResetsTheKind()
    {
        RuleDraft draft;
        draft.key = QStringLiteral("vip highlight");
        draft.name = QStringLiteral(" VIP ");
        draft.requireField = QStringLiteral("city");
        draft.setTrigger(QStringLiteral("row_style"));
        QCOMPARE(draft.kind, QStringLiteral("row_style"));
        draft.setTrigger(QStringLiteral("before_order_save"));
        QCOMPARE(draft.kind, QStringLiteral("require_field"));
        const Json body = *ruleBody(draft).body;
        QCOMPARE(body["action"], jsonLiteral("{'requireField':'city'}"));
        QCOMPARE(body["key"], Json("vip_highlight"));
        QCOMPARE(body["name"], Json("VIP"));
        // A kind chosen on another trigger stays when the trigger changes between save triggers.
        draft.kind = QStringLiteral("block");
        draft.setTrigger(QStringLiteral("before_quote_save"));
        QCOMPARE(draft.kind, QStringLiteral("block"));
    }

    void ruleBodies_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");  // condition and action, single quotes
        QTest::newRow("block without message")
            << "before_order_save" << "block" << "" << "" << "" << ""
            << "{'condition':{},'action':{'block':true,'blockMessage':'Blocked by Nabru Quarn rule.'}}";
        QTest::newRow("require without message")
            << "before_customer_save" << "require_field" << "stage" << "Won" << "" << " "
            << "{'condition':{'field':'stage','equals':'Won'},'action':{'requireField':'gst'}}";
        QTest::newRow("match without field") << "before_customer_save" << "require_field" << "" << "Surat" << "" << "Fill it"
                                             << "{'condition':{},'action':{'requireField':'gst','blockMessage':'Fill it'}}";
        QTest::newRow("row style without target")
            << "row_style" << "row_style" << "city" << "" << " " << ""
            << "{'condition':{'field':'city'},'action':{'flagLabel':'Priority','badgeColor':'#234C3E'}}";
        QTest::newRow("row style with target")
            << "row_style" << "row_style" << "" << "" << "customer" << ""
            << "{'condition':{'target':'customer'},'action':{'flagLabel':'Priority','badgeColor':'#234C3E'}}";
    }
    void ruleBodies()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, match);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        RuleDraft draft;
        draft.key = QStringLiteral("k");
        draft.name = QStringLiteral("n");
        draft.setTrigger(trigger);
        draft.kind = kind;
        draft.field = field;
        draft.matchValue = match;
        draft.target = target;
        draft.message = message;
        draft.requireField = QStringLiteral("gst");
        const Json body = *ruleBody(draft).body;
        const Json wanted = jsonLiteral(expected.toStdString().c_str());
        QCOMPARE(body["condition"], wanted["condition"]);
        QCOMPARE(body["action"], wanted["action"]);
        QCOMPARE(body["enabled"], Json(true));
    }

    void fieldAndMacroBodies()
    {
        FieldDraft field;
        field.key = QStringLiteral(" gst  state code ");
        field.label = QStringLiteral(" GST state ");
        field.type = QStringLiteral("dropdown");
        field.options = QStringLiteral("Cash, ,Credit 15d,Credit 30d,");
        field.sortOrder = QStringLiteral("abc");
        const Json dropdown = customFieldBody(field);
        QCOMPARE(dropdown, jsonLiteral("{'key':'gst_state_code','label':'GST state','target':'customer','type':'dropdown',"
                                       "'options':['Cash','Credit 15d','Credit 30d'],'defaultValue':'','required':false,"
                                       "'showInPdf':false,'sortOrder':100}"));
        field.type = QStringLiteral("boolean");
        field.defaultValue = QStringLiteral("yes");
        const Json boolean = customFieldBody(field);
        QCOMPARE(boolean["options"], Json::array());
        QCOMPARE(boolean["defaultValue"], Json(false));

        MacroDraft macro;
        macro.key = QStringLiteral(" pay now ");
        macro.label = QStringLiteral("Pay");
        macro.text = QStringLiteral("\n Dear {{contact}},\nplease pay. \n");
        QCOMPARE(macroBody(macro), jsonLiteral("{'key':'pay now','scope':'Follow-up','label':'Pay',"
                                               "'template':'Dear {{contact}},\\nplease pay.'}"));
    }

    void packDescriptions()
    {
        const auto empty = packDescription(Json::array(), QStringLiteral("sample.nqpk"));
        QVERIFY(!empty.verified);
        QCOMPARE(empty.format, QStringLiteral("NQPK"));
        QCOMPARE(empty.version, QStringLiteral("1.0.0"));
        QCOMPARE(empty.name, QStringLiteral("sample.nqpk"));
        QCOMPARE(empty.packId, QStringLiteral("—"));
        QCOMPARE(empty.publisher, QStringLiteral("Corvelo Official"));
        QCOMPARE(empty.fingerprint, QStringLiteral("—"));
        // Only the value true counts as verified.
        QVERIFY(!packDescription(jsonLiteral("{'signatureVerified':'true'}"), QString()).verified);
        QVERIFY(packDescription(jsonLiteral("{'signatureVerified':true}"), QString()).verified);
        QVERIFY(importsAsJson(QStringLiteral("MINE.JSON")));
        QVERIFY(importsAsJson(QStringLiteral("shop.nbext.json")));
        QVERIFY(!importsAsJson(QStringLiteral("shop.nqpk")));
        QVERIFY(!importsAsJson(QStringLiteral("pack")));
    }

    // Two loads overlap: the later one's answer stands even when the earlier one arrives after it.
    void anOlderLoadNeverReplacesANewerOne()
    {
        Scripted scripted;
        auto held = [](const char* body) {
            auto answer = ScriptedAnswer::json(200, body);
            answer.held = true;
            return answer;
        };
        QuarnStudioState state(scripted.context(SectionId{11}));
        scripted.answer(QStringLiteral("/quarn/state"), held(R"({"macros":[{"key":"OLD"}]})"));
        state.load();
        QVERIFY(scripted.server().waitForRequests(1));
        const int older = scripted.server().count() - 1;
        scripted.answer(QStringLiteral("/quarn/state"), held(R"({"macros":[{"key":"NEW"},{"key":"TWO"}]})"));
        state.load();
        QVERIFY(scripted.server().waitForRequests(older + 2));
        const int newer = scripted.server().count() - 1;
        scripted.server().release(newer);
        QTRY_COMPARE_WITH_TIMEOUT(state.macros().size(), std::size_t(2), 10000);
        QVERIFY(!state.loading());
        scripted.server().release(older);
        // The older answer arrives and is dropped: wait for it to have been read, then look.
        QTRY_VERIFY_WITH_TIMEOUT(openRequests(scripted.api()) == 0, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(state.macros().size(), std::size_t(2));
    }

    // A change's state overtakes a load that was still running when it was made.
    void aChangeOvertakesARunningLoad()
    {
        Scripted scripted;
        QuarnStudioState state(scripted.context(SectionId{11}));
        auto slow = ScriptedAnswer::json(200, R"({"rules":[]})");
        slow.held = true;
        scripted.answer(QStringLiteral("/quarn/state"), slow);
        state.load();
        QVERIFY(scripted.server().waitForRequests(1));
        const int load = scripted.server().count() - 1;
        scripted.answer(QStringLiteral("/quarn/rules"),
                        ScriptedAnswer::json(200, R"({"ok":true,"state":{"rules":[{"key":"saved","enabled":true}]}})"));
        const auto changed = settle(state.mutate(QStringLiteral("/quarn/rules"), QStringLiteral("POST"),
                                                 Json::object(), QStringLiteral("Quarn rule saved.")));
        QVERIFY(changed.ok() && *changed.value);
        QCOMPARE(state.rules().size(), std::size_t(1));
        scripted.server().release(load);
        QTRY_VERIFY_WITH_TIMEOUT(openRequests(scripted.api()) == 0, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(state.rules().size(), std::size_t(1));
        QVERIFY(!state.busy());
    }

    // A state answer that is not an object reads as empty: five tabs of 0, each with its empty state.
    void anEmptyWorkspaceShowsEveryEmptyState()
    {
        Scripted scripted;
        scripted.answer(QStringLiteral("/quarn/state"), ScriptedAnswer::json(200, "[]"));
        for (const int width : {1400, 900}) {
            QuarnStudio studio(scripted.context(SectionId{11}));
            studio.resize(width, 700);
            studio.show();
            QTRY_VERIFY_WITH_TIMEOUT(!studio.state().loading() && studio.tabs(), 10000);
            QStringList texts;
            for (int i = 0; i < studio.tabs()->count(); ++i) texts << studio.tabs()->tabText(i);
            QCOMPARE(texts, (QStringList{"Extensions (0)", "Custom Fields (0)", "Quick Macros (0)", "Rules (0)",
                                         "Sealed Packs (0)"}));
            const char* names[] = {"extensions", "fields", "macros", "rules", "packs"};
            for (int tab = 0; tab < 5; ++tab) {
                studio.tabs()->setCurrentIndex(tab);
                QApplication::processEvents();
                saveShot(studio, QStringLiteral("quarn-studio-empty-%1-%2").arg(QLatin1String(names[tab])).arg(width));
            }
            QCOMPARE(studio.findChildren<Panel*>().size(), 5);
        }
    }
};

QTEST_MAIN(TestQuarnStudioState)
#include "test_quarn_studio_state.moc"
