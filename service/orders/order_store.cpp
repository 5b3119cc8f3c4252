/*
 * Reads, prices, checks and stores a workspace's order forms as JSON documents. A save checks the
 * expected version and the user's rights, prices each line from its article, merges in what was
 * already dispatched, tests stock only articles, settles the number and then writes the record. A
 * decision takes a pending form to accepted or rejected and stores it with the same version, stamp
 * and reservation steps. Both work out free stock from the order book, leaving out what the order
 * itself holds. Quantities are counted in whole thousandths, so sums and comparisons stay exact,
 * and turn into decimals only for JSON and messages.
 */
#include "orders/order_store.h"

#include "access/rights.h"
#include "catalogue/article_view.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "common/amounts.h"
#include "customers/customer_visibility.h"
#include "http/http_call.h"
#include "orders/order_money.h"
#include "storage/audit.h"
#include "storage/store.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr auto kNoOrder = "This order form no longer exists.";

// Writes thousandths as short text for messages: 3000 gives "3" and 2500 goes through "2.500" to
// "2.5".
std::string quantityText(std::int64_t thousandths)
{
    char text[40];
    if (thousandths % 1000 == 0) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(thousandths / 1000));
    else std::snprintf(text, sizeof text, "%.3f", double(thousandths) / 1000.0);
    std::string out = text;
    // Zeros are cut only after a decimal point, so a whole "100" keeps its own. No bare point can
    // remain, because multiples of 1000 took the other branch.
    if (out.find('.') != std::string::npos) out.erase(out.find_last_not_of('0') + 1);
    return out;
}

// The stored statuses in which saveOrderForm lets a user without the approve right change a form.
// Any other status needs an approver.
bool editableByTeammate(const std::string& status)
{
    return status == kStatusDraft || status == kStatusPending || status == kStatusRejected;
}

// A stored rate or tax outside the bounds (from before they were held) prices nothing.
std::int64_t articleAmount(const Json& article, const char* key, std::int64_t max, const char* what)
{
    // A missing amount counts as 0 and passes; a value outside 0 to max is refused by name, so it
    // can't reach the totals.
    const auto value = wholeNumberIn(article.value(key, Json(0)), 0, max);
    if (!value)
        throw HttpError(400, std::string("The ") + what + " of " + article.value("name", std::string("an article")) +
                                 " is out of range. Correct it in the catalogue first.");
    return *value;
}

// The rate the order already held for an article, when it held one.
std::optional<std::int64_t> previousRate(const std::optional<Json>& existing, const std::string& productId)
{
    if (!existing) return std::nullopt;
    // The first line of the article that carries a rate decides, and later lines of the same
    // article are not looked at. A stored rate out of bounds gives no rate, so the caller falls
    // back to the catalogue.
    for (const auto& line : existing->value("lines", Json::array()))
        if (line.is_object() && lineArticleId(line) == productId && line.contains("ratePaise"))
            return wholeNumberIn(line["ratePaise"], 0, kMaxRatePaise);
    return std::nullopt;
}

// Tells whether the stored form already has the article, which lets saveOrderForm keep a line
// whose article has since been archived.
bool heldBefore(const std::optional<Json>& existing, const std::string& productId)
{
    if (!existing) return false;
    for (const auto& line : existing->value("lines", Json::array()))
        if (line.is_object() && lineArticleId(line) == productId) return true;
    return false;
}

// The order's own id goes along with the number so that an order saved again under its own number
// does not clash with itself.
void checkNumberFree(SqliteDb& db, const UserRow& user, const std::string& number, const std::string& id)
{
    if (orderBookOf(db, user.workspaceId)->numberUsed(number, id))
        throw HttpError(409, "Order number " + number + " is already used by another order form.");
}

std::string nextNumber(SqliteDb& db, const UserRow& user)
{
    const auto prefix = orderSettings(db, user.workspaceId).value("numberPrefix", "SO");
    return orderBookOf(db, user.workspaceId)->nextNumber(prefix);
}

// Only a stored true counts. A missing or non-boolean flag reads as no reservation instead of
// throwing.
bool reservesStock(const Json& order)
{
    const auto reserved = order.find("stockReserved");
    return reserved != order.end() && reserved->is_boolean() && reserved->get<bool>();
}

