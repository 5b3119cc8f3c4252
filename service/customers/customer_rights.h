#pragma once

#include "access/accounts.h"
#include "http/http_call.h"

// What a user may do with customers, read once from their access record. Whose customers they
// see is the directory's rule, CustomerViewer (customers/customer_visibility.h).
struct CustomerRights
{
    bool view = false;          // crm.view: the customers at all
    bool create = false;        // crm.create
    bool edit = false;          // crm.edit
    bool remove = false;        // crm.delete
    bool bulkEdit = false;      // crm.bulk_edit
    bool followUp = false;      // crm.followup: logging a conversation
    bool categories = false;    // crm.categories: adding a "Deals in" category
    bool contactPerson = false; // crm.contact_person: the contact person's name, read and written
    bool assistant = false;     // ai.use: the assistant's drafts and readings
};
[[nodiscard]] CustomerRights customerRights(const UserRow& user);

constexpr auto kNoCustomers = "Customers are not enabled for your account.";
// 403 unless the signed-in user holds crm.view; returns the user's rights.
CustomerRights requireCustomers(const Call& call);
