#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "storage/record_memory.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The article record's fields, in both directions: the one reader of each field a request
// writes (used by every route that writes it), and the tolerant reading of stored records.

// ---- reading stored records ---------------------------------------------------------------
// A stored record may predate a check or have been written behind the service. A value of
// another kind than its field holds reads as missing, so a spoiled record costs that field,
// and a record that is no article at all costs itself, never the list it is in.

// The text under `key`; `fallback` when the record has none there, or something else.
[[nodiscard]] std::string storedText(const Json& record, std::string_view key, std::string_view fallback = {});
// The truth value under `key`; `fallback` when the record has none there, or something else.
[[nodiscard]] bool storedFlag(const Json& record, std::string_view key, bool fallback = false);
// A record an article list may show: a map whose id is text.
[[nodiscard]] bool isArticleRecord(const Json& record);
// True when every field of the record holds what it should (nothing for readableArticle to do).
[[nodiscard]] bool articleFieldsFit(const Json& record);
// The stored value of `key` as readableArticle keeps it; none when nothing of it can stay.
[[nodiscard]] std::optional<Json> readableField(std::string_view key, const Json& value);
// The record without what its fields cannot hold: a value of the wrong kind, a list entry, a
// photo entry or a variant barcode row of the wrong shape is left off; other keys stay.
// A value that is no map gives an empty map.
[[nodiscard]] Json readableArticle(Json record);

// ---- fields a request writes ----------------------------------------------------------------

struct ArticleFieldChecks
{
    const UserRow& user;
    const Json& audiences; // key → label of what an article may be assigned
};

// One value of `key` as every route that writes the field stores it; HttpError 400 for a value
// the field cannot take, 403 for a field the user may not write. `key` is one of the article's
// writable fields (name, sku, category, fabric, sizes, colors, packingQuantity, setOf,
// description, unit, minQty, pricePaise, taxBps, priceAdjustPercent, audience, availabilityPolicy,
// archived, customFields, barcode, barcodeSplitMode, variantBarcodes).
[[nodiscard]] Json checkedArticleField(const std::string& key, const Json& value, const ArticleFieldChecks& checks);

// 409 when another article (by its id, `id` aside) has the code `sku`, ignoring letter case.
void requireOwnSku(const Collection& articles, const std::string& sku, std::string_view id);

// The codes a scan may name the article by (its barcode, Tally barcode and variant codes),
// trimmed and in lower case, each once.
[[nodiscard]] std::vector<std::string> articleCodes(const Json& article);
// 409 naming the article that holds one of `article`'s codes already (the article itself,
// by its id, aside).
void requireOwnCodes(const Collection& articles, const Json& article);
