/*
 * Keeps the progress of a share in two models that a caller has to feed in turn. The recipients
 * hold the last status per row and article and report an article once it has succeeded for every
 * row; the batches take such reported articles as done and cut the remaining ones into portions.
 * An article waits until it is attempted, and advance() takes the next portion from the waiting
 * ones. A later failure can withdraw a completed article from the recipients, while the batch side
 * must then be adjusted by the caller.
 */
#include "sharing/share_dialog/share_progress.h"

#include "api/record_reader.h"

#include <algorithm>

namespace {

constexpr int kDefaultBatchSize = 50;
const QString kSecondary = QStringLiteral("secondary");

// Keeps the first occurrence of each id and with it the order: B, A, B becomes B, A.
QStringList withoutRepeats(const QStringList& ids)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.append(id);
        }
    return distinct;
}

}  // namespace

CatalogueRecipients::CatalogueRecipients(const std::vector<Json>& entries) : rows(expand(entries)) {}

std::vector<Json> CatalogueRecipients::expand(const std::vector<Json>& entries)
{
    std::vector<Json> rows;
    QHash<QString, size_t> placeOf;
    for (const Json& entry : entries) {
        // The customer id is preferred over the plain id, so expanding a row that already carries
        // "c7-secondary" as id starts again from c7 and does not append the suffix twice.
        const QString customerId = optionalTextAt(entry, "customerId").value_or(optionalTextAt(entry, "id").value_or(QString()));
        const QString choice = optionalTextAt(entry, "recipientPhone").value_or(QStringLiteral("primary"));
        // "both" makes two rows from one entry: c7 becomes c7 and c7-secondary. Any other choice
        // is used as the kind unchanged, and a missing one means primary.
        const QStringList kinds =
            choice == QLatin1String("both") ? QStringList{QStringLiteral("primary"), kSecondary} : QStringList{choice};
        for (const QString& kind : kinds) {
            const bool secondary = kind == kSecondary;
            const QString rowId = secondary ? customerId + QStringLiteral("-secondary") : customerId;
            Json row = entry.is_object() ? entry : Json::object();
            row["id"] = us(rowId);
            row["customerId"] = us(customerId);
            row["recipientPhone"] = us(kind);
            // The number belonging to the kind comes first, then the general "phone", then an
            // empty text. A row is created even without a number.
            const QString phone = optionalTextAt(entry, secondary ? "secondaryPhone" : "primaryPhone")
                                      .value_or(optionalTextAt(entry, "phone").value_or(QString()));
            row["phone"] = us(phone);
            if (const auto place = placeOf.constFind(rowId); place != placeOf.constEnd()) {
                rows[*place] = std::move(row);
            } else {
                // The index is noted before the push, when the size is still the place the new row
                // will take.
                placeOf.insert(rowId, rows.size());
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

bool CatalogueRecipients::hasRow(const QString& rowId) const
{
    return std::any_of(rows.begin(), rows.end(), [&](const Json& row) { return idOf(row) == rowId; });
}

// Starting from -1, the first step lands on row 0, which also covers an unknown `after`. With
// three rows and `after` naming row 1, the order tried is 2, 0, 1, so the starting row itself
// comes last. No ids, or nothing left to handle, gives no row.
std::optional<Json> CatalogueRecipients::next(const QStringList& ids, const std::optional<QString>& after) const
{
    const int n = int(rows.size());
    if (n == 0) return std::nullopt;
    int from = -1;
    if (after)
        for (int i = 0; i < n; ++i)
            if (idOf(rows[size_t(i)]) == *after) {
                from = i;
                break;
            }
    for (int step = 1; step <= n; ++step) {
        const Json& row = rows[size_t((from + step) % n)];
        const QString rowId = idOf(row);
        if (std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return !handled(rowId, id); })) return row;
    }
    return std::nullopt;
}

bool CatalogueRecipients::handled(const QString& rowId, const QString& articleId) const
{
    const auto row = statuses.constFind(rowId);
    if (row == statuses.constEnd()) return false;
    const auto status = row->constFind(articleId);
    return status != row->constEnd() && successful(*status);
}

QStringList CatalogueRecipients::confirm(const QString& rowId, const QStringList& ids, const QString& status)
{
    // A status for a row that is not among the recipients is dropped; stored, it could never help
    // complete an article but would stay in the table.
    if (!hasRow(rowId)) return {};
    started = true;
    QStringList newlyCompleted;
    for (const QString& id : ids) {
        statuses[rowId][id] = status;
        const bool everyRow =
            std::all_of(rows.begin(), rows.end(), [&](const Json& row) { return handled(idOf(row), id); });
        // The completed set makes the report happen once: a later "read" for an article already
        // complete updates the status but is not returned again.
        if (everyRow && !completed.contains(id)) {
            completed.insert(id);
            newlyCompleted.append(id);
        }
    }
    return newlyCompleted;
}

// Overwrites even a successful status, so the row needs the article again. Removing it from
// completed lets a later confirm() report the article a second time after a successful retry.
bool CatalogueRecipients::unfinished(const QString& rowId, const QString& articleId, const QString& status)
{
    if (!hasRow(rowId)) return false;
    statuses[rowId][articleId] = status;
    return completed.remove(articleId);
}

bool CatalogueRecipients::successful(const std::optional<QString>& status)
{
    static const QSet<QString> kSuccessful{QStringLiteral("accepted"), QStringLiteral("sent"), QStringLiteral("delivered"),
                                           QStringLiteral("read"), QStringLiteral("confirmed_in_whatsapp")};
    return status && kSuccessful.contains(*status);
}

CatalogueBatches::CatalogueBatches(const QStringList& articleIds) : ids(withoutRepeats(articleIds)), batchSize(kDefaultBatchSize)
{
    advance();
}

// Only picks articles and does not mark them as attempted, so two calls in a row give the same
// batch. A negative size is raised to 0, because mid() would take a length of -1 as the whole
// list.
void CatalogueBatches::advance()
{
    current = waiting().mid(0, std::max(batchSize, 0));
}

QStringList CatalogueBatches::confirm(const QStringList& confirmed, const QString& status)
{
    QStringList marked;
    for (const QString& id : withoutRepeats(confirmed)) {
        // Only selected ids get into done, which remaining() relies on for its subtraction. An id
        // that is already done keeps its first status.
        if (!ids.contains(id) || done.contains(id)) continue;
        done.insert(id);
        attempted.insert(id);
        statuses[id] = status;
        marked.append(id);
    }
    return marked;
}

// Counts the whole batch as attempted, successful or not, so the next advance() moves past it.
// With 120 articles and batches of 50, the second batch starts at the 51st; those not done show up
// in failed().
void CatalogueBatches::finishApiBatch()
{
    for (const QString& id : std::as_const(current)) attempted.insert(id);
}

void CatalogueBatches::retryUnfinished()
{
    // erase() returns the following element, so the iterator is advanced by hand only for ids that
    // stay. With a, b, c attempted and a done, b and c wait again, in their original place in ids.
    for (auto it = attempted.begin(); it != attempted.end();)
        it = done.contains(*it) ? std::next(it) : attempted.erase(it);
    advance();
}

QStringList CatalogueBatches::waiting() const
{
    QStringList left;
    for (const QString& id : ids)
        if (!attempted.contains(id)) left.append(id);
    return left;
}

int CatalogueBatches::remaining() const
{
    return int(ids.size()) - int(done.size());
}

int CatalogueBatches::failed() const
{
    int count = 0;
    for (const QString& id : attempted)
        if (!done.contains(id)) ++count;
    return count;
}

// Of 120 articles with 50 attempted and 45 done, the text reports 120 selected, 45 confirmed, 75
// unfinished and 5 needing attention. The 5 are part of the 75.
QString CatalogueBatches::summary() const
{
    QString text = QStringLiteral("%1 selected · %2 confirmed/accepted · %3 unfinished")
                       .arg(ids.size())
                       .arg(done.size())
                       .arg(remaining());
    if (const int attention = failed(); attention >= 1) text += QStringLiteral(" · %1 need attention").arg(attention);
    return text;
}

QString CatalogueBatches::statusLine(const QString& id) const
{
    static const QHash<QString, QString> kLines{
        {QStringLiteral("confirmed_in_whatsapp"), QStringLiteral("Confirmed sent by you")},
        {QStringLiteral("accepted"), QStringLiteral("Accepted by Meta · delivery pending")},
        {QStringLiteral("sent"), QStringLiteral("Sent · delivery pending")},
        {QStringLiteral("delivered"), QStringLiteral("Delivered")},
        {QStringLiteral("read"), QStringLiteral("Read")},
    };
    const auto status = statuses.constFind(id);
    if (status == statuses.constEnd())
        return current.contains(id) ? QStringLiteral("In this batch") : QStringLiteral("Waiting for a following batch");
    // A status without an entry in the table is shown as it is. That is how the "2/3" style
    // progress text stored by recordApiResults() gets to the list.
    return kLines.value(*status, *status);
}
