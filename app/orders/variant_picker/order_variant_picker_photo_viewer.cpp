/*
 * Draws one photo scaled to fit, then zoomed and shifted by the wheel and the mouse. Zoom and pan
 * are the only view settings kept here, and photoBox() turns them and the widget's size into the
 * rectangle that both painting and clamping use. A change of either therefore ends in keepInView()
 * and a repaint. The function at the end wraps the view in a dialog and completes when that
 * finishes.
 */
#include "orders/variant_picker/order_variant_picker_photo_viewer.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kViewerWidth = 520;
constexpr int kViewHeight = 330;
constexpr qreal kMostZoom = 5;
// Factor for one wheel notch: from 1, seven notches reach about 4.77 and the eighth is cut to 5.
constexpr qreal kZoomStep = 1.25;
// Decoded above the view's size, so that a zoomed photo stays sharp.
constexpr qreal kDecodeScale = 2;
constexpr int kWheelNotch = 120;

} // namespace

VariantPhotoView::VariantPhotoView(SalesApi& api, ThumbPhoto photo, QWidget* parent)
    : QWidget(parent), m_state(api, std::move(photo))
{
    setObjectName(QStringLiteral("photo-viewer-view"));
    setFixedHeight(kViewHeight);
    setCursor(Qt::OpenHandCursor);
    // Connected before load(), so a change signalled during the call still repaints.
    connect(&m_state.result(), &PhotoLoad::changed, this, qOverload<>(&QWidget::update));
    m_state.load();
}

void VariantPhotoView::setZoom(qreal zoom)
{
    m_zoom = std::clamp(zoom, 1.0, kMostZoom);
    // Zooming out leaves less room to pan, so the old pan may now be too large.
    keepInView();
    update();
}

QRectF VariantPhotoView::photoBox() const
{
    const QPixmap& pixmap = m_state.result().pixmap();
    if (pixmap.isNull()) return {};
    // Only the proportions matter: scale() grows or shrinks them to the view. In a 500 by 330 view
    // a 1000 by 500 photo becomes 500 by 250, and 1000 by 500 at zoom 2.
    QSizeF fitted = pixmap.deviceIndependentSize();
    fitted.scale(size(), Qt::KeepAspectRatio);
    fitted *= m_zoom;
    QRectF box(QPointF(), fitted);
    box.moveCenter(QRectF(rect()).center() + m_pan);
    return box;
}

void VariantPhotoView::keepInView()
{
    // The photo never leaves a gap on a side where it is larger than the view.
    const QRectF box = photoBox();
    if (box.isNull()) return;
    // Half the overhang on each axis: a 1000 by 500 box in a 500 by 330 view may move 250 sideways
    // and 85 up or down. An axis that fits gets 0 and stays centred.
    const qreal roomX = std::max(0.0, (box.width() - width()) / 2);
    const qreal roomY = std::max(0.0, (box.height() - height()) / 2);
    m_pan = QPointF(std::clamp(m_pan.x(), -roomX, roomX), std::clamp(m_pan.y(), -roomY, roomY));
}

void VariantPhotoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), tone(Palette::photoWell));
    const QRectF box = photoBox();
    if (!box.isNull()) painter.drawPixmap(box, m_state.result().pixmap(), m_state.result().pixmap().rect());
}

void VariantPhotoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_state.result().setTarget((QSizeF(size()) * devicePixelRatioF() * kDecodeScale).toSize(), PhotoFit::contain);
    keepInView();
}

void VariantPhotoView::wheelEvent(QWheelEvent* event)
{
    // Fine wheels and touchpads send parts of a notch, which zoom by a matching fraction; negative
    // values zoom out.
    const qreal notches = event->angleDelta().y() / qreal(kWheelNotch);
    setZoom(m_zoom * std::pow(kZoomStep, notches));
    event->accept();
}

void VariantPhotoView::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position();
    event->accept();
}

void VariantPhotoView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    m_pan += event->position() - m_dragFrom;
    // Moved along each time, so the next event adds only its own step.
    m_dragFrom = event->position();
    keepInView();
    update();
}

void VariantPhotoView::mouseDoubleClickEvent(QMouseEvent*)
{
    m_pan = {};
    setZoom(1);
}

QCoro::Task<void> showVariantPhotoViewer(QWidget* host, SalesApi& api, ThumbPhoto photo, QString title)
{
    if (!host) co_return;
    auto* view = new VariantPhotoView(api, std::move(photo));
    auto* actions = new DialogActions;
    QPushButton* close = actions->add(outlinedButton(QStringLiteral("Close")));
    close->setObjectName(QStringLiteral("photo-viewer-close"));
    auto* dialog = new DialogFrame(title, QString(), view, actions, host);
    dialog->setObjectName(QStringLiteral("photo-viewer"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kViewerWidth);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->open();
    // The dialog deletes itself on close, so neither it nor its children may be used after this.
    co_await dialogFinished(dialog);
}
