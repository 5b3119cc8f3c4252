#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class SalesApi;

// One customer's order forms a page at a time, searched after a pause, reloaded whenever the
// workspace changes. Loads are numbered: only the latest may change what is shown, and nothing
// changes once the panel closed.
class OrderFormsPanelState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 40;
    static constexpr int kSearchPauseMs = 250;

    OrderFormsPanelState(SalesApi& api, QString customerId, QObject* parent = nullptr);
    ~OrderFormsPanelState() override;

    // Stops the pause and the workspace subscription; later answers are dropped.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    QCoro::Task<void> load(bool reset = false);
    // Every change restarts the pause; the load after it returns to the first page.
    void setSearchText(const QString& text);
    // Empties the search and loads the first page at once.
    void clearSearch();
    void previousPage();
    void nextPage();

    [[nodiscard]] bool pagingShown() const { return m_total > kPageSize; }
    [[nodiscard]] bool canGoPrevious() const { return !m_loading && m_page > 0; }
    [[nodiscard]] bool canGoNext() const { return !m_loading && qint64(m_page + 1) * kPageSize < m_total; }
    // "Page <n> · <total> order forms".
    [[nodiscard]] QString pageText() const;
    // The request of the current page and search.
    [[nodiscard]] QString requestPath() const;

    [[nodiscard]] const QString& customerId() const { return m_customerId; }
    [[nodiscard]] const QString& searchText() const { return m_search; }
    [[nodiscard]] bool searchPending() const { return m_pause.isActive(); }
    [[nodiscard]] const std::vector<Json>& items() const { return m_items; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

signals:
    void changed();

private:
    QPointer<SalesApi> m_api;
    QString m_customerId;
    QString m_search;
    QTimer m_pause;
    QMetaObject::Connection m_workspace;
    std::vector<Json> m_items;
    int m_page = 0;
    qint64 m_total = 0;
    int m_generation = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_closed = false;
};

// The texts of one order form row.
[[nodiscard]] QString orderFormRowTitle(const Json& order);
[[nodiscard]] QString orderFormRowSubtitle(const Json& order);
// The order's total, none when it carries none.
[[nodiscard]] std::optional<QString> orderFormRowAmount(const Json& order);
