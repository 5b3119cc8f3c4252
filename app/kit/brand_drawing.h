#pragma once

#include <QImage>

// The brand's square mark and its wordmark (the mark beside "Nabru"), drawn as shapes and text
// at the screen's pixel ratio, so they stay sharp at any scale: the brand images are made for
// one pixel per point, and scaled up they blur. Safe to call on a worker.
[[nodiscard]] QImage drawnBrandMark(int side, qreal ratio);
[[nodiscard]] QImage drawnWordmark(int height, qreal ratio);
