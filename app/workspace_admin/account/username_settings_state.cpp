/*
 * Loads the sign-in username and its managed flag, and saves a new name against the current
 * password. Reading and writing use the same path, the write as a POST. A failed load stays
 * silent, while a refused or failed save and a link that won't open put their text in the message
 * line.
 */
#include "workspace_admin/account/username_settings_state.h"

#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "workspace_admin/account/identity_rules.h"

#include <QUrl>

namespace {

const QString kPath = QStringLiteral("/profile/username");
constexpr auto kSaved = "Username saved. Email sign-in still works.";
constexpr auto kEnterPassword = "Enter your current password.";

}  // namespace

QString accountPageAddress()
{
    // QStringLiteral accepts only a string literal, so the build has to define this macro as a
    // quoted string.
    return QStringLiteral(NABRU_ACCOUNT_PAGE_ADDRESS);
}

UsernameSettingsState::UsernameSettingsState(SalesApi& api, QObject* parent) : QObject(parent), m_api(&api) {}

QCoro::Task<void> UsernameSettingsState::load()
{
    if (!m_api) co_return;
    const QPointer<UsernameSettingsState> self(this);
    const QPointer<SalesApi> api = m_api;
    Json answer;
    try {
        answer = co_await api->call(kPath);
    } catch (const std::exception&) {
        // Without an answer the section stays hidden, so there is no place to show a failure.
        co_return;
    }
    if (!self) co_return;
    // Stricter than the password section, which takes a missing flag as not managed; here the
    // answer is dropped.
    if (!answer.is_object() || !answer.contains("managed") || !answer["managed"].is_boolean()) co_return;
    UsernameAnswer loaded;
    loaded.managed = answer["managed"].get<bool>();
    // The name is optional: a missing or null one leaves the field empty but still opens the
    // section.
    if (answer.contains("username") && answer["username"].is_string())
        loaded.username = QString::fromStdString(answer["username"].get<std::string>());
    m_answer = loaded;
    m_username = loaded.username.value_or(QString());
    emit fieldsChanged();
    emit changed();
}

QCoro::Task<void> UsernameSettingsState::save()
{
    if (m_busy || !m_api) co_return;
    // One refusal at a time, the name before the password, and nothing is sent or marked busy
    // until both pass.
    if (const auto refused = usernameError(m_username)) {
        setMessage(refused);
        co_return;
    }
    if (m_password.isEmpty()) {
        setMessage(QString::fromLatin1(kEnterPassword));
        co_return;
    }
    const QPointer<UsernameSettingsState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_message.reset();
    emit changed();
    // The rule judged the trimmed name, so that is what goes out: " ann.lee " is sent as
    // "ann.lee". The password keeps its blanks.
    const Json body{{"username", m_username.trimmed().toStdString()}, {"password", m_password.toStdString()}};
    const QString method = QStringLiteral("POST");
    std::optional<QString> failure;
    try {
        co_await api->call(kPath, method, body);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    m_busy = false;
    if (failure) {
        m_message = failure;
    } else {
        // Only the password is emptied; the name stays in its field as typed.
        m_password.clear();
        m_message = QString::fromLatin1(kSaved);
        emit fieldsChanged();
    }
    emit changed();
}

void UsernameSettingsState::manage()
{
    try {
        openLink(QUrl(accountPageAddress()));
    } catch (const std::exception&) {
        setMessage(QStringLiteral("Open ") + accountPageAddress() + QStringLiteral(" to manage your username."));
    }
}

void UsernameSettingsState::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    emit changed();
}
