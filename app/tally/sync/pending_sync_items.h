#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

#include <vector>

// How the queue dialog words what waits: kinds, items and the last sync receipt.
[[nodiscard]] QString labelForKind(const QString& kind);
// The name of the kind's mark among the sync icons.
[[nodiscard]] QString iconForKind(const QString& kind);
// The one-line description of a staged item.
[[nodiscard]] QString describeItem(const Json& item);
// "<name> · <kind's label>", the name "Article" when missing.
[[nodiscard]] QString itemTitle(const Json& item);

// One tag of the receipt: its text and whether it warns.
struct ReceiptTag
{
    QString text;
    bool warns = false;
};
[[nodiscard]] std::vector<ReceiptTag> receiptTags(const Json& run);
// "<company> · Delta Sync" (or " · Sync").
[[nodiscard]] QString receiptTitle(const Json& run);
// `durationMs` in seconds with one decimal: "1.5s".
[[nodiscard]] QString receiptDuration(const Json& run);
// The first three warnings, each after "• ".
[[nodiscard]] QStringList receiptWarnings(const Json& run);
