/*
 * Turns a share request into a checked selection, builds the items that go out from it, and ties
 * both to a review token. parseShareSelection comes first, because the later steps rely on its
 * lists being bounded and free of repeats. buildShareItems then reads the articles and makes
 * captions and photo lists, which reviewParts digests together with the selection and the
 * customer. checkReviewToken compares a token with parts computed afresh. A token matches only if
 * the same choice and unchanged records give the same bytes again, so order and text forms here
 * matter beyond display.
 */
#include "sharing/share_selection.h"

#include "access/sha256.h"
#include "catalogue/catalogue_store.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/http_call.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace {

struct ShareField
{
    const char* key;
    // Kept in each item as the detail's only name, so visibleDetails finds the rate and the stock
    // by it. If the text changes, items saved under the old one are no longer recognised.
    const char* label;
};

// The details a share may show, in the one order they are listed and captioned.
constexpr std::array<ShareField, 11> kShareFields{{{"name", "Article name"},
                                                   {"sku", "Article code"},
                                                   {"category", "Stock group"},
                                                   {"sizes", "Size"},
                                                   {"colors", "Colour"},
                                                   {"packingQuantity", "Pieces per box"},
                                                   {"setOf", "Set of"},
                                                   {"description", "Description"},
                                                   {"price", "Rate"},
                                                   {"stock", "Stock availability"},
                                                   {"minQty", "Minimum order"}}};

// In bytes, counted after trimming.
constexpr std::size_t kMaxIdLength = 100;
constexpr std::size_t kMaxRecipients = 1000;
constexpr std::size_t kMaxTickedPhotos = 50;
// A digit is the index into this word, so it needs ten letters, all different, for a code to read
// back one way. Changing it changes what codes already sent mean.
constexpr auto kCodeKey = "DROVEXPLUM";

// Returns the id trimmed. The line after each check relies on refuse not returning.
std::string idText(const Json& value, const std::string& message)
{
    if (!value.is_string()) refuse(message);
    auto id = trimmed(value.get<std::string>());
    if (id.empty() || id.size() > kMaxIdLength) refuse(message);
    return id;
}

// A missing key and an explicit null both give `fallback`; a value such as 1 or "true" is refused
// rather than converted.
bool flag(const Json& body, const char* key, bool fallback)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) refuse(std::string("The ") + key + " choice must be true or false.");
    return it->get<bool>();
}

// The count is checked before any entry is read, and repeats count towards it. One bad entry
// refuses the whole list. Duplicates stay in, for the caller to merge or refuse.
std::vector<std::string> idList(const Json& value, std::size_t most, const std::string& tooMany,
                                const std::string& malformed)
{
    if (!value.is_array()) refuse(malformed);
    if (value.size() > most) refuse(tooMany);
    std::vector<std::string> ids;
    for (const auto& entry : value) ids.push_back(idText(entry, malformed));
    return ids;
}

// Strings come out trimmed, arrays joined without their blank entries, other values as JSON writes
// them: ["S", " ", 42] becomes "S, 42". A missing or null value gives an empty string, which
// buildShareItems takes as nothing to show.
std::string text(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    if (it->is_string()) return trimmed(it->get<std::string>());
    if (it->is_array()) {
        std::string joined;
        for (const auto& entry : *it) {
            const auto part = entry.is_string() ? trimmed(entry.get<std::string>()) : entry.dump();
            if (part.empty()) continue;
            joined += (joined.empty() ? "" : ", ") + part;
        }
        return joined;
    }
    return it->dump();
}

// "1234567" → "12,34,567": the last three digits, then pairs.
std::string indianGrouping(std::string digits)
{
    if (digits.size() <= 3) return digits;
    std::string head = digits.substr(0, digits.size() - 3);
    std::string out;
    for (std::size_t i = 0; i < head.size(); ++i) {
        // A comma goes before a head digit when the digits from it to the end of the head are even
        // in number: the head 1234 becomes 12,34 and the head 123 becomes 1,23.
        if (i > 0 && (head.size() - i) % 2 == 0) out.push_back(',');
        out.push_back(head[i]);
    }
    return out + "," + digits.substr(digits.size() - 3);
}

// A unit other than dozen or pack counts as pieces. Dozen has no plural, so 3 reads "3 dozen".
std::string unitWord(const std::string& unit, std::int64_t count)
{
    if (unit == "dozen") return "dozen";
    if (unit == "pack") return count == 1 ? "pack" : "packs";
    return count == 1 ? "piece" : "pieces";
}

