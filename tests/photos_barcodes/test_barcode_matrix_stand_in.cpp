// The barcode matrix dialog against the real stand-in service: a save goes through and comes back
// as the stored article, which a scan then finds; a code another article holds is refused with
// the service's own text and the dialog stays open with its rows; and the editor the catalogue,
// the order composer and the variant picker look for is this dialog once the sections are
// registered.
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "kit/kit.h"
#include "kit/kit_forms.h"
#include "kit/kit_toast.h"
#include "photos_barcodes/barcode_matrix_dialog.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

// These tests drive the dialog inside one window that stays up for the whole run, against one
// signed-in service made in initTestCase. Qt Test runs the slots in the order they are declared,
// and the data carries over: the first test stores rows on the first article, and the second takes
// its occupied code from there. Saves finish on the event loop, so results are polled for with a
// timeout rather than read straight after a click.
class TestBarcodeMatrixStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;
    // Borrowed from m_demo and set only after the sign-in succeeded, so it is good for as long as
    // m_demo lives.
    SalesApi* m_api = nullptr;
    std::unique_ptr<QWidget> m_window;

    // A failed listing comes back as an empty list, not as a test failure of its own.
    std::vector<Json> articles()
    {
        const auto listed = settle(m_api->call(QStringLiteral("/catalogue/items?paged=true")));
        return listed.ok() ? records(*listed.value, "items") : std::vector<Json>();
    }

    // Lists the articles afresh on each call, so a test compares with what the service holds now
    // and not with a copy the dialog was given. An id that is not listed gives a null Json.
    Json stored(const Json& id)
    {
        for (const Json& item : articles())
            if (item.value("id", Json()) == id) return item;
        return Json();
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords({}, QStringLiteral("Farhan-staff-2026")));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_api = &m_demo->api();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
    }

    // The window goes first: dialogs left on it by a test that stopped early were given the API
    // that m_demo owns.
    void cleanupTestCase()
    {
        m_window.reset();
        m_demo.reset();
    }

    void savedAndReturnedAsStored()
    {
        const std::vector<Json> items = articles();
        QVERIFY(items.size() >= 2);
        const Json article = items.front();
        bool closed = false;
        std::optional<Json> result;
        // The closure and the locals it captures by reference must outlive the coroutine, so both
        // it and the running task are named locals here. closed is set after result, so waiting
        // for closed is enough to read result.
        auto task = [&]() -> QCoro::Task<void> {
            result = co_await showArticleBarcodeMatrixDialog(m_window.get(), *m_api, article);
            closed = true;
        };
        auto running = task();
        ArticleBarcodeMatrixDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<ArticleBarcodeMatrixDialog*>()) != nullptr, 10000);
        dialog->baseField()->setText(QStringLiteral("RT-") + qs(article.value("sku", std::string("X"))));
        dialog->findChild<QPushButton*>(QStringLiteral("matrix-mode-both"))->click();
        // Counted before the save, because the dialog is not touched again once the task may have
        // closed it.
        const auto rows = dialog->state().rows().size();
        QVERIFY(rows >= 2);
        dialog->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
        QVERIFY(result.has_value());
        QCOMPARE(result->value("barcodeSplitMode", std::string()), std::string("both"));
        QCOMPARE(result->value("variantBarcodes", Json::array()).size(), rows);
        // A changed updatedAt shows that the result is the article as saved, not the one handed
        // in.
        QVERIFY(result->value("updatedAt", Json()) != article.value("updatedAt", Json()));
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(m_window.get())->current(),
                                  QStringLiteral("Saved %1 variant barcodes.").arg(rows), 10000);
        // Asks the service again, so the rows are compared with a separate read and not only with
        // the dialog's own result.
        const Json again = stored(article.at("id"));
        QCOMPARE(again.value("variantBarcodes", Json::array()), result->value("variantBarcodes", Json::array()));
        const std::string firstCode = result->at("variantBarcodes").at(0).at("code").get<std::string>();
        const auto scan = settle(m_api->call(QStringLiteral("/order-forms/lookup?barcode=") + pathSegment(qs(firstCode))));
        QVERIFY(scan.ok());
        const std::vector<Json> found = records(*scan.value, "items");
        QVERIFY(!found.empty());
        QCOMPARE(found.front().value("id", Json()), article.at("id"));
    }

    // Needs the codes that savedAndReturnedAsStored put on the first article; at() throws if there
    // are none.
    void codeOfAnotherArticleRefusedWithTheServiceText()
    {
        const std::vector<Json> items = articles();
        const Json holder = stored(items.front().at("id"));
        const std::string taken = holder.at("variantBarcodes").at(0).at("code").get<std::string>();
        const Json article = items.at(1);
        auto* dialog = new ArticleBarcodeMatrixDialog(*m_api, article, m_window.get());
        const QPointer<ArticleBarcodeMatrixDialog> guard(dialog);
        dialog->open();
        dialog->findChild<QPushButton*>(QStringLiteral("matrix-add-row"))->click();
        InputField* typed = nullptr;
        // Rows may have hidden code fields too, so only those that would show with the dialog
        // count, and the last of them wins. The check on rows().back() below confirms that it
        // belongs to the added row.
        for (InputField* field : dialog->findChildren<InputField*>(QStringLiteral("matrix-row-code")))
            if (field->isVisibleTo(dialog)) typed = field;
        QVERIFY(typed);
        // Typed in lower case, so a code such as RT-1-M is entered as rt-1-m. The clash must be
        // found regardless of case, and the refusal must quote the code as it was typed.
        typed->setText(qs(taken).toLower());
        QCOMPARE(dialog->state().rows().back().code, qs(taken).toLower());
        const auto before = dialog->state().rows().size();
        dialog->saveButton()->click();
        // Waits for both: the error text, and the end of the save, as the button is expected to be
        // enabled again below.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().error().has_value() && !dialog->state().saving(), 20000);
        QVERIFY2(dialog->errorLine()->text().startsWith(QStringLiteral("The barcode ") + qs(taken).toLower()
                                                        + QStringLiteral(" already belongs to ")),
                 qPrintable(dialog->errorLine()->text()));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->state().rows().size(), before);
        QVERIFY(dialog->saveButton()->isEnabled());
        // The refusal under the rows is scrolled into view.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->bodyArea()->verticalScrollBar()->value() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*dialog), 10000);
        saveShot(*dialog->card(), QStringLiteral("barcode-matrix-duplicate-refused"));
        // Nothing of it was stored.
        QCOMPARE(stored(article.at("id")).value("variantBarcodes", Json::array()), article.value("variantBarcodes", Json::array()));
        // The dialog is still open on the shared window, so it is removed by hand before the next
        // test.
        delete dialog;
    }

    // A teammate without the edit right is offered no save, and the service refuses one sent
    // anyway; the stickers stay open to them.
    void teammateWithoutEditRightRefused()
    {
        SalesApi* farhan = m_demo->signInAs(QStringLiteral("farhan"), QStringLiteral("Farhan-staff-2026"), true);
        QVERIFY2(farhan, qPrintable(m_demo->failure()));
        // The third article, which the two tests before this one do not edit.
        const Json article = articles().at(2);
        auto* dialog = new ArticleBarcodeMatrixDialog(*farhan, article, m_window.get());
        dialog->open();
        dialog->baseField()->setText(QStringLiteral("TM-1"));
        // Called on the state directly to fill rows from the base, so that a missing right, and
        // not an empty matrix, is what disables the save.
        dialog->state().regenerateRows();
        QVERIFY(!dialog->saveButton()->isEnabled());
        QVERIFY(dialog->exportButton()->isEnabled());
        // The button is disabled, so the save is started on the state itself to reach the
        // service's own refusal.
        dialog->state().save();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().error().has_value(), 20000);
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("Your workspace owner has not allowed you to edit articles."));
        delete dialog;
    }

    // Demo articles that came over from Tally offer its code as a base and its aliases as rows.
    void demoArticleOffersItsTallyCodes()
    {
        Json fromTally;
        // Articles that already have variant rows are passed over, among them the one the first
        // test saved. If nothing matches, fromTally stays null and the is_object() check stops the
        // test.
        for (const Json& item : articles())
            if (!item.value("tallyAliases", Json::array()).empty() && item.value("variantBarcodes", Json::array()).empty()) {
                fromTally = item;
                break;
            }
        QVERIFY(fromTally.is_object());
        auto* dialog = new ArticleBarcodeMatrixDialog(*m_api, fromTally, m_window.get());
        dialog->open();
        const QString code = qs(fromTally.at("tallyBarcode").get<std::string>());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("matrix-tally-text"))->text(), QStringLiteral("From Tally: ") + code);
        dialog->findChild<QPushButton*>(QStringLiteral("matrix-tally-base"))->click();
        QCOMPARE(dialog->baseField()->text(), code);
        // Taking the Tally code as base also rebuilds the rows from it, while the alias button
        // below appends a row whose source is tally.
        QVERIFY(dialog->state().rows().front().code.startsWith(code));
        dialog->findChild<QPushButton*>(QStringLiteral("matrix-tally-alias"))->click();
        QCOMPARE(dialog->state().rows().back().source, QStringLiteral("tally"));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*dialog), 10000);
        saveShot(*dialog->card(), QStringLiteral("barcode-matrix-demo-tally"));
        delete dialog;
    }

    void registeredForTheCatalogueAndOrders()
    {
        (void)workspaceSections();
        QVERIFY(static_cast<bool>(articleBarcodeEditor()));
        CatalogueEditDialog edit(*m_api, articles().front(), true, m_window.get());
        // The dialog is never shown, so isVisible() would be false in any case; isHidden() tells
        // whether the button itself was hidden.
        QVERIFY(!edit.barcodeButton()->isHidden());
    }
};

QTEST_MAIN(TestBarcodeMatrixStandIn)
#include "test_barcode_matrix_stand_in.moc"
