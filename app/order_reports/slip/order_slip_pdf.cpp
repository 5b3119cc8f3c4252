/*
 * Lays out an order as a PDF slip and returns it as bytes or writes it to the exports folder. The
 * entry points settle whether rates may be shown and fetch the footer note, then pass an
 * OrderSlipSetup on. orderSlipBytes() loads the wordmark and font and runs renderOrderSlip()
 * through offThread(). Rendering works from its arguments alone: header and footer are set first,
 * then the party block, one of two item tables, and the closing row with notes and totals. The
 * helpers that choose sizes, layout, groups and cell texts do no drawing.
 */
#include "order_reports/slip/order_slip_pdf.h"

#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/export_files.h"
#include "api/file_names.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/size_colour.h"
#include "api/values.h"
#include "kit/kit_pdf_document.h"
#include "kit/theme.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The slip's own print colours, not screen colours.
constexpr QRgb kPrimary = Palette::deepGreen;
constexpr QRgb kPartyFill = 0xFFF4F7F5;
constexpr QRgb kBoxBorder = 0xFFE0E0E0;
constexpr QRgb kFooterRule = 0xFFBDBDBD;
constexpr QRgb kInk = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

constexpr qreal kMargin = 24;
constexpr qreal kWordmarkWidth = 110;
constexpr qreal kHeaderGap = 12;
constexpr qreal kBoxInset = 8;
constexpr qreal kBoxRadius = 4;
constexpr qreal kCellInsetX = 6;
constexpr qreal kCellInsetY = 2;
constexpr qreal kInfoSize = 9;
constexpr qreal kTableSize = 8.5;
// Width of the totals box. Together with kNotesGap it takes 214 from the content width, and the
// notes get the rest.
constexpr qreal kTotalsWidth = 190;
constexpr qreal kNotesGap = 24;
constexpr qreal kFooterRow = 4;
constexpr qreal kBandGap = 8;
constexpr auto kSystemFont = "C:\\Windows\\Fonts\\arial.ttf";
constexpr auto kFontAsset = "/assets/fonts/Manrope.ttf";
constexpr auto kWordmarkAsset = "/assets/brand/nabru-wordmark.png";
// Number of distinct sizes from which the page turns to landscape.
constexpr int kLandscapeFrom = 8;

const QString kDash = QStringLiteral("—");

// Cuts off any fraction towards zero, so 1250.9 becomes 1250. A missing value stays nullopt and is
// not turned into 0, which lets pdfAmount() print a dash for an unknown amount.
std::optional<qint64> paiseAt(const Json& record, const std::string& key)
{
    const std::optional<double> value = numberAt(record, key);
    if (!value) return std::nullopt;
    return qint64(std::trunc(*value));
}

double numberOr(const Json& record, const std::string& key, double fallback)
{
    return numberAt(record, key).value_or(fallback);
}

bool packLine(const Json& line)
{
    return stringAt(line, "entryMode") == "pack";
}

QString orDash(const QString& text)
{
    return text.isEmpty() ? kDash : text;
}

// Prefers the order date. Otherwise the creation timestamp is cut at its "T", leaving the date
// part; text without a "T" is used whole.
QString slipDate(const Json& order)
{
    if (fieldAt(order, "orderDate")) return textAt(order, "orderDate");
    return textAt(order, "createdAt").section(QLatin1Char('T'), 0, 0);
}

// Joins whichever parts exist: terms "Advance" and 30 credit days give "Advance · 30 days". With
// neither, the result is empty and the party block shows a dash.
QString partyTerms(const Json& order)
{
    QStringList parts;
    if (const QString terms = textAt(order, "paymentTerms"); !terms.isEmpty()) parts << terms;
    if (fieldAt(order, "creditDays")) parts << textAt(order, "creditDays") + QStringLiteral(" days");
    return parts.join(QStringLiteral(" · "));
}

// One label and value in the party block. The share is a weight relative to the other cells of the
// same row, so shares 3 and 2 take 60% and 40% of the width.
struct InfoCell
{
    QString label;
    QString value;
    qreal share;
};

