#pragma once

// Small readers shared by the share dialog's flow files.

#include "api/api_exception.h"
#include "api/json.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "sharing/share_dialog/share_dialog_state.h"

#include <QPointer>
#include <QString>

#include <vector>

namespace share_flow {

// A value as text: strings as they are, numbers in their JSON form, none as empty.
[[nodiscard]] inline QString textOf(const Json& value) { return qs(jsonText(value)); }

// A field's text, as every record reader of the client reads it.
using ::textAt;

// The maps listed under a key; anything else there gives none, so an odd answer never stops a
// redraw.
[[nodiscard]] inline std::vector<Json> listAt(const Json& map, const char* key)
{
    std::vector<Json> list;
    if (!map.is_object()) return list;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return list;
    for (const Json& each : *it)
        if (each.is_object()) list.push_back(each);
    return list;
}

[[nodiscard]] inline std::vector<Json> itemsOf(const Json& answer) { return listAt(answer, "items"); }

[[nodiscard]] inline QString rowIdOf(const Json& row) { return idOf(row); }

// The service's customer id of a recipient row.
[[nodiscard]] inline QString rowCustomerId(const Json& row)
{
    const QString id = textAt(row, "customerId");
    return id.isEmpty() ? rowIdOf(row) : id;
}

// The number a row or an answer is for; the service leaves it out for the primary number.
[[nodiscard]] inline QString phoneKindAt(const Json& map)
{
    const QString kind = textAt(map, "recipientPhone");
    return kind.isEmpty() ? QStringLiteral("primary") : kind;
}

// A trimmed number with "+91 " before it when it is exactly ten digits.
[[nodiscard]] inline QString indianPhone(const QString& number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.size() != 10) return trimmed;
    for (const QChar c : trimmed)
        if (!c.isDigit() || c.unicode() > 127) return trimmed;
    return QStringLiteral("+91 ") + trimmed;
}

inline const QString kWorkspaceClosed = QStringLiteral("The workspace is closed. Open it again to share.");

// The client of the open workspace; gone only once the workspace closed.
[[nodiscard]] inline SalesApi& serviceOf(const CatalogueShareDialogState& state)
{
    if (!state.api()) throw ApiException(kWorkspaceClosed);
    return *state.api();
}

// The state is still there and its dialog open: checked after every wait.
[[nodiscard]] inline bool alive(const QPointer<CatalogueShareDialogState>& state) { return state && !state->closed(); }

}  // namespace share_flow
