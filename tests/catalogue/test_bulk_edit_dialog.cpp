/*
 * Drives the bulk edit dialog through its own widgets and checks both the request it sends and
 * what it then shows. Apart from one test, the work is done on the fixture's window against
 * scripted routes. The access rights are given before the dialog opens, because they decide which
 * rows exist, and an answer is scripted before apply is clicked. Rows are then ticked and filled,
 * and the last request body is compared with the expected one. Answers arrive through the event
 * loop, so the tests spin until the dialog has settled before they look. The remaining test signs
 * in to the demo service and reads the changed articles back.
 */
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/bulk_edit_dialog.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_forms.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The five rights decide separate parts of the dialog: the Tally tick, the audience row, the
// policy row, the archive row, and the rate and tax rows together. A test that ticks one of these
// rows needs its right here, since tick() gives null for a row that is not offered.
constexpr auto kAllRights = "{'role':'sales','permissions':{'tally.write':true,'catalogue.classify':true,"
                            "'catalogue.availability_policy':true,'catalogue.archive':true,'catalogue.rates':true}}";
// Grants none of the rights the optional rows ask for, yet the Unit row is still there and can be
// saved.
constexpr auto kNoRights = "{'role':'sales','permissions':{'catalogue.view':true}}";
// Holds one right alone, which shows that the policy row does not hang on any of the other rights.
constexpr auto kPolicyOnly = "{'role':'sales','permissions':{'catalogue.availability_policy':true}}";

// The ids are out of order on purpose of the body check: a2, a1, a3 must be sent just so. The
// second category ends in a blank, so the three articles share a start value only if the dialog
// trims before it compares. Price and unit are the same in all three, which gives the rate field
// 450.00 and the unit choice Dozen.
BulkEditInput selection()
{
    BulkEditInput input;
    input.articles = {jsonLiteral("{'id':'a2','category':'Shirts','pricePaise':45000,'unit':'dozen'}"),
                      jsonLiteral("{'id':'a1','category':'Shirts ','pricePaise':45000,'unit':'dozen'}"),
                      jsonLiteral("{'id':'a3','category':'Shirts','pricePaise':45000,'unit':'dozen'}")};
    // Five names give five chips, and the second one, Kurtas, is the chip clicked in
    // appliesTickedAttributes.
    input.categories = {QStringLiteral("Shirts"), QStringLiteral("Kurtas"), QStringLiteral("Denim"),
                        QStringLiteral("Sarees"), QStringLiteral("Kidswear")};
    // The "all" entry is not a value an article can be given: the dialog's choice lists only the
    // other three.
    input.audiences = {{"all", "All audiences"}, {"men", "Men"}, {"women", "Women"}, {"unclassified", "Unclassified"}};
    return input;
}

// Accepts a row that is itself the field as well as one that contains it. The row must not be
// null, because the search for a child is called on it; an attribute without a row has to be ruled
// out before.
InputField* fieldIn(QWidget* row)
{
    return qobject_cast<InputField*>(row) ? qobject_cast<InputField*>(row) : row->findChild<InputField*>();
}

// The tick box sits directly in its row, so its parent is the row. A row that is not offered has
// no tick, and null is handed on to the caller.
QWidget* rowOf(CatalogueBulkEditDialog& dialog, BulkAttribute attribute)
{
    QCheckBox* tick = dialog.tick(attribute);
    return tick ? tick->parentWidget() : nullptr;
}

// Clicks rather than sets the tick, so the dialog's own handling runs and enables the field before
// the text goes in. A click toggles: calling this twice for one attribute would untick it again.
// The attribute must be offered under the rights in use.
void tickAndType(CatalogueBulkEditDialog& dialog, BulkAttribute attribute, const QString& text)
{
    dialog.tick(attribute)->click();
    InputField* field = fieldIn(rowOf(dialog, attribute));
    field->setText(text);
}

// Picks an entry by its visible label, the way a user would. A label that is not in the list fails
// the test here, but QVERIFY returns from this helper only, so the calling test runs on with the
// failure recorded.
void choose(Dropdown* choice, const QString& label)
{
    const int index = choice->options().indexOf(label);
    QVERIFY(index >= 0);
    choice->comboBox()->setCurrentIndex(index);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand for code that listens to it.
    emit choice->comboBox()->activated(index);
}

