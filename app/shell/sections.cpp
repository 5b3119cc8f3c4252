/*
 * Fills the shared section registry on first use and answers the shell's questions about sections
 * from it. Lookups by id go through findSection and from there through workspaceSections(), so
 * whichever comes first triggers the registration. The same file supplies the workspace-wide tour
 * steps, the context a page is built with, and the hint that compares the customer total with the
 * customers in the snapshot.
 */
#include "shell/sections.h"

#include "api/snapshot_reader.h"
#include "api/values.h"
#include "api/workspace_state.h"
#include "assistant/assistant_sections.h"
#include "catalogue/catalogue_section.h"
#include "crm_tools/crm_tools_dialogs_registration.h"
#include "crm_tools/crm_tools_sections.h"
#include "customers/customer_profile.h"
#include "customers/customer_dialogs_registration.h"
#include "customers/customer_tools_registration.h"
#include "customers/customers_sections.h"
#include "customisation/customisation_sections.h"
#include "order_reports/order_reports_dialogs_registration.h"
#include "order_reports/order_reports_sections.h"
#include "orders/order_dialogs_registration.h"
#include "sale_books/sale_books_dialogs_registration.h"
#include "sale_books/sale_books_sections.h"
#include "tally/tally_dialogs_registration.h"
#include "workspace_admin/workspace_admin_dialogs_registration.h"
#include "sharing/recipients/audience_manager.h"
#include "shell/insights_page.h"
#include "shell/overview_page.h"
#include "shell/section_header.h"
#include "shell/settings_page.h"
#include "kit/kit_text.h"

namespace {

// Registered as the overview's headerLead, so SectionHeader::rebuild calls it again on each redraw
// and the line is made from the snapshot the context gives at that moment.
QWidget* salesDayLine(const SectionContext& context, QWidget* parent)
{
    auto* date = sectionLabel(QStringLiteral("YOUR SALES DAY  /  ") + snapshotToday(context.snapshot()), parent);
    date->setObjectName(QStringLiteral("header-date"));
    return date;
}

// Overview and Insights give a tagline and so get a header from makeSectionHeaderFor; Settings
// gives none and gets nullptr there.
void registerShellSections(SectionRegistry& registry)
{
    // Designated initialisers have to follow the order in which Section declares its fields, so a
    // new field goes in at its declared place and not simply at the end.
    registry.add({.id = kOverviewSection,
                  .place = 100,
                  .label = QStringLiteral("Overview"),
                  .icon = QStringLiteral("grid"),
                  .allowed = [](const WorkspaceState& state) { return state.can(Right::crmView); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new OverviewPage(context, parent);
                  },
                  .frame = SectionFrame::underHeaderWithHint,
                  .tagline = QStringLiteral("Here’s where your attention can make a difference today."),
                  .title = QStringLiteral("A little focus. A lot of possibility."),
                  .titleSize = TextSize::statistic,
                  .headerLead = salesDayLine,
                  .headerActions = opportunityHeaderActions,
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"stats", "Your sales day at a glance",
                                     "These cards summarise your open pipeline, due follow-ups, quotation drafts and "
                                     "recorded wins."}},
                      {TipFor::all, {"capture", "Capture an enquiry",
                                     "Paste a buyer\u2019s enquiry to prepare customer details for your review."}},
                      {TipFor::all, {"new-lead", "Add an opportunity",
                                     "Record a customer, their requirements, potential value and next follow-up."}},
                      {TipFor::all, {"priorities", "Start with these conversations",
                                     "This list brings due follow-ups to your attention. Open a customer to see the "
                                     "conversation and record the next step."}},
                  }});
    // No title is given here, so the header falls back to the label and reads "Sales insights".
    registry.add({.id = kInsightsSection,
                  .place = 900,
                  .label = QStringLiteral("Sales insights"),
                  .icon = QStringLiteral("insights"),
                  .allowed = [](const WorkspaceState& state) { return state.can(Right::analyticsView); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new InsightsPage(context, parent);
                  },
                  .frame = SectionFrame::underHeaderWithHint,
                  .tagline = QStringLiteral("A clear view of the opportunities you have recorded."),
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"stats", "Understand your recorded sales",
                                     "Review pipeline value, follow-ups, drafts and wins. Recorded wins are opportunity "
                                     "values, separate from invoiced revenue."}},
                      {TipFor::all, {"pipeline-summary", "See where opportunities stand",
                                     "Compare values and counts across sales stages."}},
                      {TipFor::all, {"win-rate", "Review outcomes",
                                     "Win rate uses only won and lost opportunities. The neighbouring panel shows the loss "
                                     "reasons your team recorded."}},
                  }});
    // Settings places the workspace-wide tips; every section that lists none of its own shows them.
    registry.add({.id = kSettingsSection,
                  .place = 1100,
                  .label = QStringLiteral("Settings"),
                  .icon = QStringLiteral("sliders"),
                  .page = [](const SectionContext& context, QWidget* parent) { return makeSettingsPage(context, parent); }});
}

}  // namespace

