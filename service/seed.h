#pragma once

#include "serve_options.h"

class Store;

// Fills a new data root once: "demo" (the wholesaler) or "empty". Later starts
// leave the data alone, but for adding to an older demo root what it lacks.
void applySeed(Store& store, const ServeOptions& options, const std::string& today);
// Gives the seeded accounts the passwords from the settings, but only while
// they have none, so a password changed later is never reset by a restart.
void applySeedPasswords(Store& store, const ServeOptions& options);
