#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

class SalesApi;

// The rules of the password form's three fields, applied when the change is asked for; none
// where a field passes.
struct PasswordFieldErrors
{
    std::optional<QString> current;
    std::optional<QString> next;
    std::optional<QString> confirm;

    [[nodiscard]] bool passed() const { return !current && !next && !confirm; }
};
[[nodiscard]] std::optional<QString> currentPasswordError(const QString& current);
[[nodiscard]] std::optional<QString> confirmPasswordError(const QString& next, const QString& confirm);
[[nodiscard]] PasswordFieldErrors passwordFieldErrors(const QString& current, const QString& next,
                                                      const QString& confirm);

// The password section without a widget: the three fields, whether the sign-in is managed (none
// until loaded), the scope sent with the change, the busy and done flags and the error line,
// with the load and the change. Answers that arrive after it is gone are dropped.
class PasswordSettingsState : public QObject
{
    Q_OBJECT

public:
    // Which password a change replaces, as the service names it.
    static constexpr auto kAccountScope = "account";
    static constexpr auto kWorkspaceScope = "workspace";

    explicit PasswordSettingsState(SalesApi& api, QObject* parent = nullptr);

    [[nodiscard]] const QString& current() const { return m_current; }
    [[nodiscard]] const QString& next() const { return m_next; }
    [[nodiscard]] const QString& confirm() const { return m_confirm; }
    void setCurrent(const QString& text) { m_current = text; }
    void setNext(const QString& text) { m_next = text; }
    void setConfirm(const QString& text) { m_confirm = text; }

    [[nodiscard]] const std::optional<bool>& managed() const { return m_managed; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] const QString& scope() const { return m_scope; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    // The choice of password shows only for a managed sign-in on a service other than the
    // online one: there the two passwords differ.
    [[nodiscard]] bool offersScope() const;
    void setScope(const QString& scope);
    // The line under the choice, by scope.
    [[nodiscard]] QString scopeLine() const;

    // Reads whether the sign-in is managed; the scope follows it. A failure is the error line.
    QCoro::Task<void> load();
    // Checks the fields, then asks for the change; nothing is sent while one runs or a rule fails.
    QCoro::Task<void> save();

signals:
    void changed();
    // The fields were emptied after a change.
    void fieldsCleared();

private:
    QPointer<SalesApi> m_api;
    QString m_current;
    QString m_next;
    QString m_confirm;
    std::optional<bool> m_managed;
    bool m_busy = false;
    bool m_loading = false;
    bool m_done = false;
    QString m_scope = QString::fromLatin1(kWorkspaceScope);
    std::optional<QString> m_error;
};
