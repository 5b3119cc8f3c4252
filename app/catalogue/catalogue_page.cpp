/*
 * Builds the catalogue page once and from then on brings it into line with the browser's state.
 * The constructor lays out the toolbar, search, filters, grid, list and paging, partly as empty
 * holders; redraw() then fills, shows or hides them from the state. Controls pass clicks and typed
 * text to the state, and a later redraw() reads the result back. Parts that are dear to remake go
 * through rebuild(), which compares a signature of their inputs and keeps the old widgets while it
 * is the same. The applied filters live in one panel that moves between a strip above the page and
 * a column beside it as the width crosses a limit.
 */
#include "catalogue/catalogue_page.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_facets.h"
#include "catalogue/catalogue_filter_controls.h"
#include "catalogue/catalogue_grid.h"
#include "kit/kit_key_rows.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_marks.h"
#include "catalogue/catalogue_quick_filters.h"
#include "catalogue/catalogue_selection_bar.h"
#include "catalogue/search_field.h"
#include "customers/stock_group_organiser.h"
#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_segments.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kToolbarGap = Space::m;
constexpr int kFilterGap = Space::m;
constexpr int kQuickChipGap = Space::s;
constexpr int kEmptyMargin = Space::xxl;
constexpr int kPagingGap = Space::l;
constexpr int kChipColumnGap = Space::xl;
constexpr int kCompactChipsGap = Space::ml;
constexpr int kProgressHeight = 28;
constexpr int kFailureGap = Space::sm;
constexpr int kSearchMark = 20;
constexpr QRgb kFailure = Palette::danger;

// An archive request keeps the page busy to its end, also when a load ends meanwhile.
bool busy(const CatalogueBrowserState& state)
{
    return state.loading() || state.archiving();
}

// The margin sits on a holder: the style sheet's polish resets a label's own margins.
QWidget* emptyText(const QString& text, const QString& identity, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(identity);
    column(holder)->setContentsMargins(kEmptyMargin, kEmptyMargin, kEmptyMargin, kEmptyMargin);
    auto* label = bodyText(text, holder);
    // drawArticles() finds the label by this suffix when it changes the text, so the two must stay
    // the same.
    label->setObjectName(identity + QStringLiteral("-text"));
    label->setWordWrap(true);
    holder->layout()->addWidget(label);
    return holder;
}

// The answers of every permission a row reads, so a changed access map redraws it.
QString permissionsOf(const CatalogueBrowserState& state, std::initializer_list<Right> rights)
{
    // Each right is asked in both ways, since the controls use both: two rights give four digits,
    // and "1100" means that both are granted with Unloaded::granted but not without it. One pass
    // alone would miss a change in the other answer.
    QString text;
    for (const Right right : rights) text += state.can(right, Unloaded::granted) ? u'1' : u'0';
    for (const Right right : rights) text += state.can(right) ? u'1' : u'0';
    return text;
}

// Lists are joined with one control character and the fields with another, so a value cannot slip
// from one field to the next: colour "Red" without sizes differs from size "Red" without colours.
// A filter that the row shows but this text lacks would leave old controls standing. The search is
// trimmed, so a trailing blank changes nothing here.
QString filtersSignature(const CatalogueFilters& f)
{
    return QStringList{f.search.trimmed(), f.audience.key(), choiceKey(f.photos), choiceKey(f.stock),
                       f.availabilityPolicy.key(), choiceKey(f.arrivals),
                       QString::number(f.arrivalLimit), f.sort, f.direction, f.groups.join(u'\x1f'),
                       f.selectedColors.join(u'\x1f'), f.selectedSizes.join(u'\x1f')}
        .join(u'\x1e');
}

// "Booking policy" is offered to those who may see the policy or set it.
bool bookingPolicyOffered(const CatalogueBrowserState& state)
{
    return state.can(Right::ordersStockShowPolicy, Unloaded::granted)
           || state.can(Right::catalogueAvailabilityPolicy);
}

// What a labelled choice stores before it loads the first page.
template <FilterKind Kind>
std::function<void(const QString&)> storing(CatalogueBrowserState& state, Kind CatalogueFilters::*field)
{
    // The state is held by reference and must outlive the control that keeps this function;
    // `field` picks the member of the filters to set.
    return [&state, field](const QString& key) {
        // A key that names no choice of this kind is dropped, and the filters stay as they are.
        const std::optional<Kind> choice = filterChoice<Kind>(key);
        if (!choice) return;
        // The filters are copied when the choice is made, not when the control is built, so
        // changes made in between are kept; one field is replaced and the whole set handed back.
        CatalogueFilters filters = state.filters();
        filters.*field = *choice;
        state.changeFilters(filters);
    };
}

