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
#include <cmath>
#include <memory>
#include <optional>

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
constexpr qreal kInnerWidth = kColumnWidth - 2 * kCellPadding - 2 * kStickerPadding;
// Code 128's quiet zone on either side, in modules, as zint adds it.
constexpr int kQuietModules = 10;
// One dot of a 600 dpi printer, in points.
constexpr qreal kDot = 72.0 / 600.0;
// Bars stretched to the sticker's width blur at their edges; from this module (points) down they
// are drawn in whole dots instead.
constexpr qreal kLooseModule = 0.6;
// The narrowest module in dots: 0.127 mm, what hand scanners read off paper; a 300 dpi
// rendering of it still scans.
constexpr int kNarrowestDots = 3;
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

// The bars of one code, as zint lays them out: x and width in shares of the whole symbol, and
// the symbol's width in modules, quiet zones included when they are part of it. With quiet zones they are part of the symbol; without, the
// sticker's white padding holds them.
struct Bars
{
    std::vector<std::pair<qreal, qreal>> spans;
    int modules = 0;
    bool quietZones = true;
};

Bars code128Bars(const QString& data, bool quietZones)
{
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) throw ApiException(QStringLiteral("The barcode could not be drawn."));
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->output_options = quietZones ? BARCODE_QUIET_ZONES : 0;
    symbol->show_hrt = 0;
    const QByteArray bytes = data.toLatin1();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    if (status >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0)
        throw ApiException(QStringLiteral("The barcode %1 could not be drawn: %2")
                               .arg(data, QString::fromLatin1(symbol->errtxt)));
    Bars bars;
    bars.modules = symbol->width + (quietZones ? 2 * kQuietModules : 0);
    bars.quietZones = quietZones;
    const qreal width = symbol->vector->width;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next)
        bars.spans.emplace_back(rect->x / width, rect->width / width);
    return bars;
}

// The bars of one code and how they are drawn: across the sticker's bar width with the quiet
// zones inside it while its modules are wide enough to scan wherever their edges fall; else in
// whole printer dots on the page's dot grid, quiet zones in the white padding, as wide as the
// sticker's inner width allows. None when even the narrowest module of that kind does not fit.
struct FittedBars
{
    Bars bars;
    qreal width = kBarsWidth;
    // The module in points when the bars are drawn on the dot grid; 0 when they are stretched.
    qreal module = 0;
};

std::optional<FittedBars> fittedBars(const QString& data)
{
    // Even digit pairs, the densest characters (5.5 modules each), fit no more than this.
    constexpr int kMostCharacters = int(kInnerWidth / (kNarrowestDots * kDot) / 5.5);
    if (data.size() > kMostCharacters) return std::nullopt;
    Bars framed = code128Bars(data, true);
    if (kBarsWidth / framed.modules >= kLooseModule) return FittedBars{std::move(framed), kBarsWidth, 0};
    Bars bare = code128Bars(data, false);
    const int dots = int(kInnerWidth / (bare.modules * kDot));
    if (dots < kNarrowestDots) return std::nullopt;
    const qreal module = dots * kDot;
    const qreal width = bare.modules * module;
    return FittedBars{std::move(bare), width, module};
}

// The most characters of `data` that still scan: the longest start of it that fits.
int longestFittingStart(const QString& data)
{
    int low = 0, high = int(data.size());
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fittedBars(data.left(middle))) low = middle;
        else high = middle - 1;
    }
    return low;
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
        FittedBars bars;
        qreal codeTextSize = kCodeTextSize;
        qreal height = 0;
    };

    [[nodiscard]] static qreal innerWidth() { return kInnerWidth; }

    Sticker layOut(StickerTexts texts) const
    {
        Sticker sticker;
        sticker.titleLines = m_doc.textLines(texts.title, m_doc.font(kTitleSize, true), innerWidth(), kTitleLines);
        std::optional<FittedBars> bars = fittedBars(texts.data);
        if (!bars) throw ApiException(stickerCodeRefusal(texts.data));
        sticker.bars = std::move(*bars);
        // A long code's text shrinks to the sticker rather than run over its edge.
        const qreal textWidth = m_doc.textWidth(texts.data, m_doc.font(kCodeTextSize));
        if (textWidth > innerWidth())
            sticker.codeTextSize = kCodeTextSize * innerWidth() / textWidth;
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

        const qreal barsWidth = sticker.bars.width;
        qreal barsLeft = origin.x() + (width - barsWidth) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(Palette::barInk));
        if (const qreal module = sticker.bars.module; module > 0) {
            // Every edge on the dot grid of the page, whose points the painter draws in.
            barsLeft = std::round(barsLeft / kDot) * kDot;
            const qreal modules = sticker.bars.bars.modules;
            for (const auto& [x, share] : sticker.bars.bars.spans)
                painter.drawRect(QRectF(barsLeft + std::round(x * modules) * module, y, std::round(share * modules) * module,
                                        kBarsHeight));
        } else {
            for (const auto& [x, share] : sticker.bars.bars.spans)
                painter.drawRect(QRectF(barsLeft + x * barsWidth, y, share * barsWidth, kBarsHeight));
        }
        y += kBarsHeight;
        const qreal textLeft = origin.x() + kStickerPadding;
        drawLine(painter, QRectF(textLeft, y, innerWidth(), m_doc.lineHeight(kCodeTextSize)), sticker.texts.data,
                 m_doc.font(sticker.codeTextSize), tone(Palette::barInk), Qt::AlignHCenter | Qt::AlignTop);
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

QString stickerCodeRefusal(const QString& code)
{
    const QString data = safeBarcodeData(code);
    if (fittedBars(data)) return {};
    constexpr int kShown = 24;
    const QString shown = data.size() > kShown ? data.left(kShown) + QStringLiteral("…") : data;
    return QStringLiteral("The barcode %1 is too long to scan on a sticker. Keep it to %2 characters.")
        .arg(shown)
        .arg(longestFittingStart(data));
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
