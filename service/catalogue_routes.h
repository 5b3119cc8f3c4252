#pragma once

class Router;
struct ServiceContext;

// Stock groups, audiences and adding an article: registered with the catalogue family.
void addCatalogueVocabularyRoutes(Router& router, ServiceContext& context);
