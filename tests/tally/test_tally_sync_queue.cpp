// The catalogue sync queue opened from the sync bar's chip over a scripted service: the item
// descriptions, the attention and staged cards with their requests, "Discard all" that asks
// first, the party switch that shows only what was stored, the receipt, "Sync Catalogue now",
// and pictures at two window widths.
#include "api/sales_api.h"
#include "kit/kit_text.h"
#include "kit/motion.h"
#include "kit/theme_tabular.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/test_kit_support.h"
#include "tally/sync/catalogue_sync_bar.h"
#include "tally/sync/catalogue_sync_bar_state.h"
#include "tally/sync/pending_sync_dialog.h"
#include "tally/sync/pending_sync_items.h"
#include "test_tally_sync_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Answers are scripted and requests counted under these exact paths, so a test must use the same
// constant for both or its count stays at zero.
const QString kSummaryPath = QStringLiteral("/catalogue/sync/pending-summary");
const QString kDiscardPath = QStringLiteral("/catalogue/sync/discard-staged");
const QString kRetryPath = QStringLiteral("/catalogue/sync/retry-attention");

// A queue of believable write-backs and two items that failed.
Json queueSummary()
{
    // Several tests lean on this data. The totals 4 and 2 match the lengths of the two lists, the
    // sales order comes first and the stock count second, and only the first attention item has
    // canRetry as a real true. The second has no recordId and no message, which exercises the
    // fallbacks. Adding, removing or reordering an item changes the expected counts, indexes and
    // request bodies below.
    return jsonLiteral(
        "{'bridgePaired':true,'bridgeReady':true,'bridgeVersion':'0.7.8','deltaSupported':true,"
        "'defaultCompanyName':'Surat Silk Mills 2026-27','defaultCompanyGuid':'4f1c9a2e-7b3d-4e8a-9c10-5d2b7e6f0a31',"
        "'totalStaged':4,'attentionCount':2,'autoSync':{'enabled':true,'fast':false,'syncParties':false},"
        "'photosEnabled':true,'activeRun':null,"
        "'lastCompletedRun':{'requestId':'r-41','companyName':'Surat Silk Mills 2026-27','delta':true,"
        "'durationMs':48250,'finishedAt':1767300000000,'counts':{'pushed':6,'pushFailed':2,'imported':3,'updated':17,"
        "'balances':212,'photosAdded':4,'photosUpdated':1,'saleOrdersSynced':3,'saleBooksSynced':1,"
        "'partiesImported':0,'partiesUpdated':2},'warnings':['Sale Order SO-0142: party Mehta Traders, Ludhiana is "
        "missing in Tally','Kurti Rayon 1042: GST rate missing','Lehenga Net 88: negative stock','fourth','fifth']},"
        "'stagedItems':[{'kind':'sales-order','name':'SO-0151 Agarwal Textiles','productId':'order-151',"
        "'recordId':'so-151','voucherType':'Sales Order','lineCount':4,'company':'Surat Silk Mills 2026-27'},"
        "{'kind':'quantity','name':'Cotton Kurti Printed 1188','productId':'art-1188','adjustment':{'quantity':36,"
        "'reason':'Stock count, Surat godown'}},"
        "{'kind':'photo-save','name':'Banarasi Silk Saree 2207','productId':'art-2207','recordId':'ph-9',"
        "'label':' Maroon ','filename':'banarasi-2207-maroon.jpg'},"
        "{'kind':'edit','name':'Rayon Palazzo 640','productId':'art-640','fields':{'rate':'₹ 385','mrp':'₹ 599',"
        "'packing':'6 pcs','colour':'Teal'},'before':{'rate':'₹ 360','packing':'5 pcs'}}],"
        "'attentionItems':[{'kind':'sale-book','name':'SB-0033 Kaur Hosiery','productId':'sb-33','recordId':'v-33',"
        "'message':'Party Kaur Hosiery, Ludhiana is missing in Tally.','canRetry':true},"
        "{'kind':'quantity','name':'Denim Jeans 32','productId':'art-32','canRetry':'yes'}]}");
}

// Counts and lists are emptied together so that the summary stays consistent. The bridge, company
// and autoSync values stay as in the full queue, so a difference in the dialog comes from the
// empty queue or the absent run.
Json emptySummary()
{
    Json summary = queueSummary();
    summary["totalStaged"] = 0;
    summary["attentionCount"] = 0;
    summary["stagedItems"] = Json::array();
    summary["attentionItems"] = Json::array();
    // Null stands for no finished run, and anEmptyQueue() expects no receipt widget for it.
    summary["lastCompletedRun"] = nullptr;
    return summary;
}

