/*
 * Turns the picker's state into the finished texts, tones and flags that its dialog shows.
 * variantPickerView first asks the state for the order lines, then for the stock rules worked out
 * from those lines, and builds the summary, warnings and add button from the two. Small helpers
 * clean the article's text and build the header's tags. Nothing is kept between calls, so a change
 * in the state shows only once a new view is made.
 */
#include "orders/variant_picker/order_variant_picker_view.h"

#include "api/values.h"
#include "kit/theme.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"
#include "orders/composer/scanned_variant.h"

namespace {

// Blank parts are dropped before joining, so no separator is left dangling: "A1", " " and "Red"
// give "A1 · Red".
QString joined(const QStringList& parts)
{
    QStringList present;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty()) present << part.trimmed();
    return present.join(QStringLiteral(" · "));
}

QString articleName(const Json& article)
{
    const QString name = textAt(article, "name").trimmed();
    return name.isEmpty() ? QStringLiteral("This article") : name;
}

// The tags come out in the order they are pushed here. Those without colours leave both tones
// empty and take the kit's defaults; the stock tags set both.
std::vector<VariantPickerTag> headerTags(const OrderVariantPickerDialogState& state, const VariantStockRules& rules,
                                         const QString& unit)
{
    const Json& article = state.article;
    std::vector<VariantPickerTag> tags;
    if (const QString category = textAt(article, "category").trimmed(); !category.isEmpty())
        tags.push_back({QStringLiteral("category"), category, {}, {}});
    if (state.showRates()) {
        const qint64 rate = state.newLineRate().value_or(0);
        tags.push_back({QStringLiteral("rate"), money(rate) + QStringLiteral(" / ") + unit, {}, {}});
    }
    if (const double perBox = state.piecesPerBox(); perBox != 1)
        tags.push_back({QStringLiteral("packing"), QStringLiteral("Packing: ") + formatQty(perBox) + QStringLiteral(" pcs/box"), {}, {}});
    const bool tally = state.showTally();
    const bool reserved = state.showReserved();
    if (tally && rules.tally) {
        // Zero counts as short here: a tally of 0 or below takes the warning tones, while 0.5 is
        // already green.
        const bool above = *rules.tally > 0;
        tags.push_back({QStringLiteral("tally"), QStringLiteral("Tally stock: ") + formatQty(*rules.tally),
                        above ? Palette::primary : Palette::warning, above ? Palette::paleGreen : Palette::tallyShortFill});
    }
    if (reserved && rules.reserved && *rules.reserved > 0)
        tags.push_back({QStringLiteral("reserved"), QStringLiteral("Accepted orders: ") + formatQty(*rules.reserved),
                        Palette::reservedBlue, Palette::reservedFill});
    // Free stock is what accepted orders leave, so its tag needs both showTally and showReserved
    // to be true. A free count of 0 or less turns it red.
    if (tally && reserved && rules.free) {
        const bool above = *rules.free > 0;
        tags.push_back({QStringLiteral("free"), QStringLiteral("Free: ") + formatQty(*rules.free),
                        above ? Palette::primary : Palette::danger, above ? Palette::freeStockFill : Palette::paleRed});
    }
    // This tag does not depend on showTally or showReserved. Its wording tells an empty tally from
    // stock that accepted orders have used up.
    if (rules.zeroStock)
        tags.push_back({QStringLiteral("zero-stock"), rules.zeroTally ? QStringLiteral("0 Stock") : QStringLiteral("0 Free Stock"),
                        Palette::danger, Palette::paleRed});
    return tags;
}

} // namespace

// Any value other than the two tested, an empty one included, ends as make-to-order, so a new
// policy key needs its own branch here or it will read as producible.
VariantPolicyPill policyPill(const QString& policy)
{
    if (policy == QLatin1String("stock_only"))
        return {QStringLiteral("Stock only · No reproduce"), Palette::danger, Palette::paleRed};
    if (policy == QLatin1String("ask_owner")) return {QStringLiteral("Ask office first"), Palette::warning, Palette::paleAmber};
    return {QStringLiteral("Can produce (Make-to-order)"), Palette::primary, Palette::paleGreen};
}

QString variantPickerUnit(const Json& article)
{
    const QString unit = textAt(article, "unit").trimmed();
    return unit.isEmpty() ? QStringLiteral("pcs") : unit;
}

