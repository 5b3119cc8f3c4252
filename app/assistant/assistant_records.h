#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class SalesApi;

// The page's ask: a question, the selection of a choice and the id of a request to retry.
using AssistantAsk =
    std::function<QCoro::Task<void>(QString question, std::optional<QString> selection, std::optional<QString> retryId)>;

// The action row under an answer: its choices, "View referenced records" and, on a failure,
// "Retry this request".
class AssistantRecords : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMostSources = 20;

    AssistantRecords(SalesApi& api, Json entry, bool busy, AssistantAsk ask, QWidget* parent = nullptr);

    // "/assistant/sources?ids=" and the entry's first 20 source ids, each encoded, joined by ",".
    [[nodiscard]] static QString sourcesPath(const Json& entry);
    // One "name: value" line per field of a record whose value is neither null nor empty text.
    [[nodiscard]] static QStringList fieldLines(const Json& item);
    [[nodiscard]] static bool hasSources(const Json& entry);

    // Choices and the retry are refused while the page is busy.
    void setBusy(bool busy);
    // Fetches the referenced records and shows them in the "Workspace records" dialog.
    QCoro::Task<void> view();

private:
    QPointer<SalesApi> m_api;
    Json m_entry;
    AssistantAsk m_ask;
    std::vector<QPushButton*> m_busyBound;
};

// The "Workspace records" dialog over `parent`'s window for a records answer's `items`.
QCoro::Task<void> showWorkspaceRecords(QWidget* parent, Json items);
