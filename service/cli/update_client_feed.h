#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application's update feed: a folder or a loopback http:// address named by NABRU_UPDATE_FEED,
// holding manifest.json, manifest.sig (the 64-byte Ed25519 signature of the manifest's bytes) and
// the installer the manifest names. The manifest is trusted only under the shipped public key
// (NABRU_UPDATE_TRUSTED_KEY, 64 hex digits, replaces it); the installer only when its size and
// SHA-256 match the signed manifest.
//
// Every command prints one JSON object on standard output and exits 0; a failure is its `error`.
// Progress goes to standard error, one JSON object a line.

struct UpdateManifest
{
    std::string version;
    std::vector<std::string> notes;
    std::string installer; // a plain file name
    std::uint64_t size = 0;
    std::string sha256; // 64 lower-case hex digits
};

inline constexpr std::size_t kUpdateManifestLimit = 64 * 1024;
inline constexpr std::uint64_t kUpdateInstallerLimit = 1024ull * 1024 * 1024;

// Numeric parts separated by dots ("0.3.41"); none for anything else.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> versionParts(std::string_view text);
// True when `candidate` is newer than `current` part by part (missing parts count as 0).
[[nodiscard]] bool newerVersion(std::string_view candidate, std::string_view current);
// The manifest's fields, checked for type and bounds; none when any is missing or out of bounds.
[[nodiscard]] std::optional<UpdateManifest> parseUpdateManifest(std::string_view text);

int runUpdateCheck(const std::string& version);
// `artifact` names another program's package, kept in the feed's folder of that name.
int runUpdateDownload(const std::string& version, const std::string& folder, const std::string& artifact = {});
// Writes a signed feed for one installer under a key made now and prints its public key in hex;
// with --bridge, the bridge program's package beside it, signed by the same key.
int runUpdatePublish(const std::vector<std::string>& args);

// The bridge program's package as the feed offers it: a ZIP of the program and how to run it.
inline constexpr auto kBridgeArtifact = "nabru-bridge";
[[nodiscard]] std::string bridgeProgramPackage(const std::string& program);
