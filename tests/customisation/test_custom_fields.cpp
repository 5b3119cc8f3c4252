// Custom field inputs: which definitions show and in what order, labels and help lines, what
// each input stores, the silent load (no request without a session), bulk ticks and the
// display-only block.
#include "api/sales_api.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit.h"
#include "support/await_task.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Covers the article and order_form cases in one document. For article the expected order is first
// (5), plain (no sortOrder, so 100), textOff (150), late (200); off drops out through a real
// false, while the text 'false' in textOff does not switch it off. The type is given under type in
// some entries and under fieldType in export.
constexpr auto kRuntime = R"({'customFields':[
  {'key':'late','label':'Late','target':'article','sortOrder':200},
  {'key':'plain','target':'article'},
  {'key':'first','label':'First','target':'article','sortOrder':5,'required':true,'showInPdf':true},
  {'key':'off','label':'Off','target':'article','active':false},
  {'key':'textOff','label':'Text false','target':'article','active':'false','sortOrder':150},
  {'key':'cust','label':'Customer only','target':'customer'},
  {'key':'gsm','label':'GSM','target':'order_form','type':'number','placeholder':'e.g. 180','sortOrder':1},
  {'key':'export','label':'Export','target':'order_form','fieldType':'boolean','helpText':'Ships abroad','sortOrder':2},
  {'key':'finish','label':'Finish','target':'order_form','type':'dropdown','options':['Matte','Gloss'],'sortOrder':3},
  {'key':'due','label':'Due','target':'order_form','type':'date','sortOrder':4},
  {'key':'mail','label':'Mail','target':'order_form','type':'email','sortOrder':5}]})";

// Reduces definitions to their keys, so one comparison checks both which ones were chosen and
// their order.
QStringList keysOf(const std::vector<CustomFieldDefinition>& definitions)
{
    QStringList keys;
    for (const CustomFieldDefinition& definition : definitions) keys << definition.key;
    return keys;
}

QString dumped(const Json& value) { return QString::fromStdString(value.dump()); }

}  // namespace

class TestCustomFields : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<QWidget> m_host;
    // Each map the editor reported through onChanged, oldest first; back() is the state after the
    // latest edit.
    std::vector<Json> m_changes;
    std::vector<std::pair<QString, bool>> m_ticks;

    // Builds an editor on the current host and turns the event loop until it reports itself
    // loaded. The host owns the editor, so the returned pointer is good until cleanup() drops the
    // host. Changes and ticks land in m_changes and m_ticks.
    QuarnCustomFieldsEditor* block(const QString& target, Json values, bool enabled = true, bool bulk = false,
                                   QSet<QString> ticked = {})
    {
        QuarnCustomFieldsEditor::Options options;
        options.target = target;
        options.values = std::move(values);
        options.onChanged = [this](const Json& map) { m_changes.push_back(map); };
        options.enabled = enabled;
        options.bulk = bulk;
        options.ticked = std::move(ticked);
        options.onTick = [this](const QString& key, bool on) { m_ticks.emplace_back(key, on); };
        auto* editor = new QuarnCustomFieldsEditor(*m_api, std::move(options), m_host.get());
        // Relies on init() having given the host a QVBoxLayout. Index 0 puts the editor above the
        // stretch, which takes up the spare height.
        static_cast<QVBoxLayout*>(m_host->layout())->insertWidget(0, editor);
        editor->show();
        spinUntil([editor] { return editor->loaded(); });
        // Objects released with deleteLater stay children until their delete event runs. Sending
        // those events now keeps a later findChild from returning a widget that is on its way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return editor;
    }

