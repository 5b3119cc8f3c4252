#pragma once

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

enum class PhotoFit { cover, contain };

// Decodes photo bytes at a size in pixels on a worker: cover fills the size and crops the
// edges, contain fits inside it. A null image when the bytes are no image.
[[nodiscard]] QImage decodePhoto(const QByteArray& bytes, QSize pixels, PhotoFit fit);

// One tile's photo: the current download, its bytes and the pixmap decoded at the tile's size.
// Decoded pixmaps are shared between tiles through a small bounded cache, so a grid that
// rebuilds its cards shows them again without decoding. A result of a replaced download or
// decode is dropped.
class PhotoLoad : public QObject
{
    Q_OBJECT

public:
    explicit PhotoLoad(QObject* parent = nullptr);

    // Follows a new download; `cacheKey` names the photo and version for the pixmap cache.
    void start(QString cacheKey, QCoro::Task<QByteArray> download);
    // Forgets the photo: nothing loading, nothing shown.
    void clear();
    // The size to decode at, in device pixels; kept bytes are decoded anew when it changes.
    void setTarget(QSize pixels, PhotoFit fit);

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] const QPixmap& pixmap() const { return m_pixmap; }
    [[nodiscard]] const QByteArray& bytes() const { return m_bytes; }
    // Downloads this object started, for tests that count fetches.
    [[nodiscard]] int downloads() const { return m_downloads; }

    // Empties the shared pixmap cache (tests).
    static void clearDecodedCache();

signals:
    void changed();

private:
    QCoro::Task<void> follow(quint64 serial, QCoro::Task<QByteArray> download);
    QCoro::Task<void> decode(quint64 serial);
    [[nodiscard]] QString decodedKey() const;

    // Size changes come in bursts while a layout settles or a window is dragged.
    QTimer m_resizeDecode;
    QString m_cacheKey;
    QByteArray m_bytes;
    QPixmap m_pixmap;
    QSize m_target;
    PhotoFit m_fit = PhotoFit::cover;
    quint64 m_serial = 0;
    quint64 m_decodeSerial = 0;
    int m_downloads = 0;
    bool m_hasBytes = false;
    bool m_loading = false;
    bool m_failed = false;
};

class QPainter;
// Draws a decoded photo into a box with the fit, scaling only when the box and the decoded size
// differ (while a new size is being decoded).
void paintPhoto(QPainter& painter, const QRectF& box, const QPixmap& pixmap, PhotoFit fit);
