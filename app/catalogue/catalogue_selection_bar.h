#pragma once

class CatalogueBrowserState;
class QWidget;

// The selection bar: select the page, the "Selected only" switch, counts, clear, share, bulk edit,
// archive or restore, the order form and classification. `page` parents the dialogs it opens.
[[nodiscard]] QWidget* catalogueSelectionBar(CatalogueBrowserState& state, QWidget* page, QWidget* parent = nullptr);
