/*
 * Answers the order form requests under /order-forms. A handler checks the caller's rights first,
 * validates the request, works on the workspace's data through context.store and sends JSON, with
 * orders and quotes pruned to the caller's rights as they leave. Saving an order and turning one
 * into a quotation run inside answerOnce under the id the client sent, so the checks and the write
 * belong to one replayable step. Article lookups share an index per workspace, kept in a static
 * map behind a mutex and rebuilt when the article list changes. addOrderRoutes binds the handlers
 * to their paths, and the order of those bindings matters.
 */
#include "access/rights.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "customers/customer_visibility.h"
#include "demo/seed_random.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "orders/order_management.h"
#include "orders/order_report.h"
#include "orders/order_rights.h"
#include "orders/order_store.h"
#include "quotes/quote_rights.h"
#include "quotes/quote_store.h"
#include "quotes/quotes.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/store.h"
#include "customisation/quarn_rules.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {

constexpr auto kNoCreate = "Your workspace owner has not allowed you to create order forms.";
constexpr auto kNoApprove = "Only the owner or an approver can accept or reject order forms.";
constexpr auto kNoQuotation = "Your workspace owner has not allowed you to create quotations.";
// One scope serves both creating and changing an order, so a mutationId is looked up in the same
// place for either; quotations have a scope of their own.
constexpr auto kSaveScope = "SAVE /order-forms";
constexpr auto kQuotationScope = "POST /order-forms/to-quotation";
constexpr std::size_t kMaxReasonLength = 500;
constexpr std::size_t kMaxLookupLimit = 100;
constexpr std::size_t kMaxArticleIds = 500;
constexpr std::size_t kRecentOrders = 5;
constexpr std::size_t kFrequentItems = 10;
constexpr std::size_t kNewArrivals = 8;
// Added to today to give validUntil: a quotation made on the 1st holds until the 16th.
constexpr int kQuotationDays = 15;
// Caps the offset so that adding a page to it stays small: at most 1,000,000 + 100, far from
// overflowing even 32 bits.
constexpr std::int64_t kMaxOffset = 1'000'000;

// The articles an order route may hand out sit behind the catalogue's own gate too.
void requireOrderArticles(const Call& call)
{
    // The order check comes first, so a user who passes neither gate gets the order refusal.
    requireOrders(call);
    requireCatalogue(call);
}

// Reads an optional count from the query. A missing or empty value gives the fallback, and
// anything but a whole number from 0 to max is refused with 400 instead of being clamped: with a
// max of 100, "101" fails and does not turn into 100. Zero is accepted, so a limit of 0 gives an
// empty page that still has its total.
std::size_t countParameter(const Call& call, const char* name, std::size_t fallback, std::size_t max)
{
    const auto text = call.query(name);
    if (text.empty()) return fallback;
    const auto value = decimalText(text, 0, std::int64_t(max));
    if (!value || !value->is_number_integer()) throw HttpError(400, std::string(name) + " must be a whole number up to " + std::to_string(max) + ".");
    return std::size_t(value->get<std::int64_t>());
}

// Joins what a typed search may meet into one lower case text, so the query must be in lower case
// too. The newline after each value keeps neighbours apart: with the name "Red" and the sku
// "KU12", a search for "redku" finds nothing.
std::string searchable(const Json& article)
{
    std::string text;
    for (const auto* key : {"name", "sku", "category", "barcode", "fabric"})
        text += storedText(article, key) + "\n";
    for (const auto* key : {"sizes", "colors"})
        if (const auto it = article.find(key); it != article.end() && it->is_array())
            for (const auto& value : *it)
                if (value.is_string()) text += value.get<std::string>() + "\n";
    return lowered(text);
}

// The variant barcode row a scanned code names, or the article's own code, or its code
// with the variant written after it ("KU12-M-RED").
std::optional<Json> scanMatch(const Json& article, const std::string& code)
{
    // Three answers are told apart: the row when a variant's code fits, a JSON null when the
    // article fits without a row, and nullopt when nothing fits. Rows are tried first, so a code
    // held by both a row and the article names the variant. The code must come lower case, trimmed
    // and not empty; an empty one would equal a row that has no code.
    if (const auto rows = article.find("variantBarcodes"); rows != article.end() && rows->is_array())
        for (const auto& row : *rows)
            if (row.is_object() && lowered(trimmed(storedText(row, "code"))) == code) return row;
    for (const auto* key : {"barcode", "tallyBarcode", "sku"}) {
        const auto own = lowered(trimmed(storedText(article, key)));
        // A blank own code is passed over, since any text starts with an empty one: a scan of
        // "-red" would otherwise fit each article that lacks a barcode.
        if (own.empty()) continue;
        if (own == code) return Json(nullptr);
        // The own code must be followed by a separator, not merely begin the scan. With the own
        // code "ku12", "ku12-m-red" has '-' at index 4 and fits, while "ku123" has '3' there and
        // does not. The size test comes first so that index exists.
        if (code.size() > own.size() && code.starts_with(own) && std::string("-_/ ").find(code[own.size()]) != std::string::npos)
            return Json(nullptr);
    }
    return std::nullopt;
}

