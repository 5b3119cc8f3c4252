#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

class SalesApi;

// What GET /profile/username answers: the current sign-in username (may be missing) and whether
// the sign-in is the maker's online account. Both account sections read it.
struct UsernameAnswer
{
    std::optional<QString> username;
    bool managed = false;
};

// The maker's online account page, where a managed sign-in changes its username: a build
// setting, like the online service's address.
[[nodiscard]] QString accountPageAddress();

// The username section without a widget: the two fields, the loaded answer, the message line and
// the busy flag, with the load, the save and the account page. Answers that arrive after it is
// gone are dropped.
class UsernameSettingsState : public QObject
{
    Q_OBJECT

public:
    explicit UsernameSettingsState(SalesApi& api, QObject* parent = nullptr);

    [[nodiscard]] const QString& username() const { return m_username; }
    void setUsername(const QString& text) { m_username = text; }
    [[nodiscard]] const QString& password() const { return m_password; }
    void setPassword(const QString& text) { m_password = text; }
    [[nodiscard]] const std::optional<UsernameAnswer>& answer() const { return m_answer; }
    [[nodiscard]] const std::optional<QString>& message() const { return m_message; }
    [[nodiscard]] bool busy() const { return m_busy; }

    // Holds a usable answer and fills the username field from it; anything else leaves the
    // section empty.
    QCoro::Task<void> load();
    // Checks the name and the password, then sends the trimmed name; the outcome is the message.
    QCoro::Task<void> save();
    // Opens the account page in the default browser; a refusal spells its address out.
    void manage();

signals:
    void changed();
    // The fields' texts were set by the state (loaded name, emptied password).
    void fieldsChanged();

private:
    void setMessage(std::optional<QString> message);

    QPointer<SalesApi> m_api;
    QString m_username;
    QString m_password;
    std::optional<UsernameAnswer> m_answer;
    std::optional<QString> m_message;
    bool m_busy = false;
};
