/*
 * Stores a fixed set of call reviews in different states, with dates counted back from the day
 * passed in. The calls are written out in a table; the seeding then looks up matching articles for
 * each, works out the stored state and outcome, and ties the saved call to a customer. It runs
 * only while the workspace has no call review, so customers and articles have to be ready before
 * the call: a later run will not fill in what was absent.
 */
#include "demo/demo_call_reviews.h"

#include "call_reviews/call_reviews.h"
#include "demo/seed_random.h"
#include "storage/documents.h"

namespace {

// Compared with the "addedBy" of the customers to find the uploader's own, and stored on each
// review. The name below has to belong to the same account.
constexpr auto kUploader = "user-staff";
constexpr auto kUploaderName = "Farhan Qureshi";

// One call as written out by hand, before its articles are looked up and its dates are worked out.
struct DemoCall
{
    const char* id;
    // Not stored as it stands: the seeding splits it into a state and an outcome.
    const char* state; // "ready", "saved", "preparing", "failed"
    const char* source;
    // Becomes "separate" or "unverified" in the review's speakers.
    bool separate;
    int daysAgo;
    // Time of day in UTC, since a Z is put after it.
    const char* time;
    // Null for the calls that are preparing or failed, which have no draft to show.
    Json draft;
    // Each inner list holds the terms of one search. The results are stored in the same order, one
    // element for each search, so a call without searches gets an empty array.
    std::vector<std::vector<std::string>> searches;
    // Empty text unless the call failed.
    const char* error;
};

// Gives all drafts the same keys. The reason for a loss is left empty, as none of these calls is a
// lost one. The arguments are mostly plain text in a row, so two of them swapped would still
// compile.
Json draftOf(const char* summary, const char* company, const char* contact, const char* phone, const char* city,
             const char* requirements, const char* stage, const char* evidence, const std::string& followUp,
             std::vector<std::string> questions, const char* reply, bool rates, bool photos)
{
    return Json{{"summary", summary},
                {"company", company},
                {"contact", contact},
                {"phone", phone},
                {"city", city},
                {"requirements", requirements},
                {"stage", stage},
                {"stageEvidence", evidence},
                {"lostReason", ""},
                {"followUp", followUp},
                {"questions", std::move(questions)},
                {"reply", reply},
                {"rates", rates},
                {"photos", photos}};
}

// Built anew on each call because the follow-up dates depend on today. The ready calls look ahead
// by one to three working days, while the saved one has a follow-up that was due yesterday.
std::vector<DemoCall> demoCalls(const std::string& today)
{
    return {
        {"demo-call-surat-georgette", "ready", "Phone", true, 0, "11:42:00",
         draftOf("Kiran Patel of Shree Ambika Saree Centre, Surat, wants georgette sarees for the wedding season in "
                 "five colours: rani pink, bottle green, maroon, navy and mustard, ten pieces of each. She asked for "
                 "the rate on 50 pieces and dispatch by transport before the 15th.",
                 "Shree Ambika Saree Centre", "Kiran Patel", "+91 98251 33402", "Surat",
                 "Georgette sarees in 5 colours, 10 pieces each, with blouse piece", "Qualified",
                 "Asked for the rate on 50 pieces and a dispatch date.", workingDaysAfter(today, 1),
                 {"Do you have georgette sarees in rani pink, bottle green, maroon, navy and mustard?",
                  "What is the rate for 50 pieces?", "Can you dispatch by transport before the 15th?"},
                 "Namaste Kiranben, thank you for calling. I am sharing our georgette sarees in the five colours you "
                 "asked for, with photos and rates for 50 pieces. Dispatch before the 15th is possible once you "
                 "confirm the order.",
                 true, true),
         {{"georgette", "saree"}},
         ""},
        {"demo-call-ludhiana-hosiery", "ready", "WhatsApp", false, 0, "10:05:00",
         draftOf("Gurpreet Singh of Punjab Knit House, Ludhiana, buys hosiery for his shop and two retailers he "
                 "supplies. He wants cotton lycra leggings by the dozen in the usual colours and asked whether kids "
                 "hosiery sets come in sizes 2 to 10. He compares our rate with a local mill, so price decides.",
                 "Punjab Knit House", "Gurpreet Singh", "+91 98140 27761", "Ludhiana",
                 "Cotton lycra leggings by the dozen; kids hosiery sets, sizes 2 to 10", "Negotiation",
                 "Said a local mill offers a lower rate per dozen.", workingDaysAfter(today, 2),
                 {"What is the rate per dozen for cotton lycra leggings?", "Do the kids sets come in 2 to 10 years?",
                  "Is freight to Ludhiana included?"},
                 "Sat Sri Akal Gurpreet ji. Our cotton lycra leggings are packed by the dozen; I am sending the "
                 "current designs and the kids hosiery sets in sizes 2 to 10. Freight is extra by your transport.",
                 true, false),
         {{"leggings", "lycra"}, {"hosiery"}},
         ""},
        {"demo-call-jaipur-kurtis", "ready", "Phone", false, 1, "17:20:00",
         draftOf("Vikram Rathore of Jaipur Rang Mahal called back about block print kurtis. He wants to see the "
                 "new designs first and will decide after Diwali stock is sold.",
                 "Jaipur Rang Mahal", "Vikram Rathore", "+91 94140 55218", "Jaipur", "Block print cotton kurtis",
                 "New enquiry", "Wants to see designs before ordering.", workingDaysAfter(today, 3),
                 {"Are the block print kurtis available in XXL?"},
                 "Vikram ji, sending the new block print kurtis now. XXL is available in most designs.", false, true),
         {{"block print", "kurti"}},
         ""},
        {"demo-call-saved-repeat", "saved", "Phone", true, 3, "12:30:00",
         draftOf("Repeat order call: ten boxes of the printed rayon kurtis from the last bill, same colours. "
                 "Payment by RTGS on dispatch.",
                 "", "", "", "", "Printed rayon kurtis, repeat of last bill", "Won", "Confirmed ten boxes on the call.",
                 addDays(today, -1), {"Can the bill show the same rates as last time?"}, "", true, false),
         {{"rayon", "kurti"}},
         ""},
        {"demo-call-preparing", "preparing", "WhatsApp", false, 0, "12:58:00", Json(), {}, ""},
        {"demo-call-failed", "failed", "Phone", false, 2, "15:10:00", Json(), {},
         "The recording is not a WAV, MP3, M4A or OGG audio file, so no draft could be prepared. Upload the call "
         "again as one of those."},
    };
}

} // namespace

