// The later areas of the share dialog: following a delivery through the messaging service, and the
// prepared package with its hand-over controls, card pictures, clipboard and folder buttons.
#include "support/test_share_dialog_support.h"

#include "api/desktop_links.h"
#include "kit/kit_toast.h"
#include "support/shots.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using namespace sharetest;

namespace {

// A delivery of two messages for customer c-1: the first delivered with a null error, the second
// failed with an error text. Only the stopped flag varies, so the running and stopped cases differ
// in nothing else. The recipientPhone holds the word 'primary', not a number; the number the
// dialog shows comes from the customer's phone.
Json delivery(bool stopped)
{
    Json record = jsonLiteral(R"({'id':'d-1','shareId':'s-1','customer':{'id':'c-1','company':'Shree Textiles',
        'phone':'+91 9876543210'},'recipientPhone':'primary','states':[],'items':[
        {'productId':'a-1','number':1,'status':'delivered','error':null,'caption':'01 Linen shirt'},
        {'productId':'a-2','number':2,'status':'failed','error':'The customer has not messaged in 24 hours.','caption':'02 Kurta'}]})");
    record["stopped"] = stopped;
    return record;
}

// An approval of three items: one with three photos, one with one photo, one text only.
Json approval(const char* phone = "9876543210")
{
    // The items differ on purpose. The first lists three photos, and only the second of them has a
    // label. The second item has an empty photo list but a photoVersion, which is what makes it an
    // item with one photo. The third has neither and so counts as text only.
    Json record = jsonLiteral(R"({'id':'s-1','status':'approved','workspace':'Nabru Fabrics','customer':{'id':'c-1',
        'company':'Shree Textiles','contact':'Ravi Mehta','secondaryPhone':'9123456780','additionalPhones':[]},
        'items':[
        {'id':'a-1','number':1,'caption':'01 Linen shirt','photos':[{'photoId':'primary','version':'3','label':''},
            {'photoId':'p2','version':'3','label':'Back'},{'photoId':'p3','version':'3','label':''}],'photoVersion':'3'},
        {'id':'a-2','number':2,'caption':'02 Cotton kurta','photos':[],'photoVersion':'5'},
        {'id':'a-3','number':3,'caption':'03 Dupatta set','photos':[]}]})");
    // The phone is set apart from the literal so that a test can pass a blank one. The default
    // carries no country code, unlike the chat number that openPrepared sets.
    record["customer"]["phone"] = phone;
    return record;
}

}  // namespace

// Each test puts the dialog in a state by writing state() directly, calls redraw(), and then looks
// widgets up by name under card(). Service calls meet the answers registered in m_routes, and the
// hand-over steps can be replaced one by one through state().handoffCalls.
class ShareDialogAreasTest : public ShareDialogFixture
{
    Q_OBJECT

    // Opens the dialog on a prepared package of the approval in the mode.
    void openPrepared(const char* mode, const Json& record, const QString& folder = QStringLiteral("/tmp/none"),
                      QSize window = {1400, 900})
    {
        // The order matters: the dialog has to be open and the customer chosen before the state is
        // overwritten, and redraw() comes last so that the widgets are built from the complete
        // state.
        openWindow(window);
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        // The result is dereferenced unchecked, so the mode must be a name that shareModeOf knows;
        // the tests here pass "manual" and "files".
        state().mode = *shareModeOf(QString::fromLatin1(mode));
        state().approval = record;
        state().preparedFolder = folder;
        // Written with the country code, while the approval's phone has none, so an expected text
        // tells which of the two numbers a widget shows.
        state().chatPhone = QStringLiteral("+91 9876543210");
        redraw();
    }

private slots:
    // Qt Test runs this once before the first test, so the application is themed before a dialog
    // is opened.
    void initTestCase() { applyTheme(*qApp); }
    void cleanup()
    {
        // Runs after every test, also after one that stopped at a failed check. Some tests install
        // an opener that captures a local list by reference, so it has to be replaced before
        // anything could call it again.
        setDesktopOpenerForTests({});
        closeShare();
    }

