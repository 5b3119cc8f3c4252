#pragma once

#include "common/json.h"
#include "storage/record_memory.h"
#include "storage/sqlite_db.h"

#include <optional>
#include <string>
#include <vector>

// Inserts or replaces; the version rises on replace. Moves nothing else.
// Returns the record as stored.
DocumentRef putDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id,
                        Json body, std::string_view updatedAt);
// As putDocument, for a body already written as JSON text: stored as it is, parsed only for a kind
// the memory holds.
void putDocumentText(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id,
                     std::string_view bodyText, std::string_view updatedAt);
void deleteDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id);
// Inside a write: the records of `kind` as they stand, this write's changes included; shared, not copied.
[[nodiscard]] CollectionRef documentsOf(SqliteDb& db, std::string_view workspaceId, std::string_view kind);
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
