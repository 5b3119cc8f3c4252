/*
 * Serves the routes that delete an order form, move its status, queue it for Tally, and show or
 * save the workspace's order form defaults. Each handler checks the caller's rights first; the
 * writing ones then read and bound the request, and only after that enter the store callback.
 * Status moves and Tally staging load the order, change it in memory and pass it to the shared
 * `store` helper, which raises the version and stamp, while deletion and settings write for
 * themselves. All writes also move the workspace revision and leave an audit entry.
 */
#include "orders/order_management.h"

#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "orders/order_rights.h"
#include "orders/order_store.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <array>

namespace {

constexpr auto kNoDelete = "Your workspace owner has not allowed you to delete order forms.";
constexpr auto kNoStatus = "Your workspace owner has not allowed you to change the status of order forms.";
constexpr auto kNoTally = "Your workspace owner has not allowed you to queue order forms for Tally.";
constexpr auto kNoSettings = "Only the workspace owner can change the order form defaults.";
constexpr std::size_t kMaxPrefixCharacters = 12;
constexpr std::size_t kMaxFooterCharacters = 300;
constexpr std::size_t kMaxVoucherTypeCharacters = 80;
// 2^40, about 1.1 trillion. The cast matters: shifting a 32-bit int by 40 would be undefined.
constexpr std::int64_t kMaxVersion = std::int64_t(1) << 40;

// isOrderStatus answers from this list, so a status constant added to order_forms.h must be added
// here too.
constexpr std::array kStatuses{kStatusDraft,  kStatusPending,           kStatusAccepted, kStatusPartlyDispatched,
                               kStatusFulfilled, kStatusRejected, kStatusCancelled};
// Where a quick status change may take an order form; a pending one is decided instead.
constexpr std::array kStatusTargets{kStatusAccepted, kStatusPartlyDispatched, kStatusFulfilled, kStatusCancelled,
                                    kStatusDraft};
// Only what the owner confirmed goes to Tally as a sales order.
constexpr std::array kTallyStates{kStatusAccepted, kStatusPartlyDispatched, kStatusFulfilled};

template <std::size_t N>
bool among(const std::array<const char*, N>& values, std::string_view value)
{
    // With a string_view on one side, == compares the characters, not the pointers.
    return std::any_of(values.begin(), values.end(), [&](const char* v) { return value == v; });
}

std::int64_t expectedVersionOf(const Json& value)
{
    const auto version = wholeNumberIn(value, 0, kMaxVersion);
    if (!version) throw HttpError(400, "expectedVersion must be a whole number.");
    return *version;
}

// A record without a version counts as version 1, so a client changing it must send 1 and the save
// writes 2.
std::int64_t versionOf(const Json& order) { return order.value("version", std::int64_t(1)); }

// A one-line text of the request, bounded, without control characters.
std::string oneLine(const Json& body, const char* key, const char* what, std::size_t most, Lines lines = Lines::one)
{
    // A missing key and a null both give an empty text, so callers cannot tell "not sent" from
    // "cleared". Any other type that is not text is refused.
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) refuse(std::string(what) + " must be text.");
    const auto bounded = boundedText(it->get<std::string>(), most, keepTo(what, most));
    const auto visible = visibleText(bounded, lines);
    if (!visible) refuse("Type " + std::string(what) + " again: control characters (such as NUL) cannot be stored.");
    return *visible;
}

std::string choiceOf(const Json& body, const char* key, std::initializer_list<const char*> allowed, const char* fallback)
{
    // Only a missing or null value takes the fallback. A wrong type or an unlisted word is refused
    // with the choices spelled out, such as "defaultEntryMode must be pack or unit."; the match is
    // case-sensitive.
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return fallback;
    if (it->is_string())
        for (const char* value : allowed)
            if (it->get_ref<const std::string&>() == value) return value;
    std::string list;
    for (const char* value : allowed) list += std::string(list.empty() ? "" : " or ") + value;
    refuse(std::string(key) + " must be " + list + ".");
}

