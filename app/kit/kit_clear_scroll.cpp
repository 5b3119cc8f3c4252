#include "kit/kit_clear_scroll.h"

#include <QEvent>

ClearScrollArea::ClearScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Cleared by hand rather than by a style sheet: a sheet here is weighed again for every
    // widget under it each time one is polished or moved in.
    viewport()->setAutoFillBackground(false);
}

bool ClearScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll area fills the widget it is given; that fill is taken back before it is drawn.
    if (watched == widget() && (event->type() == QEvent::Polish || event->type() == QEvent::Show))
        widget()->setAutoFillBackground(false);
    return QScrollArea::eventFilter(watched, event);
}
