/*
 * Lets the user pick a pack file or photos and returns their names and bytes, and also normalises
 * phone numbers for WhatsApp. Both pickers take the same path: the installed dialog gives paths, a
 * worker reads them under a size limit, and the resumed coroutine turns what the worker noted into
 * exceptions. A cancelled dialog gives an empty result, not an error.
 */
#include "api/file_pickers.h"

#include "api/api_exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace {

// Label and pattern parts alternate between "|" signs; qtFilterFromWindowsForm relies on this
// pairing.
constexpr auto kPackFilter = "Nabru/Drovex Quarn Packs|*.nqpk;*.dqpk;*.nbext.json;*.json|All files|*.*";
constexpr auto kPhotoFilter = "JPEG or PNG|*.jpg;*.jpeg;*.png";
constexpr auto kDialogTitle = "Open";
constexpr qint64 kPackLimit = 12 * 1024 * 1024;
constexpr qint64 kPhotoLimit = 2 * 1024 * 1024;
constexpr qsizetype kMostPhotos = 12;

std::shared_ptr<NativeFileDialog>& installedDialog()
{
    // One slot shared by the setter and the getter. No lock guards it, so both belong on one
    // thread.
    static std::shared_ptr<NativeFileDialog> dialog;
    return dialog;
}

// What a worker found; failures are raised on the interface thread.
struct ReadOutcome
{
    // Files read before a failure stay in here, but the callers throw and so drop them: a pick
    // succeeds as a whole or not at all.
    std::vector<PickedFile> files;
    QString tooLarge;   // the file name that broke the limit
    QString readError;  // a file that exists but could not be read
};

QString lastSegment(const QString& path)
{
    // Splits at both kinds of slash, so "C:\pics\a.png" and "/pics/a.png" both give "a.png".
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators).last();
}

// Reads the existing files in order, at most `limit` bytes each. The limit is
// checked on what was read, so a file that grows after the dialog still fails.
ReadOutcome readChosen(const QStringList& paths, qint64 limit)
{
    ReadOutcome outcome;
    for (const QString& path : paths) {
        // A path that is gone or names a folder is skipped without an error, so the result can
        // hold fewer files than paths.
        if (!QFileInfo(path).isFile()) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            outcome.readError = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
            return outcome;
        }
        // Asks for one byte past the limit: a file of exactly `limit` bytes passes, and a larger
        // one is noticed without loading all of it.
        QByteArray bytes = file.read(limit + 1);
        if (bytes.size() > limit) {
            outcome.tooLarge = lastSegment(path);
            return outcome;
        }
        // A read that fails midway can still return some bytes, so the error state is checked
        // before they are accepted.
        if (file.error() != QFileDevice::NoError) {
            outcome.readError = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
            return outcome;
        }
        outcome.files.push_back({lastSegment(path), std::move(bytes)});
    }
    return outcome;
}

QCoro::Task<NativeFileDialog::Result> showDialog(const char* filter, bool multiple)
{
    // This copy of the shared pointer keeps the dialog alive while the coroutine is suspended,
    // even if another one is installed meanwhile.
    const auto dialog = nativeFileDialog();
    NativeFileDialog::Result result =
        co_await dialog->open(QString::fromLatin1(kDialogTitle), QString::fromLatin1(filter), multiple);
    // A dialog that never showed is not a cancel.
    if (!result.opened) throw ApiException(QStringLiteral("The file picker could not open. Please retry."));
    co_return result;
}

QCoro::Task<ReadOutcome> readOffThread(QStringList paths, qint64 limit)
{
    auto job = [paths, limit] { return readChosen(paths, limit); };
    ReadOutcome outcome = co_await QtConcurrent::run(job);
    if (!outcome.readError.isEmpty()) throw std::runtime_error(outcome.readError.toStdString());
    co_return outcome;
}

} // namespace

void setNativeFileDialog(std::shared_ptr<NativeFileDialog> dialog)
{
    installedDialog() = std::move(dialog);
}

