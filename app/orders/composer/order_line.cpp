/*
 * Builds an order line from an article and works out its quantity, money and variant identity.
 * Money runs as a chain: the effective quantity and billing basis give the gross, the gross gives
 * the discount, and tax is taken on what is left. Each step is computed in 128-bit integers and
 * narrowed to whole paise, throwing ApiException when the result does not fit. Nothing is cached,
 * so changing a field of the line changes the next answer.
 */
#include "orders/composer/order_line.h"

#include "api/api_exception.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"
#include "api/size_colour.h"
#include "photos_barcodes/item_photos.h"

#include <cmath>
#include <limits>

namespace {

constexpr auto kAmountTooLarge = "This amount is too large to work out.";
constexpr int kBasisPointsWhole = 10000;
constexpr int kThousandths = 1000;
constexpr int kDozen = 12;

using Wide = __int128;

enum class Billing { Boxes, Dozens, Units };

// Decides what the rate is multiplied by. Boxes needs all three: pack entry, a per-box rate basis
// and a unit counted singly. A line whose unit is itself "box" falls to Units, since its quantity
// is not in pieces.
Billing billingOf(const QString& entryMode, const QString& rateBasis, const QString& unit)
{
    const bool countedSingly = unit == QLatin1String("piece") || unit == QLatin1String("pair");
    const bool perBox = rateBasis == QLatin1String("box") || rateBasis == QLatin1String("pack")
                        || rateBasis == QLatin1String("set");
    if (entryMode == QLatin1String("pack") && perBox && countedSingly) return Billing::Boxes;
    if (rateBasis == QLatin1String("dozen") && countedSingly) return Billing::Dozens;
    return Billing::Units;
}

qint64 narrowed(Wide value)
{
    // The range is checked before the cast, so an oversized amount throws instead of becoming a
    // wrong figure.
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        throw ApiException(QString::fromLatin1(kAmountTooLarge));
    return static_cast<qint64>(value);
}

// n ÷ d to the nearest whole, halves away from zero; d is positive.
Wide roundedQuotient(Wide n, Wide d)
{
    // Half the divisor is added to the magnitude and the sign put back afterwards, so both signs
    // round alike: 5 ÷ 10 gives 1 and -5 ÷ 10 gives -1.
    const Wide magnitude = (n < 0 ? -n : n) + d / 2;
    return n < 0 ? -(magnitude / d) : magnitude / d;
}

// A quantity kept to 3 decimals as a whole number of thousandths, so money is exact.
qint64 thousandthsOf(double quantity)
{
    const double scaled = std::round(quantity * kThousandths);
    constexpr double kLimit = 9223372036854775808.0;
    // kLimit is 2 to the power 63, one past the largest qint64, hence the strict upper bound.
    // Written as a negation so that NaN, which fails both comparisons, also throws.
    if (!(scaled >= -kLimit && scaled < kLimit)) throw ApiException(QString::fromLatin1(kAmountTooLarge));
    return static_cast<qint64>(scaled);
}

// (bps × amount + 5000) ÷ 10000, truncating toward zero.
Wide basisShare(Wide amount, qint64 bps)
{
    return (Wide(bps) * amount + kBasisPointsWhole / 2) / kBasisPointsWhole;
}

} // namespace

const QStringList& orderUnits()
{
    static const QStringList units{"piece", "dozen", "pack", "set", "box", "pair", "meter", "kg"};
    return units;
}

bool isOrderUnit(const QString& unit)
{
    return orderUnits().contains(unit);
}

// Gives the units as a double: 30 pieces at a dozen rate are 2.5. grossPaise shares the billing
// choice but does its own integer arithmetic, so a new billing case must be handled in both.
double computeBillableUnits(qint64 boxes, const QString& entryMode, const QString& rateBasis, const QString& unit,
                            double quantity)
{
    switch (billingOf(entryMode, rateBasis, unit)) {
    case Billing::Boxes: return static_cast<double>(boxes);
    case Billing::Dozens: return quantity / kDozen;
    case Billing::Units: break;
    }
    return quantity;
}

qint64 addPaise(qint64 a, qint64 b)
{
    // Widening before the addition lets an overflowing sum be detected.
    return narrowed(Wide(a) + b);
}

