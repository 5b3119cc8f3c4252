/*
 * Carries photos from a request to disk and back, with the bytes in files and their facts in
 * database documents. incomingImages checks and decodes, writeImageFiles saves the bytes under new
 * ids, and keepImages records them and drops the records of older photos. It returns the dropped
 * file names for removeImageFiles, which should run only once that database write has committed:
 * after a rollback the records would still be there, but their files would not. readOwnImage goes
 * from an id through its record to the file.
 */
#include "assistant/assistant_images.h"

#include "access/accounts.h"
#include "assistant/assistant_rights.h"
#include "access/secure_random.h"
#include "access/sha256.h"
#include "call_reviews/call_audio.h"
#include "catalogue/catalogue_article_fields.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "customisation/pack_signature.h"
#include "http/http_call.h"
#include "http/service_context.h"
#include "storage/atomic_write.h"
#include "storage/documents.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFilename = 150;
constexpr std::size_t kMaxImageId = 64;
// What a workspace keeps: its newest photos, up to a count and a total size.
constexpr std::size_t kKeptImages = 40;
// Photos averaging over 4 MiB reach this total before the count of 40: at 8 MiB each, only 20 fit.
constexpr std::size_t kKeptBytes = 160 * 1024 * 1024;

constexpr auto kNotBase64 = "Send each photo as standard Base64 text with padding.";
// The limit is spelled out in the text, so it has to change together with kMaxAssistantImageBytes.
constexpr auto kTooLarge = "Send photos of at most 8 MiB each.";
constexpr auto kNotPhoto = "Attach JPEG or PNG photos only: one of these files is neither.";

fs::path imageFolder(const ServiceContext& context, const std::string& workspaceId)
{
    // The workspace id names the folder through its digest: no id can reach outside it.
    return fs::path(context.options.dataRoot) / "data" / "assistant-images" / toHex(sha256(workspaceId)).substr(0, 24);
}

// Dots, slashes and capitals are refused, so an id that passes can't climb out of a folder when
// used in a path: "../x" fails at its first character.
bool isImageId(const std::string& id)
{
    return !id.empty() && id.size() <= kMaxImageId && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The position counts from zero and the fallback name from one, so an unnamed first photo becomes
// "Photo 1". A name left empty by the text checks gets the same fallback.
std::string filenameOf(const Json& image, std::size_t position)
{
    const auto it = image.find("filename");
    if (it == image.end() || it->is_null()) return "Photo " + std::to_string(position + 1);
    if (!it->is_string()) throw HttpError(400, "A photo's filename must be text.");
    const auto name = boundedText(it->get<std::string>(), kMaxFilename,
                                  "Keep a photo's filename to " + std::to_string(kMaxFilename) + " characters.");
    const auto visible = visibleText(name, Lines::one);
    if (!visible) throw HttpError(400, "A photo's filename holds control characters; rename the file and try again.");
    return visible->empty() ? "Photo " + std::to_string(position + 1) : *visible;
}

} // namespace

std::vector<IncomingImage> incomingImages(const Json& body, bool allowed)
{
    const auto it = body.find("images");
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_array()) throw HttpError(400, "Send the photos as a list.");
    // An empty list returns before the rights check, so a user who may not send photos can still
    // ask a question with "images": [].
    if (it->empty()) return {};
    if (!allowed) throw HttpError(403, kNoAssistantPhotos);
    if (it->size() > kMaxAssistantImages)
        throw HttpError(400, "Attach at most " + std::to_string(kMaxAssistantImages) + " photos to one question.");
    std::vector<IncomingImage> images;
    for (const auto& image : *it) {
        if (!image.is_object()) throw HttpError(400, "Send each photo with its filename and data.");
        const auto data = image.find("data");
        if (data == image.end() || !data->is_string()) throw HttpError(400, kNotBase64);
        const auto& text = data->get_ref<const std::string&>();
        // The size is read off the text before anything is decoded.
        const auto length = decodedLength(text);
        if (!length || *length == 0) throw HttpError(400, kNotBase64);
        if (*length > kMaxAssistantImageBytes) throw HttpError(413, kTooLarge);
        auto bytes = fromBase64(text);
        if (!bytes) throw HttpError(400, kNotBase64);
        auto facts = imageFormat(*bytes);
        if (facts.format.empty()) throw HttpError(400, kNotPhoto);
        // Earlier photos have all been added by now, so images.size() is this photo's position in
        // the request. The facts stay blank until the second loop.
        images.push_back(IncomingImage{filenameOf(image, images.size()), std::move(*bytes), {}});
    }
    // Read once every photo has passed, so a refused request costs no decoding of pixels.
    for (auto& image : images) image.facts = imageFacts(image.bytes);
    return images;
}

