/*
 * Rendering a card throws ApiException whatever its data and photo, while detail text and cache
 * keys come back empty.
 */
#include "sharing/catalogue_cards.h"

#include "api/api_exception.h"

// Placeholder bodies until card drawing lands.
QCoro::Task<QByteArray> renderCatalogueCard(Json, std::optional<QByteArray>)
{
    throw ApiException(QStringLiteral("The sharing image could not be prepared."));
    // Never reached, but co_return makes this a coroutine, so the exception travels in the task.
    co_return QByteArray();
}
QString catalogueDetailText(const Json&) { return {}; }
QCoro::Task<QByteArray> cataloguePreviewPhoto(QByteArray photo) { co_return photo; }
QCoro::Task<QByteArray> CatalogueCardRenderer::render(Json card, std::optional<QByteArray> photo)
{
    co_return co_await renderCatalogueCard(std::move(card), std::move(photo));
}
std::string CatalogueCardRenderer::cacheKey(const Json&, const std::optional<QByteArray>&) { return {}; }
