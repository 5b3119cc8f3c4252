/*
 * Walks the window's focus chain and stops at widgets inside the cover that Tab can reach. Both
 * entry points use the same test, so the starting control is also one that Tab can come back to.
 */
#include "kit/kit_cover_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

bool reachable(const QWidget* cover, const QWidget* widget)
{
    // isVisibleTo asks about visibility relative to the cover, so this also works before the cover
    // is on screen.
    return widget && widget != cover && cover->isAncestorOf(widget) && widget->isVisibleTo(cover) && widget->isEnabled()
           && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

bool isField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

} // namespace

QWidget* firstFocusWithin(QWidget* cover)
{
    QWidget* first = nullptr;
    // The focus chain holds every widget of the window once; the cover's own lie after it.
    for (QWidget* at = cover->nextInFocusChain(); at && at != cover; at = at->nextInFocusChain()) {
        if (!reachable(cover, at)) continue;
        // A field ends the search at once; another control is just remembered as the fallback.
        if (isField(at)) return at;
        if (!first) first = at;
    }
    return first;
}

void focusRoundWithin(QWidget* cover, bool next)
{
    QWidget* start = QApplication::focusWidget();
    if (!start || !cover->isAncestorOf(start)) {
        if (QWidget* first = firstFocusWithin(cover)) first->setFocus(Qt::TabFocusReason);
        return;
    }
    for (QWidget* at = start;;) {
        at = next ? at->nextInFocusChain() : at->previousInFocusChain();
        // Back at the start, no other control qualifies and focus stays put.
        if (!at || at == start) return;
        if (reachable(cover, at)) {
            at->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}
