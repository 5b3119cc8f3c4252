/*
 * Offers a fresh barcode for an article and saves an article's base code, split mode and variant
 * rows in one step. The first route only compares random codes with those in use and stores
 * nothing. The second checks the whole request before it opens the store, then loads, compares,
 * changes and saves the article inside one answerOnce call, so a repeated request gets its earlier
 * answer. Both work within the signed-in user's workspace.
 */
#include "access/rights.h"
#include "access/secure_random.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_routes.h"
#include "catalogue/catalogue_store.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

constexpr int kAttempts = 20;
constexpr auto kNoEdit = "Your workspace owner has not allowed you to edit articles.";
constexpr auto kUnknownArticle = "This article is no longer in the catalogue.";
constexpr auto kStaleArticle =
    "This article was changed by someone else meanwhile. Close it and open it again to see the latest values.";
// Names the same five modes as kSplitModes, so the two must change together.
constexpr auto kUnknownMode = "Choose how the barcodes split: single, box, piece, both or set.";
constexpr std::array kSplitModes{"single", "box", "piece", "both", "set"};

// EAN-13 in the range kept for a business's own use (prefix 2), so it never clashes with a
// maker's printed code.
std::string ownUseCode()
{
    std::string digits = "2";
    // Hex letters are dropped, not folded into digits, because folding would make 0 to 5 come up
    // more often. Eleven digits are taken after the prefix, and zeros fill up whatever the random
    // text leaves short.
    for (const char c : secureRandomHex(22)) {
        if (digits.size() == 12) break;
        const int value = c <= '9' ? c - '0' : c - 'a' + 10;
        if (value < 10) digits.push_back(char('0' + value));
    }
    while (digits.size() < 12) digits.push_back('0');
    // The check digit weighs the twelve digits 1, 3, 1, 3 from the left. For 200000000001 the sum
    // is 2 + 3 = 5, so the digit is 5. The outer remainder turns 10 into 0 when the sum is a
    // multiple of ten.
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits.push_back(char('0' + (10 - sum % 10) % 10));
    return digits;
}

// Nothing is kept: the code is reserved only once an article is saved with it.
void postCatalogueBarcodesAutoGenerate(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    // Either right is enough, as a code may be wanted for a new article or for an existing one.
    if (!holds(user, "catalogue.create") && !holds(user, "catalogue.edit"))
        throw HttpError(403, "Adding or editing articles is not enabled for your account.");
    // Compared as a scan compares them; spoiled records give what codes they still hold.
    std::set<std::string> taken;
    for (const auto& article : *workspaceArticles(context.store, user.workspaceId))
        for (auto& code : articleCodes(article->body)) taken.insert(std::move(code));
    // The codes in use are gathered once and each draw is tested against that set. After kAttempts
    // clashes the caller is told to try again.
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (auto code = ownUseCode(); !taken.count(code)) return sendJson(call.response, Json{{"barcode", code}});
    throw HttpError(503, "No free barcode was found. Try again.");
}

// What a scan could not tell apart is a conflict with the article's own codes: an empty code, or
// a code listed twice ignoring letter case and surrounding spaces. Shapes and bounds are the
// field's own reader's.
void requireDistinctCodes(const Json& rows)
{
    if (!rows.is_array()) return;
    std::set<std::string> seen;
    for (const auto& row : rows) {
        const auto code = row.is_object() ? row.find("code") : row.end();
        // Rows of another shape are passed over here, so they never reach the text functions
        // below; checkedArticleField gets the same rows afterwards.
        if (!row.is_object() || code == row.end() || !code->is_string()) continue;
        const auto written = trimmed(code->get<std::string>());
        if (written.empty()) refuse("Remove empty barcode rows or enter a code.", 409);
        // insert reports false for a code already seen: after " AB12 ", the row "ab12" is refused.
        // The message shows the code trimmed but in the case it was typed.
        if (!seen.insert(lowered(written)).second) refuse("Duplicate variant barcode \"" + written + "\".", 409);
    }
}

