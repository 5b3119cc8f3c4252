// The share dialog against the stand-in's demo workspace, driven only through what it draws: a
// customer chosen in advance, the details, the review with its photos, the approval of a file
// package, the package on disk, its confirmation and the end of the dialog.
#include "support/test_share_dialog_support.h"

#include "api/data_paths.h"
#include "api/values.h"
#include "kit/kit_segments.h"
#include "sharing/share_dialog/share_dialog.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollArea>

using namespace sharetest;

namespace {

// Upper bound in milliseconds for the steps that wait on the workspace or on files being prepared.
// A wait ends as soon as its condition holds, so the size of this value costs time only in a
// failing run.
constexpr int kPatienceMs = 60000;

// Finds the button anew on each call, so no caller keeps a pointer to it across a redraw of the
// card.
QPushButton* primary(QWidget* card)
{
    return shown<QPushButton>(card, QStringLiteral("share-primary"));
}

QString primaryText(QWidget* card)
{
    QPushButton* button = primary(card);
    return button ? button->text() : QString();
}

// The label names the step the dialog is at, so comparing it exactly, together with the enabled
// check, keeps a click from landing on the button of the step before.
bool primaryReady(QWidget* card, const QString& text)
{
    QPushButton* button = primary(card);
    return button && button->text() == text && button->isEnabled();
}

}  // namespace

class ShareDialogFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyTheme(*qApp);
        // The cards and the catalogue PDF are set in the fonts the program folder brings.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    }

    void aFilePackageFromChoiceToDone()
    {
        // Declared before the demo because locals are destroyed in reverse order: the data root
        // then outlives the signed-in session.
        TemporaryDataRoot root;
        QVERIFY(root.isValid());
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        SalesApi& api = demo.api();

        // A customer of the demo, as the sharing list gives it.
        const auto customers = settle(api.call(QStringLiteral("/catalogue/sharing/customers?page=0&pageSize=50")));
        // The result is dereferenced in the loop below, so a failed call has to end the test here
        // with its message.
        QVERIFY2(customers.ok(), qPrintable(customers.message()));
        std::optional<Json> customer;
        // Takes the first row with a phone number. If none of the rows has one, the optional stays
        // empty and the check after the loop fails.
        for (const Json& row : records(*customers.value, "customers"))
            if (!shareui::textAt(row, "phone").isEmpty()) {
                customer = row;
                break;
            }
        QVERIFY(customer);

        auto window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        window->show();
        CatalogueShareSetup setup;
        setup.api = &api;
        // These two ids return in the later checks: two captions in the review, "2 items" in the
        // closing text, and both ids in the confirmed list.
        setup.articleIds = {QStringLiteral("itm-0001"), QStringLiteral("itm-0002")};
        setup.articleLabels = {{QStringLiteral("itm-0001"), QStringLiteral("First article")},
                               {QStringLiteral("itm-0002"), QStringLiteral("Second article")}};
        // A copy, so the row is still here for the closing text after the setup has been moved
        // away. With it the first step is ready without the test picking anybody.
        setup.initialCustomer = customer;
        QStringList confirmed;
        // Appends instead of assigning, so an id reported twice would show up as an extra entry in
        // the final comparison.
        setup.onConfirmed = [&confirmed](QStringList ids) { confirmed << ids; };
        auto closed = track(openCatalogueShareDialog(window.get(), std::move(setup)));
        CatalogueShareDialog* dialog = nullptr;
        // The assignment sits inside the condition because the macro evaluates it again on each
        // try, until the dialog both exists and is visible.
        QTRY_VERIFY((dialog = window->findChild<CatalogueShareDialog*>()) && dialog->isVisible());
        QWidget* card = dialog->card();

        QTRY_VERIFY2_WITH_TIMEOUT(primaryReady(card, QStringLiteral("Next · 1 customer")), qPrintable(primaryText(card)), kPatienceMs);
        // The chosen customer came with the setup, so a ready button does not prove that the list
        // has loaded. Without this wait the picture could show an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!showsText(card, QStringLiteral("0 matching customers")), kPatienceMs);
        QTRY_VERIFY(stillForShot(*dialog));
        saveShot(*card, QStringLiteral("share-dialog-demo-customers-1400"));
        click(primary(card));
        QTRY_VERIFY(shown(card, QStringLiteral("share-details")));
        QVERIFY(shown(card, QStringLiteral("share-recipient-chips")));

        QTRY_VERIFY(primaryReady(card, QStringLiteral("Review photos and details")));
        click(primary(card));
        QTRY_VERIFY_WITH_TIMEOUT(shown(card, QStringLiteral("share-review")), kPatienceMs);
        // The caption count below is compared once, without retrying, so the loading has to be
        // over first.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy, kPatienceMs);
        QCOMPARE(allShown(card, QStringLiteral("share-item-caption")).size(), 2);
        QTRY_COMPARE(dialog->images().pending(), 0);
        QTRY_VERIFY(stillForShot(*dialog));
        // The widget inside the scroll area is taken, not the area itself, so the picture also
        // holds what lies outside the visible part.
        saveShot(*dialog->stageArea()->widget(), QStringLiteral("share-dialog-demo-review-1400-body"));

        // Files, every photo confirmed, approved.
        click(shown<KitSegments>(card, QStringLiteral("share-mode"))->segment(QStringLiteral("files")));
        // The button may be absent, and then there is nothing to click. The next check holds for
        // both cases: no photo may be left to confirm.
        if (QWidget* all = shown(card, QStringLiteral("share-confirm-all"))) click(all);
        QVERIFY(!shown(card, QStringLiteral("share-photos-remaining")));
        click(shown(card, QStringLiteral("share-approve")));
        QTRY_VERIFY(primaryReady(card, QStringLiteral("Approve and prepare files")));
        click(primary(card));
        // Either outcome ends the wait, the package or an error after the work has stopped. A
        // failure is thus reported by the next check with its own text, not after the full minute.
        QTRY_VERIFY2_WITH_TIMEOUT(shown(card, QStringLiteral("share-prepared")) || (!dialog->state().busy && dialog->state().error),
                                  qPrintable(dialog->state().error.value_or(QString())), kPatienceMs);
        QVERIFY2(!dialog->state().error, qPrintable(dialog->state().error.value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy, kPatienceMs);
        // The path is read from the card, so the file checks below also prove that the folder
        // shown to the user is the real one.
        const QString folder = shown<QLabel>(card, QStringLiteral("share-folder-path"))->text();
        // QFileInfo gives size 0 for a missing file, so this one comparison covers both a missing
        // and an empty PDF.
        QVERIFY2(QFileInfo(QDir(folder).filePath(QStringLiteral("Catalogue.pdf"))).size() > 0, qPrintable(folder));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Captions.txt"))));
        QVERIFY(!shown(card, QStringLiteral("share-chat-phone")));
        QTRY_VERIFY(stillForShot(*dialog));
        saveShot(*card, QStringLiteral("share-dialog-demo-prepared-files-1400"));

        QTRY_VERIFY(primaryReady(card, QStringLiteral("I shared this package · continue")));
        click(primary(card));
        QTRY_VERIFY_WITH_TIMEOUT(primaryReady(card, QStringLiteral("Done")), kPatienceMs);
        // What the file hand-over did, and nothing left of the details step.
        QVERIFY(shown(card, QStringLiteral("share-finished")));
        // The whole sentence is compared, with the trimmed company name of the chosen row in place
        // of %1.
        QCOMPARE(shown<QLabel>(card, QStringLiteral("share-finished-text"))->text(),
                 QStringLiteral("Files prepared for 2 items, and you confirmed sharing them with %1. Nothing was sent from "
                                "here, so delivery is not tracked.")
                     .arg(shareui::textAt(*customer, "company").trimmed()));
        for (const char* gone : {"share-details", "share-batch-size", "share-include-photos", "share-secondary"})
            QVERIFY2(!shown(card, QString::fromLatin1(gone)), gone);
        // Searches for fragments instead of whole labels, so the wording is caught whatever number
        // or text stands around it.
        for (const QString& text : shownTexts(card))
            QVERIFY2(!text.contains(QStringLiteral("items in this batch")) && !text.contains(QStringLiteral("API acceptance")),
                     qPrintable(text));
        QTRY_VERIFY(stillForShot(*dialog));
        saveShot(*card, QStringLiteral("share-dialog-demo-finished-files-1400"));
        // Sorted because the order of confirmation does not matter here, while a missing or
        // doubled id still fails.
        confirmed.sort();
        QCOMPARE(confirmed, QStringList({"itm-0001", "itm-0002"}));
        click(primary(card));
        QTRY_VERIFY(closed->done);
    }
};

// Supplies main() with the QApplication behind qApp. The moc include after it is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ShareDialogFlowTest)
#include "test_share_dialog_flow.moc"
