#include "api/atomic_file.h"

#include "api/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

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

namespace {

// Which record wrote each export of this run.
struct ExportOwners
{
    QMutex lock;
    QHash<QString, QString> byPath;
};

ExportOwners& exportOwners()
{
    static ExportOwners owners;
    return owners;
}

}  // namespace

QString writeOwnedExport(const QString& folder, const QString& name, const QString& owner, const QByteArray& bytes)
{
    ExportOwners& owners = exportOwners();
    const QMutexLocker locked(&owners.lock);
    QString path;
    for (int copy = 1;; ++copy) {
        path = folder + QLatin1Char('/') + numberedFileName(name, copy);
        const bool ours = !owner.isEmpty() && owners.byPath.value(path) == owner;
        if (ours || !QFileInfo::exists(path)) break;
    }
    // Creates the folder and puts the whole file in place in one step.
    writeFileAtomically(path, bytes);
    owners.byPath.insert(path, owner);
    return path;
}