// Visibility is judged relative to root, so a label inside a hidden part of the dialog is left
// out, while one merely scrolled out of view still counts.
QStringList shownTexts(const QWidget& root, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>(name))
        if (label->isVisibleTo(&root)) texts << label->text();
    return texts;
}

}  // namespace

class TestTallySyncQueue : public DialogFixture
{
    Q_OBJECT

    std::unique_ptr<CatalogueSyncBar> m_bar;

    // May be called again in the middle of a test: the next summary the bar or dialog fetches then
    // gets the new answer. Tests use this to play the service's state after a request.
    void answerSummary(const Json& summary) { m_routes->answer(kSummaryPath, 200, jsonBody(summary)); }

    // Builds a bar, waits for its first summary, clicks the chip and returns the dialog once it is
    // visible. A timeout gives nullptr, so callers check the result before using it. It uses
    // spinUntil because the QTRY macros return without a value and can't be used in a function
    // that returns a pointer.
    PendingSyncDialog* openQueue(bool canSync = true)
    {
        CatalogueSyncBarInput input;
        input.api = m_api.get();
        input.canSync = canSync;
        input.onCompleted = [] {};
        m_bar = std::make_unique<CatalogueSyncBar>(input, m_window.get());
        // The bar follows the window's width at this moment: 1100 for a window of 1400, 600 for
        // one of 900. Resizing the window later does not change it.
        m_bar->setFixedWidth(m_window->width() - 300);
        m_bar->show();
        // The bar's own first fetch has to be over before the count below is taken, or it could
        // pass for the fetch made on opening.
        if (!spinUntil([this] { return m_bar->state().summary().has_value(); }, kPatienceMs)) return nullptr;
        const int before = m_routes->countOf(kSummaryPath);
        m_bar->chip()->click();
        // The pointer is tested first because there may be no dialog yet while the click is still
        // being worked on.
        if (!spinUntil([this] { return m_bar->queueDialog() && m_bar->queueDialog()->isVisible(); }, kPatienceMs))
            return nullptr;
        // The dialog opened on a fresh summary.
        if (m_routes->countOf(kSummaryPath) <= before) return nullptr;
        return m_bar->queueDialog();
    }

    QList<ReceivedRequest> sent(const QString& route) const { return m_routes->sentTo(route); }

    // A timeout in here marks the test as failed but returns from this helper alone, so the
    // calling test carries on. The window's width ends the file name, which keeps the pictures of
    // one view at 1400 and at 900 apart.
    void shot(PendingSyncDialog& dialog, const QString& name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(dialog), kPatienceMs);
        deliverPosted();
        saveShot(dialog, QStringLiteral("tally-sync-queue-") + name + QLatin1Char('-') + QString::number(m_window->width()));
    }

