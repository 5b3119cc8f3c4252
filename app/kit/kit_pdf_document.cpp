/*
 * Lays out printed pages in points and turns them into PDF bytes. Measuring methods find a size
 * with the writer's own metrics; text, block and table use it to move the cursor, start pages and
 * record drawing closures per page. finish replays those closures through one scaled painter,
 * along with the header and footer, once the page total is known. It also releases the writer that
 * measuring depends on, so it comes last and runs once. Fonts and images are read on a worker by
 * the two coroutines.
 */
#include "kit/kit_pdf_document.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "kit/theme.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <mutex>

namespace {

// Device units per inch; the painter is scaled so that one unit is one point.
constexpr int kResolution = 1200;
constexpr qreal kA4Short = 595.28;
constexpr qreal kA4Long = 841.89;
// Measuring and drawing share this flag, so text breaks into the same lines in both.
constexpr int kWrap = Qt::TextWordWrap;

// Guards registeredFonts. It is released before the file read is awaited, so a slow file does not
// block other lookups.
std::mutex fontLock;

QHash<QString, QString>& registeredFonts()
{
    static QHash<QString, QString> families;
    return families;
}

}  // namespace

QCoro::Task<QString> registerPdfFont(QString path, QString unreadable)
{
    {
        const std::lock_guard lock(fontLock);
        if (const auto found = registeredFonts().constFind(path); found != registeredFonts().cend()) co_return *found;
    }
    auto read = [path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray bytes = co_await offThread(std::move(read));
    if (bytes.isEmpty()) throw ApiException(unreadable);
    const std::lock_guard lock(fontLock);
    // Another call for the same path may have registered it during the read, so the lookup is
    // repeated under the lock that also covers the insert.
    if (const auto found = registeredFonts().constFind(path); found != registeredFonts().cend()) co_return *found;
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    // Hindi names and notes are drawn in the bundled Devanagari font, embedded like the base.
    if (families.isEmpty() || !loadDevanagariFont()) throw ApiException(unreadable);
    registeredFonts().insert(path, families.front());
    co_return families.front();
}

struct PdfDocument::Impl
{
    // Declared before the buffer and writer that write into it, so it is destroyed after them.
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<QPdfWriter> writer;
    QString family;
    qreal width = kA4Short;
    qreal height = kA4Long;
    qreal margin = 0;
    PdfBand header;
    PdfBand footer;
    // One page exists from the start, so draw can use pages.back() and the count is at least 1.
    std::vector<std::vector<std::function<void(QPainter&)>>> pages{1};
    qreal y = 0;
    qreal bodyTop = 0;

    // Lowest point the body may reach: portrait with margin 40, footer 20 and gap 10 gives 841.89
    // - 70 = 771.89.
    [[nodiscard]] qreal bottom() const { return height - margin - footer.height - footer.gap; }
    [[nodiscard]] bool fits(qreal h) const { return y + h <= bottom(); }
    void restart() { y = bodyTop = margin + header.height + header.gap; }
    void newPage()
    {
        pages.emplace_back();
        restart();
    }
    // A piece too tall for a whole page stays on a page that is still empty and runs past the
    // bottom; breaking there would leave a blank page and gain no room.
    void ensure(qreal h)
    {
        if (!fits(h) && y > bodyTop) newPage();
    }
    void draw(std::function<void(QPainter&)> op) { pages.back().push_back(std::move(op)); }
};

PdfDocument::PdfDocument(QString family, QPageLayout::Orientation orientation, qreal margin, QString title)
    : m(std::make_unique<Impl>())
{
    m->family = std::move(family);
    m->margin = margin;
    if (orientation == QPageLayout::Landscape) std::swap(m->width, m->height);
    m->buffer.open(QIODevice::WriteOnly);
    m->writer = std::make_unique<QPdfWriter>(&m->buffer);
    m->writer->setResolution(kResolution);
    m->writer->setPageSize(QPageSize(QPageSize::A4));
    m->writer->setPageOrientation(orientation);
    // With no writer margins the painter's origin is the paper's corner; the document's own margin
    // is applied by the layout.
    m->writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    m->writer->setTitle(title);
    m->writer->setCreator(QStringLiteral("Nabru Radod ER"));
    m->restart();
}

PdfDocument::~PdfDocument() = default;

QRectF PdfDocument::content() const
{
    return QRectF(m->margin, m->margin, m->width - 2 * m->margin, m->height - 2 * m->margin);
}

// Example: size 9 is set as 0.54 points, which is 9 units at 1200 per inch; the painter's scale of
// 1200 / 72 makes that 150 units, or nine points on paper. Metrics taken on the writer therefore
// come out in points.
QFont PdfDocument::font(qreal size, bool bold) const
{
    QFont font;
    font.setFamilies(nabruFontFamilies(m->family));
    // The painter is scaled to points, so the font is sized in device points over that scale.
    font.setPointSizeF(size * 72.0 / kResolution);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Ligatures and contextual forms leave glyphs without their text in the PDF: searching and
    // copying then lose "tt" and the hyphens of dates.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

qreal PdfDocument::lineHeight(qreal size, bool bold) const
{
    return QFontMetricsF(font(size, bold), m->writer.get()).height();
}

qreal PdfDocument::textWidth(const QString& value, const QFont& font) const
{
    return QFontMetricsF(font, m->writer.get()).horizontalAdvance(value);
}

qreal PdfDocument::textHeight(const QString& value, const QFont& font, qreal width) const
{
    const QFontMetricsF metrics(font, m->writer.get());
    if (value.isEmpty()) return metrics.height();
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), kWrap, value).height();
}