std::vector<std::vector<InfoCell>> partyRows(const Json& order)
{
    QString company = textAt(order, "company");
    if (const QString city = textAt(order, "city"); !city.isEmpty()) company += QStringLiteral(", ") + city;
    std::vector<std::vector<InfoCell>> rows{
        {{QStringLiteral("M/s"), company, 3}, {QStringLiteral("Transport"), textAt(order, "transportName"), 2}},
        {{QStringLiteral("Person Concerned"), textAt(order, "contact"), 3}, {QStringLiteral("Agent"), textAt(order, "agentName"), 2}},
        {{QStringLiteral("GST No"), textAt(order, "gstin"), 2},
         {QStringLiteral("Party Mb. No"), textAt(order, "phone"), 2},
         {QStringLiteral("Dispatch Dt"), textAt(order, "deliveryDate"), 2}},
        {{QStringLiteral("Delivery"), textAt(order, "address"), 3}, {QStringLiteral("Terms & Payments"), partyTerms(order), 2}},
    };
    // The reference row is left out when empty, unlike the rows above, which stay and show dashes.
    if (const QString reference = textAt(order, "reference"); !reference.isEmpty())
        rows.push_back({{QStringLiteral("Reference / PO #"), reference, 1}});
    return rows;
}

// The party block: label-value cells in rows on a light box.
void partyBlock(PdfDocument& doc, const Json& order)
{
    // Works in two passes: the cells are measured and placed first, because the box needs its
    // total height before it is requested, and then drawn at the position the document hands back.
    const QFont label = doc.font(kInfoSize, true);
    const QFont value = doc.font(kInfoSize);
    const qreal inner = doc.content().width() - 2 * kBoxInset;
    // A measured cell, with coordinates relative to the top left corner of the block and not to
    // the page.
    struct Placed
    {
        QRectF cell;
        qreal labelWidth;
        QString label;
        QString value;
    };
    std::vector<Placed> placed;
    qreal y = kBoxInset;
    for (const auto& row : partyRows(order)) {
        const qreal shares = std::accumulate(row.begin(), row.end(), 0.0, [](qreal sum, const InfoCell& c) { return sum + c.share; });
        qreal x = kBoxInset;
        qreal tallest = 0;
        const std::size_t first = placed.size();
        for (const InfoCell& c : row) {
            // Splits the inner width by share: with 500 available, shares of 3 and 2 give cells of
            // 300 and 200.
            const qreal width = inner * c.share / shares;
            const QString labelText = c.label + QStringLiteral(": ");
            const qreal labelWidth = doc.textWidth(labelText, label);
            const QString shown = orDash(c.value);
            // The value wraps in what the label leaves over. The minimum of 1 keeps the wrapping
            // width positive when a long label fills the cell.
            const qreal textWidth = std::max<qreal>(1, width - 2 * kCellInsetX - labelWidth);
            tallest = std::max(tallest, doc.textHeight(shown, value, textWidth) + 2 * kCellInsetY);
            // The height is entered as 0 because the row's tallest cell is not known until all its
            // cells have been measured; the loop below fills it in.
            placed.push_back({QRectF(x, y, width, 0), labelWidth, labelText, shown});
            x += width;
        }
        for (std::size_t i = first; i < placed.size(); ++i) placed[i].cell.setHeight(tallest);
        y += tallest;
    }
    const qreal height = y + kBoxInset;
    // The painter callback captures copies, so it does not depend on this function's locals when
    // it is called.
    doc.block(height, [placed, label, value](QPainter& painter, const QRectF& area) {
        painter.setPen(QPen(tone(kBoxBorder), 1));
        painter.setBrush(tone(kPartyFill));
        painter.drawRoundedRect(area, kBoxRadius, kBoxRadius);
        painter.setBrush(Qt::NoBrush);
        for (const Placed& p : placed) {
            // Moves the cell from block to page coordinates and applies the same insets that were
            // used for measuring; different insets here could make the text wrap at another point
            // than the height allows for.
            const QRectF cell = p.cell.translated(area.topLeft()).adjusted(kCellInsetX, kCellInsetY, -kCellInsetX, -kCellInsetY);
            drawPdfText(painter, cell, p.label, label, tone(kPrimary));
            drawPdfText(painter, cell.adjusted(p.labelWidth, 0, 0, 0), p.value, value, tone(kInk));
        }
    });
}

// Both item tables share this style, so a change here affects the size grid and the detailed list
// alike.
PdfTableStyle tableStyle()
{
    PdfTableStyle style;
    style.size = kTableSize;
    style.padX = 5;
    style.padY = 3;
    style.boldHeading = true;
    style.headingAlign = Qt::AlignHCenter;
    style.align = {Qt::AlignLeft};
    style.headingFill = tone(kPrimary);
    style.headingInk = tone(kWhite);
    style.ink = tone(kInk);
    style.grid = true;
    style.line = tone(kInk);
    style.lineWidth = 1;
    return style;
}

