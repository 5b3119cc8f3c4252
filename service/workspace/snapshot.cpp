#include "workspace/snapshot.h"

#include "access/permissions.h"
#include "access/rights.h"
#include "access/user_record.h"
#include "catalogue/article_view.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "common/parallel_for.h"
#include "customers/customer_directory.h"
#include "customers/customer_view.h"
#include "customers/customer_visibility.h"
#include "orders/order_book.h"
#include "quotes/quotes.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr auto kFiltersKey = "filters";
constexpr std::size_t kSnapshotLeads = 200;
// Of those, room kept for the latest won and for the latest lost customers, each.
constexpr std::size_t kSnapshotClosedLeads = 40;
constexpr std::size_t kSnapshotActivities = 40;

std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `customers`: those the viewer may see. The open ones most urgent first, so a cut keeps what the
// Overview needs; then the latest won and the latest lost ones, which urgency alone would never
// keep, for the pipeline's Won and Lost columns and the reasons behind lost deals.
Json leads(const std::vector<Json>& customers, const std::string& today, const CustomerViewer& viewer)
{
    std::vector<Json> open, won, lost;
    for (const auto& customer : customers) {
        Json view = shownCustomer(customerView(customer, today), viewer);
        const std::string stage = customerText(view, "stage");
        (stage == "Won" ? won : stage == "Lost" ? lost : open).push_back(std::move(view));
    }
    std::stable_sort(open.begin(), open.end(), [](const Json& a, const Json& b) {
        return a["priority"].value("score", 0) > b["priority"].value("score", 0);
    });
    const auto latestFirst = [](const Json& a, const Json& b) {
        return customerText(a, "updatedAt") > customerText(b, "updatedAt");
    };
    std::stable_sort(won.begin(), won.end(), latestFirst);
    std::stable_sort(lost.begin(), lost.end(), latestFirst);
    // Closed ones keep their share; open ones that do not fill theirs leave the rest to closed ones.
    const std::size_t openKept = std::min(open.size(), kSnapshotLeads - 2 * kSnapshotClosedLeads);
    std::size_t room = kSnapshotLeads - openKept;
    const std::size_t lostKept = std::min(lost.size(), std::max(room / 2, room - std::min(won.size(), room / 2)));
    room -= lostKept;
    const std::size_t wonKept = std::min(won.size(), room);
    room -= wonKept;
    open.resize(std::min(open.size(), openKept + room));
    Json views = Json(std::move(open));
    for (std::size_t i = 0; i < wonKept; ++i) views.push_back(std::move(won[i]));
    for (std::size_t i = 0; i < lostKept; ++i) views.push_back(std::move(lost[i]));
    return views;
}

// The latest `limit` notes of the customers `keep` takes, by their customer id.
template <typename Keep>
Json latestActivities(const Collection& activities, std::size_t limit, Keep keep)
{
    // In the order they were logged, not by their stamps: a service run with a
    // fixed business day still lists the note just logged first.
    Json found = Json::array();
    const auto& items = activities.items();
    for (auto it = items.rbegin(); it != items.rend() && found.size() < limit; ++it)
        if (keep((*it)->body.value("customerId", ""))) found.push_back((*it)->body);
    return found;
}

// What of the rights shapes the shared part: users alike in these see the same.
struct Shape
{
    bool crm, catalogue, quotations, rates, approvals;
    CatalogueRights articles;
    // Whose customers the user sees: a teammate's own list is theirs alone.
    CustomerViewer customers;
    // Whose quotations: an approver's are every one, a teammate's their own.
    UserRow user;

    [[nodiscard]] std::string key() const
    {
        std::string out;
        for (const bool flag : {crm, catalogue, quotations, rates, approvals, articles.view, articles.rates,
                                articles.stock, articles.photos, articles.notes, customers.contactPerson})
            out += flag ? '1' : '0';
        out += "|" + customers.key();
        if (quotations && !approvals) out += "|q" + user.id;
        return out;
    }
};

Shape shapeOf(const UserRow& user)
{
    return Shape{holds(user, "crm.view"),      holds(user, "catalogue.view"), holds(user, "quotations.view"),
                 holds(user, "catalogue.rates"), isOwner(user) || holds(user, "orders.approve"),
                 catalogueRights(user),        customerViewer(user), user};
}

// The shared part but the products: its text up to the products' "[" and from their "]" on.
struct Around
{
    std::string before, after;
};

