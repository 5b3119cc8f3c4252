/*
 * Generates the demo's articles from a table of garment groups, each with its styles, fabrics,
 * sizes and price range. For each article the code draws the details, builds the JSON record with
 * stock and write-back state, and then describes its photos by pattern and colours without drawing
 * them. All choices come from one generator with a constant seed, passed by reference through the
 * helpers. The order of the draws is therefore part of the result: a new draw in the middle
 * changes all articles after it.
 */
#include "demo/demo_catalogue.h"

#include "demo/seed_random.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// A colour's name goes into the article records, its value into the photos.
struct Colour
{
    std::string name;
    std::uint32_t rgb;
};

// Photos refer to a colour by its position here, so reordering the list changes the accents and
// the pictures. Names must be unique, because pickColours and colourIndex go by them.
const std::vector<Colour> kColours{
    {"Maroon", 0x7b1e2b},      {"Navy", 0x1f2f5c},      {"Mustard", 0xd4a019},  {"Bottle Green", 0x1e5b3a},
    {"Rani Pink", 0xd6246e},   {"Peach", 0xf4b393},     {"Sky Blue", 0x7fb7e6}, {"Off White", 0xf1ede2},
    {"Black", 0x232323},       {"Beige", 0xd9c7a5},     {"Rust", 0xb4532a},     {"Teal", 0x1d7a7a},
    {"Lavender", 0xb9a3d6},    {"Olive", 0x6b7b2e},     {"Red", 0xc0282d},      {"Royal Blue", 0x2748a8},
    {"Grey Melange", 0x9a9a9a}, {"Cream", 0xede3c8},     {"Mint", 0xa8dcc2},     {"Wine", 0x5e1a2e},
};

// The recipe for one category of articles. Lists are drawn from or cycled through, so none of them
// may be empty.
struct Group
{
    std::string category;
    // The audience suggested for the whole group; a single article may end up with another.
    std::string audience;
    // Prefix of the SKU.
    std::string code;
    // Articles made in each round over the table. The counts add up to 450, the size of the
    // standard catalogue.
    int count;
    // Taken in turn, not drawn, so a group shows its styles evenly: 60 kurtis in six styles make
    // ten of each.
    std::vector<std::string> styles;
    std::vector<std::string> finishes;
    std::vector<std::string> fabrics;
    // One of these is drawn for each article. More than one size makes the article a set sold
    // together; a single entry such as "Free Size" does not.
    std::vector<std::vector<std::string>> sizeSets;
    // Prices rise from here in steps of ten rupees, so the difference to highRupees should be a
    // multiple of ten for the upper price to be reached.
    int lowRupees;
    int highRupees;
    std::string unit;
    // Used only for articles that are not a set; a set is packed by its number of sizes.
    int packing;
    // Patterns used here must also be listed in demoDrawings, which otherwise would not return
    // their pictures.
    std::vector<FabricPattern> patterns;
    std::string detail; // a phrase for the description
};

using P = FabricPattern;

