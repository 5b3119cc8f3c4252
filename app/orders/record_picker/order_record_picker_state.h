#pragma once

#include "api/json.h"
#include "api/rights.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class SalesApi;

enum class RecordPickerMode { Customers, OrderArticles, CatalogueItems };

// What the caller hands the record picker.
struct RecordPickerArgs
{
    QPointer<SalesApi> api;
    bool customers = false;
    // Article mode: the order lookup with live stock instead of the catalogue.
    bool forOrders = false;
    // Ids the caller holds already: shown ticked, never picked again.
    QSet<QString> selected;
};

// How an article's stock tag reads and which colours it takes.
struct RecordStockTag
{
    enum class Tone { Plain, Short, Free };
    QString text;
    Tone tone = Tone::Plain;
};

// One small text under an article's name.
struct RecordDetail
{
    enum class Kind { Code, Category, Rate, Sizes, Colours };
    Kind kind;
    QString text;
};

// The record picker's search, paging and picks, free of widgets. Picks are keyed by the record's
// id as text and kept in picking order.
class RecordPickerState : public QObject
{
    Q_OBJECT

public:
    // Most records picked and already held together, on every way of picking.
    static constexpr int kMostPicked = 200;
    static constexpr int kSearchPauseMs = 250;

    explicit RecordPickerState(RecordPickerArgs args, QObject* parent = nullptr);

    [[nodiscard]] RecordPickerMode mode() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString searchLabel() const;
    [[nodiscard]] int pageSize() const;
    // The request of the current page for the current search text.
    [[nodiscard]] QString requestPath() const;

    [[nodiscard]] const QString& searchText() const { return m_searchText; }
    // A change of the text: the search runs once typing pauses.
    void setSearchText(const QString& text);
    // The clear button: no pause, the search runs at once.
    void clearSearch();
    [[nodiscard]] bool searchPending() const { return m_pause.isActive(); }

    QCoro::Task<void> load(bool reset = false);
    // The dialog closed: the pause ends and answers still on their way are dropped.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    [[nodiscard]] const std::vector<Json>& records() const { return m_records; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] quint64 generation() const { return m_generation; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] bool canGoOn() const;
    void previousPage();
    void nextPage();
    [[nodiscard]] QString pagingText() const;

    [[nodiscard]] bool isHeld(const Json& record) const;
    [[nodiscard]] bool isPicked(const Json& record) const;
    [[nodiscard]] bool canPickMore() const;
    // False when the record is held already or the limit is reached.
    bool pick(const Json& record);
    void unpick(const Json& record);
    // A row tap: picks or unpicks; held records stay as they are.
    void toggle(const Json& record);
    [[nodiscard]] int pickedCount() const { return int(m_pickOrder.size()); }
    [[nodiscard]] std::vector<Json> pickedRecords() const;
    [[nodiscard]] QString addLabel() const;

    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] bool showStock() const;
    [[nodiscard]] bool showRates() const;
    [[nodiscard]] bool showReserved() const;
    [[nodiscard]] static std::optional<double> stockQtyOf(const Json& article);

    [[nodiscard]] static QString customerLine(const Json& customer);
    [[nodiscard]] std::vector<RecordDetail> articleDetails(const Json& article) const;
    // None when stock is not shown.
    [[nodiscard]] std::optional<RecordStockTag> stockTag(const Json& article) const;
    [[nodiscard]] QString emptyText() const;

    [[nodiscard]] const RecordPickerArgs& args() const { return m_args; }

signals:
    void changed();

private:
    [[nodiscard]] Rights rights() const;

    RecordPickerArgs m_args;
    QString m_searchText;
    QTimer m_pause;
    std::vector<Json> m_records;
    QStringList m_pickOrder;
    QHash<QString, Json> m_picked;
    int m_page = 0;
    // The page of the rows shown: a page that failed to load is not counted as reached.
    int m_shownPage = 0;
    qint64 m_total = 0;
    quint64 m_generation = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_closed = false;
};
