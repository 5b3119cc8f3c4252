#include "http/request_limits.h"

#include "http/router.h"
#include "transfer/transfer_records.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// Most writes are a form's worth of fields: a note of 4000 characters, a
// quotation of 40 lines, an article's fields.
constexpr std::size_t kDefaultWrite = 64 * kKiB;
constexpr std::size_t kSmallBody = 8 * kKiB;

struct RouteLimit
{
    std::string_view method;
    std::string_view pattern; // ":x" matches one segment
    std::size_t bytes;
};

// Routes whose largest honest body differs from a form's.
constexpr std::array kRouteLimits{
    // Credentials only.
    RouteLimit{"POST", "/auth/demo", kSmallBody},
    RouteLimit{"POST", "/auth/login", kSmallBody},
    RouteLimit{"POST", "/auth/corvelo", kSmallBody},
    RouteLimit{"POST", "/logout", kSmallBody},
    // A bridge program's connection code, heartbeat or goodbye.
    RouteLimit{"POST", "/tally/bridge/pair", kSmallBody},
    RouteLimit{"POST", "/tally/bridge/heartbeat", kSmallBody},
    RouteLimit{"POST", "/tally/bridge/offline", kSmallBody},
    // A photo of up to 2 MiB as base64 text, with its label.
    RouteLimit{"POST", "/catalogue/items/:id/photos", 3 * kMiB},
    RouteLimit{"PUT", "/catalogue/items/:id/photo", 3 * kMiB},
    // Selections of up to 20000 articles: ids, or ids with their stamps.
    RouteLimit{"POST", "/catalogue/items/archive", 1 * kMiB},
    RouteLimit{"PUT", "/catalogue/items/bulk-edit", 1 * kMiB},
    RouteLimit{"PUT", "/catalogue/classification", 2 * kMiB},
    // Up to 1000 stock groups, named in the browse query or classified at once.
    RouteLimit{"PUT", "/catalogue/groups", 512 * kKiB},
    // Up to 1000 selected customers, with the version each was read at.
    RouteLimit{"POST", "/leads/bulk-delete", 256 * kKiB},
    RouteLimit{"PUT", "/leads/bulk-edit", 512 * kKiB},
    // A question with up to three photos of 8 MiB each as Base64 text, and room for the question's few fields.
    RouteLimit{"POST", "/assistant/chat", 3 * ((8 * kMiB + 2) / 3 * 4) + 64 * kKiB},
    // A pasted enquiry of up to 8000 characters, Hindi included.
    RouteLimit{"POST", "/assistant/enquiry", 128 * kKiB},
    RouteLimit{"POST", "/catalogue/browse", 256 * kKiB},
    // An order form of up to 300 lines, each with its variant, rate and note.
    RouteLimit{"POST", "/order-forms", 2 * kMiB},
    RouteLimit{"PUT", "/order-forms/:id", 2 * kMiB},
    // A share's selection may name up to 1000 recipients beside its 50 articles and their photos.
    RouteLimit{"POST", "/catalogue/sharing/preview", 256 * kKiB},
    RouteLimit{"POST", "/catalogue/sharing/approve", 256 * kKiB},
    // A Quarn pack of up to 3 MiB as base64 text; an import of unsealed customisations.
    RouteLimit{"POST", "/quarn/packs/peek", 4 * kMiB + kKiB},
    RouteLimit{"POST", "/quarn/packs/install", 4 * kMiB + kKiB},
    RouteLimit{"POST", "/quarn/import", 2 * kMiB},
    // An address book's CSV of up to 8 MiB as base64 text.
    RouteLimit{"POST", "/integrations/google-contacts/csv", (8 * kMiB + 2) / 3 * 4 + kKiB},
    // A call of up to 12 MiB of audio across its tracks as Base64 text (16 MiB), with the few fields beside it.
    RouteLimit{"POST", "/call-reviews/upload", 16 * kMiB + kKiB},
    // A page of records carried on to the online business: its rows, photos as base64 text, and the envelope.
    RouteLimit{"POST", "/workspace-transfer/batch", kTransferPageBytes + 256 * kKiB},
    // The stored saved filters are capped at this size.
    RouteLimit{"PUT", "/user-preferences/filters", 256 * kKiB},
    // The two-way merge: up to 1000 inventory entries or baselines with their fields, up to 100
    // rows with their baselines, or five photos of up to 4 MiB each as base64 text.
    RouteLimit{"POST", "/workspace-transfer/merge/inspect", 1 * kMiB},
    RouteLimit{"POST", "/workspace-transfer/merge/copy-baselines", 1 * kMiB},
    RouteLimit{"POST", "/workspace-transfer/merge/rows", 128 * kKiB},
    RouteLimit{"POST", "/workspace-transfer/merge/acknowledge", 16 * kMiB},
    RouteLimit{"POST", "/workspace-transfer/merge/preview", 32 * kMiB},
    RouteLimit{"POST", "/workspace-transfer/merge/apply", 256 * kKiB},
    RouteLimit{"POST", "/workspace-transfer/merge/download/inspect", 16 * kMiB},
    RouteLimit{"POST", "/workspace-transfer/merge/download/rows", 128 * kKiB},
    RouteLimit{"POST", "/workspace-transfer/merge/download/apply", 32 * kMiB},
};