// The order counts: running numbers, and with them ids and SKUs, go through the groups from top to
// bottom. A changed count shifts all groups below it.
const std::vector<Group> kGroups{
    {"Kurtis", "women", "KUR", 60,
     {"A-Line Kurti", "Straight Kurti", "Anarkali Kurti", "Angrakha Kurti", "High-Low Kurti", "Kaftan Kurti"},
     {"Printed", "Embroidered", "Block Print", "Foil Print", "Chikankari", "Bandhani"},
     {"Rayon", "Cotton", "Georgette", "Cotton Slub"},
     {{"S", "M", "L", "XL", "XXL"}, {"M", "L", "XL", "XXL", "3XL"}},
     349, 1199, "piece", 5, {P::blockPrint, P::paisleyDots, P::stripes}, "three-quarter sleeves and side slits"},
    {"Sarees", "women", "SAR", 50,
     {"Saree with Blouse Piece", "Party Wear Saree", "Daily Wear Saree", "Border Saree", "Half-Half Saree"},
     {"Zari Border", "Printed", "Woven", "Sequinned", "Kanjivaram Style", "Leheriya"},
     {"Georgette", "Chiffon", "Cotton Silk", "Banarasi Silk", "Linen", "Art Silk"},
     {{"Free Size"}},
     449, 3499, "piece", 4, {P::plainWeave, P::paisleyDots, P::blockPrint}, "a 0.8 m unstitched blouse piece"},
    {"Shirts", "men", "SHT", 45,
     {"Formal Shirt", "Casual Shirt", "Linen Shirt", "Oxford Shirt", "Mandarin Collar Shirt"},
     {"Checked", "Striped", "Solid", "Chambray", "Self Design"},
     {"Cotton", "Linen Blend", "Poly-Cotton", "Denim"},
     {{"38", "40", "42", "44"}, {"S", "M", "L", "XL"}},
     379, 1399, "piece", 4, {P::stripes, P::checks, P::plainWeave}, "full sleeves and a single chest pocket"},
    {"Leggings", "women", "LEG", 30,
     {"Churidar Leggings", "Ankle Leggings", "Shimmer Leggings", "Palazzo Leggings"},
     {"Solid", "4-Way Stretch", "Shimmer", "Ribbed"},
     {"Cotton Lycra", "Viscose Lycra"},
     {{"Free Size"}, {"M", "L", "XL", "XXL"}},
     1799, 3199, "dozen", 12, {P::plainWeave, P::stripes}, "a comfortable elastic waist"},
    {"Dupattas", "women", "DUP", 30,
     {"Dupatta", "Stole", "Bridal Dupatta"},
     {"Phulkari", "Banarasi", "Tie-Dye", "Gota Patti", "Printed"},
     {"Chiffon", "Cotton Mul", "Silk Blend", "Net"},
     {{"Free Size"}},
     149, 899, "piece", 10, {P::paisleyDots, P::blockPrint, P::plainWeave}, "tassels on both ends"},
    {"Kids Wear", "children", "KID", 45,
     {"Frock", "Kurta Pyjama Set", "T-Shirt and Shorts Set", "Lehenga Choli", "Dungaree Set"},
     {"Printed", "Embroidered", "Festive", "Everyday", "Cartoon Print"},
     {"Cotton", "Hosiery", "Rayon"},
     {{"1-2Y", "3-4Y", "5-6Y", "7-8Y", "9-10Y"}, {"2-3Y", "4-5Y", "6-7Y", "8-9Y"}},
     219, 899, "pack", 5, {P::blockPrint, P::stripes, P::checks}, "soft seams for all-day wear"},
    {"Salwar Suits", "women", "SUI", 40,
     {"Unstitched Dress Material", "Patiala Suit Set", "Palazzo Suit Set", "Sharara Suit Set"},
     {"Embroidered", "Printed", "Mirror Work", "Chanderi", "Schiffli"},
     {"Cotton", "Chanderi", "Muslin", "Rayon"},
     {{"S", "M", "L", "XL", "XXL"}, {"Free Size"}},
     599, 2199, "piece", 5, {P::blockPrint, P::paisleyDots}, "a matching dupatta"},
    {"T-Shirts", "unisex", "TSH", 30,
     {"Round Neck T-Shirt", "Polo T-Shirt", "Oversized T-Shirt", "Henley T-Shirt"},
     {"Solid", "Striped", "Printed", "Melange"},
     {"Cotton Jersey", "Cotton Pique", "Poly Dry-Fit"},
     {{"S", "M", "L", "XL"}, {"M", "L", "XL", "XXL"}},
     179, 449, "piece", 4, {P::stripes, P::plainWeave}, "a ribbed collar"},
    {"Nightwear", "women", "NGT", 25,
     {"Nighty", "Pyjama Set", "Kaftan Gown", "Night Suit"},
     {"Printed", "Floral", "Checked", "Solid"},
     {"Cotton", "Rayon", "Satin"},
     {{"M", "L", "XL", "XXL"}},
     249, 699, "piece", 4, {P::paisleyDots, P::checks, P::blockPrint}, "a relaxed fit"},
    {"Suiting", "men", "SUT", 30,
     {"Trouser Length", "Suit Length", "Safari Length", "Blazer Length"},
     {"Terry Wool", "Self Stripe", "Matty", "Twill", "Glen Check"},
     {"Poly-Viscose", "Wool Blend", "Terry Rayon", "Linen"},
     {{"1.25 m"}, {"3.25 m"}},
     299, 1899, "piece", 10, {P::plainWeave, P::stripes, P::checks}, "a fall suited to formal tailoring"},
    {"Lehengas", "women", "LEH", 20,
     {"Bridal Lehenga", "Party Lehenga", "Lehenga Choli Set", "Crop Top Lehenga"},
     {"Zari Work", "Sequinned", "Mirror Work", "Printed"},
     {"Velvet", "Net", "Art Silk", "Georgette"},
     {{"Free Size"}, {"S", "M", "L", "XL"}},
     1499, 6999, "piece", 1, {P::paisleyDots, P::blockPrint}, "a can-can lining and a matching dupatta"},
    {"Jeans", "men", "JNS", 25,
     {"Slim Fit Jeans", "Regular Fit Jeans", "Tapered Jeans", "Cargo Jeans"},
     {"Stone Wash", "Rinse Wash", "Distressed", "Raw"},
     {"Stretch Denim", "Cotton Denim"},
     {{"28", "30", "32", "34", "36"}, {"30", "32", "34", "36", "38"}},
     549, 1299, "piece", 5, {P::plainWeave, P::checks}, "five pockets and a button fly"},
    {"Kurta Pyjama", "men", "KPJ", 20,
     {"Kurta Pyjama Set", "Pathani Suit", "Short Kurta", "Nehru Jacket Set"},
     {"Solid", "Self Design", "Embroidered", "Printed"},
     {"Cotton", "Linen", "Art Silk", "Khadi"},
     {{"S", "M", "L", "XL", "XXL"}, {"38", "40", "42", "44"}},
     499, 2499, "piece", 5, {P::plainWeave, P::stripes, P::blockPrint}, "a mandarin collar"},
};

