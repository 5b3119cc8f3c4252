/*
 * Opens the order composer over a window and reports how it ended. The entry coroutine first
 * settles which order the articles go to, asking through dialogs and fetching the chosen order,
 * then builds the composer inside a host widget and waits for the host's promise. The composer's
 * callbacks end in the host's finish(), and the host's destructor covers the case where it goes
 * away first, so the promise gets one result. The calling screen and the API client can vanish
 * during any wait, so both are held by QPointer and checked before further use.
 */
#include "orders/forms/order_form_entry.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "kit/kit_buttons.h"
#include "kit/kit_cover_focus.h"
#include "kit/kit_dialog.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/forms/order_forms_panel.h"
#include "orders/record_values.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>

namespace {

constexpr int kChoiceWidth = 460;
constexpr int kFormsWidth = 560;
constexpr int kFormsHeight = 520;

// Starts at 2 because QDialog uses 0 for Rejected and 1 for Accepted; an answer can then be told
// from a plain close.
enum ChoiceAnswer { kNewForm = 2, kExistingForm = 3 };

// The card of the composer dialog: white with the dialog's corners.
class ComposerCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::surface), Radius::dialog); }
};

QPushButton* choiceButton(const QString& text, const QString& name, QDialog* dialog, int answer)
{
    QPushButton* button = outlinedButton(text);
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer] { dialog->done(answer); });
    return button;
}

// New or existing order form; none when dismissed.
QCoro::Task<std::optional<ChoiceAnswer>> askNewOrExisting(QWidget* screen, bool existingOffered)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::sm);
    auto* dialog = new DialogFrame(QStringLiteral("Add selection to an order form"), QString(), body, nullptr, screen);
    dialog->setObjectName(QStringLiteral("order-form-choice"));
    // The dialog deletes itself on closing, so nothing after the wait may touch it; only the
    // result number is used.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kChoiceWidth);
    column->addWidget(choiceButton(QStringLiteral("Create a new order form"), QStringLiteral("order-form-choice-new"), dialog,
                                   kNewForm));
    if (existingOffered)
        column->addWidget(choiceButton(QString::fromUtf8("Choose an existing customer’s order form"),
                                       QStringLiteral("order-form-choice-existing"), dialog, kExistingForm));
    dialog->open();
    const int answer = co_await dialogFinished(dialog);
    if (answer == kNewForm || answer == kExistingForm) co_return ChoiceAnswer(answer);
    co_return std::nullopt;
}

// The customer's order forms in a dialog; the tapped order, none when closed without one.
QCoro::Task<std::optional<Json>> chooseCustomerOrder(QWidget* screen, SalesApi& api, const Json& customer)
{
    // Shared between the panel's callback and this coroutine, because the choice has to outlive
    // the dialog and its panel.
    auto chosen = std::make_shared<std::optional<Json>>();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new DialogFrame(QStringLiteral("Order forms · ") + textAt(customer, "company"), QString(), body,
                                   nullptr, screen);
    dialog->setObjectName(QStringLiteral("order-forms-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kFormsWidth);
    const QPointer<QDialog> guard(dialog);
    auto* panel = new OrderFormsPanel(api, textAt(customer, "id"), [guard, chosen](const Json& order) {
        // The order is stored before accept(), so it is there when the wait below ends. Once the
        // dialog is gone, a late choice is dropped.
        if (!guard) return;
        *chosen = order;
        guard->accept();
    });
    column->addWidget(panel);
    dialog->open();
    // The box is 520 high: the dialog's title and margins take their share, the panel the rest.
    // Without an action row the card keeps the body's bottom margin, so only the top one is added.
    const int chrome = dialog->card()->height() - dialog->bodyArea()->height() + Space::xxl2;
    // Measured after open(), when the dialog has its layout. A chrome of 120 leaves the panel at
    // least 400; a chrome above 520 gives 0, not a negative height.
    panel->setMinimumHeight(std::max(0, kFormsHeight - chrome));
    const int answer = co_await dialogFinished(dialog);
    if (answer != QDialog::Accepted) co_return std::nullopt;
    co_return *chosen;
}

}  // namespace

OrderComposerHost::OrderComposerHost(QWidget* window, bool asDialog)
    : QWidget(window), m_window(window), m_card(new ComposerCard(this)), m_asDialog(asDialog)
{
    setObjectName(asDialog ? QStringLiteral("order-composer-dialog") : QStringLiteral("order-composer-page"));
    // Clicks on the backdrop stop here and do not reach the page underneath.
    setAttribute(Qt::WA_NoMousePropagation);
    // Takes the focus itself while the composer has nothing to focus yet.
    setFocusPolicy(Qt::ClickFocus);
    auto* holder = new QVBoxLayout(m_card);
    holder->setContentsMargins(0, asDialog ? Space::xs : 0, 0, asDialog ? Space::xs : 0);
    m_promise.start();
    // A shortcut: a focused button takes the arrow keys, Alt or not, before the host would see them.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // Active only while the focus is on the host or inside it, so the same keys keep their meaning
    // elsewhere.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] {
        if (m_composer) m_composer->goBack();
    });
    // The host sits in no layout of the window, so it learns of size changes only through this
    // filter.
    if (window) window->installEventFilter(this);
    place();
}

