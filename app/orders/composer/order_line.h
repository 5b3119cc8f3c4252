#pragma once

#include "api/json.h"
#include "api/values.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

// Most lines one order form holds; the service refuses more.
inline constexpr int kMaxOrderLines = 300;
// Most of one article a line, a box count or a count may hold; the service refuses more.
inline constexpr double kMaxOrderQuantity = 1'000'000;

// The rate a line carries while its real rate is hidden from the user.
constexpr qint64 kHiddenRatePaise = 100;

// Selling units, in the order offered. A unit or rate basis outside it reads as "piece".
[[nodiscard]] const QStringList& orderUnits();
[[nodiscard]] bool isOrderUnit(const QString& unit);

// The units a rate is billed on: boxes for a per-box rate on a pack line of pieces or pairs,
// dozens for a dozen rate on pieces or pairs, else the quantity itself.
[[nodiscard]] double computeBillableUnits(qint64 boxes, const QString& entryMode, const QString& rateBasis,
                                          const QString& unit, double quantity);

// Sums of paise that refuse to wrap: ApiException (status 0) when the result leaves 64 bits.
[[nodiscard]] qint64 addPaise(qint64 a, qint64 b);

struct ProductLineOptions
{
    qint64 boxes = 1;
    QString size;
    QString color;
    std::optional<double> quantity;
    std::optional<double> piecesPerBoxOverride;
    std::optional<qint64> ratePaiseOverride;
    std::optional<QString> barcodeOverride;
};

// One line of an order form or sale book voucher while it is composed. A plain record: editors
// change its fields in place; every construction draws a fresh lineId, which is never sent.
struct OrderLineDraft
{
    QString lineId = requestId();
    QString productId;
    QString name;
    QString sku;
    QString barcode;
    QString category;
    QString size;
    QString color;
    QString entryMode = QStringLiteral("unit");  // "pack": boxes × pieces per box
    qint64 boxes = 1;
    double piecesPerBox = 1;
    double quantity = 1;  // the direct quantity; a pack line's is not used by the arithmetic
    QString unit = QStringLiteral("piece");
    qint64 ratePaise = 0;  // per one rateBasis
    qint64 catalogRatePaise = 0;
    QString rateBasis = QStringLiteral("piece");
    QString rateSource = QStringLiteral("catalogue");
    bool rateOverridden = false;
    bool rateHidden = false;  // the rate was not shown to this user; ratePaise is a placeholder
    qint64 expectedTaxBps = 0;
    QString lineNote;
    QString availabilityPolicy = QStringLiteral("can_produce");
    std::optional<double> tallyStock;
    std::optional<double> reservedQty;
    std::optional<double> netAvailableQty;
    std::vector<Json> photos;

    [[nodiscard]] static OrderLineDraft fromProduct(const Json& article, const QString& entryMode,
                                                    const QString& rateSource, const ProductLineOptions& options = {});
    // A line of a saved order (with the article record when one is known) or of a local draft.
    // Throws FormatError when a numeric key holds something else.
    [[nodiscard]] static OrderLineDraft fromSavedJson(const Json& line, const Json& article = Json());

    [[nodiscard]] Json toApiJson() const;
    [[nodiscard]] Json toLocalDraftJson() const;

    [[nodiscard]] double effectiveQuantity() const;
    [[nodiscard]] double billableUnits() const;
    // Money in paise; a hidden rate's placeholder never counts. ApiException (status 0) when an
    // amount leaves 64 bits.
    [[nodiscard]] qint64 grossPaise() const;
    [[nodiscard]] qint64 discountPaise(qint64 discountBps) const;
    [[nodiscard]] qint64 taxPaise(qint64 discountBps) const;
    [[nodiscard]] qint64 totalPaise(qint64 discountBps) const;

    [[nodiscard]] QString variantKey() const;
    [[nodiscard]] QString variantLabel() const;
    [[nodiscard]] bool isZeroStockFlagged() const;
};
