#pragma once

// Shared steps of the customer dialog tests: Escape as a user presses it, a click on the dimmed
// area outside the card, and a picture once the dialog stands still.
#include "kit/kit_dialog.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QtTest>

inline void pressEscape(QWidget* dialog)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &press);
}

inline void clickOutside(QWidget* dialog)
{
    const QPoint corner(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, corner, dialog->mapToGlobal(corner), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, corner, dialog->mapToGlobal(corner), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &release);
}

inline void dialogShot(DialogFrame& dialog, const QString& name)
{
    QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
    deliverPosted();
    saveShot(dialog, name);
}
