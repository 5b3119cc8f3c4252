/*
 * Turns a user's access record into the flags that the call-review routes check. Most come
 * straight from holds; upload and link go through finer, which lets a grant of their own override
 * ai.call_review.
 */
#include "call_reviews/call_review_rights.h"

#include "access/rights.h"

namespace {

// A finer key the teammate's grants do not set follows its broader key.
bool finer(const UserRow& user, const char* key, const char* broader)
{
    if (isOwner(user)) return true;
    if (user.grants.is_object()) {
        const auto it = user.grants.find(key);
        // An explicit false wins over a broader true, and an explicit true over a broader false. A
        // value that is not a boolean counts as not set.
        if (it != user.grants.end() && it->is_boolean()) return it->get<bool>();
    }
    return holds(user, broader);
}

} // namespace

CallReviewRights callReviewRights(const UserRow& user)
{
    const auto has = [&](const char* key) { return holds(user, key); };
    CallReviewRights rights;
    rights.owner = isOwner(user);
    rights.list = has("ai.call_review");
    rights.upload = finer(user, "ai.call_review.upload", "ai.call_review");
    rights.link = finer(user, "ai.call_review.link", "ai.call_review");
    rights.followUp = has("crm.followup");
    rights.create = has("crm.create");
    rights.edit = has("crm.edit");
    rights.customers = has("crm.view");
    rights.catalogue = has("catalogue.view");
    rights.rates = has("catalogue.rates");
    return rights;
}
