// A salesperson's order from the first scan to the owner's acceptance, through the real composer
// screen and its real dialogs against the stand-in over loopback: a seeded teammate without rates
// composes an order for a demo customer by scan, by name search and by the size by colour matrix,
// saves a draft, submits it; the owner opens it, finds the service's sums equal to its own to
// the paisa and accepts it, and the reserved stock rises by the order's quantities.
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_item_area.h"
#include "orders/composer/order_line_card.h"
#include "api/order_quantity.h"
#include "orders/record_picker/order_record_picker.h"
#include "orders/variant_picker/order_variant_matrix.h"
#include "orders/variant_picker/order_variant_picker_dialog.h"
#include "orders/record_values.h"
#include "api/size_colour.h"
#include "support/service_answers.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/visible_widgets.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <memory>

namespace {

constexpr auto kStaffLogin = "farhan@kesarbagh.example";
constexpr auto kStaffPassword = "Farhan-orders-2026";
constexpr auto kOwnerPassword = "Harish-orders-2026";
// Upper bound, in milliseconds, for waits that depend on the service or a dialog. The QTRY macros
// return as soon as their condition holds, so a large value costs time only on failure. Waits
// without it use Qt Test's own default of five seconds.
constexpr int kPatienceMs = 30000;

QString text(const Json& record, const char* key)
{
    return textAt(record, key);
}

// Counts the variants an article offers under the key. With ranges set, a token that stands for a
// range counts as the sizes within it. The catalogue search below asks for that with sizes but not
// with colours.
int listSize(const Json& article, const char* key, bool ranges)
{
    return int(splitVariantTokens(variantListText(valueAt(article, key)), {.expandRanges = ranges}).size());
}

// The control of that name once the screen's latest drawing shows it.
template <typename T>
T* awaitShown(QWidget* root, const QString& name)
{
    // The lambda assigns found on every look, so the returned pointer comes from the latest look
    // and not from a control that an earlier drawing had. If the wait runs out, it is null and the
    // caller has to check it.
    T* found = nullptr;
    spinUntil([&] { return (found = visibleChild<T>(root, name)) != nullptr; });
    return found;
}

// Shown and enabled: buttons the composer disables while it works are pressed only after.
template <typename T>
T* awaitEnabled(QWidget* root, const QString& name)
{
    T* found = nullptr;
    spinUntil([&] { return (found = visibleChild<T>(root, name)) != nullptr && found->isEnabled(); });
    // The wait can run out with a control found but still disabled. Asking again turns that case
    // into null, so callers need only one null check.
    return found && found->isEnabled() ? found : nullptr;
}

void tap(QWidget* widget)
{
    // Results of awaitEnabled are passed straight in, so a timeout arrives here as null. QVERIFY
    // records the failure and returns from tap alone; the test slot then runs on to its next
    // check.
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Every text a person could read on the widget and the dialogs over it.
QStringList readableTexts(QWidget* root)
{
    QStringList texts;
    QList<QWidget*> roots{root};
    // Dialogs are windows of their own, so the visible top-level widgets are added to the root. A
    // dialog that is also a child of the root gives its texts twice, which does no harm because
    // showsNoRate only searches the list.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != root && top->isVisible()) roots << top;
    // findChildren also returns hidden widgets, hence the isVisible test on each. Tooltips are
    // taken along with the text, so a figure that appears only on hovering counts as readable too.
    for (QWidget* each : roots) {
        for (QLabel* label : each->findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text() << label->toolTip();
        for (QAbstractButton* button : each->findChildren<QAbstractButton*>())
            if (button->isVisible()) texts << button->text() << button->toolTip();
        for (QLineEdit* edit : each->findChildren<QLineEdit*>())
            if (edit->isVisible()) texts << edit->text();
    }
    return texts;
}

// True when no readable text carries a rupee sign or starts with "Total: ", the prefix of the
// owner's total label. The teammate's summary, such as "12 total qty", passes because the prefix
// must match at the start and in that case. The offending text is logged, since a failed QVERIFY
// would name only the expression.
bool showsNoRate(QWidget* root)
{
    for (const QString& shown : readableTexts(root))
        if (shown.contains(QStringLiteral("₹")) || shown.startsWith(QStringLiteral("Total: "))) {
            qWarning() << "a rate shows:" << shown;
            return false;
        }
    return true;
}

// Walks the JSON to any depth and stops at the first non-zero number under one of the four money
// keys. For {"lines":[{"ratePaise":4500}]} it goes through the object, the array and the inner
// object, and answers true; with 0 in place of 4500 it answers false. So a field that is present
// but zero counts as no rate.
bool holdsRate(const Json& value)
{
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            if ((key == "ratePaise" || key == "pricePaise" || key == "grossPaise" || key == "totalPaise")
                && inner.is_number() && inner.get<double>() != 0)
                return true;
            if (holdsRate(inner)) return true;
        }
    } else if (value.is_array()) {
        for (const Json& inner : value)
            if (holdsRate(inner)) return true;
    }
    return false;
}

} // namespace

