/*
 * Builds the demo's customer records by joining two fixed tables row by row: who the customer is,
 * and what it buys and where else it can be reached. Fields that neither table holds, such as
 * credit terms, agent and language, follow from the row's running number. Nothing is drawn at
 * random, so the result depends only on the tables and on the date passed in, from which the
 * follow-up dates are counted.
 */
#include "demo/demo_business.h"

#include "demo/seed_random.h"

#include <cstdio>

namespace {

// The part of a customer that is written out by hand. Each field is copied to the record, apart
// from the value and the follow-up, which are converted first.
struct Party
{
    const char* company;
    const char* contact;
    const char* phone;
    const char* city;
    const char* state;
    const char* pincode;
    // The text "Lost" is matched exactly in demoCustomers: it clears the follow-up date and fills
    // in a reason. Another spelling would count as an open customer.
    const char* stage;
    // Whole rupees; the record holds paise, so 85000 is stored as 8500000.
    std::int64_t valueRupees;
    // Days from today, where a negative number is a follow-up already overdue: -2 gives the day
    // before yesterday. Ignored for a lost customer, so the 0 in those rows does not mean today.
    int followUpDays;
    const char* interest;
    const char* source;
    const char* businessType;
};

// The order of the rows decides the ids and the fields worked out from the running number. A row
// put in the middle renumbers all customers after it, while one added at the end leaves the others
// as they are.
const std::vector<Party> kParties{
    {"Gulmohar Fashions", "Anita Sharma", "9824011223", "Ahmedabad", "Gujarat", "380009", "New enquiry", 85000, 1,
     "Rayon kurtis for the wedding season", "WhatsApp", "retailer"},
    {"Sai Krupa Garments", "Ramesh Iyer", "9845102938", "Bengaluru", "Karnataka", "560053", "New enquiry", 42000, 0,
     "Kids wear sets, sizes 2 to 8", "Exhibition", "retailer"},
    {"Bhavani Cloth Stores", "Suresh Reddy", "9849012345", "Hyderabad", "Telangana", "500003", "Qualified", 160000, -2,
     "Georgette sarees with zari border", "Referral", "wholesaler"},
    {"Noor Collections", "Sana Sheikh", "9819876543", "Mumbai", "Maharashtra", "400003", "Qualified", 120000, 3,
     "Dupattas and stoles, mixed colours", "Website", "retailer"},
    {"Punjab Hosiery Mart", "Gurpreet Singh", "9815023456", "Ludhiana", "Punjab", "141008", "Quotation sent", 240000,
     -1, "Leggings by the dozen", "Phone", "wholesaler"},
    {"Shreeji Textiles", "Kiran Patel", "9825098765", "Rajkot", "Gujarat", "360001", "Quotation sent", 195000, 5,
     "Cotton shirts, 38 to 44", "Tally", "both"},
    {"Kamakshi Silks", "Lakshmi Narayanan", "9840123987", "Chennai", "Tamil Nadu", "600017", "Negotiation", 310000, 0,
     "Art silk sarees for the festive range", "Referral", "wholesaler"},
    {"Jaipur Rang Mahal", "Vikram Rathore", "9829011122", "Jaipur", "Rajasthan", "302003", "Negotiation", 275000, -4,
     "Salwar suit sets with mirror work", "Exhibition", "retailer"},
    {"Modern Dresses", "Prakash Jain", "9826054321", "Indore", "Madhya Pradesh", "452002", "Won", 410000, 14,
     "Kurtis and nightwear, repeat order", "WhatsApp", "retailer"},
    {"Little Stars Kids Wear", "Neha Kapoor", "9811223344", "Delhi", "Delhi", "110006", "Won", 180000, 21,
     "Festive kids wear", "Website", "retailer"},
    {"Om Sai Readymades", "Dinesh More", "9822334455", "Pune", "Maharashtra", "411002", "Lost", 90000, 0,
     "T-shirts in bulk", "Phone", "retailer"},
    {"Bengal Tant Ghar", "Sourav Das", "9830445566", "Kolkata", "West Bengal", "700007", "Lost", 130000, 0,
     "Cotton sarees", "Other", "wholesaler"},
    {"Varanasi Saree Kendra", "Alok Mishra", "9839112233", "Varanasi", "Uttar Pradesh", "221001", "New enquiry",
     65000, 7, "Banarasi silk sarees for a new counter", "Referral", "retailer"},
    {"Surya Uniforms", "Joseph Mathew", "9847556677", "Kochi", "Kerala", "682011", "Qualified", 220000, -6,
     "School shirts in bulk, 28 to 40", "Phone", "wholesaler"},
    {"Rangoli Boutique", "Meera Joshi", "9822778899", "Nagpur", "Maharashtra", "440012", "Negotiation", 98000, 2,
     "Embroidered kurtis, small sizes", "Instagram", "retailer"},
    {"Amritsar Cloth House", "Harpreet Kaur", "9814667788", "Amritsar", "Punjab", "143001", "Quotation sent", 145000,
     -3, "Phulkari dupattas for the winter season", "Exhibition", "both"},
    {"Coastal Fashion Hub", "Rohan Naik", "9823990011", "Panaji", "Goa", "403001", "Won", 260000, 30,
     "Linen shirts for the tourist season", "Website", "retailer"},
    {"Sri Venkateswara Textiles", "Srinivas Rao", "9849778866", "Vijayawada", "Andhra Pradesh", "520001", "Lost",
     175000, 0, "Cotton silk sarees", "Tally", "wholesaler"},
};

// What the catalogue sharing picker filters on: the trades a customer deals in (audience ids),
// the stock groups it buys, and the other numbers it can be reached on.
struct Reach
{
    // "plus-size" and "teens" are the ids that demoAudiences gives in demo_catalogue.cpp, so the
    // spelling must stay the same in both places.
    std::vector<const char*> categoryIds;
    // Stored as preferredBrands. The names are the categories of the demo catalogue's groups, such
    // as "Kurtis" or "Sarees", and have to be spelled as they are there.
    std::vector<const char*> brands;
    // Empty text when there is no second number; the key is still written to the record.
    const char* secondaryPhone;
    std::vector<const char*> additionalPhones;
};

// Matched to kParties by position alone: the first row here belongs to the first party. Both
// tables have 18 rows, and a row inserted or removed in one needs the same change at the same
// place in the other, or the later customers get the wrong trades and phone numbers.
const std::vector<Reach> kReach{
    {{"women"}, {"Kurtis", "Dupattas"}, "", {}},
    {{"children"}, {"Kids Wear"}, "", {}},
    {{"women"}, {"Sarees"}, "9848122334", {}},
    {{"women"}, {"Dupattas", "Salwar Suits"}, "", {"02223456789"}},
    {{"women", "plus-size"}, {"Leggings"}, "", {}},
    {{"men"}, {"Shirts", "Suiting"}, "9909012345", {}},
    {{"women"}, {"Sarees"}, "", {"9840012399"}},
    {{"women"}, {"Kurtis", "Salwar Suits", "Dupattas"}, "9414055667", {}},
    {{"women", "plus-size"}, {"Kurtis", "Nightwear", "Leggings"}, "", {}},
    {{"children"}, {"Kids Wear"}, "9873344556", {}},
    {{"men", "teens"}, {"T-Shirts"}, "", {}},
    {{"women"}, {"Sarees"}, "", {}},
    {{"women"}, {"Sarees"}, "", {}},
    {{"men", "children"}, {"Shirts"}, "", {"9847556678", "04842345678"}},
    {{"women"}, {"Kurtis"}, "", {}},
    {{"women", "unisex"}, {"Dupattas"}, "9781122334", {}},
    {{"men", "unisex"}, {"Shirts", "T-Shirts"}, "", {}},
    {{"women"}, {"Sarees"}, "", {}},
};

} // namespace

