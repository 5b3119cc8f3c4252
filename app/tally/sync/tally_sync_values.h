#pragma once

#include "api/json.h"

#include <QString>

// Readers of the sync answers that the panel, the bar and the queue share.

// "/catalogue/sync/" and the company's GUID as one encoded path segment.
[[nodiscard]] QString companySyncPath(const QString& guid);
// "running", "waiting" and "paused" mark a run in progress.
[[nodiscard]] bool activeStatus(const Json& run);
// The value under the key is the boolean true.
[[nodiscard]] bool exactlyTrue(const Json& map, const char* key);
// A count as a whole number, fraction dropped; missing or not a number gives 0.
[[nodiscard]] qint64 wholeCount(const Json& map, const char* key);
// The map under the key, or an empty map.
[[nodiscard]] Json mapAt(const Json& map, const char* key);
// A value as the screens show it: text as it is, numbers and the rest in JSON form.
[[nodiscard]] QString shownText(const Json& value);
