#pragma once

#include "sale_books/composer/sale_line_item.h"

#include <QWidget>
#include <functional>

// The editable card of one dispatch line. It edits the line's draft in place and tells the
// screen through `onChanged`; it keeps no state of its own, so the screen rebuilds it freely.
class LineRowCard : public QWidget
{
    Q_OBJECT

public:
    LineRowCard(SaleLineItem& line, bool showRates, qint64 discountBps, std::function<void()> onChanged,
                std::function<void()> onRemove, QWidget* parent = nullptr);

private:
    SaleLineItem& m_line;
    std::function<void()> m_onChanged;
    std::function<void()> m_onRemove;
};
