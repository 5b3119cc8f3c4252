#pragma once

#include "api/json.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

// One entry of the command palette.
struct CommandEntry
{
    QString title;
    QString subtitle;
    // Name of the kit icon drawn at the left.
    QString icon;
    // Runs after the palette has closed.
    std::function<void()> onSelect;
    // A customer's id, so a customer found twice is listed once.
    QString customerId;
};

struct PaletteSources
{
    std::vector<Json> customers;
    std::vector<Json> articles;
    std::function<void(const Json& customer)> onCustomer;  // no customer entries while empty
    std::function<void(const QString& search)> onArticle;  // no article entries while empty
    // Without the stock right the article subtitles leave the stock out.
    bool showStock = false;
    // The directory's customers for a typed query, beyond the snapshot's recent ones; none when empty.
    std::function<QCoro::Task<std::vector<Json>>(QString query)> findCustomers;
};

inline constexpr auto kPaletteRecordLimit = 120;
inline constexpr auto kPaletteIdleLimit = 14;
inline constexpr auto kPaletteMatchLimit = 24;

// The commands, then up to 120 articles, then up to 120 customers.
[[nodiscard]] std::vector<CommandEntry> paletteEntries(std::vector<CommandEntry> commands, const PaletteSources& sources);
// A query shorter than this is not sent to the directory.
inline constexpr auto kPaletteFindFrom = 2;

// The query and the highlight while the palette is open.
class CommandPaletteState
{
public:
    explicit CommandPaletteState(std::vector<CommandEntry> entries) : m_entries(std::move(entries)) {}

    [[nodiscard]] const std::vector<CommandEntry>& entries() const { return m_entries; }
    [[nodiscard]] const QString& query() const { return m_query; }
    // Typing puts the highlight back on the first match.
    void setQuery(const QString& query);

    // Indexes into entries() of what the query shows, in list order.
    [[nodiscard]] std::vector<int> filtered() const;
    // The highlight held inside the filtered list; -1 when nothing matches.
    [[nodiscard]] int highlighted() const;
    void setHighlighted(int index);
    // Wrap around at the ends; nothing happens without matches.
    void moveDown();
    void moveUp();
    // The entry Enter would run, or nullptr when nothing matches.
    [[nodiscard]] const CommandEntry* highlightedEntry() const;
    // Customers the directory found, after the entries there are and each once; the highlight
    // stays on its entry. True when any was added.
    bool addFoundCustomers(const std::vector<Json>& found, const PaletteSources& sources);

private:
    std::vector<CommandEntry> m_entries;
    QString m_query;
    int m_highlighted = 0;
};
