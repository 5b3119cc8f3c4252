#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <vector>

// Every failure here is an ApiException with status 0; the prepared files stay on disk.

// The absolute paths of a batch's card files in card order ("NN-card.png", "NN-P-card.png").
QCoro::Task<QStringList> catalogueCardFiles(QString folder, std::vector<Json> articles);

// Hands the card files to the host: the clipboard as a file list (copy) or the share sheet.
QCoro::Task<void> handoffCatalogueCards(QStringList paths, bool copy);

// The chat link of a customer number and a message; web gives the browser link.
[[nodiscard]] QString catalogueChatUri(const QString& phone, const QString& text, bool web = false);

// Opens the customer's chat with the message; on a desktop without the program's own links
// (desktopOpensProgramLinks) the web chat in the default browser, whatever `web` says.
QCoro::Task<void> openCatalogueChat(QString phone, QString text, bool web = false);

// Puts an article's card, else its photo, on the clipboard as a picture.
QCoro::Task<void> copyCataloguePhoto(QString folder, int number, int photoIndex = 0);
