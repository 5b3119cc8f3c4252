/*
 * Tells PNG from JPEG by the leading bytes, reads the picture's size from its header and, for a
 * PNG, names its main colours. imageFacts settles the format first and then hands the bytes to
 * pngColours or jpegSize. The PNG path inflates one row at a time, undoes its filter, samples
 * pixels into counts by colour name and ranks those. Input that cannot be read leaves fields at
 * their defaults instead of raising an error, and no state is kept between calls.
 */
#include "assistant/image_facts.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
// Past this many pixels the colours are not read: inflating them costs more than a guess is worth.
constexpr std::int64_t kMostPixels = 40'000'000;
// Bounds the row buffers: at most 65,536 pixels of 8 bytes, or 512 KiB a row.
constexpr std::int64_t kMostWidth = 1 << 16;
// About this many pixels are looked at, spread over the picture.
constexpr std::int64_t kSamples = 40'000;
// A colour is named when it covers at least this share of the pixels looked at.
constexpr int kNamedPercent = 15;

// Reads a big-endian number; the caller makes sure four bytes are there. Each goes through uint8_t
// first because a plain char may be signed, and 0xff would otherwise spread ones over the higher
// bits.
std::uint32_t be32(std::string_view b, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint32_t be16(std::string_view b, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint32_t(std::uint8_t(b[at + 1]));
}

// substr clips to what is there, so input shorter than the signature just compares unequal.
bool isPng(std::string_view b) { return b.substr(0, kPngSignature.size()) == kPngSignature; }
bool isJpeg(std::string_view b) { return b.size() >= 3 && b.substr(0, 3) == std::string_view("\xff\xd8\xff", 3); }

// A rough name for a colour, from its hue, saturation and lightness.
std::string colourName(int r, int g, int b)
{
    const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
    const double high = std::max({rf, gf, bf}), low = std::min({rf, gf, bf});
    const double light = (high + low) / 2, chroma = high - low;
    // The divisor is 0 only for pure black or white, where chroma is 0 as well and the division is
    // skipped.
    const double saturation = chroma == 0 ? 0 : chroma / (1 - std::abs(2 * light - 1));
    if (light < 0.12) return "black";
    if (light > 0.93) return "white";
    // Greys leave here, so chroma is above 0 in the hue divisions below.
    if (saturation < 0.15 || chroma < 0.08) return light > 0.7 ? "light grey" : light < 0.35 ? "dark grey" : "grey";
    double hue = 0;
    // The hue in sixths of the circle, counted from the strongest channel. For 0, 0, 128 blue
    // leads: 0 + 4 gives 240 degrees, and a lightness near 0.25 makes it navy.
    if (high == rf) hue = std::fmod((gf - bf) / chroma, 6.0);
    else if (high == gf) hue = (bf - rf) / chroma + 2;
    else hue = (rf - gf) / chroma + 4;
    hue *= 60;
    // Reds leaning to blue come out negative: 255, 0, 51 gives -12, which becomes 348 and is still
    // red.
    if (hue < 0) hue += 360;
    if (hue < 15 || hue >= 345) return light < 0.3 ? "maroon" : light > 0.75 ? "pink" : "red";
    if (hue < 40) return light < 0.35 ? "brown" : light > 0.75 ? "beige" : "orange";
    if (hue < 65) return light < 0.3 ? "olive" : light > 0.8 ? "cream" : "yellow";
    if (hue < 160) return light < 0.25 ? "bottle green" : "green";
    if (hue < 200) return "teal";
    if (hue < 250) return light < 0.3 ? "navy" : light > 0.75 ? "sky blue" : "blue";
    if (hue < 290) return "purple";
    return light < 0.3 ? "wine" : "pink";
}

// Names at most two colours, largest first. The first is named whatever its share, the second only
// from 15%: shares of 70, 14, 9 and 7 give just the first. Equal counts stay in the map's
// alphabetical order.
std::vector<std::string> dominant(const std::map<std::string, std::int64_t>& counts)
{
    std::int64_t total = 0;
    for (const auto& entry : counts) total += entry.second;
    std::vector<std::pair<std::string, std::int64_t>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (const auto& entry : ranked) {
        const auto percent = total == 0 ? 0 : int(entry.second * 100 / total);
        if (out.size() == 2 || (percent < kNamedPercent && !out.empty())) break;
        out.push_back(entry.first + " (about " + std::to_string(percent) + "%)");
    }
    return out;
}

// PNG's Paeth predictor: whichever of left, up and upper left is nearest to a + b - c, ties going
// in that order. For 10, 20 and 12 the estimate is 18, so 20 is taken.
int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Reads a non-interlaced PNG's pixels row by row, keeping two rows only, and counts the colour
// names of a spread of them. None when the picture is of a kind or size it does not read.
std::optional<std::vector<std::string>> pngColours(std::string_view b, std::int64_t width, std::int64_t height)
{
    // The caller has checked that 33 bytes are there, so these header offsets can be read.
    const int depth = std::uint8_t(b[24]), type = std::uint8_t(b[25]), interlace = std::uint8_t(b[28]);
    const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
    if (channels == 0 || interlace != 0 || (depth != 8 && depth != 16) || (type == 3 && depth != 8)) return std::nullopt;
    // Width is bounded before the product is taken, so two 32-bit sizes cannot overflow it.
    if (width <= 0 || height <= 0 || width > kMostWidth || width * height > kMostPixels) return std::nullopt;
    const std::size_t pixelBytes = std::size_t(channels * depth / 8);
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    std::string palette;
    // Views into `b`, not copies, so the compressed data is never held twice.
    std::vector<std::string_view> data;
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::size_t length = be32(b, at);
        // Compared by subtraction so that a huge length cannot wrap. A chunk that is cut short
        // ends the walk, and the data found before it is still used.
        if (length > b.size() - at - 12) break;
        const auto kind = b.substr(at + 4, 4);
        if (kind == "PLTE") palette = std::string(b.substr(at + 8, length));
        else if (kind == "IDAT") data.push_back(b.substr(at + 8, length));
        else if (kind == "IEND") break;
        at += 12 + length;
    }
    if (data.empty() || (type == 3 && palette.size() < 3)) return std::nullopt;

    // The same step is used across and down. 4000 x 3000 gives 17, so 236 columns by 177 rows,
    // about 41,800 pixels; a picture under 40,000 pixels is read whole.
    const auto step = std::max<std::int64_t>(1, std::int64_t(std::sqrt(double(width * height) / kSamples)));
    std::map<std::string, std::int64_t> counts;
    // `row` has one byte more for the filter type that starts each row; `previous` begins as
    // zeros, which is what the filters take as the row above the first.
    std::vector<std::uint8_t> previous(rowBytes, 0), row(rowBytes + 1, 0);
    std::size_t filled = 0;
    std::int64_t y = 0;
    // Restores every row, sampled or not, because the next row's filter may build on it.
    const auto finishRow = [&]() -> bool {
        const int filter = row[0];
        std::uint8_t* line = row.data() + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int up = previous[i];
            const int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            int add = 0;
            if (filter == 1) add = left;
            else if (filter == 2) add = up;
            else if (filter == 3) add = (left + up) / 2;
            else if (filter == 4) add = paeth(left, up, upLeft);
            else if (filter != 0) return false;
            // Wraps at 256 as the format requires: 250 + 10 gives 4. Written in place, so `left`
            // is already restored when the next pixel reads it.
            line[i] = std::uint8_t(line[i] + add);
        }
        if (y % step == 0)
            for (std::int64_t x = 0; x < width; x += step) {
                const std::uint8_t* p = line + std::size_t(x) * pixelBytes;
                const std::size_t s = std::size_t(depth / 8); // the high byte of each 16-bit sample
                int r = 0, g = 0, bl = 0, alpha = 255;
                if (type == 0 || type == 4) r = g = bl = p[0];
                if (type == 4) alpha = p[s];
                if (type == 2 || type == 6) r = p[0], g = p[s], bl = p[2 * s];
                if (type == 6) alpha = p[3 * s];
                if (type == 3) {
                    const std::size_t index = std::size_t(p[0]) * 3;
                    if (index + 2 >= palette.size()) continue;
                    r = std::uint8_t(palette[index]), g = std::uint8_t(palette[index + 1]),
                    bl = std::uint8_t(palette[index + 2]);
                }
                // Pixels more than half transparent are not counted; if that leaves no counts, no
                // colours are reported.
                if (alpha >= 128) ++counts[colourName(r, g, bl)];
            }
        std::copy(line, line + rowBytes, previous.begin());
        ++y;
        return true;
    };

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    bool ok = true;
    int status = Z_OK;
    // The IDAT chunks form one zlib stream that may break anywhere, even within a row, so the
    // stream and `filled` carry over from one piece to the next.
    for (const auto part : data) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        stream.avail_in = uInt(part.size());
        while (ok && stream.avail_in > 0 && status != Z_STREAM_END && y < height) {
            stream.next_out = row.data() + filled;
            stream.avail_out = uInt(row.size() - filled);
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ok = false;
            filled = row.size() - stream.avail_out;
            if (filled == row.size()) {
                ok = ok && finishRow();
                filled = 0;
            } else if (status == Z_BUF_ERROR) {
                // No progress is possible with what this piece holds; the next one may continue
                // the row.
                break;
            }
        }
        if (!ok || status == Z_STREAM_END || y >= height) break;
    }
    inflateEnd(&stream);
    // Data that merely ends early still gives an answer from the rows completed.
    if (!ok || y == 0 || counts.empty()) return std::nullopt;
    return dominant(counts);
}