// Draws one row per group of lines with a column for each size. Titles, widths and the cells from
// pdfSizeGridRow() must agree in number and order, including the two extra columns when rates are
// shown.
void sizeGridTable(PdfDocument& doc, const Json& order, bool rates)
{
    const QStringList sizes = slipSizes(order);
    QStringList titles{QStringLiteral("S.No"), QStringLiteral("Article / Colour")};
    titles << sizes << QStringLiteral("Pcs");
    if (rates) titles << QStringLiteral("Rate") << QStringLiteral("Amount");
    const qreal whole = doc.content().width();
    // Sum of the columns that do not depend on the sizes: serial number 30 and pieces 40, plus
    // rate 64 and amount 72, making 70 or 206.
    const qreal fixed = 30 + 40 + (rates ? 64 + 72 : 0);
    // Shares out what is left after reserving 150 for the article, within 22 to 36 per size. With
    // 550 in all, rates shown and 5 sizes, (550 - 206 - 150) / 5 is 38.8, which is cut to 36; 7
    // sizes get about 27.7 each. At the lower limit of 22 the article column gives up part of its
    // 150. The minimum divisor of 1 avoids dividing by zero when there are no sizes.
    const qreal sizeWidth = std::clamp((whole - fixed - 150) / std::max<qsizetype>(1, sizes.size()), 22.0, 36.0);
    // The article column takes the remainder, so the widths add up to the full content width: 164
    // in the example with 5 sizes.
    std::vector<qreal> widths{30, whole - fixed - sizeWidth * qreal(sizes.size())};
    for (qsizetype i = 0; i < sizes.size(); ++i) widths.push_back(sizeWidth);
    widths.push_back(40);
    if (rates) widths.insert(widths.end(), {64, 72});
    std::vector<QStringList> rows;
    int serial = 0;
    // The serial number counts groups, so it can end lower than the number of order lines.
    for (const SizeGridGroup& group : sizeGridGroups(order)) rows.push_back(pdfSizeGridRow(group, ++serial, sizes, rates));
    doc.table(widths, titles, rows, tableStyle());
}

// Draws one row per order line. The titles, the widths and the cells of pdfDetailedRow() must stay
// in the same order, 7 of them without rates and 9 with.
void detailedTable(PdfDocument& doc, const Json& order, bool rates)
{
    QStringList titles{QStringLiteral("#"),     QStringLiteral("Code / Article"), QStringLiteral("Size"),
                       QStringLiteral("Colour"), QStringLiteral("Boxes"),         QStringLiteral("Pcs/Box"),
                       QStringLiteral("Total Qty")};
    if (rates) titles << QStringLiteral("Rate") << QStringLiteral("Amount");
    // The 0 holds the place of the article column, which is computed below.
    std::vector<qreal> widths{26, 0, 36, 46, 38, 48, 50};
    if (rates) widths.insert(widths.end(), {86, 68});
    // Has to come after the rate columns are added, since it subtracts the sum of all other
    // widths. With 550 in all, the article gets 306 without rates and 152 with them.
    widths[1] = doc.content().width() - std::accumulate(widths.begin(), widths.end(), 0.0);
    std::vector<QStringList> rows;
    int serial = 0;
    for (const Json& line : records(order, "lines")) rows.push_back(pdfDetailedRow(line, ++serial, rates));
    doc.table(widths, titles, rows, tableStyle());
}

// One line of the totals box: its text, size, weight and colour.
struct TotalLine
{
    QString text;
    qreal size = kInfoSize;
    bool bold = false;
    QRgb colour = kInk;
    // A rule above it, or a gap above it.
    bool ruleAbove = false;
    qreal gapAbove = 0;
};

// Builds the totals from top to bottom. Boxes appear only above zero, pieces in every case, and
// discount and tax only when positive; subtotal and grand total are printed even when unknown, as
// a dash.
std::vector<TotalLine> totalLines(const Json& order, bool rates)
{
    std::vector<TotalLine> lines;
    if (numberOr(order, "totalBoxes", 0) > 0) lines.push_back({QStringLiteral("Total Boxes: ") + textAt(order, "totalBoxes")});
    lines.push_back({QStringLiteral("Total Pieces: ") + formatQty(numberOr(order, "totalPieces", 0))});
    // Every line after this point carries money, so a slip without rates ends here.
    if (!rates) return lines;
    lines.push_back({QStringLiteral("Subtotal: ") + pdfAmount(paiseAt(order, "subtotalPaise")), kInfoSize, false, kInk, false, 4});
    if (paiseAt(order, "discountPaise").value_or(0) > 0)
        lines.push_back({QStringLiteral("Discount: -") + pdfAmount(paiseAt(order, "discountPaise"))});
    if (paiseAt(order, "taxPaise").value_or(0) > 0) lines.push_back({QStringLiteral("Tax: ") + pdfAmount(paiseAt(order, "taxPaise"))});
    lines.push_back({QStringLiteral("Grand Total: ") + pdfAmount(paiseAt(order, "totalPaise")), 12, true, kPrimary, true, 4});
    return lines;
}

