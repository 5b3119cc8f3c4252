/*
 * Fetches a photo's bytes, decodes them at the tile's size and draws the result. PhotoLoad::start
 * hands a download to follow, which keeps the bytes and awaits decode; decode runs decodePhoto on
 * a worker thread, stores the pixmap and emits changed. The target size may come before or after
 * the bytes: follow decodes at once if it is there, otherwise setTarget starts the timer that
 * does. Two serial counters let a coroutine see, after waiting, that newer work replaced it. The
 * decoded cache and the pending map serve all PhotoLoad objects without a lock, so they stay out
 * of the worker job.
 */
#include "photos_barcodes/photo_load.h"

#include "api/api_exception.h"

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent>
#include <QCoro/QCoroFuture>

#include <cmath>

namespace {

// Decoded pixmaps of every tile, in kilobytes: a few pages of cards.
constexpr int kDecodedBudgetKb = 64 * 1024;
constexpr int kResizeSettleMs = 80;

QCache<QString, QPixmap>& decodedCache()
{
    // The budget is the cache's greatest total cost, so insert must be given costs in kilobytes
    // too. The cache owns its pixmaps and deletes the least recently used ones when the total
    // would exceed the budget.
    static QCache<QString, QPixmap> cache(kDecodedBudgetKb);
    return cache;
}

// Decodes under way, so tiles asking for the same photo at once share one.
QHash<QString, QFuture<QImage>>& pendingDecodes()
{
    static QHash<QString, QFuture<QImage>> pending;
    return pending;
}

// The cached pixmap of a finished decode; the first to finish stores it for every other tile.
QPixmap takeDecoded(const QString& key, const QImage& image)
{
    // Removed before the null check, so bytes that gave no image leave no finished future behind
    // to answer later requests.
    pendingDecodes().remove(key);
    if (image.isNull()) return {};
    if (const QPixmap* hit = decodedCache().object(key)) return *hit;
    QPixmap pixmap = QPixmap::fromImage(image);
    // A 400x300 image at 4 bytes a pixel has 480000 bytes and costs 468 + 1 = 469; the 1 keeps
    // tiny images from counting as free. The cache gets its own QPixmap because insert may delete
    // it at once when the cost is above the whole budget.
    const int costKb = int(qint64(image.sizeInBytes()) / 1024) + 1;
    decodedCache().insert(key, new QPixmap(pixmap), costKb);
    return pixmap;
}

// The largest box of `aspect`'s proportions inside `within`, centred.
QRect centredCrop(QSize aspect, QSize within)
{
    // For aspect 200x100 within 300x300 the crop is 300x150, placed at (0, 75).
    const QSize crop = aspect.scaled(within, Qt::KeepAspectRatio);
    return QRect(QPoint((within.width() - crop.width()) / 2, (within.height() - crop.height()) / 2), crop);
}

}  // namespace

