/*
 * Shows the state of catalogue syncing as a bar: a shimmer during the first load, then a card with
 * status, queue chip, sync button, options menu, active run and messages. `CatalogueSyncBarState`
 * holds the sync data, and its `changed` signal runs `redraw`, which reads it anew and dresses the
 * widgets. Clicks travel the other way, as calls on that state, and the queue dialog reaches it
 * through callbacks. Most widgets are built once in the constructor, while the run section is
 * rebuilt on each redraw. `arrange` chooses between one row and two after a resize, a layout
 * request or a redraw.
 */
#include "tally/sync/catalogue_sync_bar.h"

#include "kit/kit_buttons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/motion_shimmer.h"
#include "kit/theme.h"
#include "tally/sync/catalogue_sync_bar_state.h"
#include "tally/sync/pending_sync_dialog.h"
#include "tally/sync/tally_sync_icons.h"
#include "tally/sync/tally_sync_values.h"
#include "tally/sync/tally_sync_widgets.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

namespace {

constexpr int kShimmerHeight = 54;
constexpr qreal kShimmerRadius = 16;
constexpr qreal kCardRadius = 18;
constexpr int kShimmerGap = Space::m;
constexpr int kCardGap = Space::l;
constexpr int kRunProgress = 24;
constexpr qreal kTitleSize = 13.5;
constexpr qreal kChipSize = 12.5;
constexpr qreal kStageSize = 12.5;
constexpr int kChipPadding = Space::sm;
constexpr int kChipHeight = 32;

QColor dotColour(BridgeDot dot)
{
    // There is no default label, so a compiler can warn when a new enumerator has no colour; the
    // return after the switch covers a value outside the enum.
    switch (dot) {
    case BridgeDot::unpaired: return tone(Palette::muted);
    case BridgeDot::offline: return tone(Palette::danger);
    case BridgeDot::busy: return tone(Palette::warning);
    case BridgeDot::idle: return tone(Palette::loadingBright);
    }
    return tone(Palette::muted);
}

QString menuText(SyncMenuEntry entry)
{
    switch (entry) {
    case SyncMenuEntry::stock: return QStringLiteral("Sync changed items & stock only");
    case SyncMenuEntry::photos: return QStringLiteral("Scan & sync changed photos only");
    case SyncMenuEntry::manualOnly: return QStringLiteral("Switch to manual sync only");
    case SyncMenuEntry::import: return QStringLiteral("Open full import & Tally settings");
    }
    return {};
}

}  // namespace

// QAbstractButton paints nothing and knows no content size, so this class supplies both
// `paintEvent` and `sizeHint`. The two share the same paddings and must change together.
QueueChipButton::QueueChipButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(nabruFont(kChipSize, Weight::bold));
    setIconSize(QSize(Size::mark, Size::mark));
}

// `text` is the colour of the label; the label itself is set with `setText`.
void QueueChipButton::setLook(const QIcon& icon, const QColor& text, const QColor& fill, const QColor& border)
{
    setIcon(icon);
    m_text = text;
    m_fill = fill;
    m_border = border;
    updateGeometry();
    update();
}

QSize QueueChipButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The extra `Space::xxs` leaves slack beyond the measured text, so that a chip at its hinted
    // width does not elide its own label. A label 80 wide gets a text box of 81 plus that slack.
    return {kChipPadding + Size::mark + Space::xs + textWidth + kChipPadding + Space::xxs, kChipHeight};
}

void QueueChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, Size::line));
    painter.setBrush(m_fill);
    // A pen is centred on its path, so the half-pixel inset keeps a one-pixel border inside the
    // widget instead of having its outer half clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
    const QRect iconBox(kChipPadding, (height() - Size::mark) / 2, Size::mark, Size::mark);
    icon().paint(&painter, iconBox);
    painter.setPen(m_text);
    painter.setFont(font());
    // `QRect::right()` is left + width - 1, hence the + 1 to reach the first pixel after the icon.
    const QRect textBox(iconBox.right() + 1 + Space::xs, 0, width() - iconBox.right() - Space::xs - kChipPadding, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    // Keyboard focus has to be drawn by hand here. The ring is inset one pixel further than the
    // border, so both stay visible.
    if (hasFocus()) {
        painter.setPen(QPen(tone(Palette::primary), Size::line));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), Radius::chip, Radius::chip);
    }
}