// Accepts a number only when it is whole: 12 and 12.0 give 12, while 12.5, text and a missing key
// give nothing.
std::optional<std::int64_t> wholeValue(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    const double value = it->get<double>();
    if (value != double(std::int64_t(value))) return std::nullopt;
    return std::int64_t(value);
}

std::string stockText(const Json& article)
{
    const auto stock = article.value("stock", Json::object());
    const auto status = stock.is_object() ? stock.value("status", std::string()) : std::string();
    if (status == "available") return "In stock";
    if (status == "shortage") return "Limited stock";
    if (status == "out_of_stock") return "Out of stock";
    // A missing or unknown status ends here too, so this text is never empty and a chosen stock
    // detail always gets its line.
    return "Ask for availability";
}

// The value of one detail of an article; empty when the article has none to show.
std::string detailValue(const std::string& key, const Json& article, const ShareSelection& selection)
{
    const auto unit = article.value("unit", std::string("piece"));
    if (key == "price") {
        const auto paise = wholeValue(article, "pricePaise");
        // Zero is a real rate and shows as ₹0.00; a missing, fractional or negative one is left
        // out. This also keeps a minus sign away from shareRateText, whose coded form takes digits
        // alone.
        if (!paise || *paise < 0) return {};
        const auto rate = shareRateText(*paise, selection.priceFormat);
        // 12000 paise for a dozen reads "₹120.00 per dozen" when plain; the coded form carries no
        // unit.
        return selection.priceFormat == "plain" ? rate + " per " + unitWord(unit, 1) : rate;
    }
    if (key == "stock") return stockText(article);
    if (key == "setOf") {
        const auto set = wholeValue(article, "setOf");
        return set && *set > 0 ? std::to_string(*set) : std::string();
    }
    if (key == "minQty") {
        const auto least = wholeValue(article, "minQty");
        // A minimum of 0 or less is left out; for packs, 1 and 2 give "1 pack" and "2 packs".
        return least && *least > 0 ? std::to_string(*least) + " " + unitWord(unit, *least) : std::string();
    }
    return text(article, key.c_str());
}

std::string labelOf(const std::string& key)
{
    for (const auto& field : kShareFields)
        if (key == field.key) return field.label;
    return key;
}

std::string articleName(const Json& article)
{
    auto name = text(article, "name");
    return name.empty() ? text(article, "sku") : name;
}

// The photos of an article that go out: the ticked ones in the article's order, else its
// primary photo.
Json approvedPhotos(const Json& article, const Json* ticked)
{
    const auto entries = articlePhotoEntries(article);
    Json out = Json::array();
    const auto entryOut = [](const Json& entry) {
        const auto version = entry.value("version", Json());
        return Json{{"photoId", entry.value("id", std::string("primary"))},
                    {"version", version.is_string() ? version : Json(version.is_number() ? version.dump() : "")},
                    {"label", entry.value("label", std::string())}};
    };
    if (ticked) {
        std::set<std::string> wanted;
        for (const auto& id : *ticked) wanted.insert(id.get<std::string>());
        for (const auto& entry : entries)
            if (entry.is_object() && wanted.erase(entry.value("id", std::string()))) out.push_back(entryOut(entry));
        if (!wanted.empty())
            refuse("A ticked photo of " + articleName(article) + " is no longer there. Review the photos again.", 409);
        return out;
    }
    // Without ticks the first entry marked primary wins, then the first entry at all; an article
    // with none gives an empty array.
    for (const auto& entry : entries)
        if (entry.is_object() && entry.value("primary", false)) return Json::array({entryOut(entry)});
    for (const auto& entry : entries)
        if (entry.is_object()) return Json::array({entryOut(entry)});
    return out;
}

// "Item n", then a line a detail, its label first where it shows one.
std::string captionOf(std::int64_t number, const Json& details)
{
    std::string caption = "Item " + std::to_string(number);
    for (const auto& detail : details) {
        if (!detail.is_object()) continue;
        const auto label = detail.value("showLabel", true) ? detail.value("label", std::string()) + ": " : std::string();
        caption += "\n" + label + detail.value("value", std::string());
    }
    return caption;
}

// The details a holder of `rights` may read: the rate and the stock availability only with theirs.
Json visibleDetails(const Json& details, const SharingRights& rights)
{
    Json out = Json::array();
    for (const auto& detail : details) {
        const auto label = detail.is_object() ? detail.value("label", std::string()) : std::string();
        if ((label == labelOf("price") && !rights.rates) || (label == labelOf("stock") && !rights.stock)) continue;
        out.push_back(detail);
    }
    return out;
}