std::vector<StoredImage> writeImageFiles(const ServiceContext& context, const std::string& workspaceId,
                                         const std::vector<IncomingImage>& images)
{
    std::vector<StoredImage> stored;
    const auto folder = imageFolder(context, workspaceId);
    for (const auto& image : images) {
        // The file name is left blank here because it is built from the id, which is generated in
        // this same line.
        StoredImage entry{"img-" + secureRandomHex(12), image.filename, {}, image.facts, image.bytes.size()};
        // The part before the dot must stay equal to the id: readOwnImage refuses a record where
        // they differ.
        entry.file = entry.id + "." + image.facts.extension;
        // Mode 0600 lets only the account the service runs as read or write the photo.
        writeFileAtomically(folder / entry.file, image.bytes, 0600);
        stored.push_back(std::move(entry));
    }
    return stored;
}

// The limits are counted over the whole workspace, so one user's new photo can push out a
// colleague's older one. The new records are added first and so count towards the limits too.
std::vector<std::string> keepImages(SqliteDb& db, const UserRow& user, const std::vector<StoredImage>& images,
                                    const std::string& now)
{
    for (const auto& image : images)
        putDocument(db, user.workspaceId, kAssistantImageKind, image.id,
                    Json{{"id", image.id},
                         {"userId", user.id},
                         {"filename", image.filename},
                         {"file", image.file},
                         {"mime", image.facts.mime},
                         {"bytes", image.bytes},
                         {"width", image.facts.width},
                         {"height", image.facts.height},
                         {"createdAt", now}},
                    now);
    if (images.empty()) return {};
    // Newest first: the records in the order they were added, read backwards.
    const auto all = documentsOf(db, user.workspaceId, kAssistantImageKind);
    std::vector<DocumentRef> newest(all->begin(), all->end());
    std::reverse(newest.begin(), newest.end());
    std::vector<std::string> dropped;
    std::size_t count = 0, bytes = 0;
    for (const auto& document : newest) {
        ++count;
        const auto size = document->body.value("bytes", Json());
        // A record without a usable size adds nothing to the total but still takes one of the 40
        // places.
        bytes += size.is_number_unsigned() ? size.get<std::size_t>() : 0;
        // Both totals keep growing past dropped photos, so what stays is an unbroken run of the
        // newest. With 8 MiB photos the 21st brings the total to 168 MiB and is dropped, and so is
        // everything older, however small.
        if (count <= kKeptImages && bytes <= kKeptBytes) continue;
        dropped.push_back(storedText(document->body, "file"));
        deleteDocument(db, user.workspaceId, kAssistantImageKind, document->id);
    }
    return dropped;
}

void removeImageFiles(const ServiceContext& context, const std::string& workspaceId,
                      const std::vector<std::string>& files)
{
    const auto folder = imageFolder(context, workspaceId);
    for (const auto& file : files) {
        // Only names this service gave; anything else stays where it is.
        const auto dot = file.rfind('.');
        // A record without a file name gives an empty string here, which has no dot and is
        // skipped; joined to the folder, it would name the folder itself.
        if (dot == std::string::npos || !isImageId(file.substr(0, dot))) continue;
        std::error_code ignored;
        // The error code overload does not throw when a file can't be removed, so one failure
        // doesn't stop the rest from being removed.
        fs::remove(folder / file, ignored);
    }
}

Json imageReferences(const std::vector<StoredImage>& images)
{
    Json out = Json::array();
    for (const auto& image : images) out.push_back(Json{{"id", image.id}, {"filename", image.filename}});
    return out;
}

// Every refusal gives the same empty result, so a caller can't tell a colleague's photo from one
// that doesn't exist.
std::optional<ImageFile> readOwnImage(const ServiceContext& context, SqliteDb& db, const UserRow& user,
                                      const std::string& id)
{
    if (!isImageId(id)) return std::nullopt;
    const auto found = findDocument(db, user.workspaceId, kAssistantImageKind, id);
    // The lookup covers the whole workspace, so the owner has to be compared separately.
    if (!found || storedText(found->body, "userId") != user.id) return std::nullopt;
    const auto file = storedText(found->body, "file");
    const auto dot = file.rfind('.');
    // The file name comes from the record, so it is tied back to the checked id: for "img-1",
    // "img-1.png" passes and "img-2.png" does not.
    if (dot == std::string::npos || file.substr(0, dot) != id) return std::nullopt;
    std::ifstream in(imageFolder(context, user.workspaceId) / file, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of reading the file.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    return ImageFile{storedText(found->body, "mime", "application/octet-stream"), std::move(bytes)};
}
