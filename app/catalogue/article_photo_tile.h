#pragma once

#include "api/json.h"
#include "photos_barcodes/photo_load.h"

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;
class SalesApi;

// The photo an article shows first: its id ("primary" for the main photo) and version.
struct LeadPhoto
{
    QString id;
    QString version;

    [[nodiscard]] bool operator==(const LeadPhoto&) const = default;
};

struct PlaceholderOptions
{
    QString icon = QStringLiteral("hanger");
};

// What the catalogue's photo tile fetches and shows for one article record.
class CataloguePhotoState : public QObject
{
    Q_OBJECT

public:
    CataloguePhotoState(SalesApi& api, Json article, QObject* parent = nullptr);

    // The main photo when `photoVersion` is set, else the first listed photo with a version.
    [[nodiscard]] static std::optional<LeadPhoto> leadPhoto(const Json& article);
    // Takes the main photo anew and starts its fetch (none when hidden or there is no photo).
    void reload();
    // The page's redraw with a record: the fetch is kept when the article and its main photo
    // are the same, else it runs again once the tile has started.
    void setArticle(Json article);
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool hasRequest() const { return m_request; }
    [[nodiscard]] bool hidden() const { return m_hidden; }
    [[nodiscard]] const std::optional<QString>& leadPhotoId() const { return m_leadPhotoId; }
    [[nodiscard]] const std::optional<QString>& leadVersion() const { return m_leadVersion; }
    [[nodiscard]] PhotoLoad& result() { return m_result; }
    [[nodiscard]] const PhotoLoad& result() const { return m_result; }

    // The fixed placeholder: a light fill with the mark and the text centred.
    static void placeholder(QPainter& painter, const QRectF& box, const QString& text, PlaceholderOptions options = {});

private:
    QPointer<SalesApi> m_api;
    Json m_article;
    std::optional<QString> m_leadPhotoId;
    std::optional<QString> m_leadVersion;
    bool m_started = false;
    bool m_request = false;
    bool m_hidden = false;
    PhotoLoad m_result;
};

// The article's main photo, covering the space its place gives it, or a placeholder while it
// loads, when there is none, when photos are hidden and when the fetch failed (tap to retry).
class CataloguePhoto : public QWidget
{
    Q_OBJECT

public:
    CataloguePhoto(SalesApi& api, Json article, QWidget* parent = nullptr);

    void setArticle(Json article);
    // The placeholder's text, empty while the photo is shown.
    [[nodiscard]] QString placeholderText() const;
    [[nodiscard]] CataloguePhotoState& state() { return m_state; }
    // Paints only inside `outline` (the tile's coordinates) with a smooth edge, where a mask would
    // cut along whole logical pixels; the cut picture is kept until what it shows changes.
    void setOutline(QPainterPath outline);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] bool retryShown() const;
    void updateTarget();
    void paintContent(QPainter& painter);

    CataloguePhotoState m_state;
    QPainterPath m_outline;
    QPixmap m_cut;
    QString m_cutKey;
};