// The key is checked against PolicyFilter, but what is stored is a PolicyChoice made from it, so
// storing() with its plain member does not fit this field.
std::function<void(const QString&)> storingPolicy(CatalogueBrowserState& state)
{
    return [&state](const QString& key) {
        if (!filterChoice<PolicyFilter>(key)) return;
        CatalogueFilters filters = state.filters();
        filters.availabilityPolicy = PolicyChoice::of(key);
        state.changeFilters(filters);
    };
}

// The key is not checked here: whatever AudienceFilter::of() makes of it is stored.
std::function<void(const QString&)> storingAudience(CatalogueBrowserState& state)
{
    return [&state](const QString& key) {
        CatalogueFilters filters = state.filters();
        filters.audience = AudienceFilter::of(key);
        state.changeFilters(filters);
    };
}

// The organiser, then the page again once it closed; a failed load of the groups is a notice.
QCoro::Task<void> organiseGroups(QPointer<CatalogueBrowserState> state, QPointer<QWidget> page)
{
    // Both pointers are guarded copies owned by the coroutine. They are tested here and again
    // after the wait, because the page or the state may be destroyed while the organiser is open.
    if (!state || !page) co_return;
    try {
        co_await organiseStockGroups(page, state->api());
    } catch (const std::exception& error) {
        // The notice needs a page to appear on; if that has gone, the failure ends here. Either
        // way the catalogue is not loaded again.
        if (page) toast(page, failureText(error));
        co_return;
    }
    if (state && page) state->load();
}

}  // namespace

QString catalogueStatusCaption(const CatalogueBrowserState& state)
{
    // An earlier load counts before an error, so a failed reload keeps its figures: 12 articles
    // and an error read "12 articles (last loaded results) · …". The failure text is for a
    // catalogue that has never loaded.
    if (state.loadedOnce()) {
        QString text = QString::number(state.total()) + QStringLiteral(" articles");
        if (state.error()) text += QStringLiteral(" (last loaded results)");
        return text + QStringLiteral(" · saved classifications stay attached when Tally updates prices or details.");
    }
    if (state.error()) return QStringLiteral("Catalogue could not be loaded. Your saved articles have not been removed.");
    return QStringLiteral("Loading catalogue…");
}

QString catalogueEmptyText(const CatalogueBrowserState& state)
{
    // Filters are tested before the archive, so an archive narrowed to nothing speaks of the
    // filters and not of an empty archive.
    if (!state.appliedFilters().empty())
        return QStringLiteral("No articles match. Adjust filters or import your catalogue.");
    if (state.archiveMode()) return QStringLiteral("No archived articles. Articles you archive wait here.");
    return QStringLiteral("No articles yet. Add an article or import your catalogue.");
}

// Pages count from 0 in the state and from 1 on the screen: page 0 of 3 reads "Page 1 of 3". While
// just the selected articles are shown, they have a page number of their own.
QString cataloguePagingText(const CatalogueBrowserState& state)
{
    const auto& selection = state.selection();
    const int shown = (selection.selectedOnly ? selection.selectedPage : state.page()) + 1;
    return QStringLiteral("Page %1 of %2").arg(shown).arg(state.pageCount());
}

