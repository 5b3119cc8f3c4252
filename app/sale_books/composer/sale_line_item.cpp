/*
 * Turns a sale book line into the JSON object for the service form, leaving out optional texts
 * that are empty and replacing box figures that are not positive.
 */
#include "sale_books/composer/sale_line_item.h"

#include "api/order_quantity.h"

namespace {

bool isRateSource(const QString& source)
{
    return source == QLatin1String("catalogue") || source == QLatin1String("mrp") || source == QLatin1String("custom");
}

}  // namespace

// Size, colour and note are trimmed before the test, so a text of blanks only gives no key at all.
Json SaleLineItem::toSaleBookLineJson() const
{
    Json line = Json::object();
    if (!lineId.isEmpty()) line["lineId"] = lineId.toStdString();
    line["productId"] = draft.productId.toStdString();
    if (!draft.barcode.isEmpty()) line["barcode"] = draft.barcode.toStdString();
    const QString size = draft.size.trimmed();
    const QString color = draft.color.trimmed();
    if (!size.isEmpty()) line["size"] = size.toStdString();
    if (!color.isEmpty()) line["color"] = color.toStdString();
    line["variant"] = draft.variantLabel().toStdString();
    line["entryMode"] = draft.entryMode.toStdString();
    // A draft with 0 boxes of 0 pieces goes out as 1 box of 1 piece. The quantity below is worked
    // out from the draft, not from these replaced figures.
    line["boxes"] = draft.boxes > 0 ? draft.boxes : 1;
    line["piecesPerBox"] = draft.piecesPerBox > 0 ? draft.piecesPerBox : 1.0;
    line["quantity"] = roundQty3(draft.effectiveQuantity());
    line["unit"] = draft.unit.toStdString();
    // A hidden rate and a rate of 0 both leave the key out, while the basis and the overridden
    // flag are still written.
    if (!draft.rateHidden && draft.ratePaise > 0) line["ratePaise"] = draft.ratePaise;
    line["rateBasis"] = draft.rateBasis.toStdString();
    if (isRateSource(draft.rateSource)) line["rateSource"] = draft.rateSource.toStdString();
    line["rateOverridden"] = draft.rateOverridden;
    const QString note = draft.lineNote.trimmed();
    if (!note.isEmpty()) line["lineNote"] = note.toStdString();
    if (!sourceOrderId.isEmpty()) line["sourceOrderId"] = sourceOrderId.toStdString();
    if (!sourceOrderNumber.isEmpty()) line["sourceOrderNumber"] = sourceOrderNumber.toStdString();
    if (!sourceLineId.isEmpty()) line["sourceLineId"] = sourceLineId.toStdString();
    return line;
}
