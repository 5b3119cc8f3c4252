/*
 * Answers the two quotation endpoints: one lists the workspace's quotations, the other saves a new
 * one. A save checks the create right, passes the body through quarnChecked and readQuoteRequest,
 * then looks for an earlier answer to the same requestId, and prices and stores a quotation if
 * there is none. Both answers go through prunedQuote, so rates and amounts leave the service just
 * for users who hold the rates right.
 */
#include "catalogue/catalogue_article_fields.h"
#include "customers/customer_visibility.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "quotes/quote_rights.h"
#include "quotes/quote_store.h"
#include "quotes/quotes.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "customisation/quarn_rules.h"

#include <algorithm>

namespace {

constexpr auto kNoQuotations = "Quotations are not enabled for your account.";
constexpr auto kNoCreate = "Your workspace owner has not allowed you to create quotations.";
constexpr auto kReplayScope = "POST /quotes";

Json articleFor(SqliteDb& db, const std::string& workspaceId, const std::string& id)
{
    const auto found = findDocument(db, workspaceId, "article", id);
    // A record spoiled behind the service is quoted from what of it can be read.
    if (!found || !isArticleRecord(found->body) || storedFlag(found->body, "archived"))
        throw HttpError(400, "An article of this quotation is no longer in the catalogue.");
    return readableArticle(found->body);
}

// A quotation of a customer the user sees, from articles still in the catalogue.
Replay createQuote(SqliteDb& db, const UserRow& user, const QuoteRequest& request, const std::string& today)
{
    const auto customer = visibleCustomer(db, user.workspaceId, request.leadId, customerViewer(user));
    if (!customer) throw HttpError(400, "The chosen customer no longer exists.");
    std::vector<Json> articles;
    // One article per line, repeats included, since pricedQuote pairs articles with lines by
    // position.
    for (const auto& line : request.lines) articles.push_back(articleFor(db, user.workspaceId, line.productId));
    return Replay{200, saveNewQuote(db, user, request, customer->body, articles, today)};
}

void listQuotes(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    const auto rights = quoteRights(user);
    if (!rights.view) throw HttpError(403, kNoQuotations);
    Json items = Json::array();
    // This shared view is never changed by a write, so the loop can walk it while others save.
    const auto quotes = context.store.records().collection(user.workspaceId, "quote");
    for (const auto& quote : *quotes)
        if (seesQuote(user, quote->body)) items.push_back(prunedQuote(quote->body, rights.rates));
    // The collection is in the order added, so reversing it puts the newest first. `total` counts
    // what this user sees, not the whole workspace.
    std::reverse(items.begin(), items.end());
    sendJson(call.response, Json{{"items", items}, {"total", items.size()}});
}

void saveQuote(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    if (!quoteRights(user).create) throw HttpError(403, kNoCreate);
    const auto request =
        readQuoteRequest(quarnChecked(context.store, user.workspaceId, "before_quote_save", call.bodyObject()));
    // Exactly 1000 basis points (10%) still passes; 1001 needs the unlimited right.
    if (request.discountBps > kStaffDiscountBps && !quoteRights(user).unlimitedDiscount)
        throw HttpError(403, "Sales users can apply up to 10% discount unless granted unlimited discount permission.");
    // Read once, so the date check and the quotation number work from the same day.
    const auto today = context.today();
    const auto replay = context.store.with([&](SqliteDb& db) {
        if (auto first = findReplay(db, user.workspaceId, user.id, kReplayScope, request.requestId)) return *first;
        // After the replay: a retry made the next day still gets its first answer.
        checkValidUntil(request.validUntil, today);
        auto made = createQuote(db, user, request, today);
        // Kept with all its amounts. A refusal throws before this point and keeps nothing, so the
        // same requestId can be sent again once corrected.
        keepReplay(db, user.workspaceId, user.id, kReplayScope, request.requestId, made);
        return made;
    });
    // Pruned as it is sent, also on a replay: the rights are the ones held now.
    sendJson(call.response, prunedQuote(replay.answer, quoteRights(user).rates), replay.status);
}

} // namespace

void addQuoteRoutes(Router& router, ServiceContext& context)
{
    // The handlers hold `context` by reference, so it must outlive the router.
    router.add("GET", "/quotes", [&context](Call& call) { listQuotes(call, context); });
    router.add("POST", "/quotes", [&context](Call& call) { saveQuote(call, context); });
}
