#pragma once

#include <QStringView>

// Whether the window system shows what lies under a window's translucent pixels. An X11 display
// blends only while a compositing manager runs; without one such pixels come out black. Every
// other platform (including the offscreen one) blends, or composes the windows itself.
[[nodiscard]] bool windowSystemBlends(QStringView platform, bool compositorRunning);
// The same for the running program, asked of its display now.
[[nodiscard]] bool windowSystemBlends();
