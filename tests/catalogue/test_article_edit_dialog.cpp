// The article edit dialog against a scripted service: exact edit and note bodies, the kept
// request identifier on a retry, the lock after a save, messages and errors in place, the
// permission gates, custom fields, and pictures of it filled, refused and saving.
#include "api/sales_api.h"
#include "catalogue/article_edit_dialog.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Opens the edit dialog on one fixed article, changes its editors, runs a save to its end and then
// compares the recorded requests and the messages shown. The fixture supplies the window, the API
// and the scripted routes; answers and permissions are set before the step that needs them. Item
// details and the private note are saved by separate requests: details go with the record's
// updatedAt, the note with its own revision number. Both carry a request identifier, whose reuse
// or renewal several tests follow.
constexpr auto kEdit = "/catalogue/items/a1/edit";
constexpr auto kNote = "/catalogue/items/a1/note";

// The tests lean on these values: 75000 paise shows as 750.00, and updatedAt and the note's
// revision 2 must come back in the requests. The record holds neither a pinned flag nor a
// deferSync value, so those boxes show their defaults.
Json article()
{
    return jsonLiteral(R"({'id':'a1','name':'Kurta Sets','sku':'KS-101','category':'Kurtas','sizes':'M,L,XL',
      'colors':'Red,Blue','packingQuantity':'12','setOf':'3','description':'Cotton kurta with dupatta',
      'pricePaise':75000,'minQty':2,'updatedAt':'2026-12-01T10:00:00Z','availabilityPolicy':'stock_only',
      'tallyBarcode':'8901','variantBarcodes':[{'code':'1'},{'code':'2'}],
      'customFields':{'gsm':180},'note':{'text':'Reorder in March','revision':2}})");
}

Json bodyOf(const ReceivedRequest& request) { return Json::parse(request.body.toStdString()); }


}  // namespace

class TestArticleEditDialog : public DialogFixture
{
    Q_OBJECT


    CatalogueEditDialog* open(Json record = article(), bool owner = true)
    {
        auto* dialog = new CatalogueEditDialog(*m_api, std::move(record), owner, m_window.get());
        // QDialog::open returns at once, where exec would hold the test here until the dialog
        // closed. The event turn after it lets the dialog appear before a test looks at it.
        dialog->open();
        QApplication::processEvents();
        return dialog;
    }

    // Grants exactly these permissions through the service's access record.
    void useAccess(const char* permissions)
    {
        // The answer is scripted first and then fetched, so that the API has read the new
        // permissions. Call this before open(), as the permissions decide which editors the dialog
        // has.
        m_routes->answer(QStringLiteral("/access"), 200, jsonBody(jsonLiteral(permissions)));
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
    }

    // Filters by route, so that requests for access or custom field definitions do not disturb the
    // counts and positions the tests rely on.
    QList<ReceivedRequest> sent(const char* route) const { return m_routes->sentTo(QString::fromLatin1(route)); }

private slots:
    void initTestCase() { applyKitTheme(); }

    void init()
    {
        openDialogWindow({1100, 900});
    }

    void cleanup()
    {
        closeDialogWindow();
    }

    void opensWithTheRecordAndSendsNothingUnchanged()
    {
        CatalogueEditDialog* dialog = open();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit · Kurta Sets"));
        QCOMPARE(dialog->fieldEditor("pricePaise")->text(), QStringLiteral("750.00"));
        QCOMPARE(dialog->noteEditor()->text(), QStringLiteral("Reorder in March"));
        // Nothing in the record says pinned or deferred, so these two checks hold the dialog to
        // starting with both boxes ticked.
        QVERIFY(dialog->pinnedBox()->isChecked());
        QVERIFY(dialog->deferBox()->isChecked());
        QVERIFY(dialog->policyChoice());
        QCOMPARE(dialog->policyChoice()->value(), QStringLiteral("Stock only (Discontinued / no fresh production)"));

        QTest::mouseClick(dialog->saveDetailsButton(), Qt::LeftButton);
        QVERIFY(spinUntil([dialog] { return !dialog->busy(); }));
        QCOMPARE(dialog->outcome()->messageLabel()->text(), QStringLiteral("No item values changed."));
        QVERIFY(dialog->outcome()->errorLabel()->isHidden());
        // Counts requests on every route, so merely opening the dialog must send nothing either.
        // No session cookie is set here; the custom field tests set one before they wait for
        // definitions.
        QCOMPARE(m_routes->server().count(), 0);
        QVERIFY(!dialog->changed());
    }