QString PdfDocument::elidedText(const QString& value, const QFont& font, qreal width) const
{
    return QFontMetricsF(font, m->writer.get()).elidedText(value, Qt::ElideRight, width);
}

QStringList PdfDocument::textLines(const QString& value, const QFont& font, qreal width, int most) const
{
    QStringList lines;
    if (value.isEmpty()) return lines;
    QTextLayout layout(value, font, m->writer.get());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last allowed line takes the whole remainder, not just what the layout put on it, so
        // the ellipsis shows when more follows. With most 2, line two holds everything after line
        // one, cut to the width. The test needs most to be at least 1.
        if (int(lines.size()) == most - 1) {
            lines << elidedText(value.mid(line.textStart()).simplified(), font, width);
            break;
        }
        lines << value.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// restart sets the cursor back to the body's top, so a header set after content would put new
// pieces over those already recorded.
void PdfDocument::setHeader(PdfBand band)
{
    m->header = std::move(band);
    m->restart();
}

void PdfDocument::setFooter(PdfBand band)
{
    m->footer = std::move(band);
}

// Does not break the page itself. If the cursor passes the bottom, the next piece starts a page at
// the body's top and the rest of the space is dropped.
void PdfDocument::space(qreal points)
{
    m->y += points;
}

void PdfDocument::text(const QString& value, qreal size, const QColor& color, Qt::Alignment align, bool bold)
{
    const QFont f = font(size, bold);
    const QRectF area = content();
    const qreal height = textHeight(value, f, area.width());
    m->ensure(height);
    const QRectF place(area.left(), m->y, area.width(), height);
    m->draw([place, value, f, color, align](QPainter& painter) {
        painter.setFont(f);
        painter.setPen(color);
        painter.drawText(place, int(align) | kWrap, value);
    });
    m->y += height;
}

// The callback is kept and runs in finish, so whatever it refers to must live until then.
void PdfDocument::block(qreal height, std::function<void(QPainter&, const QRectF&)> draw)
{
    m->ensure(height);
    const QRectF area = content();
    const QRectF place(area.left(), m->y, area.width(), height);
    m->draw([place, draw = std::move(draw)](QPainter& painter) { draw(painter, place); });
    m->y += height;
}

bool PdfDocument::fitsOnePage(qreal height) const
{
    return m->margin + m->header.height + m->header.gap + height <= m->bottom();
}

void PdfDocument::table(const std::vector<qreal>& widths, const QStringList& titles,
                        const std::vector<QStringList>& rows, const PdfTableStyle& style)
{
    const QFont bodyFont = font(style.size);
    const QFont headFont = font(style.size, style.boldHeading);
    // The tallest wrapped cell sets the row's height. A column 100 wide with padX 8 wraps at 84; a
    // row with fewer texts than columns counts the rest as empty, one line high.
    const auto rowHeight = [&](const QStringList& cells, const QFont& f) {
        qreal tallest = 0;
        for (std::size_t i = 0; i < widths.size(); ++i)
            tallest = std::max(tallest, textHeight(cells.value(int(i)), f, widths[i] - 2 * style.padX));
        return tallest + 2 * style.padY;
    };
    const qreal left = content().left();
    const qreal whole = [&] {
        qreal sum = 0;
        for (const qreal w : widths) sum += w;
        return sum;
    }();
    const auto drawRow = [&](const QStringList& cells, qreal height, bool head) {
        const qreal top = m->y;
        // Copies the style, widths and cells, since it runs in finish, after table has returned
        // and its arguments may be gone.
        m->draw([=](QPainter& painter) {
            const QRectF band(left, top, whole, height);
            if (head) painter.fillRect(band, style.headingFill);
            painter.setFont(head ? headFont : bodyFont);
            painter.setPen(head ? style.headingInk : style.ink);
            qreal x = left;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                const QRectF cell(x + style.padX, top + style.padY, widths[i] - 2 * style.padX, height - 2 * style.padY);
                const Qt::Alignment column = style.align.empty() ? Qt::AlignLeft : style.align[std::min(i, style.align.size() - 1)];
                const Qt::Alignment align = head && style.headingAlign ? *style.headingAlign : column;
                painter.drawText(cell, int(align | Qt::AlignTop) | kWrap, cells.value(int(i)));
                x += widths[i];
            }
            if (style.grid) {
                painter.setPen(QPen(style.line, style.lineWidth));
                painter.setBrush(Qt::NoBrush);
                qreal edge = left;
                for (const qreal w : widths) {
                    painter.drawRect(QRectF(edge, top, w, height));
                    edge += w;
                }
            } else if (!head) {
                painter.setPen(QPen(style.line, style.lineWidth));
                painter.drawLine(QPointF(left, top + height), QPointF(left + whole, top + height));
            }
        });
        m->y += height;
    };
    const qreal headHeight = rowHeight(titles, headFont);
    const auto head = [&] {
        m->ensure(headHeight);
        drawRow(titles, headHeight, true);
    };
    head();
    for (const QStringList& row : rows) {
        const qreal height = rowHeight(row, bodyFont);
        // Tested here instead of through ensure because the heading must be repeated before the
        // row. A row too tall for a page is still drawn whole on the new page, and the following
        // row starts another.
        if (!m->fits(height)) {
            m->newPage();
            head();
        }
        drawRow(row, height, false);
    }
}

