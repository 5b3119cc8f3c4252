/*
 * Answers GET /employee-activity with one page of the activity log as JSON. The handler checks the
 * caller's right first, then turns the query string into an ActivityQuery, and only then starts a
 * store read, so a refused request costs no log query. The workspace comes from the signed-in user
 * and not from the query string, so a request cannot name another one.
 */
#include "access/rights.h"
#include "common/field_rules.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxSearch = 100;
constexpr std::size_t kMaxKey = 100;
// The client counts at most 100,000 pages.
constexpr int kLastPage = 99'999;

// An empty key passes, because all_of holds for an empty range; that is how a request without an
// employee or action gets through. The ranges are spelled out because isalnum depends on the
// locale and is undefined for negative char values.
bool keyCharacters(std::string_view key)
{
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::string dayOf(const Call& call, const char* name)
{
    auto text = call.query(name);
    if (!text.empty() && !isCalendarDay(text)) refuse("Write the dates as yyyy-mm-dd, for example 2026-04-01.");
    return text;
}

ActivityQuery activityQuery(const Call& call)
{
    ActivityQuery query;
    query.employee = call.query("employee");
    if (query.employee.size() > kMaxKey || !keyCharacters(query.employee)) refuse("Choose an employee from the list.");
    query.action = call.query("action");
    if (query.action.size() > kMaxKey || !keyCharacters(query.action)) refuse("Choose an action type from the list.");
    query.category = call.query("category");
    // "all" and a missing category both end as the empty string, which skips the category check.
    if (query.category == "all") query.category.clear();
    if (!query.category.empty() && !isAuditCategory(query.category)) refuse("Choose an activity category from the list.");
    query.text = trimmed(call.query("q"));
    if (codePoints(query.text) > kMaxSearch) refuse(keepTo("the search", kMaxSearch));
    // The index's query language ends a phrase at a NUL: such a search would fail, not search.
    if (!visibleText(query.text))
        refuse("Type the search again: it holds a control character (such as NUL) or bytes that are not text.");
    query.from = dayOf(call, "from");
    query.to = dayOf(call, "to");
    // Text in yyyy-mm-dd form sorts as its dates do, so "2026-04-01" > "2026-03-31" is refused by
    // plain string comparison. Equal days pass, and a range open at either end is not compared.
    if (!query.from.empty() && !query.to.empty() && query.from > query.to)
        refuse("The first day comes after the last one: choose a first day on or before the last.");
    query.page = pageParameter(call);
    // Pages count from 0, so 99,999 is the 100,000th page and the last one taken.
    if (query.page > kLastPage) refuse("Ask for a page from 0 to " + grouped(kLastPage) + ".");
    return query;
}

// What each teammate did: the owner's to read, or a holder of workspace.audit.
void getEmployeeActivity(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    if (!isOwner(user) && !holds(user, "workspace.audit"))
        refuse("Only the workspace owner, or a teammate allowed to read the activity log, reads the employee activity.", 403);
    const auto query = activityQuery(call);
    sendJson(call.response,
             context.store.read([&](SqliteDb& db) { return activityPage(db, user.workspaceId, query); }));
}

} // namespace

void addEmployeeActivityRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/employee-activity", [&context](Call& call) { getEmployeeActivity(call, context); });
}
