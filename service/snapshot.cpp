/*
 * Builds the JSON a client starts from, with each restricted part filled only when the user's
 * grants allow it. workspaceSnapshot loads the customers once and derives both the leads and the
 * summary from them; the other parts read their own documents. A part the user may not see comes
 * back as an empty list, an empty object or zero, never as a missing key, so the client can rely
 * on one shape.
 */
#include "snapshot.h"

#include "article_view.h"
#include "customer_view.h"
#include "documents.h"
#include "permissions.h"
#include "quotes.h"
#include "rights.h"
#include "store.h"
#include "user_record.h"

#include <algorithm>

namespace {

constexpr auto kFiltersKey = "filters";
constexpr std::size_t kSnapshotLeads = 200;
constexpr std::size_t kSnapshotActivities = 40;

Json bodies(const std::vector<Document>& documents)
{
    Json out = Json::array();
    for (const auto& document : documents) out.push_back(document.body);
    return out;
}

Json leads(const std::vector<Json>& customers, const std::string& today)
{
    std::vector<Json> views;
    for (const auto& customer : customers) views.push_back(customerView(customer, today));
    // Most urgent first, so a cut keeps what the Overview needs.
    std::stable_sort(views.begin(), views.end(), [](const Json& a, const Json& b) {
        // A customer without a score counts as 0, and equal scores keep the order in which the
        // customers were listed.
        return a["priority"].value("score", 0) > b["priority"].value("score", 0);
    });
    // Of 250 customers the 50 least urgent are dropped here, while customerSummary still gets all
    // 250.
    if (views.size() > kSnapshotLeads) views.resize(kSnapshotLeads);
    return Json(views);
}

Json products(SqliteDb& db, const UserRow& user)
{
    Json out = Json::array();
    // An article without the archived flag counts as current.
    for (const auto& article : listDocuments(db, user.workspaceId, "article"))
        if (!article.body.value("archived", false)) out.push_back(articleSummary(article.body, user));
    return out;
}

Json quotes(SqliteDb& db, const UserRow& user)
{
    auto records = bodies(listDocuments(db, user.workspaceId, "quote"));
    // The flag tells prunedQuote whether this user holds the rates grant, so pruning happens
    // before a quote leaves the server.
    for (auto& record : records) record = prunedQuote(std::move(record), holds(user, "catalogue.rates"));
    // Turns the listing round, so the quote listed last comes first.
    std::reverse(records.begin(), records.end());
    return records;
}

std::int64_t pendingApprovals(SqliteDb& db, const UserRow& user)
{
    // Others get 0, the same answer as when nothing is pending.
    if (!isOwner(user) && !holds(user, "orders.approve")) return 0;
    std::int64_t count = 0;
    for (const auto& order : listDocuments(db, user.workspaceId, "order"))
        count += order.body.value("status", "") == "Pending approval";
    return count;
}

} // namespace

Json conversationRecords(SqliteDb& db, std::string_view workspaceId, std::string_view customerId, std::size_t limit)
{
    // In the order they were logged, not by their stamps: a service run with a
    // fixed business day still lists the note just logged first.
    const auto activities = listDocuments(db, workspaceId, "activity");
    Json found = Json::array();
    // Walks backwards, and the limit counts matches, not records looked at. With activities logged
    // for customers A, B, A and a limit of 2, asking for A gives the third and then the first.
    for (auto it = activities.rbegin(); it != activities.rend() && found.size() < limit; ++it)
        if (customerId.empty() || it->body.value("customerId", "") == customerId) found.push_back(it->body);
    return found;
}

Json workspaceSnapshot(SqliteDb& db, const UserRow& user, const std::string& today)
{
    const auto workspace = workspaceOf(db, user);
    auto filters = preference(db, user.id, kFiltersKey).value_or(Json::object());
    // A stored preference of another type is replaced, so the client always gets an object.
    if (!filters.is_object()) filters = Json::object();

    const bool crm = holds(user, "crm.view");
    // Stays empty without crm.view, which also spares the customer listing.
    std::vector<Json> customers;
    if (crm)
        for (auto& document : listDocuments(db, user.workspaceId, "customer")) customers.push_back(document.body);

    // The empty customer id asks conversationRecords for the latest 40 activities across all
    // customers. pendingApprovals makes its own check of rights, so it needs no condition here.
    return Json{{"user", userRecord(user, workspace)},
                {"access", accessRecord(user.role, user.grants)},
                {"revision", workspaceRevision(db, workspace.id)},
                {"deferred", false},
                {"today", today},
                {"savedFilters", std::move(filters)},
                {"leads", crm ? leads(customers, today) : Json::array()},
                {"activities", crm ? conversationRecords(db, user.workspaceId, {}, kSnapshotActivities) : Json::array()},
                {"products", holds(user, "catalogue.view") ? products(db, user) : Json::array()},
                {"quotes", holds(user, "quotations.view") ? quotes(db, user) : Json::array()},
                {"customerSummary", crm ? customerSummary(customers, today) : Json::object()},
                {"pendingOrderApprovals", pendingApprovals(db, user)},
                {"storageNotice", nullptr}};
}
