/*
 * Decides from plain values which settings categories a person sees, what a search finds, how wide
 * the cards are, and how service data is read and sent. The category list is the one source:
 * visibleCategories filters it by rights, matchingCategories filters that result by a query from
 * settingsQuery, and overviewShown looks in the same visible list.
 */
#include "workspace_admin/settings_model.h"

#include "api/api_exception.h"
#include "api/file_names.h"

#include <algorithm>

namespace {

constexpr auto kUnreadable = "The sales service returned an unreadable response.";
constexpr int kTwoColumnsFrom = 620;
constexpr int kDateLength = 10;

SettingsCategory category(const char* key, const char* title, const char* subtitle, const char* words, const char* icon)
{
    return {QString::fromUtf8(key), QString::fromUtf8(title), QString::fromUtf8(subtitle), QString::fromUtf8(words),
            QString::fromUtf8(icon)};
}

// Account and app are open to everyone; workspace, people and data fall through to the owner, as
// would a new key without a line here. With no access map loaded, a member who is not the owner
// sees account, connections (through the WhatsApp fallback of true) and app.
bool visible(const QString& key, bool owner, const PermissionTest& can)
{
    if (key == QLatin1String("account") || key == QLatin1String("app")) return true;
    if (key == QLatin1String("connections")) return tallyPanelShown(owner, can) || whatsAppShown(can);
    if (key == QLatin1String("ai")) return can(Right::aiManage, owner);
    return owner;
}

}  // namespace

const std::vector<SettingsCategory>& settingsCategories()
{
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // filters keep this order.
    static const std::vector<SettingsCategory> list{
        category("account", "Account & security", "Username, password and sign-in",
                 "username password email profile account security", "person"),
        category("workspace", "Workspace & sync", "Online saving and device copies",
                 "online local cloud storage save saving sync copy automatic", "cloud-sync"),
        category("people", "People & access", "Staff accounts and button permissions",
                 "people staff users team access permissions buttons", "shield"),
        category("connections", "Connections", "Tally Bridge and WhatsApp",
                 "tally bridge whatsapp sender import number integration connection", "hub"),
        category("ai", "Nabru AI", "Assistant readiness and preferences",
                 "ai assistant model policy behaviour behavior inference", "sparkles"),
        category("data", "Data & activity", "Exports and workspace history",
                 "data export backup audit history activity business", "box"),
        category("app", "Updates & help", "App updates and guided tips",
                 "app update version download guide help tips support", "sliders"),
    };
    return list;
}

std::vector<SettingsCategory> visibleCategories(bool owner, const PermissionTest& can)
{
    std::vector<SettingsCategory> shown;
    for (const auto& entry : settingsCategories())
        if (visible(entry.key, owner, can)) shown.push_back(entry);
    return shown;
}

QString settingsQuery(const QString& searchText)
{
    return searchText.trimmed().toLower();
}

bool categoryMatches(const SettingsCategory& category, const QString& query)
{
    if (query.isEmpty()) return true;
    // One plain substring search over the joined text: "password email" finds the account category
    // through its words, "email password" does not. The query must already be in lower case, as
    // settingsQuery gives it.
    const QString haystack = (category.title + QLatin1Char(' ') + category.subtitle + QLatin1Char(' ') + category.words).toLower();
    return haystack.contains(query);
}

std::vector<SettingsCategory> matchingCategories(const std::vector<SettingsCategory>& visible, const QString& query)
{
    std::vector<SettingsCategory> matches;
    std::copy_if(visible.begin(), visible.end(), std::back_inserter(matches),
                 [&query](const SettingsCategory& entry) { return categoryMatches(entry, query); });
    return matches;
}

bool overviewShown(const QString& selected, const QString& query, const std::vector<SettingsCategory>& visible)
{
    if (!query.isEmpty()) return true;
    // The overview's own key belongs to no category, so selecting it also ends here with true.
    return std::none_of(visible.begin(), visible.end(), [&selected](const SettingsCategory& entry) { return entry.key == selected; });
}

bool tallyPanelShown(bool owner, const PermissionTest& can)
{
    return can(Right::tallyManage, owner);
}

bool whatsAppShown(const PermissionTest& can)
{
    return can(Right::whatsappView, true);
}

int overviewColumns(int columnWidth)
{
    return columnWidth >= kTwoColumnsFrom ? 2 : 1;
}

int overviewCardWidth(int columnWidth)
{
    const int columns = overviewColumns(columnWidth);
    // There is one gap less than there are columns. With a gap of 14, a width of 620 gives (620 -
    // 14) / 2 = 303, while 619 stays one card of 619. An odd remainder leaves one pixel unused.
    return (columnWidth - kCardGap * (columns - 1)) / columns;
}

Json teammateBody(const QString& name, const QString& email, const QString& username, const QString& password)
{
    Json body = Json::object();
    body["name"] = us(name.trimmed());
    body["email"] = us(email.trimmed());
    body["password"] = us(password);
    if (const QString login = username.trimmed(); !login.isEmpty()) body["username"] = us(login);
    return body;
}

MemberStatus memberStatus(const Json& member)
{
    // The role is tested first, so an owner reads as Owner even with active set to false. Below,
    // only an explicit false suspends; a missing or non-boolean value counts as active.
    if (stringAt(member, "role") == "owner") return MemberStatus::Owner;
    const auto active = member.find("active");
    if (active != member.end() && active->is_boolean() && !active->get<bool>()) return MemberStatus::Suspended;
    return MemberStatus::Active;
}

QString memberStatusText(MemberStatus status)
{
    switch (status) {
    case MemberStatus::Owner: return QStringLiteral("Owner");
    case MemberStatus::Suspended: return QStringLiteral("Suspended");
    case MemberStatus::Active: return QStringLiteral("Active");
    }
    return QStringLiteral("Active");
}

QString auditActionText(const Json& entry)
{
    QString text = entry.is_object() && entry.contains("action") ? qs(jsonText(entry["action"])) : QString();
    return text.replace(QLatin1Char('.'), QStringLiteral(" · ")).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString auditDateText(const Json& entry)
{
    const QString at = entry.is_object() && entry.contains("created_at") ? qs(jsonText(entry["created_at"])) : QString();
    return at.left(kDateLength);
}

std::vector<Json> listAnswer(const Json& answer)
{
    if (!answer.is_array()) throw ApiException(QString::fromLatin1(kUnreadable));
    std::vector<Json> list;
    list.reserve(answer.size());
    for (const Json& entry : answer) {
        // One wrong entry rejects the whole answer, so the caller gets a full list or an
        // exception, never a part.
        if (!entry.is_object()) throw ApiException(QString::fromLatin1(kUnreadable));
        list.push_back(entry);
    }
    return list;
}

QString exportFileName(const Json& workspaceId, qint64 msSinceEpoch)
{
    constexpr auto kExtension = "json";
    const QString safe = safeDocumentFilename(qs(jsonText(workspaceId)), QString(), QString::fromLatin1(kExtension));
    // The sanitiser's result is expected to end with the extension it was given. Cutting 4 + 1
    // characters removes ".json", so the time can go between the id and the extension.
    const QString stem = safe.chopped(int(qstrlen(kExtension)) + 1);
    return QStringLiteral("nabru-%1-%2.%3").arg(stem).arg(msSinceEpoch).arg(QString::fromLatin1(kExtension));
}
