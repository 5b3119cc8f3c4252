#pragma once

#include <QCoreApplication>
#include <QEvent>

// The bound for waits on a state: the suite runs many programs at once on a loaded machine.
inline constexpr int kPatienceMs = 30000;

// Delivers what is already posted (queued calls, zero-time timers, deferred deletes) and what
// that posts in turn, `turns` deep. For checks that something queued did not happen or that
// layouts asked for have run; it never waits for time to pass.
inline void deliverPosted(int turns = 3)
{
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
