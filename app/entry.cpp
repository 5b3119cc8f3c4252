// The one symbol the host resolves: builds the application inside the host's window.
#include "shell/entry_page.h"
#include "kit/theme.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>

extern "C" __attribute__((visibility("default"))) int nabru_app_start(QMainWindow* window, int argc, char** argv)
{
    bool demo = false;
    for (int i = 1; i < argc; ++i)
        demo = demo || QString::fromLocal8Bit(argv[i]) == QStringLiteral("--demo");
    // The one supported locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    applyTheme(*qApp);
    window->setWindowTitle(QStringLiteral("Nabru Radod ER"));
    window->setCentralWidget(new EntryPage(demo, window));
    return 0;
}
