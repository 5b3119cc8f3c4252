#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

// Writes a temporary file beside `target` with `mode`, flushes it to disk and
// renames it over `target`, so readers see the old file or the whole new one.
// Creates the folder. Throws std::runtime_error on failure.
void writeFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode = 0644);
