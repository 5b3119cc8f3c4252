#pragma once

class Router;
struct ServiceContext;

// The catalogue's writes: archive, bulk edit, one article's edit and note,
// physical counts, classification, stopping a Tally update, photo uploads and
// deleting a custom audience. Each checks catalogue.view, then its own right, and moves the revision.
void addCatalogueWriteRoutes(Router& router, ServiceContext& context);
