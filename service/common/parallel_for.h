#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// At most this many threads work on one job: loading a large workspace uses a few cores
// and leaves the rest to the requests being served meanwhile.
constexpr std::size_t kMaxWorkThreads = 8;

[[nodiscard]] inline std::size_t workThreads(std::size_t count, std::size_t perThread)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min({kMaxWorkThreads, cores, (count + perThread - 1) / std::max<std::size_t>(perThread, 1)});
}

// Runs `work(i)` for every i below `count` on a few threads, the calling thread among them,
// one thread for every `perThread` items at most. Each i runs once; the first exception
// thrown is thrown again once every thread has stopped.
template <class Work>
void parallelFor(std::size_t count, std::size_t perThread, Work&& work)
{
    const std::size_t threads = workThreads(count, perThread);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    const std::size_t batch = std::max<std::size_t>(1, std::min<std::size_t>(64, count / (threads * 8)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto run = [&] {
        try {
            while (!failed) {
                const auto from = next.fetch_add(batch);
                if (from >= count) return;
                for (auto i = from; i < std::min(count, from + batch); ++i) work(i);
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            failed = true;
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
        run();
    }
    if (failure) std::rethrow_exception(failure);
}

// Items handed in one by one by the calling thread are turned into results by `work` on
// helper threads while the caller goes on handing in more (reading rows while they are
// parsed); `finish` gives the results in the order handed in.
template <class In, class Out>
class ParallelMap
{
public:
    explicit ParallelMap(std::function<Out(In&)> work) : m_work(std::move(work)) {}
    ~ParallelMap() { stop(); }
    ParallelMap(const ParallelMap&) = delete;
    ParallelMap& operator=(const ParallelMap&) = delete;

    // Throws what a helper threw, so the caller stops handing in.
    void push(In item)
    {
        m_filling.push_back(std::move(item));
        if (m_filling.size() >= kBatch) handOver();
    }

    std::vector<Out> finish()
    {
        handOver();
        // The caller helps with what is left rather than waiting idle.
        work();
        stop();
        if (m_failure) std::rethrow_exception(m_failure);
        std::vector<Out> out;
        std::size_t size = 0;
        for (const auto& batch : m_batches) size += batch.results.size();
        out.reserve(size);
        for (auto& batch : m_batches)
            for (auto& result : batch.results) out.push_back(std::move(result));
        return out;
    }

private:
    static constexpr std::size_t kBatch = 64;
    struct Batch
    {
        std::vector<In> items;
        std::vector<Out> results;
    };

    void handOver()
    {
        if (m_filling.empty()) return;
        {
            std::lock_guard lock(m_mutex);
            if (m_failure) std::rethrow_exception(m_failure);
            // References to a deque's elements outlive later push_backs.
            m_batches.push_back(Batch{std::move(m_filling), {}});
            // A helper joins for each batch waiting, up to the limit (the caller is the last one).
            if (m_batches.size() - m_taken > 1 && m_helpers.size() + 1 < kMaxWorkThreads &&
                m_helpers.size() + 1 < std::max(1u, std::thread::hardware_concurrency()))
                m_helpers.emplace_back([this] { work(); });
        }
        m_filling.clear();
        m_ready.notify_one();
    }

    // Takes batches until none is left and no more will come (or, for the caller, none is left).
    void work()
    {
        const bool caller = std::this_thread::get_id() == m_callerId;
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock lock(m_mutex);
                if (!caller) m_ready.wait(lock, [&] { return m_taken < m_batches.size() || m_done || m_failure; });
                if (m_failure || m_taken == m_batches.size()) return;
                batch = &m_batches[m_taken++];
            }
            try {
                batch->results.reserve(batch->items.size());
                for (auto& item : batch->items) batch->results.push_back(m_work(item));
                std::vector<In>().swap(batch->items);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                if (!m_failure) m_failure = std::current_exception();
                m_ready.notify_all();
                return;
            }
        }
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ready.notify_all();
        m_helpers.clear(); // joins
    }

    std::function<Out(In&)> m_work;
    const std::thread::id m_callerId = std::this_thread::get_id();
    std::vector<In> m_filling;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Batch> m_batches;
    std::size_t m_taken = 0;
    bool m_done = false;
    std::exception_ptr m_failure;
    std::vector<std::jthread> m_helpers;
};

// std::stable_sort of `items` by `less`, runs of it sorted on a few threads and then merged
// (a merge keeps equal items of the earlier run first, so the order is the same).
template <class T, class Less>
void parallelStableSort(std::vector<T>& items, Less less)
{
    const std::size_t runs = workThreads(items.size(), 4096);
    if (runs <= 1) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds(runs + 1);
    for (std::size_t r = 0; r <= runs; ++r) bounds[r] = items.size() * r / runs;
    const auto at = [&](std::size_t run) { return items.begin() + std::ptrdiff_t(bounds[std::min(run, runs)]); };
    parallelFor(runs, 1, [&](std::size_t r) { std::stable_sort(at(r), at(r + 1), less); });
    for (std::size_t width = 1; width < runs; width *= 2) {
        std::vector<std::size_t> firsts;
        for (std::size_t r = 0; r + width < runs; r += 2 * width) firsts.push_back(r);
        parallelFor(firsts.size(), 1, [&](std::size_t k) {
            const auto r = firsts[k];
            std::inplace_merge(at(r), at(r + width), at(r + 2 * width), less);
        });
    }
}
