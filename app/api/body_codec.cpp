#include "api/body_codec.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <stdexcept>

namespace BodyCodec {

namespace {

constexpr auto kGzipWindowBits = 31;  // 15 bits of window, gzip framing
constexpr auto kFastest = 1;
constexpr auto kMemoryLevel = 8;
constexpr auto kAnyFramingWindowBits = 15 + 32;  // gzip or zlib, told apart by the header
constexpr qint64 kBombCheckFrom = 10 * 1024 * 1024;
constexpr qint64 kBombRatio = 40;

// Walks UTF-8, rejecting overlong forms, surrogates and values past U+10FFFF.
template <typename Byte>
std::optional<qsizetype> walkUtf8(const Byte* data, qsizetype size)
{
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(data[i]);
        if (lead < 0x80) {
            ++units;
            ++i;
            continue;
        }
        int extra = 0;
        char32_t value = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, value = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, value = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, value = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + extra >= size) return std::nullopt;  // cut short
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(data[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (next & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        units += value >= 0x10000 ? 2 : 1;
        i += extra + 1;
    }
    return units;
}

}  // namespace

std::string encodeJson(const Json& value)
{
    return value.dump();
}

qsizetype textLength(const std::string& utf8)
{
    return walkUtf8(utf8.data(), qsizetype(utf8.size())).value_or(qsizetype(utf8.size()));
}

QByteArray utf8Bytes(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray gzip(const QByteArray& bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, kFastest, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip compression could not start");
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
    out.truncate(written);
    return out;
}

std::optional<QByteArray> gunzip(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return QByteArray();
    z_stream stream{};
    if (inflateInit2(&stream, kAnyFramingWindowBits) != Z_OK) return std::nullopt;
    QByteArray out(std::max<qsizetype>(bytes.size() * 4, 4096), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        const auto written = qsizetype(stream.total_out);
        if (written == out.size()) out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = uInt(out.size() - written);
        result = inflate(&stream, Z_NO_FLUSH);
        const bool stalled = result == Z_BUF_ERROR && stream.avail_out > 0;
        const bool bomb = qint64(stream.total_out) > kBombCheckFrom
                          && qint64(stream.total_out) > kBombRatio * std::max<qint64>(1, qint64(stream.total_in));
        if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || stalled || bomb) {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return out;
}

std::optional<qsizetype> strictUtf8Length(const QByteArray& bytes)
{
    return walkUtf8(bytes.constData(), bytes.size());
}

namespace {

// A large answer (the workspace snapshot) is one object whose few members hold long arrays:
// its pieces are parsed on several threads and put together in their order, the same value
// one parse gives. Anything unexpected falls back to that one parse.
constexpr qsizetype kSplitFrom = 256 * 1024;
constexpr std::size_t kPieceBytes = 32 * 1024;
constexpr unsigned kMaxThreads = 8;

const char* skipSpace(const char* at, const char* end)
{
    while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
    return at;
}

// The end of the string starting at `at` (its opening quote), past the closing quote; null if cut.
const char* stringEnd(const char* at, const char* end)
{
    for (++at; at < end; ++at) {
        if (*at == '\\') ++at;
        else if (*at == '"') return at + 1;
    }
    return nullptr;
}

// The end of the value starting at `at`: before the ',' ']' or '}' that closes it, or null.
const char* valueEnd(const char* at, const char* end)
{
    int depth = 0;
    for (; at < end; ++at) {
        const char c = *at;
        if (c == '"') {
            at = stringEnd(at, end);
            if (!at) return nullptr;
            --at;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return at;
            --depth;
        } else if (c == ',' && depth == 0) {
            return at;
        }
    }
    return depth == 0 ? at : nullptr;
}

struct Span
{
    const char* begin = nullptr;
    const char* end = nullptr;
};

// The members of an array's text `[ ... ]`, or none when it is not one the scan understands.
std::optional<std::vector<Span>> arrayElements(Span array)
{
    std::vector<Span> elements;
    const char* at = skipSpace(array.begin + 1, array.end);
    if (at < array.end && *at == ']') return elements;
    while (at < array.end) {
        const char* stop = valueEnd(at, array.end);
        if (!stop || stop >= array.end) return std::nullopt;
        elements.push_back({at, stop});
        if (*stop == ']') return skipSpace(stop + 1, array.end) == array.end ? std::optional(elements) : std::nullopt;
        at = skipSpace(stop + 1, array.end);
    }
    return std::nullopt;
}

std::optional<Json> parseInPieces(const char* begin, const char* end)
{
    const char* at = skipSpace(begin, end);
    if (at == end || *at != '{') return std::nullopt;
    struct Member
    {
        Span key;
        Span value;
        // A long array's elements, each parsed into its place; empty: the value is parsed whole.
        std::vector<Span> elements;
        Json::array_t parsed;
        Json whole;
    };
    std::vector<Member> members;
    at = skipSpace(at + 1, end);
    if (at < end && *at == '}') return std::nullopt;
    for (;;) {
        if (at == end || *at != '"') return std::nullopt;
        const char* keyEnd = stringEnd(at, end);
        if (!keyEnd) return std::nullopt;
        Member member{{at, keyEnd}, {}, {}, {}, {}};
        at = skipSpace(keyEnd, end);
        if (at == end || *at != ':') return std::nullopt;
        at = skipSpace(at + 1, end);
        const char* stop = valueEnd(at, end);
        if (!stop || stop == end) return std::nullopt;
        const char* last = stop;
        while (last > at && (last[-1] == ' ' || last[-1] == '\n' || last[-1] == '\r' || last[-1] == '\t')) --last;
        member.value = {at, last};
        members.push_back(std::move(member));
        if (*stop == '}') {
            if (skipSpace(stop + 1, end) != end) return std::nullopt;
            break;
        }
        if (*stop != ',') return std::nullopt;
        at = skipSpace(stop + 1, end);
    }

    // The work in pieces of about kPieceBytes: runs of a long array's elements, each parsed
    // straight from the text into its place in the array, and every other member whole.
    struct Piece
    {
        std::size_t member = 0;
        std::size_t first = 0;
        std::size_t last = 0;  // past the run; 0 for a member parsed whole
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < members.size(); ++i) {
        Member& member = members[i];
        const auto size = std::size_t(member.value.end - member.value.begin);
        if (size > kPieceBytes && *member.value.begin == '[') {
            if (auto elements = arrayElements(member.value)) member.elements = std::move(*elements);
        }
        if (member.elements.empty()) {
            pieces.push_back({i, 0, 0});
            continue;
        }
        member.parsed.resize(member.elements.size());
        for (std::size_t first = 0; first < member.elements.size();) {
            std::size_t next = first;
            std::size_t bytes = 0;
            while (next < member.elements.size() && (next == first || bytes < kPieceBytes)) {
                bytes += std::size_t(member.elements[next].end - member.elements[next].begin);
                ++next;
            }
            pieces.push_back({i, first, next});
            first = next;
        }
    }

    std::atomic<std::size_t> nextPiece{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (std::size_t i = nextPiece++; i < pieces.size() && !failed; i = nextPiece++) {
            const Piece& piece = pieces[i];
            Member& member = members[piece.member];
            if (piece.last == 0) {
                member.whole = Json::parse(member.value.begin, member.value.end, nullptr, false);
                if (member.whole.is_discarded()) failed = true;
                continue;
            }
            for (std::size_t k = piece.first; k < piece.last && !failed; ++k) {
                member.parsed[k] = Json::parse(member.elements[k].begin, member.elements[k].end, nullptr, false);
                if (member.parsed[k].is_discarded()) failed = true;
            }
        }
    };
    // Helped by the pool's threads, which are already running (a new thread costs more than a
    // piece when the process is young). A helper that starts after the work is done touches
    // nothing of it; this thread waits only for helpers inside a piece.
    struct Helpers
    {
        std::mutex lock;
        std::condition_variable idle;
        int active = 0;
        bool closed = false;
    };
    const auto helpers = std::make_shared<Helpers>();
    const auto help = [helpers, &work] {
        {
            const std::lock_guard held(helpers->lock);
            if (helpers->closed) return;
            ++helpers->active;
        }
        work();
        const std::lock_guard held(helpers->lock);
        if (--helpers->active == 0) helpers->idle.notify_all();
    };
    const unsigned wanted = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), kMaxThreads) - 1;
    for (unsigned i = 0; i < wanted && i + 1 < pieces.size(); ++i) QThreadPool::globalInstance()->start(help);
    work();
    {
        std::unique_lock held(helpers->lock);
        helpers->closed = true;
        helpers->idle.wait(held, [&helpers] { return helpers->active == 0; });
    }
    if (failed) return std::nullopt;

    Json result = Json::object();
    // Room for every member first: a growing object copies the members it already holds.
    result.get_ref<Json::object_t&>().reserve(members.size());
    for (Member& member : members) {
        Json key = Json::parse(member.key.begin, member.key.end, nullptr, false);
        if (!key.is_string()) return std::nullopt;
        // The parsed elements become the array as they are: nothing is moved one by one.
        Json value = member.elements.empty() ? std::move(member.whole) : Json(std::move(member.parsed));
        // A repeated key keeps its first place and its last value, as one parse does.
        result[key.get_ref<const std::string&>()] = std::move(value);
    }
    return result;
}

}  // namespace

std::optional<Json> parseJson(const QByteArray& text)
{
    if (text.isEmpty()) return Json::object();
    if (text.size() >= kSplitFrom)
        if (auto pieces = parseInPieces(text.constBegin(), text.constEnd())) return pieces;
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace BodyCodec
