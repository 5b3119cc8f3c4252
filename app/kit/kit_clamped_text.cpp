/*
 * Wraps a text into a limited number of lines with QTextLayout and paints them one line spacing
 * apart. Measuring and painting both take their lines from linesAt, so the height given to a
 * layout matches what is drawn at that width. The kept lines depend on text and font, so a change
 * of either drops them before the layout is told to ask again.
 */
#include "kit/kit_clamped_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

ClampedText::ClampedText(int maxLines, const QColor& color, const QFont& font, QWidget* parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines)), m_color(color)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    forgetLines();
    updateGeometry();
    update();
}

QStringList clampedLines(const QString& text, const QFont& font, int maxLines, int width)
{
    const QFontMetrics metrics(font);
    maxLines = std::max(1, maxLines);
    if (text.isEmpty() || width <= 0) return {};
    // One line needs no layout: line breaks and runs of blanks become single spaces, then the
    // whole text is elided.
    if (maxLines == 1) return {metrics.elidedText(text.simplified(), Qt::ElideRight, width)};

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With maxLines 3 this holds once two lines are stored, so the third begins where the
        // second ended.
        if (lines.size() == maxLines - 1) {
            // The last line shown takes the rest of the text, cut at the width.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedText::shownLines(int width) const
{
    return linesAt(width);
}

const QStringList& ClampedText::linesAt(int width) const
{
    return m_wrapped.at(width, [this](int at) { return clampedLines(m_text, font(), m_maxLines, at); });
}

void ClampedText::forgetLines()
{
    m_wrapped.clear();
}

int ClampedText::heightForWidth(int width) const
{
    // A width of 0 would yield no lines and hide the text from the layout, so at least 1 is
    // measured. Three lines at a spacing of 18 give 54.
    const int count = m_text.isEmpty() ? 0 : int(linesAt(std::max(1, width)).size());
    return count * QFontMetrics(font()).lineSpacing();
}

QSize ClampedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Only one line is hinted, at most 240 wide; the wrapped height comes from heightForWidth.
    return {std::min(metrics.horizontalAdvance(m_text.simplified()), 240), m_text.isEmpty() ? 0 : metrics.lineSpacing()};
}

QSize ClampedText::minimumSizeHint() const
{
    return {0, m_text.isEmpty() ? 0 : QFontMetrics(font()).lineSpacing()};
}

void ClampedText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        forgetLines();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int top = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRect(0, top, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += metrics.lineSpacing();
    }
}