// What the order screens look an article up by, worked out once per stored record.
struct LookupEntry
{
    // When set, the text and the codes stay empty; lookup passes the place over before reading
    // them.
    bool archived;
    std::string searchable;
    // May hold empty strings, for a field or row without a code; lookupIndex leaves those out of
    // byCode.
    std::vector<std::string> codes; // lower case: variant codes, then its own codes
};
using LookupEntryRef = std::shared_ptr<const LookupEntry>;

// The articles of one list by what a scan or a search meets, so that neither reads every
// record again; made from the index of the list before, taking over unchanged records' entries.
struct LookupIndex
{
    // The list this index was made from. It is compared with the next list to tell whether the
    // index still fits, and holding it keeps the documents alive, so an address used as a key in
    // entries cannot pass to a new record in the meantime.
    ArticleList articles;
    // Shares ownership of the entries, which keeps the plain pointers in inOrder valid for the
    // life of this index, also for entries taken over from an earlier one.
    std::unordered_map<const Document*, LookupEntryRef> entries;
    // Runs in step with the list: inOrder[n] belongs to the article at items()[n], and lookup
    // reads both with the same place.
    std::vector<const LookupEntry*> inOrder;
    // Lower case code to the places that carry it, in rising order; several articles may share one
    // code.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byCode;

