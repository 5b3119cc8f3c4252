#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "customers/customer_visibility.h"
#include "storage/record_memory.h"

#include <string>
#include <vector>

// One page of the customer directory: the query keys clients send.
struct DirectoryQuery
{
    std::string q;
    std::string sort = "name_asc";
    std::string stage = "All";
    std::string followup; // empty: not the follow-up list
    std::string city;
    std::string businessType = "all";
    std::string segment;
    std::string brand;
    std::string addedBy; // a staff id, or kAddedByOwner
    std::string source = "all";
    std::string tallyGroup;
    int page = 0;
};

constexpr int kDirectoryPageSize = 100;

// Everything the directory page answers besides its rows.
struct DirectoryLabels
{
    Json categoryLabels = Json::object();
    Json staffOptions = Json::array();
};

// {items, total, page, pageSize, facets, categoryLabels, staffOptions}. The customers'
// sort keys and search texts are worked out once per state of the collection.
[[nodiscard]] Json directoryPage(const std::string& workspaceId, const CollectionRef& customers,
                                 const DirectoryQuery& query, const CustomerViewer& viewer, const std::string& today,
                                 DirectoryLabels labels);

// Works out the customers' sort keys and every sorted list ahead of the first request.
void prepareCustomerDirectory(const std::string& workspaceId, const CollectionRef& customers);
