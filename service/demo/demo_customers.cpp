/*
 * Generates the demo's filler customers and their conversation notes from fixed word lists and
 * seeded random draws. Customers come first: each gets an id, phone numbers and tax number worked
 * out from its serial, while names, places, stages and terms are drawn. The conversation step then
 * takes that finished list and copies ids, company names and follow-up dates out of it. Dates are
 * counted from the `today` passed in, not from a clock, so the same arguments give the same demo.
 */
#include "demo/demo_customers.h"

#include "common/field_rules.h"
#include "demo/seed_random.h"

#include <cstdio>

namespace {

// City, state and pincode are picked as one row, so an address never mixes two places.
struct Place
{
    const char* city;
    const char* state;
    const char* pincode;
};

const std::vector<Place> kPlaces{
    {"Surat", "Gujarat", "395003"},        {"Ahmedabad", "Gujarat", "380001"},   {"Mumbai", "Maharashtra", "400002"},
    {"Pune", "Maharashtra", "411002"},     {"Delhi", "Delhi", "110006"},         {"Jaipur", "Rajasthan", "302001"},
    {"Indore", "Madhya Pradesh", "452001"}, {"Lucknow", "Uttar Pradesh", "226001"}, {"Kolkata", "West Bengal", "700001"},
    {"Chennai", "Tamil Nadu", "600001"},   {"Hyderabad", "Telangana", "500001"}, {"Bengaluru", "Karnataka", "560002"},
    {"Ludhiana", "Punjab", "141001"},      {"Nagpur", "Maharashtra", "440002"},  {"Rajkot", "Gujarat", "360001"},
    {"Varanasi", "Uttar Pradesh", "221001"}, {"Patna", "Bihar", "800001"},       {"Kochi", "Kerala", "682001"},
    {"Vadodara", "Gujarat", "390001"},     {"Kanpur", "Uttar Pradesh", "208001"}};

const std::vector<std::string> kFirstWords{"Shree",   "Sri",     "New",     "Royal",   "Laxmi",  "Ganesh",
                                           "Balaji",  "Krishna", "Anand",   "Mahalaxmi", "Jai Ambe", "Om",
                                           "Shiv",    "Radhe",   "Vishal",  "Navrang", "Param",  "Sagar",
                                           "Moti",    "Kesar",   "Rupali",  "Chandan", "Heena",  "Nandini"};
const std::vector<std::string> kTrades{"Textiles",     "Garments",  "Saree Centre", "Cloth Store", "Fashions",
                                       "Creations",    "Collection", "Hosiery",     "Readymades",  "Boutique",
                                       "Trading Co.",  "Dresses",   "Kids Wear",    "Emporium",    "Fabrics"};
const std::vector<std::string> kFirstNames{"Amit",   "Rajesh", "Sunita", "Priya",  "Manoj",  "Kavita", "Deepak",
                                           "Rekha",  "Sanjay", "Pooja",  "Arjun",  "Farida", "Imran",  "Geeta",
                                           "Naresh", "Meena",  "Tarun",  "Shabana", "Vivek", "Lata",   "Harsh",
                                           "Nisha",  "Yusuf",  "Bhavna"};
const std::vector<std::string> kSurnames{"Shah",   "Patel",  "Agarwal", "Gupta", "Verma",  "Khan",   "Singh",
                                         "Jain",   "Mehta",  "Reddy",   "Nair",  "Bansal", "Chopra", "Desai",
                                         "Iyer",   "Kapoor", "Malhotra", "Das",  "Ansari", "Trivedi"};
// The empty last entry gives some customers no stated interest; the empty sets in the two lists
// below do the same for brands and categories.
const std::vector<std::string> kInterests{
    "Rayon kurtis, assorted colours",   "Cotton sarees for daily wear",    "Georgette sarees with border",
    "Kids wear sets, sizes 2 to 10",    "Leggings by the dozen",           "Men's cotton shirts, 38 to 44",
    "Dupattas and stoles",              "Salwar suit sets for the festive range", "Nightwear for the winter",
    "T-shirts in bulk for a uniform order", "Suiting fabric by the metre", ""};
const std::vector<std::vector<std::string>> kBrandSets{
    {"Kurtis"},          {"Sarees"},   {"Kids Wear"},        {"Leggings", "Kurtis"}, {"Shirts", "Suiting"},
    {"Dupattas"},        {"Salwar Suits", "Dupattas"},       {"Nightwear"},          {"T-Shirts"},
    {"Sarees", "Dupattas"}, {}};
const std::vector<std::vector<std::string>> kCategorySets{
    {"women"}, {"women"}, {"men"}, {"children"}, {"women", "plus-size"}, {"men", "teens"}, {"unisex"}, {}};
// Repeating an entry raises its share of the picks: "Won" fills two of the nine places, "Lost"
// one. Removing a duplicate here or in the lists below shifts the mix.
const std::vector<std::string> kStages{"New enquiry", "New enquiry", "Qualified", "Qualified", "Quotation sent",
                                       "Negotiation", "Won",         "Won",       "Lost"};
const std::vector<std::string> kSources{"WhatsApp", "WhatsApp", "Referral", "Exhibition", "Website",
                                        "Phone",    "Tally",    "Other"};
const std::vector<std::string> kTypes{"retailer", "retailer", "wholesaler", "both", "unspecified"};
const std::vector<std::string> kLanguages{"English", "Hindi", "Hinglish"};
const std::vector<std::string> kTallyGroups{"Sundry Debtors", "Debtors - Gujarat", "Debtors - Maharashtra"};
const std::vector<std::string> kLostReasons{
    "Price too high against their local mill's rate",
    "Chose a supplier in their own city to save on freight",
    "Needed the stock before Diwali; our dispatch date was too late",
    "Wanted 60 days' credit; we offer 30",
    "Minimum of ten boxes is too much for their shop",
    "Designs did not suit their customers",
    "Stopped keeping this line",
    "Shop closed for renovation this season",
    "No reply after the quotation and two follow-up calls"};
// Who added them: the owner's workspace mostly, then the sales team; the last has left.
const std::vector<std::string> kAddedBy{"", "", "", "", "user-staff", "user-staff", "user-trainee", "user-former"};

const std::vector<std::string> kNotes{
    "Called about the new season designs; asked for the catalogue on WhatsApp.",
    "Shared rates for ten boxes; they will compare with their current supplier.",
    "Visited the shop with samples. Liked the border designs.",
    "They want delivery before the festival week; checking stock.",
    "Payment of the last bill received. Asked about repeat stock.",
    "Sent the quotation PDF; decision after the owner returns on Monday."};

// Ten digits: 9, a digit for the variant, then eight from the serial. Serial 1 gives 9600007919 as
// variant 0 and 9700112648 as variant 1. Variants 0 to 3 differ in the second digit, so a
// customer's numbers can't clash with each other or with another variant of someone else's. 7919
// shares no factor with 100000000, so different serials also get different numbers. The serial
// must not be negative, and must stay below about 271,000 for the product to fit a 32-bit int.
std::string phoneNumber(int serial, int variant)
{
    char text[16];
    std::snprintf(text, sizeof text, "9%d%08d", 6 + variant % 4, (serial * 7919 + variant * 104729) % 100000000);
    return text;
}

// A Gujarat GSTIN of a made-up PAN, with its check character: one the customer editor takes.
std::string gstinFor(int serial)
{
    // Fourteen characters and the terminator fit in 16 bytes; the check character is added to the
    // string afterwards. Serial 1 gives 24AABFB0001H1Z: F from "CFP"[1], B from 1 % 26, and H from
    // 7 % 26. A negative serial would index outside "CFP".
    char first[16];
    std::snprintf(first, sizeof first, "24AAB%c%c%04d%c1Z", "CFP"[serial % 3], char('A' + serial % 26), serial % 10000,
                  char('A' + serial * 7 % 26));
    return first + std::string(1, gstinCheckCharacter(first));
}

// Zero padding keeps the time parts at a fixed width, so stamps sort as text in time order. Hour
// and minute are written as UTC without conversion.
std::string stamp(const std::string& date, int hour, int minute)
{
    char text[48];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:00.000Z", date.c_str(), hour, minute);
    return text;
}

} // namespace