    void sendingWithoutDeliveryShowsTheQueueOnly()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles"), customerRow("c-2", "Ganesh Garments")});
        state().apiSending = true;
        // Two customers are chosen but only c-2 has a delivery, and the text says 1 queued: the
        // count follows the deliveries, not the choice. This delivery contains a failed message,
        // yet 0 need attention, so failed messages are not part of that second number.
        state().deliveries.insert(QStringLiteral("c-2"), delivery(false));
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-queued"))->text(),
                 QStringLiteral("1 customer request queued · 0 need attention"));
        QVERIFY(!shown(card(), QStringLiteral("share-recipient-error")));
        QVERIFY(!shown(card(), QStringLiteral("share-refresh-delivery")));
        QVERIFY(!showsText(card(), QStringLiteral("WhatsApp delivery")));

        // The error is keyed by customer id and belongs to c-1, the customer without a delivery.
        // It raises the attention count from 0 to 1 and leaves the queued count at 1.
        state().recipients->errors.insert(QStringLiteral("c-1"), QStringLiteral("Your session has ended. Sign in again."));
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-queued"))->text(),
                 QStringLiteral("1 customer request queued · 1 need attention"));
        auto* error = shown<QLabel>(card(), QStringLiteral("share-recipient-error"));
        QCOMPARE(error->text(), QStringLiteral("Your session has ended. Sign in again."));
        QCOMPARE(error->palette().color(QPalette::WindowText), tone(Palette::danger));
        QVERIFY(!shown(card(), QStringLiteral("share-delivery-item")));
    }

    // Qt Test pairs this with the test of the same name without the _data suffix and runs that
    // test once for each row.
    void deliveryShowsEveryMessageAndStopsUnlessStopped_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("running") << false;
        QTest::newRow("stopped") << true;
    }

    void deliveryShowsEveryMessageAndStopsUnlessStopped()
    {
        QFETCH(bool, stopped);
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        state().apiSending = true;
        // The state keeps the delivery being followed and also a map by customer id. Both are
        // filled from one record so that they agree.
        state().delivery = delivery(stopped);
        state().deliveries.insert(QStringLiteral("c-1"), *state().delivery);
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-delivery-customer"))->text(),
                 QStringLiteral("Customer: Shree Textiles · +91 9876543210"));
        QStringList titles, subtitles;
        for (auto* label : allShown<QLabel>(card(), QStringLiteral("share-delivery-item-title"))) titles << label->text();
        for (auto* label : allShown<QLabel>(card(), QStringLiteral("share-delivery-item-subtitle"))) subtitles << label->text();
        QCOMPARE(titles, QStringList({"Item 1 · delivered", "Item 2 · failed"}));
        // The subtitle is the error when there is one and the caption otherwise: item 1 has a null
        // error and shows "01 Linen shirt", item 2 shows its error in place of "02 Kurta".
        QCOMPARE(subtitles, QStringList({"01 Linen shirt", "The customer has not messaged in 24 hours."}));
        QVERIFY(shown(card(), QStringLiteral("share-refresh-delivery")));
        // The lookup gives a null pointer when nothing is shown, so the conversion to bool turns
        // presence into a value that can be compared with the row's flag.
        QCOMPARE(bool(shown(card(), QStringLiteral("share-stop-delivery"))), !stopped);
        QCOMPARE(bool(shown(card(), QStringLiteral("share-stop-note"))), !stopped);

        // A running operation holds back the stop button but not the refresh button.
        state().busy = true;
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-refresh-delivery"))->isEnabled());
        // The stopped row has no stop button at all, so without this condition the lookup would
        // give null and the call to isEnabled() would go through it.
        if (!stopped) QVERIFY(!shown(card(), QStringLiteral("share-stop-delivery"))->isEnabled());
    }

    void deliveryButtonsRefreshAndStop()
    {
        openWindow({1400, 900});
        // Both answers are registered before the first click. The refresh reply says the delivery
        // still runs and the stop reply says it is stopped; the test never sets the stopped flag
        // in the state itself.
        m_routes->answer(QStringLiteral("/whatsapp/deliveries/d-1"), 200, jsonBody(delivery(false)));
        m_routes->answer(QStringLiteral("/whatsapp/deliveries/d-1/stop"), 200, jsonBody(delivery(true)));
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        state().apiSending = true;
        state().delivery = delivery(false);
        state().deliveries.insert(QStringLiteral("c-1"), *state().delivery);
        // This set is keyed by the delivery id d-1, while the deliveries map is keyed by the
        // customer id c-1.
        state().openDeliveries.insert(QStringLiteral("d-1"));
        redraw();
        click(shown(card(), QStringLiteral("share-refresh-delivery")));
        QTRY_COMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-1")), 1);
        // Refreshing has its own flag, separate from busy. Waiting for it to clear keeps the
        // refresh reply, which says not stopped, from arriving after the stop.
        QTRY_VERIFY(!state().refreshing);
        click(shown(card(), QStringLiteral("share-stop-delivery")));
        QTRY_COMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-1/stop")), 1);
        QCOMPARE(m_routes->sentTo(QStringLiteral("/whatsapp/deliveries/d-1/stop")).front().method, QByteArray("POST"));
        // The stopped delivery offers no stop any more.
        QTRY_VERIFY(!state().busy && !shown(card(), QStringLiteral("share-stop-delivery")));
        QVERIFY(shown(card(), QStringLiteral("share-refresh-delivery")));
    }

    void handOverButtonsCallTheirOperations()
    {
        openPrepared("manual", approval(), QStringLiteral("/tmp/Catalogue-7"));
        // The stubs stay in the dialog's state until cleanup() closes it, which is after this
        // function has returned. Shared ownership keeps the list alive for as long as a stub may
        // still write to it.
        auto calls = std::make_shared<QStringList>();
        ShareHandoffCalls& hand = state().handoffCalls;
        // Returns one path however many items it is given. That is why the log reads "files ... 3"
        // followed by "hand 1": the hand-over receives the returned paths, not the items.
        hand.cardFiles = [calls](QString folder, std::vector<Json> items) -> QCoro::Task<QStringList> {
            *calls << QStringLiteral("files %1 %2").arg(folder).arg(items.size());
            co_return QStringList{folder + QStringLiteral("/01-card.png")};
        };
        // The copy flag is the only thing that tells the share button from the copy button, so it
        // is written into the log as a word.
        hand.handoff = [calls](QStringList paths, bool copy) -> QCoro::Task<void> {
            *calls << QStringLiteral("hand %1 %2").arg(paths.size()).arg(copy ? "copy" : "share");
            co_return;
        };
        // The bars keep the fields apart, so an empty message is still visible in the log as two
        // bars in a row.
        hand.openChat = [calls](QString phone, QString message, bool web) -> QCoro::Task<void> {
            *calls << QStringLiteral("chat %1|%2|%3").arg(phone, message, web ? "web" : "desktop");
            co_return;
        };
        // The number is the item's own, counted from 1, while the index is the photo's place
        // within the item, counted from 0.
        hand.copyPhoto = [calls](QString folder, int number, int index) -> QCoro::Task<void> {
            *calls << QStringLiteral("photo %1 %2 %3").arg(folder).arg(number).arg(index);
            co_return;
        };
        // Waits for the operation to end before the next click. Controls are disabled while busy,
        // and the log is compared in exact order.
        const auto press = [this](QWidget* control) {
            click(control);
            QTRY_VERIFY(!state().busy);
        };
        press(shown(card(), QStringLiteral("share-all-cards")));
        press(shown(card(), QStringLiteral("share-copy-all-cards")));
        const auto items = allShown(card(), QStringLiteral("share-prepared-item"));
        QCOMPARE(items.size(), 3);
        // The third tile's button must pass index 2, logged as "photo /tmp/Catalogue-7 1 2".
        press(allShown(items[0], QStringLiteral("share-copy-card"))[2]);
        // The item's own button, as opposed to a tile's, copies the primary photo and so logs
        // index 0.
        press(shown(items[0], QStringLiteral("share-item-copy-photo")));
        // This desktop has no program links: the browser's chat button alone (the link is chosen
        // on opening, below).
        QVERIFY(!shown(items[0], QStringLiteral("share-item-chat")));
        press(shown(items[0], QStringLiteral("share-item-browser")));
        // The third item has no photo, so its caption travels as the chat message; the first item,
        // pressed just before, opens the chat with an empty message.
        press(shown(allShown(card(), QStringLiteral("share-prepared-item"))[2], QStringLiteral("share-item-browser")));
        // Sharing all cards makes the files and hands them over. Copying all cards does the same
        // with the copy flag and then also opens the chat, with web false, which the stub logs as
        // "desktop".
        QCOMPARE(*calls, QStringList({"files /tmp/Catalogue-7 3", "hand 1 share", "files /tmp/Catalogue-7 3", "hand 1 copy",
                                      "chat +91 9876543210||desktop", "photo /tmp/Catalogue-7 1 2", "photo /tmp/Catalogue-7 1 0",
                                      "chat +91 9876543210||web", "chat +91 9876543210|03 Dupatta set|web"}));

        // A failed preparation record is prepared again from its button.
        m_routes->answer(QStringLiteral("/catalogue/sharing/s-1/prepared"), 200, jsonBody(jsonLiteral("{'ok':true}")));
        // Stands in for the export and returns only a folder name, so no package is written to
        // disk when the retry runs.
        hand.exportShare = [calls](Json, SharePhotoBytes, bool cards, bool pdf, std::shared_ptr<CatalogueCardRenderer>)
            -> QCoro::Task<QString> {
            *calls << QStringLiteral("export %1 %2").arg(cards).arg(pdf);
            co_return QStringLiteral("/tmp/Catalogue-8");
        };
        // The retry button is offered only while the state holds an error, so one is set by hand
        // before the redraw.
        state().error = QStringLiteral("The service did not answer.");
        redraw();
        press(shown(card(), QStringLiteral("share-retry-prepare")));
        QTRY_COMPARE(m_routes->countOf(QStringLiteral("/catalogue/sharing/s-1/prepared")), 1);
    }

    void filesModeShowsOnlyTheTextsAndFolderButtons()
    {
        openPrepared("files", approval(), QStringLiteral("/data/outputs/catalogue-shares/Catalogue-1767225600000-a1b2"));
        QVERIFY(shown(card(), QStringLiteral("share-prepared")));
        QVERIFY(showsText(card(), QStringLiteral("Nothing has been sent. Attach Catalogue.pdf, or the numbered photos with "
                                                 "their matching captions, in your customer conversation.")));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-prepared-customer"))->text(),
                 QStringLiteral("Customer: Shree Textiles · Ravi Mehta"));
        // This line shows the phone as the approval has it, without a country code, and not the
        // chat number in the state.
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-prepared-phone"))->text(), QStringLiteral("Phone: 9876543210"));
        // All but the last of these names belong to the manual mode. The retry button is absent
        // because no error is set yet; it appears further down.
        for (const char* absent : {"share-chat-phone", "share-all-cards", "share-copy-all-cards", "share-prepared-item",
                                   "share-text-only-cards", "share-retry-prepare"})
            QVERIFY2(!shown(card(), QString::fromLatin1(absent)), absent);
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-folder-path"))->text(), *state().preparedFolder);
        for (const char* present : {"share-open-folder", "share-copy-captions", "share-copy-phone"})
            QVERIFY2(shown(card(), QString::fromLatin1(present)), present);

        // A failed preparation record offers its retry, which waits while an operation runs.
        state().error = QStringLiteral("The service did not answer.");
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-retry-prepare"))->isEnabled());
        // Only the retry has to wait for a running operation. Opening the folder and copying the
        // captions stay available.
        state().busy = true;
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-retry-prepare"))->isEnabled());
        QVERIFY(shown(card(), QStringLiteral("share-open-folder"))->isEnabled());
        QVERIFY(shown(card(), QStringLiteral("share-copy-captions"))->isEnabled());
    }

    void withoutPhoneNoPhoneLineNorCopyButton()
    {
        // Two spaces rather than an empty text: a blank phone counts as no phone. The chat number
        // is still set here, so the phone line and its copy button depend on the approval's phone
        // alone.
        openPrepared("manual", approval("  "));
        QVERIFY(!shown(card(), QStringLiteral("share-prepared-phone")));
        QVERIFY(!shown(card(), QStringLiteral("share-copy-phone")));
        QVERIFY(shown(card(), QStringLiteral("share-copy-captions")));
    }

    void clipboardAndFolderButtons()
    {
        openPrepared("manual", approval(), QStringLiteral("/tmp/Catalogue-1"));
        QClipboard* clipboard = QGuiApplication::clipboard();
        click(shown(card(), QStringLiteral("share-copy-captions")));
        // Captions are joined in item order with an empty line between them, and the text-only
        // item is included.
        QCOMPARE(clipboard->text(), QStringLiteral("01 Linen shirt\n\n02 Cotton kurta\n\n03 Dupatta set"));
        QTRY_COMPARE(ToastQueue::of(card())->current(), QStringLiteral("Approved captions copied."));
        click(shown(card(), QStringLiteral("share-copy-phone")));
        // The copied number is the approval's own, without the country code that the chat number
        // has.
        QCOMPARE(clipboard->text(), QStringLiteral("9876543210"));
        const auto copyCaption = allShown<QPushButton>(card(), QStringLiteral("share-item-copy-caption"));
        QCOMPARE(copyCaption.size(), 3);
        click(copyCaption[1]);
        QCOMPARE(clipboard->text(), QStringLiteral("02 Cotton kurta"));

        QList<QUrl> opened;
        // Returning false tells the dialog that the desktop could not open the address, which
        // leads to the notice asking the user to follow the path by hand.
        setDesktopOpenerForTests([&opened](const QUrl& url) {
            opened << url;
            return false;
        });
        click(shown(card(), QStringLiteral("share-open-folder")));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.front().toLocalFile(), QStringLiteral("/tmp/Catalogue-1"));
        // Earlier copies have queued notices of their own, so this one may be on show already or
        // still waiting behind them. Either is accepted.
        QTRY_VERIFY(ToastQueue::of(card())->current() == QStringLiteral("Open the folder using the path shown above.") ||
                    ToastQueue::of(card())->waiting().contains(QStringLiteral("Open the folder using the path shown above.")));
    }

    // A notice over the dialog stands above its control area, not over the primary button.
    void noticesStandClearOfTheActionRow_data()
    {
        // One wide and one narrow window, because the place of the notice depends on how the
        // dialog is laid out.
        QTest::addColumn<QSize>("window");
        QTest::newRow("1400") << QSize(1400, 900);
        QTest::newRow("900") << QSize(900, 700);
    }

    void noticesStandClearOfTheActionRow()
    {
        QFETCH(QSize, window);
        openPrepared("manual", approval(), QStringLiteral("/tmp/none"), window);
        // Modal over its window, as the catalogue opens it: notices then float over the dialog.
        QWidget* dialog = card()->window();
        // Qt applies a change of modality only when the window is shown again, so the dialog is
        // hidden around the change.
        dialog->hide();
        dialog->setWindowModality(Qt::WindowModal);
        dialog->show();
        QTRY_VERIFY(QApplication::activeModalWidget() == dialog);
        click(shown(card(), QStringLiteral("share-copy-captions")));
        ToastQueue* queue = ToastQueue::of(card());
        QTRY_COMPARE(queue->current(), QStringLiteral("Approved captions copied."));
        QLabel* bubble = queue->bubble();
        // The queue's current text and the visible bubble are separate things, so the bubble is
        // waited for before its position is measured.
        QTRY_VERIFY(bubble && bubble->isVisible());
        QWidget* primary = shown(card(), QStringLiteral("share-primary"));
        QVERIFY(primary);
        // The bubble and the controls may have different parents, so their rectangles can be
        // compared only in screen coordinates.
        const auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        // The bubble must belong to the dialog's window and not to the main window beneath, which
        // the modal dialog covers.
        QCOMPARE(bubble->window(), dialog);
        saveShot(*dialog, QStringLiteral("share-notice-over-controls-%1").arg(window.width()));
        QVERIFY2(!global(bubble).intersects(global(primary)), qPrintable(QStringLiteral("notice %1,%2 %3x%4").arg(
            global(bubble).x()).arg(global(bubble).y()).arg(bubble->width()).arg(bubble->height())));
        // Still near the bottom: just above the controls.
        QVERIFY(global(bubble).bottom() < global(shown(card(), QStringLiteral("share-controls"))).top());
    }

    void manualHandOverControls()
    {
        openPrepared("manual", approval());
        auto* number = shown<InputField>(card(), QStringLiteral("share-chat-phone"));
        QVERIFY(number);
        QCOMPARE(number->label(), QStringLiteral("Confirm WhatsApp number including country code"));
        QCOMPARE(number->text(), QStringLiteral("+91 9876543210"));
        number->lineEdit()->setFocus();
        // Moves the cursor to the end without selecting, so the typed digit is added to the number
        // instead of replacing it. The state must follow the typing without a redraw.
        number->lineEdit()->end(false);
        QTest::keyClicks(number->lineEdit(), "1");
        QCOMPARE(state().chatPhone, QStringLiteral("+91 98765432101"));

        auto* textOnly = shown<QCheckBox>(card(), QStringLiteral("share-text-only-cards"));
        // openPrepared leaves this flag alone, so the tick seen here is the dialog's default.
        QVERIFY(textOnly->isChecked());
        click(textOnly);
        QVERIFY(!state().textOnlyCards);
        QVERIFY(shown(card(), QStringLiteral("share-all-cards")));
        QVERIFY(shown(card(), QStringLiteral("share-copy-all-cards")));
        QCOMPARE(allShown(card(), QStringLiteral("share-prepared-item")).size(), 3);
        // Only items with a photo offer their photo with details.
        QCOMPARE(allShown(card(), QStringLiteral("share-item-copy-photo")).size(), 2);

        state().busy = true;
        redraw();
        // These controls start a hand-over or change what it contains, so they wait while an
        // operation runs.
        for (const char* waiting : {"share-text-only-cards", "share-all-cards", "share-copy-all-cards", "share-item-browser",
                                    "share-item-copy-photo"})
            QVERIFY2(!shown(card(), QString::fromLatin1(waiting))->isEnabled(), waiting);
        QVERIFY(!shown(card(), QStringLiteral("share-item-chat")));
        // Copying a caption and editing the number remain possible during an operation.
        QVERIFY(shown(card(), QStringLiteral("share-item-copy-caption"))->isEnabled());
        QVERIFY(shown<InputField>(card(), QStringLiteral("share-chat-phone"))->lineEdit()->isEnabled());
    }

    // This desktop is not Windows: no text of the hand-over names it, and the note says what
    // sharing does here.
    void handOverTextsFollowThisDesktop()
    {
        openPrepared("manual", approval());
        for (const QString& text : shownTexts(card())) QVERIFY2(!text.contains(QStringLiteral("Windows")), qPrintable(text));
        // The expected note describes a file manager and dragging, so this check holds only on a
        // desktop other than Windows.
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-hand-over-note"))->text(),
                 QStringLiteral("Share all prepared cards shows them in your file manager, ready to drag into the customer's "
                                "chat. Or use Copy all cards, paste once in the chat, then Send. Review the numbering in "
                                "WhatsApp before sending."));
    }

    // Every road that opens the customer's chat, through the real link builder to the desktop: this
    // desktop would swallow the program's link, so each opens the web chat in the browser.
    void everyChatRoadOpensTheLinkThisDesktopHandles()
    {
        openPrepared("manual", approval());
        QList<QUrl> opened;
        setDesktopOpenerForTests([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        ShareHandoffCalls& hand = state().handoffCalls;
        // Only the making of card files and the hand-over are replaced. Opening the chat keeps its
        // real implementation, so the links below are the ones the program builds.
        hand.cardFiles = [](QString folder, std::vector<Json>) -> QCoro::Task<QStringList> {
            co_return QStringList{folder + QStringLiteral("/01-card.png")};
        };
        hand.handoff = [](QStringList, bool) -> QCoro::Task<void> { co_return; };
        // Besides waiting, this checks that no error was left behind and prints its text if there
        // is one.
        const auto press = [this](QWidget* control) {
            click(control);
            QTRY_VERIFY(!state().busy);
            QVERIFY2(!state().error, qPrintable(state().error.value_or(QString())));
        };

        const auto items = allShown(card(), QStringLiteral("share-prepared-item"));
        QCOMPARE(items.size(), 3);
        for (QWidget* item : items) {
            QVERIFY(!shown(item, QStringLiteral("share-item-chat")));
            press(shown(item, QStringLiteral("share-item-browser")));
        }
        // Gives the fourth link. Its message is empty, because the cards themselves are meant to
        // be pasted into the chat.
        press(shown(card(), QStringLiteral("share-copy-all-cards")));
        // Text only: no card at all, the captions go as the message.
        state().approval = jsonLiteral("{'id':'s-1','status':'approved','customer':{'id':'c-1','company':'Shree Textiles'},"
                                       "'items':[{'id':'a-3','number':3,'caption':'03 Dupatta set','photos':[]}]}");
        // With the text-only cards turned off and a single item without photos, there is no card
        // to share. The same button that opens no chat when there are cards now opens it with the
        // caption, giving the fifth link. The number still comes from the chat number in the
        // state, since this approval has none.
        state().textOnlyCards = false;
        redraw();
        press(shown(card(), QStringLiteral("share-all-cards")));

        // The number loses its plus sign and space: "+91 9876543210" becomes 919876543210. Spaces
        // in the message become plus signs, and an empty message leaves a bare "text" without an
        // equals sign. The first three links come from the items, the fourth from copying and the
        // fifth from sharing.
        const QStringList expected{QStringLiteral("https://wa.me/919876543210?text"),
                                   QStringLiteral("https://wa.me/919876543210?text"),
                                   QStringLiteral("https://wa.me/919876543210?text=03+Dupatta+set"),
                                   QStringLiteral("https://wa.me/919876543210?text"),
                                   QStringLiteral("https://wa.me/919876543210?text=03+Dupatta+set")};
        QStringList links;
        // The fully encoded form is compared, because the default form of toString() may decode
        // characters and hide a difference in the link.
        for (const QUrl& url : opened) links << url.toString(QUrl::FullyEncoded);
        QCOMPARE(links, expected);
    }

    void numberChipsOnlyWithTwoNumbers()
    {
        openPrepared("manual", approval());
        auto chips = allShown<QPushButton>(card(), QStringLiteral("share-phone-choice"));
        QCOMPARE(chips.size(), 2);
        // The approval stores ten digits, and the chip shows them with +91 in front. That matches
        // the chat number, so this chip starts out checked.
        QCOMPARE(chips[0]->text(), QStringLiteral("Primary: +91 9876543210"));
        QVERIFY(chips[0]->isChecked());
        QVERIFY(!chips[1]->isChecked());
        click(chips[1]);
        // A chip writes its number to the state and to the input field. The same chip widgets are
        // read again afterwards, so the click has to update them in place.
        QCOMPARE(state().chatPhone, QStringLiteral("+91 9123456780"));
        QCOMPARE(shown<InputField>(card(), QStringLiteral("share-chat-phone"))->text(), QStringLiteral("+91 9123456780"));
        QVERIFY(!chips[0]->isChecked());
        QVERIFY(chips[1]->isChecked());

        Json single = approval();
        // With the second number blank and no additional ones, a single number is left. Then there
        // is nothing to choose, and no chip is shown, not even one.
        single["customer"]["secondaryPhone"] = "";
        state().approval = single;
        redraw();
        QVERIFY(allShown(card(), QStringLiteral("share-phone-choice")).isEmpty());
    }

    void cardsShowFromTheFolderOrSayUnavailable()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The file closes when the lambda returns, so its bytes are on disk before the dialog
        // looks for them.
        const auto write = [&folder](const QString& name, const QByteArray& bytes) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // A card's name starts with the item number in two digits. The first photo adds nothing
        // more, and later ones add their position counted from 1: index 1 is "01-2-card.png" and
        // index 2 is "01-3-card.png".
        write(QStringLiteral("01-card.png"), cardPng(QColor::fromRgb(0x18, 0x3E, 0x32)));
        write(QStringLiteral("01-2-card.png"), cardPng(QColor::fromRgb(0x43, 0x74, 0x5C)));
        // This file exists but cannot be decoded, a different case from the third item, whose file
        // is missing altogether.
        write(QStringLiteral("01-3-card.png"), QByteArray("not a picture"));
        write(QStringLiteral("02-card.png"), cardPng(QColor::fromRgb(0x18, 0x3E, 0x32)));
        openPrepared("manual", approval(), QDir(folder.path()).absolutePath());
        const auto items = allShown(card(), QStringLiteral("share-prepared-item"));
        QCOMPARE(items.size(), 3);
        // The title gives the number of cards only when there are several: three photos give "3
        // cards prepared", while the second item's single card leaves a plain "Item 2".
        QCOMPARE(shown<QLabel>(items[0], QStringLiteral("share-prepared-item-title"))->text(), QStringLiteral("Item 1 · 3 cards prepared"));
        QCOMPARE(shown<QLabel>(items[1], QStringLiteral("share-prepared-item-title"))->text(), QStringLiteral("Item 2"));
        const auto tiles = allShown(items[0], QStringLiteral("share-card-tile"));
        QCOMPARE(tiles.size(), 3);
        QList<int> indexes;
        for (QWidget* tile : tiles) indexes << shown(tile, QStringLiteral("share-copy-card"))->property("photoIndex").toInt();
        QCOMPARE(indexes, QList<int>({0, 1, 2}));
        // The first photo is called "Primary" although its label is empty. Later photos use their
        // label, and one without a label is numbered from its index: 2 + 1 gives "Photo 3".
        QVERIFY(showsText(tiles[0], QStringLiteral("Primary")));
        QVERIFY(showsText(tiles[1], QStringLiteral("Back")));
        QVERIFY(showsText(tiles[2], QStringLiteral("Photo 3")));
        QCOMPARE(shown(tiles[0], QStringLiteral("share-card-image"))->property("cardPath").toString(),
                 folder.filePath(QStringLiteral("01-card.png")));
        QCOMPARE(shown(tiles[1], QStringLiteral("share-card-image"))->property("cardPath").toString(),
                 folder.filePath(QStringLiteral("01-2-card.png")));

        // Pictures are decoded in the background, so neither success nor failure can be checked
        // until nothing is pending.
        QTRY_COMPARE(m_dialog->images().pending(), 0);
        QVERIFY(shown<FittedImage>(tiles[0], QStringLiteral("share-card-image"))->shown());
        auto* broken = shown<FittedImage>(tiles[2], QStringLiteral("share-card-image"));
        QVERIFY(broken->failed());
        QVERIFY(showsText(tiles[2], QStringLiteral("Card unavailable")));
        QVERIFY(shown<FittedImage>(items[1], QStringLiteral("share-card-image"))->shown());
        // The third item's card was never written.
        QVERIFY(showsText(items[2], QStringLiteral("Prepared card preview unavailable. Open the sharing folder to review it.")));
        QVERIFY(!shown(items[2], QStringLiteral("share-item-copy-photo")));

        // A redraw shows the decoded cards at once.
        redraw();
        // The redraw builds the items anew, so they are looked up again instead of using the
        // earlier pointers. The checks that follow do not wait: the picture must be there at once
        // and no new decoding may have started.
        const auto again = allShown(card(), QStringLiteral("share-prepared-item"));
        QVERIFY(shown<FittedImage>(again[1], QStringLiteral("share-card-image"))->shown());
        QCOMPARE(m_dialog->images().pending(), 0);
    }
};

// Supplies main() with an application object, which initTestCase() needs for the theme, and runs
// the private slots as tests. The moc file is included below because the class with Q_OBJECT is
// defined in a source file and not in a header.
QTEST_MAIN(ShareDialogAreasTest)
#include "test_share_dialog_areas.moc"