Around aroundProducts(const WorkspaceRecords& records, const Shape& shape, const std::string& today)
{
    Json quotes = Json::array();
    if (shape.quotations) {
        const auto& items = records["quote"]->items();
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (seesQuote(shape.user, (*it)->body)) quotes.push_back(prunedQuote((*it)->body, shape.rates));
    }
    std::int64_t approvals = 0;
    if (shape.approvals)
        approvals = std::int64_t(pendingOrderApprovals(records));
    std::vector<Json> customers;
    std::set<std::string> seen;
    if (shape.crm)
        for (const auto& customer : *records["customer"])
            if (canSee(shape.customers, customer->body)) {
                customers.push_back(customer->body);
                seen.insert(customer->id);
            }
    const auto activities =
        shape.crm ? latestActivities(*records["activity"], kSnapshotActivities,
                                     [&](const std::string& id) { return seen.count(id) > 0; })
                  : Json::array();
    // Written key by key, as one dump of the object would write them.
    Around out;
    out.before = "\"leads\":" + dumped(shape.crm ? leads(customers, today, shape.customers) : Json::array());
    out.before += ",\"activities\":" + dumped(activities);
    out.before += ",\"products\":[";
    out.after = "],\"quotes\":" + dumped(quotes);
    out.after += ",\"customerSummary\":" + dumped(shape.crm ? customerSummary(customers, today) : Json::object());
    out.after += ",\"pendingOrderApprovals\":" + std::to_string(approvals);
    out.after += ",\"storageNotice\":null}";
    return out;
}

