#pragma once

#include "common/json.h"
#include "demo/fabric_art.h"

#include <string>
#include <vector>

// One photo still to be drawn for a demo article.
struct DemoPhoto
{
    std::string id; // "primary" for the main photo
    std::string label;
    FabricPattern pattern;
    std::vector<std::uint32_t> colours;
    std::uint64_t seed;
};

struct DemoArticle
{
    Json record; // the article record; `photos`, `photoVersion` filled by the seed
    std::vector<DemoPhoto> photos;
};

// The articles of a garment wholesaler in stock groups, always the same: about
// 450, or exactly `count` (a benchmark catalogue, at most one photo each).
[[nodiscard]] std::vector<DemoArticle> demoCatalogue(const std::string& today, int count = 0);

// Every picture a demo photo can show (id and label empty): however large the
// catalogue, its photos are drawn from these alone.
[[nodiscard]] std::vector<DemoPhoto> demoDrawings();

// The workspace's own audiences beside the built-in ones: {id, name}.
[[nodiscard]] std::vector<Json> demoAudiences();
