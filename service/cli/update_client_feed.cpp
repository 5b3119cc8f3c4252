/*
 * Checks a signed update feed for a newer version and fetches its installer, resuming a broken
 * download where it can. Both commands read the feed's place from the environment, load
 * manifest.json and manifest.sig, and parse the manifest only after its signature has verified. A
 * download collects the bytes in a .part file beside the target, compares size and SHA-256 with
 * the manifest, and renames the file only on a match. Failures travel up as exceptions: an
 * UpdateFailure reaches the user word for word, while other errors go to standard error and the
 * user gets a general message.
 */
#include "cli/update_client_feed.h"

#include "access/sha256.h"
#include "common/json.h"
#include "customisation/pack_signature.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <stdexcept>

#ifndef NABRU_UPDATE_PUBLIC_KEY
#define NABRU_UPDATE_PUBLIC_KEY "e3c9b0621c18785880fbed593e4ac021e108ca1886a1e3cdc1378ae48544ab73"
#endif

namespace fs = std::filesystem;

namespace {

constexpr auto kUnavailable = "Updates are unavailable.";
constexpr auto kUnreachable = "The update feed cannot be reached.";
// Also reported for a malformed trusted key, an oversized manifest or signature file, and a
// manifest whose fields are refused, so this text does not point to the signature alone.
constexpr auto kNotSigned = "The update feed is not signed by Nabru. Nothing was downloaded.";
constexpr auto kTampered = "The downloaded installer did not match its signed checksum and was deleted.";
constexpr auto kInterrupted =
    "The update download was interrupted. Your downloaded progress is saved — click Install update to resume.";
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kNotesLimit = 50;
constexpr std::size_t kNoteLimit = 500;
constexpr std::size_t kChunk = 64 * 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// A failure the user reads as it is.
struct UpdateFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void answer(const Json& result)
{
    std::cout << result.dump() << std::endl;
}

// Where the feed lives: a folder, or the port and path prefix of a loopback address.
struct Feed
{
    fs::path folder;
    // Zero marks a folder feed; feedFromSetting() refuses port 0 in an address, so the two kinds
    // cannot be mixed up.
    int port = 0;
    std::string prefix;

    [[nodiscard]] bool remote() const { return port != 0; }
};

Feed feedFromSetting()
{
    const char* setting = std::getenv("NABRU_UPDATE_FEED");
    const std::string text = setting ? setting : "";
    if (text.empty()) throw UpdateFailure(kUnavailable);
    // Only plain loopback addresses: the feed's bytes are checked, but nothing is fetched from elsewhere.
    static const std::regex loopback(R"(http://127\.0\.0\.1:([0-9]{1,5})(/[A-Za-z0-9._~/-]*)?)");
    std::smatch match;
    if (std::regex_match(text, match, loopback)) {
        // At most five digits get through the pattern, so stoi cannot overflow, but 65536 to 99999
        // still have to be refused.
        const int port = std::stoi(match[1].str());
        if (port < 1 || port > 65535) throw UpdateFailure(kUnavailable);
        // A path of /feed/ becomes /feed and a lone / becomes empty, because the requests put
        // their own slash before the file name.
        std::string prefix = match[2].str();
        while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
        return Feed{{}, port, prefix};
    }
    // Whatever still looks like a URL has failed the loopback pattern and must stop here, or it
    // would be looked up as a folder name.
    if (text.find("://") != std::string::npos) throw UpdateFailure(kUnavailable);
    std::error_code error;
    if (!fs::is_directory(text, error)) throw UpdateFailure(kUnreachable);
    return Feed{fs::path(text), 0, {}};
}

std::unique_ptr<httplib::Client> clientOf(const Feed& feed)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", feed.port);
    client->set_connection_timeout(std::chrono::seconds(5));
    // This limits each wait for data, not the whole transfer, so a long download that keeps
    // flowing is not cut off.
    client->set_read_timeout(std::chrono::seconds(30));
    return client;
}

