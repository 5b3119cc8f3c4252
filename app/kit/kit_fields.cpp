/*
 * Places form fields in rows of one or two columns, depending on the width at hand. `arrange`
 * makes the single walk over the items, either to measure or also to set their geometry, so the
 * height promised by `heightForWidth` matches what `setGeometry` lays out. Items that report
 * themselves empty, such as hidden widgets, take no cell, and later fields move up.
 */
#include "kit/kit_fields.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

Fields::Fields(QWidget* parent) : ItemListLayout(parent)
{
}

qreal Fields::childWidth(qreal available)
{
    // At 530 there is still one column of 530; at 546 there are two of (546 - 16) / 2 = 265.
    return available > twoColumnsAbove ? (available - columnGap) / 2.0 : available;
}

int Fields::columns(qreal available)
{
    return available > twoColumnsAbove ? 2 : 1;
}

QSize Fields::sizeHint() const
{
    // Asks for the widest single field, not for two side by side, and then for the height the form
    // has at that width.
    int width = 0;
    for (const QLayoutItem* item : items())
        if (!item->isEmpty()) width = std::max(width, item->sizeHint().width());
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right()));
}

QSize Fields::minimumSize() const
{
    // The height follows the width (heightForWidth); a minimum taken at the narrowest width would
    // make scroll areas think the form is always one column tall.
    QSize least;
    for (const QLayoutItem* item : items())
        if (!item->isEmpty()) least = least.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return least + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int Fields::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void Fields::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int Fields::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const qreal available = area.width();
    const int perRow = columns(available);
    const qreal child = childWidth(available);
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items())
        if (!item->isEmpty()) shown.append(item);

    const auto heightOf = [](QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    };
    int y = area.top();
    for (int start = 0; start < shown.size(); start += perRow) {
        int rowHeight = 0;
        QList<QRect> boxes;
        // For 531 available, each child is 257.5 wide: the columns become 0 to 258 and 274 to 531,
        // so the gap stays 16 and the last column ends exactly at the edge.
        for (int column = 0; column < perRow && start + column < shown.size(); ++column) {
            // Whole pixels: the left edge of each column rounds, the width follows.
            const int left = area.left() + int(std::lround(column * (child + columnGap)));
            const int right = area.left() + int(std::lround(column * (child + columnGap) + child));
            QLayoutItem* item = shown[start + column];
            const int height = heightOf(item, right - left);
            rowHeight = std::max(rowHeight, height);
            // Fields keep their own height and sit at the top of the row; the tallest one only
            // decides where the next row starts.
            boxes.append(QRect(left, y, right - left, height));
        }
        if (apply)
            for (int column = 0; column < boxes.size(); ++column) shown[start + column]->setGeometry(boxes[column]);
        y += rowHeight;
        if (start + perRow < shown.size()) y += rowGap;
    }
    const QMargins margins = contentsMargins();
    // With no fields shown this comes to the margins alone.
    return y - area.top() + margins.top() + margins.bottom();
}
