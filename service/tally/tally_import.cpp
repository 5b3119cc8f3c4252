#include "tally/tally_import.h"

#include "access/rights.h"
#include "access/secure_random.h"
#include "access/sha256.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_rights.h"
#include "catalogue/catalogue_store.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "tally/bridge_jobs.h"
#include "tally/tally_rights.h"
#include "tally/tally_world.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace {

constexpr std::size_t kMostJobId = 80;
constexpr std::size_t kMostGuid = 100;
// A photo the import takes: JPEG or PNG, at most 2 MiB and 16 megapixels.
constexpr std::size_t kMostPhotoBytes = 2 * 1024 * 1024;
constexpr std::int64_t kMostPhotoPixels = 16'000'000;
constexpr std::int64_t kMostMinimumQuantity = 10000;

constexpr auto kJobUnknown = "This read is no longer known. Start a fresh read.";
constexpr auto kNotFinished = "The read has not finished yet. Wait for it, then try again.";
constexpr auto kReadFailed = "That read from Tally failed. Start a fresh read.";
constexpr auto kPreviewChanged =
    "The batch or your catalogue changed since it was checked. Check the batch again before importing.";
constexpr auto kNeedsReview = "Some chosen articles need review. Check the batch again and choose only ready articles.";

std::string textAt(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t integerAt(const Json& body, const char* key, std::int64_t fallback = 0)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

bool idCharacters(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == ':' || c == '-';
    });
}

std::string folded(const std::string& text) { return lowered(trimmed(text)); }

// Tally's unit symbols as the catalogue's selling units.
std::string sellingUnit(const std::string& tallyUnit)
{
    const auto unit = folded(tallyUnit);
    for (const auto* piece : {"pcs", "pc", "nos", "no", "piece", "pieces"})
        if (unit == piece) return "piece";
    for (const auto* dozen : {"dzn", "doz", "dozen"})
        if (unit == dozen) return "dozen";
    for (const auto* pack : {"pack", "packs", "pkt", "box", "set", "sets"})
        if (unit == pack) return "pack";
    return {};
}

std::string rupeesText(std::int64_t paise)
{
    return std::to_string(paise / 100) + "." + (paise % 100 < 10 ? "0" : "") + std::to_string(paise % 100);
}

Json stockOf(const Json& item, const std::string& unit, const std::string& today)
{
    const auto balanceValue = item.value("closingBalance", Json());
    if (!balanceValue.is_number()) return Json{{"status", "unknown"}};
    const double balance = balanceValue.get<double>();
    return Json{{"status", balance > 0 ? "available" : balance < 0 ? "shortage" : "out_of_stock"},
                {"available", std::max(balance, 0.0)},
                {"shortage", std::max(-balance, 0.0)},
                {"quantity", balance},
                {"unit", unit.empty() ? textAt(item, "unit") : unit},
                {"balance", balance},
                {"asOfDate", today},
                {"checkedAt", today}};
}

// A text without the blanks at its ends, compared and hashed without letter case, as folded()
// compares: a look-up over a large catalogue makes no copies.
std::string_view trimmedView(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
struct FoldedHash
{
    std::size_t operator()(std::string_view text) const
    {
        std::size_t hash = 1469598103934665603ull;
        for (const unsigned char c : text) hash = (hash ^ std::size_t(std::tolower(c))) * 1099511628211ull;
        return hash;
    }
};
struct FoldedEqual
{
    bool operator()(std::string_view a, std::string_view b) const
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                   return std::tolower(x) == std::tolower(y);
               });
    }
};
using FoldedMap = std::unordered_map<std::string_view, const Json*, FoldedHash, FoldedEqual>;

