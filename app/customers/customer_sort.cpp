/*
 * Turns a stored sort key into an order of customer records and shows the keys in a drop-down.
 * customerOrder reads each record into an entry whose texts are already cut into runs, sorts
 * pointers to the entries and returns positions; sortedCustomers copies the records in that order.
 * customerTextCompare uses the same run comparison, so single texts and whole lists agree. One
 * static key table feeds the labels, the key check and the picker, which reports a choice through
 * a callback and leaves it to its owner to set the new key.
 */
#include "customers/customer_sort.h"

#include "api/record_reader.h"
#include "kit/kit_forms.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_nav_icons.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {


// A text cut into its runs once, so that a sort compares runs instead of cutting again. The runs
// are spans of the one lowered text.
struct NaturalText
{
    // Offsets instead of views, so a copied or moved NaturalText still refers to its own text. "
    // A007" becomes "a007" with the runs {0, 1, 0, false} and {1, 3, 3, true}, and number() of the
    // second is "7".
    struct Run
    {
        qsizetype start;
        qsizetype size;
        // Digit runs: where the digits after leading zeros begin.
        qsizetype significant;
        bool digits;
    };
    QString text;
    std::vector<Run> runs;

    explicit NaturalText(const QString& raw) : text(raw.trimmed().toLower())
    {
        const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
        qsizetype i = 0;
        while (i < text.size()) {
            const bool digits = digit(text[i]);
            // The character at i matches its own kind, so end moves past i and the outer loop
            // makes progress.
            qsizetype end = i;
            while (end < text.size() && digit(text[end]) == digits) ++end;
            // In a run of zeros alone this reaches end, which makes the number empty and so lower
            // than any non-zero one.
            qsizetype significant = i;
            if (digits)
                while (significant < end && text[significant] == QLatin1Char('0')) ++significant;
            runs.push_back({i, end - i, significant, digits});
            i = end;
        }
    }

    [[nodiscard]] QStringView run(const Run& r) const { return QStringView(text).mid(r.start, r.size); }
    [[nodiscard]] QStringView number(const Run& r) const
    {
        return QStringView(text).mid(r.significant, r.start + r.size - r.significant);
    }
};

// Brings a compare result to -1, 0 or 1, so that compareEntries can negate it without overflow.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

int compareNatural(const NaturalText& a, const NaturalText& b)
{
    const std::size_t shared = std::min(a.runs.size(), b.runs.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const auto& x = a.runs[i];
        const auto& y = b.runs[i];
        int result = 0;
        if (x.digits && y.digits) {
            const QStringView nx = a.number(x), ny = b.number(y);
            // Without leading zeros the longer number is the larger, and equal lengths compare
            // digit by digit. "item 9" comes before "item 10" because 1 digit is fewer than 2,
            // "07" equals "7", and no conversion can overflow.
            result = nx.size() != ny.size() ? (nx.size() < ny.size() ? -1 : 1) : sign(nx.compare(ny));
        } else {
            // A digit run facing a text run is compared here as text, leading zeros included.
            result = sign(a.run(x).compare(b.run(y)));
        }
        if (result != 0) return result;
    }
    // "a" comes before "a1", and a blank text, which has no runs, before any other.
    return (a.runs.size() > b.runs.size()) - (a.runs.size() < b.runs.size());
}

enum class Order { name, nameDescending, contact, city, followUp, valueAscending, valueDescending };

Order orderOf(const QString& key)
{
    if (key == QLatin1String("name_desc")) return Order::nameDescending;
    if (key == QLatin1String("contact_asc")) return Order::contact;
    if (key == QLatin1String("city_asc")) return Order::city;
    if (key == QLatin1String("followup_asc")) return Order::followUp;
    if (key == QLatin1String("value_desc")) return Order::valueDescending;
    if (key == QLatin1String("value_asc")) return Order::valueAscending;
    // Any other key that begins with "value_" means ascending value, so "value_desc" has to be
    // tested above.
    if (key.startsWith(QLatin1String("value_"))) return Order::valueAscending;
    return Order::name;
}

// What the comparison reads of one record, read once.
struct SortEntry
{
    std::size_t index;
    NaturalText key;
    // True for each entry in the value orders, where the key text is empty; compareEntries does
    // not read it there.
    bool keyEmpty;
    double value;
    NaturalText name;
    NaturalText contact;
    QString id;
};

QString keyText(const Json& customer, Order order)
{
    switch (order) {
    case Order::contact: return textAt(customer, "contact");
    case Order::city: return textAt(customer, "city");
    case Order::followUp: return textAt(customer, "followUp");
    case Order::valueAscending:
    case Order::valueDescending: return {};
    default: return customerDisplayName(customer);
    }
}

// Gives zero only when key, name, contact and id all tie; std::sort may leave such entries in
// either order.
int compareEntries(const SortEntry& a, const SortEntry& b, Order order)
{
    int result = 0;
    if (order == Order::valueAscending || order == Order::valueDescending) {
        result = (a.value > b.value) - (a.value < b.value);
        // Only the key's own result is turned round. Of two records worth 500, "Alpha" stays
        // before "Beta" under both value orders.
        if (order == Order::valueDescending) result = -result;
    } else if (a.keyEmpty != b.keyEmpty) {
        // Records without the key go last in every direction.
        return a.keyEmpty ? 1 : -1;
    } else if (!a.keyEmpty) {
        result = compareNatural(a.key, b.key);
        if (order == Order::nameDescending) result = -result;
    }
    // Two records that both lack the key arrive here with zero, just as equal keys do.
    if (result == 0) result = compareNatural(a.name, b.name);
    if (result == 0) result = compareNatural(a.contact, b.contact);
    // Ids compare as plain text, not naturally: "10" comes before "9".
    if (result == 0) result = sign(QString::compare(a.id, b.id));
    return result;
}