// Holds two sessions against one service: the owner's in m_demo and the teammate's in m_mate. What
// one session saves, the other reads back by order id. The whole journey is one slot because each
// stage builds on the order left by the stage before it.
class TestOrderComposerEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // A failed check here keeps the test slot from running, though Qt Test still calls
    // cleanupTestCase. The service has to be up and the owner signed in before the teammate's
    // client is made, because that client takes its origin from the running service.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        // The user object from /bootstrap is later handed to the composer as the person working in
        // it. A missing "user" becomes an empty object here.
        m_ownerUser = answerOf(m_demo->api(), QStringLiteral("/bootstrap")).value("user", Json::object());
        m_mate = std::make_unique<SalesApi>(m_demo->service().origin());
        QVERIFY(signInAs(*m_mate, QString::fromLatin1(kStaffLogin), QString::fromLatin1(kStaffPassword)).ok());
        QVERIFY(settle(m_mate->call(QStringLiteral("/access"))).ok());
        m_mateUser = answerOf(*m_mate, QStringLiteral("/bootstrap")).value("user", Json::object());
        QVERIFY(m_mateUser.contains("id"));
        // The demo teammate books orders and sees no rates.
        QVERIFY(m_mate->can(QStringLiteral("orders.create"), false));
        // These two refusals carry the rest of the test: the hidden rates and the "Submit for
        // Owner approval" button are checked for a person without these rights.
        QVERIFY(!m_mate->can(QStringLiteral("catalogue.rates"), false));
        QVERIFY(!m_mate->can(QStringLiteral("orders.approve"), false));
    }

    void cleanupTestCase()
    {
        // The teammate's client is closed and dropped before m_demo, which owns the service it
        // talks to. The null check covers a setup that failed before the client was made.
        if (m_mate) m_mate->close();
        m_mate.reset();
        m_demo.reset();
    }

    void aTeammatesOrderFromScanToAcceptance()
    {
        // Three demo articles that may be booked freely, as the owner sees them: one to scan by
        // its barcode, one with sizes to find by name, one with sizes and colours for the grid.
        std::optional<Json> scanned, searched, gridded;
        // Prices are needed for the later sums, so the list is read through the owner's session.
        // The else-if chain gives an article one role at most, which makes the three ids distinct.
        // For example, the first article with a barcode becomes scanned even if it has three sizes
        // and two colours; a second one like it becomes searched, and a third gridded.
        for (const Json& article : itemsOf(answerOf(m_demo->api(), QStringLiteral("/order-forms/lookup?limit=100")))) {
            // A missing price or balance reads as 0 and rules the article out. The positive price
            // also lets the rates table further down dereference pricePaise without a check.
            if (text(article, "availabilityPolicy") == "stock_only" || realAt(article, "pricePaise").value_or(0) <= 0
                || realAt(article, "tallyBalance").value_or(0) <= 0)
                continue;
            const int sizeCount = listSize(article, "sizes", true);
            if (!scanned && !text(article, "barcode").isEmpty()) scanned = article;
            else if (!searched && sizeCount >= 2) searched = article;
            else if (!gridded && sizeCount >= 2 && listSize(article, "colors", false) >= 2) gridded = article;
        }
        QVERIFY2(scanned && searched && gridded, "the demo catalogue lacks an article for one of the roads");
        const QStringList ids{text(*scanned, "id"), text(*searched, "id"), text(*gridded, "id")};
        // Taken before anything is booked, as the baseline for the comparison after acceptance.
        // Three entries prove that the service answered for each id.
        const std::map<QString, double> reservedBefore = reservedOf(ids);
        QCOMPARE(int(reservedBefore.size()), 3);

        // The teammate's composer, with the real parts.
        int savedCount = 0;
        // The screen keeps the address of savedCount, so the counter is declared first and
        // outlives every composer opened here. It is shared by all of them and counts on from one
        // to the next.
        auto screen = openComposer(*m_mate, m_mateUser, std::nullopt, &savedCount);
        OrderComposerState& state = screen->state();
        // The order number arrives after the screen is shown. Waiting for it and for the busy flag
        // to clear keeps the first tap from landing during loading.
        QTRY_VERIFY_WITH_TIMEOUT(!state.form().numberCtrl.isEmpty() && !state.busy(), kPatienceMs);
        auto* area = screen->findChild<OrderItemArea*>();
        QVERIFY(area);

        // The customer, from the record picker in customer mode.
        tap(awaitEnabled<QPushButton>(screen.get(), QStringLiteral("composer-customer")));
        RecordPicker* customers = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((customers = openDialog<RecordPicker>(QStringLiteral("record-picker"))), kPatienceMs);
        // The dialog can be open before its records have arrived, and front() on an empty list is
        // undefined, so the list is awaited first. The chosen record is copied, which keeps it
        // usable once the picker has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!customers->state().records().empty(), kPatienceMs);
        const Json customer = customers->state().records().front();
        tap(customers->findChild<QWidget*>(QStringLiteral("record-picker-row-") + idOf(customer)));
        QTRY_VERIFY_WITH_TIMEOUT(state.form().customer && idOf(*state.form().customer) == idOf(customer), kPatienceMs);

        // 1. Scan: the barcode, typed at scanner speed and sent, opens the picker on its article.
        QTest::keyClicks(area->scanEdit(), text(*scanned, "barcode"));
        QTest::keyClick(area->scanEdit(), Qt::Key_Return);
        OrderVariantPickerDialog* picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picker = openDialog<OrderVariantPickerDialog>(QStringLiteral("variant-picker"))),
                                 kPatienceMs);
        // Checked while the picker is still open, so that its texts are read together with the
        // composer's.
        QVERIFY(showsNoRate(screen.get()));
        addEverySizeOnce(picker);
        // Waits for both the new lines and the end of the scan work, because the scan field is
        // checked right after this.
        QTRY_VERIFY_WITH_TIMEOUT(!state.form().lines.empty() && !state.search().scanBusy, kPatienceMs);
        QVERIFY(area->scanEdit()->text().isEmpty());
        for (const OrderLineDraft& line : state.form().lines) {
            QCOMPARE(line.productId, ids[0]);
            QVERIFY(line.rateHidden);
        }
        // The number of lines depends on how many sizes the article has, so it is remembered and
        // not assumed. The next stage is done when the count rises above it.
        const std::size_t afterScan = state.form().lines.size();

        // 2. Name search: the results list the article; its row opens the picker; every size once.
        QTest::keyClicks(area->searchEdit(), text(*searched, "sku"));
        QWidget* row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = visibleChild<QWidget>(area, QStringLiteral("composer-result-") + ids[1])),
                                 kPatienceMs);
        QVERIFY(visibleChild<QLabel>(area, QStringLiteral("composer-results-count"))->text().startsWith("Showing "));
        saveShot(*screen, QStringLiteral("order_composer_results_teammate_1400"));
        QVERIFY(showsNoRate(screen.get()));
        tap(row);
        QTRY_VERIFY_WITH_TIMEOUT((picker = openDialog<OrderVariantPickerDialog>(QStringLiteral("variant-picker"))),
                                 kPatienceMs);
        addEverySizeOnce(picker);
        QTRY_VERIFY_WITH_TIMEOUT(state.form().lines.size() > afterScan && !state.search().scanBusy, kPatienceMs);
        const std::size_t afterSearch = state.form().lines.size();
        // A merge empties the search and its results.
        QTRY_VERIFY(area->searchEdit()->text().isEmpty() && !visibleChild<QWidget>(area, "composer-results"));

        // 3. The matrix: the third article comes in by name as well, then its line card's grid
        // gets two pairs more.
        QTest::keyClicks(area->searchEdit(), text(*gridded, "sku"));
        QTRY_VERIFY_WITH_TIMEOUT((row = visibleChild<QWidget>(area, QStringLiteral("composer-result-") + ids[2])),
                                 kPatienceMs);
        tap(row);
        QTRY_VERIFY_WITH_TIMEOUT((picker = openDialog<OrderVariantPickerDialog>(QStringLiteral("variant-picker"))),
                                 kPatienceMs);
        addEverySizeOnce(picker);
        QTRY_VERIFY_WITH_TIMEOUT(state.form().lines.size() > afterSearch && !state.search().scanBusy, kPatienceMs);
        const std::size_t beforeMatrix = state.form().lines.size();
        // The cards follow the lines with a delay. Once the counts agree, the last card should
        // belong to the last line, which the comparison of line ids confirms before the card is
        // used.
        QTRY_COMPARE(area->cards().size(), beforeMatrix);
        OrderLineCard* card = area->cards().back();
        QCOMPARE(card->lineId(), state.form().lines.back().lineId);
        // The matrix button is looked for only after this tap on the card's summary, and it has to
        // be visible, not merely present.
        tap(card->findChild<QWidget*>(QStringLiteral("lineSummary")));
        QPushButton* matrixButton = nullptr;
        QTRY_VERIFY((matrixButton = visibleChild<QPushButton>(card, QStringLiteral("lineMatrixButton"))));
        matrixButton->click();
        OrderVariantMatrixDialog* matrix = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((matrix = openDialog<OrderVariantMatrixDialog>(QStringLiteral("variant-matrix"))),
                                 kPatienceMs);
        int ticked = 0;
        // Ticks the first two pairs not yet in the order. With colours A and B and sizes S and M,
        // the picker has booked A/S and A/M, so both are skipped and B/S and B/M are ticked. This
        // is why the gridded article needs at least two sizes and two colours: four cells less the
        // two booked leave just enough.
        for (const QString& colour : matrix->state().colors) {
            for (const QString& size : matrix->state().sizes) {
                if (ticked == 2 || matrix->state().countOf(size, colour)) continue;
                auto* tick = matrix->findChild<QCheckBox*>(QStringLiteral("matrix-tick-")
                                                           + OrderVariantMatrixDialogState::cellKey(size, colour));
                QVERIFY(tick);
                tick->click();
                ++ticked;
            }
        }
        // Fails when the grid had fewer than two free pairs, before the line count below could
        // time out for that reason.
        QCOMPARE(ticked, 2);
        saveShot(*matrix, QStringLiteral("order_composer_matrix_teammate"));
        matrix->applyButton()->click();
        // The lines already there stay; the two pairs join them.
        QTRY_COMPARE_WITH_TIMEOUT(state.form().lines.size(), beforeMatrix + 2, kPatienceMs);
        QVERIFY(showsNoRate(screen.get()));

        // What the teammate booked, per article.
        std::map<QString, double> asked;
        // An article has a line per variant, so quantities are added up by product; operator[]
        // starts a new product at 0. Three lines of one piece each give 3. The result is kept
        // until the owner has accepted, to be compared with the rise in reserved stock.
        for (const OrderLineDraft& line : state.form().lines) asked[line.productId] += line.effectiveQuantity();
        QCOMPARE(int(asked.size()), 3);
        const OrderTotals mateSums = state.totals();
        // The teammate's lines carry no rates, so the money total is 0 while the quantity is still
        // counted. The quantity serves as the reference for the owner's side later.
        QCOMPARE(mateSums.totalPaise, 0);
        const QString quantityText = formatQty(mateSums.quantity) + QStringLiteral(" total qty");
        // The lambda is called anew at every try, so the label is looked up each time and a
        // redrawn summary is found. Only the end of its text is compared, which leaves what stands
        // before the quantity free.
        QTRY_VERIFY([&] {
            auto* summary = visibleChild<QLabel>(screen.get(), QStringLiteral("composer-summary"));
            return summary && summary->text().endsWith(quantityText);
        }());
        QVERIFY(!visibleChild<QLabel>(screen.get(), QStringLiteral("composer-total")));
        QTRY_VERIFY(stillForShot(*screen));
        saveShot(*screen, QStringLiteral("order_composer_e2e_teammate_lines_1400"));

        // Save a draft: the composer closes on success.
        QPushButton* saveDraft = awaitEnabled<QPushButton>(screen.get(), QStringLiteral("composer-save-draft"));
        QVERIFY(saveDraft);
        saveDraft->click();
        // The counter moves from 0 to 1 for the draft and from 1 to 2 for the submission, so each
        // wait detects its own save.
        QTRY_COMPARE_WITH_TIMEOUT(savedCount, 1, kPatienceMs);
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QVERIFY(state.form().savedOrder);
        // The id is copied out while the screen still exists. After the reset below, the reference
        // named state no longer refers to a living object and must not be used.
        const QString orderId = text(*state.form().savedOrder, "id");
        QCOMPARE(text(*state.form().savedOrder, "status"), QStringLiteral("Draft"));
        screen.reset();

        // The teammate opens the draft again and submits it for approval.
        Json draft = answerOf(*m_mate, QStringLiteral("/order-forms/") + orderId);
        QVERIFY(!holdsRate(draft));
        screen = openComposer(*m_mate, m_mateUser, draft, &savedCount);
        // The same number of lines as before the save shows that none was lost or merged on the
        // way to the service and back.
        QTRY_VERIFY_WITH_TIMEOUT(screen->state().form().lines.size() == beforeMatrix + 2 && !screen->state().busy(),
                                 kPatienceMs);
        QPushButton* submit = awaitEnabled<QPushButton>(screen.get(), QStringLiteral("composer-submit"));
        QVERIFY(submit);
        QCOMPARE(submit->text(), QStringLiteral("Submit for Owner approval"));
        submit->click();
        QTRY_COMPARE_WITH_TIMEOUT(savedCount, 2, kPatienceMs);
        QVERIFY2(!screen->state().error(), qPrintable(screen->state().error().value_or(QString())));
        screen.reset();
        const Json pendingForMate = answerOf(*m_mate, QStringLiteral("/order-forms/") + orderId);
        QCOMPARE(text(pendingForMate, "status"), QStringLiteral("Pending approval"));
        QVERIFY(!holdsRate(pendingForMate));

        // The owner opens it: the service's sums are the client's own, to the paisa.
        const Json pending = answerOf(m_demo->api(), QStringLiteral("/order-forms/") + orderId);
        QCOMPARE(text(pending, "status"), QStringLiteral("Pending approval"));
        // The same order in the owner's session. The composer computes its totals from the lines
        // it loaded, and these are then set against the sums in the service's answer.
        screen = openComposer(m_demo->api(), m_ownerUser, pending, &savedCount);
        OrderComposerState& owner = screen->state();
        QTRY_VERIFY_WITH_TIMEOUT(owner.form().lines.size() == pending["lines"].size() && !owner.busy(), kPatienceMs);
        const OrderTotals sums = owner.totals();
        QVERIFY(!sums.refusal);
        QVERIFY(sums.totalPaise > 0);
        // The fallback of -1 makes a missing field fail the comparison, where a default of 0 could
        // pass for a real sum. The 64-bit type keeps the paisa amounts whole and matches the
        // client's figures.
        QCOMPARE(pending.value("subtotalPaise", std::int64_t(-1)), sums.grossPaise);
        QCOMPARE(pending.value("taxPaise", std::int64_t(-1)), sums.taxPaise);
        QCOMPARE(pending.value("totalPaise", std::int64_t(-1)), sums.totalPaise);
        QCOMPARE(pending.value("totalPieces", -1.0), mateSums.quantity);
        QCOMPARE(sums.quantity, mateSums.quantity);
        QCOMPARE(sums.boxes, mateSums.boxes);
        // Each line at its catalogue rate.
        std::map<QString, qint64> rates{{ids[0], qint64(*realAt(*scanned, "pricePaise"))},
                                        {ids[1], qint64(*realAt(*searched, "pricePaise"))},
                                        {ids[2], qint64(*realAt(*gridded, "pricePaise"))}};
        for (const OrderLineDraft& line : owner.form().lines) QCOMPARE(line.ratePaise, rates[line.productId]);
        QTRY_VERIFY([&] {
            auto* total = visibleChild<QLabel>(screen.get(), QStringLiteral("composer-total"));
            return total && total->text() == QStringLiteral("Total: ") + money(sums.totalPaise);
        }());
        QTRY_VERIFY(stillForShot(*screen));
        saveShot(*screen, QStringLiteral("order_composer_e2e_owner_pending_1400"));

        // The owner accepts: the stock reserved rises by the order's quantities.
        QPushButton* accept = awaitEnabled<QPushButton>(screen.get(), QStringLiteral("composer-accept"));
        QVERIFY(accept);
        accept->click();
        // This wait reads the status from the composer's own saved order, not the save counter,
        // and also requires the work to have ended before the error is checked.
        QTRY_VERIFY_WITH_TIMEOUT(owner.form().savedOrder && text(*owner.form().savedOrder, "status") == QStringLiteral("Accepted")
                                     && !owner.busy(),
                                 kPatienceMs);
        QVERIFY2(!owner.error(), qPrintable(owner.error().value_or(QString())));
        screen.reset();
        const std::map<QString, double> reservedAfter = reservedOf(ids);
        // The rise must equal what was booked: with 4 reserved before, 6 asked and 10 after, the
        // difference is 0. The small tolerance allows for rounding in doubles, and the failure
        // message names the article.
        for (const QString& id : ids)
            QVERIFY2(qAbs(reservedAfter.at(id) - reservedBefore.at(id) - asked.at(id)) < 1e-6, qPrintable(id));

        // The teammate sees the accepted order read-only and still without a rate.
        const Json accepted = answerOf(*m_mate, QStringLiteral("/order-forms/") + orderId);
        QCOMPARE(text(accepted, "status"), QStringLiteral("Accepted"));
        QVERIFY(!holdsRate(accepted));
        screen = openComposer(*m_mate, m_mateUser, accepted, &savedCount);
        QTRY_VERIFY_WITH_TIMEOUT(screen->state().form().lines.size() == accepted["lines"].size() && !screen->state().busy(),
                                 kPatienceMs);
        // The item area still exists in a read-only order, so the check is on the visibility of
        // its scan field and not on its absence.
        QVERIFY(!screen->findChild<OrderItemArea*>()->scanEdit()->isVisible());
        QVERIFY(showsNoRate(screen.get()));
        QTRY_VERIFY(stillForShot(*screen));
        saveShot(*screen, QStringLiteral("order_composer_e2e_teammate_accepted_1400"));
        // A narrower window may lay out its texts differently, so the search for rates is repeated
        // at this width once the screen is still.
        screen->resize(800, 1000);
        QTRY_VERIFY(stillForShot(*screen));
        QVERIFY(showsNoRate(screen.get()));
        saveShot(*screen, QStringLiteral("order_composer_e2e_teammate_accepted_800"));
    }

