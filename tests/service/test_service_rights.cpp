// What the stand-in service lets each kind of caller do, over real HTTP on loopback:
// every route it registers (read from its sources, so a new route without a row fails)
// against every seeded account, a suspended one, two teammates with rights of their own and
// a caller without a session; the rate and tax a teammate without the rates right may
// neither set nor see in what a write answers; and every route that reads, writes or echoes
// a customer against a teammate who may see it, one who may not and one without crm.view.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <map>
#include <set>

namespace {

// Given to the service at start-up by initTestCase and then used again to sign in as the owner, so
// both uses must read this one constant.
constexpr auto kOwnerPassword = "Harish-owner-2026";
// One password serves the seeded non-owner accounts and the teammates the tests add through POST
// /team, which is why login and teammate need no password of their own.
constexpr auto kStaffPassword = "Farhan-staff-2026";
// A seeded account that signInEveryone switches to active for the length of one sign-in and then
// back to suspended. Its session is the only one in the table expected to answer 401 despite
// having a cookie.
constexpr auto kSuspended = "imran@kesarbagh.example";
// This address and the next are not seeded: initTestCase adds both accounts before signInEveryone
// signs in with them. This one holds the catalogue and Tally rights except catalogue.view.
constexpr auto kNoCatalogue = "vikram@kesarbagh.example";
// Holds the catalogue and Tally rights except catalogue.rates, so it can edit articles while the
// rate and tax fields stay closed to it.
constexpr auto kNoRates = "meera@kesarbagh.example";
// The keys that give a rate or tax away, looked for by carriesRates. A new field that tells of a
// rate has to be added here, or an answer carrying it would go unnoticed.
constexpr const char* kRateKeys[] = {"pricePaise", "priceAdjustPercent", "taxBps", "taxConfigured"};

// One route as the service registers it, a request that reaches it, and who may.
// `rule`: "open" (no session needed), "session", "owner", or permission keys that must all
// be held, "a|b" meaning either. `allowed` is the status of a caller who passes the gate:
// write requests carry a body the route refuses (400) or name what does not exist (404),
// so the table changes nothing.
struct RouteRow
{
    const char* method;
    // Must equal the text in the service's router.add call to the letter, parameter names
    // included, since everyRegisteredRouteHasARow compares the two as strings. It is not what gets
    // requested; `path` is.
    const char* pattern;
    // What is really sent: the pattern with its parameters filled in, plus any query the route
    // needs to reach the status in `allowed`.
    const char* path;
    // Parsed by jsonLiteral and written out again before sending. A body of \"{}\" or \"[]\" still
    // counts as a body; only a null pointer here makes a request without one.
    const char* body; // none for a request without a body
    // \"open\", \"session\" and \"owner\" count only when they are the whole string. Written
    // beside a permission key, such a word would itself be looked up as a permission, so a role
    // and a key cannot be combined in one rule.
    const char* rule;
    // One status for every caller who passes, whoever it is and however often the request was
    // already sent. A route that answers 200 must therefore answer 200 again when the next caller
    // repeats it, as with the bridge's DELETE near the end.
    int allowed;
};

// The order matters: the rows run from top to bottom against one running service, and each is sent
// by all the callers before the next begins. Put a row that changes something others rely on after
// those others. A method and pattern may appear only once, which everyRegisteredRouteHasARow
// checks.
constexpr RouteRow kRoutes[] = {
    {"GET", "/health", "/health", nullptr, "open", 200},
    {"POST", "/auth/demo", "/auth/demo", "{}", "open", 200},
    {"POST", "/auth/login", "/auth/login", "{}", "open", 400},
    {"POST", "/auth/corvelo", "/auth/corvelo", "{}", "open", 400},
    {"GET", "/me", "/me", nullptr, "session", 200},
    {"GET", "/bootstrap", "/bootstrap", nullptr, "session", 200},
    {"GET", "/access", "/access", nullptr, "session", 200},
    {"GET", "/workspace-version", "/workspace-version", nullptr, "session", 200},
    {"GET", "/quarn/runtime", "/quarn/runtime", nullptr, "session", 200},
    {"GET", "/quarn/state", "/quarn/state", nullptr, "quarn.view", 200},
    {"GET", "/quarn/export", "/quarn/export", nullptr, "quarn.view", 200},
    {"POST", "/quarn/import", "/quarn/import", "{\"rules\":7}", "quarn.manage", 400},
    {"POST", "/quarn/custom-fields", "/quarn/custom-fields", "{}", "quarn.manage", 400},
    {"DELETE", "/quarn/custom-fields/:id", "/quarn/custom-fields/qf-none", nullptr, "quarn.manage", 404},
    {"POST", "/quarn/macros", "/quarn/macros", "{}", "quarn.manage", 400},
    {"DELETE", "/quarn/macros/:id", "/quarn/macros/qm-none", nullptr, "quarn.manage", 404},
    {"POST", "/quarn/rules", "/quarn/rules", "{}", "quarn.manage", 400},
    {"PUT", "/quarn/rules/:id", "/quarn/rules/qr-none", "{\"enabled\":true}", "quarn.manage", 404},
    {"DELETE", "/quarn/rules/:id", "/quarn/rules/qr-none", nullptr, "quarn.manage", 404},
    {"PUT", "/quarn/extensions/:key", "/quarn/extensions/none", "{\"enabled\":true}", "quarn.manage", 404},
    {"POST", "/quarn/packs/peek", "/quarn/packs/peek", "{}", "quarn.manage", 400},
    {"POST", "/quarn/packs/install", "/quarn/packs/install", "{}", "quarn.manage", 400},
    {"PUT", "/quarn/packs/:id/enabled", "/quarn/packs/none/enabled", "{\"enabled\":true}", "quarn.manage", 404},
    {"DELETE", "/quarn/packs/:id", "/quarn/packs/none", nullptr, "quarn.manage", 404},
    {"GET", "/user-preferences/filters", "/user-preferences/filters", nullptr, "session", 200},
    {"PUT", "/user-preferences/filters", "/user-preferences/filters", "{}", "session", 400},
    {"GET", "/audit", "/audit", nullptr, "owner", 200},
    {"GET", "/employee-activity", "/employee-activity", nullptr, "workspace.audit", 200},
    {"GET", "/export", "/export", nullptr, "owner", 200},
    {"GET", "/team", "/team", nullptr, "owner", 200},
    {"POST", "/team", "/team", "{}", "owner", 400},
    {"GET", "/team/:id/access", "/team/user-none/access", nullptr, "owner", 404},
    {"PUT", "/team/:id/access", "/team/user-none/access", "{}", "owner", 400},
    {"POST", "/team/:id/password", "/team/user-none/password", "{}", "owner", 400},
    {"PUT", "/team/:id/profile", "/team/user-none/profile", "{}", "owner", 400},
    {"GET", "/profile/username", "/profile/username", nullptr, "session", 200},
    {"POST", "/profile/username", "/profile/username", "{}", "session", 400},
    {"POST", "/profile/password", "/profile/password", "{}", "session", 400},
    {"GET", "/customer-directory", "/customer-directory", nullptr, "crm.view", 200},
    {"GET", "/customer-directory/:id", "/customer-directory/cust-none", nullptr, "crm.view", 404},
    {"GET", "/customer-directory/:id/activities", "/customer-directory/cust-none/activities", nullptr, "crm.view", 404},
    {"POST", "/leads/:id/activities", "/leads/cust-none/activities", "{}", "crm.view crm.followup", 400},
    {"POST", "/leads", "/leads", "{}", "crm.view crm.create", 400},
    {"PUT", "/leads/:id", "/leads/cust-none", "{}", "crm.view crm.edit", 400},
    {"DELETE", "/leads/:id", "/leads/cust-none", nullptr, "crm.view crm.delete", 404},
    {"POST", "/leads/bulk-delete", "/leads/bulk-delete", "{}", "crm.view crm.delete", 400},
    {"PUT", "/leads/bulk-edit", "/leads/bulk-edit", "{}", "crm.view crm.bulk_edit", 400},
    {"POST", "/customer-profile/categories", "/customer-profile/categories", "{}", "crm.categories", 400},
    {"POST", "/assistant/draft", "/assistant/draft", "{}", "crm.view ai.use", 400},
    {"POST", "/assistant/enquiry", "/assistant/enquiry", "{}", "crm.create ai.use", 400},
    {"GET", "/assistant/conversation", "/assistant/conversation", nullptr, "ai.chat", 200},
    {"POST", "/assistant/chat", "/assistant/chat", "{}", "ai.chat", 400},
    {"GET", "/assistant/images/:id", "/assistant/images/img-none", nullptr, "ai.chat", 404},
    {"GET", "/assistant/sources", "/assistant/sources?ids=cust-none", nullptr, "ai.chat", 200},
    {"GET", "/assistant/simulator", "/assistant/simulator", nullptr, "open", 404},
    {"POST", "/assistant/simulator", "/assistant/simulator", "{}", "open", 404},
    {"POST", "/catalogue/barcodes/auto-generate", "/catalogue/barcodes/auto-generate", "{}",
     "catalogue.view catalogue.create|catalogue.edit", 200},
    {"GET", "/quotes", "/quotes", nullptr, "quotations.view", 200},
    {"POST", "/quotes", "/quotes", "{}", "quotations.create", 400},
    {"GET", "/order-forms/next-number", "/order-forms/next-number", nullptr, "orders.view", 200},
    {"GET", "/order-forms/lookup", "/order-forms/lookup?q=&limit=8", nullptr, "orders.view catalogue.view", 200},
    {"POST", "/order-forms/articles", "/order-forms/articles", "{}", "orders.view catalogue.view", 400},
    {"GET", "/order-forms/report", "/order-forms/report", nullptr, "orders.view orders.report", 200},
    // Only under the manual clock; here it names an order form that does not exist.
    {"GET", "/order-forms/books-made", "/order-forms/books-made", nullptr, "orders.view", 404},
    {"GET", "/order-forms/customer-context/:id", "/order-forms/customer-context/cus-none", nullptr, "orders.view", 404},
    {"GET", "/order-forms", "/order-forms?q=&page=0", nullptr, "orders.view", 200},
    {"POST", "/order-forms", "/order-forms", "{}", "orders.create", 400},
    {"GET", "/order-forms/:id", "/order-forms/ord-none", nullptr, "orders.view", 404},
    {"PUT", "/order-forms/:id", "/order-forms/ord-none", "{}", "orders.create", 400},
    {"POST", "/order-forms/:id/decision", "/order-forms/ord-none/decision", "{}", "orders.view orders.approve", 400},
    {"POST", "/order-forms/:id/to-quotation", "/order-forms/ord-none/to-quotation", "{}",
     "orders.view quotations.create", 400},
    {"GET", "/order-forms/settings", "/order-forms/settings", nullptr, "orders.view", 200},
    {"PUT", "/order-forms/settings", "/order-forms/settings", "{'defaultEntryMode':'boxes'}", "owner", 400},
    {"DELETE", "/order-forms/:id", "/order-forms/ord-none?expectedVersion=1", nullptr, "orders.view orders.delete", 404},
    {"PATCH", "/order-forms/:id/status", "/order-forms/ord-none/status", "{}", "orders.view orders.status", 400},
    {"POST", "/order-forms/:id/sync-tally", "/order-forms/ord-none/sync-tally", "{}", "orders.view tally.sync", 404},
    {"GET", "/sale-books/next-number", "/sale-books/next-number", nullptr, "sale_book.view", 200},
    {"GET", "/sale-books/tally-books", "/sale-books/tally-books", nullptr, "sale_book.view", 200},
    {"POST", "/sale-books/tally-books/refresh", "/sale-books/tally-books/refresh", "{}", "sale_book.view", 200},
    {"GET", "/sale-books/party-pending-orders/:id", "/sale-books/party-pending-orders/cus-none", nullptr, "sale_book.view", 404},
    {"GET", "/sale-books", "/sale-books?page=0", nullptr, "sale_book.view", 200},
    {"POST", "/sale-books", "/sale-books", "{}", "sale_book.view sale_book.create", 400},
    {"GET", "/sale-books/:id", "/sale-books/sb-none", nullptr, "sale_book.view", 404},
    {"PUT", "/sale-books/:id", "/sale-books/sb-none", "{}", "sale_book.view sale_book.edit", 400},
    {"DELETE", "/sale-books/:id", "/sale-books/sb-none?expectedVersion=1", nullptr, "sale_book.view sale_book.delete", 404},
    {"POST", "/sale-books/:id/sync-tally", "/sale-books/sb-none/sync-tally", "{}", "sale_book.view sale_book.sync_tally", 404},
    {"GET", "/catalogue/items", "/catalogue/items?paged=true", nullptr, "catalogue.view", 200},
    {"POST", "/catalogue/browse", "/catalogue/browse", "{'paged':'true'}", "catalogue.view", 200},
    {"GET", "/catalogue/preferences", "/catalogue/preferences", nullptr, "catalogue.view", 200},
    {"PUT", "/catalogue/preferences", "/catalogue/preferences", "{}", "catalogue.view", 400},
    {"GET", "/integrations/tally/bridge", "/integrations/tally/bridge", nullptr, "tally.manage|tally.sync|catalogue.edit", 200},
    {"GET", "/catalogue/sync/pending-summary", "/catalogue/sync/pending-summary", nullptr, "tally.sync|catalogue.edit", 200},
    {"POST", "/catalogue/sync/discard-staged", "/catalogue/sync/discard-staged", "{}", "tally.sync", 400},
    {"POST", "/catalogue/sync/retry-attention", "/catalogue/sync/retry-attention", "{'productId':7}", "tally.sync", 400},
    // No bridge company of that GUID.
    {"GET", "/catalogue/sync/:guid", "/catalogue/sync/none", nullptr, "tally.sync", 404},
    {"POST", "/catalogue/sync/:guid", "/catalogue/sync/none", "{}", "tally.sync", 404},
    {"POST", "/catalogue/sync/:guid/control", "/catalogue/sync/none/control", "{}", "tally.sync", 404},
    {"PUT", "/catalogue/sync/:guid/permission", "/catalogue/sync/none/permission", "{}", "tally.sync", 404},
    {"GET", "/catalogue/groups", "/catalogue/groups", nullptr, "catalogue.view", 200},
    {"PUT", "/catalogue/groups", "/catalogue/groups", "{}", "catalogue.view catalogue.classify", 400},
    {"GET", "/catalogue/audiences", "/catalogue/audiences", nullptr, "catalogue.view", 200},
    {"POST", "/catalogue/audiences", "/catalogue/audiences", "{}", "catalogue.view catalogue.classify", 400},
    {"DELETE", "/catalogue/audiences/:id", "/catalogue/audiences/men", "{}", "catalogue.view catalogue.classify", 400},
    {"POST", "/products", "/products", "{}", "catalogue.view catalogue.create", 400},
    {"POST", "/catalogue/items/archive", "/catalogue/items/archive", "{}", "catalogue.view catalogue.archive", 400},
    {"PUT", "/catalogue/items/bulk-edit", "/catalogue/items/bulk-edit", "{}", "catalogue.view catalogue.bulk_edit", 400},
    {"PUT", "/catalogue/items/:id/edit", "/catalogue/items/itm-0001/edit", "{}", "catalogue.view catalogue.edit", 400},
    {"PUT", "/catalogue/items/:id/barcodes", "/catalogue/items/itm-0001/barcodes", "{}", "catalogue.view catalogue.edit", 409},
    {"PUT", "/catalogue/items/:id/note", "/catalogue/items/itm-0001/note", "{}", "catalogue.view catalogue.notes", 400},
    {"POST", "/catalogue/items/:id/quantity-preview", "/catalogue/items/itm-0001/quantity-preview", "{}",
     "catalogue.view tally.adjust", 400},
    {"POST", "/catalogue/items/:id/quantity-confirm", "/catalogue/items/itm-0001/quantity-confirm", "{}",
     "catalogue.view tally.adjust", 400},
    {"PUT", "/catalogue/classification", "/catalogue/classification", "{}", "catalogue.view catalogue.classify", 400},
    {"POST", "/catalogue/items/:id/write-cancel", "/catalogue/items/itm-none/write-cancel", "{}",
     "catalogue.view tally.write|tally.adjust", 404},
    {"POST", "/catalogue/items/:id/photos", "/catalogue/items/itm-0001/photos", "{}", "catalogue.view catalogue.photo",
     400},
    {"GET", "/catalogue/items/:id/photo", "/catalogue/items/itm-0001/photo?version=none", nullptr,
     "catalogue.view catalogue.photos", 404},
    {"GET", "/catalogue/items/:id/photos", "/catalogue/items/itm-0001/photos", nullptr,
     "catalogue.view catalogue.photos", 200},
    {"GET", "/catalogue/items/:id/photos/:photo", "/catalogue/items/itm-0001/photos/primary?version=none", nullptr,
     "catalogue.view catalogue.photos", 404},
    {"GET", "/catalogue/sharing/photos/:id", "/catalogue/sharing/photos/itm-0001?version=none", nullptr,
     "catalogue.view catalogue.photos", 404},
    {"GET", "/catalogue/sharing/photos/:id/:photo", "/catalogue/sharing/photos/itm-0001/primary?version=none",
     nullptr, "catalogue.view catalogue.photos", 404},
    {"PUT", "/catalogue/items/:id/photo", "/catalogue/items/itm-0001/photo", "{}", "catalogue.view catalogue.photo", 400},
    {"DELETE", "/catalogue/items/:id/photo", "/catalogue/items/itm-0001/photo", "{}",
     "catalogue.view catalogue.photo.delete", 400},
    {"PATCH", "/catalogue/items/:id/photos/:photo", "/catalogue/items/itm-0001/photos/photo-2", "{}",
     "catalogue.view catalogue.photo", 400},
    {"DELETE", "/catalogue/items/:id/photos/:photo", "/catalogue/items/itm-0001/photos/photo-2", "{}",
     "catalogue.view catalogue.photo.delete", 400},
    {"GET", "/catalogue/photo-publications/:id", "/catalogue/photo-publications/itm-0001", nullptr,
     "catalogue.view tally.write", 200},
    {"POST", "/catalogue/photo-publications/:id", "/catalogue/photo-publications/itm-0001", "{}",
     "catalogue.view tally.write", 400},
    {"PUT", "/catalogue/photo-publications/:id/settings", "/catalogue/photo-publications/itm-0001/settings", "{}",
     "catalogue.view tally.write", 400},
    {"POST", "/catalogue/photo-publications/:id/cancel", "/catalogue/photo-publications/itm-none/cancel", "{}",
     "catalogue.view tally.write", 404},
    // Only under the manual clock: not there for this service.
    {"PUT", "/catalogue/photo-bridge", "/catalogue/photo-bridge", "{}", "open", 404},
    {"GET", "/customer-profile/options", "/customer-profile/options", nullptr, "crm.view|catalogue.share|catalogue.approve",
     200},
    {"GET", "/catalogue/sharing/customers", "/catalogue/sharing/customers?businessType=all&page=0&pageSize=50", nullptr,
     "catalogue.view catalogue.share|catalogue.approve crm.view", 200},
    {"POST", "/catalogue/sharing/preview", "/catalogue/sharing/preview", "{}",
     "catalogue.view catalogue.share|catalogue.approve crm.view", 400},
    {"POST", "/catalogue/sharing/approve", "/catalogue/sharing/approve", "{}",
     "catalogue.view catalogue.share|catalogue.approve crm.view", 400},
    {"POST", "/catalogue/sharing/:id/prepared", "/catalogue/sharing/shr-none/prepared", "{}",
     "catalogue.view catalogue.share|catalogue.approve crm.view", 400},
    {"POST", "/catalogue/sharing/:id/confirmed", "/catalogue/sharing/shr-none/confirmed", "{}",
     "catalogue.view catalogue.share|catalogue.approve crm.view", 400},
    {"GET", "/whatsapp/status", "/whatsapp/status", nullptr, "whatsapp.view", 200},
    {"GET", "/whatsapp/sender-preview", "/whatsapp/sender-preview", nullptr, "whatsapp.view", 200},
    {"POST", "/whatsapp/activate", "/whatsapp/activate", "{}", "owner", 400},
    // Not an object: pausing would otherwise pause the demo's sender.
    {"POST", "/whatsapp/pause", "/whatsapp/pause", "[]", "owner", 400},
    {"POST", "/whatsapp/send-catalogue", "/whatsapp/send-catalogue", "{}", "whatsapp.send", 400},
    {"GET", "/whatsapp/deliveries", "/whatsapp/deliveries", nullptr, "whatsapp.view", 200},
    {"GET", "/whatsapp/deliveries/:id", "/whatsapp/deliveries/wad-none", nullptr, "whatsapp.view", 404},
    {"POST", "/whatsapp/deliveries/:id/stop", "/whatsapp/deliveries/wad-none/stop", "{}", "whatsapp.view", 404},
    {"GET", "/whatsapp/replies", "/whatsapp/replies", nullptr, "whatsapp.view", 200},
    // Only a service started with a manual delivery clock (tests of the deliveries) has it.
    {"POST", "/whatsapp/simulator", "/whatsapp/simulator", "{}", "open", 404},
    {"GET", "/integrations/google-contacts/status", "/integrations/google-contacts/status", nullptr, "crm.import", 200},
    {"POST", "/integrations/google-contacts/connect", "/integrations/google-contacts/connect", "{}", "owner", 409},
    {"GET", "/integrations/google-contacts/consent/:state", "/integrations/google-contacts/consent/none", nullptr, "open", 404},
    {"POST", "/integrations/google-contacts/consent/:state", "/integrations/google-contacts/consent/none", "{}", "open", 404},
    {"POST", "/integrations/google-contacts/disconnect", "/integrations/google-contacts/disconnect", "[]", "owner", 400},
    {"PUT", "/integrations/google-contacts/preferences", "/integrations/google-contacts/preferences", "{}", "owner", 400},
    {"POST", "/integrations/google-contacts/read", "/integrations/google-contacts/read", "{}", "crm.import", 409},
    {"POST", "/integrations/google-contacts/csv", "/integrations/google-contacts/csv", "{}", "crm.import", 400},
    {"GET", "/integrations/google-contacts/preview", "/integrations/google-contacts/preview?provider=csv&q=&label=&mode=all&page=0", nullptr, "crm.import", 200},
    {"POST", "/integrations/google-contacts/apply", "/integrations/google-contacts/apply", "{}", "crm.import", 400},
    {"POST", "/integrations/google-contacts/simulator", "/integrations/google-contacts/simulator", "{}", "open", 404},
    {"GET", "/tally-parties/status", "/tally-parties/status", nullptr, "crm.import", 200},
    {"POST", "/tally-parties/refresh-groups", "/tally-parties/refresh-groups", "[]", "crm.import", 400},
    {"POST", "/tally-parties/import", "/tally-parties/import", "{}", "crm.import", 400},
    {"POST", "/tally-parties/control", "/tally-parties/control", "{}", "crm.import", 400},
    {"GET", "/call-reviews", "/call-reviews?page=0", nullptr, "ai.call_review", 200},
    {"GET", "/call-reviews/:id", "/call-reviews/cr-none", nullptr, "ai.call_review", 404},
    {"POST", "/call-reviews/upload", "/call-reviews/upload", "{}", "ai.call_review.upload", 400},
    {"POST", "/call-reviews/:id/apply", "/call-reviews/cr-none/apply", "{}", "ai.call_review crm.view crm.followup", 400},
    {"POST", "/call-reviews/:id/catalogue", "/call-reviews/cr-none/catalogue", "{}", "ai.call_review catalogue.view", 400},
    // Live call links are the online workspace's; the test control is there only under a manual clock.
    {"POST", "/call-links", "/call-links", "{}", "session", 404},
    {"GET", "/call-link/", "/call-link/", nullptr, "open", 200},
    {"POST", "/call-reviews/simulator", "/call-reviews/simulator", "{}", "open", 404},
    {"GET", "/agent/catalogue/model", "/agent/catalogue/model", nullptr, "ai.chat|ai.manage", 200},
    {"POST", "/agent/catalogue/model/prepare", "/agent/catalogue/model/prepare", "[]", "ai.chat|ai.manage", 400},
    {"POST", "/agent/catalogue/model/simulator", "/agent/catalogue/model/simulator", "{}", "open", 404},
    {"GET", "/settings/sales-agent", "/settings/sales-agent", nullptr, "ai.manage", 200},
    {"PUT", "/settings/sales-agent", "/settings/sales-agent", "{}", "owner", 400},
    {"POST", "/agent/preview", "/agent/preview", "{}", "ai.manage", 400},
    {"POST", "/integrations/tally/bridge/connection-code", "/integrations/tally/bridge/connection-code", "{\"label\":7}",
     "owner", 400},
    {"POST", "/integrations/tally/bridge/jobs", "/integrations/tally/bridge/jobs", "{}", "tally.sync", 400},
    {"GET", "/integrations/tally/bridge/jobs/:id", "/integrations/tally/bridge/jobs/none", nullptr, "tally.sync", 404},
    {"DELETE", "/integrations/tally/bridge/jobs/:id", "/integrations/tally/bridge/jobs/none", nullptr, "tally.sync", 404},
    {"POST", "/integrations/tally/bridge/simulator", "/integrations/tally/bridge/simulator", "{}", "open", 404},
    // The bridge program's side: no session, the code or its credential instead.
    {"POST", "/tally/bridge/pair", "/tally/bridge/pair", "{}", "open", 400},
    {"POST", "/tally/bridge/heartbeat", "/tally/bridge/heartbeat", "{\"workspace\":\"ws-kesarbagh\"}", "open", 401},
    {"POST", "/tally/bridge/offline", "/tally/bridge/offline", "{\"workspace\":\"ws-kesarbagh\"}", "open", 401},
    {"GET", "/catalogue/imports/companies/:jobId", "/catalogue/imports/companies/none", nullptr, "catalogue.view tally.sync", 404},
    {"POST", "/catalogue/imports/preview", "/catalogue/imports/preview", "{}", "catalogue.view tally.sync", 400},
    {"POST", "/catalogue/imports/commit", "/catalogue/imports/commit", "{}", "catalogue.view tally.sync catalogue.edit", 400},
    {"POST", "/catalogue/tally-photos/apply", "/catalogue/tally-photos/apply", "{}",
     "catalogue.view tally.sync catalogue.edit", 400},
    // The first upload: this computer's side is its owner's; the online side's routes are not served here.
    {"GET", "/workspace-transfer/upload", "/workspace-transfer/upload", nullptr, "owner", 200},
    {"PUT", "/workspace-transfer/upload", "/workspace-transfer/upload", "{}", "owner", 400},
    {"POST", "/workspace-transfer/preview", "/workspace-transfer/preview", "{}", "owner", 200},
    {"POST", "/workspace-transfer/page", "/workspace-transfer/page", "{}", "owner", 400},
    {"GET", "/workspace-transfer/link", "/workspace-transfer/link", nullptr, "owner", 200},
    {"PUT", "/workspace-transfer/link", "/workspace-transfer/link", "{}", "owner", 400},
    {"GET", "/local-workspace-presence", "/local-workspace-presence", nullptr, "open", 200},
    {"GET", "/workspace-transfer/destination", "/workspace-transfer/destination", nullptr, "session", 404},
    {"POST", "/workspace-transfer/begin", "/workspace-transfer/begin", "{}", "session", 404},
    {"POST", "/workspace-transfer/batch", "/workspace-transfer/batch", "{}", "session", 404},
    {"POST", "/workspace-transfer/commit", "/workspace-transfer/commit", "{}", "session", 404},
    // The two-way merge, the same way round: this computer's side its owner's, the online side's not served here.
    {"POST", "/workspace-transfer/merge/inventory", "/workspace-transfer/merge/inventory", "{}", "owner", 400},
    {"POST", "/workspace-transfer/merge/rows", "/workspace-transfer/merge/rows", "{}", "owner", 400},
    {"POST", "/workspace-transfer/merge/acknowledge", "/workspace-transfer/merge/acknowledge", "{}", "owner", 400},
    {"POST", "/workspace-transfer/merge/finish", "/workspace-transfer/merge/finish", "{}", "owner", 400},
    {"POST", "/workspace-transfer/merge/copy-baselines", "/workspace-transfer/merge/copy-baselines", "{}", "owner", 400},
    {"POST", "/workspace-transfer/merge/download/inspect", "/workspace-transfer/merge/download/inspect", "{}", "owner", 400},
    {"POST", "/workspace-transfer/merge/download/apply", "/workspace-transfer/merge/download/apply", "{}", "owner", 400},
    {"POST", "/workspace-transfer/merge/inspect", "/workspace-transfer/merge/inspect", "{}", "session", 404},
    {"POST", "/workspace-transfer/merge/preview", "/workspace-transfer/merge/preview", "{}", "session", 404},
    {"POST", "/workspace-transfer/merge/apply", "/workspace-transfer/merge/apply", "{}", "session", 404},
    {"POST", "/workspace-transfer/merge/copy-hashes", "/workspace-transfer/merge/copy-hashes", "{}", "session", 404},
    {"POST", "/workspace-transfer/merge/download/inventory", "/workspace-transfer/merge/download/inventory", "{}", "session", 404},
    {"POST", "/workspace-transfer/merge/download/rows", "/workspace-transfer/merge/download/rows", "{}", "session", 404},
    // Disconnects the demo's bridge, which no other row needs.
    {"DELETE", "/integrations/tally/bridge", "/integrations/tally/bridge", nullptr, "owner", 200},
    // Ends the callers' sessions: the last row, and the callers sign in again after it.
    {"POST", "/logout", "/logout", "{}", "session", 200},
};

// Both sides of the comparison and the names of the data rows are built here, for example \"DELETE
// /quarn/macros/:id\", so a change of format stays consistent.
QString routeKey(const QString& method, const QString& pattern) { return method + QLatin1Char(' ') + pattern; }

// "METHOD /pattern" of every route the service's sources register; `problem` tells of a
// registration the reading could not make out.
std::set<QString> registeredRoutes(QString& problem)
{
    // The source root is a string literal joined to \"/service\" by the preprocessor, so the build
    // must define it as a quoted path. A wrong path raises no problem text: the walk finds no
    // files and the set comes back empty, which the size check in everyRegisteredRouteHasARow
    // catches.
    const QDir sources(QStringLiteral(NABRU_TEST_SOURCE_ROOT "/service"));
    // The \\s* parts let a registration break its line after the bracket or after the comma. Both
    // arguments must be plain string literals: a method or path held in a constant does not match,
    // and the count further down then reports the file.
    static const QRegularExpression registration(QStringLiteral("router\\.add\\(\\s*\"([A-Z]+)\",\\s*\"([^\"]+)\""));
    std::set<QString> routes;
    // Each family's routes sit in its own folder.
    for (QDirIterator it(sources.path(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const auto path = it.next();
        const auto name = sources.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem += name + QStringLiteral(" unreadable; ");
            continue;
        }
        const auto text = QString::fromUtf8(file.readAll());
        // Counts the matches in this file, not the distinct routes, so that it can be set against
        // the plain count of \"router.add(\" below.
        int read = 0;
        // This `it` is the match iterator and hides the folder iterator of the outer loop. `read`
        // goes up once for each match, in the loop header.
        for (auto it = registration.globalMatch(text); it.hasNext(); ++read) {
            const auto match = it.next();
            // The set folds a route registered twice into one entry. `read` still counts both, so
            // a repetition is not reported as a problem.
            routes.insert(routeKey(match.captured(1), match.captured(2)));
        }
        // Compares every occurrence of the call text with the matches made. With three occurrences
        // and two matches, one registration escaped the pattern and the file is named in
        // `problem`. This is a plain text count, so the same words in a comment count as an
        // occurrence too.
        if (text.count(QStringLiteral("router.add(")) != read)
            problem += name + QStringLiteral(": a registration not of the form router.add(\"METHOD\", \"/path\", …); ");
    }
    return routes;
}

struct Caller
{
    // The key that caller() looks up and the name shown in failure texts. signInEveryone also
    // treats \"nobody\" and \"suspended\" specially by this name, so renaming either means
    // changing it there as well.
    const char* name;
    // Empty for the caller without a session; the others must have one, and signInEveryone fails
    // when it is missing.
    QString cookie;
    // Stays empty for \"nobody\" and \"suspended\", and expectedStatus reads an empty role as 401.
    // It is filled only from a successful GET /access.
    std::string role;
    Json permissions; // the caller's access record, as the service hands it out
};

bool holdsAll(const Caller& caller, const QString& rule)
{
    // Terms parted by spaces must each hold; keys parted by \"|\" are alternatives within one
    // term. For \"catalogue.view catalogue.create|catalogue.edit\", a caller with catalogue.view
    // and catalogue.edit passes both terms, while one with catalogue.create and catalogue.edit but
    // no catalogue.view fails at the first.
    for (const auto& term : rule.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool any = false;
        // A key the access record does not list counts as not held. A misspelt key in a rule
        // therefore shows up as an expected 403 where the service answers something else.
        for (const auto& key : term.split(QLatin1Char('|')))
            any = any || caller.permissions.value(key.toStdString(), false);
        if (!any) return false;
    }
    // Reached when no term failed, so a rule without any term would let every signed-in caller
    // pass.
    return true;
}

int expectedStatus(const RouteRow& row, const Caller& caller)
{
    // The tests below are ordered as a gate: open routes first, then the session, then role or
    // permissions. For POST /team, whose rule is \"owner\" and whose `allowed` is 400, a caller
    // without a session is expected to get 401, a signed-in caller with another role 403, and an
    // owner 400.
    const QString rule = QString::fromLatin1(row.rule);
    if (rule == QLatin1String("open")) return row.allowed;
    // Must come before the permissions are read: the suspended caller's record is still null, and
    // this return keeps it away from holdsAll.
    if (caller.role.empty()) return 401; // no session, or the session of a suspended account
    // Also covers routes this service does not serve but still guards. POST /call-links expects
    // 401 without a session and 404 with one, so the session is checked before the route says it
    // is not there.
    if (rule == QLatin1String("session")) return row.allowed;
    if (rule == QLatin1String("owner")) return caller.role == "owner" ? row.allowed : 403;
    // The owner gets no shortcut here: on rows with permission keys it passes through its own
    // access record like anyone else, so a right missing from that record shows up as a
    // difference.
    return holdsAll(caller, rule) ? row.allowed : 403;
}

// A route that reads, writes or echoes a customer, as three teammates call it: one who may see
// the customer, one who may not and one without crm.view, with the status each gets. `path` and
// `body` name what the fixture made ({customer}, {delivery}, {share}, {apiShare}, {article},
// {token}; {fresh} is new on every request). `byId`: the hidden callers must get what the same
// request naming records that do not exist gets. `names`: the first caller's answer names the
// customer. No answer to the other two ever does.
struct VisibilityRow
{
    // Names the data row and is also the key for visibilityRow, through which makeHiddenCustomer
    // reuses some rows. Renaming a row it uses means renaming it there too.
    const char* name;
    const char* method;
    // Placeholders are replaced as plain text by filled, in the path and the body alike. One that
    // the fixture has not yet given a value is sent as it stands, braces included.
    const char* path;
    const char* body;
    // Reads of a single record answer 404 to the hidden callers, saves that name the customer 400,
    // and lists 200 with the customer left out. The third caller gets 403 where the route itself
    // asks for crm.view.
    int may, mayNot, noCrm;
    // When set, each hidden caller sends the request a second time with made-up ids, and status
    // and error text must match the first answer.
    bool byId;
    bool names;
};

// The rows share the one customer and the records made in makeHiddenCustomer, and several repeat a
// request the fixture already sent, so those routes must accept repetition. The approval row's
// selection repeats the fields of the preview row, because {token} came from reviewing exactly
// that selection; change the two together.
constexpr VisibilityRow kVisibility[] = {
    {"directory entry", "GET", "/customer-directory/{customer}", nullptr, 200, 404, 403, true, true},
    {"directory search", "GET", "/customer-directory?q=zephyrine", nullptr, 200, 200, 403, false, true},
    {"sharing customers", "GET",
     "/catalogue/sharing/customers?city=&businessType=all&segment=&brand=&q=zephyrine&page=0&pageSize=50", nullptr,
     200, 200, 403, false, true},
    {"sharing customers, the city's facet", "GET",
     "/catalogue/sharing/customers?city=&businessType=all&segment=&brand=&q=&page=0&pageSize=1", nullptr, 200, 200,
     403, false, true},
    {"profile options", "GET", "/customer-profile/options", nullptr, 200, 200, 200, false, true},
    {"sharing preview", "POST", "/catalogue/sharing/preview",
     "{'customerId':'{customer}','recipientPhone':'primary','recipientIds':['{customer}'],'productIds':['{article}'],"
     "'fields':['name','sku'],'photos':true,'priceFormat':'plain','showRateLabel':true}",
     200, 404, 403, true, true},
    {"sharing approval", "POST", "/catalogue/sharing/approve",
     "{'selection':{'customerId':'{customer}','recipientPhone':'primary','recipientIds':['{customer}'],"
     "'productIds':['{article}'],'fields':['name','sku'],'photos':true,'priceFormat':'plain','showRateLabel':true},"
     "'reviewToken':'{token}','approved':true,'purpose':'pdf'}",
     200, 404, 403, true, true},
    {"share prepared", "POST", "/catalogue/sharing/{share}/prepared", "{'purpose':'pdf'}", 200, 404, 403, true, true},
    {"share confirmed", "POST", "/catalogue/sharing/{share}/confirmed", "{'productIds':['{article}']}", 200, 404, 403,
     true, true},
    {"order form saved", "POST", "/order-forms",
     "{'id':'ord-vis-{fresh}','mutationId':'mut-vis-{fresh}','expectedVersion':0,'form':{'leadId':'{customer}',"
     "'orderDate':'2026-12-31','deliveryDate':null,'discountBps':0,'overrideStockBlock':false,'status':'Draft',"
     "'lines':[{'productId':'{article}','entryMode':'unit','boxes':1,'piecesPerBox':1,'quantity':2,'unit':'piece',"
     "'rateBasis':'piece'}]}}",
     200, 400, 400, true, true},
    {"order customer context", "GET", "/order-forms/customer-context/{customer}", nullptr, 200, 404, 404, true, false},
    {"sale book saved", "POST", "/sale-books",
     "{'id':'sb-vis-{fresh}','mutationId':'mut-vis-{fresh}','form':{'leadId':'{customer}','tallyVoucherType':'Sales',"
     "'lines':[{'productId':'{article}','entryMode':'unit','boxes':1,'piecesPerBox':1,'quantity':2,'unit':'piece',"
     "'rateBasis':'piece'}]}}",
     200, 400, 400, true, true},
    {"sale book pending orders", "GET", "/sale-books/party-pending-orders/{customer}", nullptr, 200, 404, 404, true, false},
    {"order defaults", "GET", "/order-forms/next-number", nullptr, 200, 200, 200, false, true},
    {"quotation saved", "POST", "/quotes",
     "{'requestId':'req-vis-{fresh}','leadId':'{customer}','validUntil':'2027-01-15','discountBps':0,"
     "'lines':[{'productId':'{article}','quantity':3}]}",
     200, 400, 400, true, true},
    {"quotations", "GET", "/quotes", nullptr, 200, 200, 200, false, true},
    {"snapshot", "GET", "/bootstrap", nullptr, 200, 200, 200, false, true},
    {"assistant's referenced records", "GET", "/assistant/sources?ids={customer}", nullptr, 200, 200, 200, true, true},
    {"assistant's answer to a choice", "POST", "/assistant/chat",
     "{'question':'Choose this customer','requestId':'req-vis-{fresh}','selection':'{customer}'}", 200, 200, 200, true,
     true},
    {"deliveries", "GET", "/whatsapp/deliveries", nullptr, 200, 200, 200, false, true},
    {"delivery", "GET", "/whatsapp/deliveries/{delivery}", nullptr, 200, 404, 404, true, true},
    {"delivery stopped", "POST", "/whatsapp/deliveries/{delivery}/stop", "{}", 200, 404, 404, true, true},
    // Sent already: the first caller gets the delivery it made again.
    {"share sent again", "POST", "/whatsapp/send-catalogue",
     "{'shareId':'{apiShare}','connectionId':'{connection}','permissionConfirmed':true}", 200, 404, 404, true, true},
};

// `name` must be one of the table's own names, since the row found is dereferenced at once.
const VisibilityRow& visibilityRow(const char* name)
{
    return *std::find_if(std::begin(kVisibility), std::end(kVisibility),
                         [&](const VisibilityRow& row) { return qstrcmp(row.name, name) == 0; });
}

bool carriesRates(const Json& record)
{
    // Searches the whole record as text, so a rate nested in a list or an inner object is found
    // too. The quotes keep a longer key that merely contains one of these from matching. The key
    // alone counts: a record with \"taxConfigured\" set to false still carries it.
    return std::any_of(std::begin(kRateKeys), std::end(kRateKeys),
                       [&](const char* key) { return record.dump().find(std::string("\"") + key + "\"") != std::string::npos; });
}

} // namespace

// Qt Test runs initTestCase first and then the test slots in the order they are declared, all
// against one service and one database. Later slots therefore see what earlier ones changed, and
// each editing test works on articles of its own. QVERIFY and QCOMPARE return only from the
// function they stand in: after a failure inside a helper the slot that called it goes on, though
// the test is already marked as failed.
class TestStandInRights : public QObject
{
    Q_OBJECT

private:
    // Null until initTestCase makes it. Each request helper goes through its base address, so none
    // can be used before that.
    std::unique_ptr<StandInService> m_service;
    // Emptied and refilled by signInEveryone, the second time after the /logout row. A reference
    // taken from caller() is valid only until then.
    std::vector<Caller> m_callers;

