#include "catalogue/catalogue_query.h"

#include "catalogue/catalogue_article_fields.h"
#include "common/field_text.h"
#include "common/parallel_for.h"
#include "common/text_util.h"
#include "http/http_call.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <limits>
#include <unordered_map>

namespace {

constexpr std::array kSortKeys{"name",        "category", "sizes", "colors", "packingQuantity", "setOf", "description",
                               "stock",       "price",    "minQty", "tax",   "unit",            "audience"};
constexpr std::array kStockStates{"available", "shortage", "out_of_stock", "unknown"};
constexpr std::array kLetterSizes{"xxxs", "xxs", "xs", "s", "m", "l", "xl", "xxl", "xxxl", "3xl", "4xl", "5xl", "6xl"};

template <std::size_t N>
bool oneOf(const std::string& value, const std::array<const char*, N>& allowed)
{
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* key) { return value == key; });
}

std::string single(const QueryValues& values, std::string_view key, const std::string& fallback = {})
{
    const auto it = values.find(key);
    if (it == values.end() || it->second.empty()) return fallback;
    return trimmed(it->second.front());
}

// The distinct words of a search, longest first: a long word rules out most articles at once.
std::vector<std::string> searchWords(const std::string& q)
{
    const auto text = lowered(boundedText(q, kMaxSearchCharacters, "The search is too long."));
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto from = text.find_first_not_of(" \t\r\n", at);
        if (from == std::string::npos) break;
        auto to = text.find_first_of(" \t\r\n", from);
        if (to == std::string::npos) to = text.size();
        auto word = text.substr(from, to - from);
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
        at = to;
    }
    if (words.size() > kMaxSearchWords) throw HttpError(400, "The search has too many words.");
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return words;
}

std::string choice(const QueryValues& values, std::string_view key, std::initializer_list<const char*> allowed)
{
    const auto value = single(values, key);
    if (value.empty()) return *allowed.begin();
    for (const auto* entry : allowed)
        if (value == entry) return value;
    throw HttpError(400, "Unknown " + std::string(key) + " \"" + value + "\".");
}

std::vector<std::string> list(const QueryValues& values, std::initializer_list<const char*> keys)
{
    std::vector<std::string> out;
    for (const auto* key : keys)
        if (const auto it = values.find(key); it != values.end())
            for (const auto& value : it->second)
                if (auto text = trimmed(value); !text.empty() && std::find(out.begin(), out.end(), text) == out.end())
                    out.push_back(std::move(text));
    return out;
}

int wholeNumber(const std::string& text, std::string_view key, int low, int high)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < low || std::stoi(text) > high)
        throw HttpError(400, "The " + std::string(key) + " must be a whole number from " + std::to_string(low) +
                                 " to " + std::to_string(high) + ".");
    return std::stoi(text);
}