void seedDemoCallReviews(SqliteDb& db, const std::string& workspaceId, const std::string& today,
                         const std::vector<Json>& customers, const std::vector<Json>& articles)
{
    // A single review of any origin is enough to stop the seeding, so real calls are never mixed
    // with these.
    if (!listDocuments(db, workspaceId, kCallReviewKind).empty()) return;
    // The saved call went to one of the uploader's own customers, a won one when there is.
    std::string savedTo;
    // Takes the uploader's first customer, then replaces it by the first won one and stops there.
    // With own customers in the stages Qualified, Negotiation and Won, the first is taken, the
    // second passed over and the third kept.
    for (const auto& customer : customers)
        if (customer.value("addedBy", "") == kUploader && (savedTo.empty() || customer.value("stage", "") == "Won")) {
            savedTo = customer.value("id", "");
            if (customer.value("stage", "") == "Won") break;
        }
    // None of the customers is the uploader's: the first one given stands in. With no customers at
    // all savedTo stays empty.
    if (savedTo.empty() && !customers.empty()) savedTo = customers.front().value("id", "");
    for (const auto& call : demoCalls(today)) {
        // Used for creation and update alike. Three days ago at "12:30:00" becomes that date
        // followed by T12:30:00.000Z.
        const auto at = addDays(today, -call.daysAgo) + "T" + call.time + ".000Z";
        Json catalogue = Json::array();
        for (const auto& terms : call.searches) catalogue.push_back(matchedArticles(articles, terms));
        const std::string state = call.state;
        // Only the saved call is stored as "saved", with the outcome "ready". The others are
        // stored as "preparing" and carry their real state in the outcome: a failed call has state
        // "preparing" and outcome "failed". The "seeded" clock goes with them in place of a
        // running one.
        Json review{{"id", call.id},
                    {"state", state == "saved" ? "saved" : "preparing"},
                    // Seeded long ago on the clock; the one preparing stays so.
                    {"outcome", state == "saved" ? "ready" : state},
                    {"error", call.error},
                    {"clock", Json{{"kind", "seeded"}}},
                    {"source", call.source},
                    {"speakers", call.separate ? "separate" : "unverified"},
                    {"tracks", Json::array()},
                    {"audioKept", false},
                    {"draft", call.draft},
                    {"catalogue", std::move(catalogue)},
                    {"uploadedBy", kUploader},
                    {"uploadedByName", kUploaderName},
                    {"createdAt", at},
                    {"updatedAt", at}};
        if (state == "saved") {
            // Without a customer to point to, the saved call is left out altogether, so no saved
            // review is stored without its leadId.
            if (savedTo.empty()) continue;
            review["leadId"] = savedTo;
            review["savedBy"] = kUploader;
        }
        // The fixed id is also the document's key, so the ids in the table must differ from each
        // other.
        putDocument(db, workspaceId, kCallReviewKind, call.id, review, at);
    }
}
