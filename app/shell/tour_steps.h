#pragma once

#include "api/section_id.h"

#include <QString>

#include <vector>

// One tip of the guided tour: the anchor it points at, its title and its text.
struct GuideStep
{
    const char* anchor;
    const char* title;
    const char* text;
};

// The steps of a section in the order they are shown; `owner` adds the owner-only steps.
[[nodiscard]] std::vector<GuideStep> guideSteps(SectionId section, bool owner);
// What the progress remembers of a step: "<section label>/<anchor id>".
[[nodiscard]] QString stepId(const QString& sectionLabel, const GuideStep& step);