std::string digestHex(const std::string& key, const std::string& data)
{
    // Keeps 32 of the 64 hex digits, which is 128 bits. checkReviewToken cuts tokens by this
    // length, so the two must change together.
    return toHex(hmacSha256(key, data)).substr(0, 32);
}

} // namespace

Json ShareSelection::toJson() const
{
    // This JSON is digested into the review token, so adding, dropping or renaming a key here
    // stops tokens issued earlier from matching.
    Json out{{"customerId", customerId},  {"recipientPhone", recipientPhone}, {"recipientIds", recipientIds},
             {"productIds", productIds},  {"selectedPhotos", selectedPhotos}, {"fields", fields},
             {"photos", photos},          {"priceFormat", priceFormat},       {"showRateLabel", showRateLabel}};
    if (selectedPhotos.empty()) out.erase("selectedPhotos");
    return out;
}

ShareSelection parseShareSelection(const Json& body, const SharingRights& rights)
{
    ShareSelection selection;
    selection.customerId = idText(body.value("customerId", Json()), "Choose the customer to share with.");
    if (const auto phone = body.value("recipientPhone", Json()); !phone.is_null()) {
        // Comparing as JSON refuses other types as well, so the get below is sure to find text.
        if (phone != "primary" && phone != "secondary")
            refuse("The recipient number is \"primary\" or \"secondary\".");
        selection.recipientPhone = phone.get<std::string>();
    }

    if (const auto ids = body.value("recipientIds", Json()); !ids.is_null()) {
        const auto listed = idList(ids, kMaxRecipients, atMost("Share with", kMaxRecipients, " customers at a time."),
                                   "The recipients must be a list of customer ids.");
        // Repeats are merged, keeping the first place, before the right to several customers is
        // checked: one id sent twice counts as one recipient.
        for (const auto& id : listed)
            if (std::find(selection.recipientIds.begin(), selection.recipientIds.end(), id) ==
                selection.recipientIds.end())
                selection.recipientIds.push_back(id);
    }
    // No list, or an empty one, means the chosen customer alone. This has to come before the
    // membership check, which would otherwise refuse such a request.
    if (selection.recipientIds.empty()) selection.recipientIds.push_back(selection.customerId);
    if (std::find(selection.recipientIds.begin(), selection.recipientIds.end(), selection.customerId) ==
        selection.recipientIds.end())
        refuse("The customer is not among the recipients of this share.");
    if (selection.recipientIds.size() > 1 && !rights.multiple)
        refuse("Your staff access allows one customer at a time.", 403);

    selection.productIds = idList(body.value("productIds", Json()), kMaxShareArticles,
                                  atMost("Share", kMaxShareArticles, " articles at a time."), "Choose the articles to share.");
    if (selection.productIds.empty()) refuse("Choose the articles to share.");
    // Repeated articles are refused, not merged as recipients are. `distinct` also serves below to
    // spot photos ticked for an article outside the share.
    std::set<std::string> distinct(selection.productIds.begin(), selection.productIds.end());
    if (distinct.size() != selection.productIds.size()) refuse("An article is listed twice in this share.");

    if (const auto ticked = body.value("selectedPhotos", Json()); !ticked.is_null()) {
        if (!ticked.is_object()) refuse("The chosen photos must map articles to photo ids.");
        // Kept in the selection's article order, so the same ticks always read the same.
        for (const auto& id : selection.productIds) {
            const auto it = ticked.find(id);
            if (it == ticked.end()) continue;
            auto photos = idList(*it, kMaxTickedPhotos, atMost("Choose", kMaxTickedPhotos, " photos of one article."),
                                 "The chosen photos of an article must be a list of photo ids.");
            std::vector<std::string> unique;
            for (auto& photo : photos)
                if (std::find(unique.begin(), unique.end(), photo) == unique.end()) unique.push_back(std::move(photo));
            // An empty list is dropped, so approvedPhotos falls back to the article's primary
            // photo instead of sending none.
            if (!unique.empty()) selection.selectedPhotos[id] = unique;
        }
        // The loop above looks up only the share's own articles, so ticks for others would go
        // unnoticed without this pass.
        for (const auto& [id, photos] : ticked.items())
            if (!distinct.count(id)) refuse("Photos were chosen for an article that is not in this share.");
    }

    if (const auto fields = body.value("fields", Json()); !fields.is_null()) {
        // Repeated names are tolerated, up to 44 entries for the 11 details; the set takes each in
        // once.
        if (!fields.is_array() || fields.size() > 4 * kShareFields.size())
            refuse("The details must be a list of detail names.");
        std::set<std::string> asked;
        for (const auto& field : fields) {
            if (!field.is_string()) refuse("The details must be a list of detail names.");
            const auto key = field.get<std::string>();
            if (std::none_of(kShareFields.begin(), kShareFields.end(), [&](const ShareField& f) { return key == f.key; }))
                refuse("Unknown detail \"" + key.substr(0, 40) + "\".");
            asked.insert(key);
        }
        // Walking the table rather than the request gives one order: asking for stock, name, stock
        // yields name, stock.
        for (const auto& field : kShareFields)
            if (asked.count(field.key)) selection.fields.push_back(field.key);
    }
    const auto asks = [&](const char* key) {
        return std::find(selection.fields.begin(), selection.fields.end(), key) != selection.fields.end();
    };
    // Asking for a rate or stock without the right refuses the whole request, so the caller learns
    // of it instead of getting cards with a detail missing.
    if (asks("price") && !rights.rates) refuse("Your workspace owner has not allowed you to share rates.", 403);
    if (asks("stock") && !rights.stock)
        refuse("Your workspace owner has not allowed you to share stock availability.", 403);

    selection.photos = flag(body, "photos", true);
    if (const auto format = body.value("priceFormat", Json()); !format.is_null()) {
        if (format != "plain" && format != "drovex_code") refuse("The rate format is \"plain\" or \"drovex_code\".");
        selection.priceFormat = format.get<std::string>();
    }
    // Read after the format because the default depends on it: the label shows for plain rates and
    // is hidden for coded ones, unless the request says otherwise.
    selection.showRateLabel = flag(body, "showRateLabel", selection.priceFormat != "drovex_code");
    if (!selection.photos && selection.fields.empty()) refuse("Choose photos or at least one detail to share.");
    return selection;
}

