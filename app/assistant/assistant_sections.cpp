/*
 * Adds the assistant to the section registry as one record holding its label, icon, place, access
 * test, page factory and tour steps. The access test and the factory are stored as functions, so
 * registering builds no page, and the right is read from whatever workspace state is passed in at
 * the time of the call.
 */
#include "assistant/assistant_sections.h"

#include "api/workspace_state.h"
#include "assistant/assistant_page.h"
#include "kit/section_registry.h"

void registerAssistantSections(SectionRegistry& registry)
{
    // Designated initialisers must follow the order in which the fields are declared, so a field
    // added here goes in at its declared place. The factory makes a new page on each call and
    // keeps no pointer to it.
    registry.add({.id = kAssistantSection,
                  .place = 1000,
                  .label = QStringLiteral("Assistant"),
                  .icon = QStringLiteral("sparkles"),
                  .allowed = [](const WorkspaceState& state) { return state.can(Right::aiChat); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new AssistantPage(context, parent);
                  },
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"assistant-mode", "Know which assistant is active",
                               "This label shows the current mode. Template mode works now; your supplied model can "
                               "be connected later."}},
                      {TipFor::all, {"assistant-suggestions", "Start with a useful question",
                               "Choose a suggestion to review follow-ups, your pipeline or a customer."}},
                      {TipFor::all, {"assistant-question", "Ask in your own words",
                               "Type a question and choose Ask Nabru. Review the response and its customer "
                               "references before using it."}},
                  }});
}
