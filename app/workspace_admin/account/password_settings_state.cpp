/*
 * Holds the password form's data, learns from the service whether the sign-in is managed, and
 * posts the change. save() does nothing until a load has succeeded, because it needs the managed
 * flag. Both are coroutines that write their outcome into members and then emit changed; they
 * share one error line but have separate running flags.
 */
#include "workspace_admin/account/password_settings_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "workspace_admin/account/identity_rules.h"

namespace {

const QString kUsernamePath = QStringLiteral("/profile/username");
const QString kPasswordPath = QStringLiteral("/profile/password");
constexpr auto kEnterCurrent = "Enter your current password.";
constexpr auto kNoMatch = "Passwords do not match.";
constexpr auto kAccountLine = "Updates the Corvelo password used for your online business on Android, Windows and the "
                              "website.";
constexpr auto kWorkspaceLine = "Updates this workspace sign-in. A separate Corvelo account password stays unchanged.";

}  // namespace

std::optional<QString> currentPasswordError(const QString& current)
{
    // As typed: a password of blanks is still a password.
    if (current.isEmpty()) return QString::fromLatin1(kEnterCurrent);
    return std::nullopt;
}

// Two empty texts match here; it is the length rule on the new password that refuses them.
std::optional<QString> confirmPasswordError(const QString& next, const QString& confirm)
{
    if (confirm != next) return QString::fromLatin1(kNoMatch);
    return std::nullopt;
}

PasswordFieldErrors passwordFieldErrors(const QString& current, const QString& next, const QString& confirm)
{
    return {currentPasswordError(current), newPasswordError(next), confirmPasswordError(next, confirm)};
}

PasswordSettingsState::PasswordSettingsState(SalesApi& api, QObject* parent) : QObject(parent), m_api(&api) {}

bool PasswordSettingsState::offersScope() const
{
    // An unknown flag counts as not managed, so no choice is offered before the load has answered.
    return m_managed.value_or(false) && m_api && !m_api->online();
}

void PasswordSettingsState::setScope(const QString& scope)
{
    // Leaving early on an equal scope also ends the round trip with the dropdown, which is set
    // again on every changed signal.
    if (!offersScope() || m_busy || scope == m_scope) return;
    if (scope != QLatin1String(kAccountScope) && scope != QLatin1String(kWorkspaceScope)) return;
    m_scope = scope;
    emit changed();
}

QString PasswordSettingsState::scopeLine() const
{
    return QString::fromUtf8(m_scope == QLatin1String(kAccountScope) ? kAccountLine : kWorkspaceLine);
}

QCoro::Task<void> PasswordSettingsState::load()
{
    if (m_loading || !m_api) co_return;
    // This object and the service object may be destroyed while the call is awaited. The guards
    // live in the coroutine, not in the object, so they can still be read afterwards.
    const QPointer<PasswordSettingsState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_loading = true;
    // A retry shows the progress mark again instead of the old failure.
    m_error.reset();
    emit changed();
    Json answer;
    // Kept in a local because no member may be touched until self has been checked.
    std::optional<QString> failure;
    try {
        answer = co_await api->call(kUsernamePath);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    m_loading = false;
    if (failure) {
        m_error = failure;
    } else {
        // An answer without a boolean flag counts as not managed: {"managed": "yes"} gives false,
        // and the form opens with the workspace scope.
        const bool managed = answer.is_object() && answer.contains("managed") && answer["managed"].is_boolean() &&
                             answer["managed"].get<bool>();
        m_managed = managed;
        m_scope = QString::fromLatin1(managed ? kAccountScope : kWorkspaceScope);
    }
    emit changed();
}

QCoro::Task<void> PasswordSettingsState::save()
{
    if (m_busy || !m_api || !m_managed) co_return;
    if (!passwordFieldErrors(m_current, m_next, m_confirm).passed()) co_return;
    const QPointer<PasswordSettingsState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_error.reset();
    // The done text of an earlier change lasts until the next one is sent.
    m_done = false;
    emit changed();
    // The passwords go out as typed, blanks included. The body is built before the wait, so later
    // edits cannot alter it.
    const Json body{{"currentPassword", m_current.toStdString()},
                    {"newPassword", m_next.toStdString()},
                    {"scope", m_scope.toStdString()}};
    const QString method = QStringLiteral("POST");
    std::optional<QString> failure;
    try {
        co_await api->call(kPasswordPath, method, body);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    m_busy = false;
    if (failure) {
        m_error = failure;
    } else {
        // Emptied before the signal, so listeners find empty fields. A failed change skips this
        // and keeps the typed texts for another try.
        m_current.clear();
        m_next.clear();
        m_confirm.clear();
        m_done = true;
        emit fieldsCleared();
    }
    emit changed();
}
