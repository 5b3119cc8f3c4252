/*
 * Decodes an image on a pool worker, then hands it to the clipboard after the coroutine resumes.
 */
#include "api/clipboard_image.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

QImage readImage(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a phone photo is not pasted sideways.
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

QCoro::Task<bool> copyImageFileToClipboard(QString path)
{
    auto job = [path] { return readImage(path); };
    const QImage image = co_await QtConcurrent::run(job);
    if (image.isNull()) co_return false;
    // The cast gives null without an application object or with a non-GUI one.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) co_return false;
    clipboard->setImage(image);
    co_return true;
}
