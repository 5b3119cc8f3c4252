#include "photos_barcodes/barcode_stickers.h"

#include "api/api_exception.h"
#include "api/export_files.h"
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/file_names.h"
#include "api/record_reader.h"
#include "api/size_colour.h"
#include "kit/theme.h"
#include "photos_barcodes/variant_barcodes.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace {

// The sheet in points: A4 portrait, three columns.
constexpr qreal kPageWidth = 595.28;
constexpr qreal kPageHeight = 841.89;
constexpr qreal kMargin = 18;
constexpr int kColumns = 3;
constexpr qreal kColumnWidth = (kPageWidth - 2 * kMargin) / kColumns;
constexpr qreal kCellPadding = 4;
constexpr qreal kStickerPadding = 7;
constexpr qreal kStickerRadius = 4;
constexpr qreal kEdgeWidth = 0.7;
constexpr qreal kTitleSize = 8.2;
constexpr int kTitleLines = 2;
constexpr qreal kVariantSize = 7.2;
constexpr qreal kCodeTextSize = 7.5;
constexpr qreal kTitleGap = 2;
constexpr qreal kBarsGap = 4;
constexpr qreal kPriceGap = 6;
constexpr qreal kBarsWidth = 152;
constexpr qreal kBarsHeight = 36;
constexpr int kResolution = 1200;
constexpr auto kFontAsset = "/assets/fonts/Manrope.ttf";

QString separated(const QStringList& parts)
{
    return parts.join(QStringLiteral(" · "));
}

// "INR 9.99/piece": only for a rate held as a number.
QString priceText(const Json& article, bool showPrice)
{
    const Json* paise = fieldAt(article, "pricePaise");
    if (!showPrice || !paise || !paise->is_number()) return {};
    const QString unit = textAt(article, "unit");
    return QStringLiteral("INR ") + QString::number(paise->get<double>() / 100.0, 'f', 2) + QLatin1Char('/')
           + (unit.isEmpty() ? QStringLiteral("pc") : unit);
}

// The bars of one code, as zint lays them out: x and width in shares of the whole symbol, quiet
// zones included.
struct Bars
{
    std::vector<std::pair<qreal, qreal>> spans;
};

Bars code128Bars(const QString& data)
{
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) throw ApiException(QStringLiteral("The barcode could not be drawn."));
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->show_hrt = 0;
    const QByteArray bytes = data.toLatin1();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    if (status >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0)
        throw ApiException(QStringLiteral("The barcode %1 could not be drawn: %2")
                               .arg(data, QString::fromLatin1(symbol->errtxt)));
    Bars bars;
    const qreal width = symbol->vector->width;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next)
        bars.spans.emplace_back(rect->x / width, rect->width / width);
    return bars;
}

// Lays the stickers out in points on a painter scaled to points.
class StickerSheet
{
public:
    StickerSheet(QPdfWriter& writer, QPainter& painter, QString family)
        : m_writer(writer), m_painter(painter), m_family(std::move(family))
    {
    }

    void print(const Json& article, const std::vector<Json>& rows, bool showPrice)
    {
        qreal y = kMargin;
        for (std::size_t first = 0; first < rows.size(); first += kColumns) {
            std::vector<Sticker> line;
            qreal height = 0;
            for (std::size_t i = first; i < std::min(rows.size(), first + kColumns); ++i) {
                line.push_back(layOut(stickerTexts(article, rows[i], showPrice)));
                height = std::max(height, line.back().height);
            }
            const qreal rowHeight = height + 2 * kCellPadding;
            if (y + rowHeight > kPageHeight - kMargin && y > kMargin) {
                m_writer.newPage();
                y = kMargin;
            }
            for (std::size_t i = 0; i < line.size(); ++i)
                draw(line[i], QPointF(kMargin + qreal(i) * kColumnWidth + kCellPadding, y + kCellPadding), height);
            y += rowHeight;
        }
    }

private:
    struct Sticker
    {
        StickerTexts texts;
        QStringList titleLines;
        Bars bars;
        qreal height = 0;
    };

