#pragma once

#include "kit/motion_transition.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QWidget>

// True once what `widget` shows stands still: posted layouts are done and every page fade and
// every animation of a set length under it has ended. Endless ones (loading marks) never end
// and are left out. Pictures are taken after this instead of after a fixed wait.
inline bool stillForShot(QWidget& widget)
{
    QCoreApplication::sendPostedEvents();
    for (const auto* transition : widget.findChildren<NabruPageTransition*>())
        if (transition->opacity() < 1.0) return false;
    for (const auto* animation : widget.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0) return false;
    return true;
}
