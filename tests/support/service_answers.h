#pragma once

#include "api/sales_api.h"
#include "support/await_task.h"

#include <QDebug>
#include <QString>

#include <optional>
#include <vector>

// The service's answer to one call, or null (said in the test's log) when it failed.
inline Json answerOf(SalesApi& api, const QString& path, const QString& method = QStringLiteral("GET"),
                     std::optional<Json> body = std::nullopt)
{
    const auto outcome = settle(api.call(path, method, std::move(body)));
    if (!outcome.ok()) qWarning() << path << "failed:" << outcome.message();
    return outcome.ok() ? *outcome.value : Json();
}

// The records of an answer's "items" list; none when it has no such list.
inline std::vector<Json> itemsOf(const Json& answer)
{
    std::vector<Json> out;
    if (answer.is_object() && answer.contains("items") && answer["items"].is_array())
        for (const Json& item : answer["items"]) out.push_back(item);
    return out;
}
