#pragma once

#include "api/json.h"
#include "catalogue/catalogue_browser_state.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

// The catalogue's filter row controls, the chip panel and the sort menus. Each control reads the
// page's state when built and is rebuilt by the page when what it shows changes.

// The drop-down of this kind, under its label, offering `choices` (key to label) and showing
// `currentKey`, 200 wide, disabled while loading. Picking a key stores it through `store` and
// loads the first page; the Audience drop-down's "Add audience" entry starts audience creation
// instead. `page` parents dialogs.
[[nodiscard]] QWidget* catalogueSelect(CatalogueBrowserState& state, QWidget* page, FilterSelect kind,
    const QString& currentKey, const Json& choices, std::function<void(const QString& key)> store,
    QWidget* parent = nullptr);
// "Latest items": the arrival count, 140 wide; a whole number from 1 to 10000 is stored on submit.
[[nodiscard]] QWidget* arrivalLimitField(CatalogueBrowserState& state, QWidget* parent = nullptr);
// The "Colour" or "Size" field, 210 wide; a tap opens the choice dialog.
[[nodiscard]] QWidget* catalogueFacetPicker(CatalogueBrowserState& state, QWidget* page, FacetKind kind,
    QWidget* parent = nullptr);
// The "Stock group" field, 240 wide; a tap opens the stock group dialog.
[[nodiscard]] QWidget* stockGroupField(CatalogueBrowserState& state, QWidget* page, QWidget* parent = nullptr);
// A label with a small arrow opening "<column>: ascending / descending" entries for `columns`
// (ordered key to column label); choosing one sorts and loads the first page.
[[nodiscard]] QWidget* catalogueSortHeading(CatalogueBrowserState& state, const QString& label,
    const Json& columns, QWidget* parent = nullptr);

// The colour or size dialog over a working copy of `chosen`; nothing when cancelled.
QCoro::Task<std::optional<QStringList>> chooseFacet(QWidget* page, FacetKind kind, QStringList reported,
    QStringList chosen);
// The stock group dialog over a working copy of `chosen`, offering `categories`; nothing when cancelled.
QCoro::Task<std::optional<QStringList>> chooseGroup(QWidget* page, QStringList categories, QStringList chosen);
// "Create audience": the trimmed name, or nothing when cancelled.
QCoro::Task<std::optional<QString>> askAudienceName(QWidget* page);

// The applied-filter chips with "Clear filters": a 235 wide card beside the catalogue, or a
// collapsible row above it (`compact`). Expanded state and scroll position survive `setChips`, and
// a compact panel made anew in the same holder takes them over.
class CatalogueAppliedFilters : public QWidget
{
    Q_OBJECT

public:
    CatalogueAppliedFilters(std::vector<AppliedFilter> chips, std::function<void()> clear, bool compact,
        QWidget* parent = nullptr);

    // Chips removed through the panel run this with the chip.
    void setRemove(std::function<void(const AppliedFilter&)> remove) { m_remove = std::move(remove); }
    void setChips(std::vector<AppliedFilter> chips);
    [[nodiscard]] bool compact() const { return m_compact; }

    [[nodiscard]] const std::vector<AppliedFilter>& chips() const { return m_chips; }
    [[nodiscard]] QString title() const;
    // The compact row's state; the full card is always open.
    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    [[nodiscard]] QScrollArea* chipArea() const { return m_area; }
    [[nodiscard]] QPushButton* clearButton() const { return m_clearButton; }

private:
    void fillChips();
    void removeChip(int index);
    void remember();
    void restoreScroll();

    std::vector<AppliedFilter> m_chips;
    std::function<void()> m_clear;
    std::function<void(const AppliedFilter&)> m_remove;
    bool m_compact;
    bool m_expanded = false;
    int m_scrollValue = 0;
    bool m_restoring = false;
    QLabel* m_title = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_area = nullptr;
    QWidget* m_chipHolder = nullptr;
    QPushButton* m_clearButton = nullptr;
};
