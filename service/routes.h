#pragma once

class Router;
struct ServiceContext;

// Each family of endpoints registers itself; the order does not matter.
void addAuthRoutes(Router& router, ServiceContext& context);
void addWorkspaceRoutes(Router& router, ServiceContext& context);
void addPreferenceRoutes(Router& router, ServiceContext& context);
void addPhotoRoutes(Router& router, ServiceContext& context);