// Notes and terms on the left, the totals box on the right.
void closingRow(PdfDocument& doc, const Json& order, bool rates)
{
    // Measures both columns before anything is drawn, because their heights decide whether they
    // can stand side by side in one block.
    const qreal whole = doc.content().width();
    const qreal leftWidth = whole - kTotalsWidth - kNotesGap;
    // A measured text with its offset from the top of the block. Size and weight are kept beside
    // the font because the flowing path below passes them to doc.text() instead of a QFont.
    struct Piece
    {
        QString text;
        QFont font;
        QRgb colour;
        qreal top;
        qreal height;
        qreal size;
        bool bold;
    };
    std::vector<Piece> left;
    qreal leftHeight = 0;
    // Measures a text at the left column's width and stacks it under the previous one; leftHeight
    // serves both as the next offset and as the running total.
    const auto add = [&](const QString& text, qreal size, bool bold, QRgb colour) {
        const QFont font = doc.font(size, bold);
        const qreal height = doc.textHeight(text, font, leftWidth);
        left.push_back({text, font, colour, leftHeight, height, size, bold});
        leftHeight += height;
    };
    const QString notes = textAt(order, "notes").trimmed();
    const QString terms = textAt(order, "terms").trimmed();
    if (!notes.isEmpty()) {
        add(QStringLiteral("Notes:"), kInfoSize, true, kPrimary);
        add(notes, kTableSize, false, kInk);
        // Gap between the notes and the terms heading.
        leftHeight += 6;
    }
    if (!terms.isEmpty()) {
        add(QStringLiteral("Terms & Conditions:"), kInfoSize, true, kPrimary);
        add(terms, kTableSize, false, kInk);
    }

    std::vector<Piece> right;
    std::vector<qreal> rules;
    // Starts at the top inset, and the bottom inset is added after the loop. A box with a single
    // line is therefore that line's height plus 16.
    qreal rightHeight = kBoxInset;
    for (const TotalLine& line : totalLines(order, rates)) {
        rightHeight += line.gapAbove;
        // The rule's offset is recorded here and drawn later; the 2 added afterwards keeps the
        // text clear of it.
        if (line.ruleAbove) {
            rules.push_back(rightHeight);
            rightHeight += 2;
        }
        const QFont font = doc.font(line.size, line.bold);
        const qreal height = doc.lineHeight(line.size, line.bold);
        right.push_back({line.text, font, line.colour, rightHeight, height, line.size, line.bold});
        rightHeight += height;
    }
    rightHeight += kBoxInset;

    // Used by both paths below. It expects an area spanning the full content width and places the
    // box at its right edge.
    const auto drawTotals = [right, rules, whole](QPainter& painter, const QRectF& area) {
        const QRectF box(area.left() + whole - kTotalsWidth, area.top(), kTotalsWidth, area.height());
        painter.setPen(QPen(tone(kBoxBorder), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kBoxRadius, kBoxRadius);
        painter.setPen(QPen(tone(kInk), 0.5));
        for (const qreal y : rules)
            painter.drawLine(QPointF(box.left() + kBoxInset, box.top() + y), QPointF(box.right() - kBoxInset, box.top() + y));
        for (const Piece& p : right)
            drawPdfText(painter, QRectF(box.left() + kBoxInset, box.top() + p.top, kTotalsWidth - 2 * kBoxInset, p.height),
                        p.text, p.font, tone(p.colour), Qt::AlignRight | Qt::AlignTop);
    };
    const qreal height = std::max(leftHeight, rightHeight);
    // While the taller column fits on one page, both are drawn in a single block and stay
    // together.
    if (doc.fitsOnePage(height)) {
        doc.block(height, [left, leftWidth, drawTotals, rightHeight](QPainter& painter, const QRectF& area) {
            for (const Piece& p : left)
                drawPdfText(painter, QRectF(area.left(), area.top() + p.top, leftWidth, p.height), p.text, p.font, tone(p.colour));
            // Hands over an area of the box's own height; the full area would stretch the frame
            // down to the end of longer notes.
            drawTotals(painter, QRectF(area.topLeft(), QSizeF(area.width(), rightHeight)));
        });
        return;
    }
    // Notes too long for one page flow on after the totals.
    doc.block(rightHeight, drawTotals);
    doc.space(kBandGap);
    // The offsets and heights measured for the narrow column are not used here; doc.text()
    // receives the plain texts again, one after the other.
    for (const Piece& p : left) doc.text(p.text, p.size, tone(p.colour), Qt::AlignLeft, p.bold);
}

// Prepares the page header: wordmark at the left, workspace name and status beside it, order
// number and date at the right. All is measured once here, and the callback only draws.
void header(PdfDocument& doc, const Json& order, const QString& workspaceName, const OrderSlipAssets& assets)
{
    const QImage wordmark = assets.wordmark;
    // Keeps the image's proportions at a fixed width: an image of 440 by 80 becomes 110 by 20. An
    // empty image has width 0, and the check avoids dividing by it.
    const qreal markHeight = wordmark.width() > 0 ? kWordmarkWidth * wordmark.height() / wordmark.width() : 0;
    const QFont nameFont = doc.font(15, true);
    const QFont kindFont = doc.font(kInfoSize);
    const QFont numberFont = doc.font(13, true);
    const QFont dateFont = doc.font(10);
    const qreal leftHeight = doc.lineHeight(15, true) + doc.lineHeight(kInfoSize);
    const qreal rightHeight = doc.lineHeight(13, true) + doc.lineHeight(10);
    // The tallest of the three parts sets the header height, and each part is centred vertically
    // within it.
    const qreal height = std::max({markHeight, leftHeight, rightHeight});
    const QString status = fieldAt(order, "status") ? textAt(order, "status") : QStringLiteral("Draft");
    const QString kind = QStringLiteral("ORDER FORM · ") + status;
    const QString number = QStringLiteral("Order No: ") + orDash(textAt(order, "number"));
    const QString date = QStringLiteral("Date: ") + slipDate(order);
    const qreal nameLine = doc.lineHeight(15, true);
    const qreal numberLine = doc.lineHeight(13, true);
    // The body starts 10 points under the header on every page.
    doc.setHeader({height, 10, [=](QPainter& painter, const QRectF& area, int, int) {
                       // The number and date lines use the full header width with right alignment,
                       // while the name and status are limited to 55% of it. The two page
                       // arguments go unused because the header is the same on every page.
                       painter.drawImage(QRectF(area.left(), area.top() + (height - markHeight) / 2, kWordmarkWidth, markHeight),
                                         wordmark);
                       const qreal textLeft = area.left() + kWordmarkWidth + kHeaderGap;
                       const qreal top = area.top() + (height - leftHeight) / 2;
                       const qreal width = area.width() * 0.55;
                       drawPdfText(painter, QRectF(textLeft, top, width, nameLine), workspaceName, nameFont, tone(kPrimary));
                       drawPdfText(painter, QRectF(textLeft, top + nameLine, width, leftHeight - nameLine), kind, kindFont, tone(kInk));
                       const qreal rightTop = area.top() + (height - rightHeight) / 2;
                       const QRectF right(area.left(), rightTop, area.width(), rightHeight);
                       drawPdfText(painter, QRectF(right.left(), right.top(), right.width(), numberLine), number, numberFont,
                                   tone(kPrimary), Qt::AlignRight | Qt::AlignTop);
                       drawPdfText(painter, right.adjusted(0, numberLine, 0, 0), date, dateFont, tone(kInk),
                                   Qt::AlignRight | Qt::AlignTop);
                   }});
}

// Prepares the page footer: a rule, one row with three texts at left, centre and right, and below
// it the optional note. The height depends on how the note wraps at the content width.
void footer(PdfDocument& doc, const Json& order, const QString& note)
{
    const QFont rowFont = doc.font(kInfoSize);
    const QFont pageFont = doc.font(8);
    const QFont noteFont = doc.font(8);
    const qreal rowHeight = doc.lineHeight(kInfoSize);
    const QString trimmedNote = note.trimmed();
    // Includes a gap of 2 above the note, which the drawing code takes off again. A blank note
    // adds no height and is not drawn.
    const qreal noteHeight = trimmedNote.isEmpty() ? 0 : 2 + doc.textHeight(trimmedNote, noteFont, doc.content().width());
    const QString prepared = QStringLiteral("Prepared By: ") + orDash(textAt(order, "salesmanName"));
    // Falls back from the ordering person to the contact, and then to a dash.
    QString by = textAt(order, "orderBy");
    if (by.isEmpty()) by = textAt(order, "contact");
    const QString orderBy = QStringLiteral("Order By: ") + orDash(by);
    doc.setFooter({kFooterRow + rowHeight + noteHeight, kBandGap, [=](QPainter& painter, const QRectF& area, int page, int pages) {
                       painter.setPen(QPen(tone(kFooterRule), 0.5));
                       painter.drawLine(area.topLeft(), area.topRight());
                       const QRectF row(area.left(), area.top() + kFooterRow, area.width(), rowHeight);
                       drawPdfText(painter, row, prepared, rowFont, tone(kInk), Qt::AlignLeft | Qt::AlignVCenter);
                       drawPdfText(painter, row, orderBy, rowFont, tone(kInk), Qt::AlignHCenter | Qt::AlignVCenter);
                       // Page number and page count arrive as arguments when a page is painted, so
                       // this text cannot be prepared outside the callback as the other two are.
                       drawPdfText(painter, row, QStringLiteral("Page %1 / %2").arg(page).arg(pages), pageFont, tone(kInk),
                                   Qt::AlignRight | Qt::AlignVCenter);
                       if (noteHeight > 0)
                           drawPdfText(painter, QRectF(area.left(), row.bottom() + 2, area.width(), noteHeight - 2), trimmedNote,
                                       noteFont, tone(kInk), Qt::AlignHCenter | Qt::AlignTop);
                   }});
}

// An owner sees rates without the right being consulted; for other users the catalogueRates right
// decides.
bool userSeesRates(const SectionContext& context)
{
    return context.owner() || context.can(Right::catalogueRates, Unloaded::refused);
}

}  // namespace

