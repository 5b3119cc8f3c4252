/*
 * Keeps the JSON record by which a running service is found under its data root; withdrawing goes
 * through the same checked read as every other reader.
 */
#include "cli/desktop_publication.h"

#include "storage/atomic_write.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

std::filesystem::path desktopServiceFile(const std::string& dataRoot)
{
    return std::filesystem::path(dataRoot) / "data" / "private" / "desktop-service.json";
}

void publishDesktopService(const std::string& dataRoot, const std::string& origin, const std::string& control)
{
    const auto file = desktopServiceFile(dataRoot);
    std::filesystem::create_directories(file.parent_path());
    ::chmod(file.parent_path().c_str(), 0700);
    writeFileAtomically(file, Json{{"origin", origin}, {"control", control}}.dump(), 0600);
}

void withdrawDesktopService(const std::string& dataRoot, const std::string& control)
{
    const auto record = readDesktopService(dataRoot);
    // With a record of control "b", a service withdrawing "a" leaves the file alone; a missing or
    // unreadable record also means nothing to do.
    if (record && record->value("control", std::string()) == control) {
        std::error_code ignored;
        std::filesystem::remove(desktopServiceFile(dataRoot), ignored);
    }
}

std::optional<Json> readDesktopService(const std::string& dataRoot)
{
    std::ifstream in(desktopServiceFile(dataRoot));
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto record = Json::parse(text.str(), nullptr, false);
    // The parse is told not to throw, so broken text becomes a discarded value, which fails
    // is_object() just as an array does.
    if (!record.is_object() || !record.contains("origin") || !record["origin"].is_string()) return std::nullopt;
    return record;
}
