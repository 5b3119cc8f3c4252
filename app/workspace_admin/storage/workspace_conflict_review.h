#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"
#include "workspace_admin/storage/workspace_conflict_review_state.h"

#include <QCoro/QCoroTask>

#include <optional>

class QPushButton;
class QVBoxLayout;

// "Choose between conflicting edits": one batch's conflicting fields with both values and a
// choice each. Accepted with the choices once every field has one; "Pause sync" rejects it.
class WorkspaceConflictReview : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 720;
    static constexpr int kPhotoSide = 160;
    // Fields built in one turn of the event loop: a batch of hundreds builds in steps, so the
    // interface keeps drawing meanwhile.
    static constexpr int kFieldsPerTurn = 4;

    WorkspaceConflictReview(const Json& preview, QWidget* parent);

    [[nodiscard]] const WorkspaceConflictReviewState& state() const { return m_state; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }
    [[nodiscard]] QPushButton* pauseButton() const { return m_pause; }

private:
    [[nodiscard]] QWidget* recordBlock(const ConflictReviewRecord& record, QWidget* parent);
    [[nodiscard]] QWidget* photoPair(const ConflictReviewField& field, QWidget* parent);
    // Builds the next records, at least one, up to about kFieldsPerTurn fields; asks for
    // another turn while records are left.
    void buildMore();
    void follow();

    WorkspaceConflictReviewState m_state;
    QWidget* m_body;
    QVBoxLayout* m_rows;
    std::size_t m_built = 0;
    QPushButton* m_apply;
    QPushButton* m_pause;
};

// Shows the review over `context`'s window, modal and not closed by a click outside; completes
// with the choices, or none when the owner paused. The shape of the sync's conflicts callback.
QCoro::Task<std::optional<Json>> reviewWorkspaceConflicts(QWidget* context, Json preview);
