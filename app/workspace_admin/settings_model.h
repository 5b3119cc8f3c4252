#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "kit/theme.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the Settings page decides without a widget: its categories and who sees them, the
// search, whether the overview shows, and the values its panels send and show.

struct SettingsCategory
{
    QString key;
    QString title;
    QString subtitle;
    // Words separated by blanks that the search also looks in.
    QString words;
    // Name of the icon (settingsIcon).
    QString icon;
};

inline constexpr auto kOverviewKey = "overview";
inline constexpr auto kOverviewTitle = "All settings";
inline constexpr auto kOverviewIcon = "grid";

// Every category in list order, visible or not.
[[nodiscard]] const std::vector<SettingsCategory>& settingsCategories();

// The permission test of the page: a right and the answer when the access map has none.
using PermissionTest = std::function<bool(Right right, bool fallback)>;

[[nodiscard]] std::vector<SettingsCategory> visibleCategories(bool owner, const PermissionTest& can);
// The search text trimmed and in lower case.
[[nodiscard]] QString settingsQuery(const QString& searchText);
// Title, subtitle and words contain the query; an empty query matches everything.
[[nodiscard]] bool categoryMatches(const SettingsCategory& category, const QString& query);
[[nodiscard]] std::vector<SettingsCategory> matchingCategories(const std::vector<SettingsCategory>& visible,
                                                               const QString& query);
// While searching, or while the selected category is not (or no longer) visible.
[[nodiscard]] bool overviewShown(const QString& selected, const QString& query,
                                 const std::vector<SettingsCategory>& visible);

// The Connections page's two parts.
[[nodiscard]] bool tallyPanelShown(bool owner, const PermissionTest& can);
[[nodiscard]] bool whatsAppShown(const PermissionTest& can);

// Category cards: two columns from a main column of 620, 14 apart.
inline constexpr int kCardGap = Space::ml;
[[nodiscard]] int overviewColumns(int columnWidth);
[[nodiscard]] int overviewCardWidth(int columnWidth);

// The body of POST /team: trimmed name and email, the password as typed, and the trimmed
// username only when something is left of it.
[[nodiscard]] Json teammateBody(const QString& name, const QString& email, const QString& username,
                                const QString& password);

enum class MemberStatus { Owner, Suspended, Active };
[[nodiscard]] MemberStatus memberStatus(const Json& member);
[[nodiscard]] QString memberStatusText(MemberStatus status);

// How many audit entries the activity panel lists.
inline constexpr int kAuditRows = 20;
// "lead.stage_changed" reads "lead · stage changed".
[[nodiscard]] QString auditActionText(const Json& entry);
// The date part of `created_at`: its first ten characters, empty when it is missing.
[[nodiscard]] QString auditDateText(const Json& entry);

// A list answer of GET /team or GET /audit: a JSON array of objects, each copied as it came.
// Throws ApiException on any other shape.
[[nodiscard]] std::vector<Json> listAnswer(const Json& answer);

// "nabru-<workspace id>-<ms>.json", the id through the file-name sanitiser, since it comes from
// the service and becomes part of a local path.
[[nodiscard]] QString exportFileName(const Json& workspaceId, qint64 msSinceEpoch);