// Labels of the first four photos. The fourth has to stay the close-up, because demoCatalogue
// gives that place the plain weave.
const std::vector<std::string> kPhotoLabels{"Front", "Back", "Detail", "Fabric close-up"};
const std::vector<std::string> kNotes{
    "Reorder from the Surat mill every Monday.",
    "Top seller at the Diwali exhibition.",
    "Ask for the new colour card before booking large lots.",
    "Packing in transparent polybags, 5 per box.",
};

// EAN-13 with the India prefix 890 and a valid check digit.
std::string barcode(SeedRandom& random)
{
    // Nine drawn digits fill this up to twelve, and the check digit makes thirteen.
    std::string digits = "890";
    while (digits.size() < 12) digits.push_back(char('0' + random.between(0, 9)));
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    // Every second digit counts three times. 890 followed by nine zeros has the sum 35 and so ends
    // in 5; a sum that ends in 0 gives 10, which the outer remainder turns into 0.
    digits.push_back(char('0' + (10 - sum % 10) % 10));
    return digits;
}

std::string lower(std::string text)
{
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The article that is always stock only with a short shelf, so that an order form can ask more
// of it than is free.
constexpr int kShortShelfSerial = 64;

// Changes a finished snapshot instead of drawing another one, so the articles that follow stay the
// same.
void shortShelf(Json& stock)
{
    constexpr int kLeft = 18;
    stock["status"] = "shortage";
    // The three figures go together, as in the shortages that stockSnapshot makes.
    for (const char* key : {"available", "quantity", "balance"}) stock[key] = kLeft;
}

// The roll sorts articles into bands: up to 70 in stock, 71 to 82 short, 83 to 96 out of stock,
// and 97 to 100 never counted.
Json stockSnapshot(SeedRandom& random, const std::string& unit, const std::string& today)
{
    const int roll = random.between(1, 100);
    std::string status = "available";
    // Drawn before the band is known, so this draw is made for every article, even where the
    // figure is replaced or dropped.
    int available = random.between(24, 480);
    int shortage = 0;
    int balance = available;
    if (roll > 96) {
        // Never counted: the snapshot says nothing about the shelf.
        return Json{{"status", "unknown"}, {"available", 0}, {"shortage", 0}, {"quantity", 0}, {"unit", unit},
                    {"balance", 0}, {"asOfDate", ""}, {"checkedAt", ""}};
    }
    // The bands are tested from the top down, so each test needs only its lower limit.
    if (roll > 82) {
        status = "out_of_stock";
        available = 0;
        shortage = random.between(0, 30);
        // Some articles have a balance below zero, from -1 to -12, while the available quantity
        // stays at 0.
        balance = random.chance(40) ? -random.between(1, 12) : 0;
    } else if (roll > 70) {
        status = "shortage";
        available = random.between(2, 18);
        shortage = random.between(6, 60);
        // Balance was copied from the first draw and has to follow the new figure.
        balance = available;
    }
    return Json{{"status", status},
                {"available", available},
                {"shortage", shortage},
                {"quantity", available},
                {"unit", unit},
                {"balance", balance},
                {"asOfDate", today},
                {"checkedAt", today + "T04:30:00.000Z"}};
}

// Returns the names and appends their values to rgb in the same order.
std::vector<std::string> pickColours(SeedRandom& random, std::vector<std::uint32_t>& rgb)
{
    std::vector<std::string> names;
    const int count = random.between(2, 4);
    // Draws again when a colour comes up twice. This ends because at most four different ones are
    // wanted and the list has twenty; a repeat still uses up a draw.
    while (int(names.size()) < count) {
        const auto& colour = random.pick(kColours);
        if (std::find(names.begin(), names.end(), colour.name) != names.end()) continue;
        names.push_back(colour.name);
        rgb.push_back(colour.rgb);
    }
    return names;
}

// A drawing depends only on the pattern and the main colour, so the photos of
// several hundred articles come from about a hundred pictures.
DemoPhoto photoOf(const std::string& id, const std::string& label, FabricPattern pattern, std::size_t colour)
{
    const auto main = kColours[colour % kColours.size()].rgb;
    // With twenty colours the accent is never the main colour: position 0 leads to 3, and no
    // position leads to itself. Another length of the list can break this.
    const auto accent = kColours[(colour * 7 + 3) % kColours.size()].rgb;
    // The last value numbers the picture by pattern and colour only. The factor 131 is larger than
    // the number of colours, so two different pairs cannot share a number: pattern value 2 with
    // colour 5 gives 267.
    return DemoPhoto{id, label, pattern, {main, accent, 0xf1ede2}, std::uint64_t(pattern) * 131 + colour};
}

// Finds the way back from a name in a record to its position in kColours.
std::size_t colourIndex(const std::string& name)
{
    for (std::size_t i = 0; i < kColours.size(); ++i)
        if (kColours[i].name == name) return i;
    // An unknown name falls back to the first colour; names from pickColours are always found.
    return 0;
}

// Number of photos for one article, from 0 to 12.
int photoCountFor(SeedRandom& random, int serial, bool benchmark)
{
    // In a large benchmark catalogue the later articles have one photo at most, so the number of
    // photos grows more slowly than that of the articles.
    if (benchmark && serial > 500) return random.chance(75) ? 1 : 0;
    if (serial == 1) return 6; // the first article always shows a full gallery
    // Up to 8 no photo, 9 to 80 one to four, 81 to 94 five to eight, and above that nine to
    // twelve.
    const int roll = random.between(1, 100);
    if (roll <= 8) return 0;
    if (roll <= 80) return random.between(1, 4);
    if (roll <= 94) return random.between(5, 8);
    return random.between(9, 12);
}

// Tally write-back states: most articles have none, some wait, a few were
// written or stopped.
Json tallyWrite(SeedRandom& random, std::int64_t pricePaise, const Json& stock, const std::string& today)
{
    // One draw decides everything: 1 to 4 a waiting price change, 5 a waiting count, 6 to 8
    // written, 9 stopped. From 10 on the result is a JSON null, so the record still has the key.
    const int roll = random.between(1, 100);
    if (roll <= 4) {
        // Twenty rupees more, in paise: 34950 becomes 36950. The record keeps the old price, and
        // the new one appears only in the waiting change.
        const auto raised = pricePaise + 2000;
        return Json{{"status", "staged"},
                    {"kind", "edit"},
                    {"message", "Rate change waits for the next Tally sync."},
                    {"fields", Json{{"pricePaise", raised}}},
                    {"before", Json{{"pricePaise", pricePaise}}},
                    {"stagedAt", today + "T06:10:00.000Z"}};
    }
    // The counted quantity is six more than the snapshot shows as available, so the waiting count
    // always differs from it.
    if (roll == 5)
        return Json{{"status", "staged"},
                    {"kind", "quantity"},
                    {"message", "Physical count waits for the next Tally sync."},
                    {"adjustment", Json{{"quantity", stock.value("available", 0) + 6}, {"reason", "Godown count"}}},
                    {"stagedAt", today + "T06:20:00.000Z"}};
    if (roll <= 8)
        return Json{{"status", "synced"}, {"kind", "edit"}, {"message", "Written to Tally on " + addDays(today, -1) + "."}};
    if (roll == 9) return Json{{"status", "cancelled"}, {"kind", "edit"}, {"message", "Stopped by Harish Mehta."}};
    // What Tally refused is the Tally seed's to say, as its last sync run left it.
    return nullptr;
}

} // namespace

