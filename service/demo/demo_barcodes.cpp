/*
 * Gives every seventh article, from the fourth on, a second barcode and an alias made from its
 * SKU, and keeps both distinct from the codes already in use.
 */
#include "demo/demo_barcodes.h"

#include <set>
#include <string>

namespace {

constexpr std::size_t kEvery = 7;
constexpr std::size_t kFirst = 3;

// An EAN-13 of the maker's range, made from the article's place so the demo stays the same.
std::string makersCode(std::size_t place)
{
    std::string digits = "8904";
    // Adding 100000000 keeps the leading zeros: place 3 gives 100023757, of which the last eight
    // digits are 00023757.
    const std::string serial = std::to_string(100000000 + (place * 7919) % 100000000);
    digits += serial.substr(serial.size() - 8);
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    // For place 3 the weighted sum is 103, so the check digit is 7. The outer remainder turns a 10
    // into 0.
    digits.push_back(char('0' + (10 - sum % 10) % 10));
    return digits;
}

std::string withoutDashes(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (c != '-') out.push_back(c);
    return out;
}

} // namespace

void addDemoTallyCodes(std::vector<DemoArticle>& articles)
{
    std::set<std::string> taken;
    for (const auto& article : articles) {
        taken.insert(article.record.value("barcode", std::string()));
        taken.insert(article.record.value("sku", std::string()));
    }
    for (std::size_t place = kFirst; place < articles.size(); place += kEvery) {
        auto& record = articles[place].record;
        const auto code = makersCode(place);
        const auto sku = record.value("sku", std::string());
        const auto alias = withoutDashes(sku);
        // A SKU without dashes equals its own alias, which is already taken, so that article is
        // skipped too.
        if (sku.empty() || taken.count(code) || taken.count(alias)) continue;
        taken.insert(code);
        taken.insert(alias);
        record["tallyBarcode"] = code;
        record["tallyAliases"] = Json::array({alias});
    }
}
