#include "kit/kit_section_dialogs.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include <QLabel>
#include "kit/kit_toast.h"
#include "api/workspace_state.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

// The shell is still shown while its state is alive and the window that asked still exists.
struct ShellWatch
{
    QPointer<WorkspaceState> state;
    QPointer<QWidget> window;

    ShellWatch(WorkspaceState& shell, QWidget* host) : state(&shell), window(host ? host->window() : nullptr) {}

    [[nodiscard]] bool shown() const { return state && state->alive() && window; }
};

}  // namespace

SectionDialogs& sectionDialogs()
{
    static SectionDialogs dialogs;
    return dialogs;
}

QString recordPath(const QString& prefix, const Json& record, const QString& suffix)
{
    const auto id = record.is_object() ? record.find("id") : record.end();
    const QString text = record.is_object() && id != record.end() ? qs(jsonText(*id)) : QString();
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(text)) + suffix;
}

QCoro::Task<void> conversation(WorkspaceState& state, QWidget* host, Json customer)
{
    const ShellWatch watch(state, host);
    const auto open = sectionDialogs().conversation;
    if (!open) co_return;
    std::vector<Json> history;
    try {
        const Json answer = co_await state.api().call(recordPath(QStringLiteral("/customer-directory/"), customer,
                                                                 QStringLiteral("/activities")));
        history = records(answer, "items");
    } catch (const std::exception& error) {
        // Without its history the dialog stays shut; the user learns why.
        if (watch.shown()) toast(watch.window, failureText(error));
        co_return;
    }
    if (!watch.shown()) co_return;
    const bool saved = co_await open(watch.window, state.api(), std::move(customer), std::move(history));
    if (!saved || !watch.state) co_return;
    co_await watch.state->refresh();
    if (watch.shown()) toast(watch.window, QStringLiteral("Conversation and follow-up date saved."));
}

QCoro::Task<void> editLead(WorkspaceState& state, QWidget* host, std::optional<Json> customer, bool enquiryDraft)
{
    const ShellWatch watch(state, host);
    const auto open = sectionDialogs().leadEditor;
    const bool creating = !customer || enquiryDraft;
    if (!open || !state.can(creating ? QStringLiteral("crm.create") : QStringLiteral("crm.edit"))) co_return;
    if (!watch.shown()) co_return;
    const bool saved = co_await open(watch.window, state.api(), std::move(customer), enquiryDraft);
    if (!saved || !watch.state) co_return;
    co_await watch.state->refresh();
    if (watch.shown()) toast(watch.window, QStringLiteral("Opportunity saved."));
}

QCoro::Task<void> enquiry(WorkspaceState& state, QWidget* host)
{
    const ShellWatch watch(state, host);
    const auto open = sectionDialogs().enquiry;
    if (!open || !canCaptureEnquiry(state) || !watch.shown()) co_return;
    std::optional<Json> draft = co_await open(watch.window, state.api());
    if (!draft || !watch.shown()) co_return;
    co_await editLead(*watch.state, watch.window, std::move(draft), true);
}

QCoro::Task<void> addArticle(WorkspaceState& state, QWidget* host)
{
    const ShellWatch watch(state, host);
    const auto open = sectionDialogs().productEditor;
    if (!open || !watch.shown()) co_return;
    const bool added = co_await open(watch.window, state.api());
    if (added && watch.state) co_await watch.state->refresh();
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

bool canCaptureEnquiry(const WorkspaceState& state)
{
    return state.can(QStringLiteral("crm.create")) && state.can(QStringLiteral("ai.use"));
}

bool canCreateLead(const WorkspaceState& state)
{
    return state.can(QStringLiteral("crm.create"));
}

bool customerOpenOffered(const WorkspaceState& state)
{
    return state.can(QStringLiteral("crm.edit")) ? leadEditorOffered() : conversationOffered();
}

QCoro::Task<void> openCustomer(WorkspaceState& state, QWidget* host, Json customer)
{
    if (state.can(QStringLiteral("crm.edit"))) co_await editLead(state, host, std::move(customer));
    else co_await conversation(state, host, std::move(customer));
}