// The order of building matters: the grid is given the search field, so buildSearch() comes first,
// and redraw() touches nearly every member, so it comes last.
CataloguePage::CataloguePage(CatalogueBrowser& browser, QWidget* parent)
    : QWidget(parent), m_browser(browser), m_state(browser.state())
{
    setObjectName(QStringLiteral("catalogue-page"));
    m_outer = column(this);
    m_compactHolder = new QWidget(this);
    m_compactHolder->setObjectName(QStringLiteral("catalogue-chips-compact"));
    column(m_compactHolder)->setContentsMargins(0, 0, 0, kCompactChipsGap);
    m_outer->addWidget(m_compactHolder);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_main = new QWidget(this);
    m_main->setObjectName(QStringLiteral("catalogue-main"));
    // Aligned to the top, the main part and the chip column each keep their own height instead of
    // stretching to the taller one.
    row->addWidget(m_main, 1, Qt::AlignTop);
    m_sideHolder = new QWidget(this);
    m_sideHolder->setObjectName(QStringLiteral("catalogue-chips-column"));
    column(m_sideHolder)->setContentsMargins(kChipColumnGap, 0, 0, 0);
    // The fixed width includes the left margin, so the panel inside gets the full
    // kCatalogueChipColumnWidth.
    m_sideHolder->setFixedWidth(kChipColumnGap + kCatalogueChipColumnWidth);
    row->addWidget(m_sideHolder, 0, Qt::AlignTop);
    m_outer->addLayout(row);
    // Takes up the spare height, so a short page stays at the top.
    m_outer->addStretch(1);

    auto* main = column(m_main);
    m_syncBarHolder = new QWidget(m_main);
    m_syncBarHolder->setObjectName(QStringLiteral("catalogue-sync-bar-holder"));
    column(m_syncBarHolder);
    main->addWidget(m_syncBarHolder);
    main->addWidget(buildToolbar());
    main->addSpacing(Space::l);
    main->addWidget(buildSearch());
    main->addSpacing(Space::m);
    main->addWidget(buildQuickChips());
    main->addSpacing(Space::ml);
    // Left empty here; drawFilterRow() fills it, and the layout set on the next lines is the one
    // rebuild() clears and refills.
    m_filterRow = new QWidget(m_main);
    m_filterRow->setObjectName(QStringLiteral("catalogue-filter-row"));
    column(m_filterRow);
    main->addWidget(m_filterRow);
    main->addSpacing(Space::m);
    m_caption = caption(QString(), m_main);
    m_caption->setObjectName(QStringLiteral("catalogue-status"));
    m_caption->setWordWrap(true);
    main->addWidget(m_caption);

    m_selectionHolder = new QWidget(m_main);
    column(m_selectionHolder);
    // drawSelectionBar() hides and shows the slot but rebuilds the holder inside it, so the gap
    // above the bar comes and goes with the bar.
    m_selectionSlot = slot(m_selectionHolder, 12, main);

    m_progress = new NabruProgress({.animate = true, .height = kProgressHeight}, m_main);
    m_progress->setObjectName(QStringLiteral("catalogue-loading"));
    m_loadingSlot = slot(m_progress, 12, main);

    // The button under the text, where the eye goes next, however wide the page.
    auto* failure = new QWidget(m_main);
    auto* failureRow = column(failure);
    failureRow->setSpacing(kFailureGap);
    m_errorText = new QLabel(failure);
    m_errorText->setObjectName(QStringLiteral("catalogue-error"));
    m_errorText->setWordWrap(true);
    // Lets the user mark and copy the failure text.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleLabel(m_errorText, tone(kFailure), nabruFont(TextSize::label, Weight::semibold), 1.45);
    failureRow->addWidget(m_errorText);
    auto* retry = outlinedButton(QStringLiteral("Retry catalogue"), failure);
    retry->setObjectName(QStringLiteral("catalogue-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { m_state.load(); });
    failureRow->addWidget(retry, 0, Qt::AlignLeft);
    m_errorSlot = slot(failure, 12, main);

    main->addSpacing(Space::l);
    m_noMatch = emptyText(QStringLiteral("No articles match. Adjust filters or import your catalogue."),
                          QStringLiteral("catalogue-no-match"), m_main);
    main->addWidget(m_noMatch);
    m_grid = new CataloguePhotoGrid(m_state, m_main);
    m_grid->setObjectName(QStringLiteral("catalogue-grid"));
    m_grid->keys()->setEntry(m_search);
    main->addWidget(m_grid);
    m_noSelected = emptyText(QStringLiteral("No items selected. Choose All items to continue browsing."),
                             QStringLiteral("catalogue-no-selected"), m_main);
    main->addWidget(m_noSelected);
    m_list = new CatalogueDetailedList(m_state, m_main);
    m_list->setObjectName(QStringLiteral("catalogue-list"));
    main->addWidget(m_list);
    main->addSpacing(Space::l);
    m_pagingSlot = buildPaging();
    main->addWidget(m_pagingSlot);

    // placeChips(), called from redraw(), reads this flag, so it is set first. The width may still
    // be provisional here; resizeEvent() puts it right once the page gets its size.
    m_wide = width() >= kCatalogueChipColumnFrom;
    redraw();
}

// Wraps the content in a holder that carries the gap above it as a top margin. Hiding the holder
// takes the gap away too, whereas spacing added to the main layout would remain as an empty band.
// The caller keeps the returned holder and switches its visibility, not that of the content.
QWidget* CataloguePage::slot(QWidget* content, int gapAbove, QVBoxLayout* main)
{
    auto* holder = new QWidget(m_main);
    auto* layout = column(holder);
    layout->setContentsMargins(0, gapAbove, 0, 0);
    content->setParent(holder);
    layout->addWidget(content);
    main->addWidget(holder);
    return holder;
}

QWidget* CataloguePage::buildToolbar()
{
    auto* bar = new QWidget(m_main);
    bar->setObjectName(QStringLiteral("catalogue-toolbar"));
    auto* row = new WrapRow(kToolbarGap, kToolbarGap, bar);

    const QColor mark = tone(Palette::primary);
    // The count in "Archive (0)" is a start value; drawToolbar() writes the real one under the
    // same "archive" key.
    m_archiveSwitch = new KitSegments({{QStringLiteral("catalogue"), QStringLiteral("Catalogue"),
                                        catalogueIcon(CatalogueMark::Grid, mark)},
                                       {QStringLiteral("archive"), QStringLiteral("Archive (0)"),
                                        catalogueIcon(CatalogueMark::ArchiveBox, mark)}},
                                      QStringLiteral("catalogue"), bar);
    m_archiveSwitch->setObjectName(QStringLiteral("catalogue-archive-switch"));
    connect(m_archiveSwitch, &KitSegments::chosen, this,
            [this](const QString& side) { m_state.setArchiveMode(side == QLatin1String("archive")); });
    row->addWidget(m_archiveSwitch);

    if (sectionDialogs().tallyImport && m_state.can(Right::tallySync)) {
        QPushButton* tally = outlinedButton(QStringLiteral("Import from Tally"), bar);
        tally->setObjectName(QStringLiteral("catalogue-import-tally"));
        tally->setIcon(catalogueIcon(CatalogueMark::Sync, mark));
        connect(tally, &QPushButton::clicked, this, [this] {
            const QPointer<CataloguePage> page(this);
            // The import is given a step to run afterwards: it refreshes the workspace and then
            // loads the catalogue. The page is checked before and after the wait, since it may be
            // closed during either.
            sectionDialogs().tallyImport(this, m_state.api(), [page]() -> QCoro::Task<void> {
                if (!page) co_return;
                co_await page->m_state.refreshWorkspace();
                if (page) page->m_state.load();
            });
        });
        row->addWidget(tally);
    }

    // The keys "grid" and "list" are the state's own names for the views: a choice goes to
    // setView() as it is, drawToolbar() sets the switch from view(), and drawArticles() compares
    // with "list".
    m_viewSwitch = new KitSegments({{QStringLiteral("grid"), QStringLiteral("Photo grid"),
                                     catalogueIcon(CatalogueMark::PhotoLibrary, mark)},
                                    {QStringLiteral("list"), QStringLiteral("Detailed list"),
                                     catalogueIcon(CatalogueMark::List, mark)}},
                                   QStringLiteral("grid"), bar);
    m_viewSwitch->setObjectName(QStringLiteral("catalogue-view-switch"));
    connect(m_viewSwitch, &KitSegments::chosen, this, [this](const QString& view) { m_state.setView(view); });
    row->addWidget(m_viewSwitch);

    // Stays empty until drawToolbar() puts in the sort heading, whose columns depend on the state.
    m_sortHolder = new QWidget(bar);
    column(m_sortHolder);
    row->addWidget(m_sortHolder);

    m_refresh = iconButton(catalogueIcon(CatalogueMark::Refresh, mark), QStringLiteral("Refresh catalogue"), bar);
    m_refresh->setObjectName(QStringLiteral("catalogue-refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_state.load(); });
    row->addWidget(m_refresh);
    return bar;
}

QWidget* CataloguePage::buildSearch()
{
    const SearchField field = magnifierSearchField(QStringLiteral("Search catalogue"), kSearchMark, m_main);
    m_searchFrame = field.frame;
    m_search = field.edit;
    m_searchFrame->setObjectName(QStringLiteral("catalogue-search-box"));
    m_search->setObjectName(QStringLiteral("catalogue-search"));
    m_search->setPlaceholderText(QStringLiteral("Name, code, group, description, size or colour"));
    // Set before textChanged is connected, so taking over the state's text does not report it back
    // as typing.
    m_search->setText(m_state.filters().search);
    // eventFilter() follows the field's focus and passes it to the frame around it.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state.setSearchText(text); });
    return GuideAnchor::mark(m_searchFrame, QStringLiteral("search"));
}

QWidget* CataloguePage::buildQuickChips()
{
    m_quickScroll = new QScrollArea(m_main);
    m_quickScroll->setObjectName(QStringLiteral("catalogue-quick-chips"));
    m_quickScroll->setFrameShape(QFrame::NoFrame);
    // The strip grows with the view, and the stretch after the last chip takes the extra width, so
    // the chips stay at the left.
    m_quickScroll->setWidgetResizable(true);
    // No upright bar is needed, because drawQuickChips() fixes the height to that of the chips.
    m_quickScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_quickScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_quickScroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(m_quickScroll);
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kQuickChipGap);
    for (const QuickFilterChip& chip : quickFilterChips()) {
        auto* button = chipButton(chip.label, strip);
        button->setObjectName(chip.id);
        // The handler keeps the id and looks the rule up again on a click, so it does not hold on
        // to the loop's reference.
        const QString id = chip.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            for (const QuickFilterChip& rule : quickFilterChips()) {
                if (rule.id != id) continue;
                // The chip shows the filter's state, not its own toggle.
                m_quick[id]->setChecked(quickFilterChosen(rule, m_state.filters()));
                m_state.changeFilters(quickFilterTapped(rule, m_state.filters()));
                return;
            }
        });
        row->addWidget(button);
        m_quick[chip.id] = button;
    }
    row->addStretch(1);
    m_quickScroll->setWidget(strip);
    // Its showing and hiding change the height the strip needs; eventFilter() measures again then.
    m_quickScroll->horizontalScrollBar()->installEventFilter(this);
    return m_quickScroll;
}

QWidget* CataloguePage::buildPaging()
{
    auto* holder = new QWidget(m_main);
    holder->setObjectName(QStringLiteral("catalogue-paging"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kPagingGap);
    row->addStretch(1);
    m_previous = outlinedButton(QStringLiteral("Previous page"), holder);
    m_previous->setObjectName(QStringLiteral("catalogue-previous-page"));
    connect(m_previous, &QPushButton::clicked, this, [this] { m_state.previousPage(); });
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    m_pageText = bodyText(QString(), holder);
    m_pageText->setObjectName(QStringLiteral("catalogue-page-text"));
    row->addWidget(m_pageText, 0, Qt::AlignVCenter);
    m_next = outlinedButton(QStringLiteral("Next page"), holder);
    m_next->setObjectName(QStringLiteral("catalogue-next-page"));
    connect(m_next, &QPushButton::clicked, this, [this] { m_state.nextPage(); });
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return holder;
}

// Replaces what a holder contains, but just when the signature differs from the one last stored
// for that holder; the first call has none and so builds. With the same signature the old widgets
// stay, with their focus and any half-typed input. The signature must therefore cover everything
// `build` reads, or the holder goes on showing old values. `build` runs before this returns, so it
// may capture locals by reference.
template <typename Build>
void CataloguePage::rebuild(QWidget* holder, const QString& signature, Build build)
{
    auto it = m_signatures.find(holder);
    if (it != m_signatures.end() && it->second == signature) return;
    // Stored before building, so a call for the same holder and signature from within `build`
    // returns at once.
    m_signatures[holder] = signature;
    auto* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // A control may be rebuilt from inside its own handler: let it finish first.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, so it is deleted here, apart from its
        // widget.
        delete item;
    }
    // A build may return null, which leaves the holder empty, as drawSyncBar() does for users
    // without the right.
    if (QWidget* fresh = build(holder)) layout->addWidget(fresh);
}

void CataloguePage::redraw()
{
    // Setting controls below can lead back here through their signals. Such a nested call is
    // dropped, not queued, so the outer pass carries on undisturbed.
    if (m_drawing) return;
    m_drawing = true;
    // Rows rebuilt above the grid take from the time its new cards get in this turn.
    m_grid->startTurn();
    // Painting is held back until all parts are set, so no half-drawn page appears; the matching
    // call below must be reached on each way out.
    setUpdatesEnabled(false);
    drawSyncBar();
    drawToolbar();
    // Set only when the state's text differs (e.g. after "Clear filters"), so typing keeps its cursor.
    if (m_search->text() != m_state.filters().search) {
        // Without the blocker, setText() would send the text to setSearchText() as if the user had
        // typed it.
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_state.filters().search);
    }
    drawQuickChips();
    drawFilterRow();
    m_caption->setText(catalogueStatusCaption(m_state));
    drawSelectionBar();
    // Covers archiving as well as loading, so the progress shows for both.
    m_loadingSlot->setVisible(busy(m_state));
    m_errorSlot->setVisible(m_state.error().has_value());
    if (m_state.error()) m_errorText->setText(*m_state.error());
    drawArticles();
    drawPaging();
    placeChips();
    setUpdatesEnabled(true);
    m_drawing = false;
}

