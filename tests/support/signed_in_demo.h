#pragma once

#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/stand_in.h"

#include <QString>

// The stand-in service with its demo workspace, and a client of it signed in as the demo owner
// once `signIn()` succeeded.
class SignedInDemo
{
public:
    SignedInDemo() : m_api(m_service.origin()) {}
    ~SignedInDemo()
    {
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
        else if (!settle(m_api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object())).ok())
            m_failure = QStringLiteral("the demo sign-in failed");
        else if (withAccess && !settle(m_api.call(QStringLiteral("/access"))).ok())
            m_failure = QStringLiteral("the access record did not load");
        else
            m_failure.clear();
        return m_failure.isEmpty();
    }
    [[nodiscard]] const QString& failure() const { return m_failure; }

    [[nodiscard]] StandInService& service() { return m_service; }
    [[nodiscard]] SalesApi& api() { return m_api; }

private:
    StandInService m_service;
    SalesApi m_api;
    QString m_failure;
};
