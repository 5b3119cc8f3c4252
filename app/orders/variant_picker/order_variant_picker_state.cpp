/*
 * Holds what is chosen in the picker and turns it into order lines. The constructor reads sizes
 * and colours from the article and preselects from the scanned code, or from a sole size or
 * colour. Tiles, ticks and typed text then change the public fields, with no signal sent, so the
 * caller has to redraw. buildSelectedLines() crosses the chosen sizes with the colours without
 * changing anything, and stockRules() weighs such lines against the stock figures; linesToAdd()
 * first moves typed text into the lists.
 */
#include "orders/variant_picker/order_variant_picker_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"
#include "orders/composer/scanned_variant.h"
#include "api/size_colour.h"
#include "photos_barcodes/item_photos.h"

#include <algorithm>

namespace {

constexpr qint64 kMatrixMostPerVariant = 10000;

// Colours are split with range expansion off, so text that looks like a range stays as written.
const VariantTokenOptions kColourTokens{.expandRanges = false};

bool holds(const QStringList& list, const QString& token)
{
    return list.contains(token, Qt::CaseInsensitive);
}

// Keeps the first spelling and its place: joining "red" to a list with "Red" changes nothing.
void join(QStringList& list, const QString& token)
{
    if (!holds(list, token)) list << token;
}

QString listText(const Json& article, const char* key)
{
    const Json* value = presentAt(article, key);
    return value ? variantListText(*value) : QString();
}

// The form used for count keys and barcode matching, so " XL " and "xl" are the same size.
QString folded(const QString& text)
{
    return text.trimmed().toLower();
}

void sortSizes(QStringList& sizes)
{
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const QString& a, const QString& b) { return compareSizeLabels(a, b) < 0; });
}

} // namespace

OrderVariantPickerDialogState::OrderVariantPickerDialogState(OrderVariantPickerArgs args)
    : m_args(std::move(args))
{
    article = m_args.article;
    // Must come before the preselection below, which depends on how many sizes and colours there
    // are.
    syncTokensFromArticle();
    if (showPhotos()) photos = itemPhotosList(article);
    effectiveEntryMode = m_args.entryMode;

    const QString scanned = m_args.scannedBarcode ? m_args.scannedBarcode->trimmed() : QString();
    if (!scanned.isEmpty()) {
        const ScannedVariant variant = extractScannedVariant(scanned, article);
        exactSize = variant.size;
        exactColor = variant.color;
        scannedPackMode = variant.packMode;
        scannedPackQty = variant.packQty;
        // When no code can be extracted, the scanned text itself stands in for it.
        scannedCode = variant.code.value_or(scanned);
        // The scanned pack mode outranks the caller's entry mode; any value other than these three
        // leaves the caller's in place.
        if (scannedPackMode == QLatin1String("piece")) effectiveEntryMode = QStringLiteral("unit");
        else if (scannedPackMode == QLatin1String("box") || scannedPackMode == QLatin1String("set"))
            effectiveEntryMode = QStringLiteral("pack");
    } else {
        // With nothing scanned, a sole size or colour is treated as the exact one, as there is
        // nothing to choose.
        if (allSizes.size() == 1) exactSize = allSizes.first();
        if (allColors.size() == 1) exactColor = allColors.first();
    }

    if (!exactSize.trimmed().isEmpty()) {
        const QString size = ensureSizeToken(exactSize);
        // Both modes are prepared: the tick serves the matrix, the count of 1 the quick grid.
        join(selectedSizes, size);
        setSizeCount(size, 1);
    } else if (allSizes.size() == 1) {
        join(selectedSizes, allSizes.first());
    }
    // Some colour is ticked whenever the article has one, because both modes make their lines per
    // colour. With Red and Blue and no scan, Red starts ticked.
    if (!exactColor.trimmed().isEmpty()) join(selectedColors, ensureColorToken(exactColor));
    else if (!allColors.isEmpty()) join(selectedColors, allColors.first());
}

