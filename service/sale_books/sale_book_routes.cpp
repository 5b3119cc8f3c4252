/*
 * Answers the HTTP requests for sale book vouchers: list, show, save, delete, queue for Tally, and
 * the lookups the composer needs. Each handler first calls requireSaleBooks, then checks the
 * narrower right where it needs one, reads and bounds the input, and only then enters the store.
 * Handlers that change records load the voucher again inside the same write that changes it, so
 * the visibility and version checks hold for what is written. Vouchers leave through
 * prunedSaleBook, which applies the caller's rights to the answer.
 */
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "customers/customer_visibility.h"
#include "customisation/quarn_rules.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sale_books/sale_book_index.h"
#include "sale_books/sale_book_store.h"
#include "sale_books/tally_books.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>

namespace {

constexpr auto kNoCreate = "Your workspace owner has not allowed you to create Sale Book entries.";
constexpr auto kNoEdit = "Your workspace owner has not allowed you to edit Sale Book entries.";
constexpr auto kNoDelete = "Your workspace owner has not allowed you to delete Sale Book entries.";
constexpr auto kNoSync = "Your workspace owner has not allowed you to send Sale Book entries to Tally.";
// Creating and changing share this one replay scope.
constexpr auto kSaveScope = "SAVE /sale-books";
constexpr std::size_t kMaxBookCharacters = 80;
constexpr std::int64_t kMaxVersion = std::int64_t(1) << 40;

// Serves both POST and PUT: save picks the right that is needed, how the body is read, and whether
// a stored voucher is loaded first.
void saveRoute(Call& call, ServiceContext& context, SaleBookSave save)
{
    const auto rights = requireSaleBooks(call);
    if (save == SaleBookSave::create && !rights.create) refuse(kNoCreate, 403);
    if (save == SaleBookSave::change && !rights.edit) refuse(kNoEdit, 403);
    const auto& user = call.signedIn();
    // The order forms' save-time rules hold for the dispatches made against them.
    const auto request = readSaleBookSave(
        quarnChecked(context.store, user.workspaceId, "before_order_save", call.bodyObject(), "form"), save);
    const auto today = context.today();
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, ReplayKey{user, kSaveScope, request.mutationId}, [&] {
            std::optional<Json> existing;
            // Loaded inside the write, so the version that saveSaleBook compares is the one stored
            // now. On a create, existing stays empty and the id comes from the request.
            if (save == SaleBookSave::change) existing = visibleSaleBook(db, user, call.params.at(0));
            return saveSaleBook(db, user, request, existing, today);
        });
    });
    // Pruned as it is sent, also on a replay: the rights are the ones held now.
    sendJson(call.response, Json{{"voucher", prunedSaleBook(replay.answer, rights)}}, replay.status);
}

void showRoute(Call& call, ServiceContext& context)
{
    const auto rights = requireSaleBooks(call);
    const auto& user = call.signedIn();
    const auto voucher = context.store.read([&](SqliteDb& db) { return visibleSaleBook(db, user, call.params.at(0)); });
    sendJson(call.response, Json{{"voucher", prunedSaleBook(voucher, rights)}});
}

void deleteRoute(Call& call, ServiceContext& context)
{
    if (!requireSaleBooks(call).remove) refuse(kNoDelete, 403);
    // The version may come in the query or in the body; the query wins, and the body is read only
    // when the query has none.
    auto text = call.query("expectedVersion");
    if (text.empty() && !call.request.body.empty()) {
        const auto body = call.bodyObject();
        if (const auto it = body.find("expectedVersion"); it != body.end() && !it->is_null())
            text = std::to_string(wholeNumber(*it, 0, kMaxVersion, "expectedVersion must be a whole number."));
    }
    if (text.empty()) refuse("Send the Sale Book entry's version (expectedVersion) with the deletion.");
    // Fourteen digits fit an int64, so stoll below cannot overflow. The largest version a body may
    // send, 1099511627776, has thirteen and passes too.
    if (text.size() > 14 || text.find_first_not_of("0123456789") != std::string::npos)
        refuse("expectedVersion must be a whole number.");
    const auto expected = std::stoll(text);
    const auto& user = call.signedIn();
    context.store.with([&](SqliteDb& db) {
        const auto voucher = visibleSaleBook(db, user, call.params.at(0));
        // A voucher stored without a version counts as version 1. A mismatch means it changed
        // after the client read it, and nothing is deleted.
        if (voucher.value("version", std::int64_t(1)) != expected) refuse(kSaleBookChanged, 409);
        deleteSaleBook(db, user, voucher);
    });
    sendJson(call.response, Json{{"ok", true}});
}