// Reads a decimal quantity back into thousandths. A missing, non-numeric or unconvertible value
// counts as 0.
std::int64_t thousandthsAt(const Json& line, const char* key)
{
    const auto it = line.find(key);
    return it != line.end() && it->is_number() ? thousandthsOf(it->get<double>()).value_or(0) : 0;
}

// The reverse of thousandthsAt: 3000 is stored as the integer 3 and 2500 as 2.5.
Json quantityOf(std::int64_t thousandths)
{
    return thousandths % 1000 == 0 ? Json(thousandths / 1000) : Json(double(thousandths) / 1000.0);
}

// "Cotton Shirt (M / Red)": a stored line's article as a refusal names it.
std::string lineWords(const Json& line)
{
    // A line without a stored name is called by its article id, so the refusal still points at
    // something.
    const auto name = storedText(line, "name", lineArticleId(line));
    const auto variant = storedText(line, "variant");
    return variant.empty() ? name : name + " (" + variant + ")";
}

// The number after "line-" of a stored line's id; 0 for any other id.
long long lineNumber(const std::string& id)
{
    // At most 14 characters leaves nine digits after the five of "line-", which std::stoll always
    // holds. "line-12" gives 12, while "line-1234567890" is too long and gives 0.
    if (!id.starts_with("line-") || id.size() > 14) return 0;
    const auto digits = id.substr(5);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(digits);
}

// What vouchers dispatched stays with the lines of an edited order form. A line keeps the id and
// the dispatched quantity of the stored line of its article that it names by id; a line naming
// none (as the composer sends them) takes those of the first stored line left of its article, size
// and colour. A line with dispatches is neither removed nor lowered below them. Answers the status
// the lines give, as a voucher leaves it, when some of them are dispatched.
std::optional<std::string> keepDispatches(Json& order, const OrderFormRequest& form, const std::optional<Json>& existing)
{
    // These pointers reach into the caller's existing order, which must stay unchanged while they
    // are in use. Entries that are not objects are left out.
    std::vector<const Json*> stored;
    if (existing)
        if (const auto lines = existing->find("lines"); lines != existing->end() && lines->is_array())
            for (const auto& line : *lines)
                if (line.is_object()) stored.push_back(&line);
    std::vector<const Json*> kept(form.lines.size(), nullptr);
    std::vector<bool> taken(stored.size(), false);
    // Gives form line number at the first stored line that fits and is still free. Marking it
    // taken stops two form lines from both claiming the same dispatched quantity.
    const auto take = [&](std::size_t at, const std::function<bool(const Json&)>& fits) {
        for (std::size_t s = 0; s < stored.size(); ++s)
            if (!taken[s] && fits(*stored[s])) {
                taken[s] = true;
                kept[at] = stored[s];
                return;
            }
    };
    // Named ids are matched before the rest, so a line without an id can't take a stored line that
    // another one names. With line-1 and line-2 alike and a form of one blank line and one naming
    // line-1, the blank one gets line-2. An id that matches nothing makes its line a new one.
    for (std::size_t i = 0; i < form.lines.size(); ++i)
        if (const auto& id = form.lines[i].id; !id.empty())
            take(i, [&](const Json& was) {
                return storedText(was, "id") == id && lineArticleId(was) == form.lines[i].productId;
            });
    for (std::size_t i = 0; i < form.lines.size(); ++i) {
        const auto& line = form.lines[i];
        if (!line.id.empty()) continue;
        take(i, [&](const Json& was) {
            return lineArticleId(was) == line.productId && storedText(was, "size") == line.size &&
                   storedText(was, "color") == line.color;
        });
    }
    // Whatever is still untaken was dropped from the form. That is allowed as long as nothing of
    // it was dispatched.
    for (std::size_t s = 0; s < stored.size(); ++s)
        if (const auto sent = thousandthsAt(*stored[s], "dispatchedQty"); !taken[s] && sent > 0)
            throw HttpError(409, lineWords(*stored[s]) + " has " + quantityText(sent) +
                                     " dispatched already: its line cannot be removed from this order form.");
    // New lines are numbered after every line the order form held, so no voucher's line is named again.
    long long highest = 0;
    // Lines being dropped count too: with line-1 and line-4 stored and line-4 removed, a new line
    // becomes line-5.
    for (const auto* line : stored) highest = std::max(highest, lineNumber(storedText(*line, "id")));
    // The order's lines must stand in the same order as the form's, since both are read with the
    // same index below.
    auto& lines = order["lines"];
    std::int64_t sent = 0, pending = 0;
    for (std::size_t i = 0; i < form.lines.size(); ++i) {
        auto& line = lines[i];
        // Ten ordered with four dispatched leaves six pending. Lowering that line to three is
        // refused, while exactly four is accepted and leaves nothing pending.
        const auto dispatched = kept[i] ? thousandthsAt(*kept[i], "dispatchedQty") : 0;
        if (form.lines[i].thousandths < dispatched)
            throw HttpError(409, lineWords(*kept[i]) + " has " + quantityText(dispatched) +
                                     " dispatched already: its quantity cannot go below " + quantityText(dispatched) +
                                     ".");
        line["id"] = kept[i] ? storedText(*kept[i], "id") : "line-" + std::to_string(++highest);
        line["dispatchedQty"] = quantityOf(dispatched);
        line["pendingQty"] = quantityOf(form.lines[i].thousandths - dispatched);
        sent += dispatched;
        pending += form.lines[i].thousandths - dispatched;
    }
    order["totalDispatchedQty"] = quantityOf(sent);
    order["totalPendingQty"] = quantityOf(pending);
    // With nothing dispatched the status asked for in the form stands.
    if (sent == 0) return std::nullopt;
    // Once goods are out, the form must ask for Accepted. The stored status then follows from the
    // totals: fulfilled when nothing is pending, otherwise partly dispatched.
    if (form.status != kStatusAccepted)
        throw HttpError(409, "Goods of this order form are dispatched already: save it as Accepted.");
    return std::string(pending == 0 ? kStatusFulfilled : kStatusPartlyDispatched);
}


} // namespace

