#pragma once

#include <string>
#include <utility>
#include <vector>

// A ZIP archive of stored (uncompressed) entries, name → bytes, in the given order; the entries
// named in `programs` extract as executable.
[[nodiscard]] std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries,
                                    const std::vector<std::string>& programs = {});
