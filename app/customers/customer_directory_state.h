#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "customers/profile_value_chooser.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QIcon;
class SalesApi;

// The most customers one selection holds, on every road that selects them: the service takes no
// more in one bulk request.
inline constexpr int kMostSelectedCustomers = 1000;
// What the user is told when a selection reaches it.
[[nodiscard]] QString selectionLimitNotice();

// What a place that shows the directory hands it.
struct CustomerDirectoryParameters
{
    SalesApi* api = nullptr;
    bool followUpMode = false;
    // Rows can be ticked for bulk actions.
    bool selectable = false;
    // Key in the saved-filter store; none saves nothing.
    std::optional<QString> filterKey;
    // Fallback of the permission tests; shows the "Added by" filter.
    bool isOwner = false;
    // The caller's map, asked for when the view opens and when it closes; a function that answers
    // nullptr (or none at all) keeps nothing.
    std::function<Json*()> keptState;
    // Shown, filtered and sorted here, when the directory answer holds no list.
    std::vector<Json> localCustomers;
    std::function<QCoro::Task<void>(Json customer)> onOpen;
    std::function<QCoro::Task<void>()> onAdd;
    std::function<QCoro::Task<void>()> onImportContacts;
    std::function<QCoro::Task<void>()> onImportTally;
    // The shell's refresh, run after a bulk delete or bulk edit so it drops what changed.
    std::function<QCoro::Task<void>()> refresh;
};

// The dialogs and notices the state opens; the screen gives the real ones.
struct CustomerDirectoryDialogs
{
    // Single choice over the values; the chosen keys, or none when cancelled.
    std::function<QCoro::Task<std::optional<QStringList>>(QString title, ProfileValues values, QStringList initial)>
        choose;
    // "Delete <n> customers?"; true for "Delete".
    std::function<QCoro::Task<bool>(int count)> confirmDelete;
    // The bulk edit dialog over the records; once it saved, the saved copies its answer gave
    // (perhaps none), else nothing.
    std::function<QCoro::Task<std::optional<std::vector<Json>>>(std::vector<Json> records)> bulkEdit;
    std::function<void(const QString& text)> toast;
};

// The filters, named after their query keys.
struct CustomerDirectoryFilters
{
    QString sort = QStringLiteral("name_asc");
    QString stage = QStringLiteral("All");
    QString followup = QStringLiteral("Due");
    QString city;
    QString businessType = QStringLiteral("all");
    QString segment;
    QString brand;
    QString addedBy;
    QString source = QStringLiteral("all");
    QString tallyGroup;
};

// The single-choice filters chosen in the value chooser.
enum class DirectoryFacet { City, Category, Brand, Source, TallyGroup };