// The Tally sync bar for those who may sync or edit the catalogue; made again only when what
// it is given changes, so its summary and poll survive every other redraw.
void CataloguePage::drawSyncBar()
{
    const auto& make = sectionDialogs().catalogueSyncBar;
    const bool shown = make && (m_state.can(Right::tallySync) || m_state.can(Right::catalogueEdit));
    const bool canSync = m_state.can(Right::tallySync);
    // Two digits: "11" is a bar with syncing, "10" a bar for someone who may edit but not sync,
    // and a leading 0 leaves the holder empty.
    const QString signature = QStringLiteral("%1%2").arg(int(shown)).arg(int(canSync));
    rebuild(m_syncBarHolder, signature, [this, shown, canSync, &make](QWidget* holder) -> QWidget* {
        if (!shown) return nullptr;
        const QPointer<CataloguePage> page(this);
        CatalogueSyncBarInput input;
        input.api = &m_state.api();
        input.canSync = canSync;
        // The bar may report after the page has closed, so the function holds a guarded pointer
        // and does nothing once that is null.
        input.onCompleted = [page] {
            if (!page) return;
            // The page is a parameter and not a capture: parameters are copied into the coroutine,
            // while this unnamed lambda and its captures are gone at the end of the statement,
            // when the refresh may still be waiting.
            [](QPointer<CataloguePage> page) -> QCoro::Task<void> {
                co_await page->m_state.refreshWorkspace();
                if (page) page->m_state.load();
            }(page);
        };
        const auto& openImport = sectionDialogs().tallyImport;
        // Left unset when the user may not sync or no import dialog is registered. The lambda
        // below takes its own copy of `openImport`, not the reference.
        if (canSync && openImport)
            input.onOpenImport = [page, openImport] {
                if (!page) return;
                auto closed = [page]() -> QCoro::Task<void> {
                    if (!page) co_return;
                    co_await page->m_state.refreshWorkspace();
                    if (page) page->m_state.load();
                };
                openImport(page, page->m_state.api(), closed);
            };
        return make(input, holder);
    });
}

