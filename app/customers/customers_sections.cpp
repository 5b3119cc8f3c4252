/*
 * Describes the pipeline, the customer directory and the follow-ups to the section registry. The
 * last two share directoryPage, whose followUps flag decides the filter, the way a record opens
 * and which further actions exist. Actions whose checks fail are left unset, and the others find
 * their parent widget through a box that is filled once the directory view exists.
 * opportunityHeaderActions builds the pipeline's header buttons, where a missing right disables a
 * button instead of leaving it out.
 */
#include "customers/customers_sections.h"

#include "api/snapshot_reader.h"
#include "api/workspace_state.h"
#include "customers/customer_directory_view.h"
#include "customers/pipeline_page.h"
#include "kit/kit_buttons.h"
#include "kit/kit_page.h"
#include "kit/kit_section_dialogs.h"
#include "kit/section_registry.h"
#include "kit/theme.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The margins of the other section pages, so the title sits in the same place.
constexpr QMargins kPageMargin(Space::xxs, Space::ml, Space::xxs, Space::xxl);

// All three sections use this one check, so a change here affects them together.
bool seesCustomers(const WorkspaceState& state)
{
    return state.can(Right::crmView);
}

// The directory as the Customers (all customers, kept across switches) or Follow-ups section
// shows it. The editors open over the page; each returns to a reloaded list.
QWidget* directoryPage(const SectionContext& context, QWidget* parent, bool followUps)
{
    // The callbacks below are made before the view exists, so they share this box and read it when
    // they run; a captured copy of the pointer itself would stay null. The QPointer inside turns
    // null when the view is destroyed, and it owns nothing, so view and callbacks do not keep each
    // other alive.
    auto host = std::make_shared<QPointer<QWidget>>();
    CustomerDirectoryParameters parameters;
    parameters.api = &context.api();
    parameters.followUpMode = followUps;
    parameters.selectable = true;
    parameters.filterKey = followUps ? QStringLiteral("followups") : QStringLiteral("customers");
    parameters.isOwner = context.owner();
    if (!followUps) {
        // Whoever calls this must expect null: the kept state is reachable only while the context
        // is alive. The pointer is asked for anew on each call instead of being stored here.
        parameters.keptState = [context]() -> Json* { return context.alive() ? &context.keptState() : nullptr; };
        parameters.localCustomers = snapshotLeads(context.snapshot());
    }
    // The check and the call inside go in pairs: conversationOffered with conversation,
    // customerOpenOffered with openCustomer. When the check fails, onOpen stays empty.
    if (followUps ? conversationOffered() : customerOpenOffered(context)) {
        // The customer is taken by value because the coroutine can outlast the call that started
        // it. The captures live in the lambda object, not in the coroutine's frame, so that object
        // has to stay alive until the coroutine ends.
        parameters.onOpen = [context, host, followUps](Json customer) -> QCoro::Task<void> {
            if (followUps) co_await conversation(context, *host, std::move(customer));
            else co_await openCustomer(context, *host, std::move(customer));
        };
    }
    // Needs both an editor to open and the right to create; Follow-ups gets no add action.
    if (!followUps && leadEditorOffered() && canCreateLead(context))
        parameters.onAdd = [context, host]() -> QCoro::Task<void> { co_await editLead(context, *host); };
    parameters.refresh = [context]() -> QCoro::Task<void> { co_await context.refresh(); };
    // Handed to the import dialogs as a named value: g++ 12 destroys a capturing lambda written
    // inside a co_await expression twice.
    const std::function<QCoro::Task<void>()> refresh = parameters.refresh;
    // The dialog slot is tested once, when the page is built, so the dialog has to be registered
    // before that for the action to exist.
    if (!followUps && sectionDialogs().contactImport && context.can(Right::crmImport, Unloaded::refused)) {
        parameters.onImportContacts = [context, host, refresh]() -> QCoro::Task<void> {
            // The view may be gone by the time the action runs; then no dialog is opened.
            if (!*host) co_return;
            co_await sectionDialogs().contactImport(*host, context.api(), context.owner(), refresh);
        };
    }
    // Set apart from the contact import, so either one can be offered without the other. Both
    // depend on the same right.
    if (!followUps && sectionDialogs().tallyPartyImport && context.can(Right::crmImport, Unloaded::refused)) {
        parameters.onImportTally = [context, host, refresh]() -> QCoro::Task<void> {
            if (!*host) co_return;
            co_await sectionDialogs().tallyPartyImport(*host, context.api(), refresh);
        };
    }

    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kPageMargin);
    // The parameters are moved into the view and must not be read after this line; the import
    // actions hold their own copy of refresh.
    auto* view = new CustomerDirectoryView(std::move(parameters), page);
    *host = view;
    column->addWidget(view);
    // Only the Customers list was given local customers above, so only it takes them again when
    // the snapshot changes.
    if (!followUps)
        context.onSnapshotChanged(view, [view, context] { view->state().setLocalCustomers(snapshotLeads(context.snapshot())); });
    return page;
}

}  // namespace

