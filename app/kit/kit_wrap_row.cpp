#include "kit/kit_wrap_row.h"

#include <QWidget>

#include <algorithm>

namespace {

bool shown(const QLayoutItem* item)
{
    return !item->isEmpty();
}

}  // namespace

WrapRow::WrapRow(int across, int down, QWidget* parent)
    : ItemListLayout(parent), m_across(across), m_down(down)
{
}

QSize WrapRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items()) {
        if (!shown(item)) continue;
        width += (width ? m_across : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize WrapRow::minimumSize() const
{
    // Any one control must fit; the rest wrap.
    QSize least;
    for (const QLayoutItem* item : items())
        if (shown(item)) least = least.expandedTo(item->minimumSize());
    return {least.width(), heightForWidth(least.width())};
}

int WrapRow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void WrapRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapRow::arrange(const QRect& rect, bool apply) const
{
    // Rows first, so each control can be centred on its row's tallest.
    struct Row
    {
        int first;
        int end;
        int height;
    };
    QList<Row> rows;
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items())
        if (shown(item)) visible.append(item);
    int x = 0;
    for (int i = 0; i < visible.size(); ++i) {
        const QSize size = visible[i]->sizeHint();
        const int w = std::min(size.width(), std::max(0, rect.width()));
        if (rows.isEmpty() || (x > 0 && x + w > rect.width())) {
            rows.append({i, i, 0});
            x = 0;
        }
        rows.last().end = i + 1;
        rows.last().height = std::max(rows.last().height, size.height());
        x += w + m_across;
    }
    int y = rect.top();
    for (const Row& row : rows) {
        int left = rect.left();
        for (int i = row.first; i < row.end; ++i) {
            const QSize size = visible[i]->sizeHint();
            const int w = std::min(size.width(), std::max(0, rect.width()));
            if (apply) visible[i]->setGeometry(QRect(left, y + (row.height - size.height()) / 2, w, size.height()));
            left += w + m_across;
        }
        y += row.height + m_down;
    }
    if (!rows.isEmpty()) y -= m_down;
    return y - rect.top();
}
