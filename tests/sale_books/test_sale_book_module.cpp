// The Sale book page offscreen against a scripted service: the composer shown in place of the
// list and taken away again (with the reloads after a save), a voucher that cannot be read, the
// buttons each right shows, the typed deletion, and pictures of the list at two widths.
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "orders/safe_text_prompt.h"
#include "sale_book_list_fixture.h"
#include "sale_books/composer/sale_book_composer.h"
#include "sale_books/composer/sale_book_composer_state.h"
#include "sale_books/sale_book_module.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One voucher in every Tally state, a failed one among them.
QByteArray everyStateBody()
{
    // The fields shared by all seven vouchers come from one literal; the running number n then
    // sets the id, the number and the variations. Vouchers 3 and 6 have linked orders, voucher 4
    // has a single line, and odd and even numbers get different companies.
    Json items = Json::array();
    const char* states[] = {"", "local", "staged", "queued", "synced", "needs_attention", "failed"};
    int n = 1;
    for (const char* state : states) {
        Json item = jsonLiteral("{'version':1,'voucherDate':'2026-12-30','lineCount':3,'totalPieces':36,"
                                "'totalPaise':1845000,'tallyVoucherType':'Sales','tallyVoucherClass':'GST Sale'}");
        item["id"] = "sb" + std::to_string(n);
        item["number"] = "SB-000" + std::to_string(n);
        item["company"] = n % 2 ? "Kiran Traders, Surat" : "Mehta Garments";
        // The empty first state leaves tallySync out altogether, as opposed to a voucher that says
        // "local"; listShots() expects both to read "Saved locally".
        if (*state) item["tallySync"] = Json{{"status", state}};
        if (n % 3 == 0) item["linkedOrderNumbers"] = Json::array({"SO-0012", "SO-0015"});
        if (n == 4) item["lineCount"] = 1;
        items.push_back(item);
        ++n;
    }
    Json answer = Json::object();
    answer["items"] = items;
    // The total is larger than the seven rows sent, and hasMore is true, so the pager has
    // somewhere to go. The scripted answer is the same for every page: only the page number
    // changes, not the rows.
    answer["total"] = 31;
    answer["pageSize"] = 7;
    answer["hasMore"] = true;
    answer["pendingSyncCount"] = 3;
    return QByteArray::fromStdString(answer.dump());
}

// Collects the texts of the visible labels with this name, in the order findChildren() gives them.
// The order matters, as listShots() compares the result with the states row by row.
QStringList tagTexts(const QWidget* root, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisible()) texts << label->text();
    return texts;
}

