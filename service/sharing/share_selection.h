#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "sharing/sharing_rights.h"
#include "storage/record_memory.h"

#include <cstdint>
#include <string>
#include <vector>

// What one recipient's catalogue share holds, as a request describes it: checked, bounded and
// written in one order, so the same choice always reads the same.
struct ShareSelection
{
    std::string customerId;
    std::string recipientPhone = "primary"; // "primary" or "secondary"
    std::vector<std::string> recipientIds;
    std::vector<std::string> productIds;
    Json selectedPhotos = Json::object(); // article id → ticked photo ids, only non-empty lists
    std::vector<std::string> fields;      // in the order of kShareFields
    bool photos = true;
    std::string priceFormat = "plain"; // or "drovex_code"
    bool showRateLabel = true;

    [[nodiscard]] Json toJson() const;
};

constexpr std::size_t kMaxShareArticles = 50;

// The selection a request sends; HttpError 400 for what is malformed or unbounded, 403 for
// rates, stock or several customers `rights` do not let the caller share.
[[nodiscard]] ShareSelection parseShareSelection(const Json& body, const SharingRights& rights);

// The customer as a share shows it: identity and numbers.
[[nodiscard]] Json shareCustomer(const Json& customer);
// The number a share goes to: the secondary one when chosen, else the primary; empty when none.
[[nodiscard]] std::string recipientNumber(const Json& customer, const std::string& recipientPhone);

// The items of a share, numbered 1..n in the selection's order, with captions and details made
// only of what `rights` let the caller see, and the approved photos. `warnings` gets what the
// reviewer should know. HttpError 404/409 when an article or a ticked photo is gone.
struct ShareItems
{
    Json items = Json::array();
    std::vector<std::string> warnings;
};
[[nodiscard]] ShareItems buildShareItems(const ShareSelection& selection, const Collection& articles,
                                         const SharingRights& rights);

// A share item (or an item of its delivery) as a holder of `rights` may read it: its caption
// made again from its `number` and `details` without the rate or the stock availability they
// may not see, which a teammate who approved or sent it may have shared.
[[nodiscard]] Json itemAsSeenBy(Json item, const SharingRights& rights);

// The rate of `pricePaise` as the selection's format shows it. "plain": "₹" with Indian
// grouping and paise; "drovex_code": whole rupees, rounded half up, each digit written as the
// letter at its place in the key word DROVEXPLUM (0 → D, 1 → R … 9 → M), so ₹1,299.50 → 1300 → "RVDD".
[[nodiscard]] std::string shareRateText(std::int64_t pricePaise, const std::string& priceFormat);

// The review token: three keyed digests, of the selection (with the reviewer), of the photos
// that go out, and of the captions, details and customer numbers, so an approval tells which
// of them moved since the review.
struct ReviewParts
{
    std::string selection;
    std::string photos;
    std::string content;
};
[[nodiscard]] ReviewParts reviewParts(const std::string& key, const std::string& userId, const ShareSelection& selection,
                                      const Json& items, const Json& customer);
[[nodiscard]] std::string reviewToken(const ReviewParts& parts);
// Refuses (409) a token that does not match `parts`, naming what changed.
void checkReviewToken(const std::string& token, const ReviewParts& parts);
