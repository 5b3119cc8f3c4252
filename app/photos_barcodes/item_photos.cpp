/*
 * Reads an article's photo entries from loosely typed JSON, building a stand-alone main entry when
 * the list gives none.
 */
#include "photos_barcodes/item_photos.h"

#include "api/api_exception.h"
#include "api/values.h"

#include <QString>

std::vector<Json> itemPhotosList(const Json& article)
{
    std::vector<Json> photos;
    try {
        photos = records(article, "photos");
    } catch (const FormatError&) {
        // A malformed list shows as no extra photos; the main photo below still counts.
    }
    if (!photos.empty()) return photos;
    // A version made only of blanks trims to empty and counts as not set.
    const auto version = article.is_object() && article.contains("photoVersion")
                             ? qs(jsonText(article["photoVersion"])).trimmed()
                             : QString();
    if (version.isEmpty()) return {};
    return {Json{{"id", "primary"}, {"version", us(version)}, {"label", "Primary"}, {"primary", true}, {"position", 0}}};
}

bool isMainPhoto(const Json& entry)
{
    const auto it = entry.is_object() ? entry.find("primary") : entry.end();
    // The type is checked before get<bool>(), which throws on other types; 1 or "true" does not
    // count.
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}