    // The places of the articles a scanned code may name (its own code, a variant's, or its
    // own code with the variant after it), in the order added.
    [[nodiscard]] std::vector<std::uint32_t> candidates(const std::string& code) const
    {
        // Gives a wider set than the true matches, so scanMatch still has to judge each place. A
        // row's code "ab" makes its article a candidate for the scan "ab-x", yet scanMatch accepts
        // a row only when the whole code is equal.
        std::vector<std::uint32_t> out;
        const auto take = [&](const std::string& key) {
            if (const auto it = byCode.find(key); it != byCode.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        };
        take(code);
        // Tries what stands before each separator: "ku12-m-red" looks up itself, then "ku12", then
        // "ku12-m". Starting at 1 keeps the prefix from being empty.
        for (std::size_t at = 1; at < code.size(); ++at)
            if (std::string("-_/ ").find(code[at]) != std::string::npos) take(code.substr(0, at));
        // An article can be met under several keys, such as its sku and the full code of a
        // variant. Without sorting and dropping repeats it would appear twice on the page and
        // count twice in the total.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
};

// Works out one article's search text and codes. The codes must cover whatever scanMatch can
// accept, because a scan shows scanMatch only the candidates found through them: a new code field
// has to be added in both places, or scans of it find nothing.
LookupEntryRef lookupEntry(const Json& article)
{
    auto entry = std::make_shared<LookupEntry>();
    // A record that is no article is passed over like an archived one.
    entry->archived = !isArticleRecord(article) || storedFlag(article, "archived");
    if (entry->archived) return entry;
    entry->searchable = searchable(article);
    if (const auto rows = article.find("variantBarcodes"); rows != article.end() && rows->is_array())
        for (const auto& row : *rows) entry->codes.push_back(lowered(trimmed(storedText(row, "code"))));
    for (const auto* key : {"barcode", "tallyBarcode", "sku"}) entry->codes.push_back(lowered(trimmed(storedText(article, key))));
    return entry;
}

// Gives the index that fits the list passed in: the kept one when it was made from that same list,
// otherwise a new one that works out entries only for records the kept one does not know. One
// index is kept per workspace, and a newer one replaces it.
std::shared_ptr<const LookupIndex> lookupIndex(std::string_view workspaceId, const ArticleList& articles)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const LookupIndex>, std::less<>> latest;
    std::shared_ptr<const LookupIndex> before;
    {
        // The lock covers the map alone and is let go before the index is built, so a long build
        // does not hold up other lookups. Two callers may then build at once; each gets an index
        // of its own list, and the one stored last stays.
        std::lock_guard lock(mutex);
        if (const auto it = latest.find(workspaceId); it != latest.end()) {
            if (it->second->articles == articles) return it->second;
            before = it->second;
        }
    }
    auto index = std::make_shared<LookupIndex>();
    index->articles = articles;
    index->entries.reserve(articles->size());
    for (const auto& document : *articles) {
        LookupEntryRef entry;
        // An address known to the earlier index means the same record, because `before` keeps that
        // index and its list alive throughout the build.
        if (before)
            if (const auto it = before->entries.find(document.get()); it != before->entries.end()) entry = it->second;
        if (!entry) entry = lookupEntry(document->body);
        const auto place = std::uint32_t(index->inOrder.size());
        index->inOrder.push_back(entry.get());
        for (const auto& code : entry->codes)
            if (!code.empty()) {
                auto& places = index->byCode[code];
                // Places are added in rising order, so looking at the last one is enough to keep
                // an article from being listed twice under a code, as when its barcode and sku are
                // the same.
                if (places.empty() || places.back() != place) places.push_back(place);
            }
        // Comes last because it moves the entry away, and the loop above still reads its codes.
        // The pointer put in inOrder stays right, since a move changes the owner and not the
        // object.
        index->entries.emplace(document.get(), std::move(entry));
    }
    std::lock_guard lock(mutex);
    latest[std::string(workspaceId)] = index;
    return index;
}

// Makes the answer's form of stored articles for one user. Reserved stock is read once for the
// whole list instead of once per article. The result keeps the order and length of its input,
// which lookup needs to lay its matches beside the items.
Json orderArticles(SqliteDb& db, const UserRow& user, const std::vector<const Json*>& articles)
{
    const auto reserved = reservedStock(db, user.workspaceId);
    Json items = Json::array();
    for (const auto* stored : articles) {
        // Handed on without what a spoiled record's fields cannot hold.
        const auto article = readableArticle(*stored);
        items.push_back(orderArticle(article, user, reserved.of(storedText(article, "id"))));
    }
    return items;
}

// Finds articles by a scanned code or a typed search; when both are sent, the code wins and the
// text is ignored. With neither, the articles that are not archived are listed page by page.
void lookup(Call& call, ServiceContext& context)
{
    requireOrderArticles(call);
    const auto& user = call.signedIn();
    const auto barcode = lowered(trimmed(call.query("barcode")));
    const auto query = lowered(trimmed(call.query("q")));
    if (barcode.size() > kMaxShortText || query.size() > kMaxShortText)
        refuse(keepTo("the search", kMaxShortText));
    const auto limit = countParameter(call, "limit", 50, kMaxLookupLimit);
    const auto offset = countParameter(call, "offset", 0, kMaxOffset);
    // The page holds pointers into the article list, so the list, the index and the finished items
    // are all handled within this one read; what leaves it is a JSON value of its own.
    const auto answer = context.store.read([&](SqliteDb& db) {
        const auto articles = workspaceArticles(db, user.workspaceId);
        const auto index = lookupIndex(user.workspaceId, articles);
        std::vector<const Json*> page;
        std::vector<Json> matched;
        std::size_t total = 0;
        // A scan has no paging: the offset is not used, the first matches up to the limit are
        // returned, and total still counts the rest.
        if (!barcode.empty()) {
            for (const auto place : index->candidates(barcode)) {
                const auto& article = articles->items()[place]->body;
                if (index->inOrder[place]->archived) continue;
                const auto match = scanMatch(article, barcode);
                if (!match) continue;
                // Page and matched grow together, so matched[i] always speaks of page[i].
                if (page.size() < limit) {
                    page.push_back(&article);
                    matched.push_back(*match);
                }
                ++total;
            }
        } else {
            for (std::size_t place = 0; place < articles->size(); ++place) {
                const auto* entry = index->inOrder[place];
                if (entry->archived) continue;
                if (!query.empty() && entry->searchable.find(query) == std::string::npos) continue;
                // Before it is raised, total is the number of matches already met. With an offset
                // of 50 and a limit of 50, the first 50 matches are counted but not taken, and the
                // 51st to the 100th make the page.
                if (total >= offset && page.size() < limit) page.push_back(&articles->items()[place]->body);
                ++total;
            }
        }
        auto items = orderArticles(db, user, page);
        if (!barcode.empty())
            for (std::size_t i = 0; i < items.size(); ++i)
                if (!matched[i].is_null()) items[i]["matchedVariantBarcode"] = matched[i];
        // With an offset of 50, 50 items and a total of 120, 100 < 120 says more follow; at offset
        // 100 the last 20 items reach 120 and it turns false.
        const bool more = barcode.empty() && offset + items.size() < total;
        return Json{{"items", std::move(items)}, {"total", total}, {"hasMore", more}};
    });
    sendJson(call.response, answer);
}

// Lists order forms a page at a time, with the total and the number pending. Two ways lead to the
// same answer: the book's own counts when nothing but a status narrows the list, and a full walk
// when the customer, the search, the submissions view or the user's own visibility does.
void listOrders(Call& call, ServiceContext& context)
{
    requireOrders(call);
    const auto& user = call.signedIn();
    const auto page = std::size_t(pageParameter(call));
    const auto query = lowered(trimmed(call.query("q")));
    const auto customerId = call.query("customerId");
    const auto status = call.query("status");
    const bool pendingOnly = call.query("pendingOnly") == "true";
    if (query.size() > kMaxShortText) refuse(keepTo("the search", kMaxShortText));
    if (!status.empty() && status != "All" && !isOrderStatus(status)) refuse("Filter by one of the order statuses.");
    // Read off the book, whose entries carry what the filters compare: only the page's records are copied.
    const auto book = context.store.read([&](SqliteDb& db) { return orderBookOf(db, user.workspaceId); });
    Json items = Json::array();
    std::size_t total = 0, pending = 0;
    // Called for each order that passes the filters, in list order. Pages count from 0: page 1
    // passes over the first kOrderPageSize matches and takes the next ones. Summaries are made
    // just for orders that land on the page.
    const auto onPage = [&](const OrderEntry& entry) {
        if (total >= page * kOrderPageSize && items.size() < kOrderPageSize)
            items.push_back(prunedOrder(orderSummary(entry.document->body), orderRights(user)));
        ++total;
    };
    // A teammate's submissions: what waits for the owner or came back.
    const bool submissions = call.query("submissions") == "true";
    const bool allStates = !pendingOnly && !submissions && (status.empty() || status == "All");
    // The filters have a rank: submissions overrides the other two, and pendingOnly overrides a
    // status sent with it.
    const std::string wanted = pendingOnly ? kStatusPending : status;
    const auto listed = [&](std::string_view state) {
        if (submissions) return state == kStatusPending || state == kStatusRejected;
        return allStates || state == wanted;
    };
    if (customerId.empty() && query.empty() && seesEveryOrder(user) && !submissions) {
        // Every order form counts: the book's own counts give the totals, and only the page is walked to.
        pending = book->countWithStatus(kStatusPending);
        for (const auto place : book->newestFirst()) {
            // Stops as soon as the page is full, so total has then counted only part of the
            // matches and is set afresh after the loop.
            if (items.size() >= kOrderPageSize) break;
            if (const auto& entry = book->at(place); allStates || entry.status == wanted) onPage(entry);
        }
        total = allStates ? book->size() : book->countWithStatus(wanted);
    } else {
        const bool everyOrder = seesEveryOrder(user);
        const auto visit = [&](std::uint32_t place) {
            const auto& entry = book->at(place);
            if (!query.empty() && entry.haystack.find(query) == std::string::npos) return;
            if (!everyOrder && !ownsOrder(user, entry)) return;
            // Counted before the status filter, so pendingCount covers the orders the customer,
            // search and visibility filters leave, whatever status is being listed.
            pending += entry.status == kStatusPending;
            if (listed(entry.status)) onPage(entry);
        };
        // One customer's order forms are found by the customer; otherwise every one is looked at.
        if (!customerId.empty())
            for (const auto place : book->customerPlaces(customerId)) visit(place);
        else
            for (const auto place : book->newestFirst()) visit(place);
    }
    sendJson(call.response, Json{{"items", std::move(items)},
                                 {"total", total},
                                 {"page", page},
                                 {"pageSize", kOrderPageSize},
                                 {"pendingCount", pending}});
}

// Gathers what a blank order form needs in one read: the next number under the workspace's prefix
// ("SO" when the settings name none), the settings, and the choices for salesman, transport and
// agent.
void nextNumber(Call& call, ServiceContext& context)
{
    requireOrders(call);
    const auto& user = call.signedIn();
    const auto answer = context.store.read([&](SqliteDb& db) {
        const auto settings = orderSettings(db, user.workspaceId);
        Json staff = Json::array();
        // Teammates who are inactive or demo logins are not offered as salesmen.
        for (const auto& member : listUsers(db, user.workspaceId))
            if (member.active && !member.demoLogin) staff.push_back(Json{{"id", member.id}, {"name", member.name}});
        std::set<std::string> transports, agents;
        const auto customers = documentsOf(db, user.workspaceId, "customer");
        const auto viewer = customerViewer(user);
        for (const auto& customer : *customers) {
            // Customers hidden from this user add nothing, so the choices do not give away names
            // from their records.
            if (!canSee(viewer, customer->body)) continue;
            // The sets drop repeats and sort the names, but they compare exact text: "Rail" and
            // "rail" stay two choices.
            if (const auto t = trimmed(customer->body.value("preferredTransport", "")); !t.empty()) transports.insert(t);
            if (const auto a = trimmed(customer->body.value("agentName", "")); !a.empty()) agents.insert(a);
        }
        return Json{{"nextNumber", orderBookOf(db, user.workspaceId)->nextNumber(settings.value("numberPrefix", "SO"))},
                    {"settings", settings},
                    {"staff", std::move(staff)},
                    {"transports", Json(transports)},
                    {"agents", Json(agents)}};
    });
    sendJson(call.response, answer);
}

// Returns the asked articles in the order of the ids. A repeated id is answered once and an id
// that finds nothing is left out, so a caller must match items by id and not by position.
void articlesByIds(Call& call, ServiceContext& context)
{
    requireOrderArticles(call);
    const auto body = call.bodyObject();
    const auto ids = body.find("ids");
    if (ids == body.end() || !ids->is_array()) throw HttpError(400, "Send the article ids as a list.");
    if (ids->size() > kMaxArticleIds)
        throw HttpError(400, "Ask for at most " + std::to_string(kMaxArticleIds) + " articles at once.");
    std::vector<std::string> wanted;
    for (const auto& id : *ids) {
        if (!id.is_string() || id.get<std::string>().size() > 80) throw HttpError(400, "Every article id must be text.");
        if (std::find(wanted.begin(), wanted.end(), id.get<std::string>()) == wanted.end())
            wanted.push_back(id.get<std::string>());
    }
    const auto& user = call.signedIn();
    const auto items = context.store.read([&](SqliteDb& db) {
        std::vector<Json> found;
        for (const auto& id : wanted)
            if (auto article = loadArticle(db, user.workspaceId, id)) found.push_back(std::move(article->body));
        // Pointers are taken only once found is complete; a vector that grows moves its elements
        // and would leave earlier pointers dangling.
        std::vector<const Json*> pointers;
        for (const auto& article : found) pointers.push_back(&article);
        return orderArticles(db, user, pointers);
    });
    sendJson(call.response, Json{{"items", items}});
}

// The salesman decides who else sees the order: a teammate of this workspace, under their own
// name. An owner may write another name for an order they prepare themself; a salesman the stored
// order names already stays, also one who has left since.
void checkSalesman(SqliteDb& db, const UserRow& user, OrderFormRequest& form, const Json* before)
{
    // A form that names no salesman id passes unchecked, and its salesman name is left as sent.
    if (form.salesmanId.empty()) return;
    // For a new order both stored values are null, which equals no text, so the allowances for a
    // salesman already on the order cannot apply.
    const auto storedId = before ? before->value("salesmanId", Json()) : Json();
    const auto storedName = before ? before->value("salesmanName", Json()) : Json();
    const bool sameId = storedId == Json(form.salesmanId);
    const auto members = listUsers(db, user.workspaceId);
    const auto member = std::find_if(members.begin(), members.end(),
                                     [&](const UserRow& m) { return m.id == form.salesmanId; });
    const bool current = member != members.end() && member->active;
    // A teammate who is inactive or gone passes only when the stored order already carries that
    // id; nobody can be newly given to them.
    if (!current && !sameId) throw HttpError(400, "Choose the salesman from the teammates of this workspace.");
    // The name to compare with is the teammate's present one, active or not; for one no longer
    // listed it is the name the order stored.
    const auto name = member != members.end() ? member->name
                      : storedName.is_string() ? storedName.get<std::string>()
                                               : std::string();
    // A blank name is filled in from the teammate. Otherwise a different name passes in two cases:
    // the order already stores that name with that id, as when a teammate was renamed later, or an
    // owner has put themself as the salesman.
    if (form.salesmanName.empty()) form.salesmanName = name;
    else if (form.salesmanName != name && !(sameId && storedName == Json(form.salesmanName)) &&
             !(isOwner(user) && form.salesmanId == user.id))
        throw HttpError(400, "The salesman's name is not the chosen teammate's (" + name +
                                 "). Choose the salesman again.");
}

// The form checked against what the service holds, before anything is priced or stored.
OrderSaveRequest checkedSave(SqliteDb& db, const UserRow& user, OrderSaveRequest request,
                             const std::optional<Json>& existing, const std::string& today)
{
    // The request is taken by value because checkSalesman may fill in the salesman's name; callers
    // must store the returned request and not the one they passed.
    const auto before = existing ? &*existing : nullptr;
    checkSalesman(db, user, request.form, before);
    const auto customer = findDocument(db, user.workspaceId, "customer", request.form.leadId);
    std::vector<std::optional<Document>> articles;
    OrderFacts facts{today, before, customer ? &customer->body : nullptr, {}};
    for (const auto& line : request.form.lines)
        articles.push_back(findDocument(db, user.workspaceId, "article", line.productId));
    // A second loop, because the pointers lead into articles and that vector must have stopped
    // growing first. A product that was not found gives a null in its place, which keeps
    // facts.articles in step with the form's lines.
    for (const auto& article : articles) facts.articles.push_back(article ? &article->body : nullptr);
    checkOrderAgainst(request.form, facts);
    return request;
}

// The order is read whole for this user and pruned afterwards, so what the answer shows follows
// the rights and not what is stored.
void showOrder(Call& call, ServiceContext& context)
{
    requireOrders(call);
    const auto& user = call.signedIn();
    const auto order = context.store.read([&](SqliteDb& db) { return visibleOrder(db, user, call.params.at(0)); });
    sendJson(call.response, prunedOrder(order, orderRights(user)));
}

// Serves both creating and changing; save tells them apart, and both need the create right.
void saveRoute(Call& call, ServiceContext& context, OrderSave save)
{
    if (!orderRights(call.signedIn()).create) throw HttpError(403, kNoCreate);
    // The form is read from what quarnChecked hands back and not from the raw body, so the later
    // checks see the values that come out of it. This happens before store.with is entered, since
    // quarnChecked is given the store itself.
    const auto request = readOrderSave(
        quarnChecked(context.store, call.signedIn().workspaceId, "before_order_save", call.bodyObject(), "form"), save);
    const auto& user = call.signedIn();
    const auto today = context.today();
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, ReplayKey{user, kSaveScope, request.mutationId}, [&] {
            // Stays empty for a new order, which is how checkedSave and saveOrderForm know there
            // is nothing stored to compare with. For a change it is read inside the same store
            // call that saves, so the checks and the write see one state.
            std::optional<Json> existing;
            if (save == OrderSave::change) existing = visibleOrder(db, user, call.params.at(0));
            return saveOrderForm(db, user, checkedSave(db, user, request, existing, today), existing, today);
        });
    });
    // Pruned as it is sent, also on a replay: the rights are the ones held now.
    sendJson(call.response, prunedOrder(replay.answer, orderRights(user)), replay.status);
}

