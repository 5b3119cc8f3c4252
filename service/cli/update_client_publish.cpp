// A signed update feed for one installer, as the demo offers it: the key is made on the spot and
// only its public half leaves this program.
#include "cli/update_client_feed.h"

#include "access/sha256.h"
#include "cli/bridge_version.h"
#include "cli/zip_writer.h"
#include "common/json.h"
#include "customisation/pack_signature.h"
#include "storage/atomic_write.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr auto kUsage =
    "usage: update-client publish <feed folder> <version> <installer program> [--bridge <bridge program>] [<note>...]";
// The name the dialog tells the user to open once the ZIP is extracted.
constexpr auto kBridgeProgram = "NabruBridge.exe";
constexpr auto kBridgeReadme = R"(Nabru Bridge {version}

Nabru Bridge connects Nabru with Tally on this computer. Run it on the computer that runs Tally:

1. Extract this ZIP.
2. In Nabru, open Import from Tally and create a connection code. It is copied for you and
   works once, within ten minutes.
3. Open a terminal in the extracted folder, run ./NabruBridge.exe, paste the code and press Enter.
   Paste it when asked rather than typing it after the program's name: a command line can be
   seen by other users of this computer.

The bridge prints "Paired with <your workspace>." Keep its window open while you work with
Tally; press Ctrl+C to stop it. Nabru shows the bridge offline a few seconds later.
)";

// An empty file counts as unreadable too; parseUpdateManifest() would refuse an installer of size
// 0 anyway.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty()) throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

std::string ed25519Signature(std::string_view message, std::string_view privateKey)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(privateKey.data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw, privateKey.size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 does its own hashing, so no digest is named and the whole message goes through one
    // call. Key and context are tested for null before OpenSSL receives them, and length must come
    // back as the full 64 bytes.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != signature.size())
        throw std::runtime_error("Ed25519 is unavailable.");
    return signature;
}


// One package of the feed in `folder`: the file, its manifest and the manifest's signature.
void publishPackage(const fs::path& folder, const std::string& version, const std::vector<std::string>& notes,
                    const std::string& name, const std::string& bytes, const std::string& privateKey)
{
    // Size and digest come from the same bytes in memory that are written below, so the manifest
    // fits the published file even if the source changes meanwhile.
    const Json manifest{{"version", version},
                        {"notes", notes},
                        {"installer", name},
                        {"size", bytes.size()},
                        {"sha256", toHex(sha256(bytes))}};
    // This one string is both signed and written, final line break included; a manifest.json
    // reformatted by hand no longer verifies.
    const std::string text = manifest.dump(2) + "\n";
    writeFileAtomically(folder / name, bytes, 0755);
    writeFileAtomically(folder / "manifest.json", text);
    // The signature goes last. While an older feed is being replaced, a reader that comes in
    // between finds the new manifest with the old signature and refuses it.
    writeFileAtomically(folder / "manifest.sig", ed25519Signature(text, privateKey));
}

} // namespace

std::string bridgeProgramPackage(const std::string& program)
{
    std::string readme = kBridgeReadme;
    const std::string mark = "{version}";
    // The mark has to stay in the readme: without it find returns npos and replace throws
    // std::out_of_range. Only its first occurrence is filled in.
    readme.replace(readme.find(mark), mark.size(), kBridgeVersion);
    return storedZip({{kBridgeProgram, program}, {"README.txt", readme}}, {kBridgeProgram});
}

int runUpdatePublish(const std::vector<std::string>& args)
{
    // Folder, version and installer are required, and --bridge counts only in fourth place with a
    // program after it; further on, the word is taken as a note.
    if (args.size() < 3 || !versionParts(args[1]) || (args.size() >= 4 && args[3] == "--bridge" && args.size() < 5)) {
        std::cerr << kUsage << std::endl;
        return 2;
    }
    try {
        const fs::path feed = args[0];
        const std::string& version = args[1];
        const bool bridge = args.size() >= 5 && args[3] == "--bridge";
        // Each run makes a new pair, so a feed published again verifies only under the key printed
        // this time. Both packages share the pair because a client checks against one trusted key.
        const auto keys = newPackKeyPair();
        // Notes start after the fixed words: at index 3 normally, at index 5 when --bridge and its
        // program take 3 and 4.
        publishPackage(feed, version, std::vector<std::string>(args.begin() + (bridge ? 5 : 3), args.end()),
                       "NabruSetup-" + version, fileBytes(args[2]), keys.privateKey);
        if (bridge)
            publishPackage(feed / kBridgeArtifact, kBridgeVersion, {},
                           "NabruBridge-" + std::string(kBridgeVersion) + ".zip", bridgeProgramPackage(fileBytes(args[4])),
                           keys.privateKey);
        // Reached only once everything is written, so a caller that reads a key from standard
        // output has a complete feed to go with it.
        std::cout << toHex(std::string_view(keys.publicKey)) << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "update-client: " << error.what() << std::endl;
        return 1;
    }
}
