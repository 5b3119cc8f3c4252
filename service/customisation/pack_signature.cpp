/*
 * Builds and takes apart signed pack files, and converts bytes to and from base64 and hex.
 * signedPack writes header and manifest, signs exactly those bytes and appends the signature;
 * readPackFile cuts the same layout apart. Reading checks the shape alone, so a caller still has
 * to hand the result to packSignedBy to learn whether a given key signed it. OpenSSL objects are
 * held by owning pointers, so each throw or early return releases them.
 */
#include "customisation/pack_signature.h"

#include "access/sha256.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::string_view kMagic = "NQPK";
constexpr unsigned char kFormatVersion = 1;
constexpr std::size_t kKeyBytes = 32;

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// `length` goes in as the room available and comes back as the bytes written, which is why both
// the return code and the length are tested before the result counts as a key.
std::string rawKey(EVP_PKEY* key, bool privatePart)
{
    std::string out(kKeyBytes, '\0');
    std::size_t length = out.size();
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    const int ok = privatePart ? EVP_PKEY_get_raw_private_key(key, at, &length)
                               : EVP_PKEY_get_raw_public_key(key, at, &length);
    if (ok != 1 || length != kKeyBytes) throw std::runtime_error("Ed25519 is unavailable.");
    return out;
}

} // namespace

PackKeyPair newPackKeyPair()
{
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                         &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        throw std::runtime_error("Ed25519 is unavailable.");
    // Ownership is taken before rawKey runs, because rawKey can throw and `made` would then leak.
    const Key key(made);
    return PackKeyPair{rawKey(key.get(), true), rawKey(key.get(), false)};
}

std::string publicKeyOf(std::string_view privateKey)
{
    // A wrong length is the caller's mistake and throws invalid_argument; a failure inside the
    // library throws runtime_error, so the two can be told apart.
    if (privateKey.size() != kKeyBytes) throw std::invalid_argument("An Ed25519 private key has 32 bytes.");
    const Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(privateKey), privateKey.size()));
    if (!key) throw std::runtime_error("Ed25519 is unavailable.");
    return rawKey(key.get(), false);
}

std::string signedPack(std::string_view manifest, std::string_view privateKey)
{
    if (privateKey.size() != kKeyBytes) throw std::invalid_argument("An Ed25519 private key has 32 bytes.");
    std::string out(kMagic);
    out.push_back(char(kFormatVersion));
    out.push_back('\0');
    const auto length = std::uint32_t(manifest.size());
    // Highest byte first, as readPackFile expects: a manifest of 258 bytes is written as 0, 0, 1,
    // 2.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((length >> shift) & 0xff));
    out.append(manifest);
    const Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(privateKey), privateKey.size()));
    const Context context(EVP_MD_CTX_new());
    std::string signature(kPackSignatureBytes, '\0');
    std::size_t signatureLength = signature.size();
    // No digest is named because Ed25519 does its own hashing and signs in a single call. The
    // input is `out` as it stands here, so a later change to the version or length bytes breaks
    // the signature too.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &signatureLength,
                       bytesOf(out), out.size()) != 1 ||
        signatureLength != kPackSignatureBytes)
        throw std::runtime_error("Ed25519 is unavailable.");
    return out + signature;
}

std::optional<PackFile> readPackFile(std::string_view bytes)
{
    // The size test must come first: it keeps the fixed offsets and the subtraction below in
    // range. The smallest file accepted is 10 + 64 = 74 bytes, with an empty manifest.
    if (bytes.size() < kPackHeaderBytes + kPackSignatureBytes || bytes.substr(0, kMagic.size()) != kMagic ||
        static_cast<unsigned char>(bytes[4]) != kFormatVersion || bytes[5] != '\0')
        return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t i = 6; i < kPackHeaderBytes; ++i) length = length << 8 | static_cast<unsigned char>(bytes[i]);
    // The match is exact, so cut-off files and trailing bytes are both refused: a file of 100
    // bytes must declare 26.
    if (length != bytes.size() - kPackHeaderBytes - kPackSignatureBytes) return std::nullopt;
    const auto signedLength = kPackHeaderBytes + std::size_t(length);
    return PackFile{std::string(bytes.substr(kPackHeaderBytes, std::size_t(length))),
                    std::string(bytes.substr(signedLength)), std::string(bytes.substr(0, signedLength))};
}

bool packSignedBy(const PackFile& pack, std::string_view publicKey)
{
    if (publicKey.size() != kKeyBytes || pack.signature.size() != kPackSignatureBytes) return false;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), publicKey.size()));
    const Context context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL answers 0 for a mismatch and may answer a negative number for other errors, so only
    // a comparison with 1 keeps an error from counting as true.
    return EVP_DigestVerify(context.get(), bytesOf(pack.signature), pack.signature.size(), bytesOf(pack.signedPart),
                            pack.signedPart.size()) == 1;
}

std::string keyFingerprint(std::string_view publicKey)
{
    const auto digest = toHex(sha256(publicKey));
    std::string out = "SHA256:";
    // 32 hex digits are 16 of the digest's 32 bytes.
    for (std::size_t i = 0; i < 32; i += 2) {
        if (i > 0) out.push_back(':');
        out.append(digest, i, 2);
    }
    return out;
}

std::string base64Of(std::string_view bytes)
{
    // Each started group of 3 bytes takes 4 characters, so 4 bytes need 8. EVP_EncodeBlock also
    // writes a closing zero, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes), int(bytes.size()));
    out.resize(std::size_t(written));
    return out;
}

std::optional<std::string> fromBase64(std::string_view text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    // Counting goes on to three so that "A===" is seen as having too much padding.
    std::size_t padding = 0;
    while (padding < 3 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) return std::nullopt;
    // EVP_DecodeBlock tolerates surrounding white space, so the alphabet is checked here first.
    // This also refuses a "=" before the end.
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(text), int(text.size()));
    if (written < 0) return std::nullopt;
    // The decoder counts padding as zero bytes: "TQ==" yields 3, and taking off 2 leaves the
    // single byte "M".
    out.resize(std::size_t(written) - padding);
    return out;
}

std::optional<std::string> fromBase64Url(std::string_view text)
{
    std::string base64(text);
    // "-_8" becomes "+/8" and then "+/8=". A length one over a multiple of four would gain three
    // "=", which fromBase64 refuses.
    for (auto& c : base64) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (base64.size() % 4 != 0) base64.push_back('=');
    return fromBase64(base64);
}

std::optional<std::string> fromHex(std::string_view text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "4a" gives 4 << 4 | 10 = 74. Empty text never gets here and returns an empty string, not
        // none.
        out.push_back(char(high << 4 | low));
    }
    return out;
}
