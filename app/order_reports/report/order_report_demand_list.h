#pragma once

#include "order_reports/report/order_report_card_face.h"
#include "order_reports/report/order_report_parts.h"

#include <QListView>

#include <memory>
#include <optional>
#include <vector>

// The production list drawn by a delegate, so its rows cost no widgets and every row is drawn:
// each row's height follows its wrapped texts at the list's width. A row's texts are made the
// first time it is measured or drawn, so a long list opens without formatting every row.
class DemandList : public QListView
{
    Q_OBJECT

public:
    DemandList(std::shared_ptr<const std::vector<Json>> rows, bool showTally, bool showPolicy, QWidget* parent = nullptr);

    [[nodiscard]] int count() const { return int(m_rows->size()); }
    // The row as drawn, made on first use and kept.
    [[nodiscard]] const DemandView& view(int row) const { return made(row).view; }
    [[nodiscard]] const CardFaceContent& face(int row) const { return made(row).face; }
    // How many rows have had their texts made.
    [[nodiscard]] int madeCount() const { return m_made; }

private:
    struct Made
    {
        DemandView view;
        CardFaceContent face;
    };
    [[nodiscard]] const Made& made(int row) const;

    std::shared_ptr<const std::vector<Json>> m_rows;
    bool m_showTally, m_showPolicy;
    mutable std::vector<std::optional<Made>> m_views;
    mutable int m_made = 0;
};
