/*
 * Gives the card sharing functions bodies that touch no file and open nothing: the coroutines end
 * in an ApiException with a text for the user, and the link function returns an empty string.
 */
#include "sharing/card_handoff.h"

#include "api/api_exception.h"

// Placeholder bodies until the hand-over lands.
QCoro::Task<QStringList> catalogueCardFiles(QString, std::vector<Json>)
{
    throw ApiException(QStringLiteral("A prepared card is missing. Prepare the sharing package again."));
    // Never reached, but its presence makes this a coroutine: the exception is kept in the task
    // and surfaces where that is awaited, not at the call.
    co_return QStringList();
}
QCoro::Task<void> handoffCatalogueCards(QStringList, bool)
{
    throw ApiException(QStringLiteral("Install the latest Nabru Windows update to share the prepared cards. Your files remain saved."));
    co_return;
}
QString catalogueChatUri(const QString&, const QString&, bool) { return {}; }
QCoro::Task<void> openCatalogueChat(QString, QString, bool)
{
    throw ApiException(QStringLiteral("Could not open WhatsApp. Use the browser option or copy the caption."));
    co_return;
}
QCoro::Task<void> copyCataloguePhoto(QString, int, int)
{
    throw ApiException(QStringLiteral("This article has no approved photo."));
    co_return;
}