QImage decodePhoto(const QByteArray& bytes, QSize pixels, PhotoFit fit)
{
    if (pixels.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        // Scaling happens before the turn the photo's orientation asks for.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // The Rotate90 bit is also set in the 270 degree and the mirrored quarter turns, so width
        // and height are swapped for each of them. A stored 4000x3000 photo counts as 3000x4000;
        // for a 300x300 target across is 0.1 and down 0.075. Cover takes 0.1 and gives 300x400,
        // contain takes 0.075 and gives 225x300. The reader is then told the size unturned,
        // 400x300 for cover.
        const QSize shown = turned ? stored.transposed() : stored;
        const qreal across = qreal(pixels.width()) / shown.width();
        const qreal down = qreal(pixels.height()) / shown.height();
        // Never larger than the photo itself: upscaling adds memory, not detail.
        const qreal scale = std::min<qreal>(1.0, fit == PhotoFit::cover ? std::max(across, down) : std::min(across, down));
        const QSize scaled(std::max(1, int(std::lround(shown.width() * scale))),
                           std::max(1, int(std::lround(shown.height() * scale))));
        reader.setScaledSize(turned ? scaled.transposed() : scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Some formats can't tell their size before reading, so these are scaled afterwards, again
    // without enlarging.
    if (!stored.isValid()) {
        const auto mode = fit == PhotoFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
        image = image.scaled(image.size().scaled(pixels, mode).boundedTo(image.size()), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    // The crop has the target's proportions but not always its size: a 200x100 photo for a 300x300
    // target stays unscaled and is cut to 100x100.
    if (fit == PhotoFit::cover) image = image.copy(centredCrop(pixels, image.size()));
    return image;
}

void paintPhoto(QPainter& painter, const QRectF& box, const QPixmap& pixmap, PhotoFit fit)
{
    if (pixmap.isNull() || box.isEmpty()) return;
    const QSizeF source = pixmap.deviceIndependentSize();
    if (fit == PhotoFit::cover) {
        // Cover trims the source and fills the box, while contain below keeps the whole source and
        // shrinks the target. For a 100x50 box a 300x300 pixmap gives the source part 300x150 at
        // (0, 75).
        const QSizeF crop = box.size().scaled(pixmap.size(), Qt::KeepAspectRatio);
        const QRectF from(QPointF((pixmap.width() - crop.width()) / 2, (pixmap.height() - crop.height()) / 2), crop);
        painter.drawPixmap(box, pixmap, from);
        return;
    }
    const QSizeF shown = source.scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

PhotoLoad::PhotoLoad(QObject* parent) : QObject(parent)
{
    m_resizeDecode.setSingleShot(true);
    connect(&m_resizeDecode, &QTimer::timeout, this, [this] {
        // Checked again on firing, because clear() or an empty target may have come since the
        // timer was started.
        if (m_hasBytes && !m_target.isEmpty()) decode(m_serial);
    });
}

void PhotoLoad::start(QString cacheKey, QCoro::Task<QByteArray> download)
{
    m_cacheKey = std::move(cacheKey);
    m_loading = true;
    ++m_downloads;
    // Taken before changed is emitted: if a slot calls start again, this download already carries
    // an outdated serial and its result is dropped. The old pixmap and failed flag stay until a
    // result arrives, so loading() and failed() can both be true during a retry.
    const auto serial = ++m_serial;
    emit changed();
    follow(serial, std::move(download));
}

void PhotoLoad::clear()
{
    ++m_serial;
    m_cacheKey.clear();
    m_bytes.clear();
    m_hasBytes = false;
    m_pixmap = {};
    m_loading = false;
    m_failed = false;
    emit changed();
}

void PhotoLoad::setTarget(QSize pixels, PhotoFit fit)
{
    if (pixels == m_target && fit == m_fit) return;
    m_target = pixels;
    m_fit = fit;
    if (!m_hasBytes || m_target.isEmpty()) return;
    // A shown photo is drawn scaled until the settled size is decoded.
    m_resizeDecode.start(m_pixmap.isNull() ? 0 : kResizeSettleMs);
}

QCoro::Task<void> PhotoLoad::follow(quint64 serial, QCoro::Task<QByteArray> download)
{
    QPointer<PhotoLoad> self(this);
    QByteArray bytes;
    bool fetched = true;
    try {
        bytes = co_await std::move(download);
    } catch (const std::exception&) {
        // Every failure shows the same retry tile; the tile shows no message.
        fetched = false;
    }
    // The pointer must be tested first, since reading m_serial on a destroyed object is invalid.
    if (!self || serial != m_serial) co_return;
    if (!fetched) {
        m_loading = false;
        m_failed = true;
        m_hasBytes = false;
        m_bytes.clear();
        m_pixmap = {};
        emit changed();
        co_return;
    }
    m_bytes = bytes;
    m_hasBytes = true;
    m_resizeDecode.stop();
    // Without a size yet the bytes wait for the tile's first layout.
    if (!m_target.isEmpty()) co_await decode(serial);
}

QCoro::Task<void> PhotoLoad::decode(quint64 serial)
{
    // Raised before the cache lookup, so a hit also outdates a slower decode still running for an
    // earlier size.
    const auto decodeSerial = ++m_decodeSerial;
    const QString key = decodedKey();
    if (const QPixmap* hit = decodedCache().object(key)) {
        m_pixmap = *hit;
        m_loading = false;
        m_failed = false;
        emit changed();
        co_return;
    }
    QPointer<PhotoLoad> self(this);
    auto& pending = pendingDecodes();
    auto future = pending.value(key);
    if (!pending.contains(key)) {
        // The job copies bytes, size and fit, because the members may change or the object may go
        // while the worker runs. Nothing suspends between the lookup and the insert, so a second
        // tile finds this future.
        auto job = [bytes = m_bytes, size = m_target, fit = m_fit] { return decodePhoto(bytes, size, fit); };
        future = QtConcurrent::run(job);
        pending.insert(key, future);
    }
    const QImage image = co_await future;
    // Kept even when this tile went meanwhile: scrolling back finds it decoded.
    const QPixmap pixmap = takeDecoded(key, image);
    if (!self || serial != m_serial || decodeSerial != m_decodeSerial) co_return;
    m_loading = false;
    m_failed = pixmap.isNull();
    m_pixmap = pixmap;
    emit changed();
}

QString PhotoLoad::decodedKey() const
{
    return m_cacheKey + QStringLiteral("|%1x%2|%3")
                            .arg(m_target.width())
                            .arg(m_target.height())
                            .arg(m_fit == PhotoFit::cover ? QStringLiteral("cover") : QStringLiteral("contain"));
}

void PhotoLoad::clearDecodedCache()
{
    // Running decodes are not cancelled and still store their pixmaps when they finish.
    decodedCache().clear();
}
