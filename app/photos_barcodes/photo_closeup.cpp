/*
 * Shows one photo across the whole window, to be enlarged and dragged beneath a hint and a caption
 * bar. The zoom state holds two values: transform, which paintEvent applies, and scale, which the
 * hint prints. Wheel and double click set both at once, while a drag or pinch changes only
 * transform and leaves it to settle() to work out scale at the end. A change of scale needs
 * refresh() after it, which rewrites the hint and places the overlays again.
 */
#include "photos_barcodes/photo_closeup.h"

#include "kit/kit_dialog.h"
#include "kit/kit_icons.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"

#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kToggleAbove = 1.2;
constexpr qreal kToggleScale = 2.2;
constexpr qreal kLeast = 1.0;
constexpr qreal kMost = 4.0;
constexpr qreal kPhotoRadius = 18;
constexpr int kSides = Space::xxl;
constexpr int kTop = 72;
constexpr int kBottom = 110;
constexpr int kBarWidest = 680;

}  // namespace

// Decides by the current scale, not by the last toggle: after one wheel step (1.1) a double click
// still enlarges to 2.2, while from 1.5 it goes back to 1. Either way the transform is replaced,
// which also drops the offset of a drag.
void PhotoInspectorZoom::toggle()
{
    if (scale > kToggleAbove) {
        transform = QTransform();
        scale = 1.0;
    } else {
        transform = QTransform::fromScale(kToggleScale, kToggleScale);
        scale = kToggleScale;
    }
}

void PhotoInspectorZoom::settle()
{
    // Takes the larger length of the two axis vectors. The translation has no part in it, so
    // dragging alone does not alter the percentage.
    scale = std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
}

QString PhotoInspectorZoom::hint() const
{
    // Rounded, not cut off: two wheel steps up from 1 give 1.21 and read as 121%.
    return QString::number(std::lround(scale * 100)) + QStringLiteral("% · Double-tap or scroll to zoom");
}

PhotoInspector::PhotoInspector(const QByteArray& bytes, Texts texts, QWidget* window)
    : QDialog(window, Qt::FramelessWindowHint), m_image(QImage::fromData(bytes))
{
    setObjectName(QStringLiteral("photo-inspector"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The dialog is a window of its own, so the position has to be given in screen coordinates to
    // cover its parent.
    if (window) setGeometry(QRect(window->mapToGlobal(QPoint()), window->size()));

    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("inspector-hint"));
    styleLabel(m_hint, tone(Palette::onDarkStrong), nabruFont(TextSize::small), 1.2);
    m_hint->setContentsMargins(Space::m, Space::xs, Space::m, Space::xs);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("inspector-close"));
    m_close->setIcon(markIcon(Mark::Close, tone(Palette::onDark)));
    m_close->setToolTip(QStringLiteral("Close (Esc)"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("inspector-bar"));
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
    row->setSpacing(Space::ml);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(Space::hair);
    auto* title = new QLabel(texts.title);
    title->setObjectName(QStringLiteral("inspector-title"));
    styleLabel(title, tone(Palette::onDark), nabruFont(TextSize::cardTitle, Weight::bold), 1.2);
    lines->addWidget(title);
    if (!texts.subtitle.isEmpty()) {
        auto* subtitle = new QLabel(texts.subtitle);
        styleLabel(subtitle, tone(Palette::onDarkSoft), nabruFont(TextSize::small), 1.2);
        lines->addWidget(subtitle);
    }
    row->addLayout(lines, 1);
    // A missing and an empty quantity both leave the label out; paintEvent tests the pointer
    // before drawing the tag behind it.
    if (texts.quantity && !texts.quantity->isEmpty()) {
        m_quantity = new QLabel(*texts.quantity);
        m_quantity->setObjectName(QStringLiteral("inspector-quantity"));
        styleLabel(m_quantity, tone(Palette::accentLight), nabruFont(TextSize::small, Weight::semibold), 1.2);
        m_quantity->setContentsMargins(Space::s, Space::xxs, Space::s, Space::xxs);
        row->addWidget(m_quantity);
    }
    if (texts.price && !texts.price->isEmpty()) {
        m_price = new FigureText(*texts.price, tabularStyle(tone(Palette::onDark), TextSize::itemTitle, Weight::bold));
        m_price->setObjectName(QStringLiteral("inspector-price"));
        row->addWidget(m_price);
    }
    setFocusPolicy(Qt::StrongFocus);
    // Without this Qt sends no pinch gestures to event().
    grabGesture(Qt::PinchGesture);
    refresh();
}

// The largest box with the photo's proportions, centred in the space between the margins; small
// photos are enlarged too. A 1200 by 600 photo in an area of 900 by 600 becomes 900 by 450, with
// 75 free above and below. A window no higher than 182 (72 + 110) leaves an empty area, which is
// returned as it is.
QRectF PhotoInspector::photoBox() const
{
    const QRectF area = QRectF(rect()).adjusted(kSides, kTop, -kSides, -kBottom);
    if (m_image.isNull() || area.isEmpty()) return area;
    const QSizeF fitted = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void PhotoInspector::toggleZoom()
{
    m_zoom.toggle();
    refresh();
}

void PhotoInspector::zoomBy(qreal factor)
{
    // At 3.8 a step of 1.1 would give 4.18 and is held at 4.
    const qreal next = std::clamp(m_zoom.scale * factor, kLeast, kMost);
    m_zoom.transform = QTransform::fromScale(next, next);
    m_zoom.settle();
    refresh();
}

void PhotoInspector::refresh()
{
    m_hint->setText(m_zoom.hint());
    m_hint->adjustSize();
    m_close->adjustSize();
    const int right = width() - Space::xl;
    // Placed from the right edge inwards: the hint's position depends on the button's, and both
    // need the sizes just adjusted, as the hint's width changes with its text.
    m_close->move(right - m_close->width(), Space::xl);
    m_hint->move(m_close->x() - Space::sm - m_hint->width(), Space::xl + (m_close->height() - m_hint->height()) / 2);
    const int barWidth = std::min(kBarWidest, width() - 2 * kSides);
    // The width is fixed before adjustSize(), which then finds the fitting height; the lower bound
    // of 0 keeps a very narrow window from giving a negative width.
    m_bar->setFixedWidth(std::max(0, barWidth));
    m_bar->adjustSize();
    m_bar->move((width() - m_bar->width()) / 2, height() - kSides - m_bar->height());
    update();
}

void PhotoInspector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), tone(Palette::inspectorBarrier));
    // The photo first: the hint and the caption bar stay over it at any zoom.
    if (!m_image.isNull()) {
        painter.save();
        // Combined with the painter's own transform, not put in its place. The clip is set after
        // it, so the rounded corners grow and move with the photo, and restore() ends both before
        // the overlays are drawn.
        painter.setTransform(m_zoom.transform, true);
        const QRectF box = photoBox();
        QPainterPath clip;
        clip.addRoundedRect(box, kPhotoRadius, kPhotoRadius);
        painter.setClipPath(clip);
        painter.drawImage(box, m_image);
        painter.restore();
    }
    // Only the panels are painted here; the labels are child widgets and draw their text over them
    // afterwards.
    painter.setPen(QPen(tone(Palette::onDarkEdge), Size::line));
    painter.setBrush(tone(Palette::statusCard));
    painter.drawRoundedRect(QRectF(m_hint->geometry()), Radius::notice, Radius::notice);
    painter.setBrush(tone(Palette::inspectorBar));
    painter.drawRoundedRect(QRectF(m_bar->geometry()), kPhotoRadius, kPhotoRadius);
    if (m_quantity) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(Palette::onDarkWash));
        // The label's geometry is relative to the bar, so the bar's position is added to get
        // dialog coordinates.
        painter.drawRoundedRect(QRectF(m_quantity->geometry().translated(m_bar->pos())), Radius::tag, Radius::tag);
    }
}