// Returns the first visible widget with this name, or null. Findings from findChild() alone would
// not do, since a widget can exist and be hidden. A widget counts as visible only when its window
// and all its parents are shown, so the screen must be up first.
QWidget* shown(const QWidget* root, const QString& name)
{
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

// A test opens a workspace with the wanted rights, scripts the answers of the routes, builds a
// Screen and waits in settled() before it looks at any widget. Answers that matter to the first
// load must be scripted before screen() is called. The tests then click the page's own widgets or
// call its state, and check both what is visible and how many requests each route received.
class TestSaleBookModule : public SaleBookListFixture
{
    Q_OBJECT

    struct Screen
    {
        // Owns the module as a child widget, so the plain pointer beside it is valid only as long
        // as the window lives.
        std::unique_ptr<QWidget> window;
        SaleBookModule* module = nullptr;
    };

    [[nodiscard]] Screen screen(int width)
    {
        Screen s;
        s.window = std::make_unique<QWidget>();
        s.window->resize(width, 900);
        auto* column = new QVBoxLayout(s.window.get());
        // No margins, so the module gets the full width the test asked for.
        column->setContentsMargins(0, 0, 0, 0);
        // Created without a parent; adding it to the layout makes the window its owner.
        s.module = new SaleBookModule(context());
        column->addWidget(s.module);
        s.window->show();
        return s;
    }

    // Waits in three steps: the window is exposed, the list and the books have both been asked for
    // and no load is running, and a row or the empty notice is visible. Checking loading() alone
    // could succeed before the list's request has even been sent.
    void settled(const Screen& s)
    {
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // The list is asked after the books may have answered: wait for its answer, not only for no load running.
        QTRY_VERIFY_WITH_TIMEOUT(!s.module->state().loading() && m_routes->countOf(kList) > 0 && m_routes->countOf(kBooks) > 0,
                                 kPatienceMs);
        // Rows added to a shown list are shown on a later turn of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(shown(s.module, QStringLiteral("sale-book-row")) || shown(s.module, QStringLiteral("sale-book-empty")),
                                 kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }
    // Runs after each data row too, so every row starts with a new workspace. The test's Screen is
    // a local and is already destroyed by then.
    void cleanup() { closeWorkspace(); }

    // New and existing vouchers open in place of the list; closing shows the list as it was,
    // saving reloads the list and the books and refreshes the workspace.
    void composerTakesThePlaceOfTheList()
    {
        // A null permission list opens the workspace as the owner, who has every button.
        open(nullptr);
        m_routes->answer(QStringLiteral("/sale-books/sb1"), 200,
                         "{\"voucher\":{\"id\":\"sb1\",\"number\":\"SB-0001\",\"version\":4,\"lines\":[]}}");
        Screen s = screen(1400);
        settled(s);
        auto* list = s.module->findChild<QScrollArea*>();
        QVERIFY(list->isVisible());

        s.module->findChild<QPushButton*>(QStringLiteral("sale-book-new"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.module->composer() && s.module->composer()->isVisible(), kPatienceMs);
        QVERIFY(!list->isVisible());
        // A new voucher has nothing to read, so the voucher's route must not have been asked.
        QCOMPARE(m_routes->countOf(QStringLiteral("/sale-books/sb1")), 0);
        // Taken before the composer closes. Closing must leave this count as it is, and the save
        // further down must raise it by exactly one.
        const int listLoads = m_routes->countOf(kList);
        // Emitting the composer's signal stands for the user closing it, so the test depends on
        // the module's reaction and not on the composer's buttons.
        emit s.module->composer()->closeRequested();
        QTRY_VERIFY_WITH_TIMEOUT(!s.module->composer() && list->isVisible(), kPatienceMs);
        // The module forgetting its composer and the widget being destroyed are separate things;
        // this waits until no composer is left among the children, so none stays behind hidden.
        QTRY_VERIFY_WITH_TIMEOUT(s.module->findChildren<SaleBookComposer*>().isEmpty(), kPatienceMs);
        QCOMPARE(m_routes->countOf(kList), listLoads);

        // The first visible edit button belongs to the first row, voucher sb1, which the request
        // count below confirms.
        qobject_cast<QToolButton*>(shown(s.module, QStringLiteral("sale-book-edit")))->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.module->composer() && s.module->composer()->isVisible(), kPatienceMs);
        QCOMPARE(m_routes->countOf(QStringLiteral("/sale-books/sb1")), 1);
        // The composer reads the books for itself first; only the list's reload counts after.
        QTRY_VERIFY_WITH_TIMEOUT(!s.module->composer()->state().loading(), kPatienceMs);
        // Both counts are taken after the composer's own reads, otherwise those would be mistaken
        // for the reloads that a save causes.
        const int books = m_routes->countOf(kBooks);
        const int boots = m_routes->countOf(QStringLiteral("/bootstrap"));
        // Only the signal is sent, no voucher is saved, so the requests counted next come from the
        // module's reaction to it.
        emit s.module->composer()->saved();
        QTRY_VERIFY_WITH_TIMEOUT(!s.module->composer() && list->isVisible(), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kList) == listLoads + 1 && m_routes->countOf(kBooks) == books + 1
                                     && m_routes->countOf(QStringLiteral("/bootstrap")) == boots + 1,
                                 kPatienceMs);
    }

    void unreadableVoucherKeepsTheList()
    {
        open(nullptr);
        m_routes->answer(QStringLiteral("/sale-books/sb1"), 404, "{\"error\":\"This Sale Book entry no longer exists.\"}");
        Screen s = screen(1400);
        settled(s);
        // Opened directly and waited for, so that the missing composer is the result of the 404
        // and not of an answer still on its way.
        settle(s.module->openComposer(QStringLiteral("sb1")));
        QVERIFY(!s.module->composer());
        // The toast shows the service's own words from the error body.
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(s.module)->current(), QStringLiteral("This Sale Book entry no longer exists."),
                                  kPatienceMs);
        // Tapping the row does what "Edit voucher" does.
        m_routes->answer(QStringLiteral("/sale-books/sb1"), 200, "{\"voucher\":{\"id\":\"sb1\"}}");
        QWidget* row = shown(s.module, QStringLiteral("sale-book-row"));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(Space::s, row->height() / 2));
        // The route now answers 200, so the same voucher that failed before opens; the earlier
        // failure must not block a second try.
        QTRY_VERIFY_WITH_TIMEOUT(s.module->composer(), kPatienceMs);
    }

    // What each user sees: the owner every button, a teammate without an access record none.
    void buttonsFollowTheRights_data()
    {
        QTest::addColumn<QByteArray>("permissions"); // empty: the owner
        QTest::addColumn<bool>("accessLoaded");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("amount");
        // The order must match the list of names that buttonsFollowTheRights() goes through,
        // because the two lists are compared item by item.
        const QStringList all{"sale-book-new", "sale-book-sync", "sale-book-edit", "sale-book-delete"};
        QTest::newRow("owner") << QByteArray() << true << all << true;
        // The text "[]" is a teammate with no rights at all, while an empty byte array means the
        // owner; the two must not be swapped.
        QTest::newRow("no access record") << QByteArray("[]") << false << QStringList() << false;
        // Rates are a right of their own: this user sees the amount, while the one below may
        // create and delete vouchers and still does not.
        QTest::newRow("sync and rates") << QByteArray("[\"sale_book.sync_tally\",\"catalogue.rates\"]") << true
                                        << QStringList{"sale-book-sync"} << true;
        QTest::newRow("create and delete") << QByteArray("[\"sale_book.create\",\"sale_book.delete\"]") << true
                                           << QStringList{"sale-book-new", "sale-book-delete"} << false;
    }
    void buttonsFollowTheRights()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(bool, accessLoaded);
        QFETCH(QStringList, buttons);
        QFETCH(bool, amount);
        // Turns the empty value into the null that open() takes for the owner.
        open(permissions.isEmpty() ? nullptr : permissions.constData(), accessLoaded);
        // One voucher is enough, as the test asks only whether a button is visible somewhere. The
        // amount is in paise, so 250000 is 2,500 rupees.
        m_routes->answer(kList, 200, "{\"items\":[{\"id\":\"sb1\",\"number\":\"SB-0001\",\"totalPaise\":250000}]}");
        Screen s = screen(1400);
        settled(s);
        // Refreshing the books is offered in all four cases, with or without rights, so it is
        // checked apart from the list of buttons.
        QVERIFY(shown(s.module, QStringLiteral("sale-book-refresh-books")));
        QStringList found;
        for (const QString& name : {"sale-book-new", "sale-book-sync", "sale-book-edit", "sale-book-delete"})
            if (shown(s.module, name)) found << name;
        QCOMPARE(found, buttons);
        QCOMPARE(shown(s.module, QStringLiteral("sale-book-row-total")) != nullptr, amount);
        // Users who may edit open the composer by tapping the row, which another test covers. The
        // rest of this one is for those for whom the tap must do nothing.
        if (buttons.contains(QStringLiteral("sale-book-edit"))) return;
        QWidget* row = shown(s.module, QStringLiteral("sale-book-row"));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(Space::s, row->height() / 2));
        // Nothing is expected to happen, so there is no condition to wait for; one pass of the
        // event loop gives the click's effects a chance to show.
        QCoreApplication::processEvents();
        QVERIFY(!s.module->composer());
        // The voucher must not even be requested, which is stricter than the composer staying
        // closed.
        QCOMPARE(m_routes->countOf(QStringLiteral("/sale-books/sb1")), 0);
    }

    // The typed confirmation: its texts, the button held back until the number is typed.
    void deletionAsksForTheNumber()
    {
        open(nullptr);
        // The route gives this answer whatever the method, which is why the method of the request
        // is checked after the confirmation.
        m_routes->answer(QStringLiteral("/sale-books/sb1"), 200, "{\"ok\":true}");
        Screen s = screen(1400);
        settled(s);
        qobject_cast<QToolButton*>(shown(s.module, QStringLiteral("sale-book-delete")))->click();
        SafeTextPromptDialog* dialog = nullptr;
        // The dialog is looked up anew at each try, because it may appear only on a later turn of
        // the event loop. The assignment inside the condition keeps the pointer for the checks
        // that follow.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = s.window->findChild<SafeTextPromptDialog*>()) && dialog->isVisible(), kPatienceMs);
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Delete SB-0001?")), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(QStringLiteral("Type \"SB-0001\" to permanently delete this Sale Book entry, restore deducted "
                                               "Nabru stock, and revert dispatched quantities on linked Sale Orders.")),
                 qPrintable(texts.join(" | ")));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Delete & restore stock"));
        // One character short of the number, so a matching beginning is not enough.
        dialog->field()->setText(QStringLiteral("SB-000"));
        QVERIFY(!dialog->confirmButton()->isEnabled());
        // Spaces around the number and its case do not count: "  sb-0001 " is accepted for
        // SB-0001.
        dialog->field()->setText(QStringLiteral("  sb-0001 "));
        QVERIFY(dialog->confirmButton()->isEnabled());
        dialog->confirmButton()->click();
        // Exactly one request: neither opening the dialog nor typing in it may have reached the
        // service.
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/sale-books/sb1")), 1, kPatienceMs);
        QCOMPARE(m_routes->sentTo(QStringLiteral("/sale-books/sb1")).front().method, QByteArray("DELETE"));
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(s.module)->current(), QStringLiteral("Deleted SB-0001 and restored stock."),
                                  kPatienceMs);
    }

    // The list with its books row, filters and every Tally state; then empty, then failing.
    void listShots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 700;
    }
    void listShots()
    {
        QFETCH(int, width);
        open(nullptr);
        // Stored before the screen is built, so the page has to pick up the saved filter at its
        // start. The mode dropdown and the button that clears the filters show below that it did.
        settle(m_api->filters().set(QStringLiteral("sale_book"), jsonLiteral("{'mode':'direct'}")));
        m_routes->answer(kList, 200, everyStateBody());
        Screen s = screen(width);
        settled(s);
        // Seven states give five different texts: no state and "local" read the same, as do
        // "needs_attention" and "failed".
        QCOMPARE(tagTexts(s.module, QStringLiteral("sale-book-status-tag")),
                 QStringList({"Saved locally", "Saved locally", "Staged for Tally", "Queued for Bridge", "Synced to Tally",
                              "Tally attention", "Tally attention"}));
        QVERIFY(shown(s.module, QStringLiteral("sale-book-books-row")));
        QCOMPARE(tagTexts(s.module, QStringLiteral("sale-book-pending-sync")), QStringList{"3 pending Tally sync"});
        QVERIFY(shown(s.module, QStringLiteral("sale-book-clear-filters")));
        QCOMPARE(s.module->findChild<Dropdown*>(QStringLiteral("sale-book-mode-filter"))->value(), QStringLiteral("Direct Sale"));
        QCOMPARE(s.module->findChild<QLabel*>(QStringLiteral("sale-book-page"))->text(), QStringLiteral("Page 1 · 31 entries"));
        const QString suffix = QStringLiteral("_") + QString::number(width);
        // A picture taken while something still moves would differ from run to run, so the shot
        // waits until the window is still.
        QVERIFY(spinUntil([&] { return stillForShot(*s.window); }, kPatienceMs));
        saveShot(*s.window, QStringLiteral("sale_book_list") + suffix);
        // The pager moves the list a page and follows it.
        auto* next = s.module->findChild<QPushButton*>(QStringLiteral("sale-book-next"));
        auto* previous = s.module->findChild<QPushButton*>(QStringLiteral("sale-book-previous"));
        // On the first page there is nothing before it, so only the way forward is open.
        QVERIFY(!previous->isEnabled() && next->isEnabled());
        next->click();
        // The state counts pages from 0 and the label from 1, so page 1 here is "Page 2" on the
        // screen.
        QTRY_VERIFY_WITH_TIMEOUT(!s.module->state().loading() && s.module->state().page() == 1, kPatienceMs);
        QCOMPARE(s.module->findChild<QLabel*>(QStringLiteral("sale-book-page"))->text(), QStringLiteral("Page 2 · 31 entries"));
        QVERIFY(previous->isEnabled());
        previous->click();
        QTRY_VERIFY_WITH_TIMEOUT(!s.module->state().loading() && s.module->state().page() == 0, kPatienceMs);

        // While the books refresh, the button says so, spins and waits.
        SaleBookModuleState::setBooksPollIntervalForTests(std::chrono::hours(24));
        // Returns once the refresh has been asked for, while it is still under way. The day-long
        // poll interval set just before keeps a later poll from ending it before the checks and
        // the picture.
        settle(s.module->state().refreshTallyBooks());
        auto* refresh = s.module->findChild<QPushButton*>(QStringLiteral("sale-book-refresh-books"));
        QCOMPARE(refresh->text(), QStringLiteral("Refreshing books…"));
        QVERIFY(!refresh->isEnabled());
        QVERIFY(refresh->findChild<NabruLoading*>()->isVisible());
        saveShot(*s.module->findChild<QWidget*>(QStringLiteral("sale-book-header")), QStringLiteral("sale_book_refreshing") + suffix);

        // The new answers are scripted before the reloads: clearing the filters asks for the list
        // again, and the books are then loaded on their own.
        m_routes->answer(kList, 200, "{\"items\":[],\"total\":0}");
        m_routes->answer(kBooks, 200, "{\"saleBooks\":[],\"companyName\":\"\"}");
        settle(s.module->state().clearFilters());
        settle(s.module->state().loadBooks());
        QTRY_VERIFY_WITH_TIMEOUT(shown(s.module, QStringLiteral("sale-book-empty")), kPatienceMs);
        // With no books and no entries, both the books row and the pager have nothing to show and
        // must be hidden, not merely empty.
        QVERIFY(!shown(s.module, QStringLiteral("sale-book-books-row")));
        QVERIFY(!shown(s.module, QStringLiteral("sale-book-pager")));
        QVERIFY(spinUntil([&] { return stillForShot(*s.window); }, kPatienceMs));
        saveShot(*s.window, QStringLiteral("sale_book_list_empty") + suffix);

        m_routes->answer(kList, 500, "{\"error\":\"The sale book could not be read.\"}");
        settle(s.module->state().loadList());
        // Found by findChild() and not by shown(), because the label may still be hidden here and
        // shown() would give null; the next line waits for it to appear.
        auto* error = s.module->findChild<QLabel*>(QStringLiteral("sale-book-error"));
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), kPatienceMs);
        QCOMPARE(error->text(), QStringLiteral("The sale book could not be read."));
        QVERIFY(spinUntil([&] { return stillForShot(*s.window); }, kPatienceMs));
        saveShot(*s.window, QStringLiteral("sale_book_list_error") + suffix);
    }
};

// Supplies main() with the application object that the widgets need. The include after it brings
// in the moc output, needed here because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSaleBookModule)
#include "test_sale_book_module.moc"