CatalogueSyncBar::CatalogueSyncBar(CatalogueSyncBarInput input, QWidget* parent)
    : QWidget(parent), m_state(new CatalogueSyncBarState(std::move(input), this))
{
    setObjectName(QStringLiteral("catalogue-sync-bar"));
    auto* outer = column(this);
    m_shimmer = new NabruShimmer(kShimmerHeight, kShimmerRadius, this);
    m_shimmer->setObjectName(QStringLiteral("catalogue-sync-shimmer"));
    outer->addWidget(m_shimmer);

    m_card = new SyncCard(tone(Palette::surface), tone(Palette::border), kCardRadius, this);
    m_card->setObjectName(QStringLiteral("catalogue-sync-card"));
    outer->addWidget(m_card);
    auto* card = column(m_card, Space::m);
    card->setContentsMargins(Space::l, Space::ml, Space::l, Space::ml);

    // A plain QBoxLayout, because `arrange` switches its direction at run time.
    m_top = new QBoxLayout(QBoxLayout::LeftToRight);
    m_top->setSpacing(Space::m);
    card->addLayout(m_top);

    m_status = new QWidget(m_card);
    auto* statusRow = line(m_status, Space::sm);
    m_beacon = new StatusBeacon(tone(Palette::muted), false, m_status);
    m_beacon->setObjectName(QStringLiteral("catalogue-sync-dot"));
    statusRow->addWidget(m_beacon, 0, Qt::AlignVCenter);
    auto* texts = new QWidget(m_status);
    auto* textColumn = column(texts, Space::hair);
    // Starts without a title label; `redraw` inserts one before the delta tag once there is a
    // summary.
    m_titleRow = new QWidget(texts);
    auto* titleLine = line(m_titleRow, Space::s);
    m_delta = tag(QStringLiteral("Delta Sync"), {}, m_titleRow);
    m_delta->setObjectName(QStringLiteral("catalogue-sync-delta"));
    titleLine->addWidget(m_delta);
    titleLine->addStretch(1);
    textColumn->addWidget(m_titleRow);
    m_when = syncText(QString(), tone(Palette::muted), nabruFont(TextSize::note), texts);
    m_when->setObjectName(QStringLiteral("catalogue-sync-when"));
    m_when->setWordWrap(false);
    textColumn->addWidget(m_when);
    statusRow->addWidget(texts, 1);
    m_top->addWidget(m_status, 1);

    m_controls = new QWidget(m_card);
    auto* controls = line(m_controls, Space::s);
    m_chip = new QueueChipButton(m_controls);
    m_chip->setObjectName(QStringLiteral("catalogue-sync-chip"));
    controls->addWidget(m_chip);
    m_sync = filledButton(QString(), m_controls);
    m_sync->setObjectName(QStringLiteral("catalogue-sync-button"));
    controls->addWidget(m_sync);
    m_menu = iconButton(syncIcon(QStringLiteral("more"), tone(Palette::primary)), QStringLiteral("Sync options"), m_controls);
    m_menu->setObjectName(QStringLiteral("catalogue-sync-menu"));
    m_options = new QMenu(m_menu);
    controls->addWidget(m_menu);
    m_top->addWidget(m_controls, 0);

    m_run = new QWidget(m_card);
    m_run->setObjectName(QStringLiteral("catalogue-sync-run"));
    // Gives the run section the vertical layout that `drawRun` later fetches, empties and fills.
    column(m_run, Space::s);
    card->addWidget(m_run);
    m_warning = syncText(QString(), tone(Palette::warning), nabruFont(TextSize::small, Weight::semibold), m_card);
    m_warning->setObjectName(QStringLiteral("catalogue-sync-warning"));
    card->addWidget(m_warning);
    m_error = syncText(QString(), tone(Palette::danger), nabruFont(TextSize::small, Weight::semibold), m_card);
    m_error->setObjectName(QStringLiteral("catalogue-sync-error"));
    card->addWidget(m_error);

    // The status and the controls change their widths as they are dressed and filled in.
    m_card->installEventFilter(this);
    connect(m_chip, &QAbstractButton::clicked, this, [this] { openQueueDialog(); });
    connect(m_sync, &QPushButton::clicked, this, [this] { m_state->pressSync(); });
    // Opened by hand: a tool button's own menu draws an arrow beside the mark.
    connect(m_menu, &QToolButton::clicked, this, [this] {
        // Filled anew at each opening, so the entries match the state at that moment.
        fillMenu();
        m_options->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height())));
    });
    // Connected before `initState`, so changes announced from there reach `redraw`. The direct
    // `redraw` in between gives the bar a proper look even before the first signal.
    connect(m_state, &CatalogueSyncBarState::changed, this, &CatalogueSyncBar::redraw);
    redraw();
    m_state->initState();
}

