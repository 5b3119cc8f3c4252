#pragma once

#include "api/json.h"
#include "sharing/cards/share_package.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What a package and its PDF are made of: the approved share read and checked once.
struct ShareContentPhoto
{
    QString photoId;
    Json version;
    QString label;  // as stored
    QByteArray bytes;
};

struct ShareContentArticle
{
    Json entry;
    int number = 0;
    QString caption;
    std::vector<ShareContentPhoto> photos;  // the approved photos, in order; none for a text-only article
};

// The articles of an approved share with their reviewed photo bytes, in share order. Refuses
// (ApiException, status 0) a share that is not approved or prepared, article numbers that are not
// distinct whole numbers from 1 to 50 (they name the package's files), and a photo whose reviewed
// bytes are missing.
[[nodiscard]] std::vector<ShareContentArticle> approvedShareArticles(const Json& share, const SharePhotoBytes& photos);

// "07" for article 7: the stem of its files.
[[nodiscard]] QString articleStem(int number);
// "png" for bytes that begin as a PNG does, otherwise "jpg".
[[nodiscard]] QString photoExtension(const QByteArray& bytes);
// A label worth showing: trimmed, and only for an article of several photos.
[[nodiscard]] QString photoLabelShown(const ShareContentArticle& article, const ShareContentPhoto& photo);
