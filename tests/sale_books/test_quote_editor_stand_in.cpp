// The quotation editor against the stand-in over loopback: the registered hook opens it, the
// owner saves a quotation priced as the editor showed it, a refused save keeps the dialog open and
// its retry is one quotation, and a teammate without the rate and discount rights sees no rates
// and is refused above 10 % on screen and by the service. Pictures: fresh, five lines, an error.
#include "api/data_paths.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_forms.h"
#include "kit/kit_section_dialogs.h"
#include "orders/record_picker/order_record_picker.h"
#include "sale_books/quotations_model.h"
#include "sale_books/quotations_pdf.h"
#include "sale_books/quote_editor/quote_editor.h"
#include "sale_books/quote_editor/quote_editor_state.h"
#include "sale_books/sale_books_dialogs_registration.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/service_answers.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Upper bound for each single wait, not a delay: spinUntil and the QTRY macros go on as soon as
// their condition holds, so the full 30 seconds pass only when a check is about to fail.
constexpr int kPatienceMs = 30000;
constexpr auto kMateEmail = "quotes@kesarbagh.example";
constexpr auto kMatePassword = "Quotes-staff-2026";
// Compared for exact equality with both the editor's error line and the service's answer, so the
// wording has to change in all three places together.
const QString kSalesCap =
    QStringLiteral("Sales users can apply up to 10% discount unless granted unlimited discount permission.");

// What the shell's creation reads before it opens the editor.
QuoteEditorInput inputFor(SalesApi& api, bool owner)
{
    // Everything is read through the caller's own session, so a teammate's input holds just what
    // the service answers to that account. The owner flag is the exception: the caller states it
    // and nothing here checks it against the session.
    QuoteEditorInput input;
    input.articles = records(answerOf(api, QStringLiteral("/catalogue/items?paged=true")), "items");
    input.customers = records(answerOf(api, QStringLiteral("/customer-directory")), "items");
    input.today = textAt(answerOf(api, QStringLiteral("/bootstrap")), "today");
    input.owner = owner;
    return input;
}

// Replaces the whole text. QLineEdit::setText emits textChanged but not textEdited, so this
// reaches the editor only through the former.
void type(InputField* field, const QString& text)
{
    field->lineEdit()->setText(text);
}

// Searches below one line panel, because the same object names repeat in every line. findChild
// answers null for an unknown name and the callers use the result at once, so these names and the
// editor's must change together.
InputField* lineField(QWidget* panel, const char* name)
{
    return panel->findChild<InputField*>(QString::fromLatin1(name));
}

// A failed QVERIFY inside a helper marks the test as failed but returns from the helper alone; the
// calling test carries on after it.
void shot(QuoteEditor& dialog, const QString& name)
{
    QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
    saveShot(dialog, name);
}

}  // namespace

