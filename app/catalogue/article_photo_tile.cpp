/*
 * Shows an article's lead photo, starting the fetch when the widget is first shown. The state
 * object picks the photo from the record, checks the viewing right and starts the load; the widget
 * turns the load's progress into a picture, a placeholder or a retry offer. When the load reports
 * a change the widget repaints from the current state. A new record restarts the fetch only if the
 * article or its lead photo differs. With an outline set, the clipped picture is kept and reused
 * between paints.
 */
#include "catalogue/article_photo_tile.h"

#include "api/record_reader.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "photos_barcodes/item_photos.h"
#include "kit/kit_nav_icons.h"
#include "kit/theme.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Decoding wider than this buys no detail on a card and costs memory on a page of 48.
constexpr int kDecodeWidth = 600;
constexpr int kMarkSize = 42;
constexpr int kMarkGap = Space::s;
constexpr qreal kTextSize = TextSize::small;
constexpr int kTextMargin = Space::sm;

constexpr auto kNoPhoto = "No photo yet";
constexpr auto kHidden = "Photos hidden by owner";
constexpr auto kLoading = "Loading photo…";
constexpr auto kRetry = "Photo unavailable · Tap to retry";

}  // namespace

CataloguePhotoState::CataloguePhotoState(SalesApi& api, Json article, QObject* parent)
    : QObject(parent), m_api(&api), m_article(std::move(article))
{
}

std::optional<LeadPhoto> CataloguePhotoState::leadPhoto(const Json& article)
{
    if (const auto version = trimmedTextAt(article, "photoVersion"); !version.isEmpty())
        return LeadPhoto{QStringLiteral("primary"), version};
    const auto photos = itemPhotosList(article);
    if (photos.empty()) return std::nullopt;
    const auto version = trimmedTextAt(photos.front(), "version");
    if (version.isEmpty()) return std::nullopt;
    // An entry without an id counts as the main photo: {"version": "7"} gives "primary" with
    // version 7, which reload then fetches through photoVersion.
    const auto id = photos.front().contains("id") ? qs(jsonText(photos.front()["id"])) : QStringLiteral("primary");
    return LeadPhoto{id, version};
}

// The lead's id and version are stored even when photos are hidden, because setArticle compares
// against them later. A request needs a live API object, a lead photo and the viewing right;
// otherwise the earlier result is cleared.
void CataloguePhotoState::reload()
{
    m_started = true;
    const auto lead = leadPhoto(m_article);
    m_leadPhotoId = lead ? std::optional(lead->id) : std::nullopt;
    m_leadVersion = lead ? std::optional(lead->version) : std::nullopt;
    m_hidden = m_api && !Rights(m_api.data()).holds(Right::cataloguePhotos);
    m_request = m_api && lead && !m_hidden;
    if (!m_request) {
        m_result.clear();
        return;
    }
    const auto articleId = idOf(m_article);
    // The version is part of the key, so a replaced photo does not share an entry with the one
    // before it.
    const QString cacheKey = m_api->address() + QLatin1Char('|') + articleId + QLatin1Char('|') + lead->id +
                             QLatin1Char('|') + lead->version;
    if (lead->id == QLatin1String("primary"))
        m_result.start(cacheKey, m_api->photoVersion(articleId, lead->version));
    else
        m_result.start(cacheKey, m_api->itemPhoto(articleId, lead->id, lead->version));
}

// Until the first reload the record is only stored. After that, a move from version 3 to 4 reloads
// while a changed name alone does not; having no lead photo before and after counts as the same
// photo.
void CataloguePhotoState::setArticle(Json article)
{
    const bool sameArticle = idOf(article) == idOf(m_article);
    m_article = std::move(article);
    if (!m_started) return;
    const auto lead = leadPhoto(m_article);
    const bool samePhoto = lead ? m_leadPhotoId == lead->id && m_leadVersion == lead->version
                                : !m_leadPhotoId && !m_leadVersion;
    if (!sameArticle || !samePhoto) reload();
}

void CataloguePhotoState::placeholder(QPainter& painter, const QRectF& box, const QString& text,
                                      PlaceholderOptions options)
{
    painter.fillRect(box, tone(Palette::page));
    const QFont font = nabruFont(kTextSize);
    const QFontMetricsF metrics(font);
    const QRectF textArea = box.adjusted(kTextMargin, 0, -kTextMargin, 0);
    const QRectF textBounds =
        metrics.boundingRect(textArea, Qt::AlignHCenter | Qt::TextWordWrap, text);
    // Mark, gap and text are centred as one stack, so half of their total height lies above the
    // box's centre.
    const qreal top = box.center().y() - (kMarkSize + kMarkGap + textBounds.height()) / 2;
    const QRect markBox(int(box.center().x() - kMarkSize / 2.0), int(top), kMarkSize, kMarkSize);
    shellIcon(options.icon, tone(Palette::primary)).paint(&painter, markBox);
    painter.setFont(font);
    painter.setPen(tone(Palette::muted));
    painter.drawText(QRectF(textArea.left(), top + kMarkSize + kMarkGap, textArea.width(), textBounds.height()),
                     Qt::AlignHCenter | Qt::TextWordWrap, text);
}

