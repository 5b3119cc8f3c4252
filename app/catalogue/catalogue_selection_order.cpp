/*
 * Puts the loaded articles in the order the page shows them, without another request to the
 * service. Each record is first turned into a key holding its tick, column value, name and id,
 * then the keys are sorted and the records copied out in that order. Preparing the keys up front
 * spares the comparison from reading and converting JSON again and again.
 */
#include "catalogue/catalogue_selection_order.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Columns compared as numbers; every other column as lower-cased text.
bool numericField(const QString& field)
{
    static const QSet<QString> numeric{QStringLiteral("pricePaise"), QStringLiteral("taxBps"),
                                       QStringLiteral("packingQuantity"), QStringLiteral("setOf"),
                                       QStringLiteral("minQty"), QStringLiteral("stock")};
    return numeric.contains(field);
}

// Two sort names differ from the fields that hold their values; other names are used as they
// stand.
QString fieldOf(const QString& sort)
{
    if (sort == QLatin1String("price")) return QStringLiteral("pricePaise");
    if (sort == QLatin1String("tax")) return QStringLiteral("taxBps");
    return sort;
}

// The compared value as text; none when the record has none.
std::optional<QString> valueOf(const Json& record, const QString& field)
{
    const Json* value = nullptr;
    // Stock is an object, and its balance is what gets compared. A stock entry of another kind
    // counts as having no value.
    if (field == QLatin1String("stock")) {
        const auto stock = record.find("stock");
        if (stock == record.end() || !stock->is_object()) return std::nullopt;
        const auto balance = stock->find("balance");
        if (balance != stock->end()) value = &*balance;
    } else if (const auto it = record.find(us(field)); it != record.end()) {
        value = &*it;
    }
    if (!value) return std::nullopt;
    QString text = qs(jsonText(*value));
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Text that is not a finite number counts as 0. Letting a NaN through would break the consistent
// ordering that the sort relies on.
double numberOf(const QString& text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// One record with everything the comparison reads, worked out once.
struct Keyed
{
    // Points into the caller's list, which therefore has to stay unchanged until the records are
    // copied out.
    const Json* record;
    bool selected;
    std::optional<QString> value;
    double number;
    QString name;
    QString id;
};

// Numbers and text order differently: 950 comes before 1200 as a number but after it as text. Text
// is already lower-cased, so a case-sensitive comparison is enough. Two missing values compare as
// equal and fall through to the name.
int compareValues(const Keyed& a, const Keyed& b, bool numeric)
{
    if (numeric) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    const int order = QString::compare(a.value.value_or(QString()), b.value.value_or(QString()), Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::vector<Json> catalogueSelectionOrder(const std::vector<Json>& items, const QStringList& selected,
                                          const QString& sort, const QString& direction)
{
    const QSet<QString> ticked(selected.begin(), selected.end());
    const QString field = fieldOf(sort);
    const bool numeric = numericField(field);
    const bool descending = direction == QLatin1String("desc");

    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (const Json& record : items) {
        const auto id = record.find("id");
        const auto name = record.find("name");
        Keyed entry{&record, false, valueOf(record, field), 0,
                    name == record.end() ? QString() : qs(jsonText(*name)).toLower(),
                    id == record.end() ? QString() : qs(jsonText(*id))};
        entry.selected = ticked.contains(entry.id);
        if (entry.value && numeric) entry.number = numberOf(*entry.value);
        else if (entry.value) entry.value = entry.value->toLower();
        keyed.push_back(std::move(entry));
    }

    // Descending turns round the column comparison alone. With 500 ticked and 900, 700 and an
    // empty price unticked, descending gives 500, 900, 700, empty. Ties go by name, then by id,
    // both ascending; records equal in all of these keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.selected != b.selected) return a.selected;
        // Empty values go last in both directions.
        if (a.value.has_value() != b.value.has_value()) return a.value.has_value();
        int order = compareValues(a, b, numeric);
        if (descending) order = -order;
        if (order != 0) return order < 0;
        if (const int byName = QString::compare(a.name, b.name); byName != 0) return byName < 0;
        return QString::compare(a.id, b.id) < 0;
    });

    std::vector<Json> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed& entry : keyed) ordered.push_back(*entry.record);
    return ordered;
}