// Reports false when the host is destroyed before finish(), so that openOrderForm has a result to
// return. After finish() the flag prevents a second one.
OrderComposerHost::~OrderComposerHost()
{
    if (m_done) return;
    m_done = true;
    m_promise.addResult(false);
    m_promise.finish();
}

void OrderComposerHost::setComposer(OrderComposer* composer)
{
    m_composer = composer;
    // The layout makes the composer a child of the card, so it is destroyed together with the
    // host.
    m_card->layout()->addWidget(composer);
}

void OrderComposerHost::finish(bool saved)
{
    if (m_done) return;
    m_done = true;
    m_promise.addResult(saved);
    m_promise.finish();
    hide();
    // The keyboard goes back where it was before the composer covered the page.
    if (m_focusBefore && m_focusBefore->isVisible()) m_focusBefore->setFocus(Qt::OtherFocusReason);
    // Deferred because the call comes from the composer's own callbacks; deleting now would
    // destroy the composer while its code is still running.
    deleteLater();
}

void OrderComposerHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QPointer<QWidget> focused = QApplication::focusWidget();
    // Only a widget outside the host is remembered; a focus already inside would be no place to
    // return to.
    if (focused && !isAncestorOf(focused)) m_focusBefore = focused;
    // After the composer has laid out what it shows first.
    QTimer::singleShot(0, this, [this] {
        // A focus already set inside is left alone. Otherwise the composer's choice comes first,
        // then the first widget that can take it, and last the host itself, so that Escape still
        // arrives here.
        const QWidget* now = QApplication::focusWidget();
        if (now && isAncestorOf(now)) return;
        if (QWidget* start = m_composer ? m_composer->startingFocus() : nullptr) start->setFocus(Qt::TabFocusReason);
        else if (QWidget* first = firstFocusWithin(this)) first->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
    });
}

bool OrderComposerHost::focusNextPrevChild(bool next)
{
    // QWidget passes Tab up from child to parent, so the call arrives here. Leaving out the base
    // version stops it from climbing on to the page behind.
    focusRoundWithin(this, next);
    return true;
}

