#pragma once

#include "kit/kit_item_layout.h"

#include <functional>
#include <vector>

// The width-driven layouts of the sections: a grid whose column count follows the width it is
// given (summary tiles, stage blocks, the priorities and assistant panels), and a row that wraps
// its controls onto further lines when narrow (header actions).

struct GridShape
{
    int columns = 1;
    int columnGap = 16;
    int rowGap = 16;
    // Relative column widths; equal when empty.
    std::vector<int> weights;
};

class ColumnGrid : public ItemListLayout
{
    Q_OBJECT

public:
    using Rule = std::function<GridShape(int width)>;
    // The width the grid asks for when nothing narrows it.
    static constexpr int kPreferredWidth = 900;

    explicit ColumnGrid(Rule rule, QWidget* parent = nullptr);

    // Items of one row take the row's height (tiles); otherwise they keep their own, tops aligned.
    void setEqualRowHeight(bool equal) { m_equalRows = equal; }
    [[nodiscard]] GridShape shape(int width) const { return m_rule(width); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    Rule m_rule;
    bool m_equalRows = false;
};
