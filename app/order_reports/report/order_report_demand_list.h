#pragma once

#include "order_reports/report/order_report_parts.h"

#include <QListView>

#include <vector>

// The production list drawn by a delegate, so its rows cost no widgets and every row is drawn:
// each row's height follows its wrapped texts at the list's width.
class DemandList : public QListView
{
    Q_OBJECT

public:
    explicit DemandList(std::vector<DemandView> rows, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<DemandView>& rows() const { return m_rows; }

private:
    friend class DemandListDelegate;
    std::vector<DemandView> m_rows;
};
