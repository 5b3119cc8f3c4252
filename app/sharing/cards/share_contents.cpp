/*
 * Reads an approved share into checked articles and derives the names and labels of their files.
 * Status comes first, then the numbers of all articles, then captions and photos, so a bad number
 * is reported before a missing photo. The first failure throws and no partial list is returned.
 * The caller supplies the photo bytes in a map keyed by article and photo id.
 */
#include "sharing/cards/share_contents.h"

#include "api/api_exception.h"
#include "api/values.h"

#include <set>

namespace {

constexpr int kLargestNumber = 50;

const QString kNotApproved = QStringLiteral("Review and approve the catalogue before exporting.");
const QString kPhotoMissing = QStringLiteral("A reviewed photo is missing. Review the selection again.");
const QString kBadNumber =
    QStringLiteral("An article of this share has no number from 1 to 50. Approve the selection again.");
const QString kRepeatedNumber =
    QStringLiteral("Two articles of this share have the same number. Approve the selection again.");

// The file names come from these numbers, so only 1..50, each once, may pass.
int checkedNumber(const Json& entry, std::set<int>& seen)
{
    const auto it = entry.find("number");
    // A number stored as 7.0 or as text is refused too.
    if (it == entry.end() || !it->is_number_integer()) throw ApiException(kBadNumber);
    // Read wide, so that a value such as 4294967297 fails the range check instead of shrinking to
    // 1.
    const auto value = it->get<long long>();
    if (value < 1 || value > kLargestNumber) throw ApiException(kBadNumber);
    if (!seen.insert(int(value)).second) throw ApiException(kRepeatedNumber);
    return int(value);
}

bool blank(const Json& value)
{
    return value.is_null() || (value.is_string() && QString::fromStdString(value.get<std::string>()).trimmed().isEmpty());
}

std::vector<ShareContentPhoto> approvedItemPhotos(const Json& entry)
{
    std::vector<ShareContentPhoto> out;
    for (const Json& photo : records(entry, "photos")) {
        const Json id = photo.value("photoId", Json());
        // A photo without an id is called primary, the same id the fallback below uses.
        out.push_back({id.is_null() ? QStringLiteral("primary") : qs(jsonText(id)), photo.value("version", Json()),
                       qs(jsonText(photo.value("label", Json()))), {}});
    }
    // A blank version is the service's way of saying the article has no main photo.
    if (out.empty() && entry.contains("photoVersion") && !blank(entry["photoVersion"]))
        out.push_back({QStringLiteral("primary"), entry["photoVersion"], QString(), {}});
    return out;
}

}  // namespace

std::vector<ShareContentArticle> approvedShareArticles(const Json& share, const SharePhotoBytes& photos)
{
    const std::string status = stringAt(share, "status");
    if (status != "approved" && status != "prepared") throw ApiException(kNotApproved);

    const std::vector<Json> items = records(share, "items");
    std::set<int> seen;
    std::vector<ShareContentArticle> articles;
    articles.reserve(items.size());
    for (const Json& entry : items) articles.push_back({entry, checkedNumber(entry, seen), {}, {}});

    for (ShareContentArticle& article : articles) {
        article.caption = qs(jsonText(article.entry.value("caption", Json())));
        article.photos = approvedItemPhotos(article.entry);
        const QString id = qs(jsonText(article.entry.value("id", Json())));
        for (std::size_t j = 0; j < article.photos.size(); ++j) {
            ShareContentPhoto& photo = article.photos[j];
            // Photo p2 of article a1 is looked up as a1::p2. The first photo may also be stored
            // under plain a1; later ones have no such fallback, as they would receive the first
            // photo's bytes.
            auto found = photos.constFind(id + QStringLiteral("::") + photo.photoId);
            if (found == photos.constEnd() && j == 0) found = photos.constFind(id);
            if (found == photos.constEnd()) throw ApiException(kPhotoMissing);
            photo.bytes = *found;
        }
    }
    return articles;
}

// Padding to two digits fits the range 1 to 50 and keeps the file names in number order when
// sorted.
QString articleStem(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString photoExtension(const QByteArray& bytes)
{
    // The length test comes first so that indexing stays inside short or empty arrays.
    const bool png = bytes.size() >= 4 && uchar(bytes[0]) == 137 && uchar(bytes[1]) == 80;
    return png ? QStringLiteral("png") : QStringLiteral("jpg");
}

QString photoLabelShown(const ShareContentArticle& article, const ShareContentPhoto& photo)
{
    return article.photos.size() > 1 ? photo.label.trimmed() : QString();
}
