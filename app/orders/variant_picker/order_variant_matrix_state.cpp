/*
 * Turns an article's existing order lines into counts per size and colour pair, takes the user's
 * edits on those counts, and turns them back into order lines. The constructor gathers the grid's
 * labels and then merges the existing lines by pair key. Ticks and steps change the count and mark
 * the pair as touched, and buildReconciledLines reads that mark to choose between keeping a line
 * and rewriting its amounts. Labels, counts and existing lines meet only through cellKey, so a
 * lookup has to build its key there. answerSize counts the same lines without building them, so
 * the two must change together.
 */
#include "orders/variant_picker/order_variant_matrix_state.h"

#include "api/order_quantity.h"
#include "api/values.h"
#include "orders/record_values.h"
#include "orders/composer/scanned_variant.h"
#include "api/size_colour.h"

#include <algorithm>
#include <cmath>

namespace {

// A count of boxes is whole when it is this close to a whole number.
constexpr double kWholeSlack = 1e-9;

const VariantTokenOptions kColourTokens{.expandRanges = false};

// Both halves of a pair key pass through here, so " M " and "m" land in the same cell.
QString folded(const QString& text)
{
    return text.trimmed().toLower();
}

// Appends the trimmed label unless it is empty or already there in another case.
void join(QStringList& list, const QString& label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty() || list.contains(trimmed, Qt::CaseInsensitive)) return;
    list << trimmed;
}

// The sort is stable, so labels that compareSizeLabels ranks as equal stay in the order they were
// added.
void sortSizes(QStringList& sizes)
{
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const QString& a, const QString& b) { return compareSizeLabels(a, b) < 0; });
}

QString listText(const Json& article, const char* key)
{
    const Json* value = presentAt(article, key);
    return value ? variantListText(*value) : QString();
}

bool isPack(const OrderLineDraft& line)
{
    return line.entryMode == QLatin1String("pack");
}

// A later line of the same pair joins the first, the way the composer merges: boxes into a pack
// line only when they come out whole. False when it cannot join exactly.
bool joinLine(OrderLineDraft& first, const OrderLineDraft& later)
{
    // Take a first line of 3 boxes of 12. A later unit line of 24 pieces gives 24 / 12 = 2, so the
    // line becomes 5 boxes and 60 pieces. One of 30 pieces gives 2.5, which is no whole number,
    // and is refused.
    const double added = later.effectiveQuantity();
    if (!isPack(first)) {
        first.quantity = roundQty3(first.quantity + added);
        return true;
    }
    if (isPack(later) && later.piecesPerBox == first.piecesPerBox) {
        first.boxes += later.boxes;
    } else {
        // A first line without a usable box size yields 0 boxes here and falls under the "less
        // than 1" refusal, which also avoids dividing by zero. A refusal leaves the first line
        // unchanged, so the caller can keep both lines side by side.
        const double boxes = first.piecesPerBox > 0 ? added / first.piecesPerBox : 0;
        const double whole = std::round(boxes);
        if (whole < 1 || std::abs(boxes - whole) > kWholeSlack) return false;
        first.boxes += qint64(whole);
    }
    // The quantity is computed again from the boxes rather than added up, so the two cannot drift
    // apart.
    first.quantity = roundQty3(double(first.boxes) * first.piecesPerBox);
    return true;
}

}  // namespace

OrderVariantMatrixDialogState::OrderVariantMatrixDialogState(OrderVariantMatrixArgs args)
    : m_args(std::move(args))
{
    // Read from m_args, since args has already been moved from. The sources are joined in turn:
    // the article's lists, its barcode rows, then the existing lines. The first spelling met is
    // the one shown, because join skips later ones that differ only in case.
    const Json& article = m_args.article;
    for (const QString& size : splitVariantTokens(listText(article, "sizes"))) join(sizes, size);
    for (const QString& color : splitVariantTokens(listText(article, "colors"), kColourTokens)) join(colors, color);
    for (const Json& row : variantBarcodeRows(article)) {
        join(sizes, textAt(row, "size"));
        join(colors, textAt(row, "color"));
    }
    for (const OrderLineDraft& line : m_args.existingLines) {
        join(sizes, line.size);
        join(colors, line.color);
    }
    // The single empty label keeps the grid at one cell or more, and gives a line without size or
    // colour a place when the article knows none.
    if (sizes.isEmpty()) sizes << QString();
    else sortSizes(sizes);
    if (colors.isEmpty()) colors << QString();
    takeExistingLines();
}