// Keeps an unknown amount apart from zero: nullopt prints as a dash, while 0 prints as an INR
// amount.
QString pdfAmount(std::optional<qint64> paise)
{
    return paise ? QStringLiteral("INR ") + hundredthsText(*paise) : kDash;
}

// The user's permission and the order's own setting must both allow rates. Only a boolean true in
// ratesHidden hides them; the type is checked first because get<bool>() throws on a value of
// another type.
bool slipShowsRates(const Json& order, bool userSeesRates)
{
    const Json* hidden = fieldAt(order, "ratesHidden");
    return userSeesRates && !(hidden && hidden->is_boolean() && hidden->get<bool>());
}

// Collects the distinct trimmed sizes of the lines, ignoring blanks. The result sets the grid's
// columns and also feeds slipLayout() and slipLandscape(). Comparison is by exact text, so "M" and
// "m" count as two sizes.
QStringList slipSizes(const Json& order)
{
    QStringList sizes;
    for (const Json& line : records(order, "lines")) {
        const QString size = textAt(line, "size").trimmed();
        if (!size.isEmpty() && !sizes.contains(size)) sizes << size;
    }
    // The stable sort keeps labels that compare as equal in the order in which the lines first
    // named them.
    std::stable_sort(sizes.begin(), sizes.end(), [](const QString& a, const QString& b) { return compareSizeLabels(a, b) < 0; });
    return sizes;
}

