#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One field that both sides edited differently, as the review shows it.
struct ConflictReviewField
{
    QString field;
    // "Online: …" and "Local: …", or the photo line for a product photo's picture.
    QString comparison;
    // The pictures of a product photo's two versions, when the review carries their bytes.
    QByteArray onlinePhoto;
    QByteArray localPhoto;
};

// One record whose fields need a choice.
struct ConflictReviewRecord
{
    // `kind` + ":" + `id`, the key of the choices.
    QString key;
    // The record's name, " · " and its kind.
    QString heading;
    std::vector<ConflictReviewField> fields;
};

inline constexpr auto kKeepOnline = "online";
inline constexpr auto kUseLocal = "local";

// A value of the comparison: "(not set)" when missing, cut to 300 characters and "…" past them.
[[nodiscard]] QString conflictValueText(const Json& value);

// The choices of one batch's conflict review: record key → field → "online" or "local". Lists the
// reviews that are not immutable and hold a conflicting field, in the answer's order.
class WorkspaceConflictReviewState
{
public:
    explicit WorkspaceConflictReviewState(const Json& preview);

    [[nodiscard]] const std::vector<ConflictReviewRecord>& records() const { return m_records; }
    [[nodiscard]] const Json& choices() const { return m_choices; }
    [[nodiscard]] std::optional<QString> choice(const QString& key, const QString& field) const;
    // Stores "online" or "local"; any other value is ignored.
    void choose(const QString& key, const QString& field, const QString& value);
    // Every conflicting field of every listed record has a choice.
    [[nodiscard]] bool complete() const;

private:
    std::vector<ConflictReviewRecord> m_records;
    Json m_choices = Json::object();
};
