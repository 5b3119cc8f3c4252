// The customer editor as a real dialog over a scripted service: start values and modes, the exact
// save bodies (versions on edits, request ids kept across a retry), validation, the kept credit
// limit, the kept unknown source, the lost reason only with "Lost", extra phones, sharing for the
// owner, delete with its question, busy guards, failures that keep values, the hook and pictures.
#include "api/sales_api.h"
#include "customers/customer_dialogs_registration.h"
#include "customers/customer_profile.h"
#include "customers/lead_editor.h"
#include "customers/profile_value_chooser.h"
#include "kit/kit_date.h"
#include "kit/kit_forms.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_text.h"
#include "kit/motion.h"
#include "profile_chooser_lookup.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "test_customer_tools_support.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Passed to openDialogWindow as the session. With it the editor has a contact field, a delete
// button on stored customers and the sharing button, and it asks the service for the team.
constexpr auto kOwner = "{'role':'owner','permissions':{'crm.contact_person':true,'crm.delete':true,"
                        "'crm.categories':true}}";
// There is no 'crm.contact_person' here, so field("contact") answers null under this session, and
// being no owner it never asks for the team.
constexpr auto kStaffNoContact = "{'role':'sales','permissions':{'crm.edit':true}}";
// Each entry covers one case of the staff filter: an owner, an active member, one switched off,
// and one without an 'active' key, who counts as active. The switched-off member is not offered
// for sharing, but his name is still used when he created the customer.
constexpr auto kTeam = "{'users':[{'id':'u-own','name':'Owner','role':'owner','active':true},"
                       "{'id':'u-ravi','name':'Ravi','role':'sales','active':true},"
                       "{'id':'u-old','name':'Old hand','role':'sales','active':false},"
                       "{'id':'u-meena','name':'Meena','role':'manager'}]}";
// Sent as the error of the 409 answer and then compared with the failure line word for word. It is
// read back with fromLatin1, so it has to stay within Latin-1.
constexpr auto kStale = "This customer was changed by someone else since you opened it. Open it again to see the "
                        "changes, then repeat your edit.";

// The values are picked for their edge cases: a credit limit that is not a whole number of rupees,
// a source outside the usual list, a fax number with blanks around it, and a lost reason that goes
// with the stage "Lost". Changing any of them changes the bodies expected further down.
constexpr auto kStored = "{'id':'l-7','company':'Asha Textiles','contact':'Asha','phone':'98100 00001',"
                         "'city':'Surat','stage':'Lost','lostReason':'price','source':'Fax','language':'Hindi',"
                         "'valuePaise':1500000,'creditLimitPaise':123456,'creditDays':30,'followUp':'2027-01-09',"
                         "'businessType':'retailer','categoryIds':['c-1'],'preferredBrands':['Zari'],"
                         "'additionalPhones':['98100 00009'],'sharedWithUserIds':['u-ravi'],"
                         "'customFields':{'grade':'A'},'tallyGroup':'Sundry Debtors','tallyAliases':['Asha T','AT'],"
                         "'fax':' 0261-22 ','updatedAt':'2026-12-30T08:00:00.000Z'}";

// Comparisons on this text depend on key order too. The expected bodies are not alphabetical, so
// they also fix the order in which the editor writes its keys.
QString dumped(const Json& value)
{
    return QString::fromStdString(value.dump());
}

// Accepts only a random (version 4) UUID in lower case: the third group must begin with 4 and the
// fourth with 8, 9, a or b. Capital letters or braces around it fail.
bool isUuid(const std::string& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return form.match(QString::fromStdString(text)).hasMatch();
}

}  // namespace

// Each test first opens the window with a session, then scripts the service, then opens the
// editor, because the helpers below work on the fixture's routes, API and window. Special answers
// are set after scriptService(), which would otherwise overwrite them.
class TestLeadEditor : public DialogFixture
{
    Q_OBJECT

    void scriptService()
    {
        m_routes->answer(QStringLiteral("/customer-profile/options"), 200,
                         jsonBody(jsonLiteral("{'categories':{'c-1':'Menswear'},'groups':[{'name':'Zari'}],"
                                              "'cities':['Surat']}")));
        m_routes->answer(QStringLiteral("/team"), 200, jsonBody(jsonLiteral(kTeam)));
        m_routes->answer(QStringLiteral("/leads"), 200, "{\"id\":\"l-new\"}");
        // One answer serves both the PUT and the DELETE on this route, so the tests have to check
        // the request's method themselves.
        m_routes->answer(QStringLiteral("/leads/l-7"), 200, "{\"ok\":true}");
    }

