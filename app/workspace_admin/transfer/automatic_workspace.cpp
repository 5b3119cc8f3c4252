/*
 * Moves a local workspace online and links the two. `synchronizeLocal` wraps `adoptLocal` and
 * turns service errors into a notice; `adoptLocal` checks that the local user is the same owner,
 * then either syncs an already linked pair or uploads through `copy` and stores the link. The
 * preview's fingerprint ties the steps together: it decides whether an upload can resume, whether
 * the source has changed and whether the online copy is this one. An empty optional means there is
 * nothing to tell the user.
 */
#include "workspace_admin/transfer/automatic_workspace.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "workspace_admin/transfer/transfer_values.h"

#include <QElapsedTimer>
#include <QUuid>

#include <exception>

using namespace transfer;

namespace {

constexpr std::int64_t kPageLimit = 1000;

// These texts are read with `fromLatin1`, so they must stay plain ASCII; a UTF-8 "…" would come
// out as three wrong characters.
constexpr auto kStopped = "The initial upload stopped before all records arrived. Local originals are safe.";
constexpr auto kSourceChanged = "Local records changed during the initial upload. Retry when the current Tally sync "
                                "finishes. No originals were replaced.";
constexpr auto kStaffSignIn = "Use staff sign-in for your online workspace.";
constexpr auto kNotLocalOwner =
    "Sign in as the owner of the original local workspace before enabling automatic online saving.";
constexpr auto kLocalDidNotStart =
    "Your online business is open. This computer could not start its separate local workspace, so local records "
    "were left untouched. Local import remains available after repairing local startup.";
constexpr auto kNeedsReview = "New items and independent changes were saved. Some existing fields have conflicting "
                              "edits; review them in the local workspace before combining those fields.";
constexpr auto kBothHold = "Both the local copy and online business contain records. Nabru opened the online "
                           "business and kept local changes separately. Review differences before combining them; "
                           "nothing was overwritten.";
constexpr auto kOnline = "Your workspace is online. Future changes save directly to this business.";
constexpr auto kTallyWaiting = "Your online business is open. Local sync is waiting for pending Tally changes to "
                               "finish. Open the local workspace to finish or cancel those changes, then sync "
                               "again. Your records were kept.";
constexpr auto kOptionalFailed = "Your online business is open. Optional local sync could not finish; local records "
                                 "were kept separately. Retry sync from Workspace storage.";

const QString kPost = QStringLiteral("POST");

// An empty std::function throws when called, so a caller that wants no progress is handled here.
void tell(const TransferProgress& progress, const QString& text)
{
    if (progress) progress(text);
}

// The selection's keys lead the begin and page bodies.
Json selectionBody(const Json& preview)
{
    const Json* selection = objectAt(preview, "selection");
    return selection ? *selection : Json::object();
}

// Returns the raw value with its JSON type, so ids and fingerprints are passed on as they came. A
// missing key and a non-object both give null.
Json valueAt(const Json& map, const char* key)
{
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

// The online business holds exactly this preview's content as its verified copy.
bool holdsCopyOf(const Json& destination, const Json& preview)
{
    const Json* copy = objectAt(destination, "completedCopy");
    return copy && textAt(*copy, "sourceWorkspaceId") == textAt(preview, "workspaceId")
           && textAt(*copy, "fingerprint") == textAt(preview, "fingerprint");
}

// Estimates from this session's speed. With 2,000,000 bytes sent in 4000 ms the rate is 500,000 a
// second; 45,000,000 bytes left give 90 seconds, which go to `minutesText`, and 10,000,000 left
// give 20, so "under a minute". Below one millisecond the rate stays 0, which avoids a division by
// zero.
QString uploadEstimate(std::int64_t sentNow, std::int64_t sent, std::int64_t expected, qint64 elapsedMs)
{
    const double rate = elapsedMs < 1 ? 0.0 : double(sentNow) * 1000.0 / double(elapsedMs);
    const double seconds = rate > 0 && sent < expected ? double(expected - sent) / rate : 0.0;
    if (seconds > 60) return minutesText(seconds);
    if (seconds > 0) return QStringLiteral("under a minute");
    return QStringLiteral("calculating…");
}

QString numberText(const Json& line, const char* key)
{
    const auto it = line.is_object() ? line.find(key) : line.end();
    return it != line.end() && it->is_number() ? qs(it->dump()) : QStringLiteral("0");
}

// All five texts go into one `arg` call, which fills the places in a single pass, so a "%1" inside
// the service's phase text would not be replaced.
QString verificationText(const Json& line, std::int64_t total)
{
    QString estimate = QStringLiteral("measuring…");
    const auto seconds = line.is_object() ? line.find("estimatedSeconds") : line.end();
    if (seconds != line.end() && seconds->is_number()) estimate = minutesText(seconds->get<double>());
    return QStringLiteral("Final verification · %1 · %2 / %3 records · elapsed %4s · estimated remaining %5")
        .arg(textAt(line, "phase"), numberText(line, "processed"), QString::number(total),
             numberText(line, "elapsedSeconds"), estimate);
}

// Clears the online client's commit progress however the commit ends.
struct ProgressDuringCommit
{
    SalesApi& online;
    ~ProgressDuringCommit() { online.transferProgress = nullptr; }
};

}  // namespace

// Uploads the previewed records in pages, checks that the source stayed the same and commits. A
// call with the same preview picks up where an interrupted one stopped. Service failures leave as
// exceptions, except a failed commit that turns out to have completed.
QCoro::Task<void> AutomaticWorkspace::copy(SalesApi& local, SalesApi& online, Json preview, TransferProgress progress)
{
    const std::int64_t total = integerAt(preview, "total");
    const std::int64_t expected = integerAt(preview, "bytes");
    const QString fingerprint = textAt(preview, "fingerprint");
    const QString source = textAt(preview, "workspaceId");

    // Looks for an id to resume under: first the one stored locally, then the online service's
    // active upload if both fingerprint and source match, and otherwise a new one. An id stored
    // for another fingerprint is not reused, as its pages would belong to different content.
    const Json record = co_await local.call(QStringLiteral("/workspace-transfer/upload"));
    const Json destination = co_await online.call(QStringLiteral("/workspace-transfer/destination"));
    QString requestId;
    const Json* active = objectAt(destination, "activeUpload");
    if (!textAt(record, "requestId").isEmpty() && textAt(record, "fingerprint") == fingerprint)
        requestId = textAt(record, "requestId");
    else if (active && !textAt(*active, "requestId").isEmpty() && textAt(*active, "fingerprint") == fingerprint
             && textAt(*active, "sourceWorkspaceId") == source)
        requestId = textAt(*active, "requestId");
    else
        requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Stored before anything goes online, so an interrupted upload resumes under the same id.
    Json stored{{"requestId", us(requestId)}, {"fingerprint", valueAt(preview, "fingerprint")}};
    co_await local.call(QStringLiteral("/workspace-transfer/upload"), QStringLiteral("PUT"), std::move(stored));

    Json begin = selectionBody(preview);
    begin["requestId"] = us(requestId);
    begin["fingerprint"] = valueAt(preview, "fingerprint");
    begin["sourceWorkspaceId"] = valueAt(preview, "workspaceId");
    begin["total"] = total;
    begin["counts"] = valueAt(preview, "counts");
    const Json began = co_await online.call(QStringLiteral("/workspace-transfer/begin"), kPost, std::move(begin));
    // The online service says how much it already holds. With 1000 of 2500 records received, the
    // loop starts at offset 1000 and not at 0.
    std::int64_t offset = integerAt(began, "received");
    std::optional<Json> cursor;
    if (const Json* after = objectAt(began, "after")) cursor = *after;
    std::int64_t sent = integerAt(began, "bytes");
    // Bytes from earlier sessions count towards the total shown but not towards the speed, which
    // would otherwise look far too high after a resume.
    const std::int64_t heldBefore = sent;
    QElapsedTimer clock;
    clock.start();

    // With 2500 records and full pages, `offset` goes 0, 1000, 2000, 2500. It moves on only after
    // the online service has accepted the batch, so a failed call leaves no gap.
    while (offset < total) {
        Json pageBody = selectionBody(preview);
        pageBody["fingerprint"] = valueAt(preview, "fingerprint");
        pageBody["offset"] = offset;
        pageBody["limit"] = kPageLimit;
        if (cursor) pageBody["after"] = *cursor;
        Json page = co_await local.call(QStringLiteral("/workspace-transfer/page"), kPost, std::move(pageBody));
        // Falling back to the current offset makes an answer without `nextOffset` fail the test
        // below.
        const std::int64_t next = integerAt(page, "nextOffset", offset);
        const auto rows = page.is_object() ? page.find("rows") : page.end();
        // Each page must move forward, stay within the total and carry rows. At offset 2000 of
        // 2500, a next offset of 2000 or 2501 is refused and 2500 is accepted. This also keeps the
        // loop from running forever.
        if (next <= offset || next > total || rows == page.end() || !rows->is_array() || rows->empty())
            throw ApiException(QString::fromLatin1(kStopped));

        Json batch = Json::object();
        batch["requestId"] = us(requestId);
        batch["offset"] = offset;
        batch["rows"] = std::move(*rows);  // passed on as received, never re-read
        co_await online.call(QStringLiteral("/workspace-transfer/batch"), kPost, std::move(batch));

        // The cursor belongs to the page just read; a page without one clears it, so a stale
        // position is not sent with the next offset.
        if (const Json* after = objectAt(page, "after")) cursor = *after;
        else cursor.reset();
        sent += integerAt(page, "bytes");
        // Each `arg` fills the lowest place still open, so the order of the calls matters: 1000
        // and then 2500 give "Saved 1000 of 2500 records".
        tell(progress, QStringLiteral("Saved %1 of %2 records · %3 / %4 MB · remaining %5")
                           .arg(next)
                           .arg(total)
                           .arg(mebibytes(sent), mebibytes(expected),
                                uploadEstimate(sent - heldBefore, sent, expected, clock.elapsed())));
        offset = next;
    }

    tell(progress, QStringLiteral("Upload complete. Checking the source before final verification…"));
    Json selection = selectionBody(preview);
    // Asks for the same selection again. Records edited during the upload change the fingerprint,
    // and the pages sent would then mix two states, so the commit is not reached.
    const Json again = co_await local.call(QStringLiteral("/workspace-transfer/preview"), kPost, std::move(selection));
    if (textAt(again, "fingerprint") != fingerprint) throw ApiException(QString::fromLatin1(kSourceChanged));
    tell(progress, QStringLiteral("Final verification starting. Uploaded records are retained…"));

    // C++ does not allow `co_await` inside a catch block, so the failure is kept and dealt with
    // after it.
    std::exception_ptr commitFailure;
    {
        // The block ends this guard's life before the next online call, so that call no longer
        // reports through the commit's callback.
        const ProgressDuringCommit clearAfter{online};
        online.transferProgress = [progress, total](const Json& line) { tell(progress, verificationText(line, total)); };
        Json commit{{"requestId", us(requestId)}, {"stream", true}};
        try {
            co_await online.call(QStringLiteral("/workspace-transfer/commit"), kPost, std::move(commit));
        } catch (const ApiException&) {
            commitFailure = std::current_exception();
        }
    }
    // Only an ApiException gets this far; other exceptions have already left the function.
    if (!commitFailure) co_return;
    // The commit may have completed online although its answer was lost.
    const Json after = co_await online.call(QStringLiteral("/workspace-transfer/destination"));
    if (holdsCopyOf(after, preview)) co_return;
    // The online service does not hold this copy, so the commit's own error is reported, not one
    // from the check.
    std::rethrow_exception(commitFailure);
}

Json AutomaticWorkspace::copyLinkBody(const Json& workspaceId, const Json& preview, const Json& destination)
{
    Json body{{"workspaceId", workspaceId}, {"fingerprint", valueAt(preview, "fingerprint")}, {"automatic", true}};
    const Json* copy = objectAt(destination, "completedCopy");
    // `holdsCopyOf` must come first: it is true only when `copy` is not null, which the tests
    // after it rely on. Without a matching copy or a text revision the link is sent without
    // `onlineRevision`.
    if (holdsCopyOf(destination, preview) && copy->contains("revision") && (*copy)["revision"].is_string())
        body["onlineRevision"] = (*copy)["revision"];
    return body;
}

QCoro::Task<void> AutomaticWorkspace::signIn(SalesApi& online, QString identity, QString password,
                                             TransferProgress progress)
{
    tell(progress, QStringLiteral("Signing in to your online business…"));
    Json body{{"email", us(identity)}, {"password", us(password)}};
    co_await online.call(QStringLiteral("/auth/corvelo"), kPost, std::move(body));
    const Json me = co_await online.call(QStringLiteral("/me"));
    // The role is known only after sign-in, so the account is checked by a second call; any role
    // but owner ends here.
    if (stringAt(me, "role") != "owner") throw ApiException(QString::fromLatin1(kStaffSignIn));
}

QCoro::Task<std::optional<QString>> AutomaticWorkspace::synchronizeLocal(SalesApi& local, SalesApi& online,
                                                                         QString identity, QString password, Json user,
                                                                         TransferProgress progress)
{
    try {
        // Awaited inside the try on purpose: handing the task back unawaited would let its
        // exceptions pass this handler by.
        co_return co_await adoptLocal(local, online, std::move(identity), std::move(password), std::move(user),
                                      std::move(progress));
    } catch (const ApiException& error) {
        // The error's own wording picks the notice, and the match is case-sensitive. Exceptions of
        // other types are not caught here.
        co_return QString::fromLatin1(error.message().contains(QLatin1String("Tally")) ? kTallyWaiting
                                                                                       : kOptionalFailed);
    }
}

// Goes from the cheapest check to the most lasting step, and each early return leaves the
// remaining steps undone. The order matters: the user's identity is settled before any record is
// read for upload, and the link is written last, once the online copy is there.
QCoro::Task<std::optional<QString>> AutomaticWorkspace::adoptLocal(SalesApi& local, SalesApi& online,
                                                                   QString identity, QString password, Json user,
                                                                   TransferProgress progress)
{
    // Asked before the service is started, so a computer without a local workspace does not start
    // one here.
    if (!co_await local.localWorkspaceExists()) co_return std::nullopt;

    tell(progress, QStringLiteral("Checking for an existing workspace on this computer…"));
    Json presence;
    bool started = true;
    try {
        co_await local.startLocalService();
        presence = co_await local.call(QStringLiteral("/local-workspace-presence"));
    } catch (...) {
        started = false;
    }
    if (!started) co_return QString::fromLatin1(kLocalDidNotStart);
    if (!flagAt(presence, "hasBusinessRecords")) co_return std::nullopt;

    const Json credentials{{"email", us(identity)}, {"password", us(password)}};
    bool fallBack = false;
    try {
        co_await local.call(QStringLiteral("/auth/corvelo"), kPost, credentials);
    } catch (const ApiException& error) {
        const int status = error.status();
        // Only these three statuses lead to the local login; any other is thrown on unchanged to
        // `synchronizeLocal`.
        if (status != 401 && status != 409 && status != 503) throw;
        fallBack = true;
    }
    // Made outside the handler, where `co_await` is allowed; if this login fails too, its error
    // ends the method.
    if (fallBack) co_await local.call(QStringLiteral("/auth/login"), kPost, credentials);

    // A teammate must never carry the business into an online account of their own.
    const Json me = co_await local.call(QStringLiteral("/me"));
    const QString email = textAt(me, "email");
    // The empty test is needed because two missing addresses would compare as equal. Letter case
    // is ignored.
    if (stringAt(me, "role") != "owner" || email.isEmpty()
        || email.compare(textAt(user, "email"), Qt::CaseInsensitive) != 0)
        throw ApiException(QString::fromLatin1(kNotLocalOwner));

    const Json link = co_await local.call(QStringLiteral("/workspace-transfer/link"));
    const QString business = textAt(user, "workspace_id");
    const auto linked = link.is_object() ? link.find("workspaceId") : link.end();
    // A link without an id, with a null one or to another business does not count, and the
    // first-upload path below is taken.
    if (linked != link.end() && !linked->is_null() && qs(jsonText(*linked)) == business) {
        if (flagAt(link, "unchanged")) co_return std::nullopt;
        bool review = false;
        try {
            // No conflict review is passed in, so conflicting edits come back as
            // WorkspaceSyncNeedsReview and end in a notice, not in a dialog.
            WorkspaceSync sync(progress, local, online);
            co_await sync.run();
        } catch (const WorkspaceSyncNeedsReview&) {
            review = true;
        }
        if (review) co_return QString::fromLatin1(kNeedsReview);
        co_return std::nullopt;
    }

    Json everything{{"photos", true}, {"crm", true}};
    const Json preview = co_await local.call(QStringLiteral("/workspace-transfer/preview"), kPost,
                                             std::move(everything));
    // With nothing to upload, no link is stored either.
    if (integerAt(preview, "total") == 0) co_return std::nullopt;

    const Json destination = co_await online.call(QStringLiteral("/workspace-transfer/destination"));
    const bool empty = flagAt(destination, "empty");
    // Records on both sides are not merged here. The one exception is an online copy that matches
    // this preview, as after a run that ended between the commit and the link; then the upload is
    // skipped and only the link is written.
    if (!empty && !holdsCopyOf(destination, preview)) co_return QString::fromLatin1(kBothHold);
    if (empty) co_await copy(local, online, preview, progress);
    Json copied = destination;
    // Read again after the upload, because the earlier answer described an empty business and had
    // no revision of the new copy for the link.
    if (empty) copied = co_await online.call(QStringLiteral("/workspace-transfer/destination"));

    Json linkBody = copyLinkBody(valueAt(user, "workspace_id"), preview, copied);
    // A later call finds this link and takes the sync path above instead of uploading again.
    co_await local.call(QStringLiteral("/workspace-transfer/link"), QStringLiteral("PUT"), std::move(linkBody));
    tell(progress, QString::fromLatin1(kOnline));
    co_return std::nullopt;
}
