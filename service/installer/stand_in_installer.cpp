// The stand-in installer that the demo's update feed hands out: it changes nothing and only records
// that it ran, with the version its file name carries ("NabruSetup-0.3.42") and the time, in
// data/logs/installer-runs.log under the data root.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

// The data root as the application finds it: NABRU_DATA_HOME, else the user's data folder.
fs::path dataRoot()
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    if (const auto home = variable("NABRU_DATA_HOME"); !home.empty()) return home;
    if (const auto local = variable("LOCALAPPDATA"); !local.empty()) return fs::path(local) / "Corvelo/Nabru";
    if (const auto data = variable("XDG_DATA_HOME"); !data.empty()) return fs::path(data) / "Corvelo/Nabru";
    if (const auto home = variable("HOME"); !home.empty()) return fs::path(home) / ".local/share/Corvelo/Nabru";
    return {};
}

std::string versionOf(const std::string& program)
{
    static const std::regex named(R"(.*-([0-9]+(\.[0-9]+)*)(\.part)?)");
    std::smatch match;
    const auto name = fs::path(program).filename().string();
    return std::regex_match(name, match, named) ? match[1].str() : "unknown";
}

} // namespace

int main(int argc, char** argv)
{
    const auto root = dataRoot();
    if (root.empty() || argc < 1) return 1;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::error_code error;
    fs::create_directories(root / "data/logs", error);
    std::ofstream log(root / "data/logs/installer-runs.log", std::ios::app);
    log << "Nabru " << versionOf(argv[0]) << " installer ran at " << stamp << '\n';
    log.close();
    return log ? 0 : 1;
}
