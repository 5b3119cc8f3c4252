// Session state of SalesApi: the online-save indicator, the permission test,
// the customisation runtime cache and handing over, clearing and closing.
#include "api/sales_api.h"

#include "api/api_exception.h"
#include "api/filter_store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

constexpr auto kSignInFirst = "Sign in to the online workspace first.";
constexpr auto kUnreadable = "The sales service returned an unreadable response.";

// Requests that read, sign in or only preview: never online saves.
constexpr std::array kReadingPaths = {
    "/logout", "/catalogue/browse", "/customer-directory/browse", "/quarn/packs/peek", "/order-forms/articles",
    "/catalogue/barcodes/auto-generate", "/workspace-transfer/preview", "/workspace-transfer/page",
};
constexpr std::array kReadingSuffixes = {"/preview", "/quantity-preview", "/sender-preview"};

// A key the permission map does not list answers as its base key.
constexpr std::array<std::pair<const char*, const char*>, 7> kDerivedKeys = {{
    {"catalogue.share_manual", "catalogue.approve"},
    {"catalogue.share_export", "catalogue.approve"},
    {"catalogue.notes.view", "catalogue.view"},
    {"crm.contact_person", "crm.view"},
    {"crm.view_company_customers", "crm.view"},
    {"ai.call_review.link", "ai.call_review"},
    {"ai.call_review.upload", "ai.call_review"},
}};

bool exactlyTrue(const Json& map, const std::string& key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

void SalesApi::status(OnlineSaveState state)
{
    m_onlineState = state;
    if (!m_closed) emit onlineStatus(state);
}

void SalesApi::setAutomaticSaving(bool on)
{
    m_automaticSaving = on;
    status(on ? OnlineSaveState::online : OnlineSaveState::manual);
}

void SalesApi::notifyWorkspaceChanged()
{
    if (!m_closed) emit workspaceChanges();
}

bool SalesApi::savingRequest(const QString& path, const QString& method)
{
    static const QRegularExpression callReviewCatalogue(QStringLiteral("^/call-reviews/[^/]+/catalogue$"));
    if (method == QLatin1String("GET") || method == QLatin1String("HEAD")) return false;
    if (path.startsWith(QLatin1String("/auth/")) || path.startsWith(QLatin1String("/user-preferences/"))) return false;
    for (const char* reading : kReadingPaths)
        if (path == QLatin1String(reading)) return false;
    if (callReviewCatalogue.match(path).hasMatch()) return false;
    for (const char* suffix : kReadingSuffixes)
        if (path.endsWith(QLatin1String(suffix))) return false;
    return true;
}

bool SalesApi::can(const QString& key, bool fallback) const
{
    if (!m_access) return fallback;
    const auto permissions = m_access->find("permissions");
    if (permissions == m_access->end() || !permissions->is_object()) return false;
    const std::string name = us(key);
    if (permissions->contains(name)) return exactlyTrue(*permissions, name);
    for (const auto& [derived, base] : kDerivedKeys)
        if (name == derived) return exactlyTrue(*permissions, base);
    return false;
}

bool SalesApi::isOwner() const
{
    return m_access && stringAt(*m_access, "role") == "owner";
}

QCoro::Task<Json> SalesApi::loadQuarnRuntime()
{
    // QCoro moves from an lvalue handed to co_return: return a copy.
    if (m_quarnRuntime) co_return Json(*m_quarnRuntime);
    const QPointer<SalesApi> self(this);
    Json document = co_await call(QStringLiteral("/quarn/runtime"));
    if (!document.is_object()) throw ApiException(QString::fromLatin1(kUnreadable));
    if (self) m_quarnRuntime = document;
    co_return document;
}

void SalesApi::adoptOnlineSession(SalesApi& other)
{
    if (other.m_address != onlineServiceAddress() || !other.m_sessionCookie)
        throw ApiException(QString::fromLatin1(kSignInFirst));
    m_filters->clearMemory();
    m_quarnRuntime.reset();
    m_address = other.m_address;
    m_sessionCookie = other.m_sessionCookie;
    m_access = other.m_access;
    setAutomaticSaving(other.m_automaticSaving);
}

void SalesApi::clearSession()
{
    clearPhotos();
    m_filters->clearMemory();
    m_quarnRuntime.reset();
    m_storageNotice.reset();
    m_sessionCookie.reset();
    m_access.reset();
    m_verifiedSharedAddress.reset();
    m_earlyDemoSignIn.reset();
    m_earlySnapshot.reset();
}

void SalesApi::close()
{
    if (m_closed) return;
    m_closed = true;
    {
        // A worker's client still asking for this one's start ends its requests too.
        const std::lock_guard held(m_worker->lock);
        m_worker->closed = true;
        if (SalesApi* client = m_worker->client)
            QMetaObject::invokeMethod(client, [client] { client->close(); }, Qt::QueuedConnection);
    }
    m_filters->dispose();
    // Sleeping coroutines (retry waits, the photo gate) wake on its destruction.
    m_lifetime.reset();
    if (m_http) {
        // Aborted replies finish at once, so their coroutines resume with a failure.
        for (QNetworkReply* reply : m_http->findChildren<QNetworkReply*>())
            if (!reply->isFinished()) reply->abort();
    }
}
