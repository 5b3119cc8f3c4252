// The host: owns the application and its window, loads the application
// library from data/app.so beside the program and hands it the command line.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>

namespace {

using AppStart = int (*)(QMainWindow* window, int argc, char** argv);
constexpr auto kEntryPoint = "nabru_app_start";

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nabru Radod ER"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Nabru Radod ER"));
    window.resize(1400, 900);

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    auto start = reinterpret_cast<AppStart>(library.resolve(kEntryPoint));
    if (!start) {
        QMessageBox::critical(nullptr, window.windowTitle(),
                              QStringLiteral("The application files are damaged: %1").arg(library.errorString()));
        return 1;
    }
    if (const int failed = start(&window, argc, argv)) return failed;
    window.show();
    return application.exec();
}
