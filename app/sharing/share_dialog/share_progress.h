#pragma once

#include "api/json.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The recipients of one share: one row per customer and chosen number, and the last status of
// every article sent or handed to each row.
class CatalogueRecipients
{
public:
    CatalogueRecipients() = default;
    // The values of the dialog's chosen customers, in their order.
    explicit CatalogueRecipients(const std::vector<Json>& entries);

    // One row per customer and phone kind; a later entry with the same row id replaces the
    // earlier row's content in the earlier row's place.
    [[nodiscard]] static std::vector<Json> expand(const std::vector<Json>& entries);
    // The next row that still needs one of the ids, starting after `after` and wrapping round.
    [[nodiscard]] std::optional<Json> next(const QStringList& ids, const std::optional<QString>& after = std::nullopt) const;
    // Records the status and answers the ids that became handled for every row by this call.
    QStringList confirm(const QString& rowId, const QStringList& ids, const QString& status);
    [[nodiscard]] bool handled(const QString& rowId, const QString& articleId) const;
    // Records the status; true when the id had been handled for every row until now.
    bool unfinished(const QString& rowId, const QString& articleId, const QString& status);
    [[nodiscard]] static bool successful(const std::optional<QString>& status);
    [[nodiscard]] bool hasRow(const QString& rowId) const;

    std::vector<Json> rows;
    // Row id → article id → last status.
    QHash<QString, QHash<QString, QString>> statuses;
    QSet<QString> completed;
    // Row id → text of the last failed send to that row.
    QHash<QString, QString> errors;
    // Set once anything of the share was approved or confirmed: the customer choice is locked.
    bool started = false;
};

// The selected articles in batches, with what is done, attempted and shown per id.
class CatalogueBatches
{
public:
    CatalogueBatches() = default;
    explicit CatalogueBatches(const QStringList& articleIds);

    // Takes the next batch from the waiting ids.
    void advance();
    // Marks the ids done (ignoring unknown and done ones) and answers those it marked.
    QStringList confirm(const QStringList& ids, const QString& status = QStringLiteral("confirmed_in_whatsapp"));
    void finishApiBatch();
    // Failed ids wait again; then the next batch is taken.
    void retryUnfinished();

    [[nodiscard]] QStringList waiting() const;
    [[nodiscard]] int remaining() const;
    [[nodiscard]] int failed() const;
    [[nodiscard]] QString summary() const;
    // The status line shown under an id in the progress panel.
    [[nodiscard]] QString statusLine(const QString& id) const;

    QStringList ids;
    QSet<QString> done;
    QSet<QString> attempted;
    QHash<QString, QString> statuses;
    QHash<QString, QString> labels;
    int batchSize = 50;
    QStringList current;
};
