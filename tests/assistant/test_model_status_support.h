#pragma once

// What the model status panel's tests share.
#include "support/event_turns.h"
#include "support/shots.h"

#include <QWidget>

// The panel at the height its width asks for, as a layout would give it, for its picture.
inline void shootPanel(QWidget& panel, const QString& name)
{
    deliverPosted();
    panel.resize(panel.width(), panel.hasHeightForWidth() ? panel.heightForWidth(panel.width()) : panel.sizeHint().height());
    deliverPosted();
    saveShot(panel, name);
}
