#pragma once

#include "api/json.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The stand-in workspace service on port 0 with a fresh data root (or a given
// one) whose demo workspace is made at start unless asked otherwise, stopped
// when this object goes. `started()` tells whether it came up.
class StandInService
{
public:
    struct Options
    {
        QStringList extraArgs;
        QString dataRoot; // empty: a temporary folder of this object
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // False: only the own, empty workspace at start; the demo one on its first sign-in.
        bool demoAtStart = true;
    };

    StandInService();
    explicit StandInService(Options options);
    // A demo service whose seeded staff sign in with `staff`, and its owner with `owner` when one
    // is given.
    [[nodiscard]] static Options withPasswords(const QString& owner, const QString& staff);
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    [[nodiscard]] bool started() const { return !m_origin.isEmpty(); }
    // Why it did not come up (its error output), empty when it did.
    [[nodiscard]] const QString& failure() const { return m_failure; }
    [[nodiscard]] const QString& origin() const { return m_origin; }
    // origin + "/api", or + "/nabru/api" for a shared service.
    [[nodiscard]] QString apiBase() const;
    [[nodiscard]] const QString& dataRoot() const { return m_dataRoot; }
    // The claim code a shared service without a named owner printed at start, empty when it printed none.
    [[nodiscard]] const QString& claimCode() const { return m_claimCode; }
    [[nodiscard]] QProcess& process() { return m_process; }

    // Terminates and waits; kills when it does not end in time. Safe to call twice.
    void stop();

    // The raw bytes of the workspace database (with its write-ahead log), for
    // tests that check what is and is not stored.
    [[nodiscard]] QByteArray databaseBytes() const;
    // An article record as stored (found in the raw database bytes); the
    // service lists no articles yet, and tests need their photo versions.
    [[nodiscard]] std::optional<Json> storedArticle(const QString& id) const;

    static constexpr auto kToday = "2026-12-31";
    // The program every test starts: the one NABRU_TEST_SERVICE_PROGRAM names when set (the
    // sanitized tests name the sanitized build's), else the service built beside the tests.
    [[nodiscard]] static const char* serviceProgram();
    static inline const char* const kServiceProgram = serviceProgram();

private:
    std::unique_ptr<QTemporaryDir> m_ownRoot;
    QString m_dataRoot;
    QString m_origin;
    QString m_failure;
    QString m_claimCode;
    bool m_shared = false;
    QProcess m_process;
};
