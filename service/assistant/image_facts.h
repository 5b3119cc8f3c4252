#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the stand-in can read of a photo from its bytes alone: its format by the magic bytes, its
// pixel size from the header and, for a PNG it can inflate, the colours most of its pixels are near.
// It sees nothing more: no objects, no text.
struct ImageFacts
{
    std::string format;           // "JPEG", "PNG"; empty when neither
    std::string mime;             // "image/jpeg", "image/png"
    std::string extension;        // "jpg", "png"
    std::int64_t width = 0;       // 0 when the header does not tell
    std::int64_t height = 0;
    std::vector<std::string> colours; // one or two names, most common first, with their share
};

// The format alone, from the first bytes: enough to refuse what is no photo before storing it.
[[nodiscard]] ImageFacts imageFormat(std::string_view bytes);
// The format, the size and, where the pixels can be read within bounds, the dominant colours.
[[nodiscard]] ImageFacts imageFacts(std::string_view bytes);
