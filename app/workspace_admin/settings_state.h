#pragma once

#include "api/json.h"
#include "kit/section_registry.h"
#include "workspace_admin/settings_model.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

// What the Settings page holds while the shell shows it: the selection, the search, the member
// and audit lists, the error line, the busy flag and the add-teammate form, with the load and
// action cycle. It lives as long as the page; answers arriving after it are dropped.
class SettingsPageState : public QObject
{
    Q_OBJECT

public:
    struct TeammateForm
    {
        QString name;
        QString email;
        QString username;
        QString password;
    };

    explicit SettingsPageState(const SectionContext& context, QObject* parent = nullptr);

    [[nodiscard]] const SectionContext& context() const { return m_context; }
    [[nodiscard]] bool owner() const;
    // The page's permission test over the section's rights.
    [[nodiscard]] PermissionTest permissions() const;
    [[nodiscard]] std::vector<SettingsCategory> categories() const;
    [[nodiscard]] QString query() const { return settingsQuery(m_search); }
    [[nodiscard]] bool showsOverview() const;
    [[nodiscard]] const QString& selected() const { return m_selected; }
    [[nodiscard]] const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    [[nodiscard]] const std::optional<std::vector<Json>>& members() const { return m_members; }
    [[nodiscard]] const std::optional<std::vector<Json>>& audit() const { return m_audit; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] TeammateForm& form() { return m_form; }

    // Selects a category, empties the search and clears the error; the owner's People and Data
    // pages then load their lists.
    void choose(const QString& key);
    // Reloads the list of the selected category; a failure becomes the error line.
    QCoro::Task<void> load();
    // One action at a time: runs the operation and then load; a failure skips the load.
    QCoro::Task<void> action(std::function<QCoro::Task<void>()> operation);

    QCoro::Task<void> addTeammate();
    QCoro::Task<void> exportWorkspace();

signals:
    // Selection, error or busy changed.
    void changed();
    void searchChanged(const QString& text);
    void membersChanged();
    void auditChanged();
    // The teammate was added: the form's fields empty.
    void formCleared();
    void notice(const QString& text);

private:
    void setError(std::optional<QString> error);
    void setBusy(bool busy);

    SectionContext m_context;
    QString m_selected = QString::fromLatin1(kOverviewKey);
    QString m_search;
    std::optional<std::vector<Json>> m_members;
    std::optional<std::vector<Json>> m_audit;
    std::optional<QString> m_error;
    bool m_busy = false;
    TeammateForm m_form;
};
