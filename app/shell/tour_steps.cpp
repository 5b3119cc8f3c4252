/*
 * Selects a section's tour steps for the current role and builds the id by which a step is
 * remembered.
 */
#include "shell/tour_steps.h"

#include "shell/sections.h"

std::vector<GuideStep> guideSteps(SectionId section, bool owner)
{
    const Section* registered = findSection(section);
    // A registered list is used even when empty; only a missing one falls back.
    const std::vector<TourStep>& listed =
        registered && registered->tourSteps ? *registered->tourSteps : workspaceTourSteps();
    std::vector<GuideStep> steps;
    for (const TourStep& entry : listed)
        if (owner || entry.shownTo == TipFor::all) steps.push_back(entry.step);
    return steps;
}

QString stepId(const QString& sectionLabel, const GuideStep& step)
{
    return sectionLabel + QLatin1Char('/') + QString::fromUtf8(step.anchor);
}
