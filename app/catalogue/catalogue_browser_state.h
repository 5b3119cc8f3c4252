#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "catalogue/catalogue_query.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CatalogueBrowserState;
class QWidget;
class SalesApi;
struct CatalogueShareSetup;

// One applied-filter chip: its label and what removing it does to the page's filters.
struct AppliedFilter
{
    QString label;
    std::function<void(CatalogueBrowserState&)> remove;
};

// Selected articles across pages; records are cached so they survive a page change.
struct CatalogueSelection
{
    QStringList ids;                    // in selection order
    Json records = Json::object();      // id to record, in cache order
    Json photosByProduct = Json::object();  // id to ticked photo ids
    bool selectedOnly = false;
    int selectedPage = 0;
    std::optional<QString> shortcutSignature;

    void cache(const Json& record);
    void clear();
};

// Whether ticking an article with several photos asks which of them to share.
enum class PhotoPicker : std::uint8_t { open, skip };

// `reset` goes back to the first page; `preserveSelection` false empties the selection.
struct CatalogueLoadOptions
{
    bool preserveSelection = true;
    bool reset = false;
};

// Everything the Catalogue page shows, without a widget: filters, the current
// service page, facets, selection and view. Loads are numbered so that only
// the latest may change the page; the shell's catalogue-state map is read on
// open and written whole on close.
class CatalogueBrowserState : public QObject
{
    Q_OBJECT

public:
    // `shellMap` must outlive the state or `close()` must run first.
    CatalogueBrowserState(SalesApi& api, Json& shellMap, bool isOwner, QObject* parent = nullptr);
    ~CatalogueBrowserState() override;

    // Starts fresh from the saved filters or continues from the shell's map.
    void open();
    // Writes the state into the shell's map and stops listening; later answers are dropped.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    QCoro::Task<void> load(CatalogueLoadOptions options = {});
    void restoreFilters();
    void persistFilters();
    QCoro::Task<void> loadPreference();
    QCoro::Task<void> setView(QString view);

