/*
 * Draws a row of chips for photo records and shows a chosen photo in a zoomable dialog. The viewer
 * uses the bytes held in the record or else fetches them by id through the API, so unsent and
 * stored photos share one path. The view keeps a single zoom factor relative to the fitted size,
 * and zooming, resizing and showing each rebuild the transform from it.
 */
#include "assistant/assistant_photos.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "assistant/assistant_photo.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kChipTextWidest = 210;
constexpr qreal kLeastZoom = 1.0;
constexpr qreal kMostZoom = 4.0;
// Ten steps lead from the least to the most zoom: 1.15 to the tenth power is about 4.05, which
// zoomBy() clamps to 4.
constexpr qreal kWheelStep = 1.15;
constexpr qreal kDoubleClickZoom = 2.2;
constexpr int kViewerWidth = 760;
constexpr int kViewerHeight = 520;

QIcon photoIcon(const QColor& color)
{
    return drawnIcon(
        [](QPainter& p) {
            p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2.5, 2.5);
            p.drawEllipse(QPointF(9, 10), 1.6, 1.6);
            QPolygonF hills;
            hills << QPointF(4, 18) << QPointF(10, 13) << QPointF(13.5, 16) << QPointF(16, 14) << QPointF(20, 18);
            p.drawPolyline(hills);
        },
        color);
}

// A record that is no object, a missing key and a null all give empty text, so callers need only
// one test for "no value".
QString recordText(const Json& record, const char* key)
{
    if (!record.is_object()) return {};
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) return {};
    return qs(jsonText(*found));
}

QWidget* viewerBody(const QByteArray& bytes)
{
    // The format is detected from the bytes themselves. Data that cannot be decoded gives a null
    // image, and the dialog then holds a sentence in place of the view.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        auto* text = bodyText(QStringLiteral("This photo could not be displayed."));
        text->setObjectName(QStringLiteral("assistant-photo-undecodable"));
        return text;
    }
    auto* view = new PhotoPanView(image);
    view->setObjectName(QStringLiteral("assistant-photo-view"));
    view->setMinimumSize(kViewerWidth - 2 * Space::xxl, kViewerHeight);
    return view;
}

}  // namespace

AssistantPhotos::AssistantPhotos(SalesApi& api, std::vector<Json> records, std::function<void(int)> remove,
                                 QWidget* parent)
    : QWidget(parent), m_api(&api), m_records(std::move(records))
{
    setObjectName(QStringLiteral("assistant-photos"));
    auto* row = new WrapRow(Space::s, Space::s, this);
    row->setContentsMargins(0, 0, 0, 0);
    // The row never changes m_records after construction, so a position captured by a chip stays
    // valid for as long as the chip exists.
    for (int index = 0; index < int(m_records.size()); ++index) {
        const Json& record = m_records[index];
        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("assistant-photo-chip"));
        auto* inner = line(chip, Space::hair);
        const QString text = chipText(record, index + 1);
        auto* open = chipButton(QString());
        open->setCheckable(false);
        open->setObjectName(QStringLiteral("assistant-photo-open"));
        open->setIcon(photoIcon(tone(Palette::primary)));
        // Only the visible text is shortened; the tooltip below keeps all of it.
        open->setText(open->fontMetrics().elidedText(text, Qt::ElideRight, kChipTextWidest));
        open->setToolTip(text);
        inner->addWidget(open);
        // The chip finds its record by position: a preview's bytes are not copied per chip.
        connect(open, &QPushButton::clicked, this, [this, index] {
            // The class name is needed because the local button `open` hides the method. The
            // record is passed by value, so the viewer's coroutine owns its copy even if this row
            // is deleted during a fetch.
            if (m_api) AssistantPhotos::open(this, *m_api, m_records[index]);
        });
        if (remove) {
            QToolButton* drop = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Remove photo"));
            drop->setObjectName(QStringLiteral("assistant-photo-remove"));
            // The callback is copied into the connection because the constructor's parameter is
            // gone by the time of a click.
            connect(drop, &QToolButton::clicked, this, [remove, index] { remove(index); });
            inner->addWidget(drop);
            m_removeButtons.push_back(drop);
        }
        row->addWidget(chip);
    }
}