// The override comes first, then the order's own layout, then "size_grid". The grid is used only
// if at least one line has a size; without sizes, or with any other value, the detailed list is
// chosen.
QString slipLayout(const Json& order, const std::optional<QString>& layoutOverride)
{
    const QString chosen = layoutOverride ? *layoutOverride
                           : fieldAt(order, "pdfLayout") ? textAt(order, "pdfLayout")
                                                         : QStringLiteral("size_grid");
    return chosen == QLatin1String("size_grid") && !slipSizes(order).isEmpty() ? QStringLiteral("size_grid")
                                                                                 : QStringLiteral("detailed");
}

// Looks at the number of sizes and not at the layout, so a detailed slip with 8 distinct sizes is
// printed in landscape too, while 7 stay in portrait.
bool slipLandscape(const Json& order)
{
    return slipSizes(order).size() >= kLandscapeFrom;
}

// Merges lines that share product, colour, rate and entry mode into one row, in order of first
// appearance. Two pack lines with M at 2 boxes of 24 pieces in total and L at 1 box of 12 give one
// group with M 2, L 1 and a quantity of 36.
std::vector<SizeGridGroup> sizeGridGroups(const Json& order)
{
    std::vector<SizeGridGroup> groups;
    std::map<QString, std::size_t> byKey;
    for (const Json& line : records(order, "lines")) {
        const QString mode = fieldAt(line, "entryMode") ? textAt(line, "entryMode") : QStringLiteral("pack");
        // A missing rate is keyed as "0", so such lines join those with a rate of zero; the rate
        // shown is that of the group's first line.
        const QString rate = fieldAt(line, "ratePaise") ? textAt(line, "ratePaise") : QStringLiteral("0");
        const QString key = textAt(line, "productId") + QStringLiteral("||") + textAt(line, "color") + QStringLiteral("||") +
                            rate + QStringLiteral("||") + mode;
        // Stores the index the new group is about to get. An index stays valid when the vector
        // grows, which a pointer or reference to a group would not.
        auto [at, fresh] = byKey.try_emplace(key, groups.size());
        if (fresh)
            groups.push_back({textAt(line, "sku"), textAt(line, "name"), textAt(line, "color"), paiseAt(line, "ratePaise"), {}, 0, 0});
        SizeGridGroup& group = groups[at->second];
        // The size cells count boxes for pack lines and pieces otherwise, while the group's
        // quantity below adds up the line quantity in both cases. Mode is part of the key so that
        // the two units do not mix in one cell.
        const double count = numberOr(line, packLine(line) ? "boxes" : "quantity", 1);
        // Lines repeating a size add up in the same cell. A line without a size has no cell but
        // still counts towards quantity and amount.
        if (const QString size = textAt(line, "size").trimmed(); !size.isEmpty()) group.sizes[size] += count;
        group.quantity += numberOr(line, "quantity", 1);
        group.amount += paiseAt(line, "totalPaise").value_or(0);
    }
    return groups;
}

