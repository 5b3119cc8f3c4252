/*
 * Derives each workspace's queue of changes waiting for Tally from its article, order and voucher
 * records, and changes those records when an entry is discarded, retried or settled. The queue
 * itself is not stored in the database: entryOf reads a record's sync status, and queueOf sorts
 * the entries into a staged and an attention list. The last queue of a workspace stays in memory,
 * behind a mutex, and is reused while its three lists are unchanged. Changes go through rewrite,
 * which saves the record the queue is derived from. QueueViewer decides which entries a user sees
 * and in what shape.
 */
#include "tally/tally_sync_queue.h"

#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "customers/customer_visibility.h"
#include "orders/order_forms.h"
#include "orders/order_store.h"
#include "sale_books/sale_book_forms.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr auto kCustomerKind = "customer";

const Json* objectAt(const Json& record, const char* key)
{
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it != record.end() && it->is_object() ? &*it : nullptr;
}

std::string articleKind(const Json& write)
{
    // A write without a kind counts as an `edit`. `physical_stock` becomes `quantity`, the name
    // that discardQueued compares with and that item tests for.
    const auto kind = storedText(write, "kind", "edit");
    return kind == "physical_stock" ? std::string("quantity") : kind;
}

// The queue entry a record makes, none when nothing of it waits for Tally.
QueueEntryRef entryOf(const DocumentRef& document, QueueSource source)
{
    const auto& record = document->body;
    std::string status, kind;
    const Json* sync = nullptr;
    // The sources name their states differently, so each case maps its own to `staged` or
    // `attention`: a `failed` order and a `needs_attention` voucher both end as `attention`. A
    // status that is neither after this makes no entry, which is how a settled record leaves the
    // queue.
    switch (source) {
    case QueueSource::article:
        if (!isArticleRecord(record)) return nullptr;
        sync = objectAt(record, "tallyWrite");
        if (!sync) return nullptr;
        status = storedText(*sync, "status");
        if (status == "queued") status = "staged"; // waits for the bridge all the same
        else if (status == "failed") status = "attention";
        kind = articleKind(*sync);
        break;
    case QueueSource::order:
        sync = objectAt(record, "tallyVoucherSync");
        if (!sync) return nullptr;
        status = storedText(*sync, "status");
        if (status == "failed") status = "attention";
        kind = "sales-order";
        break;
    case QueueSource::voucher:
        if (!record.is_object()) return nullptr;
        status = syncStatusOf(record);
        if (status == "queued") status = "staged";
        else if (status == "needs_attention") status = "attention";
        // Unlike the other two sources, a voucher is not turned away for lacking this object.
        // `sync` may therefore be null, and stagedAt is then left empty.
        sync = objectAt(record, "tallySync");
        kind = "sale-book";
        break;
    }
    if (status != "staged" && status != "attention") return nullptr;
    auto entry = std::make_shared<QueueEntry>();
    entry->document = document;
    entry->source = source;
    entry->attention = status == "attention";
    entry->kind = std::move(kind);
    entry->stagedAt = sync ? storedText(*sync, "stagedAt") : std::string();
    return entry;
}

// The entries of one list, by run of the list's places: a run the list shares with the one before
// keeps its entries, so a write reads again only the run it changed.
struct Part
{
    CollectionRef list;
    std::vector<std::vector<QueueEntryRef>> runs;
};

Part partOf(const CollectionRef& list, QueueSource source, const Part* before)
{
    // The same list has the same entries, so the whole part is taken over without looking at a
    // record.
    if (before && before->list == list) return *before;
    Part part{list, {}};
    if (!list) return part;
    const auto size = list->size();
    // Rounds up so that a last, short run gets its place: if kRun were 64, 130 records would give
    // (130 + 63) / 64 = 3 runs.
    part.runs.resize((size + Collection::kRun - 1) / Collection::kRun);
    for (std::size_t run = 0; run < part.runs.size(); ++run) {
        const auto first = run * Collection::kRun;
        // A run's entries may be taken over only from the same place in the earlier list. The size
        // check comes first because the list may have grown past the runs known before.
        if (before && before->list && run < before->runs.size() && list->sharesRun(*before->list, first)) {
            part.runs[run] = before->runs[run];
            continue;
        }
        for (auto at = first; at < std::min(size, first + Collection::kRun); ++at)
            if (auto entry = entryOf((*list)[at], source)) part.runs[run].push_back(std::move(entry));
    }
    return part;
}

