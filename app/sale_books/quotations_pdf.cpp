#include "sale_books/quotations_pdf.h"

#include "api/api_exception.h"
#include "api/atomic_file.h"
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/record_reader.h"
#include "sale_books/quotations_model.h"
#include "kit/theme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <optional>
#include <stdexcept>

namespace {

// The document's own accent, not a screen colour.
constexpr QRgb kAccent = Palette::deepGreen;
constexpr qreal kPageWidth = 595.28;
constexpr qreal kPageHeight = 841.89;
constexpr qreal kMargin = 56.69;
constexpr qreal kContentWidth = kPageWidth - 2 * kMargin;
constexpr qreal kBrandWidth = 160;
constexpr int kResolution = 1200;
constexpr qreal kBodySize = 10;
constexpr qreal kCellPadding = 8;
constexpr qreal kHeaderGap = 14;
constexpr qreal kFooterGap = 14;
constexpr auto kBrandAsset = "/assets/brand/nabru-wordmark.png";
constexpr auto kFontAsset = "/assets/fonts/Manrope.ttf";
// Shares of the content width: article, quantity, rate, tax, total.
constexpr std::array<qreal, 5> kColumnShares{0.40, 0.16, 0.15, 0.11, 0.18};

// A rate or amount the record leaves out, for a reader who may not see rates, shows a dash.
QString hiddenOr(std::optional<qint64> value, QString (*form)(qint64))
{
    return value ? form(*value) : QStringLiteral("—");
}

// Lays text out top to bottom in points, starting a page (header and footer) when it runs out.
class QuoteDocument
{
public:
    QuoteDocument(QPdfWriter& writer, QPainter& painter, const QImage& brand, const QString& family, QString title)
        : m_writer(writer), m_painter(painter), m_brand(brand), m_family(family), m_title(std::move(title))
    {
        startPage();
    }

    [[nodiscard]] QFont font(qreal size) const
    {
        QFont font;
        // Hindi names and notes are drawn in the bundled Devanagari font, embedded like Manrope.
        font.setFamilies(nabruFontFamilies(m_family));
        // The painter is scaled to points, so the font is sized in device points over that scale.
        font.setPointSizeF(size * 72.0 / kResolution);
        font.setHintingPreference(QFont::PreferNoHinting);
        // Ligatures and contextual forms leave glyphs without their text in the PDF: searching
        // and copying then lose "tt" and the hyphens of dates.
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setWeight(QFont::Normal);
        return font;
    }

    void space(qreal points)
    {
        m_y += points;
    }

    void text(const QString& value, qreal size, QColor color = tone(Palette::text), Qt::Alignment align = Qt::AlignLeft)
    {
        const QFont f = font(size);
        const qreal height = textHeight(value, f, kContentWidth);
        ensure(height);
        m_painter.setFont(f);
        m_painter.setPen(color);
        m_painter.drawText(QRectF(kMargin, m_y, kContentWidth, height), int(align) | Qt::TextWordWrap, value);
        m_y += height;
    }

    void table(const QStringList& titles, const std::vector<std::array<QString, 5>>& rows)
    {
        tableHead(titles);
        for (const auto& row : rows) {
            const qreal height = rowHeight(row);
            if (!fits(height)) {
                newPage();
                tableHead(titles);
            }
            drawRow(row, height, false);
        }
    }

private:
    [[nodiscard]] qreal bottom() const
    {
        return kPageHeight - kMargin - footerHeight() - kFooterGap;
    }

    [[nodiscard]] qreal footerHeight() const
    {
        return QFontMetricsF(font(9), &m_writer).height();
    }

    [[nodiscard]] qreal textHeight(const QString& value, const QFont& f, qreal width) const
    {
        const QFontMetricsF metrics(f, &m_writer);
        if (value.isEmpty()) return metrics.height();
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, value).height();
    }

    [[nodiscard]] bool fits(qreal height) const
    {
        return m_y + height <= bottom();
    }

    void ensure(qreal height)
    {
        if (!fits(height) && m_y > m_bodyTop) newPage();
    }

    void newPage()
    {
        m_writer.newPage();
        startPage();
    }

