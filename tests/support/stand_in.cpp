#include "support/stand_in.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdlib>

namespace {

// Generous: the suite starts many services at once on a loaded machine.
constexpr int kStartMs = 60000;
// Closing flushes the database, which a busy disk can hold up.
constexpr int kStopMs = 30000;
// A shared service whose own workspace has no owner prints this before it listens.
constexpr auto kClaimLine = "Claim code for the first owner: ";

} // namespace

const char* StandInService::serviceProgram()
{
    const char* chosen = std::getenv("NABRU_TEST_SERVICE_PROGRAM");
    return chosen && *chosen ? chosen : NABRU_TEST_SERVICE;
}

StandInService::StandInService() : StandInService(Options{}) {}

StandInService::Options StandInService::withPasswords(const QString& owner, const QString& staff)
{
    Options options;
    if (!owner.isEmpty()) options.extraArgs = {QStringLiteral("--owner-password"), owner};
    options.environment.insert(QStringLiteral("NABRU_SEED_STAFF_PASSWORD"), staff);
    return options;
}

StandInService::StandInService(Options options)
{
    if (options.dataRoot.isEmpty()) {
        m_ownRoot = std::make_unique<QTemporaryDir>();
        m_dataRoot = m_ownRoot->path();
    } else {
        m_dataRoot = options.dataRoot;
    }
    m_shared = options.extraArgs.contains(QStringLiteral("--shared"));

    QStringList args{QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--data-root"), m_dataRoot, QStringLiteral("--today"), QString::fromLatin1(kToday)};
    if (options.demoAtStart) args += {QStringLiteral("--seed"), QStringLiteral("demo")};
    args += options.extraArgs;
    m_process.setProcessEnvironment(options.environment);
    m_process.start(QString::fromLatin1(kServiceProgram), args);

    // The first line on standard output is {"origin": ...} once it listens, after the claim code
    // when there is one.
    const QDeadlineTimer deadline(kStartMs);
    QByteArray output;
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime()))) continue;
        if (!m_process.canReadLine()) continue;
        output = m_process.readLine();
        if (output.startsWith(kClaimLine)) {
            m_claimCode = QString::fromLatin1(output.mid(int(qstrlen(kClaimLine)))).trimmed();
            continue;
        }
        const auto line = Json::parse(output.toStdString(), nullptr, false);
        if (line.is_object() && line.contains("origin") && line["origin"].is_string())
            m_origin = qs(line["origin"].get<std::string>());
        break;
    }
    if (m_origin.isEmpty()) {
        m_failure = QStringLiteral("no origin line: ") + QString::fromUtf8(output)
                    + QString::fromUtf8(m_process.readAllStandardError());
        stop();
    }
}

StandInService::~StandInService() { stop(); }

QString StandInService::apiBase() const
{
    return m_origin + (m_shared ? QStringLiteral("/nabru/api") : QStringLiteral("/api"));
}

void StandInService::stop()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopMs);
    }
}

QByteArray StandInService::databaseBytes() const
{
    QByteArray bytes;
    const QDir folder(m_dataRoot + QStringLiteral("/data/postgres"));
    for (const auto& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
    }
    return bytes;
}

std::optional<Json> StandInService::storedArticle(const QString& id) const
{
    // A record is stored as one compact JSON text that starts with its id and
    // ends with its last key; rows this size never leave their page.
    const QRegularExpression record(QStringLiteral("\\{\"id\":\"%1\",\"name\":.*?\"tallyWrite\":null\\}")
                                        .arg(QRegularExpression::escape(id)));
    const auto text = QString::fromLatin1(databaseBytes());
    const auto match = record.match(text);
    if (!match.hasMatch()) return std::nullopt;
    auto parsed = Json::parse(match.captured(0).toLatin1().toStdString(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}
