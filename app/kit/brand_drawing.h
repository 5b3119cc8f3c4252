#pragma once

#include <QImage>
#include <QPixmap>

// The brand's square mark and its wordmark (the mark beside "Nabru"), drawn as shapes and text
// at the screen's pixel ratio, so they stay sharp at any scale: the brand images are made for
// one pixel per point, and scaled up they blur. Safe to call on a worker.
[[nodiscard]] QImage drawnBrandMark(int side, qreal ratio);
[[nodiscard]] QImage drawnWordmark(int height, qreal ratio);

// The brand mark's image file, `side` points square at `ratio`, as the rail and Settings show
// it; null when the file cannot be read. Safe to call on a worker.
[[nodiscard]] QImage readBrandMark(int side, qreal ratio);
// Reads the mark on a worker while the start waits on the workspace, so the first frame does
// not decode it.
void preloadBrandMark(int side, qreal ratio);
// The mark, from the preload when it is done at this size and ratio, else read now.
[[nodiscard]] QPixmap brandMarkPixmap(int side, qreal ratio);