void PhotoInspector::wheelEvent(QWheelEvent* event)
{
    // Only the direction counts, not the distance; the factors are reciprocal, so one step up and
    // one down cancel out within the limits.
    zoomBy(event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1);
    event->accept();
}

void PhotoInspector::mouseDoubleClickEvent(QMouseEvent*)
{
    toggleZoom();
}

// A zoomed photo follows the pointer; the percentage waits for the end of the drag.
void PhotoInspector::mousePressEvent(QMouseEvent* event)
{
    // At scale 1 no drag starts, so a photo that is not enlarged stays centred.
    if (event->button() == Qt::LeftButton && m_zoom.scale > 1.0) m_drag = event->position();
    QDialog::mousePressEvent(event);
}

void PhotoInspector::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag || !(event->buttons() & Qt::LeftButton)) return QDialog::mouseMoveEvent(event);
    const QPointF step = event->position() - *m_drag;
    m_drag = event->position();
    // Multiplied on the right, the step applies after the scaling and so in window pixels: the
    // photo keeps up with the pointer at any zoom.
    m_zoom.transform *= QTransform::fromTranslate(step.x(), step.y());
    update();
}

void PhotoInspector::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag) {
        m_drag.reset();
        m_zoom.settle();
        refresh();
    }
    QDialog::mouseReleaseEvent(event);
}

// A pinch scales about its centre, within 1 to 4 times; the percentage is redrawn when it ends.
bool PhotoInspector::event(QEvent* event)
{
    if (event->type() != QEvent::Gesture) return QDialog::event(event);
    auto* gestures = static_cast<QGestureEvent*>(event);
    auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture));
    if (!pinch) return QDialog::event(event);
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        // Measured from the transform because m_zoom.scale is not updated until the pinch ends.
        const qreal now = std::max(std::hypot(m_zoom.transform.m11(), m_zoom.transform.m12()),
                                   std::hypot(m_zoom.transform.m21(), m_zoom.transform.m22()));
        // Limits the resulting scale, then turns it back into a step: at 3, a pinch factor of 1.5
        // would give 4.5, is held at 4 and leaves a step of about 1.33.
        const qreal factor = std::clamp(now * pinch->scaleFactor(), kLeast, kMost) / now;
        const QPointF centre = mapFromGlobal(pinch->centerPoint());
        // Moves the centre to the origin, scales and moves it back, so the point between the
        // fingers stays where it is.
        m_zoom.transform *= QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(factor, factor)
                            * QTransform::fromTranslate(centre.x(), centre.y());
        update();
    }
    // A cancelled pinch keeps the zoom it had reached.
    if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
        m_zoom.settle();
        refresh();
    }
    gestures->accept(pinch);
    return true;
}

void PhotoInspector::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    refresh();
}

QCoro::Task<void> PhotoInspector::open(QWidget* context, QByteArray bytes, Texts texts)
{
    if (!context) co_return;
    const QPointer<PhotoInspector> dialog = new PhotoInspector(bytes, std::move(texts), context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Named in full because the static open() of this class hides the one of QDialog.
    dialog->QDialog::open();
    dialog->setFocus();
    // The task ends when the dialog does; WA_DeleteOnClose frees it, so nothing is deleted here.
    co_await dialogFinished(dialog);
}
