#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "orders/composer/order_line.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

class SalesApi;

// What the caller hands the variant picker; fixed while it is open.
struct OrderVariantPickerArgs
{
    QPointer<SalesApi> api;
    Json article;
    QString entryMode = QStringLiteral("unit");  // "pack" or "unit"
    std::function<void(const Json& article)> onArticleUpdated;
    QString rateSource = QStringLiteral("catalogue");
    std::optional<QString> scannedBarcode;
    // A rate new lines take instead of the article's own.
    std::optional<qint64> existingRatePaise;
    // What the form already holds of this article, counted against its free stock.
    double quantityOnForm = 0;
};

// A quick grid entry: how many of one size.
struct QuickGridEntry
{
    qint64 count = 0;
    QString size;
};

// The stock figures and flags of what the current choice would add.
struct VariantStockRules
{
    QString policy;
    std::optional<double> tally;
    std::optional<double> reserved;
    std::optional<double> free;
    double total = 0;
    bool zeroTally = false;
    bool zeroStock = false;
    bool overFree = false;
    bool stockOnlyWarning = false;
    bool addBlocked = false;
    bool zeroStockFlag = false;
};

// The variant picker's choice of sizes, colours and counts for one article, and the order lines it
// makes. Sizes and colours compare without regard to letter case; each keeps the case it first
// entered its list in.
class OrderVariantPickerDialogState
{
public:
    explicit OrderVariantPickerDialogState(OrderVariantPickerArgs args);

    Json article;
    QStringList allSizes;        // always in size order
    QStringList allColors;       // the article's colours, then those met later
    QStringList selectedSizes;   // matrix ticks, in tick order
    QStringList selectedColors;  // in tick order
    QHash<QString, qint64> sizeCounts;  // quick grid counts, keyed by the lower-cased size
    qint64 standardCount = 1;
    bool quickMode = true;
    QString customSizeText;
    QString customColorText;
    QString quantityText = QStringLiteral("1");
    QString exactSize;
    QString exactColor;
    QString scannedPackMode;
    std::optional<double> scannedPackQty;
    std::optional<QString> scannedCode;
    QString effectiveEntryMode;
    std::vector<Json> photos;
    int selectedPhotoIndex = 0;

    void syncTokensFromArticle();
    QString ensureSizeToken(const QString& text);
    QString ensureColorToken(const QString& text);
    void addCustomSize();
    void addCustomColor();
    void commitPendingCustomTokens();

    [[nodiscard]] qint64 sizeCount(const QString& size) const;
    void setSizeCount(const QString& size, qint64 count);

    [[nodiscard]] QStringList effectiveTargetColors() const;
    [[nodiscard]] QString barcodeForVariant(const QString& size, const QString& color,
                                            const QString& entryMode) const;
    [[nodiscard]] std::vector<OrderLineDraft> buildSelectedLines() const;
    // What the Add button answers: whatever is still typed is added first.
    [[nodiscard]] std::vector<OrderLineDraft> linesToAdd();
    // The scanned variant alone, with no regard to ticks, counts or the stock-only block.
    [[nodiscard]] std::vector<OrderLineDraft> scannedVariantLines() const;
    [[nodiscard]] VariantStockRules stockRules(const std::vector<OrderLineDraft>& lines) const;
    [[nodiscard]] double piecesPerBox() const;
    [[nodiscard]] std::optional<qint64> newLineRate() const;
    // The photo shown large, never out of range.
    [[nodiscard]] int shownPhotoIndex() const;

    // The barcode editor saved the article: its keys are written over the working article, the
    // lists rebuilt and the caller told. Choices and typed text stay.
    void takeSavedArticle(const Json& saved);
    // The same in two steps, so that a screen can redraw before the caller hears of it; false
    // when the answer was no article.
    bool mergeSavedArticle(const Json& saved);
    void tellArticleUpdated() const;

    // The quick grid's tiles: a tap on the label turns a size on (1) or off (0), plus adds one,
    // minus takes one and drops a count that reaches 0.
    void tapSizeTile(const QString& size);
    void plusSizeTile(const QString& size);
    void minusSizeTile(const QString& size);
    void tapStandardTile();
    void plusStandardTile() { ++standardCount; }
    void minusStandardTile() { --standardCount; }
    // "All = 1" and "Clear".
    void setEverySizeCountOne();
    void clearSizeCounts() { sizeCounts.clear(); }

    [[nodiscard]] bool colorTicked(const QString& color) const;
    [[nodiscard]] bool sizeTicked(const QString& size) const;
    void setColorTicked(const QString& color, bool ticked);
    void setSizeTicked(const QString& size, bool ticked);
    // Whether the toggle over the chips reads "Clear all": every listed entry is ticked.
    [[nodiscard]] bool everyColorTicked() const;
    [[nodiscard]] bool everySizeTicked() const;
    // "Select all" ticks the whole list in list order; "Clear all" unticks everything.
    void toggleEveryColor();
    void toggleEverySize();

    [[nodiscard]] bool showPhotos() const;
    [[nodiscard]] bool showRates() const;
    [[nodiscard]] bool canManageBarcodes() const;
    [[nodiscard]] bool canOverrideStock() const;
    [[nodiscard]] bool showPolicy() const;
    [[nodiscard]] bool showReserved() const;
    [[nodiscard]] bool showTally() const;

    [[nodiscard]] const OrderVariantPickerArgs& args() const { return m_args; }

private:
    [[nodiscard]] bool allowed(Right right, Unloaded unloaded) const;
    [[nodiscard]] QStringList pendingSizes() const;
    [[nodiscard]] OrderLineDraft lineFor(const QString& size, const QString& color, qint64 count) const;

    OrderVariantPickerArgs m_args;
};
