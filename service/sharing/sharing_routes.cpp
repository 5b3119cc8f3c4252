/*
 * Serves the HTTP routes that share catalogue articles with a customer: list customers, preview a
 * share, approve it, mark it prepared and confirm what was sent. Preview stores no share; it hands
 * out a review token that approval must bring back, and approval rebuilds the same review from
 * current data before it stores anything. A stored share then moves from approved to prepared to
 * confirmed, and those two later steps load it through shareOf, which checks visibility and
 * ownership. Share writes go through storeShare and are followed by an audit record. Each handler
 * checks the caller's rights before it reads filters or body.
 */
#include "access/secure_random.h"
#include "catalogue/catalogue_store.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "customers/customer_rights.h"
#include "customers/customer_visibility.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/share_records.h"
#include "sharing/share_selection.h"
#include "sharing/sharing_rights.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <set>

namespace {

// Also the answer for a customer the caller may not see, so a hidden customer cannot be told from
// a deleted one.
constexpr auto kUnknownCustomer = "This customer no longer exists.";
constexpr auto kUnknownShare = "This share no longer exists.";
constexpr auto kNotYours = "This share was approved by another teammate.";
constexpr int kMaxPageSize = 50;
// Counted in characters after trimming, not in bytes.
constexpr std::size_t kMaxSearch = 100;

// A missing key and a value that is not a string both read as empty, so callers need no type
// checks on stored records.
std::string text(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return {};
    return trimmed(it->get<std::string>());
}

// Entries that are not strings or are blank after trimming are skipped; order and duplicates are
// kept.
std::vector<std::string> texts(const Json& record, const char* key)
{
    std::vector<std::string> out;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_array()) return out;
    for (const auto& entry : *it)
        if (entry.is_string() && !trimmed(entry.get<std::string>()).empty()) out.push_back(trimmed(entry.get<std::string>()));
    return out;
}

