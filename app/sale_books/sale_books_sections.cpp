#include "sale_books/sale_books_sections.h"

#include "api/workspace_state.h"
#include "kit/section_registry.h"
#include "kit/theme.h"
#include "sale_books/quotations_page.h"

void registerSaleBooksSections(SectionRegistry& registry)
{
    const auto saleBookGate = [](const WorkspaceState& state) {
        return state.can(QStringLiteral("sale_book.view"), state.owner());
    };
    registry.add({.id = kSaleBookSection,
                  .place = 700,
                  .label = QStringLiteral("Sale book"),
                  .icon = QStringLiteral("receipt-long"),
                  .listed = saleBookGate,
                  .allowed = saleBookGate});
    registry.add({.id = kQuotationsSection,
                  .place = 800,
                  .label = QStringLiteral("Quotations"),
                  .icon = QStringLiteral("document"),
                  .allowed = [](const WorkspaceState& state) { return state.can(QStringLiteral("quotations.view")); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new QuotationsPage(context.workspace(), parent);
                  },
                  .frame = SectionFrame::underHeader,
                  .tagline = QStringLiteral("Thoughtful offers. Clear numbers. Ready for review."),
                  // The sales tools below stand apart from the order and sales books.
                  .gapAfter = Space::xl2});
}
