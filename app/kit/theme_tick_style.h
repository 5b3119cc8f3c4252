#pragma once

#include <QProxyStyle>

class QPainter;
class QRectF;
class QStyleOption;

// Every tick box of the program in the kit's look: a rounded box with the border colour, filled
// primary green with a white tick when ticked and a white dash when partly ticked, faded when
// disabled. Installed over the application's style with the theme, so no screen dresses its own.
class NabruTickStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit NabruTickStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

// Paints one tick box into the box from the option's state (ticked, partly ticked, enabled, hover).
void paintTickBox(QPainter& painter, const QRectF& box, const QStyleOption& option);