// What is remembered of a workspace: the entries by run, for the next build to reuse, and the
// finished queue, handed out as it is while nothing has changed.
struct Kept
{
    Part articles, orders, vouchers;
    TallyQueueRef queue;
};

TallyQueueRef queueOf(std::string_view workspaceId, const CollectionRef& articles, const CollectionRef& orders,
                      const CollectionRef& vouchers)
{
    // Shared by all callers in the process, so `latest` is touched only while the mutex is held.
    // It keeps one queue for each workspace, replaced by the next build.
    static std::mutex mutex;
    static std::map<std::string, Kept, std::less<>> latest;
    std::optional<Kept> before;
    {
        std::lock_guard lock(mutex);
        if (const auto it = latest.find(workspaceId); it != latest.end()) {
            const auto& queue = *it->second.queue;
            // All three lists must match. When just one has changed, the queue is built again, but
            // partOf takes over the other two parts whole.
            if (queue.articles == articles && queue.orders == orders && queue.vouchers == vouchers) return it->second.queue;
            // A copy, so that the build below runs without the lock and does not hold up other
            // callers. Two threads may then build at the same time; each returns the queue of its
            // own lists, and the last to finish is the one remembered.
            before = it->second;
        }
    }
    Kept kept;
    kept.articles = partOf(articles, QueueSource::article, before ? &before->articles : nullptr);
    kept.orders = partOf(orders, QueueSource::order, before ? &before->orders : nullptr);
    kept.vouchers = partOf(vouchers, QueueSource::voucher, before ? &before->vouchers : nullptr);
    auto queue = std::make_shared<TallyQueue>();
    queue->articles = articles;
    queue->orders = orders;
    queue->vouchers = vouchers;
    // The order of the sources matters only for entries of equal stagedAt and equal id, since the
    // sorts below are stable.
    for (const auto* part : {&kept.orders, &kept.vouchers, &kept.articles})
        for (const auto& run : part->runs)
            for (const auto& entry : run) (entry->attention ? queue->attention : queue->staged).push_back(entry);
    // The stamps are compared as text, so they must be written in one form that sorts by time. An
    // entry without a stagedAt comes first, and the id settles ties so that the order is the same
    // in each build.
    const auto older = [](const QueueEntryRef& a, const QueueEntryRef& b) {
        if (a->stagedAt != b->stagedAt) return a->stagedAt < b->stagedAt;
        return a->document->id < b->document->id;
    };
    std::stable_sort(queue->staged.begin(), queue->staged.end(), older);
    std::stable_sort(queue->attention.begin(), queue->attention.end(), older);
    kept.queue = queue;
    std::lock_guard lock(mutex);
    latest[std::string(workspaceId)] = std::move(kept);
    return queue;
}

std::size_t lineCountOf(const Json& record)
{
    const auto it = record.find("lines");
    return it != record.end() && it->is_array() ? it->size() : 0;
}

// Moves a stored order form or voucher on, as every write of it does.
void touch(Json& record, const UserRow* user)
{
    // A record without a version counts as version 1, so its first write here makes it 2. `stamp`
    // is renewed only where the record already has one, and without a user, as in settlePushed,
    // updatedBy stays as it was.
    record["version"] = record.value("version", std::int64_t(1)) + 1;
    record["updatedAt"] = stampAfter(storedText(record, "updatedAt"));
    if (record.contains("stamp")) record["stamp"] = record["updatedAt"];
    if (user) record["updatedBy"] = user->name;
}

const char* kindOf(QueueSource source)
{
    switch (source) {
    case QueueSource::article: return kArticleKind;
    case QueueSource::order: return kOrderKind;
    case QueueSource::voucher: return kSaleBookKind;
    }
    return kArticleKind;
}