std::string_view textView(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

// The workspace's articles found by code, name and the Tally item they came from; only those
// that hold one of the texts asked for, so a batch pays one pass over the catalogue. The texts
// and the articles are the caller's, and live as long as the index.
struct ArticleIndex
{
    FoldedMap bySku, byName;
    std::unordered_map<std::string_view, const Json*> byGuid;

    ArticleIndex(const Collection& articles, const std::vector<std::string>& skus, const std::vector<std::string>& names,
                 const std::vector<std::string>& guids)
    {
        FoldedMap wantedSku, wantedName;
        std::unordered_map<std::string_view, const Json*> wantedGuid;
        for (const auto& sku : skus) wantedSku.emplace(trimmedView(sku), nullptr);
        for (const auto& name : names) wantedName.emplace(trimmedView(name), nullptr);
        for (const auto& guid : guids) wantedGuid.emplace(guid, nullptr);
        for (const auto& document : articles) {
            const auto& article = document->body;
            if (!isArticleRecord(article)) continue;
            const auto sku = trimmedView(textView(article, "sku"));
            if (wantedSku.count(sku)) bySku.emplace(sku, &article);
            const auto name = trimmedView(textView(article, "name"));
            if (wantedName.count(name)) byName.emplace(name, &article);
            if (const auto guid = textView(article, kTallyGuidKey); !guid.empty() && wantedGuid.count(guid))
                byGuid.emplace(guid, &article);
        }
    }
    template <typename Map>
    static const Json* find(const Map& map, std::string_view key)
    {
        const auto it = map.find(trimmedView(key));
        return it == map.end() ? nullptr : it->second;
    }
};

// What a row proposes for one field, through the catalogue's reader; its refusal is the row's issue.
void propose(Json& proposed, Json& issues, const char* key, const Json& value, const ArticleFieldChecks& checks)
{
    try {
        proposed[key] = checkedArticleField(key, value, checks);
    } catch (const HttpError& error) {
        // A field the user may not write at all refuses the whole request.
        if (error.status() == 403) throw;
        issues.push_back(error.what());
    }
}

// The fields of the proposal that a commit writes on the article, and what "unchanged" compares.
constexpr const char* kImportedFields[] = {"name",  "sku",   "category",        "pricePaise", "taxBps",
                                           "taxConfigured", "unit", "minQty", "sizes",  "colors",
                                           "packingQuantity", "setOf", "description"};

} // namespace

std::string tallyJobIdOf(const Json& value)
{
    const auto id = value.is_string() ? value.get<std::string>() : std::string();
    if (id.empty() || id.size() > kMostJobId || !idCharacters(id))
        refuse("Name the read by its id: 1 to " + std::to_string(kMostJobId) +
               " letters, digits, dots, colons, hyphens or underscores.");
    return id;
}

std::string tallyGuidOf(const Json& value, const std::string& message)
{
    const auto guid = value.is_string() ? value.get<std::string>() : std::string();
    if (guid.empty() || guid.size() > kMostGuid || !idCharacters(guid)) refuse(message);
    return guid;
}

