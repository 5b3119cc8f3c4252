/*
 * Joins the catalogue page to the shell's state. catalogueBrowserFor builds the page with
 * callbacks that reach back into the state, and catalogueSection stacks header, gap and page into
 * one scroll area. The page reports its shortcut control to the state, and the scroll area reads
 * it from there.
 */
#include "shell/catalogue_frame.h"

#include "api/json.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_scroll.h"
#include "shell/section_header.h"
#include "api/workspace_state.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr auto kCatalogueSection = 4;
constexpr auto kHeaderGap = 26;
// The margins of the other section pages, so the header sits in the same place.
constexpr QMargins kPageMargin(4, 14, 4, 24);

}  // namespace

CatalogueBrowser* catalogueBrowserFor(WorkspaceState& state, QWidget* parent)
{
    // The callbacks stay in the page after this call returns, so they hold a QPointer that turns
    // null once the state is destroyed.
    const QPointer<WorkspaceState> shell(&state);
    auto shortcut = [shell](QWidget* control) {
        if (shell && shell->alive()) shell->setCatalogueShortcut(control);
    };
    auto refresh = [shell]() -> QCoro::Task<void> {
        if (shell) co_await shell->refresh();
    };
    auto* page = new CatalogueBrowser(state.catalogueState(), shortcut, state.api(), state.owner(), refresh, parent);
    // Another workspace never continues this page's state.
    page->setObjectName(QStringLiteral("catalogue-") + qs(stringAt(state.user(), "workspace_id")));
    return page;
}

QWidget* catalogueSection(WorkspaceState& state, QWidget* parent)
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A null header is left out, and the column then starts with the gap.
    if (QWidget* header = makeSectionHeaderFor(kCatalogueSection, state, content)) column->addWidget(header);
    column->addSpacing(kHeaderGap);
    column->addWidget(catalogueBrowserFor(state, content), 1);

    auto* scroll = new CatalogueScroll(content, QStringLiteral("catalogue"), state.catalogueShortcut(), kPageMargin,
                                       &state, parent);
    scroll->setObjectName(QStringLiteral("workspace-scroll-%1").arg(kCatalogueSection));
    const QPointer<CatalogueScroll> area(scroll);
    // The shortcut passed at construction may be replaced later, so it is read again on each
    // change.
    QObject::connect(&state, &WorkspaceState::changed, scroll, [area, &state] {
        if (area) area->setFloatingControl(state.catalogueShortcut());
    });
    return scroll;
}