void CataloguePage::drawToolbar()
{
    m_archiveSwitch->setCurrent(m_state.archiveMode() ? QStringLiteral("archive") : QStringLiteral("catalogue"));
    // Written on each redraw, so the count follows articles as they are archived and restored.
    m_archiveSwitch->setText(QStringLiteral("archive"), QStringLiteral("Archive (%1)").arg(m_state.archivedCount()));
    m_viewSwitch->setCurrent(m_state.view());
    const Json columns = catalogueToolbarSortColumns(m_state);
    // Sort, direction and the columns on offer are what the heading is made from, so a change in
    // any of them makes a new one.
    const QString signature = m_state.filters().sort + u':' + m_state.filters().direction + u':' + qs(columns.dump());
    rebuild(m_sortHolder, signature, [this, &columns](QWidget* holder) {
        return catalogueSortHeading(m_state, QStringLiteral("Sort articles"), columns, holder);
    });
    // Off while busy, so that a click cannot start another load on top of a running request.
    m_refresh->setEnabled(!busy(m_state));
}

// Besides redraw(), a resize and the scroll bar's coming and going call this, because the height
// set at the end depends on the width.
void CataloguePage::drawQuickChips()
{
    const auto can = [this](Right right) { return m_state.can(right, Unloaded::granted); };
    for (const QuickFilterChip& chip : quickFilterChips()) {
        QPushButton* button = m_quick[chip.id];
        button->setVisible(quickFilterShown(chip, can));
        button->setChecked(quickFilterChosen(chip, m_state.filters()));
    }
    // Room for the sideways scroll bar only when the chips do not fit.
    const int chipsHeight = m_quickScroll->widget()->sizeHint().height();
    // Measured after the loop, since hidden chips take no room in the strip's size hint. With
    // chips 32 high and a bar of 10, the area is 42 high when they overflow and 32 when they fit.
    const bool overflow = m_quickScroll->widget()->sizeHint().width() > m_quickScroll->width();
    m_quickScroll->setFixedHeight(chipsHeight + (overflow ? m_quickScroll->horizontalScrollBar()->sizeHint().height() : 0));
}

