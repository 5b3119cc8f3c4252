/*
 * Turns report rows into a CSV file in two steps the caller joins: reportCsvTable picks the
 * columns for a mode and fills them as plain texts, and exportOrderCsv writes such titles and rows
 * to disk. The cell helpers at the top read one JSON field each and decide what a missing value
 * looks like. Escaping happens only on the way out, in csvBytes through csvCell, so the table
 * itself still holds unescaped text.
 */
#include "order_reports/report/order_report_csv.h"

#include "api/atomic_file.h"
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/file_names.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Works on whole paise, so no rounding of fractions creeps in: 150005 gives "1500.05". A missing
// amount gives an empty cell rather than "0.00".
QString amountCell(const Json& row, const char* key)
{
    const auto value = numberAt(row, key);
    if (!value) return {};
    const qint64 paise = qint64(*value);
    // The sign is taken off first because division would lose it for amounts under one rupee: -5
    // has a whole part of 0 and must still read "-0.05".
    const QString sign = paise < 0 ? QStringLiteral("-") : QString();
    const qint64 whole = std::abs(paise);
    return sign + QString::number(whole / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(whole % 100, 2, 10, QLatin1Char('0'));
}

// The flag separates "nothing ordered" from "not known": ordered quantities fall back to a
// formatted zero, while the stock columns pass true and stay blank.
QString qtyCell(const Json& row, const char* key, bool emptyWhenMissing)
{
    const auto value = numberAt(row, key);
    if (!value) return emptyWhenMissing ? QString() : formatQty(0);
    return formatQty(*value);
}

// Takes the number's JSON text as it stands, with no quantity or money formatting. A field that
// holds something other than a number counts as missing too.
QString numberCell(const Json& row, const char* key, const QString& missing)
{
    const Json* value = fieldAt(row, key);
    return value && value->is_number() ? QString::fromStdString(jsonText(*value)) : missing;
}

// A numeric lineCount wins over the length of the lines array, so a row that carries only the
// count still reports it; a row with neither gives "0".
QString lineCount(const Json& row)
{
    if (const Json* count = fieldAt(row, "lineCount"); count && count->is_number())
        return QString::fromStdString(jsonText(*count));
    if (const Json* lines = fieldAt(row, "lines"); lines && lines->is_array()) return QString::number(lines->size());
    return QStringLiteral("0");
}

QString joinedTexts(const Json& row, const char* key)
{
    QStringList texts;
    if (const Json* list = fieldAt(row, key); list && list->is_array())
        for (const Json& value : *list) texts << QString::fromStdString(jsonText(value));
    return texts.join(QStringLiteral(", "));
}

}  // namespace

QString csvText(const QString& text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    // The plain-number test is what lets negative figures through: "-7" stays as it is, while "-7
    // pcs" and "+5" get the apostrophe. Empty text must be ruled out first, since front() needs a
    // character.
    if (text.isEmpty() || !formulaStarts.contains(text.front()) || plainNumber.match(text).hasMatch()) return text;
    return QLatin1Char('\'') + text;
}