std::vector<Json> generatedDemoCustomers(const std::string& today, int count, int firstSerial)
{
    // Each call starts again from the same seed: another `firstSerial` repeats the same companies,
    // places and stages under new ids and phone numbers. A draw added, removed or moved in the
    // loop changes what is drawn after it.
    SeedRandom random(53);
    std::vector<Json> out;
    // A negative count turned straight into size_t would ask for an enormous reserve; as zero it
    // just yields an empty list.
    out.reserve(std::size_t(std::max(0, count)));
    for (int n = 0; n < count; ++n) {
        const int serial = firstSerial + n;
        char id[32];
        // Serial 7 becomes cus-0007. Four digits are a minimum, so 12345 gives cus-12345 and is
        // not cut.
        std::snprintf(id, sizeof id, "cus-%04d", serial);
        const auto& place = random.pick(kPlaces);
        // Some names differ only by a number, which the list orders as numbers ("Point 2" before "Point 10").
        std::string company = random.pick(kFirstWords) + " " + random.pick(kTrades);
        if (random.chance(12)) company = "Fashion Point " + std::to_string(random.between(1, 40));
        const auto contact = random.chance(6) ? std::string() : random.pick(kFirstNames) + " " + random.pick(kSurnames);
        const auto stage = random.pick(kStages);
        const auto source = random.pick(kSources);
        const bool open = stage != "Won" && stage != "Lost";
        // Overdue, due today, later or not scheduled; closed customers mostly none.
        std::string followUp;
        // One roll is tested against rising limits, so the order of the branches matters. For an
        // open customer 20 means overdue, 30 today, 60 a later date and 90 none. A lost customer
        // gets no date on any roll.
        const int roll = random.between(1, 100);
        if (open && roll <= 25) followUp = addDays(today, -random.between(1, 20));
        else if (open && roll <= 40) followUp = today;
        else if (roll <= 80 && stage != "Lost") followUp = addDays(today, random.between(1, 45));
        const auto addedBy = random.pick(kAddedBy);
        // The three tests below exclude each other, so at most one teammate is added. The adder is
        // tested before the chance, so a draw is spent only where it applies.
        Json shared = Json::array();
        if (addedBy.empty() && random.chance(10)) shared.push_back("user-trainee");
        if (addedBy == "user-staff" && random.chance(20)) shared.push_back("user-trainee");
        if (addedBy == "user-former" && random.chance(50)) shared.push_back("user-staff");
        Json extra = Json::array();
        // Variant 2, because 0 and 1 are the main and secondary phone.
        if (random.chance(12)) extra.push_back(phoneNumber(serial, 2));
        // A landline: a 2-digit STD code and 8 digits.
        if (random.chance(4))
            extra.push_back("0" + std::to_string(random.between(20, 79)) + " " +
                            std::to_string(random.between(20000000, 29999999)));
        // Decides the GSTIN, group and alias together, so a customer from another source has none
        // of the three.
        const bool tally = source == "Tally";
        // Drawn once so that terms, days and limit agree: either 30 days with a limit, or advance
        // payment with both credit fields null.
        const bool credit = random.chance(40);
        // Braced members are evaluated from left to right, so the draws inside follow the written
        // order, and moving a line changes later values. Amounts are in paise: a limit step of
        // 2500000 is 25,000 rupees.
        Json customer{
            {"id", id},
            {"company", company},
            {"contact", contact},
            {"phone", phoneNumber(serial, 0)},
            {"secondaryPhone", random.chance(20) ? phoneNumber(serial, 1) : std::string()},
            {"additionalPhones", extra},
            {"email", random.chance(25) ? "orders" + std::to_string(serial) + "@example.in" : std::string()},
            {"city", place.city},
            {"state", place.state},
            {"pincode", place.pincode},
            {"country", "India"},
            {"fax", ""},
            {"gstin", tally ? gstinFor(serial) : std::string()},
            {"agentName", random.chance(30) ? "Mahesh Agencies" : ""},
            {"preferredTransport", random.chance(50) ? "VRL Logistics" : "Shree Maruti Courier"},
            {"paymentTerms", credit ? "30 Days" : "Advance"},
            {"creditDays", credit ? Json(30) : Json()},
            {"creditLimitPaise", credit ? Json(std::int64_t(random.between(1, 20)) * 2500000) : Json()},
            {"deliveryAddress", ""},
            {"interest", random.pick(kInterests)},
            {"notes", ""},
            {"valuePaise", random.chance(8) ? std::int64_t(0) : std::int64_t(random.between(10, 500)) * 100000},
            {"stage", stage},
            {"lostReason", stage == "Lost" ? random.pick(kLostReasons) : ""},
            {"source", source},
            {"language", random.pick(kLanguages)},
            {"followUp", followUp},
            {"businessType", random.pick(kTypes)},
            {"categoryIds", Json(random.pick(kCategorySets))},
            {"preferredBrands", Json(random.pick(kBrandSets))},
            {"sharedWithUserIds", shared},
            {"customFields", Json::object()},
            {"tallyGroup", tally ? random.pick(kTallyGroups) : std::string()},
            {"tallyAliases", tally ? Json::array({company + " (" + place.city + ")"}) : Json::array()},
            {"updatedAt", today + "T06:00:00.000Z"},
        };
        // For the owner's own customers the key is left out, not stored empty.
        if (!addedBy.empty()) customer["addedBy"] = addedBy;
        out.push_back(std::move(customer));
    }
    return out;
}

