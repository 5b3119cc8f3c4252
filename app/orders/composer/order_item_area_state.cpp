/*
 * Turns a found article, the draft's lines and the composer's search state into the plain values
 * and text the item area shows. The functions keep nothing between calls and change none of their
 * arguments. Article figures pass through one tolerant helper, so a malformed number reads as
 * missing instead of ending the row. The panel test and the count, no-match and load-more texts
 * read the same search fields, so they agree while that state stays unchanged.
 */
#include "orders/composer/order_item_area_state.h"

#include "api/values.h"
#include "orders/composer/order_composer_state.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kScanWidth = 275;
constexpr int kNarrowScanWidth = 245;
constexpr int kSearchWidth = 300;
constexpr int kNarrowSearchWidth = 240;
constexpr int kBannerCodes = 4;

// Search answers come from the service: a figure of the wrong shape reads as absent.
std::optional<double> figureAt(const Json& article, const char* key)
{
    // Caught here because one bad figure would otherwise cost the caller the row's remaining
    // pieces.
    try {
        return realAt(article, key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

int scanFieldWidth(bool narrow)
{
    return narrow ? kNarrowScanWidth : kScanWidth;
}

int searchFieldWidth(bool narrow)
{
    return narrow ? kNarrowSearchWidth : kSearchWidth;
}

QString resultTitle(const Json& article)
{
    return textAt(article, "sku") + QStringLiteral(" · ") + textAt(article, "name");
}

std::vector<ResultPiece> resultPieces(const Json& article, const ResultRights& rights)
{
    using Kind = ResultPiece::Kind;
    std::vector<ResultPiece> pieces;
    if (const QString category = textAt(article, "category"); !category.isEmpty())
        pieces.push_back({Kind::Category, category});
    // An empty barcode is still the article's barcode: the Tally one stands in only when absent.
    const QString code = (presentAt(article, "barcode") ? textAt(article, "barcode") : textAt(article, "tallyBarcode"))
                             .trimmed();
    if (!code.isEmpty()) pieces.push_back({Kind::Code, QStringLiteral("Code: ") + code});
    // An array or an object counts by its size; another shape, or none, counts as 0 and adds no
    // piece.
    const Json* variants = presentAt(article, "variantBarcodes");
    const qint64 variantCount = variants && (variants->is_array() || variants->is_object()) ? qint64(variants->size()) : 0;
    if (variantCount > 0) pieces.push_back({Kind::VariantCodes, counted(variantCount, QStringLiteral("variant code"))});
    if (rights.showRates) {
        const qint64 price = qint64(figureAt(article, "pricePaise").value_or(0));
        pieces.push_back({Kind::Rate, money(price) + QLatin1Char('/') + textAt(article, "unit")});
    }
    const std::optional<double> tally = figureAt(article, "tallyBalance");
    // An unknown balance gives no piece, while a known 0 or below gives the danger tag. The
    // trailing flags are dangerTag, then strong.
    if (rights.showTally && tally) {
        if (*tally <= 0) pieces.push_back({Kind::Stock, QStringLiteral("0 Stock"), true});
        else pieces.push_back({Kind::Stock, QStringLiteral("Stock: ") + formatQty(*tally), false, true});
    }
    const std::optional<double> free = figureAt(article, "netAvailableQty");
    // Free stock needs both rights, and is left out when the balance is known to be 0 or less, as
    // that tag already covers it. Balance 0 with free 0 gives just "0 Stock"; balance 8 with free
    // 0 gives the stock figure and "0 Free".
    if (rights.showTally && rights.showReserved && free && (!tally || *tally > 0)) {
        if (*free <= 0) pieces.push_back({Kind::FreeStock, QStringLiteral("0 Free"), true});
        else pieces.push_back({Kind::FreeStock, QStringLiteral("Free: ") + formatQty(*free)});
    }
    return pieces;
}

QString resultPolicy(const Json& article)
{
    const QString policy = textAt(article, "availabilityPolicy");
    return policy.isEmpty() ? QStringLiteral("can_produce") : policy;
}

QString zeroStockBannerText(const std::vector<OrderLineDraft>& lines)
{
    // Counts lines, while codes holds each code once in line order: two flagged lines of A1 and
    // one of B2 count as 3 lines with codes A1, B2.
    qint64 flagged = 0;
    QStringList codes;
    QSet<QString> seen;
    for (const OrderLineDraft& line : lines) {
        if (!line.isZeroStockFlagged()) continue;
        ++flagged;
        const QString code = line.sku.isEmpty() ? line.name : line.sku;
        if (seen.contains(code)) continue;
        seen.insert(code);
        codes << code;
    }
    if (flagged == 0) return {};
    QString text = QStringLiteral("0 Stock Flagged: ") + counted(flagged, QStringLiteral("line"))
                   + QLatin1Char(' ') + countWord(flagged, QStringLiteral("has"), QStringLiteral("have")) + QStringLiteral(" 0 stock (")
                   + codes.mid(0, kBannerCodes).join(QStringLiteral(", "));
    if (flagged > kBannerCodes) text += QStringLiteral(", ...");
    return text + QStringLiteral(").");
}

bool resultsPanelShown(const OrderComposerState& state)
{
    // Results already held keep the panel up even while another search runs. With none, it stands
    // only once a search for non-blank text has finished, which is when the no-match text applies.
    return !state.search().searchResults.empty()
           || (state.search().searchDone && !state.search().searching && !state.search().searchCtrl.trimmed().isEmpty());
}

QString resultsCountText(const OrderComposerState& state)
{
    return QStringLiteral("Showing ") + QString::number(state.search().searchResults.size()) + QStringLiteral(" of ")
           + counted(state.search().searchTotal, QStringLiteral("match"), QStringLiteral("matches")) + QStringLiteral(" for ")
           + quoted(state.search().searchCtrl.trimmed());
}

QString noMatchText(const OrderComposerState& state)
{
    return QStringLiteral("No articles matched ") + quoted(state.search().searchCtrl.trimmed())
           + QStringLiteral(". Try another code, name, or barcode.");
}

std::optional<QString> loadMoreText(const OrderComposerState& state)
{
    if (!state.search().searchHasMore) return std::nullopt;
    // A negative total is raised to 0 first, because clamp needs its upper bound no lower than its
    // lower one. With 57 matches and 20 held, 37 remain; holding more than the total gives 0.
    const qint64 total = std::max<qint64>(state.search().searchTotal, 0);
    const qint64 remaining = std::clamp<qint64>(total - qint64(state.search().searchResults.size()), 0, total);
    return QStringLiteral("Load more (") + QString::number(remaining) + QStringLiteral(" remaining)");
}
