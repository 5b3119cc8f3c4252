/*
 * Builds the demo's sales history in memory and returns it; nothing is stored here. Both builders
 * walk the customers in the order given and draw from a generator with its own fixed seed, so a
 * draw added or moved changes what is generated after it. The customer's stage steers both: it
 * picks the notes of a conversation and decides who gets a quotation, whose lines pricedQuote then
 * prices.
 */
#include "demo/demo_sales.h"

#include "demo/seed_random.h"
#include "quotes/quotes.h"

#include <algorithm>
#include <cstdio>

namespace {

// Shares its index with kAuthorIds, so both lists must keep one order and three entries, to fit
// the % 3 below.
constexpr const char* kAuthors[] = {"Harish Mehta", "Farhan Qureshi", "Pooja Rathod"};
// Their accounts: each teammate sees the quotations they made.
constexpr const char* kAuthorIds[] = {"user-owner", "user-staff", "user-trainee"};

// Per stage, what the last few calls were about, oldest first.
const std::vector<std::pair<std::string, std::vector<std::string>>> kNotes{
    {"New enquiry",
     {"Enquiry came in on WhatsApp; sent the new season catalogue.",
      "Asked for rates on 10 boxes; they want to see samples first."}},
    {"Qualified",
     {"Visited the shop. Good footfall, pays on time according to the agent.",
      "Shortlisted six designs; waiting for their colour choice.",
      "They want delivery before the festival week."}},
    {"Quotation sent",
     {"Discussed assortment by size; shared a draft quotation.",
      "Sent the quotation PDF; they will confirm after checking with their partner."}},
    {"Negotiation",
     {"They asked for 5% more discount on bulk quantity.",
      "Agreed to freight on our side if the order crosses two lakh.",
      "Final call fixed; they want the rates valid until month end."}},
    {"Won",
     {"Order confirmed. Dispatch through the usual transport.",
      "Payment received; they will repeat next month."}},
    {"Lost",
     {"They went with a local supplier on price."}},
};

// An unknown or empty stage falls back to the first entry, so the result is never empty. The
// reference points into kNotes and outlives the call.
const std::vector<std::string>& notesFor(const std::string& stage)
{
    for (const auto& [name, notes] : kNotes)
        if (name == stage) return notes;
    return kNotes.front().second;
}

std::string stamp(const std::string& date, int hour, int minute)
{
    char text[48];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:00.000Z", date.c_str(), hour, minute);
    return text;
}

} // namespace

std::vector<Json> demoConversations(const std::vector<Json>& customers, const std::string& today)
{
    SeedRandom random(31);
    std::vector<Json> out;
    int serial = 0;
    for (std::size_t c = 0; c < customers.size(); ++c) {
        const auto& customer = customers[c];
        const auto& notes = notesFor(customer.value("stage", ""));
        // Customers ask for one, two or three notes in turn, capped by what the stage has: the
        // third asks for 3 but gets 1 if the stage is "Lost".
        const int count = std::min<int>(int(notes.size()), 1 + int(c % 3));
        // With three notes the days back fall in 9 to 12, 5 to 8 and 1 to 4, so a customer's notes
        // keep their order and none is dated today.
        for (int n = 0; n < count; ++n) {
            // Older notes further back; the newest of each customer within the last week.
            const int daysBack = (count - n) * 4 - random.between(0, 3);
            char id[32];
            // Numbered as built, before the sort below, so ids need not follow the dates.
            std::snprintf(id, sizeof id, "act-%04d", ++serial);
            const auto at = stamp(addDays(today, -daysBack), random.between(4, 12), random.between(0, 59));
            out.push_back(Json{{"id", id},
                               {"customerId", customer["id"]},
                               {"company", customer["company"]},
                               {"note", notes[std::size_t(n)]},
                               {"author", kAuthors[(c + std::size_t(n)) % 3]},
                               {"at", at},
                               {"nextFollowUp", n + 1 == count ? customer.value("followUp", Json("")) : Json("")}});
        }
    }
    // Stored in the order they happened, which is the order they are listed in.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return a["at"] < b["at"]; });
    return out;
}

std::vector<Json> demoQuotations(const std::vector<Json>& customers, const std::vector<Json>& articles,
                                 const std::string& today)
{
    SeedRandom random(47);
    std::vector<Json> out;
    int serial = 0;
    for (const auto& customer : customers) {
        const auto stage = customer.value("stage", "");
        if (stage != "Quotation sent" && stage != "Negotiation") continue;
        // Counts only customers who get a quotation. The first is created 2 days back and valid
        // until 14 days ahead, the second 4 back and 13 ahead.
        ++serial;
        QuoteRequest request;
        request.leadId = customer["id"].get<std::string>();
        request.validUntil = addDays(today, 15 - serial);
        request.terms = "Confirm the size and colour assortment before order acceptance.";
        request.discountBps = stage == "Negotiation" ? 500 : 0;
        std::vector<Json> chosen;
        const int lines = random.between(2, 4);
        for (int l = 0; l < lines; ++l) {
            const auto& article = articles.at(std::size_t(random.between(0, int(articles.size()) - 1)));
            // An archived pick is dropped without a new draw, so a quotation can have fewer lines
            // than were drawn.
            if (article.value("archived", false)) continue;
            const auto boxes = random.between(2, 8);
            const auto packing = article.value("packingQuantity", 1);
            // The quantity is in the article's own unit: 3 boxes of pieces packed 4 to a box
            // become 12, while an article sold by the dozen keeps 3.
            request.lines.push_back(QuoteLineRequest{article["id"].get<std::string>(),
                                                     std::int64_t(boxes) * (article.value("unit", "") == "dozen" ? 1 : packing),
                                                     l == 0 ? "Assorted sizes, 2 colours" : ""});
            // Stays in step with request.lines: one article per line, in the same order.
            chosen.push_back(article);
        }
        char id[32];
        std::snprintf(id, sizeof id, "qt-%04d", serial);
        const auto created = stamp(addDays(today, -2 * serial), 6, 10 * serial);
        out.push_back(
            pricedQuote(request, customer, chosen,
                        {id, quoteNumber(today, serial), created, kAuthors[serial % 3], kAuthorIds[serial % 3]}));
    }
    return out;
}
