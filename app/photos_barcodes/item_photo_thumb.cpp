/*
 * Shows one photo of an article in a tile and lets a click repeat a failed download.
 * ItemPhotoThumbState hands the download to its PhotoLoad, whose changed() signal drives
 * refresh(); what the tile shows is not stored but worked out by shown() from that result. The
 * tile's size in real pixels and its fit are passed on as the target whenever the look or the size
 * changes.
 */
#include "photos_barcodes/item_photo_thumb.h"

#include "api/sales_api.h"
#include "kit/motion_loading.h"
#include "kit/kit_nav_icons.h"
#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSpinnerSize = 18;
constexpr int kRetryIconSize = 20;
constexpr qreal kRetryTextSize = TextSize::tiny;
constexpr int kRetryGap = Space::xxs;
constexpr auto kRetryText = "Retry";

bool mainPhoto(const QString& photoId)
{
    return photoId.isEmpty() || photoId == QLatin1String("primary");
}

}  // namespace

ItemPhotoThumbState::ItemPhotoThumbState(SalesApi& api, ThumbPhoto photo, QObject* parent)
    : QObject(parent), m_api(&api), m_photo(std::move(photo))
{
}

void ItemPhotoThumbState::load()
{
    if (!m_api) return;
    // "primary" and an empty id are one photo, so they share one decoded pixmap too.
    const QString photoKey = mainPhoto(m_photo.photoId) ? QStringLiteral("primary") : m_photo.photoId;
    // The version is part of the key, so a replaced photo does not meet the old pixmap. For
    // article "A7" with an empty photo id and version "3" the key ends in "|A7|primary|3".
    const QString cacheKey = m_api->address() + QLatin1Char('|') + m_photo.articleId + QLatin1Char('|') + photoKey +
                             QLatin1Char('|') + m_photo.version;
    m_result.start(cacheKey, m_api->itemPhoto(m_photo.articleId, m_photo.photoId, m_photo.version));
}

void ItemPhotoThumbState::setPhoto(ThumbPhoto photo)
{
    if (photo == m_photo) return;
    m_photo = std::move(photo);
    load();
}

ItemPhotoThumb::ItemPhotoThumb(SalesApi& api, ThumbPhoto photo, ThumbLook look, QWidget* parent)
    : QWidget(parent), m_state(api, std::move(photo)), m_look(look),
      m_spinner(new NabruLoading({.size = kSpinnerSize}, this))
{
    // Rounded corners are clipped away and stay unpainted, so Qt has to draw the parent behind the
    // tile.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_spinner->setColor(tone(Palette::primary));
    // Connected before load(), so that a result arriving at once is not missed; the closing
    // refresh() sets the spinner and cursor even when no signal came.
    connect(&m_state.result(), &PhotoLoad::changed, this, &ItemPhotoThumb::refresh);
    applyLook();
    m_state.load();
    refresh();
}

void ItemPhotoThumb::setPhoto(ThumbPhoto photo)
{
    m_state.setPhoto(std::move(photo));
}

void ItemPhotoThumb::setLook(ThumbLook look)
{
    m_look = look;
    applyLook();
    update();
}

// The pixmap is asked first: as long as there is one, a failed repeat does not replace the picture
// with the retry box.
ItemPhotoThumb::Shown ItemPhotoThumb::shown() const
{
    const auto& result = m_state.result();
    if (!result.pixmap().isNull()) return Shown::photo;
    if (result.failed()) return Shown::retry;
    return Shown::spinner;
}

void ItemPhotoThumb::applyLook()
{
    // Lifts the limits of the earlier look first; otherwise a side the new look leaves open would
    // keep its old fixed size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (m_look.width) setFixedWidth(int(std::lround(*m_look.width)));
    if (m_look.height) setFixedHeight(int(std::lround(*m_look.height)));
    if (m_look.width && m_look.height) resize(int(std::lround(*m_look.width)), int(std::lround(*m_look.height)));
    const qreal ratio = devicePixelRatioF();
    // A 40 by 40 tile on a screen with ratio 2 asks for 80 by 80 pixels.
    m_state.result().setTarget((QSizeF(size()) * ratio).toSize(), m_look.fit);
}

void ItemPhotoThumb::refresh()
{
    const auto now = shown();
    m_spinner->setVisible(now == Shown::spinner);
    setCursor(now == Shown::retry ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ItemPhotoThumb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
    m_state.result().setTarget((QSizeF(size()) * devicePixelRatioF()).toSize(), m_look.fit);
}

void ItemPhotoThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (m_look.radius && *m_look.radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, *m_look.radius, *m_look.radius);
        painter.setClipPath(clip);
    }
    const auto now = shown();
    if (now == Shown::photo) {
        paintPhoto(painter, box, m_state.result().pixmap(), m_look.fit);
        return;
    }
    // While loading, this fill is all that is painted here; the spinner is a child widget above
    // it.
    painter.fillRect(box, tone(Palette::photoWell));
    if (now != Shown::retry) return;
    const QFont font = nabruFont(kRetryTextSize);
    const int textHeight = QFontMetrics(font).height();
    // Centres icon, gap and text as one block: if they add up to 36 in a tile 100 high, the block
    // starts at 32.
    const qreal top = box.center().y() - (kRetryIconSize + kRetryGap + textHeight) / 2.0;
    const QRect iconBox(int(box.center().x() - kRetryIconSize / 2.0), int(top), kRetryIconSize, kRetryIconSize);
    shellIcon(QStringLiteral("refresh"), tone(Palette::muted)).paint(&painter, iconBox);
    painter.setFont(font);
    painter.setPen(tone(Palette::muted));
    painter.drawText(QRectF(box.left(), top + kRetryIconSize + kRetryGap, box.width(), textHeight), Qt::AlignCenter,
                     QString::fromLatin1(kRetryText));
}

void ItemPhotoThumb::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still be inside the tile, so dragging off before letting go cancels the
    // retry. Other clicks go to the base class, which ignores them and so lets the parent have
    // them.
    if (event->button() == Qt::LeftButton && shown() == Shown::retry && rect().contains(event->position().toPoint())) {
        m_state.load();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
