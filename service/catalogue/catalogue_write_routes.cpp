/*
 * Changes existing articles and audiences: archiving, single and bulk edits, notes, physical
 * counts, classification, cancelled write-backs and the removal of an audience. A handler checks
 * the right and the body, then works in store.with, where articleOrFail loads a readable copy, the
 * change is made in memory and saveArticle stores it. Handlers over a selection work out every
 * article before saving the first. Changes to a field Tally holds also leave a pending tallyWrite
 * on the article. Repeats are caught by answerOnce in most editing routes and by the review's
 * status in confirmCount.
 */
#include "catalogue/catalogue_write_routes.h"

#include "access/rights.h"
#include "access/secure_random.h"
#include "access/sha256.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "common/amounts.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/replays.h"
#include "http/request_limits.h"
#include "http/router.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"
#include "customisation/quarn_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace {

constexpr auto kUnknownArticle = "This article is no longer in the catalogue.";
constexpr auto kUnknownInSelection = "An article of this selection is no longer in the catalogue.";
constexpr auto kStaleArticle =
    "This article was changed by someone else meanwhile. Close it and open it again to see the latest values.";
constexpr auto kNoClassify = "Your workspace owner has not allowed you to classify articles.";
constexpr auto kNoArchive = "Your workspace owner has not allowed you to archive articles.";
constexpr std::size_t kMaxSelection = 20000;
constexpr std::size_t kMaxNoteLength = 4000;
constexpr std::size_t kMaxReasonLength = 500;
// The documents of the stock group organiser: {name, audience, updatedAt}.
constexpr auto kStockGroupKind = "stock_group";

// What the Tally item master holds; changing one of these stages a write-back.
const std::set<std::string, std::less<>> kTallyFields{"name",        "sku",        "category", "sizes",
                                                      "colors",      "fabric",     "packingQuantity",
                                                      "setOf",       "description", "unit",    "minQty",
                                                      "taxBps",      "pricePaise", "priceAdjustPercent"};
// checkedFields refuses a key outside the list its caller passes. A single edit takes the name and
// the sku, which the bulk list lacks because one value there goes onto every article chosen;
// fabric, unit, tax, percentage changes, audience and archiving are for the bulk edit alone.
const std::set<std::string, std::less<>> kEditFields{"name",        "sku",          "category", "sizes",
                                                     "colors",      "packingQuantity", "setOf", "description",
                                                     "pricePaise",  "minQty",       "customFields",
                                                     "availabilityPolicy"};
const std::set<std::string, std::less<>> kBulkFields{"category",   "colors",   "sizes",       "fabric",
                                                     "packingQuantity", "setOf", "description", "unit",
                                                     "minQty",     "taxBps",   "pricePaise",  "priceAdjustPercent",
                                                     "audience",   "availabilityPolicy", "archived", "customFields"};

// ---- reading request values -------------------------------------------------------------

} // namespace

// Absent or null means deferred, so a client has to send false to have the update queued for the
// bridge at once.
bool deferFlag(const Json& body)
{
    const auto it = body.find("deferSync");
    if (it == body.end() || it->is_null()) return true;
    if (!it->is_boolean()) refuse("deferSync must be true or false.");
    return it->get<bool>();
}