// A small file of the feed, at most `limit` bytes; a longer one is refused.
std::string smallFile(const Feed& feed, const std::string& name, std::size_t limit)
{
    std::string body;
    if (feed.remote()) {
        auto client = clientOf(feed);
        bool tooLong = false;
        const auto result = client->Get(
            feed.prefix + "/" + name, [](const httplib::Response& response) { return response.status == 200; },
            [&body, &tooLong, limit](const char* data, std::size_t length) {
                // Tested before appending, so body never grows past the limit however much the
                // server sends. With a limit of 64 and 60 bytes held, a chunk of 10 is refused
                // whole.
                if (body.size() + length > limit) {
                    tooLong = true;
                    return false;
                }
                body.append(data, length);
                return true;
            });
        // Comes first because stopping the receiver also makes the request fail, which the next
        // check would report as an unreachable feed.
        if (tooLong) throw UpdateFailure(kNotSigned);
        if (!result || result->status != 200) throw UpdateFailure(kUnreachable);
        return body;
    }
    std::error_code error;
    const auto path = feed.folder / name;
    const auto size = fs::file_size(path, error);
    if (error) throw UpdateFailure(kUnreachable);
    if (size > limit) throw UpdateFailure(kNotSigned);
    std::ifstream in(path, std::ios::binary);
    // Exactly the measured size is read, so a file that shrinks in between fails the read instead
    // of leaving zero bytes at the end.
    body.resize(std::size_t(size));
    if (!in.read(body.data(), std::streamsize(body.size()))) throw UpdateFailure(kUnreachable);
    return body;
}

// An unset or empty setting falls back to the built-in key. The hex text must decode to 32 raw
// bytes; anything else is a failure, not a run without a signature check.
std::string trustedKey()
{
    const char* setting = std::getenv("NABRU_UPDATE_TRUSTED_KEY");
    const std::string hex = setting && *setting ? setting : NABRU_UPDATE_PUBLIC_KEY;
    const auto key = fromHex(hex);
    if (!key || key->size() != 32) throw UpdateFailure(kNotSigned);
    return *key;
}

// The manifest, only when its signature verifies under the trusted key; refused whole otherwise.
UpdateManifest signedManifest(const Feed& feed)
{
    const std::string manifest = smallFile(feed, "manifest.json", kUpdateManifestLimit);
    const std::string signature = smallFile(feed, "manifest.sig", kSignatureBytes);
    const PackFile signedPart{manifest, signature, manifest};
    // The signature covers the exact bytes received, so it is checked on the raw text before any
    // JSON is parsed. The length test runs first, so a short signature does not reach the
    // verifier.
    if (signature.size() != kSignatureBytes || !packSignedBy(signedPart, trustedKey())) throw UpdateFailure(kNotSigned);
    auto parsed = parseUpdateManifest(manifest);
    if (!parsed) throw UpdateFailure(kNotSigned);
    return std::move(*parsed);
}

void checkVersion(const std::string& version)
{
    if (!versionParts(version)) throw UpdateFailure(kUnavailable);
}

std::string fileSha256(const fs::path& path)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable.");
    std::ifstream in(path, std::ios::binary);
    std::string chunk(kChunk, '\0');
    // A short last read puts the stream in a failed state, yet its bytes count: for 70000 bytes
    // the first pass hashes 65536, the second 4464, and then the loop ends.
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), chunk.data(), std::size_t(in.gcount())) != 1)
            throw std::runtime_error("SHA-256 is unavailable.");
    }
    // The loop also ends on a read error and is skipped when the file did not open; only end of
    // file shows that the digest covers the whole file.
    if (!in.eof()) throw UpdateFailure(kTampered);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) throw std::runtime_error("SHA-256 is unavailable.");
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool fileMatches(const fs::path& path, const UpdateManifest& manifest)
{
    std::error_code error;
    // The cheap size test comes first, so a file of another length is turned down without being
    // read and hashed.
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) != manifest.size || error) return false;
    return fileSha256(path) == manifest.sha256;
}

// Progress lines, at most one every 100 ms while bytes flow, plus the first and the last.
class Progress
{
public:
    explicit Progress(std::uint64_t total) : m_total(total), m_began(std::chrono::steady_clock::now()) {}

