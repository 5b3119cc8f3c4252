// Starts the program as its host does (the application library from data/app.so beside this
// program, its one entry point, the host's window) and prints the moment the workspace shell
// first paints, on the machine's monotonic clock, with the longest wait of the interface thread
// until then. The library hides its classes: the shell is recognised from outside by its
// object name, through an event filter on the application.
#include "bench_watchdog.h"
#include "host_bridge.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr auto kShellName = "workspace-shell";

bool insideShell(const QObject* object)
{
    for (; object; object = object->parent())
        if (object->objectName() == QLatin1String(kShellName)) return true;
    return false;
}

class ShellPaintWatch : public QObject
{
public:
    explicit ShellPaintWatch(bench::StallWatchdog& watchdog) : m_watchdog(watchdog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType() || !insideShell(watched))
            return false;
        m_seen = true;
        // The paint runs first: the moment taken is when the shell's first frame is drawn.
        watched->event(event);
        const long long painted = bench::monotonicNs();
        std::printf("painted %lld stall %.1f\n", painted, m_watchdog.stop());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    bench::StallWatchdog& m_watchdog;
    bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nabru Radod ER"));
    bench::StallWatchdog watchdog;
    watchdog.start();
    ShellPaintWatch watch(watchdog);
    application.installEventFilter(&watch);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Nabru Radod ER"));
    window.resize(1400, 900);

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    auto start = reinterpret_cast<NabruAppStart>(library.resolve(kNabruAppStartSymbol));
    if (!start) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 1;
    }
    // No channels here: the probe shares nothing.
    if (const int failed = start(&window, nullptr, argc - 1, argv + 1)) return failed;
    window.show();
    const int code = application.exec();
    watchdog.stop();
    return code;
}
