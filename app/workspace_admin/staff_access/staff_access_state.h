#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

class SalesApi;

// The permission groups in display order: the module key (empty for the last, which also takes
// every action without a module) and the title.
struct PermissionGroup
{
    QString key;
    QString title;
};
[[nodiscard]] const std::vector<PermissionGroup>& permissionGroups();
// The three customer-visibility keys, shown apart from the groups, in their order.
[[nodiscard]] const QStringList& privacyKeys();
// Rows shown highlighted: the privacy keys and the four catalogue reading rights.
[[nodiscard]] bool highlightedPermission(const QString& key);

// "Revision 4 · Active", the local time of `at` and "3 explicit rules saved" for one history entry.
struct HistoryCardText
{
    QString title;
    QString time;
    QString rules;
};
[[nodiscard]] HistoryCardText historyCardText(const Json& entry);
// `at` in local time as "2026-12-04 10:15:30.250" (three more digits for microseconds), or the raw
// text when it does not read as a date-time.
[[nodiscard]] QString historyTimeText(const QString& at);

// One teammate's access as the owner edits it: the service's action catalogue, the explicit
// grants and what is in force under them, the cascades of a tick and an untick with their undo,
// and the loads and writes of the access, the profile and the password. No widgets.
class StaffAccessDialogState : public QObject
{
    Q_OBJECT

public:
    using Grants = std::map<QString, bool>;

    StaffAccessDialogState(SalesApi& api, const Json& member, QObject* parent = nullptr);

    [[nodiscard]] const Json& member() const { return m_member; }
    [[nodiscard]] QString memberId() const;
    [[nodiscard]] const std::optional<Json>& access() const { return m_access; }
    [[nodiscard]] const Grants& grants() const { return m_grants; }
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool changed() const { return m_changed; }
    [[nodiscard]] bool conflict() const { return m_conflict; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& undoNotice() const { return m_undoNotice; }
    [[nodiscard]] bool canUndo() const { return m_undoNotice && m_undoSnapshot; }

    // The action catalogue in the service's order; empty before the load.
    [[nodiscard]] Json actions() const;
    [[nodiscard]] QString labelOf(const QString& key) const;
    [[nodiscard]] bool ownerOnly(const QString& key) const;
    // Granted before requirements count: the explicit entry, else the inherited grant, else the
    // staff default. Keys in `visited` end loops.
    [[nodiscard]] bool rawGrant(const Grants& grants, const QString& key, QSet<QString> visited = {}) const;
    // In force: raw grant and every requirement in force.
    [[nodiscard]] bool effective(const QString& key, QSet<QString> visited = {}) const;
    // A tick turns the action and its requirements on; an untick turns off whatever it leaves
    // broken. Either offers Undo when other actions changed with it.
    void setPermission(const QString& key, bool on);
    void undo();
    // "Requires: A · B", empty when the action requires nothing.
    [[nodiscard]] QString requiresText(const QString& key) const;

    // Unsaved access changes (the switch and the grants; not the profile or password fields).
    [[nodiscard]] bool dirty() const;

    // The filter as typed; rows are matched on it trimmed and lower-cased.
    [[nodiscard]] const QString& filter() const { return m_filter; }
    void setFilter(const QString& typed);
    [[nodiscard]] bool filterEmpty() const;
    // Label, a blank and key hold the filter (always, while it is empty).
    [[nodiscard]] bool passesFilter(const QString& key) const;
    // Keys listed under a group, in catalogue order, and those of them that pass the filter.
    [[nodiscard]] QStringList groupMembers(const QString& groupKey) const;
    [[nodiscard]] QStringList groupRows(const QString& groupKey) const;
    // The privacy keys the catalogue holds, when the box shows; empty when it does not.
    [[nodiscard]] QStringList privacyRows() const;
    // Owner-only actions in catalogue order, and those of them that pass the filter.
    [[nodiscard]] QStringList ownerOnlyActions() const;
    [[nodiscard]] QStringList ownerOnlyRows() const;

    // The body of the access save: the switch, every action that is not owner-only in catalogue
    // order with its value in force, and the loaded revision.
    [[nodiscard]] Json saveBody() const;

    // Field messages of the profile and password forms (none when the field passes).
    [[nodiscard]] const std::optional<QString>& passwordError() const { return m_passwordError; }
    [[nodiscard]] const std::optional<QString>& emailError() const { return m_emailError; }
    [[nodiscard]] const std::optional<QString>& usernameFieldError() const { return m_usernameError; }

    QCoro::Task<void> load();
    // True once the service took the access; the dialog then closes.
    QCoro::Task<bool> save();
    // The new password as typed, only when it meets the length rule; true once reset.
    QCoro::Task<bool> resetPassword(QString password);
    QCoro::Task<void> saveProfile(QString name, QString email, QString username);

signals:
    void updated();
    // A new access record was taken: the catalogue and the history may differ.
    void loaded();
    // A success to tell the owner (a floating notice).
    void notice(const QString& text);

private:
    [[nodiscard]] const Json* action(const QString& key) const;
    [[nodiscard]] QStringList requirementsOf(const Json& action) const;
    [[nodiscard]] std::optional<QString> inheritsOf(const Json& action) const;
    [[nodiscard]] bool broken(const QString& key) const;
    [[nodiscard]] std::map<QString, bool> inForce() const;
    void enable(const QString& key, QSet<QString>& visited, QStringList& enabled);
    void clearStaleInheritedFalse(const QString& key, QSet<QString>& visited);
    void beginBusy();
    void endBusy();

    QPointer<SalesApi> m_api;
    Json m_member;
    std::optional<Json> m_access;
    Json m_actions = Json::object();
    Grants m_grants;
    Grants m_loadedGrants;
    bool m_active = true;
    bool m_loadedActive = true;
    bool m_busy = false;
    bool m_changed = false;
    bool m_conflict = false;
    std::optional<QString> m_error;
    std::optional<QString> m_undoNotice;
    std::optional<Grants> m_undoSnapshot;
    QString m_filter;
    std::optional<QString> m_passwordError;
    std::optional<QString> m_emailError;
    std::optional<QString> m_usernameError;
};