ImportPreview previewImport(const std::vector<Json>& items, const std::string& catalogueJobId,
                            const std::vector<ImportOverride>& overrides, const Collection& articles,
                            const UserRow& user, const std::string& today)
{
    const auto audiences = Json::object();
    const ArticleFieldChecks checks{user, audiences};
    std::unordered_map<std::string, const Json*> overridden;
    for (const auto& entry : overrides) overridden[entry.guid] = &entry.fields;

    ImportPreview preview;
    std::map<std::string, int> skuCount, nameCount;
    for (const auto& item : items) {
        const auto guid = textAt(item, "guid");
        Json issues = Json::array();
        Json proposed = Json::object();
        const auto unit = sellingUnit(textAt(item, "unit"));
        const bool hasRate = item.value("ratePaise", Json()).is_number_integer();
        const bool hasMrp = item.value("mrpPaise", Json()).is_number_integer();
        const auto packing = std::max<std::int64_t>(1, integerAt(item, "packing", 1));
        const auto setOf = integerAt(item, "setOf", 0);
        Json values{{"name", textAt(item, "name")},
                    {"sku", textAt(item, "partNumber")},
                    {"category", textAt(item, "category")},
                    {"minQty", unit == "dozen" ? 1 : std::min<std::int64_t>(packing, kMostMinimumQuantity)},
                    {"unit", unit},
                    {"sizes", textAt(item, "sizes")},
                    {"colors", textAt(item, "colors")},
                    {"packingQuantity", packing},
                    {"setOf", setOf > 1 ? Json(setOf) : Json("")},
                    {"description", textAt(item, "description")}};
        if (hasRate) values["pricePaise"] = item["ratePaise"];
        else if (hasMrp) values["pricePaise"] = item["mrpPaise"];
        if (item.value("taxBps", Json()).is_number_integer()) values["taxBps"] = item["taxBps"];
        if (const auto it = overridden.find(guid); it != overridden.end())
            for (const auto& [key, value] : it->second->items()) values[key] = value;

        for (const auto* key : {"name", "sku", "category"}) propose(proposed, issues, key, values[key], checks);
        if (values["unit"] == "") issues.push_back("Choose the selling unit: Tally counts this item in " +
                                                   (textAt(item, "unit").empty() ? std::string("no unit") : textAt(item, "unit")) + ".");
        else propose(proposed, issues, "unit", values["unit"], checks);
        propose(proposed, issues, "minQty", values["minQty"], checks);
        if (values.contains("pricePaise")) propose(proposed, issues, "pricePaise", values["pricePaise"], checks);
        else {
            proposed["pricePaise"] = nullptr;
            issues.push_back("Add a selling price: Tally holds no rate for this item.");
        }
        if (values.contains("taxBps")) propose(proposed, issues, "taxBps", values["taxBps"], checks);
        proposed["taxConfigured"] = proposed.contains("taxBps");
        for (const auto* key : {"sizes", "colors", "packingQuantity", "setOf", "description"})
            propose(proposed, issues, key, values[key], checks);

        Json source{{"sourceUnit", textAt(item, "unit")},
                    {"sourceRate", hasRate ? rupeesText(item["ratePaise"].get<std::int64_t>()) + "/" + textAt(item, "unit")
                                   : hasMrp ? rupeesText(item["mrpPaise"].get<std::int64_t>()) + "/" + textAt(item, "unit")
                                            : std::string("not set")},
                    {"stock", stockOf(item, proposed.value("unit", std::string()), today)}};
        if (!hasRate && hasMrp && !overridden.count(guid)) {
            source["priceSource"] = "mrp_price_list";
            if (const auto date = textAt(item, "mrpDate"); !date.empty()) source["priceDate"] = date;
            source["priceIssue"] = "Tally has no standard selling rate for this item; the Mrp rate is proposed.";
        } else {
            source["priceSource"] = "standard_rate";
        }
        ++skuCount[folded(proposed.value("sku", std::string()))];
        ++nameCount[folded(proposed.value("name", std::string()))];
        preview.rows.push_back(Json{{"guid", guid}, {"issues", std::move(issues)}, {"proposed", std::move(proposed)},
                                    {"source", std::move(source)}});
    }

    // Clashes within the batch and with articles that came from elsewhere.
    std::vector<std::string> skus, names, guids;
    for (const auto& row : preview.rows) {
        skus.push_back(row["proposed"].value("sku", std::string()));
        names.push_back(row["proposed"].value("name", std::string()));
        guids.push_back(row["guid"].get<std::string>());
    }
    const ArticleIndex index(articles, skus, names, guids);
    for (auto& row : preview.rows) {
        const auto guid = row["guid"].get<std::string>();
        auto& proposed = row["proposed"];
        auto& issues = row["issues"];
        const auto sku = proposed.value("sku", std::string());
        const auto name = proposed.value("name", std::string());
        if (!sku.empty() && skuCount[folded(sku)] > 1)
            issues.push_back("Another item of this batch has the article code " + sku + ".");
        if (!name.empty() && nameCount[folded(name)] > 1)
            issues.push_back("Another item of this batch is named " + name + ".");
        const auto* linked = ArticleIndex::find(index.byGuid, guid);
        if (const auto* holder = ArticleIndex::find(index.bySku, sku); !sku.empty() && holder && holder != linked)
            issues.push_back("The article code " + sku + " is already used by " + storedText(*holder, "name") +
                             " in your catalogue.");
        if (const auto* holder = ArticleIndex::find(index.byName, name); !name.empty() && holder && holder != linked)
            issues.push_back("An article named " + name + " is already in your catalogue (" + storedText(*holder, "sku") + ").");
        if (!linked) row["action"] = "New article";
        else {
            bool same = true;
            for (const auto* key : kImportedFields)
                same = same && linked->value(key, Json()) == proposed.value(key, Json());
            row["action"] = same ? "Already up to date" : "Updates " + storedText(*linked, "sku");
        }
    }
    Json bound = Json::array();
    for (const auto& entry : overrides) bound.push_back(Json{{"guid", entry.guid}, {"fields", entry.fields}});
    preview.token = toHex(sha256(catalogueJobId + "\n" + bound.dump() + "\n" + preview.rows.dump())).substr(0, 40);
    return preview;
}