    // A customer one teammate added, what the first of the visibility callers made for it, and
    // the texts that tell of it.
    struct Hidden
    {
        // Session cookies, not names. They are not among m_callers, so the /logout row does not
        // end these sessions and the later visibility tests can still use them.
        QString may, mayNot, noCrm;
        // The keys include their braces, for example \"{customer}\", because filled replaces them
        // as they are. The map grows step by step while the fixture makes its records.
        std::map<QString, QString> values; // placeholder → the record it names
        // Company, contact, phone, city and transport of the customer as the service stored them.
        // A single one of them in an answer counts as telling of the customer.
        std::vector<std::string> marks;    // lower case
    };
    Hidden m_hidden;
    // Only ever goes up, so a {fresh} id is not used twice within a run.
    int m_fresh = 0;

    QString api(const QString& path) const { return m_service->apiBase() + path; }
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        // A null Json becomes an empty body, which is why calls pass nullptr for a GET. It also
        // means that a body consisting of the JSON value null cannot be sent through here.
        return sendRequest(api(path), method, body.is_null() ? QByteArray() : jsonBody(body), cookie);
    }
    QString login(const char* identity, const char* password) const
    {
        // The result is not checked here; signInEveryone and makeHiddenCustomer test the cookie
        // for being empty.
        return signInAt(m_service->apiBase(), QString::fromLatin1(identity), QString::fromLatin1(password)).sessionCookie();
    }
    const Caller& caller(const char* name) const
    {
        // The name must be one that signInEveryone adds, and m_callers must be filled already.
        // initTestCase signs the owner in by itself for its first steps because this cannot be
        // used so early.
        return *std::find_if(m_callers.begin(), m_callers.end(),
                             [&](const Caller& c) { return qstrcmp(c.name, name) == 0; });
    }
    Json ownersArticle(const std::string& id) const
    {
        // Read as the owner, whose answer includes rate and tax, so the tests can compare the
        // whole record and see a changed rate that the teammate's own answer would not show.
        const auto answer = send(QStringLiteral("/catalogue/items"), "GET", nullptr, caller("owner").cookie);
        for (const auto& item : answer.json["items"])
            if (stringAt(item, "id") == id) return item;
        // Null stands for an article not in the list. Tests that compare before and after first
        // check for an object, or two nulls would pass as unchanged.
        return nullptr;
    }
    bool setAccount(const char* email, const char* column, const QString& value) const
    {
        // The column name is joined into the statement, since a name cannot be bound as a value;
        // pass only a literal from this file. The address and the new value are bound: ?1 is the
        // address and ?2 the value, in the order of the list below, although ?2 comes first in the
        // text.
        const auto sql = QByteArray("UPDATE users SET ") + column + " = ?2 WHERE email = ?1";
        return changeStandInDatabase(m_service->dataRoot(), sql.constData(), {QString::fromLatin1(email), value});
    }

