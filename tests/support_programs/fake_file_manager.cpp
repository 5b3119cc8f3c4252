// A stand-in for the desktop's file manager on a test's own session bus: it owns the file
// manager's name, writes one line per ShowItems call to the file named on its command line
// (the URIs in order, tab-separated, then "startup:" and the startup id), and prints "ready" once
// the name is its own. With "--fail" it answers every call with an error, after recording it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>

class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager(const QString& recordPath, bool fail) : m_record(recordPath), m_fail(fail) {}

    bool open() { return m_record.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered); }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        // Written before the answer goes out, so whoever got the answer finds the line.
        m_record.write((uris.join(u'\t') + QStringLiteral("\tstartup:") + startupId + u'\n').toUtf8());
        if (m_fail) sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
    }
    void ShowFolders(const QStringList&, const QString&) {}
    void ShowItemProperties(const QStringList&, const QString&) {}

private:
    QFile m_record;
    bool m_fail = false;
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) return 2;
    FakeFileManager manager(arguments.first(), arguments.contains(QStringLiteral("--fail")));
    if (!manager.open()) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots))
        return 2;
    if (!bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) return 2;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}

#include "fake_file_manager.moc"
