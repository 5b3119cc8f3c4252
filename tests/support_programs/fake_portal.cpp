// A stand-in for the desktop's appearance portal on a test's private session bus. It owns
// org.freedesktop.portal.Desktop and answers the Settings interface's ReadOne and Read for
// "org.freedesktop.appearance" "color-scheme" with the scheme it holds.
//   --scheme=N      the scheme at start (default 0); --scheme=none: the setting is unknown
//   --no-read-one   answers only Read, as portals before ReadOne did
// Prints "ready" once it owns the name. Each line on standard input changes the scheme to N and
// emits SettingChanged; "other" emits a SettingChanged of another setting. It ends with its input.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

const auto kService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto kGroup = QStringLiteral("org.freedesktop.appearance");
const auto kKey = QStringLiteral("color-scheme");

class Settings : public QDBusVirtualObject
{
public:
    std::optional<uint> scheme;
    bool readOne = true;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const bool isReadOne = message.member() == QLatin1String("ReadOne") && readOne;
        const bool isRead = message.member() == QLatin1String("Read");
        if (message.interface() != kInterface || (!isReadOne && !isRead)) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
            return true;
        }
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 2 || arguments[0].toString() != kGroup || arguments[1].toString() != kKey || !scheme) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        const QDBusVariant value(QVariant::fromValue(*scheme));
        connection.send(message.createReply(isReadOne ? QVariant::fromValue(value)
                                                      : QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))));
        return true;
    }
};

void emitChange(const QString& group, const QString& key, uint scheme)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
    QDBusConnection::sessionBus().send(signal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Settings settings;
    settings.scheme = 0;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument == QLatin1String("--no-read-one")) settings.readOne = false;
        else if (argument == QLatin1String("--scheme=none")) settings.scheme.reset();
        else if (argument.startsWith(QLatin1String("--scheme="))) settings.scheme = argument.mid(9).toUInt();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(kPath, &settings, QDBusConnection::SingleNode) || !bus.registerService(kService)) {
        std::fprintf(stderr, "fake portal: cannot serve on the session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "other") {
                emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
            } else {
                settings.scheme = line.toUInt();
                emitChange(kGroup, kKey, *settings.scheme);
            }
        }
    });
    return application.exec();
}
