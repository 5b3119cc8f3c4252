#pragma once

#include "api/section_id.h"

#include <QString>

class CatalogueBrowser;
class QWidget;
class SectionContext;
class SectionRegistry;

inline constexpr SectionId kCatalogueSection{4};

// The Catalogue section.
void registerCatalogueSection(SectionRegistry& registry);

// The Catalogue page bound to the section's kept map, floating control, service client and
// refresh.
[[nodiscard]] CatalogueBrowser* catalogueBrowserFor(const SectionContext& context, QWidget* parent = nullptr);
// The whole section: header, a gap of 26 and the page in the section's own scroll area, with
// the page's selection shortcut floating at its lower left.
[[nodiscard]] QWidget* catalogueSection(const SectionContext& context, QWidget* parent = nullptr);
// Opens the Catalogue on a search (the palette's article entries): the page, when it comes,
// continues with the search and loads afresh.
void showCatalogueSearch(const SectionContext& context, const QString& search);
