#include "access/permissions.h"

#include <array>

namespace {

struct Action
{
    std::string_view key;
    bool staff;     // a teammate holds it unless a grant says otherwise
    bool ownerOnly; // never granted to a teammate
};

constexpr std::array kActions{
    Action{"crm.view", true, false},
    Action{"crm.create", true, false},
    Action{"crm.edit", true, false},
    Action{"crm.delete", false, false},
    Action{"crm.bulk_edit", false, false},
    Action{"crm.import", false, false},
    Action{"crm.categories", false, false},
    Action{"crm.followup", true, false},
    Action{"crm.contact_person", true, false},
    Action{"crm.view_company_customers", true, false},
    Action{"crm.view_other_staff_customers", false, false},
    Action{"catalogue.view", true, false},
    Action{"catalogue.create", false, false},
    Action{"catalogue.edit", false, false},
    Action{"catalogue.photos", true, false},
    Action{"catalogue.photo", false, false},
    Action{"catalogue.photo.delete", false, false},
    Action{"catalogue.stock", true, false},
    Action{"catalogue.rates", false, false},
    Action{"catalogue.notes", true, false},
    Action{"catalogue.notes.view", true, false},
    Action{"catalogue.classify", false, false},
    Action{"catalogue.archive", false, false},
    Action{"catalogue.bulk_edit", false, false},
    Action{"catalogue.approve", true, false},
    Action{"catalogue.share", true, false},
    Action{"catalogue.share_export", true, false},
    Action{"catalogue.share_manual", true, false},
    Action{"catalogue.share_multiple", true, false},
    Action{"catalogue.availability_policy", false, false},
    Action{"orders.view", true, false},
    Action{"orders.create", true, false},
    Action{"orders.approve", false, false},
    Action{"orders.status", false, false},
    Action{"orders.delete", false, false},
    Action{"orders.report", true, false},
    Action{"orders.export", false, false},
    Action{"orders.override_rate", false, false},
    Action{"orders.override_stock_block", false, false},
    Action{"orders.share_whatsapp", true, false},
    Action{"orders.stock_show_policy", true, false},
    Action{"orders.stock_show_reserved", true, false},
    Action{"orders.stock_show_tally", false, false},
    Action{"sale_book.view", true, false},
    Action{"sale_book.create", true, false},
    Action{"sale_book.edit", true, false},
    Action{"sale_book.delete", false, false},
    Action{"sale_book.sync_tally", false, false},
    Action{"quotations.view", true, false},
    Action{"quotations.create", true, false},
    Action{"quotations.export", true, false},
    Action{"quotations.discount_unlimited", false, false},
    Action{"ai.chat", true, false},
    Action{"ai.use", true, false},
    Action{"ai.photos", true, false},
    Action{"ai.call_review", true, false},
    Action{"ai.call_review.link", true, false},
    Action{"ai.call_review.upload", true, false},
    Action{"ai.manage", false, false},
    Action{"whatsapp.view", true, false},
    Action{"whatsapp.send", true, false},
    Action{"tally.sync", false, false},
    Action{"tally.write", false, false},
    Action{"tally.adjust", false, false},
    Action{"tally.live", false, false},
    Action{"tally.photo.delete", false, false},
    Action{"tally.manage", false, true},
    Action{"analytics.view", true, false},
    Action{"quarn.view", true, false},
    Action{"quarn.manage", false, true},
    Action{"workspace.audit", false, false},
};

bool teammateHolds(const Action& action, const Json& grants)
{
    if (action.ownerOnly) return false;
    if (grants.is_object()) {
        const auto it = grants.find(std::string(action.key));
        if (it != grants.end() && it->is_boolean()) return it->get<bool>();
    }
    return action.staff;
}

} // namespace

Json accessRecord(std::string_view role, const Json& grants)
{
    const bool owner = role == "owner";
    Json permissions = Json::object();
    for (const auto& action : kActions)
        permissions[std::string(action.key)] = owner || teammateHolds(action, grants);
    return Json{{"role", std::string(role)}, {"permissions", std::move(permissions)}};
}

bool permitted(std::string_view role, const Json& grants, std::string_view key)
{
    for (const auto& action : kActions)
        if (action.key == key) return role == "owner" || teammateHolds(action, grants);
    return false;
}
