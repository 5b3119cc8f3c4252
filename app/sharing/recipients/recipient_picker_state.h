#pragma once

#include "api/json.h"
#include "customers/customer_directory_state.h"
#include "customers/profile_value_chooser.h"
#include "sharing/recipients/recipient_picker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class SalesApi;

// The three filters chosen in the profile value chooser; the business type has its own drop-down.
enum class RecipientFilter { City, Segment, Brand };

// The recipient picker's search, filters, pages and choosing, free of widgets. It edits the
// share dialog's chosen customers in place.
class CatalogueRecipientPickerState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSearchPauseMs = 300;
    static constexpr int kPageSize = 50;
    // The directory's limit: a share reaches no more customers than a bulk action.
    static constexpr int kMostChosen = kMostSelectedCustomers;
    static constexpr int kSearchLimit = 100;
    // The next page loads once the end of the list is this close.
    static constexpr int kLoadAhead = 300;
    static constexpr auto kFilterKey = "sharing_recipients";

    CatalogueRecipientPickerState(SalesApi* api, ChosenCustomers& selected, std::function<void()> onChanged,
                                  bool allowMultiple, QObject* parent = nullptr);
    ~CatalogueRecipientPickerState() override;

    // Restores the saved filters, loads the first page and asks for the profile options.
    void open();
    QCoro::Task<void> load(bool reset = false);
    // The picker went away: no pause runs on and answers still on their way are dropped.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    // Search.
    [[nodiscard]] const QString& searchText() const { return m_search; }
    // A change of the text: answers on their way are dropped at once, the search runs after a pause.
    void setSearchText(const QString& text);
    // Enter: the search runs at once.
    void submitSearch();
    void clearSearch();
    [[nodiscard]] bool searchPending() const { return m_pause.isActive(); }

    // Filters.
    [[nodiscard]] const QString& filter(RecipientFilter which) const;
    void setFilter(RecipientFilter which, const QString& value);
    [[nodiscard]] const QString& businessType() const { return m_businessType; }
    void setBusinessType(const QString& value);
    [[nodiscard]] bool hasFilters() const;
    void clearFilters();
    // The title and the choices offered for one filter (each value once, the current one included).
    [[nodiscard]] static QString filterTitle(RecipientFilter which);
    [[nodiscard]] ProfileValues filterOptions(RecipientFilter which) const;
    [[nodiscard]] static QString filterButtonText(const QString& title, const QString& value, const ProfileValues& options);
    // The drop-down's items (value, text) and the identity that changes with its value and count.
    [[nodiscard]] std::vector<std::pair<QString, QString>> businessTypeItems() const;
    [[nodiscard]] QString businessTypeIdentity() const;
    // What the next load saves under the filter key.
    [[nodiscard]] Json savedFilters() const;

    // The list request of a page.
    [[nodiscard]] QString requestPath(int page) const;

    // The list.
    [[nodiscard]] const std::vector<Json>& customers() const { return m_customers; }
    [[nodiscard]] std::vector<Json> shownRows() const;
    [[nodiscard]] bool selectedOnly() const { return m_selectedOnly; }
    void setSelectedOnly(bool on);
    [[nodiscard]] bool showsLoadMore() const { return m_hasMore && !m_selectedOnly; }
    // The scroll listener: `distance` is what lies between the visible end and the list's end.
    void onScroll(int distance);
    // "Retry": the first page again when nothing is loaded, else the page that failed.
    void retry();

    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] int nextPage() const { return m_nextPage; }
    [[nodiscard]] quint64 generation() const { return m_generation; }
    // Loads that ended, whether their answer was taken or dropped.
    [[nodiscard]] int finishedLoads() const { return m_finishedLoads; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const Json& profileOptions() const { return m_options; }
    [[nodiscard]] bool allowMultiple() const { return m_allowMultiple; }

    // Choosing.
    [[nodiscard]] const ChosenCustomers& selected() const { return m_selected; }
    [[nodiscard]] const Json* chosen(const QString& id) const;
    // The number the share goes to: the chosen entry's, else "primary".
    [[nodiscard]] QString phoneChoice(const Json& record) const;
    // Both add a customer only below kMostChosen (else they say why); the number menu still
    // changes the number of one already chosen.
    void tick(const Json& record, bool on);
    void choosePhone(const Json& record, const QString& phone);
    // Unticks by id (a chip's remove mark).
    void unchoose(const QString& id);
    void clearSelected();

    [[nodiscard]] static QString rowTitle(const Json& record);
    [[nodiscard]] QString rowSubtitle(const Json& record) const;
    [[nodiscard]] static bool hasSecondNumber(const Json& record);

signals:
    // Something shown changed.
    void updated();
    // A notice for the user: a choice beyond the limit.
    void notice(const QString& text);

private:
    QCoro::Task<void> loadOptions();
    // Redraws and tells the owner of the chosen customers.
    void changed();
    void put(const QString& id, Json entry);
    void saveFilters();
    [[nodiscard]] QString& filterRef(RecipientFilter which);
    [[nodiscard]] Json labelMap() const;

    QPointer<SalesApi> m_api;
    ChosenCustomers& m_selected;
    std::function<void()> m_onChanged;
    bool m_allowMultiple;

    QString m_search;
    QTimer m_pause;
    std::vector<Json> m_customers;
    int m_nextPage = 0;
    qint64 m_total = 0;
    quint64 m_generation = 0;
    int m_finishedLoads = 0;
    bool m_loading = true;
    bool m_hasMore = false;
    bool m_selectedOnly = false;
    std::optional<QString> m_error;
    Json m_options = Json::object();
    Json m_facets = Json::object();
    Json m_categoryLabels = Json::object();
    QString m_city;
    QString m_segment;
    QString m_brand;
    QString m_businessType = QStringLiteral("all");
    bool m_closed = false;
};