// Produces the cells in the order of the titles in sizeGridTable(). The sizes must be the same
// list that built those titles, or the counts land under the wrong heading.
QStringList pdfSizeGridRow(const SizeGridGroup& group, int serial, const QStringList& sizes, bool showRates)
{
    QString article = group.sku + QStringLiteral(" - ") + group.name;
    if (!group.colour.isEmpty()) article += QStringLiteral(" (") + group.colour + QLatin1Char(')');
    QStringList cells{QString::number(serial), article};
    for (const QString& size : sizes) {
        const auto found = group.sizes.find(size);
        // An "x" marks a size for which the group has no line, as distinct from a count of zero.
        cells << (found == group.sizes.end() ? QStringLiteral("x") : formatQty(found->second));
    }
    cells << formatQty(group.quantity);
    if (showRates) cells << pdfAmount(group.rate) << pdfAmount(group.amount);
    return cells;
}

// Produces the cells in the order of the titles in detailedTable(). Box columns are filled for
// pack lines, with 1 standing in for missing numbers; other lines show dashes there.
QStringList pdfDetailedRow(const Json& line, int serial, bool showRates)
{
    const bool pack = packLine(line);
    QString size = textAt(line, "size");
    // A line without a size shows its variant instead, and a dash if that is empty as well.
    if (size.isEmpty()) size = textAt(line, "variant");
    QStringList cells{QString::number(serial),
                      textAt(line, "sku") + QStringLiteral(" - ") + textAt(line, "name"),
                      orDash(size),
                      orDash(textAt(line, "color")),
                      pack ? (fieldAt(line, "boxes") ? textAt(line, "boxes") : QStringLiteral("1")) : kDash,
                      pack ? formatQty(numberOr(line, "piecesPerBox", 1)) : kDash,
                      formatQty(numberOr(line, "quantity", 1)) + QLatin1Char(' ') + textAt(line, "unit")};
    if (showRates) {
        // The rate is printed with what it applies to, such as "/pcs"; the line's unit serves when
        // no basis is given.
        QString basis = textAt(line, "rateBasis");
        if (basis.isEmpty()) basis = textAt(line, "unit");
        cells << pdfAmount(paiseAt(line, "ratePaise")) + QLatin1Char('/') + basis << pdfAmount(paiseAt(line, "totalPaise"));
    }
    return cells;
}

// Uses the system font if its file exists and the font shipped with the application otherwise. The
// file check goes through offThread(), so disk access does not hold up the calling thread.
QCoro::Task<QString> loadPdfFont()
{
    const QString system = QString::fromLatin1(kSystemFont);
    auto look = [system] { return QFileInfo(system).isFile(); };
    const bool systemThere = co_await offThread(look);
    const QString path = systemThere ? system : applicationRoot() + QString::fromLatin1(kFontAsset);
    co_return co_await registerPdfFont(path, QStringLiteral("The slip font could not be read."));
}

// Loads both assets before any rendering begins, so renderOrderSlip() needs no file access for
// them. A failure in either ends the whole load.
QCoro::Task<OrderSlipAssets> loadOrderSlipAssets()
{
    OrderSlipAssets assets;
    assets.wordmark = co_await loadPdfImage(applicationRoot() + QString::fromLatin1(kWordmarkAsset),
                                            QStringLiteral("The brand image could not be read."));
    assets.fontFamily = co_await loadPdfFont();
    co_return assets;
}

