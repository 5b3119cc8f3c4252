/*
 * Merges new lines into an order form, words the outcome as a notice and tests quantities against
 * free stock. The merge edits the caller's vector in place and returns a tally, which mergeNotice
 * turns into text. Box and stock checks compare whole thousandths, so floating-point noise does
 * not decide them.
 */
#include "orders/composer/order_adding.h"

#include "api/order_quantity.h"
#include "api/values.h"

#include <QHash>

#include <cmath>

namespace {

constexpr double kThousandths = 1000;

// For example, 0.1 + 0.2 and 0.3 both become 300, though they differ as doubles.
qint64 thousandths(double quantity)
{
    return std::llround(quantity * kThousandths);
}

// The boxes a box line takes for a quantity: none unless it is a whole number of its boxes.
std::optional<qint64> wholeBoxesOf(const OrderLineDraft& boxLine, double quantity)
{
    const qint64 perBox = thousandths(boxLine.piecesPerBox);
    const qint64 wanted = thousandths(quantity);
    // The zero test must come first, as it guards the remainder. With 12 pieces per box, 24 gives
    // 2 boxes and 30 gives none.
    if (perBox <= 0 || wanted % perBox != 0) return std::nullopt;
    return wanted / perBox;
}

} // namespace

// With 10 free and 5 held by the order, 15 on the form passes and 15.001 is over. An article with
// another policy or no known free stock is never over.
bool overFreeStock(const StockOnlyRule& rule, const OrderLineDraft& article, double onForm)
{
    if (article.availabilityPolicy != QLatin1String("stock_only") || !article.netAvailableQty) return false;
    const auto held = rule.heldByOrder.find(article.productId);
    const double allowance = *article.netAvailableQty + (held == rule.heldByOrder.end() ? 0.0 : held->second);
    return thousandths(onForm) > thousandths(allowance);
}

std::map<QString, double> quantitiesByArticle(const std::vector<OrderLineDraft>& lines)
{
    std::map<QString, double> totals;
    for (const OrderLineDraft& line : lines) totals[line.productId] += line.effectiveQuantity();
    return totals;
}

// The two vectors must be distinct, because appending to one while looping over the other would
// break the loop.
MergeOutcome mergeNewLines(std::vector<OrderLineDraft>& lines, const std::vector<OrderLineDraft>& newLines,
                           bool showTally, std::size_t heldElsewhere)
{
    MergeOutcome outcome;
    // Indexed once, so a merge into a full form stays linear.
    QHash<QString, std::vector<std::size_t>> byVariant;
    for (std::size_t i = 0; i < lines.size(); ++i) byVariant[lines[i].variantKey()].push_back(i);

    for (const OrderLineDraft& fresh : newLines) {
        // Counted before the merge, so a flagged line is tallied even if it is then left out.
        if (showTally && fresh.isZeroStockFlagged()) ++outcome.flagged;
        const double quantity = fresh.effectiveQuantity();
        const QString key = fresh.variantKey();
        // A new variant gets an empty list here. The reference holds for this pass because nothing
        // else is inserted into the hash.
        std::vector<std::size_t>& sameVariant = byVariant[key];
        bool merged = false;
        for (const std::size_t at : sameVariant) {
            OrderLineDraft& line = lines[at];
            if (line.entryMode == QLatin1String("pack")) {
                const auto boxes = wholeBoxesOf(line, quantity);
                // Five loose pieces do not fit a box of 12, so the next line of the variant is
                // tried.
                if (!boxes) continue;
                line.boxes += *boxes;
                // Recomputed from the boxes, which keeps the two fields in step.
                line.quantity = roundQty3(double(line.boxes) * line.piecesPerBox);
            } else {
                line.quantity = roundQty3(line.quantity + quantity);
            }
            ++outcome.updated;
            // An id repeats when several new lines join the same line.
            outcome.updatedLineIds.push_back(line.lineId);
            merged = true;
            break;
        }
        if (!merged) {
            // Only appending is capped: a full form still takes merges, so the loop goes on after
            // a line is left out.
            if (lines.size() + heldElsewhere >= std::size_t(kMaxOrderLines)) {
                ++outcome.leftOut;
                continue;
            }
            lines.push_back(fresh);
            // Lets a later new line of the same variant join this one. Positions stay valid when
            // the vector grows, where pointers would not.
            sameVariant.push_back(lines.size() - 1);
            ++outcome.added;
        }
    }
    return outcome;
}

QString leftOutPiece(int count)
{
    return counted(count, "line") + QStringLiteral(" left out: an order form holds at most ")
           + QString::number(kMaxOrderLines) + QStringLiteral(" lines");
}

// Zero counts add no piece, so separators stand only between real ones.
QString mergeNotice(const MergeOutcome& outcome)
{
    QStringList pieces;
    if (outcome.added > 0) pieces << counted(outcome.added, "new line") + QStringLiteral(" added");
    if (outcome.updated > 0) pieces << counted(outcome.updated, "existing line") + QStringLiteral(" updated");
    if (outcome.flagged > 0)
        pieces << QStringLiteral("⚠ Flagged: ") + counted(outcome.flagged, "item") + QStringLiteral(" with 0 stock");
    if (outcome.leftOut > 0) pieces << leftOutPiece(outcome.leftOut);
    return pieces.join(QStringLiteral(" · "));
}

QString articleUnavailableText()
{
    return QStringLiteral("This article could not be loaded. Check the connection and try again.");
}
