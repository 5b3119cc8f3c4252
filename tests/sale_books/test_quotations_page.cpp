// The Quotations section and its dialog: list entries and anchors, the empty state and the
// creation gates, the dialog's lines and totals, "Export PDF" (file, notices, folder shown, a
// refused folder and the permission), and the creation flow against a scripted service.
#include "api/data_paths.h"
#include "api/desktop_links.h"
#include "api/values.h"
#include "kit/guide_anchor.h"
#include "kit/kit_dialog.h"
#include "kit/kit_panel.h"
#include "kit/kit_section_dialogs.h"
#include "sale_books/quotations_dialog.h"
#include "sale_books/quotations_model.h"
#include "sale_books/quotations_page.h"
#include "shell/section_header.h"
#include "shell/sections.h"
#include "kit/theme_tabular.h"
#include "support/data_root.h"
#include "support/test_overview_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using namespace fixture;

namespace {

// Walks the whole object tree below root and includes hidden labels, so a check that a text is
// absent means no label holds it, shown or not. Empty labels are left out.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
}

// Matches the whole text and returns the first hit, or null when there is none. The tests use the
// null to prove that a button was not built at all, as opposed to built and disabled.
QPushButton* button(const QWidget* root, const QString& text)
{
    for (QPushButton* candidate : root->findChildren<QPushButton*>())
        if (candidate->text() == text) return candidate;
    return nullptr;
}

// A quotation as the service answers a teammate who may not see rates: no rates or amounts.
Json withoutRates(Json quote)
{
    // The record comes in by value, so the erasing leaves the caller's copy alone. The keys are
    // removed, not set to 0 or null, because a zero would be a real amount.
    for (const char* key : {"subtotalPaise", "discountPaise", "taxPaise", "totalPaise"}) quote.erase(key);
    for (Json& line : quote["lines"])
        for (const char* key : {"ratePaise", "taxBps", "grossPaise", "discountPaise", "taxPaise", "totalPaise"})
            line.erase(key);
    return quote;
}

// The first quotation of the snapshot, the one whose export is called Q_2026_014.pdf. Tests of the
// draft with the number Q/2026/015 take index 1 instead.
Json savedQuote()
{
    return snapshot()["quotes"][0];
}

// Dialogs are windows of their own, so they are looked for among the top-level widgets. Null means
// none is visible yet, which lets callers poll this with spinUntil.
DialogFrame* openDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<DialogFrame*>(top); frame && frame->isVisible()) return frame;
    return nullptr;
}

void closeDialogs()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<DialogFrame*>(top); frame && frame->isVisible()) frame->reject();
    // Lets the work queued by the rejections run now, so that it does not spill into the next
    // test.
    QApplication::processEvents();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, then each
// test, with cleanup after every run and every data row. The data root and the recorded links
// below are shared by the tests. Cleanup resets the links but not the files in the data root.
class TestQuotationsPage : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    QList<QUrl> m_opened;
    bool m_openerAnswer = true;