// A JPEG's size from its first start-of-frame segment.
void jpegSize(std::string_view b, ImageFacts& facts)
{
    // Starts past the two-byte start marker and hops from segment to segment. Leaving without
    // finding a frame keeps the size as it was.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (std::uint8_t(b[at]) != 0xff) return;
        const int marker = std::uint8_t(b[at + 1]);
        // Repeated 0xff bytes before a marker are padding, stepped over one at a time.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        // These markers stand alone with no length after them, so reading one would misplace the
        // walk.
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const std::size_t length = be16(b, at + 2);
        // The three exceptions in this range are tables or reserved, not frame headers.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && at + 9 <= b.size() && length >= 7) {
            facts.height = be16(b, at + 5);
            facts.width = be16(b, at + 7);
            return;
        }
        if (marker == 0xda || length < 2) return; // the picture's data begins: no frame header before it
        // The length counts its own two bytes but not the marker's: 16 moves on by 18.
        at += 2 + length;
    }
}

} // namespace

ImageFacts imageFormat(std::string_view bytes)
{
    if (isPng(bytes)) return ImageFacts{"PNG", "image/png", "png", 0, 0, {}};
    if (isJpeg(bytes)) return ImageFacts{"JPEG", "image/jpeg", "jpg", 0, 0, {}};
    return {};
}

ImageFacts imageFacts(std::string_view bytes)
{
    auto facts = imageFormat(bytes);
    if (facts.format == "PNG" && bytes.size() >= 33 && bytes.substr(12, 4) == "IHDR") {
        facts.width = be32(bytes, 16);
        facts.height = be32(bytes, 20);
        // When the colours cannot be read the size set above still stands.
        if (auto colours = pngColours(bytes, facts.width, facts.height)) facts.colours = std::move(*colours);
    } else if (facts.format == "JPEG") {
        jpegSize(bytes, facts);
    }
    return facts;
}