void OrderVariantPickerDialogState::syncTokensFromArticle()
{
    // Both lists start afresh here, while ticks, counts and typed text are left alone.
    allSizes = splitVariantTokens(listText(article, "sizes"));
    allColors = splitVariantTokens(listText(article, "colors"), kColourTokens);
    // Barcode rows can name sizes and colours that the article's own lists lack, so they are
    // merged in before sorting.
    for (const Json& row : variantBarcodeRows(article)) {
        const QString size = textAt(row, "size").trimmed();
        const QString color = textAt(row, "color").trimmed();
        if (!size.isEmpty()) join(allSizes, size);
        if (!color.isEmpty()) join(allColors, color);
    }
    sortSizes(allSizes);
}

// Returns the spelling already listed, so "xl" gives "XL" if that is there; otherwise adds the
// text and sorts again. Blank text would become an entry, which is why the constructor tests for
// it first.
QString OrderVariantPickerDialogState::ensureSizeToken(const QString& text)
{
    const QString token = text.trimmed();
    for (const QString& size : allSizes)
        if (size.compare(token, Qt::CaseInsensitive) == 0) return size;
    allSizes << token;
    sortSizes(allSizes);
    return token;
}

QString OrderVariantPickerDialogState::ensureColorToken(const QString& text)
{
    const QString token = text.trimmed();
    for (const QString& color : allColors)
        if (color.compare(token, Qt::CaseInsensitive) == 0) return color;
    allColors << token;
    return token;
}

void OrderVariantPickerDialogState::addCustomSize()
{
    const QString typed = customSizeText.trimmed();
    const QStringList tokens = typed.isEmpty() ? QStringList() : splitVariantTokens(typed);
    // Text that yields no token stays in the field instead of being cleared.
    if (tokens.isEmpty()) return;
    for (const QString& token : tokens) {
        const QString size = ensureSizeToken(token);
        join(selectedSizes, size);
        // A count already set survives: typing M while M stands at 3 leaves 3.
        if (sizeCount(size) <= 0) setSizeCount(size, 1);
    }
    customSizeText.clear();
}

void OrderVariantPickerDialogState::addCustomColor()
{
    const QString typed = customColorText.trimmed();
    const QStringList tokens = typed.isEmpty() ? QStringList() : splitVariantTokens(typed, kColourTokens);
    if (tokens.isEmpty()) return;
    for (const QString& token : tokens) join(selectedColors, ensureColorToken(token));
    customColorText.clear();
}

void OrderVariantPickerDialogState::commitPendingCustomTokens()
{
    if (!customColorText.trimmed().isEmpty()) addCustomColor();
    if (!customSizeText.trimmed().isEmpty()) addCustomSize();
}

qint64 OrderVariantPickerDialogState::sizeCount(const QString& size) const
{
    return sizeCounts.value(folded(size), 0);
}

// A stored 0 and a missing key both read as 0 through sizeCount().
void OrderVariantPickerDialogState::setSizeCount(const QString& size, qint64 count)
{
    sizeCounts.insert(folded(size), count);
}

QStringList OrderVariantPickerDialogState::effectiveTargetColors() const
{
    QStringList colors = selectedColors;
    for (const QString& typed : splitVariantTokens(customColorText, kColourTokens)) join(colors, typed);
    // One blank colour stands for "no colour"; with an empty list the loops over colours would
    // make no lines at all.
    if (colors.isEmpty()) colors << QString();
    return colors;
}

// Finds the code for a line in falling order of fit: a row of this size and colour in the wanted
// pack mode, the first such row in another mode, the scanned code if this is the scanned variant,
// then the article's own codes. Unit entry wants "piece", anything else "box".
QString OrderVariantPickerDialogState::barcodeForVariant(const QString& size, const QString& color,
                                                         const QString& entryMode) const
{
    const QString wantedSize = folded(size);
    const QString wantedColor = folded(color);
    const QString wantedMode = entryMode == QLatin1String("unit") ? QStringLiteral("piece") : QStringLiteral("box");
    std::optional<QString> anyMode;
    for (const Json& row : variantBarcodeRows(article)) {
        if (folded(textAt(row, "size")) != wantedSize || folded(textAt(row, "color")) != wantedColor) continue;
        const QString code = textAt(row, "code").trimmed();
        // A row without a pack mode counts as a box, so unit entry takes it only when no "piece"
        // row matches.
        const QString mode = presentAt(row, "packMode") ? folded(textAt(row, "packMode")) : QStringLiteral("box");
        if (mode == wantedMode) return code;
        if (!anyMode) anyMode = code;
    }
    if (anyMode) return *anyMode;

    if (scannedCode && !scannedCode->isEmpty() && wantedSize == folded(exactSize) && wantedColor == folded(exactColor))
        return *scannedCode;
    // The same order of the article's own codes as a line made without a variant code.
    for (const char* key : {"barcode", "tallyBarcode", "sku"})
        if (presentAt(article, key)) return textAt(article, key).trimmed();
    return {};
}

