#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QObject>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <vector>

// The Tally states of a voucher as the status filter lists them, "all" first.
inline const QStringList kSaleBookSyncStatuses{QStringLiteral("all"),    QStringLiteral("staged"),
                                               QStringLiteral("queued"), QStringLiteral("synced"),
                                               QStringLiteral("needs_attention"), QStringLiteral("local")};
// The source modes of the mode filter, "all" first.
inline const QStringList kSaleBookModes{QStringLiteral("all"), QStringLiteral("from_sale_order"),
                                        QStringLiteral("direct")};

// A listed voucher's Tally state: "local" without one; a state this screen does not know (a
// failed send among them) needs attention rather than passing for a voucher kept locally.
[[nodiscard]] QString saleBookSyncStatus(const Json& item);
[[nodiscard]] QString saleBookSyncLabel(const QString& status);
[[nodiscard]] QRgb saleBookSyncColour(const QString& status);
[[nodiscard]] QString saleBookModeLabel(const QString& mode);
// The book tag of a row: the book ("Sales" when none) and " · " with its class when it has one.
[[nodiscard]] QString saleBookBookName(const Json& item);
[[nodiscard]] QString saleBookBookTag(const Json& item);
// The start of a row's second line: date, lines and quantity (the amount is the screen's).
[[nodiscard]] QStringList saleBookRowFacts(const Json& item);
// "SO: SO-1, SO-2", or "Direct Sale" when the voucher dispatches against no order.
[[nodiscard]] QString saleBookOrdersTag(const Json& item);
// The body that queues one voucher for Tally.
[[nodiscard]] Json saleBookSyncBody(const Json& item);
// A typed deletion confirmation: the voucher's number, in any case, blanks around it ignored.
[[nodiscard]] bool saleBookDeleteConfirmed(const QString& number, const QString& typed);

// The Sale book list: its filters (stored under "sale_book"), the paged list, the Tally books
// with their refresh, and the actions on one voucher. List and books loads are numbered: only the
// latest answer of each changes what is shown, and nothing changes once the state closed.
class SaleBookModuleState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSearchPauseMs = 240;
    static constexpr int kBooksPollMs = 2000;
    static constexpr int kBooksPollLimit = 15;
    static constexpr auto kFilterKey = "sale_book";

    explicit SaleBookModuleState(SectionContext context, QObject* parent = nullptr);
    ~SaleBookModuleState() override;

    // Restores the stored filters, loads the books and the list, and follows workspace changes.
    void start();
    // Stops the timers and the subscription; later answers are dropped.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    // Rights: the owner holds them all; anyone else the key, none before the access record loads.
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] bool canEdit() const;
    [[nodiscard]] bool canDelete() const;
    [[nodiscard]] bool canSyncTally() const;
    [[nodiscard]] bool showRates() const;

    QCoro::Task<void> loadAll();
    QCoro::Task<void> loadList();
    QCoro::Task<void> loadBooks();

    void restoreFilters();
    void persistFilters();
    QCoro::Task<void> clearFilters();
    // Every change restarts the search pause; the load after it is of the first page.
    void setSearchText(const QString& text);
    // The book (empty for all), mode and status filters load the first page at once.
    void setBookFilter(const QString& book);
    // A book chip: that book, or all books when it already is the filter.
    void toggleBook(const QString& book);
    void setModeFilter(const QString& mode);
    void setSyncStatusFilter(const QString& status);
    [[nodiscard]] bool hasActiveFilters() const;
    [[nodiscard]] bool searchPending() const { return m_searchTimer.isActive(); }
    // The books of the "Tally Sale Book" choice: Tally's, those stored vouchers use and the
    // filter's own, without repeats, in character-code order.
    [[nodiscard]] QStringList bookChoices() const;
    [[nodiscard]] QString listRequestPath() const;

    // The pager.
    [[nodiscard]] bool pagerShown() const { return canGoPrevious() || canGoNext(); }
    [[nodiscard]] bool canGoPrevious() const { return m_page > 0; }
    [[nodiscard]] bool canGoNext() const;
    void previousPage();
    void nextPage();
    // "Page 2 · 41 entries".
    [[nodiscard]] QString pageText() const;

    // Asks Tally for its books again, then polls them every 2 s, at most 15 times, until the run
    // ended; a tick that finds the previous poll still under way is skipped.
    QCoro::Task<void> refreshTallyBooks();
    // One tick of that polling (the timer's; tests drive it).
    QCoro::Task<void> pollBooks();
    [[nodiscard]] bool booksPolling() const { return m_booksTimer.isActive(); }
    [[nodiscard]] int booksPollCount() const { return m_pollCount; }
    // Tests set how often the books poll; the default is `kBooksPollMs`.
    static void setBooksPollIntervalForTests(std::chrono::milliseconds interval);

    // The full record of a voucher to edit; none (and a notice) when it cannot be read.
    QCoro::Task<std::optional<Json>> fullVoucher(QString id);
    // `typed` is the confirmation the user typed: only the voucher's number (any case) deletes.
    QCoro::Task<void> deleteOne(Json item, QString typed);
    QCoro::Task<void> syncOneToTally(Json item);

    [[nodiscard]] const QString& searchText() const { return m_search; }
    [[nodiscard]] const QString& bookFilter() const { return m_book; }
    [[nodiscard]] const QString& modeFilter() const { return m_mode; }
    [[nodiscard]] const QString& syncStatusFilter() const { return m_syncStatus; }
    [[nodiscard]] qint64 page() const { return m_page; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool refreshingBooks() const { return m_refreshingBooks; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::vector<Json>& items() const { return m_items; }
    [[nodiscard]] const std::vector<Json>& saleBooks() const { return m_saleBooks; }
    [[nodiscard]] const QStringList& usedBooks() const { return m_usedBooks; }
    [[nodiscard]] const QString& companyName() const { return m_companyName; }
    [[nodiscard]] bool bridgeReady() const { return m_bridgeReady; }
    [[nodiscard]] qint64 pendingSyncCount() const { return m_pendingSyncCount; }
    [[nodiscard]] const SectionContext& context() const { return m_context; }

signals:
    void changed();
    // The outcome of an action, for a notice.
    void notice(const QString& text);

private:
    void applyList(const Json& answer);
    void applyBooks(const Json& answer);
    void firstPage();
    [[nodiscard]] bool live() const { return !m_closed && m_context.alive(); }

    SectionContext m_context;
    QString m_search;
    QString m_book;
    QString m_mode = QStringLiteral("all");
    QString m_syncStatus = QStringLiteral("all");
    qint64 m_page = 0;
    qint64 m_total = 0;
    qint64 m_pageSize = 0;
    std::optional<bool> m_hasMore;
    bool m_loading = true;
    bool m_refreshingBooks = false;
    std::optional<QString> m_error;
    std::vector<Json> m_items;
    std::vector<Json> m_saleBooks;
    QStringList m_usedBooks;
    QString m_companyName;
    bool m_bridgeReady = false;
    qint64 m_pendingSyncCount = 0;
    QTimer m_searchTimer;
    QTimer m_booksTimer;
    int m_pollCount = 0;
    bool m_pollRunning = false;
    int m_listGeneration = 0;
    int m_booksGeneration = 0;
    QMetaObject::Connection m_workspace;
    bool m_closed = false;
};
