#pragma once

#include <QLayout>
#include <QWidget>

// Empties a layout that is drawn anew. The old widgets leave the tree at once
// (so nothing finds or shows them) but are deleted later: one of them may be
// the button whose click asked for the redraw.
inline void discardLayoutItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            discardLayoutItems(inner);
        }
        delete item;
    }
}