// The customer directory's filters, pages, answers, selection and actions, free of widgets.
class CustomerDirectoryViewState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 100;
    static constexpr int kSearchPauseMs = 250;
    static constexpr int kMostPages = 100000;

    explicit CustomerDirectoryViewState(CustomerDirectoryParameters parameters, QObject* parent = nullptr);
    ~CustomerDirectoryViewState() override;

    [[nodiscard]] const CustomerDirectoryParameters& parameters() const { return m_parameters; }
    void setDialogs(CustomerDirectoryDialogs dialogs) { m_dialogs = std::move(dialogs); }
    // The snapshot's customers changed under the view.
    void setLocalCustomers(std::vector<Json> customers) { m_parameters.localCustomers = std::move(customers); }

    // Restores filters and kept state, asks for the runtime document, loads and listens to changes.
    void open();
    // Writes the kept state; no pause runs on and answers still due are dropped.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    // The current page with the current filters (page 0 first with `reset`). Never fails.
    QCoro::Task<void> load(bool reset = false);
    void persistFilters();
    void restorePersistedFilters();
    void clearFilters();
    [[nodiscard]] bool hasActiveFilters() const;
    // Awaits the operation, then reloads while the view is open.
    QCoro::Task<void> action(std::function<QCoro::Task<void>()> operation);

    // Search: every change restarts the pause; clearing loads at once.
    [[nodiscard]] const QString& searchText() const { return m_search; }
    void setSearchText(const QString& text);
    void clearSearch();
    [[nodiscard]] bool searchPending() const { return m_pause.isActive(); }

    // Choices of the screen; each loads from page 0.
    void chooseChip(const QString& value);
    void setSort(const QString& key);
    void setBusinessType(const QString& key);
    void setAddedBy(const QString& key);
    QCoro::Task<void> pickFacet(DirectoryFacet facet);
    void nextPage();
    void previousPage();
    void retry();

    // Selection, kept across pages and filters, up to kMostSelectedCustomers: a tick or a page
    // beyond it adds nothing more and says why.
    void setSelected(const QString& id, const Json& record, bool ticked);
    void selectPage();
    void clearSelection();
    [[nodiscard]] bool isSelected(const QString& id) const { return m_selectedRecords.contains(id); }
    [[nodiscard]] const QStringList& selectedIds() const { return m_selectedIds; }
    [[nodiscard]] const QHash<QString, Json>& selectedRecords() const { return m_selectedRecords; }
    QCoro::Task<void> bulkDelete();
    QCoro::Task<void> bulkEdit();

    // The directory request of the current state.
    [[nodiscard]] QString requestPath() const;
    // What the next load saves under the filter key.
    [[nodiscard]] Json savedFilters() const;
    [[nodiscard]] QString defaultSort() const;

    [[nodiscard]] CustomerDirectoryFilters& filters() { return m_filters; }
    [[nodiscard]] const CustomerDirectoryFilters& filters() const { return m_filters; }
    [[nodiscard]] const std::vector<Json>& items() const { return m_items; }
    // Grows whenever the rows were replaced.
    [[nodiscard]] quint64 itemsVersion() const { return m_itemsVersion; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] bool canGoPrevious() const { return !m_loading && m_page > 0; }
    [[nodiscard]] bool canGoNext() const { return !m_loading && qint64(m_page + 1) * kPageSize < m_total; }
    [[nodiscard]] const Json& facets() const { return m_facets; }
    [[nodiscard]] const Json& categoryLabels() const { return m_categoryLabels; }
    [[nodiscard]] const std::vector<Json>& staffOptions() const { return m_staffOptions; }
    [[nodiscard]] const std::optional<Json>& runtime() const { return m_runtime; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    // Loads that ended, taken, dropped or failed.
    [[nodiscard]] int finishedLoads() const { return m_finishedLoads; }
    // Whether the rows may be ticked and which bulk actions are offered.
    [[nodiscard]] bool canTick() const;
    [[nodiscard]] bool canBulkEdit() const;
    [[nodiscard]] bool canDelete() const;

signals:
    // Something shown changed.
    void updated();
    // The page moved: the list goes back to its top.
    void pageMoved();

private:
    QCoro::Task<void> loadRuntime();
    [[nodiscard]] bool can(Right right) const;
    void takeAnswer(const Json& answer);
    void showLocalCustomers();
    void writeKeptState();
    void readKeptState();
    // The shell hears of a bulk change; this view's own listener stays quiet meanwhile.
    QCoro::Task<void> announceChange();
    [[nodiscard]] QString& facetField(DirectoryFacet facet);

    CustomerDirectoryParameters m_parameters;
    CustomerDirectoryDialogs m_dialogs;
    QPointer<SalesApi> m_api;
    CustomerDirectoryFilters m_filters;
    QString m_search;
    QTimer m_pause;
    std::vector<Json> m_items;
    quint64 m_itemsVersion = 0;
    qint64 m_total = 0;
    int m_page = 0;
    Json m_facets = Json::object();
    Json m_categoryLabels = Json::object();
    std::vector<Json> m_staffOptions;
    std::optional<Json> m_runtime;
    QStringList m_selectedIds;
    QHash<QString, Json> m_selectedRecords;
    quint64 m_generation = 0;
    int m_finishedLoads = 0;
    bool m_loading = true;
    bool m_lastLoadFailed = false;
    bool m_announcing = false;
    std::optional<QString> m_error;
    QMetaObject::Connection m_changes;
    bool m_opened = false;
    bool m_closed = false;
};

// The directory's first page of customers matching `search`, for jump lists that look beyond the
// snapshot's recent customers. Service failures are raised.
[[nodiscard]] QCoro::Task<std::vector<Json>> findDirectoryCustomers(SalesApi& api, QString search);