QString csvCell(const QString& text)
{
    // The formula check has to see the raw text: once the cell is wrapped, its first character is
    // a quote and the check would never match.
    QString cell = csvText(text);
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

// Titles go through the same quoting as the rows. With no rows the result is the title line alone.
QByteArray csvBytes(const QStringList& titles, const std::vector<QStringList>& rows)
{
    const auto line = [](const QStringList& cells) {
        QStringList quoted;
        quoted.reserve(cells.size());
        for (const QString& cell : cells) quoted << csvCell(cell);
        return quoted.join(QLatin1Char(','));
    };
    QStringList lines{line(titles)};
    for (const QStringList& row : rows) lines << line(row);
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// Any mode other than "items" and "demand" falls to the last branch, the summary. Titles and cells
// come from the same column list, so they stay aligned whichever gates are open.
CsvTable reportCsvTable(const QString& mode, const std::vector<Json>& rows, ReportColumnGates gates)
{
    struct Column
    {
        QString title;
        std::function<QString(const Json&)> cell;
    };
    // Makes a cell reader for one text field. The lambda keeps only the pointer to the key, so the
    // key must outlive the columns; the string literals used here do.
    const auto text = [](const char* key) { return [key](const Json& row) { return textAt(row, key); }; };
    std::vector<Column> columns;
    if (mode == QStringLiteral("items")) {
        columns = {{QStringLiteral("Order #"), text("number")},
                   {QStringLiteral("Date"), text("orderDate")},
                   {QStringLiteral("Party"), text("company")},
                   {QStringLiteral("City"), text("city")},
                   {QStringLiteral("SKU"), text("sku")},
                   {QStringLiteral("Article"), text("name")},
                   {QStringLiteral("Brand"), text("category")},
                   {QStringLiteral("Size"), text("size")},
                   {QStringLiteral("Colour"), text("color")},
                   {QStringLiteral("Boxes"), [](const Json& row) { return numberCell(row, "boxes", QString()); }},
                   {QStringLiteral("Qty"), [](const Json& row) { return qtyCell(row, "quantity", false); }},
                   {QStringLiteral("Unit"), text("unit")}};
        // Gated columns are pushed between the fixed ones, so Status stays last: with rates
        // closed, Unit is followed directly by Status.
        if (gates.rates) {
            columns.push_back({QStringLiteral("Rate"), [](const Json& row) { return amountCell(row, "ratePaise"); }});
            columns.push_back({QStringLiteral("Amount"), [](const Json& row) { return amountCell(row, "totalPaise"); }});
        }
        columns.push_back({QStringLiteral("Status"), text("status")});
    } else if (mode == QStringLiteral("demand")) {
        columns = {{QStringLiteral("SKU"), text("sku")},
                   {QStringLiteral("Article"), text("name")},
                   {QStringLiteral("Brand"), text("category")},
                   {QStringLiteral("Size"), text("size")},
                   {QStringLiteral("Colour"), text("color")},
                   {QStringLiteral("Ordered Qty (Accepted)"), [](const Json& row) { return qtyCell(row, "orderedQty", false); }},
                   {QStringLiteral("Boxes"), [](const Json& row) { return numberCell(row, "boxes", QStringLiteral("0")); }},
                   {QStringLiteral("Orders"), [](const Json& row) { return numberCell(row, "orderCount", QStringLiteral("0")); }}};
        if (gates.tally) {
            // These three pass true, so a row without a stock figure exports a blank cell and not
            // a zero that would read as no stock.
            columns.push_back({QStringLiteral("Tally Stock"), [](const Json& row) { return qtyCell(row, "tallyStock", true); }});
            columns.push_back({QStringLiteral("Ready Stock"), [](const Json& row) { return qtyCell(row, "productReadyQty", true); }});
            columns.push_back({QStringLiteral("Shortfall to Produce"),
                               [](const Json& row) { return qtyCell(row, "productShortfallQty", true); }});
        }
        if (gates.policy) columns.push_back({QStringLiteral("Availability Policy"), text("availabilityPolicy")});
        columns.push_back({QStringLiteral("Parties"), [](const Json& row) { return joinedTexts(row, "customers"); }});
    } else {
        columns = {{QStringLiteral("Order #"), text("number")},
                   {QStringLiteral("Date"), text("orderDate")},
                   {QStringLiteral("Party"), text("company")},
                   {QStringLiteral("City"), text("city")},
                   {QStringLiteral("Agent"), text("agentName")},
                   {QStringLiteral("Salesman"), text("salesmanName")},
                   {QStringLiteral("Lines"), lineCount},
                   {QStringLiteral("Total Boxes"), [](const Json& row) { return numberCell(row, "totalBoxes", QStringLiteral("0")); }},
                   {QStringLiteral("Total Qty"), [](const Json& row) { return qtyCell(row, "totalPieces", false); }}};
        if (gates.rates)
            columns.push_back({QStringLiteral("Total Amount"), [](const Json& row) { return amountCell(row, "totalPaise"); }});
        columns.push_back({QStringLiteral("Status"), text("status")});
    }
    CsvTable table;
    for (const Column& column : columns) table.titles << column.title;
    table.rows.reserve(rows.size());
    for (const Json& row : rows) {
        QStringList cells;
        cells.reserve(qsizetype(columns.size()));
        // A column's function runs for every row, even where the field is missing, so each row has
        // exactly as many cells as there are titles.
        for (const Column& column : columns) cells << column.cell(row);
        table.rows.push_back(std::move(cells));
    }
    return table;
}

// The parameters are taken by value because the coroutine may still need them after the caller's
// own copies are gone.
QCoro::Task<QString> exportOrderCsv(QString fileName, QStringList titles, std::vector<QStringList> rows)
{
    QString base = fileName;
    // The extension is handed over separately below, so one already typed is cut off first:
    // "May.csv" becomes "May". The test is case-sensitive.
    if (base.endsWith(QStringLiteral(".csv"))) base.chop(4);
    const QString name = safeDocumentFilename(base, QStringLiteral("OrderReport"), QStringLiteral("csv"));
    const QString folder = projectRoot() + QStringLiteral("/data/exports");
    // The worker owns everything it reads: titles and rows are moved in, folder and name copied,
    // so nothing is shared with the calling thread. The CSV bytes are built there as well.
    auto write = [folder, name, titles = std::move(titles), rows = std::move(rows)] {
        const QString path = folder + QLatin1Char('/') + name;
        writeFileAtomically(path, csvBytes(titles, rows));
        return path;
    };
    co_return co_await offThread(write);
}
