#pragma once

#include "api/section_id.h"
#include "kit/section_registry.h"

#include <QString>

#include <vector>

// The steps of a section in the order they are shown, as its registration lists them (or the
// workspace-wide ones); `owner` adds the owner-only steps.
[[nodiscard]] std::vector<GuideStep> guideSteps(SectionId section, bool owner);
// What the progress remembers of a step: "<section label>/<anchor id>".
[[nodiscard]] QString stepId(const QString& sectionLabel, const GuideStep& step);
