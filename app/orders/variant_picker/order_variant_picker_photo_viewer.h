#pragma once

#include "photos_barcodes/item_photo_thumb.h"

#include <QPointF>
#include <QWidget>
#include <QCoro/QCoroTask>

class SalesApi;

// One photo shown whole, fitted to the view; the wheel zooms, dragging pans, a double click
// goes back to the whole photo.
class VariantPhotoView : public QWidget
{
    Q_OBJECT

public:
    VariantPhotoView(SalesApi& api, ThumbPhoto photo, QWidget* parent = nullptr);

    [[nodiscard]] qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    [[nodiscard]] QPointF pan() const { return m_pan; }
    [[nodiscard]] ItemPhotoThumbState& state() { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QRectF photoBox() const;
    void keepInView();

    ItemPhotoThumbState m_state;
    qreal m_zoom = 1;
    QPointF m_pan;
    QPointF m_dragFrom;
};

// The viewer dialog over `host`; completes once it is closed.
QCoro::Task<void> showVariantPhotoViewer(QWidget* host, SalesApi& api, ThumbPhoto photo, QString title);
