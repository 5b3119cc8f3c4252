/*
 * Builds a PNG in memory: rows are filtered into one buffer, the buffer is compressed by zlib, and
 * the result is framed as chunks behind the file signature.
 */
#include "demo/png_writer.h"

#include <stdexcept>
#include <zlib.h>

namespace {

// Most significant byte first, as PNG requires, whatever the machine's own byte order.
void putU32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(value >> shift));
}

// The length counts the data only, while the checksum covers the four type letters as well.
void chunk(std::string& out, const char* type, const std::string& data)
{
    putU32(out, std::uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    putU32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

} // namespace

std::string encodePng(const RgbImage& image)
{
    const std::size_t stride = std::size_t(image.width) * 3;
    // "Up" filtering: woven patterns repeat row to row, which compresses far better.
    std::string raw;
    raw.reserve((stride + 1) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const auto* row = &image.pixels[std::size_t(y) * stride];
        // The first row has no row above it, so it is stored unfiltered.
        raw.push_back(char(y == 0 ? 0 : 2));
        if (y == 0) {
            raw.append(reinterpret_cast<const char*>(row), stride);
            continue;
        }
        // From the row above's own start: row[i - stride] would wrap its unsigned index around.
        const auto* above = row - stride;
        // Differences wrap modulo 256, and decoders add them back the same way: 5 below 10 is
        // stored as 251.
        for (std::size_t i = 0; i < stride; ++i) raw.push_back(char(std::uint8_t(row[i] - above[i])));
    }

    // The worst-case size, so the buffer suffices; compress2 then replaces it with the size really
    // used.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        throw std::runtime_error("PNG compression failed.");
    packed.resize(packedSize);

    std::string header;
    putU32(header, std::uint32_t(image.width));
    putU32(header, std::uint32_t(image.height));
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, standard filters, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}
