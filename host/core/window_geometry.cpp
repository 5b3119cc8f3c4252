/*
 * Computes where a window goes and which screen it belongs to. The sizing runs in physical pixels
 * in hostWindowGeometry; hostWindowGeometryOnScreen converts Qt's logical pixels into that space
 * and back. Screen choice works on plain rectangles, with nearestScreen supplying the real ones.
 */
#include "window_geometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWorkAreaMargin = 16;
constexpr double kBaseDpi = 96.0;

qint64 squaredDistance(const QRect& rect, const QPoint& point)
{
    // QRect's right() is the last column inside, left + width - 1. For a 1920x1080 screen at the
    // origin, the point (1925, -8) gives dx 6 and dy 8, so 100; inside, both are 0.
    const qint64 dx = point.x() < rect.left() ? rect.left() - point.x() : std::max(0, point.x() - rect.right());
    const qint64 dy = point.y() < rect.top() ? rect.top() - point.y() : std::max(0, point.y() - rect.bottom());
    return dx * dx + dy * dy;
}

} // namespace

QRect hostWindowGeometry(const QRect& workArea, int dpi, const QSize& logicalSize)
{
    const double scale = dpi / kBaseDpi;
    // At 144 dpi, 1440x940 scales to 2160x1410; a 1920x1080 work area caps it to 1888x1048, placed
    // at (16, 16).
    const int width = std::min(workArea.width() - 2 * kWorkAreaMargin, int(logicalSize.width() * scale));
    const int height = std::min(workArea.height() - 2 * kWorkAreaMargin, int(logicalSize.height() * scale));
    return {workArea.left() + (workArea.width() - width) / 2, workArea.top() + (workArea.height() - height) / 2,
            width, height};
}

// Qt scales every geometry by the screen's pixel ratio, so the physical arithmetic runs on the work area
// scaled up (dpi = ratio x 96) and its result comes back divided by the ratio, relative to the work
// area's corner, which Qt keeps where it is.
QRect hostWindowGeometryOnScreen(const QRect& availableGeometry, qreal devicePixelRatio, const QSize& logicalSize)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QRect physicalWork(0, 0, qRound(availableGeometry.width() * ratio), qRound(availableGeometry.height() * ratio));
    const QRect physical = hostWindowGeometry(physicalWork, qRound(ratio * kBaseDpi), logicalSize);
    const auto logical = [ratio](int pixels) { return qRound(pixels / ratio); };
    const int left = logical(physical.left());
    const int top = logical(physical.top());
    // Edges are rounded, not sizes, so both sides land on the nearest logical pixel. At ratio 1.5,
    // physical left 16 and width 1888 give edges 11 and 1269, hence width 1258; rounding the width
    // alone would give 1259.
    return {availableGeometry.left() + left, availableGeometry.top() + top,
            logical(physical.left() + physical.width()) - left, logical(physical.top() + physical.height()) - top};
}

qsizetype nearestScreenIndex(const QList<QRect>& screens, const QPoint& point)
{
    qsizetype best = -1;
    qint64 bestDistance = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const qint64 distance = squaredDistance(screens[i], point);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QScreen* nearestScreen(const QPoint& point)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> rects;
    rects.reserve(screens.size());
    for (const QScreen* screen : screens) rects.append(screen->geometry());
    const qsizetype index = nearestScreenIndex(rects, point);
    return index < 0 ? QGuiApplication::primaryScreen() : screens[index];
}