// Accepts or rejects an order form. The whole body is checked before the store is touched, so a
// malformed decision changes nothing.
void decisionRoute(Call& call, ServiceContext& context)
{
    if (!requireOrders(call).approve) throw HttpError(403, kNoApprove);
    const auto body = call.bodyObject();
    OrderDecision decision;
    // A decision that is missing or not text becomes an empty word and meets the same 400 as an
    // unknown one.
    const auto word = body.value("decision", Json()).is_string() ? body["decision"].get<std::string>() : "";
    if (word != "accept" && word != "reject") throw HttpError(400, "Decide with accept or reject.");
    decision.accept = word == "accept";
    // A reason is required and read for a rejection only; one sent along with an acceptance is
    // ignored.
    if (!decision.accept) {
        const auto reason = body.find("reason");
        if (reason == body.end() || !reason->is_string()) throw HttpError(400, "Give a reason for the rejection.");
        const auto visible =
            visibleText(boundedText(reason->get<std::string>(), kMaxReasonLength, keepTo("the reason", kMaxReasonLength)), Lines::many);
        if (!visible) throw HttpError(400, "Type the reason again: control characters (such as NUL) cannot be stored.");
        decision.reason = *visible;
        // Measured on the cleaned text, so the minimum of 3 applies to what will be stored.
        if (characters(decision.reason) < 3) throw HttpError(400, "Give a reason of at least 3 characters.");
    }
    // A missing or null flag leaves the decision's default as it is; any other value that is not a
    // boolean is refused instead of being read as true or false.
    if (const auto flag = body.find("overrideStockBlock"); flag != body.end() && !flag->is_null()) {
        if (!flag->is_boolean()) throw HttpError(400, "overrideStockBlock must be true or false.");
        decision.overrideStockBlock = flag->get<bool>();
    }
    // Required: a missing version reads as null and is refused. The upper bound is 2^40, or
    // 1,099,511,627,776.
    const auto version = wholeNumberIn(body.value("expectedVersion", Json()), 0, std::int64_t(1) << 40);
    if (!version) throw HttpError(400, "expectedVersion must be a whole number.");
    decision.expectedVersion = *version;
    const auto& user = call.signedIn();
    const auto order = context.store.with(
        [&](SqliteDb& db) { return decideOrderForm(db, user, call.params.at(0), decision); });
    sendJson(call.response, prunedOrder(order, orderRights(user)));
}

