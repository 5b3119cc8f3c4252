#pragma once

// Finding the profile value chooser a control opened, and choosing in a drop-down as a user does.
#include "customers/profile_value_chooser.h"
#include "kit/kit_forms.h"
#include "support/await_task.h"
#include "support/event_turns.h"

#include <QComboBox>
#include <QtTest>

// The chooser shown over `window`, once one is; null when none came.
inline ProfileValueChooser* shownChooser(QWidget& window)
{
    ProfileValueChooser* found = nullptr;
    spinUntil([&] {
        for (auto* chooser : window.findChildren<ProfileValueChooser*>())
            if (chooser->isVisible()) found = chooser;
        return found != nullptr;
    }, kPatienceMs);
    return found;
}

inline void chooseLabel(Dropdown* choice, const QString& label)
{
    const int index = choice->options().indexOf(label);
    QVERIFY2(index >= 0, qPrintable(label));
    choice->comboBox()->setCurrentIndex(index);
    emit choice->comboBox()->activated(index);
}