// Stores the record of `entry` changed by `change`; the article through the catalogue's own save.
template <typename Change>
void rewrite(SqliteDb& db, std::string_view workspaceId, const QueueEntry& entry, const UserRow* user,
             const std::string& now, Change&& change)
{
    // Changes a copy, because the entry's document is shared with the remembered queue. The whole
    // record is then written back, so an entry older than the stored record would undo what was
    // saved in between.
    auto record = entry.document->body;
    change(record);
    if (entry.source == QueueSource::article) {
        // The version, stamp and revision steps below are for orders and vouchers only; an article
        // leaves here.
        saveArticle(db, workspaceId, std::move(record));
        return;
    }
    touch(record, user);
    putDocument(db, workspaceId, kindOf(entry.source), entry.document->id, record, record.value("updatedAt", now));
    moveRevision(db, workspaceId);
}

// The write-back of `entry`'s record as stored, to change in place.
Json& writeOf(Json& record, QueueSource source)
{
    // Indexing adds a null under a missing key, so there is something to refer to even when the
    // record had no write-back. Callers that need the old content must test for an object first.
    switch (source) {
    case QueueSource::article: return record["tallyWrite"];
    case QueueSource::order: return record["tallyVoucherSync"];
    case QueueSource::voucher: return record["tallySync"];
    }
    return record["tallyWrite"];
}

Json staged(const UserRow* user, const std::string& now, const std::string& message)
{
    // The new stagedAt puts a retried entry behind those already waiting. An empty message leaves
    // the key out.
    Json write{{"status", "staged"}, {"stagedAt", now}};
    if (user) write["stagedBy"] = user->name;
    if (!message.empty()) write["message"] = message;
    return write;
}

} // namespace

TallyQueueRef tallyQueueOf(Store& store, std::string_view workspaceId)
{
    const auto records = store.records().state(workspaceId, {kArticleKind, kOrderKind, kSaleBookKind});
    return queueOf(workspaceId, (*records)[kArticleKind], (*records)[kOrderKind], (*records)[kSaleBookKind]);
}

TallyQueueRef tallyQueueOf(SqliteDb& db, std::string_view workspaceId)
{
    // Both overloads end in queueOf and share what it remembers, so a queue built through one can
    // serve the other when the lists are the same.
    return queueOf(workspaceId, documentsOf(db, workspaceId, kArticleKind), documentsOf(db, workspaceId, kOrderKind),
                   documentsOf(db, workspaceId, kSaleBookKind));
}

QueueViewer::QueueViewer(const UserRow& user, const TallySyncRights& rights, CollectionRef customers)
    : m_user(user), m_rights(rights), m_customers(std::move(customers))
{
}

QueueViewer queueViewer(SqliteDb& db, const UserRow& user, const TallySyncRights& rights)
{
    // The customers are fetched once, here, so all entries shown through one viewer are judged
    // against the same directory.
    return QueueViewer(user, rights, documentsOf(db, user.workspaceId, kCustomerKind));
}

QueueViewer queueViewer(Store& store, const UserRow& user, const TallySyncRights& rights)
{
    return QueueViewer(user, rights, store.records().collection(user.workspaceId, kCustomerKind));
}

bool QueueViewer::sees(const QueueEntry& entry) const
{
    const auto& record = entry.document->body;
    switch (entry.source) {
    case QueueSource::article: return m_rights.catalogue.view;
    case QueueSource::order:
        // An order has to pass two tests: this one and, by falling through, the customer rule that
        // vouchers are judged by.
        if (!seesOrder(m_user, record)) return false;
        [[fallthrough]];
    case QueueSource::voucher: {
        // A voucher names its party: the directory's rule decides, as it does for the voucher itself.
        static const Collection none;
        const auto viewer = customerViewer(m_user);
        // Without a customer list the rule is asked about an empty directory, so a null list is
        // never dereferenced.
        return seesCustomerOf(m_customers ? *m_customers : none, storedText(record, "leadId"), viewer,
                              viewer.owner || storedText(record, "createdById") == m_user.id);
    }
    }
    return false;
}

