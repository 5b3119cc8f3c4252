#pragma once

#include "api/json.h"
#include "order_reports/report/order_report_table.h"

#include <QColor>
#include <QString>

class QPainter;

// The texts and marks the report's views share, free of any one screen.

void paintTag(QPainter& painter, const QRect& box, const QString& text, const QColor& ink, const QColor& fill);
void paintAction(QPainter& painter, const QRect& box, ReportRowAction action, bool waiting);

// "Acme, Surat": the company and, when there is one, its city.
[[nodiscard]] QString customerWithCity(const Json& order);
// "3 box · 36": an order's boxes and pieces.
[[nodiscard]] QString orderBoxesQty(const Json& order);
// "3 box · 36 piece" for a line by the box, "12 piece" for one by the unit.
[[nodiscard]] QString itemBoxesQty(const Json& item);
// "M / Red": the line's size and colour that are set.
[[nodiscard]] QString sizeColour(const Json& row);
[[nodiscard]] QString policyLabel(const QString& policy);

// One demand row as the production list shows it.
struct DemandView
{
    enum class Mark { Conflict, Ready, Produce, Unknown };
    Mark mark = Mark::Unknown;
    QString title;
    QString demandLine;
    QString customersLine;
    QString tag;
    QColor tagInk, tagFill;
    QString policy; // empty when the policy text is not shown
};
[[nodiscard]] DemandView demandView(const Json& row, bool showTally, bool showPolicy);
// The round mark in front of a demand row.
void paintDemandMark(QPainter& painter, const QRect& rect, DemandView::Mark mark);