private slots:
    // Runs once for the whole class. The motion setting lives in a shared instance, so it holds
    // for the tests that follow.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    // Qt Test runs this before each test function and again before each data row, so a changed
    // answer or window size does not carry over. No bar exists yet, which lets a test replace
    // these answers before it calls openQueue().
    void init()
    {
        openDialogWindow({1400, 900});
        answerSummary(queueSummary());
        // The replies to discard and retry are empty objects. The changed queue therefore has to
        // come from a summary fetched afterwards.
        m_routes->answer(kDiscardPath, 200, "{}");
        m_routes->answer(kRetryPath, 200, "{}");
    }

    void cleanup()
    {
        // The bar was built on the window and holds the API pointer, so it goes before the window
        // is closed.
        m_bar.reset();
        closeDialogWindow();
    }

    // Each row gives one queue item with its expected title and text. Qt Test turns the plain
    // literals into QString from UTF-8, which the middle dots and arrows depend on.
    void descriptions_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("stock") << "{'kind':'quantity','name':'Kurti 1188','adjustment':{'quantity':36,'reason':'Count'}}"
                               << "Kurti 1188 · Stock adjustment" << "New stock: 36 · Count";
        // With everything missing, the name falls back to "Article" and the quantity to "-". The
        // separator is still written before the absent reason, so the expected text ends in a dot
        // and a space.
        QTest::newRow("stock without values") << "{'kind':'quantity'}" << "Article · Stock adjustment" << "New stock: - · ";
        // The label is trimmed, so " Maroon " appears without its spaces.
        QTest::newRow("photo with label") << "{'kind':'photo-save','label':' Maroon ','filename':'m.jpg'}"
                                          << "Article · New / updated photo" << "Maroon · Attachment file: m.jpg";
        // A label of spaces counts as no label, which drops the leading part together with its
        // separator. The missing file name becomes "Photo".
        QTest::newRow("photo, blank label") << "{'kind':'photo-save','label':'  '}" << "Article · New / updated photo"
                                            << "Attachment file: Photo";
        QTest::newRow("photo removal with label") << "{'kind':'photo-delete','label':'Back','company':'Surat Silk'}"
                                                  << "Article · Remove Tally photo" << "Remove \"Back\" from Surat Silk";
        QTest::newRow("photo removal without label") << "{'kind':'photo-delete'}" << "Article · Remove Tally photo"
                                                     << "Queued attachment removal on Tally";
        QTest::newRow("sale order")
            << "{'kind':'sales-order','name':'SO-1','voucherType':' Sales Order ','lineCount':4,'company':'Surat Silk'}"
            << "SO-1 · Tally Sale Order voucher" << "Sales Order · 4 line(s) queued for Tally (Surat Silk)";
        // A blank voucher type drops out with its separator, and a missing company is shown as
        // "Tally".
        QTest::newRow("sale book, blank type") << "{'kind':'sale-book','voucherType':'  ','lineCount':4}"
                                               << "Article · Tally Sale Book voucher" << "4 line(s) queued for Tally (Tally)";
        // At most three changes are listed, so the fourth, colour, is left out. The numeric mrp of
        // 599 is written as text, and having no earlier value it starts from a dash.
        QTest::newRow("edit, four fields")
            << "{'kind':'edit','name':'Palazzo','fields':{'rate':'385','mrp':599,'packing':'6 pcs','colour':'Teal'},"
               "'before':{'rate':'360','packing':'5 pcs'}}"
            << "Palazzo · Article details edit" << "rate: 360 → 385 · mrp: — → 599 · packing: 5 pcs → 6 pcs";
        // The kind "rename" gets the same title as an edit, and an empty set of fields gives the
        // general text instead of an empty line.
        QTest::newRow("edit without fields") << "{'kind':'rename','fields':{}}" << "Article · Article details edit"
                                             << "Queued item update";
    }

    void descriptions()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The temporary byte array lives until the end of this full statement, so the pointer
        // stays valid for the whole call.
        const Json value = jsonLiteral(item.toUtf8().constData());
        QCOMPARE(itemTitle(value), title);
        QCOMPARE(describeItem(value), text);
    }

    // The tags column holds the complete list in order, so a row also fails on an extra tag or a
    // changed order.
    void receipt_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<int>("warnings");
        // An empty run still gets five tags with zeros. The unpushed, Sale Order, Sale Book and
        // party tags are absent here, so they depend on their counts.
        QTest::newRow("bare") << "{}" << "Company · Sync" << "0.0s"
                              << QStringList{"0 pushed", "0 new", "0 updated", "0 stock balances", "0 photos synced"} << 0;
        // 1500 ms reads as 1.5s, and 4 added plus 1 updated photos make "5 photos synced". One
        // Sale Book takes the singular. The party tag appears although imported is 0, because 2
        // were updated. Of the five warnings three remain.
        QTest::newRow("delta with everything")
            << "{'companyName':'Surat Silk','delta':true,'durationMs':1500,'counts':{'pushed':6,'pushFailed':2,"
               "'imported':3,'updated':17,'balances':212,'photosAdded':4,'photosUpdated':1,'saleOrdersSynced':3,"
               "'saleBooksSynced':1,'partiesImported':0,'partiesUpdated':2},'warnings':['a','b','c','d','e']}"
            << "Surat Silk · Delta Sync" << "1.5s"
            << QStringList{"6 pushed", "2 unpushed", "3 new", "17 updated", "212 stock balances", "5 photos synced",
                           "3 Sale Orders synced", "1 Sale Book synced", "0 new / 2 updated parties"}
            << 3;
    }

    void receipt()
    {
        QFETCH(QString, run);
        QFETCH(QString, title);
        QFETCH(QString, duration);
        QFETCH(QStringList, tags);
        QFETCH(int, warnings);
        const Json value = jsonLiteral(run.toUtf8().constData());
        QCOMPARE(receiptTitle(value), title);
        QCOMPARE(receiptDuration(value), duration);
        QStringList texts;
        for (const ReceiptTag& tag : receiptTags(value)) texts << tag.text;
        QCOMPARE(texts, tags);
        QCOMPARE(receiptWarnings(value).size(), warnings);
    }

    void whatTheQueueShows()
    {
        PendingSyncDialog* dialog = openQueue();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("pending-sync-attention")).size(), 2);
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("pending-sync-staged")).size(), 4);
        // Only the item whose canRetry is exactly true can be retried.
        QCOMPARE(dialog->findChildren<QPushButton*>(QStringLiteral("pending-sync-retry")).size(), 1);
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("pending-sync-requeue")));
        // The second attention item carries no message, so this text must be the dialog's own
        // fallback.
        QVERIFY(shownTexts(*dialog, QStringLiteral("pending-sync-item-text"))
                    .contains(QStringLiteral("Needs review before syncing again.")));
        // The run holds five warnings, and the receipt shows the first few up to its limit of
        // three.
        QCOMPARE(shownTexts(*dialog, QStringLiteral("pending-sync-receipt-warning")).size(), 3);
        QVERIFY(dialog->discardAllButton()->isVisible());
        QVERIFY(dialog->syncNowButton()->isEnabled());
        QVERIFY(!dialog->partySwitch()->isChecked());
        bool labels = false;
        // The heading is looked up by its text, in capitals or in sentence case, so the test does
        // not depend on which of the two the label stores.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels = labels || label->text() == QStringLiteral("NEEDS ATTENTION (2)")
                     || label->text() == QStringLiteral("Needs attention (2)");
        QVERIFY(labels);
        shot(*dialog, QStringLiteral("full"));
        QScrollBar* scroll = dialog->bodyArea()->verticalScrollBar();
        // The receipt is brought into view by scrolling to the end before the second picture is
        // taken.
        scroll->setValue(scroll->maximum());
        shot(*dialog, QStringLiteral("receipt"));
    }

    // Opened without the right to sync, so the sync button does not exist at all and its accessor
    // gives null. discardAllAsksFirst() ends on the same empty summary with that right and still
    // finds the button, so it is canSync that removes it, not the empty queue.
    void anEmptyQueue()
    {
        answerSummary(emptySummary());
        PendingSyncDialog* dialog = openQueue(false);
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("pending-sync-nothing")));
        QVERIFY(!dialog->discardAllButton());
        QVERIFY(!dialog->syncNowButton());
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("pending-sync-receipt")));
        shot(*dialog, QStringLiteral("empty"));
        // The open dialog is pictured again after the window shrinks. The new width changes the
        // file name, so the first picture is not overwritten.
        m_window->resize(900, 900);
        shot(*dialog, QStringLiteral("empty"));
    }

    // Each control's request body, sent by the bar, and the summary handed back in its place.
    void itemRequests_data()
    {
        // The control is either an object name or "close:" followed by a tooltip, and index picks
        // one of the matches. The expected bodies are compared as text, so the order of their keys
        // counts.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("body");
        QTest::newRow("retry one") << "pending-sync-retry" << 0 << kRetryPath
                                   << "{\"productId\":\"sb-33\",\"recordId\":\"v-33\"}";
        QTest::newRow("re-queue all") << "pending-sync-requeue" << 0 << kRetryPath << "{}";
        // Index 1 is the attention item without a recordId: the key is left out of the body rather
        // than sent empty. The kind is "attention", not the item's own "quantity".
        QTest::newRow("dismiss without record") << "close:Dismiss item" << 1 << kDiscardPath
                                                << "{\"kind\":\"attention\",\"productId\":\"art-32\"}";
        // A staged item is discarded under its own kind, unlike an attention item.
        QTest::newRow("discard a sale order") << "close:Discard staged change" << 0 << kDiscardPath
                                              << "{\"kind\":\"sales-order\",\"productId\":\"order-151\",\"recordId\":\"so-151\"}";
        QTest::newRow("discard a stock count") << "close:Discard staged change" << 1 << kDiscardPath
                                               << "{\"kind\":\"quantity\",\"productId\":\"art-1188\"}";
    }

    void itemRequests()
    {
        QFETCH(QString, control);
        QFETCH(int, index);
        QFETCH(QString, route);
        QFETCH(QString, body);
        PendingSyncDialog* dialog = openQueue();
        QVERIFY(dialog);
        QList<QAbstractButton*> buttons;
        // The close marks of both lists share one object name, so they are told apart by tooltip.
        // The prefix "close:" is six characters long, hence mid(6).
        if (control.startsWith(QLatin1String("close:"))) {
            for (QToolButton* mark : dialog->findChildren<QToolButton*>(QStringLiteral("pending-sync-close-mark")))
                if (mark->toolTip() == control.mid(6)) buttons << mark;
        } else {
            for (QPushButton* button : dialog->findChildren<QPushButton*>(control)) buttons << button;
        }
        // Guards the indexing further down, since a missing control would otherwise read past the
        // end of the list.
        QVERIFY(buttons.size() > index);
        // The first staged item is removed whichever control the row clicks. Even a retry must
        // therefore end with three staged items, which shows that the dialog takes the service's
        // summary instead of editing its own copy. The answer has to be in place before the click.
        Json after = queueSummary();
        after["stagedItems"].erase(0);
        answerSummary(after);
        buttons[index]->click();
        // Checked straight after the click without running the event loop, so the dialog must turn
        // busy at once.
        QVERIFY(dialog->busy());
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(route), 1, kPatienceMs);
        QCOMPARE(bodyText(sent(route).first()), body);
        // By the time busy drops, the new summary must already be in data(). The cards are waited
        // for separately, because the old ones may go a little later.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kPatienceMs);
        QCOMPARE(dialog->data()["stagedItems"].size(), std::size_t(3));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->findChildren<QWidget*>(QStringLiteral("pending-sync-staged")).size(), 3,
                                  kPatienceMs);
    }

    void aFailedRequestKeepsTheQueue()
    {
        m_routes->answer(kDiscardPath, 409, "{\"error\":\"This change was already pushed.\"}");
        PendingSyncDialog* dialog = openQueue();
        QVERIFY(dialog);
        // This is a copy by value, so it keeps the state from before the click for the comparison
        // at the end.
        const Json before = dialog->data();
        // Whichever close mark comes first will do, because attention and staged items both send
        // their removal to the discard path.
        auto* mark = dialog->findChild<QToolButton*>(QStringLiteral("pending-sync-close-mark"));
        mark->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kDiscardPath), 1, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kPatienceMs);
        QCOMPARE(dialog->data(), before);
        // The failure must not show up on the bar behind the dialog. isHidden() looks at the
        // line's own state, not at whether its parents are visible.
        QVERIFY(m_bar->errorLine()->isHidden());
    }

    // "Discard all" drops nothing until the user says so.
    void discardAllAsksFirst()
    {
        PendingSyncDialog* dialog = openQueue();
        QVERIFY(dialog);
        dialog->discardAllButton()->click();
        DialogFrame* question = nullptr;
        // The lookup sits inside the condition so that each retry repeats it. When the macro
        // passes, question points to the dialog that was found visible.
        QTRY_VERIFY_WITH_TIMEOUT((question = dialog->findChild<DialogFrame*>(QStringLiteral("pending-sync-discard-question")))
                                     && question->isVisible(),
                                 kPatienceMs);
        // Both numbers come from the summary's counts. Only the beginning is compared, which
        // leaves the rest of the wording free.
        QVERIFY(question->subtitleLabel()->text().startsWith(
            QStringLiteral("4 staged changes and 2 items needing attention will not be pushed to Tally.")));
        saveShot(*question, QStringLiteral("tally-sync-queue-discard-question-1400"));
        question->findChild<QPushButton*>(QStringLiteral("pending-sync-keep"))->click();
        // Waits until the question is gone as a child, not just hidden. Otherwise the same lookup
        // after the second click could find the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChild<DialogFrame*>(QStringLiteral("pending-sync-discard-question")),
                                 kPatienceMs);
        // Posted events are delivered before counting, so a request set off by one of them would
        // still be noticed.
        deliverPosted();
        QCOMPARE(m_routes->countOf(kDiscardPath), 0);

        // Scripted before the confirmation, because the dialog fetches its new state as soon as
        // the discard succeeds.
        answerSummary(emptySummary());
        dialog->discardAllButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT((question = dialog->findChild<DialogFrame*>(QStringLiteral("pending-sync-discard-question")))
                                     && question->isVisible(),
                                 kPatienceMs);
        question->findChild<QPushButton*>(QStringLiteral("pending-sync-discard-yes"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kDiscardPath), 1, kPatienceMs);
        // The whole queue goes in a single request of kind "all", not one request for each item.
        QCOMPARE(bodyText(sent(kDiscardPath).first()), QStringLiteral("{\"kind\":\"all\"}"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QWidget*>(QStringLiteral("pending-sync-nothing")), kPatienceMs);
        QVERIFY(!dialog->discardAllButton());
        QVERIFY(dialog->syncNowButton());
    }

    // The switch shows the new value only once the service stored it.
    void partySwitch_data()
    {
        // The sent column tells whether a request is expected, and on gives the switch's final
        // state. They differ in the refused row, where the request goes out but the switch stays
        // off.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("companyName");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("on");
        QTest::newRow("stored") << 200 << "Surat Silk Mills 2026-27" << true << true;
        QTest::newRow("refused") << 403 << "Surat Silk Mills 2026-27" << true << false;
        // The service would accept this one with 200, so the missing request shows that the dialog
        // itself stops when the company has no name.
        QTest::newRow("company without a name") << 200 << "" << false << false;
    }

    void partySwitch()
    {
        QFETCH(int, status);
        QFETCH(QString, companyName);
        QFETCH(bool, sent);
        QFETCH(bool, on);
        Json summary = queueSummary();
        summary["defaultCompanyName"] = us(companyName);
        answerSummary(summary);
        // init() does not script this route, so the test sets its answer before the dialog opens.
        const QString permission = kSyncPath + QStringLiteral("/permission");
        m_routes->answer(permission, status, status == 200 ? "{}" : "{\"error\":\"Only the owner may change this.\"}");
        PendingSyncDialog* dialog = openQueue();
        QVERIFY(dialog);
        dialog->partySwitch()->click();
        // No event has been handled since the click, so no reply can have arrived. A switch that
        // flipped at once would fail here.
        QVERIFY(!dialog->partySwitch()->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->partySwitch()->isChecked(), on, kPatienceMs);
        QCOMPARE(m_routes->countOf(permission), sent ? 1 : 0);
        // The enabled and fast values are those of the summary's autoSync, sent back unchanged
        // beside the new syncParties. this-> is needed because QFETCH declares a local bool that
        // hides the sent() method.
        if (sent)
            QCOMPARE(bodyText(this->sent(permission).first()),
                     QStringLiteral("{\"enabled\":true,\"fast\":false,\"syncParties\":true,\"companyName\":\"%1\"}")
                         .arg(companyName));
    }

    void syncNow_data()
    {
        QTest::addColumn<QString>("ready");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("bridge ready") << "true" << true;
        QTest::newRow("ready not exactly true") << "'yes'" << false;
    }

    void syncNow()
    {
        QFETCH(QString, ready);
        QFETCH(bool, enabled);
        Json summary = queueSummary();
        // The row's text is parsed as JSON, so "true" becomes a real boolean and "'yes'" a string.
        // The string must leave the button visible but disabled.
        summary["bridgeReady"] = jsonLiteral(ready.toUtf8().constData());
        answerSummary(summary);
        m_routes->answer(kSyncPath, 200, "{}");
        PendingSyncDialog* dialog = openQueue();
        QVERIFY(dialog);
        QVERIFY(dialog->syncNowButton()->isVisible());
        QCOMPARE(dialog->syncNowButton()->isEnabled(), enabled);
        if (!enabled) return;
        // The dialog closes on this click and may be deleted. A QPointer turns null in that case,
        // where the raw pointer would dangle, so the wait accepts either outcome.
        const QPointer<PendingSyncDialog> open(dialog);
        dialog->syncNowButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kSyncPath), 1, kPatienceMs);
        QCOMPARE(bodyOf(sent(kSyncPath).first())["mode"], Json("both"));
    }

    void narrowWindow()
    {
        // Resized before opening, so that the bar is built for the narrow window as well, at 600
        // wide.
        m_window->resize(900, 900);
        PendingSyncDialog* dialog = openQueue();
        QVERIFY(dialog);
        shot(*dialog, QStringLiteral("full"));
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// for the program to link.
QTEST_MAIN(TestTallySyncQueue)
#include "test_tally_sync_queue.moc"