    // The first line, once it is known where the bytes start: from `from` on, the bytes before it
    // kept from an earlier attempt when `resumed`.
    void begin(std::uint64_t from, bool resumed, const char* stage)
    {
        m_start = from;
        m_resumed = resumed;
        // The clock restarts here, so time spent connecting and waiting for the answer does not
        // lower the reported speed.
        m_began = std::chrono::steady_clock::now();
        report(from, stage, true);
    }

    void report(std::uint64_t received, const char* stage, bool force = false)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - m_last < kProgressEvery) return;
        m_last = now;
        const double seconds = std::chrono::duration<double>(now - m_began).count();
        // Bytes kept from an earlier attempt do not count towards the speed: resumed at 40 MB and
        // at 60 MB after 2 seconds gives 10 MB/s, not 30.
        const auto fresh = received > m_start ? received - m_start : 0;
        const auto speed = seconds > 0.0 ? std::uint64_t(double(fresh) / seconds) : 0;
        std::cerr << Json{{"type", "progress"}, {"received", received}, {"total", m_total}, {"stage", stage},
                          {"speedBps", speed}, {"resumed", m_resumed}}
                         .dump()
                  << std::endl;
    }

private:
    std::uint64_t m_total;
    bool m_resumed = false;
    std::uint64_t m_start = 0;
    std::chrono::steady_clock::time_point m_began;
    std::chrono::steady_clock::time_point m_last{};
};

// Whether a partial answer holds the bytes from `from` on, as asked.
bool startsAt(const httplib::Response& response, std::uint64_t from)
{
    const auto range = response.get_header_value("Content-Range");
    // The dash belongs to the prefix, so that 50 does not match an answer starting at 500. For
    // 500, a header of "bytes 500-999/1000" passes.
    const auto prefix = "bytes " + std::to_string(from) + "-";
    return range.size() > prefix.size() && range.compare(0, prefix.size(), prefix) == 0
           && std::isdigit(static_cast<unsigned char>(range[prefix.size()]));
}

