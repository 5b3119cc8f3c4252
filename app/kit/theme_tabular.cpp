/*
 * Lays out and paints single lines of text, swapping glyphs for the equal-width variants that the
 * font's own substitution table lists. The table is parsed once per font face and kept. Layout
 * splits a text into pieces drawn from raw glyphs and pieces left to Qt's font fallback. Measuring
 * and drawing both go through that same layout, so a width asked for beforehand matches what is
 * painted. The widget at the end stores just text, style and alignment, and lays the text out anew
 * for each size hint and each paint.
 */
#include "kit/theme_tabular.h"

#include "kit/theme.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <memory>

namespace {

constexpr qreal kTabularSpacing = -0.2;
constexpr qreal kTabularLine = 1.25;
constexpr quint16 kSingleSubstitution = 1;
constexpr quint16 kExtension = 7;

using Substitutions = QHash<quint32, quint32>;

// Reads the single substitutions of every lookup of the "tnum" feature from a GSUB table.
class GsubReader
{
public:
    explicit GsubReader(QByteArray table) : m_table(std::move(table)) {}

    // Walks the features tagged "tnum" under whatever script or language they are listed, and
    // gathers their lookups into one map. When two of them replace the same glyph, the later one
    // wins. A font without the table yields an empty map.
    Substitutions tabular() const
    {
        Substitutions map;
        if (m_table.size() < 10) return map;
        const quint32 features = u16(6);
        const quint32 lookups = u16(8);
        const quint32 featureCount = u16(features);
        for (quint32 f = 0; f < featureCount; ++f) {
            // A feature record takes six bytes, a tag of four and an offset of two, after a count
            // of two bytes. The third record (f = 2) thus starts 14 bytes into the list.
            const quint32 record = features + 2 + f * 6;
            if (m_table.mid(int(record), 4) != "tnum") continue;
            const quint32 feature = features + u16(record + 4);
            const quint32 indexCount = u16(feature + 2);
            for (quint32 i = 0; i < indexCount; ++i) readLookup(lookups, u16(feature + 4 + i * 2), map);
        }
        return map;
    }

private:
    // Numbers are stored high byte first: 0x01 0x2C reads as 300. A read past the end gives 0,
    // which as a count ends the loop that asked for it.
    quint32 u16(quint32 at) const
    {
        if (at + 2 > quint32(m_table.size())) return 0;
        return quint32(quint8(m_table[int(at)])) << 8 | quint8(m_table[int(at + 1)]);
    }
    quint32 u32(quint32 at) const { return u16(at) << 16 | u16(at + 2); }

    void readLookup(quint32 lookupList, quint32 index, Substitutions& map) const
    {
        if (index >= u16(lookupList)) return;
        const quint32 lookup = lookupList + u16(lookupList + 2 + index * 2);
        const quint32 type = u16(lookup);
        const quint32 subtables = u16(lookup + 4);
        for (quint32 s = 0; s < subtables; ++s) {
            quint32 subtable = lookup + u16(lookup + 6 + s * 2);
            quint32 subtableType = type;
            if (type == kExtension) {
                // An extension subtable wraps another one: it holds the real type and a 32-bit
                // offset counted from its own start. Both must be read before `subtable` moves on.
                subtableType = u16(subtable + 2);
                subtable += u32(subtable + 4);
            }
            if (subtableType == kSingleSubstitution) readSingle(subtable, map);
        }
    }

    // Lists the covered glyphs in table order. The order matters, since readSingle() uses a
    // glyph's position here to find its replacement. Ranges include both ends, so 20 to 22 gives
    // three glyphs, and an unknown format gives none.
    QList<quint32> coverage(quint32 at) const
    {
        QList<quint32> glyphs;
        const quint32 format = u16(at);
        const quint32 count = u16(at + 2);
        if (format == 1) {
            for (quint32 i = 0; i < count; ++i) glyphs.append(u16(at + 4 + i * 2));
        } else if (format == 2) {
            for (quint32 r = 0; r < count; ++r) {
                const quint32 range = at + 4 + r * 6;
                for (quint32 g = u16(range); g <= u16(range + 2) && g < 0x10000; ++g) glyphs.append(g);
            }
        }
        return glyphs;
    }

