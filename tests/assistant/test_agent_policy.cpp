// The sales agent policy section as a real widget against a scripted service: the maximum
// discount as shown and as sent, documents that cannot be read, the GST switch that adds its key,
// keys the section does not know carried through a save, the requested discount's bounds, the
// preview held back while the policy is edited, each outcome's text, answers that are no
// simulation, and what a viewer who is not the owner may do.
#include "api/sales_api.h"
#include "assistant/agent_policy/agent_policy_section.h"
#include "assistant/test_agent_policy_support.h"
#include "kit/kit_forms.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"
#include "support/test_overview_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// This route serves both the load and the save. A request count of 1 on it therefore means the
// section has only loaded, and 2 means that a save went out as well.
const QString kPolicy = QStringLiteral("/settings/sales-agent");
const QString kPreview = QStringLiteral("/agent/preview");

// The section accepts this document as it stands, and most tests start from it. It carries no
// includeGstInAiPrices key: theGstSwitchAddsItsKey depends on that, since it expects the switch to
// start off and the key to appear only after a tick.
Json policy()
{
    return Json{{"schemaVersion", 1},
                {"personality", "friendly"},
                {"language", "auto"},
                {"autonomy", "assisted"},
                {"maxDiscountBps", 500},
                {"automaticGreetings", false},
                {"humanTakeover", false},
                {"orders", "require_approval"},
                {"sensitiveFinancialActions", "require_approval"},
                {"unknownInformation", "clarify_or_escalate"}};
}

// Returns policy() with the given JSON object laid over it, key by key. Keys not named in the text
// keep their accepted values, so a test states only what differs.
Json policyWith(const char* changes)
{
    Json changed = policy();
    const Json parsed = Json::parse(changes);
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        // A null removes the key instead of storing a null: {"maxDiscountBps":null} gives a
        // document with no discount at all. A test that needs a real null as a value can't get it
        // through this helper.
        if (it.value().is_null()) changed.erase(it.key());
        else changed[it.key()] = it.value();
    }
    return changed;
}

QByteArray body(const Json& json) { return QByteArray::fromStdString(json.dump()); }

// Builds a preview answer that the section takes as a simulation. Both flags matter:
// anAnswerThatIsNoSimulationShowsNoDecision turns them round or removes one, and expects an error
// in place of a decision.
Json decision(const char* outcome, const char* explanation)
{
    return Json{{"simulation", true},
                {"deliveryEnabled", false},
                {"decision", Json{{"outcome", outcome}, {"explanation", explanation}}}};
}

} // namespace

// Each test, and each row of a data-driven test, runs between init() and cleanup() with its own
// window. The sections are children of that window, so the tests hold plain pointers and never
// delete them.
class TestAgentPolicy : public DialogFixture
{
    Q_OBJECT

    int m_savedRuns = 0;

    // The section over a service that answers `document`, loaded; null when it did not load.
    AgentPolicySection* showSection(const Json& document, bool editable = true, int width = 820)
    {
        // The answer is scripted before the section is built, because the section loads on its own
        // and no test calls for the load.
        m_routes->answer(kPolicy, 200, body(document));
        // The callback stands for what the page does after a save, and here it only counts its
        // runs. The co_return is what makes the lambda a coroutine, so it must stay even though
        // there is nothing to wait for.
        auto* section = new AgentPolicySection(*m_api, editable, [this]() -> QCoro::Task<void> {
            ++m_savedRuns;
            co_return;
        }, m_window.get());
        place(section, width);
        // Not being busy isn't enough, as that can also hold before the load has begun. The wait
        // also asks for a result, which is either an adopted policy or an error.
        const auto settled = [section] {
            return !section->state().busy() && (section->state().adopted() || section->state().error().has_value());
        };
        // Null means that nothing settled in time. A load that ended in an error still returns the
        // section, so tests that need a policy check adopted() too, and
        // aDocumentThatIsNoPolicyIsRefused uses the returned section to look at the error.
        return spinUntil(settled, kPatienceMs) ? section : nullptr;
    }

