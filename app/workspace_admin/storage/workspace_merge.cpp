/*
 * Presents the two-way sync as a dialog that leaves the sync itself to WorkspaceMergeState. Typed
 * credentials flow into the state, the buttons start, pause or close, and each `changed` from the
 * state redraws the view through `follow`. Closing the dialog disposes the state but leaves its
 * `done()` flag readable, which is how `openWorkspaceMerge` learns the result after the dialog has
 * finished. Widgets can be destroyed while a coroutine waits, so QPointers are tested before they
 * are used again.
 */
#include "workspace_admin/storage/workspace_merge.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "workspace_admin/storage/workspace_conflict_review.h"
#include "workspace_admin/storage/workspace_merge_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kProgressHeight = 28;
const QString kTitle = QStringLiteral("Sync this computer and online");
const QString kExplanation = QStringLiteral(
    "Changes sync in both directions. Local edits upload first; new and updated online records then download to this "
    "computer. Only conflicting edits need a choice. Historical quotations are kept. Deletions and Tally adjustments "
    "are not copied.");

// The review over the dialog while it is shown; none once it has gone, which stops the sync.
QCoro::Task<std::optional<Json>> reviewOver(QPointer<QWidget> dialog, Json preview)
{
    // The sync calls this from a coroutine that may outlast the dialog; a destroyed parent gives
    // the empty answer instead of a review without a window.
    if (!dialog) co_return std::nullopt;
    co_return co_await reviewWorkspaceConflicts(dialog, std::move(preview));
}

}  // namespace

// Builds the widgets first and connects `changed` afterwards, because `follow` touches the fields,
// the labels and both buttons. The last `follow()` call draws the idle view, for which the state
// sends no signal. The state is a child of the dialog and is deleted with it.
WorkspaceMerge::WorkspaceMerge(std::shared_ptr<SalesApi> local, bool signInLocally, QWidget* parent)
    : DialogFrame(kTitle, QString(), nullptr, nullptr, parent),
      m_state(new WorkspaceMergeState(std::move(local), signInLocally, this))
{
    setObjectName(QStringLiteral("workspace-merge"));
    setPreferredWidth(kWidth);
    setBarrierDismissible(false);
    // Captured in place of `this`: the callback is handed on to the sync, which can still hold it
    // when the dialog is gone.
    const QPointer<QWidget> guard(this);
    m_state->setConflicts([guard](Json preview) { return reviewOver(guard, std::move(preview)); });

    auto* body = new QWidget;
    auto* rows = column(body, Space::l);
    rows->addWidget(wrapped(bodyText(kExplanation, body)));

    m_fields = new QWidget(body);
    auto* fields = column(m_fields, Space::m);
    m_email = input(QStringLiteral("Corvelo owner email or username"), {}, m_fields);
    m_email->setObjectName(QStringLiteral("workspace-merge-email"));
    m_password = input(QStringLiteral("Corvelo password"), {.secret = true}, m_fields);
    m_password->setObjectName(QStringLiteral("workspace-merge-password"));
    fields->addWidget(m_email);
    fields->addWidget(m_password);
    rows->addWidget(m_fields);
    connect(m_email, &InputField::textChanged, m_state, &WorkspaceMergeState::setEmail);
    connect(m_password, &InputField::textChanged, m_state, &WorkspaceMergeState::setPassword);
    connect(m_state, &WorkspaceMergeState::passwordCleared, this, [this] { m_password->setText(QString()); });

    m_message = plainText(wrapped(caption(QString(), body)));
    m_message->setObjectName(QStringLiteral("workspace-merge-message"));
    rows->addWidget(m_message);
    m_progress = new NabruProgress({.height = kProgressHeight}, body);
    m_progress->setObjectName(QStringLiteral("workspace-merge-progress"));
    rows->addWidget(m_progress);
    m_error = plainText(wrapped(new QLabel(body)));
    m_error->setObjectName(QStringLiteral("workspace-merge-error"));
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.45);
    rows->addWidget(m_error);
    bodyArea()->widget()->layout()->addWidget(body);

    auto* actions = new DialogActions;
    m_text = actions->add(textButton(QStringLiteral("Cancel"), actions));
    m_text->setObjectName(QStringLiteral("workspace-merge-text-action"));
    connect(m_text, &QPushButton::clicked, this, &WorkspaceMerge::pressText);
    m_sync = actions->add(filledButton(QStringLiteral("Sync changes"), actions));
    m_sync->setObjectName(QStringLiteral("workspace-merge-sync"));
    connect(m_sync, &QPushButton::clicked, this, [this] { m_state->run(); });
    setActions(actions);

    connect(m_state, &WorkspaceMergeState::changed, this, &WorkspaceMerge::follow);
    // QDialog sends `finished` after accept, reject and `done` alike, so each of them wipes the
    // credentials and cancels a running sync.
    connect(this, &QDialog::finished, m_state, &WorkspaceMergeState::dispose);
    follow();
}

WorkspaceMerge::~WorkspaceMerge()
{
    // Covers a dialog destroyed without finishing, for example together with its parent window.
    // The state is still alive here, and a second `dispose` returns at once.
    m_state->dispose();
}

// One button with three roles, tested in the same order as its label in `follow`. While busy it
// only asks for a pause, and the dialog stays open.
void WorkspaceMerge::pressText()
{
    if (m_state->busy()) {
        m_state->pause();
        return;
    }
    done(m_state->done() ? QDialog::Accepted : QDialog::Rejected);
}

// Redraws from the state alone, so repeated calls do no harm. A paused run, for example, goes from
// a disabled Sync button and "Stopping after current batch…" to an enabled one and "Cancel"; a
// completed run hides the fields and Sync and leaves "Close".
void WorkspaceMerge::follow()
{
    const WorkspaceMergeState& s = *m_state;
    m_fields->setVisible(!s.done());
    m_sync->setVisible(!s.done());
    m_sync->setEnabled(!s.busy());
    m_message->setText(s.message());
    m_progress->setVisible(s.busy());
    m_error->setText(s.error().value_or(QString()));
    m_error->setVisible(s.error().has_value());
    m_text->setText(s.busy()       ? (s.stopping() ? QStringLiteral("Stopping after current batch…") : QStringLiteral("Pause sync"))
                    : s.done()     ? QStringLiteral("Close")
                                   : QStringLiteral("Cancel"));
}

QCoro::Task<bool> openWorkspaceMerge(QWidget* parent, std::shared_ptr<SalesApi> local, bool signInLocally,
                                     MergeSyncMaker sync)
{
    if (!parent) co_return false;
    // The parent window owns the dialog and may delete it during the wait below; the QPointer then
    // turns null and the answer is false.
    const QPointer<WorkspaceMerge> dialog = new WorkspaceMerge(std::move(local), signInLocally, parent->window());
    // Must come before the user can press Sync, since `run` takes the maker from the state.
    dialog->state().setSync(std::move(sync));
    dialog->open();
    co_await dialogFinished(dialog);
    const bool completed = dialog && dialog->state().done();
    // Deleted from the event loop, as this coroutine may have been resumed from one of the
    // dialog's own signals.
    if (dialog) dialog->deleteLater();
    co_return completed;
}