void CataloguePage::drawFilterRow()
{
    const CatalogueFilters& f = m_state.filters();
    // Holds whatever the row below reads: the filters, the offered values, the busy state and the
    // permissions. A control that depends on something else needs that added here, or it will not
    // follow the change. A third separator keeps these parts apart from those inside
    // filtersSignature().
    const QString signature = QStringList{filtersSignature(f), busy(m_state) ? "1" : "0",
                                          qs(m_state.facets().dump()), qs(m_state.audiences().dump()),
                                          m_state.categories().join(u'\x1f'), m_state.colors().join(u'\x1f'),
                                          m_state.sizes().join(u'\x1f'),
                                          QString::number(m_state.audiencePickerRevision()),
                                          m_state.canClassify() ? "1" : "0",
                                          permissionsOf(m_state, {Right::catalogueStock, Right::cataloguePhotos,
                                                                  Right::ordersStockShowPolicy,
                                                                  Right::catalogueAvailabilityPolicy})}
                                  .join(u'\x1d');
    rebuild(m_filterRow, signature, [this, &f](QWidget* holder) -> QWidget* {
        auto* row = new QWidget(holder);
        auto* wrap = new WrapRow(kFilterGap, kFilterGap, row);
        QWidget* page = &m_browser;
        CatalogueBrowserState& state = m_state;
        if (state.canClassify()) {
            QPushButton* organise = outlinedButton(QStringLiteral("Organise stock groups"), row);
            organise->setObjectName(QStringLiteral("catalogue-organise-groups"));
            organise->setIcon(catalogueIcon(CatalogueMark::Tree, tone(Palette::primary)));
            connect(organise, &QPushButton::clicked, this, [this] {
                // Nobody waits for the returned task; the coroutine runs on by itself, which is
                // why it catches the organiser's errors and guards its pointers.
                organiseGroups(QPointer<CatalogueBrowserState>(&m_state), QPointer<QWidget>(&m_browser));
            });
            wrap->addWidget(organise);
        }
        wrap->addWidget(catalogueSelect(state, page, FilterSelect::Arrivals, choiceKey(f.arrivals), arrivalChoices(),
                                        storing(state, &CatalogueFilters::arrivals), row));
        // The limit belongs to the latest arrivals alone. The arrivals choice is part of the
        // signature, so picking or leaving it rebuilds the row and this field comes or goes.
        if (f.arrivals == ArrivalFilter::Latest) wrap->addWidget(arrivalLimitField(state, row));
        wrap->addWidget(catalogueSelect(state, page, FilterSelect::Audience, f.audience.key(), audienceChoices(state),
                                        storingAudience(state), row));
        wrap->addWidget(stockGroupField(state, page, row));
        wrap->addWidget(catalogueFacetPicker(state, page, FacetKind::Colour, row));
        wrap->addWidget(catalogueFacetPicker(state, page, FacetKind::Size, row));
        // Asked with Unloaded::granted, as in the first pass of permissionsOf(), so a different
        // answer also changes the signature.
        if (state.can(Right::catalogueStock, Unloaded::granted))
            wrap->addWidget(catalogueSelect(state, page, FilterSelect::Stock, choiceKey(f.stock),
                                            catalogueStockChoices(state),
                                            storing(state, &CatalogueFilters::stock), row));
        if (state.can(Right::cataloguePhotos, Unloaded::granted))
            wrap->addWidget(catalogueSelect(state, page, FilterSelect::Photos, choiceKey(f.photos),
                                            cataloguePhotoChoices(state),
                                            storing(state, &CatalogueFilters::photos), row));
        if (bookingPolicyOffered(state))
            wrap->addWidget(catalogueSelect(state, page, FilterSelect::BookingPolicy, f.availabilityPolicy.key(),
                                            bookingPolicyChoices(),
                                            storingPolicy(state), row));
        return row;
    });
}

