/*
 * Turns an order line draft into JSON and back. The local draft form starts from the API form and
 * adds what only this device needs, so a key added to the API form reaches both. Reading back
 * accepts either form together with the article's record: most fields prefer the saved line and
 * fall back to the article, while stock and photos prefer the article. Quantities, units and rates
 * are brought into range on the way in, so a damaged draft still yields a usable line.
 */
#include "orders/composer/order_line.h"

#include "orders/record_values.h"
#include "api/size_colour.h"
#include "photos_barcodes/item_photos.h"

namespace {

// The first key of the chain that holds a value, read by `read`.
template <typename Read>
auto firstOf(Read read, std::initializer_list<std::pair<const Json*, const char*>> chain)
    -> decltype(read(Json(), ""))
{
    // The order of the chain is the precedence. Only a missing value moves on to the next key: an
    // optional that holds 0 still ends the search.
    for (const auto& [map, key] : chain)
        if (auto value = read(*map, key)) return value;
    return std::nullopt;
}

} // namespace

Json OrderLineDraft::toApiJson() const
{
    Json out = Json::object();
    out["productId"] = us(productId);
    if (!barcode.isEmpty()) out["barcode"] = us(barcode);
    if (const QString s = size.trimmed(); !s.isEmpty()) out["size"] = us(s);
    if (const QString c = color.trimmed(); !c.isEmpty()) out["color"] = us(c);
    out["variant"] = us(variantLabel());
    out["entryMode"] = us(entryMode);
    // Boxes and pieces per box go out as at least 1, even when the draft holds 0 or less.
    out["boxes"] = boxes > 0 ? boxes : 1;
    out["piecesPerBox"] = piecesPerBox > 0 ? Json(piecesPerBox) : Json(1);
    out["quantity"] = effectiveQuantity();
    out["unit"] = us(unit);
    // A rate this user never saw is not sent; the service keeps its own.
    if (rateHidden) {
        out["rateBasis"] = us(rateBasis);
    } else {
        out["ratePaise"] = ratePaise;
        out["rateBasis"] = us(rateBasis);
        out["rateSource"] = us(rateSource);
        out["rateOverridden"] = rateOverridden;
        // A catalogue rate below 1 counts as unknown, and the line's own rate takes its place:
        // catalogue 0 with rate 4500 sends 4500.
        out["expectedRatePaise"] = catalogRatePaise < 1 ? ratePaise : catalogRatePaise;
        out["expectedTaxBps"] = expectedTaxBps;
    }
    if (const QString note = lineNote.trimmed(); !note.isEmpty()) out["lineNote"] = us(note);
    return out;
}

Json OrderLineDraft::toLocalDraftJson() const
{
    Json out = toApiJson();
    out["name"] = us(name);
    out["sku"] = us(sku);
    out["category"] = us(category);
    // The mark has to be saved: the API form leaves the rate out, and on reading back an article
    // with a pricePaise would otherwise turn the line into one with a visible rate.
    if (rateHidden) out["rateHidden"] = true;
    out["catalogRatePaise"] = catalogRatePaise;
    out["availabilityPolicy"] = us(availabilityPolicy);
    if (tallyStock) out["tallyStock"] = *tallyStock;
    if (reservedQty) out["reservedQty"] = *reservedQty;
    if (netAvailableQty) out["netAvailableQty"] = *netAvailableQty;
    if (!photos.empty()) out["photos"] = Json(photos);
    return out;
}

