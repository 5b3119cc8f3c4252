#pragma once

// Shared steps of the enquiry, stock group and quick article dialog tests: Escape as a user
// presses it, and a picture once the dialog stands still.
#include "kit/kit_dialog.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QKeyEvent>
#include <QtTest>

inline void pressEscape(QWidget* dialog)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &press);
}

inline void dialogShot(DialogFrame& dialog, const QString& name)
{
    QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
    deliverPosted();
    saveShot(dialog, name);
}