std::vector<QWidget*> opportunityHeaderActions(const SectionContext& context, QWidget* parent)
{
    std::vector<QWidget*> buttons;
    if (enquiryOffered()) {
        auto* capture = headerButton(outlinedButton(QStringLiteral("Capture enquiry"), parent), QStringLiteral("sparkles"),
                                     tone(Palette::primary), QStringLiteral("capture"));
        // Whether the button exists depends on the dialog being offered, whether it can be pressed
        // on the right. Both are read once, when the buttons are built.
        capture->setEnabled(canCaptureEnquiry(context));
        // Handed on as a QPointer, so that work still running after the button is destroyed sees
        // null instead of a dangling pointer.
        const QPointer<QWidget> host(capture);
        QObject::connect(capture, &QPushButton::clicked, capture, [context, host] { enquiry(context, host); });
        buttons.push_back(capture);
    }
    if (leadEditorOffered()) {
        auto* create = headerButton(filledButton(QStringLiteral("New opportunity"), parent), QStringLiteral("plus"),
                                    tone(Palette::onDark), QStringLiteral("new-lead"));
        create->setEnabled(canCreateLead(context));
        const QPointer<QWidget> host(create);
        // The button is also the connection's context object, so the connection ends with it.
        // directoryPage awaits the same editLead call; here nothing follows it, so the handler
        // does not wait.
        QObject::connect(create, &QPushButton::clicked, create, [context, host] { editLead(context, host); });
        buttons.push_back(create);
    }
    return buttons;
}

void registerCustomersSections(SectionRegistry& registry)
{
    // The pipeline is the one section here with header actions; the Customers section gets its add
    // action through directoryPage instead.
    registry.add({.id = kPipelineSection,
                  .place = 200,
                  .label = QStringLiteral("Pipeline"),
                  .icon = QStringLiteral("kanban"),
                  .allowed = seesCustomers,
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new PipelinePage(context, parent);
                  },
                  .frame = SectionFrame::underHeaderWithHint,
                  .tagline = QStringLiteral("See each relationship move from first enquiry to a confirmed win."),
                  .headerActions = opportunityHeaderActions,
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"pipeline-stage", "Follow your sales stages",
                                     "Each column is a stage, from New enquiry to Won or Lost. Scroll sideways to see the "
                                     "rest. Open a customer card to update its stage."}},
                      {TipFor::all, {"new-lead", "Grow your pipeline",
                                     "Add an opportunity here. Its selected stage decides which column it appears in."}},
                  }});
    // keepsState belongs with the keptState callback, which directoryPage sets for this section
    // and not for Follow-ups.
    registry.add({.id = kCustomersSection,
                  .place = 300,
                  .label = QStringLiteral("Customers"),
                  .icon = QStringLiteral("people"),
                  .allowed = seesCustomers,
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return directoryPage(context, parent, false);
                  },
                  .keepsState = true,
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"search", "Find a customer quickly",
                                     "Search by company, contact, city or product requirements."}},
                      {TipFor::all, {"filters", "Focus on a sales stage",
                                     "Use these filters to narrow the customer list. Choose All to see every stage again."}},
                      {TipFor::all, {"new-lead", "Keep buyer details together",
                                     "Add a customer here. In the list below, open a name for conversation history or use "
                                     "the edit button to update the opportunity."}},
                  }});
    registry.add({.id = kFollowUpsSection,
                  .place = 400,
                  .label = QStringLiteral("Follow-ups"),
                  .icon = QStringLiteral("calendar-check"),
                  .allowed = seesCustomers,
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return directoryPage(context, parent, true);
                  },
                  .badge = [](const WorkspaceState& state) {
                      // Counted afresh from the state's data on each call, so the badge function
                      // holds no number of its own that could go stale.
                      return SectionBadge{.count = static_cast<int>(dueLeadsInPlace(state.data()).size())};
                  },
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"filters", "Choose which follow-ups to see",
                                     "Due shows contacts whose dates have arrived. Upcoming shows later dates; Unscheduled "
                                     "shows opportunities needing a next date."}},
                      {TipFor::all, {"search", "Find the next conversation",
                                     "Search for a buyer, then open their row to log notes, choose a follow-up date or "
                                     "prepare a message draft."}},
                  }});
}
