// The article detail panel: its texts for a record, what it offers by the user's rights, and its
// writes against the real stand-in service (classification read back, archive, stopping a Tally
// update) and against a scripted one (request bodies, kept request ids, answers after closing).
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "catalogue/article_edit_model.h"
#include "catalogue/article_photo_tile.h"
#include "catalogue/bulk_edit_model.h"
#include "catalogue/catalogue_detail.h"
#include "catalogue/stock_count_dialog.h"
#include "catalogue/stock_status.h"
#include "customisation/custom_fields_editor.h"
#include "photos_barcodes/barcode_matrix_dialog.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "kit/kit.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Used in barcodesButton only, together with the staff password below: the teammate's service is
// started with both, and the teammate then signs in with the staff one, so the two uses must stay
// equal.
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// The map that the panels and the text helpers are given. The key 'all' is for filtering and is
// not a choice for an article, so these eight entries make seven choices; adding an entry here
// changes the count that photoCaptionsAndExtraPhotoText expects.
Json audienceLabels()
{
    return jsonLiteral("{'all':'All audiences','men':'Men','women':'Women','children':'Children','unisex':'Unisex',"
                       "'unclassified':'Unclassified','plus-size':'Plus Size','teens':'Teens'}");
}

QStringList texts(const std::vector<QLabel*>& labels)
{
    QStringList out;
    for (const QLabel* label : labels) out << label->text();
    return out;
}

// isVisibleTo asks whether the widget would be seen if `in` were shown, so the answer does not
// hang on the panel itself being on screen. A null widget counts as not shown, so a negated call
// passes for a missing widget as well as for a hidden one.
bool shown(const QWidget* widget, const QWidget* in) { return widget && widget->isVisibleTo(in); }

// Chooses the option with this label, as a click in the list does.
void choose(Dropdown* choice, const QString& label)
{
    // findText gives -1 for an unknown label. The check then returns from this helper only, so the
    // calling test is marked failed but still runs on without a choice.
    const int index = choice->comboBox()->findText(label);
    QVERIFY2(index >= 0, qPrintable(label));
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is emitted
    // by hand to reach whatever listens for a real click.
    emit choice->comboBox()->activated(index);
}

// Waits for the stop question, a descendant of the panel found by its object name. The lookup is
// repeated on each turn of the event loop because the dialog appears some time after the click.
// With no such dialog by the end of the wait the result is null, which callers must check.
QPointer<DialogFrame> openQuestion(QWidget* over)
{
    QPointer<DialogFrame> question;
    spinUntil([&] {
        question = over->findChild<DialogFrame*>(QStringLiteral("stop-update-question"));
        return question && question->isVisible();
    }, kPatienceMs);
    return question;
}

}  // namespace

// The tests share one signed-in demo, one service and one window, and what a test writes stays on
// the service for those after it. Tests therefore take their articles through freshArticle, or use
// a made-up record with a client of their own.
class TestCatalogueDetail : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    // Declared after m_home and so destroyed before it: the data folder outlives the demo even if
    // cleanupTestCase did not get to run its resets.
    std::unique_ptr<SignedInDemo> m_demo;
    // Points into m_demo and does not own anything; it is valid only between the sign-in and the
    // reset of m_demo.
    SalesApi* m_owner = nullptr;  // the demo's client: signed in, access map loaded
    // Parent of the panels and of the edit dialog opened directly. It owns whatever a failed test
    // leaves open, and its size decides how much room a panel has.
    std::unique_ptr<QWidget> m_window;

    // The query is appended as it stands, so it must bring its own question mark, as in
    // "?archived=archived". A failed call gives an empty list, which looks the same to the caller
    // as a service without articles. Without a query, archived articles are left out.
    std::vector<Json> articles(const char* query = "")
    {
        const auto listed = settle(m_owner->call(QStringLiteral("/catalogue/items") + QString::fromLatin1(query)));
        return listed.ok() ? records(*listed.value, "items") : std::vector<Json>();
    }

    // Asks the service anew on each call, so the answer is what was stored and not what a panel
    // remembers. An article that is not in the list gives a null Json; archiveClosesThePanel uses
    // that to prove that the article has left the active list.
    Json article(const Json& id, const char* query = "")
    {
        for (const Json& item : articles(query))
            if (item.value("id", Json()) == id) return item;
        return Json();
    }

    // An active article that no other test of this file writes to.
    Json freshArticle(const std::function<bool(const Json&)>& fits = {})
    {
        for (const Json& item : articles()) {
            const QString id = qs(jsonText(item["id"]));
            // An article that does not fit is skipped without being marked, so a later test with
            // another condition can still get it. An empty `fits` accepts the first unused
            // article.
            if (m_used.contains(id) || (fits && !fits(item))) continue;
            m_used << id;
            return item;
        }
        // Null when nothing fits. Tests with a narrow condition check is_object() first, so that a
        // lack of demo data fails there and not somewhere inside the panel.
        return Json();
    }

    // open() returns at once, unlike exec(), so the test can go on working with the panel. The
    // panel deletes itself some time after it is closed, which is why callers keep the result in a
    // QPointer and wait for it to become null. The client must outlive the panel.
    CatalogueDetail* open(SalesApi& api, Json item, bool isOwner = true)
    {
        auto* panel = new CatalogueDetail(api, std::move(item), isOwner, audienceLabels(), m_window.get());
        panel->open();
        return panel;
    }

    // Ids, as text, that freshArticle has handed out. The set is never cleared, because writes of
    // earlier tests are not undone.
    QSet<QString> m_used;