    // In a column of the window, as on the page: it takes the height its content asks for, so that
    // clicks reach each control where it is drawn.
    void place(QWidget* section, int width)
    {
        // The column is made once per window. Its stretch takes up the spare height below the
        // section, which would otherwise be pulled to the full height of the window.
        if (!m_window->layout()) {
            auto* column = new QVBoxLayout(m_window.get());
            column->addStretch(1);
        }
        // The cast holds only while the window's layout is the column made above. Giving the
        // window another kind of layout elsewhere would break it.
        auto* column = static_cast<QVBoxLayout*>(m_window->layout());
        section->setFixedWidth(width);
        // Index 0 puts the section ahead of the stretch, at the top of the window.
        column->insertWidget(0, section);
        section->show();
    }

    // Looks through all descendants by object name and type, and gives null when either doesn't
    // match. A control that changes its class is therefore no longer found, even under the same
    // name.
    template <class T>
    static T* child(QWidget& root, const QString& name)
    {
        return root.findChild<T*>(name);
    }
    static QPushButton* button(QWidget& root, const char* name) { return child<QPushButton>(root, QString::fromLatin1(name)); }
    static InputField* field(QWidget& root, const char* name) { return child<InputField>(root, QString::fromLatin1(name)); }
    // Visibility is taken relative to the section, so only the widget and the parents between the
    // two count, not whether the window is on screen. A widget that doesn't exist counts as not
    // shown, so !shown() covers both a hidden control and one that was never made.
    static bool shown(QWidget& root, const char* name)
    {
        auto* widget = child<QWidget>(root, QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&root);
    }
    // A missing label reads as empty text, so comparing with a non-empty string fails cleanly
    // instead of following a null pointer.
    static QString text(QWidget& root, const char* name)
    {
        auto* label = child<QLabel>(root, QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    // Replaces the field's text through key events, so that the section sees the edits as it would
    // from a person typing.
    void typeInto(InputField* target, const QString& typed)
    {
        target->lineEdit()->selectAll();
        QTest::keyClicks(target->lineEdit(), typed);
        // With nothing to type, keyClicks sends no key and the old text would stay selected but in
        // place. The Backspace deletes the selection and so really empties the field.
        if (typed.isEmpty()) QTest::keyClick(target->lineEdit(), Qt::Key_Backspace);
    }

    // Parses the body of the newest request on the route, so at least one must have been sent. On
    // the policy route the newest is the load until the PUT has gone out, which is why the tests
    // wait for the save before they call this.
    Json lastSent(const QString& route) const
    {
        return Json::parse(m_routes->sentTo(route).back().body.toStdString());
    }

    // A picture of the whole section, taller than the test window.
    void shoot(AgentPolicySection& section, const QString& name)
    {
        // Posted events are handled first, so that changes still waiting in the event queue are in
        // the picture.
        deliverPosted();
        saveShot(section, name);
    }

private slots:
    void initTestCase() { applyKitTheme(); }
    void init()
    {
        openDialogWindow(QSize(1000, 2400));
        // Qt Test runs all the tests on one object, so the count would otherwise carry over from
        // the test before.
        m_savedRuns = 0;
    }
    void cleanup() { closeDialogWindow(); }

    // The document holds hundredths of a percent and the field shows percent with two decimals:
    // 1250 / 100 shows as 12.50, and 0 shows as 0.00, not as an empty field.
    void theMaximumDiscountShowsInPercent_data()
    {
        // The value travels as JSON text, not as a number, so that 1250.0 is still a
        // floating-point value once it is parsed into the document.
        QTest::addColumn<QByteArray>("discount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12.50") << QByteArray("1250") << QStringLiteral("12.50");
        QTest::newRow("5.00") << QByteArray("500") << QStringLiteral("5.00");
        QTest::newRow("none") << QByteArray("0") << QStringLiteral("0.00");
        QTest::newRow("the whole price") << QByteArray("10000") << QStringLiteral("100.00");
        QTest::newRow("a real number") << QByteArray("1250.0") << QStringLiteral("12.50");
    }
    void theMaximumDiscountShowsInPercent()
    {
        QFETCH(QByteArray, discount);
        QFETCH(QString, shown);
        Json document = policy();
        document["maxDiscountBps"] = Json::parse(discount.toStdString());
        AgentPolicySection* section = showSection(document);
        QVERIFY(section && section->state().adopted());
        QCOMPARE(field(*section, "agent-discount")->text(), shown);
    }

    // Typed percent is sent as hundredths of a percent, so 12.5 becomes 1250. There are two kinds
    // of refusal: text that is no amount with at most two decimals, and a proper amount outside 0
    // to 100.
    void aSaveSendsTheTypedMaximum_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("sent"); // -1: refused, nothing sent
        QTest::addColumn<QString>("error");
        const QString amount = QStringLiteral("Enter a positive amount with at most two decimals.");
        const QString range = QStringLiteral("Maximum AI discount must be 0–100%.");
        QTest::newRow("12.5") << QStringLiteral("12.5") << qint64(1250) << QString();
        QTest::newRow("100") << QStringLiteral("100") << qint64(10000) << QString();
        QTest::newRow("0") << QStringLiteral("0") << qint64(0) << QString();
        // The comma is removed, not read as a decimal point: 1,5 becomes 15, which is sent as
        // 1500.
        QTest::newRow("commas are dropped") << QStringLiteral("1,5") << qint64(1500) << QString();
        QTest::newRow("blanks around") << QStringLiteral(" 7.25 ") << qint64(725) << QString();
        // 100.01 is a well-formed amount, 10001 hundredths, but over the limit of 10000, so it
        // gets the range message. The next row has one decimal too many and gets the other
        // message, whatever its size.
        QTest::newRow("100.01") << QStringLiteral("100.01") << qint64(-1) << range;
        QTest::newRow("three decimals") << QStringLiteral("2.555") << qint64(-1) << amount;
        QTest::newRow("negative") << QStringLiteral("-1") << qint64(-1) << amount;
        QTest::newRow("words") << QStringLiteral("ten") << qint64(-1) << amount;
        QTest::newRow("empty") << QString() << qint64(-1) << amount;
    }
    void aSaveSendsTheTypedMaximum()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        QFETCH(QString, error);
        AgentPolicySection* section = showSection(policy());
        QVERIFY(section && section->state().adopted());
        typeInto(field(*section, "agent-discount"), typed);
        // No row types the loaded 5%, so each one counts as an edit and enables the save button,
        // including text that will be refused. Checking the amount is left to the save.
        QVERIFY(section->state().edited());
        QPushButton* save = button(*section, "agent-save");
        QVERIFY(save->isEnabled());
        // The save's answer is read as a policy in its turn, so the scripted service must return a
        // full document with the new maximum. For refused rows the 0 is only a filler, as no
        // request may leave.
        Json stored = policy();
        stored["maxDiscountBps"] = sent < 0 ? 0 : sent;
        m_routes->answer(kPolicy, 200, body(stored));
        QTest::mouseClick(save, Qt::LeftButton);
        // For a refused row this holds at once, because nothing is sent. For the others it waits
        // until the PUT has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(!section->state().busy(), kPatienceMs);
        if (sent < 0) {
            QCOMPARE(m_routes->sentTo(kPolicy).size(), 1); // the load only
            QCOMPARE(text(*section, "agent-error"), error);
            QVERIFY(section->state().edited());
            // After a refusal the text stays exactly as typed and isn't reformatted, so it can be
            // corrected in place.
            QCOMPARE(field(*section, "agent-discount")->text(), typed);
            QCOMPARE(m_savedRuns, 0);
            if (QTest::currentDataTag() == QByteArray("100.01")) shoot(*section, QStringLiteral("agent-policy-invalid"));
            return;
        }
        QCOMPARE(m_routes->sentTo(kPolicy).back().method, QByteArray("PUT"));
        // The whole document is expected in the PUT, not only the changed key.
        Json expected = policy();
        expected["maxDiscountBps"] = sent;
        QCOMPARE(lastSent(kPolicy), expected);
        QVERIFY(!section->state().edited());
        QVERIFY(!shown(*section, "agent-error"));
        // Comparing the full list also proves that there is just one toast, and the next check
        // that the callback ran once.
        QCOMPARE(fixture::allToasts(m_window.get()), QStringList{QStringLiteral("Sales agent policy saved.")});
        QCOMPARE(m_savedRuns, 1);
    }

