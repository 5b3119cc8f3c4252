#pragma once

#include "common/json.h"

#include <string>

class Router;
struct ServiceContext;

// Stock groups, audiences and adding an article: registered with the catalogue family.
void addCatalogueVocabularyRoutes(Router& router, ServiceContext& context);
// A fresh base barcode for a new article, and one article's codes saved together.
void addBarcodeRoutes(Router& router, ServiceContext& context);

// An identity for a new audience: its name in lower case with hyphens, unique among `taken`'s keys.
[[nodiscard]] std::string newAudienceId(const std::string& name, const Json& taken);
