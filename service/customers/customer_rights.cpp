/*
 * Turns a user's access keys into a set of yes-or-no rights, asking holds() once for each key, and
 * gives request handlers an entry check that passes those rights on or refuses the request.
 */
#include "customers/customer_rights.h"

#include "access/rights.h"

CustomerRights customerRights(const UserRow& user)
{
    const auto has = [&](const char* key) { return holds(user, key); };
    CustomerRights rights;
    rights.view = has("crm.view");
    rights.create = has("crm.create");
    rights.edit = has("crm.edit");
    rights.remove = has("crm.delete");
    rights.bulkEdit = has("crm.bulk_edit");
    rights.followUp = has("crm.followup");
    rights.categories = has("crm.categories");
    rights.contactPerson = has("crm.contact_person");
    rights.assistant = has("ai.use");
    return rights;
}

CustomerRights requireCustomers(const Call& call)
{
    return requireView(customerRights(call.signedIn()), kNoCustomers);
}