    void startPage()
    {
        ++m_page;
        // Header: the brand at the left, the title at the right, centred on one line.
        const qreal brandHeight = m_brand.width() > 0 ? kBrandWidth * m_brand.height() / m_brand.width() : 0;
        const QFont titleFont = font(16);
        const qreal titleHeight = QFontMetricsF(titleFont, &m_writer).height();
        const qreal headerHeight = std::max(brandHeight, titleHeight);
        m_painter.drawImage(QRectF(kMargin, kMargin + (headerHeight - brandHeight) / 2, kBrandWidth, brandHeight), m_brand);
        m_painter.setFont(titleFont);
        m_painter.setPen(tone(kAccent));
        m_painter.drawText(QRectF(kMargin, kMargin, kContentWidth, headerHeight), Qt::AlignRight | Qt::AlignVCenter, m_title);

        const QFont footerFont = font(9);
        const QRectF footer(kMargin, kPageHeight - kMargin - footerHeight(), kContentWidth, footerHeight());
        m_painter.setFont(footerFont);
        m_painter.setPen(tone(Palette::muted));
        m_painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Prepared with Nabru Radod ER by Corvel"));
        m_painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page ") + QString::number(m_page));

        m_y = m_bodyTop = kMargin + headerHeight + kHeaderGap;
    }

    [[nodiscard]] static qreal columnWidth(std::size_t index)
    {
        return kContentWidth * kColumnShares[index];
    }

    [[nodiscard]] qreal rowHeight(const std::array<QString, 5>& cells) const
    {
        qreal tallest = 0;
        for (std::size_t i = 0; i < cells.size(); ++i)
            tallest = std::max(tallest, textHeight(cells[i], font(9), columnWidth(i) - 2 * kCellPadding));
        return tallest + 2 * kCellPadding;
    }

    void tableHead(const QStringList& titles)
    {
        std::array<QString, 5> cells;
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = titles.value(int(i));
        const qreal height = rowHeight(cells);
        ensure(height);
        drawRow(cells, height, true);
    }

    void drawRow(const std::array<QString, 5>& cells, qreal height, bool head)
    {
        const QRectF band(kMargin, m_y, kContentWidth, height);
        if (head) m_painter.fillRect(band, tone(kAccent));
        m_painter.setFont(font(9));
        m_painter.setPen(head ? tone(Palette::onDark) : tone(Palette::text));
        qreal x = kMargin;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const QRectF cell(x + kCellPadding, m_y + kCellPadding, columnWidth(i) - 2 * kCellPadding,
                              height - 2 * kCellPadding);
            const Qt::Alignment align = i == 0 ? Qt::AlignLeft : Qt::AlignRight;
            m_painter.drawText(cell, int(align | Qt::AlignTop) | Qt::TextWordWrap, cells[i]);
            x += columnWidth(i);
        }
        if (!head) {
            m_painter.setPen(QPen(tone(Palette::border), 0.6));
            m_painter.drawLine(QPointF(kMargin, m_y + height), QPointF(kMargin + kContentWidth, m_y + height));
        }
        m_y += height;
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    const QImage& m_brand;
    QString m_family;
    QString m_title;
    int m_page = 0;
    qreal m_y = 0;
    qreal m_bodyTop = 0;
};

