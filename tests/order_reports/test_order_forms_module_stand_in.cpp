// The orders module on screen against the stand-in's demo workspace: the owner accepts and
// rejects teammates' orders from the queue, queues one for Tally twice, deletes one by typing its
// number and saves the slip defaults; a teammate sees only their own orders and no forbidden
// button; a save on the pushed composer refreshes the shell. Pictures at 1400, 900 and 700.
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "kit/kit_forms.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "kit/theme.h"
#include "order_reports/module/order_forms_module.h"
#include "order_reports/module/order_forms_module_state.h"
#include "order_reports/order_reports_sections.h"
#include "order_reports/settings/order_settings_pane.h"
#include "order_reports/settings/order_settings_pane_state.h"
#include "orders/safe_text_prompt.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/test_kit_support.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The longest one wait may take, not a delay: a check that polls goes on as soon as its condition
// holds, so only a failing run ever uses the full minute.
constexpr int kPatienceMs = 60000;
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// Finds the first child of type T with this object name that is not hidden. Button names repeat on
// every card, so orderId picks the card: "queue-accept" with "ord-0007" skips the accept buttons
// of the other orders. Returns null when nothing matches, so a caller that uses the result
// directly must first have waited for the card.
template <typename T>
T* visibleNamed(QWidget* root, const QString& name, const QString& orderId = {})
{
    for (T* found : root->findChildren<T*>(name)) {
        // Asks about visibility relative to the window, so a widget on a hidden page is skipped
        // even though it still exists.
        if (!found->isVisibleTo(root->window())) continue;
        if (orderId.isEmpty()) return found;
        // Starts at the widget itself and climbs, so the id may sit on the button or on any
        // parent. A widget without the property reads as empty text, which cannot equal the id
        // asked for.
        for (QWidget* up = found; up; up = up->parentWidget())
            if (up->property("orderId").toString() == orderId) return found;
    }
    return nullptr;
}

// Waits until the window has settled enough for a picture. QVERIFY returns only from this helper,
// so after a timeout the test is marked failed but the caller still runs on.
void still(QWidget& window)
{
    QVERIFY(spinUntil([&] { return stillForShot(window); }, kPatienceMs));
}

// Counts only what the user could see. A result of 0 therefore means absent or hidden, which is
// what the checks for withheld buttons rely on.
int visibleCount(QWidget* root, const QString& name)
{
    int count = 0;
    for (QWidget* found : root->findChildren<QWidget*>(name))
        if (found->isVisibleTo(root->window())) ++count;
    return count;
}

// A toast may be on show or still queued behind another one, so both places are searched. Without
// a queue the answer is false, which lets callers poll this until the toast arrives.
bool noticed(QWidget* screen, const QString& text)
{
    ToastQueue* queue = ToastQueue::of(screen);
    return queue && (queue->current() == text || queue->waiting().contains(text));
}

// Confirms the open prompt with `text`.
bool answerPrompt(QWidget* window, const QString& text)
{
    // Filled inside the wait below: the dialog may open some time after the click that asked for
    // it, and the lambda leaves the pointer set once it is found and visible.
    SafeTextPromptDialog* dialog = nullptr;
    if (!spinUntil([&] { return (dialog = window->findChild<SafeTextPromptDialog*>()) && dialog->isVisible(); }, kPatienceMs))
        return false;
    // The prompt has either a one-line or a many-line editor; a null lineEdit() means the text
    // belongs in the other one.
    if (QLineEdit* line = dialog->field()->lineEdit()) line->setText(text);
    else dialog->field()->textEdit()->setPlainText(text);
    // Qt ignores click() on a disabled button, so a refused text is reported here at once and not
    // as a later timeout on the result.
    if (!dialog->confirmButton()->isEnabled()) return false;
    dialog->confirmButton()->click();
    return true;
}

} // namespace

