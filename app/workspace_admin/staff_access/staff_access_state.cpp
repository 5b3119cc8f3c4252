#include "workspace_admin/staff_access/staff_access_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "workspace_admin/account/identity_rules.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

constexpr auto kEmailMessage = "Enter a valid email address for the teammate.";

bool flagged(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

QString teamPath(const QString& id, const char* leaf)
{
    return QStringLiteral("/team/") + pathSegment(id) + QLatin1Char('/') + QLatin1String(leaf);
}

}  // namespace

const std::vector<PermissionGroup>& permissionGroups()
{
    static const std::vector<PermissionGroup> groups{
        {QStringLiteral("crm"), QStringLiteral("Customers, CRM & Nabru Phone")},
        {QStringLiteral("catalogue"), QStringLiteral("Catalogue, Multi-Photo, Bulk & Archive")},
        {QStringLiteral("orders"), QStringLiteral("Sale Order Book, Sale Book & Approvals")},
        {QStringLiteral("quotations"), QStringLiteral("Quotations")},
        {QStringLiteral("ai"), QStringLiteral("AI Assistant, Call Review & Sales Agent")},
        {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp Cloud API")},
        {QStringLiteral("tally"), QStringLiteral("Tally Bridge & Photos")},
        {QStringLiteral("analytics"), QStringLiteral("Sales Insights")},
        {QString(), QStringLiteral("Nabru Quarn & Extensions")},
    };
    return groups;
}

const QStringList& privacyKeys()
{
    static const QStringList keys{QStringLiteral("crm.contact_person"), QStringLiteral("crm.view_company_customers"),
                                  QStringLiteral("crm.view_other_staff_customers")};
    return keys;
}

bool highlightedPermission(const QString& key)
{
    static const QStringList catalogue{QStringLiteral("catalogue.view"), QStringLiteral("catalogue.rates"),
                                       QStringLiteral("catalogue.stock"), QStringLiteral("catalogue.photos")};
    return privacyKeys().contains(key) || catalogue.contains(key);
}

QString historyTimeText(const QString& at)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}:\\d{2})(?:[.,](\\d{1,9}))?(Z|[+-]\\d{2}(?::?\\d{2})?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(at.trimmed());
    if (!match.hasMatch()) return at;
    const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
    const QTime time = QTime::fromString(match.captured(2), Qt::ISODate);
    if (!date.isValid() || !time.isValid()) return at;
    const QString fraction = (match.captured(3) + QStringLiteral("000000")).left(6);
    const int micros = fraction.toInt();
    const QString zone = match.captured(4);
    QDateTime moment;
    if (zone.isEmpty()) {
        moment = QDateTime(date, time.addMSecs(micros / 1000), QTimeZone::systemTimeZone());
    } else if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0) {
        moment = QDateTime(date, time.addMSecs(micros / 1000), QTimeZone::utc());
    } else {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        moment = QDateTime(date, time.addMSecs(micros / 1000), QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    if (!moment.isValid()) return at;
    QString text = moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (micros % 1000 != 0) text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

HistoryCardText historyCardText(const Json& entry)
{
    const Json after = entry.is_object() ? entry.value("after", Json()) : Json();
    const Json revision = after.is_object() ? after.value("revision", Json()) : Json();
    const bool active = after.is_object() && flagged(after, "active");
    HistoryCardText text;
    text.title = QStringLiteral("Revision ") + qs(jsonText(revision)) + QStringLiteral(" · ")
                 + (active ? QStringLiteral("Active") : QStringLiteral("Suspended"));
    text.time = historyTimeText(qs(jsonText(entry.is_object() ? entry.value("at", Json()) : Json())));
    const Json permissions = after.is_object() ? after.value("permissions", Json()) : Json();
    const qint64 rules = permissions.is_object() ? qint64(permissions.size()) : 0;
    text.rules = counted(rules, QStringLiteral("explicit rule")) + QStringLiteral(" saved");
    return text;
}

StaffAccessDialogState::StaffAccessDialogState(SalesApi& api, const Json& member, QObject* parent)
    : QObject(parent), m_api(&api), m_member(member)
{
}

QString StaffAccessDialogState::memberId() const
{
    return qs(jsonText(m_member.is_object() ? m_member.value("id", Json()) : Json()));
}

void StaffAccessDialogState::setActive(bool active)
{
    if (m_busy || active == m_active) return;
    m_active = active;
    emit updated();
}

Json StaffAccessDialogState::actions() const
{
    return m_actions;
}

const Json* StaffAccessDialogState::action(const QString& key) const
{
    const auto it = m_actions.find(us(key));
    if (it == m_actions.end() || !it->is_object()) return nullptr;
    return &*it;
}

QString StaffAccessDialogState::labelOf(const QString& key) const
{
    const Json* found = action(key);
    const std::string label = found ? stringAt(*found, "label") : std::string();
    return label.empty() ? key : qs(label);
}

bool StaffAccessDialogState::ownerOnly(const QString& key) const
{
    const Json* found = action(key);
    return found && flagged(*found, "ownerOnly");
}

QStringList StaffAccessDialogState::requirementsOf(const Json& action) const
{
    QStringList keys;
    const auto it = action.find("requires");
    if (it == action.end() || !it->is_array()) return keys;
    for (const Json& key : *it) keys << qs(jsonText(key));
    return keys;
}

std::optional<QString> StaffAccessDialogState::inheritsOf(const Json& action) const
{
    const auto it = action.find("inherits");
    if (it == action.end() || !it->is_string()) return std::nullopt;
    return qs(it->get<std::string>());
}

bool StaffAccessDialogState::rawGrant(const Grants& grants, const QString& key, QSet<QString> visited) const
{
    if (visited.contains(key)) return false;
    const Json* found = action(key);
    if (!found || flagged(*found, "ownerOnly")) return false;
    if (const auto entry = grants.find(key); entry != grants.end()) return entry->second;
    if (const auto source = inheritsOf(*found)) {
        visited.insert(key);
        return rawGrant(grants, *source, visited);
    }
    return flagged(*found, "staff");
}

bool StaffAccessDialogState::effective(const QString& key, QSet<QString> visited) const
{
    if (visited.contains(key)) return false;
    const Json* found = action(key);
    if (!found || flagged(*found, "ownerOnly")) return false;
    if (!rawGrant(m_grants, key, visited)) return false;
    visited.insert(key);
    for (const QString& required : requirementsOf(*found))
        if (!effective(required, visited)) return false;
    return true;
}

bool StaffAccessDialogState::broken(const QString& key) const
{
    const Json* found = action(key);
    if (!found) return false;
    for (const QString& required : requirementsOf(*found))
        if (!effective(required)) return true;
    // An explicit entry stands on its own: what the action inherits is only its default.
    if (m_grants.count(key)) return false;
    const auto source = inheritsOf(*found);
    return source && !effective(*source);
}

std::map<QString, bool> StaffAccessDialogState::inForce() const
{
    std::map<QString, bool> values;
    for (const auto& [key, record] : m_actions.items()) {
        const QString name = qs(key);
        if (!ownerOnly(name)) values[name] = effective(name);
    }
    return values;
}

void StaffAccessDialogState::enable(const QString& key, QSet<QString>& visited, QStringList& enabled)
{
    if (visited.contains(key)) return;
    const Json* found = action(key);
    if (!found || flagged(*found, "ownerOnly")) return;
    visited.insert(key);
    m_grants[key] = true;
    enabled << key;
    for (const QString& required : requirementsOf(*found)) enable(required, visited, enabled);
}

void StaffAccessDialogState::clearStaleInheritedFalse(const QString& key, QSet<QString>& visited)
{
    for (const auto& [name, record] : m_actions.items()) {
        const QString other = qs(name);
        if (visited.contains(other) || !record.is_object() || inheritsOf(record) != key) continue;
        const auto entry = m_grants.find(other);
        if (entry == m_grants.end() || entry->second) continue;
        m_grants.erase(entry);
        visited.insert(other);
        clearStaleInheritedFalse(other, visited);
    }
}

void StaffAccessDialogState::setPermission(const QString& key, bool on)
{
    if (m_busy) return;
    const Grants before = m_grants;
    const auto shownBefore = inForce();
    if (on) {
        QSet<QString> visited;
        QStringList enabled;
        enable(key, visited, enabled);
        for (const QString& each : std::as_const(enabled)) {
            QSet<QString> seen;
            clearStaleInheritedFalse(each, seen);
        }
    } else {
        // Only what this untick breaks goes off: an action already broken before keeps its entry.
        QSet<QString> brokenBefore;
        for (const auto& [name, record] : m_actions.items())
            if (!ownerOnly(qs(name)) && broken(qs(name))) brokenBefore.insert(qs(name));
        m_grants[key] = false;
        const std::size_t passes = m_actions.size();
        for (std::size_t pass = 0; pass < passes; ++pass) {
            for (const auto& [name, record] : m_actions.items()) {
                const QString each = qs(name);
                if (ownerOnly(each) || brokenBefore.contains(each) || !broken(each)) continue;
                if (rawGrant(m_grants, each)) m_grants[each] = false;
            }
        }
    }
    // Every other tick that changed with this one is told, so nothing moves unseen.
    int others = 0;
    for (const auto& [name, now] : inForce())
        if (name != key && shownBefore.at(name) != now) ++others;
    if (others == 0) {
        m_undoNotice.reset();
        m_undoSnapshot.reset();
    } else {
        m_undoSnapshot = before;
        const QString buttons = countWord(others, on ? QStringLiteral("linked button") : QStringLiteral("dependent button"));
        const QString quoted = QLatin1Char('"') + labelOf(key) + QLatin1Char('"');
        m_undoNotice = on ? QStringLiteral("Enabled %1 %2 with %3.").arg(others).arg(buttons, quoted)
                          : QStringLiteral("Disabled %1 %2 requiring %3.").arg(others).arg(buttons, quoted);
    }
    emit updated();
}

void StaffAccessDialogState::undo()
{
    if (m_busy || !m_undoSnapshot) return;
    m_grants = *m_undoSnapshot;
    m_undoSnapshot.reset();
    m_undoNotice.reset();
    emit updated();
}

QString StaffAccessDialogState::requiresText(const QString& key) const
{
    const Json* found = action(key);
    if (!found) return {};
    QStringList labels;
    for (const QString& required : requirementsOf(*found)) labels << labelOf(required);
    if (labels.isEmpty()) return {};
    return QStringLiteral("Requires: ") + labels.join(QStringLiteral(" · "));
}

bool StaffAccessDialogState::dirty() const
{
    if (!m_access) return false;
    return m_active != m_loadedActive || m_grants != m_loadedGrants;
}

void StaffAccessDialogState::setFilter(const QString& typed)
{
    if (typed == m_filter) return;
    m_filter = typed;
    emit updated();
}

bool StaffAccessDialogState::filterEmpty() const
{
    return m_filter.trimmed().isEmpty();
}

bool StaffAccessDialogState::passesFilter(const QString& key) const
{
    const QString wanted = m_filter.trimmed().toLower();
    if (wanted.isEmpty()) return true;
    const Json* found = action(key);
    const QString label = found ? qs(stringAt(*found, "label")) : QString();
    return (label + QLatin1Char(' ') + key).toLower().contains(wanted);
}

QStringList StaffAccessDialogState::groupMembers(const QString& groupKey) const
{
    QStringList keys;
    for (const auto& [name, record] : m_actions.items()) {
        const QString key = qs(name);
        if (!record.is_object() || flagged(record, "ownerOnly") || privacyKeys().contains(key)) continue;
        // A module that is missing or null puts the action in the last group.
        const auto module = record.find("module");
        const QString group = module == record.end() || module->is_null() ? QString() : qs(jsonText(*module));
        if (group == groupKey) keys << key;
    }
    return keys;
}

QStringList StaffAccessDialogState::groupRows(const QString& groupKey) const
{
    QStringList keys = groupMembers(groupKey);
    keys.removeIf([this](const QString& key) { return !passesFilter(key); });
    return keys;
}

QStringList StaffAccessDialogState::privacyRows() const
{
    const QString wanted = m_filter.trimmed().toLower();
    QStringList held;
    bool shown = wanted.isEmpty();
    for (const QString& key : privacyKeys()) {
        if (!action(key)) continue;
        held << key;
        if (labelOf(key).toLower().contains(wanted)) shown = true;
    }
    return shown ? held : QStringList();
}

QStringList StaffAccessDialogState::ownerOnlyActions() const
{
    QStringList keys;
    for (const auto& [name, record] : m_actions.items())
        if (record.is_object() && flagged(record, "ownerOnly")) keys << qs(name);
    return keys;
}

QStringList StaffAccessDialogState::ownerOnlyRows() const
{
    QStringList keys = ownerOnlyActions();
    keys.removeIf([this](const QString& key) { return !passesFilter(key); });
    return keys;
}

Json StaffAccessDialogState::saveBody() const
{
    Json permissions = Json::object();
    for (const auto& [name, record] : m_actions.items())
        if (!ownerOnly(qs(name))) permissions[name] = effective(qs(name));
    Json body = Json::object();
    body["active"] = m_active;
    body["permissions"] = permissions;
    body["revision"] = m_access ? m_access->value("revision", Json()) : Json();
    return body;
}

void StaffAccessDialogState::beginBusy()
{
    m_busy = true;
    m_error.reset();
    emit updated();
}

void StaffAccessDialogState::endBusy()
{
    m_busy = false;
    emit updated();
}

QCoro::Task<void> StaffAccessDialogState::load()
{
    const QPointer<StaffAccessDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (!api) co_return;
    try {
        const Json answer = co_await api->call(teamPath(memberId(), "access"));
        if (!self) co_return;
        if (!answer.is_object()) throw FormatError("The staff access answer could not be read.");
        Json actions = answer.value("actions", Json::object());
        if (!actions.is_object()) actions = Json::object();
        const Json permissions = answer.value("permissions", Json::object());
        Grants taken;
        if (permissions.is_object())
            for (const auto& [key, value] : permissions.items()) {
                const auto it = actions.find(key);
                if (value.is_boolean() && it != actions.end() && it->is_object() && !flagged(*it, "ownerOnly"))
                    taken[qs(key)] = value.get<bool>();
            }
        m_access = answer;
        m_actions = std::move(actions);
        m_active = flagged(answer, "active");
        m_loadedActive = m_active;
        m_grants = taken;
        m_loadedGrants = taken;
        m_undoNotice.reset();
        m_undoSnapshot.reset();
        m_error.reset();
        m_conflict = false;
        emit loaded();
        emit updated();
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
        emit updated();
    }
}

QCoro::Task<bool> StaffAccessDialogState::save()
{
    const QPointer<StaffAccessDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (!m_access || m_busy || !api) co_return false;
    m_conflict = false;
    beginBusy();
    const Json body = saveBody();
    bool saved = false;
    try {
        co_await api->call(teamPath(memberId(), "access"), QStringLiteral("PUT"), body);
        saved = true;
    } catch (const ApiException& error) {
        if (!self) co_return false;
        m_error = error.message();
        m_conflict = error.status() == 409;
    } catch (const std::exception& error) {
        if (!self) co_return false;
        m_error = failureText(error);
    }
    if (!self) co_return false;
    endBusy();
    co_return saved;
}

QCoro::Task<bool> StaffAccessDialogState::resetPassword(QString password)
{
    const QPointer<StaffAccessDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (m_busy || !api) co_return false;
    // Nothing goes out that the service would have to refuse: the rule's message stays under the field.
    m_passwordError = newPasswordError(password);
    if (m_passwordError) {
        emit updated();
        co_return false;
    }
    beginBusy();
    bool reset = false;
    try {
        const Json body{{"password", us(password)}};
        co_await api->call(teamPath(memberId(), "password"), QStringLiteral("POST"), body);
        reset = true;
    } catch (const std::exception& error) {
        if (!self) co_return false;
        m_error = failureText(error);
    }
    if (!self) co_return false;
    endBusy();
    if (reset) emit notice(QStringLiteral("Password reset. Existing sessions have been signed out."));
    co_return reset;
}

QCoro::Task<void> StaffAccessDialogState::saveProfile(QString name, QString email, QString username)
{
    const QPointer<StaffAccessDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (m_busy || !api) co_return;
    name = name.trimmed();
    email = email.trimmed();
    username = username.trimmed();
    // The sign-in rule's e-mail form, and the username rule when a username is given.
    m_emailError = email.contains(QLatin1Char('@')) && !signInError(email) ? std::nullopt
                                                                            : std::optional(QString::fromLatin1(kEmailMessage));
    m_usernameError = username.isEmpty() ? std::nullopt : usernameError(username);
    if (m_emailError || m_usernameError) {
        emit updated();
        co_return;
    }
    beginBusy();
    bool saved = false;
    try {
        Json body{{"name", us(name)}, {"email", us(email)}};
        if (!username.isEmpty()) body["username"] = us(username);
        co_await api->call(teamPath(memberId(), "profile"), QStringLiteral("PUT"), body);
        saved = true;
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    if (!self) co_return;
    if (saved) m_changed = true;
    endBusy();
    if (saved) emit notice(QStringLiteral("Staff details saved. This person must sign in again."));
}
