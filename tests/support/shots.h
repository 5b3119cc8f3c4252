#pragma once

// Pictures of what the screens draw, under $NABRU_SHOTS. A picture that could not be taken, is
// one colour all over or was not written fails the test that took it.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QWidget>
#include <QtTest>

inline QString shotsFolder()
{
    const QString folder = qEnvironmentVariable("NABRU_SHOTS", QStringLiteral("shots"));
    QDir().mkpath(folder);
    return folder;
}

// True when the picture holds more than one colour.
inline bool hasDrawing(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != first) return true;
    }
    return false;
}

inline void saveShot(const QImage& image, const QString& name)
{
    QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("no picture of ") + name));
    QVERIFY2(hasDrawing(image), qPrintable(QStringLiteral("the picture of %1 is blank").arg(name)));
    const QString path = shotsFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(image.save(path), qPrintable(QStringLiteral("could not write ") + path));
    QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path + QStringLiteral(" is empty")));
}

inline void saveShot(QWidget& widget, const QString& name)
{
    saveShot(widget.grab().toImage(), name);
}
