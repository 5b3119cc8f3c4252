// Stands in for the application library when the host program itself is under test: it writes
// what it was given to the file named by NABRU_FAKE_APP_REPORT, makes one call on the host's
// messenger when NABRU_FAKE_APP_CALL names a method ("copyFiles" with the paths of
// NABRU_FAKE_APP_FILES, one per line), and closes the window once the host has shown it.
#include "host_bridge.h"
#include "method_codec.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTimer>

namespace {

struct Run
{
    QMainWindow* window = nullptr;
    const NabruHostMessenger* messenger = nullptr;
    QJsonObject report;
    int polls = 0;
};

void writeReport(const QJsonObject& report)
{
    QFile file(qEnvironmentVariable("NABRU_FAKE_APP_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
}

void finish(Run* run)
{
    writeReport(run->report);
    QMainWindow* window = run->window;
    delete run;
    window->close();
}

void received(void* context, const unsigned char* data, size_t size)
{
    auto* run = static_cast<Run*>(context);
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonObject reply;
    if (answer.isEmpty()) {
        reply[QStringLiteral("kind")] = QStringLiteral("not implemented");
    } else if (const auto envelope = method_codec::decodeEnvelope(answer)) {
        reply[QStringLiteral("kind")] = envelope->success ? QStringLiteral("success") : QStringLiteral("error");
        reply[QStringLiteral("result")] = QJsonValue::fromVariant(envelope->result);
        reply[QStringLiteral("code")] = envelope->code;
        reply[QStringLiteral("message")] = envelope->message.value_or(QString());
    } else {
        reply[QStringLiteral("kind")] = QStringLiteral("unreadable");
    }
    run->report[QStringLiteral("reply")] = reply;
    // The answer may come inside the call: finish on the next turn, as a real caller would.
    QTimer::singleShot(0, run->window, [run] { finish(run); });
}

void act(Run* run)
{
    // Shown by the host once the application is built; wait for that, as long as it takes.
    if (!run->window->isVisible()) {
        ++run->polls;
        QTimer::singleShot(10, run->window, [run] { act(run); });
        return;
    }
    const QRect frame = run->window->geometry();
    run->report[QStringLiteral("window")] = QJsonObject{{QStringLiteral("width"), frame.width()},
                                                        {QStringLiteral("height"), frame.height()},
                                                        {QStringLiteral("title"), run->window->windowTitle()}};
    const QString method = qEnvironmentVariable("NABRU_FAKE_APP_CALL");
    if (method.isEmpty()) return finish(run);
    QVariantList files;
    for (const QString& path : qEnvironmentVariable("NABRU_FAKE_APP_FILES").split(u'\n', Qt::SkipEmptyParts)) files << path;
    const QByteArray call = method_codec::encodeMethodCall(method, QVariantMap{{QStringLiteral("files"), files}});
    run->messenger->send(run->messenger->context, qEnvironmentVariable("NABRU_FAKE_APP_CHANNEL", QStringLiteral("corvelo/catalogue-share")).toUtf8().constData(),
                         reinterpret_cast<const unsigned char*>(call.constData()), size_t(call.size()), &received, run);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int nabru_app_start(QMainWindow* window, const NabruHostMessenger* messenger,
                                                                      int argc, const char* const* argv)
{
    static_assert(std::is_same_v<decltype(&nabru_app_start), NabruAppStart>);
    auto* run = new Run{window, messenger, {}, 0};
    QJsonArray arguments;
    // Percent-encoded, so the report shows the very bytes given.
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromUtf8(QByteArray(argv[i]).toPercentEncoding()));
    run->report[QStringLiteral("arguments")] = arguments;
    run->report[QStringLiteral("messenger")] = messenger != nullptr;
    run->report[QStringLiteral("visibleAtStart")] = window->isVisible();
    run->report[QStringLiteral("version")] = QCoreApplication::applicationVersion();
    QJsonArray iconSizes;
    for (const QSize& size : QApplication::windowIcon().availableSizes()) iconSizes.append(size.width() * 10000 + size.height());
    run->report[QStringLiteral("iconSizes")] = iconSizes;
    if (qEnvironmentVariableIsSet("NABRU_FAKE_APP_FAIL")) {
        writeReport(run->report);
        delete run;
        return 3;
    }
    QTimer::singleShot(0, window, [run] { act(run); });
    return 0;
}
