#pragma once

#include "photos_barcodes/photo_load.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class NabruLoading;
class SalesApi;

// How a tile looks: its fit, its size (missing: the space its parent gives) and corner radius.
struct ThumbLook
{
    PhotoFit fit = PhotoFit::cover;
    std::optional<qreal> width;
    std::optional<qreal> height;
    std::optional<qreal> radius;
};

// The photo a tile shows: an article's photo entry at a version. An empty photo id is the
// article's main photo, like "primary".
struct ThumbPhoto
{
    QString articleId;
    QString photoId;
    QString version;

    [[nodiscard]] bool operator==(const ThumbPhoto&) const = default;
};

// The tile's one piece of state: the download of its photo.
class ItemPhotoThumbState : public QObject
{
    Q_OBJECT

public:
    ItemPhotoThumbState(SalesApi& api, ThumbPhoto photo, QObject* parent = nullptr);

    // Starts the download and makes it the current one; an older one's result is dropped.
    void load();
    // Loads again only when the article, photo or version differs.
    void setPhoto(ThumbPhoto photo);
    [[nodiscard]] const ThumbPhoto& photo() const { return m_photo; }
    [[nodiscard]] PhotoLoad& result() { return m_result; }
    [[nodiscard]] const PhotoLoad& result() const { return m_result; }

private:
    QPointer<SalesApi> m_api;
    ThumbPhoto m_photo;
    PhotoLoad m_result;
};

// A tile with one photo of an article: the spinner before its first result, the photo, or a
// box to tap for a retry. A repeated download keeps what the tile showed until it ends.
class ItemPhotoThumb : public QWidget
{
    Q_OBJECT

public:
    enum class Shown { spinner, photo, retry };

    ItemPhotoThumb(SalesApi& api, ThumbPhoto photo, ThumbLook look = {}, QWidget* parent = nullptr);

    // The caller's rebuild: a new download only when the photo differs.
    void setPhoto(ThumbPhoto photo);
    void setLook(ThumbLook look);
    [[nodiscard]] Shown shown() const;
    [[nodiscard]] ItemPhotoThumbState& state() { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyLook();
    void refresh();

    ItemPhotoThumbState m_state;
    ThumbLook m_look;
    NabruLoading* m_spinner;
};