CatalogueSyncBar::~CatalogueSyncBar()
{
    // The state is a child of this widget and is deleted by the base class destructor, after this
    // body, so the call still reaches a living object.
    m_state->dispose();
}

QString CatalogueSyncBar::titleText() const
{
    // There is no title label until the first redraw with a summary, so an empty string is
    // returned until then.
    return m_title ? m_title->text() : QString();
}

bool CatalogueSyncBar::horizontal() const
{
    return m_top->direction() == QBoxLayout::LeftToRight;
}

void CatalogueSyncBar::fillMenu()
{
    QMenu* menu = m_options;
    // Also deletes the actions the menu owns, and their connections with them, so repeated filling
    // does not stack up handlers.
    menu->clear();
    for (const SyncMenuEntry entry : m_state->menuEntries()) {
        QAction* action = menu->addAction(menuText(entry));
        connect(action, &QAction::triggered, this, [this, entry] { m_state->chooseMenu(entry); });
    }
}

QStringList CatalogueSyncBar::menuTexts() const
{
    // Filling first makes the texts current even if the menu was never opened. The cast is needed
    // because the refill changes the menu, so action pointers kept from an earlier fill do not
    // survive this call.
    const_cast<CatalogueSyncBar*>(this)->fillMenu();
    QStringList texts;
    for (const QAction* action : m_options->actions()) texts << action->text();
    return texts;
}