// Appends the installer's bytes from `have` on to `part`, never past the signed size. Returns
// the bytes the part holds once the source has ended. Only a partial answer from `have` on
// resumes; a server that sends the whole file starts the part again, and one that sends another
// range is asked for the whole file.
std::uint64_t fetchInstaller(const Feed& feed, const UpdateManifest& manifest, const fs::path& part,
                             std::uint64_t have, Progress& progress)
{
    std::uint64_t received = have;
    std::ofstream out(part, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("The download folder cannot be written.");
    const auto keep = [&](const char* data, std::size_t length) {
        // received never exceeds the signed size, as download() passes no larger have, so this
        // unsigned subtraction cannot wrap. With 1000 bytes signed and 960 received, a chunk of 64
        // is cut to 40.
        const auto room = manifest.size - received;
        const auto take = std::min<std::uint64_t>(room, length);
        out.write(data, std::streamsize(take));
        if (!out) return false;
        received += take;
        progress.report(received, "downloading");
        return received < manifest.size;
    };
    if (feed.remote()) {
        auto client = clientOf(feed);
        httplib::Headers headers;
        if (have > 0) headers.emplace("Range", "bytes=" + std::to_string(have) + "-");
        bool refused = false;
        bool otherRange = false;
        const auto result = client->Get(
            feed.prefix + "/" + manifest.installer, headers,
            [&](const httplib::Response& response) {
                // Status 206 alone is not enough: appending a range that starts elsewhere would
                // corrupt the part, so its start must equal what is already held.
                if (response.status == 206 && startsAt(response, have)) {
                    progress.begin(have, have > 0, "downloading");
                    return true;
                }
                otherRange = response.status == 206;
                refused = response.status != 200 && !otherRange;
                if (response.status != 200) return false;
                if (have > 0) {
                    // The whole file again: what the part holds is dropped.
                    out.close();
                    // Reopening with trunc empties the file, and received has to return to 0 with
                    // it, or new bytes would be counted on top of dropped ones.
                    out.open(part, std::ios::binary | std::ios::trunc);
                    received = 0;
                }
                progress.begin(0, false, "downloading");
                return bool(out);
            },
            [&](const char* data, std::size_t length) { return keep(data, length); });
        if (otherRange && have > 0) {
            out.close();
            std::error_code error;
            // The part is emptied before the second request, which carries no Range header. As
            // have is then 0, this branch cannot be taken again and the recursion stays one level
            // deep.
            fs::resize_file(part, 0, error);
            if (error) throw std::runtime_error("The download folder cannot be written.");
            return fetchInstaller(feed, manifest, part, 0, progress);
        }
        // A receiver that stops at the signed size ends the exchange early on purpose; one that
        // broke off before keeps its part for the next attempt.
        if (refused || otherRange) throw UpdateFailure(kUnreachable);
        if (!result && received < manifest.size) throw UpdateFailure(kInterrupted);
    } else {
        std::ifstream in(feed.folder / manifest.installer, std::ios::binary);
        if (!in) throw UpdateFailure(kUnreachable);
        in.seekg(std::streamoff(have));
        progress.begin(have, have > 0, "downloading");
        std::string chunk(kChunk, '\0');
        while (in && received < manifest.size) {
            in.read(chunk.data(), std::streamsize(std::min<std::uint64_t>(chunk.size(), manifest.size - received)));
            if (in.gcount() <= 0 || !keep(chunk.data(), std::size_t(in.gcount()))) break;
        }
    }
    // Closing flushes buffered bytes, so a full disk may show up only now; download() reads the
    // file back next and needs it complete.
    out.close();
    if (!out) throw std::runtime_error("The download folder cannot be written.");
    return received;
}

Json download(const std::string& version, const fs::path& folder, const std::string& artifact)
{
    auto feed = feedFromSetting();
    // Another program's package lies in a folder of the feed named after it, signed by the same key.
    if (!artifact.empty()) {
        feed.folder /= artifact;
        feed.prefix += "/" + artifact;
    }
    const auto manifest = signedManifest(feed);
    // Nothing newer is a normal result, not an error: file is null and version repeats the
    // caller's own. No folder has been created yet.
    if (!newerVersion(manifest.version, version)) return Json{{"file", nullptr}, {"version", version}};

    fs::create_directories(folder);
    const auto target = folder / manifest.installer;
    const auto part = fs::path(target.string() + ".part");
    // An installer left by an earlier run is hashed again before it is offered; on a match nothing
    // is fetched.
    if (fileMatches(target, manifest)) {
        Progress(manifest.size).begin(manifest.size, false, "cached");
        return Json{{"file", target.string()}, {"version", manifest.version}};
    }
    std::error_code error;
    fs::remove(target, error);

    std::uint64_t have = fs::is_regular_file(part, error) ? fs::file_size(part, error) : 0;
    // A part longer than the signed installer cannot be a piece of it, so the download starts at
    // 0. A shorter leftover of another release under the same name is resumed and fails the
    // checksum later.
    if (error || have > manifest.size) {
        fs::remove(part, error);
        have = 0;
    }
    Progress progress(manifest.size);
    std::uint64_t received = have;
    // A part that is already full needs no request and goes straight to verification, as when the
    // program stopped between the last byte and the rename.
    if (have < manifest.size) received = fetchInstaller(feed, manifest, part, have, progress);
    else progress.begin(have, true, "downloading");
    progress.report(received, "verifying", true);
    if (received != manifest.size || !fileMatches(part, manifest)) {
        // The part must go, or the next attempt would resume from the same bad bytes and fail
        // again.
        fs::remove(part, error);
        throw UpdateFailure(kTampered);
    }
    // Only verified bytes get the final name; both names lie in one folder, so the rename copies
    // no data and leaves no half-written target.
    fs::rename(part, target);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return Json{{"file", target.string()}, {"version", manifest.version}};
}

} // namespace

