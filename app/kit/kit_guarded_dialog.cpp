/*
 * Refuses dismissal by asking writing() and, except in reject(), holdsEntries() at each attempt;
 * guardDismissal() instead passes the current answer to the frame.
 */
#include "kit/kit_guarded_dialog.h"

#include <QKeyEvent>

void GuardedDialog::reject()
{
    if (writing()) return;
    DialogFrame::reject();
}

void GuardedDialog::guardDismissal()
{
    setBarrierDismissible(!writing() && !holdsEntries());
}

void GuardedDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && (writing() || holdsEntries())) {
        event->accept();
        return;
    }
    DialogFrame::keyPressEvent(event);
}
