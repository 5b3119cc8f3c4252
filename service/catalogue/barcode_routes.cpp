#include "access/rights.h"
#include "access/secure_random.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_routes.h"
#include "catalogue/catalogue_store.h"
#include "http/router.h"
#include "http/service_context.h"
#include "storage/store.h"

#include <set>

namespace {

constexpr int kAttempts = 20;

// EAN-13 in the range kept for a business's own use (prefix 2), so it never clashes with a
// maker's printed code.
std::string ownUseCode()
{
    std::string digits = "2";
    for (const char c : secureRandomHex(22)) {
        if (digits.size() == 12) break;
        const int value = c <= '9' ? c - '0' : c - 'a' + 10;
        if (value < 10) digits.push_back(char('0' + value));
    }
    while (digits.size() < 12) digits.push_back('0');
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits.push_back(char('0' + (10 - sum % 10) % 10));
    return digits;
}

// Nothing is kept: the code is reserved only once an article is saved with it.
void postCatalogueBarcodesAutoGenerate(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    if (!holds(user, "catalogue.create") && !holds(user, "catalogue.edit"))
        throw HttpError(403, "Adding or editing articles is not enabled for your account.");
    // Compared as a scan compares them; spoiled records give what codes they still hold.
    std::set<std::string> taken;
    for (const auto& article : *workspaceArticles(context.store, user.workspaceId))
        for (auto& code : articleCodes(article->body)) taken.insert(std::move(code));
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (auto code = ownUseCode(); !taken.count(code)) return sendJson(call.response, Json{{"barcode", code}});
    throw HttpError(503, "No free barcode was found. Try again.");
}

} // namespace

void addBarcodeRoutes(Router& router, ServiceContext& context)
{
    router.add("POST", "/catalogue/barcodes/auto-generate", catalogueRoute([&context](Call& call) { postCatalogueBarcodesAutoGenerate(call, context); }));
}
