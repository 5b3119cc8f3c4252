#include "order_reports/report/order_report_card_face.h"

#include "kit/theme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMarkSide = Size::avatar - Space::xxs + Space::hair;
constexpr int kTagPadX = 10;
constexpr int kTagPadY = 6;
constexpr int kTallest = 2000;
// As a label aligns its text, and as it measures it: centring would round the size.
constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs;
constexpr int kMeasureFlags = Qt::AlignLeft | Qt::TextExpandTabs;
constexpr qreal kLabelLine = 1.3;
constexpr qreal kCaptionLine = 1.5;

QFont tagFont()
{
    static const QFont font = nabruFont(TextSize::micro, Weight::semibold);
    return font;
}

// The space a label of that line height leaves above and below its font's own line.
int linePad(const CardText& text)
{
    if (text.pad < 0) {
        const qreal natural = QFontMetricsF(text.font).height();
        const qreal wanted = text.font.pixelSize() > 0 ? text.font.pixelSize() * text.lineHeight : natural;
        text.pad = std::max(0, int(std::floor((wanted - natural) / 2)));
    }
    return text.pad;
}

// What a label measures its text as, on the device that shows it; an empty one holds the room
// of one character.
QSize textBounds(const QFont& font, const QString& text, int width, int flags, const QPaintDevice* device)
{
    const QFontMetrics metrics(font, device);
    if (text.isEmpty()) return {metrics.averageCharWidth(), metrics.height()};
    return metrics.boundingRect(QRect(0, 0, width, kTallest), kMeasureFlags | flags, text).size();
}

// A text's size on one line, kept across cards: statuses, tags, policies and dates repeat from
// row to row. Bounded, as a long session meets ever new texts.
QSize oneLineBounds(const QFont& font, const QString& text, const QPaintDevice* device)
{
    constexpr qsizetype kMostKept = 50000;
    using Sizes = QHash<QString, QSize>;
    static QHash<QString, Sizes> byFont;
    Sizes& sizes = byFont[font.key() + QLatin1Char('@') + QString::number(device ? device->logicalDpiY() : 0)];
    if (const auto known = sizes.constFind(text); known != sizes.constEnd()) return *known;
    if (sizes.size() >= kMostKept) sizes.clear();
    const QSize size = textBounds(font, text, kTallest, 0, device);
    sizes.insert(text, size);
    return size;
}

QSize lineSize(const CardText& text, const QPaintDevice* device)
{
    if (!text.oneLine) text.oneLine = oneLineBounds(text.font, text.text, device);
    return {text.oneLine->width(), text.oneLine->height() + 2 * linePad(text)};
}

int textHeight(const CardText& text, int width, const QPaintDevice* device)
{
    // Most texts fit on one line: only one that does not is broken into lines at this width.
    const QSize line = lineSize(text, device);
    if (!text.wrap || line.width() <= width) return line.height();
    return textBounds(text.font, text.text, std::max(1, width), Qt::TextWordWrap, device).height() + 2 * linePad(text);
}

void drawText(QPainter& painter, const CardText& text, const QRect& box)
{
    if (text.text.isEmpty()) return;
    const int pad = linePad(text);
    painter.setFont(text.font);
    painter.setPen(text.ink);
    painter.drawText(box.adjusted(0, pad, 0, -pad), kLabelFlags | Qt::TextForceLeftToRight | (text.wrap ? Qt::TextWordWrap : 0),
                     text.text);
}

void drawTag(QPainter& painter, const CardTag& tag, const QRect& box)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box), Radius::tag, Radius::tag);
    painter.fillPath(shape, tag.fill);
    if (tag.text.isEmpty()) return;
    painter.setFont(tagFont());
    painter.setPen(tag.ink);
    painter.drawText(box.adjusted(kTagPadX, kTagPadY, -kTagPadX, -kTagPadY), kLabelFlags | Qt::TextForceLeftToRight, tag.text);
}

QSize pieceSize(const CardFlow::Piece& piece, const QPaintDevice* device)
{
    return piece.tag ? cardTagSize(*piece.tag, device) : lineSize(piece.text, device);
}

