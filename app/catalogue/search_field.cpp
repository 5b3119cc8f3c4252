/*
 * Passes a muted magnifier icon to the overload that takes one; the extra argument prevents
 * recursion.
 */
#include "catalogue/search_field.h"

#include "catalogue/catalogue_marks.h"
#include "kit/theme.h"

#include <QIcon>

SearchField magnifierSearchField(const QString& label, int markSize, QWidget* parent)
{
    return magnifierSearchField(label, catalogueIcon(CatalogueMark::Magnifier, tone(Palette::muted)), markSize, parent);
}