    void readSingle(quint32 at, Substitutions& map) const
    {
        const quint32 format = u16(at);
        const QList<quint32> covered = coverage(at + u16(at + 2));
        if (format == 1) {
            // The delta is signed and the sum wraps at 16 bits: glyph 100 with a delta of -3
            // becomes 97, and glyph 2 becomes 65535.
            const auto delta = qint16(u16(at + 4));
            for (const quint32 glyph : covered) map.insert(glyph, quint32((glyph + quint32(delta)) & 0xFFFF));
        } else if (format == 2) {
            const quint32 count = u16(at + 4);
            for (int i = 0; i < covered.size() && quint32(i) < count; ++i)
                map.insert(covered[i], u16(at + 6 + quint32(i) * 2));
        }
    }

    QByteArray m_table;
};

// Size is left out of the key because glyph numbers do not depend on it. The map sits behind a
// shared pointer, so the returned reference holds even when the hash grows and moves its entries.
// There is no lock, so calls belong on one thread.
const Substitutions& tabularOf(const QRawFont& raw)
{
    static QHash<QString, std::shared_ptr<Substitutions>> cache;
    const QString key = raw.familyName() + QLatin1Char('/') + raw.styleName() + QLatin1Char('/') + QString::number(raw.weight());
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(key, std::make_shared<Substitutions>(GsubReader(raw.fontTable("GSUB")).tabular()));
    return **found;
}

// A stretch of text drawn either with the raw font's glyphs or, for characters the font lacks,
// with the painter's own font fallback.
struct Piece
{
    QString text;
    bool own = true;
    // Filled for own pieces alone, with one advance for each glyph.
    QList<quint32> glyphs;
    QList<QPointF> advances;
    qreal width = 0;
};

// Joins neighbouring characters of the same sort into one piece: "12", a character the font lacks
// and "3" make three pieces. Without a valid raw font everything goes to the fallback.
QList<Piece> layOut(const QString& text, const TextStyle& style)
{
    const QFont font = style.font();
    const QRawFont raw = QRawFont::fromFont(font);
    const Substitutions* tabular = style.tabularFigures && raw.isValid() ? &tabularOf(raw) : nullptr;
    QList<Piece> pieces;
    const QFontMetricsF metrics(font);
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is taken whole and left to the fallback, since one QChar cannot stand
        // for such a character.
        const bool surrogate = text[i].isHighSurrogate() && i + 1 < text.size();
        const QString unit = text.mid(i, surrogate ? 2 : 1);
        i += unit.size();
        const bool own = raw.isValid() && !surrogate && raw.supportsCharacter(unit[0]);
        if (pieces.isEmpty() || pieces.last().own != own) pieces.append(Piece{QString(), own, {}, {}, 0});
        Piece& piece = pieces.last();
        piece.text += unit;
        if (!own) continue;
        quint32 glyph = raw.glyphIndexesForString(unit).value(0);
        // The swap comes before the advance is read, because the replacement glyph has a width of
        // its own.
        if (tabular) glyph = tabular->value(glyph, glyph);
        const QList<QPointF> advance = raw.advancesForGlyphIndexes({glyph});
        piece.glyphs.append(glyph);
        // A raw font knows nothing of letter spacing, so it is added by hand: an advance of 8.6
        // with a spacing of -0.2 moves the pen by 8.4.
        piece.advances.append(QPointF(advance.value(0).x() + style.letterSpacing, 0));
        piece.width += advance.value(0).x() + style.letterSpacing;
    }
    // Fallback text is measured whole once its piece is complete, as shaping can make it differ
    // from the sum of its characters.
    for (Piece& piece : pieces)
        if (!piece.own) piece.width = metrics.horizontalAdvance(piece.text);
    return pieces;
}

}  // namespace