// As the kit's wrapping row lays its controls out.
int arrangeFlow(const CardFlow& flow, int left, int top, int width, QPainter* painter, const QPaintDevice* device)
{
    struct Line
    {
        std::size_t first, end;
        int height;
    };
    const int room = std::max(0, width);
    std::vector<QSize> sizes;
    std::vector<Line> lines;
    int x = 0;
    for (std::size_t i = 0; i < flow.pieces.size(); ++i) {
        sizes.push_back(pieceSize(flow.pieces[i], device));
        const int w = std::min(sizes.back().width(), room);
        if (lines.empty() || (x > 0 && x + w > room)) {
            lines.push_back({i, i, 0});
            x = 0;
        }
        lines.back().end = i + 1;
        lines.back().height = std::max(lines.back().height, sizes.back().height());
        x += w + flow.across;
    }
    int y = top;
    for (const Line& line : lines) {
        int at = left;
        for (std::size_t i = line.first; i < line.end; ++i) {
            const int w = std::min(sizes[i].width(), room);
            if (painter) {
                const QRect box(at, y + (line.height - sizes[i].height()) / 2, w, sizes[i].height());
                if (flow.pieces[i].tag) drawTag(*painter, *flow.pieces[i].tag, box);
                else drawText(*painter, flow.pieces[i].text, box);
            }
            at += w + flow.across;
        }
        y += line.height + flow.down;
    }
    if (!lines.empty()) y -= flow.down;
    return y - top;
}

}  // namespace

QSize cardTagSize(const CardTag& tag, const QPaintDevice* device)
{
    if (!tag.size) {
        const QSize bounds = oneLineBounds(tagFont(), tag.text, device);
        tag.size = QSize(bounds.width() + 2 * kTagPadX, bounds.height() + 2 * kTagPadY);
    }
    return *tag.size;
}

void forgetCardMeasures(const CardFaceContent& content)
{
    const auto forget = [](const CardText& text) {
        text.oneLine.reset();
        text.pad = -1;
    };
    for (const CardText& text : content.head) forget(text);
    if (content.headTag) content.headTag->size.reset();
    for (const auto& block : content.blocks) {
        if (block.text) forget(*block.text);
        for (const auto& piece : block.flow.pieces) {
            forget(piece.text);
            if (piece.tag) piece.tag->size.reset();
        }
    }
}

namespace {

// One font for each size and weight, shared by every card: a font made afresh is looked up
// again each time it is measured or drawn.
QFont cardFont(qreal size, int weight)
{
    static QHash<qint64, QFont> fonts;
    const qint64 key = qint64(std::lround(size * 100)) * 10000 + weight;
    auto known = fonts.constFind(key);
    if (known == fonts.constEnd()) known = fonts.insert(key, nabruFont(size, weight));
    return *known;
}

}  // namespace

CardText cardLine(const QString& text, QRgb colour, qreal size, int weight)
{
    return {text, cardFont(size, weight), tone(colour), kLabelLine, false};
}

CardText cardWrapped(const QString& text, QRgb colour, qreal size, int weight)
{
    return {text, cardFont(size, weight), tone(colour), kLabelLine, true};
}

CardText cardCaption(const QString& text)
{
    return {text, cardFont(TextSize::label, Weight::regular), tone(Palette::muted), kCaptionLine, true};
}

CardFaceContent demandFace(const DemandView& view)
{
    CardFaceContent face{.mark = view.mark, .head = {cardWrapped(view.title, Palette::text, TextSize::body, Weight::bold)}, .gap = Space::xxs};
    face.blocks.push_back({.text = cardWrapped(view.demandLine, Palette::text, TextSize::label, Weight::regular)});
    if (!view.customersLine.isEmpty()) face.blocks.push_back({.text = cardCaption(view.customersLine)});
    CardFlow tags{.across = Space::s, .down = Space::xxs};
    tags.pieces.push_back({.tag = CardTag{view.tag, view.tagInk, view.tagFill}});
    if (!view.policy.isEmpty()) tags.pieces.push_back({.text = cardLine(view.policy, Palette::muted, TextSize::small, Weight::regular)});
    face.blocks.push_back({.flow = std::move(tags)});
    return face;
}