// Takes the footer note from the settings that come with the next-number answer. Without an api
// the note is empty and the slip is still made; a failing call is not caught here and reaches the
// awaiting caller.
QCoro::Task<QString> orderSlipNote(QPointer<SalesApi> api)
{
    if (!api) co_return QString();
    const Json answer = co_await api->call(QStringLiteral("/order-forms/next-number"));
    co_return textAt(valueAt(answer, "settings"), "jurisdictionNote");
}

QByteArray renderOrderSlip(const Json& order, const OrderSlipSetup& setup, const OrderSlipAssets& assets)
{
    // Anything other than an object is replaced by an empty one, so the helpers can look up fields
    // and find them missing, which gives a slip of dashes and defaults.
    const Json record = order.is_object() ? order : Json::object();
    // Decided once and passed to both the table and the totals, so the two cannot disagree about
    // showing money.
    const bool rates = slipShowsRates(record, setup.userSeesRates);
    PdfDocument doc(assets.fontFamily, slipLandscape(record) ? QPageLayout::Landscape : QPageLayout::Portrait, kMargin,
                    textAt(record, "number"));
    header(doc, record, setup.workspaceName, assets);
    footer(doc, record, setup.jurisdictionNote);
    // From here on the order of the calls is the order on paper.
    partyBlock(doc, record);
    doc.space(12);
    if (slipLayout(record, setup.layoutOverride) == QLatin1String("size_grid")) sizeGridTable(doc, record, rates);
    else detailedTable(doc, record, rates);
    doc.space(12);
    closingRow(doc, record, rates);
    return doc.finish();
}

// Moves the order and setup into the job, which then owns all it needs. The job is a local of this
// coroutine and lives on while the awaited work runs.
QCoro::Task<QByteArray> orderSlipBytes(Json order, OrderSlipSetup setup)
{
    const OrderSlipAssets assets = co_await loadOrderSlipAssets();
    auto job = [order = std::move(order), setup = std::move(setup), assets] { return renderOrderSlip(order, setup, assets); };
    co_return co_await offThread(job);
}

QCoro::Task<QString> writeOrderSlip(Json order, OrderSlipSetup setup)
{
    // The file name and the id must be read before the order is moved into orderSlipBytes() below;
    // afterwards the object no longer holds its data.
    const QString name = safeDocumentFilename(textAt(order, "number"), QStringLiteral("Order"), QStringLiteral("pdf"));
    const QString owner = idOf(order);
    const QByteArray bytes = co_await orderSlipBytes(std::move(order), std::move(setup));
    auto write = [folder = exportsFolder(), name, owner, bytes] { return writeExportFile(folder, name, owner, bytes); };
    co_return co_await offThread(write);
}

// Fetches the note first, then renders and writes the slip. It takes the api and the rate decision
// instead of a SectionContext, so a caller can use it without one.
QCoro::Task<QString> exportOrderSlip(QPointer<SalesApi> api, bool userSeesRates, Json order, QString workspaceName,
                                     std::optional<QString> layoutOverride)
{
    // Awaited on its own: g++ 12 miscompiles a co_await inside a braced initialiser.
    QString note = co_await orderSlipNote(api);
    OrderSlipSetup setup;
    setup.workspaceName = std::move(workspaceName);
    setup.layoutOverride = std::move(layoutOverride);
    setup.userSeesRates = userSeesRates;
    setup.jurisdictionNote = std::move(note);
    co_return co_await writeOrderSlip(std::move(order), std::move(setup));
}

QCoro::Task<QByteArray> orderPdfBytes(SectionContext context, Json order, QString workspaceName,
                                      std::optional<QString> layoutOverride)
{
    // Rates and api are read before the first co_await, while the context is known to be alive.
    // For a closed context rates are off and the api is null, which leaves the note empty.
    const bool rates = context.alive() && userSeesRates(context);
    const QPointer<SalesApi> api = context.alive() ? &context.api() : nullptr;
    QString note = co_await orderSlipNote(api);
    OrderSlipSetup setup;
    setup.workspaceName = std::move(workspaceName);
    setup.layoutOverride = std::move(layoutOverride);
    setup.userSeesRates = rates;
    setup.jurisdictionNote = std::move(note);
    co_return co_await orderSlipBytes(std::move(order), std::move(setup));
}

// Counterpart of orderPdfBytes() that ends in a file: it takes the same two values from the
// context and leaves the rest to exportOrderSlip().
QCoro::Task<QString> exportOrderPdf(SectionContext context, Json order, QString workspaceName,
                                    std::optional<QString> layoutOverride)
{
    const bool rates = context.alive() && userSeesRates(context);
    const QPointer<SalesApi> api = context.alive() ? &context.api() : nullptr;
    co_return co_await exportOrderSlip(api, rates, std::move(order), std::move(workspaceName), std::move(layoutOverride));
}
