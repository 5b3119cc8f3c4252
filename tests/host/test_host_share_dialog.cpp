// The share dialog against the stand-in's demo workspace with the host's real channel behind it,
// driven only through what it draws: approved for WhatsApp Desktop, the prepared cards copied to
// the clipboard as a file list and handed to the share sheet, in card order.
#include "test_host_share_support.h"
#include "support/test_share_dialog_support.h"

#include "api/data_paths.h"
#include "api/desktop_links.h"
#include "api/native_channel.h"
#include "api/values.h"
#include "catalogue_share_channel.h"
#include "clipboard_file_list.h"
#include "host_messenger.h"
#include "kit/kit_segments.h"
#include "share_sheet.h"
#include "sharing/share_dialog/share_dialog.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>

using namespace sharetest;

namespace {

// Upper limit for the waits on slower steps. The waiting macros return as soon as their condition
// holds, so the full minute is spent only when a step fails.
constexpr int kPatienceMs = 60000;

QPushButton* primary(QWidget* card)
{
    return shown<QPushButton>(card, QStringLiteral("share-primary"));
}

// The same button name serves several steps, so the text tells which step the dialog has reached.
// A button that is not there yet counts as not ready, which lets this be polled.
bool primaryReady(QWidget* card, const QString& text)
{
    QPushButton* button = primary(card);
    return button && button->text() == text && button->isEnabled();
}

// Empty both when the clipboard has no data and when the reader refuses it, so a non-empty result
// means a valid file list has arrived.
QStringList clipboardCards()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? host::readUriList(data->data(QStringLiteral("text/uri-list"))) : QStringList();
}

}  // namespace

class HostShareDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyTheme(*qApp);
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    }

    void preparedCardsReachTheClipboardAndTheShareSheet()
    {
        // Declared before the demo, so it is destroyed after it and the data folder outlasts its
        // user.
        TemporaryDataRoot root;
        QVERIFY(root.isValid());
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        SalesApi& api = demo.api();

        // The program's wiring: the application's calls go over the messenger to the channel.
        HostMessenger messenger;
        QMainWindow window;
        window.resize(1400, 900);
        RecordingSheet sheet;
        // The channel is given the messenger, the window and the sheet, so it is declared after
        // them and goes away first.
        host::CatalogueShareChannel channel(messenger, &window, sheet);
        bindHostMessenger(messenger.bridge());
        QList<QUrl> chats;
        // Records the link and reports success, so no browser or chat program starts. It holds a
        // reference to the local list and must be removed before that list is gone.
        setDesktopOpenerForTests([&chats](const QUrl& link) {
            chats << link;
            return true;
        });
        // A failed check returns from the test at once, so clean-up written at the end would be
        // skipped. This destructor runs on every return, and before the messenger and the chats
        // list declared above it are destroyed.
        struct Unbind
        {
            ~Unbind()
            {
                bindHostMessenger(nullptr);
                setDesktopOpenerForTests({});
            }
        } unbind;

        const auto customers = settle(api.call(QStringLiteral("/catalogue/sharing/customers?page=0&pageSize=50")));
        QVERIFY2(customers.ok(), qPrintable(customers.message()));
        std::optional<Json> customer;
        // Takes the first customer with a phone number, since the copy step later expects a chat
        // to open. The check after the loop stops the test if there is none.
        for (const Json& row : records(*customers.value, "customers"))
            if (!shareui::textAt(row, "phone").isEmpty()) {
                customer = row;
                break;
            }
        QVERIFY(customer);

        window.show();
        CatalogueShareSetup setup;
        setup.api = &api;
        // Two articles, so that card order can be seen in the file names: the first gives names
        // starting "01-", the second "02-".
        setup.articleIds = {QStringLiteral("itm-0001"), QStringLiteral("itm-0002")};
        setup.articleLabels = {{QStringLiteral("itm-0001"), QStringLiteral("First article")},
                               {QStringLiteral("itm-0002"), QStringLiteral("Second article")}};
        setup.initialCustomer = customer;
        auto closed = track(openCatalogueShareDialog(&window, std::move(setup)));
        CatalogueShareDialog* dialog = nullptr;
        // The assignment is part of the polled condition, so the lookup is repeated until the
        // dialog exists and is visible.
        QTRY_VERIFY((dialog = window.findChild<CatalogueShareDialog*>()) && dialog->isVisible());
        QWidget* card = dialog->card();

        QTRY_VERIFY_WITH_TIMEOUT(primaryReady(card, QStringLiteral("Next · 1 customer")), kPatienceMs);
        click(primary(card));
        QTRY_VERIFY(primaryReady(card, QStringLiteral("Review photos and details")));
        click(primary(card));
        QTRY_VERIFY_WITH_TIMEOUT(shown(card, QStringLiteral("share-review")), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy, kPatienceMs);

        click(shown<KitSegments>(card, QStringLiteral("share-mode"))->segment(QStringLiteral("manual")));
        // This button is optional: it is clicked if shown, and the approval goes ahead either way.
        if (QWidget* all = shown(card, QStringLiteral("share-confirm-all"))) click(all);
        click(shown(card, QStringLiteral("share-approve")));
        QTRY_VERIFY(primaryReady(card, QStringLiteral("Approve and prepare WhatsApp sharing")));
        click(primary(card));
        // Waits for success or for an error, so a failure ends the wait early instead of using up
        // the minute. The next check then tells the two apart.
        QTRY_VERIFY2_WITH_TIMEOUT(shown(card, QStringLiteral("share-copy-all-cards")) || (!dialog->state().busy && dialog->state().error),
                                  qPrintable(dialog->state().error.value_or(QString())), kPatienceMs);
        QVERIFY2(!dialog->state().error, qPrintable(dialog->state().error.value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy, kPatienceMs);

        // Preparing for WhatsApp Desktop already offered the cards to the share sheet.
        QCOMPARE(sheet.shown.size(), 1);
        const qsizetype offered = sheet.shown.size();

        // Copy: the cards of the package, in card order, on the clipboard; then the chat opens.
        click(shown(card, QStringLiteral("share-copy-all-cards")));
        // The clipboard may be filled while the dialog is still working, so both conditions are
        // awaited before anything is compared.
        QTRY_VERIFY_WITH_TIMEOUT(!clipboardCards().isEmpty() && !dialog->state().busy, kPatienceMs);
        QVERIFY2(!dialog->state().error, qPrintable(dialog->state().error.value_or(QString())));
        const QStringList copied = clipboardCards();
        QCOMPARE(QFileInfo(copied.first()).fileName(), QStringLiteral("01-card.png"));
        QCOMPARE(QFileInfo(copied.last()).dir(), QFileInfo(copied.first()).dir());
        // Only the prefix is checked, because the rest of the name depends on how many photos the
        // second article has: with two, the last card would be 02-2-card.png.
        QVERIFY(QFileInfo(copied.last()).fileName().startsWith(QStringLiteral("02-")));
        QTRY_COMPARE(chats.size(), 1);

        // Share: the same list, in the same order, handed to the share sheet; nothing is "sent".
        QWidget* shareAll = shown(card, QStringLiteral("share-all-cards"));
        QVERIFY2(shareAll, qPrintable(primary(card)->text()));
        QVERIFY(shareAll->isEnabled());
        click(shareAll);
        // One list was offered during preparation, so this click has to bring the count to two.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.shown.size() == offered + 1 && !dialog->state().busy, kPatienceMs);
        // The first entry comes from the preparation and the last from the click; both must equal
        // the copied list, order included.
        QCOMPARE(sheet.shown.first(), copied);
        QCOMPARE(sheet.shown.last(), copied);
        QVERIFY2(!dialog->state().error, qPrintable(dialog->state().error.value_or(QString())));
        QVERIFY(!showsText(card, QStringLiteral("Sent")));
        dialog->close();
        // The task that opened the dialog has to finish here, while the window and the demo it
        // works with still exist.
        QTRY_VERIFY(closed->done);
    }
};

QTEST_MAIN(HostShareDialogTest)
#include "test_host_share_dialog.moc"
