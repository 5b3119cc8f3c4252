#pragma once

#include "api/json.h"

#include <QString>

class QWidget;

namespace CallReview {

// The value under `key` in its text form; empty when the map or the key is missing or null.
[[nodiscard]] QString text(const Json& map, const char* key);
// The page's short-lived notice, from any place on that page; notices queue.
void message(QWidget* from, const QString& text);

}  // namespace CallReview
