#pragma once

#include "assistant/image_facts.h"
#include "common/json.h"
#include "storage/sqlite_db.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ServiceContext;
struct UserRow;

// Photos sent with a question: each a file of its own under the data root, named by a random id,
// and a record of whose it is; a workspace keeps its newest photos only.

constexpr auto kAssistantImageKind = "assistant_image";
constexpr std::size_t kMaxAssistantImageBytes = 8 * 1024 * 1024;
constexpr std::size_t kMaxAssistantImages = 3;

// A photo of the request, checked and decoded.
struct IncomingImage
{
    std::string filename;
    std::string bytes;
    ImageFacts facts;
};

// The request's `images`: none when absent or null; at most three, each standard Base64 of a
// JPEG or PNG of at most 8 MiB (413 past it), 400 for anything else. `allowed`: the user holds
// ai.photos, 403 otherwise.
[[nodiscard]] std::vector<IncomingImage> incomingImages(const Json& body, bool allowed);

// A photo as it is stored.
struct StoredImage
{
    std::string id;
    std::string filename;
    std::string file; // the file's name in the workspace's folder
    ImageFacts facts;
    std::size_t bytes = 0;
};

// Writes each photo's file whole under a fresh id; nothing refers to it until `keepImages`.
[[nodiscard]] std::vector<StoredImage> writeImageFiles(const ServiceContext& context, const std::string& workspaceId,
                                                       const std::vector<IncomingImage>& images);
// Inside the write: records the photos as `user`'s and drops the workspace's oldest past its bound.
// Returns the files no longer kept, to be removed once the write is committed.
[[nodiscard]] std::vector<std::string> keepImages(SqliteDb& db, const UserRow& user,
                                                  const std::vector<StoredImage>& images, const std::string& now);
void removeImageFiles(const ServiceContext& context, const std::string& workspaceId,
                      const std::vector<std::string>& files);

// {id, filename} for an answer.
[[nodiscard]] Json imageReferences(const std::vector<StoredImage>& images);

// The bytes and content type of `user`'s photo `id`; none when the id is not one, the photo is
// another user's or its file is gone.
struct ImageFile
{
    std::string mime;
    std::string bytes;
};
[[nodiscard]] std::optional<ImageFile> readOwnImage(const ServiceContext& context, SqliteDb& db, const UserRow& user,
                                                    const std::string& id);
