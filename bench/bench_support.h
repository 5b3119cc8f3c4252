#pragma once

// What the benchmarks share: a stand-in seeded with a generated catalogue, the spread of
// repeated timings, a process's memory and a watchdog of the interface thread.
#include "api/data_paths.h"
#include "api/json.h"
#include "api/sales_api.h"
#include "catalogue/article_photo_tile.h"
#include "kit/theme.h"
#include "support/await_task.h"
#include "bench_watchdog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <limits>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/prctl.h>

namespace bench {

inline constexpr int kArticles = 20000;
inline constexpr int kSeedLimitMs = 300000;
inline constexpr int kWaitMs = 60000;

struct Spread
{
    double median = 0;
    double max = 0;
};

inline Spread spread(std::vector<double> samples)
{
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    const auto n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {median, samples.back()};
}

// One line of a benchmark's table: the name, the median and the largest in milliseconds, a note.
inline void tableRow(const std::string& name, const Spread& spread, const std::string& note, int nameWidth = 52)
{
    std::cout << std::left << std::setw(nameWidth) << name << std::right << std::setw(10) << std::fixed
              << std::setprecision(1) << spread.median << std::setw(10) << spread.max << "   " << note << "\n";
}

inline double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

inline void spin(const std::function<bool()>& done, const char* what, int waitMs = kWaitMs)
{
    if (!spinUntil(done, waitMs)) throw std::runtime_error(std::string("timed out waiting for ") + what);
}

// The stand-in on port 0 with a generated catalogue; seeding takes a while, so it
// is given far longer than the tests' launcher gives a demo workspace.
class BenchService
{
public:
    struct Options
    {
        int articles = kArticles; // 0: the demo's usual catalogue
        // Publishes itself for the data root, so that the program's own start finds it.
        bool publish = false;
        int seedLimitMs = kSeedLimitMs;
        QStringList extraArgs; // more of the service's options (a customer count, an order count)
    };

    explicit BenchService(const QString& dataRoot, int articles = kArticles)
        : BenchService(dataRoot, Options{articles, false, kSeedLimitMs})
    {
    }
    BenchService(const QString& dataRoot, const Options& options)
    {
        QStringList args{QStringLiteral("serve"), QStringLiteral("--port"),  QStringLiteral("0"),
                         QStringLiteral("--data-root"), dataRoot,              QStringLiteral("--seed"),
                         QStringLiteral("demo"),  QStringLiteral("--today"), QStringLiteral("2026-12-31")};
        if (options.articles > 0) args << QStringLiteral("--articles") << QString::number(options.articles);
        if (options.publish) args << QStringLiteral("--publish");
        args << options.extraArgs;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The service goes with the benchmark, also when the benchmark crashes.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral(NABRU_TEST_SERVICE), args);
        const QDeadlineTimer deadline(options.seedLimitMs);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(1000)) continue;
            const auto line = Json::parse(m_process.readLine().toStdString(), nullptr, false);
            if (line.is_object() && line.contains("origin") && line["origin"].is_string())
                m_origin = QString::fromStdString(line["origin"].get<std::string>());
            break;
        }
    }
    ~BenchService()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    [[nodiscard]] const QString& origin() const { return m_origin; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_origin;
};

// This computer's service with a generated workspace and an empty shared one run by the same
// owner, each on a data root of its own, as the transfer benchmarks need them.
class BenchServicePair
{
public:
    BenchServicePair(int articles, int customers, const char* owner, const char* password)
        : local(localRoot.path(), BenchService::Options{articles, false, kSeedLimitMs,
                                                        {QStringLiteral("--customers"), QString::number(customers),
                                                         QStringLiteral("--owner-password"), QString::fromLatin1(password)}}),
          shared(sharedRoot.path(), BenchService::Options{0, false, kSeedLimitMs,
                                                          {QStringLiteral("--shared"), QStringLiteral("--owner"),
                                                           QString::fromLatin1(owner)}})
    {
        if (local.origin().isEmpty() || shared.origin().isEmpty()) throw std::runtime_error("a stand-in did not start");
    }

    QTemporaryDir localRoot;
    QTemporaryDir sharedRoot;
    BenchService local;
    BenchService shared;
};

// The whole number after `name` among the arguments, `fallback` without one.
inline int intOption(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
    return fallback;
}