// The first line of a pair is the base, and later ones add only their amount to it, so its other
// values win. Lines that joinLine refuses go to m_unmerged and are put out again behind the base
// line.
void OrderVariantMatrixDialogState::takeExistingLines()
{
    for (const OrderLineDraft& line : m_args.existingLines) {
        const QString key = cellKey(line.size, line.color);
        auto found = existingByKey.find(key);
        if (found == existingByKey.end()) {
            existingByKey.insert(key, line);
        } else if (!joinLine(*found, line)) {
            m_unmerged.push_back(line);
        }
    }
    // Counts are taken only after all merging, so they include the joined lines. This fills in
    // pairs without marking them as touched.
    for (auto it = existingByKey.cbegin(); it != existingByKey.cend(); ++it)
        quantities.insert(it.key(), isPack(*it) ? double(it->boxes) : roundQty3(it->quantity));
}

QString OrderVariantMatrixDialogState::cellKey(const QString& size, const QString& color)
{
    return folded(size) + QStringLiteral("||") + folded(color);
}

void OrderVariantMatrixDialogState::addMatrixSize()
{
    const QStringList tokens = splitVariantTokens(sizeText);
    if (tokens.isEmpty()) return;
    // The empty label gives way to the first real size. A line without a size then has no cell any
    // more and reaches the answer through linesWithoutCell.
    sizes.removeAll(QString());
    for (const QString& token : tokens) join(sizes, token);
    if (sizes.isEmpty()) sizes << QString();
    sortSizes(sizes);
    sizeText.clear();
}

// Works like addMatrixSize, but new colours go to the end unsorted, so rows already shown keep
// their order.
void OrderVariantMatrixDialogState::addMatrixColor()
{
    const QStringList tokens = splitVariantTokens(colorText, kColourTokens);
    if (tokens.isEmpty()) return;
    colors.removeAll(QString());
    for (const QString& token : tokens) join(colors, token);
    if (colors.isEmpty()) colors << QString();
    colorText.clear();
}

// Prefers the pair's row whose pack mode fits the entry mode, then the pair's first row of another
// mode, then the article's own codes. A row without a pack mode counts as "box".
QString OrderVariantMatrixDialogState::barcodeForPair(const QString& size, const QString& color) const
{
    const QString wantedSize = folded(size);
    const QString wantedColor = folded(color);
    const QString wantedMode =
        m_args.entryMode == QLatin1String("unit") ? QStringLiteral("piece") : QStringLiteral("box");
    // Optional rather than a plain string, so that a matching row with an empty code still differs
    // from no matching row.
    std::optional<QString> firstMatch;
    for (const Json& row : variantBarcodeRows(m_args.article)) {
        if (folded(textAt(row, "size")) != wantedSize || folded(textAt(row, "color")) != wantedColor) continue;
        const QString code = textAt(row, "code").trimmed();
        const QString mode = presentAt(row, "packMode") ? folded(textAt(row, "packMode")) : QStringLiteral("box");
        if (mode == wantedMode) return code;
        if (!firstMatch) firstMatch = code;
    }
    if (firstMatch) return *firstMatch;
    for (const char* key : {"barcode", "tallyBarcode", "sku"})
        if (presentAt(m_args.article, key)) return textAt(m_args.article, key).trimmed();
    return {};
}

