#include "demo/seed.h"

#include "access/accounts.h"
#include "access/password_hash.h"
#include "catalogue/catalogue_store.h"
#include "demo/demo_activity.h"
#include "demo/demo_assistant.h"
#include "demo/demo_barcodes.h"
#include "demo/demo_business.h"
#include "demo/demo_call_reviews.h"
#include "demo/demo_catalogue.h"
#include "demo/demo_contacts.h"
#include "demo/demo_customers.h"
#include "demo/demo_photos.h"
#include "demo/demo_quarn.h"
#include "demo/demo_sale_books.h"
#include "demo/demo_sales.h"
#include "demo/demo_sharing.h"
#include "demo/demo_staff_access.h"
#include "demo/demo_tally.h"
#include "demo/demo_tally_sync.h"
#include "demo/seed_random.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <tuple>

namespace {

constexpr auto kOwnerAccount = "user-owner";
constexpr auto kStaffAccount = "user-staff";
constexpr auto kTraineeAccount = "user-trainee";
constexpr auto kDispatchAccount = "user-dispatch";
constexpr auto kFormerAccount = "user-former";

// The records just seeded, which the demo's extension builds on without reading them back.
struct Seeded
{
    std::vector<Json> customers;
    std::vector<Json> articles;
};

// The photos are listed with the versions of their drawings and drawn only when first
// asked for (photo_routes), so seeding does not wait on drawing and compressing them.
Seeded seedCatalogue(SqliteDb& db, const std::string& workspaceId, const std::string& today,
                     std::vector<DemoArticle>& articles, int generatedOrders)
{
    const auto stamp = today + "T05:00:00.000Z";
    for (auto audience : demoAudiences()) {
        audience["createdAt"] = stamp;
        audience["updatedAt"] = stamp;
        putDocument(db, workspaceId, kAudienceKind, audience["id"].get<std::string>(), audience, stamp);
    }
    std::vector<Json> records;
    for (std::size_t a = 0; a < articles.size(); ++a) {
        auto& record = articles[a].record;
        Json entries = Json::array();
        for (std::size_t p = 0; p < articles[a].photos.size(); ++p) {
            const auto& photo = articles[a].photos[p];
            entries.push_back(Json{{"id", photo.id},
                                   {"label", photo.label},
                                   {"primary", p == 0},
                                   {"version", demoPhotoVersion(photo)},
                                   {"position", int(p)}});
        }
        record["photoVersion"] = entries.empty() ? Json("") : entries[0]["version"];
        record["photoCount"] = entries.size();
        record["photos"] = std::move(entries);
        putDocument(db, workspaceId, "article", record["id"].get<std::string>(), record,
                    record["updatedAt"].get<std::string>());
        records.push_back(std::move(record));
    }
    auto customers = demoCustomers(today);
    for (const auto& customer : customers)
        putDocument(db, workspaceId, "customer", customer["id"].get<std::string>(), customer,
                    customer["updatedAt"].get<std::string>());
    for (const auto& order : demoOrders(customers, records, today))
        putDocument(db, workspaceId, "order", order["id"].get<std::string>(), order,
                    order["createdAt"].get<std::string>());
    for (const auto& order : demoOrderHistory(customers, records, today))
        putDocument(db, workspaceId, "order", order["id"].get<std::string>(), order,
                    order["createdAt"].get<std::string>());
    // Stored as they are made, in this one transaction, so a big book is neither held whole nor
    // committed order by order.
    generateDemoOrders(customers, records, today, generatedOrders, [&](Json order) {
        const auto id = order["id"].get<std::string>();
        const auto at = order["createdAt"].get<std::string>();
        putDocument(db, workspaceId, "order", id, std::move(order), at);
    });
    return {std::move(customers), std::move(records)};
}

// What the owner's activity page shows before anyone has used the workspace.
void seedHistory(SqliteDb& db, const std::string& workspaceId, const std::string& today)
{
    const auto owner = findUser(db, kOwnerAccount);
    const std::vector<std::tuple<int, const char*, const char*>> entries{
        {-368, "workspace.created", "Kesarbagh Textile House, Surat"},
        {-367, "tally.catalogue_imported", "Articles and stock from Tally"},
        {-366, "team.member_created", "Farhan Qureshi"},
        {-366, "team.member_created", "Imran Shaikh"},
        {-22, "team.member_created", "Pooja Rathod"},
        {-22, "team.access_updated", "Pooja Rathod"},
        {-197, "team.member_created", "Ravi Kumar"},
        {-9, "team.member_suspended", "Imran Shaikh"},
        {-2, "workspace.exported", ""},
    };
    for (const auto& [days, action, detail] : entries)
        recordAudit(db, workspaceId, owner ? &*owner : nullptr, action, detail, addDays(today, days) + "T09:30:00.000Z");
}

Seeded seedDemo(SqliteDb& db, const std::string& today, std::vector<DemoArticle>& articles, int generatedOrders)
{
    const std::string workspace = kDemoWorkspaceId;
    insertWorkspace(db, {workspace, "Kesarbagh Textile House, Surat", true});
    insertUser(db, UserRow{"user-demo", workspace, "Demo Owner", "", "", "owner", "", Json::object(), true});
    insertUser(db, UserRow{kOwnerAccount, workspace, "Harish Mehta", "harish@kesarbagh.example", "harish", "owner", "",
                           Json::object(), false});
    insertUser(db, UserRow{kStaffAccount, workspace, "Farhan Qureshi", "farhan@kesarbagh.example", "farhan", "staff",
                           "", Json::object(), false});
    // A new teammate the owner keeps away from photos, rates and stock figures.
    insertUser(db, UserRow{kTraineeAccount, workspace, "Pooja Rathod", "pooja@kesarbagh.example", "pooja", "staff", "",
                           Json{{"catalogue.photos", false}, {"ai.photos", false}, {"catalogue.stock", false}}, false});
    addDemoTallyCodes(articles);
    auto seeded = seedCatalogue(db, workspace, today, articles, generatedOrders);
    moveRevision(db, workspace);
    return seeded;
}

// What the shell's panels show beyond the catalogue: more teammates and
// customers, conversations, quotations and history. Also run on a demo data
// root seeded before these existed; it adds only what is missing. `seeded`: the
// records of a demo seeded in this same transaction, null for one seeded before.
void extendDemo(SqliteDb& db, const std::string& today, const Seeded* seeded)
{
    const std::string workspace = kDemoWorkspaceId;
    if (!findWorkspace(db, workspace)) return;
    if (!findUser(db, kDispatchAccount))
        // Packs and dispatches orders: catalogue and orders, no customers or quotations.
        insertUser(db, UserRow{kDispatchAccount, workspace, "Ravi Kumar", "ravi@kesarbagh.example", "ravi", "staff",
                               "",
                               Json{{"crm.view", false},
                                    {"crm.create", false},
                                    {"crm.edit", false},
                                    {"quotations.view", false},
                                    {"quotations.create", false},
                                    {"quotations.export", false}},
                               false});
    if (!findUser(db, kFormerAccount)) {
        // Left the business; kept for the history of his customers and orders.
        UserRow former{kFormerAccount, workspace, "Imran Shaikh", "imran@kesarbagh.example", "imran", "staff", "",
                       Json::object(), false};
        former.active = false;
        insertUser(db, former);
    }
    for (const auto& customer : demoCustomers(today))
        if (!findDocument(db, workspace, "customer", customer["id"].get<std::string>()))
            putDocument(db, workspace, "customer", customer["id"].get<std::string>(), customer,
                        customer["updatedAt"].get<std::string>());
    Seeded stored;
    if (!seeded) {
        for (auto& document : listDocuments(db, workspace, "customer")) stored.customers.push_back(std::move(document.body));
        for (auto& document : listDocuments(db, workspace, "article")) stored.articles.push_back(std::move(document.body));
    }
    const auto& [customers, articles] = seeded ? *seeded : stored;
    if (listDocuments(db, workspace, "activity").empty())
        for (const auto& note : demoConversations(customers, today))
            putDocument(db, workspace, "activity", note["id"].get<std::string>(), note, note["at"].get<std::string>());
    if (listDocuments(db, workspace, "quote").empty() && !articles.empty())
        for (const auto& quote : demoQuotations(customers, articles, today))
            putDocument(db, workspace, "quote", quote["id"].get<std::string>(), quote,
                        quote["createdAt"].get<std::string>());
    if (auditEntries(db, workspace, 1).empty()) seedHistory(db, workspace, today);
    seedDemoActivity(db, workspace, today,
                     DemoTeam{kOwnerAccount, kStaffAccount, kTraineeAccount, kDispatchAccount, kFormerAccount}, customers,
                     articles);
    seedDemoSharing(db, workspace, today, customers, articles);
    seedDemoCallReviews(db, workspace, today, customers, articles);
    seedDemoQuarn(db, workspace);
    seedDemoSaleBooks(db, workspace, today);
    seedDemoContacts(db, workspace, today);
    seedDemoTally(db, workspace, today);
    seedDemoTallySync(db, workspace, today);
    seedDemoStaffAccess(db, today);
    moveRevision(db, workspace);
}

// The directory's customers beyond the named parties, which the orders, quotations and shares
// above do not build on. Also added to a demo seeded before there were more.
void addDemoCustomers(SqliteDb& db, const std::string& today, int count)
{
    const std::string workspace = kDemoWorkspaceId;
    if (!findWorkspace(db, workspace)) return;
    const int named = int(demoCustomers(today).size());
    const auto customers = generatedDemoCustomers(today, count < 0 ? kDemoGeneratedCustomers : count, named + 1);
    for (const auto& customer : customers)
        if (!findDocument(db, workspace, "customer", customer["id"].get<std::string>()))
            putDocument(db, workspace, "customer", customer["id"].get<std::string>(), customer,
                        customer["updatedAt"].get<std::string>());
    for (const auto& note : generatedDemoConversations(customers, today))
        if (!findDocument(db, workspace, "activity", note["id"].get<std::string>()))
            putDocument(db, workspace, "activity", note["id"].get<std::string>(), note, note["at"].get<std::string>());
    moveRevision(db, workspace);
}

// Gives the seeded accounts the passwords from the settings, but only while
// they have none, so a password changed later is never reset by a restart.
void applySeedPasswords(Store& store, const ServeOptions& options)
{
    const std::vector<std::pair<const char*, const std::optional<std::string>*>> accounts{
        {kOwnerAccount, &options.ownerPassword},
        {kStaffAccount, &options.staffPassword},
        {kTraineeAccount, &options.staffPassword},
        {kDispatchAccount, &options.staffPassword},
        {kFormerAccount, &options.staffPassword}};
    // Not a structured binding: clang before 16 cannot capture one, and the sanitized build uses clang.
    for (const auto& account : accounts) {
        const char* id = account.first;
        const auto* password = account.second;
        if (!*password || (*password)->empty()) continue;
        const auto user = store.with([&](SqliteDb& db) { return findUser(db, id); });
        if (!user || user->workspaceId != kDemoWorkspaceId || !user->password.empty()) continue;
        const auto stored = hashPassword(**password);
        store.with([&](SqliteDb& db) { setUserPassword(db, id, stored); });
    }
}

} // namespace

