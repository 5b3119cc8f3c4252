/*
 * Puts the Catalogue section into the registry and builds its page. The registry's page callback
 * leads to catalogueSection, which stacks the context's header over the browser from
 * catalogueBrowserFor inside a scroll area. The context links the pieces: the browser gets a
 * callback that hands it a floating control, and the scroll area takes the current control and
 * later changes from it. The browser also receives the context's kept JSON, where
 * showCatalogueSearch writes a search before moving to the section.
 */
#include "catalogue/catalogue_section.h"

#include "api/json.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/article_edit_dialog.h"
#include "kit/kit_catalogue_scroll.h"
#include "kit/kit_buttons.h"
#include "kit/kit_page.h"
#include "kit/kit_section_dialogs.h"
#include "kit/section_registry.h"
#include "kit/theme.h"
#include "photos_barcodes/barcode_matrix_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto kHeaderGap = 26;

// The margins of the other section pages, so the header sits in the same place.
constexpr QMargins kPageMargin(4, 14, 4, 24);

std::vector<QWidget*> catalogueHeaderActions(const SectionContext& context, QWidget* parent)
{
    if (!productEditorOffered() || !context.can(Right::catalogueCreate, Unloaded::owner)) return {};
    auto* add = headerButton(filledButton(QStringLiteral("Add article"), parent), QStringLiteral("plus"),
                             tone(Palette::onDark), QStringLiteral("add-article"));
    const QPointer<QWidget> host(add);
    // The lambda holds its own copy of the context, since it runs long after this call, and the
    // button as receiver ends the connection when it is destroyed.
    QObject::connect(add, &QPushButton::clicked, add, [context, host] { addArticle(context, host); });
    return {add};
}

}  // namespace

void registerCatalogueSection(SectionRegistry& registry)
{
    // The barcode editor the article dialogs, the order composer and the variant picker open.
    articleBarcodeEditor() = showArticleBarcodeMatrixDialog;
    registry.add({.id = kCatalogueSection,
                  .place = 500,
                  .label = QStringLiteral("Catalogue"),
                  .icon = QStringLiteral("hanger"),
                  .allowed = [](const WorkspaceState& state) { return state.can(Right::catalogueView); },
                  .page = [](const SectionContext& context, QWidget* parent) { return catalogueSection(context, parent); },
                  .keepsState = true,
                  .tagline = QStringLiteral("Your articles, assortments and wholesale prices, together."),
                  .headerActions = catalogueHeaderActions,
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::owner, {"add-article", "Build your wholesale catalogue",
                                       "Add an article with fabric, sizes, colours, selling unit, minimum quantity, price and "
                                       "tax."}},
                      {TipFor::all, {"search", "Find the right article",
                                     "Search your catalogue by article name, code, fabric or sizes. These saved articles are "
                                     "used when preparing quotations."}},
                  }});
}

CatalogueBrowser* catalogueBrowserFor(const SectionContext& context, QWidget* parent)
{
    // The callbacks made here run after this call has returned, so each takes a copy of the
    // context.
    auto shortcut = [context](QWidget* control) { context.setFloatingControl(control); };
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame, so
    // that object must live until the refresh ends.
    auto refresh = [context]() -> QCoro::Task<void> { co_await context.refresh(); };
    auto* page = new CatalogueBrowser(context.keptState(), shortcut, context.api(), context.owner(), refresh, parent);
    if (sectionDialogs().orderForm)
        page->state().setOrderFormOpener([context](QWidget* at, QStringList ids) {
            // Looked up again on each call, so a handler replaced later is used and a cleared one
            // does nothing. The check outside only decides whether the page gets an opener at all.
            if (const auto open = sectionDialogs().orderForm) open(at, context, std::move(ids));
        });
    // Another workspace never continues this page's state.
    page->setObjectName(QStringLiteral("catalogue-") + qs(stringAt(context.user(), "workspace_id")));
    return page;
}

QWidget* catalogueSection(const SectionContext& context, QWidget* parent)
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The context may give no header; the gap below is added either way.
    if (QWidget* header = context.header(content)) column->addWidget(header);
    column->addSpacing(kHeaderGap);

    auto* scroll = new CatalogueScroll(content, QStringLiteral("catalogue"), context.floatingControl(), kPageMargin,
                                       context.keptObject(), parent);
    scroll->setObjectName(QStringLiteral("workspace-scroll-%1").arg(sectionNumber(kCatalogueSection)));
    // The shell makes the frame under the parent it is shown in, so the page is styled once.
    column->addWidget(catalogueBrowserFor(context, content), 1);
    // A weak pointer, so a change that arrives after the scroll area is destroyed is ignored.
    const QPointer<CatalogueScroll> area(scroll);
    context.onFloatingControlChanged(scroll, [area](QWidget* control) {
        if (area) area->setFloatingControl(control);
    });
    return scroll;
}

void showCatalogueSearch(const SectionContext& context, const QString& search)
{
    // A reference, so the writes land in the kept state itself. They come before go, so that the
    // section finds them there when it opens.
    Json& kept = context.keptState();
    kept["loaded"] = true;
    kept["search"] = us(search);
    kept["stale"] = true;
    context.go(kCatalogueSection);
}
