/*
 * Turns the words after the update-client command into one of three actions: checking a feed,
 * downloading from it, or publishing one. Feed work is handed to the runUpdate functions; the
 * bridge download alone has a second path here, used when NABRU_UPDATE_FEED is unset or empty.
 * That path zips the bridge program found beside this executable and writes the package into the
 * chosen folder. Wrong usage gives exit code 2, a failure in this path 1.
 */
#include "cli/commands.h"
#include "cli/update_client_feed.h"

#include "cli/bridge_version.h"
#include "common/json.h"
#include "storage/atomic_write.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>

namespace {

constexpr auto kUsage = "usage: update-client check <version> [<folder>] | download <version> <folder> [nabru-bridge] "
                        "| publish <feed folder> <version> <installer program> [--bridge <bridge program>] [<note>...]";

void progress(const char* stage, int percent)
{
    std::cerr << Json{{"stage", stage}, {"percent", percent}}.dump() << std::endl;
}

// Without an update feed the bridge comes from the application's own folder: the program installed
// beside this one, which arrived with the application and so needs no signature of its own.
std::string installedBridgePackage()
{
    // The link /proc/self/exe leads to the running executable, so the bridge is found beside it
    // whatever the working folder is.
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "nabru-bridge";
    std::ifstream in(program, std::ios::binary);
    if (!in) throw std::runtime_error("no bridge program beside the update client.");
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || bytes.empty()) throw std::runtime_error("the bridge program beside the update client is unreadable.");
    return bridgeProgramPackage(bytes);
}

int download(const std::vector<std::string>& args)
{
    // args still starts with the word download, so four means that version, folder and artifact
    // follow it.
    if (args.size() != 4) {
        std::cerr << kUsage << std::endl;
        return 2;
    }
    if (args[3] != kBridgeArtifact) {
        std::cerr << "update-client: unknown artifact " << args[3] << "." << std::endl;
        return 1;
    }
    // A feed that offers the bridge hands out its package only once verified.
    if (const char* feed = std::getenv("NABRU_UPDATE_FEED"); feed && *feed)
        return runUpdateDownload(args[1], args[2], kBridgeArtifact);
    try {
        progress("download", 0);
        const auto folder = std::filesystem::absolute(args[2]).lexically_normal();
        std::filesystem::create_directories(folder);
        const auto package = installedBridgePackage();
        progress("download", 50);
        const auto file = folder / ("NabruBridge-" + std::string(kBridgeVersion) + ".zip");
        writeFileAtomically(file, package);
        progress("download", 100);
        std::cout << Json{{"file", file.string()}, {"version", kBridgeVersion}}.dump() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "update-client: " << error.what() << std::endl;
        return 1;
    }
}

} // namespace

int runUpdateClient(const std::vector<std::string>& args)
{
    // The three-word form must be tested first: download() below accepts only four words and
    // answers other counts with the usage text.
    if (args.size() == 3 && args[0] == "download") return runUpdateDownload(args[1], args[2]);
    if (!args.empty() && args[0] == "download") return download(args);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "check") return runUpdateCheck(args[1]);
    // The word publish is dropped here, so the publisher finds the feed folder at index 0 and the
    // version at index 1.
    if (!args.empty() && args[0] == "publish") return runUpdatePublish({args.begin() + 1, args.end()});
    std::cerr << kUsage << std::endl;
    return 2;
}
