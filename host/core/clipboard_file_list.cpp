/*
 * Converts lists of local paths into two clipboard formats and back. Both writers build their
 * entries with fileUri; both readers cut their input into URIs and pass them to pathsOfUris, where
 * one unusable URI empties the whole result.
 */
#include "clipboard_file_list.h"

#include <QFile>
#include <QMimeData>

namespace host {

namespace {

constexpr QByteArrayView uriScheme = "file://";

// One local file URI back to its path; empty when it is anything else.
QString pathOfUri(QByteArrayView uri) {
    if (!uri.startsWith(uriScheme) || uri.size() <= uriScheme.size() || uri[uriScheme.size()] != '/') return {};
    const QByteArray bytes = QByteArray::fromPercentEncoding(uri.sliced(uriScheme.size()).toByteArray());
    if (bytes.contains('\0')) return {};
    return QFile::decodeName(bytes);
}

QStringList pathsOfUris(const QList<QByteArray>& uris) {
    QStringList paths;
    for (const QByteArray& uri : uris) {
        QString path = pathOfUri(uri);
        if (path.isEmpty()) return {};
        paths.append(std::move(path));
    }
    return paths;
}

} // namespace

QByteArray fileUri(const QString& path) {
    return uriScheme.toByteArray() + QFile::encodeName(path).toPercentEncoding("/");
}

QByteArray buildUriList(const QStringList& paths) {
    QByteArray list;
    for (const QString& path : paths) list += fileUri(path) + "\r\n";
    return list;
}

QByteArray buildCopiedFiles(const QStringList& paths) {
    QByteArray block("copy");
    for (const QString& path : paths) block += '\n' + fileUri(path);
    return block;
}

QStringList readUriList(const QByteArray& list) {
    QList<QByteArray> uris;
    for (qsizetype from = 0; from < list.size();) {
        const qsizetype end = list.indexOf("\r\n", from);
        // The last URI needs its CR LF too; without it the whole list is refused.
        if (end < 0) return {};
        uris.append(list.sliced(from, end - from));
        from = end + 2;
    }
    return pathsOfUris(uris);
}

QStringList readCopiedFiles(const QByteArray& block) {
    QList<QByteArray> lines = block.split('\n');
    // takeFirst removes the "copy" line, leaving only URIs. A line end after the last URI leaves
    // an empty line, which is refused.
    if (lines.size() < 2 || lines.takeFirst() != "copy") return {};
    return pathsOfUris(lines);
}

std::unique_ptr<QMimeData> makeClipboardFileList(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(uriListFormat), buildUriList(paths));
    data->setData(QString::fromLatin1(copiedFilesFormat), buildCopiedFiles(paths));
    return data;
}

} // namespace host