QCoro::Task<void> CatalogueSyncBar::openQueueDialog()
{
    if (m_queueOpen) co_return;
    const QPointer<CatalogueSyncBar> self(this);
    // Raised before the reload is awaited: a second click during the wait returns at once instead
    // of opening a second dialog. Each path on which the bar survives must lower it again.
    m_queueOpen = true;
    co_await m_state->reloadForQueue();
    if (!self) co_return;
    // Without a summary there is nothing to list, so no dialog opens and the chip can be pressed
    // again.
    if (!m_state->summary()) {
        m_queueOpen = false;
        co_return;
    }
    // The callbacks hold this guarded pointer, not `this`. They test it on entry and, where they
    // return a summary, again after the await, since the bar and its state may be destroyed in
    // between.
    const QPointer<CatalogueSyncBarState> state(m_state);
    PendingSyncInput input;
    // The dialog starts from the summary the reload left behind; the discard and retry callbacks
    // return the newer one after their action.
    input.summary = *m_state->summary();
    input.canSync = m_state->input().canSync;
    input.onDiscard = [state](QString kind, std::optional<QString> product,
                              std::optional<QString> record) -> QCoro::Task<std::optional<Json>> {
        if (!state) co_return std::nullopt;
        co_await state->discardStaged(kind, product, record);
        co_return state ? state->summary() : std::nullopt;
    };
    input.onRetry = [state](std::optional<QString> product,
                            std::optional<QString> record) -> QCoro::Task<std::optional<Json>> {
        if (!state) co_return std::nullopt;
        co_await state->retryAttention(product, record);
        co_return state ? state->summary() : std::nullopt;
    };
    input.onSyncParties = [state](bool on) -> QCoro::Task<void> {
        if (state) co_await state->setSyncParties(on);
    };
    input.onSyncNow = [self] {
        if (!self) return;
        // The dialog is closed before the sync starts, so the run then shows in the bar. With
        // WA_DeleteOnClose the deletion is deferred to the event loop, not done inside `accept`.
        if (self->m_queue) self->m_queue->accept();
        self->m_state->triggerSync();
    };
    auto* dialog = new PendingSyncDialog(std::move(input), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_queue = dialog;
    // `open` returns at once, unlike `exec`. The await below suspends only this coroutine until
    // the dialog is finished, while the event loop keeps running.
    dialog->open();
    co_await dialogFinished(dialog);
    if (self) m_queueOpen = false;
}

void CatalogueSyncBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool CatalogueSyncBar::eventFilter(QObject* watched, QEvent* event)
{
    // A layout request reaches the card when the size hint of something inside it changes, for
    // example after a longer button label. The event is only observed and still goes on to the
    // card.
    if (watched == m_card && event->type() == QEvent::LayoutRequest) arrange();
    return QWidget::eventFilter(watched, event);
}

// The controls stand right of the status while both fit, else they wrap under it.
void CatalogueSyncBar::arrange()
{
    const QMargins margins = m_card->layout()->contentsMargins();
    // Measured from the bar's width, not the card's content, so the result does not depend on the
    // current direction. With margins of 16, a bar 400 wide has 368 of room; a status of 220,
    // spacing of 12 and controls of 150 need 382, so the controls wrap.
    const int room = width() - margins.left() - margins.right();
    const int needed = m_status->sizeHint().width() + m_top->spacing() + m_controls->sizeHint().width();
    const auto direction = room >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Changing the direction itself causes a layout request, which comes back here through
    // `eventFilter`; returning when nothing changes ends that circle.
    if (m_top->direction() == direction) return;
    m_top->setDirection(direction);
    m_top->setAlignment(m_controls, direction == QBoxLayout::LeftToRight ? Qt::AlignRight | Qt::AlignVCenter
                                                                          : Qt::AlignLeft);
}

void CatalogueSyncBar::redraw()
{
    const CatalogueSyncBarState& s = *m_state;
    // True only before there is a summary. A later reload keeps the card in place instead of
    // flashing the shimmer.
    const bool placeholder = s.loading() && !s.summary();
    m_shimmer->setVisible(placeholder);
    m_card->setVisible(s.summary().has_value());
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // The gap to whatever follows belongs to the bar itself, so with neither shimmer nor card it
    // leaves no bottom margin.
    outer->setContentsMargins(0, 0, 0, placeholder ? kShimmerGap : s.summary() ? kCardGap : 0);
    if (!s.summary()) return;
    const Json& summary = *s.summary();

    const qint64 staged = wholeCount(summary, "totalStaged");
    const qint64 attention = wholeCount(summary, "attentionCount");
    // Attention outranks staged changes: one entry needing attention and five staged give the
    // danger border, not the warning one.
    static_cast<SyncCard*>(m_card)->setBorder(attention >= 1 ? tone(Palette::danger, 0.4)
                                             : staged >= 1  ? tone(Palette::warning, 0.45)
                                                            : tone(Palette::border));

    m_beacon->setState(dotColour(s.dot()), s.bridgeOnline());
    const QString title = s.title();
    // The label is replaced only when its text differs, so redraws with the same title keep the
    // same widget. Deleting it also takes it out of the row, and index 0 puts the new one back
    // before the delta tag.
    if (!m_title || m_title->text() != title) {
        delete m_title;
        m_title = new ElidedText(title, nabruFont(kTitleSize, Weight::bold), tone(Palette::text), QWIDGETSIZE_MAX,
                                 m_titleRow);
        m_title->setObjectName(QStringLiteral("catalogue-sync-title"));
        m_title->setLeastWidth(Size::nameMin);
        static_cast<QHBoxLayout*>(m_titleRow->layout())->insertWidget(0, m_title, 0);
    }
    m_delta->setVisible(exactlyTrue(summary, "deltaSupported"));
    // The relative time is worked out against the clock at this moment, so it moves on only when
    // something causes a redraw.
    m_when->setText(barRelativeTime(summary, QDateTime::currentMSecsSinceEpoch()));

    const QueueChip chip = queueChip(summary);
    m_chip->setText(chip.text);
    switch (chip.tone) {
    case ChipTone::danger:
        m_chip->setLook(syncIcon(QStringLiteral("error"), tone(Palette::danger)), tone(Palette::danger),
                        tone(Palette::danger, 0.08), tone(Palette::danger, 0.35));
        break;
    case ChipTone::amber:
        m_chip->setLook(syncIcon(QStringLiteral("pending"), tone(Palette::warning)), tone(Palette::warning),
                        tone(Palette::paleAmber), tone(Palette::warning, 0.35));
        break;
    case ChipTone::neutral:
        m_chip->setLook(syncIcon(QStringLiteral("receipt"), tone(Palette::primary)), tone(Palette::text),
                        tone(Palette::tableHeading), tone(Palette::border));
        break;
    }

    const bool canSync = s.input().canSync;
    m_sync->setVisible(canSync);
    m_sync->setText(s.syncButtonLabel());
    // Without a company the button carries the link mark in place of the sync mark.
    m_sync->setIcon(syncIcon(s.hasCompany() ? QStringLiteral("sync") : QStringLiteral("link"), tone(Palette::onDark)));
    m_sync->setEnabled(s.syncButtonEnabled());
    m_menu->setVisible(s.menuShown());
    m_menu->setEnabled(!s.starting());

    drawRun();
    const std::optional<QString> warning = s.warningLine();
    m_warning->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
    m_error->setText(s.error().value_or(QString()));
    m_error->setVisible(s.error().has_value());
    // Comes last, because the texts, icons and visibility set above change the widths it compares.
    arrange();
}

void CatalogueSyncBar::drawRun()
{
    auto* col = static_cast<QVBoxLayout*>(m_run->layout());
    // `takeAt` hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden now and deleted later, because a click on one of these very buttons may
    // have led to this redraw, and deleting the sender during its own signal would crash.
    while (QLayoutItem* item = col->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const Json run = m_state->activeRun();
    m_run->setVisible(run.is_object());
    // The early return leaves the section hidden and empty. It also guards `run.value` further
    // down, which throws on JSON that is not an object.
    if (!run.is_object()) return;
    col->addWidget(divider(m_run));
    auto* progress = new NabruProgress({.animate = true, .height = kRunProgress}, m_run);
    col->addWidget(progress);
    // Decides the stage prefix, the button label and the action sent. A status of "paused" gives
    // "Paused · ", "Resume" and "resume"; other statuses give no prefix, "Pause" and "pause".
    const bool paused = stringAt(run, "status") == "paused";
    auto* stage = syncText((paused ? QStringLiteral("Paused · ") : QString()) + barStageText(run), tone(Palette::text),
                           nabruFont(kStageSize, Weight::bold), m_run);
    stage->setObjectName(QStringLiteral("catalogue-sync-stage"));
    col->addWidget(stage);
    auto* summary = syncText(barActiveSummaryLine(run), tone(Palette::muted), nabruFont(TextSize::note), m_run);
    summary->setObjectName(QStringLiteral("catalogue-sync-progress-line"));
    col->addWidget(summary);
    auto* buttons = new QWidget(m_run);
    auto* row = line(buttons, Space::s);
    auto* steer = outlinedButton(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"), buttons);
    steer->setObjectName(QStringLiteral("catalogue-sync-steer"));
    auto* cancel = textButton(QStringLiteral("Cancel"), buttons);
    cancel->setObjectName(QStringLiteral("catalogue-sync-cancel"));
    row->addWidget(steer);
    row->addWidget(cancel);
    row->addStretch(1);
    col->addWidget(buttons);
    // `paused` is captured by value, so the action sent matches the label this button was built
    // with, even if the state has changed since.
    connect(steer, &QPushButton::clicked, this, [this, paused] {
        m_state->controlActive(paused ? QStringLiteral("resume") : QStringLiteral("pause"));
    });
    connect(cancel, &QPushButton::clicked, this, [this] { m_state->controlActive(QStringLiteral("cancel")); });
    // A run without an "error" key passes a null JSON value here, and the line is added only when
    // the resulting text is not empty.
    const QString error = shownText(run.value("error", Json()));
    if (!error.isEmpty()) {
        auto* line = syncText(error, tone(Palette::warning), nabruFont(TextSize::small), m_run);
        line->setObjectName(QStringLiteral("catalogue-sync-run-error"));
        col->addWidget(line);
    }
}