namespace {

// ---- reading a request -----------------------------------------------------------------------

constexpr const char* kOverrideKeys[] = {"name", "sku", "category", "pricePaise", "taxBps", "minQty", "unit"};

struct ImportSource
{
    std::string catalogueJobId;
    std::vector<ImportOverride> overrides;
};

ImportSource sourceOf(const Json& body)
{
    ImportSource source;
    if (const auto it = body.find("companyJobId"); it != body.end() && !it->is_null()) (void)tallyJobIdOf(*it);
    source.catalogueJobId = tallyJobIdOf(body.value("catalogueJobId", Json()));
    const auto overrides = body.value("overrides", Json::array());
    if (!overrides.is_array() || overrides.size() > kTallyCatalogueBatch)
        refuse(atMost("Send at most", kTallyCatalogueBatch, " overrides, one per article."));
    std::set<std::string> seen;
    for (const auto& entry : overrides) {
        if (!entry.is_object() || !entry.value("fields", Json()).is_object())
            refuse("Send each override as {guid, fields}.");
        ImportOverride override{tallyGuidOf(entry.value("guid", Json()), "Name each override's item by its GUID."), Json::object()};
        if (!seen.insert(override.guid).second) refuse("An item appears twice among the overrides.");
        for (const auto& field : entry["fields"].items()) {
            const std::string key = field.key();
            if (std::find_if(std::begin(kOverrideKeys), std::end(kOverrideKeys), [&key](const char* k) { return key == k; }) ==
                std::end(kOverrideKeys))
                refuse("The field " + key + " cannot be changed in an import.");
            if (!field.value().is_null()) override.fields[key] = field.value();
        }
        source.overrides.push_back(std::move(override));
    }
    return source;
}

// A completed job of `operation`, settled; its failures as the client should read them.
Json completedJob(ServiceContext& context, const std::string& workspaceId, const std::string& id,
                  const char* operation, const DeliveryClock& clock)
{
    const auto job = settledTallyJob(context.store, workspaceId, id, clock);
    if (!job) throw HttpError(404, kJobUnknown);
    if (textAt(*job, "operation") != operation)
        refuse(std::string("That read is not a ") + operation + " read.");
    const auto status = textAt(*job, "status");
    if (status == "cancelled" || status == "expired") throw HttpError(409, kJobUnknown);
    if (status != "completed") throw HttpError(409, kNotFinished);
    if (!tallyJobError(*job).empty()) throw HttpError(409, kReadFailed);
    return *job;
}

std::vector<Json> itemsOf(const Json& job)
{
    std::vector<Json> items;
    for (const auto& item : job.value("items", Json::array()))
        if (item.is_object()) items.push_back(item);
    return items;
}

// The overrides must name items of the batch.
void requireBatchItems(const std::vector<ImportOverride>& overrides, const std::vector<Json>& items)
{
    std::set<std::string> guids;
    for (const auto& item : items) guids.insert(textAt(item, "guid"));
    for (const auto& entry : overrides)
        if (!guids.count(entry.guid)) refuse("An override names an item outside this batch.");
}

// ---- routes ----------------------------------------------------------------------------------

void getCompanies(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallySync(call);
    const auto id = tallyJobIdOf(Json(call.params.at(0)));
    const auto job = completedJob(context, call.signedIn().workspaceId, id, "companies", clock);
    Json companies = Json::array();
    for (const auto& company : job.value("companies", Json::array()))
        if (company.is_object())
            companies.push_back(Json{{"name", textAt(company, "name")}, {"guid", textAt(company, "guid")}});
    sendJson(call.response, Json{{"jobId", id}, {"companies", companies}});
}

Json previewAnswer(const ImportPreview& preview, const Json& job)
{
    const auto next = job.value("result", Json::object()).value("nextAfterMasterId", Json());
    return Json{{"rows", preview.rows},
                {"previewToken", preview.token},
                {"nextAfterMasterId", next.is_number_integer() ? next : Json()},
                {"companyName", job.value("result", Json::object()).value("companyName", Json(""))}};
}

void postPreview(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallySync(call);
    const auto source = sourceOf(call.bodyObject());
    const auto& user = call.signedIn();
    const auto job = completedJob(context, user.workspaceId, source.catalogueJobId, "catalogue", clock);
    const auto items = itemsOf(job);
    requireBatchItems(source.overrides, items);
    const auto articles = workspaceArticles(context.store, user.workspaceId);
    const auto preview = previewImport(items, source.catalogueJobId, source.overrides, *articles, user, context.today());
    sendJson(call.response, previewAnswer(preview, job));
}

std::vector<std::string> chosenGuids(const Json& body)
{
    const auto guids = body.value("itemGuids", Json());
    if (!guids.is_array() || guids.empty() || guids.size() > kTallyCatalogueBatch)
        refuse(lowToHigh("Choose", 1, std::int64_t(kTallyCatalogueBatch), " articles to import."));
    std::vector<std::string> out;
    for (const auto& guid : guids) {
        auto text = tallyGuidOf(guid, "Name each chosen article by its Tally GUID.");
        if (std::find(out.begin(), out.end(), text) != out.end()) refuse("An article is chosen twice.");
        out.push_back(std::move(text));
    }
    return out;
}

std::string newArticleId(SqliteDb& db, const std::string& workspaceId)
{
    for (;;) {
        auto id = "itm-t" + secureRandomHex(5);
        if (!loadArticle(db, workspaceId, id)) return id;
    }
}

Json importedArticle(const std::string& id, const Json& row, const Json& item)
{
    const auto& proposed = row["proposed"];
    const auto field = [&](const char* key, Json fallback) { return proposed.contains(key) ? proposed[key] : fallback; };
    // In the order of every other article record.
    return Json{{"id", id},
                {"name", field("name", "")},
                {"sku", field("sku", "")},
                {"category", field("category", "")},
                {"audience", "unclassified"},
                {"suggestedAudience", ""},
                {"sizes", field("sizes", Json::array())},
                {"colors", field("colors", Json::array())},
                {"fabric", ""},
                {"packingQuantity", field("packingQuantity", 1)},
                {"setOf", field("setOf", 0)},
                {"description", field("description", "")},
                {"unit", field("unit", "piece")},
                {"minQty", field("minQty", 1)},
                {"pricePaise", field("pricePaise", nullptr)},
                {"taxBps", field("taxBps", 0)},
                {"taxConfigured", field("taxConfigured", false)},
                {"stock", row["source"]["stock"]},
                {"availabilityPolicy", "can_produce"},
                {"photoVersion", ""},
                {"photos", Json::array()},
                {"photoCount", 0},
                {"barcode", ""},
                {"tallyBarcode", ""},
                {"variantBarcodes", Json::array()},
                {"customFields", Json::object()},
                {"note", Json{{"text", ""}, {"pinned", false}, {"revision", 0}}},
                {"archived", false},
                {"updatedAt", ""},
                {kTallyGuidKey, textAt(item, "guid")},
                {kTallyCompanyKey, textAt(item, "companyGuid")},
                {"tallyMasterId", integerAt(item, "masterId")},
                // No write-back waits: Tally holds these values.
                {"tallyWrite", nullptr}};
}

Json committed(SqliteDb& db, const UserRow& user, const ImportSource& source, const std::string& token,
               const std::vector<std::string>& guids, const std::string& today)
{
    const auto stored = findDocument(db, user.workspaceId, kTallyJobKind, source.catalogueJobId);
    if (!stored || textAt(stored->body, "status") != "completed" || textAt(stored->body, "operation") != "catalogue" ||
        !tallyJobError(stored->body).empty())
        throw HttpError(409, kJobUnknown);
    const auto items = itemsOf(stored->body);
    requireBatchItems(source.overrides, items);
    const auto articles = workspaceArticles(db, user.workspaceId);
    const auto preview = previewImport(items, source.catalogueJobId, source.overrides, *articles, user, today);
    if (preview.token != token) throw HttpError(409, kPreviewChanged);
    std::unordered_map<std::string, std::size_t> rowAt;
    for (std::size_t i = 0; i < preview.rows.size(); ++i) rowAt[preview.rows[i]["guid"].get<std::string>()] = i;
    for (const auto& guid : guids) {
        const auto it = rowAt.find(guid);
        if (it == rowAt.end() || !preview.rows[it->second]["issues"].empty()) throw HttpError(409, kNeedsReview);
    }
    const ArticleIndex index(*articles, {}, {}, guids);
    std::int64_t imported = 0, updated = 0, unchanged = 0;
    Json done = Json::array();
    for (const auto& guid : guids) {
        const auto& row = preview.rows[rowAt[guid]];
        const auto& item = items[rowAt[guid]];
        const auto* linked = ArticleIndex::find(index.byGuid, guid);
        if (!linked) {
            const auto id = newArticleId(db, user.workspaceId);
            saveArticle(db, user.workspaceId, importedArticle(id, row, item));
            ++imported;
            done.push_back(Json{{"guid", guid}, {"id", id}, {"action", "imported"}});
            continue;
        }
        auto article = *linked;
        bool same = true;
        for (const auto* key : kImportedFields) {
            const auto value = row["proposed"].value(key, Json());
            if (value.is_null() || article.value(key, Json()) == value) continue;
            article[key] = value;
            same = false;
        }
        if (article.value("stock", Json()) != row["source"]["stock"]) {
            article["stock"] = row["source"]["stock"];
            same = false;
        }
        const auto id = storedText(article, "id");
        if (same) ++unchanged;
        else {
            // Tally holds these values already: nothing waits to be written back.
            saveArticle(db, user.workspaceId, std::move(article));
            ++updated;
        }
        done.push_back(Json{{"guid", guid}, {"id", id}, {"action", same ? "unchanged" : "updated"}});
    }
    const auto company = stored->body.value("result", Json::object()).value("companyName", std::string());
    AuditExtra extra;
    extra.itemCount = std::int64_t(guids.size());
    recordAudit(db, user.workspaceId, &user, "tally.catalogue_imported",
                std::to_string(imported) + " new · " + std::to_string(updated) + " updated · " +
                    std::to_string(unchanged) + " unchanged from " + company,
                {}, extra);
    return Json{{"ok", true}, {"imported", imported}, {"updated", updated}, {"unchanged", unchanged}, {"items", done}};
}

// The fields a sync run takes from Tally onto an article it updates: not the GST choice.
constexpr const char* kSyncedFields[] = {"name", "sku", "category", "pricePaise", "unit", "minQty", "sizes",
                                         "colors", "packingQuantity", "setOf", "description"};

} // namespace

