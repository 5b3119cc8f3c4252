#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "storage/record_memory.h"
#include "storage/sqlite_db.h"
#include "tally/tally_sync_rights.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Store;

// The write-back queue: what waits to be pushed to Tally, read where it lives. Articles carry a
// pending `tallyWrite`, order forms a `tallyVoucherSync`, sale book vouchers a `tallySync`; a
// change staged there is a staged item, one Tally refused is an attention item.

enum class QueueSource { article, order, voucher };

struct QueueEntry
{
    DocumentRef document;
    QueueSource source = QueueSource::article;
    bool attention = false;
    std::string kind;     // "quantity", "photo-save", "photo-delete", "sales-order", "sale-book" or an edit's
    std::string stagedAt; // orders the queue
};
using QueueEntryRef = std::shared_ptr<const QueueEntry>;

// The queue of one workspace, made from the three lists it reads; a list a write changed is read
// again from the one before, working out only the records the write changed.
struct TallyQueue
{
    CollectionRef articles, orders, vouchers;
    std::vector<QueueEntryRef> staged, attention; // oldest staged first
};
using TallyQueueRef = std::shared_ptr<const TallyQueue>;

// As committed, without waiting for a write.
[[nodiscard]] TallyQueueRef tallyQueueOf(Store& store, std::string_view workspaceId);
// Inside a write, its changes included.
[[nodiscard]] TallyQueueRef tallyQueueOf(SqliteDb& db, std::string_view workspaceId);

// Who reads the queue: what of each item they may see.
class QueueViewer
{
public:
    QueueViewer(const UserRow& user, const TallySyncRights& rights, CollectionRef customers);
    [[nodiscard]] bool sees(const QueueEntry& entry) const;
    // The item as the sync bar and its queue dialog read it.
    [[nodiscard]] Json item(const QueueEntry& entry) const;

private:
    const UserRow& m_user;
    TallySyncRights m_rights;
    CollectionRef m_customers;
};
[[nodiscard]] QueueViewer queueViewer(SqliteDb& db, const UserRow& user, const TallySyncRights& rights);
[[nodiscard]] QueueViewer queueViewer(Store& store, const UserRow& user, const TallySyncRights& rights);

// The item a request names: by its product id when it has one, else by its record id.
struct QueueTarget
{
    std::string productId, recordId;
    [[nodiscard]] bool names(const QueueEntry& entry) const;
};

// Inside a write. Each answers how many items it changed.
// Takes staged items (kind "all": attention items too; "attention": the named attention item) off the queue.
int discardQueued(SqliteDb& db, const UserRow& user, const QueueViewer& viewer, std::string_view kind,
                  const std::optional<QueueTarget>& target);
// Stages attention items again: the named one, or every one the user sees.
int retryAttention(SqliteDb& db, const UserRow& user, const QueueViewer& viewer, const std::optional<QueueTarget>& target);

// What became of one pushed item.
struct PushOutcome
{
    bool pushed = false;
    std::string voucherNumber; // Tally's, for an order form or a voucher
    std::string message;       // why Tally refused it
};
// Marks the record of `entry` (as it stands in this write) synced or needing attention; false when
// it is no longer staged.
bool settlePushed(SqliteDb& db, std::string_view workspaceId, const QueueEntry& entry, const PushOutcome& outcome,
                  const std::string& now);
// The item's stable key within the queue, kept by a run for the items it pushes.
[[nodiscard]] std::string queueKey(const QueueEntry& entry);
