/*
 * Builds the request bodies and the display texts for one stock count. The preview body carries
 * what was typed; the review that comes back then supplies both the lines to read and the id for
 * the confirmation.
 */
#include "catalogue/stock_count_model.h"

#include "api/record_reader.h"
#include "api/values.h"

namespace {

constexpr auto kMissing = "—";

QString shown(const Json& value)
{
    const QString text = qs(jsonText(value));
    return text.isEmpty() ? QString::fromUtf8(kMissing) : text;
}

}  // namespace

QString lastBalanceLine(const Json& article)
{
    const Json stock = valueAt(article, "stock");
    const Json balance = valueAt(stock, "balance");
    // Only a null balance reads as "unknown"; a balance of zero is still shown as a number.
    const QString amount = balance.is_null() ? QStringLiteral("unknown") : qs(jsonText(balance));
    return QStringLiteral("Last imported balance: ") + amount + QLatin1Char(' ') + qs(jsonText(valueAt(stock, "unit")));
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
    // The id alone ties the confirmation to the review; quantity, date, godown and reason are not
    // sent a second time.
    body["reviewId"] = valueAt(review, "id");
    body["approved"] = true;
    body["deferSync"] = true;
    return body;
}

QStringList stockCountReviewLines(const Json& review)
{
    const Json adjustment = valueAt(review, "adjustment");
    const Json before = valueAt(review, "before");
    const QString unit = qs(jsonText(valueAt(before, "unit")));
    const auto withUnit = [&unit](const Json& value) {
        // The number is parsed back from its text to choose the unit word: "12" gives 12, while a
        // missing value shows as "—" and counts as 0.
        return unit.isEmpty() ? shown(value) : shown(value) + QLatin1Char(' ') + unitWord(shown(value).toDouble(), unit);
    };
    return {
        QStringLiteral("Company: ") + shown(valueAt(review, "company")),
        QStringLiteral("Godown: ") + shown(valueAt(adjustment, "godown")),
        QStringLiteral("Balance checked against: ") + withUnit(valueAt(before, "balance")),
        QStringLiteral("New physical count: ") + withUnit(valueAt(adjustment, "quantity")),
        QStringLiteral("Date: ") + shown(valueAt(adjustment, "date")),
        QStringLiteral("Reason: ") + shown(valueAt(adjustment, "reason")),
    };
}