    // Each row spoils one key of an accepted policy, so a refusal can only come from that key. The
    // last three rows show that the approval and escalation rules are checked as well, even though
    // they have no control in these tests.
    void aDocumentThatIsNoPolicyIsRefused_data()
    {
        QTest::addColumn<QByteArray>("changes");
        QTest::newRow("schema 2") << QByteArray(R"({"schemaVersion":2})");
        // policyWith() drops the key here, so this row is about a missing version, not a null one.
        QTest::newRow("no schema") << QByteArray(R"({"schemaVersion":null})");
        QTest::newRow("schema as text") << QByteArray(R"({"schemaVersion":"1"})");
        QTest::newRow("unknown language") << QByteArray(R"({"language":"Marathi"})");
        QTest::newRow("unknown personality") << QByteArray(R"({"personality":"pushy"})");
        QTest::newRow("unknown autonomy") << QByteArray(R"({"autonomy":"full"})");
        QTest::newRow("discount as text") << QByteArray(R"({"maxDiscountBps":"500"})");
        QTest::newRow("no discount") << QByteArray(R"({"maxDiscountBps":null})");
        QTest::newRow("no takeover") << QByteArray(R"({"humanTakeover":null})");
        QTest::newRow("greetings as text") << QByteArray(R"({"automaticGreetings":"no"})");
        QTest::newRow("orders without approval") << QByteArray(R"({"orders":"allow"})");
        QTest::newRow("money without approval") << QByteArray(R"({"sensitiveFinancialActions":"allow"})");
        QTest::newRow("guessing") << QByteArray(R"({"unknownInformation":"guess"})");
    }
    void aDocumentThatIsNoPolicyIsRefused()
    {
        QFETCH(QByteArray, changes);
        AgentPolicySection* section = showSection(policyWith(changes.constData()));
        QVERIFY(section);
        // The load was answered with status 200, so the refusal comes from reading the document.
        // Nothing of it is adopted, and the form stays hidden.
        QVERIFY(!section->state().adopted());
        QCOMPARE(text(*section, "agent-error"), QStringLiteral("The sales agent policy could not be read."));
        QVERIFY(shown(*section, "agent-retry"));
        QVERIFY(!shown(*section, "agent-discount"));
        // Read again once the service answers a policy.
        m_routes->answer(kPolicy, 200, body(policy()));
        QTest::mouseClick(button(*section, "agent-retry"), Qt::LeftButton);
        // A retry runs the load again in the same section. Adopting the policy then clears both
        // the error and the retry button.
        QTRY_VERIFY_WITH_TIMEOUT(section->state().adopted(), kPatienceMs);
        QVERIFY(!shown(*section, "agent-error"));
        QVERIFY(!shown(*section, "agent-retry"));
    }