// Brings the reservation flag and the acceptance fields in line with the order's status, so the
// status must be set before this is called. An acceptance already recorded keeps its first time
// and name when the order is saved again as accepted; any other status clears both.
void markReservation(Json& order, const UserRow& user, const std::string& now)
{
    const bool accepted = order.value("status", "") == kStatusAccepted;
    order["stockReserved"] = accepted;
    if (accepted && order.value("acceptedAt", "").empty()) {
        order["acceptedAt"] = now;
        order["acceptedBy"] = user.name;
    }
    if (!accepted) {
        order["acceptedAt"] = "";
        order["acceptedBy"] = "";
    }
}

bool seesEveryOrder(const UserRow& user) { return orderRights(user).approve; }

// Without the approve right, a user sees the orders they created and those that name them as
// salesman.
bool seesOrder(const UserRow& user, const Json& order)
{
    if (seesEveryOrder(user)) return true;
    // Read as the book reads them: a value that is not text names no one.
    return storedText(order, "createdById") == user.id || storedText(order, "salesmanId") == user.id;
}

// Applies the created-by or salesman test to a book entry and leaves the approve right out. A
// change to that test in seesOrder belongs here too.
bool ownsOrder(const UserRow& user, const OrderEntry& entry)
{
    return entry.createdById == user.id || entry.salesmanId == user.id;
}

// Walks the book from the newest order and copies out those the user may see, so the result keeps
// that order.
std::vector<Json> visibleOrders(SqliteDb& db, const UserRow& user)
{
    std::vector<Json> out;
    const auto book = orderBookOf(db, user.workspaceId);
    for (const auto place : book->newestFirst())
        if (const auto& order = book->at(place).document->body; seesOrder(user, order)) out.push_back(order);
    return out;
}

// Each order is tested by seesOrder; whether the user may see the customer is not tested here.
std::vector<Json> customerOrders(SqliteDb& db, const UserRow& user, std::string_view customerId)
{
    std::vector<Json> out;
    const auto book = orderBookOf(db, user.workspaceId);
    for (const auto place : book->customerPlaces(customerId))
        if (const auto& order = book->at(place).document->body; seesOrder(user, order)) out.push_back(order);
    return out;
}

// A missing order and one the user may not see get the same 404, so the answer does not reveal
// that the order exists.
Json visibleOrder(SqliteDb& db, const UserRow& user, const std::string& id)
{
    const auto found = findDocument(db, user.workspaceId, kOrderKind, id);
    if (!found || !seesOrder(user, found->body)) throw HttpError(404, kNoOrder);
    return found->body;
}

