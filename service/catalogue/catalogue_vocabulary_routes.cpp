/*
 * Serves the stock groups, the audiences and the creation of articles. A reading handler builds
 * its answer in one store read; a writing handler checks the right and the body first, then works
 * in store.with under answerOnce, so that a repeated request gets the first answer and has no
 * second effect. The routes meet in the audience: assigning one to a group stores a group document
 * and rewrites the group's articles, and postProducts later takes a new article's audience from
 * that document through groupAudience.
 */
#include "access/rights.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_routes.h"
#include "catalogue/catalogue_store.h"
#include "common/amounts.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"

#include <algorithm>
#include <map>

namespace {

// The write routes use the same string as kStockGroupKind: deleteAudience has to find the
// documents stored under it here, so the two must change together.
constexpr auto kGroupKind = "stock_group";
constexpr auto kNoClassify = "Classifying articles is not enabled for your account.";
constexpr auto kNoCreate = "Adding articles is not enabled for your account.";
constexpr auto kNoRates = "Your workspace owner has not allowed you to set rates or tax.";
constexpr std::size_t kNameMax = 60;
constexpr std::size_t kGroupsMax = 1000;

// Absent and null both come back empty instead of being refused here, so each caller has to turn
// an empty text down itself. The limit is applied before trimming.
std::string requiredText(const Json& body, const char* key, std::size_t maxCharacters = kMaxShortText)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, std::string("The ") + key + " must be text.");
    return trimmed(boundedText(it->get<std::string>(), maxCharacters,
                               std::string("Keep the ") + key + " to " + std::to_string(maxCharacters) + " characters."));
}

} // namespace

