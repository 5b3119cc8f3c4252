#pragma once

#include "api/section_id.h"

class CatalogueBrowser;
class QWidget;
class SectionContext;
class SectionRegistry;

inline constexpr SectionId kCatalogueSection{4};

// The Catalogue section.
void registerCatalogueSection(SectionRegistry& registry);

// The Catalogue page bound to the workspace's catalogue map, shortcut slot, service client and
// refresh.
[[nodiscard]] CatalogueBrowser* catalogueBrowserFor(const SectionContext& context, QWidget* parent = nullptr);
// The whole section: header, a gap of 26 and the page in the section's own scroll area, with
// the page's selection shortcut floating at its lower left.
[[nodiscard]] QWidget* catalogueSection(const SectionContext& context, QWidget* parent = nullptr);
