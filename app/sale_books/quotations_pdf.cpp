/*
 * Renders a quotation or an order form as a PDF and writes it to the exports folder. exportQuote
 * drives the whole path: quotePdfBytes loads the brand image and the font, renderQuotePdf sets up
 * header and footer and lets layOut write the body, and the finished bytes go to writeExportFile.
 * Rendering and writing run through offThread, so the window stays responsive. The record, the
 * assets and the bytes are copied or moved into each job, so the jobs share no state with the
 * dialog.
 */
#include "sale_books/quotations_pdf.h"

#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/export_files.h"
#include "api/record_reader.h"
#include "kit/kit_pdf_document.h"
#include "kit/theme.h"
#include "sale_books/quotations_model.h"

#include <QFileInfo>
#include <QPainter>

#include <array>
#include <optional>

namespace {

// The document's own accent, not a screen colour.
constexpr QRgb kAccent = Palette::deepGreen;
constexpr qreal kMargin = 56.69;
constexpr qreal kBrandWidth = 160;
constexpr qreal kBodySize = 10;
constexpr qreal kCellPadding = 8;
constexpr qreal kHeaderGap = 14;
constexpr qreal kFooterGap = 14;
constexpr auto kBrandAsset = "/assets/brand/nabru-wordmark.png";
constexpr auto kFontAsset = "/assets/fonts/Manrope.ttf";
constexpr auto kSystemFont = "C:\\Windows\\Fonts\\arial.ttf";
// Shares of the content width: article, quantity, rate, tax, total.
constexpr std::array<qreal, 5> kColumnShares{0.40, 0.16, 0.15, 0.11, 0.18};

// A rate or amount the record leaves out, for a reader who may not see rates, shows a dash.
QString hiddenOr(std::optional<qint64> value, QString (*form)(qint64))
{
    // Depends on presence, not on the value: a tax of 0 prints "0.0%", a missing one prints the
    // dash.
    return value ? form(*value) : QStringLiteral("—");
}

// Writes the body from top to bottom, so the order of the calls is the order on the page. An order
// form and a quotation differ only in the lines under the business name and in the closing
// sentence.
void layOut(PdfDocument& doc, const Json& quote, const QString& businessName, bool orderForm)
{
    const QColor accent = tone(kAccent);
    const QColor text = tone(Palette::text);
    doc.space(18);
    doc.text(businessName, 19, accent);
    doc.space(12);
    if (orderForm) {
        const QString delivery = fieldAt(quote, "deliveryDate") != nullptr ? textAt(quote, "deliveryDate") : QStringLiteral("To confirm");
        doc.text(textAt(quote, "number") + QStringLiteral("  |  Delivery: ") + delivery, kBodySize, text);
        doc.text(QStringLiteral("Reference: ") + textAt(quote, "reference"), kBodySize, text);
        doc.text(QStringLiteral("Delivery: ") + textAt(quote, "address"), kBodySize, text);
        doc.text(QStringLiteral("Notes: ") + textAt(quote, "notes"), kBodySize, text);
    } else {
        doc.text(textAt(quote, "number") + QStringLiteral("  |  Valid until ") + textAt(quote, "validUntil"), kBodySize, text);
    }
    doc.space(18);
    doc.text(QStringLiteral("Prepared for ") + textAt(quote, "company"), kBodySize, text);
    // Trimming serves the test alone: a contact of nothing but spaces gets no line, any other is
    // printed as stored.
    if (const QString contact = textAt(quote, "contact").trimmed(); !contact.isEmpty())
        doc.text(QStringLiteral("Contact: ") + textAt(quote, "contact"), kBodySize, text);
    doc.space(22);

    std::vector<QStringList> rows;
    for (const Json& line : quoteLines(quote)) {
        // The line break puts the variant under the code and name within the same cell. The five
        // cells must keep the order of `titles` and kColumnShares.
        rows.push_back({textAt(line, "sku") + QStringLiteral(" - ") + textAt(line, "name") + QLatin1Char('\n') + textAt(line, "variant"),
                        plainNumber(line.value("quantity", Json())) + QLatin1Char(' ') + textAt(line, "unit"),
                        hiddenOr(shownAmount(line, "ratePaise"), pdfMoney),
                        hiddenOr(shownAmount(line, "taxBps"), pdfTaxRate),
                        hiddenOr(shownAmount(line, "totalPaise"), pdfMoney)});
    }
    const QStringList titles{QStringLiteral("Article / assortment"), QStringLiteral("Qty / unit"), QStringLiteral("Rate"),
                             QStringLiteral("Tax"), QStringLiteral("Total")};
    std::vector<qreal> widths;
    // The shares add up to 1, so the table fills the content width exactly; changing one means
    // changing another.
    for (const qreal share : kColumnShares) widths.push_back(doc.content().width() * share);
    PdfTableStyle style;
    style.size = 9;
    style.padX = style.padY = kCellPadding;
    style.align = {Qt::AlignLeft, Qt::AlignRight};
    style.headingFill = accent;
    style.headingInk = tone(Palette::onDark);
    style.ink = tone(Palette::text);
    style.line = tone(Palette::border);
    doc.table(widths, titles, rows, style);
    doc.space(18);

    const std::array<std::pair<const char*, const char*>, 4> totals{{{"Subtotal", "subtotalPaise"},
                                                                     {"Discount", "discountPaise"},
                                                                     {"Tax", "taxPaise"},
                                                                     {"Total", "totalPaise"}}};
    for (const auto& [label, key] : totals) {
        // shownAmount decides whether the row appears, since amountOf alone would turn a hidden
        // total into 0. An amount that is really 0 keeps its row.
        if (!shownAmount(quote, key)) continue;
        doc.space(4);
        doc.text(QString::fromLatin1(label) + QStringLiteral(":  ") + pdfMoney(amountOf(quote, key)), kBodySize, text,
                 Qt::AlignRight);
        doc.space(4);
    }
    doc.space(22);
    doc.text(QStringLiteral("Terms"), kBodySize, accent);
    doc.space(6);
    // The heading above is printed in either case; only the text depends on the field.
    if (fieldAt(quote, "terms") != nullptr) doc.text(textAt(quote, "terms"), kBodySize, text);
    doc.space(18);
    doc.text(orderForm ? QStringLiteral("Order form: ") + textAt(quote, "status")
                             + QStringLiteral(". Order acceptance and stock entries are recorded separately.")
                       : QStringLiteral("Draft quotation for review. Order acceptance is recorded separately."),
             10, text);
}

}  // namespace