// Each run of other characters becomes one hyphen, with none left at either end: "Men & Boys"
// gives men-boys, and men-boys-2 if that is taken. Reading the bytes as unsigned char keeps
// std::isalnum defined for values above 127.
std::string newAudienceId(const std::string& name, const Json& taken)
{
    std::string slug;
    for (const unsigned char c : lowered(name)) {
        if (std::isalnum(c)) slug.push_back(char(c));
        else if (!slug.empty() && slug.back() != '-') slug.push_back('-');
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    // A name such as "&&" leaves nothing to build a key from, but still needs one.
    if (slug.empty()) slug = "audience";
    auto id = slug;
    // "all" is tested by hand because the labels postCatalogueAudiences passes in leave it out: an
    // audience named "All" becomes all-2.
    for (int n = 2; taken.contains(id) || id == "all"; ++n) id = slug + "-" + std::to_string(n);
    return id;
}

namespace {

// Present audience of each stock group: the one assigned to it, else the most
// common one among its articles.
Json stockGroups(SqliteDb& db, const std::string& workspaceId)
{
    // Only groups with at least one article record enter these maps, so a group whose articles are
    // gone drops out of the answer even while an audience is still assigned to it.
    std::map<std::string, std::map<std::string, int>> audiencesByGroup;
    std::map<std::string, int> counts;
    const auto articles = workspaceArticles(db, workspaceId);
    for (const auto& document : *articles) {
        const auto& article = document->body;
        const auto group = trimmed(storedText(article, "category"));
        if (group.empty() || !isArticleRecord(article)) continue;
        ++counts[group];
        ++audiencesByGroup[group][audienceOf(article)];
    }
    std::map<std::string, std::string> assigned;
    for (const auto& document : listDocuments(db, workspaceId, kGroupKind))
        assigned[document.id] = storedText(document.body, "audience");
    Json groups = Json::array();
    for (const auto& [name, count] : counts) {
        std::string audience = "unclassified";
        if (const auto it = assigned.find(name); it != assigned.end() && !it->second.empty()) audience = it->second;
        else {
            // The keys come in sorted order and only a higher count takes the lead, so a tie goes
            // to the earlier key: three articles for men and three for women give men.
            int most = 0;
            for (const auto& [key, n] : audiencesByGroup[name])
                if (n > most) most = n, audience = key;
        }
        groups.push_back(Json{{"name", name}, {"audience", audience}, {"count", count}});
    }
    return groups;
}

// Only an assigned audience counts here. The most common audience that stockGroups shows for an
// unassigned group is not handed to new articles, which start as unclassified.
std::string groupAudience(SqliteDb& db, const std::string& workspaceId, const std::string& group)
{
    const auto document = findDocument(db, workspaceId, kGroupKind, group);
    return document ? storedText(document->body, "audience", "unclassified") : "unclassified";
}

std::string newArticleId(SqliteDb& db, const std::string& workspaceId)
{
    // Starts one past the number of stored articles and steps over ids in use: with 3 articles it
    // tries itm-0004, then itm-0005 if that is taken. The id is reserved by nothing but the save,
    // so both must happen in the same write.
    auto serial = workspaceArticles(db, workspaceId)->size() + 1;
    for (;; ++serial) {
        char id[32];
        // The width pads and never cuts: itm-9999 is followed by itm-10000. Even a 20-digit serial
        // fits the buffer.
        std::snprintf(id, sizeof id, "itm-%04zu", serial);
        if (!loadArticle(db, workspaceId, id)) return id;
    }
}

// The fields a new article takes from the short form, each read as every other route reads it;
// the ones it may leave out, with what it starts with then.
constexpr const char* kRequiredFields[] = {"name", "sku", "category", "unit", "minQty"};
// These starting values go into the record as they stand, without passing checkedArticleField. The
// empty lists and objects are spelled out so that a new record holds [] and {} where null would
// mean no value at all.
const std::pair<const char*, Json> kOptionalFields[] = {{"fabric", ""},       {"sizes", Json::array()},
                                                        {"colors", Json::array()}, {"packingQuantity", 1},
                                                        {"setOf", 0},         {"description", ""},
                                                        {"customFields", Json::object()}};
// Read only with a base barcode: the rows and their layout belong to it.
const std::pair<const char*, Json> kBarcodeFields[] = {{"barcodeSplitMode", ""}, {"variantBarcodes", Json::array()}};

// The article record of a new article from the short form's fields. Without `rates`
// the article starts without a rate or tax; sending either is refused.
Json newArticle(const Json& body, const std::string& today, const UserRow& user)
{
    const bool rates = holds(user, "catalogue.rates");
    // A new article takes its audience from its stock group, never from the form.
    const auto audiences = Json::object();
    const ArticleFieldChecks checks{user, audiences};
    // Absent and null read alike as nullptr. The pointer leads into body, so it is valid for as
    // long as the request's body is.
    const auto sent = [&](const char* key) {
        const auto it = body.find(key);
        return it == body.end() || it->is_null() ? nullptr : &*it;
    };
    // Any of the four rate keys is refused before a field is checked, so a user without the right
    // hears of that first and not of some other mistake in the form.
    Json fields = Json::object();
    for (const auto* key : kRateKeys)
        if (!rates && sent(key)) throw HttpError(403, kNoRates);
    // What is left out reads as blank, so that each field refuses it in its own words.
    const auto read = [&](const char* key) { return checkedArticleField(key, sent(key) ? *sent(key) : Json(""), checks); };
    for (const auto* key : kRequiredFields) fields[key] = read(key);
    // For a user who holds the right both become required, since a missing one reaches its check
    // as blank.
    if (rates)
        for (const auto* key : {"pricePaise", "taxBps"}) fields[key] = read(key);
    for (const auto& [key, fallback] : kOptionalFields) {
        const auto* value = sent(key);
        // A blank pieces per box leaves the article at one piece a box.
        if (!value || (std::string_view(key) == "packingQuantity" && value->is_string() &&
                       trimmed(value->get<std::string>()).empty())) {
            fields[key] = fallback;
            continue;
        }
        auto checked = checkedArticleField(key, *value, checks);
        // On a new article a custom field without a value is simply not there.
        if (std::string_view(key) == "customFields")
            for (auto it = checked.begin(); it != checked.end();) it = it->is_null() ? checked.erase(it) : std::next(it);
        fields[key] = std::move(checked);
    }
    const auto barcode = sent("barcode") ? checkedArticleField("barcode", *sent("barcode"), checks).get<std::string>()
                                         : std::string();
    // Without a base barcode, a split mode or rows that were sent are left aside without a
    // refusal, and the article starts with none.
    for (const auto& [key, fallback] : kBarcodeFields) {
        const auto* value = barcode.empty() ? nullptr : sent(key);
        fields[key] = value ? checkedArticleField(key, *value, checks) : fallback;
    }
    const auto& unit = fields["unit"];

    // postProducts fills in the id and both audiences inside its write, where ids in use and group
    // assignments can be read; saveArticle sets updatedAt.
    Json article{{"id", ""},
                {"name", fields["name"]},
                {"sku", fields["sku"]},
                {"category", fields["category"]},
                {"audience", "unclassified"},
                {"suggestedAudience", "unclassified"},
                {"sizes", fields["sizes"]},
                {"colors", fields["colors"]},
                {"fabric", fields["fabric"]},
                {"packingQuantity", fields["packingQuantity"]},
                {"setOf", fields["setOf"]},
                {"description", fields["description"]},
                {"unit", unit},
                {"minQty", fields["minQty"]},
                {"pricePaise", fields.value("pricePaise", Json())},
                {"taxBps", fields.value("taxBps", Json())},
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
                {"barcodeSplitMode", fields["barcodeSplitMode"]},
                {"tallyBarcode", ""},
                {"variantBarcodes", fields["variantBarcodes"]},
                {"customFields", fields["customFields"]},
                {"note", Json{{"text", ""}, {"pinned", false}, {"revision", 0}}},
                {"archived", false},
                {"updatedAt", ""},
                {"tallyWrite", nullptr}};
    // Without the right the two keys are absent rather than null, and the tax counts as not set
    // up. A later change of taxBps in applyChanges sets taxConfigured to true.
    if (!rates) {
        article.erase("pricePaise");
        article.erase("taxBps");
        article["taxConfigured"] = false;
    }
    return article;
}

// Asks for no right beyond catalogue.view; changing the groups takes catalogue.classify.
void getCatalogueGroups(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    auto answer = context.store.read([&](SqliteDb& db) {
        return Json{{"groups", stockGroups(db, user.workspaceId)},
                    {"audiences", assignableAudiences(db, user.workspaceId)}};
    });
    sendJson(call.response, answer);
}

// Every article of the groups takes the audience; articles added to a group later inherit it.
void putCatalogueGroups(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.classify", kNoClassify);
    const auto body = call.bodyObject();
    const auto groupsIt = body.find("groups");
    if (groupsIt == body.end() || !groupsIt->is_array() || groupsIt->empty() || groupsIt->size() > kGroupsMax)
        throw HttpError(400, "Choose at least one stock group.");
    std::vector<std::string> groups;
    for (const auto& group : *groupsIt) {
        if (!group.is_string() || trimmed(group.get<std::string>()).empty())
            throw HttpError(400, "Stock group names must be text.");
        // Trimmed in the same way as each article's category below, because the two are compared
        // for equality: " Shirts " has to find the articles of "Shirts".
        groups.push_back(trimmed(group.get<std::string>()));
    }
    const auto audience = requiredText(body, "audience");
    const auto& user = call.signedIn();
    const ReplayKey key{user, "PUT /catalogue/groups", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            // Checked inside the write, so that an audience deleted a moment earlier is refused
            // and not assigned. A missing audience, read as empty above, is turned down here too.
            if (!assignableAudiences(db, user.workspaceId).contains(audience))
                throw HttpError(400, "Unknown audience \"" + audience + "\".");
            const auto stamp = nowStamp();
            // A group without articles gets its document as well, for groupAudience to find when
            // the first one is added. The group's name is the document id, so a new assignment
            // takes the place of the old.
            for (const auto& group : groups)
                putDocument(db, user.workspaceId, kGroupKind, group,
                            Json{{"name", group}, {"audience", audience}, {"updatedAt", stamp}}, stamp);
            int count = 0;
            const auto articles = workspaceArticles(db, user.workspaceId);
            for (const auto& document : *articles) {
                const auto& article = document->body;
                const auto group = trimmed(storedText(article, "category"));
                // Articles that already have the audience are passed over: their updatedAt stays
                // and they are not counted. With ten articles in the groups and four of them there
                // already, updated is 6.
                if (!isArticleRecord(article) || std::find(groups.begin(), groups.end(), group) == groups.end() ||
                    audienceOf(article) == audience)
                    continue;
                auto changed = article;
                changed["audience"] = audience;
                saveArticle(db, user.workspaceId, std::move(changed));
                ++count;
            }
            // Needed for the group documents: when no article had to change, no saveArticle has
            // moved the revision.
            moveRevision(db, user.workspaceId);
            recordAudit(db, user.workspaceId, &user, "catalogue.classified",
                        std::to_string(groups.size()) + " stock groups to " + audience);
            return Json{{"ok", true}, {"updated", count}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

void getCatalogueAudiences(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    auto answer = context.store.read([&](SqliteDb& db) {
        std::map<std::string, int> counts;
        const auto articles = workspaceArticles(db, user.workspaceId);
        // Articles of built-in audiences are counted too, but only the custom ones are reported. A
        // custom audience no article names gets its 0 from the map's default.
        for (const auto& article : *articles)
            if (isArticleRecord(article->body)) ++counts[audienceOf(article->body)];
        Json custom = Json::array();
        for (const auto& audience : customAudiences(db, user.workspaceId))
            custom.push_back(Json{{"id", audience.id},
                                  {"name", storedText(audience.body, "name", audience.id)},
                                  {"count", counts[audience.id]},
                                  {"updatedAt", audience.updatedAt}});
        return Json{{"custom", std::move(custom)}, {"audiences", assignableAudiences(db, user.workspaceId)}};
    });
    sendJson(call.response, answer);
}

// The audience is only created here; no article or group takes it until it is assigned.
void postCatalogueAudiences(Call& call, ServiceContext& context)
{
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
            // The name is compared with labels and with keys, ignoring case where lowered does:
            // "WOMEN" meets the label "Women", and "plus-size" meets the key of an audience
            // labelled "Plus Size". Checking in the write that stores the entry leaves no gap for
            // a second one of the same name.
            const auto labels = assignableAudiences(db, user.workspaceId);
            for (const auto& [known, label] : labels.items())
                if (lowered(label.get<std::string>()) == lowered(name) || known == lowered(name))
                    throw HttpError(409, "An audience named \"" + name + "\" already exists.");
            const auto stamp = nowStamp();
            const Json entry{
                {"id", newAudienceId(name, labels)}, {"name", name}, {"createdAt", stamp}, {"updatedAt", stamp}};
            putDocument(db, user.workspaceId, kAudienceKind, entry["id"].get<std::string>(), entry, stamp);
            moveRevision(db, user.workspaceId);
            recordAudit(db, user.workspaceId, &user, "catalogue.audience_created", name);
            return Json{{"id", entry["id"]}, {"audience", entry}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// The form is checked by newArticle before the store is entered; what depends on other articles,
// such as the codes in use, the free id and the group's audience, waits for the write.
void postProducts(Call& call, ServiceContext& context)
{
    requireRight(call, "catalogue.create", kNoCreate);
    const auto body = call.bodyObject();
    auto article = newArticle(body, context.today(), call.signedIn());
    const auto& user = call.signedIn();
    // A retry after a lost answer gets the article it made, not a second one or a "code taken".
    const ReplayKey key{user, "POST /products", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            const auto articles = workspaceArticles(db, user.workspaceId);
            // The last argument is where editArticle passes the id of the article being edited; a
            // new one has no id yet.
            requireOwnSku(*articles, article["sku"].get<std::string>(), "");
            requireOwnCodes(*articles, article);
            article["id"] = newArticleId(db, user.workspaceId);
            const auto audience = groupAudience(db, user.workspaceId, article["category"].get<std::string>());
            article["audience"] = audience;
            // Both start out equal; later classification in the write routes changes audience
            // alone.
            article["suggestedAudience"] = audience;
            auto saved = saveArticle(db, user.workspaceId, article);
            recordAudit(db, user.workspaceId, &user, "product.created", saved.value("name", std::string()));
            // Pruned even for its creator, since the right to create does not include the right to
            // see rates, stock or notes.
            return Json{{"item", prunedArticle(saved, catalogueRights(user))}};
        });
    });
    sendJson(call.response, replay.answer, 201);
}

} // namespace

// The handlers keep a reference to context, so it must outlive the router. Each route passes
// catalogue.view first, and the writing handlers then ask for a right of their own.
void addCatalogueVocabularyRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/catalogue/groups", catalogueRoute([&context](Call& call) { getCatalogueGroups(call, context); }));
    router.add("PUT", "/catalogue/groups", catalogueRoute([&context](Call& call) { putCatalogueGroups(call, context); }));
    router.add("GET", "/catalogue/audiences", catalogueRoute([&context](Call& call) { getCatalogueAudiences(call, context); }));
    router.add("POST", "/catalogue/audiences", catalogueRoute([&context](Call& call) { postCatalogueAudiences(call, context); }));
    router.add("POST", "/products", catalogueRoute([&context](Call& call) { postProducts(call, context); }));
}