    // Every caller with a fresh session and the access record the service gives it.
    void signInEveryone()
    {
        // Needed because the /logout row calls this again: without it the old entries with ended
        // sessions would stay in front, and caller() would find them first.
        m_callers.clear();
        const auto demo = demoSignInAt(m_service->apiBase()).sessionCookie();
        // An empty cookie and an empty role, which expectedStatus turns into 401 on every row that
        // is not open.
        m_callers.push_back({"nobody", {}, {}, Json::object()});
        // Role and permissions are left blank for this and the following callers and filled in the
        // loop below from what GET /access answers. The expectations thus follow the rights the
        // service reports, not a second list kept here.
        m_callers.push_back({"demo owner", demo, {}, {}});
        m_callers.push_back({"owner", login("harish", kOwnerPassword), {}, {}});
        m_callers.push_back({"staff", login("farhan", kStaffPassword), {}, {}});
        m_callers.push_back({"trainee", login("pooja", kStaffPassword), {}, {}});
        m_callers.push_back({"dispatch", login("ravi", kStaffPassword), {}, {}});
        m_callers.push_back({"no catalogue", login(kNoCatalogue, kStaffPassword), {}, {}});
        m_callers.push_back({"editor without rates", login(kNoRates, kStaffPassword), {}, {}});
        // A session opened before the owner suspended the account.
        QVERIFY(setAccount(kSuspended, "active", QStringLiteral("1")));
        // Signed in between the two account changes, while the account is active. That gives a
        // real session whose account is suspended afterwards, which is a different case from a
        // sign-in that was refused.
        m_callers.push_back({"suspended", login(kSuspended, kStaffPassword), {}, {}});
        // Puts the suspension back, and must happen before the loop asks for /access, where this
        // session is expected to answer 401.
        QVERIFY(setAccount(kSuspended, "active", QStringLiteral("0")));
        for (auto& c : m_callers) {
            if (qstrcmp(c.name, "nobody") == 0) continue;
            // Applies to the suspended caller as well. Without a cookie it would be just another
            // caller without a session, and its 401 would prove nothing.
            QVERIFY2(!c.cookie.isEmpty(), c.name);
            const auto access = send(QStringLiteral("/access"), "GET", nullptr, c.cookie);
            if (qstrcmp(c.name, "suspended") == 0) {
                QCOMPARE(access.status, 401);
                // Leaves the role empty on purpose, so expectedStatus puts this caller at 401 like
                // one without a session.
                continue;
            }
            QCOMPARE(access.status, 200);
            c.role = stringAt(access.json, "role");
            c.permissions = access.json["permissions"];
        }
    }

