#pragma once

// Where the host's window goes: sized for the screen's scale, kept inside its work area and centred
// there, on the screen nearest a point.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

// In physical pixels: the logical size scaled by dpi / 96 and truncated, at most the work area less
// 16 pixels on each side, centred in the work area (halves truncated).
[[nodiscard]] QRect hostWindowGeometry(const QRect& workArea, int dpi, const QSize& logicalSize);

// The same placement in Qt's device-independent pixels, for a screen's available geometry and pixel ratio.
[[nodiscard]] QRect hostWindowGeometryOnScreen(const QRect& availableGeometry, qreal devicePixelRatio,
                                               const QSize& logicalSize);

// The screen containing the point, else the one whose edge is nearest (the first of equals); -1 for none.
[[nodiscard]] qsizetype nearestScreenIndex(const QList<QRect>& screens, const QPoint& point);

// Of the application's screens; null only when there is none.
[[nodiscard]] QScreen* nearestScreen(const QPoint& point);
