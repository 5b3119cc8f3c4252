#pragma once

#include "common/json.h"

#include <filesystem>
#include <optional>
#include <string>

// <data root>/data/private/desktop-service.json: {origin, control} of the running service.
[[nodiscard]] std::filesystem::path desktopServiceFile(const std::string& dataRoot);
// Written owner-only (0600) through a temporary file.
void publishDesktopService(const std::string& dataRoot, const std::string& origin, const std::string& control);
// Removes the file only while it still names this service (another may have taken over).
void withdrawDesktopService(const std::string& dataRoot, const std::string& control);
// The published record when the file is readable JSON with a text origin.
[[nodiscard]] std::optional<Json> readDesktopService(const std::string& dataRoot);
