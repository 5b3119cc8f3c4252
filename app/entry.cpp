// The one symbol the host resolves.
#include <QLabel>
#include <QMainWindow>

extern "C" __attribute__((visibility("default"))) int nabru_app_start(QMainWindow* window, int argc, char** argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    window->setCentralWidget(new QLabel(QStringLiteral("Nabru Radod ER")));
    return 0;
}