// The book, class, ledger and godown it goes to Tally under, each kept when not sent.
void syncRoute(Call& call, ServiceContext& context)
{
    const auto rights = requireSaleBooks(call);
    if (!rights.syncTally) refuse(kNoSync, 403);
    // An empty body is allowed: the voucher is then queued under the names it already holds.
    const auto body = call.request.body.empty() ? Json::object() : call.bodyObject();
    Json chosen = Json::object();
    for (const auto* key : {"tallyVoucherType", "tallyVoucherClass", "salesLedgerName", "godownName"}) {
        const auto text = trimmed(optionalText(body, key, std::string(key) + " must be text."));
        if (characters(text) > kMaxBookCharacters) refuse(keepTo(key, kMaxBookCharacters));
        if (!visibleText(text)) refuse("Type the " + std::string(key) + " again: control characters cannot be stored.");
        // Only texts that are not empty are collected, so sending an empty one keeps the stored
        // value and cannot clear it.
        if (!text.empty()) chosen[key] = text;
    }
    const auto& user = call.signedIn();
    const auto voucher = context.store.with([&](SqliteDb& db) {
        auto voucher = visibleSaleBook(db, user, call.params.at(0));
        const auto status = syncStatusOf(voucher);
        // Pressed again while it waits: it stays queued once.
        if (status == "staged" || status == "queued") return voucher;
        const auto now = stampAfter(voucher.value("updatedAt", ""));
        for (const auto& [key, value] : chosen.items()) voucher[key] = value;
        // Replaces the whole tallySync object, so details of an earlier attempt, such as a
        // failure, do not stay beside the new status.
        voucher["tallySync"] = Json{{"status", "staged"}, {"stagedAt", now}, {"stagedBy", user.name}};
        // Queueing counts as a change: an editor who opened version 3 finds version 4 stored, and
        // their save is refused with 409.
        voucher["version"] = voucher.value("version", std::int64_t(1)) + 1;
        voucher["updatedAt"] = now;
        voucher["updatedBy"] = user.name;
        putDocument(db, user.workspaceId, kSaleBookKind, voucher.value("id", ""), voucher, now);
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "tally.sale_book_staged", voucher.value("number", ""));
        return voucher;
    });
    sendJson(call.response, Json{{"voucher", prunedSaleBook(voucher, rights)}});
}

// Reads one list filter. An empty text or "all" comes back empty, which listRoute takes as no
// filter; a value outside allowed is refused instead of matching nothing.
std::string choiceQuery(const Call& call, const char* name, std::initializer_list<const char*> allowed, const char* what)
{
    const auto value = call.query(name);
    if (value.empty() || value == "all") return {};
    for (const auto* known : allowed)
        if (value == known) return value;
    refuse(std::string("Filter by ") + what + ".");
}

void listRoute(Call& call, ServiceContext& context)
{
    const auto rights = requireSaleBooks(call);
    const auto& user = call.signedIn();
    const auto page = std::size_t(pageParameter(call));
    // Lowered because the haystack of each entry is lower case; the search is a plain substring
    // match.
    const auto query = lowered(trimmed(call.query("q")));
    if (characters(query) > kMaxShortText) refuse(keepTo("the search", kMaxShortText));
    auto book = trimmed(call.query("book"));
    // The book filter is accepted under two query names, and "book" wins when both are sent.
    if (book.empty()) book = trimmed(call.query("tallyVoucherType"));
    if (characters(book) > kMaxBookCharacters) refuse(keepTo("the book", kMaxBookCharacters));
    const auto mode = choiceQuery(call, "mode", {kModeFromOrder, kModeDirect}, "From Sale Order or Direct Sale");
    const auto sync = choiceQuery(call, "syncStatus", {"staged", "queued", "synced", "needs_attention", "local"},
                                  "one of the Tally states");
    std::size_t pageSize = kSaleBookPageSize;
    if (const auto text = call.query("pageSize"); !text.empty()) {
        // The length is tested first, so stoul sees at most three digits and cannot overflow. "0"
        // and "101" are both refused.
        if (text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos || std::stoul(text) < 1 ||
            std::stoul(text) > kMaxSaleBookPageSize)
            refuse(lowToHigh("Ask for", 1, std::int64_t(kMaxSaleBookPageSize), " entries a page."));
        pageSize = std::stoul(text);
    }
    // Index and customers come from one read, so the visibility test below does not mix two states
    // of the store. Both stay usable after the read ends, which keeps the filtering out of it.
    const auto [index, customers] = context.store.read([&](SqliteDb& db) {
        return std::pair{saleBookIndexOf(db, user.workspaceId), documentsOf(db, user.workspaceId, "customer")};
    });
    const auto viewer = customerViewer(user);
    Json items = Json::array();
    std::size_t total = 0;
    for (const auto& entry : index->newestFirst) {
        // In the filters' order: text, book, mode, Tally state.
        if (!query.empty() && entry->haystack.find(query) == std::string::npos) continue;
        if (!book.empty() && entry->book != book) continue;
        if (!mode.empty() && entry->mode != mode) continue;
        if (!sync.empty() && entry->sync != sync) continue;
        // Comes after the cheap filters, so the customer lookup runs only for entries that match.
        // Hidden entries are skipped before counting and do not show up in total.
        if (!viewer.owner && !seesCustomerOf(*customers, entry->leadId, viewer, entry->createdById == user.id)) continue;
        // Before the increment, total is the position of this match, and pages count from 0. With
        // 25 a page, page 1 takes positions 25 to 49; later matches are still counted, so 60
        // matches give hasMore, as 50 < 60.
        if (total >= page * pageSize && items.size() < pageSize)
            items.push_back(prunedSaleBook(saleBookSummary(entry->document->body), rights));
        ++total;
    }
    // The books and the pending count come from the index, not from the loop above, so filters and
    // page do not change them.
    Json used = Json::array();
    for (const auto& [name, count] : index->books) used.push_back(name);
    sendJson(call.response, Json{{"items", std::move(items)},
                                 {"total", total},
                                 {"page", page},
                                 {"pageSize", pageSize},
                                 {"hasMore", (page + 1) * pageSize < total},
                                 {"usedBooks", std::move(used)},
                                 {"pendingSyncCount", index->pendingSync}});
}

