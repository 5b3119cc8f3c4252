// The composer's item area as real widgets on the real composer screen against the stand-in:
// "Clear items" asks first, a full form and a busy picker lock what they should, the cards' amounts
// follow the discount, and pictures of
// the composer with its real parts (new, with lines of several kinds and the zero-stock banner,
// search results, a pending order seen by the owner, a rejected one) at 1400 and 800 wide.
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_dialog.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_item_area.h"
#include "orders/composer/order_item_area_state.h"
#include "orders/composer/order_line_card.h"
#include "orders/record_values.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/service_answers.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/visible_widgets.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Thirty seconds for steps that wait on the demo server, where the default limit of the QTRY
// macros could be too short.
constexpr int kPatienceMs = 30000;

} // namespace

class TestOrderItemAreaScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Applied once before any screen is made, so each composer in this run is built and
        // pictured with the same theme.
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_me = answerOf(m_demo->api(), QStringLiteral("/bootstrap")).value("user", Json::object());
        // Articles, orders and the customer are read once from the demo's own data and shared by
        // the tests, so nothing below relies on fixed ids or codes.
        m_articles = itemsOf(answerOf(m_demo->api(), QStringLiteral("/order-forms/lookup?limit=100")));
        // severalKinds() reads the articles at 0 to 4 and other tests pick single ones by index,
        // so a shorter list would be read past its end.
        QVERIFY(m_articles.size() >= 6);
        m_orders = itemsOf(answerOf(m_demo->api(), QStringLiteral("/order-forms?page=0")));
        const auto customers = itemsOf(answerOf(m_demo->api(), QStringLiteral("/customer-directory")));
        QVERIFY(!customers.empty());
        m_customer = customers.front();
    }

    void cleanupTestCase() { m_demo.reset(); }

    void clearItemsAsksFirst()
    {
        auto screen = open(1400);
        OrderComposerState& state = screen->state();
        auto* area = screen->findChild<OrderItemArea*>();
        QVERIFY(area);
        // Screens fill in and lay out over several turns of the event loop, so visible widgets are
        // waited for here and throughout, not checked once.
        QTRY_VERIFY(visibleChild<QWidget>(area, QStringLiteral("composer-items-empty")));
        QVERIFY(!visibleChild<QPushButton>(area, QStringLiteral("composer-clear-items")));
        state.mergeLinesIntoOrder(severalKinds());
        QTRY_VERIFY(!visibleChild<QWidget>(area, QStringLiteral("composer-items-empty")));
        QCOMPARE(area->cards().size(), state.form().lines.size());
        const std::size_t held = state.form().lines.size();

        // The two answers that keep the items come first, because the third empties the form and
        // leaves no button for another round. After each of the first two the number of lines must
        // be unchanged.
        for (const char* answer : {"composer-clear-keep", "dismiss", "composer-clear-confirm"}) {
            QPushButton* clear = nullptr;
            QTRY_VERIFY((clear = visibleChild<QPushButton>(area, QStringLiteral("composer-clear-items"))));
            clear->click();
            DialogFrame* question = nullptr;
            QTRY_VERIFY((question = openDialog<DialogFrame>(QStringLiteral("composer-clear-question"))));
            // The dialog may delete itself once it is answered. The QPointer then turns null
            // instead of dangling, so the wait below accepts a dialog that is gone as well as one
            // that is only hidden.
            const QPointer<DialogFrame> watched(question);
            if (QString::fromLatin1(answer) == "dismiss") question->closeButton()->click();
            else question->findChild<QPushButton*>(QString::fromLatin1(answer))->click();
            QTRY_VERIFY(!watched || !watched->isVisible());
            if (QString::fromLatin1(answer) != "composer-clear-confirm") QCOMPARE(state.form().lines.size(), held);
        }
        // Cleared at once: the empty state shows and a draft save is on its way.
        QVERIFY(state.form().lines.empty());
        // The lines' edit controls are held apart from the lines, so both have to be emptied
        // together.
        QVERIFY(state.form().lineCtrls.empty());
        QVERIFY(state.draftSavePending());
        QTRY_VERIFY(visibleChild<QWidget>(area, QStringLiteral("composer-items-empty")));
        QTRY_VERIFY(area->cards().empty());
        // All tests here share one data root and one user, so a draft left behind would be offered
        // to the next composer that opens.
        QVERIFY(settle(state.discardLocalDraft()).ok());
    }

    // Tab reaches each card's stepper, delete button and open editor right under the entry row,
    // before the fields under the cards.
    void theCardsTakeTabWhereTheyStand()
    {
        auto screen = open(1400);
        OrderComposerState& state = screen->state();
        // Keyboard focus needs a window that is really shown; before that, setFocus() and the Tab
        // keys below might not take effect.
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        waitSettled(*screen);
        state.mergeLinesIntoOrder(severalKinds());
        // Opens the editor of the second card. Having closed cards on both sides lets the test
        // check where the editor's fields begin and where they end. The field is set directly, so
        // the changed signal is sent by hand to make the screen follow.
        state.formForTests().expandedLineId = state.form().lines[1].lineId;
        emit state.changed();
        auto* area = screen->findChild<OrderItemArea*>();
        QTRY_COMPARE(area->cards().size(), state.form().lines.size());
        QTRY_VERIFY(visibleChild<QWidget>(area, QStringLiteral("lineEditor")));
        area->searchEdit()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), area->searchEdit());
        QStringList seen;
        QList<QWidget*> stops;
        // Records every stop of forty Tab presses, by name and by widget. If the stock override
        // isn't among them, indexOf gives -1 and the next check fails with the whole order
        // printed.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
            seen << stops.last()->objectName();
        }
        const QString order = seen.join(u' ');
        const qsizetype below = seen.indexOf(QStringLiteral("composer-stock-override"));
        QVERIFY2(below > 0, qPrintable(order));
        // Each card must have its stop before the override, so the counts equal the number of
        // lines. A card appended to the end of the tab chain would lower them.
        QCOMPARE(seen.mid(0, below).count(QStringLiteral("removeLine")), qsizetype(state.form().lines.size()));
        QCOMPARE(seen.mid(0, below).count(QStringLiteral("lineStepperPlus")), qsizetype(state.form().lines.size()));
        // The open line's fields follow its own delete button, before the next card's stepper.
        QWidget* editor = area->cards()[1]->findChild<QWidget*>(QStringLiteral("lineEditor"));
        // Searching from one past the first match finds the second card's delete button. The next
        // minus button after it belongs to the third card, as the second card's own stepper comes
        // before its delete button.
        const qsizetype secondRemove = seen.indexOf(QStringLiteral("removeLine"), seen.indexOf(QStringLiteral("removeLine")) + 1);
        const qsizetype thirdMinus = seen.indexOf(QStringLiteral("lineStepperMinus"), secondRemove);
        // A gap above 3 means at least three stops in between. With the delete button at 10 and
        // the minus button at 14, the stops 11, 12 and 13 have to be fields of the open editor,
        // which the loop below checks one by one.
        QVERIFY2(thirdMinus - secondRemove > 3, qPrintable(order));
        for (qsizetype i = secondRemove + 1; i < thirdMinus; ++i) QVERIFY2(editor->isAncestorOf(stops[i]), qPrintable(order));
        // And Tab still goes round the whole screen back to where it began.
        for (int i = 0; i < 200 && QApplication::focusWidget() != area->searchEdit(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The loop ends early once focus is back at the search field. After 200 presses without
        // that, it ends anyway and this comparison fails instead of hanging.
        QCOMPARE(QApplication::focusWidget(), area->searchEdit());
        QVERIFY(settle(state.discardLocalDraft()).ok());
    }

    // Quick add from the keys: Enter on a search with one match adds it; Down reaches the result
    // rows and Enter adds the focused one.
    void quickAddFromTheKeys()
    {
        auto screen = open(1400);
        OrderComposerState& state = screen->state();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        waitSettled(*screen);
        QStringList opened;
        OrderAddingDialogs dialogs = state.addingDialogs();
        // The picker is replaced by one that notes the article's id and returns no lines, as if
        // the user had closed it. The test can then count openings without a real dialog, and the
        // form stays empty.
        dialogs.variantPicker = [&opened](QWidget*, OrderVariantPickerArgs args)
            -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
            opened << textAt(args.article, "id");
            co_return std::nullopt;
        };
        state.setAddingDialogs(dialogs);
        auto* area = screen->findChild<OrderItemArea*>();
        QLineEdit* search = area->searchEdit();
        search->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), search);

        // Typed and entered at once: the match is added when the search lands.
        const Json& one = m_articles[2];
        QTest::keyClicks(search, textAt(one, "sku"));
        // Enter comes before the search can have answered, so the composer has to remember it
        // until the result arrives. The wait therefore covers both the search and the opening of
        // the picker.
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), kPatienceMs);
        QCOMPARE(state.search().searchResults.size(), std::size_t(1));
        QCOMPARE(opened, QStringList{textAt(one, "id")});
        // Entered again on the match shown.
        QTest::keyClick(search, Qt::Key_Return);
        // Compared without waiting: the single match is already on show, so Enter opens the picker
        // at once and needs no new search.
        QCOMPARE(opened.size(), 2);

        // Several matches: Enter adds none, the arrows reach them.
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(search, QStringLiteral("a"));
        QTest::keyClick(search, Qt::Key_Return);
        // More than two results are needed because the test goes on to the second row. Once they
        // have landed, the count of openings must still be 2, which shows that Enter was dropped
        // and not kept for later.
        QTRY_VERIFY_WITH_TIMEOUT(!state.search().searching && state.search().searchDone && state.search().searchResults.size() > 2, kPatienceMs);
        QCOMPARE(opened.size(), 2);
        const QString second = textAt(state.search().searchResults[1], "id");
        QWidget* row = nullptr;
        QTRY_VERIFY((row = visibleChild<QWidget>(area, QStringLiteral("composer-result-") + second)));
        QTest::keyClick(search, Qt::Key_Down);
        // The first Down moves focus from the field to the first row, so the second is sent to
        // whatever has focus now. That takes it to the row at index 1, whose id was noted above.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), row);
        QTest::keyClick(row, Qt::Key_Return);
        QTRY_COMPARE(opened.size(), 3);
        QCOMPARE(opened.last(), second);
    }

    void aFullFormAndABusyPickerLockWhatTheyShould()
    {
        auto screen = open(1400);
        OrderComposerState& state = screen->state();
        auto* area = screen->findChild<OrderItemArea*>();
        QTRY_VERIFY(!state.busy() && !state.form().numberCtrl.isEmpty());
        QPushButton* chooseMore = visibleChild<QPushButton>(area, QStringLiteral("composer-choose-more"));
        QVERIFY(chooseMore && chooseMore->isEnabled());

        // 300 lines: no more articles to choose, but the fields still take codes.
        std::vector<OrderLineDraft> full;
        // The lines are all of one article but carry the sizes S0, S1 and so on, so merging has no
        // equal lines to fold together. The count checked afterwards confirms that the form is
        // exactly full.
        for (int i = 0; i < kMaxOrderLines; ++i) {
            OrderLineDraft line = OrderLineDraft::fromProduct(m_articles.front(), state.form().entryMode, state.form().rateSource);
            line.size = QStringLiteral("S%1").arg(i);
            full.push_back(line);
        }
        state.mergeLinesIntoOrder(full);
        QCOMPARE(int(state.form().lines.size()), kMaxOrderLines);
        QTRY_VERIFY(!chooseMore->isEnabled());
        // The fields stay usable on a full form; only the button for choosing more articles is
        // locked.
        QVERIFY(area->scanEdit()->isEnabled() && area->searchEdit()->isEnabled());

        // While a picker is open neither the lookup button nor a result row does anything.
        int opened = 0;
        OrderAddingDialogs dialogs = state.addingDialogs();
        dialogs.variantPicker = [&opened](QWidget*, OrderVariantPickerArgs)
            -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
            ++opened;
            co_return std::nullopt;
        };
        state.setAddingDialogs(dialogs);
        // The result is put into the search state directly, so no request runs and the row's
        // presence doesn't depend on the server. scanBusy plays the open picker, and the signal
        // makes the area redraw.
        state.searchForTests().searchCtrl = textAt(m_articles[1], "sku");
        state.searchForTests().searchResults = {m_articles[1]};
        state.searchForTests().searchTotal = 1;
        state.searchForTests().searchDone = true;
        state.searchForTests().scanBusy = true;
        emit state.changed();
        QWidget* row = nullptr;
        QTRY_VERIFY((row = visibleChild<QWidget>(area, QStringLiteral("composer-result-") + idOf(m_articles[1]))));
        QVERIFY(!visibleChild<QToolButton>(area, QStringLiteral("composer-scan-lookup"))->isEnabled());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCOMPARE(opened, 0);
        state.searchForTests().scanBusy = false;
        emit state.changed();
        QTRY_VERIFY(visibleChild<QToolButton>(area, QStringLiteral("composer-scan-lookup"))->isEnabled());
        // The same click at the same spot now opens the picker. This shows that the first click
        // failed because of the lock and not because it missed the row.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QTRY_COMPARE(opened, 1);
        // The busy mark is set while the picker runs and has to fall again even though it returned
        // no lines, otherwise the area would stay locked after a cancelled pick.
        QTRY_VERIFY(!state.search().scanBusy);
        QVERIFY(settle(state.discardLocalDraft()).ok());
    }

    // Typing another discount redraws every card's amount at once, as the total follows.
    void lineAmountsFollowTheDiscount()
    {
        auto screen = open(1400);
        OrderComposerState& state = screen->state();
        auto* area = screen->findChild<OrderItemArea*>();
        QTRY_VERIFY(!state.busy() && !state.form().numberCtrl.isEmpty());
        state.applyCustomer(m_customer);
        state.mergeLinesIntoOrder(severalKinds());
        QTRY_COMPARE(area->cards().size(), state.form().lines.size());
        // Reads the amounts from the labels on the cards. A card without its label adds nothing,
        // so the list comes out shorter and the comparison with one amount per line fails.
        const auto amounts = [&] {
            QStringList shown;
            for (OrderLineCard* card : area->cards())
                if (auto* total = card->findChild<QLabel*>(QStringLiteral("lineTotal"))) shown << total->text();
            return shown;
        };
        // The discount is given in hundredths of a percent, so 7.5 percent is 750 and 10 percent
        // is 1000.
        const auto expected = [&](qint64 bps) {
            QStringList wanted;
            for (const OrderLineDraft& line : state.form().lines) wanted << money(line.totalPaise(bps));
            return wanted;
        };
        QCOMPARE(amounts(), expected(0));
        auto* discount = visibleChild<InputField>(screen.get(), QStringLiteral("composer-discount"));
        QVERIFY(discount);
        for (const auto& [typed, bps] : {std::pair{"7.5", qint64(750)}, std::pair{"10", qint64(1000)}}) {
            discount->lineEdit()->setFocus();
            // The old value is selected first, so typing "10" replaces "7.5" and doesn't make a
            // longer number of the two.
            discount->lineEdit()->selectAll();
            QTest::keyClicks(discount->lineEdit(), QString::fromLatin1(typed));
            QCOMPARE(state.discountBps(), bps);
            // Guards the next check: if the discount changed nothing, or the cards still showed
            // the undiscounted amounts, this fails first. Neither check waits, because the cards
            // have to follow within the keystroke.
            QVERIFY(amounts() != expected(0));
            QCOMPARE(amounts(), expected(bps));
            const QString total = QStringLiteral("Total: ") + money(state.totals().totalPaise);
            // The total may follow a little later than the cards, so it is waited for. The label
            // is looked up again on each try, and a missing one counts as "not yet".
            QTRY_VERIFY([&] {
                auto* shown = visibleChild<QLabel>(screen.get(), QStringLiteral("composer-total"));
                return shown && shown->text() == total;
            }());
        }
        QVERIFY(settle(state.discardLocalDraft()).ok());
    }

    void pictures()
    {
        const Json pending = fullOrder("Pending approval");
        const Json rejected = fullOrder("Rejected");
        // fullOrder() gives a null value when the demo has no order in that state, so missing demo
        // data stops the test here rather than giving a picture of an empty form.
        QVERIFY(pending.is_object() && rejected.is_object());
        // 700 is below the narrow mark: the entry fields narrow and the details fold.
        for (const int width : {1400, 800, 700}) {
            const QString suffix = QStringLiteral("_%1").arg(width);
            {
                auto screen = open(width);
                waitSettled(*screen);
                saveShot(*screen, QStringLiteral("order_composer_real_new") + suffix);

                OrderComposerState& state = screen->state();
                state.applyCustomer(m_customer);
                state.mergeLinesIntoOrder(severalKinds());
                emit state.changed();
                waitSettled(*screen);
                QVERIFY(screen->findChild<QWidget*>(QStringLiteral("composer-zero-stock-banner")));
                saveShot(*screen, QStringLiteral("order_composer_real_lines") + suffix);
                if (auto* banner = visibleChild<QWidget>(screen.get(), QStringLiteral("composer-zero-stock-banner")))
                    saveShot(*banner, QStringLiteral("order_composer_zero_stock_banner") + suffix);

                auto* area = screen->findChild<OrderItemArea*>();
                // Below the narrow mark only the new form and its lines are pictured. The continue
                // also skips the two existing orders further down, so those are taken only at the
                // wider sizes, and the draft has to be discarded before leaving.
                if (width < OrderComposer::kNarrowBelow) {
                    QCOMPARE(area->scanEdit()->parentWidget()->parentWidget()->width(), scanFieldWidth(true));
                    QVERIFY(settle(state.discardLocalDraft()).ok());
                    continue;
                }
                // The results of a name search, with more to load.
                QTest::keyClicks(area->searchEdit(), QStringLiteral("Kurti"));
                QTRY_VERIFY_WITH_TIMEOUT(state.search().searchDone && !state.search().searching && !state.search().searchResults.empty(), kPatienceMs);
                waitSettled(*screen);
                QWidget* results = visibleChild<QWidget>(area, QStringLiteral("composer-results"));
                QVERIFY(results);
                // The list of matches scrolls within the panel, so many results can't push the
                // cards off the screen.
                QVERIFY(results->height() <= 340);
                // The panel may lie outside the visible part of the body, so it is scrolled into
                // view and the screen left to settle before both pictures are taken.
                screen->bodyArea()->ensureWidgetVisible(results, 0, 0);
                waitSettled(*screen);
                saveShot(*results, QStringLiteral("order_composer_results") + suffix);
                saveShot(*screen, QStringLiteral("order_composer_real_results") + suffix);
                state.clearSearch();
                // The merged lines have started a draft; without this it would be offered in the
                // pictures of the next form.
                QVERIFY(settle(state.discardLocalDraft()).ok());
            }
            for (const auto& [name, order] : {std::pair{"pending_approver", pending}, std::pair{"rejected", rejected}}) {
                auto screen = open(width, order);
                // The lines of an existing order aren't counted on at once: the picture waits
                // until the form holds as many as the record fetched from the server.
                QTRY_VERIFY_WITH_TIMEOUT(screen->state().form().lines.size() == order["lines"].size(), kPatienceMs);
                waitSettled(*screen);
                saveShot(*screen, QStringLiteral("order_composer_real_%1").arg(QString::fromLatin1(name)) + suffix);
            }
        }
    }

