// Placeholder until the selection bar lands.
#include "catalogue/catalogue_selection_bar.h"
#include <QWidget>
QWidget* catalogueSelectionBar(CatalogueBrowserState&, QWidget*, QWidget* parent) { return new QWidget(parent); }
void publishSelectionShortcutAfterDraw(CatalogueBrowser&) {}