void OrderComposerHost::keyPressEvent(QKeyEvent* event)
{
    // Modifiers must match exactly: Shift+Escape goes to the base class. Going back is left to the
    // composer, not done by closing the host directly.
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool back = event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier;
    if ((escape || back) && m_composer) {
        m_composer->goBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QRect OrderComposerHost::composerRect() const
{
    return m_card->geometry();
}

void OrderComposerHost::place()
{
    if (!m_window) return;
    const QRect whole(QPoint(0, 0), m_window->size());
    setGeometry(whole);
    // The form is fixed when the host is built: a dialog stays a dialog even when the window later
    // shrinks below kDialogFrom.
    if (!m_asDialog) {
        m_card->setGeometry(whole);
        return;
    }
    // Keeps kEdge free on each side up to the largest size, and never goes below 0. A 1200 by 800
    // window gives a card of 1040 by 772 at (80, 14).
    const int width = std::min(kMaxWidth, std::max(0, whole.width() - 2 * kEdge));
    const int height = std::min(kMaxHeight, std::max(0, whole.height() - 2 * kEdge));
    m_card->setGeometry((whole.width() - width) / 2, (whole.height() - height) / 2, width, height);
}

bool OrderComposerHost::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed; the window still handles it itself.
    if (watched == m_window && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void OrderComposerHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A tap on the backdrop does not close the composer: it holds unsaved work.
    painter.fillRect(rect(), m_asDialog ? tone(Palette::barrier) : tone(Palette::page));
}

// The request and wiring are taken by value because they must live in the coroutine across its
// waits.
QCoro::Task<bool> openOrderForm(QWidget* screen, SalesApi& api, OrderFormRequest request, OrderComposerWiring wiring)
{
    const QPointer<QWidget> caller(screen);
    const QPointer<SalesApi> client(&api);
    if (!caller) co_return false;
    std::optional<Json> existing = std::move(request.order);
    // The question comes up only for articles with neither an order nor a customer given; every
    // other request goes straight to the composer.
    if (!existing && !request.initialCustomer && !request.articleIds.isEmpty()) {
        const auto answer = co_await askNewOrExisting(caller, bool(wiring.pickCustomer));
        if (!answer || !caller || !client) co_return false;
        if (*answer == kExistingForm) {
            const auto picked = co_await wiring.pickCustomer(caller, *client);
            // Only the first picked customer is used, and an empty pick ends the entry like a
            // dismissal.
            if (!picked || picked->empty() || !caller || !client) co_return false;
            const auto order = co_await chooseCustomerOrder(caller, *client, picked->front());
            if (!order || !caller || !client) co_return false;
            try {
                existing = co_await client->call(recordPath(QStringLiteral("/order-forms/"), *order));
            } catch (const std::exception& failure) {
                // The entry ends here; the user learns why.
                if (caller) toast(caller, failureText(failure));
                co_return false;
            }
        }
    }
    // Also covers the wait for the fetched order, during which the screen may have closed.
    if (!caller || !client) co_return false;

    QWidget* window = caller->window();
    const bool asDialog = window->width() >= OrderComposerHost::kDialogFrom;
    auto* host = new OrderComposerHost(window, asDialog);
    const QPointer<OrderComposerHost> hostGuard(host);
    OrderComposerSetup setup;
    setup.api = client;
    setup.isOwner = client->isOwner();
    // The business name that heads the order's slip and WhatsApp summary.
    if (request.me) setup.workspaceName = textAt(*request.me, "workspace");
    // Moved only after the workspace name has been read from it.
    setup.me = std::move(request.me);
    setup.existing = std::move(existing);
    setup.initialCustomer = std::move(request.initialCustomer);
    setup.articleIds = std::move(request.articleIds);
    // The guard makes a callback that arrives after the host is gone do nothing.
    setup.onSaved = [hostGuard] {
        if (hostGuard) hostGuard->finish(true);
    };
    setup.onClose = [hostGuard] {
        if (hostGuard) hostGuard->finish(false);
    };
    if (request.refreshShell)
        setup.onWorkspaceChanged = [refresh = std::move(request.refreshShell)] { refresh(); };
    auto* composer = new OrderComposer(std::move(setup), std::move(wiring));
    host->setComposer(composer);
    host->show();
    // Puts the host above the window's other children, which it has to cover.
    host->raise();
    co_return co_await host->outcome();
}
