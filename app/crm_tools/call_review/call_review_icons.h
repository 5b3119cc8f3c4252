#pragma once

#include <QColor>
#include <QIcon>

// The line marks of the call review screens, in the shell's icon style.
enum class CallMark { telephone, upload, savedCircle, speaker, question, copy, share, photo, audioFile, tick };

[[nodiscard]] QIcon callIcon(CallMark mark, const QColor& color);