CatalogueSyncCounts syncTallyCatalogue(SqliteDb& db, const UserRow& actingFor, const std::string& companyGuid,
                                       bool fields, bool balances, bool countUnchanged, const std::string& today,
                                       std::int64_t afterMasterId, std::size_t limit)
{
    CatalogueSyncCounts counts;
    const auto& workspaceId = actingFor.workspaceId;
    auto batch = tallyStockItemsAfter(db, workspaceId, companyGuid, afterMasterId,
                                      limit > 0 ? limit
                                                : std::max<std::size_t>(1, tallyStockCount(db, workspaceId, companyGuid)));
    counts.nextAfterMasterId = batch.nextAfterMasterId;
    const auto items = std::move(batch.items);
    if (items.empty()) return counts;
    const auto articles = workspaceArticles(db, workspaceId);
    const auto preview = previewImport(items, "sync-" + companyGuid, {}, *articles, actingFor, today);
    std::vector<std::string> guids;
    for (const auto& row : preview.rows) guids.push_back(row["guid"].get<std::string>());
    const ArticleIndex index(*articles, {}, {}, guids);
    for (std::size_t i = 0; i < preview.rows.size(); ++i) {
        const auto& row = preview.rows[i];
        const auto& proposed = row["proposed"];
        const auto* linked = ArticleIndex::find(index.byGuid, guids[i]);
        if (fields && !linked) {
            if (!row["issues"].empty()) {
                ++counts.review;
                continue;
            }
            auto article = importedArticle(newArticleId(db, workspaceId), row, items[i]);
            if (!balances) article["stock"] = Json{{"status", "unknown"}};
            saveArticle(db, workspaceId, std::move(article));
            ++counts.imported;
            if (balances) ++counts.balances;
            continue;
        }
        if (!linked) continue;
        auto article = *linked;
        bool changed = false;
        if (fields) {
            for (const auto* key : kSyncedFields) {
                const auto value = proposed.value(key, Json());
                if (value.is_null() || article.value(key, Json()) == value) continue;
                article[key] = value;
                changed = true;
            }
            if (changed && !row["issues"].empty()) {
                ++counts.review;
                changed = false;
                article = *linked;
            } else if (changed) ++counts.updated;
            else if (countUnchanged) ++counts.unchanged;
        }
        if (balances) {
            ++counts.balances;
            if (article.value("stock", Json()) != row["source"]["stock"]) {
                article["stock"] = row["source"]["stock"];
                changed = true;
            }
        }
        if (!changed) continue;
        // Tally holds these values already: nothing waits to be written back.
        saveArticle(db, workspaceId, std::move(article));
    }
    return counts;
}

