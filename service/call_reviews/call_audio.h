#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading what an uploaded recording is, from its bytes alone: the stand-in hears nothing.

// The bytes that Base64 `text` decodes to, read off its length and padding before anything is decoded;
// none when it cannot be standard padded Base64.
[[nodiscard]] std::optional<std::size_t> decodedLength(std::string_view text);

// What the header of a recording says. `format` empty: no audio the stand-in can read.
struct AudioFacts
{
    std::string format;         // "WAV", "MP3", "M4A", "OGG"
    std::string extension;      // of the stored file: "wav", "mp3", "m4a", "ogg"
    std::int64_t durationMs = -1; // -1 when the header does not tell
    std::string detail;         // "mono, 16 kHz", "Opus", … empty when unknown
};
[[nodiscard]] AudioFacts audioFacts(std::string_view bytes);