void applySeed(Store& store, const ServeOptions& options, const std::string& today)
{
    store.with([&](SqliteDb& db) {
        SqliteTransaction transaction(db);
        if (!findWorkspace(db, kOwnWorkspaceId)) insertWorkspace(db, {kOwnWorkspaceId, "My Business", false});
        // Older empty data roots came with an owner and a staff account that
        // never got a password: nobody could sign in to them, and they would
        // keep the first sign-in from claiming the workspace.
        auto placeholders = db.prepare("DELETE FROM users WHERE workspace_id = ?1 AND password = '' "
                                       "AND id IN ('user-owner', 'user-staff')");
        placeholders.bind(1, kOwnWorkspaceId).run();
        transaction.commit();
    });
    if (options.seed == "demo") ensureDemoWorkspace(store, options, today);
}

void ensureDemoWorkspace(Store& store, const ServeOptions& options, const std::string& today)
{
    static std::mutex mutex;
    static std::atomic<bool> ready{false};
    if (ready) return;
    const std::lock_guard lock(mutex);
    if (ready) return;
    const bool present = store.with([](SqliteDb& db) { return findWorkspace(db, kDemoWorkspaceId).has_value(); });
    // Made before the store is locked.
    std::optional<std::vector<DemoArticle>> articles;
    if (!present) articles = demoCatalogue(today, options.articles);
    store.with([&](SqliteDb& db) {
        if (present && metaValue(db, "demoExtended") == "1" && metaValue(db, "demoSharing") == "1" &&
            metaValue(db, "demoCustomers") == "1" && metaValue(db, "demoActivity") == "1")
            return;
        SqliteTransaction transaction(db);
        std::optional<Seeded> seeded;
        if (articles) seeded = seedDemo(db, today, *articles, options.orders);
        extendDemo(db, today, seeded ? &*seeded : nullptr);
        addDemoCustomers(db, today, options.customers);
        seedDemoAssistant(db, kDemoWorkspaceId, "user-demo", today);
        setMetaValue(db, "demoExtended", "1");
        setMetaValue(db, "demoSharing", "1");
        setMetaValue(db, "demoCustomers", "1");
        transaction.commit();
    });
    applySeedPasswords(store, options);
    ready = true;
}
