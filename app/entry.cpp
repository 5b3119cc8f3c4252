// The one symbol the host resolves: builds the application inside the host's window.
#include "host_bridge.h"
#include "api/native_channel.h"
#include "shell/entry_page.h"
#include "kit/brand_drawing.h"
#include "kit/theme.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QFutureWatcher>

extern "C" __attribute__((visibility("default"))) int nabru_app_start(QMainWindow* window, const NabruHostMessenger* messenger,
                                                                      int argc, const char* const* argv)
{
    static_assert(std::is_same_v<decltype(&nabru_app_start), NabruAppStart>);
    bool demo = false;
    for (int i = 0; i < argc; ++i) demo = demo || QString::fromUtf8(argv[i]) == QStringLiteral("--demo");
    bindHostMessenger(messenger);
    // The one supported locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The fonts are registered on a worker while the host's window comes up; the start page, the
    // first thing to measure text, is built once they are in: the window shows and answers at once.
    const QFuture<bool> fonts = loadNabruFontsInBackground();
    applyThemeWithoutFonts(*qApp);
    window->setWindowTitle(QStringLiteral("Nabru Radod ER"));
    // The rail's mark is decoded beside the start as well.
    preloadBrandMark(Size::brandMark, window->devicePixelRatioF());
    if (demo) {
        // The demo signs in by itself: that starts now, beside the fonts.
        window->setCentralWidget(new EntryPage(demo, window, fonts));
        return 0;
    }
    auto* registering = new QFutureWatcher<bool>(window);
    QObject::connect(registering, &QFutureWatcher<bool>::finished, window, [window, demo, registering] {
        registering->deleteLater();
        window->setCentralWidget(new EntryPage(demo, window));
    });
    registering->setFuture(fonts);
    return 0;
}
