#include "cli/commands.h"

#include "access/accounts.h"
#include "access/rights.h"
#include "access/secure_random.h"
#include "catalogue/catalogue_query.h"
#include "catalogue/catalogue_store.h"
#include "cli/desktop_publication.h"
#include "customers/customer_directory.h"
#include "demo/seed.h"
#include "http/http_service.h"
#include "storage/store.h"
#include "workspace/snapshot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// Tells the `start` that spawned this service how its start went, on the pipe it
// handed over: the origin line once the service listens and has seeded, or the error.
// After an error the pipe is closed only as `serve` returns, its database closed, so
// the end `start` sees is the service's own.
class ReadyReport
{
public:
    explicit ReadyReport(int fd) : m_fd(fd) {}
    ~ReadyReport() { close(); }
    ReadyReport(const ReadyReport&) = delete;
    ReadyReport& operator=(const ReadyReport&) = delete;

    void ready(const std::string& origin)
    {
        send(Json{{"origin", origin}});
        close();
    }
    void failed(const std::string& error) { send(Json{{"error", error}}); }

private:
    void send(const Json& report)
    {
        if (m_fd < 0) return;
        const auto line = report.dump() + "\n";
        // A start that gave up has closed its end: the write fails (SIGPIPE is ignored) and is dropped.
        for (std::size_t sent = 0; sent < line.size();) {
            const auto written = ::write(m_fd, line.data() + sent, line.size() - sent);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            sent += std::size_t(written);
        }
    }
    void close()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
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

// What the first catalogue page and the first snapshot read.
const std::vector<std::string> kWarmKinds{kArticleKind, kAudienceKind, "customer", "activity", "quote", "order"};

// For tests: a folder where the warm-up of the demo workspace tells it has read ("read"), waits
// for "go" before keeping what it read, and tells when every warm-up has ended ("done").
std::optional<std::filesystem::path> warmGate()
{
    const char* folder = std::getenv("NABRU_WARM_GATE");
    if (!folder || !*folder) return std::nullopt;
    return std::filesystem::path(folder);
}

void touch(const std::filesystem::path& file) { std::ofstream(file).put('\n'); }

// Reads each workspace's records and builds its catalogue index and its owner's snapshot once
// the service listens, so the first user does not wait for them; a request that comes first
// makes them itself.
void warmRecords(Store& store, const ServeOptions& options, const std::stop_token& stop)
{
    const auto gate = warmGate();
    try {
        const auto workspaces = store.read([](SqliteDb& db) {
            std::vector<std::string> ids;
            auto st = db.prepare("SELECT id FROM workspaces ORDER BY rowid");
            while (st.step()) ids.push_back(st.text(0));
            return ids;
        });
        for (const auto& workspaceId : workspaces) {
            if (stop.stop_requested()) return;
            const auto read = [&] {
                if (!gate || workspaceId != kDemoWorkspaceId) return;
                touch(*gate / "read");
                while (!stop.stop_requested() && !std::filesystem::exists(*gate / "go"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            };
            if (!store.warm(workspaceId, kWarmKinds, read) || stop.stop_requested()) continue;
            prepareCatalogueIndex(workspaceId, store.records().collection(workspaceId, kArticleKind));
            if (stop.stop_requested()) return;
            prepareCustomerDirectory(workspaceId, store.records().collection(workspaceId, "customer"));
            if (stop.stop_requested()) return;
            const auto users = store.read([&](SqliteDb& db) { return listUsers(db, workspaceId); });
            const auto owner = std::find_if(users.begin(), users.end(),
                                            [](const UserRow& user) { return user.active && isOwner(user); });
            if (owner != users.end()) prepareSnapshot(store, *owner, options.businessDay());
        }
    } catch (const std::exception& error) {
        // Nothing is lost: what was not read ahead is read when first asked for.
        std::cerr << "serve: reading ahead: " << error.what() << std::endl;
    }
    if (gate) touch(*gate / "done");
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

    ReadyReport report(options.readyFd);
    try {
        Store store(options.dataRoot);
        applySeed(store, options, options.businessDay());
        // Seeding a large workspace leaves its working memory with the allocator; the running service never needs it.
        malloc_trim(0);

        // A new code at each start while unowned, kept only as its key in memory: nothing on disk
        // to find, and a code from an earlier start, seen in an old console, opens nothing.
        std::string claimCode;
        if (options.shared && options.owner.empty()
            && !store.read([](SqliteDb& db) { return hasOwner(db, kOwnWorkspaceId); })) {
            claimCode = newClaimCode();
            options.claimCodeKey = claimCodeKey(claimCode);
        }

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
        // Told to whoever started the service, and nowhere else.
        if (!claimCode.empty()) std::cout << "Claim code for the first owner: " << claimCode << std::endl;
        std::cout << Json{{"origin", origin}}.dump() << std::endl;
        report.ready(origin);
        // Ends (asked to stop) before the service and the store go.
        std::jthread warmer([&store, &options](const std::stop_token& stop) { warmRecords(store, options, stop); });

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
        report.failed(error.what());
        return 1;
    }
}
