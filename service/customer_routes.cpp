#include "customer_directory.h"
#include "customer_view.h"
#include "documents.h"
#include "rights.h"
#include "router.h"
#include "routes.h"
#include "service_context.h"
#include "snapshot.h"
#include "store.h"

namespace {

constexpr auto kNoCustomers = "Customers are not enabled for your account.";
constexpr auto kUnknownCustomer = "This customer no longer exists.";
constexpr std::size_t kHistoryLimit = 200;

DirectoryQuery directoryQuery(const Call& call)
{
    DirectoryQuery query;
    query.q = call.query("q");
    if (auto sort = call.query("sort"); !sort.empty()) query.sort = sort;
    if (auto stage = call.query("stage"); !stage.empty()) query.stage = stage;
    query.followup = call.query("followup");
    query.city = call.query("city");
    if (auto type = call.query("businessType"); !type.empty()) query.businessType = type;
    if (auto source = call.query("source"); !source.empty()) query.source = source;
    query.tallyGroup = call.query("tallyGroup");
    query.page = pageParameter(call);
    return query;
}

Json customerOf(SqliteDb& db, const Call& call)
{
    const auto found = findDocument(db, call.signedIn().workspaceId, "customer", call.params.at(0));
    if (!found) throw HttpError(404, kUnknownCustomer);
    return found->body;
}

} // namespace

void addCustomerRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/customer-directory", [&context](Call& call) {
        requireRight(call, "crm.view", kNoCustomers);
        const auto query = directoryQuery(call);
        const auto today = context.today();
        const auto customers = context.store.with([&](SqliteDb& db) {
            std::vector<Json> views;
            for (const auto& document : listDocuments(db, call.signedIn().workspaceId, "customer"))
                views.push_back(customerView(document.body, today));
            return views;
        });
        sendJson(call.response, directoryPage(customers, query, today));
    });

    router.add("GET", "/customer-directory/:id", [&context](Call& call) {
        requireRight(call, "crm.view", kNoCustomers);
        const auto customer = context.store.with([&](SqliteDb& db) { return customerOf(db, call); });
        sendJson(call.response, customerView(customer, context.today()));
    });

    router.add("GET", "/customer-directory/:id/activities", [&context](Call& call) {
        requireRight(call, "crm.view", kNoCustomers);
        const auto items = context.store.with([&](SqliteDb& db) {
            (void)customerOf(db, call);
            return conversationRecords(db, call.signedIn().workspaceId, call.params.at(0), kHistoryLimit);
        });
        sendJson(call.response, Json{{"items", items}, {"total", items.size()}});
    });
}
