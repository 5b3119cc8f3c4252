#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

// A text style for single-line figures.
struct TextStyle
{
    QColor color;
    qreal size = 14;
    int weight = Weight::regular;
    qreal letterSpacing = 0;
    qreal lineHeight = 1.0;
    // Tabular figures: every digit equally wide, so columns of figures line up.
    bool tabularFigures = false;

    [[nodiscard]] QFont font() const;
    // Height of one line: size times line height.
    [[nodiscard]] qreal lineBox() const;
};

// Manrope with the "tnum" feature, letter spacing -0.2 and line height 1.25.
[[nodiscard]] TextStyle tabularStyle(const QColor& color, qreal size, int weight = Weight::semibold);

// Qt 6.4 has no switch for OpenType features, so tabular figures come from the font's own
// "tnum" substitutions applied to the glyphs before drawing.
[[nodiscard]] qreal styledTextWidth(const QString& text, const TextStyle& style);
void drawStyledText(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text,
                    const TextStyle& style);
// Whether the font behind a style carries tabular substitutions (false means digits are drawn as
// the font has them).
[[nodiscard]] bool hasTabularFigures(const TextStyle& style);

// One line of text in a style, painted with the style's figures.
class FigureText : public QWidget
{
    Q_OBJECT

public:
    FigureText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] const TextStyle& style() const { return m_style; }
    void setStyle(const TextStyle& style);
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

[[nodiscard]] FigureText* figureText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
