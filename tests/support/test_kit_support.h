#pragma once

// Shared set-up of the kit's tests: the real theme on the offscreen platform, and pictures of
// what the elements draw under $NABRU_SHOTS (support/shots.h).
#include "api/data_paths.h"
#include "kit/theme.h"
#include "support/shots.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

inline void applyKitTheme()
{
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    applyTheme(*qApp);
}

// A grab as an image at one device pixel per logical pixel, for pixel checks.
inline QImage grabImage(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Colours are compared within a small tolerance: antialiasing and blending round.
inline bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}
