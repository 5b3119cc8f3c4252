// An order made from the keyboard alone, as a clerk would: the demo start in the program's window,
// the composer opened from the command palette, a customer chosen, two articles added by search,
// a quantity changed and the draft saved, with key presses only and not many of them.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "kit/kit_focus_ring.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_composer_state.h"
#include "orders/forms/order_form_entry.h"
#include "orders/record_picker/order_record_picker.h"
#include "orders/variant_picker/order_variant_picker_dialog.h"
#include "orders/variant_picker/order_variant_picker_widgets.h"
#include "orders/record_values.h"
#include "shell/command_palette.h"
#include "shell/entry_page.h"
#include "shell/guided_tour.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/blocking_http.h"
#include "support/started_service.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr int kPatienceMs = 60000;
// A mouse user needs about a dozen clicks for this order.
constexpr int kMostPresses = 40;

// The one of its kind shown in the window: closed ones wait a turn for their deletion.
template <typename T>
T* shown(const QWidget& window)
{
    for (T* found : window.findChildren<T*>())
        if (found->isVisible()) return found;
    return nullptr;
}

QString describe(const QWidget* widget)
{
    if (!widget) return QStringLiteral("nothing");
    QString text = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        text += QStringLiteral(" [") + edit->placeholderText() + QStringLiteral("] =") + edit->text();
    return text;
}

}  // namespace

class TestKeyboardOrder : public QObject
{
    Q_OBJECT

    int m_presses = 0;
    QPointer<QWidget> m_window;

