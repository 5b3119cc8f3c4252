#include "shell/tour_steps.h"

#include <array>

namespace {

struct TableRow
{
    int section;  // -1: Settings and Sale book, which share their steps
    bool ownerOnly;
    GuideStep step;
};

constexpr auto kSharedSteps = -1;

// Settings places these anchors; Sale book shares the list but places none, so it stays silent.
constexpr std::array kTable{
    TableRow{0, false, {"stats", "Your sales day at a glance",
                        "These cards summarise your open pipeline, due follow-ups, quotation drafts and recorded wins."}},
    TableRow{0, false, {"capture", "Capture an enquiry",
                        "Paste a buyer\u2019s enquiry to prepare customer details for your review."}},
    TableRow{0, false, {"new-lead", "Add an opportunity",
                        "Record a customer, their requirements, potential value and next follow-up."}},
    TableRow{0, false, {"priorities", "Start with these conversations",
                        "This list brings due follow-ups to your attention. Open a customer to see the conversation "
                        "and record the next step."}},
    TableRow{1, false, {"pipeline-stage", "Follow your sales stages",
                        "Each column is a stage, from New enquiry to Won or Lost. Scroll sideways to see the rest. "
                        "Open a customer card to update its stage."}},
    TableRow{1, false, {"new-lead", "Grow your pipeline",
                        "Add an opportunity here. Its selected stage decides which column it appears in."}},
    TableRow{2, false, {"search", "Find a customer quickly",
                        "Search by company, contact, city or product requirements."}},
    TableRow{2, false, {"filters", "Focus on a sales stage",
                        "Use these filters to narrow the customer list. Choose All to see every stage again."}},
    TableRow{2, false, {"new-lead", "Keep buyer details together",
                        "Add a customer here. In the list below, open a name for conversation history or use the "
                        "edit button to update the opportunity."}},
    TableRow{3, false, {"filters", "Choose which follow-ups to see",
                        "Due shows contacts whose dates have arrived. Upcoming shows later dates; Unscheduled shows "
                        "opportunities needing a next date."}},
    TableRow{3, false, {"search", "Find the next conversation",
                        "Search for a buyer, then open their row to log notes, choose a follow-up date or prepare a "
                        "message draft."}},
    TableRow{4, true, {"add-article", "Build your wholesale catalogue",
                       "Add an article with fabric, sizes, colours, selling unit, minimum quantity, price and tax."}},
    TableRow{4, false, {"search", "Find the right article",
                        "Search your catalogue by article name, code, fabric or sizes. These saved articles are used "
                        "when preparing quotations."}},
    TableRow{5, false, {"order-module-tabs", "Book, approve and report orders",
                        "Switch between Orders & Composer, Owner Approvals, Order Report and slip settings."}},
    TableRow{6, false, {"new-quote", "Prepare a wholesale quotation",
                        "Create a quotation with selected catalogue articles, commercial terms and customer pricing."}},
    TableRow{6, false, {"quote-list", "Revisit and share your offers",
                        "Saved quotations appear here. Open one to inspect its details and export a Nabru-branded "
                        "PDF."}},
    TableRow{7, false, {"stats", "Understand your recorded sales",
                        "Review pipeline value, follow-ups, drafts and wins. Recorded wins are opportunity values, "
                        "separate from invoiced revenue."}},
    TableRow{7, false, {"pipeline-summary", "See where opportunities stand",
                        "Compare values and counts across sales stages."}},
    TableRow{7, false, {"win-rate", "Review outcomes",
                        "Win rate uses only won and lost opportunities. The neighbouring panel shows the loss reasons "
                        "your team recorded."}},
    TableRow{8, false, {"assistant-mode", "Know which assistant is active",
                        "This label shows the current mode. Template mode works now; your supplied model can be "
                        "connected later."}},
    TableRow{8, false, {"assistant-suggestions", "Start with a useful question",
                        "Choose a suggestion to review follow-ups, your pipeline or a customer."}},
    TableRow{8, false, {"assistant-question", "Ask in your own words",
                        "Type a question and choose Ask Nabru. Review the response and its customer references "
                        "before using it."}},
    TableRow{kSharedSteps, false, {"workspace-info", "Your business and role",
                                   "This identifies the workspace you are using and whether you are an owner or "
                                   "sales teammate."}},
    TableRow{kSharedSteps, true, {"model-settings", "Shape your Nabru assistant",
                                  "Open Nabru AI for assistant readiness and sales preferences. Model downloads "
                                  "remain a deliberate owner action."}},
    TableRow{kSharedSteps, true, {"team-settings", "Manage your sales team",
                                  "Open People & access to add teammates and choose the buttons each person may "
                                  "use."}},
    TableRow{kSharedSteps, true, {"export-settings", "Export your business records",
                                  "Open Data & activity for business exports and the workspace audit history."}},
    TableRow{kSharedSteps, false, {"restart-guide", "Explore at your own pace",
                                   "Restart the guide here whenever you need it. Each section introduces itself "
                                   "only when you open it."}},
};

// Sections 0 to 8 have their own rows, 10 and 11 none; the rest share the settings rows.
int tableSection(int section)
{
    if (section >= 0 && section <= 8) return section;
    if (section == 10 || section == 11) return -2;
    return kSharedSteps;
}

}  // namespace

std::vector<GuideStep> guideSteps(SectionId section, bool owner)
{
    const int key = tableSection(sectionNumber(section));
    std::vector<GuideStep> steps;
    for (const auto& row : kTable)
        if (row.section == key && (owner || !row.ownerOnly)) steps.push_back(row.step);
    return steps;
}

QString stepId(const QString& sectionLabel, const GuideStep& step)
{
    return sectionLabel + QLatin1Char('/') + QString::fromUtf8(step.anchor);
}
