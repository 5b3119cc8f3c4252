#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

// The orders module's sections, in chip order.
inline const QStringList kOrderModuleSections{QStringLiteral("composer"), QStringLiteral("approvals"),
                                              QStringLiteral("report"), QStringLiteral("settings")};
// The seven order statuses, in the order filters list them.
inline const QStringList kOrderStatuses{QStringLiteral("Draft"), QStringLiteral("Pending approval"),
                                        QStringLiteral("Accepted"), QStringLiteral("Partially dispatched"),
                                        QStringLiteral("Fulfilled"), QStringLiteral("Rejected"),
                                        QStringLiteral("Cancelled")};
// Where the quick status menu may take an order.
inline const QStringList kQuickStatusTargets{QStringLiteral("Accepted"), QStringLiteral("Partially dispatched"),
                                             QStringLiteral("Fulfilled"), QStringLiteral("Cancelled"),
                                             QStringLiteral("Draft")};

// A valid section for this user: "report" needs the report right, "settings" the owner, anything
// else unknown is "composer".
[[nodiscard]] QString normalizeOrderSection(const QString& key, bool canReport, bool isOwner);

// The orders module: the section shown, the orders list with its search, status filter, stored
// filters and pager, the approvals queue with a query and pager of its own, and the actions on an
// order. Loads are numbered: only the latest answer changes what is shown, and nothing changes
// once the module closed. One action runs at a time; while it runs `busy` holds.
class OrderFormsModuleState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 40;
    static constexpr int kSearchPauseMs = 240;
    static constexpr auto kFilterKey = "orders_list";

    explicit OrderFormsModuleState(SectionContext context, QObject* parent = nullptr);
    ~OrderFormsModuleState() override;

    // Takes the section, restores the stored filters, follows workspace changes and loads.
    void start(const QString& initialSection);
    // Stops the pause and the subscription; later answers are dropped.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    // Permission getters: the owner passes every one.
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] bool canApprove() const;
    [[nodiscard]] bool canReport() const;
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] bool canChangeStatus() const;
    [[nodiscard]] bool canExport() const;
    [[nodiscard]] bool canWhatsApp() const;
    [[nodiscard]] bool canDelete() const;
    [[nodiscard]] bool canSyncTally() const;
    [[nodiscard]] bool showRates() const;

    // The user's own choice of section: tells the navigation, then loads what it lists.
    void switchSection(const QString& key);
    // A choice made elsewhere (the sub-menu, the palette, the overview).
    void followSection(const QString& key);
    [[nodiscard]] const QString& activeSection() const { return m_section; }

    // The active section's page: the orders list, or in "approvals" the queue.
    QCoro::Task<void> load();

    // The list's filters, stored under "orders_list".
    void restoreListFilters();
    void persistListFilters();
    QCoro::Task<void> clearListFilters();
    // Every change stores the filters and restarts the pause; the load after it is of page 1.
    void setSearchText(const QString& text);
    // Empties the search, stores the filters and loads at once.
    void clearSearch();
    void setStatusFilter(const QString& status);
    [[nodiscard]] bool filtersActive() const { return !m_search.trimmed().isEmpty() || m_status != QStringLiteral("All"); }
    [[nodiscard]] bool searchPending() const { return m_pause.isActive(); }

    // The pager of the section shown.
    [[nodiscard]] bool pagerShown() const;
    [[nodiscard]] bool canGoPrevious() const;
    [[nodiscard]] bool canGoNext() const;
    void previousPage();
    void nextPage();
    // "Page 1 · 41 orders".
    [[nodiscard]] QString pageText() const;

    // The requests of the list and of the queue as they stand.
    [[nodiscard]] QString listRequestPath() const;
    [[nodiscard]] QString queueRequestPath() const;

    // The approvals queue: what the queue's own request listed, kept to what the queue shows.
    [[nodiscard]] std::vector<Json> approvalsQueue() const;
    // "Approvals (3)", "Approvals" or "My Submissions".
    [[nodiscard]] QString approvalsChipText() const;
    [[nodiscard]] bool pendingBannerShown() const { return m_pendingCount > 0 && canApprove(); }
    [[nodiscard]] QString pendingBannerText() const;

    // The actions of one listed order; each tells its outcome through `notice`.
    [[nodiscard]] bool offersDecision(const Json& order) const;
    [[nodiscard]] bool offersTallySync(const Json& order) const;
    [[nodiscard]] bool offersStatusMenu(const Json& order) const;
    // `reason` is the trimmed rejection reason (reject only).
    QCoro::Task<void> quickDecision(Json order, QString decision, QString reason = {});
    QCoro::Task<void> changeStatus(Json order, QString status);
    QCoro::Task<void> syncOrderToTally(Json order);
    // `typed` is the confirmation the user typed: only the order's number (any case) deletes.
    QCoro::Task<void> deleteOrder(Json order, QString typed);
    QCoro::Task<void> exportSlip(Json order);
    // The full record of an order for an action; none (and a notice) when it cannot be read.
    QCoro::Task<std::optional<Json>> fullOrder(QString id);
    // For actions the screen runs itself: false while another one runs.
    bool beginAction();
    void endAction();
    [[nodiscard]] bool busy() const { return m_busy; }

    [[nodiscard]] const QString& searchText() const { return m_search; }
    [[nodiscard]] const QString& statusFilter() const { return m_status; }
    [[nodiscard]] qint64 page() const { return m_page; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] qint64 queuePage() const { return m_queuePage; }
    [[nodiscard]] qint64 queueTotal() const { return m_queueTotal; }
    [[nodiscard]] qint64 pendingCount() const { return m_pendingCount; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::vector<Json>& orders() const { return m_orders; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] const SectionContext& context() const { return m_context; }

signals:
    void changed();
    // The outcome of an action, for a notice.
    void notice(const QString& text);
    // An order to open in the composer (a decision refused for stock-only lines).
    void openOrderRequested(const QString& orderId);

private:
    void takeSection(const QString& key);
    void applyAnswer(const Json& answer, bool queue);
    QCoro::Task<bool> send(QString path, QString method, std::optional<Json> body);
    QCoro::Task<void> afterChange();

    SectionContext m_context;
    QString m_section;
    QString m_search;
    QString m_status = QStringLiteral("All");
    qint64 m_page = 0;
    qint64 m_total = 0;
    qint64 m_queuePage = 0;
    qint64 m_queueTotal = 0;
    qint64 m_pendingCount = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::vector<Json> m_orders;
    std::vector<Json> m_queue;
    QTimer m_pause;
    QMetaObject::Connection m_workspace;
    int m_generation = 0;
    bool m_busy = false;
    bool m_closed = false;
};

// What a card shows of an order.
[[nodiscard]] QString orderStatusOf(const Json& order);
[[nodiscard]] QRgb orderStatusBackground(const QString& status);
[[nodiscard]] QRgb orderStatusText(const QString& status);
[[nodiscard]] QString orderCardTitle(const Json& order);
// Date, lines, boxes, quantities, salesman and (with rates) the amount, joined by " · ".
[[nodiscard]] QString orderCardSummary(const Json& order, bool showRates);
// "Tally SO synced", "Queued for Tally" ("Queued for Tally SO" narrow), "Tally SO failed"; empty otherwise.
[[nodiscard]] QString orderTallyTag(const Json& order, bool narrow);
[[nodiscard]] qint64 orderZeroStockCount(const Json& order);
// The queue card's caption: "Salesman: … · Date: …" and the city.
[[nodiscard]] QString queueCardCaption(const Json& order);
// The queue card's facts: variants, boxes, quantity (the amount and zero-stock tag are the screen's).
[[nodiscard]] QStringList queueCardFacts(const Json& order);