QFont TextStyle::font() const
{
    return nabruFont(size, weight, letterSpacing);
}

qreal TextStyle::lineBox() const
{
    return size * lineHeight;
}

TextStyle tabularStyle(const QColor& color, qreal size, int weight)
{
    return TextStyle{color, size, weight, kTabularSpacing, kTabularLine, true};
}

// Asks the font alone; whether the style has tabular figures switched on plays no part.
bool hasTabularFigures(const TextStyle& style)
{
    const QRawFont raw = QRawFont::fromFont(style.font());
    return raw.isValid() && !tabularOf(raw).isEmpty();
}

qreal styledTextWidth(const QString& text, const TextStyle& style)
{
    qreal width = 0;
    for (const Piece& piece : layOut(text, style)) width += piece.width;
    return width;
}

// Neither elides nor clips: text wider than the box runs out of it, to the left when aligned
// right.
void drawStyledText(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text, const TextStyle& style)
{
    const QList<Piece> pieces = layOut(text, style);
    qreal width = 0;
    for (const Piece& piece : pieces) width += piece.width;
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const qreal line = style.lineBox() > 0 ? style.lineBox() : metrics.height();
    qreal x = box.left();
    if (alignment & Qt::AlignRight) x = box.right() - width;
    else if (alignment & Qt::AlignHCenter) x = box.left() + (box.width() - width) / 2;
    // For a centred line of 20 in a box 40 high, top is 10. With metrics of height 18 and ascent
    // 14, the baseline then lies at 10 + 1 + 14 = 25.
    qreal top = box.top();
    if (alignment & Qt::AlignBottom) top = box.bottom() - line;
    else if (alignment & Qt::AlignVCenter) top = box.top() + (box.height() - line) / 2;
    // Leading is shared evenly above and below the glyphs.
    const qreal baseline = top + (line - metrics.height()) / 2 + metrics.ascent();

    painter.save();
    painter.setPen(style.color);
    painter.setFont(font);
    // Must come from the same font as in layOut(), because the glyph numbers mean nothing in
    // another one.
    const QRawFont raw = QRawFont::fromFont(font);
    for (const Piece& piece : pieces) {
        if (piece.own) {
            // Positions count from the start of the piece: advances of 8, 8 and 8 give 0, 8 and
            // 16. The piece's own place comes from `x`.
            QList<QPointF> positions;
            qreal pen = 0;
            for (const QPointF& advance : piece.advances) {
                positions.append(QPointF(pen, 0));
                pen += advance.x();
            }
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(piece.glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(x, baseline), run);
        } else {
            painter.drawText(QPointF(x, baseline), piece.text);
        }
        x += piece.width;
    }
    painter.restore();
}

FigureText::FigureText(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent), m_text(text), m_style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The text is painted by hand, so the accessible name is what gives it to screen readers.
    // setText() keeps the two equal.
    setAccessibleName(text);
}

void FigureText::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void FigureText::setStyle(const TextStyle& style)
{
    m_style = style;
    updateGeometry();
    update();
}

void FigureText::setAlignment(Qt::Alignment alignment)
{
    // Alignment does not enter the size hint, so a repaint is enough.
    m_alignment = alignment;
    update();
}

QSize FigureText::sizeHint() const
{
    const qreal line = m_style.lineBox() > 0 ? m_style.lineBox() : QFontMetricsF(m_style.font()).height();
    // Rounded up, so that a width of 57.2 gets 58 pixels and the last figure is not cut.
    return QSize(int(std::ceil(styledTextWidth(m_text, m_style))), int(std::ceil(line)));
}

QSize FigureText::minimumSizeHint() const
{
    // The text is not elided, so a layout should not squeeze the widget below its full width.
    return sizeHint();
}

void FigureText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawStyledText(painter, QRectF(rect()), m_alignment, m_text, m_style);
}

FigureText* figureText(const QString& text, const TextStyle& style, QWidget* parent)
{
    return new FigureText(text, style, parent);
}
