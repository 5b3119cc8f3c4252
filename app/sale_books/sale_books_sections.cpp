/*
 * Registers two sections as descriptors whose callbacks decide who may open them and build their
 * pages. Registration itself creates no widget: the page and header callbacks get their context
 * and parent when they are called. The quotations entry also supplies a header button that starts
 * a new quotation through createQuote.
 */
#include "sale_books/sale_books_sections.h"

#include "api/workspace_state.h"
#include "kit/kit_buttons.h"
#include "kit/kit_page.h"
#include "kit/section_registry.h"
#include "kit/theme.h"
#include "sale_books/quotations_dialog.h"
#include "sale_books/quotations_page.h"
#include "sale_books/sale_book_module.h"

#include <QPointer>
#include <QPushButton>

namespace {

std::vector<QWidget*> quotationHeaderActions(const SectionContext& context, QWidget* parent)
{
    // An empty list means no button at all; where creation is offered but this user may not
    // create, the button is still built, only disabled.
    if (!quoteCreationOffered()) return {};
    // The first tour step of the quotations section repeats the name "new-quote", so change both
    // together.
    auto* create = headerButton(filledButton(QStringLiteral("New quotation"), parent), QStringLiteral("plus"),
                                tone(Palette::onDark), QStringLiteral("new-quote"));
    create->setEnabled(canCreateQuote(context));
    // The guarded pointer turns null once the button is destroyed, so the handler's copy cannot
    // dangle. The button is also the connection's context object, which ends the connection with
    // it.
    const QPointer<QWidget> host(create);
    QObject::connect(create, &QPushButton::clicked, create, [context, host] { createQuote(context, host); });
    return {create};
}

}  // namespace

void registerSaleBooksSections(SectionRegistry& registry)
{
    // One gate serves both listing and opening, so the section is not listed for someone it would
    // then refuse.
    const auto saleBookGate = [](const WorkspaceState& state) {
        return state.can(Right::saleBookView, Unloaded::owner);
    };
    // Sale book shows the workspace-wide tips, whose anchors it does not place.
    registry.add({.id = kSaleBookSection,
                  .place = 700,
                  .label = QStringLiteral("Sale book"),
                  .icon = QStringLiteral("receipt-long"),
                  .listed = saleBookGate,
                  .allowed = saleBookGate,
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new SaleBookModule(context, parent);
                  }});
    // Designated initialisers must follow the order in which the struct declares its members, so
    // place a new one accordingly. Members left out, such as `listed` here, take their defaults.
    registry.add({.id = kQuotationsSection,
                  .place = 800,
                  .label = QStringLiteral("Quotations"),
                  .icon = QStringLiteral("document"),
                  .allowed = [](const WorkspaceState& state) { return state.can(Right::quotationsView); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new QuotationsPage(context, parent);
                  },
                  .frame = SectionFrame::underHeader,
                  .tagline = QStringLiteral("Thoughtful offers. Clear numbers. Ready for review."),
                  .headerActions = quotationHeaderActions,
                  // The sales tools below stand apart from the order and sales books.
                  .gapAfter = Space::xl2,
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"new-quote", "Prepare a wholesale quotation",
                                     "Create a quotation with selected catalogue articles, commercial terms and customer "
                                     "pricing."}},
                      {TipFor::all, {"quote-list", "Revisit and share your offers",
                                     "Saved quotations appear here. Open one to inspect its details and export a "
                                     "Nabru-branded PDF."}},
                  }});
}
