#pragma once

#include "kit/theme.h"

#include <QBrush>
#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QString>

// Text elements of the kit: each returns a configured label owned by the caller's layout.

// A label or a box on a rounded fill of its own. A style sheet of the widget's own would draw the
// same, but polishing a widget that carries one costs far more, and the shell's first frame holds
// several.
template <class Base>
class Filled : public Base
{
public:
    Filled(const QColor& fill, qreal radius, QWidget* parent = nullptr) : Base(parent), m_fill(fill), m_radius(radius) {}

    [[nodiscard]] QColor fill() const { return m_fill; }
    void setFill(const QColor& fill)
    {
        m_fill = fill;
        this->update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Square corners stay on whole pixels, as a style sheet draws them.
        if (m_radius > 0) fillRounded(this, m_fill, m_radius);
        else QPainter(this).fillRect(this->rect(), m_fill);
        Base::paintEvent(event);
    }

private:
    QColor m_fill;
    qreal m_radius;
};
using FilledLabel = Filled<QLabel>;
// Holds a layout of its own.
using FilledBox = Filled<QWidget>;

// A label with a rounded, tinted background: the kit's tag.
class Tag : public FilledLabel
{
    Q_OBJECT

public:
    Tag(const QString& text, const QColor& color, const QColor& background, QWidget* parent = nullptr);

    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] QColor background() const { return fill(); }
    void setColors(const QColor& color, const QColor& background);

private:
    QColor m_color;
};

struct TitleOptions
{
    qreal size = TextSize::title;
};

struct TagOptions
{
    QColor color;       // primary green when not given
    QColor background;  // the colour at 8 % when not given
};

// Secondary text: muted, 13, line height 1.5.
[[nodiscard]] QLabel* caption(const QString& text, QWidget* parent = nullptr);
// A title: text colour, weight 700, letter spacing -0.7.
[[nodiscard]] QLabel* titleText(const QString& text, TitleOptions options = {}, QWidget* parent = nullptr);
// The text in upper case: muted, 10, weight 700, letter spacing 1.6.
[[nodiscard]] QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);
// Body text: 14 in the text colour, line height 1.45.
[[nodiscard]] QLabel* bodyText(const QString& text, QWidget* parent = nullptr);
// Empty vertical space of that height.
[[nodiscard]] QWidget* gap(int height = 16, QWidget* parent = nullptr);
// A horizontal hairline in the border colour.
[[nodiscard]] QWidget* divider(QWidget* parent = nullptr);

[[nodiscard]] Tag* tag(const QString& text, TagOptions options = {}, QWidget* parent = nullptr);
// Colour of a sales stage: exact, case-sensitive names.
[[nodiscard]] QColor stageColor(const QString& stage);
[[nodiscard]] Tag* stageTag(const QString& stage, QWidget* parent = nullptr);

// A one-line text cut with an ellipsis to the width it is given, never wider than `maxWidth`. It
// asks for its whole text's width and gives way down to `leastWidth` (an ellipsis when unset).
class ElidedText : public QWidget
{
    Q_OBJECT

public:
    ElidedText(const QString& text, const QFont& font, const QColor& color, int maxWidth = QWIDGETSIZE_MAX,
               QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    // The text as painted at the current width.
    [[nodiscard]] QString shownText() const;
    void setLeastWidth(int width);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    int m_leastWidth = 0;
};

// Gives a label the colour and font of a text style, with its height padded to the line height
// (a multiple of the size) where the font's own line is shorter.
void styleLabel(QLabel* label, const QColor& color, const QFont& font, qreal lineHeight);

// The text with its line breaks kept to the spaces: a word such as "QT/26-27/0001" stays whole
// where a label wraps (word joiners go where the line rules would allow a break inside a word).
[[nodiscard]] QString wrapAtSpacesOnly(const QString& text);