// Runs the real module in a real window against one demo workspace that all tests share and
// change. Qt Test runs the slots in the order they are declared, and that order matters: the
// pictures and the queue test both expect three waiting orders, and the queue test leaves one.
// Each test opens its own Screen with a new snapshot, acts through widgets or the module's state,
// then reads the result back from the service.
class TestOrderFormsModuleStandIn : public QObject
{
    Q_OBJECT

private:
    // Declared before the demo so that it is destroyed after it; cleanupTestCase keeps the same
    // order.
    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<SignedInDemo> m_demo;

    // One user's view: the workspace and a window holding the module, which works on a context
    // taken from that workspace. The workspace must therefore outlive the window.
    struct Screen
    {
        std::unique_ptr<WorkspaceState> workspace;
        std::unique_ptr<QWidget> window;
        // Not owned here: the window's layout makes it a child of the window, so it dies with it.
        OrderFormsModule* module = nullptr;
        ~Screen()
        {
            // The window goes first, and the module with it, while the workspace still exists;
            // only then is the workspace ended. Left to the members alone, end() would not be
            // called.
            window.reset();
            if (workspace) workspace->end();
        }
    };

    // Fetches a new bootstrap for every screen, so counts include what earlier tests changed.
    // Returns null when the bootstrap fails, the window is never exposed or the first load does
    // not end, so each caller verifies the result before using it.
    std::unique_ptr<Screen> open(SalesApi& api, int width, const QString& section = QStringLiteral("composer"))
    {
        auto screen = std::make_unique<Screen>();
        const auto data = settle(api.bootstrap(true), kPatienceMs);
        if (!data.ok()) return nullptr;
        screen->workspace = std::make_unique<WorkspaceState>(api, *data.value, WorkspaceState::Hooks{});
        // The section is set before the module is built, so the module finds it in its context
        // from the start.
        screen->workspace->go(kOrderFormsSection, section);
        screen->window = std::make_unique<QWidget>();
        screen->window->resize(width, 900);
        auto* column = new QVBoxLayout(screen->window.get());
        column->setContentsMargins(Space::xxl, 0, Space::xxl, 0);
        screen->module = new OrderFormsModule(sectionContextFor(*screen->workspace, kOrderFormsSection));
        column->addWidget(screen->module);
        screen->window->show();
        if (!QTest::qWaitForWindowExposed(screen->window.get())) return nullptr;
        if (!spinUntil([&] { return !screen->module->state().loading(); }, kPatienceMs)) return nullptr;
        return screen;
    }

    // Reads the order from the service with the owner's client, past the screen, so a check sees
    // what was stored and not what the list shows. A failed read gives a null Json with no fields.
    Json orderOf(const char* id)
    {
        const auto answer = settle(m_demo->api().call(QStringLiteral("/order-forms/") + QLatin1String(id)), kPatienceMs);
        return answer.ok() ? *answer.value : Json();
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // With motion reduced, pictures and visible counts do not depend on how far an animation
        // has run.
        MotionSettings::instance().setReducedMotion(true);
        // A day between polls means none falls within the run, so a changed count or revision
        // comes from the action under test.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        m_root = std::make_unique<TemporaryDataRoot>();
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }
    void cleanupTestCase()
    {
        // The demo is closed while its data folder still exists.
        m_demo.reset();
        m_root.reset();
    }