QCoro::Task<QuotePdfAssets> loadQuotePdfAssets()
{
    QuotePdfAssets assets;
    assets.brand = co_await loadPdfImage(applicationRoot() + QString::fromLatin1(kBrandAsset),
                                         QStringLiteral("The brand image could not be read."));
    // The system's Arial where the file is, else the bundled font.
    const QString system = QString::fromLatin1(kSystemFont);
    // Looking for the file touches the disk, so it goes through offThread too. The path is
    // captured by value and the job does not depend on this coroutine's locals.
    auto look = [system] { return QFileInfo(system).isFile(); };
    const bool systemThere = co_await offThread(look);
    const QString font = systemThere ? system : applicationRoot() + QString::fromLatin1(kFontAsset);
    assets.fontFamily = co_await registerPdfFont(font, QStringLiteral("The document font could not be read."));
    co_return assets;
}

QByteArray renderQuotePdf(const Json& quote, const QString& businessName, const QuotePdfAssets& assets)
{
    // Anything but an object is replaced by an empty one, so the field lookups below have an
    // object to read and the document comes out without lines or totals.
    const Json record = quote.is_object() ? quote : Json::object();
    const bool orderForm = stringAt(record, "documentType") == "order-form";
    const QString title = orderForm ? QStringLiteral("ORDER FORM") : QStringLiteral("QUOTATION DRAFT");
    PdfDocument doc(assets.fontFamily, QPageLayout::Portrait, kMargin, textAt(record, "number"));

    // Header: the brand at the left, the title at the right, centred on one line.
    const QImage brand = assets.brand;
    // Scales the height to the fixed width: an image of 800 by 200 gives 160 * 200 / 800 = 40. An
    // image without width gives 0 instead of a division by zero.
    const qreal brandHeight = brand.width() > 0 ? kBrandWidth * brand.height() / brand.width() : 0;
    const QFont titleFont = doc.font(16);
    // The taller of the two sets the height, so neither brand nor title is cut off, and both are
    // centred within it.
    const qreal headerHeight = std::max(brandHeight, doc.lineHeight(16));
    // Captures by value, so the drawing does not depend on this function's locals whenever the
    // document calls it.
    doc.setHeader({headerHeight, kHeaderGap, [=](QPainter& painter, const QRectF& area, int, int) {
                       painter.drawImage(QRectF(area.left(), area.top() + (area.height() - brandHeight) / 2, kBrandWidth,
                                                brandHeight),
                                         brand);
                       drawPdfText(painter, area, title, titleFont, tone(kAccent), Qt::AlignRight | Qt::AlignVCenter);
                   }});
    const QFont footerFont = doc.font(9);
    // Uses the page number but not the last argument, so the footer reads "Page 2" without a
    // total.
    doc.setFooter({doc.lineHeight(9), kFooterGap, [footerFont](QPainter& painter, const QRectF& area, int page, int) {
                       const QColor muted = tone(Palette::muted);
                       drawPdfText(painter, area, QStringLiteral("Prepared with Nabru Radod ER by Corvel"), footerFont, muted,
                                   Qt::AlignLeft | Qt::AlignVCenter);
                       drawPdfText(painter, area, QStringLiteral("Page ") + QString::number(page), footerFont, muted,
                                   Qt::AlignRight | Qt::AlignVCenter);
                   }});
    layOut(doc, record, businessName, orderForm);
    return doc.finish();
}

// Takes its arguments by value, because the coroutine is suspended while the assets load and
// references to the caller's objects might not last that long.
QCoro::Task<QByteArray> quotePdfBytes(Json quote, QString businessName)
{
    const QuotePdfAssets assets = co_await loadQuotePdfAssets();
    auto job = [quote = std::move(quote), businessName = std::move(businessName), assets] {
        return renderQuotePdf(quote, businessName, assets);
    };
    co_return co_await offThread(job);
}

QCoro::Task<QString> exportQuote(Json quote, QString businessName)
{
    // The name and the id must be read before the next step moves the record away.
    const QString name = quoteFileName(quote);
    const QString owner = textAt(quote, "id");
    const QByteArray bytes = co_await quotePdfBytes(std::move(quote), std::move(businessName));
    // The folder is worked out here, when the lambda is made; only the writing happens in the job.
    // The path it returns is the one the dialog names in its toast, and an exception from any step
    // reaches the dialog's catch through co_await.
    auto write = [folder = exportsFolder(), name, owner, bytes] { return writeExportFile(folder, name, owner, bytes); };
    co_return co_await offThread(write);
}