    // Events that start loads.
    void setSearchText(const QString& text);
    void cancelSearchTimer();
    [[nodiscard]] bool searchPending() const { return m_searchTimer.isActive(); }
    void changeFilters(const CatalogueFilters& filters);
    void setArchiveMode(bool archive);
    void nextPage();
    void previousPage();
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] bool canGoPrevious() const;
    [[nodiscard]] bool canGoNext() const;

    // A right with the owner flag as its answer before the access record is loaded, unless named.
    [[nodiscard]] bool can(Right right, Unloaded unloaded = Unloaded::owner) const;
    [[nodiscard]] SalesApi& api() const { return m_api; }
    [[nodiscard]] bool isOwner() const { return m_isOwner; }

    // State read by the page and its parts.
    [[nodiscard]] const CatalogueFilters& filters() const { return m_filters; }
    [[nodiscard]] const std::vector<Json>& items() const { return m_items; }
    [[nodiscard]] const QStringList& categories() const { return m_categories; }
    [[nodiscard]] const QStringList& colors() const { return m_colors; }
    [[nodiscard]] const QStringList& sizes() const { return m_sizes; }
    [[nodiscard]] const Json& audiences() const { return m_audiences; }
    [[nodiscard]] const Json& facets() const { return m_facets; }
    [[nodiscard]] const std::optional<Json>& quarnRuntime() const { return m_quarnRuntime; }
    [[nodiscard]] bool archiveMode() const { return m_archiveMode; }
    [[nodiscard]] qint64 archivedCount() const { return m_archivedCount; }
    [[nodiscard]] const QString& view() const { return m_view; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loadedOnce() const { return m_loadedOnce; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] int requestSeq() const { return m_requestSeq; }

    // The selection, worked by the selection actions.
    [[nodiscard]] CatalogueSelection& selection() { return m_selection; }
    [[nodiscard]] const CatalogueSelection& selection() const { return m_selection; }
    [[nodiscard]] const QString& classifyAudience() const { return m_classifyAudience; }
    void setClassifyAudience(const QString& key) { m_classifyAudience = key; }

    // Who may tick and act on articles (catalogue_selection.cpp).
    [[nodiscard]] bool canClassify() const;
    [[nodiscard]] bool canShare() const;
    [[nodiscard]] bool canSelect() const;
    // Ticking and the selection bar's operations (catalogue_selection.cpp).
    // Ticking one article with several photos opens the photo picker; a bulk tick skips it.
    void selectArticle(const Json& record, bool ticked, PhotoPicker picker = PhotoPicker::open);
    // Asks which photos of a ticked article to share, over the page that shows this state (its
    // parent widget), and keeps the answer as the article's choice. Without a page nothing opens.
    QCoro::Task<void> pickItemPhotos(Json record);
    void selectThisPage();
    // Switches the "Selected only" view and goes to its first page.
    void toggleSelectedOnly();
    // The shortcut's switch: the view's page stays where it was.
    void setSelectedOnly(bool on);
    void clearSelection();
    [[nodiscard]] std::vector<Json> selectedRows() const;
    [[nodiscard]] std::vector<Json> visibleItems() const;
    [[nodiscard]] Json validSelectedPhotosForShare() const;
    // The archive request keeps the page busy from start to end, also across a load that ends meanwhile.
    [[nodiscard]] bool archiving() const { return m_archiving; }
    QCoro::Task<void> toggleArchiveIds(QStringList ids, bool archived);
    QCoro::Task<void> classify(std::vector<Json> records, QString audience);
    QCoro::Task<void> createAudience(QString name);
    // An audience was deleted elsewhere: filters and the classification target move off it.
    void audienceDeleted(const QString& id, const QString& replacement);
    // The shell's workspace refresh, run after changes that other sections show too.
    using WorkspaceRefresh = std::function<QCoro::Task<void>()>;
    void setWorkspaceRefresh(WorkspaceRefresh refresh) { m_workspaceRefresh = std::move(refresh); }
    QCoro::Task<void> refreshWorkspace();
    // Opens the order form with ticked articles; set from above, as the catalogue knows no orders.
    // Without one the selection bar does not offer it.
    using OrderFormOpener = std::function<void(QWidget* page, QStringList articleIds)>;
    void setOrderFormOpener(OrderFormOpener opener) { m_orderFormOpener = std::move(opener); }
    [[nodiscard]] const OrderFormOpener& orderFormOpener() const { return m_orderFormOpener; }
    // Sharing the selection and managing audiences (catalogue_share_entry.cpp). The share
    // dialog's opener may be replaced, so that tests see what it is given.
    using ShareDialogOpener = std::function<QCoro::Task<void>(QWidget* page, CatalogueShareSetup setup)>;
    void setShareDialogOpener(ShareDialogOpener opener) { m_shareDialogOpener = std::move(opener); }
    [[nodiscard]] CatalogueShareSetup shareSetup();
    QCoro::Task<void> shareSelected(QWidget* page);
    QCoro::Task<void> audienceSettings(QWidget* page);

    // Applied filters and their removal (catalogue_applied_filters.cpp).
    [[nodiscard]] std::vector<AppliedFilter> appliedFilters() const;
    void removeFilter(const AppliedFilter& chip);
    void clearFilters();
    [[nodiscard]] int audiencePickerRevision() const { return m_audiencePickerRevision; }
    void bumpAudiencePickerRevision() { ++m_audiencePickerRevision; }

signals:
    // Any shown state changed; the page redraws.
    void changed();
    // A floating notice for the page to show.
    void notice(const QString& text);

private:
    void continueFromMap(const Json& map);
    void takeAnswer(const Json& answer);
    [[nodiscard]] Json shellMapState() const;
    [[nodiscard]] QString filterKey() const;
    QCoro::Task<void> loadRuntime();

    SalesApi& m_api;
    Json& m_shellMap;
    bool m_isOwner;
    bool m_closed = false;
    QTimer m_searchTimer;
    QMetaObject::Connection m_changesSubscription;
    bool m_reloadPending = false;

    CatalogueFilters m_filters;
    std::vector<Json> m_items;
    QStringList m_categories;
    QStringList m_colors;
    QStringList m_sizes;
    Json m_audiences;
    Json m_facets = Json::object();
    std::optional<Json> m_quarnRuntime;
    bool m_archiveMode = false;
    qint64 m_archivedCount = 0;
    QString m_view = QStringLiteral("grid");
    int m_page = 0;
    qint64 m_total = 0;
    int m_requestSeq = 0;
    bool m_loading = false;
    bool m_loadedOnce = false;
    std::optional<QString> m_error;
    CatalogueSelection m_selection;
    QString m_classifyAudience = QStringLiteral("unclassified");

    // Selection actions (catalogue_selection.cpp): kept until the request succeeds,
    // so a retry after a lost answer is answered with the first answer.
    std::optional<QString> m_archiveRequestId;
    std::optional<QString> m_classifyRequestId;
    std::optional<QString> m_audienceRequestId;
    // What each kept id was taken for; another request takes a new id.
    QString m_archiveRequestKey;
    QString m_classifyRequestKey;
    QString m_audienceRequestKey;
    bool m_archiving = false;
    // One photo picker at a time.
    bool m_pickingPhotos = false;
    WorkspaceRefresh m_workspaceRefresh;
    OrderFormOpener m_orderFormOpener;
    ShareDialogOpener m_shareDialogOpener;
    // Raises the workspace-changed event for the others; this page reloads by itself after it.
    void announceOwnChange();
    // Sends one change and, when it succeeded, raises the event, also when the page went
    // meanwhile. Nothing on success, else the failure's text.
    QCoro::Task<std::optional<QString>> sendOwnChange(QString path, QString method, Json body);

    // Filter controls (catalogue_applied_filters.cpp).
    int m_audiencePickerRevision = 0;
};