// The number is a preview and is not reserved: two callers may see the same one. saveSaleBook
// works it out again when the form leaves the number empty.
void nextNumberRoute(Call& call, ServiceContext& context)
{
    requireSaleBooks(call);
    const auto& user = call.signedIn();
    const auto index = context.store.read([&](SqliteDb& db) { return saleBookIndexOf(db, user.workspaceId); });
    sendJson(call.response, Json{{"nextNumber", index->nextNumber()}});
}

void pendingOrdersRoute(Call& call, ServiceContext& context)
{
    requireSaleBooks(call);
    const auto& user = call.signedIn();
    const auto& leadId = call.params.at(0);
    // An id this long is answered like an unknown customer, without asking the store.
    if (leadId.size() > 80) refuse("This customer no longer exists.", 404);
    sendJson(call.response, context.store.read([&](SqliteDb& db) { return partyPendingOrders(db, user, leadId); }));
}

void tallyBooksRoute(Call& call, ServiceContext& context)
{
    requireSaleBooks(call);
    const auto& user = call.signedIn();
    const auto clock = serviceClock(context);
    sendJson(call.response, context.store.read([&](SqliteDb& db) { return tallyBooks(db, user.workspaceId, *clock); }));
}

void refreshBooksRoute(Call& call, ServiceContext& context)
{
    requireSaleBooks(call);
    // The body carries nothing the refresh uses; it is read only so that a malformed one is still
    // refused.
    if (!call.request.body.empty()) (void)call.bodyObject();
    const auto& user = call.signedIn();
    const auto clock = serviceClock(context);
    sendJson(call.response, context.store.with([&](SqliteDb& db) {
        return startTallyBooksRefresh(db, user.workspaceId, *clock, user.name);
    }));
}

} // namespace

// The handlers hold context by reference, so it must outlive the router. A new literal GET path
// under /sale-books belongs above the :id pattern, or its last part would be read as a voucher id.
void addSaleBookRoutes(Router& router, ServiceContext& context)
{
    // Literal paths first: the router takes the first pattern that fits.
    router.add("GET", "/sale-books/next-number", [&context](Call& call) { nextNumberRoute(call, context); });
    router.add("GET", "/sale-books/tally-books", [&context](Call& call) { tallyBooksRoute(call, context); });
    router.add("POST", "/sale-books/tally-books/refresh", [&context](Call& call) { refreshBooksRoute(call, context); });
    router.add("GET", "/sale-books/party-pending-orders/:id", [&context](Call& call) { pendingOrdersRoute(call, context); });
    router.add("GET", "/sale-books", [&context](Call& call) { listRoute(call, context); });
    router.add("POST", "/sale-books", [&context](Call& call) { saveRoute(call, context, SaleBookSave::create); });
    router.add("GET", "/sale-books/:id", [&context](Call& call) { showRoute(call, context); });
    router.add("PUT", "/sale-books/:id", [&context](Call& call) { saveRoute(call, context, SaleBookSave::change); });
    router.add("DELETE", "/sale-books/:id", [&context](Call& call) { deleteRoute(call, context); });
    router.add("POST", "/sale-books/:id/sync-tally", [&context](Call& call) { syncRoute(call, context); });
}
