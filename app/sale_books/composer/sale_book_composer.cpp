#include "sale_books/composer/sale_book_composer.h"

SaleBookComposer::SaleBookComposer(SectionContext context, std::optional<Json>, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("sale-book-composer"));
}

QCoro::Task<bool> openSaleBookForm(SectionContext, QWidget*)
{
    co_return false;
}
