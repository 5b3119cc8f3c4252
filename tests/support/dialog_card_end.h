#pragma once

// How a standard dialog's card ends at the bottom: with rounded corners of its own and at least a
// body margin of room between the scrolling body and the card's edge.
#include "kit/kit_dialog.h"
#include "kit/theme.h"

#include <QImage>
#include <QScrollArea>
#include <QString>

// Empty when the card ends so; else what is wrong.
inline QString dialogCardEndFault(DialogFrame& dialog)
{
    QWidget* card = dialog.card();
    const int below = card->height() - (dialog.bodyArea()->geometry().bottom() + 1);
    if (below < Space::xxl2) return QStringLiteral("only %1 under the body").arg(below);
    // The card's own grab paints its whole rectangle white: the dialog's shows what the corner holds.
    const QImage picture = dialog.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QRect box = card->geometry();
    for (const QPoint corner : {box.bottomLeft() + QPoint(1, -1), box.bottomRight() + QPoint(-1, -1)}) {
        const QColor seen = QColor::fromRgba(picture.pixel(corner * ratio));
        if (seen.alpha() == 255 && seen.lightness() > 200)
            return QStringLiteral("square corner at %1,%2").arg(corner.x() - box.left()).arg(corner.y() - box.top());
    }
    return {};
}
