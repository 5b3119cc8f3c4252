// The host: owns the application and its window, loads the application library from data/app.so
// beside the program and hands it the command line.
#include "catalogue_share_channel.h"
#include "host_arguments.h"
#include "host_bridge.h"
#include "host_icon.h"
#include "host_messenger.h"
#include "host_window.h"
#include "share_self_check.h"
#include "share_sheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>

int main(int argc, char** argv)
{
    // Taken before Qt sees them: the application object gets the program name only.
    const CapturedArguments captured = captureArguments(argc, argv);
    const std::vector<std::string> arguments = decodeArguments(captured.arguments);
    if (const std::optional<QString> folder = verifyCatalogueShareFolder(arguments)) {
        // No window and no application: only the bus needs an application object. Nothing is printed.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QtProgramArguments checkArguments(captured.programName);
        QCoreApplication check(checkArguments.argc(), checkArguments.argv());
        return selfCheckExitCode(host::verifyCatalogueShare(*folder));
    }
    QtProgramArguments qtArguments(captured.programName);
    QApplication application(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("Nabru Radod ER"));
    QApplication::setApplicationVersion(QStringLiteral(NABRU_HOST_VERSION));
    QApplication::setWindowIcon(hostIcon(QCoreApplication::applicationDirPath()));

    // Declared in the order they must outlive each other: the channel goes first, the library's
    // code last.
    HostMessenger messenger;
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    HostWindow window;
    // Sized for the screen nearest the origin, centred on it, and hidden until the application
    // has built its content.
    if (!window.create(QStringLiteral("Nabru Radod ER"), QPoint(10, 10), QSize(1440, 940))) return kExitWindowFailed;
    host::FileManagerShareSheet sheet;
    const host::CatalogueShareChannel channel(messenger, &window, sheet);

    auto start = reinterpret_cast<NabruAppStart>(library.resolve(kNabruAppStartSymbol));
    if (!start) {
        // Seen only with a console; the window never opened.
        std::fprintf(stderr, "nabru_sales: %s\n", qPrintable(library.errorString()));
        return kExitWindowFailed;
    }
    std::vector<const char*> entry;
    for (const std::string& argument : arguments) entry.push_back(argument.c_str());
    if (start(&window, messenger.bridge(), int(entry.size()), entry.data()) != 0) return kExitWindowFailed;
    window.setQuitWhenClosed(true);
    window.show();
    return application.exec();
}
