#include "kit/brand_drawing.h"

#include "api/data_paths.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QFuture>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// The mark's design, on a square of 172.
constexpr qreal kMarkDesign = 172;
constexpr qreal kMarkRadius = 40;

// The wordmark's design, 359 by 160: the mark at (6, 30) 100 square, "Nabru" set from x 130
// (its first stroke at 135), a little tighter than the font, its capitals 56 high on y 110.
constexpr qreal kWordDesignWidth = 359;
constexpr qreal kWordDesignHeight = 160;
constexpr QRectF kWordMark(6, 30, 100, 100);
constexpr qreal kWordLeft = 130;
constexpr qreal kWordTracking = -1.25;
constexpr qreal kWordBaseline = 110;
constexpr qreal kWordCapHeight = 56;
// The size the font's capitals are measured at, before it is sized to the design.
constexpr int kMeasuredSize = 100;

void paintMark(QPainter& painter, const QRectF& box)
{
    const qreal unit = box.width() / kMarkDesign;
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(unit, unit);
    QLinearGradient fill(0, 0, kMarkDesign, kMarkDesign);
    fill.setColorAt(0, tone(Palette::brandGroundTop));
    fill.setColorAt(1, tone(Palette::brandGroundBottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, kMarkDesign, kMarkDesign), kMarkRadius, kMarkRadius);
    // The letter: two arms meeting in a V, its foot cut by a small notch.
    QPainterPath letter;
    letter.moveTo(30, 41);
    letter.lineTo(63.5, 41);
    letter.lineTo(85.5, 93);
    letter.lineTo(107.5, 41);
    letter.lineTo(141, 41);
    letter.lineTo(92.5, 136.5);
    letter.lineTo(85.5, 121);
    letter.lineTo(78.5, 136.5);
    letter.closeSubpath();
    painter.setBrush(tone(Palette::brandLetter));
    painter.drawPath(letter);
    painter.restore();
}

QImage canvas(QSizeF logical, qreal ratio)
{
    QImage image((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

QImage drawnBrandMark(int side, qreal ratio)
{
    QImage image = canvas(QSizeF(side, side), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMark(painter, QRectF(0, 0, side, side));
    return image;
}

QImage drawnWordmark(int height, qreal ratio)
{
    const qreal unit = height / kWordDesignHeight;
    QImage image = canvas(QSizeF(std::ceil(kWordDesignWidth * unit), height), ratio);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintMark(painter, QRectF(kWordMark.topLeft() * unit, kWordMark.size() * unit));
    QFont font = nabruFont(TextSize::body, Weight::bold);
    // Sized by its capitals, as the design measures it.
    font.setPixelSize(kMeasuredSize);
    const qreal measured = QFontMetricsF(font).capHeight();
    font.setPixelSize(std::max(1, qRound(kMeasuredSize * kWordCapHeight * unit / measured)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kWordTracking * unit);
    painter.setFont(font);
    painter.setPen(tone(Palette::primary));
    painter.drawText(QPointF(kWordLeft * unit, kWordBaseline * unit), QStringLiteral("Nabru"));
    return image;
}

QImage readBrandMark(int side, qreal ratio)
{
    QImage image(applicationRoot() + QStringLiteral("/assets/brand/nabru-mark.png"));
    if (image.isNull()) return image;
    // Converted as a pixmap converts what it loads, then scaled: the same pixels as a pixmap
    // read from the file and scaled.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return image;
}

namespace {

struct BrandMarkRead
{
    int side = 0;
    qreal ratio = 0;
    QFuture<QImage> image;
};

// Touched only on the interface thread.
BrandMarkRead& brandMarkRead()
{
    static BrandMarkRead read;
    return read;
}

}  // namespace

void preloadBrandMark(int side, qreal ratio)
{
    BrandMarkRead& read = brandMarkRead();
    if (read.image.isValid() && read.side == side && read.ratio == ratio) return;
    read = {side, ratio, QtConcurrent::run([side, ratio] { return readBrandMark(side, ratio); })};
}

QPixmap brandMarkPixmap(int side, qreal ratio)
{
    const BrandMarkRead& read = brandMarkRead();
    // A read still running is not waited for: the interface thread reads the file itself then.
    const bool ready = read.image.isValid() && read.image.isFinished() && read.side == side && read.ratio == ratio;
    return QPixmap::fromImage(ready ? read.image.result() : readBrandMark(side, ratio));
}
