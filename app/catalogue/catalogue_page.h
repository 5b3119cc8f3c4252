#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class CatalogueAppliedFilters;
class CatalogueBrowser;
class CatalogueBrowserState;
class CatalogueDetailedList;
class CataloguePhotoGrid;
class FieldFrame;
class KitSegments;
class NabruProgress;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// From this page width on, the applied-filter chips stand in a column beside the catalogue.
inline constexpr int kCatalogueChipColumnFrom = 1100;
inline constexpr int kCatalogueChipColumnWidth = 235;

// The status line under the filters: the count once an answer came, else loading or failure.
[[nodiscard]] QString catalogueStatusCaption(const CatalogueBrowserState& state);
// What an empty page says: the filters the user set, else the empty catalogue or archive.
[[nodiscard]] QString catalogueEmptyText(const CatalogueBrowserState& state);
// "Page <n> of <m>", counted over the service's pages or, in "Selected only", the selection's.
[[nodiscard]] QString cataloguePagingText(const CatalogueBrowserState& state);

// The Catalogue page drawn from its state: toolbar, search, quick chips, filter row, status,
// selection bar, loading and failure lines, empty texts, the grid or list and the paging row,
// with the applied-filter chips beside (wide) or above (narrow). Redrawn on every change of the
// state, it keeps what the user is working in: the search box (focus, cursor), the grid and the
// list (their cards), and the chip panel; cheap rows are rebuilt only when what they show changed.
class CataloguePage : public QWidget
{
    Q_OBJECT

public:
    explicit CataloguePage(CatalogueBrowser& browser, QWidget* parent = nullptr);

    void redraw();
    [[nodiscard]] bool wide() const { return m_wide; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    [[nodiscard]] CatalogueAppliedFilters* chipPanel() const { return m_chips; }
    [[nodiscard]] CataloguePhotoGrid* grid() const { return m_grid; }
    [[nodiscard]] CatalogueDetailedList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildSearch();
    QWidget* buildQuickChips();
    QWidget* buildPaging();
    [[nodiscard]] QWidget* slot(QWidget* content, int gapAbove, QVBoxLayout* column);
    void placeChips();
    void drawSyncBar();
    void drawToolbar();
    void drawQuickChips();
    void drawFilterRow();
    void drawSelectionBar();
    void drawArticles();
    void drawPaging();
    // Replaces the one child of a holder when the signature of what it shows changed.
    template <typename Build>
    void rebuild(QWidget* holder, const QString& signature, Build build);

    CatalogueBrowser& m_browser;
    CatalogueBrowserState& m_state;
    bool m_wide = false;
    bool m_drawing = false;

    QVBoxLayout* m_outer = nullptr;
    QWidget* m_compactHolder = nullptr;
    QWidget* m_sideHolder = nullptr;
    QWidget* m_main = nullptr;
    QWidget* m_syncBarHolder = nullptr;
    CatalogueAppliedFilters* m_chips = nullptr;
    bool m_chipsCompact = false;

    KitSegments* m_archiveSwitch = nullptr;
    KitSegments* m_viewSwitch = nullptr;
    QWidget* m_sortHolder = nullptr;
    QToolButton* m_refresh = nullptr;

    FieldFrame* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;

    QScrollArea* m_quickScroll = nullptr;
    std::map<QString, QPushButton*> m_quick;

    QWidget* m_filterRow = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_selectionSlot = nullptr;
    QWidget* m_selectionHolder = nullptr;
    QWidget* m_loadingSlot = nullptr;
    NabruProgress* m_progress = nullptr;
    QWidget* m_errorSlot = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_noMatch = nullptr;
    CataloguePhotoGrid* m_grid = nullptr;
    QWidget* m_noSelected = nullptr;
    CatalogueDetailedList* m_list = nullptr;
    QWidget* m_pagingSlot = nullptr;
    QPushButton* m_previous = nullptr;
    QLabel* m_pageText = nullptr;
    QPushButton* m_next = nullptr;

    std::map<QWidget*, QString> m_signatures;
};
