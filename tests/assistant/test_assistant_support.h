#pragma once

// What the assistant's tests share: an open dialog that hands out the paths it is given, photo
// files in a temporary folder, and the bodies the scripted service received.
#include "api/file_pickers.h"
#include "api/json.h"
#include "support/scripted_routes.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

// Hands out one queued path per opening; an empty queue is a cancel.
class QueuedPicker final : public NativeFileDialog
{
public:
    QStringList paths;
    int opened = 0;
    QString lastFilter;

    QCoro::Task<Result> open(QString, QString filter, bool) override
    {
        ++opened;
        lastFilter = filter;
        co_return Result{true, paths.isEmpty() ? QStringList() : QStringList{paths.takeFirst()}};
    }
};

// A real PNG of a colour, for pictures of the viewer.
inline QByteArray pngBytes(const QColor& color, QSize size = {480, 320})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    for (int x = 0; x < size.width(); x += 16)
        for (int y = 0; y < size.height(); ++y) image.setPixel(x, y, qRgb(255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes `bytes` to `name` in the folder and answers its path.
inline QString writePhoto(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes);
    return path;
}

// The JSON bodies the service received on a route, in order.
inline std::vector<Json> bodiesSentTo(const ScriptedRoutes& routes, const QString& route)
{
    std::vector<Json> bodies;
    for (const ReceivedRequest& request : routes.sentTo(route)) {
        const QByteArray& body = request.decodedBody.isEmpty() ? request.body : request.decodedBody;
        bodies.push_back(body.isEmpty() ? Json() : Json::parse(body.toStdString(), nullptr, false));
    }
    return bodies;
}