    // Without a tallyWrite part in the answer the dialog shows its own text; with one, it shows
    // the service's message word for word.
    void savesOnlyChangedFieldsThenLocks_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no tally write") << QByteArray("{'ok':true}") << "Item changes saved.";
        QTest::newRow("tally write message")
            << QByteArray("{'tallyWrite':{'status':'staged','message':'Staged for the next Sync Catalogue.'}}")
            << "Staged for the next Sync Catalogue.";
    }

    void savesOnlyChangedFieldsThenLocks()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        m_routes->answer(QString::fromLatin1(kEdit), 200, jsonBody(jsonLiteral(answer.constData())));
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        CatalogueEditDialog* dialog = open();
        // The outer spaces are trimmed before sending: the body below has "Kurta Set (3 pc)".
        dialog->fieldEditor("name")->setText(QStringLiteral("  Kurta Set (3 pc) "));
        // A thousands comma and a single decimal are accepted: 1,099.5 rupees become 1099.50 × 100
        // = 109950 paise.
        dialog->fieldEditor("pricePaise")->setText(QStringLiteral("1,099.5"));
        // Emptying this field does not put it into the request: the expected body below has no
        // packingQuantity. A cleared custom field behaves differently and goes as null.
        dialog->fieldEditor("packingQuantity")->setText(QString());
        dialog->deferBox()->setChecked(false);

        QVERIFY(settle(dialog->saveDetails()).ok());
        const QList<ReceivedRequest> edits = sent(kEdit);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0].method, QByteArray("PUT"));
        Json body = bodyOf(edits[0]);
        const std::string id = body["requestId"].get<std::string>();
        // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters.
        QCOMPARE(id.size(), size_t(36));
        // Comparing the whole text also catches extra keys and a changed key order. The real
        // identifier is put in place of ID; the replacement is case-sensitive, so the "Id" in
        // requestId stays as it is.
        QCOMPARE(QString::fromStdString(body.dump()),
                 QString::fromStdString(jsonLiteral(R"({'updatedAt':'2026-12-01T10:00:00Z','requestId':'ID',
                   'fields':{'name':'Kurta Set (3 pc)','pricePaise':109950},'deferSync':false})")
                                            .dump())
                     .replace(QStringLiteral("ID"), QString::fromStdString(id)));

        QCOMPARE(dialog->outcome()->messageLabel()->text(), message);
        QVERIFY(dialog->changed());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!dialog->saveDetailsButton()->isEnabled());
        QVERIFY(!dialog->fieldEditor("name")->isEnabled());
        QVERIFY(!dialog->deferBox()->isEnabled());
        // The lock covers the item details alone. The note goes by its own revision and can still
        // be saved.
        QVERIFY(dialog->noteEditor()->isEnabled());
        // A second detail save is not possible.
        QVERIFY(settle(dialog->saveDetails()).ok());
        // The second call ends normally but sends nothing, so the count stays at one.
        QCOMPARE(sent(kEdit).size(), 1);
        QSignalSpy finished(dialog, &QDialog::finished);
        QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // Once something was saved, Done closes the dialog as accepted.
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    }

    void failedSaveStaysOpenAndRetriesWithTheSameId()
    {
        m_routes->answer(QString::fromLatin1(kEdit), 409,
                         jsonBody(jsonLiteral("{'error':'This item changed elsewhere. Reopen it and try again.'}")));
        CatalogueEditDialog* dialog = open();
        dialog->fieldEditor("colors")->setText(QStringLiteral("Red,Blue,Green"));
        // ok() here means that the save ran to its end, not that the service agreed. A 409 is
        // handled inside the dialog and appears in its error label, which is why the checks that
        // follow read the label.
        QVERIFY(settle(dialog->saveDetails()).ok());
        QCOMPARE(dialog->outcome()->errorLabel()->text(),
                 QStringLiteral("This item changed elsewhere. Reopen it and try again."));
        QVERIFY(dialog->outcome()->errorLabel()->isVisible());
        QVERIFY(dialog->saveDetailsButton()->isEnabled());
        QCOMPARE(dialog->fieldEditor("colors")->text(), QStringLiteral("Red,Blue,Green"));
        saveShot(*dialog->card(), QStringLiteral("article-edit-error"));
        saveShot(*dialog->body(), QStringLiteral("article-edit-error-body"));

        QVERIFY(settle(dialog->saveDetails()).ok());
        dialog->fieldEditor("sizes")->setText(QStringLiteral("S,M"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        const QList<ReceivedRequest> edits = sent(kEdit);
        // The first two saves carry the same change, so the second is a retry and keeps the
        // identifier. The third adds new sizes, which makes it a different request with a new
        // identifier. All three still carry the updatedAt the dialog opened with, since none
        // succeeded.
        QCOMPARE(edits.size(), 3);
        QCOMPARE(bodyOf(edits[1])["requestId"], bodyOf(edits[0])["requestId"]);
        QVERIFY(bodyOf(edits[2])["requestId"] != bodyOf(edits[1])["requestId"]);
        QCOMPARE(bodyOf(edits[2])["updatedAt"], Json("2026-12-01T10:00:00Z"));
        QVERIFY(!dialog->changed());
    }

    void refusedRateStopsBeforeAnyRequest()
    {
        CatalogueEditDialog* dialog = open();
        // Three decimals cannot be expressed in whole paise, so the rate is refused before
        // anything is sent.
        dialog->fieldEditor("pricePaise")->setText(QStringLiteral("7.555"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QStringLiteral("Enter a positive amount with at most two decimals."));
        QCOMPARE(m_routes->server().count(), 0);
        // A new attempt clears the old error first.
        dialog->fieldEditor("pricePaise")->setText(QStringLiteral("750"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        QVERIFY(dialog->outcome()->errorLabel()->isHidden());
        // "750" and the original "750.00" are both 75000 paise. The comparison is by value, so a
        // different spelling of the same rate is no change.
        QCOMPARE(dialog->outcome()->messageLabel()->text(), QStringLiteral("No item values changed."));
    }

    void busyDisablesWorkAndClosing()
    {
        ScriptedAnswer held = ScriptedAnswer::json(200, "{}");
        // Holding the answer back keeps the save in flight for as long as the checks need, instead
        // of racing a quick reply.
        held.held = true;
        m_routes->server().queue(held);
        CatalogueEditDialog* dialog = open();
        dialog->fieldEditor("description")->setText(QStringLiteral("Cotton kurta, dupatta and pant"));
        // Starts the save without waiting for it. settle would wait for an answer that is released
        // only further down.
        auto outcome = track(dialog->saveDetails());
        QVERIFY(m_routes->server().waitForRequests(1));
        QVERIFY(spinUntil([dialog] { return dialog->busy(); }));
        QVERIFY(!dialog->doneButton()->isEnabled());
        QVERIFY(!dialog->saveNoteButton()->isEnabled());
        QVERIFY(!dialog->closeButton()->isEnabled());
        QVERIFY(dialog->outcome()->progress()->isVisible());
        // Escape in a QDialog also ends in reject(), so it must be ignored while a save is
        // running, just as the close button is disabled.
        dialog->reject();
        QVERIFY(dialog->isVisible());
        saveShot(*dialog->card(), QStringLiteral("article-edit-saving"));
        // Lets the first request have its answer. The progress display and the Done button are
        // checked only after the task has ended.
        m_routes->server().release(0);
        QVERIFY(spinUntil([&outcome] { return outcome->done; }));
        QVERIFY(dialog->outcome()->progress()->isHidden());
        QVERIFY(dialog->doneButton()->isEnabled());
    }

    void noteSavedOnItsOwn()
    {
        m_routes->answer(QString::fromLatin1(kNote), 200, jsonBody(jsonLiteral("{'note':{'revision':7}}")));
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        CatalogueEditDialog* dialog = open();
        // The outer spaces are meant to survive: unlike the item name, the note is sent exactly as
        // typed.
        dialog->noteEditor()->setText(QStringLiteral(" Only with the dupatta "));
        dialog->pinnedBox()->setChecked(false);
        QVERIFY(settle(dialog->saveNote()).ok());
        // Saving again without an edit still sends a request. The note has no counterpart to "No
        // item values changed."
        QVERIFY(settle(dialog->saveNote()).ok());
        const QList<ReceivedRequest> notes = sent(kNote);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].method, QByteArray("PUT"));
        Json first = bodyOf(notes[0]);
        QVERIFY(first["requestId"].is_string());
        // The identifier is random, so it is checked for its type and removed before the rest is
        // compared as text.
        first.erase("requestId");
        QCOMPARE(QString::fromStdString(first.dump()),
                 QStringLiteral("{\"revision\":2,\"text\":\" Only with the dupatta \",\"pinned\":false}"));
        // The first save sent revision 2 from the record; the answer gave 7, which the next save
        // has to build on.
        QCOMPARE(bodyOf(notes[1])["revision"], Json(7));
        // The second save is a new request, though its text is the same.
        QVERIFY(bodyOf(notes[1])["requestId"] != bodyOf(notes[0])["requestId"]);
        QCOMPARE(dialog->outcome()->messageLabel()->text(),
                 QStringLiteral("Private note saved. It is not included in customer sharing."));
        QVERIFY(dialog->changed());
        // A note save marks the dialog as changed but announces no workspace change, unlike a
        // detail save. It also leaves the detail save available.
        QCOMPARE(changes.count(), 0);
        QVERIFY(dialog->saveDetailsButton()->isEnabled());
    }

    // A save whose answer was lost is sent again with its first id, so the service can answer it
    // with the first answer rather than refuse the revision it already moved on.
    void noteRetryKeepsItsRequestId_data()
    {
        // Two ways for a save to fail: the connection closes without an answer, so the outcome is
        // unknown, or the service answers 500 with an error. Both have to keep the identifier for
        // the retry.
        QTest::addColumn<bool>("lost");
        QTest::newRow("answer lost") << true;
        QTest::newRow("service failed") << false;
    }

    void noteRetryKeepsItsRequestId()
    {
        QFETCH(bool, lost);
        if (lost) (*m_routes)[QString::fromLatin1(kNote)] = ScriptedAnswer::closed();
        else m_routes->answer(QString::fromLatin1(kNote), 500, jsonBody(jsonLiteral("{'error':'Try again.'}")));
        CatalogueEditDialog* dialog = open();
        dialog->noteEditor()->setText(QStringLiteral("Keep two boxes for Surat"));
        // Each save may go out more than once; every request of one save carries one id.
        QList<QList<Json>> ids;
        const auto save = [&] {
            // The count before the save marks where its requests begin, so those added from there
            // on belong to this attempt, however many there are.
            const qsizetype before = sent(kNote).size();
            QVERIFY(settle(dialog->saveNote()).ok());
            const QList<ReceivedRequest> notes = sent(kNote);
            QVERIFY(notes.size() > before);
            QList<Json> these;
            for (qsizetype i = before; i < notes.size(); ++i) these << bodyOf(notes[i])["requestId"];
            ids << these;
        };
        save();
        QVERIFY(!dialog->outcome()->errorLabel()->text().isEmpty());
        QVERIFY(!dialog->changed());
        save();
        dialog->noteEditor()->setText(QStringLiteral("Keep three boxes for Surat"));
        m_routes->answer(QString::fromLatin1(kNote), 200, jsonBody(jsonLiteral("{'note':{'revision':3}}")));
        save();
        QVERIFY(dialog->changed());
        save();
        // Four saves: the first fails, the second retries the same text, the third has new text
        // and succeeds, the fourth repeats that text after the success. So 1 and 2 share an
        // identifier, while 3 and 4 each get a new one.
        QCOMPARE(ids.size(), 4);
        const Json first = ids[0].first();
        QVERIFY(first.is_string());
        // The pattern is a random, version 4 UUID: the third group starts with 4 and the fourth
        // with 8, 9, a or b.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(qs(first.get<std::string>()))
                    .hasMatch());
        // Compares the attempt's identifiers with a list of equal length filled with its first
        // one, so they must all be the same.
        for (const QList<Json>& attempt : ids) QCOMPARE(attempt, QList<Json>(attempt.size(), attempt.first()));
        QCOMPARE(ids[1].first(), first);
        QVERIFY(ids[2].first() != first);
        QVERIFY(ids[3].first() != ids[2].first() && ids[3].first() != first);
        // The third save's answer moved the revision from 2 to 3, and the fourth save must already
        // use it.
        QCOMPARE(bodyOf(sent(kNote).last())["revision"], Json(3));
    }

    void permissionsShapeTheDialog()
    {
        useAccess("{'permissions':{'catalogue.edit':true,'catalogue.notes':false}}");
        m_routes->answer(QString::fromLatin1(kEdit), 200, "{}");
        // Opened as someone other than the owner, which takes away the availability policy; the
        // refused notes permission takes away the note editor and its button.
        CatalogueEditDialog* dialog = open(article(), false);
        QVERIFY(!dialog->policyChoice());
        QVERIFY(!dialog->noteEditor());
        QVERIFY(!dialog->saveNoteButton());
        // No rate right: the rate is hidden, and even a rate put into it is not sent.
        QVERIFY(dialog->fieldEditor("pricePaise")->isHidden());
        dialog->fieldEditor("pricePaise")->setText(QStringLiteral("5"));
        dialog->fieldEditor("minQty")->setText(QStringLiteral("4"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        // minQty was 2 and goes out as the number 4, not as text. The rate of 5 is missing,
        // although its hidden editor held it.
        QCOMPARE(QString::fromStdString(bodyOf(sent(kEdit).at(0))["fields"].dump()), QStringLiteral("{\"minQty\":4}"));

        CatalogueEditDialog* noteOnly = nullptr;
        useAccess("{'permissions':{'catalogue.notes':true}}");
        noteOnly = open(article(), false);
        // With the notes permission alone the detail editors are not built at all, rather than
        // hidden as the rate was above.
        QVERIFY(noteOnly->fieldEditors().empty());
        QVERIFY(!noteOnly->saveDetailsButton());
        QVERIFY(noteOnly->noteEditor());
    }

    void policyChangeAlone()
    {
        m_routes->answer(QString::fromLatin1(kEdit), 200, "{}");
        CatalogueEditDialog* dialog = open();
        dialog->policyChoice()->comboBox()->setCurrentIndex(2);
        // Setting the index from code does not emit activated, which QComboBox keeps for a choice
        // by the user, so the test emits it itself.
        dialog->policyChoice()->comboBox()->activated(2);
        QVERIFY(settle(dialog->saveDetails()).ok());
        QCOMPARE(QString::fromStdString(bodyOf(sent(kEdit).at(0))["fields"].dump()),
                 QStringLiteral("{\"availabilityPolicy\":\"ask_owner\"}"));
    }

    void customFieldsSentWholeOnceTouched()
    {
        m_api->setSessionCookie(QStringLiteral("nabru_session=t1"));
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200, jsonBody(jsonLiteral(R"({'customFields':[
            {'key':'gsm','label':'Fabric weight','target':'article','type':'number','helpText':'Grams per square metre'},
            {'key':'export','label':'Export quality','target':'article','type':'checkbox'}]})")));
        m_routes->answer(QString::fromLatin1(kEdit), 200, "{}");
        CatalogueEditDialog* dialog = open();
        // The definitions arrive after the dialog has opened, and the inputs do not exist until
        // then.
        QVERIFY(spinUntil([dialog] { return dialog->customFields()->loaded(); }));
        QCOMPARE(dialog->customFields()->definitions().size(), size_t(2));
        auto* gsm = dialog->customFields()->findChild<InputField*>();
        QVERIFY(gsm);
        gsm->setText(QStringLiteral("200"));
        // Ends on the value it started with. Having been touched is enough for the custom fields
        // to be sent, even though 180 equals the stored value; the untouched checkbox, which has
        // no stored value, stays out of the body.
        gsm->setText(QStringLiteral("180"));
        saveShot(*dialog->card(), QStringLiteral("article-edit-filled"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        QCOMPARE(QString::fromStdString(bodyOf(sent(kEdit).at(0))["fields"].dump()),
                 QStringLiteral("{\"customFields\":{\"gsm\":180}}"));
        // Rebuilt rows replace the old ones on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<InputField*> inputs = dialog->customFields()->findChildren<InputField*>();
        // Just one input is expected because the other definition is a checkbox. Rows still
        // waiting for deletion would be counted too.
        QCOMPARE(inputs.size(), 1);
        QVERIFY(!inputs.first()->isEnabled());
        QCOMPARE(inputs.first()->text(), QStringLiteral("180"));
    }

    void clearedCustomFieldGoesAsNull()
    {
        m_api->setSessionCookie(QStringLiteral("nabru_session=t1"));
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200, jsonBody(jsonLiteral(R"({'customFields':[
            {'key':'gsm','label':'Fabric weight','target':'article','type':'number'},
            {'key':'colourway','label':'Colourway','target':'article','type':'text'}]})")));
        m_routes->answer(QString::fromLatin1(kEdit), 200, "{}");
        Json record = article();
        record["customFields"] = jsonLiteral("{'gsm':180,'colourway':'Indigo'}");
        CatalogueEditDialog* dialog = open(record);
        QVERIFY(spinUntil([dialog] { return dialog->customFields()->loaded(); }));
        const QList<InputField*> inputs = dialog->customFields()->findChildren<InputField*>();
        QCOMPARE(inputs.size(), 2);
        // Picks the input by its text, so the test does not depend on the order of the rows. The
        // comparison below fails if neither holds the expected value.
        InputField* colourway = inputs[0]->text() == QLatin1String("Indigo") ? inputs[0] : inputs[1];
        QCOMPARE(colourway->text(), QStringLiteral("Indigo"));
        colourway->setText(QString());
        QVERIFY(settle(dialog->saveDetails()).ok());
        QCOMPARE(dialog->outcome()->messageLabel()->text(), QStringLiteral("Item changes saved."));
        // The custom fields go as a whole: the untouched gsm is sent along, and the cleared text
        // becomes null rather than an empty string.
        QCOMPARE(QString::fromStdString(bodyOf(sent(kEdit).at(0))["fields"].dump()),
                 QStringLiteral("{\"customFields\":{\"gsm\":180,\"colourway\":null}}"));
    }

    void barcodeEditorOfferedOnlyWhenPresent()
    {
        CatalogueEditDialog* without = open();
        QVERIFY(without->barcodeButton()->isHidden());
        delete without;

        articleBarcodeEditor() = [](QWidget*, SalesApi&, Json item) -> QCoro::Task<std::optional<Json>> {
            Json saved = Json::object();
            saved["updatedAt"] = "2026-12-02T09:00:00Z";
            saved["variantBarcodes"] = Json::array({item["sku"], "2", "3"});
            co_return saved;
        };
        m_routes->answer(QString::fromLatin1(kEdit), 200, "{}");
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        CatalogueEditDialog* dialog = open();
        QVERIFY(!dialog->barcodeButton()->isHidden());
        QVERIFY(settle(dialog->manageBarcodes()).ok());
        // Emptied again so that a dialog opened later does not find this editor. The task that
        // used it has already ended.
        articleBarcodeEditor() = {};
        QCOMPARE(dialog->outcome()->messageLabel()->text(), QStringLiteral("Barcodes updated cleanly (3 variant code(s))."));
        QVERIFY(dialog->changed());
        QCOMPARE(changes.count(), 1);
        // A barcode change does not lock the details, so a normal save can follow it.
        dialog->fieldEditor("name")->setText(QStringLiteral("Kurta Sets II"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        // The save uses the updatedAt returned by the barcode editor, 2 December, instead of the 1
        // December value the record was opened with.
        QCOMPARE(bodyOf(sent(kEdit).at(0))["updatedAt"], Json("2026-12-02T09:00:00Z"));
    }
};

QTEST_MAIN(TestArticleEditDialog)
#include "test_article_edit_dialog.moc"
