#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QGraphicsView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QGraphicsPixmapItem;
class SalesApi;

// A row of photo chips over photo records (`filename`, and `bytes` or a stored photo's `id`).
// Pressing a chip opens the viewer; with a remove action each chip also has a delete button,
// which is called with the chip's position.
class AssistantPhotos : public QWidget
{
    Q_OBJECT

public:
    AssistantPhotos(SalesApi& api, std::vector<Json> records, std::function<void(int position)> remove = {},
                    QWidget* parent = nullptr);

    // The chip's text: the record's `filename`, else "Photo " and its position counted from 1.
    [[nodiscard]] static QString chipText(const Json& record, int position);
    // The path of a stored photo, its id encoded as one path segment.
    [[nodiscard]] static QString imagePath(const Json& record);
    // Shows one record in the viewer; a failed fetch is a notice over `screen`.
    static QCoro::Task<void> open(QWidget* screen, SalesApi& api, Json record);

    // Turns the delete buttons off and on (the page is busy).
    void setRemoveEnabled(bool enabled);

private:
    QPointer<SalesApi> m_api;
    std::vector<Json> m_records;
    std::vector<QWidget*> m_removeButtons;
};

// A photo scaled to fit its box, zoomed by the wheel or a double click (1 to 4 times) and panned
// by dragging once zoomed.
class PhotoPanView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit PhotoPanView(const QImage& image, QWidget* parent = nullptr);

    [[nodiscard]] qreal zoom() const { return m_zoom; }
    void zoomBy(qreal factor);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit();

    QGraphicsPixmapItem* m_item = nullptr;
    qreal m_zoom = 1.0;
};
