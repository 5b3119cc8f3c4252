#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One photo picked for a question: its name (at most 150 characters) and its bytes (at most 8 MiB).
struct AssistantPhoto
{
    static constexpr qsizetype kMostBytes = 8 * 1024 * 1024;
    static constexpr qsizetype kMostNameLength = 150;

    QString filename;
    QByteArray bytes;

    // The photo record shown before the photo is sent: `filename` and `bytes`.
    [[nodiscard]] Json preview() const;
};

// The photo record's bytes, when it holds a local preview.
[[nodiscard]] std::optional<QByteArray> photoRecordBytes(const Json& record);
// The name a picked path gives the photo: its last segment, keeping the last 150 characters.
[[nodiscard]] QString assistantPhotoName(const QString& path);

// Shows the open dialog for one JPEG or PNG; nothing when cancelled. Throws ApiException
// "Choose a photo up to 8 MiB." for a larger file, and when the dialog could not open or the
// file could not be read. The file is measured and read on a worker.
QCoro::Task<std::optional<AssistantPhoto>> pickAssistantPhoto();

// The photos as the chat request carries them: `filename` and base64 `data`, in order. Sets of
// 131,072 bytes or more are encoded on a worker.
QCoro::Task<Json> encodeAssistantPhotos(std::vector<AssistantPhoto> photos);

// Called on the thread that encodes each set of photos; tests watch where the work ran.
void setAssistantEncodingWatchForTests(std::function<void()> watch);