double OrderVariantPickerDialogState::piecesPerBox() const
{
    // A positive scanned pack quantity applies to every line made here, not just to the scanned
    // variant.
    if (scannedPackQty && *scannedPackQty > 0) return *scannedPackQty;
    return parsePackingNumber(article);
}

std::optional<qint64> OrderVariantPickerDialogState::newLineRate() const
{
    // Only presence is tested, so a given rate of 0 still replaces the article's price.
    if (m_args.existingRatePaise) return m_args.existingRatePaise;
    return wholeAt(article, "pricePaise");
}

QStringList OrderVariantPickerDialogState::pendingSizes() const
{
    return splitVariantTokens(customSizeText);
}

OrderLineDraft OrderVariantPickerDialogState::lineFor(const QString& size, const QString& color, qint64 count) const
{
    const bool pack = effectiveEntryMode == QLatin1String("pack");
    const double perBox = piecesPerBox();
    ProductLineOptions options;
    options.boxes = pack ? count : 1;
    options.size = size;
    options.color = color;
    // In pack mode the count means boxes: 3 boxes of 12 give boxes 3 and quantity 36. In unit mode
    // a count of 3 gives boxes 1 and quantity 3.
    options.quantity = pack ? roundQty3(double(count) * perBox) : double(count);
    options.piecesPerBoxOverride = perBox;
    options.ratePaiseOverride = newLineRate();
    options.barcodeOverride = barcodeForVariant(size, color, effectiveEntryMode);
    return OrderLineDraft::fromProduct(article, effectiveEntryMode, m_args.rateSource, options);
}

// Three cases: the quick grid with sizes, the quick grid of an article without sizes, and the
// matrix. The result is empty when the quick counts are all zero, while the matrix always gives at
// least one line.
std::vector<OrderLineDraft> OrderVariantPickerDialogState::buildSelectedLines() const
{
    std::vector<OrderLineDraft> lines;
    const QStringList pending = pendingSizes();
    const QStringList colors = effectiveTargetColors();

    if (quickMode && (!allSizes.isEmpty() || !pending.isEmpty())) {
        std::vector<QuickGridEntry> entries;
        for (const QString& size : allSizes)
            if (const qint64 count = sizeCount(size); count > 0) entries.push_back({count, size});
        // Typed sizes not listed yet count as one each; listed sizes are covered by their own
        // counts above.
        for (const QString& size : pending)
            if (!holds(allSizes, size)) entries.push_back({1, size});
        // Grouped by colour: M 2 and L 1 with Red and Blue give Red M 2, Red L 1, Blue M 2, Blue L
        // 1.
        for (const QString& color : colors)
            for (const QuickGridEntry& entry : entries) lines.push_back(lineFor(entry.size, color, entry.count));
        return lines;
    }
    if (quickMode) {
        // minusStandardTile() has no lower limit, so this test also has to catch negative counts.
        if (standardCount < 1) return lines;
        for (const QString& color : colors) lines.push_back(lineFor(QString(), color, standardCount));
        return lines;
    }

    QStringList sizes = selectedSizes;
    for (const QString& size : pending) join(sizes, size);
    // As with colours, a blank size keeps the loop going for an article without sizes.
    if (sizes.isEmpty()) sizes << QString();
    bool whole = false;
    const qint64 typed = quantityText.trimmed().toLongLong(&whole);
    // One quantity serves every pair of size and colour. "abc", an empty field and "0" all give 1,
    // "25000" gives 10000, and a number too long for 64 bits fails to parse and so gives 1.
    const qint64 count = std::clamp<qint64>(whole ? typed : 1, 1, kMatrixMostPerVariant);
    for (const QString& size : sizes)
        for (const QString& color : colors) lines.push_back(lineFor(size, color, count));
    return lines;
}

