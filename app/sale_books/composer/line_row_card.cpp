#include "sale_books/composer/line_row_card.h"

LineRowCard::LineRowCard(SaleLineItem& line, bool, qint64, std::function<void()> onChanged,
                         std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_line(line), m_onChanged(std::move(onChanged)), m_onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("sale-line-card"));
}