    // A closed dialog hands the activation back to the program's window: the offscreen platform
    // has no window manager to do it.
    void reactivate()
    {
        if (QApplication::activeWindow() || !m_window) return;
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow());
    }

    // Presses on whatever has the keyboard, as a person's keys reach it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        reactivate();
        // With no control focused the keys go to the window itself, as its shortcuts expect.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.data();
        QVERIFY2(focused, "nothing has the keyboard");
        QTest::keyClick(focused, key, modifiers);
        ++m_presses;
        // A person's next key comes after the screen has drawn what this one did.
        QCoreApplication::processEvents();
        qInfo().noquote() << m_presses << QKeySequence(key | modifiers).toString() << "->" << describe(QApplication::focusWidget());
    }
    // The control the keys go to next; the window is given back its activation first.
    [[nodiscard]] QString focusName()
    {
        reactivate();
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    // Tab after Tab until the control of that name has the keyboard; false after a round without it.
    bool tabTo(const QString& name)
    {
        for (int step = 0; step < 30; ++step) {
            if (focusName() == name) return true;
            press(Qt::Key_Tab);
        }
        return focusName() == name;
    }

    void type(const QString& text)
    {
        reactivate();
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused, "nothing has the keyboard");
        QTest::keyClicks(focused, text);
        m_presses += int(text.size());
        QCoreApplication::processEvents();
        qInfo().noquote() << m_presses << text << "->" << describe(QApplication::focusWidget());
    }

    // The program's window with the demo started in it, past the tour (Esc skips it).
    void openDemo(QMainWindow& window, EntryPage*& entry)
    {
        m_window = &window;
        m_presses = 0;
        window.resize(1400, 900);
        entry = new EntryPage(true, &window);
        window.setCentralWidget(entry);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(entry->workspace() && entry->workspace()->isVisible() && !entry->starting()
                                     && !entry->signingIn(), kPatienceMs);
        auto* tour = window.findChild<GuidedTour*>();
        QVERIFY(tour);
        QTRY_VERIFY_WITH_TIMEOUT(tour->isVisible(), kPatienceMs);
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!tour->isVisible(), kPatienceMs);
        // The keys leave the closed tour for the page instead of staying on a hidden button.
        reactivate();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->isVisible()
                                     && !tour->isAncestorOf(QApplication::focusWidget()),
                                 kPatienceMs);
    }

    // The composer from the palette: Ctrl+K, a few letters of "Create order form", Enter; null when
    // a step failed.
    OrderComposerHost* openComposer(QMainWindow& window)
    {
        press(Qt::Key_K, Qt::ControlModifier);
        auto* palette = shown<CommandPalette>(window);
        if (!palette) return nullptr;
        type(QStringLiteral("crea"));
        const CommandEntry* chosen = palette->state().highlightedEntry();
        if (!chosen || chosen->title != QLatin1String("Create order form")) return nullptr;
        press(Qt::Key_Return);
        OrderComposerHost* host = nullptr;
        if (!QTest::qWaitFor([&] { return (host = shown<OrderComposerHost>(window)) != nullptr; }, kPatienceMs))
            return nullptr;
        const OrderComposerState& state = host->composer()->state();
        return QTest::qWaitFor([&] { return !state.form().numberCtrl.isEmpty() && !state.busy(); }, kPatienceMs) ? host : nullptr;
    }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
    }

    void anOrderFromTheKeyboardAlone()
    {
        TemporaryDataRoot home;
        forgetProjectRoot();
        const auto stop = qScopeGuard([&home] { stopStartedService(home.path()); });
        QMainWindow window;
        EntryPage* entry = nullptr;
        openDemo(window, entry);
        if (QTest::currentTestFailed()) return;
        const QPointer<OrderComposerHost> host = openComposer(window);
        QVERIFY(host);
        OrderComposer* composer = host->composer();
        const QString number = composer->state().form().numberCtrl;
        // A new form starts on its customer.
        QTRY_COMPARE(focusName(), QStringLiteral("composer-customer"));

        // A customer by a few letters of the name.
        press(Qt::Key_Return);
        RecordPicker* chooser = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chooser = qobject_cast<RecordPicker*>(QApplication::activeWindow())), kPatienceMs);
        QCOMPARE(QApplication::focusWidget(), chooser->searchEdit());
        type(QStringLiteral("ana"));
        // Its rows show once the event loop turns, as they would before any key a person presses.
        QTRY_VERIFY_WITH_TIMEOUT(!chooser->state().searchPending() && !chooser->state().loading()
                                     && chooser->rowKeys()->row(0) && chooser->rowKeys()->row(0)->isVisible(), kPatienceMs);
        const Json customer = chooser->state().records().front();
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(composer->state().form().customer, kPatienceMs);
        QCOMPARE(textAt(*composer->state().form().customer, "id"), textAt(customer, "id"));

        // Two articles by their codes: Enter takes the one match, Enter in the picker one of its first size.
        for (const QString& code : {QStringLiteral("1007"), QStringLiteral("2379")}) {
            QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("composer-search"), kPatienceMs);
            const std::size_t before = composer->state().form().lines.size();
            type(code);
            press(Qt::Key_Return);
            OrderVariantPickerDialog* picker = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((picker = qobject_cast<OrderVariantPickerDialog*>(QApplication::activeWindow())), kPatienceMs);
            QVERIFY(qobject_cast<QuickSizeTile*>(QApplication::focusWidget()));
            if (before == 0) {
                QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*picker), kPatienceMs);
                saveShot(*picker, QStringLiteral("keyboard-order-picker"));
            }
            press(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(composer->state().form().lines.size(), before + 1, kPatienceMs);
        }
        QCOMPARE(composer->state().form().lines.size(), std::size_t(2));
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("composer-search"), kPatienceMs);

        // One more box on the first line, then on to "Save draft".
        QVERIFY(tabTo(QStringLiteral("lineStepperPlus")));
        const int boxes = composer->state().form().lines.front().boxes;
        press(Qt::Key_Return);
        QTRY_COMPARE(composer->state().form().lines.front().boxes, boxes + 1);
        // The stock of the changed line is checked meanwhile: the buttons wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(!composer->state().busy(), kPatienceMs);
        QVERIFY(tabTo(QStringLiteral("composer-save-draft")));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window), kPatienceMs);
        saveShot(window, QStringLiteral("keyboard-order-composer"));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(host.isNull() || !host->isVisible(), kPatienceMs);

        // The service holds the draft as it was made.
        const auto listed = settle(entry->api().call(QStringLiteral("/order-forms?q=") + number + QStringLiteral("&page=0")), kPatienceMs);
        QVERIFY(listed.ok());
        Json saved;
        for (const Json& order : (*listed.value)["items"])
            if (textAt(order, "number") == number) saved = order;
        QVERIFY2(saved.is_object(), qPrintable(number + QStringLiteral(" was not saved")));
        const auto full = settle(entry->api().call(QStringLiteral("/order-forms/") + textAt(saved, "id")), kPatienceMs);
        QVERIFY(full.ok());
        const Json& order = full.value->contains("item") ? (*full.value)["item"] : *full.value;
        QCOMPARE(textAt(order, "status"), QStringLiteral("Draft"));
        QCOMPARE(textAt(order, "leadId"), textAt(customer, "id"));
        QCOMPARE(order["lines"].size(), std::size_t(2));
        QCOMPARE(order["lines"][0].value("boxes", 0), boxes + 1);
        QCOMPARE(order["lines"][1].value("boxes", 0), 1);
        qInfo("%d key presses", m_presses);
        QVERIFY2(m_presses <= kMostPresses, qPrintable(QStringLiteral("%1 key presses").arg(m_presses)));
    }
    // The Agent and Transport list buttons are reached right after their own fields.
    void theListButtonsFollowTheirFields()
    {
        TemporaryDataRoot home;
        forgetProjectRoot();
        const auto stop = qScopeGuard([&home] { stopStartedService(home.path()); });
        QMainWindow window;
        EntryPage* entry = nullptr;
        openDemo(window, entry);
        if (QTest::currentTestFailed()) return;
        const QPointer<OrderComposerHost> host = openComposer(window);
        QVERIFY(host);
        auto* agent = host->findChild<InputField*>(QStringLiteral("composer-agent"));
        auto* transport = host->findChild<InputField*>(QStringLiteral("composer-transport"));
        QVERIFY(agent && transport);
        agent->editor()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), agent->editor());
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("composer-agent-list"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), transport->editor());
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("composer-transport-list"));
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), transport->editor());
    }

    // Over the composer Ctrl+K still opens the palette, and Esc or Alt+Left go back.
    void thePaletteAndBackOverTheComposer()
    {
        TemporaryDataRoot home;
        forgetProjectRoot();
        const auto stop = qScopeGuard([&home] { stopStartedService(home.path()); });
        QMainWindow window;
        EntryPage* entry = nullptr;
        openDemo(window, entry);
        if (QTest::currentTestFailed()) return;
        QPointer<OrderComposerHost> host = openComposer(window);
        QVERIFY(host);
        QTRY_VERIFY(host->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_K, Qt::ControlModifier);
        auto* palette = shown<CommandPalette>(window);
        QVERIFY(palette);
        QCOMPARE(focusName(), QStringLiteral("palette-query"));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window), kPatienceMs);
        saveShot(window, QStringLiteral("keyboard-palette-over-composer"));
        press(Qt::Key_Escape);
        QVERIFY(!palette->isVisible());
        QTRY_VERIFY(host->isAncestorOf(QApplication::focusWidget()));

        // A new form without edits goes back at once.
        press(Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(host.isNull() || !host->isVisible(), kPatienceMs);
        host = openComposer(window);
        QVERIFY(host);
        QTRY_VERIFY(host->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(host.isNull() || !host->isVisible(), kPatienceMs);
    }
};

QTEST_MAIN(TestKeyboardOrder)
#include "test_keyboard_order.moc"
