#pragma once

#include "common/json.h"
#include "storage/documents.h"
#include "storage/sqlite_db.h"

#include <string>

class Router;
struct ServiceContext;

// The catalogue's writes: archive, bulk edit, one article's edit and note,
// physical counts, classification, stopping a Tally update and
// deleting a custom audience. Each checks catalogue.view, then its own right, and moves the revision.
void addCatalogueWriteRoutes(Router& router, ServiceContext& context);

// What the catalogue's writes share with the photo routes.
// The `deferSync` flag of a body: true when missing.
[[nodiscard]] bool deferFlag(const Json& body);
// The pending write-back an article carries after a change Tally holds.
// `what` names the change where it is not an edit of the article's fields (a photo's `kind`,
// `label`, `filename`), so the write-back queue tells it apart.
[[nodiscard]] Json tallyWrite(bool deferred, const std::string& now, const Json& what = Json::object());
// The article as a write changes it; 404 with `message` when there is none.
[[nodiscard]] Document articleOrFail(SqliteDb& db, const std::string& workspaceId, const std::string& id,
                                     const char* message);
[[nodiscard]] std::string articleName(const Json& article);
