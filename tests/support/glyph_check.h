#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

inline bool drawnFromAFont(const QGlyphRun& run)
{
    return run.rawFont().isValid() && !run.rawFont().fontTable("cmap").isEmpty();
}

// What of `text` the font would not draw from `families`: a missing glyph (the box, glyph 0) or a
// run in a font outside them (a system fallback, which differs from machine to machine). Empty
// when every glyph comes from those families.
inline QString glyphProblems(const QString& text, const QFont& font, const QStringList& families)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {}
    layout.endLayout();
    QStringList problems;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        // Boxes drawn for want of any font come from no font file (and have no family to name).
        if (!drawnFromAFont(run)) {
            problems << QStringLiteral("%1 boxes").arg(run.glyphIndexes().size());
            continue;
        }
        const QString family = run.rawFont().familyName();
        if (!families.contains(family, Qt::CaseInsensitive))
            problems << QStringLiteral("%1 glyphs in %2").arg(run.glyphIndexes().size()).arg(family);
        if (run.glyphIndexes().contains(0)) problems << QStringLiteral("a missing glyph in %1").arg(family);
    }
    return problems.join(QStringLiteral(", "));
}

// How many glyphs of `text` the font draws from `family`.
inline int glyphsFrom(const QString& text, const QFont& font, const QString& family)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {}
    layout.endLayout();
    int count = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        if (drawnFromAFont(run) && run.rawFont().familyName().compare(family, Qt::CaseInsensitive) == 0) count += int(run.glyphIndexes().size());
    return count;
}
