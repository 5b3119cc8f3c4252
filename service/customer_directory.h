#pragma once

#include "json.h"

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
    std::string source = "all";
    std::string tallyGroup;
    int page = 0;
};

constexpr int kDirectoryPageSize = 100;

// {items, total, page, facets, categoryLabels, staffOptions}; `customers` are views.
[[nodiscard]] Json directoryPage(const std::vector<Json>& customers, const DirectoryQuery& query,
                                 const std::string& today);
