#include "access/permissions.h"
#include "catalogue/catalogue_store.h"
#include "demo/demo_photos.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/documents.h"
#include "storage/store.h"

namespace {

constexpr auto kPrimary = "primary";
constexpr auto kNotFound = "Photo unavailable or changed.";

std::string versionText(const Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return {};
}

// The photo entry of an article: the primary one for an empty id.
std::optional<Json> photoEntry(const Json& article, const std::string& photoId)
{
    const auto photos = article.value("photos", Json::array());
    for (const auto& entry : photos) {
        if (!entry.is_object()) continue;
        const bool wanted = photoId.empty() || photoId == kPrimary ? entry.value("primary", false)
                                                                   : entry.value("id", std::string()) == photoId;
        if (wanted) return entry;
    }
    return std::nullopt;
}

// The stored photo of an article's entry, only for the version the entry lists.
struct Lookup
{
    std::optional<PhotoBytes> photo;
    std::string photoId; // set while the entry lists `version` and nothing is stored under it yet
};

Lookup lookUpPhoto(SqliteDb& db, const std::string& workspaceId, const std::string& itemId,
                   const std::string& photoId, const std::string& version)
{
    const auto article = findDocument(db, workspaceId, "article", itemId);
    if (!article) return {};
    const auto entry = photoEntry(article->body, photoId);
    if (!entry || versionText(entry->value("version", Json())) != version) return {};
    const auto id = entry->value("id", std::string());
    auto stored = findPhoto(db, workspaceId, itemId, id);
    if (!stored) return {std::nullopt, id};
    if (stored->version != version) return {};
    return {std::move(stored), {}};
}

// A demo photo is drawn on its first request, outside the lock, and kept. It is stored
// only while the article still lists that version and nothing else was stored
// meanwhile (an upload), which then answers instead.
std::optional<PhotoBytes> drawnPhoto(ServiceContext& context, const std::string& workspaceId,
                                     const std::string& itemId, const std::string& photoId,
                                     const std::string& version)
{
    const auto bytes = demoPhotoBytes(version);
    if (!bytes) return std::nullopt;
    return context.store.with([&](SqliteDb& db) -> std::optional<PhotoBytes> {
        auto again = lookUpPhoto(db, workspaceId, itemId, photoId, version);
        if (again.photoId.empty()) return std::move(again.photo);
        PhotoBytes drawn{version, "image/png", *bytes};
        if (!putPhotoIfAbsent(db, workspaceId, itemId, again.photoId, drawn)) return std::nullopt;
        return drawn;
    });
}

// Answers the bytes of one photo, only for the version the article currently
// lists, so a stale cache key can never be filled with other bytes.
void answerPhoto(ServiceContext& context, Call& call, const std::string& photoId)
{
    const auto& user = call.signedIn();
    if (!permitted(user.role, user.grants, "catalogue.photos"))
        throw HttpError(403, "Photos are hidden by your workspace owner.");
    const auto& itemId = call.params.at(0);
    const auto version = call.query("version");
    auto found = context.store.with(
        [&](SqliteDb& db) { return lookUpPhoto(db, user.workspaceId, itemId, photoId, version); });
    auto photo = std::move(found.photo);
    if (!photo && !found.photoId.empty()) photo = drawnPhoto(context, user.workspaceId, itemId, photoId, version);
    if (!photo) throw HttpError(404, kNotFound);
    call.response.set_header("Cache-Control", "private, max-age=31536000, immutable");
    call.response.status = 200;
    call.response.set_content(photo->bytes, photo->mime.c_str());
}

// The detail panel's refresh of one article's photo list.
void answerPhotoList(ServiceContext& context, Call& call)
{
    const auto& user = call.signedIn();
    if (!permitted(user.role, user.grants, "catalogue.photos"))
        throw HttpError(403, "Photos are hidden by your workspace owner.");
    const auto article = context.store.with(
        [&](SqliteDb& db) { return findDocument(db, user.workspaceId, "article", call.params.at(0)); });
    if (!article) throw HttpError(404, "This article is no longer in the catalogue.");
    sendJson(call.response, Json{{"photos", articlePhotoEntries(article->body)}});
}

} // namespace

void addPhotoRoutes(Router& router, ServiceContext& context)
{
    const auto primary = [&context](Call& call) { answerPhoto(context, call, kPrimary); };
    const auto byId = [&context](Call& call) { answerPhoto(context, call, call.params.at(1)); };
    router.add("GET", "/catalogue/items/:id/photo", catalogueRoute(primary));
    router.add("GET", "/catalogue/items/:id/photos",
               catalogueRoute([&context](Call& call) { answerPhotoList(context, call); }));
    router.add("GET", "/catalogue/items/:id/photos/:photo", catalogueRoute(byId));
    router.add("GET", "/catalogue/sharing/photos/:id", catalogueRoute(primary));
    router.add("GET", "/catalogue/sharing/photos/:id/:photo", catalogueRoute(byId));
}
