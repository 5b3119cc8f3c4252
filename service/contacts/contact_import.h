#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "customers/customer_visibility.h"
#include "storage/record_memory.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// The preview of a contact source against the customers its reader may see: each contact's
// match, conflicts and status, filtered by search, label and mode.
inline constexpr std::size_t kPreviewPage = 50;

// The customers a contact may be matched to: by the link an earlier import left, else by a
// number (phoneKey) or an e-mail address they share.
class CustomerIndex
{
public:
    CustomerIndex(const Collection& customers, const CustomerViewer& viewer, const Json& links);
    // A customer saved during an import joins the index.
    void add(const Json& customer);
    void link(const std::string& contactId, const std::string& customerId) { m_links[contactId] = customerId; }
    [[nodiscard]] const Json& links() const { return m_links; }

    struct Match
    {
        const Json* customer = nullptr; // the one match, none when new or ambiguous
        std::size_t candidates = 0;     // customers the contact's numbers and addresses name
        bool linked = false;            // imported before
    };
    [[nodiscard]] Match match(const Json& contact) const;

private:
    void index(const Json& customer);
    // By id: the collection's records (its CollectionRef is held by the caller), or those saved since.
    std::unordered_map<std::string, const Json*> m_customers;
    std::deque<Json> m_saved;
    std::unordered_map<std::string, std::vector<std::string>> m_byPhone;
    std::unordered_map<std::string, std::vector<std::string>> m_byEmail;
    Json m_links;
};

// Where the contact and the customer both hold a value and they differ: the field keys.
[[nodiscard]] std::vector<std::string> conflictingFields(const Json& contact, const Json& customer, bool contactPerson);

struct PreviewFilter
{
    std::string query; // as sent; matched case-insensitively, numbers by their digits
    std::string label;
    std::string mode = "all";
    int page = 0;
};
[[nodiscard]] Json previewOf(const std::vector<const Json*>& contacts, const CustomerIndex& index,
                             const PreviewFilter& filter, bool contactPerson);
