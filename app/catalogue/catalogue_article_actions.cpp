/*
 * Runs two coroutines for a single article: one shows its details and then reloads the catalogue,
 * the other fetches its photo and opens it in the inspector. Both take the record by value, so
 * their copy outlives the suspension, and watch the page through a QPointer because it may be
 * destroyed while they wait.
 */
#include "catalogue/catalogue_article_actions.h"

#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_detail.h"
#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_rows.h"
#include "kit/kit_toast.h"
#include "photos_barcodes/photo_closeup.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<void> openArticleDetails(CatalogueBrowserState& state, QWidget* page, Json record)
{
    // The page and its state may go while the panel is open.
    const QPointer<CatalogueBrowserState> alive(&state);
    const QPointer<QWidget> shown(page);
    co_await showCatalogueDetail(page, state.api(), std::move(record), state.isOwner(), state.audiences());
    if (!alive || alive->closed() || !shown) co_return;
    // The panel's outcome is not looked at, so the reload happens after every normal close.
    alive->load();
}

QCoro::Task<void> inspectArticlePhoto(CatalogueBrowserState& state, QWidget* page, Json record)
{
    const QString version = qs(jsonText(record.value("photoVersion", Json()))).trimmed();
    // Without the photo right or a photo version there is nothing to fetch, and no message
    // appears.
    if (!state.can(Right::cataloguePhotos) || version.isEmpty()) co_return;
    const QPointer<QWidget> screen(page);
    try {
        const QByteArray bytes = co_await state.api().photoVersion(qs(jsonText(record.value("id", Json()))), version);
        if (!screen) co_return;
        PhotoInspector::Texts texts;
        texts.title = qs(jsonText(record.value("name", Json())));
        texts.subtitle = qs(jsonText(record.value("sku", Json()))) + QStringLiteral(" · ") + audienceLabel(record, state.audiences());
        const Json stock = record.value("stock", Json());
        // A quantity of 0 is shown; only a missing or null one is left out.
        if (stock.is_object() && stock.contains("quantity") && !stock["quantity"].is_null())
            texts.quantity = qs(jsonText(stock["quantity"]));
        const Json rate = record.value("pricePaise", Json());
        if (state.can(Right::catalogueRates) && rate.is_number() && rate.get<double>() > 0) texts.price = money(rate);
        co_await PhotoInspector::open(screen, bytes, std::move(texts));
    } catch (const std::exception& failure) {
        // Also catches failures from the inspector itself.
        if (screen) toast(screen, failureText(failure));
    }
}