    // No lead means a new customer, a lead means an edit, and a lead with draft set is created
    // even when it carries an id. The dialog is started with open(), which returns at once, so the
    // test can go on driving it while it is shown.
    LeadEditor* open(std::optional<Json> lead = std::nullopt, bool draft = false)
    {
        auto* editor = new LeadEditor(*m_api, std::move(lead), draft, m_window.get());
        editor->open();
        return editor;
    }

    // Callers wait for the request before taking first() or at() from this list, since neither may
    // be used on an empty one.
    [[nodiscard]] QList<ReceivedRequest> sent(const char* route) const
    {
        return m_routes->sentTo(QString::fromLatin1(route));
    }

    static Json bodyOf(const ReceivedRequest& request) { return Json::parse(request.body.toStdString()); }

    // Presses Save; the dialog's result once the request was answered, or the state when none was sent.
    bool pressSave(LeadEditor& editor, const char* route, int expected)
    {
        editor.saveButton()->click();
        // Both halves are needed: the count alone is reached while the answer is still under way,
        // and "not busy" alone also holds when nothing was sent. The expected number is the total
        // for the route, not the increase, so a second save in the same test passes 2. A refused
        // save uses up the whole patience and gives false.
        return spinUntil([&] { return m_routes->countOf(QString::fromLatin1(route)) == expected && !editor.state().busy(); },
                         kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // The setting lives in a shared instance, so setting it once before the first test covers
        // all of them.
        MotionSettings::instance().setReducedMotion(true);
    }

    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // no dialog is carried into the next.
    void cleanup() { closeDialogWindow(); }

    // A new customer: defaults, required fields checked on Save only, and the exact POST body with
    // a request id.
    void createsNewCustomer()
    {
        openDialogWindow({1400, 1000});
        scriptService();
        LeadEditor* editor = open();
        QSignalSpy finished(editor, &QDialog::finished);
        QCOMPARE(editor->windowTitle(), QStringLiteral("New opportunity"));
        // The amount starts filled in, which is why the empty save below complains about company
        // and contact but not about the value.
        QCOMPARE(editor->field("value")->text(), QStringLiteral("0.00"));
        QCOMPARE(editor->stageChoice()->value(), std::optional<QString>("New enquiry"));
        QCOMPARE(editor->sourceChoice()->value(), std::optional<QString>("WhatsApp"));
        QCOMPARE(editor->sourceChoice()->options(),
                 QStringList({"WhatsApp", "Referral", "Exhibition", "Website", "Phone", "Tally", "Other"}));
        QCOMPARE(editor->languageChoice()->value(), std::optional<QString>("English"));
        QCOMPARE(editor->followUpField()->value(), std::nullopt);
        // The draft tag and the delete button are not created at all where they do not apply, so
        // the pointers are null. The lost reason and the defaults panel do exist and are only
        // hidden.
        QVERIFY(!editor->draftTag());
        QVERIFY(!editor->deleteButton());
        QVERIFY(editor->defaultsPanel()->isHidden());
        QVERIFY(editor->field("lostReason")->isHidden());
        QCOMPARE(editor->profileFields()->businessType()->value(), std::optional<QString>("Not specified"));
        QVERIFY(!editor->sharingButton()->isVisible());  // not the owner: no team asked

        // Nothing typed: the messages stand under the required fields and nothing is sent.
        editor->saveButton()->click();
        // Lets queued events run first, so that a request started late would still be seen by the
        // count below.
        deliverPosted();
        QCOMPARE(editor->field("company")->errorText(), QStringLiteral("Please complete this field"));
        QCOMPARE(editor->field("contact")->errorText(), QStringLiteral("Please complete this field"));
        QCOMPARE(editor->field("value")->errorText(), QString());
        QCOMPARE(m_routes->countOf(QStringLiteral("/leads")), 0);
        QVERIFY(!editor->state().busy());

        // The texts are untidy on purpose. Blanks around company, phone and credit days are
        // dropped; "1,50,000" with Indian grouping is 150000 rupees and goes out as 15000000
        // paise; "2,500.50" goes out as 250050.
        editor->field("company")->setText(QStringLiteral("  Bindu Sarees "));
        editor->field("contact")->setText(QStringLiteral("Bindu"));
        editor->field("phone")->setText(QStringLiteral(" 98200 11111"));
        editor->field("value")->setText(QStringLiteral("1,50,000"));
        editor->field("creditDays")->setText(QStringLiteral(" 45 "));
        editor->field("creditLimit")->setText(QStringLiteral("2,500.50"));
        editor->followUpField()->setValue(QStringLiteral("2027-02-01"));
        chooseLabel(editor->languageChoice(), QStringLiteral("Hinglish"));
        // Also written straight into the state, so the date in the body does not depend on
        // setValue() reaching it.
        editor->state().followUp = QStringLiteral("2027-02-01");
        QVERIFY(pressSave(*editor, "/leads", 1));
        // The editor may stop being busy before it has closed, so the close is waited for
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        const ReceivedRequest request = sent("/leads").first();
        QCOMPARE(request.method, QByteArray("POST"));
        Json body = bodyOf(request);
        // The id differs on each run, so only its form is checked, and it is taken out before the
        // exact comparison.
        QVERIFY(isUuid(body.at("requestId").get<std::string>()));
        body.erase("requestId");
        // Empty text fields are sent as "" instead of being left out, and "Not specified" becomes
        // "unspecified". Neither lostReason nor sharedWithUserIds appears: the stage is not "Lost"
        // and this session is not the owner's.
        QCOMPARE(dumped(body),
                 QStringLiteral(R"({"company":"Bindu Sarees","contact":"Bindu","phone":"98200 11111","secondaryPhone":"",)"
                                R"("email":"","city":"","state":"","pincode":"","country":"","fax":"","interest":"",)"
                                R"("gstin":"","agentName":"","preferredTransport":"","paymentTerms":"",)"
                                R"("deliveryAddress":"","notes":"","additionalPhones":[],"creditDays":45,)"
                                R"("creditLimitPaise":250050,"categoryIds":[],"preferredBrands":[],)"
                                R"("businessType":"unspecified","valuePaise":15000000,"stage":"New enquiry",)"
                                R"("source":"WhatsApp","language":"Hinglish","followUp":"2027-02-01"})"));
    }

    // An edit: every stored value shown as stored (the exact credit limit, the unknown source as a
    // choice of its own), the PUT with the version as read, an untouched credit limit left out and
    // the lost reason gone once the stage left "Lost".
    void editsStoredCustomer()
    {
        openDialogWindow({1400, 1000}, kOwner);
        scriptService();
        LeadEditor* editor = open(jsonLiteral(kStored));
        QSignalSpy finished(editor, &QDialog::finished);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit opportunity"));
        // The stored 123456 paise show as 1234.56, without grouping and without rounding to whole
        // rupees; rounding would change the limit on a save that never touched it.
        QCOMPARE(editor->field("creditLimit")->text(), QStringLiteral("1234.56"));
        QCOMPARE(editor->field("creditDays")->text(), QStringLiteral("30"));
        QCOMPARE(editor->field("value")->text(), QStringLiteral("15000.00"));
        QCOMPARE(editor->sourceChoice()->value(), std::optional<QString>("Fax"));
        // A stored source outside the seven usual ones is added at the end. Without its own entry
        // the choice could not show it, and the save would replace it.
        QCOMPARE(editor->sourceChoice()->options().last(), QStringLiteral("Fax"));
        QCOMPARE(editor->languageChoice()->value(), std::optional<QString>("Hindi"));
        QCOMPARE(editor->followUpField()->value(), std::optional<QString>("2027-01-09"));
        QVERIFY(!editor->field("lostReason")->isHidden());
        QCOMPARE(editor->field("lostReason")->text(), QStringLiteral("price"));
        QVERIFY(editor->deleteButton());
        QCOMPARE(editor->tallyLine()->text(), QStringLiteral("Tally Party Group: Sundry Debtors  ·  Aliases: Asha T, AT"));
        QCOMPARE(editor->phoneChips().size(), 1);
        // The sharing button appears only some time after the editor opened, so it is waited for
        // here.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->sharingButton()->isHidden(), kPatienceMs);
        QCOMPARE(editor->sharingButton()->text(), QStringLiteral("Shared with 1 staff member(s)"));

        // Staff: not owners and not switched off.
        editor->sharingButton()->click();
        ProfileValueChooser* chooser = shownChooser(*editor);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Share private customer with staff"));
        // Of the four in the team, the owner and the switched-off member are left out; Meena has
        // no 'active' key and stays in. The order is that of the service's answer.
        QCOMPARE(chooser->values(), (ProfileValues{{"u-ravi", "Ravi"}, {"u-meena", "Meena"}}));
        // Ravi is already ticked from the stored customer, so one more tick makes two.
        chooser->tick(QStringLiteral("u-meena"), true);
        chooser->applyButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(editor->sharingButton()->text(), QStringLiteral("Shared with 2 staff member(s)"),
                                  kPatienceMs);

        editor->setDefaultsOpen(true);
        editor->field("phone")->setText(QStringLiteral("98100 00001"));
        // Runs of blanks inside a number are folded to one and the ends trimmed, so this is stored
        // and sent as "98100 00002".
        editor->extraPhoneField()->setText(QStringLiteral(" 98100   00002 "));
        editor->addNumberButton()->click();
        QCOMPARE(editor->extraPhoneField()->text(), QString());
        // In a button's text Qt shows "&&" as a single "&" and takes a lone one as a shortcut
        // mark, so the pairs are folded before comparing.
        QCOMPARE(editor->defaultsToggle()->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
                 QStringLiteral("Order Form Defaults (GSTIN, Transport, Agent & Terms)"));
        // Leaving "Lost" hides the reason and also keeps it out of the body below, although the
        // stored customer still has one.
        chooseLabel(editor->stageChoice(), QStringLiteral("Won"));
        QVERIFY(editor->field("lostReason")->isHidden());

        QVERIFY(pressSave(*editor, "/leads/l-7", 1));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
        const ReceivedRequest request = sent("/leads/l-7").first();
        QCOMPARE(request.method, QByteArray("PUT"));
        // Compared as raw bytes, so key order counts. There is no creditLimitPaise because the
        // limit was not changed, and no requestId because this is an edit. The fax number comes
        // back trimmed, new phones and staff follow the stored ones, customFields return as read,
        // and updatedAt carries the version that was read.
        QCOMPARE(QString::fromUtf8(request.body),
                 QStringLiteral(R"({"company":"Asha Textiles","contact":"Asha","phone":"98100 00001","secondaryPhone":"",)"
                                R"("email":"","city":"Surat","state":"","pincode":"","country":"","fax":"0261-22",)"
                                R"("interest":"","gstin":"","agentName":"","preferredTransport":"","paymentTerms":"",)"
                                R"("deliveryAddress":"","notes":"","additionalPhones":["98100 00009","98100 00002"],)"
                                R"("creditDays":30,"categoryIds":["c-1"],"preferredBrands":["Zari"],)"
                                R"("businessType":"retailer","valuePaise":1500000,"stage":"Won","source":"Fax",)"
                                R"("language":"Hindi","followUp":"2027-01-09","sharedWithUserIds":["u-ravi","u-meena"],)"
                                R"("customFields":{"grade":"A"},"updatedAt":"2026-12-30T08:00:00.000Z"})"));
    }

    // What the limit, days and value texts send, or the refusal that stops the save.
    void amountsAndDays_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");  // the three keys as sent; empty: nothing sent
        QTest::addColumn<QString>("refusal");  // the failure line, or the message under "Credit days"
        // The limit is typed again exactly as it was shown, and its key still stays out of the
        // body: what counts is the difference from the stored value, not whether the field was
        // written to.
        QTest::newRow("untouched") << "1234.56" << "30" << "15000.00"
                                   << R"({"creditDays":30,"valuePaise":1500000})" << "";
        // Blanks around the limit do not make it a change, and "15000" without decimals is the
        // same 1500000 paise as "15000.00".
        QTest::newRow("limit retyped as stored") << " 1234.56 " << "30" << "15000" << R"({"creditDays":30,"valuePaise":1500000})" << "";
        // "1,234.5" is 1234.50 rupees, so 123450 paise. Emptied credit days are sent as null,
        // while a value of 0 is sent as a real 0.
        QTest::newRow("limit changed") << "1,234.5" << "" << "0" << R"({"creditDays":null,"creditLimitPaise":123450,"valuePaise":0})" << "";
        // An emptied limit is sent as null. A missing key means "unchanged", so clearing the limit
        // has to be said outright.
        QTest::newRow("limit emptied") << "" << "7" << "1" << R"({"creditDays":7,"creditLimitPaise":null,"valuePaise":100})" << "";
        // Credit days must be digits only: a unit, a sign or a fraction is refused, never cut down
        // to the number in front. This message stands under the field, while the amount messages
        // below go to the failure line.
        QTest::newRow("days with a word") << "1234.56" << "30 days" << "1" << "" << "Enter the credit days as a whole number.";
        QTest::newRow("days negative") << "1234.56" << "-3" << "1" << "" << "Enter the credit days as a whole number.";
        QTest::newRow("days fraction") << "1234.56" << "2.5" << "1" << "" << "Enter the credit days as a whole number.";
        QTest::newRow("value negative") << "1234.56" << "30" << "-5" << "" << "Enter a positive amount with at most two decimals.";
        QTest::newRow("value three decimals") << "1234.56" << "30" << "12.345" << "" << "Enter a positive amount with at most two decimals.";
        QTest::newRow("limit bad") << "12a" << "30" << "1" << "" << "Enter a positive amount with at most two decimals.";
    }