// Past these a document is no longer anything the client sends.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxValues = 250000;
// Objects keep their key order, so each key is looked up along the keys before it.
constexpr std::size_t kMaxKeysPerObject = 256;
constexpr std::size_t kMaxNumberLength = 64;

bool matches(std::string_view pattern, const std::vector<std::string>& segments)
{
    const auto parts = decodedSegments(pattern);
    if (parts.size() != segments.size()) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].starts_with(':') ? segments[i].empty() : parts[i] != segments[i]) return false;
    }
    return true;
}

// An exponent letter only continues a number, so the "e" of true or false starts none.
bool isNumberCharacter(char c, bool inNumber)
{
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') return true;
    return inNumber && (c == '+' || c == '.' || c == 'e' || c == 'E');
}

} // namespace

bool isWriteMethod(std::string_view method)
{
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

std::size_t bodyLimit(std::string_view method, std::string_view pathBelowBase)
{
    // Reads carry no body of use, but some clients send a small one; it is left unread.
    if (!isWriteMethod(method)) return kSmallBody;
    const auto segments = decodedSegments(pathBelowBase);
    for (const auto& route : kRouteLimits)
        if (route.method == method && matches(route.pattern, segments)) return route.bytes;
    return kDefaultWrite;
}

std::size_t largestBodyLimit()
{
    std::size_t largest = kDefaultWrite;
    for (const auto& route : kRouteLimits) largest = std::max(largest, route.bytes);
    return largest;
}

bool isJsonContentType(std::string_view value)
{
    const auto type = value.substr(0, value.find(';'));
    const auto first = type.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const auto last = type.find_last_not_of(" \t");
    const auto bare = type.substr(first, last - first + 1);
    constexpr std::string_view kJson = "application/json";
    return bare.size() == kJson.size() && std::equal(bare.begin(), bare.end(), kJson.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

long long declaredLength(std::string_view value)
{
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    // More digits than any body could have: over every limit, not malformed.
    if (value.size() > 18) return std::numeric_limits<long long>::max();
    long long length = 0;
    std::from_chars(value.data(), value.data() + value.size(), length);
    return length;
}

std::string jsonShapeProblem(std::string_view text) { return jsonShapeProblem(text, kMaxValues); }

std::string jsonShapeProblem(std::string_view text, std::size_t maxValues)
{
    // One entry per open container: whether it is an object, and its keys so far.
    struct Open
    {
        bool object;
        std::size_t keys;
    };
    std::vector<Open> open;
    std::size_t values = 0;
    std::size_t numberLength = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (isNumberCharacter(c, numberLength > 0)) {
            if (++numberLength > kMaxNumberLength) return "A number in the request is too long.";
            continue;
        }
        if (numberLength > 0) {
            numberLength = 0;
            ++values;
        }
        switch (c) {
        case '"':
            inString = true;
            ++values;
            break;
        case '{':
        case '[':
            if (open.size() >= std::size_t(kMaxDepth)) return "The request is nested too deeply.";
            open.push_back({c == '{', 0});
            ++values;
            break;
        case '}':
        case ']':
            if (!open.empty()) open.pop_back();
            break;
        case ':':
            if (!open.empty() && open.back().object && ++open.back().keys > kMaxKeysPerObject)
                return "An object in the request has too many keys.";
            break;
        case 't':
        case 'f':
        case 'n':
            // true, false, null: counted by their first letter.
            ++values;
            break;
        default:
            break;
        }
        if (values > maxValues) return "The request holds too many values.";
    }
    return {};
}
