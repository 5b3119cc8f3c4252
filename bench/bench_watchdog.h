#pragma once

// The clock every benchmark process shares and the watchdog of the interface thread; Qt alone,
// so that the start-up probes, which load the application as the host does, link nothing of it.
#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the machine, so a child's
// moment compares with the moment its parent started it.
inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The longest wait of the interface thread: a thread of its own keeps one timestamped probe
// posted to the application object and, once it ran, posts the next. A probe waits as long
// as the interface thread is busy with something else.
class StallWatchdog
{
public:
    StallWatchdog() = default;
    ~StallWatchdog() { stop(); }
    StallWatchdog(const StallWatchdog&) = delete;
    StallWatchdog& operator=(const StallWatchdog&) = delete;

    void start()
    {
        stop();
        // A fresh state: a probe of the last run still queued finds its own state stopped, so its
        // wait (the time before this run began) is not counted in this one.
        m_state = std::make_shared<State>();
        m_thread = std::thread([state = m_state] { run(state); });
    }
    // The longest delay in ms since start(); stops the probing.
    double stop()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
        }
        m_state->changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard lock(m_state->mutex);
        return double(m_state->longestNs) / 1e6;
    }
    // When the longest delay ended, on monotonicNs(); 0 before any probe ran. Read after stop().
    [[nodiscard]] long long longestEndedNs() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->longestEndedNs;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopping = false;
        bool pending = false;
        long long longestNs = 0;
        long long longestEndedNs = 0;
    };

    static void run(const std::shared_ptr<State>& state)
    {
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            const long long posted = monotonicNs();
            state->pending = true;
            // Held by the probe, so a probe still queued after stop() finds its state alive.
            QMetaObject::invokeMethod(
                qApp,
                [state, posted] {
                    const long long ranAt = monotonicNs();
                    const long long waited = ranAt - posted;
                    std::lock_guard ran(state->mutex);
                    if (state->stopping) return;
                    if (waited > state->longestNs) {
                        state->longestNs = waited;
                        state->longestEndedNs = ranAt;
                    }
                    state->pending = false;
                    state->changed.notify_all();
                },
                Qt::QueuedConnection);
            state->changed.wait(lock, [&] { return state->stopping || !state->pending; });
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

}  // namespace bench
