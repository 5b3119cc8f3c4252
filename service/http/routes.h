#pragma once

class Router;
struct ServiceContext;

// Each family of endpoints registers itself; the order does not matter.
void addAuthRoutes(Router& router, ServiceContext& context);
void addWorkspaceRoutes(Router& router, ServiceContext& context);
void addPreferenceRoutes(Router& router, ServiceContext& context);
void addPhotoRoutes(Router& router, ServiceContext& context);
void addCustomerRoutes(Router& router, ServiceContext& context);
void addCatalogueRoutes(Router& router, ServiceContext& context);
void addQuoteRoutes(Router& router, ServiceContext& context);
void addTeamRoutes(Router& router, ServiceContext& context);
void addAdminRoutes(Router& router, ServiceContext& context);
void addSharingRoutes(Router& router, ServiceContext& context);
void addWhatsAppRoutes(Router& router, ServiceContext& context);
