// The shell against a fresh stand-in whose own workspace is still empty: what the empty Catalogue
// and customer directory say, and that a record saved in one of the program's editors shows in the
// list that holds it at once, without the manual refresh. Pictures go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_section.h"
#include "customers/customer_directory_state.h"
#include "customers/customer_directory_view.h"
#include "customers/customers_sections.h"
#include "kit/kit_forms.h"
#include "kit/motion_transition.h"
#include "order_reports/order_reports_sections.h"
#include "orders/composer/order_composer_state.h"
#include "orders/composer/order_line.h"
#include "shell/sections.h"
#include "sale_books/sale_books_sections.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/service_answers.h"
#include "support/shots.h"
#include "support/stand_in.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

constexpr auto kOwnerEmail = "asha@mybusiness.example";
constexpr auto kOwnerPassword = "Asha-owner-2026";
// Upper limit of 20 seconds for waits that may go through the service; the plain QTRY macros give
// up after 5 seconds.
constexpr int kPatienceMs = 20000;

// A widget of that name on any shown window, shown itself.
template <class T> T* onTop(const QString& name)
{
    // Searches all top-level windows rather than the shell alone, because an editor may open as a
    // window of its own. The first match wins, and null means none is shown yet, so the call can
    // be polled inside a QTRY macro.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* self = qobject_cast<T*>(top); self && top->objectName() == name) return self;
        for (T* found : top->findChildren<T*>(name))
            if (found->isVisible()) return found;
    }
    return nullptr;
}

// The text of a shown label of that name under `root`, empty when none is shown.
QString shownText(QWidget* root, const QString& name)
{
    // Hidden labels of the same name are passed over, so an empty answer also covers a label that
    // exists but is not shown.
    for (QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisible()) return label->text();
    return {};
}

QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == text) return button;
    return nullptr;
}

// Every shown text of a dialog, to tell why it did not close.
QString shownTexts(QWidget* root)
{
    QStringList texts;
    // A null root is allowed: callers pass a QPointer, which clears itself if the dialog is
    // deleted.
    if (root)
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    return texts.join(QStringLiteral(" | "));
}

// Replaces the whole text of the named input. A missing input fails the test, but QVERIFY2 returns
// only from this helper and the caller carries on.
void type(QWidget* editor, const QString& field, const QString& text)
{
    auto* input = editor->findChild<InputField*>(field);
    QVERIFY2(input, qPrintable(field));
    input->setText(text);
}

}  // namespace