std::string text(const Json& article, const char* key)
{
    const auto it = article.find(key);
    if (it == article.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

std::vector<std::string> texts(const Json& article, const char* key)
{
    std::vector<std::string> out;
    if (const auto it = article.find(key); it != article.end() && it->is_array())
        for (const auto& value : *it)
            if (value.is_string()) out.push_back(value.get<std::string>());
    return out;
}

// A number held as a number or as its text (articles added by hand keep text).
std::optional<double> number(const Json& value)
{
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        char* end = nullptr;
        const double parsed = std::strtod(s.c_str(), &end);
        if (!s.empty() && end && *end == '\0') return parsed;
    }
    return std::nullopt;
}

std::optional<double> numberAt(const Json& article, const char* key)
{
    const auto it = article.find(key);
    return it == article.end() ? std::nullopt : number(*it);
}

std::string stockState(const Json& article)
{
    const auto it = article.find("stock");
    if (it == article.end() || !it->is_object()) return "unknown";
    const auto status = storedText(*it, "status");
    return oneOf(status, kStockStates) ? status : "unknown";
}

bool hasPhoto(const Json& article)
{
    const auto photos = article.find("photos");
    if (photos != article.end() && photos->is_array() && !photos->empty()) return true;
    return !text(article, "photoVersion").empty();
}

// What filtering reads of one article, in the form it compares. Worked out once per
// stored record and shared by every index that still holds that record.
struct Entry
{
    DocumentRef document;
    const Json* article;
    // A record that is no article (not a map, no id as text) is never listed nor counted: it is
    // in no sorted order, and the walk in the order added passes it over.
    bool readable;
    bool archived;
    std::string audience;
    std::string category; // as written, trimmed
    std::string group;    // lower case
    std::vector<std::string> colourNames, sizeNames; // as written
    std::vector<std::string> colours, sizes;         // lower case
    bool photo;
    std::string stock;
    std::string policy;
    std::string haystack; // lower case
    std::string name;
    std::string id;
};
using EntryRef = std::shared_ptr<const Entry>;

// How many articles of a side carry each value, so an index can follow a changed
// article by counting it out and in again.
struct Facets
{
    std::map<std::string, std::size_t> categories, colors, sizes, audiences, stockStates, photoStates;

    void count(const Entry& entry, int by);
    void add(const Facets& other);
};

void bump(std::map<std::string, std::size_t>& counts, const std::string& key, int by)
{
    auto& n = counts[key];
    n += std::size_t(std::ptrdiff_t(by));
    if (n == 0) counts.erase(key);
}

void Facets::add(const Facets& other)
{
    const auto into = [](std::map<std::string, std::size_t>& counts, const std::map<std::string, std::size_t>& more) {
        for (const auto& [key, n] : more) counts[key] += n;
    };
    into(categories, other.categories);
    into(colors, other.colors);
    into(sizes, other.sizes);
    into(audiences, other.audiences);
    into(stockStates, other.stockStates);
    into(photoStates, other.photoStates);
}

void Facets::count(const Entry& entry, int by)
{
    if (!entry.readable) return;
    if (!entry.category.empty()) bump(categories, entry.category, by);
    for (const auto& colour : entry.colourNames) bump(colors, colour, by);
    for (const auto& size : entry.sizeNames) bump(sizes, size, by);
    bump(audiences, entry.audience, by);
    bump(stockStates, entry.stock, by);
    bump(photoStates, entry.photo ? "with" : "without", by);
}

// One side's articles in the order of one sort, by their place in `entries`.
using SortedSide = std::vector<std::uint32_t>;

struct CatalogueIndex
{
    ArticleList articles;         // what it was built from; keeps the records alive
    std::vector<EntryRef> entries; // in the order the articles were added
    std::vector<std::size_t> added; // each entry's place among its side's articles as added
    Facets side[2];                 // active, archived
    std::size_t activeCount = 0;
    std::size_t archivedCount = 0;

    // Sorting a large side on every page costs more than all the filtering, and the order
    // never changes while the list stays the same: each asked order is worked out once,
    // and an index made after a write carries the orders of the one before it over.
    // The order is total (ties end on the id), so filtering a sorted side gives the same
    // list as sorting the filtered one.
    [[nodiscard]] std::shared_ptr<const SortedSide> sorted(bool archived, const std::string& sort,
                                                           bool descending) const;

    mutable std::mutex m_sortedMutex;
    mutable std::map<std::string, std::shared_ptr<const SortedSide>> m_sorted;
    // One order is worked out at a time (on several threads): a second asker of it takes the first's.
    mutable std::mutex m_sortingMutex;

    // Which entries' text holds `needle`, by place; nothing when the needle cannot be looked for
    // in the joined text (it holds the separator).
    [[nodiscard]] std::optional<std::vector<char>> holding(const std::string& needle) const;

private:
    // Every entry's search text in one piece, each ended by a NUL, with where each begins: one
    // pass over it finds a needle far faster than a search of every entry apart. Made on the
    // first search of this list.
    struct Joined
    {
        std::string text;
        std::vector<std::size_t> starts;
    };
    mutable std::once_flag m_joinedOnce;
    mutable Joined m_joined;
};

// A description is searched up to this many bytes: enough for any real one, and a pasted
// essay cannot make every search of the catalogue slow.
constexpr std::size_t kSearchedDescription = 2000;

// At most `limit` bytes of `text`, not cutting a UTF-8 character in two.
std::string prefixOf(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    return text.substr(0, limit);
}

// Name, code, group, description, fabric, barcodes, colours and sizes: what the search box promises.
std::string haystackOf(const Json& article)
{
    std::string haystack;
    for (const auto* key : {"name", "sku", "category", "fabric", "barcode", "tallyBarcode"})
        haystack += text(article, key) + "\n";
    haystack += prefixOf(text(article, "description"), kSearchedDescription) + "\n";
    for (const auto* key : {"colors", "sizes"})
        for (const auto& value : texts(article, key)) haystack += value + "\n";
    if (const auto it = article.find("variantBarcodes"); it != article.end() && it->is_array())
        for (const auto& row : *it)
            haystack += storedText(row, "code") + "\n";
    return lowered(haystack);
}

struct Row
{
    const Entry* entry;
    std::string text;
    std::optional<double> number;
};

bool numericSort(const std::string& sort)
{
    return sort == "price" || sort == "tax" || sort == "stock" || sort == "packingQuantity" || sort == "setOf" ||
           sort == "minQty";
}

Row sortRow(const Entry& entry, const std::string& sort)
{
    const auto& article = *entry.article;
    Row row{&entry, {}, std::nullopt};
    if (sort == "price") row.number = numberAt(article, "pricePaise");
    else if (sort == "tax") row.number = numberAt(article, "taxBps");
    else if (sort == "packingQuantity" || sort == "setOf" || sort == "minQty") row.number = numberAt(article, sort.c_str());
    else if (sort == "stock") {
        if (const auto it = article.find("stock"); it != article.end() && it->is_object() && it->contains("balance"))
            row.number = number((*it)["balance"]);
    } else if (sort == "sizes" || sort == "colors") {
        auto values = texts(article, sort.c_str());
        if (sort == "sizes") std::sort(values.begin(), values.end(), sizeLess);
        for (const auto& value : values) row.text += (row.text.empty() ? "" : ", ") + value;
    } else if (sort == "audience") row.text = entry.audience;
    else if (sort == "name") row.text = entry.name;
    else row.text = text(article, sort.c_str());
    return row;
}

// Primary key in the asked direction, empty values last either way; ties by name, then id.
bool rowLess(const Row& a, const Row& b, const std::string& sort, bool descending)
{
    int order = 0;
    if (numericSort(sort)) {
        if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
        if (a.number && *a.number != *b.number) order = *a.number < *b.number ? -1 : 1;
    } else {
        if (a.text.empty() != b.text.empty()) return !a.text.empty();
        if (sort == "sizes") {
            const auto first = [](const std::string& t) { return t.substr(0, t.find(", ")); };
            order = sizeLess(first(a.text), first(b.text)) ? -1 : sizeLess(first(b.text), first(a.text)) ? 1 : 0;
        }
        if (order == 0) order = naturalCompare(a.text, b.text);
    }
    if (order != 0) return descending ? order > 0 : order < 0;
    if (const int byName = naturalCompare(a.entry->name, b.entry->name)) return byName < 0;
    return a.entry->id < b.entry->id;
}

EntryRef entryOf(const DocumentRef& document)
{
    const auto& article = document->body;
    auto entry = std::make_shared<Entry>();
    entry->document = document;
    entry->article = &article;
    entry->readable = isArticleRecord(article);
    entry->archived = storedFlag(article, "archived");
    entry->audience = audienceOf(article);
    entry->category = trimmed(text(article, "category"));
    entry->group = lowered(entry->category);
    entry->colourNames = texts(article, "colors");
    entry->sizeNames = texts(article, "sizes");
    for (const auto& colour : entry->colourNames) entry->colours.push_back(lowered(colour));
    for (const auto& size : entry->sizeNames) entry->sizes.push_back(lowered(size));
    entry->photo = hasPhoto(article);
    entry->stock = stockState(article);
    entry->policy = text(article, "availabilityPolicy");
    entry->haystack = haystackOf(article);
    entry->name = text(article, "name");
    entry->id = text(article, "id");
    return entry;
}

void placeEntries(CatalogueIndex& index)
{
    index.added.resize(index.entries.size());
    std::size_t places[2] = {0, 0};
    for (std::size_t i = 0; i < index.entries.size(); ++i)
        if (index.entries[i]->readable) index.added[i] = places[index.entries[i]->archived ? 1 : 0]++;
    index.activeCount = places[0];
    index.archivedCount = places[1];
}

std::shared_ptr<CatalogueIndex> buildIndex(const ArticleList& articles)
{
    auto index = std::make_shared<CatalogueIndex>();
    index->articles = articles;
    // Runs of entries are worked out and counted apart from each other, the counts then added up.
    constexpr std::size_t kRun = 512;
    const auto size = articles->size();
    index->entries.resize(size);
    std::vector<std::array<Facets, 2>> counted((size + kRun - 1) / kRun);
    parallelFor(counted.size(), 1, [&](std::size_t run) {
        for (auto i = run * kRun; i < std::min(size, (run + 1) * kRun); ++i) {
            index->entries[i] = entryOf(articles->items()[i]);
            counted[run][index->entries[i]->archived ? 1 : 0].count(*index->entries[i], 1);
        }
    });
    for (const auto& sides : counted)
        for (int s = 0; s < 2; ++s) index->side[s].add(sides[s]);
    placeEntries(*index);
    return index;
}

constexpr std::uint32_t kGone = std::numeric_limits<std::uint32_t>::max();

// The index of `articles` made from `before`'s: the entries of records both hold are
// taken over, only the records a write changed are read again, and every order worked
// out before loses the changed entries and gets the new ones put in their place.
std::shared_ptr<CatalogueIndex> followIndex(const CatalogueIndex& before, const ArticleList& articles)
{
    auto index = std::make_shared<CatalogueIndex>();
    index->articles = articles;
    index->entries.reserve(articles->size());
    for (int s = 0; s < 2; ++s) index->side[s] = before.side[s];
    std::vector<std::uint32_t> moved(before.entries.size(), kGone); // before's place → new place
    std::unordered_map<const Document*, std::uint32_t> places;      // made only when the lists part
    std::vector<std::uint32_t> fresh;
    const auto& old = *before.articles;
    for (std::size_t i = 0; i < articles->size(); ++i) {
        const auto& document = articles->items()[i];
        std::uint32_t was = kGone;
        if (i < old.size() && old.items()[i] == document) was = std::uint32_t(i);
        else {
            if (places.empty())
                for (std::size_t j = 0; j < old.size(); ++j) places.emplace(old.items()[j].get(), std::uint32_t(j));
            if (const auto it = places.find(document.get()); it != places.end()) was = it->second;
        }
        if (was != kGone && moved[was] == kGone) {
            moved[was] = std::uint32_t(index->entries.size());
            index->entries.push_back(before.entries[was]);
        } else {
            fresh.push_back(std::uint32_t(index->entries.size()));
            index->entries.push_back(entryOf(document));
            index->side[index->entries.back()->archived ? 1 : 0].count(*index->entries.back(), 1);
        }
    }
    for (std::size_t j = 0; j < before.entries.size(); ++j)
        if (moved[j] == kGone) index->side[before.entries[j]->archived ? 1 : 0].count(*before.entries[j], -1);
    placeEntries(*index);

    std::lock_guard lock(before.m_sortedMutex);
    for (const auto& [key, order] : before.m_sorted) {
        const bool archived = key.starts_with("archived:");
        const auto rest = key.substr(key.find(':') + 1);
        const auto sort = rest.substr(0, rest.rfind(':'));
        const bool descending = rest.ends_with(":desc");
        auto next = std::make_shared<SortedSide>();
        next->reserve(order->size() + fresh.size());
        for (const auto place : *order)
            if (moved[place] != kGone) next->push_back(moved[place]);
        for (const auto place : fresh) {
            if (!index->entries[place]->readable || index->entries[place]->archived != archived) continue;
            const auto row = sortRow(*index->entries[place], sort);
            const auto at = std::upper_bound(next->begin(), next->end(), row, [&](const Row& r, std::uint32_t other) {
                return rowLess(r, sortRow(*index->entries[other], sort), sort, descending);
            });
            next->insert(at, place);
        }
        index->m_sorted.emplace(key, std::move(next));
    }
    return index;
}

// The latest index of each workspace's list; a list replaced after a write gets an index
// made from the one before. One index of a workspace is made at a time: whoever asks while it
// is being made (the first requests beside the read-ahead) takes that one, or follows from it.
std::shared_ptr<const CatalogueIndex> indexOf(std::string_view workspaceId, const ArticleList& articles)
{
    struct Slot
    {
        std::shared_ptr<const CatalogueIndex> index;
        std::shared_ptr<std::mutex> making = std::make_shared<std::mutex>();
    };
    static std::mutex mutex;
    static std::map<std::string, Slot, std::less<>> latest;
    const auto slot = [&]() -> Slot& { return latest.try_emplace(std::string(workspaceId)).first->second; };
    std::shared_ptr<std::mutex> making;
    {
        std::lock_guard lock(mutex);
        auto& found = slot();
        if (found.index && found.index->articles == articles) return found.index;
        making = found.making;
    }
    std::lock_guard made(*making);
    std::shared_ptr<const CatalogueIndex> before;
    {
        std::lock_guard lock(mutex);
        auto& found = slot();
        if (found.index && found.index->articles == articles) return found.index;
        before = found.index;
    }
    std::shared_ptr<const CatalogueIndex> index = before ? followIndex(*before, articles) : buildIndex(articles);
    std::lock_guard lock(mutex);
    slot().index = index;
    return index;
}

std::optional<std::vector<char>> CatalogueIndex::holding(const std::string& needle) const
{
    if (needle.empty() || needle.find('\0') != std::string::npos) return std::nullopt;
    std::call_once(m_joinedOnce, [this] {
        std::size_t size = 0;
        for (const auto& entry : entries) size += entry->haystack.size() + 1;
        m_joined.text.reserve(size);
        m_joined.starts.reserve(entries.size());
        for (const auto& entry : entries) {
            m_joined.starts.push_back(m_joined.text.size());
            m_joined.text += entry->haystack;
            m_joined.text += '\0';
        }
    });
    const auto& text = m_joined.text;
    const auto& starts = m_joined.starts;
    std::vector<char> found(entries.size(), 0);
    std::size_t from = 0;
    while (from < text.size()) {
        const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
        if (!hit) break;
        const auto at = std::size_t(static_cast<const char*>(hit) - text.data());
        // The entry whose text holds the hit; the search goes on after that entry.
        const auto place = std::size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        found[place] = 1;
        from = place + 1 < starts.size() ? starts[place + 1] : text.size();
    }
    return found;
}

bool anyIn(const std::vector<std::string>& values, const std::vector<std::string>& wanted)
{
    if (wanted.empty()) return true;
    return std::any_of(values.begin(), values.end(),
                       [&](const std::string& v) { return std::find(wanted.begin(), wanted.end(), v) != wanted.end(); });
}

std::vector<std::string> loweredAll(std::vector<std::string> values)
{
    for (auto& value : values) value = lowered(value);
    return values;
}

struct Wanted
{
    std::vector<std::string> groups, colours, sizes;
};

// Touches the entry only for the filters a query sets: a page of the whole catalogue in some
// order reads none of its entries but the ones on the page. `searched`: the first word, the
// longest, was looked for already, and the entry's text holds it.
bool matches(const Entry& entry, const CatalogueQuery& query, const Wanted& wanted, bool searched = false)
{
    if (query.audience != "all" && entry.audience != query.audience) return false;
    if (!wanted.groups.empty() && !anyIn({entry.group}, wanted.groups)) return false;
    if (!anyIn(entry.colours, wanted.colours) || !anyIn(entry.sizes, wanted.sizes)) return false;
    if (query.photos != "all" && entry.photo != (query.photos == "with")) return false;
    if (query.stock != "all" && entry.stock != query.stock) return false;
    if (query.policy != "all" && entry.policy != query.policy) return false;
    for (std::size_t i = searched ? 1 : 0; i < query.words.size(); ++i)
        if (entry.haystack.find(query.words[i]) == std::string::npos) return false;
    return true;
}

std::shared_ptr<const SortedSide> CatalogueIndex::sorted(bool archived, const std::string& sort, bool descending) const
{
    const auto key = std::string(archived ? "archived:" : "active:") + sort + (descending ? ":desc" : ":asc");
    {
        std::lock_guard lock(m_sortedMutex);
        if (const auto it = m_sorted.find(key); it != m_sorted.end()) return it->second;
    }
    std::lock_guard sorting(m_sortingMutex);
    {
        std::lock_guard lock(m_sortedMutex);
        if (const auto it = m_sorted.find(key); it != m_sorted.end()) return it->second;
    }
    std::vector<std::pair<Row, std::uint32_t>> rows;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->readable && entries[i]->archived == archived)
            rows.emplace_back(sortRow(*entries[i], sort), std::uint32_t(i));
    parallelStableSort(rows, [&](const auto& a, const auto& b) { return rowLess(a.first, b.first, sort, descending); });
    auto order = std::make_shared<SortedSide>();
    order->reserve(rows.size());
    for (const auto& [row, place] : rows) order->push_back(place);
    std::lock_guard lock(m_sortedMutex);
    return m_sorted.try_emplace(key, std::move(order)).first->second;
}