namespace {

// A selection of articles: one at least, and a bounded number.
void checkSelectionSize(const Json& list)
{
    if (!list.is_array() || list.empty()) refuse("Choose at least one article.");
    // Counts the entries as sent, before selection drops the duplicates, so a list of 20001
    // entries is refused even if it names one article throughout.
    if (list.size() > kMaxSelection) refuse(atMost("Choose", kMaxSelection, " articles at a time."));
}

// The ids of a selection, each once, in the order sent.
std::vector<std::string> selection(const Json& list)
{
    checkSelectionSize(list);
    std::vector<std::string> ids;
    // The set only recognises repeats while the vector keeps the order: a, b, a gives a, b.
    // Without it an article named twice would be saved and counted twice.
    std::set<std::string, std::less<>> seen;
    for (const auto& id : list) {
        const auto text = textOf(id, "Article ids must be text.");
        if (text.empty()) refuse("Article ids must not be empty.");
        if (seen.insert(text).second) ids.push_back(text);
    }
    return ids;
}

// Holds references only, so the user, the list of fields and the audiences must outlive it. The
// callers build it in the call to checkedFields from variables that do.
struct FieldChecks
{
    const UserRow& user;
    const std::set<std::string, std::less<>>& allowed;
    const Json& audiences; // key → label of what an article may be assigned
};

using Changes = std::vector<std::pair<std::string, Json>>;

// Gives back all the changes or none: the first field that is unknown or fails its check refuses
// the request. It looks at no article, so a bulk edit checks its fields once and applies the
// result to each.
Changes checkedFields(const Json& body, const FieldChecks& checks)
{
    const auto fields = body.find("fields");
    if (fields == body.end() || !fields->is_object()) refuse("fields must be an object.");
    // Both end up in pricePaise, so together the result would depend on which is applied first.
    if (fields->contains("pricePaise") && fields->contains("priceAdjustPercent"))
        refuse("Send either an exact rate or a percentage change, not both.");
    Changes changes;
    for (const auto& [key, value] : fields->items()) {
        if (!checks.allowed.contains(key)) refuse("The field " + key + " cannot be changed here.");
        changes.emplace_back(key, checkedArticleField(key, value, ArticleFieldChecks{checks.user, checks.audiences}));
    }
    if (changes.empty()) refuse("Tick at least one attribute to update.");
    return changes;
}

// Puts `changes` on `article`; true when something Tally holds changed.
bool applyChanges(Json& article, const Changes& changes)
{
    // A full copy, because the question at the end is whether values differ and not which keys
    // were sent: a rate of 500 set to 500 again stages nothing.
    const Json before = article;
    for (const auto& [key, value] : changes) {
        if (key == "priceAdjustPercent") {
            // An article without a rate is passed over here, while its other changes still apply.
            const auto price = article.find("pricePaise");
            if (price == article.end() || !price->is_number()) continue; // nothing to adjust from
            // Worked out as a real and bounded before rounding: a stored rate may predate the bound.
            const auto exact = price->get<double>() * (100.0 + value.get<double>()) / 100.0;
            if (!std::isfinite(exact) || exact > double(kMaxRatePaise))
                refuse("The adjusted rate of " + article.value("name", std::string("an article")) +
                       " would be above ₹10,00,000.");
            // Rounded to whole paise and never below 1: a rate of 1999 raised by 10 percent is
            // 2198.9 and becomes 2199, while a cut that rounds to 0 leaves 1.
            article["pricePaise"] = std::max<std::int64_t>(1, std::llround(exact));
        } else if (key == "customFields") {
            // Custom fields are merged by name, not replaced as a whole. With size 1 and lining 2
            // stored, sending size null and collar 3 leaves lining 2 and collar 3. A stored value
            // that is no object starts again as empty.
            auto merged = article.value("customFields", Json::object());
            if (!merged.is_object()) merged = Json::object();
            for (const auto& [name, entry] : value.items()) {
                if (entry.is_null()) merged.erase(name);
                else merged[name] = entry;
            }
            article["customFields"] = std::move(merged);
        } else {
            article[key] = value;
            // An article created without the rates right starts with taxConfigured false; setting
            // the tax in any edit ends that.
            if (key == "taxBps") article["taxConfigured"] = true;
        }
    }
    // A percentage change is noticed through pricePaise, the field it writes. Changes to the
    // audience, archived, customFields or availabilityPolicy alone give false and leave the
    // write-back as it was.
    for (const auto& key : kTallyFields)
        if (before.value(key, Json()) != article.value(key, Json())) return true;
    return false;
}

} // namespace

// The pending write-back an article carries after a change Tally holds.
Json tallyWrite(bool deferred, const std::string& now, const Json& what)
{
    // staged waits for the next catalogue sync, queued is for the bridge to take. Both carry
    // stagedAt, so readers need not tell them apart to find the time.
    Json write = deferred ? Json{{"status", "staged"},
                                 {"message", "Saved in Nabru and staged for your next Sync Catalogue run."},
                                 {"stagedAt", now}}
                          : Json{{"status", "queued"},
                                 {"message", "Saved in Nabru. The update to Tally is queued for the bridge."},
                                 {"stagedAt", now}};
    // Copied in last, so a key in what replaces the one set above; anything but an object adds
    // nothing.
    if (what.is_object())
        for (auto it = what.begin(); it != what.end(); ++it) write[it.key()] = it.value();
    return write;
}

