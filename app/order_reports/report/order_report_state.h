#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The order statuses, in the order the filters list them.
[[nodiscard]] const QStringList& orderStatuses();

// A typed amount in rupees: empty, read to whole paise (digits, Indian or western grouping,
// any decimals, halves away from zero), or refused with the text to show.
struct AmountFilter
{
    std::optional<qint64> paise;
    QString error;
};
[[nodiscard]] AmountFilter readAmountFilter(const QString& typed);

// Three-way order of two report values: numbers by value before texts, texts lower case by code
// unit; a missing value is an empty text. Negative, zero or positive.
[[nodiscard]] int compareReportValues(const Json* left, const Json* right);

struct SortOption
{
    QString key;
    QString label;
};

// The order report's filters, answer and gates, free of widgets: restored from and saved to the
// filter store, loaded by numbered loads of which only the newest applies its answer.
class OrderReportViewState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReloadPauseMs = 220;
    static constexpr auto kStoreKey = "orders_report";

    explicit OrderReportViewState(SectionContext context, QObject* parent = nullptr);
    ~OrderReportViewState() override;

    // Restores the filters, listens to workspace changes, loads.
    void start();
    // Stops the pause and the subscription; answers still due change nothing.
    void dispose();
    [[nodiscard]] bool disposed() const { return m_disposed; }

    void restoreFilters();
    void persistFilters();
    QCoro::Task<void> load();
    // Saves now and loads after the pause; each call restarts it.
    void triggerReload();
    [[nodiscard]] bool reloadPending() const { return m_reload.isActive(); }
    QCoro::Task<void> resetFilters();
    // The result of the customer picker: none leaves the filter, a record sets it.
    QCoro::Task<void> applyCustomer(std::optional<Json> record);

    // The query the next load sends, "" when nothing is set.
    [[nodiscard]] QString requestPath() const;

    // Gates; the owner passes each.
    [[nodiscard]] bool showRates() const;
    [[nodiscard]] bool showPolicy() const;
    [[nodiscard]] bool showTally() const;
    [[nodiscard]] bool canExport() const;
    [[nodiscard]] bool canWhatsApp() const;

    [[nodiscard]] std::vector<SortOption> sortOptionsForMode() const;
    [[nodiscard]] QString effectiveSortField() const;
    [[nodiscard]] int activeFilterCount() const;
    // A sorted copy by the sort in force, of the first `most` rows in that order; rows that
    // compare equal keep their order.
    [[nodiscard]] std::vector<Json> sorted(const std::vector<Json>& rows, std::size_t most = SIZE_MAX) const;

    // Reactions of the controls (each saves; those that change the answer load).
    void selectMode(const QString& mode);
    void chooseSortField(const QString& key);
    void toggleSortDirection();
    void tapSortHeader(const QString& key);
    void setSearchText(const QString& text);
    void clearSearch();
    void setStatus(const QString& status);
    void setSalesman(const QString& value);
    void setAgent(const QString& value);
    void setBrand(const QString& value);
    void setPolicy(const QString& value);
    void setDateFrom(std::optional<QString> value);
    void setDateTo(std::optional<QString> value);
    void setMinAmount(const QString& text);
    void setMaxAmount(const QString& text);
    void toggleMoreFilters();
    void toggleCompactFilters();
    // Removes one filter's chip: "customer", "status", "dateFrom", "dateTo", "salesman", "agent",
    // "brand", "policy".
    void removeFilter(const QString& which);
    // Sets or clears the busy flag of the exports and row actions.
    void setBusy(bool busy);

    [[nodiscard]] const SectionContext& context() const { return m_context; }
    [[nodiscard]] const QString& mode() const { return m_mode; }
    [[nodiscard]] const QString& searchText() const { return m_search; }
    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] const QString& customerId() const { return m_customerId; }
    [[nodiscard]] const QString& customerLabel() const { return m_customerLabel; }
    [[nodiscard]] const QString& salesman() const { return m_salesman; }
    [[nodiscard]] const QString& agent() const { return m_agent; }
    [[nodiscard]] const QString& brand() const { return m_brand; }
    [[nodiscard]] const QString& policy() const { return m_policy; }
    [[nodiscard]] const std::optional<QString>& dateFrom() const { return m_dateFrom; }
    [[nodiscard]] const std::optional<QString>& dateTo() const { return m_dateTo; }
    [[nodiscard]] const QString& minAmount() const { return m_minAmount; }
    [[nodiscard]] const QString& maxAmount() const { return m_maxAmount; }
    [[nodiscard]] QString minAmountError() const { return readAmountFilter(m_minAmount).error; }
    [[nodiscard]] QString maxAmountError() const { return readAmountFilter(m_maxAmount).error; }
    [[nodiscard]] bool moreFilters() const { return m_moreFilters; }
    [[nodiscard]] bool compactFiltersOpen() const { return m_compactOpen; }
    [[nodiscard]] const QString& sortField() const { return m_sortField; }
    [[nodiscard]] bool sortAscending() const { return m_sortAscending; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] quint64 loadGeneration() const { return m_generation; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::vector<Json>& orders() const { return m_orders; }
    [[nodiscard]] const std::vector<Json>& items() const { return m_items; }
    [[nodiscard]] const std::vector<Json>& demand() const { return *m_demand; }
    // The same rows, shared with a list that draws them after the next answer replaced them.
    [[nodiscard]] std::shared_ptr<const std::vector<Json>> sharedDemand() const { return m_demand; }
    [[nodiscard]] const Json& facets() const { return m_facets; }
    [[nodiscard]] const Json& kpis() const { return m_kpis; }
    [[nodiscard]] bool truncated() const { return m_truncated; }
    [[nodiscard]] QStringList facet(const char* key) const;

signals:
    // Something shown changed: redraw.
    void changed();
    // Only the mode or the sort changed: the filters, figures and answer stand.
    void rowsChanged();

private:
    [[nodiscard]] bool can(Right right, bool fallback) const;
    void changeAndLoad();

    SectionContext m_context;
    QString m_mode = QStringLiteral("summary");
    QString m_search;
    QString m_status = QStringLiteral("All");
    QString m_customerId, m_customerLabel, m_salesman, m_agent, m_brand;
    QString m_policy = QStringLiteral("all");
    std::optional<QString> m_dateFrom, m_dateTo;
    QString m_minAmount, m_maxAmount;
    bool m_moreFilters = false;
    bool m_compactOpen = false;
    QString m_sortField = QStringLiteral("orderDate");
    bool m_sortAscending = false;
    bool m_loading = true;
    bool m_busy = false;
    quint64 m_generation = 0;
    std::optional<QString> m_error;
    std::vector<Json> m_orders, m_items;
    std::shared_ptr<const std::vector<Json>> m_demand = std::make_shared<const std::vector<Json>>();
    Json m_facets = Json::object();
    Json m_kpis = Json::object();
    bool m_truncated = false;
    QTimer m_reload;
    QMetaObject::Connection m_subscription;
    bool m_disposed = false;
};

// The customer picker's search, free of widgets: its own numbered loads over the directory.
class ReportCustomerPickerDialogState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSearchPauseMs = 220;

    explicit ReportCustomerPickerDialogState(SectionContext context, QObject* parent = nullptr);

    QCoro::Task<void> load(QString text);
    // Typing restarts the pause; the search runs with the last text when it ends.
    void setSearchText(const QString& text);
    void clearSearch();
    void dispose();

    [[nodiscard]] const QString& searchText() const { return m_search; }
    [[nodiscard]] bool searchPending() const { return m_pause.isActive(); }
    [[nodiscard]] const std::vector<Json>& results() const { return m_results; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] quint64 loadGeneration() const { return m_generation; }

signals:
    void changed();

private:
    SectionContext m_context;
    QString m_search;
    QTimer m_pause;
    std::vector<Json> m_results;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    bool m_disposed = false;
};
