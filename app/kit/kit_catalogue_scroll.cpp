/*
 * Lays round jump buttons over a scrolling page and shows each one while there is room to scroll
 * its way. The frame follows one scroll bar: changes of its range or value queue a single edge
 * check, which sets the buttons' visibility, places the overlays and emits edgesChanged.
 * CatalogueScroll builds its own scroll area, keeps the offset as a property of the storage object
 * and brings it back as the page grows. CatalogueScrollNavigation wraps a given area and can be
 * pointed at another scroll bar.
 */
#include "kit/kit_catalogue_scroll.h"

#include "kit/kit_catalogue_scroll_arrow.h"
#include "kit/motion.h"
#include "kit/theme.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr auto kButtonSize = 40;
constexpr auto kArrowSize = 22;
constexpr auto kButtonGap = 8;
constexpr auto kButtonMargin = 12;
constexpr auto kFloatingMargin = 16;
constexpr auto kRoomBelow = 80;
constexpr auto kGlideMs = 350;
// This close to an end counts as being there: with a range of 0 to 500 the up button shows from 3
// on and the down button up to 497.
constexpr auto kEdgeSlack = 2;

// A small round floating button with the chevrons in its middle.
class JumpButton : public QToolButton
{
public:
    JumpButton(bool down, QRgb color, QWidget* parent) : QToolButton(parent), m_arrow(down), m_color(color)
    {
        setFixedSize(kButtonSize, kButtonSize);
        setCursor(Qt::PointingHandCursor);
        // Clicking a jump button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(m_color));
        painter.drawEllipse(rect());
        // (40 - 22) / 2 = 9 pixels on each side centre the arrow in the circle.
        const int inset = (kButtonSize - kArrowSize) / 2;
        painter.translate(inset, inset);
        m_arrow.paint(painter, QSize(kArrowSize, kArrowSize));
    }

private:
    CatalogueArrowPainter m_arrow;
    QRgb m_color;
};

}  // namespace

CatalogueJumpFrame::CatalogueJumpFrame(QString pageId, QRgb buttonColor, QEasingCurve::Type curve, QWidget* parent)
    : QWidget(parent), m_pageId(std::move(pageId)), m_curve(curve)
{
    // Made before the buttons, since jumpButton gives it to them as their parent. It is in no
    // layout of the frame; placeOverlays moves it.
    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kButtonGap);
    m_up = jumpButton(false, buttonColor);
    m_down = jumpButton(true, buttonColor);
    column->addWidget(m_up);
    column->addWidget(m_down);
    m_column->hide();
}

QToolButton* CatalogueJumpFrame::jumpButton(bool down, QRgb color)
{
    auto* button = new JumpButton(down, color, m_column);
    button->setToolTip(down ? tr("Go to bottom") : tr("Go to top"));
    button->setObjectName(m_pageId + (down ? QStringLiteral("-go-to-bottom") : QStringLiteral("-go-to-top")));
    button->hide();
    connect(button, &QToolButton::clicked, this, [this, down] { jump(down); });
    return button;
}

void CatalogueJumpFrame::follow(QScrollBar* controller)
{
    // Drops the former bar's connections first, so one bar at a time drives the edge check.
    for (const auto& listener : std::as_const(m_listeners)) disconnect(listener);
    m_listeners.clear();
    m_controller = controller;
    if (!controller) return;
    m_listeners << connect(controller, &QScrollBar::rangeChanged, this, [this] { updateEdges(); });
    m_listeners << connect(controller, &QScrollBar::valueChanged, this, [this] { updateEdges(); });
}

void CatalogueJumpFrame::updateEdges()
{
    if (m_edgeCheckPending) return;
    m_edgeCheckPending = true;
    // After the events of this frame: a burst of scroll events gives one check.
    QTimer::singleShot(0, this, [this] { checkEdges(); });
}

void CatalogueJumpFrame::checkEdges()
{
    // Cleared before the early returns; otherwise a check without a controller would block all
    // later ones.
    m_edgeCheckPending = false;
    if (!m_controller) return;
    const int offset = m_controller->value();
    const bool up = offset > m_controller->minimum() + kEdgeSlack;
    const bool down = offset < m_controller->maximum() - kEdgeSlack;
    // Scrolling between the two ends changes neither flag and stops here, without placing the
    // overlays again or emitting the signal.
    if (up == m_canGoUp && down == m_canGoDown) return;
    m_canGoUp = up;
    m_canGoDown = down;
    m_up->setVisible(up);
    m_down->setVisible(down);
    m_column->setVisible(up || down);
    placeOverlays();
    emit edgesChanged();
}

