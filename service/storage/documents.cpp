/*
 * Keeps JSON documents per workspace, kind and id, and photos per workspace, item and photo id. A
 * document is written to the database first and then reported to the record memory, if the
 * connection has one. Reads ask that memory first, then the records attached to the connection,
 * and go to the table last. A write to the documents table that bypasses these functions would
 * therefore leave the memory behind. Photos go straight to their table.
 */
#include "storage/documents.h"

#include "storage/store.h"

// The database counts the versions: a new document gets 1 and each replacement one more. An
// existing body is overwritten without comparing versions, so the last write wins.
DocumentRef putDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id,
                        Json body, std::string_view updatedAt)
{
    auto st = db.prepare("INSERT INTO documents(workspace_id, kind, id, body, version, updated_at) "
                         "VALUES(?1, ?2, ?3, ?4, 1, ?5) ON CONFLICT(workspace_id, kind, id) DO UPDATE SET "
                         "body = excluded.body, version = documents.version + 1, updated_at = excluded.updated_at "
                         "RETURNING version");
    st.bind(1, workspaceId).bind(2, kind).bind(3, id).bind(4, body.dump()).bind(5, updatedAt);
    const std::int64_t version = st.step() ? st.integer(0) : 1;
    // Runs the statement to its end, as a write with RETURNING is not finished while it may still
    // give rows.
    while (st.step()) {
    }
    // The body is moved only now, after its text was bound above. The memory and the caller share
    // this one constant document.
    auto stored = std::make_shared<const Document>(
        Document{std::string(id), std::move(body), version, std::string(updatedAt)});
    if (auto* memory = recordMemoryOf(db)) memory->stored(workspaceId, kind, stored);
    return stored;
}

// Gives the same result as putDocument but avoids parsing when the memory does not hold the kind.
// The text is then stored exactly as given, while a held kind is parsed and written out anew.
void putDocumentText(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id,
                     std::string_view bodyText, std::string_view updatedAt)
{
    auto* memory = recordMemoryOf(db);
    // A kind held in memory follows the write with its parsed value.
    if (memory && memory->holds(workspaceId, kind)) {
        putDocument(db, workspaceId, kind, id, Json::parse(bodyText), updatedAt);
        return;
    }
    auto st = db.prepare("INSERT INTO documents(workspace_id, kind, id, body, version, updated_at) "
                         "VALUES(?1, ?2, ?3, ?4, 1, ?5) ON CONFLICT(workspace_id, kind, id) DO UPDATE SET "
                         "body = excluded.body, version = documents.version + 1, updated_at = excluded.updated_at "
                         "RETURNING version");
    st.bind(1, workspaceId).bind(2, kind).bind(3, id).bind(4, bodyText).bind(5, updatedAt);
    const std::int64_t version = st.step() ? st.integer(0) : 1;
    while (st.step()) {
    }
    // The kind is not held, so the memory gets the id, version and stamp with a default Json in
    // place of the body.
    if (memory)
        memory->stored(workspaceId, kind,
                       std::make_shared<const Document>(Document{std::string(id), Json(), version, std::string(updatedAt)}));
}

// An unknown id deletes no row, and the memory is told all the same.
void deleteDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id)
{
    auto st = db.prepare("DELETE FROM documents WHERE workspace_id = ?1 AND kind = ?2 AND id = ?3");
    st.bind(1, workspaceId).bind(2, kind).bind(3, id).run();
    if (auto* memory = recordMemoryOf(db)) memory->removed(workspaceId, kind, id);
}

CollectionRef documentsOf(SqliteDb& db, std::string_view workspaceId, std::string_view kind)
{
    if (auto* memory = recordMemoryOf(db)) return memory->collection(db, workspaceId, kind);
    if (auto* memory = db.records()) return memory->collection(workspaceId, kind);
    return readCollection(db, workspaceId, kind);
}

// Looks in the same order as documentsOf, but the last resort reads one document instead of the
// whole collection. The result is a copy that the caller may change.
std::optional<Document> findDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind,
                                     std::string_view id)
{
    DocumentRef found;
    if (auto* memory = recordMemoryOf(db)) found = memory->find(db, workspaceId, kind, id);
    else if (auto* memory = db.records()) found = memory->collection(workspaceId, kind)->find(id);
    else found = readDocument(db, workspaceId, kind, id);
    if (found) return *found;
    return std::nullopt;
}

// Copies each document; documentsOf gives the shared collection without that cost.
std::vector<Document> listDocuments(SqliteDb& db, std::string_view workspaceId, std::string_view kind)
{
    std::vector<Document> out;
    const auto documents = documentsOf(db, workspaceId, kind);
    out.reserve(documents->size());
    for (const auto& document : *documents) out.push_back(*document);
    return out;
}

// Replaces a photo with the same ids. Its version comes from the caller and is not counted up
// here, unlike that of a document.
void putPhoto(SqliteDb& db, std::string_view workspaceId, std::string_view itemId, std::string_view photoId,
              const PhotoBytes& photo)
{
    auto st = db.prepare("INSERT INTO photos(workspace_id, item_id, photo_id, version, mime, bytes, updated_at) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(workspace_id, item_id, photo_id) DO UPDATE "
                         "SET version = excluded.version, mime = excluded.mime, bytes = excluded.bytes, "
                         "updated_at = excluded.updated_at");
    st.bind(1, workspaceId).bind(2, itemId).bind(3, photoId).bind(4, photo.version).bind(5, photo.mime);
    st.bindBlob(6, photo.bytes).bind(7, nowStamp()).run();
}

bool putPhotoIfAbsent(SqliteDb& db, std::string_view workspaceId, std::string_view itemId, std::string_view photoId,
                      const PhotoBytes& photo)
{
    auto st = db.prepare("INSERT INTO photos(workspace_id, item_id, photo_id, version, mime, bytes, updated_at) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(workspace_id, item_id, photo_id) DO NOTHING");
    st.bind(1, workspaceId).bind(2, itemId).bind(3, photoId).bind(4, photo.version).bind(5, photo.mime);
    st.bindBlob(6, photo.bytes).bind(7, nowStamp()).run();
    // Tells whether the insert added a row: 0 means the photo was there already and stayed as it
    // was. The number belongs to the latest write on this connection, so it must be read before
    // another one.
    return db.changes() > 0;
}

std::optional<PhotoBytes> findPhoto(SqliteDb& db, std::string_view workspaceId, std::string_view itemId,
                                    std::string_view photoId)
{
    auto st = db.prepare("SELECT version, mime, bytes FROM photos "
                         "WHERE workspace_id = ?1 AND item_id = ?2 AND photo_id = ?3");
    st.bind(1, workspaceId).bind(2, itemId).bind(3, photoId);
    if (!st.step()) return std::nullopt;
    return PhotoBytes{st.text(0), st.text(1), st.blob(2)};
}