// Pictures after the layouts asked for have run.
void shot(QWidget& dialog, const QString& name)
{
    deliverPosted();
    saveShot(dialog, name);
}

// Gives null both for a row that is not offered and for a row without a dropdown.
Dropdown* choiceIn(CatalogueBulkEditDialog& dialog, BulkAttribute attribute)
{
    QWidget* row = rowOf(dialog, attribute);
    return row ? row->findChild<Dropdown*>() : nullptr;
}

}  // namespace

// Relies on the fixture for the window, the API object and the scripted routes. QtTest runs
// cleanup after each test and each data row, also when a check has failed halfway, so no window is
// carried over into the next one.
class TestBulkEditDialog : public DialogFixture
{
    Q_OBJECT

    // The change waits for release(1): request 0 was the access check.
    void holdBulkEdit()
    {
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"updated\":3}");
        // With the answer held, the dialog stays busy for as long as the test needs to look at it.
        held.held = true;
        (*m_routes)[QStringLiteral("/catalogue/items/bulk-edit")] = held;
    }

    // QDialog::open returns at once instead of running a loop of its own, so the test can go on
    // clicking. The window is the parent, but the tests delete the dialog themselves at their end.
    CatalogueBulkEditDialog* open(BulkEditInput input = selection())
    {
        auto* dialog = new CatalogueBulkEditDialog(*m_api, std::move(input), m_window.get());
        dialog->open();
        return dialog;
    }

    // Reads whichever request came last, so it is meaningful only once the bulk edit has arrived
    // and nothing else has followed it.
    [[nodiscard]] Json lastBody() { return Json::parse(m_routes->server().last().body.toStdString()); }