// Builds a quotation request from a stored order. Lines that a quotation cannot hold stop the
// whole conversion instead of being dropped or rounded. A line passes on its article, quantity and
// variant; the order's rates are not carried over.
QuoteRequest quotationOf(const Json& order, const std::string& today)
{
    QuoteRequest request;
    request.leadId = order.value("leadId", "");
    request.validUntil = addDays(today, kQuotationDays);
    request.terms = order.value("terms", "");
    // A discount that is missing, not whole or out of range counts as 0 and does not stop the
    // conversion.
    request.discountBps = wholeNumberIn(order.value("discountBps", Json(0)), 0, kMaxBasisPoints).value_or(0);
    // value returns a copy, and binding it to a const reference keeps that copy alive to the end
    // of the function.
    const auto& lines = order.value("lines", Json::array());
    if (lines.size() > kMaxQuoteLines)
        throw HttpError(400, "A quotation holds at most " + std::to_string(kMaxQuoteLines) + " lines; this order form has " +
                                 std::to_string(lines.size()) + ".");
    for (const auto& line : lines) {
        const auto quantity = wholeNumberIn(line.value("quantity", Json()), 1, kMaxQuantity);
        if (!quantity)
            throw HttpError(400, "A quotation takes whole quantities; " + line.value("name", std::string("a line")) +
                                     " has a part quantity.");
        request.lines.push_back(QuoteLineRequest{lineArticleId(line), *quantity, line.value("variant", "")});
    }
    if (request.lines.empty()) throw HttpError(400, "This order form has no lines to quote.");
    return request;
}

