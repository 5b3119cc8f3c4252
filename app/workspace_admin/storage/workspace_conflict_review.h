#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"
#include "workspace_admin/storage/workspace_conflict_review_state.h"

#include <QCoro/QCoroTask>

#include <optional>

class QPushButton;

// "Choose between conflicting edits": one batch's conflicting fields with both values and a
// choice each. Accepted with the choices once every field has one; "Pause sync" rejects it.
class WorkspaceConflictReview : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 720;
    static constexpr int kPhotoSide = 160;

    WorkspaceConflictReview(const Json& preview, QWidget* parent);

    [[nodiscard]] const WorkspaceConflictReviewState& state() const { return m_state; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }
    [[nodiscard]] QPushButton* pauseButton() const { return m_pause; }

private:
    [[nodiscard]] QWidget* recordBlock(const ConflictReviewRecord& record, QWidget* parent);
    [[nodiscard]] QWidget* photoPair(const ConflictReviewField& field, QWidget* parent);
    void follow();

    WorkspaceConflictReviewState m_state;
    QPushButton* m_apply;
    QPushButton* m_pause;
};

// Shows the review over `context`'s window, modal and not closed by a click outside; completes
// with the choices, or none when the owner paused. The shape of the sync's conflicts callback.
QCoro::Task<std::optional<Json>> reviewWorkspaceConflicts(QWidget* context, Json preview);
