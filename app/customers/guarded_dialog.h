#pragma once

#include "kit/kit_dialog.h"

// A dialog of the customer tools that nothing dismisses while it writes (its answer would have no
// one to go to), and that neither Escape nor an outside click dismisses while it holds entries;
// its own close button and "Close" still discard them.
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
