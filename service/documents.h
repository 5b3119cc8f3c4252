#pragma once

#include "json.h"
#include "sqlite_db.h"

#include <optional>
#include <string>
#include <vector>

// Records of one collection (`kind`: "article", "customer", "order"…), stored
// as JSON with their version and update time.
struct Document
{
    std::string id;
    Json body;
    std::int64_t version = 1;
    std::string updatedAt;
};

// Inserts or replaces; the version rises on replace. Moves nothing else.
void putDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id,
                 const Json& body, std::string_view updatedAt);
[[nodiscard]] std::optional<Document> findDocument(SqliteDb& db, std::string_view workspaceId,
                                                   std::string_view kind, std::string_view id);
[[nodiscard]] std::vector<Document> listDocuments(SqliteDb& db, std::string_view workspaceId,
                                                  std::string_view kind);

struct PhotoBytes
{
    std::string version;
    std::string mime;
    std::string bytes;
};

void putPhoto(SqliteDb& db, std::string_view workspaceId, std::string_view itemId, std::string_view photoId,
              const PhotoBytes& photo);
// Stores the photo only while the article has none under that id; true when it did.
bool putPhotoIfAbsent(SqliteDb& db, std::string_view workspaceId, std::string_view itemId, std::string_view photoId,
                      const PhotoBytes& photo);
[[nodiscard]] std::optional<PhotoBytes> findPhoto(SqliteDb& db, std::string_view workspaceId,
                                                  std::string_view itemId, std::string_view photoId);
