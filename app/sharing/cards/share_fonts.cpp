/*
 * Registers the bundled font files with Qt once per process and builds fonts that name their
 * families. prepareShareFonts must finish before a font built here measures or paints text, since
 * the builders do not check for it. The loaded flag is shared by all callers under loadLock, while
 * the files are read outside the lock.
 */
#include "sharing/cards/share_fonts.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/data_paths.h"

#include <QFile>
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
bool loaded = false;

const QString kUnreadable = QStringLiteral("The sharing fonts could not be read. Reinstall the application.");

QString fontFolder()
{
    return applicationRoot() + QStringLiteral("/assets/fonts/");
}

// The bytes of every font file, in order; throws when one cannot be read.
QList<QByteArray> readFontFiles(const QString& folder)
{
    QList<QByteArray> files;
    for (const char* name : kFontFiles) {
        QFile file(folder + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly)) throw ApiException(kUnreadable);
        QByteArray bytes = file.readAll();
        // An empty file opens and reads without error, so it is checked separately.
        if (bytes.isEmpty()) throw ApiException(kUnreadable);
        files << bytes;
    }
    return files;
}

QFont withFamilies(QFont font, const QStringList& families, QFont::Weight weight)
{
    // Qt tries the families in order, so the second serves characters the first lacks.
    font.setFamilies(families);
    font.setWeight(weight);
    font.setStyle(QFont::StyleNormal);
    // Hinting would move glyphs by the machine's settings; the card must not.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

}  // namespace

QCoro::Task<void> prepareShareFonts()
{
    {
        // The lock ends with this block; held across the co_await, it would block other callers
        // for the whole read.
        const std::lock_guard lock(loadLock);
        if (loaded) co_return;
    }
    auto read = [folder = fontFolder()] { return readFontFiles(folder); };
    const QList<QByteArray> files = co_await offThread(std::move(read));
    const std::lock_guard lock(loadLock);
    // Another caller may have registered them while these were read.
    if (loaded) co_return;
    // A failure here leaves loaded false, so the next call tries again from the files.
    for (const QByteArray& bytes : files) {
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty()) throw ApiException(kUnreadable);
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
    // Pixel sizes are whole numbers and do not depend on the screen's dots per inch.
    font.setPixelSize(qRound(pixelSize));
    return withFamilies(font, shareFontFamilies(), weight);
}

QFont sharePointFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    return withFamilies(font, shareFontFamilies(), weight);
}