// What the book holds for an article, less the share of the order left out. With 6000 thousandths
// held and 4000 of them its own, the answer is 2.0.
double ReservedStock::of(std::string_view articleId) const
{
    auto thousandths = m_book->heldThousandths(articleId);
    for (const auto& [id, own] : m_except)
        if (id == articleId) thousandths -= own;
    return double(thousandths) / 1000.0;
}

// Pairs the book with what the excepted order holds itself, so an order under edit does not
// compete with its own reservation. An empty id leaves nothing out.
ReservedStock reservedStock(SqliteDb& db, std::string_view workspaceId, std::string_view except)
{
    auto book = orderBookOf(db, workspaceId);
    std::vector<std::pair<std::string, std::int64_t>> own;
    // The amounts are taken from the stored version, and only when it reserves stock. Subtracting
    // those of an order that holds nothing would make the reserved figure too low.
    if (!except.empty())
        if (const auto order = book->orders()->find(except); order && reservesStock(order->body))
            own = orderedThousandths(order->body);
    // The book is moved last because the lookup above still needs it.
    return ReservedStock(std::move(book), std::move(own));
}

// Starts from the article as the user may see it and adds what an order line needs. A missing or
// out of range packing quantity becomes 1 piece per box. Stock figures are added only with the
// stock right, and a tally or net figure that can't be given is left out instead of shown as 0.
Json orderArticle(const Json& article, const UserRow& user, double reserved)
{
    auto out = articleForUser(article, user);
    const auto packing = wholeNumberIn(article.value("packingQuantity", Json(1)), 1, kMaxQuantity);
    out["defaultPiecesPerBox"] = packing.value_or(1);
    if (!catalogueRights(user).stock) return out;
    const auto figures = stockFigures(article, reserved);
    if (figures.tally) out["tallyBalance"] = *figures.tally;
    out["reservedQty"] = figures.reserved;
    if (figures.net) out["netAvailableQty"] = *figures.net;
    return out;
}

// Refuses an order that asks for more of a stock only article than is free, unless the user both
// asks for the override and has the right to it. The reserved figures must leave this order out,
// or its own holding would count against it.
void checkStockOnly(SqliteDb& db, const UserRow& user, const Json& order, bool overrideAsked,
                    const ReservedStock& reserved)
{
    for (const auto& [id, wanted] : orderedThousandths(order)) {
        const auto article = findDocument(db, user.workspaceId, "article", id);
        if (!article || storedText(article->body, "availabilityPolicy") != "stock_only") continue;
        const auto figures = stockFigures(article->body, reserved.of(id));
        // Without a net figure there is nothing to compare with, so the article is not blocked.
        if (!figures.net) continue;
        // Compared in thousandths: with 5000 free, 5000 wanted passes and 7500 is refused. A net
        // figure that can't be converted counts as nothing free.
        const auto free = thousandthsOf(*figures.net).value_or(0);
        if (wanted <= free) continue;
        // Reached only when stock is short, so asking for an override that turns out not to be
        // needed is not refused. The message shows a negative free figure as 0.
        if (overrideAsked) {
            if (orderRights(user).overrideStockBlock) continue;
            throw HttpError(403, "Your workspace owner has not allowed you to override the stock only block.");
        }
        throw HttpError(409, storedText(article->body, "name", id) + " is stock only: " +
                                 quantityText(std::max<std::int64_t>(free, 0)) + " free, this order form asks for " +
                                 quantityText(wanted) + ". Reduce the quantity or override the block.");
    }
}

// Lays the stored settings over the defaults. Only keys listed here with text values are taken, so
// a new setting needs a default here before it can be read. An empty stored text does replace its
// default.
Json orderSettings(SqliteDb& db, std::string_view workspaceId)
{
    Json settings{{"defaultEntryMode", "pack"},
                  {"defaultPdfLayout", "size_grid"},
                  {"defaultRateSource", "catalogue"},
                  {"numberPrefix", "SO"},
                  {"defaultTerms", "Goods once sold will not be taken back."},
                  {"jurisdictionNote", ""}};
    if (const auto stored = findDocument(db, workspaceId, kOrderSettingsKind, "settings");
        stored && stored->body.is_object())
        for (const auto& [key, value] : stored->body.items())
            if (settings.contains(key) && value.is_string()) settings[key] = value;
    return settings;
}

