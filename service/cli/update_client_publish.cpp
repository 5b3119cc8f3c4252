// A signed update feed for one installer, as the demo offers it: the key is made on the spot and
// only its public half leaves this program.
#include "cli/update_client_feed.h"

#include "access/sha256.h"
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

constexpr auto kUsage = "usage: update-client publish <feed folder> <version> <installer program> [<note>...]";

std::string ed25519Signature(std::string_view message, std::string_view privateKey)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(privateKey.data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw, privateKey.size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != signature.size())
        throw std::runtime_error("Ed25519 is unavailable.");
    return signature;
}

} // namespace

int runUpdatePublish(const std::vector<std::string>& args)
{
    if (args.size() < 3 || !versionParts(args[1])) {
        std::cerr << kUsage << std::endl;
        return 2;
    }
    try {
        const fs::path feed = args[0];
        const std::string& version = args[1];
        std::ifstream in(args[2], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in || bytes.str().empty()) throw std::runtime_error("cannot read " + args[2]);
        const std::string installer = bytes.str();
        const std::string name = "NabruSetup-" + version;
        const Json manifest{{"version", version},
                            {"notes", std::vector<std::string>(args.begin() + 3, args.end())},
                            {"installer", name},
                            {"size", installer.size()},
                            {"sha256", toHex(sha256(installer))}};
        const std::string text = manifest.dump(2) + "\n";
        const auto keys = newPackKeyPair();
        writeFileAtomically(feed / name, installer, 0755);
        writeFileAtomically(feed / "manifest.json", text);
        writeFileAtomically(feed / "manifest.sig", ed25519Signature(text, keys.privateKey));
        std::cout << toHex(std::string_view(keys.publicKey)) << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "update-client: " << error.what() << std::endl;
        return 1;
    }
}
