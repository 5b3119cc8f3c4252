#pragma once

#include "kit/kit_dialog.h"

// A dialog that nothing dismisses while it writes (its answer would have no one to go to), and
// that Escape does not dismiss while it holds entries; its own close button and "Close" still
// discard them. The outside click follows both through `guardDismissal`, for a dialog that wants
// it to; one that never closes on an outside click says so once instead.
class GuardedDialog : public DialogFrame
{
    Q_OBJECT

public:
    using DialogFrame::DialogFrame;

    void reject() override;

protected:
    [[nodiscard]] virtual bool writing() const = 0;
    [[nodiscard]] virtual bool holdsEntries() const = 0;
    // Called after each change of either: the outside click follows them.
    void guardDismissal();
    void keyPressEvent(QKeyEvent* event) override;
};
