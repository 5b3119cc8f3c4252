/*
 * Turns free text into names made of ASCII letters, digits, "_" and "-", and numbers repeated
 * names. safeDocumentFilename runs the text through small passes that build on one another, while
 * replaceFileNameCharacters maps each code point on its own and merges nothing.
 */
#include "api/file_names.h"

#include <QList>

namespace {

constexpr auto kLastResort = "Document";
constexpr qsizetype kMaxNameLength = 80;

bool asciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool nameCharacter(QChar c)
{
    return asciiLetterOrDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// Every run of characters a file name may not hold becomes one "_".
QString replaceRuns(const QString& text)
{
    QString out;
    bool inRun = false;
    for (const QChar c : text) {
        if (nameCharacter(c)) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('_');
            inRun = true;
        }
    }
    return out;
}

// Needed after replaceRuns because a typed "_" counts as a name character: "a_ b" leaves there as
// "a__b" and becomes "a_b" here.
QString collapseUnderscores(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c != QLatin1Char('_') || !out.endsWith(QLatin1Char('_'))) out += c;
    return out;
}

QString dropLeadingNonAlnum(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && !asciiLetterOrDigit(text[start])) ++start;
    return text.mid(start);
}

}  // namespace

QString safeDocumentFilename(const QString& base, const QString& fallback, const QString& extension)
{
    QString suffix;
    for (const QChar c : extension)
        if (asciiLetterOrDigit(c)) suffix += c;

    // For example, "#INV 12/A!" becomes "_INV_12_A_", then "INV_12_A_", and the loop below cuts
    // the last "_".
    QString name = dropLeadingNonAlnum(collapseUnderscores(replaceRuns(base)));
    while (name.endsWith(QLatin1Char('_'))) name.chop(1);
    if (name.isEmpty()) name = dropLeadingNonAlnum(replaceRuns(fallback));
    if (name.isEmpty() || !asciiLetterOrDigit(name.front())) name = QString::fromLatin1(kLastResort);
    // Cut before the suffix is added, so a long name never loses its extension.
    name.truncate(kMaxNameLength);
    return name + QLatin1Char('.') + suffix;
}

QString replaceFileNameCharacters(const QString& text)
{
    QString out;
    // Going by code point gives a character outside the BMP one "_", not one for each surrogate.
    for (const char32_t point : text.toUcs4()) {
        const QChar c = point < 0x80 ? QChar(char16_t(point)) : QChar(u'_');
        out += nameCharacter(c) ? c : QLatin1Char('_');
    }
    return out;
}

QString numberedFileName(const QString& name, int copy)
{
    if (copy <= 1) return name;
    // Only the last dot counts: "a.b.pdf" as copy 2 gives "a.b (2).pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return stem + QStringLiteral(" (%1)").arg(copy) + extension;
}