// A missing mode, one that is not text and an unknown one all get the same refusal. The comparison
// is exact, so "Single" is not accepted.
std::string splitModeOf(const Json& body)
{
    const auto mode = body.find("barcodeSplitMode");
    if (mode == body.end() || !mode->is_string()) refuse(kUnknownMode, 409);
    const auto& key = mode->get_ref<const std::string&>();
    if (std::find(kSplitModes.begin(), kSplitModes.end(), key) == kSplitModes.end()) refuse(kUnknownMode, 409);
    return key;
}

// An article's base code, split mode and variant rows, saved together.
void putCatalogueItemBarcodes(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.edit", kNoEdit);
    const auto body = call.bodyObject();
    const auto sentStamp = body.find("updatedAt");
    if (sentStamp != body.end() && !sentStamp->is_string() && !sentStamp->is_null())
        refuse("updatedAt must be text.");
    const auto& user = call.signedIn();
    const ArticleFieldChecks checks{user, Json::object()};
    const auto mode = splitModeOf(body);
    const auto rowsSent = body.find("variantBarcodes");
    // The rows must be sent even when there are none, so leaving them out cannot be taken for
    // clearing them.
    if (rowsSent == body.end()) refuse("The variant barcodes must be a list of rows.");
    requireDistinctCodes(*rowsSent);
    const auto rows = checkedArticleField("variantBarcodes", *rowsSent, checks);
    // A missing base code reads as an empty one, since the request replaces all three values and
    // does not merge them.
    const auto base = checkedArticleField("barcode", body.value("barcode", Json("")), checks);
    const auto& id = call.params.at(0);
    // The article's id is part of the key, so the same request id used on another article is not
    // taken for a repeat.
    const ReplayKey key{user, "PUT /catalogue/items/" + id + "/barcodes", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto found = loadArticle(db, user.workspaceId, id);
            if (!found || !isArticleRecord(found->body)) refuse(kUnknownArticle, 404);
            auto article = readableArticle(std::move(found->body));
            // The stamp is compared with the article just loaded, in the same store call that
            // saves it. A request with no stamp, or a null one, skips this test.
            if (sentStamp != body.end() && sentStamp->is_string() &&
                sentStamp->get<std::string>() != storedText(article, "updatedAt"))
                refuse(kStaleArticle, 409);
            article["barcode"] = base;
            article["barcodeSplitMode"] = mode;
            article["variantBarcodes"] = rows;
            // Runs after the new values are set, so that they are what gets tested, and before
            // saveArticle, so that a refusal leaves the article unsaved.
            requireOwnCodes(*workspaceArticles(db, user.workspaceId), article);
            const auto saved = saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.barcodes_updated",
                        storedText(saved, "name", id) + " · " + std::to_string(rows.size()) + " variant barcode" +
                            (rows.size() == 1 ? "" : "s"));
            // The revision is read after the save, so the answer carries the one that follows this
            // change.
            return Json{{"item", prunedArticle(saved, catalogueRights(user))},
                        {"revision", workspaceRevision(db, user.workspaceId)}};
        });
    });
    // A replay shows no more than the user may see now.
    auto answer = replay.answer;
    // The stored answer was pruned by the rights held at the first request. Pruning again drops
    // what has been withdrawn since, but cannot bring back fields left out then.
    if (const auto item = answer.find("item"); item != answer.end()) *item = prunedArticle(*item, catalogueRights(user));
    sendJson(call.response, answer, replay.status);
}

} // namespace

// Both handlers hold `context` by reference, so it must outlive the router. The `:id` part of the
// second path is what the handler reads as its first parameter.
void addBarcodeRoutes(Router& router, ServiceContext& context)
{
    const auto autoGenerate = [&context](Call& call) { postCatalogueBarcodesAutoGenerate(call, context); };
    const auto save = [&context](Call& call) { putCatalogueItemBarcodes(call, context); };
    router.add("POST", "/catalogue/barcodes/auto-generate", catalogueRoute(autoGenerate));
    router.add("PUT", "/catalogue/items/:id/barcodes", catalogueRoute(save));
}
