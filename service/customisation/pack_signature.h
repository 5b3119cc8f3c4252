#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The stand-in's pack file: a small header, a JSON manifest and an Ed25519 signature.
//   "NQPK" · format version (1 byte, 1) · reserved (1 byte, 0) · manifest length (4 bytes, big-endian)
//   · the manifest (UTF-8 JSON) · the signature (64 bytes) over everything before it.
// Keys are the raw 32-byte Ed25519 keys; settings and options carry them as hex.

struct PackKeyPair
{
    std::string privateKey; // raw, 32 bytes
    std::string publicKey;  // raw, 32 bytes
};

struct PackFile
{
    std::string manifest;   // the JSON text, not yet parsed
    std::string signature;  // 64 bytes
    std::string signedPart; // header and manifest, the bytes the signature covers
};

inline constexpr std::size_t kPackHeaderBytes = 10;
inline constexpr std::size_t kPackSignatureBytes = 64;

// A fresh key pair from the system's random source; throws when the library cannot make one.
[[nodiscard]] PackKeyPair newPackKeyPair();
// The public half of a raw private key; throws on a key that is not 32 bytes.
[[nodiscard]] std::string publicKeyOf(std::string_view privateKey);
// The whole pack file for `manifest`, signed with `privateKey`.
[[nodiscard]] std::string signedPack(std::string_view manifest, std::string_view privateKey);
// The parts of a pack file; none when its header or length does not hold together.
[[nodiscard]] std::optional<PackFile> readPackFile(std::string_view bytes);
// True only when `signature` is `publicKey`'s over the signed part.
[[nodiscard]] bool packSignedBy(const PackFile& pack, std::string_view publicKey);
// "SHA256:" and the first 16 bytes of the key's digest in hex pairs: what a person compares.
[[nodiscard]] std::string keyFingerprint(std::string_view publicKey);

// Standard base64 with padding, no line breaks; anything else decodes to none.
[[nodiscard]] std::string base64Of(std::string_view bytes);
[[nodiscard]] std::optional<std::string> fromBase64(std::string_view text);
// The URL-safe alphabet ("-" and "_"), its padding left off: how a connection code carries its content.
[[nodiscard]] std::optional<std::string> fromBase64Url(std::string_view text);
// Lower- or upper-case hex to bytes; none on an odd length or another character.
[[nodiscard]] std::optional<std::string> fromHex(std::string_view text);
