// Placeholder until the filter controls land.
#include "catalogue/catalogue_filter_controls.h"
#include "shell/kit.h"
// This and the next four functions return a plain widget owned by the given parent, so the result
// is non-null and can go straight into a layout.
QWidget* catalogueSelect(CatalogueBrowserState&, QWidget*, const QString& label, const QString&, const Json&, std::function<void(const QString&)>, QWidget* parent) { return new QWidget(parent); }
QWidget* arrivalLimitField(CatalogueBrowserState&, QWidget* parent) { return new QWidget(parent); }
QWidget* catalogueFacetPicker(CatalogueBrowserState&, QWidget*, const QString&, QWidget* parent) { return new QWidget(parent); }
QWidget* stockGroupField(CatalogueBrowserState&, QWidget*, QWidget* parent) { return new QWidget(parent); }
QWidget* catalogueSortHeading(CatalogueBrowserState&, const QString&, const Json&, QWidget* parent) { return new QWidget(parent); }
// The chips and the callback arrive by value and are moved into members, so the caller's own
// objects need not outlive the widget.
CatalogueAppliedFilters::CatalogueAppliedFilters(std::vector<AppliedFilter> chips, std::function<void()> clear, bool compact, QWidget* parent)
    : QWidget(parent), m_chips(std::move(chips)), m_clear(std::move(clear)), m_compact(compact) {}
// Replaces the whole list; m_clear and m_compact are left alone.
void CatalogueAppliedFilters::setChips(std::vector<AppliedFilter> chips) { m_chips = std::move(chips); }