// Garment sizes: (0, rank) for letter sizes, (1, number) for numbers and ages, (2, 0) otherwise.
std::pair<int, double> sizeRank(const std::string& size)
{
    const auto low = lowered(trimmed(size));
    for (std::size_t i = 0; i < kLetterSizes.size(); ++i)
        if (low == kLetterSizes[i]) return {0, double(i)};
    if (!low.empty() && std::isdigit(static_cast<unsigned char>(low[0]))) return {1, std::strtod(low.c_str(), nullptr)};
    return {2, 0};
}

Json sortedList(const std::map<std::string, std::size_t>& values, bool sizes)
{
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& [value, count] : values) out.push_back(value);
    if (sizes) std::stable_sort(out.begin(), out.end(), sizeLess);
    else std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return naturalCompare(a, b) < 0; });
    return Json(out);
}

} // namespace

QueryValues queryValues(const httplib::Request& request)
{
    QueryValues values;
    for (const auto& [key, value] : request.params) values[key].push_back(value);
    return values;
}

QueryValues queryValues(const Json& body)
{
    QueryValues values;
    const auto scalar = [](const std::string& key, const Json& value) -> std::string {
        if (value.is_string()) return value.get<std::string>();
        if (value.is_number() || value.is_boolean()) return value.dump();
        throw HttpError(400, "The browse value \"" + key + "\" must be text or a list of text.");
    };
    for (const auto& [key, value] : body.items()) {
        if (value.is_null()) continue;
        auto& slot = values[key];
        if (value.is_array())
            for (const auto& entry : value) slot.push_back(scalar(key, entry));
        else slot.push_back(scalar(key, value));
    }
    return values;
}