// Letters, digits, "/" and "-": what an order number starts with before its counter.
bool prefixCharacters(std::string_view prefix)
{
    // An empty prefix passes, as all_of holds for no characters, so the caller fills in a default
    // first. Accented letters fail, since their bytes lie outside these ranges.
    return std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
    });
}

// Expects an order already changed by the caller and runs inside its store callback. The order is
// updated in place, so the record the caller returns carries the new version and stamp.
void store(SqliteDb& db, const UserRow& user, Json& order, const char* action)
{
    // Taken from the old updatedAt, so this must come before that field is overwritten below.
    const auto now = stampAfter(order.value("updatedAt", ""));
    order["version"] = versionOf(order) + 1;
    order["updatedAt"] = now;
    order["stamp"] = now;
    order["updatedBy"] = user.name;
    putDocument(db, user.workspaceId, kOrderKind, order.value("id", ""), order, now);
    moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, action, order.value("number", ""));
}

} // namespace

bool isOrderStatus(std::string_view status) { return among(kStatuses, status); }

void deleteOrderRoute(Call& call, ServiceContext& context)
{
    if (!requireOrders(call).remove) throw HttpError(403, kNoDelete);
    const auto text = call.query("expectedVersion");
    if (text.empty()) refuse("Send the order form's version (expectedVersion) with the deletion.");
    // The query carries text; what does not read as a number is handed on as null, leaving the 400
    // to expectedVersionOf.
    const auto expected = expectedVersionOf(decimalText(text, 0, kMaxVersion).value_or(Json()));
    const auto& user = call.signedIn();
    const auto& id = call.params.at(0);
    context.store.with([&](SqliteDb& db) {
        // The loaded copy outlives the deletion and still supplies the order number for the audit
        // entry.
        const auto order = visibleOrder(db, user, id);
        if (versionOf(order) != expected) throw HttpError(409, kOrderChanged);
        deleteDocument(db, user.workspaceId, kOrderKind, id);
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "order_form.deleted", order.value("number", ""));
    });
    sendJson(call.response, Json{{"ok", true}});
}

void changeStatusRoute(Call& call, ServiceContext& context)
{
    const auto rights = requireOrders(call);
    if (!rights.changeStatus) throw HttpError(403, kNoStatus);
    const auto body = call.bodyObject();
    // A missing status or one that is not text becomes empty, which is no target, so it gets the
    // same refusal as an unknown word.
    const auto status = body.value("status", Json()).is_string() ? body["status"].get<std::string>() : std::string();
    if (!among(kStatusTargets, status))
        refuse("Choose the status from Accepted, Partially dispatched, Fulfilled, Cancelled or Draft.");
    const auto expected = expectedVersionOf(body.value("expectedVersion", Json()));
    const auto& user = call.signedIn();
    const auto& id = call.params.at(0);
    const auto order = context.store.with([&](SqliteDb& db) {
        auto order = visibleOrder(db, user, id);
        // Compared in the same callback that writes, and before the same-status shortcut: a stale
        // version is refused even when the order already has the wanted status.
        if (versionOf(order) != expected) throw HttpError(409, kOrderChanged);
        const auto before = order.value("status", "");
        if (before == kStatusPending)
            throw HttpError(409, "This order form waits for approval: accept or reject it instead.");
        // Nothing is written here, so an Accepted order at version 6 asked to become Accepted is
        // returned still at version 6, with no audit entry.
        if (before == status) return order;
        // Accepting holds stock, as an approval does: a stock-only line may not ask for more than is free.
        if (status == kStatusAccepted && !order.value("stockReserved", false))
            checkStockOnly(db, user, order, false, reservedStock(db, user.workspaceId, id));
        order["status"] = status;
        // Runs after the new status is set and before the save, so what it marks is stored with
        // the same version.
        markReservation(order, user, stampAfter(order.value("updatedAt", "")));
        store(db, user, order, "order_form.status_changed");
        return order;
    });
    // Rates are pruned from the reply only. Pruning before the save would drop the amounts from
    // the stored record.
    sendJson(call.response, prunedOrder(order, rights));
}