private slots:
    // A draft's line count: one line in the singular, none and several in the plural.
    void draftLineCounts_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << "Draft · 0 article lines";
        QTest::newRow("one") << 1 << "Draft · 1 article line";
        QTest::newRow("three") << 3 << "Draft · 3 article lines";
    }

    void draftLineCounts()
    {
        QFETCH(int, lines);
        QFETCH(QString, shown);
        // Only the number of entries in the lines array matters for the expected text, so each
        // line holds a bare quantity and the quotation has no number or amounts.
        Json quote = {{"id", "q1"}, {"company", "Kaveri Garments"}, {"lines", Json::array()}};
        for (int i = 0; i < lines; ++i) quote["lines"].push_back(Json{{"quantity", 1}});
        QCOMPARE(quoteListEntry(quote, false).draftLine, shown);
    }

    void initTestCase()
    {
        forgetProjectRoot();
        prepareWidgets();
        // Replaces the desktop's own opener, so an export in a test opens no folder window and its
        // link can be checked instead.
        setDesktopOpenerForTests([this](const QUrl& url) {
            m_opened << url;
            return m_openerAnswer;
        });
    }

    void cleanup()
    {
        // Runs after a failed check too, when the test has returned early and may have left a
        // dialog open. Resetting the hooks also drops editor lambdas that hold references to a
        // finished test's local variables.
        closeDialogs();
        sectionDialogs() = {};
        m_opened.clear();
        m_openerAnswer = true;
    }

    void listEntries()
    {
        Scripted ws;
        // Without an editor in the hook (the sections' registration fills it), no creation is offered.
        (void)workspaceSections();
        // Checked before the editor is removed, to prove that the registration had filled the
        // hook. The missing button further down then comes from the cleared editor and not from a
        // hook that was never set.
        QVERIFY(quoteCreationOffered());
        sectionDialogs().quoteEditor = {};
        auto* page = new QuotationsPage(ws.context(SectionId{6}));
        auto window = pageWindow(page, 1400);
        const auto entries = page->findChildren<QWidget*>("quote-entry");
        QCOMPARE(entries.size(), 2);
        // The first entry carries the anchor of the whole list, while the second has one made from
        // its own id. The empty state takes over "quote-list" when there are no entries, so a
        // guide finds that anchor either way.
        QCOMPARE(GuideAnchor::idOf(entries[0]), QStringLiteral("quote-list"));
        QCOMPARE(GuideAnchor::idOf(entries[1]), QStringLiteral("quote-q2"));
        const QStringList texts = labelTexts(entries[1]);
        QVERIFY(texts.contains(QStringLiteral("Kaveri Garments")));
        QVERIFY(texts.contains(QStringLiteral("Q/2026/015 · Valid until 2026-03-28")));
        QVERIFY(texts.contains(QStringLiteral("Draft · 2 article lines")));
        // The amount is in paise: 9072000 is 90720 rupees. Comparing with money() keeps the test
        // independent of how amounts are grouped.
        QCOMPARE(entries[1]->findChild<FigureText*>("quote-total")->text(), money(qint64(9072000)));
        QVERIFY(!button(page, "New quotation"));
        shot(window.get(), QStringLiteral("quotations-data-1400"));
    }

    void creationGates_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("with quotations.create") << true;
        QTest::newRow("without") << false;
    }

    void creationGates()
    {
        QFETCH(bool, allowed);
        // The editor is never opened here. It only has to be set, since an empty hook hides
        // creation whatever the rights are.
        sectionDialogs().quoteEditor = [](QWidget*, SalesApi&, QuoteEditorInput) -> QCoro::Task<std::optional<Json>> {
            co_return std::nullopt;
        };
        Scripted ws(emptySnapshot());
        // Granted before the page and the header are built; the test changes no right afterwards.
        ws.grant({{"quotations.view", true}, {"quotations.create", allowed}});
        QuotationsPage page(ws.context(SectionId{6}));
        // The missing right shows in two ways: the page leaves out its own "New quotation" button,
        // while the empty state and the section header keep theirs but disable them.
        QCOMPARE(button(&page, "New quotation") != nullptr, allowed);
        QPushButton* create = button(&page, "Create quotation");
        QVERIFY(create);
        QCOMPARE(create->isEnabled(), allowed);
        QCOMPARE(GuideAnchor::idOf(page.findChild<QWidget*>("quote-empty")), QStringLiteral("quote-list"));
        SectionHeader header(ws.context(SectionId{6}));
        QVERIFY(button(&header, "New quotation"));
        QCOMPARE(button(&header, "New quotation")->isEnabled(), allowed);
    }

    // Checks nothing by itself; it renders header and page together at a wide and a narrow width
    // for someone to look at.
    void emptyShot()
    {
        sectionDialogs().quoteEditor = [](QWidget*, SalesApi&, QuoteEditorInput) -> QCoro::Task<std::optional<Json>> {
            co_return std::nullopt;
        };
        for (const int width : {1400, 800}) {
            // Declared before the window, so at the end of each round the window is destroyed
            // first and the scripted service after it.
            Scripted ws(emptySnapshot());
            auto* body = new QWidget();
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new SectionHeader(ws.context(SectionId{6})));
            column->addSpacing(26);
            // The stretch of 1 gives the page all the height the header leaves, as the header has
            // no stretch.
            column->addWidget(new QuotationsPage(ws.context(SectionId{6})), 1);
            auto window = pageWindow(body, width);
            shot(window.get(), QStringLiteral("quotations-empty-%1").arg(width));
        }
    }

    void dialogShowsTheRecord()
    {
        Scripted ws;
        QWidget host;
        host.resize(1000, 760);
        host.show();
        auto* dialog = new QuoteDialog(ws.context(SectionId{6}), snapshot()["quotes"][1], &host);
        // open() returns at once, unlike exec(), so the test can go on. The events are then
        // processed before the labels are read and the picture is taken.
        dialog->open();
        QApplication::processEvents();
        const QStringList texts = labelTexts(dialog);
        QVERIFY(texts.contains(QStringLiteral("Q/2026/015")));
        QVERIFY(texts.contains(QStringLiteral("Kaveri Garments · Ravi Kumar · Draft")));
        QVERIFY(texts.contains(QStringLiteral("Valid until 2026-03-28")));
        // The caption joins code, quantity, unit and rate: 24000 paise is 240 rupees for each
        // piece.
        QVERIFY(texts.contains(QStringLiteral("UN-220 · 240 piece × ") + money(qint64(24000))));
        QVERIFY(texts.contains(QStringLiteral("Subtotal")));
        // An integer has no negative zero, so this is the text of a plain 0: a zero amount is
        // still written out when the viewer may see amounts.
        QVERIFY(texts.contains(money(qint64(-0))));
        QVERIFY(texts.contains(money(qint64(9072000))));
        // Neither the empty nor the missing variant gives a second caption.
        QCOMPARE(texts.filter(QStringLiteral("×")).size(), 2);
        QVERIFY(!texts.contains(QStringLiteral("")));
        QVERIFY(dialog->exportButton()->isEnabled());
        saveShot(*dialog, QStringLiteral("quotation-dialog"));
        dialog->reject();
    }

    // Hidden rates and amounts show nothing, never a zero: no total in the list, no rate in
    // a line's caption, no line total and no amount rows in the dialog.
    void hiddenRatesShowNoAmount()
    {
        Json hidden = snapshot();
        // The loop variable is a reference, so each quotation in the copied snapshot is replaced
        // in place. The list and the dialog below then read the same stripped data.
        for (Json& quote : hidden["quotes"]) quote = withoutRates(quote);
        Scripted ws(hidden);
        auto* page = new QuotationsPage(ws.context(SectionId{6}));
        auto window = pageWindow(page, 1400);
        const auto entries = page->findChildren<QWidget*>("quote-entry");
        QCOMPARE(entries.size(), 2);
        for (QWidget* entry : entries) {
            const auto* total = entry->findChild<FigureText*>("quote-total");
            // Both a missing total label and an empty one are accepted; what must not appear is a
            // figure.
            QVERIFY(!total || total->text().isEmpty());
        }
        shot(window.get(), QStringLiteral("quotations-no-rates-1400"));

        QWidget host;
        host.resize(1000, 760);
        host.show();
        auto* dialog = new QuoteDialog(ws.context(SectionId{6}), hidden["quotes"][1], &host);
        dialog->open();
        QApplication::processEvents();
        const QStringList texts = labelTexts(dialog);
        QVERIFY2(texts.contains(QStringLiteral("UN-220 · 240 piece")), qPrintable(texts.join('|')));
        // The multiplication sign belongs to the rate, so it has to go with it: the caption ends
        // after "240 piece" and leaves no dangling sign.
        QCOMPARE(texts.filter(QStringLiteral("×")).size(), 0);
        QCOMPARE(texts.filter(QStringLiteral("₹")).size(), 0);
        for (const char* label : {"Subtotal", "Discount", "Tax", "Total"}) QVERIFY(!texts.contains(QString::fromLatin1(label)));
        for (const auto* total : dialog->findChildren<QLabel*>("line-total")) QVERIFY(total->text().isEmpty());
        QVERIFY(texts.contains(QStringLiteral("Valid until 2026-03-28")));
        dialog->grab().save(qEnvironmentVariable("NABRU_SHOTS", "shots") + "/quotation-dialog-no-rates.png");
        dialog->reject();
    }

    void exportWritesShowsAndOpens()
    {
        Scripted ws;
        QWidget host;
        host.resize(1000, 760);
        host.show();
        // The task ends only when the dialog closes, so it is tracked and not waited for; waiting
        // here would never return.
        auto outcome = track(showQuote(ws.context(SectionId{6}), &host, savedQuote()));
        QVERIFY(spinUntil([] { return openDialog() != nullptr; }));
        QPushButton* exportPdf = button(openDialog(), "Export PDF");
        exportPdf->click();
        // The folder is opened after the file is written and the notice shown, so once a link is
        // recorded both can be checked without more waiting.
        QVERIFY(spinUntil([this] { return !m_opened.isEmpty(); }));
        const QString path = m_home.path() + QStringLiteral("/data/exports/Q_2026_014.pdf");
        QVERIFY(QFile::exists(path));
        // Exactly one link, and it is the folder, not the PDF. The slashes of the number
        // Q/2026/014 became underscores in the file name, so they made no subfolders.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_home.path() + QStringLiteral("/data/exports"))});
        QCOMPARE(allToasts(&host), QStringList{QStringLiteral("PDF saved to ") + path});
        // The dialog stays open for another export.
        QVERIFY(openDialog());
        // The opener is called from inside the export, so the button may still be disabled at this
        // point.
        QVERIFY(spinUntil([&] { return exportPdf->isEnabled(); }));
        openDialog()->reject();
        QVERIFY(spinUntil([&] { return outcome->done; }));
    }

    void refusedFolderFollowsTheSavedNotice()
    {
        m_openerAnswer = false;
        Scripted ws;
        QWidget host;
        host.show();
        auto* dialog = new QuoteDialog(ws.context(SectionId{6}), savedQuote(), &host);
        dialog->open();
        // The export still counts as a success when the folder is refused, because the file
        // exists. The refusal reaches the user only as a second notice, after the one that names
        // the file.
        QVERIFY(settle(dialog->exportPdf()).ok());
        const QStringList notices = allToasts(&host);
        QCOMPARE(notices.size(), 2);
        QVERIFY(notices[0].startsWith(QStringLiteral("PDF saved to ")));
        QCOMPARE(notices[1], QStringLiteral("PDF export failed: The folder could not be opened."));
        dialog->reject();
    }

    void exportNeedsItsRight()
    {
        Scripted ws;
        ws.grant({{"quotations.view", true}, {"quotations.export", false}});
        QWidget host;
        // The dialog is never opened: the right is already applied when it is built.
        auto* dialog = new QuoteDialog(ws.context(SectionId{6}), savedQuote(), &host);
        QVERIFY(!dialog->exportButton()->isEnabled());
    }

    void creationFailuresAreShown_data()
    {
        QTest::addColumn<int>("articleStatus");
        QTest::addColumn<QString>("articles");
        QTest::addColumn<QString>("customers");
        QTest::addColumn<QString>("notice");
        // A failed request shows the service's own error text. The two rows below answer 200 with
        // one list empty each, and both lead to the same advice, as a quotation needs a customer
        // and an article.
        QTest::newRow("articles fail") << 500 << "{'error':'Catalogue is busy.'}" << "{'items':[{'id':'c1'}]}" << "Catalogue is busy.";
        QTest::newRow("no articles") << 200 << "{'items':[]}" << "{'items':[{'id':'c1'}]}"
                                     << "Add a customer and a catalogue article first.";
        QTest::newRow("no customers") << 200 << "{'items':[{'id':'a1'}]}" << "{'items':[]}"
                                      << "Add a customer and a catalogue article first.";
    }

    void creationFailuresAreShown()
    {
        QFETCH(int, articleStatus);
        QFETCH(QString, articles);
        QFETCH(QString, customers);
        QFETCH(QString, notice);
        int opened = 0;
        sectionDialogs().quoteEditor = [&opened](QWidget*, SalesApi&, QuoteEditorInput) -> QCoro::Task<std::optional<Json>> {
            // Counts the openings, to show that creation stops before the editor in every row.
            ++opened;
            co_return std::nullopt;
        };
        Scripted ws;
        ws.answerJson("/catalogue/items", j(articles.toUtf8().constData()), articleStatus);
        ws.answerJson("/customer-directory", j(customers.toUtf8().constData()));
        QWidget host;
        host.show();
        // Creation ends normally in these cases: the problem is told in a notice and not passed on
        // as a failed task.
        QVERIFY(settle(createQuote(ws.context(SectionId{6}), &host)).ok());
        QCOMPARE(opened, 0);
        QCOMPARE(allToasts(&host), QStringList{notice});
    }

    void creationOpensTheEditorThenTheNewQuotation()
    {
        QuoteEditorInput given;
        sectionDialogs().quoteEditor = [&given](QWidget*, SalesApi&, QuoteEditorInput input) -> QCoro::Task<std::optional<Json>> {
            // Moved out to the test's own variable, since the input is gone once the editor's task
            // ends.
            given = std::move(input);
            Json saved = snapshot()["quotes"][1];
            // A number that this test gives the record itself, so finding it in the dialog later
            // proves that the editor's answer is shown.
            saved["number"] = "Q/2026/016";
            co_return saved;
        };
        Scripted ws;
        ws.answerJson("/catalogue/items", j("{'items':[{'id':'a1','name':'Kurta'}]}"));
        ws.answerJson("/customer-directory", j("{'items':[{'id':'c1','company':'Ruchi'}],'total':1}"));
        QWidget host;
        host.resize(1000, 760);
        host.show();
        auto outcome = track(createQuote(ws.context(SectionId{6}), &host));
        QVERIFY(spinUntil([] { return openDialog() != nullptr; }));
        QCOMPARE(QString::fromUtf8(ws.server().requests()[0].target), QStringLiteral("/api/catalogue/items?paged=true"));
        QCOMPARE(int(given.articles.size()), 1);
        QCOMPARE(int(given.customers.size()), 1);
        // A fixed day from the scripted workspace; the machine's clock would give a different one
        // on each run.
        QCOMPARE(given.today, QStringLiteral("2026-03-10"));
        QVERIFY(given.owner);
        QVERIFY(!given.allArticlesAsLines);
        // Counted while the new quotation's dialog is still open, so this one reload does not wait
        // for the dialog to be closed.
        QCOMPARE(ws.requestsTo("/bootstrap"), 1);
        QCOMPARE(ws.state().section(), SectionId{6});
        QVERIFY(labelTexts(openDialog()).contains(QStringLiteral("Q/2026/016")));
        openDialog()->reject();
        // The creation task also covers the dialog that follows the editor, and ends only after
        // that dialog is closed.
        QVERIFY(spinUntil([&] { return outcome->done; }));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it or the link fails.
QTEST_MAIN(TestQuotationsPage)
#include "test_quotations_page.moc"
