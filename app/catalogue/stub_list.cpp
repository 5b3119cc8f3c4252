// Placeholder until the detailed list lands.
#include "catalogue/catalogue_list.h"
CatalogueDetailedList::CatalogueDetailedList(CatalogueBrowserState& state, QWidget* parent) : QWidget(parent), m_state(state) {}
void CatalogueDetailedList::setItems(const std::vector<Json>& items) { m_items = items; }
