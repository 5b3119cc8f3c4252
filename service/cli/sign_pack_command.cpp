/*
 * Signs a manifest with a publisher's key, writes the pack and prints one JSON line with both
 * paths and the public key. The manifest is checked before the key is looked up, so a bad manifest
 * never leaves a new key file behind. Missing options give 2, later failures 1.
 */
#include "access/sha256.h"
#include "cli/commands.h"
#include "common/json.h"
#include "customisation/pack_signature.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

std::optional<std::string> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The private key as 64 hex digits, in a file only its owner reads; made when it is not there.
std::optional<PackKeyPair> keyFrom(const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        auto made = newPackKeyPair();
        // The mask makes the new file 0600 from its creation; it is put back at once so that the
        // pack gets the usual permissions.
        const auto previous = umask(077);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        umask(previous);
        out << toHex(std::string_view(made.privateKey)) << '\n';
        if (!out) return std::nullopt;
        return made;
    }
    auto text = readAll(path);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' ')) text->pop_back();
    const auto privateKey = fromHex(*text);
    // 64 hex digits make 32 bytes; the public key is derived from them, so the file needs no
    // second entry.
    if (!privateKey || privateKey->size() != 32) return std::nullopt;
    return PackKeyPair{*privateKey, publicKeyOf(*privateKey)};
}

} // namespace

int runSignPack(const std::vector<std::string>& args)
{
    std::string manifestPath, outPath, keyPath;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--manifest") manifestPath = args[i + 1];
        else if (args[i] == "--out") outPath = args[i + 1];
        else if (args[i] == "--key") keyPath = args[i + 1];
    }
    if (manifestPath.empty() || outPath.empty()) {
        std::cerr << "sign-pack needs --manifest <file> and --out <file>." << std::endl;
        return 2;
    }
    // For `--out a.json` the key is a.json.key, so signing to the same path again reuses it and
    // the public key stays the same.
    if (keyPath.empty()) keyPath = outPath + ".key";
    const auto manifest = readAll(manifestPath);
    if (!manifest || !Json::accept(*manifest)) {
        std::cerr << "The manifest is not a JSON file." << std::endl;
        return 1;
    }
    const auto key = keyFrom(keyPath);
    if (!key) {
        std::cerr << "The key file " << keyPath << " holds no Ed25519 private key." << std::endl;
        return 1;
    }
    // Parsing and dumping drops the file's layout before signing: `{ "a": 1 }` is signed as
    // `{"a":1}`.
    const auto pack = signedPack(Json::parse(*manifest).dump(), key->privateKey);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << pack;
    if (!out) {
        std::cerr << "Could not write " << outPath << "." << std::endl;
        return 1;
    }
    std::cout << Json{{"pack", outPath}, {"key", keyPath}, {"publicKey", toHex(std::string_view(key->publicKey))}}.dump()
              << std::endl;
    return 0;
}
