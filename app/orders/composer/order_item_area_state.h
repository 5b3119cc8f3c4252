#pragma once

#include "api/json.h"
#include "orders/composer/order_line.h"

#include <QString>

#include <optional>
#include <vector>

class OrderComposerState;

// What the item entry area shows, worked out without widgets.

// The entry fields' widths on a wide and on a narrow window.
[[nodiscard]] int scanFieldWidth(bool narrow);
[[nodiscard]] int searchFieldWidth(bool narrow);

// One piece of a search result's subtitle.
struct ResultPiece
{
    enum class Kind { Category, Code, VariantCodes, Rate, Stock, FreeStock };
    Kind kind = Kind::Category;
    QString text;
    bool dangerTag = false;  // "0 Stock" / "0 Free": a tag in the danger colour
    bool strong = false;     // the stock figure: bold primary green

    [[nodiscard]] bool operator==(const ResultPiece&) const = default;
};

struct ResultRights
{
    bool showRates = false;
    bool showTally = true;
    bool showReserved = true;
};

// "<sku> · <name>".
[[nodiscard]] QString resultTitle(const Json& article);
// The subtitle pieces in their order, each only when it applies. A figure of the wrong shape
// reads as absent.
[[nodiscard]] std::vector<ResultPiece> resultPieces(const Json& article, const ResultRights& rights);
// The article's booking policy, "can_produce" when it has none.
[[nodiscard]] QString resultPolicy(const Json& article);

// The zero-stock banner's text for the flagged lines, empty when no line is flagged.
[[nodiscard]] QString zeroStockBannerText(const std::vector<OrderLineDraft>& lines);

// The results panel: whether it stands, its count heading, the no-match text and the load-more
// button's text (none while there is no further page).
[[nodiscard]] bool resultsPanelShown(const OrderComposerState& state);
[[nodiscard]] QString resultsCountText(const OrderComposerState& state);
[[nodiscard]] QString noMatchText(const OrderComposerState& state);
[[nodiscard]] std::optional<QString> loadMoreText(const OrderComposerState& state);