QString AssistantPhotos::chipText(const Json& record, int position)
{
    const QString name = recordText(record, "filename");
    return name.isEmpty() ? QStringLiteral("Photo ") + QString::number(position) : name;
}

QString AssistantPhotos::imagePath(const Json& record)
{
    return QStringLiteral("/assistant/images/") + pathSegment(recordText(record, "id"));
}

void AssistantPhotos::setRemoveEnabled(bool enabled)
{
    for (QWidget* button : m_removeButtons) button->setEnabled(enabled);
}

QCoro::Task<void> AssistantPhotos::open(QWidget* screen, SalesApi& api, Json record)
{
    // The screen may be deleted while the fetch is awaited, so it is tested again before each
    // later use.
    const QPointer<QWidget> guard(screen);
    QByteArray bytes;
    // A photo that still has its bytes needs no request and opens without waiting.
    if (const auto local = photoRecordBytes(record)) {
        bytes = *local;
    } else {
        try {
            bytes = co_await api.imageBytes(imagePath(record), SalesApi::kAssistantPhotoBytes);
        } catch (const ApiException& error) {
            if (guard) toast(guard, error.message());
            co_return;
        }
    }
    if (!guard) co_return;
    const QString name = recordText(record, "filename");
    // The dialog belongs to the top-level window, not to `screen`, so deleting `screen` alone does
    // not take an open viewer with it.
    auto* dialog = new DialogFrame(name.isEmpty() ? QStringLiteral("Photo") : name, QString(), viewerBody(bytes),
                                   nullptr, guard->window());
    dialog->setObjectName(QStringLiteral("assistant-photo-viewer"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kViewerWidth);
    dialog->closeButton()->setToolTip(QStringLiteral("Close photo"));
    dialog->open();
    // The task ends with the dialog, so a caller that awaits it continues only after the viewer is
    // closed.
    co_await dialogFinished(dialog);
}

PhotoPanView::PhotoPanView(const QImage& image, QWidget* parent) : QGraphicsView(parent)
{
    // setScene() does not take ownership, so the scene is parented to the view in order to be
    // deleted with it.
    auto* scene = new QGraphicsScene(this);
    m_item = scene->addPixmap(QPixmap::fromImage(image));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    setScene(scene);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(tone(Palette::photoWell));
    setRenderHint(QPainter::SmoothPixmapTransform);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // Bars that come and go would change the viewport size and send resizeEvent() back into fit().
    // Dragging still works, since it moves the hidden bars' values.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragMode(QGraphicsView::ScrollHandDrag);
}

void PhotoPanView::zoomBy(qreal factor)
{
    // Only the factor is stored and clamped: at 3.8 a further wheel step would give 4.37 and is
    // held at 4.
    m_zoom = std::clamp(m_zoom * factor, kLeastZoom, kMostZoom);
    fit();
}

void PhotoPanView::fit()
{
    if (!m_item) return;
    // fitInView() replaces the earlier scale and centres the photo, so the zoom applied next is
    // always relative to the fitted size and does not build up over repeated calls.
    fitInView(m_item, Qt::KeepAspectRatio);
    scale(m_zoom, m_zoom);
}

void PhotoPanView::wheelEvent(QWheelEvent* event)
{
    // The direction of the turn decides, not its size. Dividing by the same step makes one turn
    // back undo one turn forward, unless a limit was reached between them.
    zoomBy(event->angleDelta().y() > 0 ? kWheelStep : 1 / kWheelStep);
    event->accept();
}

void PhotoPanView::mouseDoubleClickEvent(QMouseEvent*)
{
    // Any zoom above 1 returns to the fitted size, and only the fitted size jumps to 2.2. The
    // exact comparison holds because clamping yields kLeastZoom itself.
    m_zoom = m_zoom > kLeastZoom ? kLeastZoom : kDoubleClickZoom;
    fit();
}

void PhotoPanView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // The factor is kept, so a photo at zoom 2 is still twice its fitted size in the new box.
    fit();
}

void PhotoPanView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    fit();
}
