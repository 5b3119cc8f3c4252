#pragma once

#include <QHostAddress>
#include <QTcpSocket>

// A loopback port on which nothing listens: connections to it are refused. The port stays bound
// (without listening) while the object lives, so that no test program running at the same time
// can be given it and answer there.
class RefusedPort
{
public:
    RefusedPort() { m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }

    [[nodiscard]] quint16 port() const { return m_socket.localPort(); }
    [[nodiscard]] QString origin(const char* scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port());
    }

private:
    QTcpSocket m_socket;
};
