#include "cli/commands.h"
#include "cli/update_client_feed.h"

#include "access/sha256.h"
#include "cli/bridge_version.h"
#include "cli/zip_writer.h"
#include "common/json.h"
#include "storage/atomic_write.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

constexpr auto kUsage = "usage: update-client check <version> [<folder>] | download <version> <folder> [nabru-bridge] "
                        "| publish <feed folder> <version> <installer program> [--bridge <bridge program>] [<note>...]";

void progress(const char* stage, int percent)
{
    std::cerr << Json{{"stage", stage}, {"percent", percent}}.dump() << std::endl;
}

// Without an update feed the stand-in has no bridge to hand out; the package carries a marked
// placeholder in its place with a manifest that names it.
std::string bridgePackage()
{
    const std::string program = "Nabru Bridge " + std::string(kBridgeVersion)
                                + " placeholder from the stand-in workspace service.\n";
    const Json manifest{{"product", "Nabru Bridge"},
                        {"version", kBridgeVersion},
                        {"entry", "NabruBridge.exe"},
                        {"sha256", toHex(sha256(program))}};
    return storedZip({{"NabruBridge.exe", program}, {"manifest.json", manifest.dump(2) + "\n"}});
}

int download(const std::vector<std::string>& args)
{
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
        const auto package = bridgePackage();
        progress("download", 50);
        const auto file = folder / ("NabruBridge-" + std::string(kBridgeVersion) + ".zip");
        writeFileAtomically(file, package);
        progress("download", 100);
        progress("verify", 100);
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
    if (args.size() == 3 && args[0] == "download") return runUpdateDownload(args[1], args[2]);
    if (!args.empty() && args[0] == "download") return download(args);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "check") return runUpdateCheck(args[1]);
    if (!args.empty() && args[0] == "publish") return runUpdatePublish({args.begin() + 1, args.end()});
    std::cerr << kUsage << std::endl;
    return 2;
}