// Runs the whole shell against a service started for this run, saves records and then waits for
// the lists to change without refreshing them by hand. Data builds up across the slots, which Qt
// Test runs in declared order: the first adds the one article, the second the one customer, and
// the third needs both to make its quotation. Each list is checked to be empty first, so that a
// record seen later is known to come from the save.
class TestShellFollowsSaves : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order: the shell goes before the api it refers to, the api
    // before its service, and the data root last.
    TemporaryDataRoot m_home;
    std::unique_ptr<StandInService> m_service;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<Workspace> m_shell;

    WorkspaceState& state() { return m_shell->state(); }

    // Saves one picture per width, so empty-catalogue gives empty-catalogue-1400 and
    // empty-catalogue-900, then puts the shell back to 1400 wide for the steps that follow.
    void shots(const QString& name)
    {
        for (const int width : {1400, 900}) {
            m_shell->resize(width, 900);
            // A resize may take effect only after the window system answers, so the picture waits
            // for the real width.
            QTRY_COMPARE(m_shell->width(), width);
            // After the page transition's fade.
            if (auto* transition = m_shell->findChild<NabruPageTransition*>())
                QTRY_COMPARE_WITH_TIMEOUT(transition->opacity(), 1.0, kPatienceMs);
            QCoreApplication::processEvents();
            saveShot(*m_shell, name + QLatin1Char('-') + QString::number(width));
        }
        m_shell->resize(1400, 900);
    }

    CatalogueBrowserState* catalogue()
    {
        auto* page = m_shell->findChild<CatalogueBrowser*>();
        return page ? &page->state() : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        applyKitTheme();
        StandInService::Options options;
        // No demo data and no seed passwords, so the workspace starts empty and the claim below is
        // the first sign-in.
        options.demoAtStart = false;
        options.environment.remove(QStringLiteral("NABRU_SEED_OWNER_PASSWORD"));
        options.environment.remove(QStringLiteral("NABRU_SEED_STAFF_PASSWORD"));
        m_service = std::make_unique<StandInService>(std::move(options));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_api = std::make_unique<SalesApi>(m_service->origin());
        // The first account sign-in claims the own, empty workspace.
        const Json claim{{"email", kOwnerEmail}, {"password", kOwnerPassword}};
        QVERIFY(settle(m_api->call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), claim)).ok());
        const auto snapshot = settle(m_api->bootstrap(true), kPatienceMs);
        QVERIFY(snapshot.ok());
        // The tour would stand over every picture.
        const QString folder = projectRoot() + QStringLiteral("/data/client/guides");
        QDir().mkpath(folder);
        // The file name depends on the signed-in user, so this has to wait for the snapshot, yet
        // the file must be written and closed before the shell is built below.
        QFile guide(folder + QLatin1Char('/') + WorkspaceState::guideKey((*snapshot.value)["user"])
                    + QStringLiteral(".json"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.write(R"({"version":2,"skipped":true,"completed":[]})");
        guide.close();

        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        m_shell = std::make_unique<Workspace>(*m_api, *snapshot.value, hooks);
        m_shell->resize(1400, 900);
        m_shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
    }

    void cleanupTestCase()
    {
        // Qt Test calls this even when initTestCase failed part way, so each pointer may still be
        // null. The shell's state ends first, while the api and the service it uses are still
        // there.
        if (m_shell) m_shell->state().end();
        m_shell.reset();
        if (m_api) m_api->close();
        if (m_service) m_service->stop();
    }

    // The empty catalogue says it is empty, not that filters hide articles; an article added with
    // "Add article" shows on the page once the dialog closes.
    void anAddedArticleShowsInTheCatalogue()
    {
        state().go(kCatalogueSection);
        CatalogueBrowserState* page = nullptr;
        // The page is looked up again on each poll. loadedOnce matters because a page that has not
        // asked for anything yet could also be not loading, and would pass for an empty one.
        QTRY_VERIFY_WITH_TIMEOUT((page = catalogue()) && page->loadedOnce() && !page->loading(), kPatienceMs);
        QCOMPARE(page->total(), 0);
        QTRY_COMPARE(shownText(m_shell.get(), QStringLiteral("catalogue-no-match-text")),
                     QStringLiteral("No articles yet. Add an article or import your catalogue."));
        shots(QStringLiteral("empty-catalogue"));

        QPushButton* add = buttonWithText(m_shell.get(), QStringLiteral("Add article"));
        QVERIFY(add);
        add->click();
        QWidget* editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<QWidget>(QStringLiteral("product-editor"))), kPatienceMs);
        type(editor, QStringLiteral("product-name"), QStringLiteral("Cotton kurta"));
        type(editor, QStringLiteral("product-sku"), QStringLiteral("CK-1"));
        type(editor, QStringLiteral("product-category"), QStringLiteral("Kurtas"));
        type(editor, QStringLiteral("product-sizes"), QStringLiteral("M, L"));
        type(editor, QStringLiteral("product-min"), QStringLiteral("1"));
        type(editor, QStringLiteral("product-colors"), QStringLiteral("Red"));
        type(editor, QStringLiteral("product-price"), QStringLiteral("450"));
        type(editor, QStringLiteral("product-tax"), QStringLiteral("5"));
        // Taken before the save so that a fresh request can be told from an old one: if it is 3
        // here, the wait after the dialog closes needs 4 or more.
        const int seq = page->requestSeq();
        // Closing may hide the editor or delete it, and the QPointer turns null in the second
        // case, so the wait accepts either.
        const QPointer<QWidget> open(editor);
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("product-add"));
        // A click on a disabled button does nothing, so a form that cannot be saved fails here
        // instead of in the long wait.
        QVERIFY(save && save->isEnabled());
        save->click();
        QTRY_VERIFY2_WITH_TIMEOUT(!open || !open->isVisible(), qPrintable(shownTexts(open)), kPatienceMs);

        // A newer request, no load in progress and a total of one together show that the list was
        // loaded again with the article in it.
        QTRY_VERIFY_WITH_TIMEOUT(page->requestSeq() > seq && !page->loading() && page->total() == 1, kPatienceMs);
        QCOMPARE(page->items().size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(page->items().front().value("name", std::string())), QStringLiteral("Cotton kurta"));
        QTRY_VERIFY(shownText(m_shell.get(), QStringLiteral("catalogue-no-match-text")).isEmpty());
    }

    // The empty directory says so; a customer saved in the editor shows in it once it closes.
    void aSavedCustomerShowsInTheDirectory()
    {
        state().go(kCustomersSection);
        CustomerDirectoryView* view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = m_shell->findChild<CustomerDirectoryView*>()) && !view->state().loading(),
                                 kPatienceMs);
        QVERIFY(view->state().items().empty());
        // Finds the empty message by its opening word, so the same lambda serves for its wording
        // now and for its absence after the save.
        const auto emptyText = [view] {
            for (QLabel* label : view->findChildren<QLabel*>())
                if (label->isVisible() && label->text().startsWith(QStringLiteral("No "))) return label->text();
            return QString();
        };
        QTRY_COMPARE(emptyText(), QStringLiteral("No customers yet. Add a customer to start your directory."));
        shots(QStringLiteral("empty-directory"));

        auto* add = view->findChild<QPushButton*>(QStringLiteral("directory-add"));
        QVERIFY(add);
        add->click();
        QWidget* editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<QWidget>(QStringLiteral("lead-editor"))), kPatienceMs);
        type(editor, QStringLiteral("lead-field-company"), QStringLiteral("Rang Traders"));
        type(editor, QStringLiteral("lead-field-contact"), QStringLiteral("Meera Shah"));
        type(editor, QStringLiteral("lead-field-phone"), QStringLiteral("9876543210"));
        type(editor, QStringLiteral("lead-field-value"), QStringLiteral("25000"));
        const QPointer<QWidget> open(editor);
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("lead-editor-save"));
        QVERIFY(save);
        save->click();
        QTRY_VERIFY2_WITH_TIMEOUT(!open || !open->isVisible(), qPrintable(shownTexts(open)), kPatienceMs);

        // The directory held no items before, so one item here shows that it was brought up to
        // date after the save.
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && view->state().items().size() == 1, kPatienceMs);
        QCOMPARE(QString::fromStdString(view->state().items().front().value("company", std::string())),
                 QStringLiteral("Rang Traders"));
        QTRY_VERIFY(emptyText().isEmpty());
    }

    // A quotation made from an order form shows on the Quotations page at once: the composer
    // runs the shell's refresh, as every road that opens it hands it over.
    void aQuotationFromAnOrderShowsOnTheQuotationsPage()
    {
        state().go(kQuotationsSection);
        QTRY_VERIFY(onTop<QWidget>(QStringLiteral("quote-empty")));
        // Read straight from the service: the one customer and one article are those saved by the
        // two tests before, so this test cannot run alone.
        const auto customers = itemsOf(answerOf(*m_api, QStringLiteral("/customer-directory")));
        const auto articles = itemsOf(answerOf(*m_api, QStringLiteral("/order-forms/lookup?limit=10")));
        QCOMPARE(customers.size(), std::size_t(1));
        QCOMPARE(articles.size(), std::size_t(1));

        OrderComposerSetup setup;
        setup.api = m_api.get();
        const SectionContext orders = sectionContextFor(state(), kOrderFormsSection);
        // The hook holds its own copy of the context and is the only link set up here between this
        // composer and the shell.
        setup.onWorkspaceChanged = [orders] { orders.refresh(); };
        OrderComposerState composer(setup);
        QVERIFY(settle(composer.start()).ok());
        composer.applyCustomer(customers.front());
        ProductLineOptions two;
        two.quantity = 2;
        // The line goes straight into the form, since no composer window is opened here, and it
        // takes its rate source from that same form.
        composer.formForTests().lines.push_back(
            OrderLineDraft::fromProduct(articles.front(), QStringLiteral("unit"), composer.form().rateSource, two));
        OrderSaveOptions stay;
        // The same composer is converted to a quotation next, so the save must not close it.
        stay.closeOnSave = false;
        const auto saved = settle(composer.save(QStringLiteral("Draft"), stay));
        // The task can fail, or it can finish and report that nothing was saved, so both results
        // are checked.
        QVERIFY2(saved.ok() && *saved.value, qPrintable(composer.error().value_or(QString())));
        QVERIFY(settle(composer.convertToQuotation()).ok());
        QVERIFY2(!composer.error(), qPrintable(composer.error().value_or(QString())));

        // The page may catch up only after further events, so the entry is waited for; once it
        // shows, the empty notice must be gone and the shell's state must hold exactly one
        // quotation.
        QTRY_VERIFY_WITH_TIMEOUT(onTop<QWidget>(QStringLiteral("quote-entry")), kPatienceMs);
        QVERIFY(!onTop<QWidget>(QStringLiteral("quote-empty")));
        QCOMPARE(state().quotes().size(), std::size_t(1));
    }
};

QTEST_MAIN(TestShellFollowsSaves)
#include "test_shell_follows_saves.moc"