CatalogueQuery parseCatalogueQuery(const QueryValues& values, const CatalogueRights& rights)
{
    CatalogueQuery query;
    query.archived = choice(values, "archived", {"active", "archived"}) == "archived";
    query.latestOnly = choice(values, "arrivals", {"all", "latest"}) == "latest";
    if (const auto limit = single(values, "arrivalLimit"); !limit.empty())
        query.arrivalLimit = wholeNumber(limit, "arrival limit", 1, 10000);
    query.words = searchWords(single(values, "q"));
    query.paged = single(values, "paged") == "true";
    query.audience = single(values, "audience", "all");
    query.colors = list(values, {"color", "colors"});
    query.sizes = list(values, {"size", "sizes"});
    query.groups = list(values, {"groups"});
    query.photos = choice(values, "photos", {"all", "with", "without"});
    query.stock = choice(values, "stock", {"all", "available", "out_of_stock", "shortage", "unknown"});
    query.policy = choice(values, "availabilityPolicy", {"all", "can_produce", "stock_only", "ask_owner"});
    if (const auto page = single(values, "page"); !page.empty())
        query.page = std::size_t(wholeNumber(page, "page", 0, 999999));
    query.sort = single(values, "sort");
    if (!query.sort.empty() && !oneOf(query.sort, kSortKeys))
        throw HttpError(400, "Unknown sort \"" + query.sort + "\".");
    query.descending = choice(values, "direction", {"asc", "desc"}) == "desc";

    if (!rights.stock && (query.stock != "all" || query.sort == "stock"))
        throw HttpError(403, "Stock figures are hidden by your workspace owner.");
    if (!rights.rates && query.sort == "price") throw HttpError(403, "Rates are hidden by your workspace owner.");
    if (!rights.rates && query.sort == "tax") throw HttpError(403, "Tax rates are hidden by your workspace owner.");
    return query;
}