private slots:
    void initTestCase()
    {
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>();
        // A failed check in initTestCase makes Qt Test skip the tests, so none of them has to cope
        // with a missing client.
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_owner = &m_demo->api();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 1000);
        m_window->show();
    }

    void cleanupTestCase()
    {
        // The window goes first because it takes any leftover panels with it, and those hold a
        // reference to the client that lives inside m_demo.
        m_window.reset();
        m_owner = nullptr;
        m_demo.reset();
    }

    void fieldAndBarcodeLines_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("barcode");
        const QString none = QStringLiteral("—");
        // The nine lines of an empty record, in the order detailFieldLines must keep. Rows below
        // change single lines by position: index 0 is the article code and index 3 is "Set of".
        const auto noFields = [&none] {
            QStringList lines;
            for (const char* label : {"Article code", "Group", "Pieces per box", "Set of", "Description", "Sizes",
                                      "Colours", "Selling unit", "Minimum quantity"})
                lines << QString::fromLatin1(label) + QStringLiteral(": ") + none;
            return lines;
        };
        // Both barcodes are present, and only the article's own one appears. The variants add
        // their number, here 2, and not their codes.
        QTest::newRow("every field, lists joined")
            << "{'sku':'KS-101','category':'Kurtas','packingQuantity':12,'setOf':3,'description':'Cotton kurta',"
               "'sizes':['M','L','XL'],'colors':['Red','Blue'],'unit':'piece','minQty':2,'barcode':'8901',"
               "'tallyBarcode':'T-1','variantBarcodes':[{'code':'1'},{'code':'2'}]}"
            << QStringList{QStringLiteral("Article code: KS-101"),        QStringLiteral("Group: Kurtas"),
                           QStringLiteral("Pieces per box: 12"), QStringLiteral("Set of: 3"),
                           QStringLiteral("Description: Cotton kurta"), QStringLiteral("Sizes: M, L, XL"),
                           QStringLiteral("Colours: Red, Blue"),   QStringLiteral("Selling unit: piece"),
                           QStringLiteral("Minimum quantity: 2")}
            << QStringLiteral("Barcode: 8901 · 2 variant barcode(s)");
        QTest::newRow("nothing held") << "{}" << noFields() << QStringLiteral("Barcode: —");
        QStringList blanks = noFields();
        blanks[0] = QStringLiteral("Article code: S-9");
        // Zero is a value and is shown as 0, while empty text and an empty list count as not held
        // and give the dash.
        blanks[3] = QStringLiteral("Set of: 0");
        // The barcode falls back from `barcode` to `tallyBarcode` to `sku`, and to a dash when all
        // are blank. Here the first two are empty, so S-9 is shown, and the empty variant list
        // adds no suffix.
        QTest::newRow("blank and empty values, no barcode but the sku")
            << "{'sku':'S-9','description':'','sizes':[],'colors':'','setOf':0,'barcode':'','tallyBarcode':'',"
               "'variantBarcodes':[]}"
            << blanks << QStringLiteral("Barcode: S-9");
        QStringList tallyOnly = noFields();
        tallyOnly[0] = QStringLiteral("Article code: S-7");
        QTest::newRow("no barcode: the Tally barcode")
            << "{'sku':'S-7','tallyBarcode':'TB-77','variantBarcodes':[{'code':'a'}]}" << tallyOnly
            << QStringLiteral("Barcode: TB-77 · 1 variant barcode(s)");
        QTest::newRow("an empty barcode gives way to the Tally barcode")
            << "{'barcode':'','tallyBarcode':'TB-5'}" << noFields() << QStringLiteral("Barcode: TB-5");
    }

    void fieldAndBarcodeLines()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, fields);
        QFETCH(QString, barcode);
        // The byte array from toUtf8() is a temporary that lives until the end of this statement,
        // so the pointer is good for the call but must not be kept in a variable.
        const Json item = jsonLiteral(record.toUtf8().constData());
        QCOMPARE(detailFieldLines(item), fields);
        QCOMPARE(detailBarcodeLine(item), barcode);
    }

    void rateNoteAndTallyLines()
    {
        // 123450 paise are 1234.50 rupees. The expected amount is built with money() itself, so
        // this checks how the line is put together and not how amounts are formatted.
        QCOMPARE(detailRateLine(jsonLiteral("{'pricePaise':123450}")),
                 QStringLiteral("Rate: ") + money(qint64(123450)) + QStringLiteral(" · GST not included"));
        // A missing price and a null one both read "Not set"; neither may turn into a rate of
        // zero.
        QCOMPARE(detailRateLine(Json::object()), QStringLiteral("Rate: Not set · GST not included"));
        QCOMPARE(detailRateLine(jsonLiteral("{'pricePaise':null}")), QStringLiteral("Rate: Not set · GST not included"));

        QCOMPARE(detailNoteLine(jsonLiteral("{'note':{'text':'Keep two boxes','pinned':true}}")),
                 std::optional<QString>(QStringLiteral("PINNED NOTE · Keep two boxes")));
        QCOMPARE(detailNoteLine(jsonLiteral("{'note':{'text':'Keep two boxes','pinned':false}}")),
                 std::optional<QString>(QStringLiteral("NOTE · Keep two boxes")));
        // Text decides whether there is a note: a pinned note with empty text gives no line at
        // all.
        QCOMPARE(detailNoteLine(jsonLiteral("{'note':{'text':'','pinned':true}}")), std::nullopt);
        QCOMPARE(detailNoteLine(Json::object()), std::nullopt);

        // A finished write keeps its line, so the outcome stays readable, but it is no longer
        // pending and there is nothing left to stop.
        for (const char* status : {"synced", "cancelled"}) {
            Json item = Json::object();
            item["tallyWrite"] = Json{{"status", status}};
            QCOMPARE(detailTallyWriteLine(item), std::optional<QString>(QStringLiteral("Tally write: ") + QLatin1String(status)));
            QVERIFY(!tallyUpdatePending(item));
        }
        // A failed write still counts as pending, just like one that waits, so it can still be
        // stopped. The status is the failure message because the loop would otherwise not tell
        // which one broke.
        for (const char* status : {"staged", "queued", "failed"}) {
            Json item = Json::object();
            item["tallyWrite"] = Json{{"status", status}};
            QVERIFY2(tallyUpdatePending(item), status);
        }
        // A null `tallyWrite` and a missing one must both be harmless: the first gives no line,
        // the second is not pending.
        QCOMPARE(detailTallyWriteLine(jsonLiteral("{'tallyWrite':null}")), std::nullopt);
        QVERIFY(!tallyUpdatePending(Json::object()));
    }

    void suggestionLine_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("line");  // empty: none
        QTest::newRow("known audience") << "{'suggestedAudience':'women'}"
                                        << "Suggested from name/group: Women. Review before saving.";
        QTest::newRow("added audience") << "{'suggestedAudience':'plus-size'}"
                                        << "Suggested from name/group: Plus Size. Review before saving.";
        // A key that the label map does not know is shown raw, so a suggestion made with a retired
        // audience does not vanish from the panel.
        QTest::newRow("unknown key shown as it is") << "{'suggestedAudience':'retired'}"
                                                    << "Suggested from name/group: retired. Review before saving.";
        QTest::newRow("unclassified") << "{'suggestedAudience':'unclassified'}" << "";
        QTest::newRow("none") << "{'suggestedAudience':null}" << "";
        QTest::newRow("missing") << "{}" << "";
    }

    void suggestionLine()
    {
        QFETCH(QString, record);
        QFETCH(QString, line);
        const auto suggestion = detailSuggestionLine(jsonLiteral(record.toUtf8().constData()), audienceLabels());
        // value_or turns "no suggestion" into an empty string, which alone could not be told from
        // a suggestion with empty text. The next check settles that: where no line is expected,
        // the optional itself must be empty.
        QCOMPARE(suggestion.value_or(QString()), line);
        QCOMPARE(suggestion.has_value(), !line.isEmpty());
    }

    void photoCaptionsAndExtraPhotoText()
    {
        // The four entries cover the order of choice: a trimmed label, then "Primary" for the
        // marked photo, then the position counted from 1. The second entry has a label of two
        // spaces and index 1, so it becomes "Photo 2"; the last has no label at all and index 3,
        // so "Photo 4".
        const Json entries = jsonLiteral("[{'id':'primary','label':'','primary':true},{'id':'p2','label':'  '},"
                                         "{'id':'p3','label':' Back view ','primary':false},{'id':'p4'}]");
        QCOMPARE(detailPhotoCaption(entries[0], 0), QStringLiteral("Primary"));
        QCOMPARE(detailPhotoCaption(entries[1], 1), QStringLiteral("Photo 2"));
        QCOMPARE(detailPhotoCaption(entries[2], 2), QStringLiteral("Back view"));
        QCOMPARE(detailPhotoCaption(entries[3], 3), QStringLiteral("Photo 4"));
        // A label wins over the primary mark.
        QCOMPARE(detailPhotoCaption(jsonLiteral("{'label':'Front','primary':true}"), 0), QStringLiteral("Front"));

        // Counts 0 and 1 give the same invitation. The wording changes at 2, and from there the
        // count is shown against 13.
        QCOMPARE(extraPhotoButtonText(0), QStringLiteral("Add extra colour photos (up to 12)"));
        QCOMPARE(extraPhotoButtonText(1), QStringLiteral("Add extra colour photos (up to 12)"));
        QCOMPARE(extraPhotoButtonText(2), QStringLiteral("Add more colour photos (2/13)"));
        QCOMPARE(extraPhotoButtonText(3), QStringLiteral("Add more colour photos (3/13)"));

        // Eight labels less "All audiences" leave seven choices, with men first and teens last.
        const auto choices = detailAudienceChoices(audienceLabels());
        QCOMPARE(int(choices.size()), 7);
        QCOMPARE(choices.front().first, QStringLiteral("men"));
        QCOMPARE(choices.back(), std::make_pair(QStringLiteral("teens"), QStringLiteral("Teens")));
    }

    // Sizes and colours come as lists: edited and bulk-edited as "a, b", unchanged when the same.
    void listValuesEditedAsText()
    {
        // `packingQuantity` and `setOf` are held as text here and `minQty` as a number. Both forms
        // must compare as unchanged when the editor's own text comes back.
        const Json stored = jsonLiteral("{'id':'a1','name':'Kurta','sku':'K-1','category':'Kurtas','sizes':['M','L'],"
                                        "'colors':['Red','Blue'],'packingQuantity':'2','setOf':'2','description':'',"
                                        "'pricePaise':50000,'minQty':2}");
        QCOMPARE(articleFieldText(stored, "sizes"), QStringLiteral("M, L"));
        QCOMPARE(articleFieldText(stored, "colors"), QStringLiteral("Red, Blue"));

        ArticleEditInput input;
        // The texts run parallel to articleEditFields(), one for each field in the same order. The
        // index 3 used below is the sizes field, so a change in the order of the fields moves it.
        for (const ArticleEditField& field : articleEditFields()) input.texts.push_back(articleFieldText(stored, field.key));
        // An empty object means that nothing has to be sent. The record names no booking policy,
        // and choosing the first one still counts as no change.
        QCOMPARE(changedArticleFields(stored, bookingPolicies().front(), input), Json::object());
        // Lists are compared by their trimmed entries: "M,L " gives M and L, the same as the
        // stored list, so a different spacing must not cause a write.
        input.texts[3] = QStringLiteral("M,L ");  // the same entries, typed differently
        QCOMPARE(changedArticleFields(stored, bookingPolicies().front(), input), Json::object());
        // Only the changed field is returned, and it goes out as the typed text, not as a list.
        // Order matters too: L now stands before M.
        input.texts[3] = QStringLiteral("L, M, XL");
        QCOMPARE(changedArticleFields(stored, bookingPolicies().front(), input), jsonLiteral("{'sizes':'L, M, XL'}"));

        BulkEditInput bulk;
        // The same article twice, so the two agree on every value and the joined list can be
        // offered as their common text.
        bulk.articles = {stored, stored};
        const CatalogueBulkEditDialogState state(bulk);
        QCOMPARE(state.text(BulkAttribute::Sizes), QStringLiteral("M, L"));
        QCOMPARE(state.text(BulkAttribute::Colors), QStringLiteral("Red, Blue"));
    }

    void listValuesRoundTripThroughTheEditDialog()
    {
        // At least two sizes are needed, or the joined text would have no ", " to look for. A
        // missing list reads as null, whose size is 0, and is turned down.
        const Json item = freshArticle([](const Json& a) { return a.value("sizes", Json()).size() >= 2; });
        QVERIFY(item.is_object());
        auto* dialog = new CatalogueEditDialog(*m_owner, item, true, m_window.get());
        dialog->open();
        QVERIFY(item["sizes"].is_array());
        QCOMPARE(dialog->fieldEditor("sizes")->text(), articleValueText(item["sizes"]));
        QVERIFY(dialog->fieldEditor("sizes")->text().contains(QStringLiteral(", ")));
        // Typed as one text, the colours must come back from the service as a list of two. The
        // sizes are left alone to show that an untouched list is neither rewritten nor flattened
        // to text.
        dialog->fieldEditor("colors")->setText(QStringLiteral("Saffron, Teal"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QString());
        // The dialog has no close step in this test, so it is deleted here; as a child of the
        // shared window it would otherwise stay open over the tests that follow.
        delete dialog;
        const Json saved = article(item["id"]);
        QCOMPARE(saved["colors"], jsonLiteral("['Saffron','Teal']"));
        QCOMPARE(saved["sizes"], item["sizes"]);
    }

    void offersWithoutAccessMap()
    {
        // No access map: the owner flag decides, and archive needs its own right.
        SalesApi api(m_demo->service().origin());
        // A second client for the same service that never signs in, so it has no access map and
        // the panels must rely on the owner flag alone.
        QVERIFY(!api.access());
        // The record goes straight to the panels and is never written. It fills each optional part
        // once: two photos, stock, a pinned note and a staged Tally write. The suggestion equals
        // the audience already set, and its line is still expected.
        const Json item = jsonLiteral(
            "{'id':'itm-x','name':'Rayon Printed Kurti','sku':'RK-1','audience':'women','suggestedAudience':'women',"
            "'pricePaise':45000,'photos':[{'id':'primary','version':'v1','primary':true,'label':''},"
            "{'id':'p2','version':'v2','label':'Back'}],'photoVersion':'v1','stock':{'status':'in_stock','available':12},"
            "'note':{'text':'Ask before discounting','pinned':true},'tallyWrite':{'status':'staged'},'archived':false}");

        QPointer<CatalogueDetail> owner = open(api, item, true);
        QVERIFY(shown(owner->photoTile(), owner));
        QCOMPARE(int(owner->thumbnails().size()), 2);
        QCOMPARE(texts(owner->thumbnailCaptions()), (QStringList{QStringLiteral("Primary"), QStringLiteral("Back")}));
        QCOMPARE(owner->fieldLines().size(), size_t(9));
        QVERIFY(shown(owner->stockLine(), owner));
        QVERIFY(owner->rateLine());
        QCOMPARE(owner->noteLine()->text(), QStringLiteral("PINNED NOTE · Ask before discounting"));
        QVERIFY(!owner->archiveButton());
        QVERIFY(shown(owner->editButton(), owner));
        QVERIFY(shown(owner->adjustButton(), owner));
        QCOMPARE(owner->tallyWriteLine()->text(), QStringLiteral("Tally write: staged"));
        QVERIFY(shown(owner->stopButton(), owner));
        QVERIFY(owner->audienceChoice()->isEnabled());
        QCOMPARE(owner->audienceChoice()->value(), std::optional<QString>(QStringLiteral("Women")));
        QVERIFY(!owner->audienceChoice()->options().contains(QStringLiteral("All audiences")));
        QVERIFY(shown(owner->saveButton(), owner));
        QVERIFY(shown(owner->suggestionLine(), owner));
        // The unoffered photo and barcode tools have no buttons.
        for (const QPushButton* button : owner->findChildren<QPushButton*>()) {
            QVERIFY2(!button->text().contains(QStringLiteral("photos")), qPrintable(button->text()));
            // The barcode button depends on the editor being registered. The tests that register
            // one take it back through a scope guard, so none is set here, whatever the order of
            // the tests.
            QVERIFY2(!button->text().startsWith(QStringLiteral("Barcodes")), qPrintable(button->text()));
        }
        // done() closes the panel at once, and the deletion follows when the event loop runs. The
        // wait for it is at the end of this test, for all three panels together.
        owner->done(QDialog::Rejected);

        QPointer<CatalogueDetail> teammate = open(api, item, false);
        QVERIFY(shown(teammate->photoTile(), teammate));
        // The teammate sees the main photo but no strip, although the record has two photos. The
        // strip must be absent as a widget and not only hidden, hence the lookup by name that
        // follows.
        QVERIFY(teammate->thumbnails().empty());
        QVERIFY(!teammate->findChild<QWidget*>(QStringLiteral("photo-strip")));
        QCOMPARE(teammate->fieldLines().size(), size_t(9));
        QVERIFY(shown(teammate->barcodeLine(), teammate));
        QVERIFY(teammate->customFields());
        QVERIFY(shown(teammate->stockLine(), teammate));
        QVERIFY(shown(teammate->rateLine(), teammate));
        QVERIFY(shown(teammate->tallyWriteLine(), teammate));
        QVERIFY(!teammate->noteLine());
        QVERIFY(!teammate->archiveButton() && !teammate->editButton() && !teammate->adjustButton());
        QVERIFY(!teammate->stopButton());
        QVERIFY(!teammate->saveButton());
        QVERIFY(!teammate->audienceChoice()->isEnabled());
        // Collects whatever push buttons a teammate can see instead of asking for known ones. A
        // button added to the panel without a check of rights therefore fails here, since Close
        // must be the only one.
        QList<QPushButton*> actions;
        for (QPushButton* button : teammate->findChildren<QPushButton*>())
            if (button->isVisibleTo(teammate)) actions << button;
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.front(), teammate->closeAction());
        saveShot(*teammate->body(), QStringLiteral("catalogue-detail-teammate"));
        teammate->done(QDialog::Rejected);

        // The same record with its optional parts emptied one by one. Without an audience the
        // panel falls back to "unclassified", a suggestion of that value gives no line, the pinned
        // note has no text, and a synced write leaves nothing to stop.
        Json plain = item;
        plain.erase("audience");
        plain["suggestedAudience"] = "unclassified";
        plain["note"] = jsonLiteral("{'text':'','pinned':true}");
        plain["tallyWrite"] = jsonLiteral("{'status':'synced'}");
        plain["photos"] = Json::array();
        plain["photoVersion"] = "";
        QPointer<CatalogueDetail> bare = open(api, plain, true);
        QCOMPARE(bare->state().audience(), QStringLiteral("unclassified"));
        QCOMPARE(bare->audienceChoice()->value(), std::optional<QString>(QStringLiteral("Unclassified")));
        QVERIFY(!bare->suggestionLine());
        QVERIFY(!bare->noteLine());
        QVERIFY(bare->thumbnails().empty());
        QVERIFY(!bare->findChild<QWidget*>(QStringLiteral("photo-strip")));
        QCOMPARE(bare->tallyWriteLine()->text(), QStringLiteral("Tally write: synced"));
        QVERIFY(!bare->stopButton());
        bare->done(QDialog::Rejected);
        // The panels refer to `api`, a local of this test, so they have to be gone before it is
        // destroyed on return.
        QTRY_VERIFY_WITH_TIMEOUT(!owner && !teammate && !bare, kPatienceMs);
    }

    void archiveNeedsItsRight()
    {
        const Json item = freshArticle([](const Json& a) { return a.value("archived", false) == false; });
        QPointer<CatalogueDetail> panel = open(*m_owner, item, true);
        QVERIFY(shown(panel->archiveButton(), panel));
        QCOMPARE(panel->archiveButton()->text(), QStringLiteral("Archive article"));
        panel->done(QDialog::Rejected);
        // Only this copy is marked as archived. The service is not asked to change anything; the
        // test is about which of the two texts the flag selects.
        Json archived = item;
        archived["archived"] = true;
        panel = open(*m_owner, archived, true);
        QCOMPARE(panel->archiveButton()->text(), QStringLiteral("Restore to active catalogue"));
        panel->done(QDialog::Rejected);
    }

    void classificationSavedAndReadBack()
    {
        // The article must not be in "teens" already, or reading it back would prove nothing about
        // the save.
        const Json item = freshArticle([](const Json& a) { return a.value("audience", std::string()) != "teens"; });
        QVERIFY(item.is_object());
        QSignalSpy changes(m_owner, &SalesApi::workspaceChanges);
        QPointer<CatalogueDetail> panel = open(*m_owner, item, true);
        // Tracked before the click, so that the end of the dialog cannot be missed.
        const auto finished = track(dialogFinished(panel));
        choose(panel->audienceChoice(), QStringLiteral("Teens"));
        QCOMPARE(panel->state().audience(), QStringLiteral("teens"));
        panel->saveButton()->click();
        // Nothing has run the event loop since the click, so the answer cannot have come in yet.
        // The panel has to be busy from the click itself, and the checks down to the reject() call
        // see it in that state.
        QVERIFY(panel->state().busy());
        QVERIFY(!panel->closeAction()->isEnabled() && !panel->saveButton()->isEnabled());
        QVERIFY(!panel->audienceChoice()->isEnabled());
        // The stock count is a write of its own in its own dialog, so it stays available while the
        // classification is being saved.
        QVERIFY(panel->adjustButton()->isEnabled());
        QVERIFY(shown(panel->outcome()->progress(), panel));
        // Close and a tap outside wait for the write.
        panel->reject();
        QVERIFY(panel && panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(finished->done, kPatienceMs);
        QCOMPARE(*finished->value, int(QDialog::Accepted));
        // One save must give one signal, since listeners take each as a change of the workspace.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(article(item["id"]).value("audience", std::string()), std::string("teens"));
    }

    void failedSaveKeepsThePanelOpen()
    {
        Json item = freshArticle();
        // The stamp is put back in this copy only. The service compares it with the stored one,
        // finds the article changed since, and refuses the save.
        item["updatedAt"] = "2001-01-01T00:00:00.000Z";  // someone else saved since
        QSignalSpy changes(m_owner, &SalesApi::workspaceChanges);
        QPointer<CatalogueDetail> panel = open(*m_owner, item, true);
        choose(panel->audienceChoice(), QStringLiteral("Unisex"));
        // ok() says only that the task ran to its end. The refusal by the service is no failure of
        // the task; it goes to the error label, which is checked next.
        QVERIFY(settle(panel->state().save()).ok());
        QVERIFY(panel && panel->isVisible());
        QVERIFY(shown(panel->outcome()->errorLabel(), panel));
        QVERIFY2(panel->outcome()->errorLabel()->text().contains(QStringLiteral("changed by someone else")),
                 qPrintable(panel->outcome()->errorLabel()->text()));
        QVERIFY(!panel->state().busy());
        QVERIFY(panel->saveButton()->isEnabled() && panel->closeAction()->isEnabled());
        // The refused choice stays selected, so the user can try again without choosing anew,
        // while the article on the service keeps its old audience, as the last check shows.
        QCOMPARE(panel->audienceChoice()->value(), std::optional<QString>(QStringLiteral("Unisex")));
        QVERIFY(!shown(panel->outcome()->progress(), panel));
        QCOMPARE(changes.count(), 0);
        // Waits until the panel has stopped moving, so that the picture does not catch it half
        // way.
        QTRY_VERIFY(stillForShot(*panel->body()));
        saveShot(*panel->body(), QStringLiteral("catalogue-detail-error"));
        panel->closeAction()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel, kPatienceMs);
        QCOMPARE(article(item["id"]).value("audience", std::string()), item.value("audience", std::string()));
    }

    void archiveClosesThePanel()
    {
        const Json item = freshArticle([](const Json& a) { return a.value("archived", false) == false; });
        QSignalSpy changes(m_owner, &SalesApi::workspaceChanges);
        QPointer<CatalogueDetail> panel = open(*m_owner, item, true);
        const auto finished = track(dialogFinished(panel));
        panel->archiveButton()->click();
        QVERIFY(panel->state().busy());
        QVERIFY(!panel->archiveButton()->isEnabled() && !panel->closeAction()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(finished->done, kPatienceMs);
        QCOMPARE(changes.count(), 1);
        // Gone from the default list, and found again below with the archived query: the article
        // was moved and not deleted.
        QVERIFY(article(item["id"]).is_null());
        QCOMPARE(article(item["id"], "?archived=archived").value("archived", false), true);
    }

    void stopPendingTallyUpdate()
    {
        // A change to a Tally field stages a write-back.
        Json item = freshArticle();
        // An edit carries the `updatedAt` it is based on, as a classification does.
        Json edit = Json::object();
        edit["updatedAt"] = item["updatedAt"];
        edit["fields"] = Json{{"description", "Restitched hem"}};
        QVERIFY(settle(m_owner->call(articleItemPath(item, "edit"), QStringLiteral("PUT"), edit)).ok());
        // Read again because the edit gave the article a new Tally write. The panel needs that
        // staged write in its record, or it would offer no stop button.
        item = article(item["id"]);
        QCOMPARE(item["tallyWrite"].value("status", std::string()), std::string("staged"));

        // Set up after the edit above, so that only the change made through the panel is counted
        // at the end.
        QSignalSpy changes(m_owner, &SalesApi::workspaceChanges);
        QPointer<CatalogueDetail> panel = open(*m_owner, item, true);
        const auto finished = track(dialogFinished(panel));
        panel->stopButton()->click();
        QPointer<DialogFrame> question = openQuestion(panel);
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), QStringLiteral("Stop this Tally update?"));
        saveShot(*question->card(), QStringLiteral("catalogue-detail-stop-question"));
        // Declining closes just the question: the panel stays open and idle, and the write on the
        // service is still staged.
        question->findChild<QPushButton*>(QStringLiteral("keep-update"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!question, kPatienceMs);
        QVERIFY(panel && panel->isVisible() && !panel->state().busy());
        QCOMPARE(article(item["id"])["tallyWrite"].value("status", std::string()), std::string("staged"));

        // The question is asked anew after it was declined. This time the answer closes the panel,
        // and the write is kept on the article with the status "cancelled" instead of being
        // removed.
        panel->stopButton()->click();
        question = openQuestion(panel);
        QVERIFY(question);
        question->findChild<QPushButton*>(QStringLiteral("stop-retries"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished->done, kPatienceMs);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(article(item["id"])["tallyWrite"].value("status", std::string()), std::string("cancelled"));
    }

    // The edit dialog closes the panel only after a save; the count dialog runs on its own.
    // The barcode editor, once the catalogue has registered it, for those who may edit articles.
    void barcodesButton()
    {
        // The function returns a reference to a hook shared by the whole program, so setting it
        // affects every panel opened later. The guard below clears it even when a failed check
        // returns early.
        articleBarcodeEditor() = showArticleBarcodeMatrixDialog;
        const auto unregister = qScopeGuard([] { articleBarcodeEditor() = nullptr; });
        // An article without variant barcodes, so that the button starts as "Barcodes & labels"
        // and any number it shows later must come from the save.
        const Json item = freshArticle([](const Json& a) { return records(a, "variantBarcodes").empty(); });
        QVERIFY(item.is_object());

        Json coded = item;
        // Codes put into a copy only. The button has to count them from the record it was given,
        // without asking the service.
        coded["variantBarcodes"] = jsonLiteral("[{'code':'8901001'},{'code':'8901002'}]");
        QPointer<CatalogueDetail> panel = open(*m_owner, coded, true);
        QVERIFY(shown(panel->barcodesButton(), panel));
        QCOMPARE(panel->barcodesButton()->text(), QStringLiteral("Barcodes (2)"));
        panel->done(QDialog::Rejected);

        {
            // A teammate without the right to edit articles gets no button.
            SignedInDemo team(StandInService::withPasswords(QString::fromLatin1(kOwnerPassword),
                                                            QString::fromLatin1(kStaffPassword)));
            QVERIFY2(team.signIn(true), qPrintable(team.failure()));
            // The teammate belongs to a second service with passwords of its own, which leaves the
            // shared demo signed in as it was.
            SalesApi* trainee = team.signInAs(QStringLiteral("pooja"), QString::fromLatin1(kStaffPassword), true);
            QVERIFY2(trainee, qPrintable(team.failure()));
            QPointer<CatalogueDetail> refused = open(*trainee, item, false);
            QVERIFY(!refused->barcodesButton());
            refused->done(QDialog::Rejected);
            // Waited for inside the block, because `team` and its client end with it and the panel
            // must not outlive them.
            QTRY_VERIFY_WITH_TIMEOUT(!refused, kPatienceMs);
        }

        // A save comes back into the panel: its texts, and the `updatedAt` a classification sends.
        QSignalSpy changes(m_owner, &SalesApi::workspaceChanges);
        panel = open(*m_owner, item, true);
        QCOMPARE(panel->barcodesButton()->text(), QStringLiteral("Barcodes & labels"));
        panel->barcodesButton()->click();
        QPointer<ArticleBarcodeMatrixDialog> editor;
        // The editor is looked up anew on each try and must also be visible, since it can exist
        // before it is on screen. The QPointer is needed further down to see it go after the save.
        QTRY_VERIFY_WITH_TIMEOUT((editor = panel->findChild<ArticleBarcodeMatrixDialog*>()) && editor->isVisible(),
                                 kPatienceMs);
        editor->baseField()->setText(QStringLiteral("DP-") + qs(item.value("sku", std::string("X"))));
        editor->findChild<QPushButton*>(QStringLiteral("matrix-mode-both"))->click();
        // Noted before the save, because the editor and its state are gone afterwards. At least
        // two rows are required, so that the count on the button is more than a single base code.
        const auto rows = editor->state().rows().size();
        QVERIFY(rows >= 2);
        editor->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!editor, kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(panel->barcodesButton()->text(), QStringLiteral("Barcodes (%1)").arg(rows), kPatienceMs);
        QVERIFY(panel->isVisible());
        // At least one, not exactly one: the test does not fix how many signals a barcode save
        // gives.
        QVERIFY(changes.count() >= 1);
        QVERIFY2(panel->barcodeLine()->text().endsWith(QStringLiteral(" · %1 variant barcode(s)").arg(rows)),
                 qPrintable(panel->barcodeLine()->text()));
        const Json stored = article(item["id"]);
        // The panel must take over the stamp of the saved article. With the old one its next
        // classification would be refused as changed by someone else, as in
        // failedSaveKeepsThePanelOpen.
        QCOMPARE(panel->state().item().value("updatedAt", Json()), stored.value("updatedAt", Json()));
        // Shows that the save did move the stamp; without this the comparison above would also
        // pass for a panel that kept its old record.
        QVERIFY(panel->state().item().value("updatedAt", Json()) != item.value("updatedAt", Json()));
        QCOMPARE(panel->state().item().value("variantBarcodes", Json()), stored.value("variantBarcodes", Json()));
        saveShot(*panel->body(), QStringLiteral("catalogue-detail-barcodes-saved"));
        panel->done(QDialog::Rejected);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, kPatienceMs);
    }

    void editAndCountDialogs()
    {
        const Json item = freshArticle();
        QPointer<CatalogueDetail> panel = open(*m_owner, item, true);
        const auto finished = track(dialogFinished(panel));

        panel->editButton()->click();
        QPointer<CatalogueEditDialog> edit;
        QTRY_VERIFY_WITH_TIMEOUT((edit = panel->findChild<CatalogueEditDialog*>()) && edit->isVisible(), kPatienceMs);
        // Done without a save has nothing to report, so only the edit dialog goes and the panel
        // keeps its place.
        edit->doneButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!edit, kPatienceMs);
        QVERIFY(panel && panel->isVisible() && !finished->done);

        panel->adjustButton()->click();
        QPointer<QuantityAdjustmentDialog> count;
        QTRY_VERIFY_WITH_TIMEOUT((count = panel->findChild<QuantityAdjustmentDialog*>()) && count->isVisible(), kPatienceMs);
        // Closing the count dialog without a count leaves the panel untouched as well.
        count->closeAction()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!count, kPatienceMs);
        QVERIFY(panel && panel->isVisible() && !finished->done);

        panel->editButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT((edit = panel->findChild<CatalogueEditDialog*>()) && edit->isVisible(), kPatienceMs);
        // A tap outside the edit dialog does not close it.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(edit && edit->isVisible());
        edit->fieldEditor("description")->setText(QStringLiteral("Hand finished hem"));
        QVERIFY(settle(edit->saveDetails()).ok());
        QCOMPARE(edit->outcome()->errorLabel()->text(), QString());
        // The same button as in the first round, but now after a save: the record in the panel is
        // out of date, so the panel finishes together with the edit dialog.
        edit->doneButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished->done, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, kPatienceMs);
        QCOMPARE(article(item["id"]).value("description", std::string()), std::string("Hand finished hem"));
    }

    // Request bodies and ids, and answers that come after the panel closed.
    void requestIdsKeptUntilSuccess()
    {
        // Both writes are refused, so each further try is a retry and the ids it sends can be
        // compared.
        ScriptedRoutes routes;
        routes.answer(QStringLiteral("/catalogue/classification"), 409, "{\"error\":\"Changed meanwhile.\"}");
        routes.answer(QStringLiteral("/catalogue/items/archive"), 409, "{\"error\":\"Not now.\"}");
        SalesApi api(routes.server().origin());
        // The space in the id shows that ids go into the request bodies as they are, not escaped
        // as they would be in a path.
        const Json item = jsonLiteral("{'id':'a 1','name':'Kurta','audience':'men','updatedAt':'2026-12-01T00:00:00Z'}");
        QPointer<CatalogueDetail> panel = open(api, item, true);
        choose(panel->audienceChoice(), QStringLiteral("Women"));
        QVERIFY(settle(panel->state().save()).ok());
        QCOMPARE(panel->outcome()->errorLabel()->text(), QStringLiteral("Changed meanwhile."));
        // The same choice after a refusal: the retry must carry the id of the first try.
        QVERIFY(settle(panel->state().save()).ok());
        // Another choice is another request. It needs a new id, which the comparison with the
        // first body checks below.
        choose(panel->audienceChoice(), QStringLiteral("Unisex"));
        QVERIFY(settle(panel->state().save()).ok());
        const auto classified = routes.sentTo(QStringLiteral("/catalogue/classification"));
        QCOMPARE(classified.size(), 3);
        const Json first = Json::parse(classified[0].body.toStdString());
        QCOMPARE(first["items"], jsonLiteral("[{'id':'a 1','updatedAt':'2026-12-01T00:00:00Z'}]"));
        QCOMPARE(first["audience"], Json("women"));
        const Json second = Json::parse(classified[1].body.toStdString());
        const Json third = Json::parse(classified[2].body.toStdString());
        QVERIFY(first["requestId"].is_string() && !first["requestId"].get<std::string>().empty());
        QCOMPARE(second["requestId"], first["requestId"]);
        QVERIFY(third["requestId"] != first["requestId"]);

        // Called on the state because this client has no access map, so the panel has no archive
        // button to click. The refused first try leaves the article active, and the second call
        // repeats it under the same id.
        QVERIFY(settle(panel->state().toggleArchive()).ok());
        QVERIFY(settle(panel->state().toggleArchive()).ok());
        const auto archived = routes.sentTo(QStringLiteral("/catalogue/items/archive"));
        QCOMPARE(archived.size(), 2);
        const Json archive = Json::parse(archived[0].body.toStdString());
        QCOMPARE(archive["ids"], jsonLiteral("['a 1']"));
        QCOMPARE(archive["archived"], Json(true));
        QCOMPARE(Json::parse(archived[1].body.toStdString())["requestId"], archive["requestId"]);
        QVERIFY(panel && panel->isVisible());
        panel->done(QDialog::Rejected);
    }

    void answersAfterClosingAreDropped()
    {
        ScriptedRoutes routes;
        // A held answer is kept back by the server after the request has come in. release() takes
        // the number of the request in order of arrival: 0 is the classification here and 1 the
        // archive.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"updated\":1}");
        held.held = true;
        routes[QStringLiteral("/catalogue/classification")] = held;
        ScriptedAnswer refused = ScriptedAnswer::json(409, "{\"error\":\"Gone.\"}");
        refused.held = true;
        routes[QStringLiteral("/catalogue/items/archive")] = refused;
        SalesApi api(routes.server().origin());
        QSignalSpy changes(&api, &SalesApi::workspaceChanges);
        const Json item = jsonLiteral("{'id':'a1','name':'Kurta','audience':'men'}");

        // The window goes while the save runs: the panel goes with it.
        QPointer<CatalogueDetail> panel = open(api, item, true);
        panel->saveButton()->click();
        // The request must have reached the server before the panel is closed, or the test would
        // cover a save that was never sent.
        QVERIFY(routes.server().waitForRequests(1));
        // reject() is ignored while a write runs, so done() is what takes a busy panel away here.
        panel->done(QDialog::Rejected);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, kPatienceMs);
        // Released only once the panel is gone, so the answer finds no panel to report to.
        routes.server().release(0);
        // The saved article is news for the rest of the program even so.
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, kPatienceMs);

        panel = open(api, item, true);
        // The state belongs to the panel, so this pointer is good only while the panel lives; it
        // is used on the next line and not after the close.
        CatalogueDetailState* state = &panel->state();
        const auto archive = track(state->toggleArchive());
        QVERIFY(routes.server().waitForRequests(2));
        panel->done(QDialog::Rejected);
        routes.server().release(1);
        // Here the answer is released right after the close, perhaps before the panel is deleted.
        // Either order is allowed: the task ends first, or the panel goes and the task is dropped
        // with it.
        QTRY_VERIFY_WITH_TIMEOUT(archive->done || !panel, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, kPatienceMs);
        // Still the one signal from the save above: a refused archive changed nothing and must not
        // be announced, with or without a panel.
        QCOMPARE(changes.count(), 1);
    }

    void lookOfThePanel()
    {
        // At least four photos, so that the strip of thumbnails is filled in the pictures.
        const Json item = freshArticle([](const Json& a) { return records(a, "photos").size() >= 4; });
        QVERIFY(item.is_object());
        // Texts, stock and barcodes are set in a copy, so the pictures show the same content on
        // every run and the article on the service stays as it is.
        Json shownItem = item;
        shownItem["note"] = jsonLiteral("{'text':'Keep two boxes for the Surat order; the rest can go to the Diwali display.',"
                                        "'pinned':true,'revision':1}");
        shownItem["tallyWrite"] = jsonLiteral("{'status':'staged','message':'Rate change waits for the next Tally sync.'}");
        shownItem["variantBarcodes"] = jsonLiteral("[{'code':'8901001'},{'code':'8901002'}]");
        shownItem["stock"] = jsonLiteral("{'status':'available','available':24,'unit':'pcs','balance':24,"
                                         "'asOfDate':'2027-01-01','checkedAt':'2027-01-01T04:30:00.000Z'}");
        articleBarcodeEditor() = showArticleBarcodeMatrixDialog;
        const auto unregister = qScopeGuard([] { articleBarcodeEditor() = nullptr; });
        // One wide window and two narrow ones. The body must come out 580 wide in each of them,
        // without scrolling sideways.
        for (const int width : {1400, 900, 800}) {
            m_window->resize(width, 1000);
            QPointer<CatalogueDetail> panel = open(*m_owner, shownItem, true);
            // The tile has no placeholder text once its photo is there. This wait and the one for
            // the thumbnails keep loading states out of the pictures.
            QTRY_VERIFY_WITH_TIMEOUT(panel->photoTile()->placeholderText().isEmpty(), kPatienceMs);
            for (ItemPhotoThumb* thumb : panel->thumbnails())
                QTRY_VERIFY_WITH_TIMEOUT(thumb->shown() != ItemPhotoThumb::Shown::spinner, kPatienceMs);
            // Once laid out the body scrolls, and its column is 580 wide beside the scroll bar.
            QTRY_COMPARE_WITH_TIMEOUT(panel->body()->width(), 580, kPatienceMs);
            QVERIFY(!panel->bodyArea()->horizontalScrollBar()->isVisible());
            saveShot(*panel->card(), QStringLiteral("catalogue-detail-%1").arg(width));
            // The whole body, unscrolled.
            saveShot(*panel->body(), QStringLiteral("catalogue-detail-body-%1").arg(width));
            panel->done(QDialog::Rejected);
            // The window is resized at the start of the next round, so the old panel has to be
            // gone by then and cannot appear behind the new one.
            QTRY_VERIFY_WITH_TIMEOUT(!panel, kPatienceMs);
        }
        // Back to the size that initTestCase gave the shared window.
        m_window->resize(1400, 1000);
    }
};

// The test class is declared in this .cpp, so the moc file included below must be part of the same
// source; without it the meta-object code of the class would be missing at link time.
QTEST_MAIN(TestCatalogueDetail)
#include "test_catalogue_detail.moc"
