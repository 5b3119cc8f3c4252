/*
 * Generates a wholesaler's Tally company and the record of the bridge that reaches it.
 * seedDemoTally has the company seeded first and then stores the bridge; seedSimulatedTallyCompany
 * can also be called alone, and each has its own guard. The company, its 312 stock items and its
 * debtors are tied together by one company guid and by group names. Names, prices and numbers are
 * drawn from generators with fixed seeds, while cases such as repeated codes or absent photos fall
 * on fixed item numbers, so they stay put when the draws change.
 */
#include "demo/demo_tally.h"

#include "common/field_rules.h"
#include "demo/seed_random.h"
#include "storage/documents.h"
#include "tally/tally_world.h"

#include <algorithm>
#include <cstdio>

namespace {

// One range of goods from which items are put together. An empty sizes list means goods without
// sizes: such items get no sizes key and a setOf of 1.
struct Line
{
    const char* group;    // the Tally stock group
    const char* prefix;   // of the part number
    const char* unit;     // Tally's unit symbol
    int lowRupees, highRupees;
    int packing;          // pieces per box
    std::vector<std::string> names;
    std::vector<std::string> finishes;
    std::vector<std::string> sizes;
};

// Items take the entries in turn, so reordering them or adding one changes which goods a number
// gets: now 1 and 7 are sarees and 4 is hosiery.
const std::vector<Line>& lines()
{
    static const std::vector<Line> all{
        {"Sarees", "SAR", "Pcs", 420, 2450, 4,
         {"Surat Georgette Saree", "Surat Chiffon Saree", "Banarasi Silk Saree", "Cotton Tant Saree",
          "Surat Crepe Saree", "Kanjivaram Art Silk Saree", "Linen Blend Saree"},
         {"Bandhani Print", "Zari Border", "Floral Print", "Leheriya", "Plain with Blouse", "Sequence Work"},
         {}},
        {"Salwar Suits", "SUT", "Pcs", 550, 1850, 5,
         {"Cotton Salwar Suit", "Rayon Anarkali Suit", "Chanderi Dress Material", "Patiala Suit Set",
          "Georgette Sharara Set"},
         {"Embroidered", "Block Print", "Mirror Work", "Digital Print", "Chikankari"},
         {"M", "L", "XL", "XXL"}},
        {"Kurtis", "KUR", "Pcs", 240, 890, 5,
         {"Rayon Kurti", "Cotton Straight Kurti", "A-Line Kurti", "Printed Long Kurti", "Khadi Short Kurti"},
         {"Jaipuri Print", "Solid", "Ikat", "Kalamkari", "Foil Print"},
         {"S", "M", "L", "XL", "XXL"}},
        {"Hosiery", "HOS", "Dzn", 540, 1680, 12,
         {"Tiruppur Cotton Vest", "Tiruppur Round Neck T-Shirt", "Ladies Cotton Brief", "Kids Cotton Slip",
          "Ludhiana Thermal Set", "Ludhiana Woollen Socks"},
         {"Pack of 12", "Combed Cotton", "Ribbed", "Assorted Colours"},
         {"75", "80", "85", "90", "95"}},
        {"Leggings", "LEG", "Pcs", 140, 360, 10,
         {"Ankle Length Leggings", "Churidar Leggings", "Shimmer Leggings"},
         {"Four-Way Lycra", "Cotton Lycra", "Viscose"},
         {"Free Size", "XL", "XXL"}},
        {"Shawls and Stoles", "SHL", "Pcs", 260, 1450, 6,
         {"Ludhiana Woollen Shawl", "Pashmina Blend Stole", "Acrylic Printed Shawl"},
         {"Kashmiri Weave", "Paisley", "Reversible"},
         {}},
    };
    return all;
}

const std::vector<std::string> kColours{"Maroon", "Rani Pink", "Bottle Green", "Mustard", "Navy Blue", "Peach",
                                        "Black", "Off White", "Royal Blue", "Wine", "Sky Blue", "Rust"};

// The kind keeps items (a1) and parties (d7) apart. The hex part holds only the low 16 bits of the
// number, but the decimal tail holds it whole, so 1 and 65537, both 0001 in hex, still differ.
std::string guidOf(const char* kind, int number)
{
    char text[64];
    std::snprintf(text, sizeof text, "7b3e%s-2c41-4d9a-8f06-5a19c3e7%04x-%08d", kind, number & 0xffff, number);
    return text;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Puts together the 15 characters of a GSTIN: the state code, then five letters, four digits and a
// letter in the shape of a PAN, then 1Z and the check character. The state code must have two
// characters, or the text given to gstinCheckCharacter is not 14 long.
std::string gstin(const char* state, SeedRandom& random)
{
    std::string first14 = state;
    for (int i = 0; i < 5; ++i) first14.push_back(char('A' + random.between(0, 25)));
    for (int i = 0; i < 4; ++i) first14.push_back(char('0' + random.between(0, 9)));
    first14.push_back(char('A' + random.between(0, 25)));
    first14 += "1Z";
    return first14 + gstinCheckCharacter(first14);
}

struct Party
{
    const char* name;
    const char* group;
    const char* city;
    const char* state;
    // Used only to begin the GSTIN; the stored record carries the state's name instead.
    const char* stateCode;
    const char* address;
};

// The position sets a party's guid and whether it goes without a GSTIN, so an entry put in the
// middle changes those after it. The group must be one of the company's debtorGroups.
const Party kParties[] = {
    {"Agarwal Saree Kendra", "Surat Retailers", "Surat", "Gujarat", "24", "12, Ring Road, Millennium Market"},
    {"Shree Krishna Fabrics", "Surat Retailers", "Surat", "Gujarat", "24", "A-204, Surat Textile Market"},
    {"Laxmi Vastra Bhandar", "Surat Retailers", "Surat", "Gujarat", "24", "Shop 18, Kohinoor Market"},
    {"Patel Dress Materials", "Surat Retailers", "Surat", "Gujarat", "24", "B-11, Raghukul Market"},
    {"Mahadev Silk Mills", "Surat Retailers", "Surat", "Gujarat", "24", "Plot 44, Sachin GIDC"},
    {"Radhe Creation", "Surat Retailers", "Surat", "Gujarat", "24", "3rd Floor, Abhishek Market"},
    {"Jay Ambe Textiles", "Surat Retailers", "Surat", "Gujarat", "24", "G-7, Shiv Shakti Market"},
    {"Gokul Fashion", "Surat Retailers", "Surat", "Gujarat", "24", "45, Salabatpura Main Road"},
    {"Sethi Hosiery House", "Outstation Dealers", "Ludhiana", "Punjab", "03", "Gur Mandi, Near Clock Tower"},
    {"Gill Woollens", "Outstation Dealers", "Ludhiana", "Punjab", "03", "Chaura Bazaar"},
    {"Arora Garments", "Outstation Dealers", "Ludhiana", "Punjab", "03", "Focal Point Phase 5"},
    {"Bansal Knitwear", "Outstation Dealers", "Ludhiana", "Punjab", "03", "Industrial Area B"},
    {"Murugan Knit Fabs", "Outstation Dealers", "Tiruppur", "Tamil Nadu", "33", "Kumar Nagar, Avinashi Road"},
    {"Sri Velavan Garments", "Outstation Dealers", "Tiruppur", "Tamil Nadu", "33", "Khaderpet Main Road"},
    {"Kaveri Cotton Mills", "Outstation Dealers", "Tiruppur", "Tamil Nadu", "33", "Palladam Road"},
    {"Mehta Cloth Stores", "Outstation Dealers", "Mumbai", "Maharashtra", "27", "Mangaldas Market, Kalbadevi"},
    {"Jain Saree Emporium", "Outstation Dealers", "Jaipur", "Rajasthan", "08", "Johari Bazaar"},
    {"Goyal Textiles", "Outstation Dealers", "Delhi", "Delhi", "07", "Gandhi Nagar Market"},
    {"Singh Cloth House", "Outstation Dealers", "Amritsar", "Punjab", "03", "Hall Bazaar"},
    {"Kumar Fashion Point", "Outstation Dealers", "Indore", "Madhya Pradesh", "23", "Rajwada, MT Cloth Market"},
    {"Sharma Vastralaya", "Sundry Debtors", "Ahmedabad", "Gujarat", "24", "Relief Road"},
    {"Desai Brothers", "Sundry Debtors", "Vadodara", "Gujarat", "24", "Mandvi Road"},
    {"New Bombay Dresses", "Sundry Debtors", "Pune", "Maharashtra", "27", "Laxmi Road"},
    {"Bhagwati Traders", "Sundry Debtors", "Rajkot", "Gujarat", "24", "Dharmendra Road"},
    {"Modi Garments", "Sundry Debtors", "Nagpur", "Maharashtra", "27", "Itwari Cloth Market"},
    {"Vaishnavi Collection", "Sundry Debtors", "Hyderabad", "Telangana", "36", "Begum Bazaar"},
    {"Annapurna Stores", "Sundry Debtors", "Bhopal", "Madhya Pradesh", "23", "New Market"},
    {"Rathi Sarees", "Sundry Debtors", "Surat", "Gujarat", "24", "Ghod Dod Road"},
    {"Chawla Readymade", "Sundry Debtors", "Ludhiana", "Punjab", "03", "Ghumar Mandi"},
    {"Om Sai Textiles", "Sundry Debtors", "Nashik", "Maharashtra", "27", "Main Road"},
    {"Shubh Laxmi Fashions", "Sundry Debtors", "Udaipur", "Rajasthan", "08", "Bapu Bazaar"},
    {"Cash Customer - Counter", "Sundry Debtors", "Surat", "Gujarat", "24", ""},
};

} // namespace

// Item n depends on the seed, the clashing codes and the items before it, not on count, so a
// larger batch begins with the same items as a smaller one. today moves only the price dates.
std::vector<Json> demoTallyStockItems(const std::string& companyGuid, int count,
                                      const std::vector<std::string>& clashingCodes, const std::string& today)
{
    SeedRandom random(0x7a11e5u);
    std::vector<Json> items;
    items.reserve(std::size_t(count));
    std::size_t clash = 0;
    for (int number = 1; number <= count; ++number) {
        const auto& line = lines()[std::size_t(number - 1) % lines().size()];
        const auto& name = random.pick(line.names);
        const auto& finish = random.pick(line.finishes);
        char code[32];
        // Kept apart from partNumber because the photo file is named after it even when the part
        // number is replaced below.
        std::snprintf(code, sizeof code, "SGT-%s-%04d", line.prefix, 1000 + number);
        // Stands unless replaced below. Given two clashing codes, items 13 and 110 take them and
        // 207 finds none left.
        std::string partNumber = code;
        // Named as a wholesaler's books name them: the make, the finish and the design number.
        std::string itemName = name + " - " + finish + " (D." + std::to_string(1000 + number) + ")";
        // A few that an import must flag: a code the catalogue holds already, one repeated in the
        // batch, a name repeated in the batch.
        if (number % 97 == 13 && clash < clashingCodes.size()) partNumber = clashingCodes[clash++];
        if (number % 89 == 2 && number > 2) partNumber = items.back().value("partNumber", partNumber);
        if (number % 83 == 3 && number > 3) itemName = items.back().value("name", itemName);
        const int rupees = random.between(line.lowRupees, line.highRupees);
        // Money is held in whole paise, with half a rupee added to some rates: 420 rupees becomes
        // 42000 or 42050.
        const std::int64_t ratePaise = std::int64_t(rupees) * 100 + (random.chance(30) ? 50 : 0);
        // Two to four draws with repeats dropped, so an item can end up with a single colour but
        // never with none.
        std::vector<std::string> colours;
        for (int c = random.between(2, 4); c > 0; --c) {
            const auto& colour = random.pick(kColours);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
        }
        // Braced entries are evaluated in order, so mrpDate draws before closingBalance, and
        // swapping them would change both. The MRP is the rate plus 65%, rounded up to a full
        // rupee: 42050 gives 69382, then 69400. unit and group are compared as std::string because
        // == on two const char* compares addresses. The closing balance can be negative, down to
        // -6.
        Json item{{"guid", guidOf("a1", number)},
                  {"companyGuid", companyGuid},
                  {"masterId", 4000 + number * 3},
                  {"name", itemName},
                  {"partNumber", partNumber},
                  {"category", line.group},
                  {"unit", line.unit},
                  {"mrpPaise", (ratePaise * 165 / 100 + 99) / 100 * 100},
                  {"mrpDate", addDays(today, -random.between(20, 200))},
                  {"hsn", std::string(line.unit) == std::string("Dzn") ? "6109" : "5407"},
                  {"colors", joined(colours)},
                  {"packing", line.packing},
                  {"setOf", line.sizes.empty() ? 1 : int(line.sizes.size())},
                  {"description", finish + ", " + std::string(line.group == std::string("Hosiery") ? "Tiruppur" : "Surat") +
                                      " make"},
                  {"closingBalance", random.between(-6, 240)}};
        // Most carry the standard selling rate; some only the Mrp price list.
        if (!random.chance(12)) item["ratePaise"] = ratePaise;
        // Left out, not stored empty, for goods without sizes.
        if (!line.sizes.empty()) item["sizes"] = joined(line.sizes);
        // GST at 5% below ₹1,000 and 12% above, as on garments; a few were never given one.
        if (number % 23 != 7) item["taxBps"] = rupees < 1000 ? 500 : 1200;
        // An item has one photo at most, and the order of the tests decides where they overlap: 36
        // is missing and 9 is outside, though other multiples of 9, such as 18, get an empty list.
        Json photos = Json::array();
        const auto file = std::string("D:\\Tally Data\\Stockitem\\") + code + ".jpg";
        if (number % 31 == 5) photos.push_back(Json{{"file", file}, {"state", "missing"}});
        else if (number % 53 == 9) photos.push_back(Json{{"file", std::string("E:\\Old Photos\\") + code + ".jpg"}, {"state", "outside"}});
        else if (number % 71 == 11) photos.push_back(Json{{"file", file}, {"state", "invalid"}});
        else if (number % 9 != 0) photos.push_back(Json{{"file", file}, {"state", "ok"}});
        item["photos"] = photos;
        items.push_back(std::move(item));
    }
    return items;
}

void seedSimulatedTallyCompany(SqliteDb& db, const std::string& workspaceId, const std::string& today)
{
    // Stops at any company, not just this one, so the demo's goods and debtors are not added
    // beside those of another.
    if (!tallyCompanies(db, workspaceId).empty()) return;
    const std::string guid = kDemoTallyCompanyGuid;
    // Items and parties refer to these groups by name: stockGroups repeats the groups in lines(),
    // debtorGroups covers those in kParties, so a group renamed in one place must be renamed in
    // the other. An empty classes array stands for a voucher type without classes.
    const Json company{
        {"guid", guid},
        {"name", kDemoTallyCompanyName},
        {"voucherTypes", Json::array({Json{{"name", "Sales"}, {"class", "Sales"}, {"classes", Json::array({"GST Sale", "Interstate Sale"})}},
                                      Json{{"name", "Sales - Counter"}, {"class", "Sales"}, {"classes", Json::array()}},
                                      Json{{"name", "Sales - Ring Road"}, {"class", "Sales"}, {"classes", Json::array({"Local Sale"})}},
                                      Json{{"name", "Sales Order"}, {"class", "Sales Order"}, {"classes", Json::array()}}})},
        {"godowns", Json::array({"Main Location", "Ring Road Godown", "Sachin GIDC Godown"})},
        {"salesLedgers", Json::array({"Sales", "Sales - GST 5%", "Sales - GST 12%", "Sales - Interstate"})},
        {"stockGroups", Json::array({"Sarees", "Salwar Suits", "Kurtis", "Hosiery", "Leggings", "Shawls and Stoles"})},
        {"debtorGroups", Json::array({Json{{"name", "Sundry Debtors"}, {"parent", ""}},
                                      Json{{"name", "Surat Retailers"}, {"parent", "Sundry Debtors"}},
                                      Json{{"name", "Outstation Dealers"}, {"parent", "Sundry Debtors"}}})}};
    putTallyCompany(db, workspaceId, company);

    // Two of the catalogue's own codes come back from Tally under other items.
    std::vector<std::string> clashing;
    // Takes the codes of up to two articles whose id has an even number of characters and whose
    // sku is a non-empty string. If fewer are found, the items that would have clashed keep their
    // own codes.
    const auto held = documentsOf(db, workspaceId, "article");
    for (const auto& article : *held) {
        const auto sku = article->body.value("sku", Json());
        if (sku.is_string() && !sku.get<std::string>().empty() && clashing.size() < 2 && article->id.size() % 2 == 0)
            clashing.push_back(sku.get<std::string>());
    }
    // 312 gives 52 items from each of the six entries in lines(), and is enough to reach the
    // repeated codes and names.
    for (const auto& item : demoTallyStockItems(guid, 312, clashing, today)) putTallyStockItem(db, workspaceId, item);

    // A separate generator, so a change in the number of items or in their draws leaves the
    // debtors as they are.
    SeedRandom random(0x9a27e5u);
    int number = 0;
    for (const auto& party : kParties) {
        // Counts from 1 and decides who has no GSTIN: 4, 11, 18, 25 and 32. The last is the
        // counter account, which the name test below would leave out at another position too.
        ++number;
        // The phone comes to ten digits: a 9, one digit from 7 to 9, and eight more.
        Json record{{"guid", guidOf("d7", number)},
                    {"companyGuid", guid},
                    {"name", party.name},
                    {"group", party.group},
                    {"city", party.city},
                    {"state", party.state},
                    {"address", party.address},
                    {"phone", "9" + std::to_string(random.between(7, 9)) + std::to_string(random.between(10000000, 99999999))}};
        // Small traders and the counter account are not registered for GST.
        if (number % 7 != 4 && std::string(party.name).rfind("Cash", 0) != 0) record["gstin"] = gstin(party.stateCode, random);
        putTallyParty(db, workspaceId, record);
    }
}

void seedDemoTally(SqliteDb& db, const std::string& workspaceId, const std::string& today)
{
    // Looks for the bridge, not the company, so a workspace that holds the company already still
    // gets its bridge.
    if (tallyBridge(db, workspaceId)) return;
    seedSimulatedTallyCompany(db, workspaceId, today);
    const std::string guid = kDemoTallyCompanyGuid;

    TallyBridge bridge;
    bridge.paired = true;
    bridge.label = "Tally computer";
    bridge.pairedAt = addDays(today, -40) + "T10:15:00.000Z";
    bridge.connection = 1;
    bridge.online = true;
    bridge.lastSeenAt = today + "T09:58:00.000Z";
    bridge.tally = true;
    bridge.photosEnabled = true;
    bridge.version = "0.8.1";
    // Must be the guid the company is stored under, which is why both take it from
    // kDemoTallyCompanyGuid.
    bridge.permittedCompanies = {guid};
    bridge.capabilities = {"companies", "catalogue", "photos", "parties", "vouchers"};
    putTallyBridge(db, workspaceId, bridge);
}