    // A teammate added by the owner, then given rights of their own: every catalogue and
    // Tally right switched on, but for `without`.
    void addTeammate(const char* name, const char* email, const char* without, const Json& keys, const QString& owner)
    {
        // Runs before signInEveryone, while m_callers is still empty, and so takes the owner's
        // cookie as an argument. It does not sign the teammate in; signInEveryone does that by the
        // address.
        const Json member{{"name", name}, {"email", email}, {"password", kStaffPassword}};
        QCOMPARE(send(QStringLiteral("/team"), "POST", member, owner).status, 200);
        // Starts as an object rather than null, so that even without a matching key an object is
        // what gets stored.
        Json grants = Json::object();
        // Takes only the key names from the owner's record. With `without` set to
        // \"catalogue.rates\", that key is written as false and each other catalogue.* and tally.*
        // key as true; keys of other families are left out, so the account keeps its defaults for
        // them.
        for (const auto& [key, held] : keys.items())
            if (key.starts_with("catalogue.") || key.starts_with("tally.")) grants[key] = key != without;
        QVERIFY(setAccount(email, "grants", QString::fromStdString(grants.dump())));
    }

    QString teammate(const char* name, const char* email, const Json& grants) const
    {
        // Unlike addTeammate, this stores exactly the grants it is given and signs in at once. It
        // needs the owner among m_callers.
        const Json member{{"name", name}, {"email", email}, {"password", kStaffPassword}};
        // Failure is told by an empty cookie, because QVERIFY can only be used in a function that
        // returns nothing. makeHiddenCustomer checks the cookies it gets back.
        if (send(QStringLiteral("/team"), "POST", member, caller("owner").cookie).status != 200) return {};
        if (!setAccount(email, "grants", QString::fromStdString(grants.dump()))) return {};
        return login(email, kStaffPassword);
    }
    // `text` with the fixture's records, or with records that do not exist when `missing`.
    QString filled(QString text, bool missing)
    {
        // Only the customer and the records made for it have a made-up counterpart. Article, token
        // and connection stay real even when `missing` is set, so a refusal comes from the record
        // that is not there and not from some other part of the request.
        static const std::map<QString, QString> gone{{QStringLiteral("{customer}"), QStringLiteral("cus-gone-0001")},
                                                     {QStringLiteral("{delivery}"), QStringLiteral("wad-gone-0001")},
                                                     {QStringLiteral("{share}"), QStringLiteral("shr-gone-0001")},
                                                     {QStringLiteral("{apiShare}"), QStringLiteral("shr-gone-0002")}};
        // A placeholder without an entry in the map is left alone. The preview row can therefore
        // be filled before there is a token, a share or a delivery, since its text uses none of
        // them.
        for (const auto& [key, value] : m_hidden.values)
            text.replace(key, missing && gone.count(key) ? gone.at(key) : value);
        // Every {fresh} in one text gets the same number, so an id and its mutation id belong
        // together. Each call takes a number whether the text uses it or not: for a first request
        // with a body the path takes 1 and the body 2, giving \"req-vis-2\".
        return text.replace(QStringLiteral("{fresh}"), QString::number(++m_fresh));
    }
    HttpAnswer visibilityCall(const VisibilityRow& row, const QString& cookie, bool missing)
    {
        // Path and body are filled with the same `missing`, so one request does not mix real and
        // made-up customers.
        const auto path = filled(QString::fromLatin1(row.path), missing);
        // The placeholders are replaced before the text is parsed, so the values land inside its
        // quotes as ordinary strings. A row without a body yields a null Json, which send turns
        // into no body.
        const auto body = row.body ? jsonLiteral(filled(QString::fromLatin1(row.body), missing).toUtf8().constData())
                                   : Json();
        return send(path, row.method, body, cookie);
    }
    // The customer and the records made for it, made by teammates of their own.
    void makeHiddenCustomer()
    {
        // Adds the customer and then takes no further part. The three callers compared later are
        // other people, so none of them sees the customer merely for having added it.
        const auto adder = teammate("Anita Verma", "anita@kesarbagh.example", Json::object());
        // This grant is what sets the first caller apart from the second, who gets no grant at
        // all.
        m_hidden.may = teammate("Kiran Shah", "kiran@kesarbagh.example", Json{{"crm.view_other_staff_customers", true}});
        m_hidden.mayNot = teammate("Dev Malhotra", "dev@kesarbagh.example", Json::object());
        // Switches crm.view off explicitly, as an account without grants of its own is the case
        // tested by the second caller.
        m_hidden.noCrm = teammate("Sunil Gupta", "sunil@kesarbagh.example", Json{{"crm.view", false}});
        QVERIFY(!adder.isEmpty() && !m_hidden.may.isEmpty() && !m_hidden.mayNot.isEmpty() && !m_hidden.noCrm.isEmpty());

        // Unusual words on purpose: the answers are searched for them as plain text, so a name
        // shared with a seeded customer would look like a leak. The city is as unusual as the
        // company, because a list of cities can tell of a customer too.
        const Json customer{{"company", "Zephyrine Looms"},   {"contact", "Quillon Marsh"},
                            {"phone", "9123409876"},          {"city", "Xandupur"},
                            {"preferredTransport", "Zephyr Roadlines"},
                            {"valuePaise", 150000},           {"stage", "Qualified"},
                            {"source", "WhatsApp"},           {"language", "English"},
                            {"followUp", nullptr},            {"interest", "Kurtis"}};
        const auto added = send(QStringLiteral("/leads"), "POST", customer, adder);
        QVERIFY2(added.status == 200, added.body.constData());
        const auto id = stringAt(added.json, "id");
        // The marks come from the stored record rather than from what was sent, so they have the
        // form the service gives out, for instance if it writes a phone number differently.
        const auto stored = send(QStringLiteral("/customer-directory/") + QString::fromStdString(id), "GET", nullptr, adder);
        QCOMPARE(stored.status, 200);
        // Put in lower case through QString, exactly as the test does with each answer; the two
        // must stay alike for the search to match.
        for (const auto* key : {"company", "contact", "phone", "city", "preferredTransport"})
            m_hidden.marks.push_back(QString::fromStdString(stringAt(stored.json, key)).toLower().toStdString());

        // A priced article sold by the piece, made at will.
        std::string article;
        const auto all = send(QStringLiteral("/order-forms/lookup?q=&limit=100&offset=0"), "GET", nullptr,
                              caller("owner").cookie);
        // Takes the first fitting article and passes over the rest once `article` is set. It has
        // to suit the rows that use {article}: they order by the piece and do not override a stock
        // block, and the owner's lookup shows whether a rate is set.
        for (const auto& item : all.json["items"])
            if (article.empty() && stringAt(item, "availabilityPolicy") == "can_produce" &&
                stringAt(item, "unit") == "piece" && item.contains("pricePaise"))
                article = stringAt(item, "id");
        // Stops here if the seeded data no longer holds such an article, before the later steps
        // fail for a reason harder to read.
        QVERIFY(!article.empty());
        // The id of the WhatsApp connection, which the \"share sent again\" row has to name.
        const auto connection = send(QStringLiteral("/whatsapp/status"), "GET", nullptr, m_hidden.may).json;
        // Assigns the whole map and so drops whatever was in it. The token, shares and delivery
        // are added below and must come after this.
        m_hidden.values = {{QStringLiteral("{customer}"), QString::fromStdString(id)},
                           {QStringLiteral("{article}"), QString::fromStdString(article)},
                           {QStringLiteral("{connection}"),
                            QString::fromStdString(stringAt(connection["connection"], "id"))}};

        // What the one who may see it made: a quotation, shares for a file and for WhatsApp, a delivery.
        const auto& preview = visibilityRow("sharing preview");
        // The fixture sends the same rows the test sends later, so both ask for a record in the
        // same way and the table stays the one place where the requests are written down.
        const auto reviewed = visibilityCall(preview, m_hidden.may, false);
        QVERIFY2(reviewed.status == 200, reviewed.body.constData());
        m_hidden.values[QStringLiteral("{token}")] = QString::fromStdString(stringAt(reviewed.json, "reviewToken"));
        // Filled from the preview row again, so the approvals below carry the very selection that
        // was just reviewed.
        const auto selection = jsonLiteral(filled(QString::fromLatin1(preview.body), false).toUtf8().constData());
        // Two approvals from one review, differing only in purpose: \"pdf\" gives the share for a
        // file and \"api\" the one that can be sent by WhatsApp. Both are made by the caller who
        // may see the customer.
        const auto approved = [&](const char* purpose) {
            return send(QStringLiteral("/catalogue/sharing/approve"), "POST",
                        Json{{"selection", selection}, {"reviewToken", reviewed.json["reviewToken"]},
                             {"approved", true}, {"purpose", purpose}},
                        m_hidden.may);
        };
        const auto file = approved("pdf");
        QVERIFY2(file.status == 200, file.body.constData());
        m_hidden.values[QStringLiteral("{share}")] = QString::fromStdString(stringAt(file.json, "id"));
        // Possible only now that {share} has its value. The table sends this request again later,
        // and the allowed caller must then still get 200.
        const auto prepared = visibilityCall(visibilityRow("share prepared"), m_hidden.may, false);
        QVERIFY2(prepared.status == 200, prepared.body.constData());
        const auto message = approved("api");
        QVERIFY2(message.status == 200, message.body.constData());
        m_hidden.values[QStringLiteral("{apiShare}")] = QString::fromStdString(stringAt(message.json, "id"));
        // The first sending of the share, which creates the delivery. The row's own test repeats
        // it and expects 200 once more.
        const auto sent = visibilityCall(visibilityRow("share sent again"), m_hidden.may, false);
        QVERIFY2(sent.status == 200, sent.body.constData());
        m_hidden.values[QStringLiteral("{delivery}")] = QString::fromStdString(stringAt(sent.json, "id"));
        // Gives the quotation list and the snapshot something that names the customer.
        // quotationsFollowWhoMadeThem also relies on this quotation as its first example.
        const auto quoted = visibilityCall(visibilityRow("quotation saved"), m_hidden.may, false);
        QVERIFY2(quoted.status == 200, quoted.body.constData());
    }

private slots:
    void initTestCase()
    {
        // The order of this function is fixed: the service first, then the two teammates, then the
        // sign-ins that include them, and last the hidden customer, which needs the owner from
        // m_callers.
        m_service = std::make_unique<StandInService>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        const auto owner = login("harish", kOwnerPassword);
        // The owner's access record serves as the list of permission keys from which addTeammate
        // builds its grants.
        const auto keys = send(QStringLiteral("/access"), "GET", nullptr, owner).json["permissions"];
        // Both keys must exist, because addTeammate can only switch off a key it finds. Without
        // this check a renamed right would leave the teammate simply without an entry for it.
        QVERIFY(keys.contains("catalogue.view") && keys.contains("catalogue.rates"));
        addTeammate("Vikram Desai", kNoCatalogue, "catalogue.view", keys, owner);
        addTeammate("Meera Iyer", kNoRates, "catalogue.rates", keys, owner);
        signInEveryone();
        // Granted, yet not in force without the catalogue it requires; what does not require it stays.
        QCOMPARE(caller("no catalogue").permissions.value("catalogue.notes", true), false);
        // The fallback given to value() in these checks is the opposite of what is expected, so a
        // key missing from the record fails instead of passing by accident.
        QCOMPARE(caller("no catalogue").permissions.value("tally.sync", false), true);
        QCOMPARE(caller("editor without rates").permissions.value("catalogue.edit", false), true);
        makeHiddenCustomer();
    }