int arrangeCardFace(const CardFaceContent& content, const QRect& box, QPainter* painter, const QPaintDevice* device)
{
    const int width = box.width();
    const int top = box.top();
    int left = box.left();
    if (content.mark) {
        if (painter) paintDemandMark(*painter, QRect(left, top, kMarkSide, kMarkSide), *content.mark);
        left += kMarkSide + Space::m;
    }
    const int room = std::max(1, width - (left - box.left()));
    // The head: its texts in a column, the tag at the top right.
    const QSize tag = content.headTag ? cardTagSize(*content.headTag, device) : QSize();
    // As a row gives out its width: the texts keep at least their widest unwrapped line.
    int leastHead = 1;
    for (const CardText& text : content.head)
        if (!text.wrap) leastHead = std::max(leastHead, lineSize(text, device).width());
    const int headWidth = content.headTag ? std::max(leastHead, room - tag.width() - Space::s) : room;
    std::vector<int> heights;
    int headHeight = 0;
    for (const CardText& text : content.head) {
        if (!heights.empty()) headHeight += content.headGap;
        heights.push_back(textHeight(text, headWidth, device));
        headHeight += heights.back();
    }
    if (content.headTag) headHeight = std::max(headHeight, tag.height());
    if (painter) {
        // A lone text is as tall as the head and centres in it, as a label in a row does.
        int y = top;
        for (std::size_t i = 0; i < content.head.size(); ++i) {
            const int h = content.head.size() == 1 ? headHeight : heights[i];
            drawText(*painter, content.head[i], QRect(left, y, headWidth, h));
            y += h + content.headGap;
        }
        if (content.headTag) drawTag(*painter, *content.headTag, QRect(left + std::max(headWidth + Space::s, room - tag.width()), top, tag.width(), tag.height()));
    }
    int y = top + headHeight;
    bool first = content.head.empty() && !content.headTag;
    for (const auto& block : content.blocks) {
        if (!first) y += content.gap;
        first = false;
        if (block.text) {
            const int h = textHeight(*block.text, room, device);
            if (painter) drawText(*painter, *block.text, QRect(left, y, room, h));
            y += h;
        } else {
            y += arrangeFlow(block.flow, left, y, room, painter, device);
        }
    }
    return content.mark ? std::max(y - top, kMarkSide) : y - top;
}

ReportCardFace::ReportCardFace(CardFaceContent content, QWidget* parent) : QWidget(parent), m_content(std::move(content))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(texts().join(QStringLiteral(", ")));
}

QStringList ReportCardFace::texts() const
{
    QStringList all;
    for (const CardText& text : m_content.head) all << text.text;
    if (m_content.headTag) all << m_content.headTag->text;
    for (const auto& block : m_content.blocks) {
        if (block.text) all << block.text->text;
        for (const auto& piece : block.flow.pieces) all << (piece.tag ? piece.tag->text : piece.text.text);
    }
    return all;
}

int ReportCardFace::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int at) { return arrangeCardFace(m_content, QRect(0, 0, at, 0), nullptr, this); });
}

QSize ReportCardFace::sizeHint() const
{
    // Its texts on one line each: as cheap as the least height, and the height a column gives
    // comes from its height for the width in any case.
    constexpr int kHintWidth = 400;
    return {kHintWidth, heightForWidth(QWIDGETSIZE_MAX / 2)};
}

QSize ReportCardFace::minimumSizeHint() const
{
    // The widest piece that does not wrap, beside the mark and the head's tag.
    int least = 0;
    for (const CardText& text : m_content.head)
        if (!text.wrap) least = std::max(least, lineSize(text, this).width());
    for (const auto& block : m_content.blocks)
        for (const auto& piece : block.flow.pieces) least = std::max(least, pieceSize(piece, this).width());
    if (m_content.headTag) least += cardTagSize(*m_content.headTag, this).width() + Space::s;
    if (m_content.mark) least += kMarkSide + Space::m;
    // As low as its texts on one line each, as a wrapped label's least height: a column's
    // least height would otherwise hold every card at its tallest.
    return {least, heightForWidth(QWIDGETSIZE_MAX / 2)};
}

void ReportCardFace::changeEvent(QEvent* event)
{
    // The texts' fonts are filled in from the widget's: another font measures anew.
    if (event->type() == QEvent::FontChange) {
        forgetCardMeasures(m_content);
        m_heights.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void ReportCardFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    arrangeCardFace(m_content, QRect(0, 0, width(), 0), &painter, this);
}
