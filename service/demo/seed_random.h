#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A small fixed-seed generator, so the demo data is the same on every machine.
class SeedRandom
{
public:
    explicit SeedRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A whole number from `low` to `high`, both included.
    int between(int low, int high) { return low + int(next() % std::uint64_t(high - low + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) { return items[next() % items.size()]; }

private:
    std::uint64_t m_state;
};

// "YYYY-MM-DD" moved by `days`.
[[nodiscard]] std::string addDays(const std::string& date, int days);
