/*
 * Runs the flows that open a dialog from a workspace section: check the opener and the state of
 * the shell, await the dialog, and refresh the workspace after a save. The openers are functions
 * held in one shared set, and a flow whose opener is empty ends without effect. Since the window
 * or workspace can go away during an await, the flows test ShellWatch or the context again before
 * showing anything more.
 */
#include "kit/kit_section_dialogs.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include <QLabel>
#include "kit/kit_toast.h"

#include <QPointer>
#include <QWidget>

namespace {

// The shell is still shown while its workspace is open and the window that asked still exists.
struct ShellWatch
{
    SectionContext context;
    QPointer<QWidget> window;

    // Watches the host's top-level window, not the host, so a section widget may be rebuilt during
    // a flow without ending it; a null host does not count as shown.
    ShellWatch(const SectionContext& context, QWidget* host) : context(context), window(host ? host->window() : nullptr)
    {
    }

    [[nodiscard]] bool shown() const { return context.alive() && window; }
};

}  // namespace

SectionDialogs& sectionDialogs()
{
    static SectionDialogs dialogs;
    return dialogs;
}

// An id of 7 gives a path such as /customer-directory/7/activities. A record that is no object or
// lacks an id yields an empty id text instead of an exception.
QString recordPath(const QString& prefix, const Json& record, const QString& suffix)
{
    const auto id = record.is_object() ? record.find("id") : record.end();
    const QString text = record.is_object() && id != record.end() ? qs(jsonText(*id)) : QString();
    return prefix + pathSegment(text) + suffix;
}

QCoro::Task<void> conversation(SectionContext context, QWidget* host, Json customer)
{
    const ShellWatch watch(context, host);
    // A copy, so the opener stays valid across the awaits below even if the shared set changes.
    const auto open = sectionDialogs().conversation;
    if (!open || !context.alive()) co_return;
    std::vector<Json> history;
    try {
        const Json answer = co_await context.api().call(recordPath(QStringLiteral("/customer-directory/"), customer,
                                                                 QStringLiteral("/activities")));
        history = records(answer, "items");
    } catch (const std::exception& error) {
        // Without its history the dialog stays shut; the user learns why.
        if (watch.shown()) toast(watch.window, failureText(error));
        co_return;
    }
    // The request may outlast the window or the workspace.
    if (!watch.shown()) co_return;
    const bool saved = co_await open(watch.window, context.api(), std::move(customer), std::move(history));
    if (!saved) co_return;
    co_await context.refresh();
    if (watch.shown()) toast(watch.window, QStringLiteral("Conversation and follow-up date saved."));
}

QCoro::Task<void> editLead(SectionContext context, QWidget* host, std::optional<Json> customer, bool enquiryDraft)
{
    const ShellWatch watch(context, host);
    const auto open = sectionDialogs().leadEditor;
    // An enquiry's draft arrives as a filled-in customer but is a new record, so it needs the
    // right to create, not to edit.
    const bool creating = !customer || enquiryDraft;
    if (!open || !context.can(creating ? QStringLiteral("crm.create") : QStringLiteral("crm.edit"))) co_return;
    if (!watch.shown()) co_return;
    const bool saved = co_await open(watch.window, context.api(), std::move(customer), enquiryDraft);
    if (!saved) co_return;
    co_await context.refresh();
    if (watch.shown()) toast(watch.window, QStringLiteral("Opportunity saved."));
}

QCoro::Task<void> enquiry(SectionContext context, QWidget* host)
{
    const ShellWatch watch(context, host);
    const auto open = sectionDialogs().enquiry;
    if (!open || !canCaptureEnquiry(context) || !watch.shown()) co_return;
    std::optional<Json> draft = co_await open(watch.window, context.api());
    if (!draft || !watch.shown()) co_return;
    // Passes the watched window because host itself may have been deleted while the dialog was
    // open.
    co_await editLead(context, watch.window, std::move(draft), true);
}

QCoro::Task<void> addArticle(SectionContext context, QWidget* host)
{
    const ShellWatch watch(context, host);
    const auto open = sectionDialogs().productEditor;
    if (!open || !watch.shown()) co_return;
    const bool added = co_await open(watch.window, context.api());
    // The window is not needed from here, so the change is announced even if it has closed.
    if (!added || !context.alive()) co_return;
    // The catalogue loads its own list: it follows the event, the rest of the shell the refresh.
    context.api().notifyWorkspaceChanged();
    co_await context.refresh();
}

bool conversationOffered()
{
    return static_cast<bool>(sectionDialogs().conversation);
}

bool leadEditorOffered()
{
    return static_cast<bool>(sectionDialogs().leadEditor);
}

bool enquiryOffered()
{
    return static_cast<bool>(sectionDialogs().enquiry);
}

bool productEditorOffered()
{
    return static_cast<bool>(sectionDialogs().productEditor);
}

bool canCaptureEnquiry(const SectionContext& context)
{
    return context.can(QStringLiteral("crm.create")) && context.can(QStringLiteral("ai.use"));
}

bool canCreateLead(const SectionContext& context)
{
    return context.can(QStringLiteral("crm.create"));
}

// Follows the same choice as openCustomer: with the right to edit it is the lead editor, otherwise
// the conversation. Change both together, or a customer may look openable and do nothing.
bool customerOpenOffered(const SectionContext& context)
{
    return context.can(QStringLiteral("crm.edit")) ? leadEditorOffered() : conversationOffered();
}

QCoro::Task<void> openCustomer(SectionContext context, QWidget* host, Json customer)
{
    if (context.can(QStringLiteral("crm.edit"))) co_await editLead(context, host, std::move(customer));
    else co_await conversation(context, host, std::move(customer));
}