VariantPickerView variantPickerView(const OrderVariantPickerDialogState& state)
{
    VariantPickerView view;
    const Json& article = state.article;
    const QString unit = variantPickerUnit(article);
    const QString name = articleName(article);
    const QString perBox = formatQty(state.piecesPerBox());
    const bool pack = state.effectiveEntryMode == QLatin1String("pack");

    // The lines come first because the stock rules are worked out from them. The name rules then
    // refers to the copy held in the view, so both must be filled before the texts below are
    // built.
    view.lines = state.buildSelectedLines();
    view.rules = state.stockRules(view.lines);
    const VariantStockRules& rules = view.rules;

    view.title = joined({textAt(article, "sku"), textAt(article, "name")});
    if (view.title.isEmpty()) view.title = name;
    view.tags = headerTags(state, rules, unit);
    if (state.showPolicy()) view.policy = policyPill(rules.policy);
    if (state.canManageBarcodes()) {
        // No rows asks the user to set barcodes up; three rows read "Barcodes (3)". Without the
        // right to manage them the chip stays unset.
        const size_t rows = variantBarcodeRows(article).size();
        view.barcodeChip = rows == 0 ? QStringLiteral("Setup barcodes")
                                     : QStringLiteral("Barcodes (") + QString::number(rows) + QLatin1Char(')');
    }

    // A missing code and one of spaces alone both become empty here, and then all three scanned
    // fields stay empty.
    const QString scanned = state.args().scannedBarcode ? state.args().scannedBarcode->trimmed() : QString();
    if (!scanned.isEmpty()) {
        QString line = QStringLiteral("Scanned: ") + scanned;
        if (!state.scannedPackMode.isEmpty())
            line += QStringLiteral(" · ") + state.scannedPackMode.toUpper() + QStringLiteral(" (") + perBox + QStringLiteral(" pcs)");
        view.scannedLine = line;
        // The size is tested before its prefix is added, as joined would keep a bare "Size" for a
        // variant without one.
        view.scannedVariant = joined({textAt(article, "sku"),
                                      state.exactSize.trimmed().isEmpty() ? QString() : QStringLiteral("Size ") + state.exactSize,
                                      state.exactColor});
        view.scannedButton = state.scannedPackMode == QLatin1String("piece") ? QStringLiteral("Add 1 piece")
                             : state.scannedPackMode == QLatin1String("set") ? QStringLiteral("Add 1 set")
                                                                              : QStringLiteral("Add 1 exact");
    }

    view.quickHeading = pack ? QStringLiteral("QUICK SIZE GRID (BOXES / SETS PER SIZE)") : QStringLiteral("QUICK SIZE GRID (QTY PER SIZE)");
    view.quantityLabel = pack ? QStringLiteral("Boxes per variant (") + perBox + QLatin1Char(' ') + unitWord(state.piecesPerBox(), unit)
                                    + QStringLiteral("/box)")
                              : QStringLiteral("Quantity per variant (") + unit + QLatin1Char(')');

    const QString free = formatQty(rules.free.value_or(0));
    const QString total = formatQty(rules.total);
    if (rules.stockOnlyWarning) {
        view.stockOnlyBox = state.canOverrideStock()
            ? QStringLiteral("Warning: ") + name + QStringLiteral(" is marked Stock only with ") + free
                  + QStringLiteral(" free, and you selected ") + total + QStringLiteral(". You have permission to override when saving.")
            : QStringLiteral("Blocked: ") + name + QStringLiteral(" is Stock only (cannot reproduce). Only ") + free
                  + QStringLiteral(" free after accepted orders; reduce quantity to proceed.");
    }
    if (rules.zeroStockFlag) {
        view.zeroStockFlag = QStringLiteral("Flagged: ") + name
                             + (rules.zeroTally ? QStringLiteral(" currently has 0 stock in Tally.")
                                                : QStringLiteral(" currently has 0 free stock after accepted orders."));
    }

    const qsizetype n = qsizetype(view.lines.size());
    view.summary = n == 0 ? QStringLiteral("Tap a size box or + to set quantities.")
                          : counted(n, QStringLiteral("variant")) + QStringLiteral(" · Total ") + total + QLatin1Char(' ')
                                + unitWord(rules.total, unit);
    view.addText = n == 0 ? QStringLiteral("Add to order") : QStringLiteral("Add ") + counted(n, QStringLiteral("line"));
    // Both conditions matter: an empty selection has nothing to add, and a block from the stock
    // rules holds even when lines exist.
    view.addEnabled = n > 0 && !rules.addBlocked;
    return view;
}
