#pragma once

#include "kit/theme.h"
#include <QColor>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// The pulsing placeholder: a full-width block whose fill turns between two pale shades every
// 850 ms. It stands still in its current shade when motion is reduced or it is not on screen.
class NabruShimmer : public QWidget
{
    Q_OBJECT

public:
    static constexpr QRgb restShade = Palette::shimmerRest;
    static constexpr QRgb pulseShade = Palette::shimmerPulse;

    explicit NabruShimmer(int height = 54, qreal radius = 16, QWidget* parent = nullptr);

    [[nodiscard]] QColor fill() const { return m_fill; }
    [[nodiscard]] bool flag() const { return m_flag; }
    [[nodiscard]] bool ticking() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void evaluate();
    void flip();

    qreal m_radius;
    bool m_flag = false;
    QColor m_fill;
    QTimer m_timer;
    QVariantAnimation m_blend;
};