// Makes a quotation from an order the user may see. It takes two rights, viewing orders and
// creating quotations, and a requestId, without which a repeated request could not be recognised.
void toQuotationRoute(Call& call, ServiceContext& context)
{
    requireOrders(call);
    if (!quoteRights(call.signedIn()).create) throw HttpError(403, kNoQuotation);
    const auto requestId = bodyRequestId(call.bodyObject());
    if (requestId.empty()) throw HttpError(400, "A quotation needs its requestId.");
    if (requestId.size() > 80) throw HttpError(400, "The requestId is too long.");
    const auto& user = call.signedIn();
    const auto today = context.today();
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, ReplayKey{user, kQuotationScope, requestId}, [&] {
            const auto order = visibleOrder(db, user, call.params.at(0));
            const auto request = quotationOf(order, today);
            const auto customer = findDocument(db, user.workspaceId, "customer", request.leadId);
            if (!customer) throw HttpError(400, "The order form's customer no longer exists.");
            // Filled in the order of request.lines, one body for each line. One article missing or
            // archived ends the request before anything is saved, so no quotation is made with
            // some of its lines absent.
            std::vector<Json> articles;
            for (const auto& line : request.lines) {
                const auto article = findDocument(db, user.workspaceId, "article", line.productId);
                if (!article || article->body.value("archived", false))
                    throw HttpError(400, "An article of this order form is no longer in the catalogue.");
                articles.push_back(article->body);
            }
            Json source{{"sourceOrderId", order.value("id", "")}};
            // Whoever sells the order sees the quotation made from it.
            if (const auto salesman = order.value("salesmanId", ""); !salesman.empty()) source["salesmanId"] = salesman;
            return Json{{"quote", saveNewQuote(db, user, request, customer->body, articles, today, source)}};
        });
    });
    // A copy, because the replay is const and holds the quote unpruned; pruning here applies the
    // rights held at sending, also when the answer is a repeated one.
    auto answer = replay.answer;
    answer["quote"] = prunedQuote(answer["quote"], quoteRights(user).rates);
    sendJson(call.response, answer, replay.status);
}