QIcon sortIcon(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawLine(QPointF(4, 7), QPointF(14, 7));
        p.drawLine(QPointF(4, 12), QPointF(11, 12));
        p.drawLine(QPointF(4, 17), QPointF(8, 17));
        p.drawLine(QPointF(18, 5), QPointF(18, 19));
        p.drawLine(QPointF(15, 16), QPointF(18, 19));
        p.drawLine(QPointF(21, 16), QPointF(18, 19));
    }, color);
}

}  // namespace

const std::vector<CustomerSortKey>& customerSortKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The labels hold a dash outside ASCII and must be read as UTF-8.
    static const std::vector<CustomerSortKey> keys = {
        {"name_asc", "Customer A–Z"},
        {"name_desc", "Customer Z–A"},
        {"contact_asc", "Contact name A–Z"},
        {"city_asc", "City A–Z"},
        {"value_desc", "Value: highest first"},
        {"value_asc", "Value: lowest first"},
        {"followup_asc", "Follow-up: soonest first"},
    };
    return keys;
}

bool isCustomerSortKey(const QString& key)
{
    // Relies on each entry of the table having a label that is not empty.
    return !customerSortLabel(key).isEmpty();
}

QString customerSortLabel(const QString& key)
{
    for (const auto& entry : customerSortKeys())
        if (key == QLatin1String(entry.key)) return QString::fromUtf8(entry.label);
    return {};
}

int customerTextCompare(const QString& a, const QString& b)
{
    return compareNatural(NaturalText(a), NaturalText(b));
}

QString customerDisplayName(const Json& customer)
{
    const QString company = textAt(customer, "company");
    return company.trimmed().isEmpty() ? textAt(customer, "contact") : company;
}

// The pointers must not be null. With "value_desc" and the values 500, 900 and 500 the result
// starts with 1; 0 and 2 follow by name.
std::vector<std::size_t> customerOrder(const std::vector<const Json*>& customers, const QString& key)
{
    const Order order = orderOf(key);
    const bool byName = order == Order::name || order == Order::nameDescending;
    std::vector<SortEntry> entries;
    entries.reserve(customers.size());
    for (std::size_t i = 0; i < customers.size(); ++i) {
        const Json& customer = *customers[i];
        const QString name = customerDisplayName(customer);
        const QString text = byName ? name : keyText(customer, order);
        NaturalText nameRuns(name);
        // In the name orders the key is the name, so its runs are copied instead of cut again,
        // before nameRuns is moved away.
        NaturalText keyRuns = byName ? nameRuns : NaturalText(text);
        // A missing value counts as 0, so it comes before positive values under "value_asc" and
        // after them under "value_desc".
        entries.push_back({i, std::move(keyRuns), text.trimmed().isEmpty(),
                           numberAt(customer, "valuePaise").value_or(0), std::move(nameRuns),
                           NaturalText(textAt(customer, "contact")), idOf(customer)});
    }
    // Sorting pointers spares moving entries with their texts and run lists. The entries must not
    // grow from here on, or the pointers would dangle.
    std::vector<const SortEntry*> byOrder(entries.size());
    std::transform(entries.begin(), entries.end(), byOrder.begin(), [](const SortEntry& e) { return &e; });
    std::sort(byOrder.begin(), byOrder.end(),
              [order](const SortEntry* a, const SortEntry* b) { return compareEntries(*a, *b, order) < 0; });
    std::vector<std::size_t> positions;
    positions.reserve(byOrder.size());
    for (const SortEntry* entry : byOrder) positions.push_back(entry->index);
    return positions;
}

std::vector<Json> sortedCustomers(const std::vector<Json>& customers, const QString& key)
{
    std::vector<const Json*> records;
    records.reserve(customers.size());
    for (const Json& customer : customers) records.push_back(&customer);
    std::vector<Json> sorted;
    sorted.reserve(customers.size());
    // The records were listed in the order of customers, so a position fits both.
    for (const std::size_t position : customerOrder(records, key)) sorted.push_back(customers[position]);
    return sorted;
}

CustomerSortPicker::CustomerSortPicker(const QString& value, std::function<void(const QString&)> onChanged,
                                       QWidget* parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    QStringList labels;
    for (const auto& entry : customerSortKeys()) labels << QString::fromUtf8(entry.label);
    m_dropdown = new Dropdown(QStringLiteral("Sort customers"), customerSortLabel(value), labels,
                              [this](const QString& label) {
                                  // Finds the key by its label, so the labels must differ from
                                  // each other: the loop does not stop at a match.
                                  for (const auto& entry : customerSortKeys())
                                      if (label == QString::fromUtf8(entry.label) && m_onChanged)
                                          m_onChanged(QString::fromLatin1(entry.key));
                              },
                              this);
    m_dropdown->setObjectName(QStringLiteral("customer-sort"));
    // The sort mark stands in the field, in front of the chosen label.
    if (auto* row = qobject_cast<QHBoxLayout*>(m_dropdown->frame()->layout())) {
        auto* mark = new QLabel(m_dropdown->frame());
        mark->setPixmap(sortIcon(tone(Palette::muted)).pixmap(Size::mark, Size::mark));
        // Lets clicks on the mark pass through to the frame beneath.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->insertWidget(0, mark, 0, Qt::AlignVCenter);
        row->insertSpacing(1, Space::s);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dropdown);
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CustomerSortPicker::setValue(const QString& value)
{
    if (value == m_value) return;
    m_value = value;
    const QString label = customerSortLabel(value);
    // An unknown key stays in m_value while the drop-down is set to no choice.
    m_dropdown->setValue(label.isEmpty() ? std::nullopt : std::optional<QString>(label));
}
