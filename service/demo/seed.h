#pragma once

#include "cli/serve_options.h"

class Store;

// Every data root holds the user's own workspace, empty and without an owner
// until the first sign-in claims it. With the "demo" seed the demo workspace
// is made at once instead of on the first demo sign-in.
void applySeed(Store& store, const ServeOptions& options, const std::string& today);
// Makes the demo workspace the first time it is asked for (or adds what an
// older one lacks) and gives its seeded accounts the passwords from the
// settings while they have none. Safe to call from several threads.
void ensureDemoWorkspace(Store& store, const ServeOptions& options, const std::string& today);