// The lambda runs once, during the first call, and C++ makes other threads wait until it is done.
// Code called from inside it must not come back here, not even through findSection or
// sectionLabel: entering the initialisation of the same static again is undefined behaviour.
const SectionRegistry& workspaceSections()
{
    // The one place every folder's sections are registered; an explicit call each, so that
    // nothing depends on a static initialiser the linker may drop from a static library.
    static const bool registered = [] {
        // Fetched directly from sectionRegistry() because workspaceSections() is still
        // initialising at this point.
        SectionRegistry& registry = sectionRegistry();
        registerShellSections(registry);
        registerCustomersSections(registry);
        registerLeadDialogs();
        registerCustomerToolDialogs();
        registerCatalogueSection(registry);
        registerOrderDialogs();
        registerOrderReportsDialogs();
        registerOrderReportsSections(registry);
        registerSaleBooksDialogs();
        registerSaleBooksSections(registry);
        registerCustomisationSections(registry);
        registerCrmToolsDialogs();
        registerCrmToolsSections(registry);
        registerTallyDialogs();
        registerWorkspaceAdminDialogs();
        registerAssistantSections(registry);
        // The customer profile block manages its categories with the catalogue's audience manager.
        profileCategoryManager() = manageAudiences;
        return true;
    }();
    // The value itself is of no interest; the variable exists so that its initialiser runs once,
    // and this keeps the compiler from warning about it.
    Q_UNUSED(registered);
    return sectionRegistry();
}

// Gives nullptr for an id that is not registered, which the callers below turn into an empty text
// or false.
const Section* findSection(SectionId id)
{
    return workspaceSections().find(id);
}

// Not to be confused with the sectionLabel that salesDayLine calls with a text and a parent; the
// arguments pick the overload.
QString sectionLabel(SectionId id)
{
    const Section* section = findSection(id);
    return section ? section->label : QString();
}

QString sectionIcon(SectionId id)
{
    const Section* section = findSection(id);
    return section ? section->icon : QString();
}

// Listing and access are separate questions, answered here by sectionListed and in pageAllowed by
// sectionAllowed. Both are asked afresh against the given state, with nothing cached in between.
bool inNavigation(const WorkspaceState& state, SectionId id)
{
    const Section* section = findSection(id);
    return section && sectionListed(*section, state);
}

bool pageAllowed(const WorkspaceState& state, SectionId id)
{
    const Section* section = findSection(id);
    return section && sectionAllowed(*section, state);
}

const std::vector<TourStep>& workspaceTourSteps()
{
    // The first string of each step names an anchor that the settings overview places:
    // "workspace-info" on the profile card, "model-settings", "team-settings" and
    // "export-settings" on the category cards with the keys ai, people and data, and
    // "restart-guide" on the restart button. A renamed anchor has to change in both places or the
    // step loses its target.
    static const std::vector<TourStep> steps{
        {TipFor::all, {"workspace-info", "Your business and role",
                       "This identifies the workspace you are using and whether you are an owner or sales teammate."}},
        {TipFor::owner, {"model-settings", "Shape your Nabru assistant",
                         "Open Nabru AI for assistant readiness and sales preferences. Model downloads remain a deliberate "
                         "owner action."}},
        {TipFor::owner, {"team-settings", "Manage your sales team",
                         "Open People & access to add teammates and choose the buttons each person may use."}},
        {TipFor::owner, {"export-settings", "Export your business records",
                         "Open Data & activity for business exports and the workspace audit history."}},
        {TipFor::all, {"restart-guide", "Explore at your own pace",
                       "Restart the guide here whenever you need it. Each section introduces itself only when you open "
                       "it."}},
    };
    return steps;
}

SectionContext sectionContextFor(WorkspaceState& state, SectionId id)
{
    // Registered first: the context asks the registry whether the section keeps its state.
    static_cast<void>(workspaceSections());
    // The header is made later, when the lambda is called, so the workspace state has to outlive
    // the context that carries this pointer.
    WorkspaceState* workspace = &state;
    return SectionContext(state, id, [workspace, id](QWidget* parent) {
        // makeSectionHeaderFor builds a second context for the header itself, one without this
        // header factory.
        return makeSectionHeaderFor(id, *workspace, parent);
    });
}

QString customerHint(const WorkspaceState& state)
{
    // Without a summary this is a null Json, which fails the is_object() check below and leaves
    // the total at 0. The const reference keeps the temporary alive to the end of the function.
    const Json& summary = state.data().contains("customerSummary") ? state.data()["customerSummary"] : Json();
    const auto total = summary.is_object() && summary.contains("total") && summary["total"].is_number()
                           ? summary["total"].get<double>()
                           : 0.0;
    const std::size_t leads = snapshotLeadCount(state.data());
    const auto shown = static_cast<double>(leads);
    // Past this line the total is above zero, which can only come from a numeric "total" in an
    // object, so reading summary["total"] again below is valid. With 35 customers carried, a total
    // of 35 gives no hint, while a total of 240 puts 35 and 240 into the text.
    if (total <= shown) return {};
    return QStringLiteral("Recent %1 shown here. Open Customers to search and filter all %2 customers. "
                          "Summary totals include everyone.")
        .arg(counted(qsizetype(leads), QStringLiteral("customer")))
        .arg(qs(jsonText(summary["total"])));
}
