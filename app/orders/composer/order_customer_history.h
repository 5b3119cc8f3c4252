#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class OrderComposerState;
class SalesApi;

// The three lists of a customer context; a missing or malformed list is empty.
struct CustomerHistory
{
    std::vector<Json> recentOrders;
    std::vector<Json> frequentItems;
    std::vector<Json> preferredBrandArticles;

    [[nodiscard]] static CustomerHistory from(const std::optional<Json>& context);
    [[nodiscard]] bool empty() const;
};

// What the viewer may see of a new arrival's rate and stock.
struct HistoryRights
{
    bool showRates = false;
    bool showTally = true;
    bool showReserved = true;
    bool showPolicy = true;
};

// One row of the drawer, as it reads.
struct HistoryRow
{
    QString title;
    QString subtitle;
    bool zeroStock = false;  // the subtitle is drawn in the danger colour
    Json record;
};

inline constexpr int kRecentOrdersShown = 3;

[[nodiscard]] HistoryRow recentOrderRow(const Json& order);
[[nodiscard]] HistoryRow frequentItemRow(const Json& item);
[[nodiscard]] HistoryRow newArrivalRow(const Json& article, const HistoryRights& rights);
// The article's first photo, when it has one: its id and version.
[[nodiscard]] std::optional<Json> firstPhoto(const Json& article);

// The order history drawer "Repeat & Recommended Items" without its widgets: its rows, fixed when
// it opens, its actions and whether it is still open. An answer that arrives after the drawer
// closed, or after the composer closed, changes nothing.
class CustomerHistoryDrawerState : public QObject
{
    Q_OBJECT

public:
    CustomerHistoryDrawerState(OrderComposerState& composer, CustomerHistory lists, QObject* parent = nullptr);

    [[nodiscard]] QString company() const { return m_company; }
    // The composer's service client, for the photos of the rows; none once it closed.
    [[nodiscard]] SalesApi* api() const;
    [[nodiscard]] const std::vector<HistoryRow>& recentRows() const { return m_recent; }
    [[nodiscard]] const std::vector<HistoryRow>& frequentRows() const { return m_frequent; }
    [[nodiscard]] const std::vector<HistoryRow>& arrivalRows() const { return m_arrivals; }
    [[nodiscard]] bool empty() const { return m_recent.empty() && m_frequent.empty() && m_arrivals.empty(); }
    // Actions that add lines are offered only where the form can take them.
    [[nodiscard]] bool copyOffered() const { return m_copyOffered; }
    [[nodiscard]] bool pickOffered() const { return m_pickOffered; }

    [[nodiscard]] bool isOpen() const { return m_open; }
    void close();

    // "Copy items": the full order is fetched and its lines merged; a failure stays on the drawer.
    QCoro::Task<void> copyItems(Json order);
    [[nodiscard]] bool copying(const Json& order) const;
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    // "Pick" and "Add": the drawer closes and the variant picker opens for the article; the task
    // goes on after the drawer closed and touches only the composer.
    QCoro::Task<void> pick(Json item);
    QCoro::Task<void> add(Json article);

signals:
    void changed();
    void closed();

private:
    QPointer<OrderComposerState> m_composer;
    QString m_company;
    std::vector<HistoryRow> m_recent, m_frequent, m_arrivals;
    bool m_copyOffered = false;
    bool m_pickOffered = false;
    bool m_open = true;
    QSet<QString> m_copying;
    std::optional<QString> m_failure;
};