// Goes through the grid row by row, colour first and then size, and puts the lines without a cell
// last. An unticked pair has no count and is skipped, which drops its existing line and its
// unmerged ones too.
std::vector<OrderLineDraft> OrderVariantMatrixDialogState::buildReconciledLines() const
{
    std::vector<OrderLineDraft> lines;
    const double perBox = parsePackingNumber(m_args.article);
    const bool packEntry = m_args.entryMode == QLatin1String("pack");
    for (const QString& color : colors) {
        for (const QString& size : sizes) {
            const QString key = cellKey(size, color);
            const auto count = quantities.constFind(key);
            if (count == quantities.constEnd()) continue;
            const double q = *count;
            const auto existing = existingByKey.constFind(key);
            if (existing != existingByKey.constEnd()) {
                OrderLineDraft line = *existing;
                // Only the amounts of a touched line are rewritten; the rest comes from the copy.
                // The line's own box size applies, not the article's: 3 boxes on a line of 10 per
                // box make 30, even if the article now packs 12.
                if (m_touched.contains(key)) {
                    if (q <= 0) continue;
                    if (isPack(line)) {
                        line.boxes = qint64(std::llround(q));
                        line.quantity = roundQty3(q * line.piecesPerBox);
                    } else {
                        line.quantity = roundQty3(q);
                    }
                }
                lines.push_back(std::move(line));
                for (const OrderLineDraft& other : m_unmerged)
                    if (cellKey(other.size, other.color) == key) lines.push_back(other);
                continue;
            }
            if (q <= 0) continue;
            ProductLineOptions options;
            options.boxes = packEntry ? qint64(std::llround(q)) : 1;
            options.size = size;
            options.color = color;
            // For a new pack line the count is boxes: 3 at 12 per box gives 3 boxes and a quantity
            // of 36. For a unit line the count is the quantity itself.
            options.quantity = packEntry ? roundQty3(q * perBox) : q;
            options.barcodeOverride = barcodeForPair(size, color);
            lines.push_back(OrderLineDraft::fromProduct(m_args.article, m_args.entryMode, m_args.rateSource, options));
        }
    }
    for (OrderLineDraft& line : linesWithoutCell()) lines.push_back(std::move(line));
    return lines;
}

std::optional<double> OrderVariantMatrixDialogState::countOf(const QString& size, const QString& color) const
{
    const auto found = quantities.constFind(cellKey(size, color));
    if (found == quantities.constEnd()) return std::nullopt;
    return *found;
}

void OrderVariantMatrixDialogState::setTicked(const QString& size, const QString& color, bool ticked)
{
    const QString key = cellKey(size, color);
    // Returning early when nothing changes keeps the count and leaves the pair untouched.
    // Unticking a pair of 12 and ticking it again does change it: the count restarts at 1, while
    // an existing line still supplies its other values.
    if (ticked == quantities.contains(key)) return;
    m_touched.insert(key);
    if (ticked) quantities.insert(key, 1);
    else quantities.remove(key);
}

bool OrderVariantMatrixDialogState::canStepUp(const QString& size, const QString& color) const
{
    const auto count = countOf(size, color);
    return count && *count < kMostPerPair;
}

void OrderVariantMatrixDialogState::stepUp(const QString& size, const QString& color)
{
    if (!canStepUp(size, color)) return;
    const QString key = cellKey(size, color);
    m_touched.insert(key);
    // The cap matters for fractional counts, where adding 1 could pass the limit although
    // canStepUp allowed the step.
    quantities[key] = std::min(roundQty3(quantities.value(key) + 1), kMostPerPair);
}

void OrderVariantMatrixDialogState::stepDown(const QString& size, const QString& color)
{
    const QString key = cellKey(size, color);
    const auto count = quantities.constFind(key);
    if (count == quantities.constEnd()) return;
    m_touched.insert(key);
    // A count of 1 or less is unticked instead of going to zero or below: 2.5 steps to 1.5, then
    // 0.5, then off.
    if (*count > 1) quantities[key] = roundQty3(*count - 1);
    else quantities.remove(key);
}

bool OrderVariantMatrixDialogState::packPair(const QString& size, const QString& color) const
{
    const auto existing = existingByKey.constFind(cellKey(size, color));
    // An existing line decides by its own mode, even while unticked, because buildReconciledLines
    // reads the count in that line's unit.
    if (existing != existingByKey.constEnd()) return isPack(*existing);
    return m_args.entryMode == QLatin1String("pack");
}

QSet<QString> OrderVariantMatrixDialogState::gridKeys() const
{
    QSet<QString> keys;
    for (const QString& color : colors)
        for (const QString& size : sizes) keys.insert(cellKey(size, color));
    return keys;
}

int OrderVariantMatrixDialogState::selectedPairs() const
{
    // Counts by grid key and not by the size of quantities, which can also hold pairs that have no
    // cell.
    int count = 0;
    for (const QString& key : gridKeys())
        if (quantities.contains(key)) ++count;
    return count;
}

bool OrderVariantMatrixDialogState::allSelected() const
{
    return selectedPairs() == cellCount();
}

