#include "commands.h"

#include "desktop_publication.h"
#include "http_service.h"
#include "secure_random.h"
#include "seed.h"
#include "store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Set once by a signal, the stop request or the listener ending.
class StopLatch
{
public:
    void trigger()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
};

std::string localDevice(Store& store)
{
    return store.with([](SqliteDb& db) {
        auto id = metaValue(db, "localDevice");
        if (id.empty()) {
            id = "dev-" + secureRandomHex(16);
            setMetaValue(db, "localDevice", id);
        }
        return id;
    });
}

} // namespace

int runServe(const std::vector<std::string>& args)
{
    ServeOptions options;
    try {
        options = parseServeOptions(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "serve: " << error.what() << std::endl;
        return 2;
    }

    // Everything the service makes under the data root is its user's alone.
    ::umask(077);

    // Signals are taken by one thread with sigwait, so every other thread
    // (the server's pool included) must have them blocked from the start.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        Store store(options.dataRoot);
        applySeed(store, options, options.businessDay());

        HttpService service(store, options);
        service.setLocalDevice(localDevice(store));
        const auto origin = service.bind();
        const auto control = options.publish ? secureRandomHex(32) : std::string();
        service.setControl(control);

        StopLatch latch;
        service.setStopRequested([&latch] { latch.trigger(); });
        std::atomic<bool> listenEnded = false;
        std::thread listener([&] {
            service.listen();
            listenEnded = true;
            latch.trigger();
        });
        std::thread([&signals, &latch] {
            int received = 0;
            sigwait(&signals, &received);
            latch.trigger();
        }).detach();

        if (options.publish) publishDesktopService(options.dataRoot, origin, control);
        std::cout << Json{{"origin", origin}}.dump() << std::endl;

        latch.wait();
        // Withdrawn first, so a start arriving now does not reuse a service that is going away.
        if (options.publish) withdrawDesktopService(options.dataRoot, control);
        // The library ignores a stop that comes before its accept loop has begun (a signal
        // right after start), and would then accept for ever.
        while (!listenEnded && !service.listening()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        service.stop();
        listener.join();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "serve: " << error.what() << std::endl;
        return 1;
    }
}
