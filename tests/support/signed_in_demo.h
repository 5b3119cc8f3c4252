#pragma once

#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/stand_in.h"

#include <QString>

#include <memory>
#include <vector>

// Signs `api` in on its service as the demo owner.
inline TaskOutcome<Json> signInAsDemo(SalesApi& api)
{
    return settle(api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object()));
}

// Signs `api` in as a seeded or added account (a teammate, or another owner) by its name or e-mail.
inline TaskOutcome<Json> signInAs(SalesApi& api, const QString& login, const QString& password)
{
    const Json body{{"name", ""}, {"email", login.toStdString()}, {"password", password.toStdString()}, {"workspace", ""}};
    return settle(api.call(QStringLiteral("/auth/login"), QStringLiteral("POST"), body));
}

// The stand-in service with its demo workspace (started with `options` when given), and a client
// of it signed in as the demo owner once `signIn()` succeeded. More clients of the same service,
// signed in as other accounts, come from `signInAs()`; all close before the service stops.
class SignedInDemo
{
public:
    SignedInDemo() : SignedInDemo(StandInService::Options{}) {}
    explicit SignedInDemo(StandInService::Options options) : m_service(std::move(options)), m_api(m_service.origin()) {}
    ~SignedInDemo()
    {
        for (const auto& client : m_others) client->close();
        m_api.close();
        m_service.stop();
    }
    SignedInDemo(const SignedInDemo&) = delete;
    SignedInDemo& operator=(const SignedInDemo&) = delete;

    // Signs in and, when asked, loads the owner's access record; false with the reason in
    // `failure()` when a step fails.
    [[nodiscard]] bool signIn(bool withAccess = false)
    {
        if (!m_service.started())
            m_failure = QStringLiteral("the stand-in did not start: ") + m_service.failure();
        else if (!signInAsDemo(m_api).ok())
            m_failure = QStringLiteral("the demo sign-in failed");
        else if (withAccess && !settle(m_api.call(QStringLiteral("/access"))).ok())
            m_failure = QStringLiteral("the access record did not load");
        else
            m_failure.clear();
        return m_failure.isEmpty();
    }
    [[nodiscard]] const QString& failure() const { return m_failure; }

    // Another client of this service signed in by `login` and `password` (and, when asked, with
    // its access record), kept until this goes; null with the reason in `failure()` when a step
    // fails.
    [[nodiscard]] SalesApi* signInAs(const QString& login, const QString& password, bool withAccess = false)
    {
        if (!m_service.started()) {
            m_failure = QStringLiteral("the stand-in did not start: ") + m_service.failure();
            return nullptr;
        }
        auto client = std::make_unique<SalesApi>(m_service.origin());
        const auto signedIn = ::signInAs(*client, login, password);
        if (!signedIn.ok())
            m_failure = QStringLiteral("the sign-in of %1 failed: %2").arg(login, signedIn.message());
        else if (withAccess && !settle(client->call(QStringLiteral("/access"))).ok())
            m_failure = QStringLiteral("the access record of %1 did not load").arg(login);
        else
            m_failure.clear();
        if (!m_failure.isEmpty()) {
            client->close();
            return nullptr;
        }
        m_others.push_back(std::move(client));
        return m_others.back().get();
    }

    [[nodiscard]] StandInService& service() { return m_service; }
    [[nodiscard]] SalesApi& api() { return m_api; }

private:
    StandInService m_service;
    SalesApi m_api;
    std::vector<std::unique_ptr<SalesApi>> m_others;
    QString m_failure;
};
