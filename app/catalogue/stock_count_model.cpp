#include "catalogue/stock_count_model.h"

namespace {

constexpr auto kMissing = "—";

Json at(const Json& map, const char* key)
{
    if (!map.is_object()) return Json();
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

QString shown(const Json& value)
{
    const QString text = qs(jsonText(value));
    return text.isEmpty() ? QString::fromUtf8(kMissing) : text;
}

}  // namespace

QString lastBalanceLine(const Json& article)
{
    const Json stock = at(article, "stock");
    const Json balance = at(stock, "balance");
    const QString amount = balance.is_null() ? QStringLiteral("unknown") : qs(jsonText(balance));
    return QStringLiteral("Last imported balance: ") + amount + QLatin1Char(' ') + qs(jsonText(at(stock, "unit")));
}

Json stockCountPreviewBody(const QString& quantity, const QString& date, const QString& godown, const QString& reason)
{
    Json body = Json::object();
    body["quantity"] = us(quantity.trimmed());
    body["date"] = us(date);
    body["godown"] = us(godown.trimmed());
    body["reason"] = us(reason.trimmed());
    return body;
}

Json stockCountConfirmBody(const Json& review)
{
    Json body = Json::object();
    body["reviewId"] = at(review, "id");
    body["approved"] = true;
    body["deferSync"] = true;
    return body;
}

QStringList stockCountReviewLines(const Json& review)
{
    const Json adjustment = at(review, "adjustment");
    const Json before = at(review, "before");
    const QString unit = qs(jsonText(at(before, "unit")));
    const auto withUnit = [&unit](const Json& value) {
        return unit.isEmpty() ? shown(value) : shown(value) + QLatin1Char(' ') + unit;
    };
    return {
        QStringLiteral("Company: ") + shown(at(review, "company")),
        QStringLiteral("Godown: ") + shown(at(adjustment, "godown")),
        QStringLiteral("Balance checked against: ") + withUnit(at(before, "balance")),
        QStringLiteral("New physical count: ") + withUnit(at(adjustment, "quantity")),
        QStringLiteral("Date: ") + shown(at(adjustment, "date")),
        QStringLiteral("Reason: ") + shown(at(adjustment, "reason")),
    };
}
