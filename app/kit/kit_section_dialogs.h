#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;
class SalesApi;

// What the quotation editor is opened with.
struct QuoteEditorInput
{
    std::vector<Json> customers;
    std::vector<Json> articles;
    QString today;
    bool owner = false;
    bool allArticlesAsLines = false;
};

// What the catalogue page hands its Tally sync bar.
struct CatalogueSyncBarInput
{
    SalesApi* api = nullptr;
    // The user may start and steer syncs: shows the Sync button and its menu.
    bool canSync = false;
    // Run, without waiting, when the bar sees that a sync run has finished.
    std::function<void()> onCompleted;
    // Opens the Tally import dialog; empty when the user may not.
    std::function<void()> onOpenImport;
};

// Dialogs of the customer and quotation subsystems that the sections open. Each subsystem
// registers its dialog here; while one is missing, the controls that open it are not offered.
struct SectionDialogs
{
    // ConversationDialog: true when a conversation was logged.
    std::function<QCoro::Task<bool>(QWidget* parent, SalesApi& api, Json customer, std::vector<Json> history)> conversation;
    // LeadEditor: true when the opportunity was saved.
    std::function<QCoro::Task<bool>(QWidget* parent, SalesApi& api, std::optional<Json> customer, bool enquiryDraft)>
        leadEditor;
    // EnquiryDialog: the draft record prepared from a pasted message.
    std::function<QCoro::Task<std::optional<Json>>(QWidget* parent, SalesApi& api)> enquiry;
    // ProductEditor: true when the article was added.
    std::function<QCoro::Task<bool>(QWidget* parent, SalesApi& api)> productEditor;
    // QuoteEditor: the saved quotation record.
    std::function<QCoro::Task<std::optional<Json>>(QWidget* parent, SalesApi& api, QuoteEditorInput input)> quoteEditor;
    // The order form for articles ticked elsewhere, kept as the signed-in user's, refreshing the
    // shell after each save and decision: true when it closed after a save.
    std::function<QCoro::Task<bool>(QWidget* parent, SectionContext context, QStringList articleIds)> orderForm;
    // The contact import: after an import that saved anything, tells the client the workspace
    // changed and runs `refresh`.
    std::function<QCoro::Task<void>(QWidget* parent, SalesApi& api, bool owner, std::function<QCoro::Task<void>()> refresh)>
        contactImport;
    // The call review inbox, over the page of `parent` until it is closed.
    std::function<QCoro::Task<void>(QWidget* parent, SalesApi& api)> callReview;
    // The Tally import dialog: once it has closed, runs `closed` and waits for it.
    std::function<QCoro::Task<void>(QWidget* parent, SalesApi& api, std::function<QCoro::Task<void>()> closed)>
        tallyImport;
    // The Tally party import: runs `refresh` after an import run it followed has finished.
    std::function<QCoro::Task<void>(QWidget* parent, SalesApi& api, std::function<QCoro::Task<void>()> refresh)>
        tallyPartyImport;
    // The catalogue page's bar of Tally write-backs and sync, made for `parent`.
    std::function<QWidget*(const CatalogueSyncBarInput& input, QWidget* parent)> catalogueSyncBar;
    // The workspace storage section over the client, made for `parent`; runs `done` once the
    // storage choice was written, while it is shown.
    std::function<QWidget*(SalesApi& api, std::function<void()> done, QWidget* parent)> workspaceStorage;
};

[[nodiscard]] SectionDialogs& sectionDialogs();

// The three opportunity actions, run for the section whose context they are given. `host` is any
// widget of the shell: dialogs and notices go to its window, and nothing is opened or shown once
// that window or the workspace is gone.

// Logs a conversation for the customer after reading its history.
QCoro::Task<void> conversation(SectionContext context, QWidget* host, Json customer);
// Creates (no customer, or an enquiry draft) or edits an opportunity.
QCoro::Task<void> editLead(SectionContext context, QWidget* host, std::optional<Json> customer = std::nullopt,
                           bool enquiryDraft = false);
// Turns a pasted enquiry into a draft for the opportunity editor.
QCoro::Task<void> enquiry(SectionContext context, QWidget* host);
// Adds a catalogue article, then reloads the workspace.
QCoro::Task<void> addArticle(SectionContext context, QWidget* host);

// Whether each action is offered at all: its dialog exists.
[[nodiscard]] bool conversationOffered();
[[nodiscard]] bool leadEditorOffered();
[[nodiscard]] bool enquiryOffered();
[[nodiscard]] bool productEditorOffered();
// Whether the user may run them.
[[nodiscard]] bool canCaptureEnquiry(const SectionContext& context);
[[nodiscard]] bool canCreateLead(const SectionContext& context);
// Cards, customer rows and palette entries: the editor with `crm.edit`, else the conversation.
QCoro::Task<void> openCustomer(SectionContext context, QWidget* host, Json customer);
[[nodiscard]] bool customerOpenOffered(const SectionContext& context);

// A service path with one record id, the id encoded so that it stays one path segment.
[[nodiscard]] QString recordPath(const QString& prefix, const Json& record, const QString& suffix = {});
