#pragma once

#include "call_reviews/call_audio.h"
#include "catalogue/catalogue_store.h"
#include "common/json.h"

#include <string>
#include <vector>

class DeliveryClock;
struct CallReviewRights;

// A call review as the stand-in keeps it: the upload's facts, the draft it prepared from them, the
// clock stamp it was received at and, once saved, the customer it went to. Its state moves from
// "preparing" to "ready" or "failed" on the service clock as it is read; only saving writes.
constexpr auto kCallReviewKind = "call_review";
constexpr auto kCallLinkKind = "call_link";
// Steps of the service clock a review spends preparing.
constexpr std::int64_t kPreparingSteps = 2;
constexpr std::size_t kCallReviewPage = 20;

// One uploaded track as the review records it; the bytes are kept in a file of their own.
struct ReceivedTrack
{
    std::string side; // "Unverified", "Staff", "Customer"
    std::size_t bytes = 0;
    AudioFacts facts;
};

// The draft a stand-in can honestly prepare: what was received, by whom and when, a first stage
// and a follow-up two working days ahead; no customer facts, which the reviewer supplies.
[[nodiscard]] Json receivedDraft(const std::string& source, const std::vector<ReceivedTrack>& tracks,
                                 const std::string& uploader, const std::string& today);
// The reason a review fails when a track is no audio the stand-in reads; empty when all are.
[[nodiscard]] std::string unreadableReason(const std::vector<ReceivedTrack>& tracks);

// `days` working days (Monday to Saturday, as the wholesale markets keep) after `date` (yyyy-mm-dd).
[[nodiscard]] std::string workingDaysAfter(const std::string& date, int days);

// "preparing", "ready", "failed" or "saved", as the clock stands.
[[nodiscard]] std::string reviewState(const Json& review, const DeliveryClock& clock);
// The inbox row and the whole review, as the clock stands; articles' rates only with `rights.rates`.
[[nodiscard]] Json reviewItem(const Json& review, const DeliveryClock& clock);
[[nodiscard]] Json reviewView(const Json& review, const DeliveryClock& clock, const CallReviewRights& rights);

// Catalogue search terms: one list of 1–5 texts, each 2–55 characters once trimmed; 400 otherwise.
[[nodiscard]] std::vector<std::string> searchTerms(const Json& searches);
constexpr std::size_t kMatchedArticles = 24;
// The match group of the active articles holding every term, at most kMatchedArticles, found with
// the catalogue's own index: {keywords, items:[{id, name, sku, pricePaise?, unit, photoVersion?}]}.
[[nodiscard]] Json matchedArticles(std::string_view workspaceId, const ArticleList& articles,
                                   const std::vector<std::string>& terms, bool rates);
// The same group from a plain list of article records (the demo's seed, before any index).
[[nodiscard]] Json matchedArticles(const std::vector<Json>& articles, const std::vector<std::string>& terms);
