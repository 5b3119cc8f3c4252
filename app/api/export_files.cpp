#include "api/export_files.h"

#include "api/atomic_file.h"
#include "api/data_paths.h"
#include "api/file_names.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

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

QString exportsFolder()
{
    return projectRoot() + QStringLiteral("/data/exports");
}

QString writeExportFile(const QString& folder, const QString& name, const QString& owner, const QByteArray& bytes)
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
