/*
 * Answers both export calls with an ApiException that asks for review and approval.
 */
#include "sharing/share_package.h"

#include "api/api_exception.h"
#include "sharing/catalogue_cards.h"

// Placeholder bodies until the package export lands.
QCoro::Task<QString> exportCatalogueShare(Json, SharePhotoBytes, bool, bool, std::shared_ptr<CatalogueCardRenderer>)
{
    throw ApiException(QStringLiteral("Review and approve the catalogue before exporting."));
    // Never reached, but it makes the function a coroutine, so the exception surfaces where the
    // task is awaited.
    co_return QString();
}
QCoro::Task<QByteArray> catalogueSharePdfBytes(Json, SharePhotoBytes)
{
    throw ApiException(QStringLiteral("Review and approve the catalogue before exporting."));
    co_return QByteArray();
}
