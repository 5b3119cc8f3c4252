/*
 * Turns a call's argument into a list of canonical card paths, and such a list into the bytes of a
 * file-drop block. validateShareFiles walks the entries once: each is resolved, checked as a file,
 * and only then is its resolved name parsed, so a link is judged by its target. The first failure
 * ends the walk, and its reason comes back in a Checked without a value. Nothing is kept between
 * calls, and the result describes the files only as they were when looked at.
 */
#include "card_share_contract.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <sys/stat.h>

namespace host {

namespace {

template <class T>
Checked<T> refuse(const QString& reason) {
    return Checked<T>{std::nullopt, reason};
}

template <class T>
Checked<T> refuse(const char* reason) {
    return refuse<T>(QString::fromUtf8(reason));
}

QString systemError(int code) {
    return QString::fromStdString(std::generic_category().message(code));
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int digitValue(QChar c) { return c.unicode() - u'0'; }

// The path with every link resolved, as the file system names it.
Checked<QString> canonicalPath(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free rather than delete.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded.constData(), nullptr),
                                                         &std::free);
    if (!resolved) return refuse<QString>(systemError(errno));
    return Checked<QString>{QFile::decodeName(resolved.get()), {}};
}

// Only a regular file of at most the card size limit is a card; a missing file is no card either.
std::optional<QString> checkCardFile(const QString& canonical) {
    struct stat status {};
    if (::stat(QFile::encodeName(canonical).constData(), &status) != 0) {
        // Copied at once, because the calls that build the reason may overwrite errno.
        const int code = errno;
        // Reached when the file vanishes after it was resolved; one missing from the start already
        // failed in canonicalPath, with the system's own text as the reason.
        if (code == ENOENT || code == ENOTDIR) return QString::fromUtf8(share_reason::notACard);
        return systemError(code);
    }
    if (!S_ISREG(status.st_mode) || status.st_size > maxCardFileBytes)
        return QString::fromUtf8(share_reason::notACard);
    return std::nullopt;
}

// Strictly after, so the same card twice is refused too. An ordered run is 07-card, 07-2-card,
// 08-card, compared as (7,1), (7,2), (8,1).
bool comesAfter(const CardIdentity& card, const CardIdentity& previous) {
    return card.article > previous.article ||
           (card.article == previous.article && card.photo > previous.photo);
}

} // namespace

// Works on the part before the ending: "07-12-card.png" leaves "07-12", which gives article 7 and
// photo 12, while "07-card.png" leaves "07" and gives photo 1.
Checked<CardIdentity> parseCardFileName(QStringView name) {
    const QStringView ending = u"-card.png";
    if (name.size() <= ending.size() || !name.endsWith(ending))
        return refuse<CardIdentity>(share_reason::notACard);
    const QStringView stem = name.first(name.size() - ending.size());
    // Only the shapes "07", "07-3" and "07-12" pass; this also keeps every index into the stem
    // below within its length.
    if (stem.size() != 2 && stem.size() != 4 && stem.size() != 5)
        return refuse<CardIdentity>(share_reason::notACard);
    if (!isDigit(stem[0]) || !isDigit(stem[1]) || (stem.size() > 2 && stem[2] != u'-'))
        return refuse<CardIdentity>(share_reason::notACard);
    const int article = digitValue(stem[0]) * 10 + digitValue(stem[1]);
    if (article < 1 || article > 50) return refuse<CardIdentity>(share_reason::invalidArticle);
    if (stem.size() == 2) return Checked<CardIdentity>{CardIdentity{article, 1}, {}};

    // A leading zero, as in "07-02", is a wrong shape. "07-1" gets past this line but fails the
    // range check, since the first card is written without a photo number.
    if (stem[3] < u'1' || stem[3] > u'9') return refuse<CardIdentity>(share_reason::notACard);
    int photo = digitValue(stem[3]);
    if (stem.size() == 5) {
        if (!isDigit(stem[4])) return refuse<CardIdentity>(share_reason::notACard);
        photo = photo * 10 + digitValue(stem[4]);
    }
    if (photo < 2 || photo > 50) return refuse<CardIdentity>(share_reason::invalidPhoto);
    return Checked<CardIdentity>{CardIdentity{article, photo}, {}};
}

