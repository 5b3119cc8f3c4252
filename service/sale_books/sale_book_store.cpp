/*
 * Saves, deletes and reads sale book vouchers and keeps the sale orders and article stock they
 * draw on in step. A save or deletion runs through one Dispatch: it takes back what the stored
 * voucher took, applies the new lines in memory, and writes the changed orders and net stock at
 * the end. settle must follow each round of quantity changes, since statuses and pending
 * quantities are derived there and read by the checks that come next. Quantities are counted in
 * whole thousandths and amounts in paise, so sums stay exact.
 */
#include "sale_books/sale_book_store.h"

#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "common/amounts.h"
#include "common/request_values.h"
#include "customers/customer_visibility.h"
#include "orders/order_book.h"
#include "orders/order_money.h"
#include "sale_books/sale_book_index.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

constexpr auto kNoSaleBook = "This Sale Book entry no longer exists.";

// A quantity that is absent, not a number or not convertible counts as 0. A stored 2.5 becomes
// 2500.
std::int64_t thousandthsAt(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return 0;
    return thousandthsOf(it->get<double>()).value_or(0);
}

// Whole quantities are stored as integers and the rest as decimals: 12000 becomes 12, and 2500
// becomes 2.5.
Json quantityOf(std::int64_t thousandths)
{
    return thousandths % 1000 == 0 ? Json(thousandths / 1000) : Json(double(thousandths) / 1000.0);
}

std::string quantityText(std::int64_t thousandths)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", double(thousandths) / 1000.0);
    std::string out = text;
    // Cuts the zeros after the decimals: "2.500" becomes "2.5" and "12.000" becomes "12.", whose
    // point goes next. The point stops the cut, so 100 keeps its zeros.
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
    return out;
}