OrderLineDraft OrderLineDraft::fromSavedJson(const Json& m, const Json& articleRecord)
{
    const Json none;
    const bool known = articleRecord.is_object();
    // Binds without a copy, so `none` and the caller's record must both outlive every read through
    // `a`.
    const Json& a = known ? articleRecord : none;
    OrderLineDraft line;

    // A missing, zero or negative quantity becomes 1. The raw number is kept apart because it also
    // serves as the pieces per box when neither that field nor an article is there: a saved
    // quantity of 12 alone gives 1 box of 12.
    const double typedQuantity = realAt(m, "quantity").value_or(1);
    line.quantity = typedQuantity > 0 ? typedQuantity : 1;
    line.boxes = std::max<qint64>(wholeAt(m, "boxes").value_or(1), 1);
    const double perBox =
        realAt(m, "piecesPerBox").value_or(known ? parsePackingNumber(a) : typedQuantity);
    line.piecesPerBox = perBox > 0 ? perBox : 1;

    line.size = textAt(m, "size").trimmed();
    line.color = textAt(m, "color").trimmed();
    // Older fields are filled from the label only when size and colour are both empty: "M/Red"
    // gives "M" and "Red", plain "M" leaves the colour empty, and a third part is ignored.
    if (const QString variant = textAt(m, "variant"); line.size.isEmpty() && line.color.isEmpty() && !variant.isEmpty()) {
        const QStringList parts = variant.split(QLatin1Char('/'));
        line.size = parts.value(0).trimmed();
        line.color = parts.value(1).trimmed();
    }

    const auto savedRate = wholeAt(m, "ratePaise");
    const auto price = wholeAt(a, "pricePaise");
    const Json* hiddenMark = presentAt(m, "rateHidden");
    // Hidden by the saved mark, or because neither the line nor the article has a rate. In the
    // second case the next line falls through to kHiddenRatePaise.
    line.rateHidden = (hiddenMark && hiddenMark->is_boolean() && hiddenMark->get<bool>()) || (!savedRate && !price);
    line.ratePaise = savedRate.value_or(price.value_or(kHiddenRatePaise));
    line.catalogRatePaise =
        firstOf(wholeAt, {{&m, "catalogRatePaise"}, {&m, "expectedRatePaise"}, {&a, "pricePaise"}}).value_or(line.ratePaise);

    const QString unit = firstOf(optionalTextAt, {{&m, "unit"}, {&a, "unit"}}).value_or(QString());
    line.unit = isOrderUnit(unit) ? unit : QStringLiteral("piece");
    const QString basis = textAt(m, "rateBasis");
    // Needs the unit settled first, since an unknown rate basis falls back to it.
    line.rateBasis = isOrderUnit(basis) ? basis : line.unit;

    line.productId = textAt(m, "productId");
    line.name = firstOf(optionalTextAt, {{&m, "name"}, {&a, "name"}}).value_or(QString());
    line.sku = firstOf(optionalTextAt, {{&m, "sku"}, {&a, "sku"}}).value_or(QString());
    // The article's own barcode is not consulted: the saved line names the code it was booked by.
    line.barcode = firstOf(optionalTextAt, {{&m, "barcode"}, {&m, "sku"}, {&a, "sku"}}).value_or(QString());
    line.category = firstOf(optionalTextAt, {{&m, "category"}, {&a, "category"}}).value_or(QString());
    line.entryMode = stringAt(m, "entryMode") == "pack" ? QStringLiteral("pack") : QStringLiteral("unit");
    line.rateSource = optionalTextAt(m, "rateSource").value_or(QStringLiteral("catalogue"));
    const Json* overriddenMark = presentAt(m, "rateOverridden");
    // A difference from the catalogue rate is enough without the mark: rate 4500 against an
    // expected 5000 reads as overridden. A hidden rate never does.
    line.rateOverridden = !line.rateHidden
                          && ((overriddenMark && overriddenMark->is_boolean() && overriddenMark->get<bool>())
                              || line.ratePaise != line.catalogRatePaise);
    line.expectedTaxBps = firstOf(wholeAt, {{&m, "taxBps"}, {&m, "expectedTaxBps"}, {&a, "taxBps"}}).value_or(0);
    line.lineNote = textAt(m, "lineNote");
    line.availabilityPolicy = firstOf(optionalTextAt, {{&m, "availabilityPolicy"}, {&a, "availabilityPolicy"}})
                                  .value_or(QStringLiteral("can_produce"));

    // Stock is taken from the article as it stands now, and from the saved line only without it.
    line.tallyStock = firstOf(realAt, {{&a, "tallyBalance"}, {&m, "tallyStock"}, {&m, "tallyStockAtOrder"}});
    line.reservedQty = firstOf(realAt, {{&a, "reservedQty"}, {&m, "reservedQty"}, {&m, "reservedAtOrder"}});
    line.netAvailableQty =
        firstOf(realAt, {{&a, "netAvailableQty"}, {&m, "netAvailableQty"}, {&m, "netAvailableAtOrder"}});
    // A known article replaces the saved photos even when its own list is empty.
    line.photos = known ? itemPhotosList(a) : records(m, "photos");
    return line;
}
