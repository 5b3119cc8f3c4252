#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// A sorted sequence kept in runs of a bounded length. A copy shares every run with the sequence
// it was made from, and a change copies only the run it touches: a sequence that follows a large
// list from one version to the next costs what changed. The order is the caller's `less`, the same
// for every call on one sequence.
template <class T>
class SortedRuns
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        Iterator(const SortedRuns* sequence, std::size_t run, std::size_t at) : m_sequence(sequence), m_run(run), m_at(at) {}
        reference operator*() const { return (*m_sequence->m_runs[m_run])[m_at]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            if (++m_at == m_sequence->m_runs[m_run]->size()) {
                ++m_run;
                m_at = 0;
            }
            return *this;
        }
        Iterator operator++(int) { auto was = *this; ++*this; return was; }
        Iterator& operator--()
        {
            if (m_at == 0) m_at = m_sequence->m_runs[--m_run]->size();
            --m_at;
            return *this;
        }
        Iterator operator--(int) { auto was = *this; --*this; return was; }
        bool operator==(const Iterator& other) const { return m_run == other.m_run && m_at == other.m_at; }

    private:
        friend class SortedRuns;
        const SortedRuns* m_sequence = nullptr;
        std::size_t m_run = 0;
        std::size_t m_at = 0;
    };

    SortedRuns() = default;
    // From values already in order.
    explicit SortedRuns(const std::vector<T>& sorted)
    {
        for (std::size_t from = 0; from < sorted.size(); from += kRun)
            m_runs.push_back(std::make_shared<Run>(sorted.begin() + std::ptrdiff_t(from),
                                                   sorted.begin() + std::ptrdiff_t(std::min(sorted.size(), from + kRun))));
        m_size = sorted.size();
    }

    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] Iterator begin() const { return {this, 0, 0}; }
    [[nodiscard]] Iterator end() const { return {this, m_runs.size(), 0}; }

    // The first value not before `value`.
    template <class Less>
    [[nodiscard]] Iterator lowerBound(const T& value, Less less) const
    {
        const auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                              [&](const auto& r) { return less(r->back(), value); });
        if (run == m_runs.end()) return end();
        const auto at = std::lower_bound((*run)->begin(), (*run)->end(), value, less);
        return {this, std::size_t(run - m_runs.begin()), std::size_t(at - (*run)->begin())};
    }
    // The first value after `value`.
    template <class Less>
    [[nodiscard]] Iterator upperBound(const T& value, Less less) const
    {
        const auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                              [&](const auto& r) { return !less(value, r->back()); });
        if (run == m_runs.end()) return end();
        const auto at = std::upper_bound((*run)->begin(), (*run)->end(), value, less);
        return {this, std::size_t(run - m_runs.begin()), std::size_t(at - (*run)->begin())};
    }

    // Puts `value` after the values equal to it.
    template <class Less>
    void insert(const T& value, Less less)
    {
        ++m_size;
        if (m_runs.empty()) {
            m_runs.push_back(std::make_shared<Run>(1, value));
            return;
        }
        auto run = std::size_t(std::partition_point(m_runs.begin(), m_runs.end(),
                                                    [&](const auto& r) { return !less(value, r->back()); }) -
                               m_runs.begin());
        if (run == m_runs.size()) --run;
        auto& values = own(run);
        values.insert(std::upper_bound(values.begin(), values.end(), value, less), value);
        if (values.size() >= 2 * kRun) {
            auto upper = std::make_shared<Run>(values.begin() + std::ptrdiff_t(kRun), values.end());
            values.resize(kRun);
            m_runs.insert(m_runs.begin() + std::ptrdiff_t(run + 1), std::move(upper));
        }
    }

    // Takes out one value equal (==) to `value`; false when there is none.
    template <class Less>
    bool erase(const T& value, Less less)
    {
        for (auto it = lowerBound(value, less); it != end() && !less(value, *it); ++it) {
            if (!(*it == value)) continue;
            auto& values = own(it.m_run);
            values.erase(values.begin() + std::ptrdiff_t(it.m_at));
            --m_size;
            if (values.empty()) m_runs.erase(m_runs.begin() + std::ptrdiff_t(it.m_run));
            return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kRun = 512;
    using Run = std::vector<T>;

    // The run, copied first when another sequence shares it.
    Run& own(std::size_t run)
    {
        auto& shared = m_runs[run];
        if (shared.use_count() > 1) shared = std::make_shared<Run>(*shared);
        return *shared;
    }

    std::vector<std::shared_ptr<Run>> m_runs; // none empty
    std::size_t m_size = 0;
};
