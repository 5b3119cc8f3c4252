// A bare window of the same size as the program's: prints the moment of its first paint on the
// machine's monotonic clock, then ends. The scale benchmark compares the program's start with it.
#include "bench_watchdog.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (m_painted) return;
        m_painted = true;
        std::printf("painted %lld\n", bench::monotonicNs());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1400, 900);
    window.show();
    return application.exec();
}
