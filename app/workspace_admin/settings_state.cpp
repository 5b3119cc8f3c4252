/*
 * Holds the page's data and runs its requests: setters and coroutines change the members and
 * announce it by signals, after which widgets read the state again. choose starts load for the
 * owner's lists; addTeammate and exportWorkspace wrap their own request in a function and give it
 * to action, which guards the busy flag, collects the error and reloads. Coroutines that touch
 * members after a wait hold a QPointer to this object and stop when it is gone.
 */
#include "workspace_admin/settings_state.h"

#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "workspace_admin/settings_export.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Both must equal keys in settingsCategories, because choose and load match the selection against
// them.
constexpr auto kPeople = "people";
constexpr auto kData = "data";

}  // namespace

SettingsPageState::SettingsPageState(const SectionContext& context, QObject* parent)
    : QObject(parent), m_context(context)
{
}

bool SettingsPageState::owner() const
{
    return m_context.owner();
}

PermissionTest SettingsPageState::permissions() const
{
    // The context is captured by copy, so the returned test does not depend on this object's life.
    return [context = m_context](Right right, bool fallback) {
        return context.can(right, fallback ? Unloaded::granted : Unloaded::refused);
    };
}

std::vector<SettingsCategory> SettingsPageState::categories() const
{
    return visibleCategories(owner(), permissions());
}

bool SettingsPageState::showsOverview() const
{
    return overviewShown(m_selected, query(), categories());
}

void SettingsPageState::setSearch(const QString& text)
{
    if (text == m_search) return;
    m_search = text;
    emit searchChanged(m_search);
    emit changed();
}

void SettingsPageState::choose(const QString& key)
{
    m_selected = key;
    // Reset directly, not through setError, so no signal goes out before the selection and the
    // search are set too.
    m_error.reset();
    setSearch(QString());
    emit changed();
    if (owner() && (key == QLatin1String(kPeople) || key == QLatin1String(kData))) load();
}

QCoro::Task<void> SettingsPageState::load()
{
    const QPointer<SettingsPageState> self(this);
    setError(std::nullopt);
    // The answer fills the list of the category it was asked for, whatever is selected by then.
    const bool people = m_selected == QLatin1String(kPeople);
    if (!people && m_selected != QLatin1String(kData)) co_return;
    const QString path = people ? QStringLiteral("/team") : QStringLiteral("/audit");
    try {
        const Json answer = co_await m_context.api().call(path);
        if (!self) co_return;
        // A wrong shape throws before anything is assigned, so the previous list stays.
        std::vector<Json> list = listAnswer(answer);
        if (people) {
            m_members = std::move(list);
            emit membersChanged();
        } else {
            m_audit = std::move(list);
            emit auditChanged();
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        setError(failureText(error));
    }
}

QCoro::Task<void> SettingsPageState::action(std::function<QCoro::Task<void>()> operation)
{
    const QPointer<SettingsPageState> self(this);
    // A second action while one runs is dropped, not queued.
    if (m_busy) co_return;
    setBusy(true);
    setError(std::nullopt);
    bool done = false;
    try {
        co_await operation();
        done = true;
    } catch (const std::exception& error) {
        if (!self) co_return;
        setError(failureText(error));
    }
    if (!self) co_return;
    // load begins by clearing the error, so it runs only after success; otherwise the failure
    // would vanish at once. The busy flag stays on until the list is back.
    if (done) co_await load();
    if (!self) co_return;
    setBusy(false);
}

QCoro::Task<void> SettingsPageState::addTeammate()
{
    const auto post = [this]() -> QCoro::Task<void> {
        const QPointer<SettingsPageState> self(this);
        const Json body = teammateBody(m_form.name, m_form.email, m_form.username, m_form.password);
        co_await m_context.api().call(QStringLiteral("/team"), QStringLiteral("POST"), body);
        if (!self) co_return;
        // Emptied only after success, so a refused teammate can be corrected and sent again.
        m_form = {};
        emit formCleared();
        emit notice(QStringLiteral("Sales teammate added."));
    };
    // Not awaited here: g++ 12 destroys temporaries of a co_await expression twice.
    return action(post);
}

QCoro::Task<void> SettingsPageState::exportWorkspace()
{
    const auto write = [this]() -> QCoro::Task<void> {
        const QPointer<SettingsPageState> self(this);
        const Json user = m_context.user();
        // A missing id becomes a JSON null. contains is asked first because [] on a const object
        // needs the key to exist.
        const Json id = user.is_object() && user.contains("workspace_id") ? user["workspace_id"] : Json();
        const QString path = co_await writeWorkspaceExport(m_context.api(), id);
        if (!self) co_return;
        emit notice(QStringLiteral("Workspace exported to ") + path);
        // A refused file manager still leaves the file and the notice; the error line says so.
        showFolder(QFileInfo(path).absolutePath());
    };
    return action(write);
}

void SettingsPageState::setError(std::optional<QString> error)
{
    if (error == m_error) return;
    m_error = std::move(error);
    emit changed();
}

void SettingsPageState::setBusy(bool busy)
{
    if (busy == m_busy) return;
    m_busy = busy;
    emit changed();
}