// Gathers what helps when writing an order for one customer: their recent orders, the articles
// they order most, and newer articles of the brands they favour. The second list is worked out
// from the orders read for the first, and the third leaves out whatever the second has met.
void customerContext(Call& call, ServiceContext& context)
{
    const auto rights = requireOrders(call);
    const auto& user = call.signedIn();
    const auto& customerId = call.params.at(0);
    const auto answer = context.store.read([&](SqliteDb& db) {
        const auto customer = visibleCustomer(db, user.workspaceId, customerId, customerViewer(user));
        if (!customer) throw HttpError(404, "This customer no longer exists.");
        Json recent = Json::array();
        struct Frequent
        {
            Json record;
            // Order ids, each once, so an article on two lines of one order counts as one order:
            // quantities 10 and 5 there give an orderCount of 1 and a totalQty of 15.
            std::set<std::string> orders;
        };
        std::vector<Frequent> frequent;
        for (const auto& order : customerOrders(db, user, customerId)) {
            if (order.value("leadId", order.value("customerId", "")) != customerId) continue;
            // Takes the first orders as customerOrders hands them over, so how recent they are
            // rests on its order.
            if (recent.size() < kRecentOrders) recent.push_back(prunedOrder(orderSummary(order), rights));
            for (const auto& line : order.value("lines", Json::array())) {
                if (!line.is_object()) continue;
                const auto id = lineArticleId(line);
                auto it = std::find_if(frequent.begin(), frequent.end(),
                                       [&](const Frequent& f) { return f.record["productId"] == id; });
                if (it == frequent.end()) {
                    // The sku, name and category come from the first line met for the article;
                    // later lines add only to the counts and sizes.
                    frequent.push_back({Json{{"productId", id},
                                             {"sku", line.value("sku", "")},
                                             {"name", line.value("name", "")},
                                             {"category", line.value("category", "")},
                                             {"orderCount", 0},
                                             {"totalQty", 0.0},
                                             {"sizes", Json::array()}},
                                        {}});
                    // push_back may move the vector's storage, which makes the old iterator
                    // invalid, so it is taken again from the end.
                    it = std::prev(frequent.end());
                }
                it->orders.insert(order.value("id", ""));
                it->record["orderCount"] = it->orders.size();
                // A line whose quantity is not a number still counts its order but adds nothing to
                // the total.
                if (const auto q = line.find("quantity"); q != line.end() && q->is_number())
                    it->record["totalQty"] = it->record["totalQty"].get<double>() + q->get<double>();
                const auto size = line.value("size", "");
                auto& sizes = it->record["sizes"];
                if (!size.empty() && std::find(sizes.begin(), sizes.end(), Json(size)) == sizes.end()) sizes.push_back(size);
            }
        }
        // More orders come first and the larger quantity breaks a tie; being stable, the sort
        // leaves full ties in the order they were first met.
        std::stable_sort(frequent.begin(), frequent.end(), [](const Frequent& a, const Frequent& b) {
            return a.orders.size() != b.orders.size() ? a.orders.size() > b.orders.size()
                                                      : a.record["totalQty"].get<double>() > b.record["totalQty"].get<double>();
        });
        Json items = Json::array();
        std::set<std::string> ordered, brands;
        // Walks the full list though only the first ten are returned: ordered must hold each
        // article met, or one past the tenth could come back as a new arrival.
        for (const auto& f : frequent) {
            if (items.size() < kFrequentItems) items.push_back(f.record);
            ordered.insert(f.record["productId"].get<std::string>());
            brands.insert(lowered(f.record["category"].get<std::string>()));
        }
        // The brands the customer prefers, else the groups it has ordered from.
        if (const auto preferred = customer->body.find("preferredBrands");
            preferred != customer->body.end() && preferred->is_array() && !preferred->empty()) {
            // The customer's own list replaces the groups instead of adding to them. If it holds
            // no text at all, brands ends up empty and no arrivals are looked for.
            brands.clear();
            for (const auto& brand : *preferred)
                if (brand.is_string()) brands.insert(lowered(brand.get<std::string>()));
        }
        Json arrivals = Json::array();
        // Orders alone do not open the catalogue: without its view right the arrivals stay an
        // empty list and the rest of the answer is still given.
        if (catalogueRights(user).view && !brands.empty()) {
            const auto articles = workspaceArticles(db, user.workspaceId);
            std::vector<const Json*> newest;
            for (const auto& document : *articles)
                if (const auto& article = document->body;
                    isArticleRecord(article) && !storedFlag(article, "archived") && !ordered.count(storedText(article, "id")) &&
                    (brands.count(lowered(storedText(article, "category"))) || brands.count(lowered(storedText(article, "brand")))))
                    newest.push_back(&article);
            // The stamps are compared as text, latest first, which follows time only while they
            // are written in one form that sorts by time.
            std::stable_sort(newest.begin(), newest.end(), [](const Json* a, const Json* b) {
                return storedText(*a, "updatedAt") > storedText(*b, "updatedAt");
            });
            // Cut down before orderArticles, so the costlier items are made for at most eight
            // articles.
            if (newest.size() > kNewArrivals) newest.resize(kNewArrivals);
            arrivals = orderArticles(db, user, newest);
        }
        return Json{{"recentOrders", std::move(recent)},
                    {"frequentItems", std::move(items)},
                    {"preferredBrandArticles", std::move(arrivals)}};
    });
    sendJson(call.response, answer);
}

