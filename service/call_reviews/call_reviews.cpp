/*
 * Turns the facts of an uploaded call into a draft review, reports a review's state and contents,
 * and finds catalogue articles for search terms. receivedDraft words the draft from the tracks,
 * and unreadableReason words the failure. reviewState works out the state from the record and the
 * service clock at each reading, and reviewItem and reviewView both hold back the draft until that
 * state allows it. searchTerms checks terms as sent. The two matchedArticles split terms into
 * words and return the same group shape, one through the catalogue's query and one by scanning a
 * plain list.
 */
#include "call_reviews/call_reviews.h"

#include "call_reviews/call_review_rights.h"
#include "catalogue/catalogue_query.h"
#include "common/field_rules.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "sharing/whatsapp_deliveries.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr std::size_t kMaxTerms = 5;
constexpr std::size_t kMinTerm = 2;
constexpr std::size_t kMaxTerm = 55;
// The text repeats the three limits above in words, so a change to one needs a change here too.
constexpr auto kTermsRule = "Enter one to five search terms, each between 2 and 55 characters.";

std::string durationText(std::int64_t ms)
{
    // Rounds to the nearest second before choosing the form, so 59,600 ms becomes 60 and reads "1
    // min 0 s", never "60 s".
    const auto seconds = (ms + 500) / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

std::string trackText(const ReceivedTrack& track)
{
    // An empty format marks a track that could not be read, the same test unreadableReason makes.
    std::string text = track.facts.format.empty() ? std::string("unreadable file") : track.facts.format + " audio";
    // A negative duration means the length is not known and is left out; zero is still shown, as
    // "0 s".
    if (track.facts.durationMs >= 0) text += ", " + durationText(track.facts.durationMs);
    if (!track.facts.detail.empty()) text += ", " + track.facts.detail;
    return text;
}

std::string longDate(const std::string& date)
{
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = 0, m = 0, d = 0;
    // The month check keeps the index into kMonths within its twelve entries: month 3 reads entry
    // 2, "Mar". Text that does not parse comes back as it was.
    if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12) return date;
    return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y);
}

// What an article of the catalogue shows in a match group.
Json matchedItem(const Json& article, bool rates)
{
    Json item{{"id", article.value("id", Json(""))},
              {"name", article.value("name", Json(""))},
              {"sku", article.value("sku", Json(""))},
              {"unit", article.value("unit", Json(""))}};
    // Without the right, or with a price that is no whole number, the key is absent rather than
    // null.
    if (rates && article.contains("pricePaise") && article["pricePaise"].is_number_integer())
        item["pricePaise"] = article["pricePaise"];
    if (article.contains("photoVersion") && article["photoVersion"].is_string() &&
        !article["photoVersion"].get<std::string>().empty())
        item["photoVersion"] = article["photoVersion"];
    return item;
}

// Splits all terms into one list of lower-case words without repeats, so the bounds between terms
// are lost: "Blue Saree" and "saree" give "saree", "blue".
std::vector<std::string> wordsOf(const std::vector<std::string>& terms)
{
    std::vector<std::string> words;
    for (const auto& term : terms) {
        std::size_t at = 0;
        const auto low = lowered(term);
        while (at < low.size()) {
            const auto from = low.find_first_not_of(' ', at);
            if (from == std::string::npos) break;
            auto to = low.find(' ', from);
            if (to == std::string::npos) to = low.size();
            auto word = low.substr(from, to - from);
            if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
            at = to;
        }
    }
    // Longest first; the stable sort leaves words of equal length in the order they were typed.
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return words;
}

Json draftSummary(const Json& review)
{
    const auto draft = review.find("draft");
    // The object test comes first because value() throws on anything else, and a draft may be
    // null.
    return draft != review.end() && draft->is_object() ? draft->value("summary", Json("")) : Json("");
}

} // namespace