namespace {

void postCommit(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallyImport(call);
    const auto body = call.bodyObject();
    const auto source = sourceOf(body);
    const auto requestId = bodyRequestId(body);
    if (requestId.empty() || requestId.size() > kMostJobId) refuse("Send the import's requestId.");
    const auto token = textOf(body.value("previewToken", Json()), "Check the batch before importing it.");
    const auto guids = chosenGuids(body);
    const auto& user = call.signedIn();
    // The read is settled before the write, which then finds its rows kept.
    (void)completedJob(context, user.workspaceId, source.catalogueJobId, "catalogue", clock);
    const ReplayKey key{user, "POST /catalogue/imports/commit", requestId};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] { return committed(db, user, source, token, guids, context.today()); });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// Width and height of a PNG, or of a baseline or progressive JPEG; none for anything else.
std::optional<std::pair<std::int64_t, std::int64_t>> pictureSize(const std::string& bytes)
{
    const auto byte = [&](std::size_t at) { return std::int64_t(static_cast<unsigned char>(bytes[at])); };
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return std::make_pair((byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19),
                              (byte(20) << 24) | (byte(21) << 16) | (byte(22) << 8) | byte(23));
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        if (byte(at) != 0xFF) return std::nullopt;
        const auto marker = byte(at + 1);
        const auto length = std::size_t((byte(at + 2) << 8) | byte(at + 3));
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            return std::make_pair((byte(at + 7) << 8) | byte(at + 8), (byte(at + 5) << 8) | byte(at + 6));
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

const char* photoMime(const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0 ? "image/png" : "image/jpeg"; }

Json appliedPhotos(SqliteDb& db, const UserRow& user, const Json& job)
{
    const auto companyGuid = job.value("result", Json::object()).value("companyGuid", std::string());
    const auto articles = workspaceArticles(db, user.workspaceId);
    std::vector<std::string> guids;
    for (const auto& entry : job.value("photos", Json::array())) guids.push_back(textAt(entry, "guid"));
    const ArticleIndex index(*articles, {}, {}, guids);
    const auto items = tallyStockItems(db, user.workspaceId, companyGuid, guids);
    std::int64_t added = 0, updated = 0, unchanged = 0, skipped = 0;
    Json answered = Json::array();
    for (const auto& entry : job.value("photos", Json::array())) {
        const auto guid = textAt(entry, "guid");
        std::string status = textAt(entry, "status");
        const auto* article = ArticleIndex::find(index.byGuid, guid);
        const auto item = std::find_if(items.begin(), items.end(), [&](const Json& i) { return textAt(i, "guid") == guid; });
        if (status == "ready" && (!article || storedText(*article, kTallyCompanyKey) != companyGuid)) status = "not_linked";
        if (status == "ready" && item == items.end()) status = "item_missing";
        std::string name = article ? storedText(*article, "name") : textAt(entry, "name");
        if (status == "ready") {
            auto photos = articlePhotoEntries(*article);
            const auto primary = std::find_if(photos.begin(), photos.end(),
                                              [](const Json& p) { return p.is_object() && p.value("primary", false) == true; });
            const auto files = entry.value("files", Json::array());
            const auto bytes = tallyPhotoBytes(*item, files.empty() ? 0 : files[0].get<std::size_t>());
            const auto size = pictureSize(bytes);
            if (primary != photos.end() && primary->value("source", std::string()) != "tally") status = "manual_preserved";
            else if (bytes.size() > kMostPhotoBytes || !size || size->first <= 0 || size->second <= 0 ||
                     size->first * size->second > kMostPhotoPixels)
                status = "invalid_image";
            else {
                const auto version = toHex(sha256(bytes)).substr(0, 12);
                if (primary != photos.end() && primary->value("version", std::string()) == version) status = "unchanged";
                else {
                    status = primary == photos.end() ? "added" : "updated";
                    if (primary != photos.end()) (*primary)["version"] = version;
                    else photos.insert(photos.begin(), Json{{"id", "primary"}, {"label", "Primary"}, {"primary", true},
                                                            {"version", version}, {"source", "tally"}});
                    for (std::size_t i = 0; i < photos.size(); ++i) photos[i]["position"] = i;
                    auto changed = *article;
                    changed["photoCount"] = photos.size();
                    changed["photos"] = photos;
                    changed["photoVersion"] = version;
                    putPhoto(db, user.workspaceId, storedText(changed, "id"), "primary",
                             PhotoBytes{version, photoMime(bytes), bytes});
                    saveArticle(db, user.workspaceId, std::move(changed));
                }
            }
        }
        if (status == "added") ++added;
        else if (status == "updated") ++updated;
        else if (status == "unchanged") ++unchanged;
        else ++skipped;
        Json line{{"guid", guid}, {"name", name}, {"status", status}};
        if (article) line["articleId"] = storedText(*article, "id");
        answered.push_back(std::move(line));
    }
    if (added + updated > 0)
        recordAudit(db, user.workspaceId, &user, "tally.photos_applied",
                    std::to_string(added) + " added · " + std::to_string(updated) + " updated");
    return Json{{"added", added}, {"updated", updated}, {"unchanged", unchanged}, {"skipped", skipped}, {"items", answered}};
}

} // namespace