// Returns each picture the catalogue's photos can call for, once: five patterns in twenty colours
// make 100. Id and label stay empty, as they do not affect the drawing.
std::vector<DemoPhoto> demoDrawings()
{
    constexpr FabricPattern patterns[]{P::stripes, P::checks, P::blockPrint, P::paisleyDots, P::plainWeave};
    std::vector<DemoPhoto> out;
    for (const auto pattern : patterns)
        for (std::size_t colour = 0; colour < kColours.size(); ++colour) out.push_back(photoOf({}, {}, pattern, colour));
    return out;
}

// The workspace's own audiences. demoCatalogue assigns articles to these ids, and the customers in
// demo_business.cpp name them too.
std::vector<Json> demoAudiences()
{
    return {Json{{"id", "plus-size"}, {"name", "Plus Size"}}, Json{{"id", "teens"}, {"name", "Teens"}}};
}

// A count of 0 or less gives the standard catalogue; a positive one gives exactly that many
// articles.
std::vector<DemoArticle> demoCatalogue(const std::string& today, int count)
{
    SeedRandom random(20261231);
    std::vector<DemoArticle> out;
    // Only changes the photos of articles after number 500, so a smaller or larger count still
    // begins with the same articles as the standard catalogue.
    const bool benchmark = count > 0;
    int standard = 0;
    for (const auto& group : kGroups) standard += group.count;
    const int total = benchmark ? count : standard;
    int serial = 0;
    // Goes over the table again until there are enough articles. A count of 1000 takes two full
    // rounds of 450 and the first 100 of a third.
    for (int round = 0; serial < total; ++round) {
      for (const auto& group : kGroups) {
        // The second test ends the last round in the middle of a group; the groups after it are
        // then passed over.
        for (int n = 0; n < group.count && serial < total; ++n) {
            ++serial;
            const auto& style = group.styles[std::size_t(n) % group.styles.size()];
            const auto& finish = random.pick(group.finishes);
            const auto& fabric = random.pick(group.fabrics);
            const auto& sizes = random.pick(group.sizeSets);
            std::vector<std::uint32_t> rgb;
            const auto colours = pickColours(random, rgb);

            char id[32], sku[48];
            std::snprintf(id, sizeof id, "itm-%04d", serial);
            // Steps of seven leave gaps between the numbers. The first article is KUR-1007, and
            // number 64 is SAR-1448.
            std::snprintf(sku, sizeof sku, "%s-%d", group.code.c_str(), 1000 + serial * 7);

            // For kurtis the draw runs from 0 to 85, which gives 349 to 1199 rupees in steps of
            // ten.
            const int rupees = group.lowRupees + random.between(0, (group.highRupees - group.lowRupees) / 10) * 10;
            const std::int64_t pricePaise = std::int64_t(rupees) * 100 + (random.chance(30) ? 50 : 0);
            // Readymade garments above ₹1,000 a piece carry 12 % GST, the rest 5 %.
            const bool perPiece = group.unit == "piece";
            // In hundredths of a percent. A kurti at 1199 rupees gets 1200, a saree at any price
            // 500. Leggings cost more than 1000 but are sold by the dozen, so they stay at 500 as
            // well.
            const int taxBps = perPiece && rupees > 1000 && group.category != "Sarees" ? 1200 : 500;
            // With five sizes an article is packed in fives and has setOf 5; a free size saree is
            // packed in fours and has setOf 0.
            const bool isSet = sizes.size() > 1;
            // From the second round on a number is added, starting with 2, to tell repeated names
            // apart.
            const std::string name = fabric + " " + finish + " " + style + (round > 0 ? " " + std::to_string(round + 1) : "");
            // Spreads the updates over the last 40 days: number 45 was updated five days ago at
            // 05:30:45.
            const std::string updatedAt = addDays(today, -(serial % 40)) + "T05:30:" + (serial % 60 < 10 ? "0" : "") +
                                          std::to_string(serial % 60) + ".000Z";

            std::string policy = "can_produce";
            // The roll stays visible in the else branch, so one draw serves both tests: above 90
            // asks the owner, 71 to 90 is stock only.
            if (const int roll = random.between(1, 100); roll > 90) policy = "ask_owner";
            else if (roll > 70) policy = "stock_only";
            // Set after the draw and not instead of it, which keeps the sequence unchanged.
            if (serial == kShortShelfSerial) policy = "stock_only";

            // Some articles wait for classification; some belong to the workspace's own audiences.
            std::string audience = group.audience;
            // Up to 8 any article is unclassified. From 9 to 16 a size set ending in 3XL goes to
            // plus-size, and up to 30 T-shirts go to teens. A kurti with sizes S to XXL that rolls
            // 12 meets neither and keeps its group's audience, which is also stored as the
            // suggestion.
            if (const int roll = random.between(1, 100); roll <= 8) audience = "unclassified";
            else if (roll <= 16 && sizes.back() == "3XL") audience = "plus-size";
            else if (roll <= 30 && group.category == "T-Shirts") audience = "teens";

            // Decides the text, the pin and the revision of the note together, so an article
            // without a note has empty text and revision 0.
            const bool noted = random.chance(18);
            auto stock = stockSnapshot(random, group.unit, today);
            if (serial == kShortShelfSerial) shortShelf(stock);
            // The values in these braces are evaluated from top to bottom, and barcode, note and
            // tallyWrite draw from the generator. Moving one of them past another changes the
            // catalogue. The photo fields stay empty here, because the photos travel beside the
            // record.
            Json record{
                {"id", id},
                {"name", name},
                {"sku", sku},
                {"category", group.category},
                {"audience", audience},
                {"suggestedAudience", group.audience},
                {"sizes", sizes},
                {"colors", colours},
                {"fabric", fabric},
                {"packingQuantity", isSet ? int(sizes.size()) : group.packing},
                {"setOf", isSet ? int(sizes.size()) : 0},
                {"description", lower(finish) + " " + lower(style) + " in " + lower(fabric) + " with " + group.detail +
                                    ". Available in " + std::to_string(colours.size()) + " colours."},
                {"unit", group.unit},
                {"minQty", group.unit == "dozen" ? 1 : (isSet ? int(sizes.size()) : group.packing)},
                {"pricePaise", pricePaise},
                {"taxBps", taxBps},
                // A few articles still wait for their GST to be set up in Tally.
                {"taxConfigured", serial % 47 != 0},
                {"stock", stock},
                {"availabilityPolicy", policy},
                {"photoVersion", ""},
                {"photos", Json::array()},
                {"photoCount", 0},
                {"barcode", barcode(random)},
                {"tallyBarcode", ""},
                {"variantBarcodes", Json::array()},
                {"customFields", Json::object()},
                {"note", Json{{"text", noted ? random.pick(kNotes) : ""}, {"pinned", noted}, {"revision", noted ? 1 : 0}}},
                {"archived", serial % 29 == 0},
                {"updatedAt", updatedAt},
                {"tallyWrite", tallyWrite(random, pricePaise, stock, today)},
            };

            DemoArticle article{std::move(record), {}};
            const int photoCount = photoCountFor(random, serial, benchmark);
            for (int p = 0; p < photoCount; ++p) {
                // Photos go through the article's own colours in turn, so each picture shows a
                // colour the record lists.
                const auto colour = colourIndex(colours[std::size_t(p) % colours.size()]);
                // The close-up makes no draw.
                const auto pattern = p == 3 ? FabricPattern::plainWeave : random.pick(group.patterns);
                // After the four fixed labels the colour gives the name: with three colours, the
                // fifth photo takes the second colour and is called its "shade 5".
                const auto label = p < int(kPhotoLabels.size())
                                       ? kPhotoLabels[std::size_t(p)]
                                       : colours[std::size_t(p) % colours.size()] + " shade " + std::to_string(p + 1);
                // The first photo is "primary" and the next "photo-2", so there is no "photo-1".
                article.photos.push_back(photoOf(p == 0 ? "primary" : "photo-" + std::to_string(p + 1), label, pattern,
                                                 colour));
            }
            out.push_back(std::move(article));
        }
      }
    }
    return out;
}