// Only under the manual clock, for tests: how many order books the workspace has made.
void booksMadeRoute(Call& call, ServiceContext&)
{
    requireOrders(call);
    sendJson(call.response, Json{{"made", orderBooksMade(call.signedIn().workspaceId)}});
}

} // namespace

// Binds each path and method to its handler. The handlers capture context by reference, so it must
// outlive the router.
void addOrderRoutes(Router& router, ServiceContext& context)
{
    // Literal paths first: the router takes the first pattern that fits.
    router.add("GET", "/order-forms/next-number", [&context](Call& call) { nextNumber(call, context); });
    router.add("GET", "/order-forms/lookup", [&context](Call& call) { lookup(call, context); });
    router.add("POST", "/order-forms/articles", [&context](Call& call) { articlesByIds(call, context); });
    router.add("GET", "/order-forms/report", [&context](Call& call) { orderReportRoute(call, context); });
    // Decided once, when the routes are added. Without the manual clock this path is not bound,
    // and a GET for it falls through to /order-forms/:id with "books-made" as the id.
    if (serviceClock(context)->manual())
        router.add("GET", "/order-forms/books-made", [&context](Call& call) { booksMadeRoute(call, context); });
    router.add("GET", "/order-forms/customer-context/:id", [&context](Call& call) { customerContext(call, context); });
    router.add("GET", "/order-forms/settings", [&context](Call& call) { showSettingsRoute(call, context); });
    router.add("PUT", "/order-forms/settings", [&context](Call& call) { saveSettingsRoute(call, context); });
    router.add("GET", "/order-forms", [&context](Call& call) { listOrders(call, context); });
    router.add("POST", "/order-forms", [&context](Call& call) { saveRoute(call, context, OrderSave::create); });
    // Fits any single segment after /order-forms/, so a new literal GET path of that shape must be
    // added above it; below, its name would be taken for an order id.
    router.add("GET", "/order-forms/:id", [&context](Call& call) { showOrder(call, context); });
    router.add("PUT", "/order-forms/:id", [&context](Call& call) { saveRoute(call, context, OrderSave::change); });
    router.add("POST", "/order-forms/:id/decision", [&context](Call& call) { decisionRoute(call, context); });
    router.add("DELETE", "/order-forms/:id", [&context](Call& call) { deleteOrderRoute(call, context); });
    router.add("PATCH", "/order-forms/:id/status", [&context](Call& call) { changeStatusRoute(call, context); });
    router.add("POST", "/order-forms/:id/sync-tally", [&context](Call& call) { syncTallyRoute(call, context); });
    router.add("POST", "/order-forms/:id/to-quotation", [&context](Call& call) { toQuotationRoute(call, context); });
}
