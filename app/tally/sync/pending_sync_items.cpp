/*
 * Turns the JSON of queued changes and of a finished sync run into the words, icon names and tags
 * that a view can show. The item functions branch on the text under "kind", and an unknown or
 * absent kind is treated as an edit of article details. The receipt functions read one run object,
 * whose figures sit in a nested "counts" object. Missing values become fallback words or zeros
 * through the small readers at the top, so partial data still gives a line of text. Nothing is
 * kept between calls.
 */
#include "tally/sync/pending_sync_items.h"

#include "api/values.h"
#include "tally/sync/tally_sync_values.h"

namespace {

// The value under the key as text, or the fallback when it is missing, null or empty.
QString textOr(const Json& map, const char* key, const QString& fallback)
{
    // A value that is no object has no keys to look up, so nested parts can be passed in without a
    // check at each call.
    if (!map.is_object()) return fallback;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    // Emptiness is judged after conversion to text. Text made only of spaces is not empty and is
    // returned as it is, which is why some callers trim the result.
    const QString text = shownText(*it);
    return text.isEmpty() ? fallback : text;
}

// A missing kind gives an empty string, which matches none of the comparisons below and so ends in
// their last return.
QString kindOf(const Json& item)
{
    return textOr(item, "kind", QString());
}

QString voucherLine(const Json& item)
{
    // Trimming makes a blank type count as none, so its separator is dropped too. Type "Sales"
    // with 3 lines and no company gives "Sales · 3 line(s) queued for Tally (Tally)".
    const QString type = textOr(item, "voucherType", QString()).trimmed();
    return (type.isEmpty() ? QString() : type + QStringLiteral(" · ")) + textOr(item, "lineCount", QStringLiteral("0"))
           + QStringLiteral(" line(s) queued for Tally (") + textOr(item, "company", QStringLiteral("Tally"))
           + QLatin1Char(')');
}

QString count(const Json& counts, const char* key)
{
    return textOr(counts, key, QStringLiteral("0"));
}

// The numeric twin of count(), for sums and comparisons. A figure stored as a string weighs 0
// here, although count() still shows its text.
double number(const Json& counts, const char* key)
{
    if (!counts.is_object()) return 0;
    const auto it = counts.find(key);
    return it != counts.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

QString labelForKind(const QString& kind)
{
    // Matching is exact and case-sensitive. A new kind needs a branch here, in iconForKind and in
    // describeItem, or it is worded as an article edit.
    if (kind == QLatin1String("quantity")) return QStringLiteral("Stock adjustment");
    if (kind == QLatin1String("photo-save")) return QStringLiteral("New / updated photo");
    if (kind == QLatin1String("photo-delete")) return QStringLiteral("Remove Tally photo");
    if (kind == QLatin1String("sales-order")) return QStringLiteral("Tally Sale Order voucher");
    if (kind == QLatin1String("sale-book")) return QStringLiteral("Tally Sale Book voucher");
    return QStringLiteral("Article details edit");
}

QString iconForKind(const QString& kind)
{
    // The names returned here have to be ones that syncIcon can resolve.
    if (kind == QLatin1String("quantity")) return QStringLiteral("stock");
    if (kind == QLatin1String("photo-save")) return QStringLiteral("add-photo");
    if (kind == QLatin1String("photo-delete")) return QStringLiteral("hidden-image");
    if (kind == QLatin1String("sales-order")) return QStringLiteral("assignment");
    if (kind == QLatin1String("sale-book")) return QStringLiteral("receipt");
    return QStringLiteral("edit-note");
}

QString describeItem(const Json& item)
{
    const QString kind = kindOf(item);
    if (kind == QLatin1String("quantity")) {
        const Json adjustment = mapAt(item, "adjustment");
        return QStringLiteral("New stock: ") + textOr(adjustment, "quantity", QStringLiteral("-")) + QStringLiteral(" · ")
               + textOr(adjustment, "reason", QString());
    }
    if (kind == QLatin1String("photo-save")) {
        const QString label = textOr(item, "label", QString()).trimmed();
        const QString file = QStringLiteral("Attachment file: ") + textOr(item, "filename", QStringLiteral("Photo"));
        return label.isEmpty() ? file : label + QStringLiteral(" · ") + file;
    }
    if (kind == QLatin1String("photo-delete")) {
        const QString label = textOr(item, "label", QString()).trimmed();
        const QString company = textOr(item, "company", QStringLiteral("Tally"));
        return label.isEmpty() ? QStringLiteral("Queued attachment removal on ") + company
                               : QStringLiteral("Remove \"") + label + QStringLiteral("\" from ") + company;
    }
    if (kind == QLatin1String("sales-order") || kind == QLatin1String("sale-book")) return voucherLine(item);
    const Json fields = mapAt(item, "fields");
    // An item with no changed fields has nothing to compare, so it gets a general sentence.
    if (fields.empty()) return QStringLiteral("Queued item update");
    const Json before = mapAt(item, "before");
    QStringList parts;
    // At most three fields are listed and the rest are left out without a mark. A rate going from
    // 100 to 120 reads "rate: 100 → 120"; with no earlier value the left side is "—".
    for (auto it = fields.begin(); it != fields.end() && parts.size() < 3; ++it) {
        const QString old = textOr(before, it.key().c_str(), QStringLiteral("—"));
        parts << qs(it.key()) + QStringLiteral(": ") + old + QStringLiteral(" → ") + shownText(it.value());
    }
    return parts.join(QStringLiteral(" · "));
}

QString itemTitle(const Json& item)
{
    return textOr(item, "name", QStringLiteral("Article")) + QStringLiteral(" · ") + labelForKind(kindOf(item));
}

// Pushed, new, updated, stock balance and photo tags are present even at zero; the others appear
// only when their figure is above zero. The order of the pushes is the order of the tags.
std::vector<ReceiptTag> receiptTags(const Json& run)
{
    const Json counts = mapAt(run, "counts");
    std::vector<ReceiptTag> tags;
    tags.push_back({count(counts, "pushed") + QStringLiteral(" pushed")});
    if (number(counts, "pushFailed") > 0) tags.push_back({count(counts, "pushFailed") + QStringLiteral(" unpushed"), true});
    tags.push_back({count(counts, "imported") + QStringLiteral(" new")});
    tags.push_back({count(counts, "updated") + QStringLiteral(" updated")});
    const auto counted = [&counts](const char* key, const char* singular) {
        return count(counts, key) + QLatin1Char(' ') + countWord(number(counts, key), QString::fromUtf8(singular));
    };
    tags.push_back({counted("balances", "stock balance")});
    // Added and updated photos share one tag: 12 and 3 give 15. The 'g' format with 15 digits
    // prints such whole sums without a decimal part.
    const double photos = number(counts, "photosAdded") + number(counts, "photosUpdated");
    tags.push_back({QString::number(photos, 'g', 15) + QLatin1Char(' ') + countWord(photos, QStringLiteral("photo"))
                    + QStringLiteral(" synced")});
    if (number(counts, "saleOrdersSynced") > 0)
        tags.push_back({counted("saleOrdersSynced", "Sale Order") + QStringLiteral(" synced")});
    if (number(counts, "saleBooksSynced") > 0)
        tags.push_back({counted("saleBooksSynced", "Sale Book") + QStringLiteral(" synced")});
    // The sum is what gets compared, so either figure alone brings the tag: 0 imported and 4
    // updated reads "0 new / 4 updated parties".
    if (number(counts, "partiesImported") + number(counts, "partiesUpdated") > 0)
        tags.push_back({count(counts, "partiesImported") + QStringLiteral(" new / ") + count(counts, "partiesUpdated")
                        + QStringLiteral(" updated parties")});
    return tags;
}

QString receiptTitle(const Json& run)
{
    return textOr(run, "companyName", QStringLiteral("Company")) + QStringLiteral(" · ")
           + (exactlyTrue(run, "delta") ? QStringLiteral("Delta Sync") : QStringLiteral("Sync"));
}

QString receiptDuration(const Json& run)
{
    // A missing duration counts as 0 and reads "0.0s". Long runs stay in seconds, so 90000 gives
    // "90.0s".
    const double ms = number(run, "durationMs");
    return QString::number(ms / 1000, 'f', 1) + QLatin1Char('s');
}

QStringList receiptWarnings(const Json& run)
{
    QStringList lines;
    // value() throws on anything but an object, hence the test before it. A missing list becomes
    // null and leaves the result empty.
    const Json warnings = run.is_object() ? run.value("warnings", Json()) : Json();
    if (!warnings.is_array()) return lines;
    for (const Json& warning : warnings) {
        if (lines.size() == 3) break;
        lines << QStringLiteral("• ") + shownText(warning);
    }
    return lines;
}
