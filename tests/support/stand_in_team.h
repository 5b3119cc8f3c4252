#pragma once

#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QString>

#include <memory>

// The stand-in with its demo workspace, its owner signed in over plain HTTP, and teammates the
// owner adds with rights of their own (written into the workspace database, as no route sets them
// yet). `extraArgs` start the service with more options (a manual delivery clock). A test that
// includes this links SQLite.
class StandInTeam
{
public:
    static constexpr auto kOwnerPassword = "Harish-owner-2026";
    static constexpr auto kStaffPassword = "Farhan-staff-2026";

    explicit StandInTeam(const QStringList& extraArgs = {})
    {
        auto options =
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        options.extraArgs += extraArgs;
        m_service = std::make_unique<StandInService>(std::move(options));
        if (m_service->started()) m_owner = login(QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword));
    }

    [[nodiscard]] bool ready() const { return m_service->started() && !m_owner.isEmpty(); }
    [[nodiscard]] QString failure() const { return m_service->failure(); }
    [[nodiscard]] StandInService& service() { return *m_service; }
    [[nodiscard]] const QString& owner() const { return m_owner; }

    // One request at the API base; `body` null for none.
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        return sendRequest(m_service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), cookie);
    }
    HttpAnswer get(const QString& path, const QString& cookie) const { return send(path, "GET", nullptr, cookie); }
    HttpAnswer post(const QString& path, const Json& body, const QString& cookie) const
    {
        return send(path, "POST", body, cookie);
    }

    [[nodiscard]] QString login(const QString& identity, const QString& password) const
    {
        return signInAt(m_service->apiBase(), identity, password).sessionCookie();
    }

    // A teammate the owner adds, holding the staff defaults changed by `grants`, signed in; empty
    // when a step failed.
    [[nodiscard]] QString teammate(const QString& name, const QString& email, const Json& grants) const
    {
        const Json member{{"name", name.toStdString()}, {"email", email.toStdString()}, {"password", kStaffPassword}};
        if (post(QStringLiteral("/team"), member, m_owner).status != 200) return {};
        if (!changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                   {email, QString::fromStdString(grants.dump())}))
            return {};
        return login(email, QString::fromLatin1(kStaffPassword));
    }

private:
    std::unique_ptr<StandInService> m_service;
    QString m_owner;
};
