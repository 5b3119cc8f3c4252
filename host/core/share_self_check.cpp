/*
 * Checks the whole path from a prepared folder of cards to sharing them, and records a pass in a
 * file. verifyCatalogueShare runs its steps from cheap to final: card order through
 * validateShareFiles, the bytes of the drop list, the clipboard formats read back, then the
 * sheet's availability. The first step that fails returns false, so the result file is created
 * only after the others have passed. The overload without a sheet supplies a FileManagerShareSheet
 * of its own.
 */
#include "share_self_check.h"

#include "card_share_contract.h"
#include "clipboard_file_list.h"
#include "share_sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

QVariant shareArgument(const QStringList& paths) {
    QVariantList files;
    for (const QString& path : paths) files.append(path);
    return QVariantMap{{QStringLiteral("files"), files}};
}

bool accepted(const QStringList& paths) { return bool(validateShareFiles(shareArgument(paths))); }

enum class Presence { Present, Absent, Unknown };

// stat follows symbolic links, so a dangling link counts as Absent. Failures other than ENOENT,
// such as a folder that can't be searched, stay Unknown so that they aren't mistaken for a missing
// card.
Presence presence(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) return Presence::Present;
    return errno == ENOENT ? Presence::Absent : Presence::Unknown;
}

// Little-endian whatever the machine: bytes 14 00 00 00 give 20. The caller must make sure that
// four bytes exist at the offset.
quint32 read32(const QByteArray& block, qsizetype at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) value |= quint32(quint8(block[at + i])) << (8 * i);
    return value;
}

// The wide names of a drop list must be the paths, one after another, then the closing NUL.
bool dropListNames(const QByteArray& block, const QStringList& paths) {
    // The header takes 20 bytes: the offset of the names comes first, and the last field is
    // nonzero when they are wide.
    if (block.size() < 20 || read32(block, 16) == 0) return false;
    qsizetype at = read32(block, 0);
    // An offset past the end yields nullopt, which equals no character, so a truncated block fails
    // the comparison instead of being read out of bounds.
    auto unit = [&block](qsizetype offset) -> std::optional<char16_t> {
        if (offset < 0 || offset + 2 > block.size()) return std::nullopt;
        return char16_t(quint8(block[offset]) | (quint8(block[offset + 1]) << 8));
    };
    for (const QString& path : paths) {
        for (const QChar c : path) {
            if (unit(at) != c.unicode()) return false;
            at += 2;
        }
        if (unit(at) != u'\0') return false;
        at += 2;
    }
    return unit(at) == u'\0';
}

// Both format lists are sorted because only the set matters here; a missing or additional format
// fails. The order of the files is checked by reading each form back.
bool clipboardFormsInOrder(const QStringList& paths) {
    const auto data = makeClipboardFileList(paths);
    const QStringList formats{QString::fromLatin1(uriListFormat), QString::fromLatin1(copiedFilesFormat)};
    QStringList held = data->formats();
    std::sort(held.begin(), held.end());
    QStringList expected = formats;
    std::sort(expected.begin(), expected.end());
    return held == expected && readUriList(data->data(formats[0])) == paths &&
           readCopiedFiles(data->data(formats[1])) == paths;
}

} // namespace

bool verifyCatalogueShare(const QString& folder) {
    FileManagerShareSheet sheet;
    return verifyCatalogueShare(folder, sheet);
}

bool verifyCatalogueShare(const QString& folder, ShareSheet& sheet) {
    if (folder.isEmpty()) return false;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    const QDir dir(canonical);
    auto card = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };

    const QStringList listA{card("01-card.png"), card("02-card.png")};
    const Checked<QStringList> validated = validateShareFiles(shareArgument(listA));
    if (!validated) return false;
    if (accepted({listA[1], listA[0]})) return false;

    // These two cards are optional and tested only as a pair. They show that numbers are compared
    // as numbers: 2 comes before 10, although plain text order would put "01-10" first.
    const Presence second = presence(card("01-2-card.png"));
    const Presence tenth = presence(card("01-10-card.png"));
    if (second == Presence::Unknown || tenth == Presence::Unknown) return false;
    if (second == Presence::Present && tenth == Presence::Present) {
        const Checked<QStringList> all = validateShareFiles(
            shareArgument({card("01-card.png"), card("01-2-card.png"), card("01-10-card.png"), card("02-card.png")}));
        if (!all || all.value->size() != 4) return false;
        if (accepted({card("01-2-card.png"), card("01-card.png")})) return false;
        if (accepted({card("01-10-card.png"), card("01-2-card.png")})) return false;
    }

    const QStringList& files = *validated.value;
    if (!dropListNames(buildFileDropList(files), files) || !clipboardFormsInOrder(files)) return false;
    if (!sheet.available()) return false;
    return writeShareCheckResult(dir.filePath(QString::fromLatin1(shareCheckFileName)));
}

bool writeShareCheckResult(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the call fail when the file already exists, so a result left by an earlier run
    // turns the next check into a failure.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < shareCheckResult.size()) {
        const ssize_t n = ::write(fd, shareCheckResult.data() + written, size_t(shareCheckResult.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    // close can still report a failed write, so its answer counts towards success.
    const bool closed = ::close(fd) == 0;
    if (written == shareCheckResult.size() && closed) return true;
    ::unlink(name.constData());
    return false;
}

} // namespace host