void CataloguePage::drawSelectionBar()
{
    const bool shown = m_state.canSelect() && m_state.loadedOnce() && !m_state.error();
    m_selectionSlot->setVisible(shown);
    // The old bar and its signature stay while the slot is hidden, so a bar whose inputs have not
    // changed comes back as it was.
    if (!shown) return;
    const auto& selection = m_state.selection();
    QStringList itemIds;
    // The ids of the loaded articles are part of the signature, so turning the page remakes the
    // bar even when the selection is the same.
    for (const Json& record : m_state.items()) itemIds << qs(jsonText(record.value("id", Json())));
    const QString signature =
        QStringList{selection.ids.join(u'\x1f'), selection.selectedOnly ? "1" : "0", busy(m_state) ? "1" : "0",
                    m_state.archiveMode() ? "1" : "0", itemIds.join(u'\x1f'), m_state.classifyAudience(),
                    qs(m_state.audiences().dump()), m_state.canShare() ? "1" : "0", m_state.canClassify() ? "1" : "0",
                    permissionsOf(m_state, {Right::catalogueBulkEdit, Right::catalogueArchive, Right::ordersCreate})}
            .join(u'\x1d');
    // The bar is given the browser as well as the holder, as the controls of the filter row are.
    rebuild(m_selectionHolder, signature,
            [this](QWidget* holder) { return catalogueSelectionBar(m_state, &m_browser, holder); });
}

