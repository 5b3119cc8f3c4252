#include "host_icon.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

QIcon hostIcon(const QString& programFolder)
{
    const QImage mark(QDir(programFolder).filePath(QStringLiteral("assets/brand/nabru-mark.png")));
    if (mark.isNull()) return {};
    QIcon icon;
    // Drawn once per size, so small sizes stay sharp rather than being shrunk at every paint.
    for (const int size : kHostIconSizes)
        icon.addPixmap(QPixmap::fromImage(mark.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                              .convertToFormat(QImage::Format_ARGB32)));
    return icon;
}