// A GET through the client that must succeed.
inline Json call(SalesApi& api, const QString& path)
{
    const auto outcome = settle(api.call(path), kWaitMs);
    if (!outcome.ok()) throw std::runtime_error("request failed: " + path.toStdString() + " " + outcome.message().toStdString());
    return *outcome.value;
}

// Cards of the page before are hidden and deleted later: they may go while this waits.
using Photos = QList<QPointer<CataloguePhoto>>;

// The photos shown inside `area` (a grid, a page).
inline Photos photosOf(QWidget& area)
{
    Photos photos;
    for (auto* photo : area.findChildren<CataloguePhoto*>()) photos << photo;
    return photos;
}

// Every shown photo is decoded, or failed.
inline bool photosIn(const Photos& shown)
{
    for (const auto& photo : shown) {
        if (!photo || !photo->isVisible()) continue;
        auto& state = photo->state();
        if (!state.leadPhotoId()) continue;
        if (state.result().loading() || (state.result().pixmap().isNull() && !state.result().failed())) return false;
    }
    return true;
}

// VmRSS and VmHWM of a process in kB, from /proc/<pid>/status (-1 when unreadable).
struct Memory
{
    long long rssKb = -1;
    long long hwmKb = -1;
};

inline Memory memoryOf(qint64 pid)
{
    Memory memory;
    std::ifstream status("/proc/" + (pid > 0 ? std::to_string(pid) : std::string("self")) + "/status");
    std::string key;
    long long value = 0;
    std::string unit;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value >> unit) memory.rssKb = value;
        else if (key == "VmHWM:" && status >> value >> unit) memory.hwmKb = value;
        else status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return memory;
}


// Starts the application offscreen with a temporary data home, seeds the stand-in, signs in as the
// demo owner with its access record and runs `measure`; the exit code of the benchmark.
// The time a task took and the longest the interface thread was busy meanwhile.
struct Timed
{
    double ms = 0;
    double stallMs = 0;
};

// Runs a task to its end with the watchdog on the interface thread, waiting at most `waitMs`.
template <typename T>
Timed timed(QCoro::Task<T> task, const char* what, int waitMs = kWaitMs)
{
    StallWatchdog watchdog;
    QElapsedTimer timer;
    watchdog.start();
    timer.start();
    auto outcome = track(std::move(task));
    spin([&] { return outcome->done; }, what, waitMs);
    Timed result{msSince(timer), watchdog.stop()};
    if (!outcome->ok())
        throw std::runtime_error(std::string(what) + " failed: " + outcome->message().toStdString() + outcome->otherFailure);
    return result;
}

// The application as a benchmark runs it: offscreen unless told otherwise, a data home of its own,
// the program folder and the theme. Runs `run`; a failure is printed and ends with 1.
inline int runInApplication(int argc, char** argv, const std::function<int()>& run)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("NABRU_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    applyTheme(app);
    try {
        return run();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
}

// `serviceArgs`: more of the service's options.
inline int runBenchmark(int argc, char** argv, const std::function<void(SalesApi& api, const QString& origin)>& measure,
                        int articles = kArticles, const QStringList& serviceArgs = {})
{
    return runInApplication(argc, argv, [&]() -> int {
        QTemporaryDir dataRoot;
        QElapsedTimer seeding;
        seeding.start();
        std::cout << "Seeding a workspace of " << articles << " articles..." << std::endl;
        BenchService service(dataRoot.path(), BenchService::Options{articles, false, kSeedLimitMs, serviceArgs});
        if (service.origin().isEmpty()) {
            std::cerr << "the stand-in did not start" << std::endl;
            return 1;
        }
        std::cout << "Stand-in up after " << qRound(msSince(seeding)) << " ms at " << service.origin().toStdString()
                  << std::endl;

        SalesApi api(service.origin());
        const auto signedIn = settle(api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object()));
        if (!signedIn.ok() || !api.sessionCookie() || !settle(api.call(QStringLiteral("/access"))).ok()) {
            std::cerr << "sign-in failed: " << signedIn.message().toStdString() << std::endl;
            return 1;
        }
        int code = 0;
        try {
            measure(api, service.origin());
        } catch (const std::exception& failure) {
            std::cerr << failure.what() << std::endl;
            code = 1;
        }
        api.close();
        return code;
    });
}

}  // namespace bench
