/*
 * Covers the parent's window with a frameless dialog, tints it and centres a white card holding a
 * header, a scrolling body and an optional action row. placeCard alone sets the card's geometry:
 * contentHeight says how tall the content wants to be and dialogCardRect fits that into the
 * window. Event filters on the window and on the body's holder call it again when either changes.
 * Where the window system does not blend, a picture of the window is painted beneath the tint.
 * dialogFinished lets a coroutine wait for the dialog's result.
 */
#include "kit/kit_dialog.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog_backdrop.h"
#include "kit/kit_icons.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "kit/theme_shadow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <coroutine>
#include <optional>

namespace {

constexpr int kMaxWidth = 820;
constexpr int kMinHeight = 120;
constexpr int kMaxHeight = 1800;
constexpr int kHeightReserve = 32;
constexpr int kWideWindow = 600;
constexpr int kBodyMargin = Space::xxl2;
constexpr int kActionMargin = Space::xl;
// The last margin, kept below the body when there is no action row, covers the rounded corners.
static_assert(kBodyMargin >= Radius::dialog);
constexpr QRgb kBarrier = Palette::barrier;

// The card paints itself: white with corners 26.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::surface), Radius::dialog); }
};

int keyboardInset()
{
    // A keyboard that is not showing counts as 0, whatever rectangle the input method reports.
    const QInputMethod* method = QGuiApplication::inputMethod();
    return method && method->isVisible() ? int(method->keyboardRectangle().height()) : 0;
}

}  // namespace

DialogLimits dialogLimits(QSize window, int keyboard)
{
    DialogLimits limits;
    limits.maxWidth = kMaxWidth;
    // A window 900 high without a keyboard allows 868. One of 140 would allow 108 and is raised to
    // 120.
    limits.maxHeight = std::clamp(window.height() - keyboard - kHeightReserve, kMinHeight, kMaxHeight);
    limits.margin = window.width() >= kWideWindow ? QMargins(Space::x5l, Space::xxl, Space::x5l, Space::xxl)
                                                  : QMargins(Space::m, Space::m, Space::m, Space::m);
    return limits;
}

QRect dialogCardRect(QSize window, QSize content, int keyboard)
{
    const DialogLimits limits = dialogLimits(window, keyboard);
    const int roomWidth = window.width() - limits.margin.left() - limits.margin.right();
    const int width = std::max(0, std::min({content.width(), limits.maxWidth, roomWidth}));
    const int roomHeight = window.height() - keyboard - limits.margin.top() - limits.margin.bottom();
    // The window's margins give way before the least height of 120 does.
    const int cap = std::min(limits.maxHeight, std::max(roomHeight, kMinHeight));
    const int height = std::max(0, std::min(content.height(), cap));
    const int x = (window.width() - width) / 2;
    // Centres the card in the part above the keyboard: window 800, keyboard 300 and card 400 give
    // y = 50. A card taller than that part starts at 0 rather than above the window.
    const int y = std::max(0, (window.height() - keyboard - height) / 2);
    return QRect(x, y, width, height);
}

// The dialog attaches to the parent's whole window, not to the widget passed in. Body and actions
// go into the card's layouts, which makes the dialog their owner.
DialogFrame::DialogFrame(const QString& title, const QString& subtitle, QWidget* body, QWidget* actions, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_window(parent ? parent->window() : nullptr), m_card(new Card(this)), m_body(body)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(title);
    QPalette white = m_card->palette();
    white.setColor(QPalette::Window, tone(Palette::surface));
    m_card->setPalette(white);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(m_card);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(kBodyMargin, Space::xl2, Space::l, Space::lg);
    header->setSpacing(Space::m);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Space::xxs);
    titles->addWidget(titleText(title, {}, m_header));
    if (!subtitle.isEmpty()) {
        m_subtitle = caption(subtitle, m_header);
        titles->addWidget(m_subtitle);
    }
    header->addLayout(titles, 1);
    m_close = iconButton(markIcon(Mark::Close, tone(Palette::primary)), QStringLiteral("Close"), m_header);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(m_header);
    column->addWidget(divider(m_card));

    m_scroll = new QScrollArea(m_card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body scrolls to the field Tab reaches; as a stop of its own it would show nothing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_bodyHolder = new QWidget;
    // A style sheet stops palettes from reaching children: the body's layers are made white here.
    for (QWidget* layer : {static_cast<QWidget*>(m_scroll), m_scroll->viewport(), m_bodyHolder}) {
        layer->setPalette(white);
        layer->setAutoFillBackground(true);
    }
    auto* holder = new QVBoxLayout(m_bodyHolder);
    holder->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    if (body) holder->addWidget(body);
    m_scroll->setWidget(m_bodyHolder);
    // When the body's content changes size, the holder gets a LayoutRequest; eventFilter sees it
    // and fits the card again.
    m_bodyHolder->installEventFilter(this);
    column->addWidget(m_scroll, 1);
    // The line above the actions goes with them: the card's height leaves it out without them.
    QWidget* actionLine = divider(m_card);
    actionLine->setObjectName(QStringLiteral("dialog-action-divider"));
    column->addWidget(actionLine);

    m_actionRow = new QWidget(m_card);
    auto* row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(kActionMargin, kActionMargin, kActionMargin, kActionMargin);
    row->addStretch(1);
    column->addWidget(m_actionRow);
    // Has to come after the rest is built: it changes the layouts of holder and card and looks up
    // the divider by its object name.
    setActions(actions);

    if (m_window) m_window->installEventFilter(this);
}