std::vector<Json> demoCustomers(const std::string& today)
{
    std::vector<Json> out;
    // Raised before use, so the first customer has number 1.
    int serial = 0;
    for (const auto& party : kParties) {
        char id[32];
        // Padded to four digits, so the first id is "cus-0001" and the ids sort as text in the
        // order of the table.
        std::snprintf(id, sizeof id, "cus-%04d", ++serial);
        // A std::string, so that the comparison below looks at the text and not at a pointer.
        const std::string stage = party.stage;
        const bool lost = stage == "Lost";
        // Back to a position counted from 0. The remainder keeps the index inside kReach if
        // kParties grows longer; the extra parties then start again from its first row.
        const auto& reach = kReach[std::size_t(serial - 1) % kReach.size()];
        // Number 6 divides by both 2 and 3, so it has an agent, 30 days' credit, a limit of
        // 50000000 paise and Hindi as its language. Number 7 has no agent, pays in advance with a
        // limit of 0, and gets English. Among the lost customers number 11 is odd and found the
        // price too high, while 12 and 18 chose another supplier. Empty lists and texts are
        // written out, so every record has the same keys.
        out.push_back(Json{
            {"id", id},
            {"company", party.company},
            {"contact", party.contact},
            {"phone", party.phone},
            {"secondaryPhone", reach.secondaryPhone},
            {"additionalPhones", Json(reach.additionalPhones)},
            {"email", ""},
            {"city", party.city},
            {"state", party.state},
            {"pincode", party.pincode},
            {"country", "India"},
            {"fax", ""},
            {"gstin", ""},
            {"agentName", serial % 3 == 0 ? "Mahesh Agencies" : ""},
            {"preferredTransport", serial % 2 == 0 ? "VRL Logistics" : "Shree Maruti Courier"},
            {"paymentTerms", serial % 2 == 0 ? "30 days credit" : "Advance"},
            {"creditDays", serial % 2 == 0 ? 30 : 0},
            {"creditLimitPaise", serial % 2 == 0 ? std::int64_t(500000) * 100 : 0},
            {"deliveryAddress", ""},
            {"interest", party.interest},
            {"notes", ""},
            {"valuePaise", party.valueRupees * 100},
            {"stage", stage},
            {"lostReason", lost ? (serial % 2 ? "Price too high" : "Chose another supplier") : ""},
            {"source", party.source},
            {"language", serial % 3 == 0 ? "Hindi" : (serial % 3 == 1 ? "English" : "Hinglish")},
            {"followUp", lost ? "" : addDays(today, party.followUpDays)},
            {"businessType", party.businessType},
            {"categoryIds", Json(reach.categoryIds)},
            {"preferredBrands", Json(reach.brands)},
            {"sharedWithUserIds", Json::array()},
            {"customFields", Json::object()},
            {"tallyGroup", "Sundry Debtors"},
            {"tallyAliases", Json::array()},
            {"updatedAt", today + "T06:00:00.000Z"},
        });
    }
    return out;
}
