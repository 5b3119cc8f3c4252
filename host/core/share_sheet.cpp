/*
 * Asks the desktop's file manager over D-Bus to show files, and falls back to opening their folder
 * when the call fails. show stores each callback under a fresh id, and finish takes it out again
 * when the reply, the queued fallback or neither has settled it. Whatever is still stored at
 * destruction is answered false, so a callback runs once.
 */
#include "share_sheet.h"

#include "clipboard_file_list.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace host {

FileManagerShareSheet::FileManagerShareSheet(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

FileManagerShareSheet::~FileManagerShareSheet() {
    // The map is emptied before the callbacks run, so iteration stays valid even if one of them
    // touches m_waiting.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& [id, done] : waiting) done(false);
}

void FileManagerShareSheet::show(const QStringList& paths, Done done) {
    const quint64 id = ++m_lastId;
    m_waiting.emplace(id, std::move(done));

    QStringList uris;
    for (const QString& path : paths) uris.append(QString::fromLatin1(fileUri(path)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(fileManagerService),
                                                       QString::fromLatin1(fileManagerPath),
                                                       QString::fromLatin1(fileManagerInterface),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    const QDBusPendingCall pending = m_bus.asyncCall(call);
    if (pending.isFinished()) {
        // Without a bus the call fails on the spot; the folder is the road left, answered later all the same.
        const bool failed = pending.isError();
        // Queued so that the callback never runs inside show; with this object as context, the
        // event is dropped if the object dies first.
        QMetaObject::invokeMethod(
            this, [this, id, paths, failed] { finish(id, !failed || openContainingFolder(paths)); },
            Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id, paths] {
        watcher->deleteLater();
        finish(id, !watcher->isError() || openContainingFolder(paths));
    });
}

bool FileManagerShareSheet::available() {
    if (!m_bus.isConnected() || !m_bus.interface()) return false;
    const QString name = QString::fromLatin1(fileManagerService);
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(name);
    // A file manager that isn't running still counts if the bus can start it on demand.
    if (owned.isValid() && owned.value()) return true;
    const QDBusReply<QStringList> activatable = m_bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

void FileManagerShareSheet::finish(quint64 id, bool asked) {
    const auto found = m_waiting.find(id);
    if (found == m_waiting.end()) return;
    // Moved out and erased before the call, so the callback may start another show without
    // disturbing this entry.
    Done done = std::move(found->second);
    m_waiting.erase(found);
    done(asked);
}

bool openContainingFolder(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    // Only the first path decides which folder opens.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).path()));
}

} // namespace host
