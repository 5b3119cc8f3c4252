#pragma once

// An X display of the test's own: an Xvfb server that picks a free display number itself and
// reports it, so tests of the real X11 clipboard or window properties can run side by side.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay() { stop(); }

    // Starts the server and waits until it is ready; false when it did not start.
    bool start()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // Ends with the test even when the test is killed or crashes.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start();
        if (!m_server.waitForStarted()) return false;
        // The display number arrives on a line of its own once the server accepts clients.
        const QDeadlineTimer deadline(60'000);
        while (!m_server.canReadLine() && !deadline.hasExpired())
            if (!m_server.waitForReadyRead(int(deadline.remainingTime())) && m_server.state() != QProcess::Running) break;
        if (!m_server.canReadLine()) return false;
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty()) return false;
        m_display = ':' + number;
        return true;
    }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.terminate();
        if (!m_server.waitForFinished(10'000)) m_server.kill();
        m_server.waitForFinished();
    }

    // What DISPLAY is set to for a client of this server.
    [[nodiscard]] QByteArray display() const { return m_display; }
    [[nodiscard]] qint64 processId() const { return m_server.processId(); }

private:
    QProcess m_server;
    QByteArray m_display;
};