void DialogFrame::setActions(QWidget* actions)
{
    auto* row = static_cast<QHBoxLayout*>(m_actionRow->layout());
    if (m_actions) {
        row->removeWidget(m_actions);
        // Deleted from the event loop, so a button in the old row can replace the row from its own
        // click.
        m_actions->deleteLater();
    }
    m_actions = actions;
    if (actions) row->addWidget(actions);
    m_actionRow->setVisible(actions != nullptr);
    if (auto* line = m_card->findChild<QWidget*>(QStringLiteral("dialog-action-divider"), Qt::FindDirectChildrenOnly))
        line->setVisible(actions != nullptr);
    // Without an action row the body's white layers would reach into the card's rounded bottom
    // corners and square them: the card keeps the body's last margin itself, below the body.
    m_bodyHolder->layout()->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, actions ? kBodyMargin : 0);
    m_card->layout()->setContentsMargins(0, 0, 0, actions ? 0 : kBodyMargin);
    placeCard();
}

void DialogFrame::setPreferredWidth(int width)
{
    m_preferredWidth = width;
    placeCard();
}

// Gives the height the card would like at this width, where each 1 stands for a divider. A header
// of 70, a body of 300 and actions of 64 make 70 + 1 + 300 + 1 + 64 = 436. Without actions, the
// card's bottom margin takes the place of the last two.
int DialogFrame::contentHeight(int width) const
{
    const auto heightOf = [width](const QWidget* widget) {
        if (!widget || widget->isHidden()) return 0;
        const int forWidth = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
        return forWidth > 0 ? forWidth : widget->sizeHint().height();
    };
    const QLayout* holder = m_bodyHolder->layout();
    // Both totals already include the holder's margins, so the width passed is that of the full
    // card and no margin is added afterwards.
    const int body = holder->hasHeightForWidth() ? holder->totalHeightForWidth(width) : holder->totalSizeHint().height();
    const int bottom = m_actionRow->isHidden() ? m_card->layout()->contentsMargins().bottom() : 1 + heightOf(m_actionRow);
    return heightOf(m_header) + 1 + body + bottom;
}

int DialogFrame::chromeHeight() const
{
    const auto heightOf = [](const QWidget* widget) { return widget && !widget->isHidden() ? widget->sizeHint().height() : 0; };
    // The two body margins are counted with or without actions, because setActions moves the
    // bottom one between holder and card but never drops it.
    return heightOf(m_header) + 1 + 2 * kBodyMargin + (m_actionRow->isHidden() ? 0 : 1 + heightOf(m_actionRow));
}

int DialogFrame::bodyContentWidth(int cardWidth)
{
    return std::max(1, cardWidth - 2 * kBodyMargin);
}

void DialogFrame::coverWindow()
{
    // Without a window to cover, the dialog covers the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A top-level widget is placed in screen coordinates, hence the mapping of the window's inner
    // corner.
    const QRect area = m_window ? QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size())
                                : (screen ? screen->availableGeometry() : geometry());
    if (geometry() != area) setGeometry(area);
}

void DialogFrame::placeCard()
{
    // Setting the card's geometry can trigger layout events that lead back here through event or
    // eventFilter; the flag ends such nested calls.
    if (m_placing) return;
    m_placing = true;
    const QSize window = m_window ? m_window->size() : size();
    // Without a preferred width the card asks for the maximum. A preference above 820 changes
    // nothing, as dialogCardRect caps it.
    const int wanted = m_preferredWidth > 0 ? m_preferredWidth : kMaxWidth;
    // The first pass, with height 0, just finds the width the card will really get. Wrapped text
    // grows taller as it narrows, so the content is measured at that width and not at the wanted
    // one.
    const QRect probe = dialogCardRect(window, QSize(wanted, 0), keyboardInset());
    const QRect card = dialogCardRect(window, QSize(wanted, contentHeight(probe.width())), keyboardInset());
    m_card->setGeometry(card);
    m_placing = false;
}

