/*
 * Picks one photo from disk, reads it within the size limit, and turns photos into the JSON a chat
 * request carries. Reading runs on a worker that reports problems in a plain struct, and the
 * waiting coroutine raises them as exceptions once it resumes. Encoding goes to a worker only for
 * larger sets, so a small set is finished without a change of thread.
 */
#include "assistant/assistant_photo.h"

#include "api/api_exception.h"
#include "api/file_pickers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cstdint>

namespace {

constexpr auto kFilter = "JPEG or PNG|*.jpg;*.jpeg;*.png";
constexpr auto kTitle = "Attach photos";
constexpr auto kTooLarge = "Choose a photo up to 8 MiB.";
constexpr auto kNotOpened = "The file picker could not open. Please retry.";
constexpr qsizetype kWorkerFrom = 131072;

std::function<void()>& encodingWatch()
{
    static std::function<void()> watch;
    return watch;
}

// What the worker found; failures become exceptions on the interface thread.
struct ReadPhoto
{
    QByteArray bytes;
    bool tooLarge = false;
    QString error;
};

// The size is checked before the read, and again on what was read: the file may grow.
ReadPhoto readPhoto(const QString& path)
{
    ReadPhoto outcome;
    const QFileInfo info(path);
    // A missing path fails isFile() and falls through to open(), which supplies the error text.
    if (info.isFile() && info.size() > AssistantPhoto::kMostBytes) {
        outcome.tooLarge = true;
        return outcome;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.error = QStringLiteral("Could not read %1: %2").arg(assistantPhotoName(path), file.errorString());
        return outcome;
    }
    // One byte past the limit is enough to tell the cases apart: 8388608 bytes are accepted and
    // 8388609 are refused. It also bounds the memory used, however far the file has grown.
    outcome.bytes = file.read(AssistantPhoto::kMostBytes + 1);
    if (outcome.bytes.size() > AssistantPhoto::kMostBytes) {
        outcome.bytes.clear();
        outcome.tooLarge = true;
    } else if (file.error() != QFileDevice::NoError) {
        outcome.error = QStringLiteral("Could not read %1: %2").arg(assistantPhotoName(path), file.errorString());
    }
    return outcome;
}

Json encodeNow(const std::vector<AssistantPhoto>& photos)
{
    // The watch runs before the encoding and on the same thread, which is how it can tell where
    // the work ran.
    if (const auto& watch = encodingWatch()) watch();
    Json encoded = Json::array();
    for (const AssistantPhoto& photo : photos) {
        Json entry = Json::object();
        entry["filename"] = photo.filename.toStdString();
        entry["data"] = photo.bytes.toBase64().toStdString();
        encoded.push_back(std::move(entry));
    }
    return encoded;
}

}  // namespace

Json AssistantPhoto::preview() const
{
    Json record = Json::object();
    record["filename"] = filename.toStdString();
    // photoRecordBytes() accepts a binary value only, so storing the bytes as text here would make
    // the record look as if it had no local preview.
    record["bytes"] = Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return record;
}

std::optional<QByteArray> photoRecordBytes(const Json& record)
{
    if (!record.is_object()) return std::nullopt;
    const auto found = record.find("bytes");
    if (found == record.end() || !found->is_binary()) return std::nullopt;
    const auto& bytes = found->get_binary();
    // This constructor copies the data, so the result stays valid after the record is gone.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QString assistantPhotoName(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Both slash kinds separate, so "C:\pics\a.png" and "/pics/a.png" give "a.png". split()
    // returns at least one part, which keeps last() valid for an empty path. Cutting from the left
    // preserves the extension.
    const QString name = path.split(separators).last();
    return name.size() > AssistantPhoto::kMostNameLength ? name.right(AssistantPhoto::kMostNameLength) : name;
}

QCoro::Task<std::optional<AssistantPhoto>> pickAssistantPhoto()
{
    const auto dialog = nativeFileDialog();
    const NativeFileDialog::Result chosen =
        co_await dialog->open(QString::fromLatin1(kTitle), QString::fromLatin1(kFilter), false);
    if (!chosen.opened) throw ApiException(QString::fromLatin1(kNotOpened));
    // An empty list of paths joins to an empty string, so a cancelled dialog ends in the nullopt
    // below.
    const QString path = chosen.paths.join(QLatin1Char('\n')).trimmed();
    if (path.isEmpty()) co_return std::nullopt;
    // The path is captured by value because the job runs on another thread.
    auto job = [path] { return readPhoto(path); };
    ReadPhoto read = co_await QtConcurrent::run(job);
    if (read.tooLarge) throw ApiException(QString::fromLatin1(kTooLarge));
    if (!read.error.isEmpty()) throw ApiException(read.error);
    co_return AssistantPhoto{assistantPhotoName(path), std::move(read.bytes)};
}

QCoro::Task<Json> encodeAssistantPhotos(std::vector<AssistantPhoto> photos)
{
    qsizetype total = 0;
    for (const AssistantPhoto& photo : photos) total += photo.bytes.size();
    if (total < kWorkerFrom) co_return encodeNow(photos);
    // The photos move into the job, which keeps them alive until the worker is done.
    auto job = [photos = std::move(photos)] { return encodeNow(photos); };
    co_return co_await QtConcurrent::run(job);
}

void setAssistantEncodingWatchForTests(std::function<void()> watch)
{
    encodingWatch() = std::move(watch);
}
