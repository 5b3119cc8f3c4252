#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Slows password guessing: past a few failures an account, or a client
// address, is refused for a while, the wait doubling with each further
// failure. Nothing sleeps; a refused attempt is answered at once and does not
// count as a failure. Held in memory, bounded in size.
class SignInThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        int accountFailures = 5;  // free failures per account
        int addressFailures = 20; // free failures per client address, several people may share one
        std::chrono::seconds firstWait{1};
        std::chrono::seconds longestWait{15 * 60};
        std::chrono::seconds forgetAfter{30 * 60}; // failures older than this are forgotten
        std::size_t entries = 10000;
    };

    SignInThrottle() = default;
    explicit SignInThrottle(Limits limits) : m_limits(limits) {}

    // Whole seconds to wait before `account` may try again from `address`, none when it may now.
    [[nodiscard]] std::optional<long> refusal(const std::string& account, const std::string& address);
    void failed(const std::string& account, const std::string& address);
    // A right password clears the account's failures (not the address's).
    void succeeded(const std::string& account);

private:
    struct Entry
    {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point blockedUntil;
    };

    void count(const std::string& key, int freeFailures, Clock::time_point now);
    [[nodiscard]] std::optional<long> wait(const std::string& key, Clock::time_point now);
    void prune(Clock::time_point now);

    Limits m_limits;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};