    // With no staff chosen, the button says who sees the customer: the owner reading it and, when
    // someone else created it, that person by name; never a shortcut mark in place of a "&".
    void sharingNamesWhoSeesAPrivateCustomer_data()
    {
        QTest::addColumn<QString>("addedBy");      // empty: a new customer
        QTest::addColumn<QString>("addedByName");
        QTest::addColumn<QString>("shown");
        const QString owned = QStringLiteral("Visible to: you, the owner and creator (tap to share with staff)");
        QTest::newRow("new") << "" << "" << owned;
        // The marker "__owner__" and the id of a team member with the owner's role both count as
        // the owner, so both give the wording without a second name.
        QTest::newRow("the owner's") << "__owner__" << "" << owned;
        QTest::newRow("the owner by id") << "u-own" << "" << owned;
        QTest::newRow("a teammate's") << "u-ravi" << ""
                                      << "Visible to: you and Ravi, who created it (tap to share with staff)";
        // Old hand is switched off and cannot be chosen for sharing, yet his name is still found
        // in the team answer.
        QTest::newRow("a former teammate's") << "u-old" << ""
                                             << "Visible to: you and Old hand, who created it (tap to share with staff)";
        // This id is not in the team, so the name kept on the record is used. Its "&" also checks
        // that names are escaped before they become button text.
        QTest::newRow("named on the record") << "u-gone" << "Sunita & Co"
                                             << "Visible to: you and Sunita & Co, who created it (tap to share with staff)";
        // With neither a team entry nor a name on the record, the text falls back to "the staff
        // member".
        QTest::newRow("unknown") << "u-gone" << ""
                                 << "Visible to: you and the staff member, who created it (tap to share with staff)";
    }
    void sharingNamesWhoSeesAPrivateCustomer()
    {
        QFETCH(QString, addedBy);
        QFETCH(QString, addedByName);
        QFETCH(QString, shown);
        openDialogWindow({1400, 1000}, kOwner);
        scriptService();
        std::optional<Json> record;
        // Without a creator the record stays unset, and the editor opens for a new customer.
        if (!addedBy.isEmpty()) {
            // The stored customer is shared with Ravi, which would make the button show a count.
            // The list is emptied so that it names who sees the customer.
            record = jsonLiteral(kStored);
            (*record)["sharedWithUserIds"] = Json::array();
            (*record)["addedBy"] = us(addedBy);
            // Set only when the row has a name, so the "unknown" row has no such key at all, not
            // an empty one.
            if (!addedByName.isEmpty()) (*record)["addedByName"] = us(addedByName);
        }
        LeadEditor* editor = open(record);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->sharingButton()->isHidden(), kPatienceMs);
        const QString text = editor->sharingButton()->text();
        // Qt reads a lone "&" in a button's text as a shortcut. An empty mnemonic proves that each
        // one in the name was doubled.
        QVERIFY2(QKeySequence::mnemonic(text).isEmpty(), qPrintable(text));
        QCOMPARE(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), shown);
        // One row is enough for the pictures, taken at two widths to show how the long text fits.
        if (addedBy == QLatin1String("u-ravi")) {
            editor->bodyArea()->ensureWidgetVisible(editor->sharingButton());
            dialogShot(*editor, QStringLiteral("lead-editor-visible-to-1400"));
            m_window->resize(900, 1000);
            // Resizing the window reaches the scrolled content only after events have run, so the
            // picture waits until the content has really become narrower.
            QTRY_VERIFY(editor->bodyArea()->widget()->width() < 900);
            editor->bodyArea()->ensureWidgetVisible(editor->sharingButton());
            dialogShot(*editor, QStringLiteral("lead-editor-visible-to-900"));
        }
    }

    void amountsAndDays()
    {
        QFETCH(QString, limit);
        QFETCH(QString, days);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QFETCH(QString, refusal);
        openDialogWindow({1400, 1000}, kOwner);
        scriptService();
        LeadEditor* editor = open(jsonLiteral(kStored));
        editor->field("creditLimit")->setText(limit);
        editor->field("creditDays")->setText(days);
        editor->field("value")->setText(value);
        editor->saveButton()->click();
        // An empty expected text marks a row that must be refused. There is no request to wait for
        // then, so the queued events are run once and the count must still be 0.
        if (expected.isEmpty()) {
            deliverPosted();
            QCOMPARE(m_routes->countOf(QStringLiteral("/leads/l-7")), 0);
            // A refusal shows in one of two places: under "Credit days", or in the failure line
            // for the amounts. Whichever holds text is compared.
            const QString shown = editor->field("creditDays")->errorText().isEmpty() ? editor->failureLine()->text()
                                                                                      : editor->field("creditDays")->errorText();
            QCOMPARE(shown, refusal);
            // The credit days sit in the defaults panel, so it has to be open for the message to
            // be seen.
            if (!editor->field("creditDays")->errorText().isEmpty()) QVERIFY(!editor->defaultsPanel()->isHidden());
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->field("creditLimit")->text(), limit);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/leads/l-7")), 1, kPatienceMs);
        const Json body = bodyOf(sent("/leads/l-7").first());
        Json picked = Json::object();
        // Only keys present in the body are copied, which keeps a key left out apart from one sent
        // as null. The order of this list is the order in the expected texts.
        for (const char* key : {"creditDays", "creditLimitPaise", "valuePaise"})
            if (body.contains(key)) picked[key] = body.at(key);
        QCOMPARE(dumped(picked), expected);
        QCOMPARE(body.at("lostReason"), Json("price"));  // the stored stage is "Lost"
    }

    // A stale version is refused: the text stands at the foot in the danger colour, every value stays
    // and Save can be pressed again.
    void conflictKeepsValues()
    {
        openDialogWindow({800, 900}, kOwner);
        scriptService();
        // Has to come after scriptService(), which sets a successful answer for the same route.
        m_routes->answer(QStringLiteral("/leads/l-7"), 409, jsonBody(Json{{"error", kStale}}));
        LeadEditor* editor = open(jsonLiteral(kStored));
        editor->field("notes")->setText(QStringLiteral("Asked for new shades"));
        QVERIFY(pressSave(*editor, "/leads/l-7", 1));
        QTRY_COMPARE_WITH_TIMEOUT(editor->failureLine()->text(), QString::fromLatin1(kStale), kPatienceMs);
        QVERIFY(editor->failureLine()->isVisible());
        QCOMPARE(editor->failureLine()->palette().color(QPalette::WindowText), tone(Palette::danger));
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->field("notes")->text(), QStringLiteral("Asked for new shades"));
        QVERIFY(editor->saveButton()->isEnabled());
        // isVisible() is also true for a label scrolled out of sight. A visible region that is not
        // empty shows that the message can really be seen in this small window.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->failureLine()->visibleRegion().isEmpty(), kPatienceMs);
        dialogShot(*editor, QStringLiteral("lead-editor-conflict-800"));
    }

    // A create whose answer was lost is sent again with the same request id; after success a new
    // create would get a fresh one.
    void retryKeepsRequestId()
    {
        openDialogWindow({1400, 1000});
        scriptService();
        (*m_routes)[QStringLiteral("/leads")] = ScriptedAnswer::closed();
        LeadEditor* editor = open();
        QSignalSpy finished(editor, &QDialog::finished);
        // Only company and contact are filled in, which is enough for a new customer to pass the
        // checks and be sent.
        editor->field("company")->setText(QStringLiteral("Chand Fabrics"));
        editor->field("contact")->setText(QStringLiteral("Chand"));
        QVERIFY(pressSave(*editor, "/leads", 1));
        QTRY_VERIFY_WITH_TIMEOUT(editor->failureLine()->isVisible(), kPatienceMs);
        QCOMPARE(finished.count(), 0);
        const std::string first = bodyOf(sent("/leads").first()).at("requestId").get<std::string>();
        // The id stays in the editor's state after the failure, and the next save takes it from
        // there. With a fresh id the service could not tell the retry from a second customer.
        QCOMPARE(editor->state().pendingRequestId(), QString::fromStdString(first));

        m_routes->answer(QStringLiteral("/leads"), 200, "{\"id\":\"l-9\"}");
        // 2 is the total on this route: the lost attempt and the retry.
        QVERIFY(pressSave(*editor, "/leads", 2));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
        QCOMPARE(bodyOf(sent("/leads").at(1)).at("requestId").get<std::string>(), first);
    }

    // While the save runs: "Saving…" disabled, chips and delete locked, Escape and the close button
    // do nothing; an outside click never closes the editor.
    void busyGuards()
    {
        openDialogWindow({1400, 1000}, kOwner);
        scriptService();
        // The answer is held back until it is released further down, which keeps the editor busy
        // for as long as the checks need.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{}");
        held.held = true;
        (*m_routes)[QStringLiteral("/leads/l-7")] = held;
        LeadEditor* editor = open(jsonLiteral(kStored));
        QSignalSpy finished(editor, &QDialog::finished);
        clickOutside(editor);  // never, whatever was typed
        deliverPosted();
        QCOMPARE(finished.count(), 0);
        editor->field("notes")->setText(QStringLiteral("typed"));
        // Escape is tried after typing and before saving, so here it is the typed text that keeps
        // the editor open, not a running save.
        pressEscape(editor);  // typed text is kept
        clickOutside(editor);
        deliverPosted();
        QCOMPARE(finished.count(), 0);
        editor->saveButton()->click();
        QVERIFY(m_routes->server().waitForRequests(m_routes->server().count()));
        QTRY_VERIFY_WITH_TIMEOUT(editor->state().busy(), kPatienceMs);
        QCOMPARE(editor->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(!editor->saveButton()->isEnabled());
        QVERIFY(!editor->deleteButton()->isEnabled());
        QVERIFY(!editor->phoneChips().first()->isEnabled());
        // The text fields stay usable during the save; only the actions are locked.
        QVERIFY(editor->field("notes")->isEnabled());
        // click() on a disabled button does nothing, so the number must still be in the list.
        editor->phoneChips().first()->click();
        QCOMPARE(editor->state().additionalPhones.size(), 1);
        pressEscape(editor);
        editor->closeButton()->click();
        // Called directly as well, because the guard has to hold for every way of closing, not
        // just for the key and the button.
        editor->reject();
        deliverPosted();
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/leads/l-7")), 1, kPatienceMs);
        // release() takes a position among all requests the server received, and the editor also
        // asked for the options and the team. The save is therefore looked up by its route.
        int index = -1;
        for (int i = 0; i < m_routes->server().count(); ++i)
            if (ScriptedRoutes::routeOf(m_routes->server().requests().at(i)) == QLatin1String("/leads/l-7")) index = i;
        m_routes->server().release(index);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    }

    // Extra phones: blanks folded, the primary, the secondary and repeats not added; the input
    // empties whenever it held text.
    void extraPhones()
    {
        openDialogWindow({1400, 1000});
        scriptService();
        LeadEditor* editor = open();
        editor->field("phone")->setText(QStringLiteral("98100 00001"));
        editor->field("secondaryPhone")->setText(QStringLiteral("98100 00003 "));
        // In turn: a new number with extra blanks, the primary, the secondary (whose field ends in
        // a blank), a repeat of the first, blanks only, and a number with a tab inside. Only the
        // first and the last are added, as "98100 00002" and "0261 222".
        const QStringList typed = {"  98100  00002 ", "98100 00001", "98100 00003", "98100 00002", "   ", "0261\t222"};
        for (const QString& phone : typed) {
            editor->extraPhoneField()->setText(phone);
            QTest::keyClick(editor->extraPhoneField()->lineEdit(), Qt::Key_Return);
            // The input is cleared even when the number was not added. Only a text of nothing but
            // blanks is left standing.
            QCOMPARE(editor->extraPhoneField()->text(), phone.trimmed().isEmpty() ? phone : QString());
        }
        QCOMPARE(editor->state().additionalPhones, QStringList({"98100 00002", "0261 222"}));
        QCOMPARE(editor->phoneChips().size(), 2);
        // Clicking a chip removes its number; the one added later stays.
        editor->phoneChips().first()->click();
        QTRY_COMPARE_WITH_TIMEOUT(editor->state().additionalPhones, QStringList({"0261 222"}), kPatienceMs);
        QCOMPARE(editor->phoneChips().size(), 1);
        dialogShot(*editor, QStringLiteral("lead-editor-new-1400-phones"));
    }

    // Modes and gates: a draft with an id is created and shows its tag; without the contact right
    // there is no contact field or key; an existing customer without a contact may stay without.
    void modesAndGates()
    {
        openDialogWindow({1400, 1000}, kStaffNoContact);
        scriptService();
        // The id is there to show that it is ignored: the draft must go to "/leads" as a POST, and
        // nothing may reach "/leads/l-7".
        LeadEditor* draft = open(jsonLiteral("{'id':'l-7','company':'From chat','contact':'Meera','valuePaise':500,"
                                             "'source':'WhatsApp'}"), true);
        QCOMPARE(draft->windowTitle(), QStringLiteral("New opportunity"));
        QVERIFY(draft->draftTag());
        QCOMPARE(draft->draftTag()->text(), QStringLiteral("Enquiry draft · review before saving"));
        QVERIFY(!draft->deleteButton());
        QVERIFY(!draft->field("contact"));
        QVERIFY(pressSave(*draft, "/leads", 1));
        QTRY_VERIFY_WITH_TIMEOUT(!draft->isVisible(), kPatienceMs);
        const Json body = bodyOf(sent("/leads").first());
        QVERIFY(!body.contains("contact"));
        QVERIFY(!body.contains("id"));
        // This session may not share, so the key is left out altogether. An empty list would
        // instead read as "shared with nobody".
        QVERIFY(!body.contains("sharedWithUserIds"));
        QVERIFY(!body.contains("customFields"));
        QCOMPARE(m_routes->countOf(QStringLiteral("/leads/l-7")), 0);
        QCOMPARE(m_routes->countOf(QStringLiteral("/team")), 0);
        // Deleted by hand before the window is closed: the window is its parent and would delete
        // it too, leaving a pointer that must not be deleted again.
        delete draft;

        closeDialogWindow();
        openDialogWindow({1400, 1000}, kOwner);
        scriptService();
        // A new customer needs a contact, but this stored one never had any, so an edit is let
        // through without it.
        LeadEditor* bare = open(jsonLiteral("{'id':'l-7','company':'No contact yet','updatedAt':'v1'}"));
        QVERIFY(bare->field("contact"));
        QVERIFY(pressSave(*bare, "/leads/l-7", 1));
        QTRY_VERIFY_WITH_TIMEOUT(!bare->isVisible(), kPatienceMs);
        // The version is not a date here and still comes back unchanged: it is passed on as plain
        // text, not parsed.
        QCOMPARE(bodyOf(sent("/leads/l-7").first()).at("updatedAt"), Json("v1"));
        delete bare;
    }

    // Delete asks first; "Cancel" sends nothing, "Delete" sends DELETE and closes with true.
    void deletesAfterQuestion()
    {
        openDialogWindow({1400, 1000}, kOwner);
        scriptService();
        // There is no company, so a save would be refused. Deleting does not run those checks.
        LeadEditor* editor = open(jsonLiteral("{'id':'l-7','stage':'Won','updatedAt':'v1'}"));
        QSignalSpy finished(editor, &QDialog::finished);
        // The same question is answered twice, first with "Cancel". One request and one close at
        // the end then prove that the first round did nothing.
        for (const char* button : {"lead-delete-cancel", "lead-delete-confirm-button"}) {
            editor->deleteButton()->click();
            DialogFrame* question = nullptr;
            QVERIFY(spinUntil([&] {
                question = editor->findChild<DialogFrame*>(QStringLiteral("lead-delete-confirm"));
                return question && question->isVisible();
            }, kPatienceMs));
            QCOMPARE(question->windowTitle(), QStringLiteral("Delete customer?"));
            bool asked = false;
            // The question is looked for in all labels of the dialog, so it may move within the
            // layout but its wording is fixed.
            for (QLabel* label : question->findChildren<QLabel*>())
                asked |= label->text() == QLatin1String("Permanently delete this customer and all conversation history?");
            QVERIFY(asked);
            question->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            // Waits until the question is gone from the editor, not just hidden. Otherwise the
            // second round could find the old one by its name.
            QTRY_VERIFY_WITH_TIMEOUT(!editor->findChild<DialogFrame*>(QStringLiteral("lead-delete-confirm")), kPatienceMs);
            deliverPosted();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
        QCOMPARE(sent("/leads/l-7").size(), 1);
        QCOMPARE(sent("/leads/l-7").first().method, QByteArray("DELETE"));
    }

    // The editor new and with a stored customer, extra phones and the defaults open, wide and narrow.
    void editorShot_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 800;
    }

    void editorShot()
    {
        QFETCH(int, width);
        openDialogWindow({width, 1000}, kOwner);
        scriptService();
        LeadEditor* fresh = open();
        dialogShot(*fresh, QStringLiteral("lead-editor-new-%1").arg(width));
        // Removed so that the first editor does not show in the pictures of the second.
        delete fresh;
        LeadEditor* editor = open(jsonLiteral(kStored));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->sharingButton()->isHidden(), kPatienceMs);
        editor->extraPhoneField()->setText(QStringLiteral("0261 2233445"));
        editor->addExtraPhone();
        editor->setDefaultsOpen(true);
        dialogShot(*editor, QStringLiteral("lead-editor-edit-%1-top").arg(width));
        QScrollBar* bar = editor->bodyArea()->verticalScrollBar();
        // The scroll range is known only once the layout has run; until then the maximum is 0 and
        // setting a position would have no effect.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, kPatienceMs);
        // The toggle's place is measured within the scrolled content, so this brings it to the top
        // of the view, or as near as the scroll range allows.
        bar->setValue(editor->defaultsToggle()->mapTo(editor->bodyArea()->widget(), QPoint()).y());
        dialogShot(*editor, QStringLiteral("lead-editor-edit-%1-defaults").arg(width));
        bar->setValue(bar->maximum());
        dialogShot(*editor, QStringLiteral("lead-editor-edit-%1-end").arg(width));
    }

    // The shell's hook opens the editor over the window and answers its result.
    void hookOpensEditor()
    {
        openDialogWindow({1400, 1000});
        scriptService();
        // Registration fills the hooks, so it comes before the two checks and before the hook is
        // called.
        registerLeadDialogs();
        QVERIFY(leadEditorOffered());
        QVERIFY(conversationOffered());
        // The hook's task ends only when the dialog closes. It is tracked instead of waited for,
        // so the test can go on and press the close button.
        auto outcome = track(sectionDialogs().leadEditor(m_window.get(), *m_api, std::nullopt, false));
        LeadEditor* editor = nullptr;
        QVERIFY(spinUntil([&] {
            editor = m_window->findChild<LeadEditor*>();
            return editor && editor->isVisible();
        }, kPatienceMs));
        editor->closeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kPatienceMs);
        // Closing without saving gives a definite false, not an empty result.
        QCOMPARE(outcome->value, std::optional<bool>(false));
        // Nobody here holds the editor the hook made, so it must remove itself from the window
        // after closing.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<LeadEditor*>(), kPatienceMs);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end, after the class.
QTEST_MAIN(TestLeadEditor)
#include "test_lead_editor.moc"