private:
    // In the picker: every size of the chosen colour once, then "Add to order".
    void addEverySizeOnce(OrderVariantPickerDialog* picker)
    {
        // Looked up without waiting, so the caller must already have seen the picker open. A
        // missing button fails the test but returns from this helper only.
        QPushButton* allOne = visibleChild<QPushButton>(picker, QStringLiteral("quick-all-one"));
        QVERIFY2(allOne, "the picker offers no quick grid");
        allOne->click();
        QPushButton* add = visibleChild<QPushButton>(picker, QStringLiteral("picker-add"));
        QVERIFY(add);
        // The add button is waited for because click() does nothing on a disabled button, and the
        // order would then gain no lines.
        QTRY_VERIFY(add->isEnabled());
        add->click();
    }

    // Starts a new order when existing is empty and otherwise opens the given one. The api and the
    // counter are held by address, so both must outlive the returned screen. The caller owns the
    // screen and closes it by resetting the pointer.
    std::unique_ptr<OrderComposer> openComposer(SalesApi& api, const Json& me, std::optional<Json> existing,
                                                int* saved)
    {
        OrderComposerSetup setup;
        setup.api = &api;
        setup.me = me;
        setup.existing = std::move(existing);
        setup.onSaved = [saved] { ++*saved; };
        auto screen = std::make_unique<OrderComposer>(std::move(setup));
        screen->resize(1400, 1000);
        // The lookups in this test accept visible widgets only, so the screen has to be really
        // shown, at the width that the names of the shots give.
        screen->show();
        return screen;
    }

    // The reserved figure of each article, as the owner reads it.
    std::map<QString, double> reservedOf(const QStringList& ids)
    {
        Json list = Json::array();
        for (const QString& id : ids) list.push_back(id.toStdString());
        std::map<QString, double> reserved;
        // The map is keyed by what the service returned. A missing figure reads as 0, while an id
        // the service leaves out gets no entry, which the caller sees from the map's size.
        for (const Json& item : itemsOf(answerOf(m_demo->api(), QStringLiteral("/order-forms/articles"),
                                                 QStringLiteral("POST"), Json{{"ids", list}})))
            reserved[idOf(item)] = realAt(item, "reservedQty").value_or(0);
        return reserved;
    }

    // Declared first and therefore destroyed last, so the temporary data folder outlives the
    // service and both sessions.
    TemporaryDataRoot m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<SalesApi> m_mate;
    Json m_ownerUser;
    Json m_mateUser;
};

// Makes the QApplication the widgets need and runs the private slots. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestOrderComposerEndToEnd)
#include "test_order_composer_screen_stand_in.moc"