    // Before anything changes the demo book: every screen as each user sees it.
    void shots()
    {
        SalesApi* mate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        // The widths lie on both sides of the 820 limit below which the composer becomes a page of
        // its own.
        for (const int width : {1400, 900, 700}) {
            auto owner = open(m_demo->api(), width);
            QVERIFY(owner);
            QTRY_VERIFY_WITH_TIMEOUT(visibleCount(owner->module, QStringLiteral("order-card")) > 0, kPatienceMs);
            still(*owner->window);
            saveShot(*owner->window, QStringLiteral("order_module_list_owner_%1").arg(width));
            owner->module->state().switchSection(QStringLiteral("approvals"));
            // The untouched demo book has exactly three orders waiting, so this fails if a test
            // that decides orders is moved ahead of this one.
            QTRY_VERIFY_WITH_TIMEOUT(visibleCount(owner->module, QStringLiteral("queue-card")) == 3, kPatienceMs);
            still(*owner->window);
            saveShot(*owner->window, QStringLiteral("order_module_approvals_owner_%1").arg(width));
            owner->module->state().switchSection(QStringLiteral("settings"));
            QTRY_VERIFY_WITH_TIMEOUT(visibleNamed<QPushButton>(owner->module, QStringLiteral("order-settings-save")), kPatienceMs);
            still(*owner->window);
            saveShot(*owner->window, QStringLiteral("order_module_settings_%1").arg(width));
            owner->module->state().switchSection(QStringLiteral("composer"));
            QTRY_VERIFY_WITH_TIMEOUT(!owner->module->state().loading(), kPatienceMs);
            owner->module->state().setSearchText(QStringLiteral("no such order"));
            // Typing does not load at once, so the wait covers the pending search, the load and
            // the empty result together; the old list could otherwise end up in the picture.
            QTRY_VERIFY_WITH_TIMEOUT(!owner->module->state().searchPending() && !owner->module->state().loading()
                                         && owner->module->state().orders().empty(),
                                     kPatienceMs);
            still(*owner->window);
            saveShot(*owner->window, QStringLiteral("order_module_empty_%1").arg(width));
            // List filters are stored with the client, and the next width opens with the same
            // client. Without this it would start on the empty search and the wait for a card
            // would time out.
            settle(owner->module->state().clearListFilters(), kPatienceMs);

            auto teammate = open(*mate, width, QStringLiteral("approvals"));
            QVERIFY(teammate);
            QTRY_VERIFY_WITH_TIMEOUT(visibleCount(teammate->module, QStringLiteral("queue-card")) > 0, kPatienceMs);
            still(*teammate->window);
            saveShot(*teammate->window, QStringLiteral("order_module_approvals_teammate_%1").arg(width));
            teammate->module->state().switchSection(QStringLiteral("composer"));
            QTRY_VERIFY_WITH_TIMEOUT(visibleCount(teammate->module, QStringLiteral("order-card")) > 0, kPatienceMs);
            still(*teammate->window);
            saveShot(*teammate->window, QStringLiteral("order_module_list_teammate_%1").arg(width));
        }
    }

