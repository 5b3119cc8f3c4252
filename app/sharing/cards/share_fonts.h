#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

// The fonts the cards and the catalogue PDF draw with, loaded once from the program's own
// assets/fonts (never the system's), so a card is laid out the same on every machine: Liberation
// Sans in place of the cards' Windows family, Noto Sans Devanagari for the Hindi it lacks.
// The files are read on a worker, so the interface thread never waits on the disk, and registered
// on the calling thread before drawing; throws ApiException (status 0) when a font file is missing
// or unreadable. Completes at once when they are loaded.
QCoro::Task<void> prepareShareFonts();

// The families to ask for, the base family first and the Devanagari fallback after it.
[[nodiscard]] QStringList shareFontFamilies();

// A share font of this many pixels (cards) and weight, with the fallback, no hinting and no
// system text scale.
[[nodiscard]] QFont shareFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The same at a point size (the PDF).
[[nodiscard]] QFont sharePointFont(qreal pointSize, QFont::Weight weight = QFont::Normal);
