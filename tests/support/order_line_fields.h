/*
 * Compares an order line with a partial expectation: the line is flattened into a JSON object, and
 * just the keys the expectation names are looked up in it.
 */
#pragma once

#include "orders/composer/order_line.h"

#include <QTest>

// Every field of a line as one map, so a table row can name just the fields it is about.
inline Json lineFields(const OrderLineDraft& line)
{
    // An unset figure becomes JSON null, so an expectation can tell "not known" (null) from a
    // stock of 0.
    const auto figure = [](const std::optional<double>& value) { return value ? Json(*value) : Json(); };
    return Json{{"productId", us(line.productId)}, {"name", us(line.name)}, {"sku", us(line.sku)},
                {"barcode", us(line.barcode)}, {"category", us(line.category)}, {"size", us(line.size)},
                {"color", us(line.color)}, {"entryMode", us(line.entryMode)}, {"boxes", line.boxes},
                {"piecesPerBox", line.piecesPerBox}, {"quantity", line.quantity}, {"unit", us(line.unit)},
                {"ratePaise", line.ratePaise}, {"catalogRatePaise", line.catalogRatePaise},
                {"rateBasis", us(line.rateBasis)}, {"rateSource", us(line.rateSource)},
                {"rateOverridden", line.rateOverridden}, {"rateHidden", line.rateHidden},
                {"expectedTaxBps", line.expectedTaxBps}, {"lineNote", us(line.lineNote)},
                {"availabilityPolicy", us(line.availabilityPolicy)}, {"tallyStock", figure(line.tallyStock)},
                {"reservedQty", figure(line.reservedQty)}, {"netAvailableQty", figure(line.netAvailableQty)},
                {"photos", Json(line.photos)}};
}

// Each field the expectation names holds the expected value (numbers compare by value).
inline bool lineHasFields(const OrderLineDraft& line, const Json& expected)
{
    // An empty expectation holds for any line. The loop goes on after a mismatch, so one run
    // reports each differing field.
    const Json fields = lineFields(line);
    bool same = true;
    for (const auto& [key, value] : expected.items()) {
        // The contains check comes first because a const Json must not be indexed with a missing
        // key. A misspelt key therefore fails, even when null is expected, and is printed as null.
        // An expected 2 matches a stored 2.0.
        if (fields.contains(key) && fields[key] == value) continue;
        qWarning("%s is %s, expected %s", key.c_str(), fields.value(key, Json()).dump().c_str(), value.dump().c_str());
        same = false;
    }
    return same;
}