void CataloguePage::drawArticles()
{
    const std::vector<Json> visible = m_state.visibleItems();
    // Any view other than "list" counts as the grid, so an unknown name still shows articles.
    const bool grid = m_state.view() != QLatin1String("list");
    // Holds for a finished, successful load without articles. It looks at the loaded items and not
    // at the visible ones, which may be empty just because nothing is selected.
    const bool empty = !m_state.loading() && m_state.loadedOnce() && !m_state.error() && m_state.items().empty();
    // Only a filter the user set is offered as the reason for an empty page.
    if (empty)
        if (auto* text = m_noMatch->findChild<QLabel*>(m_noMatch->objectName() + QStringLiteral("-text")))
            text->setText(catalogueEmptyText(m_state));
    m_noMatch->setVisible(empty);
    m_grid->setVisible(grid);
    // Just the view on show gets the articles; the other one catches up at the redraw after the
    // user switches to it.
    if (grid) m_grid->setItems(visible);
    m_noSelected->setVisible(m_state.selection().selectedOnly && visible.empty());
    // Unlike the grid, the list is hidden when there is nothing to show, and it then keeps its
    // former items.
    const bool list = !grid && !visible.empty();
    m_list->setVisible(list);
    if (list) m_list->setItems(visible);
}

void CataloguePage::drawPaging()
{
    // Hidden before the first load and after a failure, when the page number would say nothing
    // about what is shown.
    m_pagingSlot->setVisible(m_state.loadedOnce() && !m_state.error());
    m_pageText->setText(cataloguePagingText(m_state));
    // Both buttons are off while busy, so quick clicks cannot ask for further pages before the
    // running request ends.
    m_previous->setEnabled(m_state.canGoPrevious() && !busy(m_state));
    m_next->setEnabled(m_state.canGoNext() && !busy(m_state));
}

void CataloguePage::placeChips()
{
    std::vector<AppliedFilter> chips = m_state.appliedFilters();
    // The panel itself is kept when the last filter goes; the next filter refills it through
    // setChips() if the form is still the same.
    if (chips.empty()) {
        m_compactHolder->hide();
        m_sideHolder->hide();
        return;
    }
    const bool compact = !m_wide;
    QWidget* holder = compact ? m_compactHolder : m_sideHolder;
    (compact ? m_sideHolder : m_compactHolder)->hide();
    if (!m_chips || m_chipsCompact != compact) {
        // The other form is another panel; the compact one keeps its own memory while it lives.
        if (m_chips) m_chips->deleteLater();
        // A new panel is made for the first chips and whenever the page crosses the width limit,
        // because the form is fixed at construction and each form has its own holder.
        m_chips = new CatalogueAppliedFilters(std::move(chips), [this] { m_state.clearFilters(); }, compact, holder);
        m_chips->setObjectName(QStringLiteral("catalogue-applied-filters"));
        m_chips->setRemove([this](const AppliedFilter& chip) { m_state.removeFilter(chip); });
        m_chipsCompact = compact;
        holder->layout()->addWidget(m_chips);
    } else {
        m_chips->setChips(std::move(chips));
    }
    // Shown after the panel is filled, so the old chips do not flash up.
    holder->show();
}

void CataloguePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kCatalogueChipColumnFrom;
    // The panel moves when the limit is crossed, not at each step of a drag. With a limit of 1000,
    // going from 990 to 1010 moves it, and from 1010 to 1200 leaves it alone.
    if (wide != m_wide) {
        m_wide = wide;
        placeChips();
    }
    // Runs on each resize, as any width may be the one at which the chips stop or start fitting.
    drawQuickChips();
}

bool CataloguePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_searchFrame->setFocused(m_search->hasFocus());
    if (watched == m_quickScroll->horizontalScrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        drawQuickChips();
    // Both branches above just watch: the event goes on to the base class, so the field and the
    // scroll bar still handle it themselves.
    return QWidget::eventFilter(watched, event);
}