void layOut(QuoteDocument& doc, const Json& quote, const QString& businessName, bool orderForm)
{
    const QColor accent = tone(kAccent);
    doc.space(18);
    doc.text(businessName, 19, accent);
    doc.space(12);
    if (orderForm) {
        const QString delivery = fieldAt(quote, "deliveryDate") != nullptr ? textAt(quote, "deliveryDate") : QStringLiteral("To confirm");
        doc.text(textAt(quote, "number") + QStringLiteral("  |  Delivery: ") + delivery, kBodySize);
        doc.text(QStringLiteral("Reference: ") + textAt(quote, "reference"), kBodySize);
        doc.text(QStringLiteral("Delivery: ") + textAt(quote, "address"), kBodySize);
        doc.text(QStringLiteral("Notes: ") + textAt(quote, "notes"), kBodySize);
    } else {
        doc.text(textAt(quote, "number") + QStringLiteral("  |  Valid until ") + textAt(quote, "validUntil"), kBodySize);
    }
    doc.space(18);
    doc.text(QStringLiteral("Prepared for ") + textAt(quote, "company"), kBodySize);
    if (const QString contact = textAt(quote, "contact").trimmed(); !contact.isEmpty())
        doc.text(QStringLiteral("Contact: ") + textAt(quote, "contact"), kBodySize);
    doc.space(22);

    std::vector<std::array<QString, 5>> rows;
    for (const Json& line : quoteLines(quote)) {
        rows.push_back({textAt(line, "sku") + QStringLiteral(" - ") + textAt(line, "name") + QLatin1Char('\n') + textAt(line, "variant"),
                        plainNumber(line.value("quantity", Json())) + QLatin1Char(' ') + textAt(line, "unit"),
                        hiddenOr(shownAmount(line, "ratePaise"), pdfMoney),
                        hiddenOr(shownAmount(line, "taxBps"), pdfTaxRate),
                        hiddenOr(shownAmount(line, "totalPaise"), pdfMoney)});
    }
    const QStringList titles{QStringLiteral("Article / assortment"), QStringLiteral("Qty / unit"), QStringLiteral("Rate"),
                             QStringLiteral("Tax"), QStringLiteral("Total")};
    doc.table(titles, rows);
    doc.space(18);

    const std::array<std::pair<const char*, const char*>, 4> totals{{{"Subtotal", "subtotalPaise"},
                                                                     {"Discount", "discountPaise"},
                                                                     {"Tax", "taxPaise"},
                                                                     {"Total", "totalPaise"}}};
    for (const auto& [label, key] : totals) {
        if (!shownAmount(quote, key)) continue;
        doc.space(4);
        doc.text(QString::fromLatin1(label) + QStringLiteral(":  ") + pdfMoney(amountOf(quote, key)), kBodySize,
                 tone(Palette::text), Qt::AlignRight);
        doc.space(4);
    }
    doc.space(22);
    doc.text(QStringLiteral("Terms"), kBodySize, accent);
    doc.space(6);
    if (fieldAt(quote, "terms") != nullptr) doc.text(textAt(quote, "terms"), kBodySize);
    doc.space(18);
    doc.text(orderForm ? QStringLiteral("Order form: ") + textAt(quote, "status")
                             + QStringLiteral(". Order acceptance and stock entries are recorded separately.")
                       : QStringLiteral("Draft quotation for review. Order acceptance is recorded separately."),
             10);
}

}  // namespace

QuotePdfAssets loadQuotePdfAssets()
{
    QuotePdfAssets assets;
    QFile brand(applicationRoot() + QString::fromLatin1(kBrandAsset));
    if (!brand.open(QIODevice::ReadOnly)) throw ApiException(QStringLiteral("The brand image could not be read."));
    assets.brandImage = brand.readAll();

    // Loaded once; the family stays registered for later documents.
    static QString family;
    if (family.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(applicationRoot() + QString::fromLatin1(kFontAsset));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) throw ApiException(QStringLiteral("The document font could not be read."));
        family = families.front();
    }
    if (!loadDevanagariFont()) throw ApiException(QStringLiteral("The document font could not be read."));
    assets.fontFamily = family;
    return assets;
}

QByteArray renderQuotePdf(const Json& quote, const QString& businessName, const QuotePdfAssets& assets)
{
    const QImage brand = QImage::fromData(assets.brandImage);
    if (brand.isNull()) throw ApiException(QStringLiteral("The brand image could not be read."));
    const Json record = quote.is_object() ? quote : Json::object();
    const bool orderForm = stringAt(record, "documentType") == "order-form";

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(textAt(record, "number"));
        writer.setCreator(QStringLiteral("Nabru Radod ER"));
        QPainter painter(&writer);
        if (!painter.isActive()) throw ApiException(QStringLiteral("The PDF document could not be started."));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kResolution / 72.0, kResolution / 72.0);
        QuoteDocument doc(writer, painter, brand, assets.fontFamily,
                          orderForm ? QStringLiteral("ORDER FORM") : QStringLiteral("QUOTATION DRAFT"));
        layOut(doc, record, businessName, orderForm);
        painter.end();
    }
    return bytes;
}

QCoro::Task<QByteArray> quotePdfBytes(Json quote, QString businessName)
{
    const QuotePdfAssets assets = loadQuotePdfAssets();
    auto job = [quote = std::move(quote), businessName = std::move(businessName), assets] {
        return renderQuotePdf(quote, businessName, assets);
    };
    co_return co_await offThread(job);
}

QCoro::Task<QString> exportQuote(Json quote, QString businessName)
{
    const QString name = quoteFileName(quote);
    const QString owner = textAt(quote, "id");
    const QByteArray bytes = co_await quotePdfBytes(std::move(quote), std::move(businessName));
    const QString folder = projectRoot() + QStringLiteral("/data/exports");
    auto write = [folder, name, owner, bytes] { return writeOwnedExport(folder, name, owner, bytes); };
    co_return co_await offThread(write);
}
