#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The line marks of the catalogue's toolbars, cards and panels, on the kit's 24-unit grid.
enum class CatalogueMark
{
    Grid,
    ArchiveBox,
    Unarchive,
    Sync,
    Refresh,
    Magnifier,
    Tree,
    PhotoLibrary,
    Collections,
    Share,
    NoteEdit,
    DocumentPlus,
    Checklist,
    Filter,
    ArrowUp,
    ArrowDown,
    ArrowUpDown,
    Open,
    Restore,
    PhotoAdd,
    Barcode,
    List,
    Stop,
};

[[nodiscard]] QIcon catalogueIcon(CatalogueMark mark, const QColor& color);
void paintCatalogueMark(QPainter& painter, CatalogueMark mark, const QRectF& box, const QColor& color);