std::vector<OrderLineDraft> OrderVariantPickerDialogState::linesToAdd()
{
    // Committing empties the typed fields it could split, so their sizes and colours now come from
    // the lists and not as pending text.
    commitPendingCustomTokens();
    return buildSelectedLines();
}

std::vector<OrderLineDraft> OrderVariantPickerDialogState::scannedVariantLines() const
{
    const bool pack = effectiveEntryMode == QLatin1String("pack");
    const double perBox = piecesPerBox();
    ProductLineOptions options;
    options.boxes = 1;
    options.size = exactSize;
    options.color = exactColor;
    options.quantity = pack ? roundQty3(perBox) : 1.0;
    options.piecesPerBoxOverride = perBox;
    // Takes the caller's rate directly rather than through newLineRate(), so without one no
    // override is passed and the rate is left to fromProduct().
    options.ratePaiseOverride = m_args.existingRatePaise;
    options.barcodeOverride = scannedCode;
    return {OrderLineDraft::fromProduct(article, effectiveEntryMode, m_args.rateSource, options)};
}

// Figures missing from the article stay unset and raise no flag; a missing policy is read as
// "can_produce", which never blocks.
VariantStockRules OrderVariantPickerDialogState::stockRules(const std::vector<OrderLineDraft>& lines) const
{
    VariantStockRules rules;
    rules.policy = presentAt(article, "availabilityPolicy") ? textAt(article, "availabilityPolicy")
                                                            : QStringLiteral("can_produce");
    rules.tally = realAt(article, "tallyBalance");
    rules.reserved = realAt(article, "reservedQty");
    rules.free = realAt(article, "netAvailableQty");
    for (const OrderLineDraft& line : lines) rules.total += line.effectiveQuantity();

    const bool tallyShown = showTally();
    // Flags about the tally depend on the right to see it, so a user without that right gets no
    // zero flag.
    rules.zeroTally = tallyShown && rules.tally && *rules.tally <= 0;
    rules.zeroStock = rules.zeroTally || (tallyShown && showReserved() && rules.free && *rules.free <= 0);
    // What the form already holds of the article counts against the same free stock.
    const double wanted = rules.total + std::max(0.0, m_args.quantityOnForm);
    // With 10 free, 4 on the form and 8 chosen, 12 exceeds 10 and the choice is over. Free stock
    // of 0 or less is over even with nothing chosen.
    rules.overFree = rules.policy == QLatin1String("stock_only") && rules.free
                     && (*rules.free <= 0 || wanted > *rules.free);
    rules.stockOnlyWarning = rules.overFree && showPolicy();
    // Blocking ignores the right to see the policy: a user without it can be blocked with no
    // stock-only warning raised.
    rules.addBlocked = rules.overFree && !canOverrideStock();
    // The stock-only warning takes precedence, so the two are never set together.
    rules.zeroStockFlag = rules.zeroStock && !rules.stockOnlyWarning;
    return rules;
}

int OrderVariantPickerDialogState::shownPhotoIndex() const
{
    // 0 is also the answer for no photos, so check that the list has entries before indexing it.
    if (photos.empty()) return 0;
    return std::clamp(selectedPhotoIndex, 0, int(photos.size()) - 1);
}

void OrderVariantPickerDialogState::takeSavedArticle(const Json& saved)
{
    if (mergeSavedArticle(saved)) tellArticleUpdated();
}

bool OrderVariantPickerDialogState::mergeSavedArticle(const Json& saved)
{
    if (!saved.is_object()) return false;
    if (!article.is_object()) article = Json::object();
    // Top-level keys are replaced whole, and keys absent from the saved article keep their old
    // values.
    for (const auto& [key, value] : saved.items()) article[key] = value;
    syncTokensFromArticle();
    return true;
}

