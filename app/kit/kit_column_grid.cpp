#include "kit/kit_column_grid.h"

#include <QWidget>

#include <algorithm>
#include <numeric>

namespace {

int itemHeight(QLayoutItem* item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

bool shown(QLayoutItem* item)
{
    return !item->isEmpty();
}

}  // namespace

ColumnGrid::ColumnGrid(Rule rule, QWidget* parent) : ItemListLayout(parent), m_rule(std::move(rule))
{
}

QSize ColumnGrid::sizeHint() const
{
    // The grid's height follows the width it is given, which the layouts around it ask for
    // through heightForWidth; measuring every item at a width it may never get, as a hint, cost
    // the first frame as much as the real measuring.
    return {kPreferredWidth, 0};
}

QSize ColumnGrid::minimumSize() const
{
    // The grid narrows to one column, so it never asks for more than its widest least item.
    int width = 0;
    for (QLayoutItem* item : items())
        if (shown(item)) width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), 0};
}

int ColumnGrid::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void ColumnGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ColumnGrid::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const GridShape grid = m_rule(area.width());
    const int columns = std::max(1, grid.columns);
    std::vector<int> weights = grid.weights;
    if (int(weights.size()) != columns) weights.assign(std::size_t(columns), 1);
    const int weightSum = std::max(1, std::accumulate(weights.begin(), weights.end(), 0));
    const int room = std::max(0, area.width() - (columns - 1) * grid.columnGap);

    std::vector<int> widths;
    for (int w : weights) widths.push_back(room * w / weightSum);

    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items())
        if (shown(item)) visible.append(item);

    int y = area.top();
    for (int start = 0; start < visible.size(); start += columns) {
        const int end = std::min<int>(start + columns, visible.size());
        int rowHeight = 0;
        for (int i = start; i < end; ++i) rowHeight = std::max(rowHeight, itemHeight(visible[i], widths[std::size_t(i - start)]));
        if (apply) {
            int x = area.left();
            for (int i = start; i < end; ++i) {
                const int w = widths[std::size_t(i - start)];
                const int h = m_equalRows ? rowHeight : itemHeight(visible[i], w);
                visible[i]->setGeometry(QRect(x, y, w, h));
                x += w + grid.columnGap;
            }
        }
        y += rowHeight + (end < visible.size() ? grid.rowGap : 0);
    }
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}