void syncTallyRoute(Call& call, ServiceContext& context)
{
    const auto rights = requireOrders(call);
    if (!rights.tallySync) throw HttpError(403, kNoTally);
    const auto body = call.bodyObject();
    const auto voucherType = oneLine(body, "tallyVoucherType", "the Tally voucher type", kMaxVoucherTypeCharacters);
    const auto& user = call.signedIn();
    const auto& id = call.params.at(0);
    const auto order = context.store.with([&](SqliteDb& db) {
        auto order = visibleOrder(db, user, id);
        const auto status = order.value("status", "");
        // An order with no status is refused too, and the message calls it Draft.
        if (!among(kTallyStates, status))
            throw HttpError(409, "Only accepted, partly dispatched or fulfilled order forms go to Tally; this one is " +
                                     (status.empty() ? std::string(kStatusDraft) : status) + ".");
        const auto sync = order.find("tallyVoucherSync");
        // Pressed again while it waits in the queue: it stays queued once.
        if (sync != order.end() && sync->is_object() && sync->value("status", Json()) == Json("staged")) return order;
        const auto now = stampAfter(order.value("updatedAt", ""));
        // Replaces the whole sync object, so details from an earlier sync do not carry over.
        order["tallyVoucherSync"] = Json{{"status", "staged"}, {"stagedAt", now}, {"stagedBy", user.name}};
        // An empty voucher type leaves the stored one as it was.
        if (!voucherType.empty()) order["tallyVoucherType"] = voucherType;
        store(db, user, order, "tally.order_form_staged");
        return order;
    });
    sendJson(call.response, prunedOrder(order, rights));
}

void showSettingsRoute(Call& call, ServiceContext& context)
{
    // Called for its check alone; reading the defaults does not ask for the settings right.
    requireOrders(call);
    const auto& user = call.signedIn();
    sendJson(call.response, context.store.read([&](SqliteDb& db) { return orderSettings(db, user.workspaceId); }));
}

void saveSettingsRoute(Call& call, ServiceContext& context)
{
    if (!requireOrders(call).settings) throw HttpError(403, kNoSettings);
    const auto body = call.bodyObject();
    auto prefix = oneLine(body, "numberPrefix", "the order number prefix", kMaxPrefixCharacters);
    // Must precede the character check, which lets an empty prefix through.
    if (prefix.empty()) prefix = "SO";
    if (!prefixCharacters(prefix)) refuse("Write the order number prefix with letters, digits, \"-\" or \"/\" only.");
    // The document is built whole from the request: a field left out goes back to its default or
    // to empty, not to its saved value.
    const Json settings{
        {"defaultEntryMode", choiceOf(body, "defaultEntryMode", {"pack", "unit"}, "pack")},
        {"defaultPdfLayout", choiceOf(body, "defaultPdfLayout", {"size_grid", "detailed"}, "size_grid")},
        {"defaultRateSource", choiceOf(body, "defaultRateSource", {"catalogue", "custom"}, "catalogue")},
        {"numberPrefix", prefix},
        {"defaultTerms", oneLine(body, "defaultTerms", "the default terms", kMaxLongText, Lines::many)},
        {"jurisdictionNote", oneLine(body, "jurisdictionNote", "the jurisdiction footer", kMaxFooterCharacters)},
    };
    const auto& user = call.signedIn();
    const auto saved = context.store.with([&](SqliteDb& db) {
        const auto now = stampAfter("");
        // The fixed id keeps one settings document per workspace.
        putDocument(db, user.workspaceId, kOrderSettingsKind, "settings", settings, now);
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "order_form.settings_updated", "");
        return orderSettings(db, user.workspaceId);
    });
    sendJson(call.response, saved);
}
