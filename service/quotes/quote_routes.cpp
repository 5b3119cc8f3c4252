#include "access/rights.h"
#include "access/secure_random.h"
#include "catalogue/catalogue_article_fields.h"
#include "customers/customer_visibility.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "quotes/quotes.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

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

// Numbers are handed out under the store's lock, so two saves never share one.
Replay createQuote(SqliteDb& db, const UserRow& user, const QuoteRequest& request, const std::string& today)
{
    const auto customer = visibleCustomer(db, user.workspaceId, request.leadId, customerViewer(user));
    if (!customer) throw HttpError(400, "The chosen customer no longer exists.");
    std::vector<Json> articles;
    for (const auto& line : request.lines) articles.push_back(articleFor(db, user.workspaceId, line.productId));

    const int serial = int(listDocuments(db, user.workspaceId, "quote").size()) + 1;
    const auto now = nowStamp();
    const QuoteIdentity identity{"qt-" + secureRandomHex(8), quoteNumber(today, serial), now, user.name, user.id};
    const auto quote = pricedQuote(request, customer->body, articles, identity);
    putDocument(db, user.workspaceId, "quote", identity.id, quote, now);
    moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, "quotation.created", identity.number);
    return Replay{200, quote};
}

} // namespace

void addQuoteRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/quotes", [&context](Call& call) {
        requireRight(call, "quotations.view", kNoQuotations);
        Json items = Json::array();
        const auto& user = call.signedIn();
        const bool rates = holds(user, "catalogue.rates");
        const auto quotes = context.store.records().collection(user.workspaceId, "quote");
        for (const auto& quote : *quotes)
            if (seesQuote(user, quote->body)) items.push_back(prunedQuote(quote->body, rates));
        std::reverse(items.begin(), items.end());
        sendJson(call.response, Json{{"items", items}, {"total", items.size()}});
    });

    router.add("POST", "/quotes", [&context](Call& call) {
        requireRight(call, "quotations.create", kNoCreate);
        const auto request = readQuoteRequest(call.bodyObject());
        const auto& user = call.signedIn();
        if (request.discountBps > kStaffDiscountBps && !holds(user, "quotations.discount_unlimited"))
            throw HttpError(403, "Sales users can apply up to 10% discount unless granted unlimited discount permission.");
        const auto today = context.today();
        const auto replay = context.store.with([&](SqliteDb& db) {
            if (auto first = findReplay(db, user.workspaceId, user.id, kReplayScope, request.requestId)) return *first;
            // After the replay: a retry made the next day still gets its first answer.
            checkValidUntil(request.validUntil, today);
            auto made = createQuote(db, user, request, today);
            keepReplay(db, user.workspaceId, user.id, kReplayScope, request.requestId, made);
            return made;
        });
        // Pruned as it is sent, also on a replay: the rights are the ones held now.
        sendJson(call.response, prunedQuote(replay.answer, holds(user, "catalogue.rates")), replay.status);
    });
}