// The first unreadable track decides the text. Its side is named only when there are several
// tracks, as in "The staff track".
std::string unreadableReason(const std::vector<ReceivedTrack>& tracks)
{
    for (const auto& track : tracks)
        if (track.facts.format.empty())
            return (tracks.size() > 1 ? "The " + lowered(track.side) + " track" : std::string("The recording")) +
                   " is not a WAV, MP3, M4A or OGG audio file, so no draft could be prepared. Upload the call "
                   "again as one of those.";
    return {};
}

// Steps a day at a time and counts down on each day but Sunday: Friday plus two counts Saturday,
// passes over Sunday and ends on Monday. With zero or fewer days the date stays where it is.
std::string workingDaysAfter(const std::string& date, int days)
{
    using namespace std::chrono;
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return date;
    // Counting in sys_days carries the steps over month and year ends without further code.
    sys_days day{year{y} / month{m} / std::chrono::day{d}};
    while (days > 0) {
        day += std::chrono::days{1};
        if (weekday{day} != Sunday) --days;
    }
    const year_month_day out{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(out.year()), unsigned(out.month()), unsigned(out.day()));
    return text;
}

// Needs at least one track, since front() has no meaning on an empty list. The customer fields are
// present but empty, for the reviewer to fill in.
Json receivedDraft(const std::string& source, const std::vector<ReceivedTrack>& tracks, const std::string& uploader,
                   const std::string& today)
{
    std::string received;
    // With two tracks the position decides who is who: staff must come first and the customer
    // second, as `side` is not looked at here.
    if (tracks.size() == 2)
        received = "two separate tracks, staff (" + trackText(tracks[0]) + ") and customer (" + trackText(tracks[1]) + ")";
    else
        received = "one track with both speakers (" + trackText(tracks.front()) + ")";
    const auto call = source == "WhatsApp" ? std::string("WhatsApp call") : std::string("Phone call");
    const auto summary = call + " uploaded by " + uploader + " on " + longDate(today) + ": " + received +
                         ". The recording was received but not transcribed, so this draft holds no customer "
                         "details. Replace this text with what was discussed, then fill in the customer before "
                         "approving.";
    return Json{{"summary", summary},
                {"company", ""},
                {"contact", ""},
                {"phone", ""},
                {"city", ""},
                {"requirements", ""},
                {"stage", "New enquiry"},
                {"stageEvidence", ""},
                {"lostReason", ""},
                {"followUp", workingDaysAfter(today, 2)},
                {"questions", Json::array()},
                {"reply", ""},
                {"rates", false},
                {"photos", false}};
}

// The order of the tests matters. A saved review stays saved whatever the clock says, and a failed
// one still reads "preparing" until the clock has moved two steps: at one step the outcome is
// withheld, at two it shows. A record with no outcome counts as ready.
std::string reviewState(const Json& review, const DeliveryClock& clock)
{
    if (review.value("state", "") == "saved") return "saved";
    const auto outcome = review.value("outcome", std::string("ready"));
    if (outcome == "preparing" || clock.stepsSince(review.value("clock", Json())) < kPreparingSteps) return "preparing";
    return outcome == "failed" ? "failed" : "ready";
}

Json reviewItem(const Json& review, const DeliveryClock& clock)
{
    const auto state = reviewState(review, clock);
    // The draft may already be in the record while the state is "preparing", so the summary is
    // held back by state, not by whether it exists.
    const bool prepared = state == "ready" || state == "saved";
    return Json{{"id", review.value("id", Json(""))},
                {"state", state},
                {"summary", prepared ? draftSummary(review) : Json("")},
                {"source", review.value("source", Json(""))},
                {"error", state == "failed" ? review.value("error", Json("")) : Json(nullptr)},
                {"createdAt", review.value("createdAt", Json(""))}};
}