std::string digitsOf(const std::string& value)
{
    std::string digits;
    for (const char c : value)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

// Trims first, then measures, so surrounding spaces do not count against the limit. A value that
// is too long is refused rather than cut, because a shortened filter would quietly match other
// customers.
std::string boundedQuery(const Call& call, const char* name, std::size_t most)
{
    auto value = trimmed(call.query(name));
    if (characters(value) > most) refuse(keepTo(std::string("the ") + name + " filter", most));
    return value;
}

// The sharing list's filters, each checked before anything reads it.
struct CustomerFilter
{
    // An empty string means "no filter", and for the business type "all" does. City, brand and
    // needle are held in lower case, so whatever they are compared with must be lowered too;
    // segment keeps its case because category ids are compared exactly. The page counts from zero.
    std::string city, businessType = "all", segment, brand, needle;
    int page = 0, pageSize = kMaxPageSize;
};

CustomerFilter customerFilter(const Call& call)
{
    CustomerFilter filter;
    filter.city = lowered(boundedQuery(call, "city", kMaxShortText));
    // An absent type leaves the default "all" in place. The comparison below is case-sensitive, so
    // "Retailer" is refused.
    if (auto type = boundedQuery(call, "businessType", 20); !type.empty()) filter.businessType = type;
    if (filter.businessType != "all" && filter.businessType != "retailer" && filter.businessType != "wholesaler" &&
        filter.businessType != "both")
        refuse("The business type is all, retailer, wholesaler or both.");
    filter.segment = boundedQuery(call, "segment", kMaxShortText);
    filter.brand = lowered(boundedQuery(call, "brand", kMaxShortText));
    filter.needle = lowered(boundedQuery(call, "q", kMaxSearch));
    filter.page = pageParameter(call);
    if (const auto size = call.query("pageSize"); !size.empty()) {
        // The length test comes before std::stoi, which would throw on a number too large for an
        // int. "0" and "12a" are refused, while "200" passes and is lowered to 50 below.
        if (size.size() > 4 || size.find_first_not_of("0123456789") != std::string::npos || std::stoi(size) < 1)
            refuse(lowToHigh("The page size must be a whole number from", 1, kMaxPageSize, "."));
        filter.pageSize = std::min(std::stoi(size), kMaxPageSize);
    }
    return filter;
}

// The filters add up: a customer must pass each one that is set. The search text comes last and
// may match either as words or as a phone number.
bool matchesCustomer(const Json& c, const CustomerFilter& filter)
{
    if (!filter.city.empty() && lowered(text(c, "city")) != filter.city) return false;
    const auto type = text(c, "businessType");
    if (filter.businessType == "both" && type != "both") return false;
    // A customer who is "both" is found under "retailer" and under "wholesaler", but the filter
    // "both" finds only customers marked so. A customer without a type passes only "all".
    if ((filter.businessType == "retailer" || filter.businessType == "wholesaler") && type != filter.businessType &&
        type != "both")
        return false;
    if (!filter.segment.empty()) {
        const auto ids = texts(c, "categoryIds");
        if (std::find(ids.begin(), ids.end(), filter.segment) == ids.end()) return false;
    }
    if (!filter.brand.empty()) {
        const auto brands = texts(c, "preferredBrands");
        // The filter was lowered when it was parsed, so only the stored brand is lowered here.
        if (std::none_of(brands.begin(), brands.end(), [&](const std::string& b) { return lowered(b) == filter.brand; }))
            return false;
    }
    if (filter.needle.empty()) return true;
    // The three fields are searched as one line, so a needle may span two of them: "mills office"
    // finds the company "North Mills" with the contact "Office".
    const auto words = lowered(text(c, "company") + " " + text(c, "contact") + " " + text(c, "phone"));
    if (words.find(filter.needle) != std::string::npos) return true;
    // "98240 11223" finds 9824011223 and the other way round.
    const auto digits = digitsOf(filter.needle);
    // The number search needs at least three digits and nothing but digits, spaces and phone
    // punctuation. Without the minimum, a needle such as "-" would give an empty digit string,
    // which is found in every phone number.
    return digits.size() >= 3 && filter.needle.find_first_not_of("0123456789 +-()") == std::string::npos &&
           digitsOf(text(c, "phone")).find(digits) != std::string::npos;
}

// Adds to the share's view of a customer the fields the list filters on. A customer without a
// business type is shown as "unspecified".
Json sharingCustomer(const Json& c)
{
    auto out = shareCustomer(c);
    out["city"] = text(c, "city");
    out["businessType"] = text(c, "businessType").empty() ? "unspecified" : text(c, "businessType");
    out["categoryIds"] = texts(c, "categoryIds");
    out["preferredBrands"] = texts(c, "preferredBrands");
    return out;
}

// Falls back to the contact when there is no company, and lowers the name so that capitals do not
// affect the order.
std::string sortName(const Json& c)
{
    const auto company = text(c, "company");
    return lowered(company.empty() ? text(c, "contact") : company);
}

Json facetOf(const std::set<std::string>& values) { return Json(std::vector<std::string>(values.begin(), values.end())); }

// Builds one page and its filter choices in a single pass. The choices come from all customers the
// viewer may see, not just the matching ones, so picking one city does not empty the list of other
// cities.
Json customersPage(const Collection& customers, const CustomerViewer& viewer, const CustomerFilter& filter,
                   const Json& labels)
{
    // Points into the documents of `customers`, so the collection must stay alive until the page
    // has been copied out.
    std::vector<const Json*> found;
    std::set<std::string> cities, segments, brands, types;
    for (const auto& document : customers) {
        const auto& c = document->body;
        // Must come before anything is collected, or the facets and the total would reveal
        // customers hidden from this viewer.
        if (!canSee(viewer, c)) continue;
        if (const auto city = text(c, "city"); !city.empty()) cities.insert(city);
        for (const auto& id : texts(c, "categoryIds")) segments.insert(id);
        for (const auto& brand : texts(c, "preferredBrands")) brands.insert(brand);
        if (const auto type = text(c, "businessType"); !type.empty() && type != "unspecified") types.insert(type);
        if (matchesCustomer(c, filter)) found.push_back(&c);
    }
    // Equal names are ordered by id, so the order does not depend on how the collection is stored
    // and a customer keeps its place from one page request to the next.
    std::stable_sort(found.begin(), found.end(), [](const Json* a, const Json* b) {
        const auto na = sortName(*a), nb = sortName(*b);
        return na != nb ? na < nb : text(*a, "id") < text(*b, "id");
    });
    Json page = Json::array();
    // With page 1, size 50 and 120 matches, this takes indexes 50 to 99, and hasMore is true
    // because 100 is below 120. A page past the end is empty, not an error.
    const auto first = std::size_t(filter.page) * std::size_t(filter.pageSize);
    for (auto i = first; i < found.size() && i < first + std::size_t(filter.pageSize); ++i)
        page.push_back(sharingCustomer(*found[i]));
    Json categoryLabels = Json::object();
    // A category id without a label stands as its own label.
    for (const auto& id : segments) categoryLabels[id] = labels.value(id, id);
    return Json{{"customers", std::move(page)},
                {"total", found.size()},
                {"hasMore", first + std::size_t(filter.pageSize) < found.size()},
                {"facets", Json{{"cities", facetOf(cities)},
                                {"segments", facetOf(segments)},
                                {"brands", facetOf(brands)},
                                {"businessTypes", facetOf(types)}}},
                {"categoryLabels", std::move(categoryLabels)}};
}

// The "Deals in" vocabulary is the catalogue's audiences; "unclassified" is no trade.
Json profileCategories(const Collection& audiences)
{
    auto labels = audienceLabels(audiences);
    labels.erase("all");
    labels.erase("unclassified");
    return labels;
}

// What one preview or approval finds: the customer, the items and the digests of both.
struct Review
{
    Json customer;
    std::string number;
    ShareItems items;
    ReviewParts parts;
};

// Used by both preview and approval, so the two compute their digests in the same way and can be
// compared. Any input added here must reach both callers.
Review review(const std::string& key, const UserRow& user, const ShareSelection& selection, const Json& customer,
              const Collection& articles, const SharingRights& rights)
{
    Review made{shareCustomer(customer), recipientNumber(customer, selection.recipientPhone),
                buildShareItems(selection, articles, rights), {}};
    // Choosing the secondary number is explicit, so its absence is refused with a conflict. A
    // missing primary number is only a warning, put first in the list, and the review still goes
    // on.
    if (selection.recipientPhone == "secondary" && made.number.empty())
        refuse("This customer has no secondary number any more. Choose the primary number.", 409);
    if (made.number.empty()) made.items.warnings.insert(made.items.warnings.begin(), "This customer has no WhatsApp number.");
    // Computed last, from the finished items and customer, so the digests cover what the caller is
    // shown. The user's id and the selection go in too.
    made.parts = reviewParts(key, user.id, selection, made.items.items, made.customer);
    return made;
}

// Gives an empty name when the workspace is not found, instead of refusing the request.
std::string workspaceName(Store& store, const std::string& workspaceId)
{
    const auto workspace = store.read([&](SqliteDb& db) { return findWorkspace(db, workspaceId); });
    return workspace ? workspace->name : std::string();
}

std::string purposeOf(const Json& body)
{
    // A missing purpose reads as null, which equals none of the three words, so it is refused
    // together with values of the wrong type. That makes the conversion to a string below certain
    // to succeed.
    const auto purpose = body.value("purpose", Json());
    if (purpose != "api" && purpose != "manual" && purpose != "pdf")
        refuse("The purpose of an approval is \"api\", \"manual\" or \"pdf\".");
    return purpose.get<std::string>();
}

// Loads the share named in the path for the two later steps. Visibility is tested before
// ownership: a caller who may not see the customer gets 404, and only one who may see it learns
// through 403 that the share is a teammate's.
Json shareOf(SqliteDb& db, const Call& call, const SharingRights& rights)
{
    const auto& id = call.params.at(0);
    // An overlong id is answered as unknown without a lookup.
    if (id.size() > 100) refuse(kUnknownShare, 404);
    const auto& user = call.signedIn();
    const auto found = findDocument(db, user.workspaceId, kShareKind, id);
    // A share for a customer the caller may not see is answered as one that does not exist.
    if (!found || !seesShareCustomer(db, user, found->body)) refuse(kUnknownShare, 404);
    if (!mayHandleShare(user, rights, found->body)) refuse(kNotYours, 403);
    return found->body;
}

// Stamps the share and the document with the same time and returns the stored form, so callers
// must go on with the result and not with their earlier copy. The share must already have a string
// id.
Json storeShare(SqliteDb& db, const UserRow& user, Json share)
{
    const auto now = nowStamp();
    share["updatedAt"] = now;
    putDocument(db, user.workspaceId, kShareKind, share["id"].get<std::string>(), share, now);
    return share;
}

// ---- handlers ---------------------------------------------------------------------------------

// The customer profile's choices are read by whoever may see customers or share with them.
void profileOptions(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    const auto rights = sharingRights(user);
    // Either right is enough; the request is refused only when both are missing.
    if (!rights.customers && !rights.view) refuse(kNoCustomers, 403);
    const auto records = context.store.records().state(user.workspaceId, {kArticleKind, kAudienceKind, "customer"});
    std::set<std::string> groups, cities;
    // The sets remove duplicates and sort the names. Article groups are collected from all
    // articles, while cities below come only from customers this user may see.
    for (const auto& article : *(*records)[kArticleKind])
        if (const auto group = text(article->body, "category"); !group.empty()) groups.insert(group);
    const auto viewer = customerViewer(user);
    for (const auto& customer : *(*records)["customer"])
        if (canSee(viewer, customer->body))
            if (const auto city = text(customer->body, "city"); !city.empty()) cities.insert(city);
    Json groupList = Json::array();
    for (const auto& name : groups) groupList.push_back(Json{{"name", name}});
    sendJson(call.response, Json{{"categories", profileCategories(*(*records)[kAudienceKind])},
                                 {"groups", std::move(groupList)},
                                 {"cities", facetOf(cities)}});
}

void sharingCustomers(Call& call, ServiceContext& context)
{
    requireSharing(call);
    const auto filter = customerFilter(call);
    const auto& user = call.signedIn();
    const auto records = context.store.records().state(user.workspaceId, {kAudienceKind, "customer"});
    sendJson(call.response, customersPage(*(*records)["customer"], customerViewer(user), filter,
                                          audienceLabels(*(*records)[kAudienceKind])));
}

// Both the article and the customer records come from one read of the state. The token in the
// answer stands for exactly the items and customer sent with it, and the client returns it with
// the approval.
void previewShare(Call& call, ServiceContext& context)
{
    const auto rights = requireSharing(call);
    const auto& user = call.signedIn();
    const auto selection = parseShareSelection(call.bodyObject(), rights);
    const auto records = context.store.records().state(user.workspaceId, {kArticleKind, "customer"});
    const auto customer = visibleCustomer(*(*records)["customer"], selection.customerId, customerViewer(user));
    // The lines below use the customer without another test, so refuse must not return.
    if (!customer) refuse(kUnknownCustomer, 404);
    const auto made =
        review(reviewKey(context.store), user, selection, customer->body, *(*records)[kArticleKind], rights);
    sendJson(call.response, Json{{"reviewToken", reviewToken(made.parts)},
                                 {"workspace", workspaceName(context.store, user.workspaceId)},
                                 {"customer", made.customer},
                                 {"recipientPhone", selection.recipientPhone},
                                 {"recipientNumber", made.number},
                                 {"warnings", made.items.warnings},
                                 {"items", made.items.items}});
}

// Cheap checks of the body come first, then the store is opened once to rebuild the review,
// compare it, save the share and write the audit record.
void approveShare(Call& call, ServiceContext& context)
{
    const auto rights = requireSharing(call);
    const auto& user = call.signedIn();
    const auto body = call.bodyObject();
    // Only the JSON value true counts; a missing field, the number 1 and the string "true" are all
    // refused.
    if (body.value("approved", Json()) != true) refuse("Tick the approval before sending these items.");
    const auto purpose = purposeOf(body);
    // The right to share is not enough by itself; the chosen purpose has its own check.
    requireApproval(rights, purpose);
    const auto selectionBody = body.value("selection", Json());
    if (!selectionBody.is_object()) refuse("Send the reviewed selection with the approval.");
    const auto selection = parseShareSelection(selectionBody, rights);
    const auto token = body.value("reviewToken", Json());
    if (!token.is_string() || token.get<std::string>().size() > 200)
        refuse("Review the photos and details before approving.");
    // The key and the workspace name are fetched before the callback below, because both go to the
    // store themselves while the callback works on its own database handle.
    const auto key = reviewKey(context.store);
    const auto workspace = workspaceName(context.store, user.workspaceId);
    // Ties the answer to this user, this route and the request id in the body. The save and the
    // audit record both sit inside answerOnce, and the response uses the answer and status it
    // returns.
    const ReplayKey replayKey{user, "POST /catalogue/sharing/approve", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, replayKey, [&] {
            const auto customer = visibleCustomer(db, user.workspaceId, selection.customerId, customerViewer(user));
            if (!customer) refuse(kUnknownCustomer, 404);
            // Made again from what is stored now: only what was reviewed may be approved.
            const auto made =
                review(key, user, selection, customer->body, *workspaceArticles(db, user.workspaceId), rights);
            // Must stay ahead of storeShare: if the stored customer or articles no longer give the
            // reviewed digests, nothing may be saved.
            checkReviewToken(token.get<std::string>(), made.parts);
            const auto now = nowStamp();
            Json items = made.items.items;
            // Statuses are set on a copy after the digests were made, so they play no part in the
            // comparison.
            for (auto& item : items) item["status"] = "approved";
            // The share keeps its own copy of customer, number, items and selection, so later
            // steps work from what was approved and not from the current catalogue.
            Json share{{"id", "shr-" + secureRandomHex(8)},
                       {"status", "approved"},
                       {"workspace", workspace},
                       {"approvedAt", now},
                       {"approvedBy", user.name},
                       {"approvedById", user.id},
                       {"purpose", purpose},
                       {"recipientPhone", selection.recipientPhone},
                       {"recipientNumber", made.number},
                       {"customer", made.customer},
                       {"items", std::move(items)},
                       {"selection", selection.toJson()}};
            share = storeShare(db, user, std::move(share));
            recordAudit(db, user.workspaceId, &user, "catalogue.share_approved",
                        made.customer.value("company", std::string()) + " · " +
                            std::to_string(share["items"].size()) + " articles · " + purpose);
            return shareAnswer(std::move(share), rights);
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// May be repeated: only a share still "approved" is changed, and one already prepared or confirmed
// is returned as it is, with no new time and no second audit record.
void markPrepared(Call& call, ServiceContext& context)
{
    const auto rights = requireSharing(call);
    const auto purpose = purposeOf(call.bodyObject());
    const auto& user = call.signedIn();
    const auto share = context.store.with([&](SqliteDb& db) {
        auto share = shareOf(db, call, rights);
        if (share.value("purpose", std::string()) != purpose)
            refuse("This share was approved for another way of sharing. Review it again.", 409);
        // The purposes are equal by now, so this tests the stored share as well as the request.
        if (purpose == "api") refuse("A share for WhatsApp messages is sent, not prepared.", 409);
        if (share.value("status", std::string()) == "approved") {
            share["status"] = "prepared";
            share["preparedAt"] = nowStamp();
            // Only items still "approved" move on; an item with another status keeps it.
            for (auto& item : share["items"])
                if (item.value("status", std::string()) == "approved") item["status"] = "prepared";
            share = storeShare(db, user, std::move(share));
            recordAudit(db, user.workspaceId, &user, "catalogue.share_prepared",
                        share.value("customer", Json::object()).value("company", std::string()));
        }
        return share;
    });
    sendJson(call.response, Json{{"ok", true}, {"share", shareAnswer(share, rights)}});
}

// Records which articles the user says were sent. It can be called several times: with articles A,
// B and C, confirming A and B leaves the share "prepared", and confirming C later turns it
// "confirmed".
void confirmSent(Call& call, ServiceContext& context)
{
    const auto rights = requireSharing(call);
    const auto body = call.bodyObject();
    const auto ids = body.value("productIds", Json());
    if (!ids.is_array() || ids.empty()) refuse("Choose the articles that were sent.");
    if (ids.size() > kMaxShareArticles) refuse(atMost("A share holds", kMaxShareArticles, " articles."));
    // A set, so an article named twice counts once, also in the audit text.
    std::set<std::string> confirmed;
    for (const auto& id : ids) {
        if (!id.is_string() || id.get<std::string>().size() > 100) refuse("Choose the articles that were sent.");
        confirmed.insert(id.get<std::string>());
    }
    const auto& user = call.signedIn();
    const auto share = context.store.with([&](SqliteDb& db) {
        auto share = shareOf(db, call, rights);
        const auto status = share.value("status", std::string());
        if (status == "approved") refuse("Prepare this share before confirming it.", 409);
        // A confirmed share is accepted again, so a repeated request does not fail.
        if (status != "prepared" && status != "confirmed") refuse("This share cannot be confirmed.", 409);
        std::set<std::string> known;
        for (const auto& item : share["items"]) known.insert(item.value("id", std::string()));
        // All ids are checked before any item changes, so one wrong id refuses the whole
        // confirmation.
        for (const auto& id : confirmed)
            if (!known.count(id)) refuse("An article of this confirmation is not part of this share.");
        const auto now = nowStamp();
        bool all = true;
        for (auto& item : share["items"]) {
            // An item confirmed earlier keeps its first confirmation time.
            if (confirmed.count(item.value("id", std::string())) && item.value("status", std::string()) != "confirmed") {
                item["status"] = "confirmed";
                item["confirmedAt"] = now;
            }
            // Read after the change above, so items confirmed in this call count towards
            // completion.
            all = all && item.value("status", std::string()) == "confirmed";
        }
        share["status"] = all ? "confirmed" : "prepared";
        // Moves with each call, also when only some of the articles are confirmed.
        share["confirmedAt"] = now;
        share = storeShare(db, user, std::move(share));
        recordAudit(db, user.workspaceId, &user, "catalogue.whatsapp_confirmed_by_user",
                    share["customer"].value("company", std::string()) + " · " + std::to_string(confirmed.size()) +
                        " articles");
        return share;
    });
    sendJson(call.response, Json{{"ok", true}, {"share", shareAnswer(share, rights)}});
}

} // namespace

// The handlers hold the context by reference, so it must outlive the router. The profile options
// are registered without the catalogueRoute wrapper that the sharing routes here have.
void addSharingRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/customer-profile/options", [&context](Call& call) { profileOptions(call, context); });
    router.add("GET", "/catalogue/sharing/customers", catalogueRoute([&context](Call& call) { sharingCustomers(call, context); }));
    router.add("POST", "/catalogue/sharing/preview", catalogueRoute([&context](Call& call) { previewShare(call, context); }));
    router.add("POST", "/catalogue/sharing/approve", catalogueRoute([&context](Call& call) { approveShare(call, context); }));
    router.add("POST", "/catalogue/sharing/:id/prepared", catalogueRoute([&context](Call& call) { markPrepared(call, context); }));
    router.add("POST", "/catalogue/sharing/:id/confirmed", catalogueRoute([&context](Call& call) { confirmSent(call, context); }));

    addWhatsAppRoutes(router, context);
}
