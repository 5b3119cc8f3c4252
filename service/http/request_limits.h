#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How much a request may send. Decided from the request line and headers,
// before any body is read.

[[nodiscard]] bool isWriteMethod(std::string_view method);

// The largest body a route takes, in bytes (after any content encoding is
// undone); `pathBelowBase` is the encoded path below the API base. Reads
// are allowed a small body, which nothing reads.
[[nodiscard]] std::size_t bodyLimit(std::string_view method, std::string_view pathBelowBase);

// The largest body any route takes: the library's own last line of defence.
[[nodiscard]] std::size_t largestBodyLimit();

// True for "application/json", with or without parameters.
[[nodiscard]] bool isJsonContentType(std::string_view value);

// The length a Content-Length header states; -1 when it is no plain decimal number.
[[nodiscard]] long long declaredLength(std::string_view value);

// Checks the shape of a JSON text without building it: nesting depth, the
// count of values and of keys in one object, and the length of a number. Deep
// or wide documents cost the parser stack and time out of proportion to their
// size. Returns what is wrong, empty when the text may be parsed.
[[nodiscard]] std::string jsonShapeProblem(std::string_view text);
// The same, for a body whose honest count of values grows with its size (a batch of records).
[[nodiscard]] std::string jsonShapeProblem(std::string_view text, std::size_t maxValues);