Json reviewView(const Json& review, const DeliveryClock& clock, const CallReviewRights& rights)
{
    // Read once, so that the error, draft and catalogue of one answer all follow the same state.
    const auto state = reviewState(review, clock);
    const bool prepared = state == "ready" || state == "saved";
    Json catalogue = Json::array();
    // Each group is copied by value, so erasing rates below leaves the stored review whole for
    // readers who may see them.
    if (prepared && review.contains("catalogue") && review["catalogue"].is_array())
        for (auto group : review["catalogue"]) {
            // Rates are removed at reading, by the rights of whoever reads now, and not by what
            // held when the group was stored.
            if (!rights.rates)
                for (auto& item : group["items"]) item.erase("pricePaise");
            catalogue.push_back(std::move(group));
        }
    Json view{{"id", review.value("id", Json(""))},
              {"state", state},
              {"error", state == "failed" ? review.value("error", Json("")) : Json(nullptr)},
              {"draft", prepared ? review.value("draft", Json(nullptr)) : Json(nullptr)},
              {"speakers", review.value("speakers", Json("unverified"))},
              {"catalogue", std::move(catalogue)},
              {"source", review.value("source", Json(""))},
              {"createdAt", review.value("createdAt", Json(""))},
              {"updatedAt", review.value("updatedAt", Json(""))}};
    if (review.contains("leadId") && review["leadId"].is_string()) view["leadId"] = review["leadId"];
    return view;
}

// Expects a list holding exactly one list, such as [["cotton", "silk"]]. A single bad entry
// refuses the whole request, and the steps after each check rely on refuse not returning.
std::vector<std::string> searchTerms(const Json& searches)
{
    if (!searches.is_array() || searches.size() != 1 || !searches[0].is_array()) refuse(kTermsRule);
    const auto& list = searches[0];
    if (list.empty() || list.size() > kMaxTerms) refuse(kTermsRule);
    std::vector<std::string> terms;
    for (const auto& entry : list) {
        // A cheap bound in bytes before the text is processed: 4 * 55 + 64 = 284. A UTF-8
        // character takes at most four bytes, so 55 of them always fit; the exact limit is then
        // tested in code points.
        if (!entry.is_string() || entry.get_ref<const std::string&>().size() > 4 * kMaxTerm + 64) refuse(kTermsRule);
        const auto term = visibleText(entry.get_ref<const std::string&>());
        if (!term) refuse(kTermsRule);
        const auto length = codePoints(*term);
        if (length < kMinTerm || length > kMaxTerm) refuse(kTermsRule);
        terms.push_back(*term);
    }
    return terms;
}

Json matchedArticles(std::string_view workspaceId, const ArticleList& articles, const std::vector<std::string>& terms,
                     bool rates)
{
    CatalogueQuery query;
    query.words = wordsOf(terms);
    query.paged = true;
    CatalogueRights seen;
    // These rights are set by hand for the query; only the rates depend on the caller.
    seen.view = true;
    seen.rates = rates;
    seen.photos = true;
    const auto found = runCatalogueQuery(workspaceId, articles, query, seen, Json::object());
    Json items = Json::array();
    for (const auto& article : found["items"]) {
        // Tested before adding, so a longer page of results is cut at kMatchedArticles.
        if (items.size() == kMatchedArticles) break;
        items.push_back(matchedItem(article, rates));
    }
    // The keywords are the terms as given, not the lower-case words used for the search.
    return Json{{"keywords", terms}, {"items", std::move(items)}};
}

Json matchedArticles(const std::vector<Json>& articles, const std::vector<std::string>& terms)
{
    const auto words = wordsOf(terms);
    Json items = Json::array();
    for (const auto& article : articles) {
        if (items.size() == kMatchedArticles) break;
        if (article.value("archived", false)) continue;
        // Words hold no spaces, so joining the fields with one keeps a word from matching across
        // the end of one field and the start of the next.
        const auto haystack = lowered(article.value("name", std::string()) + " " + article.value("sku", std::string()) +
                                      " " + article.value("category", std::string()));
        // Each word must occur somewhere, in whichever field and also inside a longer word: "sar"
        // finds "saree". With no words, every active article matches.
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string& word) { return haystack.find(word) != std::string::npos; }))
            items.push_back(matchedItem(article, true));
    }
    return Json{{"keywords", terms}, {"items", std::move(items)}};
}
