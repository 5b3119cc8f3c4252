// The one symbol the host resolves: builds the application inside the host's window.
#include "host_bridge.h"
#include "api/native_channel.h"
#include "shell/entry_page.h"
#include "kit/theme.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QTimer>

extern "C" __attribute__((visibility("default"))) int nabru_app_start(QMainWindow* window, const NabruHostMessenger* messenger,
                                                                      int argc, const char* const* argv)
{
    static_assert(std::is_same_v<decltype(&nabru_app_start), NabruAppStart>);
    bool demo = false;
    for (int i = 0; i < argc; ++i) demo = demo || QString::fromUtf8(argv[i]) == QStringLiteral("--demo");
    bindHostMessenger(messenger);
    // The one supported locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    applyTheme(*qApp);
    window->setWindowTitle(QStringLiteral("Nabru Radod ER"));
    // The start page is built once the host's window is up: the window shows and answers at once.
    QTimer::singleShot(0, window, [window, demo] { window->setCentralWidget(new EntryPage(demo, window)); });
    return 0;
}
