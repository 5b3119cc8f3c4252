#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

// What the physical count dialog sends and shows; no widget here.

inline constexpr auto kDefaultGodown = "Main Location";

// "Last imported balance: <balance or unknown> <unit>".
[[nodiscard]] QString lastBalanceLine(const Json& article);
// The review request: the typed texts trimmed, the quantity kept as text.
[[nodiscard]] Json stockCountPreviewBody(const QString& quantity, const QString& date, const QString& godown,
                                         const QString& reason);
[[nodiscard]] Json stockCountConfirmBody(const Json& review);
// The review's lines in the order shown; the fourth (the new count) is the bold one. Missing
// parts of the review show as "—".
[[nodiscard]] QStringList stockCountReviewLines(const Json& review);
