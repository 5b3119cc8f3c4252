#pragma once

#include "api/json.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

// How a report table draws one column's cells.
enum class ReportCell { Plain, Bold, Link, Money, Status, Actions };

struct ReportColumn
{
    QString title;
    QString sortKey; // empty: the header does not sort
    ReportCell kind = ReportCell::Plain;
    std::function<QString(const Json&)> text;
};

// The row actions of a summary table's last column.
enum class ReportRowAction { Open, Pdf, WhatsApp };

// A table of report rows drawn by a delegate, so thousands of rows cost no widget each: status
// tags and the action buttons are painted, and a press on one reports the row and action.
class ReportTable : public QTableView
{
    Q_OBJECT

public:
    struct Actions
    {
        bool pdf = false;
        bool whatsApp = false;
        bool busy = false; // the PDF and WhatsApp actions wait while an export runs
    };

    ReportTable(std::vector<ReportColumn> columns, std::vector<Json> rows, QWidget* parent = nullptr);

    void setSort(const QString& key, bool ascending);
    void setActions(Actions actions);
    [[nodiscard]] const Actions& actions() const { return m_actions; }
    [[nodiscard]] const std::vector<Json>& rows() const { return m_rows; }
    [[nodiscard]] const std::vector<ReportColumn>& columns() const { return m_columns; }
    // Where an action of `row` is drawn, in the viewport; empty when the row has no such action.
    [[nodiscard]] QRect actionRect(int row, ReportRowAction action) const;
    // The column that opens the row on a press.
    [[nodiscard]] int linkColumn() const;

signals:
    void headerTapped(const QString& sortKey);
    void rowAction(int row, ReportRowAction action);

private:
    friend class ReportTableDelegate;
    std::vector<ReportColumn> m_columns;
    std::vector<Json> m_rows;
    Actions m_actions;
};
