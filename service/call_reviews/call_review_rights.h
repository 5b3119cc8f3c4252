#pragma once

#include "access/accounts.h"

// What a user may do with call reviews, read once from their access record. The link and upload
// rights are finer keys of ai.call_review: a record that does not name them answers with it.
struct CallReviewRights
{
    bool owner = false;
    bool list = false;       // ai.call_review: list and read reviews
    bool upload = false;     // ai.call_review.upload
    bool link = false;       // ai.call_review.link
    bool followUp = false;   // crm.followup: saving a review to the pipeline at all
    bool create = false;     // crm.create: … into a new customer
    bool edit = false;       // crm.edit: … into an existing one
    bool customers = false;  // crm.view
    bool catalogue = false;  // catalogue.view: searching articles
    bool rates = false;      // catalogue.rates: the rates of matched articles
};
[[nodiscard]] CallReviewRights callReviewRights(const UserRow& user);

constexpr auto kNoCallReview = "Call review is not enabled for your account.";
