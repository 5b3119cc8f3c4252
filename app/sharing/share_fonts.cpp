/*
 * Registers the bundled font files with Qt and builds the fonts that sharing draws with.
 * loadShareFonts() has to succeed first, or the family names may resolve to whatever the machine
 * has. Pixel and point sizes have separate entry points that end in the same settings.
 */
#include "sharing/share_fonts.h"

#include "api/api_exception.h"
#include "api/data_paths.h"

#include <QFontDatabase>

#include <mutex>

namespace {

constexpr auto kBaseFamily = "Liberation Sans";
constexpr auto kIndicFamily = "Noto Sans Devanagari";
constexpr const char* kFontFiles[] = {
    "LiberationSans-Regular.ttf",
    "LiberationSans-Bold.ttf",
    "NotoSansDevanagari-Regular.ttf",
    "NotoSansDevanagari-Bold.ttf",
};

std::mutex loadLock;
// Guarded by loadLock and set only after the last file, so a failed load is tried again at the
// next call.
bool loaded = false;

QFont withFamilies(QFont font, const QStringList& families, QFont::Weight weight)
{
    // Qt takes a glyph from the first family that has it, so Devanagari falls through to the
    // second.
    font.setFamilies(families);
    font.setWeight(weight);
    font.setStyle(QFont::StyleNormal);
    // Hinting would move glyphs by the machine's settings; the card must not.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

}  // namespace

void loadShareFonts()
{
    const std::lock_guard lock(loadLock);
    if (loaded) return;
    const QString folder = applicationRoot() + QStringLiteral("/assets/fonts/");
    for (const char* file : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(folder + QLatin1String(file));
        if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
            throw ApiException(QStringLiteral("The sharing fonts could not be read. Reinstall the application."));
    }
    loaded = true;
}

QStringList shareFontFamilies()
{
    return {QString::fromLatin1(kBaseFamily), QString::fromLatin1(kIndicFamily)};
}

QFont shareFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    // Pixel sizes are whole numbers: 13.5 becomes 14.
    font.setPixelSize(qRound(pixelSize));
    return withFamilies(font, shareFontFamilies(), weight);
}

QFont sharePointFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    return withFamilies(font, shareFontFamilies(), weight);
}
