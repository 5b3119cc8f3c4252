#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QCoro/QCoroTask>

#include <memory>

class CatalogueCardRenderer;

// Reviewed photo bytes by photo key ("<article id>::<photo id>", or the article id alone for an
// article's first photo).
using SharePhotoBytes = QHash<QString, QByteArray>;

// Writes one sharing package folder under the data root's "outputs/catalogue-shares": captions,
// approved photos, and the cards (manual hand-over) or Catalogue.pdf (files). The folder is
// written under a temporary name and renamed when complete; a failure leaves nothing behind.
// Answers the package folder's absolute path; throws ApiException or a file failure.
QCoro::Task<QString> exportCatalogueShare(Json share, SharePhotoBytes photos, bool cards, bool pdf,
                                          std::shared_ptr<CatalogueCardRenderer> renderer);

// The catalogue PDF of an approved share: one section per article, fonts embedded.
QCoro::Task<QByteArray> catalogueSharePdfBytes(Json share, SharePhotoBytes photos);
