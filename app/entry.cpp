// The one symbol the host resolves: builds the application inside the host's window.
#include "api/data_paths.h"
#include "shell/entry_page.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMainWindow>

namespace {

void loadFont()
{
    const QDir fonts(applicationRoot() + QStringLiteral("/assets/fonts"));
    for (const QString& file : fonts.entryList({QStringLiteral("Manrope-*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    QFont font(QStringLiteral("Manrope"));
    font.setPixelSize(14);
    QApplication::setFont(font);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int nabru_app_start(QMainWindow* window, int argc, char** argv)
{
    bool demo = false;
    for (int i = 1; i < argc; ++i)
        demo = demo || QString::fromLocal8Bit(argv[i]) == QStringLiteral("--demo");
    loadFont();
    window->setCentralWidget(new EntryPage(demo, window));
    return 0;
}
