#include "catalogue/catalogue_article_actions.h"

#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_detail.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<void> openArticleDetails(CatalogueBrowserState& state, QWidget* page, Json record)
{
    // The page and its state may go while the panel is open.
    const QPointer<CatalogueBrowserState> alive(&state);
    const QPointer<QWidget> shown(page);
    co_await showCatalogueDetail(page, state.api(), std::move(record), state.isOwner(), state.audiences());
    if (!alive || alive->closed() || !shown) co_return;
    alive->load();
}
