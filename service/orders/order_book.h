#pragma once

#include "common/sorted_runs.h"
#include "storage/record_memory.h"
#include "storage/sqlite_db.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The largest amount of money, in paise either way, the order report reads as one.
inline constexpr std::int64_t kMaxReportPaise = std::int64_t(1) << 50;

// What the order report reads of one line of an order form that is a map.
struct OrderLineFacts
{
    std::string_view articleId, sku, name, category, size, color, unit;
    std::string_view entryMode; // "unit" when the line names none
    std::string_view policy;    // "can_produce" when the line names none
    double quantity = 0;
    std::int64_t thousandths = 0; // of the quantity; 0 when it has none that counts
    std::int64_t packBoxes = 0;   // the whole boxes of a line entered by the pack
    Json boxes;                   // as stored when a number, null otherwise
    std::optional<std::int64_t> ratePaise, totalPaise;
    // The article, size and colour as one number: the same for the same three in every book.
    std::uint32_t variant = 0;
};

// What the order report reads of one order form, so that a report reads no JSON.
struct OrderReportFacts
{
    std::string_view orderDate, company, city, salesmanName, agentName;
    std::uint32_t companyNumber = 0; // the same for the same company in every book
    std::uint32_t day = 0;           // the order date as YYYYMMDD when written as a day, 0 otherwise
    bool accepted = false;           // its status is "Accepted"
    double totalBoxes = 0, totalPieces = 0;
    std::optional<std::int64_t> totalPaise;
    Json version; // as stored when a whole number, null otherwise
    std::size_t lineCount = 0;            // every entry of its lines, a map or not
    std::vector<OrderLineFacts> lines;    // the entries that are maps
    // What the lines ask of each variant, merged in the order the variants first appear: the
    // demand of every line read without walking the lines.
    struct Ask
    {
        std::uint32_t variant;
        std::uint32_t line; // the first that asks for it
        std::int64_t thousandths, packBoxes;
    };
    std::vector<Ask> asks;
    std::int64_t thousandths = 0; // of every line's quantity
    std::vector<std::string_view> brands; // the lines' categories that are not empty, each once
    std::string lineHaystack;             // lower case: each line's sku and name
};

// What the order routes read of one stored order form, worked out once per stored record and
// shared by every book that still holds it. The views point into the record, which the entry keeps.
struct OrderEntry
{
    DocumentRef document;
    std::string_view id, number, status, createdAt, customerId;
    std::string_view createdById, salesmanId; // who made it and who sells it
    std::string haystack; // lower case: what the list's search looks in
    // What the order holds of each article while it reserves its stock (once accepted), in thousandths.
    std::vector<std::pair<std::string, std::int64_t>> held;
    OrderReportFacts report;
};

// The salesmen, agents and brands named by a book's order forms, each with how many name it.
struct OrderChoices
{
    std::map<std::string, std::size_t, std::less<>> salesmen, agents, brands;
};
using OrderEntryRef = std::shared_ptr<const OrderEntry>;

// The order forms of one workspace as the order routes read them: newest first, by number, the
// stock accepted ones hold and how many are in each state. The book of a list changed by a write
// is made from the book before it, working out only the records the write changed, so neither a
// save nor a list reads every order form again.
class OrderBook
{
public:
    [[nodiscard]] const CollectionRef& orders() const { return m_orders; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    // The entry of the record at `place` in the list (the order added).
    [[nodiscard]] const OrderEntry& at(std::uint32_t place) const;
    // Every place, newest first: by createdAt, then by id.
    [[nodiscard]] const SortedRuns<std::uint32_t>& newestFirst() const { return m_newestFirst; }
    // The places of one customer's order forms, newest first.
    [[nodiscard]] std::vector<std::uint32_t> customerPlaces(std::string_view customerId) const;
    [[nodiscard]] std::size_t countWithStatus(std::string_view status) const;
    // Whether an order form other than the one with id `exceptId` carries `number`.
    [[nodiscard]] bool numberUsed(std::string_view number, std::string_view exceptId) const;
    // "SO-0007" after the highest number of that prefix, as nextOrderNumber counts.
    [[nodiscard]] std::string nextNumber(const std::string& prefix) const;
    // What accepted order forms hold of an article, in thousandths.
    [[nodiscard]] std::int64_t heldThousandths(std::string_view articleId) const;
    // The report's choices over every order form of the book.
    [[nodiscard]] const OrderChoices& choices() const { return m_choices; }

private:
    friend struct OrderBookMaker;

    // Entries in runs of a fixed length: a book after a write shares every run it did not change.
    using Run = std::vector<OrderEntryRef>;
    struct NumberHold
    {
        std::size_t hash;
        const OrderEntry* entry;
        bool operator==(const NumberHold&) const = default;
        bool operator<(const NumberHold& other) const
        {
            return hash != other.hash ? hash < other.hash : std::less<const OrderEntry*>{}(entry, other.entry);
        }
    };
    struct Tail
    {
        std::size_t leadHash; // of the number up to its last "-"
        long long value;      // the digits after it
        const OrderEntry* entry;
        bool operator==(const Tail&) const = default;
        bool operator<(const Tail& other) const
        {
            if (leadHash != other.leadHash) return leadHash < other.leadHash;
            if (value != other.value) return value < other.value;
            return std::less<const OrderEntry*>{}(entry, other.entry);
        }
    };
    struct CustomerPlace
    {
        std::size_t hash; // of the customer's id
        std::uint32_t place;
        bool operator==(const CustomerPlace&) const = default;
    };
    struct HeldTotal
    {
        std::string articleId;
        std::int64_t thousandths;
        bool operator==(const HeldTotal&) const = default;
        bool operator<(const HeldTotal& other) const { return articleId < other.articleId; }
    };

    CollectionRef m_orders;
    std::size_t m_size = 0;
    std::vector<std::shared_ptr<const Run>> m_runs;
    SortedRuns<std::uint32_t> m_newestFirst;
    SortedRuns<CustomerPlace> m_byCustomer; // by the customer's hash, then newest first
    SortedRuns<NumberHold> m_numbers;
    SortedRuns<Tail> m_tails;
    SortedRuns<HeldTotal> m_held;
    std::map<std::string, std::size_t, std::less<>> m_statuses;
    OrderChoices m_choices;
};
using OrderBookRef = std::shared_ptr<const OrderBook>;

// A date written YYYY-MM-DD as the number YYYYMMDD, which orders as the text does; 0 for another text.
[[nodiscard]] std::uint32_t dayNumber(std::string_view date);

// The book of `orders`, the records of the workspace's order kind; made once per list.
[[nodiscard]] OrderBookRef orderBook(std::string_view workspaceId, const CollectionRef& orders);
// The book of the workspace's order forms as `db` sees them (inside a write, its changes included).
[[nodiscard]] OrderBookRef orderBookOf(SqliteDb& db, std::string_view workspaceId);
// How many books of the workspace were made so far (each list a write changed makes one); for tests.
[[nodiscard]] std::uint64_t orderBooksMade(std::string_view workspaceId);
// How many of the workspace's order forms wait for approval, in a state of the memory that holds them.
[[nodiscard]] std::size_t pendingOrderApprovals(const WorkspaceRecords& records);
