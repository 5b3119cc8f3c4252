/*
 * Counts sign-in failures per account and per client address in one map, guarded by one mutex. The
 * public methods take the lock; `count`, `wait` and `prune` rely on it being held already. A
 * failure counts against both keys, and the longer of the two waits is the one reported.
 */
#include "access/sign_in_throttle.h"

#include <algorithm>

namespace {

std::string accountKey(const std::string& account)
{
    // The prefixes "a:" and "c:" keep an account named like an address from sharing its entry.
    // Lower case makes "Ann" and "ann" one count.
    std::string key = "a:";
    for (const unsigned char c : account) key += char(std::tolower(c));
    return key;
}

std::string addressKey(const std::string& address) { return "c:" + address; }

} // namespace

std::optional<long> SignInThrottle::refusal(const std::string& account, const std::string& address)
{
    const std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    const auto byAccount = wait(accountKey(account), now);
    const auto byAddress = wait(addressKey(address), now);
    if (!byAccount) return byAddress;
    if (!byAddress) return byAccount;
    return std::max(*byAccount, *byAddress);
}

void SignInThrottle::failed(const std::string& account, const std::string& address)
{
    const std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    // Pruned before counting, so the two keys added next can leave the map at most one entry over
    // the limit.
    prune(now);
    count(accountKey(account), m_limits.accountFailures, now);
    count(addressKey(address), m_limits.addressFailures, now);
}

void SignInThrottle::succeeded(const std::string& account)
{
    const std::lock_guard lock(m_mutex);
    m_entries.erase(accountKey(account));
}

void SignInThrottle::count(const std::string& key, int freeFailures, Clock::time_point now)
{
    auto& entry = m_entries[key];
    if (entry.failures > 0 && now - entry.last > m_limits.forgetAfter) entry = Entry{};
    ++entry.failures;
    entry.last = now;
    const int over = entry.failures - freeFailures;
    if (over <= 0) return;
    // With the default 5 free failures, the 6th waits 1 second, the 7th 2 and the 8th 4; the 16th
    // would reach 1024 and is cut to 900. Stopping at the longest wait also keeps the doubling
    // from overflowing.
    auto waitFor = m_limits.firstWait;
    for (int i = 1; i < over && waitFor < m_limits.longestWait; ++i) waitFor *= 2;
    entry.blockedUntil = now + std::min(waitFor, m_limits.longestWait);
}

std::optional<long> SignInThrottle::wait(const std::string& key, Clock::time_point now)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.blockedUntil <= now) return std::nullopt;
    // Rounded up, so 0.2 seconds left reads as 1 and nobody is told to retry too early.
    const auto left = std::chrono::ceil<std::chrono::seconds>(it->second.blockedUntil - now);
    return std::max<long>(1, long(left.count()));
}

void SignInThrottle::prune(Clock::time_point now)
{
    if (m_entries.size() < m_limits.entries) return;
    std::erase_if(m_entries, [&](const auto& item) {
        return item.second.blockedUntil <= now && now - item.second.last > m_limits.forgetAfter;
    });
    // Still full under a flood of made-up names: the longest-quiet entries go.
    while (m_entries.size() >= m_limits.entries) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
        m_entries.erase(oldest);
    }
}