OrderLineDraft OrderLineDraft::fromProduct(const Json& article, const QString& entryMode, const QString& rateSource,
                                           const ProductLineOptions& options)
{
    OrderLineDraft line;
    // An override of 0 or less is ignored and the article's own packing number is used.
    line.piecesPerBox = options.piecesPerBoxOverride && *options.piecesPerBoxOverride > 0
                            ? *options.piecesPerBoxOverride
                            : parsePackingNumber(article);
    const auto minimum = realAt(article, "minQty");
    // A fractional minimum loses its fraction, so 2.5 becomes 2; below, anything under 1 becomes
    // 1.
    const double minimumQty = minimum ? std::trunc(*minimum) : 1;

    const auto price = wholeAt(article, "pricePaise");
    // The rate comes from the override, then the article's price, then the hidden-rate marker.
    // rateHidden records that last case, and grossPaise relies on it so the marker never enters
    // the money.
    line.ratePaise = options.ratePaiseOverride.value_or(price.value_or(kHiddenRatePaise));
    line.rateHidden = !options.ratePaiseOverride && !price;
    line.catalogRatePaise = price.value_or(line.ratePaise);
    // Set only when both rates are known and differ; an override equal to the price does not
    // count.
    line.rateOverridden = options.ratePaiseOverride && price && *price != *options.ratePaiseOverride;

    const QString unit = textAt(article, "unit");
    line.unit = isOrderUnit(unit) ? unit : QStringLiteral("piece");
    line.rateBasis = line.unit;

    line.boxes = std::max<qint64>(options.boxes, 1);
    // An explicit quantity wins here, but in pack mode effectiveQuantity works from the boxes
    // again: 3 boxes of 12 give 36 whatever is stored.
    if (options.quantity) line.quantity = *options.quantity;
    else if (entryMode == QLatin1String("pack")) line.quantity = roundQty3(double(line.boxes) * line.piecesPerBox);
    else line.quantity = minimumQty >= 1 ? minimumQty : 1;

    // An empty code counts: a cleared barcode does not fall back to the Tally one.
    for (const char* key : {"barcode", "tallyBarcode", "sku"}) {
        if (!presentAt(article, key)) continue;
        line.barcode = textAt(article, key).trimmed();
        break;
    }
    if (options.barcodeOverride && !options.barcodeOverride->trimmed().isEmpty())
        line.barcode = options.barcodeOverride->trimmed();

    line.productId = textAt(article, "id");
    line.name = textAt(article, "name");
    line.sku = textAt(article, "sku");
    line.category = textAt(article, "category");
    line.size = options.size.trimmed();
    line.color = options.color.trimmed();
    line.expectedTaxBps = wholeAt(article, "taxBps").value_or(0);
    if (presentAt(article, "availabilityPolicy")) line.availabilityPolicy = textAt(article, "availabilityPolicy");
    line.tallyStock = realAt(article, "tallyBalance");
    line.reservedQty = realAt(article, "reservedQty");
    line.netAvailableQty = realAt(article, "netAvailableQty");
    line.photos = itemPhotosList(article);
    line.entryMode = entryMode;
    line.rateSource = rateSource;
    return line;
}

double OrderLineDraft::effectiveQuantity() const
{
    // Derived from the boxes on each call, so a changed box count or packing takes effect without
    // updating quantity.
    if (entryMode == QLatin1String("pack")) return roundQty3(double(boxes) * piecesPerBox);
    return roundQty3(quantity);
}

double OrderLineDraft::billableUnits() const
{
    return computeBillableUnits(boxes, entryMode, rateBasis, unit, effectiveQuantity());
}

qint64 OrderLineDraft::grossPaise() const
{
    if (rateHidden) return 0;
    const Billing billing = billingOf(entryMode, rateBasis, unit);
    if (billing == Billing::Boxes) return narrowed(Wide(ratePaise) * boxes);
    // Worked on thousandths of the quantity, so halves are met exactly rather than nearly.
    const Wide divisor = billing == Billing::Dozens ? kDozen * kThousandths : kThousandths;
    return narrowed(roundedQuotient(Wide(ratePaise) * thousandthsOf(effectiveQuantity()), divisor));
}

qint64 OrderLineDraft::discountPaise(qint64 discountBps) const
{
    return narrowed(basisShare(grossPaise(), discountBps));
}

qint64 OrderLineDraft::taxPaise(qint64 discountBps) const
{
    // Tax is charged after the discount: gross 1000 at 1000 bps leaves 900, and 500 bps of tax on
    // that is 45, for a total of 945.
    const Wide net = Wide(grossPaise()) - discountPaise(discountBps);
    return narrowed(basisShare(net, expectedTaxBps));
}

qint64 OrderLineDraft::totalPaise(qint64 discountBps) const
{
    return narrowed(Wide(grossPaise()) - discountPaise(discountBps) + taxPaise(discountBps));
}

QString OrderLineDraft::variantKey() const
{
    // Trimmed and lower-cased so that " Red" and "red" give the same key. The separators stay when
    // size or colour is empty, which keeps the two apart.
    return productId + QStringLiteral("::") + size.trimmed().toLower() + QStringLiteral("::")
           + color.trimmed().toLower();
}

QString OrderLineDraft::variantLabel() const
{
    QStringList parts;
    for (const QString& part : {size.trimmed(), color.trimmed()})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral(" / "));
}

bool OrderLineDraft::isZeroStockFlagged() const
{
    // Either figure at 0 or below is enough, so a balance of 5 with nothing available is flagged.
    // An absent figure never flags a line.
    return (tallyStock && *tallyStock <= 0) || (netAvailableQty && *netAvailableQty <= 0);
}
