#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

// The gates that decide which report columns a user gets.
struct ReportColumnGates
{
    bool rates = false;
    bool tally = false;
    bool policy = false;
};

struct CsvTable
{
    QStringList titles;
    std::vector<QStringList> rows;
};

// A text a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a carriage
// return) with a leading apostrophe, so it stays text; a plain number ("-7", "-2.5") stays a number.
[[nodiscard]] QString csvText(const QString& text);
// One cell as the file holds it: csvText, always quoted, quotes doubled.
[[nodiscard]] QString csvCell(const QString& text);
// Titles and rows as UTF-8 CSV: one line feed between lines, none after the last.
[[nodiscard]] QByteArray csvBytes(const QStringList& titles, const std::vector<QStringList>& rows);
// The report's rows of `mode` ("summary" for any other) as the export writes them, in answer order.
[[nodiscard]] CsvTable reportCsvTable(const QString& mode, const std::vector<Json>& rows, ReportColumnGates gates);
// Writes the CSV into the exports folder (off the interface thread, through a temporary file)
// and completes with its path; the name goes through the exports folder's sanitiser.
QCoro::Task<QString> exportOrderCsv(QString fileName, QStringList titles, std::vector<QStringList> rows);
