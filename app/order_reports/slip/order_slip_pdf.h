#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The printable slip of one order form, in its size-grid or detailed layout ("size_grid",
// "detailed"; none means the order's own). Rates are printed only when the order shows them and
// the user may see rates.
QCoro::Task<QByteArray> orderPdfBytes(SectionContext context, Json order, QString workspaceName,
                                      std::optional<QString> layoutOverride = std::nullopt);
// Writes the slip into the exports folder and completes with the file's path.
QCoro::Task<QString> exportOrderPdf(SectionContext context, Json order, QString workspaceName,
                                    std::optional<QString> layoutOverride = std::nullopt);
