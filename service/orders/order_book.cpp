/*
 * Turns a workspace's list of order records into a book that answers lookups without going through
 * the records again. Each record is read into an entry, and the book keeps sorted places, counts
 * and totals over those entries. Callers come in through orderBook, which hands out the latest
 * book when it was made from the same list, and otherwise follows that book to the new list or
 * builds one afresh. Books share unchanged entries and runs, and a write's changes go into a copy,
 * so a book already handed out stays as it was.
 */
#include "orders/order_book.h"

#include "common/amounts.h"
#include "common/parallel_for.h"
#include "common/text_util.h"
#include "orders/order_forms.h"
#include "orders/order_money.h"
#include "storage/documents.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace {

// A place is an order's index in the list: place 2500 is run 2, offset 452. This holds only while
// every run but the last is full. A changed order costs a copy of its own run, while the other
// runs stay shared between books.
constexpr std::size_t kRunLength = 1024;

// Two texts may share a hash, so a lookup by hash must still compare the text itself.
std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// A text member of a stored record; empty when missing or not text, so one odd record costs
// only its own place in the lists.
std::string_view textOf(const Json& record, const char* key)
{
    // The view points into the record's own string, so it lasts only as long as the record does.
    if (!record.is_object()) return {};
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                                 : std::string_view();
}

std::string_view textOr(const Json& record, const char* key, std::string_view fallback)
{
    // A stored empty text is returned as it is; the fallback is only for a member that is missing
    // or not text.
    if (!record.is_object()) return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : fallback;
}

