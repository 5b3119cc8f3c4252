#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

// The category keys of the activity log, "all" first, in the order the chips show them.
inline const QStringList kActivityCategories{
    QStringLiteral("all"),      QStringLiteral("customers"), QStringLiteral("catalogue"), QStringLiteral("sharing"),
    QStringLiteral("quotes_orders"), QStringLiteral("tally"), QStringLiteral("whatsapp"), QStringLiteral("ai"),
    QStringLiteral("team"),     QStringLiteral("quarn"),     QStringLiteral("workspace")};

[[nodiscard]] QString activityCategoryLabel(const QString& category);
// The name of the category's icon in the kit's icon sets; "history" for a key outside the list.
[[nodiscard]] QString categoryIcon(const QString& category);
// The label of an action key: the known ones from the table, others built from the key's pieces
// ("order_form.deleted" reads "Order Form · Deleted").
[[nodiscard]] QString humanActionLabel(const QString& action);

// One choice of a filter: the value it sets and the label it shows.
struct ActivityChoice
{
    QString value;
    QString label;
    bool operator==(const ActivityChoice&) const = default;
};

// What the screen draws of one entry.
struct ActivityRow
{
    // The day header above the entry; empty when none stands there.
    QString dayHeader;
    QString icon;
    QString title;
    QString subtitle;
    Json item;
};

// The employee activity log: its filters (stored under "employee_activity"), the paged answer
// and the texts of its entries. Loads are numbered: only the latest one changes what is shown,
// and nothing changes once the state closed.
class EmployeeActivityState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSearchPauseMs = 300;
    static constexpr int kPageSize = 100;
    static constexpr int kPageCountLimit = 100000;
    static constexpr auto kFilterKey = "employee_activity";

    explicit EmployeeActivityState(SectionContext context, QObject* parent = nullptr);
    ~EmployeeActivityState() override;

    // Restores the stored filters and loads.
    void start();
    // Stops the search pause; later answers are dropped.
    void close();

    void restoreFilters();
    void persistFilters();
    QCoro::Task<void> load();
    QCoro::Task<void> clearFilters();
    [[nodiscard]] bool hasActiveFilters() const;
    [[nodiscard]] QString requestPath() const;

    // Every change restarts the search pause; the load after it is of the first page.
    void setSearchText(const QString& text);
    // Empties the search and loads the first page at once.
    void clearSearch();
    // Each loads the first page.
    void setCategory(const QString& category);
    void setEmployeeFilter(const QString& employee);
    void setActionFilter(const QString& action);
    void setFromDate(const std::optional<QString>& date);
    void setToDate(const std::optional<QString>& date);
    // An employee card: that employee, or all employees when it already is the filter.
    void toggleEmployee(const QString& employee);
    void previousPage();
    void nextPage();

    // "All employees", the answer's employees and then those of the totals (a later name wins
    // under the same id), and the filter's own id when the answer names it nowhere.
    [[nodiscard]] std::vector<ActivityChoice> employeeChoices() const;
    // "All actions", the answer's action types, and the filter's own key when the answer does
    // not list it, so the choice always shows what filters.
    [[nodiscard]] std::vector<ActivityChoice> actionChoices() const;
    [[nodiscard]] std::vector<Json> items() const;
    [[nodiscard]] std::vector<Json> employeeTotals() const;
    [[nodiscard]] qint64 total() const;
    [[nodiscard]] qint64 pageCount() const;
    // Where the pager may move; neither moves it while a load runs.
    [[nodiscard]] bool canGoPrevious() const { return m_page > 0; }
    [[nodiscard]] bool canGoNext() const;
    // "Page 2 of 5".
    [[nodiscard]] QString pageText() const;
    // "<total> recorded actions · …".
    [[nodiscard]] QString footerText() const;
    // The entries with their day headers, against the moment `now` (its time zone is the one
    // entries are shown in).
    [[nodiscard]] std::vector<ActivityRow> rows(const QDateTime& now = QDateTime::currentDateTime()) const;

    // "Today", "Yesterday" or yyyy-mm-dd: calendar days of `now`'s zone, whatever the hours
    // between them (a day of a clock change is not 24 hours long).
    [[nodiscard]] static QString formatDateKey(const QDateTime& when, const QDateTime& now = QDateTime::currentDateTime());
    // "9:05 AM", "12:30 PM".
    [[nodiscard]] static QString formatTime(const QDateTime& when);

    [[nodiscard]] const QString& searchText() const { return m_search; }
    [[nodiscard]] bool searchPending() const { return m_searchTimer.isActive(); }
    [[nodiscard]] const QString& employeeFilter() const { return m_employee; }
    [[nodiscard]] const QString& actionFilter() const { return m_action; }
    [[nodiscard]] const QString& category() const { return m_category; }
    [[nodiscard]] const std::optional<QString>& fromDate() const { return m_from; }
    [[nodiscard]] const std::optional<QString>& toDate() const { return m_to; }
    [[nodiscard]] qint64 page() const { return m_page; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const Json& answer() const { return m_answer; }
    // Grows with every answer taken, so a screen redraws the entries only when they changed.
    [[nodiscard]] quint64 answerRevision() const { return m_answerRevision; }

signals:
    void changed();

private:
    void firstPage();
    [[nodiscard]] bool live() const { return !m_closed && m_context.alive(); }

    SectionContext m_context;
    QString m_search;
    QTimer m_searchTimer;
    Json m_answer = Json::object();
    quint64 m_answerRevision = 0;
    QString m_employee;
    QString m_action;
    QString m_category = QStringLiteral("all");
    std::optional<QString> m_from;
    std::optional<QString> m_to;
    qint64 m_page = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_generation = 0;
    bool m_closed = false;
};