int PdfDocument::pageCount() const
{
    return int(m->pages.size());
}

QByteArray PdfDocument::finish()
{
    {
        QPainter painter(m->writer.get());
        if (!painter.isActive()) throw ApiException(QStringLiteral("The PDF document could not be started."));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kResolution / 72.0, kResolution / 72.0);
        const int pages = pageCount();
        const QRectF area = content();
        const QRectF headerArea(area.left(), m->margin, area.width(), m->header.height);
        const QRectF footerArea(area.left(), m->height - m->margin - m->footer.height, area.width(), m->footer.height);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1) m->writer->newPage();
            // Header and footer go first, so body pieces lie over them where they overlap.
            if (m->header.draw) m->header.draw(painter, headerArea, page, pages);
            if (m->footer.draw) m->footer.draw(painter, footerArea, page, pages);
            for (const auto& op : m->pages[std::size_t(page - 1)]) op(painter);
        }
        painter.end();
    }
    m->writer.reset();
    return m->bytes;
}

// Uses the same wrapping as textHeight, so an area of that height holds the text; the painter
// keeps this font and pen afterwards.
void drawPdfText(QPainter& painter, const QRectF& area, const QString& value, const QFont& font, const QColor& color,
                 Qt::Alignment align)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(area, int(align) | kWrap, value);
}

QCoro::Task<QImage> loadPdfImage(QString path, QString unreadable)
{
    auto read = [path] { return QImage(path); };
    QImage image = co_await offThread(std::move(read));
    if (image.isNull()) throw ApiException(unreadable);
    co_return image;
}