private slots:
    void initTestCase() { applyKitTheme(); }

    // Runs before each test function and each data row, so an answer replaced or a cookie removed
    // by one test does not reach the next. The route is scripted before an editor can ask for it.
    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200, jsonBody(jsonLiteral(kRuntime)));
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        // Without a cookie the editor sends no request at all, so the tests that expect fields
        // depend on this line.
        m_api->setSessionCookie(QStringLiteral("nabru_session=s1"));
        m_host = std::make_unique<QWidget>();
        (new QVBoxLayout(m_host.get()))->addStretch(1);
        m_host->resize(520, 700);
        m_host->show();
        m_changes.clear();
        m_ticks.clear();
    }

    void cleanup()
    {
        // The host goes first because its editors were built with a reference to *m_api; the API
        // is closed and dropped next, and the server it talks to goes last.
        m_host.reset();
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void definitionsShownAndOrdered()
    {
        const Json runtime = jsonLiteral(kRuntime);
        const auto article = customFieldDefinitions(runtime, QStringLiteral("article"));
        QCOMPARE(keysOf(article), (QStringList{"first", "plain", "textOff", "late"}));
        // The star comes from required and the help line from showInPdf. The next entry, plain,
        // has neither label nor type, so its key serves as label and its type becomes text.
        QCOMPARE(article[0].label, QStringLiteral("First *"));
        QCOMPARE(article[0].help, QStringLiteral("Shown on quotation PDF"));
        QCOMPARE(article[1].label, QStringLiteral("plain"));
        QCOMPARE(article[1].type, QStringLiteral("text"));
        const auto order = customFieldDefinitions(runtime, QStringLiteral("order_form"));
        // order[1] is export (sortOrder 2), whose type stands under fieldType; its own helpText is
        // used as the help line.
        QCOMPARE(order[1].type, QStringLiteral("boolean"));
        QCOMPARE(order[1].help, QStringLiteral("Ships abroad"));
        QVERIFY(customFieldDefinitions(runtime, QStringLiteral("quotation")).empty());
    }

    // One definition with a sort order that is not a number keeps its default place (100) and
    // the block keeps every other definition.
    void sortOrderThatIsNoNumberCountsAsTheDefault_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("text") << "'1'";
        QTest::newRow("truth value") << "true";
        QTest::newRow("list") << "[5]";
        QTest::newRow("null") << "null";
    }
    // The odd entry must land between 50 and 150. Were '1', true or [5] read as the numbers 1 or
    // 5, it would come before early instead.
    void sortOrderThatIsNoNumberCountsAsTheDefault()
    {
        QFETCH(QString, order);
        // The row's text goes in without quotes around it, so it decides the JSON type: '1'
        // arrives as text, true as a truth value. The temporary std::string lives until the whole
        // expression ends, so c_str() stays valid during the call.
        const auto runtime = jsonLiteral(
            QStringLiteral("{'customFields':[{'key':'late','target':'article','sortOrder':150},"
                           "{'key':'odd','target':'article','sortOrder':%1},"
                           "{'key':'early','target':'article','sortOrder':50}]}")
                .arg(order)
                .toStdString()
                .c_str());
        QCOMPARE(keysOf(customFieldDefinitions(runtime, QStringLiteral("article"))),
                 (QStringList{"early", "odd", "late"}));
    }

    void numberInputValues_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // JSON, or empty for a removed key
        QTest::newRow("integer") << "12" << "12";
        QTest::newRow("real") << "12.50" << "12.5";
        // Exponent notation is stored as a floating-point number even when the value is whole,
        // hence 1000.0 where the plain 12 stays an integer.
        QTest::newRow("exponent") << "1e3" << "1000.0";
        QTest::newRow("blanks") << "   " << "";
        // Text that does not read as a number is not lost: it is stored as a string with the outer
        // blanks trimmed.
        QTest::newRow("comma kept as text") << " 1,200 " << "\"1,200\"";
        QTest::newRow("negative") << "-4" << "-4";
    }

    void numberInputValues()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const std::optional<Json> value = numberInputValue(typed);
        // No value means the key is to be removed. It is compared as an empty string, which is
        // what the blanks row expects.
        QCOMPARE(value ? dumped(*value) : QString(), stored);
    }

    // Only an empty text or no value at all removes a key; false and 0 are answers and must be
    // stored. Replacing b keeps its place and the new c goes to the end, which the dumped text
    // makes visible.
    void storingKeepsFalseAndZeroAndDropsEmpty()
    {
        const Json start = jsonLiteral("{'a':'x','b':1}");
        QCOMPARE(dumped(withCustomValue(start, "c", Json(false))), QStringLiteral("{\"a\":\"x\",\"b\":1,\"c\":false}"));
        QCOMPARE(dumped(withCustomValue(start, "b", Json(0))), QStringLiteral("{\"a\":\"x\",\"b\":0}"));
        QCOMPARE(dumped(withCustomValue(start, "a", Json(""))), QStringLiteral("{\"b\":1}"));
        QCOMPARE(dumped(withCustomValue(start, "a", std::nullopt)), QStringLiteral("{\"b\":1}"));
        // The calls above returned changed copies; the map handed in must still be as it was.
        QCOMPARE(dumped(start), QStringLiteral("{\"a\":\"x\",\"b\":1}"));
    }

    void withoutSessionNothingIsAskedAndNothingShows()
    {
        m_api->setSessionCookie(std::nullopt);
        QuarnCustomFieldsEditor* editor = block(QStringLiteral("article"), Json::object());
        // The block must count as loaded even though it asked nothing; otherwise a host waiting
        // for it would wait until its timeout.
        QVERIFY(editor->loaded());
        QVERIFY(editor->definitions().empty());
        QCOMPARE(editor->sizeHint().height(), 0);
        // Counts every request that reached the server, not just those for the runtime document.
        QCOMPARE(m_routes->server().count(), 0);
    }

    void failedLoadIsSilent()
    {
        // Replaces the good answer from init(), before block() builds the editor that asks for it.
        m_routes->answer(QStringLiteral("/quarn/runtime"), 500, "{\"error\":\"down\"}");
        QuarnCustomFieldsEditor* editor = block(QStringLiteral("article"), Json::object());
        QVERIFY(editor->loaded());
        QVERIFY(editor->definitions().empty());
        // Without a single label there is neither a heading nor an error text left in the block.
        QVERIFY(editor->findChildren<QLabel*>().isEmpty());
    }

    void eachInputStoresItsKind()
    {
        // keep has no definition. It is there to show that keys the form does not know survive
        // each edit.
        QuarnCustomFieldsEditor* editor =
            block(QStringLiteral("order_form"), jsonLiteral("{'export':'true','finish':'Satin','keep':1}"));
        QCOMPARE(editor->definitions().size(), size_t(5));
        // Placed by the host's layout on a later turn.
        QTRY_VERIFY(!editor->size().isEmpty());
        saveShot(*editor, QStringLiteral("custom-fields-order-form"));

        // The block holds several InputFields, so the search starts from the wrapper named after
        // the field's key.
        auto* gsm = editor->findChild<QWidget*>(QStringLiteral("field:gsm"))->findChild<InputField*>();
        QCOMPARE(gsm->lineEdit()->inputMethodHints(), Qt::ImhFormattedNumbersOnly);
        gsm->setText(QStringLiteral("12.50"));
        // 12.50 is stored as the number 12.5. The new key follows keep, so the text comparison
        // also checks that the map keeps insertion order.
        QCOMPARE(dumped(m_changes.back()), QStringLiteral("{\"export\":\"true\",\"finish\":\"Satin\",\"keep\":1,\"gsm\":12.5}"));

        // A stored text "true" shows the switch off; turning it off again stores false.
        auto* exportBox = editor->findChild<QWidget*>(QStringLiteral("field:export"))->findChild<QCheckBox*>();
        QVERIFY(!exportBox->isChecked());
        // Switched on first on purpose: the box is already off, and setting it to off again would
        // emit no signal, so no false would be stored.
        exportBox->setChecked(true);
        exportBox->setChecked(false);
        QCOMPARE(m_changes.back()["export"], Json(false));

        // A stored value outside the options shows no selection and stays until a pick.
        auto* finish = editor->findChild<Dropdown*>();
        QVERIFY(!finish->value());
        // The latest map comes from the switch, not from this dropdown, and it still carries
        // Satin: editing one field must not clean up another.
        QCOMPARE(m_changes.back()["finish"], Json("Satin"));
        // Emits the signal a user's pick would send; changing the index from code does not emit
        // activated. Index 1 of Matte, Gloss is Gloss.
        finish->comboBox()->activated(1);
        QCOMPARE(m_changes.back()["finish"], Json("Gloss"));

        auto* mail = editor->findChild<QWidget*>(QStringLiteral("field:mail"))->findChild<InputField*>();
        mail->setText(QStringLiteral("  "));
        // A text-like field keeps blanks as typed, unlike a number field, where blanks remove the
        // key. Only a fully empty text removes this one.
        QCOMPARE(m_changes.back()["mail"], Json("  "));
        mail->setText(QString());
        QVERIFY(!m_changes.back().contains("mail"));
    }

    void displayOnlyBlockChangesNothing()
    {
        QuarnCustomFieldsEditor* editor = block(QStringLiteral("article"), jsonLiteral("{'first':'shown'}"), false);
        const QList<InputField*> inputs = editor->findChildren<InputField*>();
        // One input for each of the four article definitions; the first belongs to first, which
        // has the lowest sortOrder and the stored value.
        QCOMPARE(inputs.size(), 4);
        QCOMPARE(inputs.first()->text(), QStringLiteral("shown"));
        for (InputField* input : inputs) QVERIFY(!input->isEnabled());
        QVERIFY(editor->findChildren<QLabel*>().first()->text() == QStringLiteral("Quarn custom fields"));
        // Placed by the host's layout on a later turn.
        QTRY_VERIFY(!editor->size().isEmpty());
        saveShot(*editor, QStringLiteral("custom-fields-display-only"));
    }

    void bulkRowsTakeChangesOnlyWhenTicked()
    {
        QuarnCustomFieldsEditor* editor =
            block(QStringLiteral("article"), Json::object(), true, true, QSet<QString>{QStringLiteral("plain")});
        auto* firstTick = editor->findChild<QCheckBox*>(QStringLiteral("tick:first"));
        auto* plainTick = editor->findChild<QCheckBox*>(QStringLiteral("tick:plain"));
        QVERIFY(!firstTick->isChecked());
        QVERIFY(plainTick->isChecked());
        // Looks the input up anew on each call. A pointer kept across setTicked() could belong to
        // a row that has since been replaced.
        auto inputOf = [editor](const char* key) {
            return editor->findChild<QWidget*>(QStringLiteral("field:") + QLatin1String(key))->findChild<InputField*>();
        };
        QVERIFY(!inputOf("first")->isEnabled());
        QVERIFY(inputOf("plain")->isEnabled());
        // Placed by the host's layout on a later turn.
        QTRY_VERIFY(!editor->size().isEmpty());
        saveShot(*editor, QStringLiteral("custom-fields-bulk"));

        firstTick->setChecked(true);
        // Ticking reports the key and its new state through onTick. The test then acts as the host
        // and hands the enlarged set back with setTicked().
        QCOMPARE(m_ticks.size(), size_t(1));
        QCOMPARE(m_ticks[0].first, QStringLiteral("first"));
        QVERIFY(m_ticks[0].second);
        editor->setTicked({QStringLiteral("plain"), QStringLiteral("first")});
        // Clears out widgets released by setTicked(), so that inputOf() finds the current row and
        // not an old one of the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(inputOf("first")->isEnabled());
        inputOf("first")->setText(QStringLiteral("Yes"));
        // plain is ticked too but was not edited, so it has no place in the map.
        QCOMPARE(dumped(m_changes.back()), QStringLiteral("{\"first\":\"Yes\"}"));
    }
};

QTEST_MAIN(TestCustomFields)
#include "test_custom_fields.moc"