// An article is identified by `productId`, an order or voucher by `recordId`. These are the two
// ids QueueTarget::names matches, so an item's id can serve as the target of a discard or retry.
Json QueueViewer::item(const QueueEntry& entry) const
{
    const auto& record = entry.document->body;
    Json item{{"kind", entry.kind}};
    if (entry.source == QueueSource::article) {
        // entryOf makes an article entry only when `tallyWrite` is an object, so the pointer is
        // not null. The details of the write below must come from this pruned copy; reading them
        // from `record` would bring back what the viewer's rights took out.
        const auto write = prunedTallyWrite(*objectAt(record, "tallyWrite"), m_rights.catalogue);
        item["name"] = storedText(record, "name");
        item["productId"] = entry.document->id;
        item["message"] = storedText(write, "message");
        if (!entry.attention) {
            if (entry.kind == "quantity") {
                if (const auto* adjustment = objectAt(write, "adjustment")) {
                    Json shown{{"quantity", adjustment->value("quantity", Json())}};
                    const auto reason = storedText(*adjustment, "reason");
                    const auto godown = storedText(*adjustment, "godown");
                    // A stored reason wins. Without one the godown makes it, so "Main" gives
                    // "Physical count at Main"; without either it is empty.
                    shown["reason"] = !reason.empty() ? reason : godown.empty() ? "" : "Physical count at " + godown;
                    item["adjustment"] = std::move(shown);
                }
            } else if (entry.kind == "photo-save" || entry.kind == "photo-delete") {
                item["label"] = storedText(write, "label");
                if (entry.kind == "photo-save") item["filename"] = storedText(write, "filename");
                else item["company"] = storedText(write, "company");
            } else {
                const auto* fields = objectAt(write, "fields");
                const auto* before = objectAt(write, "before");
                // Empty objects stand in for missing ones, so a reader finds both keys whatever
                // the write holds.
                item["fields"] = fields ? *fields : Json::object();
                item["before"] = before ? *before : Json::object();
            }
        }
    } else {
        const auto* sync = objectAt(record, entry.source == QueueSource::order ? "tallyVoucherSync" : "tallySync");
        const auto lines = lineCountOf(record);
        item["name"] = storedText(record, "number");
        item["recordId"] = entry.document->id;
        item["voucherType"] = storedText(record, "tallyVoucherType", entry.source == QueueSource::order ? "Sales Order" : "Sales");
        item["lineCount"] = lines;
        item["company"] = storedText(record, "company");
        item["message"] = sync ? storedText(*sync, "message") : std::string();
    }
    if (entry.attention) {
        // A staged entry may have an empty message, but one that needs attention has to say
        // something.
        if (item["message"] == "") item["message"] = "Tally did not accept this change.";
        item["canRetry"] = true;
    }
    return item;
}

bool QueueTarget::names(const QueueEntry& entry) const
{
    // A product id decides alone, even if a record id is given too. A target with neither names
    // nothing, so an empty target cannot match by chance.
    if (!productId.empty()) return entry.source == QueueSource::article && entry.document->id == productId;
    return !recordId.empty() && entry.source != QueueSource::article && entry.document->id == recordId;
}

// The kind goes in front so that an order and a voucher with the same id still have different
// keys.
std::string queueKey(const QueueEntry& entry) { return std::string(kindOf(entry.source)) + "/" + entry.document->id; }

