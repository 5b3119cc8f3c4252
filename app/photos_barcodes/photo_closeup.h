#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QTransform>

#include <optional>

class FigureText;
class QLabel;
class QToolButton;

// The scale the inspector's percentage shows, and the double tap between 100 % and 220 %.
struct PhotoInspectorZoom
{
    QTransform transform;
    qreal scale = 1.0;

    // Over 1.2 back to the identity, else a pure scale of 2.2 from the top left corner.
    void toggle();
    // At the end of a wheel or drag: the largest scale on either axis.
    void settle();
    [[nodiscard]] QString hint() const;
};

// One photo large over the dimmed window, zoomable from 1 to 4 times, with its caption bar.
class PhotoInspector : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;
        QString subtitle;
        std::optional<QString> quantity;
        std::optional<QString> price;
    };

    PhotoInspector(const QByteArray& bytes, Texts texts, QWidget* window);

    [[nodiscard]] const PhotoInspectorZoom& zoom() const { return m_zoom; }
    [[nodiscard]] QLabel* hintLabel() const { return m_hint; }
    [[nodiscard]] QLabel* quantityChip() const { return m_quantity; }
    [[nodiscard]] FigureText* priceLabel() const { return m_price; }
    void toggleZoom();
    // One wheel step's zoom, ending the interaction at once.
    void zoomBy(qreal factor);

    // Shows the inspector and completes when it closes.
    static QCoro::Task<void> open(QWidget* context, QByteArray bytes, Texts texts);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QRectF photoBox() const;
    void refresh();

    QImage m_image;
    PhotoInspectorZoom m_zoom;
    // Where the last drag step was, while a zoomed photo is dragged.
    std::optional<QPointF> m_drag;
    QLabel* m_hint;
    QToolButton* m_close;
    QWidget* m_bar;
    QLabel* m_quantity = nullptr;
    FigureText* m_price = nullptr;
};