    void anUnreadableSaveAnswerKeepsTheEdits()
    {
        AgentPolicySection* section = showSection(policy());
        QVERIFY(section && section->state().adopted());
        typeInto(field(*section, "agent-discount"), QStringLiteral("8"));
        // Status 200 alone doesn't make a save succeed: the answer must also read as a policy.
        // Otherwise the edits stay, and the saved callback doesn't run.
        m_routes->answer(kPolicy, 200, R"({"saved":true})");
        QTest::mouseClick(button(*section, "agent-save"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!section->state().busy() && section->state().error(), kPatienceMs);
        QCOMPARE(*section->state().error(), QStringLiteral("The sales agent policy could not be read."));
        QVERIFY(section->state().edited());
        QCOMPARE(field(*section, "agent-discount")->text(), QStringLiteral("8"));
        QCOMPARE(m_savedRuns, 0);
        // A refused save keeps them too, with the service's own words.
        m_routes->answer(kPolicy, 403, R"({"error":"Only the workspace owner changes the sales agent policy."})");
        // The button can be clicked a second time because the failed save left the section edited.
        QTest::mouseClick(button(*section, "agent-save"), Qt::LeftButton);
        // The wait is on the message itself, since the error from the first save is already set
        // and a wait for any error would end at once.
        QTRY_COMPARE_WITH_TIMEOUT(text(*section, "agent-error"),
                                  QStringLiteral("Only the workspace owner changes the sales agent policy."), kPatienceMs);
        QVERIFY(section->state().edited());
        // The retry button belongs to a failed load. Here a policy is already adopted, and saving
        // again is the way forward.
        QVERIFY(!shown(*section, "agent-retry"));
    }

    void theGstSwitchAddsItsKey()
    {
        AgentPolicySection* section = showSection(policy());
        QVERIFY(section && section->state().adopted());
        auto* gst = child<QCheckBox>(*section, QStringLiteral("agent-gst"));
        // A missing key reads as off and doesn't make the document unreadable, unlike a missing
        // humanTakeover.
        QVERIFY(!gst->isChecked());
        tick(gst);
        QVERIFY(gst->isChecked());
        QVERIFY(section->state().edited());
        QTest::mouseClick(button(*section, "agent-save"), Qt::LeftButton);
        // Load and save make two requests. The scripted answer is still the policy without the
        // key, so the test looks at what was sent and not at the switch afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->sentTo(kPolicy).size(), 2, kPatienceMs);
        // The null default turns a missing key into a failed comparison with both values shown.
        QCOMPARE(lastSent(kPolicy).value("includeGstInAiPrices", Json()), Json(true));
    }

    void switchesAndChoicesChangeTheWorkingCopy()
    {
        AgentPolicySection* section = showSection(policy());
        QVERIFY(section && section->state().adopted());
        tick(child<QCheckBox>(*section, QStringLiteral("agent-takeover")));
        tick(child<QCheckBox>(*section, QStringLiteral("agent-greetings")));
        // The number at the end of the name is the form's generation, which is 1 after the first
        // adoption.
        auto* language = child<Dropdown>(*section, QStringLiteral("agent-language-1"));
        QVERIFY(language);
        activate(language, int(language->options().indexOf(QStringLiteral("Hinglish"))));
        auto* autonomy = child<Dropdown>(*section, QStringLiteral("agent-autonomy-1"));
        activate(autonomy, int(autonomy->options().indexOf(QStringLiteral("Manual review"))));
        QTest::mouseClick(button(*section, "agent-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->sentTo(kPolicy).size(), 2, kPatienceMs);
        const Json sent = lastSent(kPolicy);
        QCOMPARE(sent["humanTakeover"], Json(true));
        QCOMPARE(sent["automaticGreetings"], Json(true));
        // The language goes out as the same word the list shows, but the autonomy doesn't: "Manual
        // review" is sent as manual.
        QCOMPARE(sent["language"], Json("Hinglish"));
        QCOMPARE(sent["autonomy"], Json("manual"));
        // Every adoption renames the choice fields by the form's generation.
        QTRY_VERIFY_WITH_TIMEOUT(child<Dropdown>(*section, QStringLiteral("agent-autonomy-2")), kPatienceMs);
        QVERIFY(child<Dropdown>(*section, QStringLiteral("agent-personality-2")));
    }

    // The section has to edit the document it loaded and not build a new one from the keys it
    // knows, or a save would drop the two added here.
    void keysTheSectionDoesNotKnowSurviveASave()
    {
        Json document = policy();
        document["escalationContact"] = "Harish Patel";
        document["festive"] = Json{{"greeting", "Happy Diwali"}};
        AgentPolicySection* section = showSection(document);
        QVERIFY(section && section->state().adopted());
        typeInto(field(*section, "agent-discount"), QStringLiteral("6"));
        m_routes->answer(kPolicy, 200, body(document));
        QTest::mouseClick(button(*section, "agent-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->sentTo(kPolicy).size(), 2, kPatienceMs);
        Json expected = document;
        expected["maxDiscountBps"] = 600;
        // The texts are compared, so key order and number form count as well as the values: 6 must
        // be sent as 600, in the place where 500 stood.
        QCOMPARE(lastSent(kPolicy).dump(), expected.dump()); // the same keys in the same order
    }

    void discardTakesTheSavedPolicyBack()
    {
        // The loaded maximum differs from the 500 in policy(), so the 12.50 expected below can
        // only come from the document this section loaded.
        AgentPolicySection* section = showSection(policyWith(R"({"maxDiscountBps":1250})"));
        QVERIFY(section && section->state().adopted());
        typeInto(field(*section, "agent-discount"), QStringLiteral("30"));
        tick(child<QCheckBox>(*section, QStringLiteral("agent-takeover")));
        QTest::mouseClick(button(*section, "agent-discard"), Qt::LeftButton);
        QVERIFY(!section->state().edited());
        QCOMPARE(field(*section, "agent-discount")->text(), QStringLiteral("12.50"));
        QVERIFY(!child<QCheckBox>(*section, QStringLiteral("agent-takeover"))->isChecked());
        QVERIFY(!button(*section, "agent-save")->isEnabled());
        QVERIFY(!button(*section, "agent-discard")->isEnabled());
        // Discarding is local: the count still stands at the load alone, so the saved policy comes
        // from the section's own copy.
        QCOMPARE(m_routes->sentTo(kPolicy).size(), 1);
    }

    void thePreviewWaitsForEditsToBeSavedOrDiscarded()
    {
        AgentPolicySection* section = showSection(policy());
        QVERIFY(section && section->state().adopted());
        QPushButton* preview = button(*section, "agent-preview");
        QVERIFY(preview->isEnabled());
        QVERIFY(!shown(*section, "agent-edited-note"));
        tick(child<QCheckBox>(*section, QStringLiteral("agent-greetings")));
        QVERIFY(!preview->isEnabled());
        QVERIFY(shown(*section, "agent-edited-note"));
        QCOMPARE(text(*section, "agent-edited-note"), QStringLiteral("Save or discard your edits before running the preview."));
        // This calls the state directly, past the disabled button, to show that the state itself
        // holds the preview back.
        section->state().preview();
        // A request waiting in the event queue gets its chance to go out here, so the count of 0
        // means more than that it hadn't been sent yet.
        deliverPosted();
        QCOMPARE(m_routes->countOf(kPreview), 0);
        shoot(*section, QStringLiteral("agent-policy-edited"));
        QTest::mouseClick(button(*section, "agent-discard"), Qt::LeftButton);
        QVERIFY(preview->isEnabled());
        QVERIFY(!shown(*section, "agent-edited-note"));
    }

    // The lowest amount is 0.01%, sent as 1, and the highest is 100%, sent as 10000. Zero is
    // refused here, though it is a valid maximum in the policy.
    void theRequestedDiscountIsBounded_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("sent"); // -1: refused
        QTest::addColumn<QString>("error");
        const QString range = QStringLiteral("Requested discount must be 0.01–100%.");
        QTest::newRow("0 is refused") << QStringLiteral("0") << qint64(-1) << range;
        QTest::newRow("0.01") << QStringLiteral("0.01") << qint64(1) << QString();
        // Empty text means that the field is left alone with its initial 5, sent as 500. In
        // aSaveSendsTheTypedMaximum an empty row clears the field instead.
        QTest::newRow("the initial 5") << QString() << qint64(500) << QString();
        QTest::newRow("100") << QStringLiteral("100") << qint64(10000) << QString();
        QTest::newRow("100.5") << QStringLiteral("100.5") << qint64(-1) << range;
        QTest::newRow("words") << QStringLiteral("half") << qint64(-1)
                               << QStringLiteral("Enter a positive amount with at most two decimals.");
    }
    void theRequestedDiscountIsBounded()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        QFETCH(QString, error);
        AgentPolicySection* section = showSection(policy());
        QVERIFY(section && section->state().adopted());
        // The field appears only with an example that uses it. Example 1 is the discount scenario,
        // as the request checked at the end shows.
        QVERIFY(!shown(*section, "agent-requested-discount"));
        auto* example = child<Dropdown>(*section, QStringLiteral("agent-example"));
        activate(example, 1);
        QCOMPARE(section->state().example(), 1);
        QVERIFY(shown(*section, "agent-requested-discount"));
        QCOMPARE(field(*section, "agent-requested-discount")->text(), QStringLiteral("5"));
        if (!typed.isEmpty()) typeInto(field(*section, "agent-requested-discount"), typed);
        // The answer is scripted for refused rows too, so a request sent by mistake would bring up
        // a decision and fail the checks below.
        m_routes->answer(kPreview, 200, body(decision("allowed", "Within the maximum AI discount of 5%.")));
        QTest::mouseClick(button(*section, "agent-preview"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!section->state().busy(), kPatienceMs);
        if (sent < 0) {
            QCOMPARE(m_routes->countOf(kPreview), 0);
            QCOMPARE(text(*section, "agent-error"), error);
            QVERIFY(!shown(*section, "agent-decision"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(section->state().decision(), kPatienceMs);
        // The object must hold exactly these two keys. The outer parentheses keep the macro from
        // splitting its arguments at the commas inside the braces.
        QCOMPARE(lastSent(kPreview), (Json{{"scenario", "discount"}, {"requestedDiscountBps", sent}}));
    }

    void eachOutcomeShowsItsText_data()
    {
        QTest::addColumn<int>("example");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("explanation");
        // The example is an index into AgentPolicySectionState::examples(), and the test expects
        // the scenario at that index in the request.
        const auto row = [](const char* name, int example, const Json& answer, const char* outcome, const char* explanation) {
            QTest::newRow(name) << example << body(answer) << QString::fromUtf8(outcome) << QString::fromUtf8(explanation);
        };
        row("allowed", 0, decision("allowed", "Autonomy is Assisted, so the agent may answer on its own."),
            "Automatically allowed", "Autonomy is Assisted, so the agent may answer on its own.");
        row("blocked", 6, decision("blocked", "Automatic greetings are off, so the agent sends no greeting."), "Blocked",
            "Automatic greetings are off, so the agent sends no greeting.");
        row("requires approval", 2, decision("requires_approval", "Orders: human approval required."),
            "Human approval required", "Orders: human approval required.");
        row("clarify or escalate", 3, decision("clarify_or_escalate", "The agent asks the customer to clarify."),
            "Clarification or escalation", "The agent asks the customer to clarify.");
        row("paused", 4, decision("paused", "A person has taken over this conversation."), "Automatic AI messaging paused",
            "A person has taken over this conversation.");
        // An outcome the section has no text for reads as unavailable, but the service's
        // explanation is still shown next to it.
        row("an outcome outside the table", 5, decision("escalate_to_ca", "A chartered accountant decides."),
            "Decision unavailable", "A chartered accountant decides.");
        Json bare = decision("allowed", "");
        bare["decision"].erase("explanation");
        row("no explanation", 0, bare, "Automatically allowed", "The service gave no explanation for this decision.");
        // An answer with both flags right but no decision is still a valid simulation. It shows
        // the two fallback texts and is not reported as an error.
        Json none = decision("allowed", "");
        none.erase("decision");
        row("no decision", 0, none, "Decision unavailable", "The service gave no explanation for this decision.");
    }
    void eachOutcomeShowsItsText()
    {
        QFETCH(int, example);
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        QFETCH(QString, explanation);
        // The section is opened as a viewer, so each row also proves that a preview doesn't need
        // the right to edit.
        AgentPolicySection* section = showSection(policy(), false);
        QVERIFY(section && section->state().adopted());
        activate(child<Dropdown>(*section, QStringLiteral("agent-example")), example);
        m_routes->answer(kPreview, 200, answer);
        QTest::mouseClick(button(*section, "agent-preview"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*section, "agent-decision"), kPatienceMs);
        QCOMPARE(lastSent(kPreview)["scenario"],
                 Json(AgentPolicySectionState::examples()[std::size_t(example)].scenario));
        QCOMPARE(text(*section, "agent-decision-outcome"), outcome);
        QCOMPARE(text(*section, "agent-decision-explanation"), explanation);
        // The accessible name joins both texts, so a screen reader gets the outcome and its reason
        // together.
        QCOMPARE(child<QWidget>(*section, QStringLiteral("agent-decision"))->accessibleName(),
                 outcome + QStringLiteral(". ") + explanation);
        // Spaces in the row's name become hyphens, so "requires approval" is saved as
        // agent-preview-requires-approval.
        QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        saveShot(*child<QWidget>(*section, QStringLiteral("agent-decision"))->parentWidget(),
                 QStringLiteral("agent-preview-") + name);
        // Another example clears the decision.
        activate(child<Dropdown>(*section, QStringLiteral("agent-example")), (example + 1) % 7);
        // The example chosen above differs from the row's own in each case: 0 moves to 1, and 6
        // wraps round to 0 through (6 + 1) % 7. The check follows without a wait, so the decision
        // must go as soon as the choice changes.
        QVERIFY(!shown(*section, "agent-decision"));
    }

    void anAnswerThatIsNoSimulationShowsNoDecision_data()
    {
        // The first three rows each break one flag, and a missing simulation flag counts as false.
        // The list is valid JSON but no object, and must end in the same error.
        QTest::addColumn<QByteArray>("answer");
        Json live = decision("allowed", "Sent.");
        live["deliveryEnabled"] = true;
        Json real = decision("allowed", "Sent.");
        real["simulation"] = false;
        Json missing = decision("allowed", "Sent.");
        missing.erase("simulation");
        QTest::newRow("delivery enabled") << body(live);
        QTest::newRow("not a simulation") << body(real);
        QTest::newRow("no simulation flag") << body(missing);
        QTest::newRow("a list") << QByteArray("[]");
    }
    void anAnswerThatIsNoSimulationShowsNoDecision()
    {
        QFETCH(QByteArray, answer);
        AgentPolicySection* section = showSection(policy());
        QVERIFY(section && section->state().adopted());
        m_routes->answer(kPreview, 200, answer);
        QTest::mouseClick(button(*section, "agent-preview"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(section->state().error(), kPatienceMs);
        QCOMPARE(*section->state().error(), QStringLiteral("An invalid preview response was received."));
        QVERIFY(!shown(*section, "agent-decision"));
    }

    void aViewerPreviewsButCannotChangeOrSave()
    {
        // Both values differ from policy(), so the viewer's form and the pictures show a loaded
        // document that isn't the usual one.
        AgentPolicySection* section = showSection(policyWith(R"({"maxDiscountBps":750,"automaticGreetings":true})"), false);
        QVERIFY(section && section->state().adopted());
        QVERIFY(shown(*section, "agent-view-only"));
        QCOMPARE(text(*section, "agent-view-only"), QStringLiteral("View only. Your workspace owner can change these settings."));
        QVERIFY(!shown(*section, "agent-save"));
        QVERIFY(!shown(*section, "agent-discard"));
        QVERIFY(!field(*section, "agent-discount")->isEnabled());
        for (const char* name : {"agent-greetings", "agent-gst", "agent-takeover"})
            QVERIFY2(!child<QCheckBox>(*section, QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(!child<Dropdown>(*section, QStringLiteral("agent-personality-1"))->isEnabled());
        // The disabled controls can't be clicked, so the state is called directly: change,
        // setDiscountText and save must each do nothing for a viewer.
        section->state().change("humanTakeover", true);
        section->state().setDiscountText(QStringLiteral("50"));
        QVERIFY(!section->state().edited());
        section->state().save();
        deliverPosted();
        QCOMPARE(m_routes->sentTo(kPolicy).size(), 1);
        shoot(*section, QStringLiteral("agent-policy-teammate"));

        activate(child<Dropdown>(*section, QStringLiteral("agent-example")), 1);
        // The requested discount is an input of the preview and not part of the policy, so it
        // stays open to a viewer while the maximum above is disabled.
        QVERIFY(field(*section, "agent-requested-discount")->isEnabled());
        m_routes->answer(kPreview, 200, body(decision("allowed", "The requested 5% is within the maximum AI discount of 7.5%.")));
        QTest::mouseClick(button(*section, "agent-preview"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(text(*section, "agent-decision-outcome"), QStringLiteral("Automatically allowed"), kPatienceMs);
    }

    void theOwnersFormAtTwoWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 940;
        QTest::newRow("narrow") << 480;
    }
    void theOwnersFormAtTwoWidths()
    {
        QFETCH(int, width);
        AgentPolicySection* section = showSection(policyWith(R"({"maxDiscountBps":1250,"automaticGreetings":true})"), true, width);
        QVERIFY(section && section->state().adopted());
        QVERIFY(!shown(*section, "agent-view-only"));
        QVERIFY(shown(*section, "agent-save"));
        // An owner sees the save button from the start, but it stays disabled until something is
        // edited.
        QVERIFY(!button(*section, "agent-save")->isEnabled());
        // The width goes into the file name, as in agent-policy-owner-480, so the two rows don't
        // overwrite each other's picture.
        shoot(*section, QStringLiteral("agent-policy-owner-%1").arg(width));
    }

    void aFailedLoadOffersARetry()
    {
        m_routes->answer(kPolicy, 503, R"({"error":"The workspace service is busy. Try again in a moment."})");
        // The section is built by hand because showSection() always scripts status 200 for the
        // load. The saved callback is left empty, as this test never saves.
        auto* section = new AgentPolicySection(*m_api, true, {}, m_window.get());
        place(section, 820);
        QTRY_VERIFY_WITH_TIMEOUT(section->state().error(), kPatienceMs);
        // When the service refuses a load, its own message is shown. The fixed text about an
        // unreadable policy is kept for answers that arrive but can't be read.
        QCOMPARE(text(*section, "agent-error"), QStringLiteral("The workspace service is busy. Try again in a moment."));
        QVERIFY(shown(*section, "agent-retry"));
        QVERIFY(!shown(*section, "agent-loading"));
        shoot(*section, QStringLiteral("agent-policy-load-failed"));
    }
};

// Supplies main(), which creates the application object and runs the private slots as tests. The
// class is declared in a .cpp file, so the generated moc file has to be included at its end, or
// the Q_OBJECT parts would have no definitions.
QTEST_MAIN(TestAgentPolicy)
#include "test_agent_policy.moc"