Json shareCustomer(const Json& customer)
{
    auto alternates = customer.value("additionalPhones", Json::array());
    // A value of another type counts as no extra numbers.
    if (!alternates.is_array()) alternates = Json::array();
    return Json{{"id", customer.value("id", std::string())},
                {"company", text(customer, "company")},
                {"contact", text(customer, "contact")},
                {"phone", text(customer, "phone")},
                {"secondaryPhone", text(customer, "secondaryPhone")},
                {"additionalPhones", alternates}};
}

// A value other than "secondary" means the primary number. When the secondary one is chosen but
// missing, the result is empty and does not fall back to the primary.
std::string recipientNumber(const Json& customer, const std::string& recipientPhone)
{
    return text(customer, recipientPhone == "secondary" ? "secondaryPhone" : "phone");
}

std::string shareRateText(std::int64_t pricePaise, const std::string& priceFormat)
{
    if (priceFormat == "drovex_code") {
        // Adding 50 before the whole division does the rounding: 45649 gives 456, written "EXP",
        // and 45650 gives 457, written "EXL". The price must be zero or more, since each character
        // is used as a digit.
        const auto rupees = std::to_string((pricePaise + 50) / 100);
        std::string code;
        for (const char digit : rupees) code.push_back(kCodeKey[digit - '0']);
        return code;
    }
    const auto paise = pricePaise % 100;
    // Paise below 10 get a leading zero: 12345605 gives "₹1,23,456.05".
    return "₹" + indianGrouping(std::to_string(pricePaise / 100)) + "." + (paise < 10 ? "0" : "") +
           std::to_string(paise);
}