// Creates an order form or replaces a stored one and answers the record as written. Every refusal
// thrown here comes before putDocument, so a new check belongs above that call.
Json saveOrderForm(SqliteDb& db, const UserRow& user, const OrderSaveRequest& request,
                   const std::optional<Json>& existing, const std::string& today)
{
    const auto& form = request.form;
    const std::string id = existing ? existing->value("id", "") : request.id;
    // A new form brings its own id, so sending the same creation twice is refused instead of
    // overwriting the first.
    if (!existing && findDocument(db, user.workspaceId, kOrderKind, id))
        throw HttpError(409, "This order form was saved already. Open it again to make changes.");
    // A new form must expect version 0; a stored one without a version counts as 1. The stamp is
    // compared only when the request carries one.
    const auto version = existing ? existing->value("version", std::int64_t(1)) : 0;
    const auto stamp = existing ? existing->value("updatedAt", "") : std::string();
    if (request.expectedVersion != version || (request.expectedStamp && *request.expectedStamp != stamp))
        throw HttpError(409, kOrderChanged);

    // Rights are tested against both the stored status and the one asked for, so a user who can't
    // approve can neither change an accepted order nor make one accepted.
    const auto rights = orderRights(user);
    const bool approver = rights.approve;
    const auto before = existing ? existing->value("status", "") : std::string();
    if (existing && !editableByTeammate(before) && !approver)
        throw HttpError(403, "Only the owner or an approver can change an order form that is " + before + ".");
    if (form.status == kStatusAccepted && !approver)
        throw HttpError(403, "Only the owner or an approver can accept an order form.");
    if (form.discountBps > kStaffOrderDiscountBps && !rights.unlimitedDiscount)
        throw HttpError(403, "Owner approval is needed for a discount above 10%.");

    // A customer the user may not see is answered as a missing one; an order keeps its own, which
    // the order's people see by the order's rule.
    const bool kept = existing && existing->value("leadId", "") == form.leadId;
    const auto customer = kept ? findDocument(db, user.workspaceId, "customer", form.leadId)
                               : visibleCustomer(db, user.workspaceId, form.leadId, customerViewer(user));
    if (!customer) throw HttpError(400, "The chosen customer no longer exists.");

    const bool rates = rights.rates;
    const bool overrides = rights.overrideRate;
    // Leaves out what this order already holds, so raising an accepted order from 4 to 5 needs
    // only one more free.
    const auto reserved = reservedStock(db, user.workspaceId, id);
    std::vector<Json> articles;
    articles.reserve(form.lines.size());
    // Articles are all loaded before pricing starts, because the pricing below keeps pointers into
    // this vector and growing it could leave them dangling.
    for (const auto& line : form.lines) {
        const auto article = findDocument(db, user.workspaceId, "article", line.productId);
        // A record spoiled behind the service is priced from what of it can be read.
        if (!article || !isArticleRecord(article->body)
            || (storedFlag(article->body, "archived") && !heldBefore(existing, line.productId)))
            throw HttpError(400, "An article of this order form is no longer in the catalogue.");
        articles.push_back(readableArticle(article->body));
    }
    std::vector<LinePricing> pricing;
    for (std::size_t i = 0; i < form.lines.size(); ++i) {
        const auto& line = form.lines[i];
        const auto& article = articles[i];
        LinePricing price;
        price.article = &article;
        price.catalogueRatePaise = articleAmount(article, "pricePaise", kMaxRatePaise, "rate");
        price.taxBps = articleAmount(article, "taxBps", kMaxBasisPoints, "tax");
        const auto previous = previousRate(existing, line.productId);
        if (!line.ratePaise) {
            // With no rate sent, the order keeps the rate it had, even if the catalogue has
            // changed: an article ordered at 50000 paise stays there when the catalogue moves to
            // 55000. A new article takes the catalogue rate.
            price.ratePaise = previous.value_or(price.catalogueRatePaise);
        } else {
            // Sending back the rate it already had is no change; anything else is an override.
            const bool unchanged = rates && (*line.ratePaise == price.catalogueRatePaise || line.ratePaise == previous);
            if (!unchanged && !overrides) throw HttpError(403, "Your workspace owner has not allowed you to change rates.");
            price.ratePaise = *line.ratePaise;
        }
        price.stock = stockFigures(article, reserved.of(line.productId));
        pricing.push_back(price);
    }

    auto order = pricedOrder(form, customer->body, pricing);
    // Runs before the stock check and the numbering, and writes line ids, dispatched and pending
    // quantities into the priced order.
    const auto dispatchedStatus = keepDispatches(order, form, existing);
    // Drafts may ask for more than is free; the check comes once the form is saved with another
    // status.
    if (form.status != kStatusDraft) checkStockOnly(db, user, order, form.overrideStockBlock, reserved);

    std::string number = form.number;
    // A number typed in the form wins, then the one the order already has, and only then the next
    // from the book. Whichever it is must be free.
    if (number.empty()) number = existing ? existing->value("number", "") : std::string();
    if (number.empty()) number = nextNumber(db, user);
    checkNumberFree(db, user, number, id);

    const auto now = stampAfter(stamp);
    Json record{{"id", id}, {"number", number}, {"status", form.status}, {"version", version + 1}};
    // The values are moved, so order must not be read after this loop. The fields set below come
    // later and win over any priced field of the same name.
    for (auto& [key, value] : order.items()) record[key] = std::move(value);
    if (record["orderDate"].get<std::string>().empty()) record["orderDate"] = today;
    // Creation details come from the stored order, so an edit by someone else does not change who
    // created it.
    record["createdAt"] = existing ? existing->value("createdAt", now) : now;
    record["createdById"] = existing ? existing->value("createdById", user.id) : user.id;
    record["createdBy"] = existing ? existing->value("createdBy", user.name) : user.name;
    record["updatedAt"] = now;
    record["stamp"] = now;
    record["updatedBy"] = user.name;
    record["rejectionReason"] = "";
    // The earlier acceptance is carried over first, because markReservation fills it in only when
    // it is empty.
    record["acceptedAt"] = existing ? existing->value("acceptedAt", "") : "";
    record["acceptedBy"] = existing ? existing->value("acceptedBy", "") : "";
    markReservation(record, user, now);
    // Must follow markReservation: the form's status is still Accepted there, which keeps the
    // acceptance details. Setting the dispatched status earlier would have cleared them.
    if (dispatchedStatus) {
        // As a voucher leaves it: only an order with nothing dispatched holds stock.
        record["status"] = *dispatchedStatus;
        record["stockReserved"] = false;
    }

    putDocument(db, user.workspaceId, kOrderKind, id, record, now);
    moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, existing ? "order_form.updated" : "order_form.created", number);
    return record;
}

