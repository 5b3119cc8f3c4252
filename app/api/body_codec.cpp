#include "api/body_codec.h"

#include <zlib.h>

#include <algorithm>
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

std::optional<Json> parseJson(const QByteArray& text)
{
    if (text.isEmpty()) return Json::object();
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace BodyCodec
