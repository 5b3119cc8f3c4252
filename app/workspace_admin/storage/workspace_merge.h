#pragma once

#include "kit/kit_dialog.h"
#include "workspace_admin/storage/workspace_transfers.h"

#include <QCoro/QCoroTask>

#include <memory>

class InputField;
class QLabel;
class QPushButton;
class WorkspaceMergeState;

// "Sync this computer and online": the owner's online account, the two-way sync with its live
// progress and pause. Its result is whether a sync completed while it was open.
class WorkspaceMerge : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 640;

    WorkspaceMerge(std::shared_ptr<SalesApi> local, bool signInLocally, QWidget* parent);
    ~WorkspaceMerge() override;

    [[nodiscard]] WorkspaceMergeState& state() const { return *m_state; }
    [[nodiscard]] InputField* emailField() const { return m_email; }
    [[nodiscard]] InputField* passwordField() const { return m_password; }
    [[nodiscard]] QPushButton* syncButton() const { return m_sync; }
    [[nodiscard]] QPushButton* textAction() const { return m_text; }

private:
    void follow();
    void pressText();

    WorkspaceMergeState* m_state;
    QWidget* m_fields;
    InputField* m_email;
    InputField* m_password;
    QLabel* m_message;
    QWidget* m_progress;
    QLabel* m_error;
    QPushButton* m_text;
    QPushButton* m_sync;
};

// Shows the dialog over `parent`'s window, not closed by a click outside; true when a sync
// completed while it was open.
QCoro::Task<bool> openWorkspaceMerge(QWidget* parent, std::shared_ptr<SalesApi> local, bool signInLocally,
                                     MergeSyncMaker sync = WorkspaceTransfers::real().sync);