void OrderVariantPickerDialogState::tellArticleUpdated() const
{
    // The caller receives the whole merged article, not just the saved keys.
    if (m_args.onArticleUpdated) m_args.onArticleUpdated(article);
}

void OrderVariantPickerDialogState::tapSizeTile(const QString& size)
{
    // Any count other than 0 is switched off: 5 becomes 0, and the next tap gives 1, not 5.
    setSizeCount(size, sizeCount(size) == 0 ? 1 : 0);
}

void OrderVariantPickerDialogState::plusSizeTile(const QString& size)
{
    setSizeCount(size, sizeCount(size) + 1);
}

void OrderVariantPickerDialogState::minusSizeTile(const QString& size)
{
    const qint64 count = sizeCount(size) - 1;
    // Also covers a size with no count, where 0 minus 1 gives -1 and nothing negative is stored.
    if (count <= 0) sizeCounts.remove(folded(size));
    else setSizeCount(size, count);
}

void OrderVariantPickerDialogState::tapStandardTile()
{
    standardCount = standardCount == 0 ? 1 : 0;
}

void OrderVariantPickerDialogState::setEverySizeCountOne()
{
    // Overwrites higher counts too, so a size at 4 goes back to 1.
    for (const QString& size : allSizes) setSizeCount(size, 1);
}

bool OrderVariantPickerDialogState::colorTicked(const QString& color) const { return holds(selectedColors, color); }
bool OrderVariantPickerDialogState::sizeTicked(const QString& size) const { return holds(selectedSizes, size); }

void OrderVariantPickerDialogState::setColorTicked(const QString& color, bool ticked)
{
    // A newly ticked colour goes to the end, and that order is the order of colours in the lines.
    if (ticked) join(selectedColors, color);
    else selectedColors.removeIf([&](const QString& c) { return c.compare(color, Qt::CaseInsensitive) == 0; });
}

void OrderVariantPickerDialogState::setSizeTicked(const QString& size, bool ticked)
{
    if (ticked) join(selectedSizes, size);
    else selectedSizes.removeIf([&](const QString& s) { return s.compare(size, Qt::CaseInsensitive) == 0; });
}

// The count alone decides, as the toggle's wording does.
bool OrderVariantPickerDialogState::everyColorTicked() const { return selectedColors.size() == allColors.size(); }
bool OrderVariantPickerDialogState::everySizeTicked() const { return selectedSizes.size() == allSizes.size(); }

void OrderVariantPickerDialogState::toggleEveryColor()
{
    // A partial selection is completed first; the next press clears it.
    selectedColors = everyColorTicked() ? QStringList() : allColors;
}

void OrderVariantPickerDialogState::toggleEverySize()
{
    selectedSizes = everySizeTicked() ? QStringList() : allSizes;
}

bool OrderVariantPickerDialogState::allowed(Right right, Unloaded unloaded) const
{
    // Rights are asked for on every call and nothing is cached here, so an answer can change while
    // the picker is open.
    return Rights(m_args.api.data()).ownerOr(right, unloaded);
}

bool OrderVariantPickerDialogState::showPhotos() const { return allowed(Right::cataloguePhotos, Unloaded::refused); }
bool OrderVariantPickerDialogState::showRates() const { return allowed(Right::catalogueRates, Unloaded::refused); }
bool OrderVariantPickerDialogState::canManageBarcodes() const { return allowed(Right::catalogueEdit, Unloaded::refused); }
bool OrderVariantPickerDialogState::canOverrideStock() const
{
    return allowed(Right::ordersOverrideStockBlock, Unloaded::refused);
}
// The three rights that only show stock details pass "granted" for the unloaded case, unlike the
// others, which pass "refused".
bool OrderVariantPickerDialogState::showPolicy() const { return allowed(Right::ordersStockShowPolicy, Unloaded::granted); }
bool OrderVariantPickerDialogState::showReserved() const
{
    return allowed(Right::ordersStockShowReserved, Unloaded::granted);
}
bool OrderVariantPickerDialogState::showTally() const { return allowed(Right::ordersStockShowTally, Unloaded::granted); }
