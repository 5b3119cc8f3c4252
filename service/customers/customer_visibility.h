#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "storage/record_memory.h"
#include "storage/sqlite_db.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who added a customer, when it was the owner's workspace rather than a teammate.
constexpr auto kAddedByOwner = "__owner__";

// Whose customers a user sees: nobody's without crm.view; the owner all of them; a teammate
// their own, those shared with them, the owner workspace's with crm.view_company_customers and
// other teammates' with crm.view_other_staff_customers. Made once per request from the rights
// the session holds, and asked by every route that reads, writes or echoes a customer.
// A customer record's text under `key`: empty when absent or null, other values as JSON.
[[nodiscard]] std::string customerText(const Json& record, const char* key);
// Its non-blank texts under `key`, as stored.
[[nodiscard]] std::vector<std::string> customerTexts(const Json& record, const char* key);

struct CustomerViewer
{
    std::string userId;
    bool crm = false; // crm.view
    bool owner = false;
    bool companyCustomers = false;
    bool otherStaffCustomers = false;
    bool contactPerson = false; // may see the contact person's name

    // Alike for two viewers who see the same customers.
    [[nodiscard]] std::string key() const;
};
[[nodiscard]] CustomerViewer customerViewer(const UserRow& user);
[[nodiscard]] bool canSee(const CustomerViewer& viewer, const Json& customer);
// The same rule on what a customer's record says of who added it and who it is shared with.
[[nodiscard]] bool canSee(const CustomerViewer& viewer, std::string_view addedBy,
                          const std::vector<std::string>& sharedWith);
// kAddedByOwner, or the id of the teammate who added the customer.
[[nodiscard]] std::string addedByOf(const Json& customer);
// The customer as `viewer` reads it: without the contact person when they may not see it.
[[nodiscard]] Json shownCustomer(Json view, const CustomerViewer& viewer);

// The customer `id` when `viewer` may see it. A hidden customer is none, as a missing one is,
// so that every route answers both alike and nobody learns which ids exist.
[[nodiscard]] DocumentRef visibleCustomer(const Collection& customers, std::string_view id,
                                          const CustomerViewer& viewer);
[[nodiscard]] std::optional<Document> visibleCustomer(SqliteDb& db, std::string_view workspaceId,
                                                      std::string_view id, const CustomerViewer& viewer);
// Whether `viewer` may see what a record made for the customer `id` (a share, a delivery) tells of
// it: as the customer itself while it exists; once it is gone, `otherwise` (the record's own rule).
[[nodiscard]] bool seesCustomerOf(const Collection& customers, std::string_view id, const CustomerViewer& viewer,
                                  bool otherwise);