ShareItems buildShareItems(const ShareSelection& selection, const Collection& articles, const SharingRights& rights)
{
    ShareItems out;
    // Photos need both the choice and the right. Lacking the right only adds a warning and leaves
    // text cards, whereas rates and stock are refused during parsing.
    const bool photos = selection.photos && rights.photos;
    if (selection.photos && !rights.photos)
        out.warnings.push_back("Photos are hidden by your workspace owner, so these cards carry text only.");
    int number = 0;
    for (const auto& id : selection.productIds) {
        const auto document = articles.find(id);
        if (!document) refuse("An article of this selection is no longer in the catalogue.", 404);
        const auto& article = document->body;
        ++number;
        Json details = Json::array();
        for (const auto& key : selection.fields) {
            // Checked again here: the fields were refused without the right, this keeps it so.
            if ((key == "price" && !rights.rates) || (key == "stock" && !rights.stock)) continue;
            const auto value = detailValue(key, article, selection);
            // A detail without a value gets no line and no label, so the cards of one share can
            // differ in length.
            if (value.empty()) continue;
            // The name stands without a label, the rate follows the selection's choice, and the
            // other details are labelled.
            const bool showLabel = key == "name" ? false : (key == "price" ? selection.showRateLabel : true);
            details.push_back(Json{{"label", labelOf(key)}, {"value", value}, {"showLabel", showLabel}});
        }
        auto caption = captionOf(number, details);
        const auto ticked = selection.selectedPhotos.find(id);
        // Ticks are looked at only when photos go out, so a ticked photo that is gone does not
        // refuse a text-only share.
        auto chosen = photos ? approvedPhotos(article, ticked != selection.selectedPhotos.end() ? &*ticked : nullptr)
                             : Json::array();
        if (photos && chosen.empty()) out.warnings.push_back(articleName(article) + " has no photo; it goes as text only.");
        // Only a warning: the item stays in the share, with "Item n" as its whole caption.
        if (chosen.empty() && details.empty())
            out.warnings.push_back(articleName(article) + " has neither a photo nor any of the chosen details.");
        const auto photoVersion = chosen.empty() ? Json("") : chosen[0]["version"];
        out.items.push_back(Json{{"id", id},
                                 {"number", number},
                                 {"name", articleName(article)},
                                 {"caption", caption},
                                 {"details", std::move(details)},
                                 {"photos", std::move(chosen)},
                                 {"photoVersion", photoVersion}});
    }
    return out;
}

Json itemAsSeenBy(Json item, const SharingRights& rights)
{
    // With both rights there is nothing to hide, and the item goes back untouched, its existing
    // caption included.
    if (rights.rates && rights.stock) return item;
    const auto details = item.value("details", Json());
    // An item that does not say what its caption is made of shows nothing but its number.
    auto visible = details.is_array() ? visibleDetails(details, rights) : Json::array();
    item["caption"] = captionOf(item.value("number", std::int64_t(0)), visible);
    if (details.is_array()) item["details"] = std::move(visible);
    return item;
}

ReviewParts reviewParts(const std::string& key, const std::string& userId, const ShareSelection& selection,
                        const Json& items, const Json& customer)
{
    // Items are read without checks, so each must hold id, number, caption, details and photos, as
    // buildShareItems makes them.
    Json photos = Json::array(), content = Json::array({customer});
    for (const auto& item : items) {
        photos.push_back(Json::array({item["id"], item["photos"]}));
        content.push_back(Json::array({item["id"], item["number"], item["caption"], item["details"]}));
    }
    // The user id goes into all three digests, so one reviewer's token does not match for another.
    // The leading word sets the three apart, so equal data under two of them is still digested as
    // different text.
    const auto scope = userId + "\n";
    return ReviewParts{digestHex(key, "selection\n" + scope + selection.toJson().dump()),
                       digestHex(key, "photos\n" + scope + photos.dump()),
                       digestHex(key, "content\n" + scope + content.dump())};
}

std::string reviewToken(const ReviewParts& parts)
{
    // With parts from reviewParts this is 102 characters: 4 for the prefix, three times 32 digits
    // and two dots.
    return "rv1." + parts.selection + "." + parts.photos + "." + parts.content;
}

void checkReviewToken(const std::string& token, const ReviewParts& parts)
{
    const auto expected = reviewToken(parts);
    if (token.size() != expected.size() || !token.starts_with("rv1."))
        refuse("This approval does not match a review. Review the photos and details again.", 409);
    // Parts start at 4, 37 and 70: 32 digits and a dot apart. The length check above has to come
    // first, since substr throws when it starts past the end.
    const auto part = [&](int n) { return std::string_view(token).substr(4 + std::size_t(n) * 33, 32); };
    // Checked first because a changed selection often changes the photos and captions as well; the
    // first mismatch then names the cause and not a consequence.
    if (part(0) != parts.selection)
        refuse("This approval does not match the reviewed selection. Review the photos and details again.", 409);
    if (part(1) != parts.photos) refuse("An article photo changed after the review. Review the photos again.", 409);
    if (part(2) != parts.content)
        refuse("An article's details or the customer's numbers changed after the review. Review again.", 409);
}
