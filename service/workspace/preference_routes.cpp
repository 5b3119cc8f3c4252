/*
 * Reads and writes the signed-in user's saved filters, one JSON object under a single preference
 * key. PUT passes on the object as sent, without merging it with the one saved before.
 */
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/store.h"

namespace {

constexpr auto kFiltersKey = "filters";
// Saved filters are small maps of screen settings; a larger push is a fault.
constexpr std::size_t kFiltersMaxBytes = 256 * 1024;

void getUserPreferencesFilters(Call& call, ServiceContext& context)
{
    auto filters = context.store.read([&](SqliteDb& db) {
        return preference(db, call.signedIn().id, kFiltersKey).value_or(Json::object());
    });
    // A missing preference, or a stored value that is not an object, reads as {}, so the client
    // can rely on getting an object.
    sendJson(call.response, Json{{"filters", filters.is_object() ? filters : Json::object()}});
}

// Per-user settings: stored without moving the workspace revision.
void putUserPreferencesFilters(Call& call, ServiceContext& context)
{
    // Measured on the raw body before it is parsed: 262,144 bytes pass, one more gives 413.
    if (call.request.body.size() > kFiltersMaxBytes) throw HttpError(413, "Saved filters are too large.");
    const auto body = call.bodyObject();
    // The iterator points into body, so body has to live until the answer is built.
    const auto it = body.find("filters");
    if (it == body.end() || !it->is_object()) throw HttpError(400, "Saved filters must be a JSON object.");
    // {"a":{}} passes and {"a":1} gives 400. An empty map passes too, which lets a user clear the
    // filters.
    for (const auto& [key, value] : it->items())
        if (!value.is_object()) throw HttpError(400, "Saved filters of \"" + key + "\" must be a JSON object.");
    context.store.with([&](SqliteDb& db) { setPreference(db, call.signedIn().id, kFiltersKey, *it); });
    sendJson(call.response, Json{{"ok", true}, {"filters", *it}});
}

} // namespace

void addPreferenceRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/user-preferences/filters", [&context](Call& call) { getUserPreferencesFilters(call, context); });
    router.add("PUT", "/user-preferences/filters", [&context](Call& call) { putUserPreferencesFilters(call, context); });
}