Json runCatalogueQuery(std::string_view workspaceId, const ArticleList& articles, const CatalogueQuery& query,
                       const CatalogueRights& rights, const Json& audiences)
{
    const auto index = indexOf(workspaceId, articles);
    const auto& facets = index->side[query.archived ? 1 : 0];
    const std::size_t sideSize = query.archived ? index->archivedCount : index->activeCount;

    // Latest arrivals: the last added articles of this side, before any other filter.
    std::size_t first = 0;
    if (query.latestOnly && sideSize > std::size_t(query.arrivalLimit)) first = sideSize - query.arrivalLimit;
    const Wanted wanted{loweredAll(query.groups), loweredAll(query.colors), loweredAll(query.sizes)};
    // The longest word rules out most articles in one pass; the others are looked for in those left.
    const auto found = query.words.empty() ? std::nullopt : index->holding(query.words.front());
    const auto keeps = [&](std::size_t place) {
        if (found && !(*found)[place]) return false;
        return matches(*index->entries[place], query, wanted, found.has_value());
    };
    std::vector<const Entry*> rows;
    if (!query.sort.empty()) {
        const auto order = index->sorted(query.archived, query.sort, query.descending);
        for (const auto place : *order)
            if (index->added[place] >= first && keeps(place)) rows.push_back(index->entries[place].get());
    } else {
        std::size_t added = 0;
        for (std::size_t place = 0; place < index->entries.size(); ++place) {
            const auto& entry = index->entries[place];
            if (!entry->readable || entry->archived != query.archived) continue;
            if (added++ >= first && keeps(place)) rows.push_back(entry.get());
        }
        if (query.descending) std::reverse(rows.begin(), rows.end());
    }

    Json items = Json::array();
    const auto from = query.paged ? query.page * kBrowsePageSize : 0;
    const auto to = query.paged ? std::min(rows.size(), from + kBrowsePageSize) : rows.size();
    for (auto i = from; i < to; ++i) items.push_back(prunedArticle(*rows[i]->article, rights));

    Json availableAudiences = Json::array();
    for (const auto& [key, label] : audiences.items())
        if (facets.audiences.count(key)) availableAudiences.push_back(key);
    for (const auto& [key, count] : facets.audiences)
        if (!audiences.contains(key)) availableAudiences.push_back(key);

    Json answer{{"items", std::move(items)}, {"total", rows.size()}};
    if (query.paged) {
        answer["page"] = query.page;
        answer["pageSize"] = kBrowsePageSize;
    }
    answer["archivedCount"] = index->archivedCount;
    answer["categories"] = sortedList(facets.categories, false);
    answer["colors"] = sortedList(facets.colors, false);
    answer["sizes"] = sortedList(facets.sizes, true);
    answer["availableAudiences"] = std::move(availableAudiences);
    if (rights.stock) {
        Json states = Json::array();
        for (const auto* state : kStockStates)
            if (facets.stockStates.count(state)) states.push_back(state);
        answer["stockStates"] = std::move(states);
    }
    Json photoList = Json::array();
    for (const auto* state : {"with", "without"})
        if (facets.photoStates.count(state)) photoList.push_back(state);
    answer["photoStates"] = std::move(photoList);
    answer["audiences"] = audiences;
    return answer;
}

void prepareCatalogueIndex(std::string_view workspaceId, const ArticleList& articles)
{
    // The order the Catalogue opens in.
    (void)indexOf(workspaceId, articles)->sorted(false, "name", false);
}

bool sizeLess(const std::string& a, const std::string& b)
{
    const auto ra = sizeRank(a), rb = sizeRank(b);
    if (ra != rb) return ra < rb;
    return naturalCompare(a, b) < 0;
}

int naturalCompare(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            auto ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0') ++ei;
            while (ej < b.size() && b[ej] == '0') ++ej;
            auto ni = ei, nj = ej;
            while (ni < a.size() && std::isdigit(static_cast<unsigned char>(a[ni]))) ++ni;
            while (nj < b.size() && std::isdigit(static_cast<unsigned char>(b[nj]))) ++nj;
            if (ni - ei != nj - ej) return ni - ei < nj - ej ? -1 : 1;
            if (const int c = a.compare(ei, ni - ei, b, ej, nj - ej)) return c < 0 ? -1 : 1;
            i = ni;
            j = nj;
            continue;
        }
        const auto la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb) return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}
