#pragma once

#include <QColor>
#include <QIcon>

// The line marks of the composer screen that the shared icon sets lack.
enum class ComposerMark
{
    Back,
    Person,
    PersonAdd,
    Collapse,
    Tick,
    Send,
    Error,
    Warning,
    QrCode,
    Forward,
    Cart,
    Garment,
    AddList,
    AddCircle,
};

[[nodiscard]] QIcon composerIcon(ComposerMark mark, const QColor& color);
