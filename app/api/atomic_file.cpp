/*
 * Puts bytes on disk by way of a sibling file and reports failure as an exception. That sibling's
 * name is fixed for each path, so two writes to one path must not overlap.
 */
#include "api/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <unistd.h>

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw std::runtime_error("Could not create the folder " + target.absolutePath().toStdString());

    const QString pending = path + QStringLiteral(".pending");
    QFile file(pending);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not write " + pending.toStdString() + ": " + file.errorString().toStdString());
    // The order matters: flush() hands Qt's buffer to the system before fsync() can push it to the
    // device, and a short write stops the chain.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written) {
        QFile::remove(pending);
        throw std::runtime_error("Could not write " + pending.toStdString());
    }
    // rename(2) replaces the old file in one step; QFile::rename refuses to.
    if (::rename(QFile::encodeName(pending).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(pending);
        throw std::runtime_error("Could not replace " + path.toStdString());
    }
}