void CatalogueJumpFrame::jump(bool toBottom)
{
    if (!m_controller) return;
    // Taken once at the click: a page that grows during the glide is not followed to its new end.
    const int target = toBottom ? m_controller->maximum() : m_controller->minimum();
    // Stopped before the motion check too, so an unfinished glide cannot overwrite a value set
    // directly.
    if (m_glide) m_glide->stop();
    if (!motionAllowed()) {
        m_controller->setValue(target);
        return;
    }
    auto* glide = new QPropertyAnimation(m_controller, "value", this);
    glide->setDuration(kGlideMs);
    glide->setEasingCurve(m_curve);
    glide->setStartValue(m_controller->value());
    glide->setEndValue(target);
    m_glide = glide;
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void CatalogueJumpFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void CatalogueJumpFrame::placeOverlays()
{
    // Shrinks the column to the buttons still shown, so a single one sits in the corner: in a
    // frame of 400 by 600 it goes to (348, 548).
    m_column->adjustSize();
    m_column->move(width() - m_column->width() - kButtonMargin, height() - m_column->height() - kButtonMargin);
    m_column->raise();
}

CatalogueScroll::CatalogueScroll(QWidget* content, QString pageId, QWidget* floatingControl, QMargins padding,
                                 QObject* storage, QWidget* parent)
    : CatalogueJumpFrame(std::move(pageId), Palette::scrollJump, QEasingCurve::OutQuad, parent), m_storage(storage)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QScrollArea(this);
    m_view->setObjectName(QString::fromLatin1(storageKey()));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setWidgetResizable(true);
    auto* inner = new QWidget(m_view);
    auto* column = new QVBoxLayout(inner);
    // At the bottom the up button alone is left, taking 40 + 12 = 52 pixels, so the 80 added here
    // let the content end above it.
    padding.setBottom(padding.bottom() + kRoomBelow);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    column->addWidget(content);
    m_view->setWidget(inner);
    layout->addWidget(m_view);

    QScrollBar* bar = m_view->verticalScrollBar();
    follow(bar);
    // The first measures after layout bring back the offset kept for this page.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { restoreOffset(); });
    connect(bar, &QScrollBar::valueChanged, this, [this](int offset) {
        // A move of the user's own ends the restoring.
        if (!m_restoring) m_restored = true;
        // Nothing is stored until the restoring has ended, so an offset cut short by a half-grown
        // page does not replace the kept one.
        if (m_restored && m_storage) m_storage->setProperty(storageKey().constData(), offset);
    });
    setFloatingControl(floatingControl);
}

QByteArray CatalogueScroll::storageKey() const
{
    // The page id is part of the key, so several pages can share one storage object.
    return (pageId() + QStringLiteral("-scroll")).toUtf8();
}

void CatalogueScroll::restoreOffset()
{
    if (m_restored) return;
    QScrollBar* bar = m_view->verticalScrollBar();
    const QVariant kept = m_storage ? m_storage->property(storageKey().constData()) : QVariant();
    if (!kept.isValid()) {
        // With nothing to bring back the restoring ends at once, and later moves are stored.
        m_restored = true;
        return;
    }
    // The page may still be growing: come as close as it allows until it is there.
    m_restoring = true;
    // With 900 kept and a maximum of 400 the bar goes to 400 and the restoring stays open; once
    // the maximum reaches 1200 it goes to 900 and ends. setValue signals before it returns, so
    // m_restoring marks the move as not the user's.
    bar->setValue(std::min(kept.toInt(), bar->maximum()));
    m_restoring = false;
    m_restored = bar->value() == kept.toInt();
}

void CatalogueScroll::setFloatingControl(QWidget* control)
{
    if (m_floating == control) return;
    // A former control that has since been given another parent is left as it is; one still here
    // is hidden, not deleted.
    if (m_floating && m_floating->parentWidget() == this) m_floating->hide();
    m_floating = control;
    if (control) {
        control->setParent(this);
        // setParent hides the widget it moves, so it has to be shown again.
        control->show();
    }
    placeOverlays();
}

void CatalogueScroll::placeOverlays()
{
    // The base places the jump buttons first; the floating control is raised after them and lies
    // on top where they meet.
    CatalogueJumpFrame::placeOverlays();
    if (!m_floating) return;
    m_floating->adjustSize();
    m_floating->move(kFloatingMargin, height() - m_floating->height() - kFloatingMargin);
    m_floating->raise();
}

CatalogueScrollNavigation::CatalogueScrollNavigation(QScrollBar* scrollController, QAbstractScrollArea* content,
                                                     QString pageId, QWidget* parent)
    : CatalogueJumpFrame(std::move(pageId), Palette::listScrollJump, QEasingCurve::OutCubic, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setScrollController(scrollController);
}

void CatalogueScrollNavigation::setScrollController(QScrollBar* controller)
{
    follow(controller);
    // A bar that is already laid out may send no signal for a while, so the first check is asked
    // for here.
    updateEdges();
}