// Accepts or rejects a form that is waiting for approval. The expected version must match the
// stored one, so a decision can't land on a form that changed after it was opened.
Json decideOrderForm(SqliteDb& db, const UserRow& user, const std::string& id, const OrderDecision& decision)
{
    auto order = visibleOrder(db, user, id);
    if (decision.expectedVersion != order.value("version", std::int64_t(1))) throw HttpError(409, kOrderChanged);
    const auto status = order.value("status", "");
    if (status != kStatusPending)
        throw HttpError(409, "This order form is not waiting for approval; it is " + status + ".");
    // Stock is tested again on acceptance, since other orders may have taken it after this form
    // was saved. A rejection needs no stock.
    if (decision.accept)
        checkStockOnly(db, user, order, decision.overrideStockBlock, reservedStock(db, user.workspaceId, id));
    const auto now = stampAfter(order.value("updatedAt", ""));
    order["status"] = decision.accept ? kStatusAccepted : kStatusRejected;
    order["rejectionReason"] = decision.accept ? "" : decision.reason;
    order["decidedBy"] = user.name;
    order["decidedAt"] = now;
    // A rejection stores false here, whatever the decision asked for.
    order["overrideStockBlock"] = decision.accept && decision.overrideStockBlock;
    order["version"] = order.value("version", std::int64_t(1)) + 1;
    order["updatedAt"] = now;
    order["stamp"] = now;
    // Needs the new status set above: acceptance starts the reservation, and rejection leaves
    // none.
    markReservation(order, user, now);
    putDocument(db, user.workspaceId, kOrderKind, id, order, now);
    moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, decision.accept ? "order_form.accepted" : "order_form.rejected",
                order.value("number", ""));
    return order;
}
