/*
 * Decides which customers a user may see and what of them is shown. customerViewer turns a user's
 * role and grants into flags, canSee applies these to who added the customer and who it is shared
 * with, and the lookups return a customer only if canSee agrees. shownCustomer then blanks the
 * contact person in the copy it is given.
 */
#include "customers/customer_visibility.h"

#include "access/permissions.h"
#include "common/text_util.h"
#include "storage/documents.h"

#include <algorithm>

// contactPerson is not part of the key, so whatever is kept under it must not depend on whether
// the contact is shown. User u7 with the company customers right alone gives "u7+c".
std::string CustomerViewer::key() const
{
    if (!crm) return "none";
    if (owner) return "owner";
    return userId + (companyCustomers ? "+c" : "") + (otherStaffCustomers ? "+o" : "");
}

CustomerViewer customerViewer(const UserRow& user)
{
    const auto holds = [&](std::string_view key) { return permitted(user.role, user.grants, key); };
    return CustomerViewer{user.id,
                          holds("crm.view"),
                          user.role == "owner",
                          holds("crm.view_company_customers"),
                          holds("crm.view_other_staff_customers"),
                          holds("crm.contact_person")};
}

std::string addedByOf(const Json& customer)
{
    // A record that names nobody counts as the owner's.
    const auto by = customerText(customer, "addedBy");
    return by.empty() ? kAddedByOwner : by;
}

bool canSee(const CustomerViewer& viewer, std::string_view addedBy, const std::vector<std::string>& sharedWith)
{
    if (!viewer.crm) return false;
    if (viewer.owner || addedBy == viewer.userId) return true;
    // Sharing is tested before the broader rights, so a shared customer is visible to a teammate
    // who holds neither of them.
    if (std::find(sharedWith.begin(), sharedWith.end(), viewer.userId) != sharedWith.end()) return true;
    return addedBy == kAddedByOwner ? viewer.companyCustomers : viewer.otherStaffCustomers;
}

bool canSee(const CustomerViewer& viewer, const Json& customer)
{
    return customer.is_object() && canSee(viewer, addedByOf(customer), customerTexts(customer, "sharedWithUserIds"));
}

Json shownCustomer(Json view, const CustomerViewer& viewer)
{
    if (!viewer.contactPerson && view.contains("contact")) {
        view["contact"] = "";
        // customerView falls back to the contact for the name when the company is blank, so the
        // name has to be emptied too or it would reveal the contact.
        if (trimmed(customerText(view, "company")).empty()) view["name"] = "";
    }
    return view;
}

DocumentRef visibleCustomer(const Collection& customers, std::string_view id, const CustomerViewer& viewer)
{
    auto found = customers.find(id);
    return found && canSee(viewer, found->body) ? found : nullptr;
}

std::optional<Document> visibleCustomer(SqliteDb& db, std::string_view workspaceId, std::string_view id,
                                        const CustomerViewer& viewer)
{
    auto found = findDocument(db, workspaceId, "customer", id);
    if (!found || !canSee(viewer, found->body)) return std::nullopt;
    return found;
}

bool seesCustomerOf(const Collection& customers, std::string_view id, const CustomerViewer& viewer, bool otherwise)
{
    // Comes first so that `otherwise` cannot admit a viewer without crm.
    if (!viewer.crm) return false;
    const auto found = customers.find(id);
    return found ? canSee(viewer, found->body) : otherwise;
}

std::string customerText(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::vector<std::string> customerTexts(const Json& record, const char* key)
{
    std::vector<std::string> out;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_array()) return out;
    for (const auto& entry : *it)
        if (entry.is_string() && !trimmed(entry.get<std::string>()).empty()) out.push_back(entry.get<std::string>());
    return out;
}