    void everyRegisteredRouteHasARow()
    {
        QString problem;
        const auto registered = registeredRoutes(problem);
        // Checked first: when a registration could not be read, the lists of missing and unknown
        // routes below would mislead.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Guards against a reading that found little or nothing, such as a wrong source folder.
        // The number is only a floor and need not follow the table.
        QVERIFY(registered.size() > 30);
        std::set<QString> listed;
        for (const auto& row : kRoutes)
            QVERIFY2(listed.insert(routeKey(QString::fromLatin1(row.method), QString::fromLatin1(row.pattern))).second,
                     row.pattern);
        // Compared both ways: a route without a row would go untested, and a row without a route
        // would be testing something the service no longer registers. Both lists are gathered in
        // full before either is judged.
        QStringList missing, unknown;
        for (const auto& route : registered)
            if (!listed.count(route)) missing << route;
        for (const auto& route : listed)
            if (!registered.count(route)) unknown << route;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("routes without a row: ") + missing.join(QStringLiteral(", "))));
        QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("rows of no route: ") + unknown.join(QStringLiteral(", "))));
    }

    void eachCallerGetsWhatItsRightsAllow_data()
    {
        QTest::addColumn<int>("row");
        // Only the index is passed on, and rows are added in table order, which keeps the bridge's
        // DELETE and /logout at the end. The name is the route key, so a single route can be
        // picked on the command line.
        for (int i = 0; i < int(std::size(kRoutes)); ++i)
            QTest::newRow(qPrintable(routeKey(QString::fromLatin1(kRoutes[i].method),
                                              QString::fromLatin1(kRoutes[i].pattern))))
                << i;
    }

    void eachCallerGetsWhatItsRightsAllow()
    {
        QFETCH(int, row);
        const auto& route = kRoutes[row];
        const auto body = route.body ? jsonLiteral(route.body) : Json();
        // Differences are collected rather than checked at once, so one failure shows how every
        // caller fared, and the new sign-in after /logout is reached in any case.
        QStringList wrong;
        for (const auto& c : m_callers) {
            const auto answer = send(QString::fromLatin1(route.path), route.method, body, c.cookie);
            // Worked out from the row and the caller's own access record. For GET /audit, an
            // \"owner\" row with 200, the suspended caller is expected to get 401 although it
            // sends a cookie.
            const int expected = expectedStatus(route, c);
            if (answer.status != expected)
                wrong << QStringLiteral("%1: %2, not %3 (%4)")
                             .arg(QString::fromLatin1(c.name))
                             .arg(answer.status)
                             .arg(expected)
                             .arg(QString::fromStdString(answer.error()));
            else if ((expected == 401 || expected == 403) && answer.error().empty())
                wrong << QString::fromLatin1(c.name) + QStringLiteral(": a refusal without an error text");
        }
        // Must stand before the check below: a failing QVERIFY2 leaves the function, and the tests
        // that follow would then run with ended sessions.
        if (QByteArray(route.pattern) == "/logout") signInEveryone();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    void ratesAndTaxAreNotChangedWithoutTheRight_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("edit, rate") << QByteArray("PUT") << "/catalogue/items/itm-0002/edit"
                                    << "{'fields':{'pricePaise':12345}}";
        // A permitted field beside the rate: the request must be refused as a whole. Saving the
        // name and dropping the rate would be caught by the comparison of the full records.
        QTest::newRow("edit, rate beside a name") << QByteArray("PUT") << "/catalogue/items/itm-0002/edit"
                                                  << "{'fields':{'name':'Renamed','pricePaise':12345}}";
        QTest::newRow("bulk, rate") << QByteArray("PUT") << "/catalogue/items/bulk-edit"
                                    << "{'ids':['itm-0002','itm-0003'],'fields':{'pricePaise':12345}}";
        // Changes rates by a percentage without naming a rate, so it needs the same right as a
        // direct rate.
        QTest::newRow("bulk, rate change") << QByteArray("PUT") << "/catalogue/items/bulk-edit"
                                           << "{'ids':['itm-0002','itm-0003'],'fields':{'priceAdjustPercent':10}}";
        // The minimum quantity alone would be allowed, as the next test shows with a bulk edit;
        // the tax beside it must bring the refusal for both articles.
        QTest::newRow("bulk, tax beside a minimum")
            << QByteArray("PUT") << "/catalogue/items/bulk-edit"
            << "{'ids':['itm-0002','itm-0003'],'fields':{'minQty':7,'taxBps':1800}}";
        // The SKUs of this row and the next share the ending that the test searches for
        // afterwards. Keep that ending when changing them, or the search would no longer look for
        // these articles.
        QTest::newRow("new article, rate")
            << QByteArray("POST") << "/products"
            << "{'name':'Rated','sku':'RATED-1','category':'Kurtis','unit':'piece','minQty':1,'pricePaise':5000}";
        QTest::newRow("new article, tax")
            << QByteArray("POST") << "/products"
            << "{'name':'Taxed','sku':'TAXED-1','category':'Kurtis','unit':'piece','minQty':1,'taxBps':500}";
    }

    void ratesAndTaxAreNotChangedWithoutTheRight()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        // Both articles are taken whole before the request, so that any change is noticed and not
        // only one of rate or tax.
        const auto before = std::pair{ownersArticle("itm-0002"), ownersArticle("itm-0003")};
        // Without this, two articles that were not found would compare as equal and the test would
        // pass on nothing.
        QVERIFY(before.first.is_object() && before.second.is_object());
        const auto refused = send(path, method, jsonLiteral(body.toUtf8().constData()), caller("editor without rates").cookie);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.error().empty());
        // Compares every field, so a name or minimum quantity sent beside the rate is also shown
        // not to have been saved.
        QCOMPARE(ownersArticle("itm-0002"), before.first);
        QCOMPARE(ownersArticle("itm-0003"), before.second);
        // \"ed-1\" is the common end of RATED-1 and TAXED-1 in lower case, so one search covers
        // both new-article rows. A total of 0 means that neither was created.
        const auto found = send(QStringLiteral("/catalogue/items?q=ed-1"), "GET", nullptr, caller("owner").cookie);
        QCOMPARE(found.json["total"], Json(0));
    }

    void editorWithoutRatesEditsTheRestAndSeesNoRate()
    {
        const auto& editor = caller("editor without rates").cookie;
        // Works on itm-0004, apart from the articles the refusal test compares. The requestId lets
        // the same edit be sent twice below.
        const Json edit{{"requestId", "req-no-rates-1"}, {"fields", {{"name", "Kept Without Rates"}}}};
        const auto saved = send(QStringLiteral("/catalogue/items/itm-0004/edit"), "PUT", edit, editor);
        QCOMPARE(saved.status, 200);
        QCOMPARE(saved.json["item"]["name"], Json("Kept Without Rates"));
        // Reading may hide rates and the answer to a write still give them away, since it hands
        // back the saved article; this looks through the whole answer.
        QVERIFY2(!carriesRates(saved.json), saved.body.constData());
        const auto replayed = send(QStringLiteral("/catalogue/items/itm-0004/edit"), "PUT", edit, editor);
        QCOMPARE(replayed.status, 200);
        // Sending the same requestId again must give the identical answer, and so one without
        // rates as well.
        QCOMPARE(replayed.json, saved.json);
        const auto owners = ownersArticle("itm-0004");
        // The owner still sees both fields, which shows that they were only kept from the editor
        // and not wiped by the edit.
        QVERIFY(owners.contains("pricePaise") && owners.contains("taxBps"));

        const Json bulk{{"ids", {"itm-0004", "itm-0005"}}, {"fields", {{"minQty", 6}}}};
        QCOMPARE(send(QStringLiteral("/catalogue/items/bulk-edit"), "PUT", bulk, editor).status, 200);
        // Read back as the owner to confirm the bulk edit took effect. Together with the refused
        // row that sets a minimum and a tax, it shows that the tax was the reason for that
        // refusal.
        QCOMPARE(ownersArticle("itm-0005")["minQty"], Json(6));

        // A new article from someone who may not set rates starts without rate and tax.
        const Json product{{"name", "Plain Cotton Kurti"}, {"sku", "NO-RATE-1"}, {"category", "Kurtis"},
                           {"unit", "piece"}, {"minQty", 1}};
        const auto added = send(QStringLiteral("/products"), "POST", product, editor);
        QCOMPARE(added.status, 201);
        QVERIFY2(!carriesRates(added.json), added.body.constData());
        // Looked up as the owner, because an absent rate means something only in an answer to a
        // caller who may see rates.
        const auto created = ownersArticle(stringAt(added.json["item"], "id"));
        QVERIFY(!created.contains("pricePaise") && !created.contains("taxBps"));
        // The owner's record states outright that no tax is set, rather than leaving the key out
        // as it does for the two above.
        QCOMPARE(created["taxConfigured"], Json(false));
    }

    void aHiddenCustomerIsAnsweredAsAMissingOne_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kVisibility)); ++i) QTest::newRow(kVisibility[i].name) << i;
    }

    void aHiddenCustomerIsAnsweredAsAMissingOne()
    {
        QFETCH(int, row);
        const auto& route = kVisibility[row];
        // Returns the first mark found in the whole answer, error texts included, or an empty
        // string if there is none. Empty marks are passed over, since an empty text is found in
        // any answer.
        const auto names = [&](const HttpAnswer& answer) {
            const auto text = QString::fromUtf8(answer.body).toLower().toStdString();
            for (const auto& mark : m_hidden.marks)
                if (!mark.empty() && text.find(mark) != std::string::npos) return mark;
            return std::string();
        };
        // The allowed caller goes first and shows that the request really reaches the customer.
        // Otherwise a refusal to the others could come from a mistake in the request.
        const auto allowed = visibilityCall(route, m_hidden.may, false);
        QVERIFY2(allowed.status == route.may, allowed.body.constData());
        // The counterpart to the search below: it shows that the marks can be found in this kind
        // of answer, so not finding them for the hidden callers means something.
        if (route.names) QVERIFY2(!names(allowed).empty(), allowed.body.constData());

        // Pointers to the members, because the loop tells the two callers apart by address and
        // picks the expected status from that.
        const std::pair<const char*, const QString*> hidden[] = {{"may not", &m_hidden.mayNot},
                                                                 {"without crm.view", &m_hidden.noCrm}};
        for (const auto& [who, cookie] : hidden) {
            const auto answer = visibilityCall(route, *cookie, false);
            const int expected = cookie == &m_hidden.mayNot ? route.mayNot : route.noCrm;
            QVERIFY2(answer.status == expected,
                     qPrintable(QStringLiteral("%1: %2, not %3: %4")
                                    .arg(QLatin1String(who))
                                    .arg(answer.status)
                                    .arg(expected)
                                    .arg(QString::fromUtf8(answer.body.left(300)))));
            // Checked on every row, lists and refusals alike, whatever `names` says about the
            // first caller.
            const auto leaked = names(answer);
            QVERIFY2(leaked.empty(), qPrintable(QStringLiteral("%1 is told \"%2\"").arg(QLatin1String(who),
                                                                                       QString::fromStdString(leaked))));
            if (!route.byId) continue;
            // Sent with the same session, only with made-up ids. If the two answers differed, a
            // caller could tell that a customer exists without being allowed to see it.
            const auto missing = visibilityCall(route, *cookie, true);
            // Status and error text are compared, not the whole body.
            QVERIFY2(missing.status == answer.status && missing.error() == answer.error(),
                     qPrintable(QStringLiteral("%1: a hidden record answers %2 \"%3\", a missing one %4 \"%5\"")
                                    .arg(QLatin1String(who))
                                    .arg(answer.status)
                                    .arg(QString::fromStdString(answer.error()))
                                    .arg(missing.status)
                                    .arg(QString::fromStdString(missing.error()))));
        }
    }

    // The quotations a teammate made stay theirs, as their order forms do; the owner sees every one.
    void quotationsFollowWhoMadeThem()
    {
        // Gathers who made the quotations a caller is shown. An empty set means that the caller
        // sees none.
        const auto listed = [&](const QString& cookie, const char* path, const char* key) {
            std::set<std::string> creators;
            const auto answer = send(QString::fromLatin1(path), "GET", nullptr, cookie);
            for (const auto& quote : answer.json[key]) creators.insert(stringAt(quote, "createdBy"));
            return creators;
        };
        // The same quotations are handed out in two places under different keys, \"items\" in
        // /quotes and \"quotes\" in the snapshot, and both must follow the same rule.
        for (const auto& [path, key] : {std::pair{"/quotes", "items"}, std::pair{"/bootstrap", "quotes"}}) {
            // This caller may see customers of other staff, yet gets only quotations of its own:
            // the right to see a customer does not extend to the quotations made for it.
            QCOMPARE(listed(m_hidden.may, path, key), std::set<std::string>{"Kiran Shah"});
            // Holds only up to here. The quotation made further down belongs to this caller, so
            // these checks must stay before it.
            QCOMPARE(listed(m_hidden.mayNot, path, key), std::set<std::string>{});
            QVERIFY2(listed(caller("owner").cookie, path, key).count("Kiran Shah"), path);
            QVERIFY2(listed(caller("staff").cookie, path, key) == std::set<std::string>{"Farhan Qureshi"}, path);
        }

        // One made from an order form is its salesman's too.
        const auto& owner = caller("owner").cookie;
        // Asked of the service, because the order form has to name its salesman by account id.
        const auto salesman = stringAt(send(QStringLiteral("/me"), "GET", nullptr, m_hidden.mayNot).json, "id");
        const Json line{{"productId", m_hidden.values.at(QStringLiteral("{article}")).toStdString()},
                        {"entryMode", "unit"},
                        {"boxes", 1},
                        {"piecesPerBox", 1},
                        {"quantity", 4},
                        {"unit", "piece"},
                        {"rateBasis", "piece"}};
        // Names the second caller as salesman while the owner sends it, so maker and salesman are
        // two different people. The customer is a seeded one, not the hidden one.
        const Json form{{"leadId", "cus-0003"},     {"orderDate", "2026-12-31"}, {"deliveryDate", nullptr},
                        {"salesmanId", salesman},   {"salesmanName", "Dev Malhotra"}, {"discountBps", 0},
                        {"overrideStockBlock", false}, {"status", "Draft"},       {"lines", Json::array({line})}};
        const Json order{{"id", "ord-vis-salesman"}, {"mutationId", "mut-vis-salesman"}, {"expectedVersion", 0},
                         {"form", form}};
        const auto saved = send(QStringLiteral("/order-forms"), "POST", order, owner);
        QVERIFY2(saved.status == 200, saved.body.constData());
        // The owner also turns the form into a quotation, so the salesman on the form is what ties
        // the quotation to the second caller.
        const auto quoted = send(QStringLiteral("/order-forms/ord-vis-salesman/to-quotation"), "POST",
                                 Json{{"requestId", "req-vis-salesman"}}, owner);
        QVERIFY2(quoted.status == 200, quoted.body.constData());
        const auto number = stringAt(quoted.json["quote"], "number");
        const auto numbers = [&](const QString& cookie) {
            std::set<std::string> out;
            const auto answer = send(QStringLiteral("/quotes"), "GET", nullptr, cookie);
            for (const auto& quote : answer.json["items"]) out.insert(stringAt(quote, "number"));
            return out;
        };
        // The caller who saw no quotation above now sees this one, through being its salesman.
        QVERIFY(numbers(m_hidden.mayNot).count(number));
        // The other teammate may see other people's customers but is neither maker nor salesman
        // here, so the number must be absent.
        QVERIFY(!numbers(m_hidden.may).count(number));
    }
};

// Builds a main function with a core application only, so the test runs without a display while
// still having the event loop that networking needs. The include after it brings in the moc
// output, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(TestStandInRights)
#include "test_service_rights.moc"
