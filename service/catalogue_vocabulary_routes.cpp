/*
 * Serves the stock groups and audiences of a workspace and adds audiences and articles to it. The
 * writing routes check the right and the form first, then work inside one store call, where
 * answerOnce ties the result to the user, the route and the request id of the body. Checks that
 * depend on stored records, such as a known audience or a free article code, run inside that call,
 * next to the write they protect. A group's assigned audience is kept in a record of its own,
 * apart from the articles, and new articles take theirs from it.
 */
#include "amounts.h"
#include "audit.h"
#include "catalogue_routes.h"
#include "catalogue_store.h"
#include "field_text.h"
#include "replays.h"
#include "rights.h"
#include "router.h"
#include "service_context.h"
#include "store.h"
#include "text_util.h"

#include <algorithm>
#include <map>

namespace {

// A record of this kind has the trimmed group name as its id, so assigning an audience again
// replaces the earlier record.
constexpr auto kGroupKind = "stock_group";
constexpr auto kNoClassify = "Classifying articles is not enabled for your account.";
constexpr auto kNoCreate = "Adding articles is not enabled for your account.";
constexpr auto kNoRates = "Your workspace owner has not allowed you to set rates or tax.";
constexpr std::size_t kNameMax = 60;
// Caps the groups of one request, as each of them is written as a record and compared with the
// articles.
constexpr std::size_t kGroupsMax = 1000;

// Despite the name, a missing or null field gives an empty string and no error; callers that need
// a value test for that themselves. Another type than text is refused with 400. The limit is
// applied before trimming, so blanks at the ends count towards it.
std::string requiredText(const Json& body, const char* key, std::size_t maxCharacters = kMaxShortText)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, std::string("The ") + key + " must be text.");
    return trimmed(boundedText(it->get<std::string>(), maxCharacters,
                               std::string("Keep the ") + key + " to " + std::to_string(maxCharacters) + " characters."));
}

// "S, M, L" or "Red / Blue" → the distinct non-empty entries in order.
Json splitList(const Json& value, const char* key)
{
    const auto tooLong = std::string("Keep the ") + key + " to " + std::to_string(kMaxLongText) + " characters.";
    std::vector<std::string> out;
    // Keeps the first of equal entries and skips blank ones. The comparison is case-sensitive:
    // "Red / Blue,, Red" gives Red and Blue, while "Red, red" gives both.
    const auto add = [&](const std::string& entry) {
        auto text = trimmed(entry);
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
    };
    // Entries of an array are taken whole, so ["S/M"] stays one entry where the text "S/M" gives
    // two. Entries that are not text are skipped, and a value that is neither array nor text gives
    // an empty list.
    if (value.is_array()) {
        if (value.size() > kMaxShortText) throw HttpError(400, tooLong);
        for (const auto& entry : value)
            if (entry.is_string()) add(boundedText(entry.get<std::string>(), kMaxShortText, tooLong));
    } else if (value.is_string()) {
        std::string current;
        for (const char c : boundedText(value.get<std::string>(), kMaxLongText, tooLong)) {
            if (c == ',' || c == '/' || c == ';' || c == '\n') {
                add(current);
                current.clear();
            } else current.push_back(c);
        }
        // The last entry has no separator after it and would be lost without this call.
        add(current);
    }
    return Json(out);
}

// The field must be present as a JSON integer: "5" and 5.0 are refused just like a missing one,
// all with the caller's message.
std::int64_t wholeField(const Json& body, const char* key, std::int64_t low, std::int64_t high, const char* message)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) throw HttpError(400, message);
    const auto value = wholeNumberIn(*it, low, high);
    // This tests for an absent result, not for zero, so a price of 0 passes where low is 0.
    if (!value) throw HttpError(400, message);
    return *value;
}

// An optional quantity sent as text ("6", "2.5") or a number; kept as a number. `read`
// gives none for a text it refuses.
template <typename Read>
Json optionalQuantity(const Json& body, const char* key, Read read, const std::string& message)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return nullptr;
    if (!it->is_string() && !it->is_number()) throw HttpError(400, message);
    // A number is turned into its JSON text, so that 2.5 and "2.5" go through the same reader and
    // the same limits.
    const auto text = it->is_string() ? trimmed(it->get<std::string>()) : it->dump();
    // Blank text counts as not sent, like null, and leaves the default to the caller.
    if (text.empty()) return nullptr;
    if (auto value = read(text)) return Json(*value);
    throw HttpError(400, message);
}

} // namespace

