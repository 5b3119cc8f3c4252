#pragma once

#include "api/json.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

// One JSON draft of a new order form per scope (workspace and user) under the data root. The file
// work runs on one worker of its own, in the order asked, so a later write or deletion always
// lands after an earlier one; no operation fails: a file failure leaves the file as it was.
class OrderDraftStore
{
public:
    OrderDraftStore() = delete;

    // "<workspace>:<user>" from the user record (workspace_id, else workspace, else "default";
    // id, else "self"), with everything outside A-Z a-z 0-9 . _ - turned into "_".
    [[nodiscard]] static QString scopeFor(const std::optional<Json>& user);
    // Throws StateError when no data root is known.
    [[nodiscard]] static QString desktopFile(const QString& scope);

    // Replaces the whole file through a temporary file, so a reader sees the old draft or the new one.
    static QCoro::Task<void> save(QString scope, Json draft);
    // The draft map; none when the file is missing, blank, not a JSON object or unreadable.
    static QCoro::Task<std::optional<Json>> load(QString scope);
    static QCoro::Task<void> clear(QString scope);
    // Deletes the file only while it holds the draft written under `draftId`; a draft written by
    // another composer in the same scope since then stays.
    static QCoro::Task<void> clearOwn(QString scope, QString draftId);
};