bool DialogFrame::event(QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) placeCard();
    return QDialog::event(event);
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        coverWindow();
        placeCard();
        // Taken again once the window has laid itself out at its new size.
        if (event->type() == QEvent::Resize && m_drawsBackdrop && !m_regrabPending) {
            m_regrabPending = true;
            QTimer::singleShot(0, this, [this] {
                m_regrabPending = false;
                // Checked again because the dialog may have closed while the timer was waiting.
                if (m_drawsBackdrop && isVisible()) grabBackdrop();
            });
        }
    }
    if (watched == m_bodyHolder && event->type() == QEvent::LayoutRequest) placeCard();
    return QDialog::eventFilter(watched, event);
}

void DialogFrame::showEvent(QShowEvent* event)
{
    coverWindow();
    // Enter in a field must not press some button of the body: no dialog default button.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Push buttons inside a QDialog are auto-default from the start, so clearing just the
        // default flag would let Qt pick one again as focus moves.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    placeCard();
    // A value set in m_blends wins over what windowSystemBlends reports. The choice is made afresh
    // on each show, and a picture from an earlier show is dropped when it is not needed.
    m_drawsBackdrop = !m_blends.value_or(windowSystemBlends());
    if (m_drawsBackdrop) {
        grabBackdrop();
    } else {
        m_backdrop = {};
    }
    QDialog::showEvent(event);
}

void DialogFrame::grabBackdrop()
{
    // The window's own rendering, not the screen's: it never holds this dialog. Without a window
    // the screen is taken while the dialog is not on it yet.
    if (m_window) {
        m_backdrop = m_window->grab();
    } else if (QScreen* shown = screen()) {
        m_backdrop = shown->grabWindow(0, x(), y(), width(), height());
    }
    update();
}

void DialogFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_drawsBackdrop) {
        // Opaque everywhere, also where a grown window has not been taken again yet.
        painter.fillRect(rect(), tone(Palette::page));
        painter.drawPixmap(QPoint(0, 0), m_backdrop);
    }
    // The tint comes last, over the picture if there is one; with blending the window system
    // supplies what lies behind.
    painter.fillRect(rect(), tone(kBarrier));
}

void DialogFrame::mousePressEvent(QMouseEvent* event)
{
    // The dialog spans the whole window, so a press beside the card arrives here. Presses the card
    // leaves unhandled arrive too, which is why the position is tested.
    if (m_dismissible && !m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

namespace {

// Awaiter that turns the end of a dialog into the result of a co_await. Its lambdas capture this,
// so it must stay in place while the coroutine is suspended; as a local of dialogFinished it lives
// in the coroutine's frame.
struct DialogEnd
{
    QPointer<QDialog> dialog;
    int result = QDialog::Rejected;
    QMetaObject::Connection finished;
    QMetaObject::Connection gone;
    std::coroutine_handle<> waiting;

    // A null or hidden dialog will send no signal worth waiting for, so the await returns Rejected
    // at once. The dialog therefore has to be showing before it is awaited.
    [[nodiscard]] bool await_ready() const { return !dialog || !dialog->isVisible(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        waiting = handle;
        finished = QObject::connect(dialog, &QDialog::finished, [this](int code) { wake(code); });
        // A dialog deleted without finishing would leave the coroutine suspended for good; this
        // ends the wait as Rejected.
        gone = QObject::connect(dialog, &QObject::destroyed, [this] { wake(QDialog::Rejected); });
    }
    [[nodiscard]] int await_resume() const { return result; }
    void wake(int code)
    {
        // Both connections are cut first, so a dialog that finishes and is then deleted wakes the
        // coroutine once and keeps its first result. Emptying the handle below guards the same
        // rule.
        QObject::disconnect(finished);
        QObject::disconnect(gone);
        result = code;
        // Resumed from the event loop, not from inside the dialog's own closing.
        if (auto handle = std::exchange(waiting, {})) QTimer::singleShot(0, [handle] { handle.resume(); });
    }
};

}  // namespace

QCoro::Task<int> dialogFinished(QDialog* dialog)
{
    DialogEnd end{dialog};
    co_return co_await end;
}