// Raw deflate of `text`; the last piece of a stream ends it, any other ends on a byte
// boundary (a sync flush), so pieces made apart join into one stream.
std::string deflated(std::string_view text, bool last)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Could not compress the snapshot.");
    std::string out(deflateBound(&stream, uLong(text.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    // Kept as long as its revision is: without the room the bound asked for.
    out.shrink_to_fit();
    deflateEnd(&stream);
    if (rc != (last ? Z_STREAM_END : Z_OK)) throw std::runtime_error("Could not compress the snapshot.");
    return out;
}

std::uint32_t crcOf(std::string_view text)
{
    return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

const std::initializer_list<std::string_view> kSnapshotKinds{kArticleKind, "customer", "activity", "quote", "order"};

// What a shared part was made from: the same lists (never changed once shared) give the same part.
struct Sources
{
    std::string revision;
    std::vector<CollectionRef> lists;

    bool operator==(const Sources&) const = default;
};

Sources sourcesOf(const WorkspaceRecords& records)
{
    Sources out{records.revision.value_or("0"), {}};
    for (const auto kind : kSnapshotKinds) out.lists.push_back(records[kind]);
    return out;
}

// A stretch of the answer's text, made apart from the rest and kept compressed only: clients
// ask for the compressed answer, and the rare plain one is unpacked.
struct Piece
{
    std::string packed;
    std::uint32_t crc = 0;
    std::size_t size = 0; // of the text
};

Piece pieceOf(const std::string& text, bool last)
{
    return Piece{deflated(text, last), crcOf(text), text.size()};
}

// The text of a raw deflate stream that ends, `size` bytes long.
std::string inflated(const std::string& packed, std::size_t size)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) throw std::runtime_error("Could not unpack the snapshot.");
    std::string out(size, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = inflate(&stream, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    if (!whole) throw std::runtime_error("Could not unpack the snapshot.");
    return out;
}

// The products of a run of articles, by their place in the list: after a write only the run
// holding the changed article is written and compressed again.
constexpr std::size_t kChunkArticles = 500;
struct Chunk
{
    std::vector<DocumentRef> articles;
    bool leading = false; // holds the list's first product: no comma before it
    Piece piece;
};
using ChunkRef = std::shared_ptr<const Chunk>;

// An active article; a record that is no article is left out rather than spoil the list.
bool listedArticle(const Json& record) { return isArticleRecord(record) && !storedFlag(record, "archived"); }

std::vector<ChunkRef> productChunks(const Collection& articles, const Shape& shape, const std::vector<ChunkRef>& before)
{
    std::vector<ChunkRef> out;
    if (!shape.catalogue) return out;
    const auto& items = articles.items();
    // A run holds the list's first product when no article before it is shown.
    std::size_t firstShown = 0;
    while (firstShown < items.size() && !listedArticle(items[firstShown]->body)) ++firstShown;
    std::vector<std::shared_ptr<Chunk>> made;
    for (std::size_t from = 0; from < items.size(); from += kChunkArticles) {
        const auto to = std::min(items.size(), from + kChunkArticles);
        std::vector<DocumentRef> run(items.begin() + std::ptrdiff_t(from), items.begin() + std::ptrdiff_t(to));
        const bool leading = from <= firstShown;
        const auto at = out.size();
        if (at < before.size() && before[at]->leading == leading && before[at]->articles == run) {
            out.push_back(before[at]);
            continue;
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->articles = std::move(run);
        chunk->leading = leading;
        made.push_back(chunk);
        out.push_back(std::move(chunk));
    }
    // Each run is written and compressed apart from the others.
    parallelFor(made.size(), 1, [&](std::size_t i) {
        auto& chunk = *made[i];
        std::string text;
        bool first = chunk.leading;
        for (const auto& article : chunk.articles)
            if (listedArticle(article->body)) {
                if (!first) text += ',';
                first = false;
                text += dumped(articleSummary(article->body, shape.articles));
            }
        chunk.piece = pieceOf(text, false);
    });
    return out;
}

struct SharedPart
{
    std::string revision;
    std::string packed; // raw deflate, ending the stream
    std::uint32_t crc = 0;
    std::size_t size = 0; // of the text
};
using SharedPartRef = std::shared_ptr<SharedPart>;

SharedPartRef joined(std::string revision, const Piece& before, const std::vector<ChunkRef>& chunks, const Piece& after)
{
    auto part = std::make_shared<SharedPart>();
    part->revision = std::move(revision);
    std::size_t packed = before.packed.size() + after.packed.size();
    for (const auto& chunk : chunks) packed += chunk->piece.packed.size();
    part->packed.reserve(packed);
    part->crc = before.crc;
    const auto add = [&](const Piece& piece) {
        part->packed += piece.packed;
        if (&piece != &before) part->crc = std::uint32_t(crc32_combine(part->crc, piece.crc, z_off_t(piece.size)));
        part->size += piece.size;
    };
    add(before);
    for (const auto& chunk : chunks) add(chunk->piece);
    add(after);
    return part;
}

// The parts of the latest revision of each workspace; two requests that meet a part
// being built wait for that one build.
class SharedParts
{
public:
    std::shared_ptr<SharedPart> get(Store& store, const UserRow& user, const std::string& today)
    {
        const auto shape = shapeOf(user);
        const auto records = store.records().state(user.workspaceId, kSnapshotKinds);
        const auto revision = records->revision.value_or("0");
        auto sources = sourcesOf(*records);
        const auto key = user.workspaceId + "\n" + shape.key() + "\n" + today;
        std::promise<SharedPartRef> promise;
        std::shared_future<SharedPartRef> pending;
        {
            std::lock_guard lock(m_mutex);
            auto& slot = m_parts[key];
            if (slot.sources == sources && slot.part.valid()) pending = slot.part;
            else {
                slot.sources = std::move(sources);
                slot.part = promise.get_future().share();
            }
            // The parts of older revisions go with them.
            std::erase_if(m_parts, [&](const auto& entry) {
                return entry.first.starts_with(user.workspaceId + "\n") && entry.second.sources.revision != revision;
            });
        }
        if (pending.valid()) return pending.get();
        try {
            std::vector<ChunkRef> before;
            {
                std::lock_guard lock(m_mutex);
                before = m_chunks[key];
            }
            const auto around = aroundProducts(*records, shape, today);
            auto chunks = productChunks(*(*records)[kArticleKind], shape, before);
            auto part = joined(revision, pieceOf(around.before, false), chunks, pieceOf(around.after, true));
            {
                std::lock_guard lock(m_mutex);
                m_chunks[key] = std::move(chunks);
            }
            // What the build freed goes back to the system rather than staying with this thread's arena.
            malloc_trim(0);
            promise.set_value(part);
            return part;
        } catch (...) {
            promise.set_exception(std::current_exception());
            std::lock_guard lock(m_mutex);
            if (const auto it = m_parts.find(key); it != m_parts.end() && it->second.sources.revision == revision)
                m_parts.erase(it);
            throw;
        }
    }

private:
    struct Slot
    {
        Sources sources;
        std::shared_future<SharedPartRef> part;
    };
    std::mutex m_mutex;
    std::map<std::string, Slot> m_parts;
    std::map<std::string, std::vector<ChunkRef>> m_chunks;
};

SharedParts& sharedParts()
{
    static SharedParts parts;
    return parts;
}

std::string gzipOf(const std::string& head, const SharedPart& part)
{
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += deflated(head, false);
    out += part.packed;
    const auto crc = std::uint32_t(crc32_combine(crcOf(head), part.crc, z_off_t(part.size)));
    const auto size = std::uint32_t(head.size() + part.size);
    for (const auto value : {crc, size})
        for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xff));
    return out;
}

} // namespace

Json conversationRecords(SqliteDb& db, std::string_view workspaceId, std::string_view customerId, std::size_t limit)
{
    return latestActivities(*documentsOf(db, workspaceId, "activity"), limit,
                            [&](const std::string& id) { return customerId.empty() || id == customerId; });
}

void prepareSnapshot(Store& store, const UserRow& user, const std::string& today)
{
    (void)sharedParts().get(store, user, today);
}

SnapshotAnswer workspaceSnapshot(Store& store, const UserRow& user, const std::string& today, bool gzip)
{
    auto [workspace, filters] = store.read([&](SqliteDb& db) {
        return std::pair{workspaceOf(db, user), preference(db, user.id, kFiltersKey).value_or(Json::object())};
    });
    if (!filters.is_object()) filters = Json::object();
    const auto part = sharedParts().get(store, user, today);
    // The user's own fields, then the shared part as kept: the same text one dump would give.
    const Json own{{"user", userRecord(user, workspace)},
                   {"access", accessRecord(user.role, user.grants)},
                   {"revision", part->revision},
                   {"deferred", false},
                   {"today", today},
                   {"savedFilters", std::move(filters)}};
    auto head = dumped(own);
    head.back() = ',';
    if (gzip) return SnapshotAnswer{gzipOf(head, *part), true};
    return SnapshotAnswer{head + inflated(part->packed, part->size), false};
}
