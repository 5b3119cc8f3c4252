#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;
class QPainter;

// The loading mark: a ring with a travelling arc, or a progress arc from the top when a value is
// given. Drawn in a 100 x 100 design square scaled to the box.
class NabruStudioPainter
{
public:
    static constexpr qreal stillPhase = 0.45;

    static void paint(QPainter& painter, const QRectF& box, qreal phase, std::optional<double> value, const QColor& base);
    // Compact below a shorter side of 38; light on a base brighter than luminance 0.56.
    [[nodiscard]] static bool compact(const QSizeF& size);
    [[nodiscard]] static bool lightMode(const QColor& base);
    // Start angle and sweep of the arc in radians, clockwise from the positive x axis.
    [[nodiscard]] static std::pair<qreal, qreal> arc(qreal phase, std::optional<double> value);
};

// The percentage of a progress value: clamped to 0..1, times 100, to the nearest whole number,
// followed by "%"; empty without a value.
[[nodiscard]] QString progressText(std::optional<double> value);

struct LoadingOptions
{
    int size = 24;
    bool animate = true;
    std::optional<double> value;
};

// The loading mark at a size. It moves only while it animates, motion is allowed, it is on a
// shown part of the screen and its progress is not complete; otherwise it rests at phase 0.45.
class NabruLoading : public QWidget
{
    Q_OBJECT

public:
    explicit NabruLoading(LoadingOptions options = {}, QWidget* parent = nullptr);

    void setAnimate(bool animate);
    void setValue(std::optional<double> value);
    [[nodiscard]] std::optional<double> value() const { return m_value; }
    // The mark's base colour; without one it takes the text colour where it stands.
    void setColor(const QColor& color);
    [[nodiscard]] QColor baseColor() const;
    [[nodiscard]] bool running() const;
    [[nodiscard]] qreal phase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void evaluate();

    bool m_animate;
    std::optional<double> m_value;
    QColor m_color;
    qreal m_phase = NabruStudioPainter::stillPhase;
    QVariantAnimation m_animation;
};

struct ProgressOptions
{
    bool animate = true;
    std::optional<double> value;
    int height = 24;
};

// The compact progress mark: a 24 loading mark at the left of a row at least 24 high, followed
// by the percentage in primary green when a value is given.
class NabruProgress : public QWidget
{
    Q_OBJECT

public:
    explicit NabruProgress(ProgressOptions options = {}, QWidget* parent = nullptr);

    void setValue(std::optional<double> value);
    void setAnimate(bool animate);
    [[nodiscard]] NabruLoading* mark() const { return m_mark; }
    [[nodiscard]] QString text() const;

private:
    NabruLoading* m_mark;
    QLabel* m_text;
};
