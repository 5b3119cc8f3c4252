/*
 * Recognises a recording by its first bytes and reads format, duration and a short description
 * from its headers, without decoding sound. audioFacts picks one of four readers, and each starts
 * from facts with a duration of -1 that it fills in only when the header gives enough. The size
 * checks in audioFacts are preconditions of the readers, which index into the bytes directly.
 * decodedLength stands apart: it lets a caller judge the size of Base64 text before decoding it.
 */
#include "call_reviews/call_audio.h"

#include <array>
#include <algorithm>
#include <utility>

namespace {

// Little-endian number of up to 4 bytes, as WAV and Ogg store them: 80 3E 00 00 gives 0x3E80, or
// 16000. The index is not checked, so the caller makes sure that at + bytes lies within `b`.
std::uint32_t le(std::string_view b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}

// Big-endian counterpart of le for MPEG-4 boxes, up to 8 bytes wide, with the same duty on the
// caller to check the range.
std::uint64_t be(std::string_view b, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}

std::string channelsText(std::uint32_t channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

std::string rateText(std::uint32_t rate)
{
    return rate % 1000 == 0 ? std::to_string(rate / 1000) + " kHz"
                            : std::to_string(rate / 1000) + "." + std::to_string(rate % 1000 / 100) + " kHz";
}

// RIFF/WAVE: the "fmt " chunk's byte rate and the "data" chunk's length give the duration.
AudioFacts wav(std::string_view b)
{
    AudioFacts facts{"WAV", "wav", -1, {}};
    std::uint32_t byteRate = 0;
    // Chunks begin after "RIFF", the 4-byte length and "WAVE". Each has a 4-byte name and a 4-byte
    // size before its body.
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const auto id = b.substr(at, 4);
        const std::uint64_t size = le(b, at + 4, 4);
        // 24 is the 8-byte chunk header plus the 16 bytes of format fields, of which the byte rate
        // is read at offset 16.
        if (id == "fmt " && at + 24 <= b.size()) {
            const auto channels = le(b, at + 10, 2);
            const auto rate = le(b, at + 12, 4);
            byteRate = le(b, at + 16, 4);
            if (channels > 0 && rate > 0) facts.detail = channelsText(channels) + ", " + rateText(rate);
        } else if (id == "data") {
            // A recorder that was cut off may leave the length unset: the bytes present count.
            const auto present = std::min<std::uint64_t>(size, b.size() - (at + 8));
            // The walk ends at "data", so a duration needs "fmt " before it. With 32000 bytes a
            // second, 64000 bytes present give 2000 ms.
            if (byteRate > 0) facts.durationMs = std::int64_t(present * 1000 / byteRate);
            break;
        }
        // Chunk bodies are padded to an even length that the size leaves out: a size of 5 moves on
        // by 8 + 5 + 1 = 14.
        at += 8 + std::size_t(size) + (size & 1);
        if (size > b.size()) break;
    }
    return facts;
}

// MPEG audio: the first frame's bit rate over the bytes after any ID3 tag (constant bit rate assumed).
std::optional<AudioFacts> mp3(std::string_view b)
{
    std::size_t at = 0;
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
        // The tag's length has 7 bits in each of four bytes and leaves out its own 10-byte header:
        // 00 00 02 01 means 2 * 128 + 1 = 257, so the audio starts at 267.
        at = 10 + ((std::size_t(b[6] & 0x7f) << 21) | (std::size_t(b[7] & 0x7f) << 14) |
                   (std::size_t(b[8] & 0x7f) << 7) | std::size_t(b[9] & 0x7f));
        // Some encoders pad after the tag.
        while (at < b.size() && at < 64 * 1024 && b[at] == 0) ++at;
    }
    // A frame starts with eleven set bits: the whole first byte and the top three of the second.
    if (at + 4 > b.size() || std::uint8_t(b[at]) != 0xff || (std::uint8_t(b[at + 1]) & 0xe0) != 0xe0)
        return std::nullopt;
    const auto h1 = std::uint8_t(b[at + 1]), h2 = std::uint8_t(b[at + 2]), h3 = std::uint8_t(b[at + 3]);
    const int version = (h1 >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h1 >> 1) & 3;   // 1: Layer III
    const int bitIndex = h2 >> 4, rateIndex = (h2 >> 2) & 3;
    // Refuses reserved versions and rates, other layers, and the bit-rate indexes 0 (free) and 15
    // (invalid). This also keeps the table lookups below in range and kbps above zero.
    if (version == 1 || layer != 1 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) return std::nullopt;
    static constexpr std::array<int, 15> kV1{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kV2{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> kRates{44100, 48000, 32000};
    const int kbps = version == 3 ? kV1[std::size_t(bitIndex)] : kV2[std::size_t(bitIndex)];
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100, 22050, 11025.
    const int rate = kRates[std::size_t(rateIndex)] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    AudioFacts facts{"MP3", "mp3", -1, {}};
    // One kbit/s is one bit per millisecond, so bits over kbps are milliseconds already: 160000
    // bytes at 128 kbit/s give 10000.
    facts.durationMs = std::int64_t(b.size() - at) * 8 / kbps;
    facts.detail = std::string((h3 >> 6) == 3 ? "mono" : "stereo") + ", " + rateText(std::uint32_t(rate)) + ", " +
                   std::to_string(kbps) + " kbit/s";
    return facts;
}

// MPEG-4 audio: the movie header ("mvhd" inside "moov") holds the time scale and duration.
AudioFacts m4a(std::string_view b)
{
    AudioFacts facts{"M4A", "m4a", -1, {}};
    // Looks through the boxes lying side by side in [from, to) and returns the range of the wanted
    // one's body, without its header. Nested boxes need a second call on that range.
    const auto walk = [&](std::size_t from, std::size_t to, std::string_view want) -> std::optional<std::pair<std::size_t, std::size_t>> {
        std::size_t at = from;
        while (at + 8 <= to) {
            std::uint64_t size = be(b, at, 4);
            std::size_t header = 8;
            // A size of 1 means that the real one follows as 64 bits; 0 means that the box runs to
            // the end of the range.
            if (size == 1 && at + 16 <= to) {
                size = be(b, at + 8, 8);
                header = 16;
            } else if (size == 0) {
                size = to - at;
            }
            // A box smaller than its header would stall the loop, and one larger than what is left
            // would lead outside the range.
            if (size < header || size > to - at) return std::nullopt;
            if (b.substr(at + 4, 4) == want) return std::make_pair(at + header, at + std::size_t(size));
            at += std::size_t(size);
        }
        return std::nullopt;
    };
    const auto moov = walk(0, b.size(), "moov");
    if (!moov) return facts;
    const auto mvhd = walk(moov->first, moov->second, "mvhd");
    // 32 bytes cover the wide layout, whose 8-byte duration starts at 24.
    if (!mvhd || mvhd->first + 32 > mvhd->second) return facts;
    const auto at = mvhd->first;
    // Version 1 has 8-byte creation and modification times where version 0 has 4-byte ones, which
    // moves the time scale from 12 to 20.
    const bool wide = b[at] == 1;
    const std::uint64_t scale = be(b, at + (wide ? 20 : 12), 4);
    const std::uint64_t duration = wide ? be(b, at + 24, 8) : be(b, at + 16, 4);
    // The limit keeps duration * 1000 within 64 bits. A scale of 44100 and a duration of 441000
    // give 10000 ms.
    if (scale > 0 && duration < (std::uint64_t(1) << 40)) facts.durationMs = std::int64_t(duration * 1000 / scale);
    return facts;
}

// Ogg: the first packet names the codec; the last page's granule position counts the samples.
AudioFacts ogg(std::string_view b)
{
    AudioFacts facts{"OGG", "ogg", -1, {}};
    std::uint64_t rate = 0, preSkip = 0;
    // Reading b[26] relies on audioFacts having seen at least 28 bytes.
    const std::size_t first = 27 + std::uint8_t(b[26]); // after the page's segment table
    if (b.size() >= first + 19 && b.substr(first, 8) == "OpusHead") {
        facts.detail = "Opus";
        // Opus counts its granules at 48 kHz whatever the input's rate was; the pre-skip samples
        // are not part of the playing time.
        rate = 48000;
        preSkip = le(b, first + 10, 2);
    } else if (b.size() >= first + 16 && b.substr(first, 7) == "\x01vorbis") {
        rate = le(b, first + 12, 4);
        facts.detail = "Vorbis, " + channelsText(std::uint8_t(b[first + 11])) +
                       (rate ? ", " + rateText(std::uint32_t(rate)) : "");
    }
    const auto last = b.rfind("OggS");
    if (rate > 0 && last != std::string_view::npos && last + 14 <= b.size()) {
        const auto granule = le(b, last + 6, 4) | (std::uint64_t(le(b, last + 10, 4)) << 32);
        // All bits set means that no packet ends on this page. Requiring more than preSkip keeps
        // the unsigned subtraction from wrapping: 480312 with a pre-skip of 312 gives 10000 ms.
        if (granule != ~std::uint64_t(0) && granule > preSkip)
            facts.durationMs = std::int64_t((granule - preSkip) * 1000 / rate);
    }
    return facts;
}

} // namespace

std::optional<std::size_t> decodedLength(std::string_view text)
{
    // Only length and padding are looked at, so wrong characters show up first in the decoding.
    // Eight characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    return text.size() / 4 * 3 - padding;
}

AudioFacts audioFacts(std::string_view b)
{
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE") return wav(b);
    if (b.size() >= 12 && b.substr(4, 4) == "ftyp") return m4a(b);
    if (b.size() >= 28 && b.substr(0, 4) == "OggS") return ogg(b);
    // MP3 comes last because it may lack a signature at the start, and a frame's sync bits are a
    // weaker sign than the names above.
    if (auto facts = mp3(b)) return *facts;
    return {};
}