int discardQueued(SqliteDb& db, const UserRow& user, const QueueViewer& viewer, std::string_view kind,
                  const std::optional<QueueTarget>& target)
{
    // The queue is a finished snapshot held by this reference, so rewriting records inside the
    // loop does not disturb the lists being walked.
    const auto queue = tallyQueueOf(db, user.workspaceId);
    const bool all = kind == "all";
    const auto now = nowStamp();
    int changed = 0;
    const auto take = [&](const std::vector<QueueEntryRef>& entries) {
        for (const auto& entry : entries) {
            if (!viewer.sees(*entry)) continue;
            // Only `all` works without a target; for other kinds a missing target changes nothing.
            // A staged entry must also be of the kind asked for: `quantity` with a product id
            // removes that article's staged count but not its staged photo. Entries needing
            // attention are not held to their kind.
            if (!all && (!target || !target->names(*entry))) continue;
            if (!all && !entry->attention && entry->kind != kind) continue;
            rewrite(db, user.workspaceId, *entry, &user, now, [&](Json& record) {
                if (entry->source == QueueSource::order) {
                    // With null here entryOf finds no object and makes no entry. Articles and
                    // vouchers keep their write-back and get a closing status instead.
                    record["tallyVoucherSync"] = nullptr;
                    return;
                }
                auto& write = writeOf(record, entry->source);
                // Where a voucher had no `tallySync`, writeOf has just added a null, which this
                // first assignment turns into an object.
                write["status"] = entry->source == QueueSource::article ? "cancelled" : "local";
                write["message"] = "Removed from the Tally queue by " + user.name + ".";
                write["cancelledAt"] = now;
            });
            ++changed;
        }
    };
    if (all || kind != "attention") take(queue->staged);
    if (all || kind == "attention") take(queue->attention);
    return changed;
}

int retryAttention(SqliteDb& db, const UserRow& user, const QueueViewer& viewer, const std::optional<QueueTarget>& target)
{
    const auto queue = tallyQueueOf(db, user.workspaceId);
    const auto now = nowStamp();
    int changed = 0;
    for (const auto& entry : queue->attention) {
        // Without a target, each attention entry the viewer sees is queued again, whereas
        // discardQueued then does nothing unless its kind is `all`.
        if (!viewer.sees(*entry) || (target && !target->names(*entry))) continue;
        rewrite(db, user.workspaceId, *entry, &user, now, [&](Json& record) {
            auto& write = writeOf(record, entry->source);
            auto again = staged(&user, now, entry->source == QueueSource::article
                                                ? "Queued again for your next Sync Catalogue run."
                                                : "");
            if (entry->source == QueueSource::article && write.is_object()) {
                // An article's write keeps what it carries to Tally.
                for (const auto& [key, value] : again.items()) write[key] = value;
            } else {
                // An order's or voucher's write is replaced whole, which drops the message and
                // failedAt of the failed attempt.
                write = std::move(again);
            }
        });
        ++changed;
    }
    return changed;
}

bool settlePushed(SqliteDb& db, std::string_view workspaceId, const QueueEntry& entry, const PushOutcome& outcome,
                  const std::string& now)
{
    // The record is read again because it may have been changed, discarded or deleted since
    // `entry` was made. One that is gone, no longer waits or already needs attention is left
    // alone, and false tells the caller that nothing was settled.
    const auto found = findDocument(db, workspaceId, kindOf(entry.source), entry.document->id);
    if (!found) return false;
    const auto still = entryOf(std::make_shared<const Document>(*found), entry.source);
    if (!still || still->attention) return false;
    // Passes `still`, made from the record just read, so that edits since the push began are kept;
    // `entry` would write its older copy back.
    rewrite(db, workspaceId, *still, nullptr, now, [&](Json& record) {
        auto& write = writeOf(record, entry.source);
        if (entry.source == QueueSource::article) {
            write["status"] = outcome.pushed ? "synced" : "failed";
            write["message"] = outcome.pushed ? "Written to Tally on " + now.substr(0, 10) + "." : outcome.message;
            write[outcome.pushed ? "syncedAt" : "failedAt"] = now;
            return;
        }
        // Taken before `write` is replaced below, since the new object starts without it. Carried
        // over, it lets a failed entry sort by the time it was staged.
        const auto stagedAt = write.is_object() ? write.value("stagedAt", Json()) : Json();
        if (outcome.pushed) {
            write = Json{{"status", "synced"}, {"voucherNumber", outcome.voucherNumber}, {"syncedAt", now}};
        } else {
            // Each source needs its own word for failure. An order marked `needs_attention` would
            // match nothing in entryOf and vanish from the queue instead of showing for a retry.
            write = Json{{"status", entry.source == QueueSource::order ? "failed" : "needs_attention"},
                         {"message", outcome.message},
                         {"failedAt", now}};
        }
        if (!stagedAt.is_null()) write["stagedAt"] = stagedAt;
    });
    return true;
}
