#pragma once

#include <optional>
#include <string>
#include <vector>

// The publisher key the service trusts for Quarn packs unless told otherwise.
inline constexpr auto kBuiltInQuarnKey = "dcb9330928e2308bea7481e5e8513d1806c29a4fb43d7e5046f589f5d4f2b43f";

struct ServeOptions
{
    std::string dataRoot;
    int port = 0; // 0: any free port
    std::string seed = "empty"; // "demo": the demo workspace made at start, not on its first sign-in
    int articles = 0; // demo articles to generate for a benchmark; 0: the usual demo catalogue
    int customers = -1; // demo customers to generate beside the named ones; -1: the usual few hundred
    int orders = 0; // demo order forms to generate beside the planned few, for a benchmark or a test
    std::string today; // YYYY-MM-DD; empty: the local date
    bool shared = false;
    // Shared mode: the one e-mail address whose first sign-in claims the own workspace;
    // empty: whoever holds the claim code this start printed.
    std::string owner;
    // Shared mode without an owner named: the key (claimCodeKey) of the code printed at this
    // start, set by `serve` while the own workspace has no owner; never from the command line.
    std::string claimCodeKey;
    bool demo = false; // the shared service offers the demo sign-in only when asked to
    std::string publicBaseUrl; // shared mode; empty: origin + "/nabru"
    bool publish = false;
    int readyFd = -1; // from `start`: told one JSON line once the service listens, or why it failed
    std::optional<std::string> ownerPassword;
    std::optional<std::string> staffPassword;
    // Tests only: the messaging network's deliveries move when a test tells them to, not with time.
    bool manualDeliveryClock = false;
    // Tests only: lets the shared service run the manual clock too, with its control routes (the
    // contact import's consent control among them), which the online service never offers.
    bool testControls = false;
    // The publishers' Ed25519 public keys (hex) whose signed Quarn packs install; --quarn-trusted-key
    // names them instead of the built-in publisher key.
    std::vector<std::string> quarnTrustedKeys{kBuiltInQuarnKey};

    // "/api" locally, "/nabru/api" for the shared service.
    [[nodiscard]] std::string apiBase() const { return shared ? "/nabru/api" : "/api"; }
    [[nodiscard]] bool demoOffered() const { return !shared || demo; }
    // The business day: --today when given, else the local date.
    [[nodiscard]] std::string businessDay() const;
};

// Parses `serve`'s arguments; the seed passwords fall back to their environment
// variables. Throws std::invalid_argument with a message for the user.
[[nodiscard]] ServeOptions parseServeOptions(const std::vector<std::string>& args);
