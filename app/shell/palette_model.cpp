/*
 * Builds the palette's flat list of entries and works out which of them a query shows.
 * paletteEntries appends articles and customers to the commands, and CommandPaletteState owns the
 * resulting list. Nothing filtered is stored: each read runs filtered() again and gets indexes
 * into that list. The highlight is a position among those matches, not an index into the entries,
 * so it has to be translated before an entry is read.
 */
#include "shell/palette_model.h"

#include "api/record_reader.h"

#include <QSet>

namespace {

// The first of the keys that holds something to show.
QString firstText(const Json& record, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        QString text = textAt(record, key);
        if (!text.isEmpty()) return text;
    }
    return {};
}

CommandEntry articleEntry(const Json& article, const PaletteSources& sources)
{
    const QString name = textAt(article, "name");
    const QString sku = textAt(article, "sku");
    QString subtitle = QStringLiteral("Catalogue · ") + sku;
    if (sources.showStock) subtitle += QStringLiteral(" · Stock: ") + firstText(article, {"stockStatus", "availableQuantity"});
    // The SKU is the search text handed to onArticle; the name stands in when the SKU is empty.
    const QString search = !sku.isEmpty() ? sku : name;
    // A copy of the callback goes into the entry, which may outlive the sources.
    auto open = sources.onArticle;
    return {name.isEmpty() ? QStringLiteral("Article") : name, subtitle, QStringLiteral("hanger"),
            [open, search] { open(search); }};
}

CommandEntry customerEntry(const Json& customer, const PaletteSources& sources)
{
    const QString name = textAt(customer, "name");
    auto open = sources.onCustomer;
    return {name.isEmpty() ? QStringLiteral("Customer") : name,
            QStringLiteral("Customer · ") + firstText(customer, {"city", "phone"}), QStringLiteral("person"),
            [open, customer] { open(customer); }, textAt(customer, "id")};
}

}  // namespace

std::vector<CommandEntry> paletteEntries(std::vector<CommandEntry> commands, const PaletteSources& sources)
{
    std::vector<CommandEntry> entries = std::move(commands);
    if (sources.onArticle) {
        const auto count = std::min<std::size_t>(sources.articles.size(), kPaletteRecordLimit);
        for (std::size_t i = 0; i < count; ++i) entries.push_back(articleEntry(sources.articles[i], sources));
    }
    if (sources.onCustomer) {
        const auto count = std::min<std::size_t>(sources.customers.size(), kPaletteRecordLimit);
        for (std::size_t i = 0; i < count; ++i) entries.push_back(customerEntry(sources.customers[i], sources));
    }
    return entries;
}

bool CommandPaletteState::addFoundCustomers(const std::vector<Json>& found, const PaletteSources& sources)
{
    if (!sources.onCustomer) return false;
    QSet<QString> listed;
    // Entries without a customer id, such as articles, take no part in the duplicate check.
    for (const CommandEntry& entry : m_entries)
        if (!entry.customerId.isEmpty()) listed.insert(entry.customerId);
    int added = 0;
    for (const Json& customer : found) {
        // The limit counts what was added, not what was looked at: of 30 found with 10 already
        // listed, the other 20 all go in.
        if (added == kPaletteMatchLimit) break;
        CommandEntry entry = customerEntry(customer, sources);
        // Without an id a duplicate could not be recognised, so such a customer is left out.
        if (entry.customerId.isEmpty() || listed.contains(entry.customerId)) continue;
        listed.insert(entry.customerId);
        m_entries.push_back(std::move(entry));
        ++added;
    }
    return added > 0;
}

void CommandPaletteState::setQuery(const QString& query)
{
    m_query = query;
    m_highlighted = 0;
}

std::vector<int> CommandPaletteState::filtered() const
{
    // Typing "  Shirt " looks for "shirt", while query() still returns the text as typed.
    const QString needle = m_query.trimmed().toLower();
    const int size = static_cast<int>(m_entries.size());
    std::vector<int> shown;
    if (needle.isEmpty()) {
        for (int i = 0; i < std::min(size, kPaletteIdleLimit); ++i) shown.push_back(i);
        return shown;
    }
    for (int i = 0; i < size && static_cast<int>(shown.size()) < kPaletteMatchLimit; ++i) {
        const CommandEntry& entry = m_entries[static_cast<std::size_t>(i)];
        if (entry.title.toLower().contains(needle) || entry.subtitle.toLower().contains(needle)) shown.push_back(i);
    }
    return shown;
}

int CommandPaletteState::highlighted() const
{
    const int count = static_cast<int>(filtered().size());
    if (count == 0) return -1;
    // setHighlighted has no upper bound, so a stored 9 with 4 matches is read as 3.
    return std::clamp(m_highlighted, 0, count - 1);
}

void CommandPaletteState::setHighlighted(int index)
{
    m_highlighted = std::max(index, 0);
}

void CommandPaletteState::moveDown()
{
    const int count = static_cast<int>(filtered().size());
    if (count == 0) return;
    // Starts from the clamped position: on the last of 5 matches, (4 + 1) % 5 gives 0.
    m_highlighted = (highlighted() + 1) % count;
}

void CommandPaletteState::moveUp()
{
    const int count = static_cast<int>(filtered().size());
    if (count == 0) return;
    // Adding count first keeps the remainder from going negative: from 0 with 5 matches, (0 + 5 -
    // 1) % 5 gives 4.
    m_highlighted = (highlighted() + count - 1) % count;
}

const CommandEntry* CommandPaletteState::highlightedEntry() const
{
    const auto shown = filtered();
    if (shown.empty()) return nullptr;
    // Match position to list index to entry. The pointer must not be kept across
    // addFoundCustomers, whose push_back can move the entries.
    return &m_entries[static_cast<std::size_t>(shown[static_cast<std::size_t>(highlighted())])];
}