// Qt Test runs the slots in the order of declaration, between initTestCase and cleanupTestCase.
// They share one service, one window and two sessions, so quotations saved by one test are still
// there for the next; counts are therefore compared before and after, not with fixed numbers.
class TestQuoteEditorStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyKitTheme();
        // Fills sectionDialogs().quoteEditor, which the first test calls; the other tests
        // construct QuoteEditor directly.
        registerSaleBooksDialogs();
        m_demo = std::make_unique<SignedInDemo>(StandInService::Options{});
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));

        const Json member{{"name", "Quote Teammate"}, {"email", kMateEmail}, {"password", kMatePassword}};
        QVERIFY(settle(m_demo->api().call(QStringLiteral("/team"), QStringLiteral("POST"), member)).ok());
        // The two rights set to false are the ones under test. The others are granted so that the
        // teammate gets as far as reading articles and customers and saving a quotation.
        const Json grants{{"catalogue.rates", false}, {"catalogue.view", true}, {"quotations.view", true},
                          {"quotations.create", true}, {"quotations.discount_unlimited", false}, {"crm.view", true}};
        // The values are bound by number, not by their place in the statement: the email comes
        // first in the list as ?1, the grants second as ?2. The row has to exist already, hence
        // the POST to /team before it, and the sign-in follows so that the session begins with
        // these grants.
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kMateEmail), QString::fromStdString(grants.dump())}));
        m_mate = m_demo->signInAs(QString::fromLatin1(kMateEmail), QString::fromLatin1(kMatePassword), true);
        QVERIFY2(m_mate, qPrintable(m_demo->failure()));
        m_window = std::make_unique<QWidget>();
        // The width in the pictures' names. A test that resizes the window has to put 1400 back
        // for those after it.
        m_window->resize(1400, 900);
        m_window->show();
    }

    void cleanupTestCase()
    {
        // The window goes first because it is the parent of the dialogs, and these were built on
        // the API objects that come from m_demo.
        m_window.reset();
        m_demo.reset();
    }

    // "New quotation", the palette and the Overview open whatever fills the hook.
    void theHookOpensTheEditor()
    {
        QVERIFY(sectionDialogs().quoteEditor);
        // The hook's task stays unfinished while the dialog is open, so it is tracked here and
        // looked at only after the close button was clicked.
        auto result = track(sectionDialogs().quoteEditor(m_window.get(), m_demo->api(), inputFor(m_demo->api(), true)));
        QuoteEditor* dialog = nullptr;
        // The hook hands out no pointer to its dialog, so the condition itself looks it up under
        // the window and stores it for the checks below.
        QVERIFY(spinUntil([&] { return (dialog = m_window->findChild<QuoteEditor*>()) && dialog->isVisible(); }, kPatienceMs));
        QCOMPARE(dialog->state().lines.size(), std::size_t(1));
        // A click outside the card leaves it open; its close button ends it without a record.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(dialog->isVisible());
        dialog->closeButton()->click();
        QVERIFY(spinUntil([&] { return result->done; }, kPatienceMs));
        // Two layers: the outer value says that the task ended with a result, the empty inner one
        // that no quotation was saved.
        QVERIFY(result->value && !result->value->has_value());
    }

    // "Search all customers" and "Add article" open the record picker in their modes; closing it
    // without a choice changes nothing.
    void pickersOpenInTheirModes()
    {
        // The window is the parent, so if a failed check returns before the delete at the end, the
        // dialog is still destroyed with the window.
        auto* dialog = new QuoteEditor(m_demo->api(), inputFor(m_demo->api(), true), m_window.get());
        dialog->open();
        const QString lead = dialog->state().leadId;
        for (QPushButton* opener : {dialog->searchCustomersButton(), dialog->addArticleButton()}) {
            opener->click();
            RecordPicker* picker = nullptr;
            QVERIFY(spinUntil([&] { return (picker = m_window->findChild<RecordPicker*>()) && picker->isVisible(); },
                              kPatienceMs));
            // Compares two truths, so one check covers both rounds: the title must be "Choose
            // customer" for the customer button and must be something else for the article button.
            QCOMPARE(picker->windowTitle() == QStringLiteral("Choose customer"),
                     opener == dialog->searchCustomersButton());
            picker->reject();
            // The first picker has to be gone or hidden before the second round, whose search by
            // type could otherwise find it in place of the new one.
            QVERIFY(spinUntil([&] { return !m_window->findChild<RecordPicker*>() || !picker->isVisible(); }, kPatienceMs));
        }
        QCOMPARE(dialog->state().leadId, lead);
        QCOMPARE(dialog->state().lines.size(), std::size_t(1));
        delete dialog;
    }

    // Takes the preview from the editor's state before saving and holds the service's record
    // against it, so a difference in rounding or in the order of discount and tax between the two
    // shows up as a failed amount.
    void ownerSavesWhatTheEditorShows()
    {
        const QuoteEditorInput input = inputFor(m_demo->api(), true);
        // One article for the line the editor opens with and four more from positions 1 to 4.
        QVERIFY(input.articles.size() >= 5);
        QVERIFY(!input.customers.empty());
        auto* dialog = new QuoteEditor(m_demo->api(), input, m_window.get());
        dialog->open();
        QCOMPARE(dialog->state().validUntil, quoteValidUntil(input.today));
        QVERIFY(dialog->totalsPanel()->isVisibleTo(dialog));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("quote-line-caption"))->text().contains(QStringLiteral("₹")));
        // A quotation keeps at least one line, so a single line offers no remove button.
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("quote-line-remove")));
        shot(*dialog, QStringLiteral("quote-editor-fresh-1400"));

        std::vector<Json> four(input.articles.begin() + 1, input.articles.begin() + 5);
        QCOMPARE(dialog->state().addArticles(four), 4);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->linePanels().size(), 5, kPatienceMs);
        const auto panels = dialog->linePanels();
        for (int i = 0; i < panels.size(); ++i) {
            // The quantities become 10, 11, 12, 13 and 14 and the assortments "set 1" to "set 5",
            // so each line can be told from its neighbours after the removal.
            type(lineField(panels[i], "quote-line-quantity"), QString::number(10 + i));
            type(lineField(panels[i], "quote-line-variant"), QStringLiteral("S-M-L set %1").arg(i + 1));
        }
        // Removing the middle line keeps what was typed in the others.
        type(lineField(panels[2], "quote-line-variant"), QStringLiteral("to go"));
        QCOMPARE(panels[2]->findChildren<QWidget*>(QStringLiteral("quote-line-remove")).size(), 1);
        static_cast<QAbstractButton*>(panels[2]->findChild<QWidget*>(QStringLiteral("quote-line-remove")))->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->linePanels().size(), 4, kPatienceMs);
        // Article 3 is already on a line, so this also shows that the same article may stand on
        // two lines.
        dialog->state().addArticles({input.articles.at(3)});
        QTRY_COMPARE_WITH_TIMEOUT(dialog->linePanels().size(), 5, kPatienceMs);
        // Fetched again because the earlier list still holds the removed panel. What was at
        // position 3, with quantity 13 and "set 4", has moved up to position 2.
        const auto kept = dialog->linePanels();
        QCOMPARE(lineField(kept[2], "quote-line-quantity")->text(), QStringLiteral("13"));
        QCOMPARE(lineField(kept[2], "quote-line-variant")->text(), QStringLiteral("S-M-L set 4"));
        type(lineField(kept[4], "quote-line-variant"), QStringLiteral("S-M-L set 5"));
        type(dialog->discountField(), QStringLiteral("12.5"));
        // Read before the save, while the state still holds exactly what the screen shows. The
        // 12.5 typed above is 1250 basis points in the saved record.
        const Json preview = dialog->state().preview();
        const QStringList amounts = [&] {
            QStringList texts;
            for (const QLabel* label : dialog->totalsPanel()->findChildren<QLabel*>(QStringLiteral("amount")))
                texts << label->text();
            return texts;
        }();
        QVERIFY2(amounts.contains(money(amountOf(preview, "totalPaise"))), qPrintable(amounts.join(" | ")));
        shot(*dialog, QStringLiteral("quote-editor-five-lines-1400"));
        m_window->resize(900, 900);
        shot(*dialog, QStringLiteral("quote-editor-five-lines-900"));
        m_window->resize(1400, 900);

        // The spy has to be connected before the click, or a quick finish would go uncounted.
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->saveButton()->click();
        // Ends on success or on a visible error, so a refused save fails at once with the editor's
        // own message instead of running out the wait.
        QVERIFY(spinUntil([&] { return finished.count() == 1 || dialog->errorLine()->isVisible(); }, kPatienceMs));
        QVERIFY2(finished.count() == 1, qPrintable(dialog->errorLine()->text()));
        QVERIFY(dialog->saved().has_value());
        // Copied out because the dialog is deleted before the record is printed.
        const Json saved = *dialog->saved();
        QCOMPARE(amountOf(saved, "discountBps"), 1250);
        QCOMPARE(quoteLines(saved).size(), std::size_t(5));
        QCOMPARE(textAt(quoteLines(saved)[4], "variant"), QStringLiteral("S-M-L set 5"));
        for (const char* key : {"subtotalPaise", "discountPaise", "taxPaise", "totalPaise"})
            QCOMPARE(amountOf(saved, key), amountOf(preview, key));
        delete dialog;

        // The saved record prints: its lines and totals come back out of the file.
        const auto pdf = settle(exportQuote(saved, QStringLiteral("Kesar Bagh Textiles")));
        QVERIFY2(pdf.ok(), qPrintable(pdf.message()));
        QVERIFY2(QFileInfo(*pdf.value).fileName().startsWith(QStringLiteral("QT_")), qPrintable(*pdf.value));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), *pdf.value, QStringLiteral("-")});
        // Also false when pdftotext can't be started, so this test needs that tool on the path.
        // The "-" argument sends the text to standard output.
        QVERIFY(text.waitForFinished(30000));
        // simplified() turns each run of spaces and line breaks into one space; the layout mode
        // pads columns, and "Total: " with its amount would not match otherwise.
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        for (const Json& line : quoteLines(saved)) QVERIFY2(printed.contains(textAt(line, "sku")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("Total: ") + pdfMoney(amountOf(saved, "totalPaise"))), qPrintable(printed));
    }

    // A save the service refuses stays inside the dialog; the corrected retry, under the same
    // request id, is one quotation, and asking again gives that one back.
    void refusedSaveStaysOpenAndTheRetryIsOneQuotation()
    {
        auto* dialog = new QuoteEditor(m_demo->api(), inputFor(m_demo->api(), true), m_window.get());
        dialog->open();
        QuoteEditorState& state = dialog->state();
        type(lineField(dialog->linePanels().at(0), "quote-line-quantity"), QStringLiteral("0"));
        dialog->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->errorLine()->isVisible(), kPatienceMs);
        QVERIFY2(dialog->errorLine()->text().contains(QStringLiteral("quantity")), qPrintable(dialog->errorLine()->text()));
        QVERIFY(dialog->isVisible());
        // The button must be back to its resting text and enabled, or the retry below could not be
        // clicked.
        QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Save quotation draft"));
        QVERIFY(dialog->saveButton()->isEnabled());
        // The failure is scrolled into sight, under the totals.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->errorLine()->visibleRegion().isEmpty(), kPatienceMs);
        shot(*dialog, QStringLiteral("quote-editor-error-1400"));

        const QString id = state.saveRequestId();
        type(lineField(dialog->linePanels().at(0), "quote-line-quantity"), QStringLiteral("7"));
        // Captured before the retry, as the state is gone with the dialog when the same body is
        // posted once more below.
        const Json body = state.requestBody();
        QCOMPARE(textAt(body, "requestId"), id);
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->saveButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1 || !dialog->errorLine()->text().contains("7"); }, kPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, kPatienceMs);
        const Json saved = *dialog->saved();
        delete dialog;

        // Counted after the retry has been saved, so the repeated POST must leave the number as it
        // is.
        const auto before = records(answerOf(m_demo->api(), QStringLiteral("/quotes")), "items").size();
        const Json again = answerOf(m_demo->api(), QStringLiteral("/quotes"), QStringLiteral("POST"), body);
        QCOMPARE(textAt(again, "number"), textAt(saved, "number"));
        QCOMPARE(records(answerOf(m_demo->api(), QStringLiteral("/quotes")), "items").size(), before);
    }

    void teammateSeesNoRatesAndKeepsToTheCap()
    {
        const QuoteEditorInput input = inputFor(*m_mate, false);
        QVERIFY2(!input.customers.empty() && !input.articles.empty(), "the teammate sees no customer or article");
        // The price must be absent from the answer itself, not just hidden by the editor.
        for (const Json& article : input.articles) QVERIFY(!fieldAt(article, "pricePaise"));
        auto* dialog = new QuoteEditor(*m_mate, input, m_window.get());
        dialog->open();
        QVERIFY(!dialog->state().ratesShown());
        QVERIFY(!dialog->totalsPanel()->isVisibleTo(dialog));
        const QString caption = dialog->findChild<QLabel*>(QStringLiteral("quote-line-caption"))->text();
        QVERIFY2(!caption.contains(QStringLiteral("₹")) && !caption.contains(QStringLiteral("Tax")), qPrintable(caption));

        // On screen: above 10 % is refused before anything is sent.
        type(dialog->discountField(), QStringLiteral("10.01"));
        dialog->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->errorLine()->isVisible(), kPatienceMs);
        QCOMPARE(dialog->errorLine()->text(), kSalesCap);
        QVERIFY(dialog->isVisible());
        shot(*dialog, QStringLiteral("quote-editor-teammate-1400"));

        // From the service: the same body, sent round the editor, is refused as well.
        QuoteEditorState& state = dialog->state();
        // Written to the member directly, past the input field, which still shows 10.01.
        // requestBody() refuses above the cap, so the body is built at 0 % and then changed to
        // 1001 basis points, which is 10.01 %.
        state.discount = QStringLiteral("0");
        Json body = state.requestBody();
        state.discount = QStringLiteral("10.01");
        body["discountBps"] = 1001;
        const auto refused = settle(m_mate->call(QStringLiteral("/quotes"), QStringLiteral("POST"), body));
        QCOMPARE(refused.status(), 403);
        QCOMPARE(refused.message(), kSalesCap);

        // At 10 % it saves, and the answer carries no rate or amount.
        type(dialog->discountField(), QStringLiteral("10"));
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->saveButton()->click();
        // The cap message of the refused click may still be on screen when this wait starts, so
        // only a different error text ends it early.
        QVERIFY(spinUntil([&] { return finished.count() == 1 || (dialog->errorLine()->isVisible() &&
                                                                  dialog->errorLine()->text() != kSalesCap); },
                          kPatienceMs));
        QVERIFY2(finished.count() == 1, qPrintable(dialog->errorLine()->text()));
        const Json saved = *dialog->saved();
        delete dialog;
        // 10 % is 1000 basis points, the highest discount this account may give; the cap includes
        // its limit.
        QCOMPARE(amountOf(saved, "discountBps"), 1000);
        for (const char* key : {"subtotalPaise", "discountPaise", "taxPaise", "totalPaise"}) QVERIFY(!fieldAt(saved, key));
        for (const Json& line : quoteLines(saved))
            for (const char* key : {"ratePaise", "taxBps", "totalPaise"}) QVERIFY(!fieldAt(line, key));
    }

private:
    // Declared first and therefore destroyed last, after the service and the window below it.
    TemporaryDataRoot m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    // Obtained from m_demo and not deleted here; usable only until cleanupTestCase resets m_demo.
    SalesApi* m_mate = nullptr;
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestQuoteEditorStandIn)
#include "test_quote_editor_stand_in.moc"