// ---- articles --------------------------------------------------------------------------------

// The article as a write changes it: a stored field of the wrong kind is left off, so that the
// save stores the record whole again; a record that is no article is not there.
Document articleOrFail(SqliteDb& db, const std::string& workspaceId, const std::string& id, const char* message)
{
    auto found = loadArticle(db, workspaceId, id);
    if (!found || !isArticleRecord(found->body)) refuse(message, 404);
    // The handlers read fields with typed value() calls such as value("archived", false), which
    // throw in nlohmann::json when the stored type does not fit. Dropping such fields here lets
    // those calls fall back to their defaults.
    found->body = readableArticle(std::move(found->body));
    return std::move(*found);
}

// Falls back to the id, so that an audit entry or a refusal still points to the article when it
// has no name.
std::string articleName(const Json& article) { return storedText(article, "name", storedText(article, "id")); }

namespace {

// ---- physical counts ---------------------------------------------------------------------------

struct Count
{
    // Kept as decimal text from the request to the write-back, so the counted figure is never
    // recalculated as a floating-point number here.
    std::string quantity;
    std::string date;
    std::string godown;
    std::string reason;
};

// Runs before the store is entered, so a count with a mistake leaves no review behind. Date and
// godown are required; the reason may stay empty.
Count readCount(const Json& body)
{
    const std::string quantityMessage = "Enter the counted quantity as zero or a positive number.";
    const auto quantity = body.find("quantity");
    if (quantity == body.end()) refuse(quantityMessage);
    Count count;
    // A JSON number and a text are both accepted: 12.5 and " 12.5 " give the same quantity.
    count.quantity = quantity->is_number() ? quantity->dump() : trimmed(textOf(*quantity, quantityMessage));
    if (!looksDecimal(count.quantity, 3)) refuse(quantityMessage);
    // The form was settled by the check above, so what fails here is told about the upper limit
    // and not about how to write a number.
    if (!decimalText(count.quantity, 3, kMaxQuantity))
        refuse("Enter a counted quantity of at most " + std::to_string(kMaxQuantity) + ".");
    count.date = trimmed(optionalText(body, "date", "Enter the posting date as YYYY-MM-DD."));
    if (!isCalendarDate(count.date)) refuse("Enter the posting date as YYYY-MM-DD.");
    count.godown = trimmed(boundedText(optionalText(body, "godown", "The godown must be text."), kMaxShortText,
                                       keepTo("the godown", kMaxShortText)));
    if (count.godown.empty()) refuse("Enter the godown of the count.");
    count.reason = trimmed(optionalText(body, "reason", "The reason must be text."));
    if (characters(count.reason) > kMaxReasonLength) refuse(keepTo("the reason", kMaxReasonLength));
    return count;
}

// The review as its author reads it: the compared balance only with stock rights.
Json reviewFor(Json review, const UserRow& user)
{
    // Works on a copy: the stored review keeps its author and the balance, as confirmCount
    // compares both. A user without stock rights is thus protected by a balance that is not shown
    // to them.
    review.erase("createdBy");
    if (!holds(user, "catalogue.stock")) review["before"].erase("balance");
    return review;
}

// ---- the routes ----------------------------------------------------------------------------

void archiveArticles(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.archive", kNoArchive);
    const auto body = call.bodyObject();
    const auto ids = selection(body.value("ids", Json()));
    const auto flag = body.find("archived");
    if (flag == body.end() || !flag->is_boolean()) refuse("archived must be true or false.");
    const bool archived = flag->get<bool>();
    const auto& user = call.signedIn();
    const ReplayKey key{user, "POST /catalogue/items/archive", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            // The first pass loads and changes, the second saves, so an id that is no longer there
            // refuses the request before any article is stored.
            std::vector<Json> changing;
            for (const auto& id : ids) {
                auto article = articleOrFail(db, user.workspaceId, id, kUnknownInSelection).body;
                // Articles already in the wanted state keep their updatedAt and are not counted:
                // of five chosen with two archived before, updated is 3.
                if (article.value("archived", false) == archived) continue;
                article["archived"] = archived;
                changing.push_back(std::move(article));
            }
            for (auto& article : changing) saveArticle(db, user.workspaceId, std::move(article));
            // If every article was in that state already, nothing happened that the audit should
            // tell.
            if (!changing.empty())
                recordAudit(db, user.workspaceId, &user, archived ? "catalogue.item_archived" : "catalogue.item_unarchived",
                            countText(changing.size(), "article"));
            // The articles were moved out of the vector's elements, but the vector itself still
            // has its size.
            return Json{{"updated", changing.size()}, {"archived", archived}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

void bulkEditArticles(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.bulk_edit", "Your workspace owner has not allowed you to bulk edit articles.");
    const auto body = call.bodyObject();
    const auto ids = selection(body.value("ids", Json()));
    const bool deferred = deferFlag(body);
    const auto& user = call.signedIn();
    // A retried "+10 %" must raise the rates once.
    const ReplayKey key{user, "PUT /catalogue/items/bulk-edit", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            const auto audiences = assignableAudiences(db, user.workspaceId);
            // Checked inside the write because the audiences an article may take are read from the
            // database. The list is then the same for every article of the selection.
            const auto changes = checkedFields(body, FieldChecks{user, kBulkFields, audiences});
            // Every article is worked out before the first is written, so a refusal changes none.
            const auto now = nowStamp();
            std::vector<Json> edited;
            for (const auto& id : ids) {
                auto article = articleOrFail(db, user.workspaceId, id, kUnknownInSelection).body;
                // Decided for each article: one whose values all stay the same keeps the
                // write-back it had, while its neighbour gets a new one.
                if (applyChanges(article, changes)) article["tallyWrite"] = tallyWrite(deferred, now);
                // Articles that end up unchanged are saved as well, so updated is the size of the
                // selection without duplicates and every updatedAt in it moves.
                edited.push_back(std::move(article));
            }
            for (auto& article : edited) saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.bulk_edited", countText(edited.size(), "article"));
            return Json{{"updated", edited.size()}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

void editArticle(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.edit", "Your workspace owner has not allowed you to edit articles.");
    const auto body = call.bodyObject();
    // The stamp is optional. Absent or null skips the comparison below, and the edit then applies
    // to whatever is stored; any other type is refused rather than taken as no stamp.
    const auto sentStamp = body.find("updatedAt");
    if (sentStamp != body.end() && !sentStamp->is_string() && !sentStamp->is_null())
        refuse("updatedAt must be text.");
    const bool deferred = deferFlag(body);
    const auto& user = call.signedIn();
    const auto& id = call.params.at(0);
    // The id is part of the key, so a request id used again for another article is not taken for a
    // repeat.
    const ReplayKey key{user, "PUT /catalogue/items/" + id + "/edit", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            const auto audiences = assignableAudiences(db, user.workspaceId);
            const auto changes = checkedFields(body, FieldChecks{user, kEditFields, audiences});
            auto article = articleOrFail(db, user.workspaceId, id, kUnknownArticle).body;
            // Compared with the articles as this write sees them; the article's own id goes along,
            // as its present sku is among them.
            for (const auto& [key, value] : changes)
                if (key == "sku") requireOwnSku(*workspaceArticles(db, user.workspaceId), value.get<std::string>(), id);
            // An article loaded at one stamp and saved by someone else since has a later one, so
            // the edit gets 409 instead of overwriting values its sender never saw. Saving a note
            // or moving stock keeps the stamp and does not get in the way.
            if (sentStamp != body.end() && sentStamp->is_string() &&
                sentStamp->get<std::string>() != article.value("updatedAt", std::string()))
                refuse(kStaleArticle, 409);
            const auto now = nowStamp();
            const bool toTally = applyChanges(article, changes);
            if (toTally) article["tallyWrite"] = tallyWrite(deferred, now);
            // Called with the changes and the write-back already in place. What it returns is the
            // article that gets saved, so it must come before saveArticle.
            article = quarnChecked(db, user.workspaceId, "before_article_save", std::move(article));
            const auto saved = saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.item_edited", articleName(saved));
            Json answer{{"item", prunedArticle(saved, catalogueRights(user))}};
            // Present only if this edit staged something, though the item itself may still carry
            // an older write-back.
            if (toTally) answer["tallyWrite"] = prunedTallyWrite(saved["tallyWrite"], catalogueRights(user));
            // Read after the save, so that it includes the step this edit made itself.
            answer["revision"] = workspaceRevision(db, user.workspaceId);
            return answer;
        });
    });
    // A replay shows no more than the user may see now, should the owner have taken rights away meanwhile.
    auto answer = replay.answer;
    // The answer was pruned when it was first made, so this second pass can only take more away;
    // rights gained since do not bring anything back.
    const auto rights = catalogueRights(user);
    if (const auto item = answer.find("item"); item != answer.end()) *item = prunedArticle(*item, rights);
    if (const auto write = answer.find("tallyWrite"); write != answer.end())
        *write = prunedTallyWrite(*write, rights);
    sendJson(call.response, answer, replay.status);
}

void saveNote(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.notes", "Your workspace owner has not allowed you to write item notes.");
    const auto body = call.bodyObject();
    // Unlike updatedAt in an edit, the revision is required: a note cannot be saved without saying
    // which one it replaces.
    const auto revision = body.find("revision");
    if (revision == body.end() || !revision->is_number_integer()) refuse("revision must be a whole number.");
    const auto text = textOf(body.value("text", Json("")), "The note must be text.");
    if (characters(text) > kMaxNoteLength) refuse(keepTo("the note", kMaxNoteLength));
    const auto pinned = body.find("pinned");
    if (pinned != body.end() && !pinned->is_boolean()) refuse("pinned must be true or false.");
    const auto& user = call.signedIn();
    const auto& id = call.params.at(0);
    // A save repeated after a lost answer would otherwise meet the revision its first try moved.
    const ReplayKey key{user, "PUT /catalogue/items/" + id + "/note", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto article = articleOrFail(db, user.workspaceId, id, kUnknownArticle).body;
            // An article without a readable note counts as revision 0, so the first note is sent
            // with revision 0.
            const auto current = article.value("note", Json::object());
            const auto stored = current.is_object() ? current.value("revision", std::int64_t(0)) : 0;
            // A note at revision 3 takes a save sent with 3 and becomes 4. A second writer still
            // holding 3 is then refused, not merged.
            if (revision->get<std::int64_t>() != stored)
                refuse("This note was changed by someone else meanwhile. Open the article again to see it.", 409);
            // Leaving pinned out keeps the present choice. Where none is stored the note becomes
            // pinned, but articles from the short form start with an explicit false and stay
            // unpinned.
            const bool keepPinned = current.is_object() ? current.value("pinned", true) : true;
            Json next{{"text", text},
                      {"pinned", pinned != body.end() ? pinned->get<bool>() : keepPinned},
                      {"revision", stored + 1},
                      {"updatedAt", nowStamp()},
                      {"updatedBy", user.name}};
            article["note"] = next;
            // The note keeps its own revision: the article's updatedAt stays, so an
            // edit dialog that saved its note can still save its details.
            saveArticle(db, user.workspaceId, std::move(article), ArticleStamp::keep);
            // The entry names the article by id and leaves the text of the note out.
            recordAudit(db, user.workspaceId, &user, "catalogue.note_saved", id);
            return Json{{"note", std::move(next)}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// First of two steps: stores a review of the count with the balance found now and answers it.
// confirmCount later looks it up by its id and stages the write-back; the article is not touched
// here.
void previewCount(Call& call, ServiceContext& context)
{
    requireRight(call, "tally.adjust", "Your workspace owner has not allowed you to adjust stock.");
    const auto count = readCount(call.bodyObject());
    const auto& user = call.signedIn();
    const auto review = context.store.with([&](SqliteDb& db) {
        const auto article = articleOrFail(db, user.workspaceId, call.params.at(0), kUnknownArticle).body;
        const auto stock = article.value("stock", Json::object());
        const auto workspace = findWorkspace(db, user.workspaceId);
        const auto now = nowStamp();
        // The article's id and the author go into the review because confirmCount accepts it only
        // for the same article and the same user. The balance under before is what it compares
        // again.
        Json review{{"id", "srv-" + secureRandomHex(8)},
                    {"itemId", article.value("id", std::string())},
                    {"company", workspace ? workspace->name : std::string()},
                    {"adjustment",
                     {{"godown", count.godown},
                      {"quantity", count.quantity},
                      {"date", count.date},
                      {"reason", count.reason}}},
                    {"before",
                     {{"balance", stock.is_object() ? stock.value("balance", Json()) : Json()},
                      {"unit", stock.is_object() ? stock.value("unit", article.value("unit", std::string()))
                                                 : article.value("unit", std::string())}}},
                    {"status", "review"},
                    {"createdAt", now},
                    {"createdBy", user.id}};
        // A review changes nothing anyone sees until it is confirmed.
        putDocument(db, user.workspaceId, "stock-review", review["id"].get<std::string>(), review, now);
        return review;
    });
    sendJson(call.response, Json{{"review", reviewFor(review, user)}});
}

// Second step of a count. The quantity, godown and date come from the stored review and not from
// this request, so what is queued is what was reviewed.
void confirmCount(Call& call, ServiceContext& context)
{
    requireRight(call, "tally.adjust", "Your workspace owner has not allowed you to adjust stock.");
    const auto body = call.bodyObject();
    const auto reviewId = optionalText(body, "reviewId", "reviewId must be text.");
    // Only the JSON value true will do; 1 or "true" is no approval.
    if (body.value("approved", Json()) != Json(true)) refuse("Tick the approval before queueing the adjustment.");
    const auto& user = call.signedIn();
    const auto& itemId = call.params.at(0);
    const auto review = context.store.with([&](SqliteDb& db) {
        // A review that is unknown, belongs to another article or was made by another user gets
        // the same answer, so nobody learns that someone else's review exists.
        const auto found = findDocument(db, user.workspaceId, "stock-review", reviewId);
        if (reviewId.empty() || !found || found->body.value("itemId", std::string()) != itemId ||
            found->body.value("createdBy", std::string()) != user.id)
            refuse("This review is no longer available. Review the count again.", 404);
        auto review = found->body;
        // A confirmation repeated after a lost answer queues nothing twice.
        if (review.value("status", std::string()) == "queued") return review;
        auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
        const auto stock = article.value("stock", Json::object());
        const auto balance = stock.is_object() ? stock.value("balance", Json()) : Json();
        // Previewed at a balance of 40 and confirmed after stock moved to 38, the count is
        // refused, since its author judged it against a figure that no longer holds.
        if (balance != review["before"].value("balance", Json()))
            refuse("The stock balance changed since this review. Close and review the count again.", 409);
        const auto now = nowStamp();
        const auto adjustment = review.value("adjustment", Json::object());
        // The message names the counted quantity. prunedTallyWrite recognises such a message by
        // the kind physical_stock and replaces it for users without stock rights, so a new kind of
        // count has to be added there as well.
        article["tallyWrite"] =
            Json{{"status", "staged"},
                 {"kind", "physical_stock"},
                 {"message", "Physical count of " + adjustment.value("quantity", std::string()) + " " +
                                 review["before"].value("unit", std::string()) + " at " +
                                 adjustment.value("godown", std::string()) + " queued for next Sync Catalogue."},
                 {"reviewId", reviewId},
                 {"stagedAt", now}};
        review["status"] = "queued";
        review["queuedAt"] = now;
        // Article, review and audit entry are committed together. Were the article stored alone,
        // the review would still be open and a repeated confirmation would not find it queued.
        SqliteTransaction transaction(db);
        saveArticle(db, user.workspaceId, article);
        putDocument(db, user.workspaceId, "stock-review", reviewId, review, now);
        recordAudit(db, user.workspaceId, &user, "catalogue.stock_count_queued",
                    articleName(article) + " · " + adjustment.value("quantity", std::string()));
        transaction.commit();
        return review;
    });
    sendJson(call.response, Json{{"queued", true}, {"review", reviewFor(review, user)}});
}

// Moves chosen articles to one audience. The audience is not among kTallyFields, so no write-back
// is staged.
void classifyArticles(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.classify", kNoClassify);
    const auto body = call.bodyObject();
    const auto items = body.value("items", Json());
    // Only the size is checked here, as the entries are objects with an id and a stamp and not the
    // plain ids that selection reads.
    checkSelectionSize(items);
    const auto audience = optionalText(body, "audience", "Select an audience.");
    const auto& user = call.signedIn();
    // A replay must not be refused as stale: its first answer moved the articles' updatedAt.
    const ReplayKey key{user, "PUT /catalogue/classification", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            if (!assignableAudiences(db, user.workspaceId).contains(audience)) refuse("Select an audience.");
            std::vector<Json> changing;
            for (const auto& item : items) {
                if (!item.is_object()) refuse("Each item needs its id and updatedAt.");
                const auto id = optionalText(item, "id", "Each item needs its id and updatedAt.");
                auto article = articleOrFail(db, user.workspaceId, id, kUnknownInSelection).body;
                const auto stamp = item.find("updatedAt");
                // Compared article by article; one stale stamp refuses the whole request, by the
                // article's name, before any is saved. An entry without a stamp is not compared.
                if (stamp != item.end() && !stamp->is_null() &&
                    *stamp != Json(article.value("updatedAt", std::string())))
                    refuse(articleName(article) +
                               " was changed by someone else meanwhile. Close it and open it again.",
                           409);
                article["audience"] = audience;
                changing.push_back(std::move(article));
            }
            for (auto& article : changing) saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.classified",
                        countText(changing.size(), "article") + " · " + audience);
            return Json{{"updated", changing.size()}, {"audience", audience}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

void cancelTallyWrite(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    // Either right is enough, since a pending write may carry an edit or a count.
    if (!holds(user, "tally.write") && !holds(user, "tally.adjust"))
        refuse("Your workspace owner has not allowed you to control Tally updates.", 403);
    const auto saved = context.store.with([&](SqliteDb& db) {
        auto article = articleOrFail(db, user.workspaceId, call.params.at(0), kUnknownArticle).body;
        auto pending = article.value("tallyWrite", Json());
        // Synced and cancelled are the two finished states. Any other, a missing status included,
        // counts as pending and can be stopped, so a second cancel gets 409.
        const auto status = pending.is_object() ? pending.value("status", std::string()) : std::string();
        if (!pending.is_object() || status == "synced" || status == "cancelled")
            refuse("This article has no pending Tally update.", 409);
        const auto now = nowStamp();
        // The write-back stays on the article with its other keys and is only marked. The values
        // it was to carry remain in the article as well, for nothing is rolled back.
        pending["status"] = "cancelled";
        pending["message"] = "Stopped by " + user.name + ". Changes already made in Tally or Nabru stay.";
        pending["cancelledAt"] = now;
        article["tallyWrite"] = std::move(pending);
        SqliteTransaction transaction(db);
        auto stored = saveArticle(db, user.workspaceId, std::move(article));
        recordAudit(db, user.workspaceId, &user, "tally.write_cancelled", articleName(stored));
        transaction.commit();
        return stored;
    });
    // Item and write-back are pruned separately, because the answer repeats the write-back beside
    // the item that contains it.
    const auto rights = catalogueRights(user);
    sendJson(call.response, Json{{"item", prunedArticle(saved, rights)},
                                 {"tallyWrite", prunedTallyWrite(saved["tallyWrite"], rights)}});
}

// Hands everything that refers to the audience to its replacement, then deletes it. The
// comparisons all come before the first write, so a refusal leaves the audience and its articles
// as they were.
void deleteAudience(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.classify", kNoClassify);
    const auto body = call.bodyObject();
    const auto replacement = optionalText(body, "replacementId", "Choose the audience that takes over.");
    const auto& id = call.params.at(0);
    if (builtInAudiences().contains(id)) refuse("Built-in audiences cannot be deleted.");
    // "all" is no audience an article can have, and the audience being deleted cannot follow
    // itself.
    if (replacement == id || replacement.empty() || replacement == "all")
        refuse("Choose another audience to take over its articles.");
    const auto& user = call.signedIn();
    const auto reassigned = context.store.with([&](SqliteDb& db) {
        const auto audience = findDocument(db, user.workspaceId, kAudienceKind, id);
        if (!audience) refuse("This audience no longer exists.", 404);
        // Tested in the same write, as the replacement may have been deleted since the client
        // loaded its list.
        if (!assignableAudiences(db, user.workspaceId).contains(replacement))
            refuse("Choose another audience to take over its articles.");
        // Optional as in an edit. A document without a stamp in its body is compared by the one it
        // is stored with.
        const auto stamp = body.find("updatedAt");
        if (stamp != body.end() && !stamp->is_null() &&
            *stamp != Json(audience->body.value("updatedAt", audience->updatedAt)))
            refuse("This audience was changed meanwhile. Reload the list and try again.", 409);
        // Copies are gathered first, because the shared list is read-only and their number is
        // needed before anything changes.
        std::vector<Json> moving;
        const auto articles = workspaceArticles(db, user.workspaceId);
        for (const auto& article : *articles)
            if (isArticleRecord(article->body) && audienceOf(article->body) == id) moving.push_back(article->body);
        // The count the owner confirmed must still be the number of articles that move.
        if (const auto count = body.find("count");
            count != body.end() && count->is_number_integer() && count->get<std::size_t>() != moving.size())
            refuse("The number of articles in this audience changed meanwhile. Reload the list and try again.", 409);
        const auto now = nowStamp();
        // Articles, stock groups, the deletion and the audit entry are committed as one, so no
        // article is left naming an audience that is gone.
        SqliteTransaction transaction(db);
        for (auto& article : moving) {
            article["audience"] = replacement;
            saveArticle(db, user.workspaceId, std::move(article));
        }
        // Stock groups that hand this audience to their new articles hand on the replacement.
        for (auto group : listDocuments(db, user.workspaceId, kStockGroupKind))
            if (storedText(group.body, "audience") == id) {
                // Skipping this would let groupAudience give the deleted key to the next article
                // created in the group.
                group.body["audience"] = replacement;
                group.body["updatedAt"] = now;
                putDocument(db, user.workspaceId, kStockGroupKind, group.id, group.body, now);
            }
        deleteDocument(db, user.workspaceId, kAudienceKind, id);
        // Needed even if no article moved, since the list of audiences itself has changed.
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "catalogue.audience_deleted",
                    storedText(audience->body, "name", id) + " · " + countText(moving.size(), "article"));
        transaction.commit();
        // Saving emptied the elements but not the vector, so this is still the number of articles
        // moved.
        return moving.size();
    });
    sendJson(call.response, Json{{"reassigned", reassigned}, {"replacementId", replacement}});
}

} // namespace

// The handlers read :id as call.params.at(0), so a pattern with another parameter before it would
// give them the wrong value. They hold context by reference, and it must live as long as the
// router.
void addCatalogueWriteRoutes(Router& router, ServiceContext& context)
{
    router.add("POST", "/catalogue/items/archive", catalogueRoute([&context](Call& call) { archiveArticles(call, context); }));
    router.add("PUT", "/catalogue/items/bulk-edit", catalogueRoute([&context](Call& call) { bulkEditArticles(call, context); }));
    router.add("PUT", "/catalogue/items/:id/edit", catalogueRoute([&context](Call& call) { editArticle(call, context); }));
    router.add("PUT", "/catalogue/items/:id/note", catalogueRoute([&context](Call& call) { saveNote(call, context); }));
    router.add("POST", "/catalogue/items/:id/quantity-preview", catalogueRoute([&context](Call& call) { previewCount(call, context); }));
    router.add("POST", "/catalogue/items/:id/quantity-confirm", catalogueRoute([&context](Call& call) { confirmCount(call, context); }));
    router.add("PUT", "/catalogue/classification", catalogueRoute([&context](Call& call) { classifyArticles(call, context); }));
    router.add("POST", "/catalogue/items/:id/write-cancel", catalogueRoute([&context](Call& call) { cancelTallyWrite(call, context); }));
    router.add("DELETE", "/catalogue/audiences/:id", catalogueRoute([&context](Call& call) { deleteAudience(call, context); }));
}
