#pragma once

#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/stand_in.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// This computer's stand-in and the shared one, both run by the same owner e-mail, each on a data
// root of its own that outlives a restart, with a client of each signed in as that owner. The
// online client's base address becomes the online service's address.
class StandInPair
{
public:
    enum class Side { local, shared };
    static constexpr auto kOwnerEmail = "harish@kesarbagh.example";
    static constexpr auto kOwnerPassword = "owner-pass-2026";

    // `localArgs` seed the local workspace (the demo one by default); the shared one starts empty.
    explicit StandInPair(QStringList localArgs = {}) : m_localArgs(std::move(localArgs)) {}
    ~StandInPair()
    {
        m_localApi.reset();
        m_onlineApi.reset();
        m_local.reset();
        m_shared.reset();
    }
    StandInPair(const StandInPair&) = delete;
    StandInPair& operator=(const StandInPair&) = delete;

    // Starts both services and signs both clients in; false with the reason in `failure()`.
    [[nodiscard]] bool start() { return restart(Side::local) && restart(Side::shared); }

    // Kills one service at once (SIGKILL): nothing is flushed or closed on its way out.
    void kill(Side side)
    {
        StandInService* service = side == Side::local ? m_local.get() : m_shared.get();
        if (!service) return;
        service->process().kill();
        service->process().waitForFinished(30000);
    }

    // (Re)starts one service on its data root and signs its client in again at the new address.
    [[nodiscard]] bool restart(Side side)
    {
        const bool local = side == Side::local;
        auto& service = local ? m_local : m_shared;
        auto& api = local ? m_localApi : m_onlineApi;
        if (service) service->stop();
        service.reset();
        StandInService::Options options;
        options.dataRoot = (local ? m_localRoot : m_sharedRoot).path();
        options.demoAtStart = local && !m_localStarted;
        if (local) options.extraArgs = QStringList{QStringLiteral("--owner-password"), QString::fromLatin1(kOwnerPassword)} + m_localArgs;
        else options.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--owner"), QString::fromLatin1(kOwnerEmail)};
        service = std::make_unique<StandInService>(options);
        if (!service->started()) {
            m_failure = service->failure();
            return false;
        }
        m_localStarted = m_localStarted || local;
        const QString address = local ? service->origin() : service->origin() + QStringLiteral("/nabru");
        if (!local) SalesApi::setOnlineServiceAddress(address);
        if (!api) api = std::make_unique<SalesApi>(address);
        api->setAddress(address);
        api->clearSession();
        // This computer's owner signs in to the seeded workspace; the online one claims its own.
        const Json body = local ? Json{{"name", ""}, {"email", kOwnerEmail}, {"password", kOwnerPassword}, {"workspace", ""}}
                                : Json{{"email", kOwnerEmail}, {"password", kOwnerPassword}};
        const QString path = local ? QStringLiteral("/auth/login") : QStringLiteral("/auth/corvelo");
        const auto signedIn = settle(api->call(path, QStringLiteral("POST"), body));
        if (!signedIn.ok()) {
            m_failure = QStringLiteral("the owner could not sign in: ") + signedIn.message();
            return false;
        }
        m_failure.clear();
        return true;
    }

    [[nodiscard]] SalesApi& local() { return *m_localApi; }
    [[nodiscard]] SalesApi& online() { return *m_onlineApi; }
    [[nodiscard]] StandInService& localService() { return *m_local; }
    [[nodiscard]] StandInService& sharedService() { return *m_shared; }
    [[nodiscard]] const QString& failure() const { return m_failure; }

private:
    QStringList m_localArgs;
    QTemporaryDir m_localRoot;
    QTemporaryDir m_sharedRoot;
    std::unique_ptr<StandInService> m_local;
    std::unique_ptr<StandInService> m_shared;
    std::unique_ptr<SalesApi> m_localApi;
    std::unique_ptr<SalesApi> m_onlineApi;
    bool m_localStarted = false;
    QString m_failure;
};