CataloguePhoto::CataloguePhoto(SalesApi& api, Json article, QWidget* parent)
    : QWidget(parent), m_state(api, std::move(article))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&m_state.result(), &PhotoLoad::changed, this, [this] {
        setCursor(retryShown() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    });
}

void CataloguePhoto::setArticle(Json article)
{
    m_state.setArticle(std::move(article));
    update();
}

// The order of the checks decides the text. Hidden counts only once started, since reload is what
// sets it. Loading is tested before the pixmap, so a reload shows its text even if a picture is
// still held.
QString CataloguePhoto::placeholderText() const
{
    const auto& result = m_state.result();
    if (!m_state.hasRequest())
        return QString::fromUtf8(m_state.started() && m_state.hidden() ? kHidden : kNoPhoto);
    if (result.loading()) return QString::fromUtf8(kLoading);
    if (!result.pixmap().isNull()) return {};
    if (result.failed()) return QString::fromUtf8(kRetry);
    return QString::fromUtf8(kLoading);
}

bool CataloguePhoto::retryShown() const
{
    return m_state.hasRequest() && !m_state.result().loading() && m_state.result().failed();
}

void CataloguePhoto::updateTarget()
{
    QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    // A 400 × 300 tile at ratio 2 needs 800 × 600 pixels and is capped to 600 × 450. The 64-bit
    // product avoids overflow, and the minimum of 1 keeps a wide, flat tile from getting height 0.
    if (pixels.width() > kDecodeWidth)
        pixels = QSize(kDecodeWidth, std::max(1, int(qint64(pixels.height()) * kDecodeWidth / pixels.width())));
    m_state.result().setTarget(pixels, PhotoFit::cover);
}

void CataloguePhoto::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTarget();
    // The target size is set before the first fetch starts. Showing the tile again does not fetch
    // again.
    if (!m_state.started()) m_state.reload();
}

void CataloguePhoto::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTarget();
}

void CataloguePhoto::setOutline(QPainterPath outline)
{
    if (outline == m_outline) return;
    m_outline = std::move(outline);
    // The outline is not part of the key, so the kept picture has to be dropped here.
    m_cutKey.clear();
    update();
}

void CataloguePhoto::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_outline.isEmpty()) {
        paintContent(painter);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1|%2|%3x%4|%5|%6")
                            .arg(placeholderText())
                            .arg(m_state.result().pixmap().cacheKey())
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(retryShown());
    // Whatever else paintContent comes to depend on must also go into the key, or an old cut stays
    // on screen. The retry flag is there because it selects the icon.
    if (key != m_cutKey) {
        m_cut = QPixmap((QSizeF(size()) * ratio).toSize());
        m_cut.setDevicePixelRatio(ratio);
        m_cut.fill(Qt::transparent);
        // The outline's coverage, smoothed, over the whole tile: outside it nothing stays.
        QImage inside(m_cut.size(), QImage::Format_ARGB32_Premultiplied);
        inside.setDevicePixelRatio(ratio);
        inside.fill(Qt::transparent);
        {
            QPainter shape(&inside);
            shape.setRenderHint(QPainter::Antialiasing);
            // Only the coverage counts: any opaque colour does.
            shape.fillPath(m_outline, tone(Palette::surface));
        }
        QPainter cut(&m_cut);
        paintContent(cut);
        // DestinationIn scales the painted content by the shape's alpha, so it must follow
        // paintContent. Both images have the same pixel ratio and therefore line up pixel for
        // pixel.
        cut.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        cut.drawImage(0, 0, inside);
        m_cutKey = key;
    }
    painter.drawPixmap(0, 0, m_cut);
}

void CataloguePhoto::paintContent(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString text = placeholderText();
    if (text.isEmpty()) {
        paintPhoto(painter, rect(), m_state.result().pixmap(), PhotoFit::cover);
        return;
    }
    PlaceholderOptions options;
    if (retryShown()) options.icon = QStringLiteral("refresh");
    CataloguePhotoState::placeholder(painter, rect(), text, options);
}

void CataloguePhoto::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the tile does not retry. Events not used here go to QWidget, which ignores
    // them, so a parent can still react to the click.
    if (event->button() == Qt::LeftButton && retryShown() && rect().contains(event->position().toPoint())) {
        m_state.reload();
        update();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