Json syncTallyPhotos(SqliteDb& db, const UserRow& actingFor, const std::string& companyGuid)
{
    const auto articles = workspaceArticles(db, actingFor.workspaceId);
    std::vector<std::string> guids;
    for (const auto& document : *articles)
        if (isArticleRecord(document->body) && storedText(document->body, kTallyCompanyKey) == companyGuid)
            if (const auto guid = storedText(document->body, kTallyGuidKey); !guid.empty()) guids.push_back(guid);
    const Json job{{"result", Json{{"companyGuid", companyGuid}}},
                   {"photos", tallyPhotoEntries(db, actingFor.workspaceId, companyGuid, guids, true)}};
    auto answer = appliedPhotos(db, actingFor, job);
    answer.erase("items");
    return answer;
}

namespace {

void postPhotosApply(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallyImport(call);
    const auto body = call.bodyObject();
    const auto id = tallyJobIdOf(body.value("jobId", Json()));
    const auto& user = call.signedIn();
    (void)completedJob(context, user.workspaceId, id, "photos", clock);
    const auto answer = context.store.with([&](SqliteDb& db) {
        const auto stored = findDocument(db, user.workspaceId, kTallyJobKind, id);
        if (!stored) throw HttpError(404, kJobUnknown);
        return appliedPhotos(db, user, stored->body);
    });
    sendJson(call.response, answer);
}

} // namespace

void addTallyImportRoutes(Router& router, ServiceContext& context)
{
    const auto clock = serviceClock(context);
    router.add("GET", "/catalogue/imports/companies/:jobId",
               catalogueRoute([&context, clock](Call& call) { getCompanies(call, context, *clock); }));
    router.add("POST", "/catalogue/imports/preview",
               catalogueRoute([&context, clock](Call& call) { postPreview(call, context, *clock); }));
    router.add("POST", "/catalogue/imports/commit",
               catalogueRoute([&context, clock](Call& call) { postCommit(call, context, *clock); }));
    router.add("POST", "/catalogue/tally-photos/apply",
               catalogueRoute([&context, clock](Call& call) { postPhotosApply(call, context, *clock); }));
}
