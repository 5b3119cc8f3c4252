#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

#include <vector>

// The page's own order of its articles: ticked ones first, then by the sort column (empty
// values last either way), then by name and id. The input is not changed.
[[nodiscard]] std::vector<Json> catalogueSelectionOrder(const std::vector<Json>& items, const QStringList& selected,
                                                        const QString& sort, const QString& direction);