std::vector<Json> generatedDemoConversations(const std::vector<Json>& customers, const std::string& today)
{
    // A limit on positions looked at, not on customers with notes: with every third one taken, at
    // most 134 get a history.
    constexpr std::size_t kWithHistory = 400;
    const char* authors[] = {"Harish Mehta", "Farhan Qureshi", "Pooja Rathod"};
    // A generator of its own, so changes to the draws here leave the customers as they are.
    SeedRandom random(59);
    std::vector<Json> out;
    int serial = 0;
    for (std::size_t c = 0; c < customers.size() && c < kWithHistory; ++c) {
        if (c % 3 != 0) continue;
        const auto& customer = customers[c];
        const int count = random.between(1, 3);
        for (int n = 0; n < count; ++n) {
            char id[32];
            // The serial runs on across customers, which keeps ids unique within the list; the
            // first is act-g00001.
            std::snprintf(id, sizeof id, "act-g%05d", ++serial);
            // With three notes they fall 15 to 18, 10 to 13 and 5 to 8 days before today. The
            // shift of up to 3 days is smaller than the 5-day step, so a customer's notes stay
            // oldest first.
            const auto at = stamp(addDays(today, -(count - n) * 5 - random.between(0, 3)), random.between(4, 12),
                                  random.between(0, 59));
            // Each customer passed in must have `id` and `company`, as a const lookup can't add a
            // missing key; only `followUp` has a fallback. The newest note alone carries the
            // follow-up date, so it matches the customer's record.
            out.push_back(Json{{"id", id},
                               {"customerId", customer["id"]},
                               {"company", customer["company"]},
                               {"note", random.pick(kNotes)},
                               {"author", authors[(c + std::size_t(n)) % 3]},
                               {"at", at},
                               {"nextFollowUp", n + 1 == count ? customer.value("followUp", Json("")) : Json("")}});
        }
    }
    return out;
}
