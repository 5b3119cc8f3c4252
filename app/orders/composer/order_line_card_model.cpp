/*
 * Turns one line of the composer's form into the plain values a card shows, so that the card can
 * compare two models and skip equal ones. What the user may see is decided first from the state's
 * permissions, and the texts and offers follow from that. Nothing in the state is changed.
 */
#include "orders/composer/order_line_card_model.h"

#include "api/api_exception.h"
#include "api/values.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_state.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"
#include "orders/composer/scanned_variant.h"


// Any value other than the two tested, an empty one included, reads as "Can produce".
PolicyChipLook policyChipLook(const QString& policy)
{
    if (policy == QLatin1String("stock_only")) return {QStringLiteral("Stock only"), Palette::danger, Palette::paleRed};
    if (policy == QLatin1String("ask_owner")) return {QStringLiteral("Ask office"), Palette::warning, Palette::paleAmber};
    return {QStringLiteral("Can produce"), Palette::primary, Palette::paleGreen};
}

// A current value outside the standard units is added at the end, so the dropdown can still show
// what the line holds.
QStringList lineUnitChoices(const QString& current)
{
    QStringList choices = orderUnits();
    if (!current.isEmpty() && !choices.contains(current)) choices << current;
    return choices;
}

// The index must be valid: at() throws std::out_of_range otherwise.
OrderLineCardModel lineCardModel(const OrderComposerState& state, std::size_t index, int windowWidth)
{
    const OrderLineDraft& line = state.form().lines.at(index);
    const bool tally = state.showTally();
    const bool rates = state.showRates();
    const bool policy = state.showPolicy();
    OrderLineCardModel m;
    m.lineId = line.lineId;
    m.articleId = line.productId;
    m.expanded = state.form().expandedLineId == line.lineId;
    m.narrow = windowWidth < kNarrowLineCardBelow;
    m.editable = state.editable();

    // Each signal needs its own permission, so the alarm border never hints at stock or policy the
    // user may not see.
    const bool zero = tally && line.isZeroStockFlagged();
    const bool overFree = policy && state.beyondFreeStock(line);
    m.alarm = zero || overFree;

    if (!line.photos.empty()) {
        m.photoId = textAt(line.photos.front(), "id");
        m.photoVersion = textAt(line.photos.front(), "version");
    }
    const QString sku = line.sku.trimmed();
    m.title = sku.isEmpty() ? line.name : sku + QStringLiteral(" · ") + line.name;
    m.variant = line.variantLabel();
    if (policy) m.policy = policyChipLook(line.availabilityPolicy);
    // A flagged line with a stock of 12, or an unknown one, reads "0 Free Stock"; with 0 or less
    // it reads "0 Stock". This tag wins when both signals apply.
    if (zero)
        m.zeroStockTag = !line.tallyStock || *line.tallyStock > 0 ? QStringLiteral("0 Free Stock") : QStringLiteral("0 Stock");
    // The form may hold it; submitting or accepting it needs the override.
    else if (overFree)
        m.overFreeTag = QStringLiteral("Over free stock");
    if (tally && line.tallyStock) {
        m.stockText = QStringLiteral("Stock: ") + formatQty(*line.tallyStock);
        if (state.showReserved() && line.netAvailableQty)
            m.stockText += QStringLiteral(" (Free: ") + formatQty(*line.netAvailableQty) + QLatin1Char(')');
        // Set only together with a stock text; the card's border uses alarm instead.
        m.stockAlarm = m.alarm;
    }
    // Trimming serves the test only: a note of blanks is dropped, any other is shown as typed.
    if (!line.lineNote.trimmed().isEmpty()) m.note = QStringLiteral("Note: ") + line.lineNote;

    m.packMode = line.entryMode == QLatin1String("pack");
    const QString unit = line.unit.isEmpty() ? QStringLiteral("piece") : line.unit;
    const QString quantity = formatQty(line.effectiveQuantity());
    // With 3 boxes of 12, the count of boxes stands on top and 36 with its unit below. A direct
    // line has its quantity on top and the unit alone below.
    m.stepperTop = m.packMode ? counted(line.boxes, QStringLiteral("box"), QStringLiteral("boxes")) : quantity;
    m.stepperBottom = m.packMode ? quantity + QLatin1Char(' ') + unitWord(line.effectiveQuantity(), unit)
                                 : unitWord(line.effectiveQuantity(), unit);

    m.showTotal = rates;
    if (rates) {
        // totalPaise throws when an amount leaves 64 bits; the message then takes the total's
        // place and the card still appears.
        try {
            m.totalText = money(line.totalPaise(state.discountBps()));
        } catch (const ApiException& refused) {
            m.totalText = refused.message();
        }
        // A hidden rate's placeholder is never shown as a rate.
        m.rateOverridden = !line.rateHidden && line.rateOverridden;
        // An overridden rate per dozen ends in "/dozen *".
        m.rateText = line.rateHidden ? QStringLiteral("Rate not set")
                                     : money(line.ratePaise) + QLatin1Char('/') + line.rateBasis
                                           + (m.rateOverridden ? QStringLiteral(" *") : QString());
    }

    m.unitChoices = lineUnitChoices(line.unit);
    m.rateBasisChoices = lineUnitChoices(line.rateBasis);
    m.unit = unit;
    m.rateBasis = line.rateBasis;
    m.showRateFields = rates;
    m.rateEnabled = m.editable && state.canOverrideRate();
    const OrderAddingDialogs& dialogs = state.addingDialogs();
    // Offered only if the form was given a dialog to open.
    m.offerMatrix = m.editable && bool(dialogs.variantMatrix);
    m.offerBarcodes = m.editable && state.canManageBarcodes() && bool(dialogs.barcodeEditor);
    if (m.offerBarcodes) {
        const auto cached = state.form().articleCache.find(line.productId);
        // An article not in the cache counts as 0, which gives the plain label; 4 rows give
        // "Barcodes (4)".
        const std::size_t count = cached == state.form().articleCache.end() ? 0 : variantBarcodeRows(cached->second).size();
        m.barcodesLabel = count ? QStringLiteral("Barcodes (%1)").arg(count) : QStringLiteral("Barcodes");
    }
    m.offerApplyRate = m.editable && rates && state.canOverrideRate();
    if (m.offerApplyRate) m.applyRateLabel = QStringLiteral("Apply rate to all ") + line.name + QStringLiteral(" variants");
    return m;
}