// A number member; 0 when missing or not a number.
double numberOf(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::optional<std::int64_t> paiseOf(const Json& record, const char* key)
{
    // No amount stays apart from an amount of 0: a missing or non-numeric member gives nullopt.
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    return wholeNumberIn(*it, -kMaxReportPaise, kMaxReportPaise);
}

std::string_view articleIdOf(const Json& line)
{
    // `productId` wins when both are there; one that is not text is passed over for `itemId`.
    for (const auto* key : {"productId", "itemId"})
        if (const auto it = line.find(key); it != line.end() && it->is_string()) return it->get_ref<const std::string&>();
    return {};
}

// Numbers for texts, the same for the same text whoever asks, so that the report groups by a
// number. It only grows, with the texts the service's order forms have named since it started.
class TextNumbers
{
public:
    // Numbers `texts` under one lock: called once per order form, from several threads.
    void number(const std::vector<std::string>& texts, std::vector<std::uint32_t>& out)
    {
        // The size is read before the insert, so the first text gets 0 and the next new one 1.
        // Which text comes first depends on the threads, so the numbers tell same from different
        // and carry no order. `out` is emptied first and ends up parallel to `texts`.
        std::lock_guard lock(m_mutex);
        out.clear();
        for (const auto& text : texts)
            out.push_back(m_numbers.try_emplace(text, std::uint32_t(m_numbers.size())).first->second);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::uint32_t> m_numbers;
};

// One table for the whole process, so numbers agree between entries made at different times.
// Variants and companies have tables of their own: the same number in both means nothing.
TextNumbers& variantNumbers()
{
    static TextNumbers numbers;
    return numbers;
}

TextNumbers& companyNumbers()
{
    static TextNumbers numbers;
    return numbers;
}

// An article variant as one text; each part led by its length, so no two variants share one.
void appendVariant(std::string& key, std::string_view part)
{
    // Without the lengths, "ab" + "c" and "a" + "bc" would both read "abc"; with them the keys
    // start with 2 and 1. The length goes in as raw bytes, which is enough for a key that stays in
    // memory.
    const auto length = std::uint32_t(part.size());
    key.append(reinterpret_cast<const char*>(&length), sizeof length).append(part);
}

OrderLineFacts lineFactsOf(const Json& line)
{
    OrderLineFacts facts;
    facts.articleId = articleIdOf(line);
    facts.sku = textOf(line, "sku");
    facts.name = textOf(line, "name");
    facts.category = textOf(line, "category");
    facts.size = textOf(line, "size");
    facts.color = textOf(line, "color");
    facts.unit = textOf(line, "unit");
    facts.entryMode = textOr(line, "entryMode", "unit");
    facts.policy = textOr(line, "availabilityPolicy", "can_produce");
    facts.quantity = numberOf(line, "quantity");
    // A quantity that has no value in thousandths counts as 0 in the sums, while `quantity` keeps
    // the number as stored.
    facts.thousandths = thousandthsOf(facts.quantity).value_or(0);
    // `boxes` keeps whatever number is stored, while `packBoxes` takes whole numbers only. A line
    // without an entry mode is read as "unit", so its boxes stay out of the demand.
    if (const auto boxes = line.find("boxes"); boxes != line.end() && boxes->is_number()) {
        facts.boxes = *boxes;
        // Boxes count towards demand only on a line entered by the pack.
        if (boxes->is_number_integer() && textOf(line, "entryMode") == "pack") facts.packBoxes = boxes->get<std::int64_t>();
    }
    facts.ratePaise = paiseOf(line, "ratePaise");
    facts.totalPaise = paiseOf(line, "totalPaise");
    return facts;
}

// Gathers what reports need from one order, in two passes over the lines: the first reads them and
// collects brands and search text, the second gives each line its variant number and adds up the
// demand per variant.
OrderReportFacts reportFactsOf(const Json& order)
{
    OrderReportFacts facts;
    facts.orderDate = textOf(order, "orderDate");
    facts.day = dayNumber(facts.orderDate);
    facts.accepted = textOf(order, "status") == kStatusAccepted;
    facts.company = textOf(order, "company");
    facts.city = textOf(order, "city");
    facts.salesmanName = textOf(order, "salesmanName");
    facts.agentName = textOf(order, "agentName");
    facts.totalBoxes = numberOf(order, "totalBoxes");
    facts.totalPieces = numberOf(order, "totalPieces");
    facts.totalPaise = paiseOf(order, "totalPaise");
    if (const auto version = order.find("version"); version != order.end() && version->is_number_integer())
        facts.version = *version;
    std::vector<std::uint32_t> numbers;
    // An order without a company is numbered too, under the empty text, so `numbers` has exactly
    // one element here. The vector is used again for the variants below.
    companyNumbers().number({std::string(facts.company)}, numbers);
    facts.companyNumber = numbers.front();
    const auto lines = order.find("lines");
    if (lines == order.end() || !lines->is_array()) return facts;
    // Counts every element of the array, while `facts.lines` leaves out those that are not
    // objects; the two can differ.
    facts.lineCount = lines->size();
    facts.lines.reserve(lines->size());
    std::string haystack;
    for (const auto& line : *lines) {
        if (!line.is_object()) continue;
        facts.lines.push_back(lineFactsOf(line));
        const auto& kept = facts.lines.back();
        // Each brand is listed once per order, so countChoices counts orders and not lines.
        if (!kept.category.empty() && std::find(facts.brands.begin(), facts.brands.end(), kept.category) == facts.brands.end())
            facts.brands.push_back(kept.category);
        // Searches hold no line break, so none matches across two texts.
        haystack.append(kept.sku).append(1, '\n').append(kept.name).append(1, '\n');
    }
    facts.lineHaystack = lowered(std::move(haystack));
    // All keys are made first so that the shared table is locked once per order. They follow the
    // order of `facts.lines`, which is what ties numbers[i] to line i.
    std::vector<std::string> keys;
    keys.reserve(facts.lines.size());
    for (const auto& kept : facts.lines) {
        auto& key = keys.emplace_back();
        appendVariant(key, kept.articleId);
        appendVariant(key, kept.size);
        appendVariant(key, kept.color);
    }
    variantNumbers().number(keys, numbers);
    for (std::size_t i = 0; i < facts.lines.size(); ++i) {
        auto& line = facts.lines[i];
        line.variant = numbers[i];
        facts.thousandths += line.thousandths;
        // Orders ask for a few variants each: a look along the short list beats a map.
        const auto ask = std::find_if(facts.asks.begin(), facts.asks.end(),
                                      [&](const OrderReportFacts::Ask& kept) { return kept.variant == line.variant; });
        if (ask == facts.asks.end()) facts.asks.push_back({line.variant, std::uint32_t(i), line.thousandths, line.packBoxes});
        else {
            ask->thousandths += line.thousandths;
            ask->packBoxes += line.packBoxes;
        }
    }
    return facts;
}

// Reads one record into an entry that also holds the document, so views into its text stay valid
// as long as the entry. build calls this from several threads; the number tables it reaches take
// their own lock.
OrderEntryRef entryOf(const DocumentRef& document)
{
    auto entry = std::make_shared<OrderEntry>();
    entry->document = document;
    const auto& order = document->body;
    entry->id = textOf(order, "id");
    entry->number = textOf(order, "number");
    entry->status = textOf(order, "status");
    entry->createdAt = textOf(order, "createdAt");
    entry->createdById = textOf(order, "createdById");
    entry->salesmanId = textOf(order, "salesmanId");
    // Older records name the customer `customerId` only.
    entry->customerId = order.is_object() && order.contains("leadId") ? textOf(order, "leadId") : textOf(order, "customerId");
    std::string text;
    // Each text ends in a line break, even a missing one, so a search cannot match across two
    // members.
    for (const auto* key : {"number", "company", "reference", "city", "salesmanName", "contact"}) {
        text += textOf(order, key);
        text += '\n';
    }
    entry->haystack = lowered(text);
    // Only an order whose `stockReserved` is true holds stock; any other leaves `held` empty and
    // adds nothing to the book's totals.
    if (order.is_object())
        if (const auto reserved = order.find("stockReserved");
            reserved != order.end() && reserved->is_boolean() && reserved->get<bool>())
            entry->held = orderedThousandths(order);
    entry->report = reportFactsOf(order);
    return entry;
}

// Newest first; the id settles stamps that are the same.
bool newer(const OrderEntry& a, const OrderEntry& b)
{
    // Stamps and ids compare as text; with equal stamps the greater id comes first.
    return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
}

// A number's part up to its last "-" and the digits after it, when they are 1 to 9 digits: the
// only way nextOrderNumber reads a number as one of a prefix's.
std::optional<std::pair<std::string_view, long long>> tailOf(std::string_view number)
{
    // "SO-26-0042" gives "SO-26-" and 42, with the dash kept in the lead. "SO-26-42b" gives
    // nothing, nor does a number without a dash. Nine digits at most keep the value far below the
    // LLONG_MAX that nextNumber searches from.
    const auto dash = number.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto digits = number.substr(dash + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    long long value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return std::pair{number.substr(0, dash + 1), value};
}

} // namespace

std::uint32_t dayNumber(std::string_view date)
{
    // "2031-04-09" becomes 20310409, so days compare as numbers in calendar order. Only the shape
    // is checked, not whether the month or day exists; 0 stands for text of any other shape.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return 0;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (i == 4 || i == 7) continue;
        if (date[i] < '0' || date[i] > '9') return 0;
        number = number * 10 + std::uint32_t(date[i] - '0');
    }
    return number;
}

// There is no range check: `place` must be below the size of the list this book was made from.
const OrderEntry& OrderBook::at(std::uint32_t place) const { return *(*m_runs[place / kRunLength])[place % kRunLength]; }

// Finds the stretch of places that share the id's hash and drops those of other customers in it.
// Within a hash the places are kept newest first, so the result comes out newest first as well.
std::vector<std::uint32_t> OrderBook::customerPlaces(std::string_view customerId) const
{
    std::vector<std::uint32_t> out;
    const auto hash = hashOf(customerId);
    // Compares the hash alone, which agrees with the full order of m_byCustomer because that order
    // puts the hash first.
    const auto first = [&](const CustomerPlace& a, const CustomerPlace& b) { return a.hash < b.hash; };
    for (auto it = m_byCustomer.lowerBound(CustomerPlace{hash, 0}, first); it != m_byCustomer.end() && it->hash == hash; ++it)
        if (at(it->place).customerId == customerId) out.push_back(it->place);
    return out;
}

std::size_t OrderBook::countWithStatus(std::string_view status) const
{
    // Counts that fall to zero are erased, so a status no order has is simply not found.
    const auto it = m_statuses.find(status);
    return it == m_statuses.end() ? 0 : it->second;
}

bool OrderBook::numberUsed(std::string_view number, std::string_view exceptId) const
{
    // The search starts at the hash with no entry and walks on while the hash stays the same.
    // `exceptId` lets an order that is being saved keep its own number.
    const auto hash = hashOf(number);
    for (auto it = m_numbers.lowerBound(NumberHold{hash, nullptr}, std::less<>()); it != m_numbers.end() && it->hash == hash;
         ++it)
        if (it->entry->number == number && it->entry->document->id != exceptId) return true;
    return false;
}

// Takes one more than the highest number with this lead; gaps are not filled. With "SO-0007" and
// "SO-0012" in the book, "SO" gives "SO-0013"; with none it gives "SO-0001". Four digits are the
// least width, so 9999 is followed by 10000.
std::string OrderBook::nextNumber(const std::string& prefix) const
{
    const auto lead = prefix + "-";
    const auto hash = hashOf(lead);
    long long highest = 0;
    // The highest of the lead's hash is the lead's own highest, unless another lead shares the hash.
    for (auto it = m_tails.upperBound(Tail{hash, LLONG_MAX, nullptr}, std::less<>()); it != m_tails.begin();) {
        // Walks down from the end of the hash's stretch, so values come highest first and the
        // first tail with the right lead settles it.
        const auto& tail = *--it;
        if (tail.leadHash != hash) break;
        // Only entries whose number has a tail are put in m_tails, so there is a value to read
        // here.
        if (tailOf(tail.entry->number)->first == lead) {
            highest = tail.value;
            break;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04lld", highest + 1);
    return lead + text;
}

std::int64_t OrderBook::heldThousandths(std::string_view articleId) const
{
    // Totals of zero are not kept, so an article that is not found holds nothing.
    const HeldTotal key{std::string(articleId), 0};
    const auto it = m_held.lowerBound(key, std::less<>());
    return it != m_held.end() && it->articleId == articleId ? it->thousandths : 0;
}

// Makes books: afresh from a list, or by following the book before a write.
struct OrderBookMaker
{
    // The comparison looks entries up in the book each time, so the book must outlive it.
    // Replacing an entry can change where its place sorts, which is why follow erases before the
    // replacement and inserts after it.
    static auto newestOf(const OrderBook& book)
    {
        return [at = &book](std::uint32_t a, std::uint32_t b) { return newer(at->at(a), at->at(b)); };
    }
    // The same order that build reaches by sorting: hash first, then newest first. The two must
    // agree, or follow would search a list sorted in another way.
    static auto byCustomerOf(const OrderBook& book)
    {
        return [at = &book](const OrderBook::CustomerPlace& a, const OrderBook::CustomerPlace& b) {
            return a.hash != b.hash ? a.hash < b.hash : newer(at->at(a.place), at->at(b.place));
        };
    }
    static OrderBook::CustomerPlace customerPlace(const OrderBook& book, std::uint32_t place)
    {
        return {hashOf(book.at(place).customerId), place};
    }

    // Adds an entry's held stock to the totals, or takes it away with `by` -1. A total is removed
    // and put in again with its new value: 5000 less 2000 goes back as 3000, and a total of 0 is
    // left out.
    static void countHeld(OrderBook& book, const OrderEntry& entry, int by)
    {
        for (const auto& [article, thousandths] : entry.held) {
            const auto it = book.m_held.lowerBound(OrderBook::HeldTotal{article, 0}, std::less<>());
            std::int64_t total = 0;
            if (it != book.m_held.end() && it->articleId == article) {
                total = it->thousandths;
                // Erases by a copy, since `it` points into the very runs that are being changed.
                book.m_held.erase(OrderBook::HeldTotal{*it}, std::less<>());
            }
            total += by * thousandths;
            if (total != 0) book.m_held.insert(OrderBook::HeldTotal{article, total}, std::less<>());
        }
    }

    static void countStatus(OrderBook& book, const OrderEntry& entry, int by)
    {
        const auto key = std::string(entry.status);
        auto& count = book.m_statuses[key];
        // Adding -1 as an unsigned number wraps round, so a count of 3 becomes 2. The entry must
        // have been counted in before, or the count would wrap to a huge number.
        count += std::size_t(std::ptrdiff_t(by));
        if (count == 0) book.m_statuses.erase(key);
    }

    static void countName(std::map<std::string, std::size_t, std::less<>>& counts, std::string_view name, int by)
    {
        // An order without a name adds no choice; countStatus, by contrast, counts an empty status
        // too.
        if (name.empty()) return;
        auto it = counts.find(name);
        if (it == counts.end()) it = counts.emplace(std::string(name), 0).first;
        it->second += std::size_t(std::ptrdiff_t(by));
        if (it->second == 0) counts.erase(it);
    }

    static void countChoices(OrderBook& book, const OrderEntry& entry, int by)
    {
        const auto& facts = entry.report;
        countName(book.m_choices.salesmen, facts.salesmanName, by);
        countName(book.m_choices.agents, facts.agentName, by);
        for (const auto brand : facts.brands) countName(book.m_choices.brands, brand, by);
    }

    // The number and tail indexes keep a bare pointer to the entry, so the entry has to be owned
    // by one of this book's runs.
    static void countIn(OrderBook& book, const OrderEntry& entry)
    {
        countStatus(book, entry, 1);
        countChoices(book, entry, 1);
        book.m_numbers.insert(OrderBook::NumberHold{hashOf(entry.number), &entry}, std::less<>());
        if (const auto tail = tailOf(entry.number))
            book.m_tails.insert(OrderBook::Tail{hashOf(tail->first), tail->second, &entry}, std::less<>());
        countHeld(book, entry, 1);
    }

    // Undoes countIn step by step; a new count added to one belongs in the other. The entry must
    // be the same object that was counted in, since the indexes are searched by its address.
    static void countOut(OrderBook& book, const OrderEntry& entry)
    {
        countStatus(book, entry, -1);
        countChoices(book, entry, -1);
        book.m_numbers.erase(OrderBook::NumberHold{hashOf(entry.number), &entry}, std::less<>());
        if (const auto tail = tailOf(entry.number))
            book.m_tails.erase(OrderBook::Tail{hashOf(tail->first), tail->second, &entry}, std::less<>());
        countHeld(book, entry, -1);
    }

    // Makes a book from the whole list. With a book before it, entries whose document is the same
    // object are taken over, and only the other records are read again.
    static std::shared_ptr<OrderBook> build(const CollectionRef& orders, const OrderBook* before)
    {
        auto book = std::make_shared<OrderBook>();
        book->m_orders = orders;
        const auto& items = orders->items();
        const auto size = items.size();
        book->m_size = size;
        // Documents are known by address. `before` keeps its documents alive meanwhile, so no new
        // document can turn up at an old address.
        std::unordered_map<const Document*, OrderEntryRef> known;
        if (before)
            for (const auto& run : before->m_runs)
                for (const auto& entry : *run) known.emplace(entry->document.get(), entry);
        std::vector<OrderEntryRef> entries(size);
        // Threads only read `known`, and each writes to its own place in `entries`, so neither
        // needs a lock.
        parallelFor(size, 2000, [&](std::size_t i) {
            const auto it = known.find(items[i].get());
            entries[i] = it != known.end() ? it->second : entryOf(items[i]);
        });
        // 2500 entries make runs of 1024, 1024 and 452. The runs must be in the book before the
        // sort below, whose comparison reads entries through them.
        for (std::size_t from = 0; from < size; from += kRunLength)
            book->m_runs.push_back(std::make_shared<const OrderBook::Run>(
                entries.begin() + std::ptrdiff_t(from), entries.begin() + std::ptrdiff_t(std::min(size, from + kRunLength))));
        std::vector<std::uint32_t> newest(size);
        std::iota(newest.begin(), newest.end(), std::uint32_t(0));
        std::sort(newest.begin(), newest.end(), newestOf(*book));
        book->m_newestFirst = SortedRuns<std::uint32_t>(newest);
        std::vector<OrderBook::CustomerPlace> byCustomer;
        byCustomer.reserve(size);
        for (const auto place : newest) byCustomer.push_back(customerPlace(*book, place));
        // Newest first within each customer, as they come.
        std::stable_sort(byCustomer.begin(), byCustomer.end(),
                         [](const auto& a, const auto& b) { return a.hash < b.hash; });
        book->m_byCustomer = SortedRuns<OrderBook::CustomerPlace>(byCustomer);
        std::vector<OrderBook::NumberHold> numbers;
        std::vector<OrderBook::Tail> tails;
        std::map<std::string, std::int64_t, std::less<>> held;
        numbers.reserve(size);
        // Collects everything and sorts it once, where countIn inserts piece by piece. Both must
        // fill the same indexes, or a followed book would differ from a fresh one.
        for (const auto& entry : entries) {
            countStatus(*book, *entry, 1);
            countChoices(*book, *entry, 1);
            numbers.push_back({hashOf(entry->number), entry.get()});
            if (const auto tail = tailOf(entry->number)) tails.push_back({hashOf(tail->first), tail->second, entry.get()});
            for (const auto& [article, thousandths] : entry->held) held[article] += thousandths;
        }
        std::sort(numbers.begin(), numbers.end());
        std::sort(tails.begin(), tails.end());
        book->m_numbers = SortedRuns<OrderBook::NumberHold>(numbers);
        book->m_tails = SortedRuns<OrderBook::Tail>(tails);
        std::vector<OrderBook::HeldTotal> totals;
        // `held` is a map, so the totals already come out in order of article and need no sort.
        for (const auto& [article, thousandths] : held)
            if (thousandths != 0) totals.push_back({article, thousandths});
        book->m_held = SortedRuns<OrderBook::HeldTotal>(totals);
        return book;
    }

    // The book of `orders` from the one before, when the write replaced a few records in their
    // places and added others after them (as saves do); none when records went or moved. Runs of
    // records the two lists share are passed over without a look.
    static std::shared_ptr<OrderBook> follow(const OrderBook& before, const CollectionRef& orders)
    {
        const auto& old = *before.m_orders;
        const auto& now = *orders;
        if (now.size() < old.size()) return nullptr;
        // Places whose record was replaced. With 8000 old records up to 3024 of them (2000 + 1024)
        // are followed; beyond that the caller builds afresh.
        std::vector<std::uint32_t> changed;
        for (std::size_t i = 0; i < old.size();) {
            if (now.sharesRun(old, i)) {
                // Goes to the first place of the list's next run. Collection::kRun belongs to the
                // list and is separate from kRunLength, the book's own run length.
                i = (i / Collection::kRun + 1) * Collection::kRun;
                continue;
            }
            // Another object with the same id is a changed record; another id means the records
            // moved, and the places of the old book no longer hold.
            if (old[i] != now[i]) {
                if (old[i]->id != now[i]->id) return nullptr;
                changed.push_back(std::uint32_t(i));
            }
            ++i;
        }
        // Most records changed (the list read again): making the book afresh costs less.
        if (changed.size() > old.size() / 4 + kRunLength) return nullptr;
        // The copy shares its runs with `before`, which others may still be reading; put replaces
        // a shared run by a copy before changing it.
        auto book = std::make_shared<OrderBook>(before);
        book->m_orders = orders;
        book->m_size = now.size();
        std::map<std::size_t, std::shared_ptr<OrderBook::Run>> copied; // runs this write changed
        const auto put = [&](std::uint32_t place, OrderEntryRef entry) {
            const auto index = place / kRunLength;
            auto& run = copied[index];
            if (!run) {
                // The first change in a run copies it, and later ones use that copy again. A place
                // just past a full last run starts a new one: with 2048 orders, place 2048 opens
                // run 2.
                run = index < book->m_runs.size() ? std::make_shared<OrderBook::Run>(*book->m_runs[index])
                                                  : std::make_shared<OrderBook::Run>();
                if (index < book->m_runs.size()) book->m_runs[index] = run;
                else book->m_runs.push_back(run);
            }
            // A place inside the run replaces its entry; one past the end is appended, so new
            // places must come in rising order without gaps.
            const auto offset = place % kRunLength;
            if (offset < run->size()) (*run)[offset] = std::move(entry);
            else run->push_back(std::move(entry));
        };
        // Both comparisons read the new book, so they see an entry as soon as put has placed it.
        const auto newest = newestOf(*book);
        const auto byCustomer = byCustomerOf(*book);
        for (const auto place : changed) {
            // Taken from `before`, so it stays valid after put has replaced the entry in the new
            // book.
            const auto& was = before.at(place);
            auto entry = entryOf(now[place]);
            // Out of the orders under its old stamp and customer while the book still holds it.
            const bool moves = was.createdAt != entry->createdAt || was.id != entry->id;
            // A new stamp or id also moves the order within its customer's list, which is sorted
            // by them after the hash.
            const bool customerMoves = moves || was.customerId != entry->customerId;
            if (moves) book->m_newestFirst.erase(place, newest);
            if (customerMoves) book->m_byCustomer.erase(customerPlace(*book, place), byCustomer);
            countOut(*book, was);
            // Moving the pointer into the run leaves the entry where it is, so this reference
            // stays good.
            const auto& kept = *entry;
            put(place, std::move(entry));
            countIn(*book, kept);
            if (moves) book->m_newestFirst.insert(place, newest);
            if (customerMoves) book->m_byCustomer.insert(customerPlace(*book, place), byCustomer);
        }
        // Records past the old end are new: they are placed first, because counting and sorting
        // need the entry in the book.
        for (auto place = std::uint32_t(old.size()); place < now.size(); ++place) {
            auto entry = entryOf(now[place]);
            const auto& kept = *entry;
            put(place, std::move(entry));
            countIn(*book, kept);
            book->m_newestFirst.insert(place, newest);
            book->m_byCustomer.insert(customerPlace(*book, place), byCustomer);
        }
        return book;
    }
};

namespace {

// The latest book of a workspace, and how many books were made for it.
struct Slot
{
    OrderBookRef book;
    // Shared, so that a caller can copy the pointer under booksMutex and wait on it after letting
    // that lock go.
    std::shared_ptr<std::mutex> making = std::make_shared<std::mutex>();
    std::uint64_t made = 0; // followed or afresh
};

// Guards latestBooks and its slots, and is held only for short looks. It may be taken while
// `making` is held, but nobody waits for `making` while holding it; the other way round could
// deadlock.
std::mutex& booksMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, Slot, std::less<>>& latestBooks()
{
    static std::map<std::string, Slot, std::less<>> latest;
    return latest;
}

} // namespace

std::uint64_t orderBooksMade(std::string_view workspaceId)
{
    std::lock_guard lock(booksMutex());
    const auto& latest = latestBooks();
    // Looks without making a slot: a workspace not asked for yet has 0.
    const auto it = latest.find(workspaceId);
    return it == latest.end() ? 0 : it->second.made;
}

OrderBookRef orderBook(std::string_view workspaceId, const CollectionRef& orders)
{
    if (!orders) {
        // All callers without a list share one empty book, which belongs to no workspace and is
        // not counted as made.
        static const OrderBookRef none = OrderBookMaker::build(std::make_shared<const Collection>(), nullptr);
        return none;
    }
    auto& mutex = booksMutex();
    auto& latest = latestBooks();
    // Makes the workspace's slot on first use; call it only with booksMutex held.
    const auto slot = [&]() -> Slot& { return latest.try_emplace(std::string(workspaceId)).first->second; };
    const auto& list = orders;
    std::shared_ptr<std::mutex> making;
    {
        std::lock_guard lock(mutex);
        auto& found = slot();
        if (found.book && found.book->orders() == list) return found.book;
        making = found.making;
    }
    // One book of a workspace is made at a time: whoever asks meanwhile takes it, or follows from it.
    std::lock_guard made(*making);
    OrderBookRef before;
    {
        // Looks again, because another thread may have made this very book during the wait for
        // `making`.
        std::lock_guard lock(mutex);
        auto& found = slot();
        if (found.book && found.book->orders() == list) return found.book;
        before = found.book;
    }
    // Made without booksMutex, so other workspaces are not held up; `before` keeps the old book
    // alive meanwhile.
    std::shared_ptr<const OrderBook> book = before ? OrderBookMaker::follow(*before, list) : nullptr;
    if (!book) book = OrderBookMaker::build(list, before.get());
    // Only a committed list newer than the latest book's replaces it: a read that began before a
    // write holds an older one, and a write's own list may yet roll back.
    const bool latestNow = !before || list->revision() > before->orders()->revision();
    std::lock_guard lock(mutex);
    auto& found = slot();
    // Counts each book made, even one that is returned to its caller without becoming the latest.
    ++found.made;
    if (latestNow) found.book = book;
    return book;
}

OrderBookRef orderBookOf(SqliteDb& db, std::string_view workspaceId)
{
    return orderBook(workspaceId, documentsOf(db, workspaceId, kOrderKind));
}

std::size_t pendingOrderApprovals(const WorkspaceRecords& records)
{
    // Read from the book's count by status, so no order is looked at once the book is there.
    return orderBook(records.workspaceId, records[kOrderKind])->countWithStatus(kStatusPending);
}