// Builds a readable id from the name: "Kids & Teens" becomes "kids-teens", as a run of other
// characters gives one dash and none remain at the ends. The loop then adds a number from 2
// upwards until the id is free.
std::string newAudienceId(const std::string& name, const Json& taken)
{
    std::string slug;
    // The unsigned type matters: std::isalnum is undefined for negative values, which bytes above
    // 127 would give as plain char.
    for (const unsigned char c : lowered(name)) {
        if (std::isalnum(c)) slug.push_back(char(c));
        else if (!slug.empty() && slug.back() != '-') slug.push_back('-');
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    // A name such as "!!!" leaves nothing to build an id from.
    if (slug.empty()) slug = "audience";
    auto id = slug;
    // The labels passed as taken do not contain "all", so it is tested separately; an audience
    // named "All" gets the id "all-2".
    for (int n = 2; taken.contains(id) || id == "all"; ++n) id = slug + "-" + std::to_string(n);
    return id;
}

namespace {

// Present audience of each stock group: the one assigned to it, else the most
// common one among its articles.
Json stockGroups(SqliteDb& db, const std::string& workspaceId)
{
    std::map<std::string, std::map<std::string, int>> audiencesByGroup;
    std::map<std::string, int> counts;
    const auto articles = workspaceArticles(db, workspaceId);
    for (const auto& document : *articles) {
        const auto& article = document->body;
        const auto group = trimmed(article.value("category", std::string()));
        // Articles without a group are left out of the list. Archived ones are not filtered here
        // and do count.
        if (group.empty()) continue;
        ++counts[group];
        ++audiencesByGroup[group][audienceOf(article)];
    }
    std::map<std::string, std::string> assigned;
    for (const auto& document : listDocuments(db, workspaceId, kGroupKind))
        assigned[document.id] = document.body.value("audience", std::string());
    Json groups = Json::array();
    // Walks the groups found on articles, in name order, so a group that has an assigned audience
    // but no article does not appear.
    for (const auto& [name, count] : counts) {
        std::string audience = "unclassified";
        if (const auto it = assigned.find(name); it != assigned.end() && !it->second.empty()) audience = it->second;
        else {
            int most = 0;
            // "unclassified" competes like the others: three unclassified articles against two for
            // men give "unclassified". On a tie the key that sorts first wins, since a later one
            // must have strictly more; two men and two women give "men".
            for (const auto& [key, n] : audiencesByGroup[name])
                if (n > most) most = n, audience = key;
        }
        groups.push_back(Json{{"name", name}, {"audience", audience}, {"count", count}});
    }
    return groups;
}

std::string groupAudience(SqliteDb& db, const std::string& workspaceId, const std::string& group)
{
    // Looks at the assigned record alone. A group without one gives "unclassified" here, even
    // where stockGroups would show the most common audience of its articles.
    const auto document = findDocument(db, workspaceId, kGroupKind, group);
    return document ? document->body.value("audience", std::string("unclassified")) : "unclassified";
}

std::string newArticleId(SqliteDb& db, const std::string& workspaceId)
{
    // Starts one above the number of articles, so twelve articles make "itm-0013" the first try.
    // That id can be in use already, hence the lookup before it is returned. Four digits are the
    // least width, not a limit: 10000 gives "itm-10000".
    auto serial = workspaceArticles(db, workspaceId)->size() + 1;
    for (;; ++serial) {
        char id[32];
        std::snprintf(id, sizeof id, "itm-%04zu", serial);
        if (!loadArticle(db, workspaceId, id)) return id;
    }
}

bool skuTaken(SqliteDb& db, const std::string& workspaceId, const std::string& sku)
{
    // Case and outer blanks do not make a code different: a stored " AB-1 " blocks a new "ab-1".
    // Archived articles are searched too, so their codes stay taken.
    const auto wanted = lowered(sku);
    const auto articles = workspaceArticles(db, workspaceId);
    return std::any_of(articles->begin(), articles->end(), [&](const DocumentRef& a) {
        return lowered(trimmed(a->body.value("sku", std::string()))) == wanted;
    });
}

// The article record of a new article from the short form's fields. Without `rates`
// the article starts without a rate or tax; sending either is refused.
Json newArticle(const Json& body, const std::string& today, bool rates)
{
    // Runs before the other checks, so a user without the right gets 403 even if the rest of the
    // form is wrong. A null rate passes as not sent.
    if (!rates)
        for (const auto* key : kRateKeys)
            if (const auto it = body.find(key); it != body.end() && !it->is_null()) throw HttpError(403, kNoRates);
    const auto name = requiredText(body, "name");
    const auto sku = requiredText(body, "sku");
    const auto category = requiredText(body, "category");
    if (name.empty() || sku.empty() || category.empty())
        throw HttpError(400, "Article name, code and category are required.");
    const auto unit = requiredText(body, "unit");
    if (unit != "piece" && unit != "dozen" && unit != "pack")
        throw HttpError(400, "The selling unit is piece, dozen or pack.");
    // The amount is in paise, so ₹125 arrives as 12500. With the right the field must be sent;
    // without it the value stays null here and the key is erased at the end.
    const auto price = rates ? Json(wholeField(body, "pricePaise", 0, kMaxRatePaise,
                                               "Enter a price from ₹0 to ₹10,00,000."))
                             : Json();
    // Counted in basis points: 18 % arrives as 1800.
    const auto tax =
        rates ? Json(wholeField(body, "taxBps", 0, kMaxBasisPoints, "Enter a tax rate from 0 to 100 %.")) : Json();
    const auto minQty = wholeField(body, "minQty", 1, kMaxQuantity, "Enter a minimum quantity from 1 to 1,000,000.");
    // A box of no pieces would make every order line of it empty.
    const auto packing = optionalQuantity(
        body, "packingQuantity",
        [](const std::string& text) {
            // Zero has to be refused separately, since the reader is given only an upper limit;
            // the empty result makes optionalQuantity answer 400.
            auto quantity = decimalText(text, 6, kMaxQuantity);
            return quantity && quantity->get<double>() > 0 ? quantity : std::nullopt;
        },
        "Enter a pieces-per-box quantity above 0 and at most 1,000,000.");
    const auto setOf = optionalQuantity(body, "setOf", setSizeText, "Enter a whole number from 1 to 999999");
    const auto barcode = requiredText(body, "barcode");
    const auto customFields = body.value("customFields", Json::object());
    if (!customFields.is_object()) throw HttpError(400, "Custom fields must be a JSON object.");
    // The length limit applies to names and to text values; numbers, lists and nested objects are
    // let through by this check.
    for (const auto& [field, value] : customFields.items())
        if (characters(field) > kMaxShortText || (value.is_string() && characters(value.get<std::string>()) > kMaxLongText))
            throw HttpError(400, "Keep custom field names to 200 and their values to 4000 characters.");
    // Variant barcodes and the split mode count only beside a main barcode. Without one, whatever
    // was sent for them is dropped unchecked and the defaults are stored.
    const auto variants = barcode.empty() ? Json::array() : body.value("variantBarcodes", Json::array());
    if (!variants.is_array()) throw HttpError(400, "Variant barcodes must be a list.");
    const auto splitMode = barcode.empty() ? Json("") : body.value("barcodeSplitMode", Json(""));
    if (!splitMode.is_string() || splitMode.get<std::string>().size() > kMaxShortText)
        throw HttpError(400, "The barcode split mode must be a short text.");

    // The id, both audiences and updatedAt are placeholders: the route fills in the first three
    // inside the store call, and saveArticle sets the stamp.
    Json article{{"id", ""},
                {"name", name},
                {"sku", sku},
                {"category", category},
                {"audience", "unclassified"},
                {"suggestedAudience", "unclassified"},
                {"sizes", splitList(body.value("sizes", Json()), "sizes")},
                {"colors", splitList(body.value("colors", Json()), "colors")},
                {"fabric", requiredText(body, "fabric")},
                {"packingQuantity", packing.is_null() ? Json(1) : packing},
                {"setOf", setOf.is_null() ? Json(0) : setOf},
                {"description", requiredText(body, "description", kMaxLongText)},
                {"unit", unit},
                {"minQty", minQty},
                {"pricePaise", price},
                {"taxBps", tax},
                {"taxConfigured", true},
                // Nothing counted yet: the stock of a new article is unknown, not zero.
                {"stock", Json{{"status", "unknown"},
                               {"available", 0},
                               {"shortage", 0},
                               {"quantity", 0},
                               {"unit", unit},
                               {"balance", 0},
                               {"asOfDate", today},
                               {"checkedAt", ""}}},
                {"availabilityPolicy", "can_produce"},
                {"photoVersion", ""},
                {"photos", Json::array()},
                {"photoCount", 0},
                {"barcode", barcode},
                {"barcodeSplitMode", splitMode},
                {"tallyBarcode", ""},
                {"variantBarcodes", variants},
                {"customFields", customFields},
                {"note", Json{{"text", ""}, {"pinned", false}, {"revision", 0}}},
                {"archived", false},
                {"updatedAt", ""},
                {"tallyWrite", nullptr}};
    // The keys are removed instead of staying null, so a missing rate reads as not set and cannot
    // be taken for a rate of 0.
    if (!rates) {
        article.erase("pricePaise");
        article.erase("taxBps");
        article["taxConfigured"] = false;
    }
    return article;
}

} // namespace

void addCatalogueVocabularyRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/catalogue/groups", catalogueRoute([&context](Call& call) {
        const auto& user = call.signedIn();
        auto answer = context.store.read([&](SqliteDb& db) {
            return Json{{"groups", stockGroups(db, user.workspaceId)},
                        {"audiences", assignableAudiences(db, user.workspaceId)}};
        });
        sendJson(call.response, answer);
    }));

    // Every article of the groups takes the audience; articles added to a group later inherit it.
    router.add("PUT", "/catalogue/groups", catalogueRoute([&context](Call& call) {
        requireRight(call, "catalogue.classify", kNoClassify);
        const auto body = call.bodyObject();
        const auto groupsIt = body.find("groups");
        if (groupsIt == body.end() || !groupsIt->is_array() || groupsIt->empty() || groupsIt->size() > kGroupsMax)
            throw HttpError(400, "Choose at least one stock group.");
        std::vector<std::string> groups;
        for (const auto& group : *groupsIt) {
            if (!group.is_string() || trimmed(group.get<std::string>()).empty())
                throw HttpError(400, "Stock group names must be text.");
            // Trimmed like the category of the articles, as the two are compared exactly further
            // down.
            groups.push_back(trimmed(group.get<std::string>()));
        }
        const auto audience = requiredText(body, "audience");
        const auto& user = call.signedIn();
        const ReplayKey key{user, "PUT /catalogue/groups", bodyRequestId(body)};
        const auto replay = context.store.with([&](SqliteDb& db) {
            return answerOnce(db, key, [&] {
                // Checked inside the store call because custom audiences are stored records. An
                // audience left out of the body arrives as "" and is normally refused here as
                // unknown.
                if (!assignableAudiences(db, user.workspaceId).contains(audience))
                    throw HttpError(400, "Unknown audience \"" + audience + "\".");
                const auto stamp = nowStamp();
                for (const auto& group : groups)
                    putDocument(db, user.workspaceId, kGroupKind, group,
                                Json{{"name", group}, {"audience", audience}, {"updatedAt", stamp}}, stamp);
                int count = 0;
                // The loop keeps its own hold on this list, so it stays valid although saveArticle
                // drops the cache entry on each pass.
                const auto articles = workspaceArticles(db, user.workspaceId);
                for (const auto& document : *articles) {
                    const auto& article = document->body;
                    const auto group = trimmed(article.value("category", std::string()));
                    // Articles that already have the audience are skipped, so they keep their
                    // stamp and are not counted in "updated".
                    if (std::find(groups.begin(), groups.end(), group) == groups.end() ||
                        audienceOf(article) == audience)
                        continue;
                    // Changed on a copy, because the list may be shared with other readers.
                    auto changed = article;
                    changed["audience"] = audience;
                    saveArticle(db, user.workspaceId, std::move(changed));
                    ++count;
                }
                // saveArticle moves the revision for the articles it writes, but if none needed a
                // change the group records alone were written, and this call is what announces
                // them.
                moveRevision(db, user.workspaceId);
                recordAudit(db, user.workspaceId, &user, "catalogue.groups_classified",
                            std::to_string(groups.size()) + " stock groups to " + audience);
                return Json{{"ok", true}, {"updated", count}};
            });
        });
        sendJson(call.response, replay.answer, replay.status);
    }));

    router.add("GET", "/catalogue/audiences", catalogueRoute([&context](Call& call) {
        const auto& user = call.signedIn();
        auto answer = context.store.read([&](SqliteDb& db) {
            std::map<std::string, int> counts;
            const auto articles = workspaceArticles(db, user.workspaceId);
            for (const auto& article : *articles) ++counts[audienceOf(article->body)];
            Json custom = Json::array();
            // Indexing counts adds a 0 for an audience that no article uses, so it is still
            // listed.
            for (const auto& audience : customAudiences(db, user.workspaceId))
                custom.push_back(Json{{"id", audience.id},
                                      {"name", audience.body.value("name", audience.id)},
                                      {"count", counts[audience.id]},
                                      {"updatedAt", audience.updatedAt}});
            return Json{{"custom", std::move(custom)}, {"audiences", assignableAudiences(db, user.workspaceId)}};
        });
        sendJson(call.response, answer);
    }));

    router.add("POST", "/catalogue/audiences", catalogueRoute([&context](Call& call) {
        requireRight(call, "catalogue.classify", kNoClassify);
        const auto body = call.bodyObject();
        const auto name = requiredText(body, "name");
        if (name.empty() || name.size() > kNameMax)
            throw HttpError(400, "Give the audience a name of at most " + std::to_string(kNameMax) + " characters.");
        const auto& user = call.signedIn();
        // A repeated creation answers the audience it made rather than "already exists".
        const ReplayKey key{user, "POST /catalogue/audiences", bodyRequestId(body)};
        const auto replay = context.store.with([&](SqliteDb& db) {
            return answerOnce(db, key, [&] {
                const auto labels = assignableAudiences(db, user.workspaceId);
                // Compares with labels and ids, ignoring case. "MEN" is refused because of the
                // label "Men", and "Kids-Teens" is refused if an audience has the id "kids-teens",
                // whatever its label.
                for (const auto& [known, label] : labels.items())
                    if (lowered(label.get<std::string>()) == lowered(name) || known == lowered(name))
                        throw HttpError(409, "An audience named \"" + name + "\" already exists.");
                const auto stamp = nowStamp();
                // The labels just checked also serve as the taken ids, so the new id cannot
                // replace a built-in or custom audience.
                const Json entry{
                    {"id", newAudienceId(name, labels)}, {"name", name}, {"createdAt", stamp}, {"updatedAt", stamp}};
                putDocument(db, user.workspaceId, kAudienceKind, entry["id"].get<std::string>(), entry, stamp);
                moveRevision(db, user.workspaceId);
                recordAudit(db, user.workspaceId, &user, "catalogue.audience_added", name);
                return Json{{"id", entry["id"]}, {"audience", entry}};
            });
        });
        sendJson(call.response, replay.answer, replay.status);
    }));

    router.add("POST", "/products", catalogueRoute([&context](Call& call) {
        requireRight(call, "catalogue.create", kNoCreate);
        const auto body = call.bodyObject();
        // The form is checked before the store is entered, so a malformed one never reaches the
        // replay handling.
        auto article = newArticle(body, context.today(), holds(call.signedIn(), "catalogue.rates"));
        const auto& user = call.signedIn();
        // A retry after a lost answer gets the article it made, not a second one or a "code taken".
        const ReplayKey key{user, "POST /products", bodyRequestId(body)};
        const auto replay = context.store.with([&](SqliteDb& db) {
            return answerOnce(db, key, [&] {
                // The code check, the choice of the id and the save belong in the same store call;
                // apart from each other, two requests could pick the same code or id.
                if (skuTaken(db, user.workspaceId, article["sku"].get<std::string>()))
                    throw HttpError(409, "An article with the code " + article["sku"].get<std::string>() + " already exists.");
                article["id"] = newArticleId(db, user.workspaceId);
                // The group's assigned audience is copied into the article now; a later change to
                // the group reaches it through the PUT route, which rewrites its articles.
                const auto audience = groupAudience(db, user.workspaceId, article["category"].get<std::string>());
                article["audience"] = audience;
                article["suggestedAudience"] = audience;
                auto saved = saveArticle(db, user.workspaceId, article);
                recordAudit(db, user.workspaceId, &user, "catalogue.article_added", saved.value("name", std::string()));
                // The creator may lack the rates, stock or notes right, so the saved article is
                // pruned like one that is read.
                return Json{{"item", prunedArticle(saved, catalogueRights(user))}};
            });
        });
        sendJson(call.response, replay.answer, 201);
    }));
}