std::string textOf(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only orders in these two states can be drawn on. A fulfilled order has to be reverted and
// settled before it passes here again.
bool dispatchable(const std::string& status) { return status == kStatusAccepted || status == kStatusPartlyDispatched; }

// A stored rate or tax outside the bounds prices nothing.
std::int64_t articleAmount(const Json& article, const char* key, std::int64_t max, const char* what)
{
    // An absent amount counts as 0, while one that is present but out of range refuses the save
    // instead of being clamped.
    const auto value = wholeNumberIn(article.value(key, Json(0)), 0, max);
    if (!value)
        refuse(std::string("The ") + what + " of " + storedText(article, "name", "an article") +
               " is out of range. Correct it in the catalogue first.");
    return *value;
}

// The orders and stock one write changes, worked out in memory and stored together at the end.
class Dispatch
{
public:
    // Keeps references to both arguments, so the database and the workspace id must outlive this
    // object.
    Dispatch(SqliteDb& db, const std::string& workspaceId) : m_db(db), m_workspaceId(workspaceId) {}

    // Loads an order on first use and returns the same working copy afterwards, so several voucher
    // lines add up on one order. Null means it does not exist or is not an object; that result is
    // remembered too. The pointer stays valid while other orders are loaded, because map nodes do
    // not move.
    Json* order(const std::string& id)
    {
        auto it = m_orders.find(id);
        if (it == m_orders.end()) {
            const auto found = findDocument(m_db, m_workspaceId, kOrderKind, id);
            std::optional<Json> body;
            if (found && found->body.is_object()) body = found->body;
            if (body) m_before.emplace(id, *body);
            it = m_orders.emplace(id, std::move(body)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    // The order's line `lineId`, or its first line of the article when the voucher names none.
    static Json* lineOf(Json& order, const std::string& lineId, const std::string& productId)
    {
        auto& lines = order["lines"];
        if (!lines.is_array()) return nullptr;
        for (auto& line : lines)
            if (line.is_object() && (lineId.empty() ? lineArticleId(line) == productId : textOf(line, "id") == lineId))
                return &line;
        return nullptr;
    }

    // Adds to the article's net movement: positive leaves the stock, negative comes back. Changing
    // a line from 5 to 7 pieces records -5 and then +7, so only 2 move.
    void take(const std::string& articleId, std::int64_t thousandths) { m_stock[articleId] += thousandths; }

    // Puts back what a stored voucher took.
    void revert(const Json& voucher)
    {
        for (const auto& line : voucher.value("lines", Json::array())) {
            if (!line.is_object()) continue;
            const auto quantity = thousandthsAt(line, "quantity");
            // Stock goes back before the order is looked at, so direct lines and lines whose order
            // is gone return theirs too.
            take(lineArticleId(line), -quantity);
            const auto orderId = textOf(line, "sourceOrderId");
            if (orderId.empty()) continue;
            // An order or line deleted since has nothing to put back.
            auto* order = this->order(orderId);
            if (!order) continue;
            // A voucher line without a sourceLineId falls back to the order's first line of that
            // article. The subtraction below stops at 0, so an order line edited since cannot end
            // with a negative dispatched quantity.
            auto* source = lineOf(*order, textOf(line, "sourceLineId"), lineArticleId(line));
            if (!source) continue;
            (*source)["dispatchedQty"] = quantityOf(std::max<std::int64_t>(thousandthsAt(*source, "dispatchedQty") - quantity, 0));
        }
    }

    // Pending quantities, totals and the status follow the lines of every order touched.
    void settle()
    {
        for (auto& [id, order] : m_orders) {
            // Ids that were looked up but not found stay in the map as empty values.
            if (!order) continue;
            std::int64_t sent = 0, pending = 0;
            bool anySent = false;
            for (auto& line : (*order)["lines"]) {
                if (!line.is_object()) continue;
                const auto out = thousandthsAt(line, "dispatchedQty");
                // An order line cut below what was already sent has nothing pending, not a
                // negative rest that would hide another line's balance in the sum.
                const auto left = std::max<std::int64_t>(thousandthsAt(line, "quantity") - out, 0);
                line["pendingQty"] = quantityOf(left);
                sent += out;
                pending += left;
                anySent = anySent || out > 0;
            }
            (*order)["totalDispatchedQty"] = quantityOf(sent);
            (*order)["totalPendingQty"] = quantityOf(pending);
            const auto status = textOf(*order, "status");
            // Orders in other states get fresh quantities but keep their status, so a dispatch put
            // back does not revive them.
            if (dispatchable(status) || status == kStatusFulfilled) {
                // For an order of 10: 4 sent leaves 6 pending and is partly dispatched, 10 sent is
                // fulfilled, and 0 sent after a revert is accepted again. A pending of 0 is tested
                // first.
                const char* next = pending == 0 ? kStatusFulfilled : anySent ? kStatusPartlyDispatched : kStatusAccepted;
                (*order)["status"] = next;
                // As a status change does: only an accepted order holds stock (markReservation).
                (*order)["stockReserved"] = next == std::string_view(kStatusAccepted);
            }
        }
    }

    // Whether some line of the order is still to dispatch.
    bool keepsBalance(const std::string& id)
    {
        // Reads pendingQty as settle wrote it, so settle has to run after the last quantity change
        // and before this call.
        const auto* order = this->order(id);
        if (!order) return false;
        for (const auto& line : order->value("lines", Json::array()))
            if (line.is_object() && thousandthsAt(line, "pendingQty") > 0) return true;
        return false;
    }

    // Writes the collected result. Call it after settle, and once, because the stock movements are
    // not cleared.
    void store(const UserRow& user)
    {
        for (auto& [id, order] : m_orders) {
            // An order that ends as it began, for example one reverted and dispatched again with
            // the same quantity, is not written and keeps its version. The at() cannot fail, as
            // order() fills m_before for each order it finds.
            if (!order || *order == m_before.at(id)) continue;
            const auto now = stampAfter(textOf(*order, "updatedAt"));
            (*order)["version"] = order->value("version", std::int64_t(1)) + 1;
            (*order)["updatedAt"] = now;
            (*order)["stamp"] = now;
            (*order)["updatedBy"] = user.name;
            putDocument(m_db, m_workspaceId, kOrderKind, id, *order, now);
        }
        for (const auto& [articleId, thousandths] : m_stock) {
            // Take-back and new dispatch cancelled out, so the article is not touched.
            if (thousandths == 0) continue;
            // An article deleted since keeps no stock to move.
            if (const auto article = findDocument(m_db, m_workspaceId, kArticleKind, articleId);
                article && isArticleRecord(article->body))
                movedArticleStock(m_db, m_workspaceId, article->body, thousandths);
        }
    }

private:
    SqliteDb& m_db;
    // A reference, not a copy.
    const std::string& m_workspaceId;
    // Working copies by order id; an empty value marks an order that was looked up and not found.
    std::map<std::string, std::optional<Json>> m_orders;
    // The orders as loaded, which store compares with to find the changed ones.
    std::map<std::string, Json> m_before;
    // Net thousandths per article, positive for goods that go out.
    std::map<std::string, std::int64_t> m_stock;
};

// None means no usable rate is stored, which differs from a stored rate of 0: a free line has a
// rate and is billed at it.
std::optional<std::int64_t> rateAt(const Json* line)
{
    if (!line) return std::nullopt;
    const auto it = line->find("ratePaise");
    if (it == line->end()) return std::nullopt;
    return wholeNumberIn(*it, 0, kMaxRatePaise);
}

// What the stored voucher already held: each article's first line, with its rate.
std::map<std::string, std::optional<std::int64_t>> previousRates(const std::optional<Json>& existing)
{
    // emplace keeps the first line of an article that appears twice. An article with an unusable
    // rate still gets a key, and saveSaleBook relies on that key to know the voucher held it.
    std::map<std::string, std::optional<std::int64_t>> out;
    if (!existing) return out;
    if (const auto lines = existing->find("lines"); lines != existing->end() && lines->is_array())
        for (const auto& line : *lines)
            if (line.is_object()) out.emplace(lineArticleId(line), rateAt(&line));
    return out;
}

// "M" and "Red" give "M / Red"; with one of them empty the other stands alone, without the slash.
std::string variantLabel(const std::string& size, const std::string& color)
{
    if (size.empty()) return color;
    if (color.empty()) return size;
    return size + " / " + color;
}

} // namespace

// A voucher is seen by whoever sees its party. The last argument is true for the owner and for the
// voucher's creator.
bool seesSaleBook(SqliteDb& db, const UserRow& user, const Json& voucher)
{
    const auto customers = documentsOf(db, user.workspaceId, "customer");
    const auto viewer = customerViewer(user);
    // A party deleted since leaves the voucher to the owner and to whoever made it.
    return seesCustomerOf(*customers, textOf(voucher, "leadId"), viewer, viewer.owner || textOf(voucher, "createdById") == user.id);
}

// A hidden voucher gets the same 404 as one that does not exist, so the answer does not tell
// whether the id is in use.
Json visibleSaleBook(SqliteDb& db, const UserRow& user, const std::string& id)
{
    const auto found = findDocument(db, user.workspaceId, kSaleBookKind, id);
    if (!found || !found->body.is_object() || !seesSaleBook(db, user, found->body)) refuse(kNoSaleBook, 404);
    return found->body;
}

// Creates a voucher when existing is empty and replaces it otherwise. The steps build on each
// other: check version and party, load articles, take back the old dispatch, apply the new lines,
// settle, number, and write last. existing must be read in the same write, or the version check
// and the take-back would work on an outdated voucher.
Json saveSaleBook(SqliteDb& db, const UserRow& user, const SaleBookSaveRequest& request,
                  const std::optional<Json>& existing, const std::string& today, const std::string& stamp)
{
    auto form = request.form;
    const auto& workspace = user.workspaceId;
    const auto rights = saleBookRights(user);
    const std::string id = existing ? textOf(*existing, "id") : request.id;
    // Creation uses the client's id, so an id that is taken is refused here and cannot overwrite
    // the stored voucher.
    if (!existing && findDocument(db, workspace, kSaleBookKind, id))
        refuse("This Sale Book entry was saved already. Open it again to make changes.", 409);
    // Starts at 0 for a new voucher, which is therefore stored as version 1.
    const auto version = existing ? existing->value("version", std::int64_t(1)) : 0;
    // A change sent without an expectedVersion is refused as well, because an empty optional
    // equals no number.
    if (existing && request.expectedVersion != version) refuse(kSaleBookChanged, 409);
    if (form.discountBps > kStaffOrderDiscountBps && !rights.unlimitedDiscount)
        refuse("Owner approval is needed for a discount above 10%.", 403);

    // A party the user may not see is answered as a missing one.
    const bool kept = existing && textOf(*existing, "leadId") == form.leadId;
    // When the party stays the same it only has to exist; a newly chosen one must also be visible
    // to the user.
    const auto customer = kept ? findDocument(db, workspace, "customer", form.leadId)
                               : visibleCustomer(db, workspace, form.leadId, customerViewer(user));
    if (!customer) refuse("The chosen customer / Tally party no longer exists.");

    const auto previousLines = previousRates(existing);
    std::vector<Json> articles;
    articles.reserve(form.lines.size());
    for (const auto& entry : form.lines) {
        const auto article = findDocument(db, workspace, kArticleKind, entry.line.productId);
        // An archived article is accepted only if the voucher already held it or the line
        // dispatches a sale order. Old vouchers can so be edited and open orders completed, while
        // new direct sales of it are refused.
        if (!article || !isArticleRecord(article->body) ||
            (storedFlag(article->body, "archived") && !previousLines.count(entry.line.productId) &&
             entry.sourceOrderId.empty()))
            refuse("An article of this Sale Book entry is no longer in the catalogue.");
        // One article per form line, in the same order: the loop below pairs them by position.
        articles.push_back(readableArticle(article->body));
    }
    // Sizes, colours, units and the GSTIN as an order form's are checked.
    {
        OrderFormRequest check;
        check.gstin = form.gstin;
        for (const auto& entry : form.lines) check.lines.push_back(entry.line);
        OrderFacts facts{today, existing ? &*existing : nullptr, &customer->body, {}};
        // facts takes pointers into articles, so that vector must not grow or move while they are
        // in use.
        for (const auto& article : articles) facts.articles.push_back(&article);
        checkOrderAgainst(check, facts);
        // Read back from the checked form, so the record holds the GSTIN as the check left it.
        form.gstin = check.gstin;
    }

    Dispatch dispatch(db, workspace);
    // The old dispatch is put back first, so its own pieces count as pending again. On an order of
    // 10 fully sent by this voucher, an edit to 8 finds 10 pending and not 0.
    if (existing) dispatch.revert(*existing);
    // Without this the order would still read as fulfilled after the take-back, and the status
    // check in the loop would refuse the edit.
    dispatch.settle();
    std::set<std::string> touched;
    std::vector<std::string> linkedNumbers;
    Json lines = Json::array();
    std::int64_t subtotal = 0, discount = 0, tax = 0, pieces = 0;
    // Adds with an overflow check and refuses the save instead of wrapping to a wrong total.
    const auto sum = [](std::int64_t& total, std::int64_t add) {
        const auto next = checkedSum(total, add);
        if (!next) refuse("The amounts of this Sale Book entry are too large to work out.");
        total = *next;
    };
    for (std::size_t i = 0; i < form.lines.size(); ++i) {
        const auto& entry = form.lines[i];
        const auto& line = entry.line;
        const auto& article = articles[i];
        const auto where = "Line " + std::to_string(i + 1);
        const Json* source = nullptr;
        std::string orderNumber;
        if (!entry.sourceOrderId.empty()) {
            auto* order = dispatch.order(entry.sourceOrderId);
            if (!order) refuse("The Sale Order of " + where + " no longer exists.");
            orderNumber = textOf(*order, "number");
            // Guards against billing one party for goods another one ordered.
            if (textOf(*order, "leadId") != form.leadId)
                refuse(where + " dispatches Sale Order " + orderNumber + ", which is not an order of this party.");
            if (const auto status = textOf(*order, "status"); !dispatchable(status))
                refuse("Sale Order " + orderNumber + " is " + (status.empty() ? kStatusDraft : status) +
                           ": only accepted or partly dispatched orders are dispatched.",
                       409);
            auto* ordered = Dispatch::lineOf(*order, entry.sourceLineId, line.productId);
            if (!ordered) refuse(where + ": the line it dispatches is no longer on Sale Order " + orderNumber + ".");
            // A line found by its id may carry another article; its stock and rate would then be
            // booked against the wrong goods.
            if (lineArticleId(*ordered) != line.productId)
                refuse(where + " is not the article of the Sale Order line it dispatches.");
            const auto before = thousandthsAt(*ordered, "dispatchedQty");
            // Includes what earlier lines of this form took, as they wrote to the same working
            // copy. With 10 pending, a first line of 7 leaves 3, and a second one of 4 for the
            // same order line is refused.
            const auto pending = thousandthsAt(*ordered, "quantity") - before;
            if (line.thousandths > pending)
                refuse(where + " dispatches " + quantityText(line.thousandths) + " of " + storedText(article, "name") +
                           ", but only " + quantityText(std::max<std::int64_t>(pending, 0)) +
                           " is pending on Sale Order " + orderNumber + ".",
                       409);
            (*ordered)["dispatchedQty"] = quantityOf(before + line.thousandths);
            source = ordered;
            // Records the orders this save draws on, as opposed to those only reverted: it decides
            // the voucher's mode and which orders are tested for a remainder.
            touched.insert(entry.sourceOrderId);
            if (std::find(linkedNumbers.begin(), linkedNumbers.end(), orderNumber) == linkedNumbers.end())
                linkedNumbers.push_back(orderNumber);
        }
        const auto catalogueRate = articleAmount(article, "pricePaise", kMaxRatePaise, "rate");
        const auto taxBps = articleAmount(article, "taxBps", kMaxBasisPoints, "tax");
        const auto sourceRate = rateAt(source);
        const auto held = previousLines.find(line.productId);
        // Left empty both when the article is new to the voucher and when its stored rate was
        // unusable.
        const auto previous = held != previousLines.end() ? held->second : std::nullopt;
        std::int64_t rate = 0;
        if (!line.ratePaise) {
            // A pulled line is billed at its order's rate; a direct one at the article's.
            rate = sourceRate ? *sourceRate : previous.value_or(catalogueRate);
        } else {
            // A sent rate needs no override right if it equals the catalogue's, the order's or the
            // voucher's earlier one. Without catalogue.rates that exception does not apply, so a
            // user without the override right has to leave the rate out.
            const bool unchanged = rights.rates && (*line.ratePaise == catalogueRate || line.ratePaise == sourceRate ||
                                                    line.ratePaise == previous);
            if (!unchanged && !rights.overrideRate) refuse("Your workspace owner has not allowed you to change rates.", 403);
            rate = *line.ratePaise;
        }
        const LineQuantity quantity{line.entryMode, line.unit, line.rateBasis, line.boxes, line.thousandths};
        const auto money = lineMoney(rate, quantity, form.discountBps, taxBps);
        if (!money) refuse("The amounts of this Sale Book entry are too large to work out.");
        sum(subtotal, money->gross);
        sum(discount, money->discount);
        sum(tax, money->tax);
        sum(pieces, line.thousandths);
        // Direct and pulled lines both take stock; the order's own figures are handled separately
        // above.
        dispatch.take(line.productId, line.thousandths);
        // Name, SKU, category and tax are copied from the article as it is now, so a later
        // catalogue change does not alter a saved voucher. rateOverridden compares with the
        // catalogue alone, so a line billed at a different order rate is flagged too. A line sent
        // without an id is named by its position, such as "line-1".
        Json saved{{"lineId", entry.lineId.empty() ? "line-" + std::to_string(i + 1) : entry.lineId},
                   {"productId", line.productId},
                   {"name", storedText(article, "name")},
                   {"sku", storedText(article, "sku")},
                   {"category", storedText(article, "category")},
                   {"barcode", line.barcode},
                   {"size", line.size},
                   {"color", line.color},
                   {"variant", variantLabel(line.size, line.color)},
                   {"entryMode", line.entryMode},
                   {"boxes", line.boxes},
                   {"piecesPerBox", line.piecesPerBox},
                   {"quantity", line.quantity},
                   {"unit", line.unit},
                   {"rateBasis", line.rateBasis},
                   {"ratePaise", rate},
                   {"rateSource", line.rateSource},
                   {"rateOverridden", rate != catalogueRate},
                   {"taxBps", taxBps},
                   {"lineNote", line.lineNote},
                   {"grossPaise", money->gross},
                   {"discountPaise", money->discount},
                   {"taxPaise", money->tax},
                   {"totalPaise", money->total}};
        if (!entry.sourceOrderId.empty()) {
            saved["sourceOrderId"] = entry.sourceOrderId;
            saved["sourceOrderNumber"] = orderNumber;
            // Stores the id of the order line actually found, so a later revert reaches the same
            // line even if the request named none.
            saved["sourceLineId"] = source ? textOf(*source, "id") : entry.sourceLineId;
        }
        lines.push_back(std::move(saved));
    }
    // Brings pending quantities up to date with the new lines; the remainder test below reads
    // them.
    dispatch.settle();
    if (!form.confirmPendingRemainder)
        for (const auto& orderId : touched)
            if (dispatch.keepsBalance(orderId)) refuse(kRemainderRefusal, 409);

    // Read inside this write. It still lists the voucher under its stored number, which is why
    // numberUsed is given the id to leave out.
    const auto index = saleBookIndexOf(db, workspace);
    // A typed number wins, then the one the voucher has, and only then is the next one drawn, so
    // an edit does not renumber.
    std::string number = form.number;
    if (number.empty() && existing) number = textOf(*existing, "number");
    if (number.empty()) number = index->nextNumber();
    if (index->numberUsed(number, id))
        refuse("Sale Book number " + number + " is already used by another entry.", 409);

    // A stamp handed in by the caller is used as it is; otherwise one is made from the previous
    // updatedAt.
    const auto now = !stamp.empty() ? stamp : stampAfter(existing ? textOf(*existing, "updatedAt") : std::string());
    const auto& party = customer->body;
    // The record is built anew from the form, so a stored field that is not listed here is lost on
    // an edit. Party details are copied in as they are now, while the creation fields are carried
    // over. The total is subtotal less discount plus tax: 100000 - 5000 + 4750 gives 99750.
    // tallySync starts over too, so editing a synced voucher stages it again.
    Json record{{"id", id},
                {"number", number},
                {"version", version + 1},
                {"voucherDate", form.voucherDate.empty() ? today : form.voucherDate},
                {"mode", touched.empty() ? kModeDirect : kModeFromOrder},
                {"tallyVoucherType", form.tallyVoucherType},
                {"tallyVoucherClass", form.tallyVoucherClass},
                {"salesLedgerName", form.salesLedgerName},
                {"godownName", form.godownName},
                {"leadId", form.leadId},
                {"company", party.value("company", "")},
                {"contact", party.value("contact", "")},
                {"phone", party.value("phone", "")},
                {"city", party.value("city", "")},
                {"gstin", form.gstin},
                {"address", form.address},
                {"reference", form.reference},
                {"transportName", form.transportName},
                {"agentName", form.agentName},
                {"paymentTerms", form.paymentTerms},
                {"creditDays", form.creditDays},
                {"notes", form.notes},
                {"discountBps", form.discountBps},
                {"entryMode", form.entryMode},
                {"confirmPendingRemainder", form.confirmPendingRemainder},
                {"syncToTally", form.syncToTally},
                {"lines", std::move(lines)},
                {"lineCount", form.lines.size()},
                {"totalPieces", quantityOf(pieces)},
                {"subtotalPaise", subtotal},
                {"discountPaise", discount},
                {"taxPaise", tax},
                {"totalPaise", subtotal - discount + tax},
                {"tallySync", Json{{"status", form.syncToTally ? "staged" : "local"}}},
                {"linkedOrderNumbers", linkedNumbers},
                {"createdAt", existing ? existing->value("createdAt", now) : now},
                {"createdById", existing ? existing->value("createdById", user.id) : user.id},
                {"createdBy", existing ? existing->value("createdBy", user.name) : user.name},
                {"updatedAt", now},
                {"updatedBy", user.name}};
    if (form.syncToTally) record["tallySync"]["stagedAt"] = now;
    // The refusals above all come before this first write, so a refused save has stored neither
    // voucher, orders nor stock.
    putDocument(db, workspace, kSaleBookKind, id, record, now);
    dispatch.store(user);
    moveRevision(db, workspace);
    recordAudit(db, workspace, &user, existing ? "sale_book.updated" : "sale_book.created", number, stamp);
    return record;
}

// Undoes the dispatch and then removes the record. It checks neither rights nor version;
// deleteRoute does both first, and the voucher must come from the same write.
void deleteSaleBook(SqliteDb& db, const UserRow& user, const Json& voucher)
{
    Dispatch dispatch(db, user.workspaceId);
    dispatch.revert(voucher);
    // Turns a fulfilled or partly dispatched order back to what its remaining dispatches say
    // before it is stored.
    dispatch.settle();
    dispatch.store(user);
    deleteDocument(db, user.workspaceId, kSaleBookKind, textOf(voucher, "id"));
    moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, "sale_book.deleted", textOf(voucher, "number"));
}

// Lists what a party still has to receive, order by order, with the fields a voucher line needs to
// be prefilled. It only reads; saveSaleBook checks the quantities again when the voucher is saved.
Json partyPendingOrders(SqliteDb& db, const UserRow& user, const std::string& leadId)
{
    const auto rights = saleBookRights(user);
    if (!visibleCustomer(db, user.workspaceId, leadId, customerViewer(user)))
        refuse("This customer no longer exists.", 404);
    const auto book = orderBookOf(db, user.workspaceId);
    const auto articles = workspaceArticles(db, user.workspaceId);
    auto places = book->customerPlaces(leadId);
    // Oldest first: what was ordered first goes out first.
    std::reverse(places.begin(), places.end());
    Json open = Json::array();
    for (const auto place : places) {
        const auto& entry = book->at(place);
        if (!dispatchable(std::string(entry.status))) continue;
        const auto& order = entry.document->body;
        Json lines = Json::array();
        std::int64_t totalPending = 0;
        for (const auto& line : order.value("lines", Json::array())) {
            if (!line.is_object()) continue;
            const auto ordered = thousandthsAt(line, "quantity");
            const auto sent = thousandthsAt(line, "dispatchedQty");
            // Worked out from ordered and sent, not read from the stored pendingQty, so an order
            // that was never settled is listed correctly as well.
            const auto pending = ordered - sent;
            if (pending <= 0) continue;
            totalPending += pending;
            const auto productId = lineArticleId(line);
            // An article that is gone, or has no Tally stock figure, counts as 0 available; its
            // line is still listed.
            std::int64_t available = 0;
            std::int64_t taxBps = 0;
            if (const auto article = articles->find(productId); article && isArticleRecord(article->body)) {
                const auto stock = stockFigures(readableArticle(article->body), 0);
                if (stock.tally) available = thousandthsOf(*stock.tally).value_or(0);
                taxBps = wholeNumberIn(article->body.value("taxBps", Json(0)), 0, kMaxBasisPoints).value_or(0);
            }
            Json out{{"lineId", textOf(line, "id")},
                     {"productId", productId},
                     {"name", textOf(line, "name")},
                     {"variant", textOf(line, "variant")},
                     {"sku", textOf(line, "sku")},
                     {"category", textOf(line, "category")},
                     {"size", textOf(line, "size")},
                     {"color", textOf(line, "color")},
                     {"unit", textOf(line, "unit")},
                     {"rateBasis", textOf(line, "rateBasis")},
                     {"taxBps", taxBps},
                     {"entryMode", textOf(line, "entryMode") == "pack" ? "pack" : "unit"},
                     {"piecesPerBox", line.value("piecesPerBox", Json(1))},
                     {"orderedQty", quantityOf(ordered)},
                     {"dispatchedQty", quantityOf(sent)},
                     {"pendingQty", quantityOf(pending)}};
            // The rate is given only to holders of catalogue.rates, and left out altogether when
            // the order line has no usable one, so the client does not take it for 0.
            if (const auto rate = rateAt(&line); rate && rights.rates) out["ratePaise"] = *rate;
            if (!rights.rates) out.erase("taxBps");
            // Stock figures go to holders of catalogue.stock; the others are offered the whole balance.
            if (rights.stock) {
                out["availableStock"] = quantityOf(available);
                // Offers no more than is there or owed: with 10 pending, a stock of 4 suggests 4,
                // a stock of 25 suggests 10, and a negative stock suggests 0. The bounds are in
                // order, since lines without a pending quantity were skipped.
                out["suggestedDispatchQty"] = quantityOf(std::clamp<std::int64_t>(available, 0, pending));
            } else {
                out["suggestedDispatchQty"] = quantityOf(pending);
            }
            lines.push_back(std::move(out));
        }
        // An order whose lines are all sent is left out, even if its status still says it can be
        // dispatched.
        if (lines.empty()) continue;
        open.push_back(Json{{"id", textOf(order, "id")},
                            {"number", textOf(order, "number")},
                            {"orderDate", textOf(order, "orderDate")},
                            {"status", textOf(order, "status")},
                            {"transportName", textOf(order, "transportName")},
                            {"agentName", textOf(order, "agentName")},
                            {"paymentTerms", textOf(order, "paymentTerms")},
                            {"creditDays", order.value("creditDays", Json())},
                            {"totalPendingQty", quantityOf(totalPending)},
                            {"lines", std::move(lines)}});
    }
    return Json{{"openOrders", std::move(open)}};
}
