#pragma once

// What the sharing tests share: answers taken from the messenger, a share sheet that only records,
// folders of card files, and the fake file manager on a test's own bus.
#include "host_messenger.h"
#include "share_sheet.h"

#include <QObject>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

#include <sys/prctl.h>

// Every answer one message got, in order.
struct Answers
{
    QList<QByteArray> list;

    [[nodiscard]] HostReply reply() { return HostReply(&Answers::take, this); }

private:
    static void take(void* context, const unsigned char* data, size_t size)
    {
        static_cast<Answers*>(context)->list.append(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    }
};

// The desktop's side of sharing, recorded instead of shown.
class RecordingSheet : public host::ShareSheet
{
public:
    QList<QStringList> shown;

    void show(const QStringList& paths, Done done) override
    {
        shown.append(paths);
        done(true);
    }
    [[nodiscard]] bool available() override { return true; }
};

// A temporary folder, by its canonical name, that card files are made in.
class CardFolder
{
public:
    CardFolder() : m_path(QFileInfo(m_temp.path()).canonicalFilePath()) {}

    [[nodiscard]] bool isValid() const { return m_temp.isValid() && !m_path.isEmpty(); }
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString file(const QString& name) const { return m_path + u'/' + name; }

    QString make(const QString& name, qint64 size = 1) const
    {
        const QString path = file(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(size)) qFatal("cannot create %s", qPrintable(path));
        return path;
    }

    QStringList make(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names) paths.append(make(name));
        return paths;
    }

private:
    QTemporaryDir m_temp;
    QString m_path;
};

inline QVariant filesArgument(const QStringList& paths)
{
    QVariantList files;
    for (const QString& path : paths) files.append(path);
    return QVariantMap{{QStringLiteral("files"), files}};
}

// The fake file manager on a given bus, and what it was asked to show.
class FakeFileManager
{
public:
    FakeFileManager() = default;
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;
    ~FakeFileManager() { stop(); }

    // Waits until the fake says it owns the name; false when it never did.
    bool start(const QByteArray& busAddress, bool failEveryCall = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(NABRU_FAKE_FILE_MANAGER));
        QStringList arguments{m_record.filePath(QStringLiteral("calls.txt"))};
        if (failEveryCall) arguments.append(QStringLiteral("--fail"));
        m_process.setArguments(arguments);
        // It would outlive its bus: end it with the test, however the test ends.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        if (!m_process.waitForStarted()) return false;
        const QDeadlineTimer deadline(60'000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            if (!m_process.waitForReadyRead(int(deadline.remainingTime())) && m_process.state() != QProcess::Running)
                break;
        return m_process.canReadLine() && m_process.readLine() == "ready\n";
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(10'000)) m_process.kill();
        m_process.waitForFinished();
    }

    // One line per ShowItems call: the URIs tab-separated, then "startup:" and the startup id.
    [[nodiscard]] QStringList calls() const
    {
        QFile file(m_record.filePath(QStringLiteral("calls.txt")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_record;
    QProcess m_process;
};

// The line the fake writes for a ShowItems call of these files with no startup id.
inline QString showItemsLine(const QStringList& paths)
{
    QStringList uris;
    for (const QString& path : paths) uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return uris.join(u'\t') + QStringLiteral("\tstartup:");
}

// Takes the folders the share sheet's fallback opens (set as the "file" URL handler), so no
// desktop program starts.
class FolderOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};