Checked<QStringList> validateShareFiles(const QVariant& argument) {
    // An invalid variant is also what the channel passes when the argument could not be decoded.
    if (!argument.isValid() || argument.typeId() != QMetaType::QVariantMap)
        return refuse<QStringList>(share_reason::invalidRequest);
    const QVariantMap map = argument.toMap();
    const auto files = map.constFind(QStringLiteral("files"));
    if (files == map.constEnd() || files->typeId() != QMetaType::QVariantList)
        return refuse<QStringList>(share_reason::invalidFiles);
    const QVariantList entries = files->toList();
    if (entries.isEmpty() || entries.size() > maxShareFiles)
        return refuse<QStringList>(share_reason::invalidFiles);

    QStringList validated;
    validated.reserve(entries.size());
    QString batchFolder;
    CardIdentity previous;
    for (const QVariant& entry : entries) {
        if (entry.typeId() != QMetaType::QString)
            return refuse<QStringList>(share_reason::invalidPath);
        QString path = entry.toString();
        // The path ends at an embedded NUL, as the file system would read it.
        if (const qsizetype nul = path.indexOf(QChar(u'\0')); nul >= 0) path.truncate(nul);
        // Checked before resolving, because realpath would take a relative path from the process's
        // working directory.
        if (!path.startsWith(u'/')) return refuse<QStringList>(share_reason::absoluteRequired);

        const Checked<QString> resolved = canonicalPath(path);
        if (!resolved) return refuse<QStringList>(resolved.reason);
        const QString& canonical = *resolved.value;
        if (const auto refusal = checkCardFile(canonical)) return refuse<QStringList>(*refusal);

        const qsizetype slash = canonical.lastIndexOf(u'/');
        const Checked<CardIdentity> card = parseCardFileName(QStringView(canonical).sliced(slash + 1));
        if (!card) return refuse<QStringList>(card.reason);

        // The canonical form has no doubled or trailing separators, so equal folders are equal text.
        const QString folder = slash == 0 ? QStringLiteral("/") : canonical.first(slash);
        // The first entry sets the folder for the whole batch; its order is not checked, as there
        // is nothing before it.
        if (validated.isEmpty()) batchFolder = folder;
        if (folder != batchFolder || (!validated.isEmpty() && !comesAfter(*card.value, previous)))
            return refuse<QStringList>(share_reason::notOneBatch);
        previous = *card.value;
        validated.append(canonical);
    }
    return Checked<QStringList>{validated, {}};
}

// Sizes the block first, then fills it in one pass. For the single path "/a" that is 1 + 3 = 4
// units, so 20 + 8 = 28 bytes: the path at 20 to 23, its NUL at 24 and the closing NUL at 26. An
// empty list gives 22 bytes.
QByteArray buildFileDropList(const QStringList& paths) {
    constexpr qsizetype headerBytes = 20;
    qsizetype units = 1;
    for (const QString& path : paths) units += path.size() + 1;

    QByteArray block(headerBytes + 2 * units, '\0');
    // Writes the low byte first by shifting, so the result does not depend on the machine's byte
    // order.
    auto put32 = [&block](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i) block[at + i] = char((value >> (8 * i)) & 0xff);
    };
    put32(0, headerBytes);
    put32(16, 1);
    qsizetype at = headerBytes;
    for (const QString& path : paths) {
        for (const QChar c : path) {
            block[at++] = char(c.unicode() & 0xff);
            block[at++] = char(c.unicode() >> 8);
        }
        at += 2; // the name's NUL, already zero
    }
    return block; // the list's closing NUL is the last, still zero, unit
}

} // namespace host