std::shared_ptr<NativeFileDialog> nativeFileDialog()
{
    // A reference to the slot, so the Qt dialog made on first use is kept for later calls;
    // installing null brings it back.
    auto& dialog = installedDialog();
    if (!dialog) dialog = makeQtFileDialog();
    return dialog;
}

// For example, "Photos|*.jpg;*.png|All files|*.*" becomes "Photos (*.jpg *.png);;All files (*)".
QString qtFilterFromWindowsForm(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Steps by pairs; a last label without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" asks for a dot in the name, while "*" also matches names without one.
        for (QString& pattern : patterns)
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}

QCoro::Task<std::optional<PickedFile>> pickQuarnPackPlatform()
{
    const NativeFileDialog::Result chosen = co_await showDialog(kPackFilter, false);
    // An empty list joins to an empty text, so a cancel ends at the check below.
    const QString path = chosen.paths.join(QLatin1Char('\n')).trimmed();
    if (path.isEmpty()) co_return std::nullopt;
    const QStringList paths{path};
    ReadOutcome outcome = co_await readOffThread(paths, kPackLimit);
    if (!outcome.tooLarge.isEmpty())
        throw ApiException(QStringLiteral("Quarn pack file exceeds the 12 MiB upload limit."));
    // The chosen file vanished before it was read; the caller sees the same as for a cancel.
    if (outcome.files.empty()) co_return std::nullopt;
    co_return std::move(outcome.files.front());
}

QCoro::Task<std::vector<PickedFile>> pickMultiplePhotosPlatform()
{
    const NativeFileDialog::Result chosen = co_await showDialog(kPhotoFilter, true);
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    QStringList names;
    // Joining and splitting again also separates an entry that itself holds several lines.
    for (const QString& name : chosen.paths.join(QLatin1Char('\n')).trimmed().split(lineBreak)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty()) names << trimmed;
    }
    // The first twelve names count, even those that no longer exist.
    names = names.mid(0, kMostPhotos);
    if (names.isEmpty()) co_return std::vector<PickedFile>{};
    ReadOutcome outcome = co_await readOffThread(names, kPhotoLimit);
    if (!outcome.tooLarge.isEmpty())
        throw ApiException(outcome.tooLarge + QStringLiteral(" exceeds the 2 MiB photo limit."));
    // The move is needed because a member of a local is not moved by itself on co_return.
    co_return std::move(outcome.files);
}

// Returns bare digits with the country code: "98765 43210" gives "919876543210", and "+44 20 7946
// 0000" and "0044 20 7946 0000" both give "442079460000".
QString whatsappPhone(const QString& phone)
{
    static const QRegularExpression typed(QStringLiteral("^\\+?[0-9 ()\\.\\-]+$"));
    static const QRegularExpression separators(QStringLiteral("[ ()\\.\\-]"));
    static const QRegularExpression indianMobile(QStringLiteral("^[6-9][0-9]{9}$"));
    static const QRegularExpression international(QStringLiteral("^[1-9][0-9]{6,14}$"));
    const FormatError refusal("Add a valid WhatsApp number to this customer in People, including its country code.");

    const QString text = phone.trimmed();
    // Noted before the prefix is stripped: "+98 7654 3210" shrinks to ten digits that look like an
    // Indian mobile, and only this flag keeps "91" from being put in front.
    const bool prefixed = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1String("00"));
    if (!typed.match(text).hasMatch()) throw refusal;
    QString digits = text;
    digits.remove(separators);
    if (digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
    if (digits.startsWith(QLatin1String("00"))) digits.remove(0, 2);
    if (!prefixed && indianMobile.match(digits).hasMatch()) digits.prepend(QStringLiteral("91"));
    // Wants 7 to 15 digits with no leading zero, so a number typed with a trunk zero, such as
    // "098765 43210", is refused.
    if (!international.match(digits).hasMatch()) throw refusal;
    return digits;
}