    [[nodiscard]] QFont font(qreal size, bool bold = false) const
    {
        QFont font(m_family);
        // The painter is scaled to points, so the font is sized in device points over that scale.
        font.setPointSizeF(size * 72.0 / kResolution);
        font.setHintingPreference(QFont::PreferNoHinting);
        // Shaped glyphs lose their text in the PDF: the codes must read back as printed.
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setBold(bold);
        return font;
    }

    [[nodiscard]] qreal lineHeight(const QFont& f) const
    {
        return QFontMetricsF(f, &m_writer).height();
    }

    // At most `most` lines of `width`; the last one cut with an ellipsis when more would follow.
    [[nodiscard]] QStringList wrapped(const QString& text, const QFont& f, qreal width, int most) const
    {
        QStringList lines;
        if (text.isEmpty()) return lines;
        QTextLayout layout(text, f, &m_writer);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (int(lines.size()) == most - 1) {
                const QFontMetricsF metrics(f, &m_writer);
                lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    [[nodiscard]] static qreal innerWidth()
    {
        return kColumnWidth - 2 * kCellPadding - 2 * kStickerPadding;
    }

    Sticker layOut(StickerTexts texts)
    {
        Sticker sticker;
        sticker.titleLines = wrapped(texts.title, font(kTitleSize, true), innerWidth(), kTitleLines);
        sticker.bars = code128Bars(texts.data);
        sticker.texts = std::move(texts);
        sticker.height = 2 * kStickerPadding + qreal(sticker.titleLines.size()) * lineHeight(font(kTitleSize, true))
                         + kTitleGap + lineHeight(font(kVariantSize)) + kBarsGap + kBarsHeight
                         + lineHeight(font(kCodeTextSize));
        return sticker;
    }

    void draw(const Sticker& sticker, QPointF origin, qreal height)
    {
        const qreal width = kColumnWidth - 2 * kCellPadding;
        QPainterPath edge;
        const qreal inset = kEdgeWidth / 2;
        edge.addRoundedRect(QRectF(origin, QSizeF(width, height)).adjusted(inset, inset, -inset, -inset), kStickerRadius,
                            kStickerRadius);
        m_painter.setPen(QPen(tone(Palette::stickerEdge), kEdgeWidth));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPath(edge);

        const qreal left = origin.x() + kStickerPadding;
        qreal y = origin.y() + kStickerPadding;
        const QFont title = font(kTitleSize, true);
        m_painter.setFont(title);
        m_painter.setPen(tone(Palette::deepGreen));
        for (const QString& line : sticker.titleLines) {
            m_painter.drawText(QRectF(left, y, innerWidth(), lineHeight(title)), int(Qt::AlignLeft | Qt::AlignVCenter), line);
            y += lineHeight(title);
        }
        y += kTitleGap;

        const QFont variant = font(kVariantSize);
        const QFont price = font(kVariantSize, true);
        const qreal variantHeight = lineHeight(variant);
        qreal variantWidth = innerWidth();
        m_painter.setPen(tone(Palette::text));
        if (!sticker.texts.price.isEmpty()) {
            m_painter.setFont(price);
            const QRectF box(left, y, innerWidth(), variantHeight);
            m_painter.drawText(box, int(Qt::AlignRight | Qt::AlignVCenter), sticker.texts.price);
            variantWidth -= QFontMetricsF(price, &m_writer).horizontalAdvance(sticker.texts.price) + kPriceGap;
        }
        m_painter.setFont(variant);
        const QString shown = QFontMetricsF(variant, &m_writer).elidedText(sticker.texts.variant, Qt::ElideRight, variantWidth);
        m_painter.drawText(QRectF(left, y, variantWidth, variantHeight), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
        y += variantHeight + kBarsGap;

        const qreal barsLeft = origin.x() + (width - kBarsWidth) / 2;
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(tone(Palette::barInk));
        for (const auto& [x, share] : sticker.bars.spans)
            m_painter.drawRect(QRectF(barsLeft + x * kBarsWidth, y, share * kBarsWidth, kBarsHeight));
        y += kBarsHeight;
        const QFont code = font(kCodeTextSize);
        m_painter.setFont(code);
        m_painter.setPen(tone(Palette::barInk));
        m_painter.drawText(QRectF(barsLeft, y, kBarsWidth, lineHeight(code)), int(Qt::AlignHCenter | Qt::AlignTop),
                           sticker.texts.data);
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    QString m_family;
};

}  // namespace

QString safeBarcodeData(const QString& code)
{
    QString kept;
    for (const QChar c : code.trimmed())
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E) kept += c;
    return kept.isEmpty() ? QStringLiteral("000000") : kept;
}

std::vector<Json> stickerRows(const Json& article, const Json& rows)
{
    std::vector<Json> kept;
    if (!rows.is_array() || rows.empty()) {
        QString code = QStringLiteral("ITEM");
        for (const char* key : {"barcode", "tallyBarcode", "sku"})
            if (const auto text = optionalTextAt(article, key)) {
                code = *text;
                break;
            }
        Json row{{"code", code.trimmed().toStdString()},
                 {"size", variantListText(valueAt(article, "sizes")).trimmed().toStdString()},
                 {"color", variantListText(valueAt(article, "colors")).trimmed().toStdString()},
                 {"packMode", "box"},
                 {"packQty", parsePackingNumber(article)}};
        if (!textAt(row, "code").isEmpty()) kept.push_back(std::move(row));
        return kept;
    }
    for (const Json& row : rows)
        if (!textAt(row, "code").trimmed().isEmpty()) kept.push_back(row);
    return kept;
}

StickerTexts stickerTexts(const Json& article, const Json& row, bool showPrice)
{
    StickerTexts texts;
    texts.title = (textAt(article, "sku") + QStringLiteral(" · ") + textAt(article, "name")).trimmed();
    QStringList variant;
    if (const QString size = textAt(row, "size"); !size.trimmed().isEmpty()) variant << QStringLiteral("Sz: ") + size;
    if (const QString colour = textAt(row, "color"); !colour.trimmed().isEmpty()) variant << colour;
    variant << variantBarcodePackLabel(row);
    texts.variant = separated(variant);
    texts.price = priceText(article, showPrice);
    texts.data = safeBarcodeData(textAt(row, "code"));
    return texts;
}

QString barcodeLabelsFileName(const Json& article)
{
    QString stem = QStringLiteral("barcodes");
    for (const char* key : {"sku", "name"})
        if (const auto text = optionalTextAt(article, key)) {
            stem = *text;
            break;
        }
    return QStringLiteral("Barcodes_") + replaceFileNameCharacters(stem) + QStringLiteral(".pdf");
}

QString loadLabelPdfFont()
{
    static QMutex lock;
    static QString family;
    const QMutexLocker locked(&lock);
    if (!family.isEmpty()) return family;
    QStringList files;
#ifdef Q_OS_WIN
    files << QStringLiteral("C:/Windows/Fonts/arial.ttf");
#endif
    files << applicationRoot() + QString::fromLatin1(kFontAsset);
    for (const QString& file : files) {
        if (!QFile::exists(file)) continue;
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) return family = families.front();
    }
    throw ApiException(QStringLiteral("The sticker font could not be read."));
}

QByteArray barcodeLabelsPdfBytes(const Json& article, const Json& rows, bool showPrice)
{
    const QString family = loadLabelPdfFont();
    const std::vector<Json> printed = stickerRows(article, rows);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(QStringLiteral("Barcodes ") + textAt(article, "sku"));
        writer.setCreator(QStringLiteral("Nabru Radod ER"));
        QPainter painter(&writer);
        if (!painter.isActive()) throw ApiException(QStringLiteral("The PDF document could not be started."));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kResolution / 72.0, kResolution / 72.0);
        StickerSheet(writer, painter, family).print(article, printed, showPrice);
        painter.end();
    }
    return bytes;
}

QCoro::Task<QString> exportBarcodeLabelsPdf(Json article, Json rows, bool showPrice)
{
    const QString folder = exportsFolder();
    const QString name = barcodeLabelsFileName(article);
    // The article's own file is replaced; another article's of the same name is kept.
    const QString owner =
        idOf(article).isEmpty() ? textAt(article, "sku") + QLatin1Char('\n') + textAt(article, "name") : idOf(article);
    auto job = [article = std::move(article), rows = std::move(rows), showPrice, folder, name, owner] {
        return writeExportFile(folder, name, owner, barcodeLabelsPdfBytes(article, rows, showPrice));
    };
    co_return co_await offThread(job);
}
