#include "catalogue/catalogue_section.h"

#include "api/json.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_scroll.h"
#include "kit/section_registry.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr auto kHeaderGap = 26;
// The margins of the other section pages, so the header sits in the same place.
constexpr QMargins kPageMargin(4, 14, 4, 24);

}  // namespace

void registerCatalogueSection(SectionRegistry& registry)
{
    registry.add({.id = kCatalogueSection,
                  .place = 500,
                  .label = QStringLiteral("Catalogue"),
                  .icon = QStringLiteral("hanger"),
                  .allowed = [](const WorkspaceState& state) { return state.can(QStringLiteral("catalogue.view")); },
                  .page = [](const SectionContext& context, QWidget* parent) { return catalogueSection(context, parent); },
                  .tagline = QStringLiteral("Your articles, assortments and wholesale prices, together.")});
}

CatalogueBrowser* catalogueBrowserFor(const SectionContext& context, QWidget* parent)
{
    WorkspaceState& state = context.workspace();
    const QPointer<WorkspaceState> shell(&state);
    auto shortcut = [shell](QWidget* control) {
        if (shell && shell->alive()) shell->setCatalogueShortcut(control);
    };
    auto refresh = [context]() -> QCoro::Task<void> { co_await context.refresh(); };
    auto* page = new CatalogueBrowser(state.catalogueState(), shortcut, context.api(), context.owner(), refresh, parent);
    // Another workspace never continues this page's state.
    page->setObjectName(QStringLiteral("catalogue-") + qs(stringAt(context.user(), "workspace_id")));
    return page;
}

QWidget* catalogueSection(const SectionContext& context, QWidget* parent)
{
    WorkspaceState& state = context.workspace();
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (QWidget* header = context.header(content)) column->addWidget(header);
    column->addSpacing(kHeaderGap);
    column->addWidget(catalogueBrowserFor(context, content), 1);

    auto* scroll = new CatalogueScroll(content, QStringLiteral("catalogue"), state.catalogueShortcut(), kPageMargin,
                                       &state, parent);
    scroll->setObjectName(QStringLiteral("workspace-scroll-%1").arg(sectionNumber(kCatalogueSection)));
    const QPointer<CatalogueScroll> area(scroll);
    QObject::connect(&state, &WorkspaceState::changed, scroll, [area, &state] {
        if (area) area->setFloatingControl(state.catalogueShortcut());
    });
    return scroll;
}
