#pragma once

// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder, with no
// service activation, so nothing of the machine's desktop answers on it.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <sys/prctl.h>

class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus() { stop(); }

    // Starts the daemon and waits until it says where it listens; false when it did not start.
    bool start()
    {
        if (!m_folder.isValid()) return false;
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" + m_folder.path().toUtf8() + "</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--config-file=") + config});
        // Ends with the test even when the test is killed or crashes.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start();
        if (!m_daemon.waitForStarted()) return false;
        const QDeadlineTimer deadline(60'000);
        while (!m_daemon.canReadLine() && !deadline.hasExpired())
            if (!m_daemon.waitForReadyRead(int(deadline.remainingTime())) && m_daemon.state() != QProcess::Running) break;
        if (!m_daemon.canReadLine()) return false;
        m_address = m_daemon.readLine().trimmed();
        return !m_address.isEmpty();
    }

    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning) return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10'000)) m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // What DBUS_SESSION_BUS_ADDRESS is set to for a process on this bus.
    [[nodiscard]] QByteArray address() const { return m_address; }
    [[nodiscard]] qint64 processId() const { return m_daemon.processId(); }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QByteArray m_address;
};
