#pragma once

#include <memory>

class Router;
class SignInThrottle;
struct ServiceContext;

// One function a folder: each family registers its endpoints, in the route table at the end of
// its files. The router answers a request with the first route, in the order registered, whose
// method and pattern fit it (router.cpp): inside a family a literal path ("/order-forms/lookup")
// comes before a pattern that fits it too ("/order-forms/:id"). No pattern of one family fits a
// path of another, so the order of the families does not matter.
void addAuthRoutes(Router& router, ServiceContext& context);      // access/: signing in, the user, the team
void addWorkspaceRoutes(Router& router, ServiceContext& context); // workspace/: bootstrap, preferences, audit, export
void addCustomerRoutes(Router& router, ServiceContext& context);  // customers/: the directory, writes, drafts
void addCatalogueRoutes(Router& router, ServiceContext& context); // catalogue/: browsing, photos, writes, vocabulary
void addQuoteRoutes(Router& router, ServiceContext& context);     // quotes/
void addOrderRoutes(Router& router, ServiceContext& context);     // orders/: the order forms and their lookups
void addSharingRoutes(Router& router, ServiceContext& context);   // sharing/: catalogue shares and WhatsApp
void addQuarnRoutes(Router& router, ServiceContext& context);     // customisation/: the studio, runtime and packs
void addSaleBookRoutes(Router& router, ServiceContext& context);  // sale_books/: vouchers, pending orders, Tally books
void addContactImportRoutes(Router& router, ServiceContext& context); // contacts/: Google Contacts and CSV import
void addCallReviewRoutes(Router& router, ServiceContext& context); // call_reviews/: recorded calls, live call links
void addAssistantRoutes(Router& router, ServiceContext& context);  // assistant/: conversation, chat, photos, sources
void addAgentRoutes(Router& router, ServiceContext& context);     // agent/: the managed model, the sales agent policy
void addTallyBridgeRoutes(Router& router, ServiceContext& context); // tally/: the bridge, its jobs, the catalogue import
void addTallySyncRoutes(Router& router, ServiceContext& context); // tally/: catalogue sync runs, the write-back queue
void addTallyPartyRoutes(Router& router, ServiceContext& context); // tally/: the party import into customers
void addWorkspaceTransferRoutes(Router& router, ServiceContext& context); // transfer/: the first upload, the link
void addWorkspaceMergeRoutes(Router& router, ServiceContext& context); // transfer/: the two-way merge, both roles

// Parts of a family, registered by the family's function above.
void addTeamRoutes(Router& router, ServiceContext& context);
void addStaffAccessRoutes(Router& router, ServiceContext& context); // a teammate's access, password, profile
// The user's own username and password; wrong current passwords count with the sign-ins'.
void addProfileRoutes(Router& router, ServiceContext& context, std::shared_ptr<SignInThrottle> throttle);
void addPreferenceRoutes(Router& router, ServiceContext& context);
void addAdminRoutes(Router& router, ServiceContext& context);
void addEmployeeActivityRoutes(Router& router, ServiceContext& context);
void addPhotoRoutes(Router& router, ServiceContext& context);
void addWhatsAppRoutes(Router& router, ServiceContext& context);