    // A teammate sees their own orders, and none of the buttons their rights withhold.
    void teammateSeesOnlyOwnOrders()
    {
        SalesApi* mate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        // Asks for a section this user may not open; the module must fall back to the composer.
        auto screen = open(*mate, 1400, QStringLiteral("settings"));
        QVERIFY(screen);
        OrderFormsModule* module = screen->module;
        QCOMPARE(module->state().activeSection(), QStringLiteral("composer"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleCount(module, QStringLiteral("order-card")) > 0, kPatienceMs);
        // The wait above guarantees at least one card, so this loop does not pass merely because
        // the list is empty.
        for (const Json& order : module->state().orders()) QCOMPARE(textAt(order, "salesmanName"), QStringLiteral("Farhan Qureshi"));
        // The settings chip is in the list too: the way into that section is withheld along with
        // the action buttons.
        for (const char* name : {"order-delete", "order-status-menu", "order-sync-tally", "order-accept", "order-chip-settings"})
            QVERIFY2(visibleCount(module, QLatin1String(name)) == 0, name);
        module->state().switchSection(QStringLiteral("approvals"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleCount(module, QStringLiteral("queue-card")) > 0, kPatienceMs);
        QCOMPARE(visibleCount(module, QStringLiteral("queue-accept")), 0);
        QVERIFY(visibleNamed<QPushButton>(module, QStringLiteral("queue-edit")));
        // Shown as "Edit & Resubmit": a doubled ampersand is not a shortcut mark.
        QCOMPARE(visibleNamed<QPushButton>(module, QStringLiteral("queue-edit"))->text(), QStringLiteral("Edit && Resubmit"));
    }

    void ownerDecidesFromTheQueue()
    {
        auto screen = open(m_demo->api(), 1400, QStringLiteral("approvals"));
        QVERIFY(screen);
        OrderFormsModule* module = screen->module;
        // Besides checking the count, this wait makes sure the buttons exist before the lines
        // below use them unchecked.
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(module, QStringLiteral("queue-card")), 3, kPatienceMs);
        QCOMPARE(visibleNamed<QPushButton>(module, QStringLiteral("order-chip-approvals"))->text(), QStringLiteral("Approvals (3)"));
        // The shell's own count must agree with the chip, before and after each decision.
        QCOMPARE(screen->workspace->pendingOrderApprovals(), 3);

        visibleNamed<QPushButton>(module, QStringLiteral("queue-accept"), QStringLiteral("ord-0007"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(noticed(module, QStringLiteral("SO-0107 Accepted!")), kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(module, QStringLiteral("queue-card")), 2, kPatienceMs);
        QCOMPARE(textAt(orderOf("ord-0007"), "status"), QStringLiteral("Accepted"));
        QCOMPARE(screen->workspace->pendingOrderApprovals(), 2);

        visibleNamed<QPushButton>(module, QStringLiteral("queue-reject"), QStringLiteral("ord-0008"))->click();
        // Rejecting asks for a reason first; the text typed here must come back from the service
        // as rejectionReason.
        QVERIFY(answerPrompt(screen->window.get(), QStringLiteral("Rate needs review")));
        QTRY_VERIFY_WITH_TIMEOUT(noticed(module, QStringLiteral("SO-0108 Rejected.")), kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(module, QStringLiteral("queue-card")), 1, kPatienceMs);
        QCOMPARE(textAt(orderOf("ord-0008"), "rejectionReason"), QStringLiteral("Rate needs review"));
        QCOMPARE(visibleNamed<QPushButton>(module, QStringLiteral("order-chip-approvals"))->text(), QStringLiteral("Approvals (1)"));

        // Refused for a stock-only line asking more than is free: the order opens in the composer.
        visibleNamed<QPushButton>(module, QStringLiteral("queue-accept"), QStringLiteral("ord-0006"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(module->composerShownInline(), kPatienceMs);
        QCOMPARE(textAt(orderOf("ord-0006"), "status"), QStringLiteral("Pending approval"));
    }

    // Queued twice, staged once; then deleted by typing its number; a status moved on the way.
    void ownerActsOnTheList()
    {
        auto screen = open(m_demo->api(), 1400);
        QVERIFY(screen);
        OrderFormsModule* module = screen->module;
        // The version before any press; the two presses together may raise it by one only.
        const int before = int(orderOf("ord-0001").value("version", 0));
        for (int press = 0; press < 2; ++press) {
            QToolButton* sync = nullptr;
            // The button is looked up again for each press, since the list may have rebuilt its
            // rows after the first. It must also be enabled, or the click would do nothing.
            QTRY_VERIFY_WITH_TIMEOUT((sync = visibleNamed<QToolButton>(module, QStringLiteral("order-sync-tally"),
                                                                        QStringLiteral("ord-0001"))) && sync->isEnabled(),
                                     kPatienceMs);
            sync->click();
            // Every action button waits while one runs.
            QVERIFY(module->state().busy());
            QTRY_VERIFY_WITH_TIMEOUT(!module->state().busy(), kPatienceMs);
        }
        const Json staged = orderOf("ord-0001");
        QCOMPARE(textAt(valueAt(staged, "tallyVoucherSync"), "status"), QStringLiteral("staged"));
        // The second press stages nothing new: from version 4 the order ends at 5, not 6.
        QCOMPARE(int(staged.value("version", 0)), before + 1);
        QTRY_VERIFY_WITH_TIMEOUT(noticed(module, QStringLiteral("SO-0101 queued for Tally Sales Order sync.")), kPatienceMs);

        // Read afresh so that the status change carries the order's current version.
        const Json listed = orderOf("ord-0004");
        settle(module->state().changeStatus(listed, QStringLiteral("Partially dispatched")), kPatienceMs);
        QCOMPARE(textAt(orderOf("ord-0004"), "status"), QStringLiteral("Partially dispatched"));

        QToolButton* remove = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((remove = visibleNamed<QToolButton>(module, QStringLiteral("order-delete"),
                                                                      QStringLiteral("ord-0009"))) && remove->isEnabled(),
                                 kPatienceMs);
        remove->click();
        // Typed in small letters on purpose: the match with SO-0109 ignores case.
        QVERIFY(answerPrompt(screen->window.get(), QStringLiteral("so-0109")));
        QTRY_VERIFY_WITH_TIMEOUT(noticed(module, QStringLiteral("Deleted SO-0109.")), kPatienceMs);
        QCOMPARE(settle(m_demo->api().call(QStringLiteral("/order-forms/ord-0009")), kPatienceMs).status(), 404);
    }

    void settingsSavedAndReadAgain()
    {
        auto screen = open(m_demo->api(), 1400, QStringLiteral("settings"));
        QVERIFY(screen);
        OrderFormsModule* module = screen->module;
        OrderSettingsPane* pane = nullptr;
        // Waits for the stored defaults to arrive before typing, since Save is held back until a
        // load has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT((pane = module->findChild<OrderSettingsPane*>()) && pane->state().loaded(), kPatienceMs);
        auto* prefix = pane->findChild<InputField*>(QStringLiteral("order-settings-prefix"));
        auto* footer = pane->findChild<InputField*>(QStringLiteral("order-settings-footer"));
        // The spaces around the prefix must be gone when it is read back below.
        prefix->setText(QStringLiteral(" KTH "));
        footer->setText(QStringLiteral("Subject to Surat Jurisdiction"));
        pane->findChild<QPushButton*>(QStringLiteral("order-settings-save"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(noticed(module, QStringLiteral("Order form defaults saved.")), kPatienceMs);

        module->state().switchSection(QStringLiteral("composer"));
        // The old pane must be gone first. Otherwise the next search could find it with the typed
        // text still in its fields, and nothing would show that the defaults were stored.
        QTRY_VERIFY_WITH_TIMEOUT(!module->findChild<OrderSettingsPane*>(), kPatienceMs);
        module->state().switchSection(QStringLiteral("settings"));
        QTRY_VERIFY_WITH_TIMEOUT((pane = module->findChild<OrderSettingsPane*>()) && pane->state().loaded(), kPatienceMs);
        // The fields are found again because the earlier pointers belonged to the deleted pane.
        QCOMPARE(pane->findChild<InputField*>(QStringLiteral("order-settings-prefix"))->text(), QStringLiteral("KTH"));
        QCOMPARE(pane->findChild<InputField*>(QStringLiteral("order-settings-footer"))->text(),
                 QStringLiteral("Subject to Surat Jurisdiction"));
    }

    // Below 820 the composer is a page of its own; its save refreshes the shell as well.
    void pushedComposerSaveRefreshesTheShell()
    {
        auto screen = open(m_demo->api(), 700);
        QVERIFY(screen);
        // A copy taken before the save. With polling out of the way, a different revision later
        // shows that the save itself refreshed the workspace.
        const Json revision = screen->workspace->data().value("revision", Json());
        screen->module->openComposer(QStringLiteral("ord-0010"));
        QPushButton* save = nullptr;
        // Searched from the window and not from the module, since a pushed composer is not shown
        // inside the module's own column.
        QTRY_VERIFY_WITH_TIMEOUT((save = visibleNamed<QPushButton>(screen->window.get(), QStringLiteral("composer-save-draft")))
                                     && save->isEnabled(),
                                 kPatienceMs);
        QVERIFY(!screen->module->composerShownInline());
        save->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->workspace->data().value("revision", Json()) != revision, kPatienceMs);
    }
};

QTEST_MAIN(TestOrderFormsModuleStandIn)
#include "test_order_forms_module_stand_in.moc"