std::optional<std::vector<std::uint32_t>> versionParts(std::string_view text)
{
    // Nine digits keep each part at or below 999999999, which fits 32 bits, so neither stoul nor
    // the cast can overflow.
    static const std::regex form(R"([0-9]{1,9}(\.[0-9]{1,9}){0,3})");
    const std::string copy(text);
    if (!std::regex_match(copy, form)) return std::nullopt;
    std::vector<std::uint32_t> parts;
    std::size_t at = 0;
    // For 0.3.41, at takes the values 0, 2, 4 and then 7, one past the length of 6, which ends the
    // loop after the last part.
    while (at <= copy.size()) {
        const auto dot = copy.find('.', at);
        const auto end = dot == std::string::npos ? copy.size() : dot;
        parts.push_back(std::uint32_t(std::stoul(copy.substr(at, end - at))));
        at = end + 1;
    }
    return parts;
}

bool newerVersion(std::string_view candidate, std::string_view current)
{
    const auto a = versionParts(candidate);
    const auto b = versionParts(current);
    if (!a || !b) return false;
    // Parts compare as numbers from the left and the first difference decides: 0.10 beats 0.9,
    // while 1.2 and 1.2.0 come out equal.
    for (std::size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
        const auto x = i < a->size() ? (*a)[i] : 0;
        const auto y = i < b->size() ? (*b)[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

std::optional<UpdateManifest> parseUpdateManifest(std::string_view text)
{
    // With exceptions off, broken JSON gives a discarded value, which the object test turns away.
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    // No slash and no leading dot, so the name joined to the download folder stays a file directly
    // inside it.
    static const std::regex plainName(R"([A-Za-z0-9][A-Za-z0-9._-]{0,127})");
    static const std::regex digest(R"([0-9a-f]{64})");
    UpdateManifest manifest;
    const auto text_at = [&json](const char* key) -> std::optional<std::string> {
        if (!json.contains(key) || !json[key].is_string()) return std::nullopt;
        return json[key].get<std::string>();
    };
    const auto version = text_at("version");
    const auto installer = text_at("installer");
    const auto sha = text_at("sha256");
    // A name ending in .part is refused because download() gives that ending to unfinished files.
    if (!version || !versionParts(*version) || !installer || !std::regex_match(*installer, plainName) ||
        installer->ends_with(".part") || !sha || !std::regex_match(*sha, digest))
        return std::nullopt;
    if (!json.contains("size") || !json["size"].is_number_unsigned()) return std::nullopt;
    manifest.size = json["size"].get<std::uint64_t>();
    if (manifest.size == 0 || manifest.size > kUpdateInstallerLimit) return std::nullopt;
    if (json.contains("notes")) {
        const auto& notes = json["notes"];
        if (!notes.is_array() || notes.size() > kNotesLimit) return std::nullopt;
        for (const auto& note : notes) {
            if (!note.is_string() || note.get_ref<const std::string&>().size() > kNoteLimit) return std::nullopt;
            manifest.notes.push_back(note.get<std::string>());
        }
    }
    manifest.version = *version;
    manifest.installer = *installer;
    manifest.sha256 = *sha;
    return manifest;
}

int runUpdateCheck(const std::string& version)
{
    try {
        // Runs before the feed is read, since newerVersion() would treat a malformed version as
        // simply not newer and hide the mistake.
        checkVersion(version);
        const auto manifest = signedManifest(feedFromSetting());
        answer(Json{{"available", newerVersion(manifest.version, version)},
                    {"version", manifest.version},
                    {"notes", manifest.notes}});
    } catch (const UpdateFailure& failure) {
        answer(Json{{"available", false}, {"error", failure.what()}});
    } catch (const std::exception& failure) {
        std::cerr << "update-client: " << failure.what() << std::endl;
        answer(Json{{"available", false}, {"error", kUnavailable}});
    }
    return 0;
}

int runUpdateDownload(const std::string& version, const std::string& folder, const std::string& artifact)
{
    try {
        checkVersion(version);
        if (folder.empty()) throw UpdateFailure(kUnavailable);
        answer(download(version, fs::absolute(folder).lexically_normal(), artifact));
    } catch (const UpdateFailure& failure) {
        answer(Json{{"file", nullptr}, {"error", failure.what()}});
    } catch (const std::exception& failure) {
        std::cerr << "update-client: " << failure.what() << std::endl;
        answer(Json{{"file", nullptr}, {"error", kUnavailable}});
    }
    return 0;
}