void OrderVariantMatrixDialogState::toggleAll()
{
    // Decided once before the loop, since each change would alter the answer. With 4 of 6 pairs
    // ticked, the other 2 are added at 1 and the 4 keep their counts.
    const bool clear = allSelected();
    for (const QString& key : gridKeys()) {
        if (clear) {
            quantities.remove(key);
        } else if (!quantities.contains(key)) {
            quantities.insert(key, 1);
        } else {
            // Skips the mark below, so pairs that were already ticked do not become touched
            // through "Select all".
            continue;
        }
        m_touched.insert(key);
    }
}

QString OrderVariantMatrixDialogState::selectAllLabel() const
{
    return allSelected() ? QStringLiteral("Unselect all") : QStringLiteral("Select all");
}

QString OrderVariantMatrixDialogState::selectedText() const
{
    return counted(selectedPairs(), QStringLiteral("pair")) + QStringLiteral(" selected");
}

// A line without a size has no cell once the grid has real sizes, and likewise for colours. Lines
// come in form order of their pair's first line, each pair once, with its unmerged lines right
// behind.
std::vector<OrderLineDraft> OrderVariantMatrixDialogState::linesWithoutCell() const
{
    std::vector<OrderLineDraft> lines;
    const QSet<QString> grid = gridKeys();
    QSet<QString> taken;
    for (const OrderLineDraft& given : m_args.existingLines) {
        const QString key = cellKey(given.size, given.color);
        if (grid.contains(key) || taken.contains(key)) continue;
        taken.insert(key);
        lines.push_back(existingByKey.value(key));
        for (const OrderLineDraft& other : m_unmerged)
            if (cellKey(other.size, other.color) == key) lines.push_back(other);
    }
    return lines;
}

std::optional<QString> OrderVariantMatrixDialogState::outsideGridText() const
{
    const int count = int(linesWithoutCell().size());
    if (count == 0) return std::nullopt;
    return counted(count, QStringLiteral("line")) + QStringLiteral(" outside the grid ") +
           QString::fromUtf8(count == 1 ? "stays as it is." : "stay as they are.");
}

int OrderVariantMatrixDialogState::answerSize() const
{
    int count = int(linesWithoutCell().size());
    for (const QString& key : gridKeys()) {
        const auto q = quantities.constFind(key);
        if (q == quantities.constEnd()) continue;
        // An untouched existing line counts even at a quantity of zero, because
        // buildReconciledLines keeps it as well.
        const bool kept = existingByKey.contains(key) && !m_touched.contains(key);
        if (!kept && *q <= 0) continue;
        ++count;
        if (existingByKey.contains(key))
            for (const OrderLineDraft& other : m_unmerged)
                if (cellKey(other.size, other.color) == key) ++count;
    }
    return count;
}

int OrderVariantMatrixDialogState::linesOverRoom() const
{
    // A negative room is treated as none: 12 lines with room for 10 are 2 over, and with a room of
    // -3 all 12 are.
    return std::max(0, answerSize() - std::max(0, m_args.lineRoom));
}

std::optional<QString> OrderVariantMatrixDialogState::roomText() const
{
    const int over = linesOverRoom();
    if (over == 0) return std::nullopt;
    return QStringLiteral("An order form holds at most %1 lines, %2 of them for this article: untick %3 to apply.")
        .arg(kMaxOrderLines)
        .arg(std::max(0, m_args.lineRoom))
        .arg(counted(over, QStringLiteral("pair")));
}

QString OrderVariantMatrixDialogState::title() const
{
    const QString sku = textAt(m_args.article, "sku").trimmed();
    const QString base = QStringLiteral("Edit Size / Colour Matrix");
    return sku.isEmpty() ? base : base + QStringLiteral(" · ") + sku;
}

QString OrderVariantMatrixDialogState::captionFor(const QString& entryMode)
{
    const bool pack = entryMode == QLatin1String("pack");
    return QStringLiteral("Tick any exact Size × Colour pair and tap + / - to adjust ") +
           (pack ? QStringLiteral("boxes") : QStringLiteral("qty")) +
           QStringLiteral(". Untouched items keep their existing rates and notes.");
}

QString OrderVariantMatrixDialogState::sizeHeading(const QString& size)
{
    // The word is for display only; the label stays empty in the pair key and in the order line.
    return size.isEmpty() ? QStringLiteral("Standard") : size;
}

QString OrderVariantMatrixDialogState::colorHeading(const QString& color)
{
    return color.isEmpty() ? QStringLiteral("Assorted") : color;
}