private slots:
    void initTestCase() { applyKitTheme(); }

    void cleanup() { closeDialogWindow(); }

    // The whole path: start values, ticks, a held answer while busy, the exact body, the close.
    void appliesTickedAttributes()
    {
        openDialogWindow({1100, 860}, kAllRights);
        holdBulkEdit();
        // Both spies have to exist before apply is clicked; a signal emitted earlier would not be
        // counted.
        QSignalSpy changed(m_api.get(), &SalesApi::workspaceChanges);
        CatalogueBulkEditDialog* dialog = open();
        QSignalSpy finished(dialog, &QDialog::finished);
        shot(*dialog, QStringLiteral("bulk-edit-empty"));

        QCOMPARE(dialog->windowTitle(), QStringLiteral("Bulk edit 3 articles"));
        QCOMPARE(dialog->applyButton()->text(), QStringLiteral("Apply to 3 items"));
        InputField* category = fieldIn(rowOf(*dialog, BulkAttribute::Category));
        // The stored values are "Shirts", "Shirts " and "Shirts", which count as one shared value
        // after trimming.
        QCOMPARE(category->text(), QStringLiteral("Shirts"));
        QVERIFY(!category->isEnabled());  // unticked rows cannot be used
        // The shared 45000 paise are shown as rupees with two decimals: 45000 / 100 = 450.00.
        QCOMPARE(fieldIn(rowOf(*dialog, BulkAttribute::Rate))->text(), QStringLiteral("450.00"));

        // Category chips appear with the tick and write their name.
        auto* chips = dialog->findChild<QWidget*>(QStringLiteral("bulk-edit-category-chips"));
        QVERIFY(chips->isHidden());
        dialog->tick(BulkAttribute::Category)->click();
        QVERIFY(category->isEnabled());
        QVERIFY(!chips->isHidden());
        const auto chipButtons = chips->findChildren<QPushButton*>();
        QCOMPARE(chipButtons.size(), 5);
        chipButtons.at(1)->click();
        QCOMPARE(category->text(), QStringLiteral("Kurtas"));

        // Changing the rate mode empties the field and relabels it.
        dialog->tick(BulkAttribute::Rate)->click();
        choose(choiceIn(*dialog, BulkAttribute::Rate), QStringLiteral("Adjust by % (+/-)"));
        InputField* rate = fieldIn(rowOf(*dialog, BulkAttribute::Rate));
        QCOMPARE(rate->label(), QStringLiteral("Change (%)"));
        QCOMPARE(rate->text(), QString());
        rate->setText(QStringLiteral("+10"));

        // A lone blank is a valid entry for this attribute: it is trimmed to empty text and sent
        // as 'setOf':'' to clear the value.
        tickAndType(*dialog, BulkAttribute::SetOf, QStringLiteral(" "));
        dialog->tick(BulkAttribute::Audience)->click();
        choose(choiceIn(*dialog, BulkAttribute::Audience), QStringLiteral("Women"));
        dialog->tick(BulkAttribute::Archived)->click();
        choose(choiceIn(*dialog, BulkAttribute::Archived), QStringLiteral("Move to Archive"));
        // The tick starts on, so this click turns it off, and the body below must carry deferSync
        // false.
        dialog->tallyTick()->click();
        shot(*dialog, QStringLiteral("bulk-edit-filled"));

        dialog->applyButton()->click();
        // Two requests in all: the access check and the bulk edit. The second must have arrived
        // before its body can be read, while its answer is still held.
        QVERIFY(m_routes->server().waitForRequests(2));
        QCOMPARE(dialog->applyButton()->text(), QStringLiteral("Applying…"));
        QVERIFY(!dialog->applyButton()->isEnabled());
        QVERIFY(!dialog->cancelButton()->isEnabled());
        QVERIFY(!dialog->tick(BulkAttribute::Fabric)->isEnabled());
        QVERIFY(!category->isEnabled());
        dialog->reject();  // Escape and the close button wait for the answer
        QVERIFY(dialog->isVisible());
        shot(*dialog, QStringLiteral("bulk-edit-applying"));

        const ReceivedRequest& request = m_routes->server().last();
        QCOMPARE(request.method, QByteArray("PUT"));
        Json body = lastBody();
        const QString id = qs(body.at("requestId").get<std::string>());
        // The id is random, so only its form can be checked: a version 4 UUID has a 4 at the start
        // of the third group and 8, 9, a or b at the start of the fourth. It is then taken out so
        // that the rest can be compared exactly.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(id).hasMatch());
        body.erase("requestId");
        // Only ticked rows appear. The typed "+10" in percent mode becomes the number 10.0 under
        // priceAdjustPercent, and no pricePaise is sent beside it. Category carries the name
        // written by the chip, not the start value.
        QCOMPARE(qs(body.dump()),
                 qs(jsonLiteral("{'ids':['a2','a1','a3'],'fields':{'category':'Kurtas','setOf':'',"
                                "'priceAdjustPercent':10.0,'audience':'women','archived':true},'deferSync':false}")
                        .dump()));

        // Requests are counted from 0, so 1 is the bulk edit that has been waiting.
        m_routes->server().release(1);
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        // One save must announce one change, and not one for each of the three articles.
        QCOMPARE(changed.count(), 1);
        delete dialog;
    }

    // A refusal leaves everything in place; the retry carries the same request id.
    void failureKeepsValues()
    {
        // The 409 carries its own message, and the dialog has to show that text as it stands.
        openDialogWindow({1100, 860}, kAllRights);
        m_routes->answer(QStringLiteral("/catalogue/items/bulk-edit"), 409, jsonBody(jsonLiteral("{'error':'Articles changed meanwhile.'}")));
        QSignalSpy changed(m_api.get(), &SalesApi::workspaceChanges);
        CatalogueBulkEditDialog* dialog = open();
        tickAndType(*dialog, BulkAttribute::Colors, QStringLiteral("Red, Navy"));
        dialog->applyButton()->click();
        // A refusal does not close the dialog, so there is no finished signal to wait for; the end
        // of the busy state is the only sign that the answer has been dealt with.
        QVERIFY(spinUntil([&] { return !dialog->state().busy(); }, kPatienceMs));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("Articles changed meanwhile."));
        QVERIFY(!dialog->errorLine()->isHidden());
        QVERIFY(dialog->tick(BulkAttribute::Colors)->isChecked());
        QCOMPARE(fieldIn(rowOf(*dialog, BulkAttribute::Colors))->text(), QStringLiteral("Red, Navy"));
        QVERIFY(dialog->applyButton()->isEnabled());
        QCOMPARE(changed.count(), 0);
        shot(*dialog, QStringLiteral("bulk-edit-error"));

        const std::string first = lastBody().at("requestId");
        dialog->applyButton()->click();
        QVERIFY(dialog->errorLine()->isHidden());  // cleared while the new attempt runs
        QVERIFY(spinUntil([&] { return !dialog->state().busy(); }, kPatienceMs));
        // Nothing was edited between the two attempts, so the id must be the same and the service
        // can tell a repeat from a second edit.
        QCOMPARE(lastBody().at("requestId").get<std::string>(), first);
        delete dialog;
    }

    void validationSendsNothing_data()
    {
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");

        // The -1 stands for no attribute at all, so the test goes straight to apply.
        QTest::newRow("nothing ticked") << -1 << QString() << QStringLiteral("Tick at least one attribute to update.");
        // The archive row is ticked but its dropdown is left without a choice. That counts as
        // nothing to send, which is why the message is the same as with no tick.
        QTest::newRow("archive without choice") << int(BulkAttribute::Archived) << QString()
                                                << QStringLiteral("Tick at least one attribute to update.");
        QTest::newRow("blank category") << int(BulkAttribute::Category) << QStringLiteral("  ")
                                        << QStringLiteral("Enter a group/category or uncheck Category.");
        // Zero is a readable amount but not a permitted rate; 0.01 would be the lowest accepted.
        QTest::newRow("zero rate") << int(BulkAttribute::Rate) << QStringLiteral("0")
                                   << QStringLiteral("Enter a positive rate above ₹0.01.");
    }

    void validationSendsNothing()
    {
        QFETCH(int, attribute);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        openDialogWindow({1100, 860}, kAllRights);
        CatalogueBulkEditDialog* dialog = open();
        // The archive row holds a dropdown and no text field, so it is only ticked; tickAndType
        // would find no field to write to.
        if (attribute == int(BulkAttribute::Archived)) dialog->tick(BulkAttribute::Archived)->click();
        else if (attribute >= 0) tickAndType(*dialog, BulkAttribute(attribute), typed);
        dialog->applyButton()->click();
        QCOMPARE(dialog->errorLine()->text(), message);
        // Refused before anything is sent: nothing is under way.
        QVERIFY(!dialog->state().busy());
        // Runs what the click may have posted, so that a request started late would show up in the
        // two checks that follow.
        deliverPosted();
        QVERIFY(!dialog->state().busy());
        QCOMPARE(m_routes->countOf(QStringLiteral("/catalogue/items/bulk-edit")), 0);
        delete dialog;
    }

    // Rows offered by right: the Tally tick, visibility, availability policy, archive state.
    void rowsFollowRights_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("rights");
        QTest::addColumn<bool>("policy");

        QTest::newRow("all rights") << QString::fromLatin1(kAllRights) << true << true;
        QTest::newRow("no rights") << QString::fromLatin1(kNoRights) << false << false;
        QTest::newRow("policy only") << QString::fromLatin1(kPolicyOnly) << false << true;
    }

    void rowsFollowRights()
    {
        QFETCH(QString, access);
        QFETCH(bool, rights);
        QFETCH(bool, policy);
        // Keeps the bytes alive in a named variable, since constData only points into them and a
        // temporary would be gone after its statement.
        const QByteArray accessText = access.toUtf8();
        openDialogWindow({1100, 860}, accessText.constData());
        m_routes->answer(QStringLiteral("/catalogue/items/bulk-edit"), 200, "{}");
        CatalogueBulkEditDialog* dialog = open();
        QCOMPARE(dialog->tallyTick() != nullptr, rights);
        QCOMPARE(dialog->tick(BulkAttribute::Audience) != nullptr, rights);
        QCOMPARE(dialog->tick(BulkAttribute::Archived) != nullptr, rights);
        QCOMPARE(dialog->tick(BulkAttribute::AvailabilityPolicy) != nullptr, policy);
        // Rates and tax only with the rate right.
        QCOMPARE(dialog->tick(BulkAttribute::Rate) != nullptr, rights);
        QCOMPARE(dialog->tick(BulkAttribute::Tax) != nullptr, rights);
        // The choice keeps the order of the input and leaves out "All audiences".
        if (rights) QCOMPARE(choiceIn(*dialog, BulkAttribute::Audience)->options(),
                             QStringList({"Men", "Women", "Unclassified"}));

        dialog->tick(BulkAttribute::Unit)->click();
        // The three articles share the unit dozen, so the row starts with it and can be applied
        // without choosing anything.
        QCOMPARE(choiceIn(*dialog, BulkAttribute::Unit)->value().value_or(QString()), QStringLiteral("Dozen"));
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        // Without the Tally tick the change is still staged for sync.
        QCOMPARE(qs(lastBody().at("fields").dump()), QStringLiteral("{\"unit\":\"dozen\"}"));
        // In the first data row the Tally tick is there and left on; in the other two it is
        // missing. The flag must be true in both cases.
        QCOMPARE(lastBody().at("deferSync").get<bool>(), true);
        delete dialog;
    }

    // The dialog goes away before the answer: a success still tells the workspace it changed.
    void closedBeforeAnswer()
    {
        openDialogWindow({1100, 860}, kAllRights);
        holdBulkEdit();
        QSignalSpy changed(m_api.get(), &SalesApi::workspaceChanges);
        CatalogueBulkEditDialog* dialog = open();
        dialog->tick(BulkAttribute::Unit)->click();
        dialog->applyButton()->click();
        QVERIFY(m_routes->server().waitForRequests(2));
        // Deleted while the request is still under way. The spy watches the API object, which
        // outlives the dialog, so the signal can still be counted after the answer is released.
        delete dialog;
        m_routes->server().release(1);
        QVERIFY(spinUntil([&] { return changed.count() == 1; }, kPatienceMs));
    }

    // Custom fields go through the customisation block: only ticked keys, null when left empty.
    void customFieldsByTick()
    {
        openDialogWindow({1100, 860}, kAllRights);
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200,
                        jsonBody(jsonLiteral("{'customFields':[{'key':'season','label':'Season','target':'article'},"
                                             "{'key':'lining','label':'Lining','target':'article','sortOrder':200},"
                                             "{'key':'tier','label':'Tier','target':'customer'}]}")));
        // The field definitions must be in the API object before the dialog opens, so the load is
        // waited for here.
        QVERIFY(settle(m_api->loadQuarnRuntime()).ok());
        m_routes->answer(QStringLiteral("/catalogue/items/bulk-edit"), 200, "{}");
        CatalogueBulkEditDialog* dialog = open();
        QuarnCustomFieldsEditor* block = dialog->customFields();
        QVERIFY(spinUntil([&] { return block->loaded(); }, kPatienceMs));
        // Of the three definitions, "tier" is for customers and must be left out.
        QCOMPARE(int(block->definitions().size()), 2);

        // Looks the tick up by name on each call rather than keeping a pointer, so the checks hold
        // even if the block builds its widgets anew after a click.
        const auto tickOf = [&](const char* key) {
            return block->findChild<QCheckBox*>(QStringLiteral("tick:") + QString::fromLatin1(key));
        };
        QVERIFY(tickOf("season"));
        tickOf("season")->click();
        QVERIFY(spinUntil([&] { return tickOf("season") && tickOf("season")->isChecked(); }, kPatienceMs));
        InputField* season = nullptr;
        // The field counts only once it is enabled, which comes with the tick; until then the loop
        // keeps searching.
        QVERIFY(spinUntil([&] {
            for (InputField* field : block->findChildren<InputField*>())
                if (field->label() == QLatin1String("Season") && field->isEnabled()) season = field;
            return season != nullptr;
        }, kPatienceMs));
        season->setText(QStringLiteral("Winter"));
        QCOMPARE(qs(dialog->state().customValues().dump()), QStringLiteral("{\"season\":\"Winter\"}"));
        tickOf("lining")->click();
        QVERIFY(spinUntil([&] { return tickOf("lining") && tickOf("lining")->isChecked(); }, kPatienceMs));
        deliverPosted();
        dialog->bodyArea()->verticalScrollBar()->setValue(dialog->bodyArea()->verticalScrollBar()->maximum());
        shot(*dialog, QStringLiteral("bulk-edit-custom-fields"));
        // The typed "Winter" must not reach the body once its tick is off. "lining" was ticked and
        // never filled, so it goes out as null.
        tickOf("season")->click();  // edited, then unticked: not sent
        QVERIFY(spinUntil([&] { return tickOf("season") && !tickOf("season")->isChecked(); }, kPatienceMs));

        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        QCOMPARE(qs(lastBody().at("fields").dump()), QStringLiteral("{\"customFields\":{\"lining\":null}}"));
        delete dialog;
    }

    // Against the real stand-in: the service reads the body as sent and changes every selected article.
    void standInAppliesChange()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        SalesApi& api = demo.api();
        const auto listed = settle(api.call(QStringLiteral("/catalogue/items?paged=true")));
        QVERIFY(listed.ok());
        const std::vector<Json> items = records(*listed.value, "items");
        QVERIFY(items.size() >= 2);
        // Takes the categories and audiences from the shared input but puts in two articles the
        // service really has, since the ids must be known to it.
        BulkEditInput input = selection();
        input.articles = {items.at(0), items.at(1)};

        QWidget window;
        window.resize(1000, 800);
        window.show();
        auto* dialog = new CatalogueBulkEditDialog(api, input, &window);
        dialog->open();
        QSignalSpy finished(dialog, &QDialog::finished);
        tickAndType(*dialog, BulkAttribute::Category, QStringLiteral("Festive Kurtas"));
        tickAndType(*dialog, BulkAttribute::Rate, QStringLiteral("1234.50"));
        tickAndType(*dialog, BulkAttribute::MinQty, QStringLiteral("7"));
        dialog->applyButton()->click();
        // Waits for either outcome, so that a refusal ends the wait early and the next check
        // prints the service's message instead of a bare timeout.
        QVERIFY(spinUntil([&] { return finished.count() == 1 || !dialog->state().busy(); }, kPatienceMs));
        QCOMPARE(dialog->errorLine()->text(), QString());
        QCOMPARE(finished.count(), 1);

        const auto after = settle(api.call(QStringLiteral("/catalogue/items?paged=true&q=Festive")));
        QVERIFY(after.ok());
        int changed = 0;
        for (const Json& item : records(*after.value, "items")) {
            // The search may also return articles that were not selected; those say nothing about
            // this edit.
            if (item.at("id") != items.at(0).at("id") && item.at("id") != items.at(1).at("id")) continue;
            QCOMPARE(item.value("category", std::string()), std::string("Festive Kurtas"));
            // 1234.50 rupees are 123450 paise. The next check compares the dumped text 7, which a
            // string value would give as "7" in quotes.
            QCOMPARE(item.value("pricePaise", qint64(0)), qint64(123450));
            QCOMPARE(item.value("minQty", Json()).dump(), std::string("7"));
            ++changed;
        }
        // Makes sure the loop really met both articles; an empty search result would otherwise
        // pass unnoticed.
        QCOMPARE(changed, 2);
        delete dialog;
    }

    // The opener's call: true after a save, false after "Cancel".
    void showReportsResult()
    {
        openDialogWindow({1100, 860}, kAllRights);
        m_routes->answer(QStringLiteral("/catalogue/items/bulk-edit"), 200, "{}");
        auto cancelled = track(showCatalogueBulkEdit(*m_api, selection(), m_window.get()));
        auto* dialog = m_window->findChild<CatalogueBulkEditDialog*>();
        QVERIFY(dialog);
        // QPointer turns null when the dialog is destroyed, which is how the second half knows
        // that the first dialog is gone.
        const QPointer<CatalogueBulkEditDialog> first(dialog);
        dialog->cancelButton()->click();
        QVERIFY(spinUntil([&] { return cancelled->done; }, kPatienceMs));
        QCOMPARE(cancelled->value, std::optional<bool>(false));

        auto saved = track(showCatalogueBulkEdit(*m_api, selection(), m_window.get()));
        // Without waiting for the first dialog to go, findChild could return that one and the
        // clicks would land on the wrong dialog.
        QVERIFY(spinUntil([&] { return !first && m_window->findChild<CatalogueBulkEditDialog*>() != nullptr; }, kPatienceMs));
        dialog = m_window->findChild<CatalogueBulkEditDialog*>();
        // A tick with no text is enough for a save here, because fabric may be sent empty.
        dialog->tick(BulkAttribute::Fabric)->click();
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return saved->done; }, kPatienceMs));
        QCOMPARE(saved->value, std::optional<bool>(true));
    }
};

// The dialog needs widgets, so this main sets up a full QApplication. The moc include has to
// follow because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestBulkEditDialog)
#include "test_bulk_edit_dialog.moc"
