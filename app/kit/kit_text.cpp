/*
 * Makes the kit's text elements and the small spacers and lines between them. The label factories
 * differ in font, colour and line height and pass these to styleLabel(), which turns the line
 * height into margins. Tags go through tag(), where missing colours are filled in, before Tag
 * applies them. ElidedText paints its own text instead of using a label, so that its size hints
 * and its cut follow the width a layout gives it.
 */
#include "kit/kit_text.h"

#include "kit/kit_wrapped_label.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kCaptionSize = TextSize::label;
constexpr qreal kCaptionLine = 1.5;
constexpr qreal kTitleLine = 1.18;
constexpr qreal kTitleSpacing = -0.7;
constexpr qreal kSectionSize = TextSize::tiny;
constexpr qreal kSectionSpacing = 1.6;
constexpr qreal kBodyLine = 1.45;
constexpr qreal kTagSize = TextSize::micro;
constexpr qreal kTagOpacity = 0.08;
constexpr int kTagPadX = 10;
constexpr int kTagPadY = 6;

}  // namespace

void styleLabel(QLabel* label, const QColor& color, const QFont& font, qreal lineHeight)
{
    setTextColor(label, color);
    label->setFont(font);
    const qreal natural = QFontMetricsF(font).height();
    // A font sized in points reports a pixel size of -1; its own line height is then used and no
    // padding results.
    const qreal wanted = font.pixelSize() > 0 ? font.pixelSize() * lineHeight : natural;
    // Half the missing height goes above and half below, rounded down. At size 13 and line height
    // 1.5 the wanted height is 19.5; if the font's own line is 16, each side gets 1. A font that
    // is already taller gets 0.
    const int pad = std::max(0, int(std::floor((wanted - natural) / 2)));
    label->setContentsMargins(0, pad, 0, pad);
}

Tag::Tag(const QString& text, const QColor& color, const QColor& background, QWidget* parent)
    : FilledLabel(background, Radius::tag, parent)
{
    setText(text);
    setFont(nabruFont(kTagSize, Weight::semibold));
    setContentsMargins(kTagPadX, kTagPadY, kTagPadX, kTagPadY);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The base already has the fill; this call also records the text colour and applies it.
    setColors(color, background);
}

void Tag::setColors(const QColor& color, const QColor& background)
{
    m_color = color;
    setTextColor(this, color);
    setFill(background);
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new WrappedLabel(text, parent);
    styleLabel(label, tone(Palette::muted), nabruFont(kCaptionSize), kCaptionLine);
    return label;
}

QLabel* titleText(const QString& text, TitleOptions options, QWidget* parent)
{
    auto* label = new WrappedLabel(text, parent);
    styleLabel(label, tone(Palette::text), nabruFont(options.size, Weight::bold, kTitleSpacing), kTitleLine);
    return label;
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    styleLabel(label, tone(Palette::muted), nabruFont(kSectionSize, Weight::bold, kSectionSpacing), 1.0);
    return label;
}

QLabel* bodyText(const QString& text, QWidget* parent)
{
    auto* label = new WrappedLabel(text, parent);
    styleLabel(label, tone(Palette::text), nabruFont(kBodySize), kBodyLine);
    return label;
}

QWidget* gap(int height, QWidget* parent)
{
    auto* space = new QWidget(parent);
    space->setFixedHeight(height);
    space->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return space;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(Size::line);
    // A plain widget paints no background by itself; with this it fills itself with the palette's
    // Window colour, set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, tone(Palette::border));
    line->setPalette(palette);
    return line;
}

Tag* tag(const QString& text, TagOptions options, QWidget* parent)
{
    const QColor color = options.color.isValid() ? options.color : tone(Palette::primary);
    QColor background = options.background;
    if (!background.isValid()) {
        background = color;
        // Scales the colour's own alpha rather than replacing it: an opaque colour gives 0.08, one
        // at 0.5 gives 0.04.
        background.setAlphaF(color.alphaF() * kTagOpacity);
    }
    return new Tag(text, color, background, parent);
}

QColor stageColor(const QString& stage)
{
    if (stage == QStringLiteral("Won")) return tone(Palette::primary);
    if (stage == QStringLiteral("Lost")) return tone(Palette::danger);
    if (stage == QStringLiteral("Negotiation")) return tone(Palette::warning);
    // Any other stage, an empty one included, ends up neutral.
    return tone(Palette::neutralStage);
}

Tag* stageTag(const QString& stage, QWidget* parent)
{
    return tag(stage, {.color = stageColor(stage)}, parent);
}

QString wrapAtSpacesOnly(const QString& text)
{
    constexpr QChar kWordJoiner(0x2060);
    QString kept;
    kept.reserve(text.size());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    // Walks the places where a line may break. The finder returns -1 when there are no more, so an
    // empty text skips the loop, and the end of the text is not treated as a break.
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < text.size(); at = lines.toNextBoundary()) {
        kept += QStringView(text).mid(from, at - from);
        // In "QT/26" a break is allowed after the slash, so a joiner goes in there and forbids it.
        // After a space the break stays, and a joiner already present is not doubled.
        if (!text.at(at - 1).isSpace() && text.at(at - 1) != kWordJoiner) kept += kWordJoiner;
        from = at;
    }
    // The rest after the last break, or the whole text when there was none.
    kept += QStringView(text).mid(from);
    return kept;
}

ElidedText::ElidedText(const QString& text, const QFont& font, const QColor& color, int maxWidth, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(font);
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clicks go through to the widget beneath, so a clickable row still gets them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ElidedText::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

void ElidedText::setLeastWidth(int width)
{
    m_leastWidth = width;
    // Makes the layout ask for the size hints again, since the minimum depends on this width.
    updateGeometry();
}

QSize ElidedText::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The spare pixel keeps a text given exactly its hinted width from being cut.
    return QSize(std::min(metrics.horizontalAdvance(m_text) + 1, maximumWidth()), metrics.height() + 2);
}

QSize ElidedText::minimumSizeHint() const
{
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…")) + 1;
    // The least width is capped by the hint, so a short text does not claim room it cannot use:
    // with a least width of 80 and a hint of 50 the minimum is 50. It does not fall below the
    // ellipsis.
    return QSize(std::max(ellipsis, std::min(m_leastWidth, sizeHint().width())), fontMetrics().height() + 2);
}

void ElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // The colour is a field, not a palette entry, so the disabled look has to be chosen here.
    painter.setPen(isEnabled() ? m_color : tone(Palette::disabledText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
