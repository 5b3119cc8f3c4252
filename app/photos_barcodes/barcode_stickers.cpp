#include "photos_barcodes/barcode_stickers.h"

#include "api/api_exception.h"
#include "api/export_files.h"
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/file_names.h"
#include "api/record_reader.h"
#include "api/size_colour.h"
#include "kit/kit_pdf_document.h"
#include "kit/theme.h"
#include "photos_barcodes/variant_barcodes.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace {

// The sheet in points: A4 portrait, three columns.
constexpr qreal kPageWidth = 595.28;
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

// One line of text, never wrapped: a code wider than its bars stays on one line.
void drawLine(QPainter& painter, const QRectF& area, const QString& value, const QFont& font, const QColor& color,
              Qt::Alignment align)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(area, int(align), value);
}

// Lays the stickers out as rows of three on the document's pages.
class StickerSheet
{
public:
    explicit StickerSheet(PdfDocument& doc) : m_doc(doc) {}

    void print(const Json& article, const std::vector<Json>& rows, bool showPrice)
    {
        for (std::size_t first = 0; first < rows.size(); first += kColumns) {
            std::vector<Sticker> line;
            qreal height = 0;
            for (std::size_t i = first; i < std::min(rows.size(), first + kColumns); ++i) {
                line.push_back(layOut(stickerTexts(article, rows[i], showPrice)));
                height = std::max(height, line.back().height);
            }
            m_doc.block(height + 2 * kCellPadding, [this, line = std::move(line), height](QPainter& painter, const QRectF& area) {
                for (std::size_t i = 0; i < line.size(); ++i)
                    draw(painter, line[i],
                         area.topLeft() + QPointF(qreal(i) * kColumnWidth + kCellPadding, kCellPadding), height);
            });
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

    [[nodiscard]] static qreal innerWidth()
    {
        return kColumnWidth - 2 * kCellPadding - 2 * kStickerPadding;
    }

    Sticker layOut(StickerTexts texts) const
    {
        Sticker sticker;
        sticker.titleLines = m_doc.textLines(texts.title, m_doc.font(kTitleSize, true), innerWidth(), kTitleLines);
        sticker.bars = code128Bars(texts.data);
        sticker.texts = std::move(texts);
        sticker.height = 2 * kStickerPadding + qreal(sticker.titleLines.size()) * m_doc.lineHeight(kTitleSize, true)
                         + kTitleGap + m_doc.lineHeight(kVariantSize) + kBarsGap + kBarsHeight
                         + m_doc.lineHeight(kCodeTextSize);
        return sticker;
    }

    void draw(QPainter& painter, const Sticker& sticker, QPointF origin, qreal height) const
    {
        const qreal width = kColumnWidth - 2 * kCellPadding;
        QPainterPath edge;
        const qreal inset = kEdgeWidth / 2;
        edge.addRoundedRect(QRectF(origin, QSizeF(width, height)).adjusted(inset, inset, -inset, -inset), kStickerRadius,
                            kStickerRadius);
        painter.setPen(QPen(tone(Palette::stickerEdge), kEdgeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(edge);

        const qreal left = origin.x() + kStickerPadding;
        qreal y = origin.y() + kStickerPadding;
        const QFont title = m_doc.font(kTitleSize, true);
        const qreal titleHeight = m_doc.lineHeight(kTitleSize, true);
        for (const QString& line : sticker.titleLines) {
            drawLine(painter, QRectF(left, y, innerWidth(), titleHeight), line, title, tone(Palette::deepGreen),
                        Qt::AlignLeft | Qt::AlignVCenter);
            y += titleHeight;
        }
        y += kTitleGap;

        const QFont variant = m_doc.font(kVariantSize);
        const QFont price = m_doc.font(kVariantSize, true);
        const qreal variantHeight = m_doc.lineHeight(kVariantSize);
        qreal variantWidth = innerWidth();
        if (!sticker.texts.price.isEmpty()) {
            drawLine(painter, QRectF(left, y, innerWidth(), variantHeight), sticker.texts.price, price,
                        tone(Palette::text), Qt::AlignRight | Qt::AlignVCenter);
            variantWidth -= m_doc.textWidth(sticker.texts.price, price) + kPriceGap;
        }
        drawLine(painter, QRectF(left, y, variantWidth, variantHeight),
                    m_doc.elidedText(sticker.texts.variant, variant, variantWidth), variant, tone(Palette::text),
                    Qt::AlignLeft | Qt::AlignVCenter);
        y += variantHeight + kBarsGap;

        const qreal barsLeft = origin.x() + (width - kBarsWidth) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(Palette::barInk));
        for (const auto& [x, share] : sticker.bars.spans)
            painter.drawRect(QRectF(barsLeft + x * kBarsWidth, y, share * kBarsWidth, kBarsHeight));
        y += kBarsHeight;
        drawLine(painter, QRectF(barsLeft, y, kBarsWidth, m_doc.lineHeight(kCodeTextSize)), sticker.texts.data,
                    m_doc.font(kCodeTextSize), tone(Palette::barInk), Qt::AlignHCenter | Qt::AlignTop);
    }

    PdfDocument& m_doc;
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

QCoro::Task<QString> loadLabelPdfFont()
{
    const QString unreadable = QStringLiteral("The sticker font could not be read.");
#ifdef Q_OS_WIN
    const QString system = QStringLiteral("C:/Windows/Fonts/arial.ttf");
    auto look = [system] { return QFileInfo(system).isFile(); };
    if (co_await offThread(look)) {
        // A system font that cannot be read gives way to the program's own.
        try {
            co_return co_await registerPdfFont(system, unreadable);
        } catch (const ApiException&) {
        }
    }
#endif
    co_return co_await registerPdfFont(applicationRoot() + QString::fromLatin1(kFontAsset), unreadable);
}

namespace {

QByteArray renderBarcodeLabelsPdf(const Json& article, const Json& rows, bool showPrice, const QString& family)
{
    const std::vector<Json> printed = stickerRows(article, rows);
    PdfDocument doc(family, QPageLayout::Portrait, kMargin, QStringLiteral("Barcodes ") + textAt(article, "sku"));
    StickerSheet(doc).print(article, printed, showPrice);
    return doc.finish();
}

}  // namespace

QCoro::Task<QByteArray> barcodeLabelsPdfBytes(Json article, Json rows, bool showPrice)
{
    const QString family = co_await loadLabelPdfFont();
    auto job = [article = std::move(article), rows = std::move(rows), showPrice, family] {
        return renderBarcodeLabelsPdf(article, rows, showPrice, family);
    };
    co_return co_await offThread(job);
}

QCoro::Task<QString> exportBarcodeLabelsPdf(Json article, Json rows, bool showPrice)
{
    const QString folder = exportsFolder();
    const QString name = barcodeLabelsFileName(article);
    // The article's own file is replaced; another article's of the same name is kept.
    const QString owner =
        idOf(article).isEmpty() ? textAt(article, "sku") + QLatin1Char('\n') + textAt(article, "name") : idOf(article);
    const QByteArray bytes = co_await barcodeLabelsPdfBytes(std::move(article), std::move(rows), showPrice);
    auto job = [folder, name, owner, bytes] { return writeExportFile(folder, name, owner, bytes); };
    co_return co_await offThread(job);
}