private:
    // Opens a new form when no order is passed. The fixed height of 1000 leaves the width as the
    // only thing that differs between pictures. The screen uses the demo's client by pointer, so
    // it must be gone before cleanupTestCase() releases the demo.
    std::unique_ptr<OrderComposer> open(int width, std::optional<Json> existing = std::nullopt)
    {
        OrderComposerSetup setup;
        setup.api = &m_demo->api();
        setup.me = m_me;
        setup.existing = std::move(existing);
        auto screen = std::make_unique<OrderComposer>(std::move(setup));
        screen->resize(width, 1000);
        screen->show();
        return screen;
    }

    // Waits until the screen has its defaults and stands still.
    void waitSettled(OrderComposer& screen)
    {
        OrderComposerState& state = screen.state();
        // The defaults come from several requests, so an idle state alone isn't enough: the staff
        // list has to be there and no search may be running. A failure returns only from this
        // helper, and the calling test carries on already marked as failed.
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && !state.form().staff.empty() && !state.search().searching, kPatienceMs);
        // The context is loaded for a chosen customer only, so waiting for it on a form without
        // one would run into the time limit.
        if (state.form().customer) QTRY_VERIFY_WITH_TIMEOUT(state.form().customerContext.has_value(), kPatienceMs);
        // The pictures leave out the drafts that earlier forms of this test left behind.
        if (state.drafts().pendingDraft()) QVERIFY(settle(state.discardLocalDraft()).ok());
        QTRY_VERIFY(stillForShot(screen));
    }

    // Lines a wholesaler's form holds: boxes and loose pieces, sizes and colours, one flagged
    // for zero stock and one for no free stock.
    std::vector<OrderLineDraft> severalKinds()
    {
        std::vector<OrderLineDraft> lines;
        for (std::size_t i = 0; i < 5; ++i) {
            // Even positions are counted in packs and odd ones in loose units, so the five lines
            // come out as pack, unit, pack, unit, pack.
            OrderLineDraft line = OrderLineDraft::fromProduct(m_articles[i], i % 2 ? QStringLiteral("unit")
                                                                                   : QStringLiteral("pack"),
                                                              QStringLiteral("catalogue"));
            const QStringList sizes = {QStringLiteral("M"), QStringLiteral("L"), QString(), QStringLiteral("XL"),
                                       QStringLiteral("38")};
            // The third size is empty on purpose, so one card is seen without a size.
            line.size = sizes[int(i)];
            if (i == 1) line.quantity = 7;
            // The third line is the one behind the zero-stock banner in the pictures. The fifth
            // has its free quantity set to 0 instead, which is a separate case from having no
            // stock.
            if (i == 2) line.tallyStock = 0;
            if (i == 4) line.netAvailableQty = 0;
            lines.push_back(line);
        }
        return lines;
    }

    Json fullOrder(const char* status)
    {
        // The list is used only to find the first order with this status; the order is then
        // fetched by its id, so the composer opens on the full record. With no match the result is
        // null, which the caller checks.
        for (const Json& order : m_orders)
            if (textAt(order, "status") == QString::fromLatin1(status))
                return answerOf(m_demo->api(), QStringLiteral("/order-forms/") + idOf(order));
        return Json();
    }

    // The data root comes first among the members and so is destroyed last, after everything that
    // may still have files in it.
    TemporaryDataRoot m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    Json m_me;
    Json m_customer;
    std::vector<Json> m_articles;
    std::vector<Json> m_orders;
};

QTEST_MAIN(TestOrderItemAreaScreen)
#include "test_order_item_area_screen.moc"
