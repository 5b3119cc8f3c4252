#include "workspace_admin/transfer/workspace_sync.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/sales_api.h"
#include "workspace_admin/transfer/transfer_values.h"

#include <QSet>

#include <memory>
#include <vector>

using namespace transfer;

namespace {

constexpr auto kPhotoKind = "catalogue-photo";
constexpr std::size_t kRecordBatch = 100;
constexpr std::size_t kPhotoBatch = 5;
constexpr int kAttempts = 3;

constexpr auto kSameOwner = "Use the same workspace owner account on both workspaces.";
constexpr auto kOtherBusiness =
    "This local workspace is connected to another online business. Review its connection before syncing.";
constexpr auto kLocalMoved = "Local records changed while syncing.";
constexpr auto kLocalRowsMoved = "A local record changed during sync. Retry the latest changes.";
constexpr auto kOnlineMoved = "Online records changed while downloading.";
constexpr auto kOnlineArrived = "Online changes arrived during download. Retry sync.";
constexpr auto kUploadCursor = "The comparison cursor did not advance. Retry sync.";
constexpr auto kDownloadCursor = "Online comparison did not advance. Retry sync.";
constexpr auto kUnknownBaseline = "The online business confirmed a record this sync did not send. Retry sync.";

const QString kPost = QStringLiteral("POST");

ApiException conflict(const char* message)
{
    return ApiException(QString::fromLatin1(message), 409);
}

const Json& listAt(const Json& map, const char* key)
{
    static const Json empty = Json::array();
    if (!map.is_object()) return empty;
    const auto it = map.find(key);
    return it != map.end() && it->is_array() ? *it : empty;
}

Json valueAt(const Json& map, const char* key)
{
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

// The leading batch of the pending list: five entries when a photo leads (its row carries the
// image), else the leading run of other records, at most 100.
std::size_t batchSize(const std::vector<Json>& pending)
{
    if (pending.empty()) return 0;
    if (stringAt(pending.front(), "kind") == kPhotoKind) return std::min(kPhotoBatch, pending.size());
    std::size_t size = 0;
    while (size < pending.size() && size < kRecordBatch && stringAt(pending[size], "kind") != kPhotoKind) ++size;
    return size;
}

Json itemsOf(const std::vector<Json>& pending, std::size_t count)
{
    Json items = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(Json{{"kind", valueAt(pending[i], "kind")}, {"id", valueAt(pending[i], "id")}});
    return items;
}

// The rows must be a subset of the batch asked for, each at most once: only those leave the
// pending list, so a record the answer skipped is asked for again and never counts as synced.
// Answers the keys of the rows, or none when a row was not asked for.
std::optional<QSet<QString>> rowKeys(const Json& rows, const std::vector<Json>& pending, std::size_t asked,
                                     QString (*keyOf)(const Json&))
{
    QSet<QString> wanted;
    for (std::size_t i = 0; i < asked; ++i) wanted.insert(keyOf(pending[i]));
    QSet<QString> keys;
    for (const Json& row : rows) {
        const QString rowKey = keyOf(row);
        if (!wanted.contains(rowKey) || keys.contains(rowKey)) return std::nullopt;
        keys.insert(rowKey);
    }
    return keys;
}

void removeKeys(std::vector<Json>& pending, const QSet<QString>& keys, QString (*keyOf)(const Json&))
{
    std::erase_if(pending, [&](const Json& entry) { return keys.contains(keyOf(entry)); });
}

QString recordKey(const Json& entry)
{
    return textAt(entry, "kind") + QLatin1Char(':') + textAt(entry, "id");
}

// A page split by its inspect answer: how many entries already agree on the other side (with
// `baselines`, those entries, each with its own fields as both baselines), and the others,
// pending in inventory order.
struct PageSplit
{
    std::int64_t agreeing = 0;
    Json agreed = Json::array();
    std::vector<Json> pending;
};

PageSplit splitPage(const Json& entries, const Json& inspected, bool baselines)
{
    QSet<QString> agreeing;
    for (const Json& match : listAt(inspected, "matches")) agreeing.insert(recordKey(match));
    PageSplit split;
    for (const Json& entry : entries) {
        if (agreeing.contains(recordKey(entry))) {
            ++split.agreeing;
            if (!baselines) continue;
            Json baseline = entry.is_object() ? entry : Json::object();
            baseline["local"] = valueAt(entry, "fields");
            baseline["online"] = valueAt(entry, "fields");
            split.agreed.push_back(std::move(baseline));
        } else {
            split.pending.push_back(entry);
        }
    }
    return split;
}

// The acknowledge request's baselines: of every entry its kind, id, stamp, hash and both values.
Json baselinesOf(Json entries)
{
    Json baselines = Json::array();
    for (Json& entry : entries) {
        Json baseline = Json::object();
        for (const char* name : {"kind", "id", "stamp", "hash", "local", "online"}) {
            const auto it = entry.is_object() ? entry.find(name) : entry.end();
            baseline[name] = it == entry.end() ? Json() : std::move(*it);
        }
        baselines.push_back(std::move(baseline));
    }
    return baselines;
}

// Fails unless `after` is a cursor that moved past `cursor`.
void advance(Json& cursor, const Json& page, const char* message)
{
    const Json* after = objectAt(page, "after");
    if (!after) throw ApiException(QString::fromLatin1(message));
    if (cursor.is_object() && textAt(*after, "kind") == textAt(cursor, "kind")
        && textAt(*after, "id") == textAt(cursor, "id"))
        throw ApiException(QString::fromLatin1(message));
    cursor = *after;
}

}  // namespace

WorkspaceSync::WorkspaceSync(TransferProgress progress, SalesApi& local, SalesApi& online,
                             WorkspaceConflicts conflicts)
    : m_progress(std::move(progress)), m_local(local), m_online(online), m_conflicts(std::move(conflicts))
{
}

QString WorkspaceSync::key(const Json& entry)
{
    return recordKey(entry);
}

void WorkspaceSync::check() const
{
    if (m_cancelled) throw WorkspaceSyncCancelled();
}

void WorkspaceSync::report(const QString& label) const
{
    if (!m_progress) return;
    QString estimate = QStringLiteral("measuring…");
    if (m_checked > 0 && m_checked < m_total) {
        const double elapsed = double(m_clock.isValid() ? m_clock.elapsed() : 0) / 1000.0;
        estimate = minutesText(elapsed * double(m_total - m_checked) / double(m_checked));
    }
    m_progress(label + QStringLiteral(" · %1 / %2 records checked · %3 saved · %4 unchanged · %5 MB transferred · "
                                      "estimated remaining ")
                           .arg(m_checked)
                           .arg(m_total)
                           .arg(m_changed)
                           .arg(m_matched)
                           .arg(mebibytes(m_bytes))
               + estimate);
}

QCoro::Task<Json> WorkspaceSync::run()
{
    m_clock.start();
    if (m_progress) m_progress(QStringLiteral("Connecting your business. Existing photos will not be copied again."));

    const Json localMe = co_await m_local.call(QStringLiteral("/me"));
    const Json onlineMe = co_await m_online.call(QStringLiteral("/me"));
    const bool owners = stringAt(localMe, "role") == "owner" && stringAt(onlineMe, "role") == "owner";
    const QString localEmail = textAt(localMe, "email");
    if (!owners || localEmail.isEmpty() || localEmail.compare(textAt(onlineMe, "email"), Qt::CaseInsensitive) != 0)
        throw ApiException(QString::fromLatin1(kSameOwner));
    const QString target = textAt(onlineMe, "workspace_id");

    const Json link = co_await m_local.call(QStringLiteral("/workspace-transfer/link"));
    const auto linked = link.is_object() ? link.find("workspaceId") : link.end();
    const bool hasLink = linked != link.end() && !linked->is_null();
    if (hasLink && qs(jsonText(*linked)) != target) throw ApiException(QString::fromLatin1(kOtherBusiness));
    bool skipUpload = hasLink && flagAt(link, "unchanged");
    std::optional<QString> knownOnline;
    // This computer took in everything online up to that revision: the download asks only what
    // changed since.
    if (hasLink && link.contains("onlineRevision") && !link["onlineRevision"].is_null())
        m_takenIn = textAt(link, "onlineRevision");
    if (skipUpload) knownOnline = m_takenIn;
    if (!hasLink) m_takenIn = co_await copiedRevision(textAt(localMe, "workspace_id"));
    if (!hasLink && m_takenIn) co_await takeCopyBaselines(target);

    for (int attempt = 1;; ++attempt) {
        try {
            if (!skipUpload) co_await synchronize(target);
            co_await download(target, knownOnline);
            if (m_progress)
                m_progress(QStringLiteral("Sync complete - %1 records saved, including %2 downloaded to this "
                                          "computer. Deletions are not copied.")
                               .arg(m_changed)
                               .arg(m_downloaded));
            Json result{{"changed", m_changed}, {"downloaded", m_downloaded}, {"matched", m_matched},
                        {"bytes", m_bytes}};
            co_return result;
        } catch (const ApiException& error) {
            if (error.status() != 409 || attempt >= kAttempts) throw;
        }
        check();
        m_checked = 0;
        m_matched = 0;
        report(QStringLiteral("New changes detected; comparing the latest versions"));
        skipUpload = false;
        knownOnline.reset();
    }
}

// Nothing links this computer after a reviewed copy. When the online business's verified copy
// is of the upload this computer has in hand, every online record the copy left is here too (or
// was removed here since, and removals never travel), and the upload merge below carries every
// local change since: the download need list only what was written online after the copy. Any
// other state lists everything.
QCoro::Task<std::optional<QString>> WorkspaceSync::copiedRevision(QString localWorkspace)
{
    const Json destination = co_await m_online.call(QStringLiteral("/workspace-transfer/destination"));
    const Json* copy = objectAt(destination, "completedCopy");
    if (!copy || localWorkspace.isEmpty() || textAt(*copy, "sourceWorkspaceId") != localWorkspace) co_return std::nullopt;
    const Json revision = valueAt(*copy, "revision");
    const QString fingerprint = textAt(*copy, "fingerprint");
    if (!revision.is_string() || revision.get<std::string>().empty() || fingerprint.isEmpty()) co_return std::nullopt;
    const Json upload = co_await m_local.call(QStringLiteral("/workspace-transfer/upload"));
    if (textAt(upload, "fingerprint") != fingerprint) co_return std::nullopt;
    co_return qs(revision.get<std::string>());
}

// The same copy's records that this computer still holds as copied become their baselines, as a
// link after the copy makes them: the upload merge then lists only what changed here since. The
// online service names the copy's records by hash; this computer checks each against its own.
QCoro::Task<void> WorkspaceSync::takeCopyBaselines(QString target)
{
    Json cursor = nullptr;
    for (;;) {
        check();
        Json request{{"after", cursor}};
        const Json page = co_await m_online.call(QStringLiteral("/workspace-transfer/merge/copy-hashes"), kPost,
                                                 std::move(request));
        const Json& entries = listAt(page, "entries");
        if (!entries.empty()) {
            Json body{{"target", us(target)}, {"entries", entries}};
            co_await m_local.call(QStringLiteral("/workspace-transfer/merge/copy-baselines"), kPost, std::move(body));
        }
        if (flagAt(page, "done") || entries.empty()) co_return;
        advance(cursor, page, kUploadCursor);
    }
}

QCoro::Task<WorkspaceSync::Upload> WorkspaceSync::synchronize(QString target)
{
    Json cursor = nullptr;
    std::optional<QString> revision;
    for (;;) {
        check();
        Json request{{"target", us(target)}, {"after", cursor}};
        Json answered = co_await m_local.call(QStringLiteral("/workspace-transfer/merge/inventory"), kPost,
                                              std::move(request));
        // Read by a worker below; a page of a thousand entries with their fields is freed there too.
        auto held = std::make_shared<const Json>(std::move(answered));
        const Json& page = *held;
        const QString pageRevision = textAt(page, "revision");
        if (!revision) revision = pageRevision;
        else if (*revision != pageRevision) throw conflict(kLocalMoved);
        m_total = integerAt(page, "total");
        report(QStringLiteral("Comparing metadata"));

        const Json& entries = listAt(page, "entries");
        if (!entries.empty()) {
            Json sent = Json::array();
            for (const Json& entry : entries)
                sent.push_back(Json{{"kind", valueAt(entry, "kind")},
                                    {"id", valueAt(entry, "id")},
                                    {"hash", valueAt(entry, "hash")}});
            Json inspectBody{{"entries", std::move(sent)}};
            Json inspectAnswer = co_await m_online.call(QStringLiteral("/workspace-transfer/merge/inspect"),
                                                        kPost, std::move(inspectBody));
            // Copying a whole page of entries with their fields takes the interface thread tens of
            // milliseconds: the split is a worker's.
            auto inspected = std::make_shared<const Json>(std::move(inspectAnswer));
            auto split = [held, inspected] { return splitPage(listAt(*held, "entries"), *inspected, true); };
            PageSplit parts = co_await offThread(split);
            dropOffThread(std::move(inspected));
            Json matched = std::move(parts.agreed);
            std::vector<Json> pending = std::move(parts.pending);
            if (!matched.empty()) {
                const auto count = std::int64_t(matched.size());
                co_await acknowledge(target, *revision, std::move(matched));
                m_matched += count;
            }

            while (!pending.empty()) {
                check();
                const std::size_t asked = batchSize(pending);
                Json rowsBody{{"target", us(target)}, {"revision", us(*revision)}, {"items", itemsOf(pending, asked)}};
                const Json rows = co_await m_local.call(QStringLiteral("/workspace-transfer/merge/rows"), kPost,
                                                        std::move(rowsBody));
                const Json& rowList = listAt(rows, "entries");
                if (rowList.empty() || rowList.size() > asked) throw conflict(kLocalRowsMoved);
                const std::optional<QSet<QString>> keys = rowKeys(rowList, pending, asked, &WorkspaceSync::key);
                if (!keys) throw conflict(kLocalRowsMoved);

                Json previewBody{{"entries", rowList}};
                const Json preview = co_await m_online.call(QStringLiteral("/workspace-transfer/merge/preview"),
                                                            kPost, std::move(previewBody));
                Json choices = co_await choose(preview);
                check();
                const Json version = co_await m_local.call(QStringLiteral("/workspace-version"));
                if (textAt(version, "revision") != *revision) throw conflict(kLocalMoved);
                Json applyBody{{"token", valueAt(preview, "token")}, {"choices", std::move(choices)}};
                const Json applied = co_await m_online.call(QStringLiteral("/workspace-transfer/merge/apply"), kPost,
                                                            std::move(applyBody));

                Json baselines = Json::array();
                for (const Json& baseline : listAt(applied, "baselines")) {
                    const QString baselineKey = key(baseline);
                    const auto entry = std::find_if(pending.begin(), pending.end(),
                                                    [&](const Json& e) { return key(e) == baselineKey; });
                    if (entry == pending.end()) throw ApiException(QString::fromLatin1(kUnknownBaseline));
                    Json acknowledged = entry->is_object() ? *entry : Json::object();
                    acknowledged["local"] = valueAt(baseline, "local");
                    acknowledged["online"] = valueAt(baseline, "online");
                    baselines.push_back(std::move(acknowledged));
                }
                co_await acknowledge(target, *revision, std::move(baselines));
                m_changed += integerAt(applied, "changed");
                m_bytes += integerAt(rows, "bytes");
                removeKeys(pending, *keys, &WorkspaceSync::key);
                report(QStringLiteral("Saving changed records"));
            }
        }

        m_checked += integerAt(page, "scanned");
        report(QStringLiteral("Comparing metadata"));
        if (flagAt(page, "done")) {
            check();
            Json finish{{"target", us(target)}, {"revision", us(*revision)}};
            co_await m_local.call(QStringLiteral("/workspace-transfer/merge/finish"), kPost, std::move(finish));
            if (m_progress)
                m_progress(QStringLiteral("Sync complete · %1 records saved · %2 unchanged. Online-only records and "
                                          "local originals are kept.")
                               .arg(m_changed)
                               .arg(m_matched));
            dropOffThread(std::move(held));
            co_return Upload{m_changed, m_matched, m_bytes};
        }
        advance(cursor, page, kUploadCursor);
        dropOffThread(std::move(held));
    }
}

QCoro::Task<std::int64_t> WorkspaceSync::download(QString target, std::optional<QString> knownOnlineRevision)
{
    const Json current = co_await m_online.call(QStringLiteral("/workspace-version"));
    if (knownOnlineRevision && *knownOnlineRevision == textAt(current, "revision")) co_return 0;

    m_checked = 0;
    m_clock.restart();
    Json cursor = nullptr;
    std::optional<QString> onlineRevision;
    QString localRevision;
    std::int64_t downloaded = 0;
    for (;;) {
        check();
        Json request{{"after", cursor}};
        if (m_takenIn) request["since"] = us(*m_takenIn);
        Json answered = co_await m_online.call(QStringLiteral("/workspace-transfer/merge/download/inventory"),
                                               kPost, std::move(request));
        // As in the upload: the page's entries are copied, split and freed by workers.
        auto held = std::make_shared<const Json>(std::move(answered));
        const Json& page = *held;
        const QString pageRevision = textAt(page, "revision");
        if (!onlineRevision) onlineRevision = pageRevision;
        else if (*onlineRevision != pageRevision) throw conflict(kOnlineMoved);
        m_total = integerAt(page, "total");

        const Json& entries = listAt(page, "entries");
        if (!entries.empty()) {
            auto copy = [held] {
                Json body = Json::object();
                body["entries"] = listAt(*held, "entries");
                return body;
            };
            Json inspectBody = co_await offThread(copy);
            Json inspectAnswer = co_await m_local.call(QStringLiteral("/workspace-transfer/merge/download/inspect"),
                                                       kPost, std::move(inspectBody));
            localRevision = textAt(inspectAnswer, "revision");
            auto inspected = std::make_shared<const Json>(std::move(inspectAnswer));
            auto split = [held, inspected] { return splitPage(listAt(*held, "entries"), *inspected, false); };
            PageSplit parts = co_await offThread(split);
            dropOffThread(std::move(inspected));
            m_matched += parts.agreeing;
            std::vector<Json> pending = std::move(parts.pending);

            while (!pending.empty()) {
                check();
                const std::size_t asked = batchSize(pending);
                Json rowsBody{{"revision", us(*onlineRevision)}, {"items", itemsOf(pending, asked)}};
                const Json rows = co_await m_online.call(QStringLiteral("/workspace-transfer/merge/download/rows"),
                                                         kPost, std::move(rowsBody));
                const Json& rowList = listAt(rows, "rows");
                if (rowList.empty() || rowList.size() > asked) throw conflict(kOnlineMoved);
                const std::optional<QSet<QString>> keys = rowKeys(rowList, pending, asked, &WorkspaceSync::key);
                if (!keys) throw conflict(kOnlineMoved);

                Json applyBody{{"source", us(target)}, {"revision", us(localRevision)}, {"rows", rowList}};
                const Json applied = co_await m_local.call(
                    QStringLiteral("/workspace-transfer/merge/download/apply"), kPost, std::move(applyBody));
                localRevision = textAt(applied, "revision");
                const std::int64_t changed = integerAt(applied, "changed");
                m_changed += changed;
                m_downloaded += changed;
                downloaded += changed;
                m_bytes += integerAt(rows, "bytes");
                removeKeys(pending, *keys, &WorkspaceSync::key);
                report(QStringLiteral("Downloading online changes"));
            }
        }

        m_checked += integerAt(page, "scanned");
        report(QStringLiteral("Checking online changes"));
        if (flagAt(page, "done")) {
            check();
            const Json onlineNow = co_await m_online.call(QStringLiteral("/workspace-version"));
            const Json localNow = co_await m_local.call(QStringLiteral("/workspace-version"));
            if (textAt(onlineNow, "revision") != *onlineRevision) throw conflict(kOnlineArrived);
            Json finish{{"target", us(target)},
                        {"revision", us(textAt(localNow, "revision"))},
                        {"onlineRevision", us(*onlineRevision)}};
            co_await m_local.call(QStringLiteral("/workspace-transfer/merge/finish"), kPost, std::move(finish));
            m_local.notifyWorkspaceChanged();
            dropOffThread(std::move(held));
            co_return downloaded;
        }
        advance(cursor, page, kDownloadCursor);
        dropOffThread(std::move(held));
    }
}

QCoro::Task<Json> WorkspaceSync::choose(Json preview)
{
    bool needsReview = false;
    for (const Json& review : listAt(preview, "reviews")) {
        if (flagAt(review, "immutable")) continue;
        for (const Json& field : listAt(review, "fields"))
            if (flagAt(field, "conflict")) needsReview = true;
    }
    if (!needsReview) co_return Json::object();
    if (!m_conflicts) throw WorkspaceSyncNeedsReview();
    auto ask = m_conflicts;
    std::optional<Json> choices = co_await ask(std::move(preview));
    if (!choices) throw WorkspaceSyncCancelled();
    co_return std::move(*choices);
}

QCoro::Task<void> WorkspaceSync::acknowledge(const QString& target, const QString& revision, Json entries)
{
    // Shaped on a worker: a page's baselines carry every record's fields twice.
    auto held = std::make_shared<Json>(std::move(entries));
    auto shape = [held] { return baselinesOf(std::move(*held)); };
    Json baselines = co_await offThread(shape);
    Json body{{"target", us(target)}, {"revision", us(revision)}};
    body["baselines"] = std::move(baselines);
    co_await m_local.call(QStringLiteral("/workspace-transfer/merge/acknowledge"), kPost, std::move(body));
}
