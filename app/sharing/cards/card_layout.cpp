/*
 * Turns one card record and an optional photo into PNG bytes. drawCatalogueCard keeps a fixed
 * order: the photo is decoded at its drawn size, that size and the record are laid out, and the
 * result is painted and encoded. Layout must precede painting because the image height depends on
 * how the text wraps. Painting takes its positions from the layout and measures nothing itself. A
 * record that cannot make a card ends in ApiException, an unreadable photo in FormatError.
 */
#include "sharing/cards/card_layout.h"

#include "api/api_exception.h"
#include "api/values.h"
#include "sharing/cards/catalogue_cards.h"
#include "sharing/cards/share_fonts.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace {

using namespace card_geometry;

const QString kNothingToShow =
    QStringLiteral("An article has neither an approved photo nor approved details. Review the selection.");
const QString kTooTall =
    QStringLiteral("An article has too much text for one readable photo. Shorten its description or deselect that detail.");
const QString kNotPrepared = QStringLiteral("The sharing image could not be prepared.");

// PNG compression: zlib's fast end; cards are mostly flat colour, so it costs little in size.
constexpr int kPngQuality = 80;

// Layout metrics come from a device of the card's own resolution, not from a screen.
const QPaintDevice* layoutDevice()
{
    // One device per thread, so cards laid out side by side on workers share no paint device.
    thread_local const QImage device(1, 1, QImage::Format_RGB32);
    return &device;
}

// Lays `text` out within the text width, left to right, with no line limit. A positive
// `lineHeight` gives every line that height with its glyphs centred in it; otherwise lines take
// the font's own height. Answers the paragraph's height.
double layOut(QTextLayout& layout, double lineHeight)
{
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The fonts' own advances, not ones rounded to whole pixels, so the card's Arial-compatible
    // metrics hold.
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes first: setting it fills the line with text, and its ascent, descent and
        // height are known only afterwards.
        line.setLineWidth(kTextWidth);
        if (lineHeight > 0) {
            // With a line height of 47.6 and an ascent plus descent of 39, the line starts 4.3
            // below y.
            line.setPosition(QPointF(0, y + (lineHeight - (line.ascent() + line.descent())) / 2));
            y += lineHeight;
        } else {
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
    }
    layout.endLayout();
    return y;
}

// Line feeds in a value break its paragraph, as a text field shows them.
QString paragraphText(const std::string& utf8)
{
    QString text = QString::fromStdString(utf8);
    // The pair goes first; replacing the lone line feed first would leave a carriage return before
    // the separator.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// A label is hidden only by a literal false; a missing, null or non-boolean showLabel shows it.
bool labelShown(const Json& detail)
{
    const auto it = detail.find("showLabel");
    return !(it != detail.end() && it->is_boolean() && !it->get<bool>());
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(kPngQuality);
    if (!writer.write(image)) return {};
    return bytes;
}

}  // namespace

// The tighter side sets the scale: 3000 x 2000 gives min(0.328, 0.675, 1) and is drawn 984 x 656,
// while 2000 x 3000 gives 0.45 and 900 x 1350. Both sides must be above zero, which decodePhotoAt
// ensures before it calls this.
QSize catalogueCardPhotoSize(QSize encoded)
{
    const double w = encoded.width();
    const double h = encoded.height();
    const double scale = std::min({double(kPhotoBoxWidth) / w, double(kPhotoBoxHeight) / h, 1.0});
    const auto side = [](double value) { return std::max(1, int(std::round(value))); };
    return {side(w * scale), side(h * scale)};
}

// These terms must match the walk down the card in layoutCatalogueCard, or the last paragraph
// could be cut off. A 48-high heading and one 47.6 paragraph without a photo give 48 + 96 + 32 +
// 47.6 + 18 = 241.6.
double catalogueCardRawHeight(double headingHeight, std::optional<int> photoHeight,
                              const std::vector<double>& paragraphHeights)
{
    double height = headingHeight + 2 * kMargin + kHeadingGap;
    if (photoHeight) height += *photoHeight + kPhotoGap;
    for (double paragraph : paragraphHeights) height += paragraph + kDetailGap;
    return height;
}

int catalogueCardHeight(double rawHeight)
{
    const double rounded = std::ceil(rawHeight);
    // Compared as a double, so an enormous height is refused before the conversion to int could
    // overflow. 3200 passes; 3200.2 rounds up to 3201 and throws.
    if (rounded > kTallest) throw ApiException(kTooTall);
    return int(rounded);
}

CatalogueCardLayout layoutCatalogueCard(const Json& card, std::optional<QSize> photoSize)
{
    CatalogueCardLayout layout;
    const Json number = card.is_object() && card.contains("number") ? card["number"] : Json();
    layout.heading = std::make_unique<QTextLayout>(QStringLiteral("Item ") + qs(jsonText(number)),
                                                   shareFont(kHeadingSize, QFont::Bold), layoutDevice());
    layout.headingHeight = layOut(*layout.heading, 0);

    for (const Json& detail : records(card.is_object() ? card : Json(), "details")) {
        QString label;
        if (labelShown(detail)) label = paragraphText(jsonText(detail.value("label", Json()))) + QStringLiteral(": ");
        const QString value = paragraphText(jsonText(detail.value("value", Json())));
        auto paragraph = std::make_unique<QTextLayout>(label + value, shareFont(kDetailSize, QFont::Normal),
                                                       layoutDevice());
        // Set before the layout runs, since bold glyphs are wider and move the line breaks. The
        // range covers the label with its colon and space: "Size: " makes six bold characters.
        if (!label.isEmpty()) {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            paragraph->setFormats({QTextLayout::FormatRange{0, int(label.size()), bold}});
        }
        layout.detailHeights.push_back(layOut(*paragraph, kDetailLineHeight));
        layout.details.push_back(std::move(paragraph));
    }
    if (!photoSize && layout.details.empty()) throw ApiException(kNothingToShow);

    layout.rawHeight = catalogueCardRawHeight(
        layout.headingHeight, photoSize ? std::optional<int>(photoSize->height()) : std::nullopt, layout.detailHeights);
    layout.height = catalogueCardHeight(layout.rawHeight);

    // With a heading 48 high, y starts at 128. A 984 x 656 photo then stands at (48, 128) and the
    // first detail at 128 + 656 + 40 = 824.
    double y = kMargin + layout.headingHeight + kHeadingGap;
    if (photoSize) {
        // Whole pixels, so the decoded photo is copied, not resampled once more.
        layout.photo = QRect(QPoint((kWidth - photoSize->width()) / 2, int(std::round(y))), *photoSize);
        y += photoSize->height() + kPhotoGap;
    }
    for (double height : layout.detailHeights) {
        layout.detailTops.push_back(y);
        y += height + kDetailGap;
    }
    return layout;
}

void paintCatalogueCard(QPainter& painter, const CatalogueCardLayout& layout, const QImage* photo)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A new QImage holds uninitialised pixels, so the background must cover all of it before
    // anything else is drawn.
    painter.fillRect(QRect(0, 0, kWidth, layout.height), QColor::fromRgba(kBackground));
    painter.fillRect(QRect(0, 0, kWidth, kBandHeight), QColor::fromRgba(kBrand));
    painter.setPen(QColor::fromRgba(kBrand));
    layout.heading->draw(&painter, QPointF(kMargin, kMargin));
    if (photo && layout.photo) painter.drawImage(*layout.photo, *photo);
    painter.setPen(QColor::fromRgba(kDetailColour));
    for (std::size_t i = 0; i < layout.details.size(); ++i)
        layout.details[i]->draw(&painter, QPointF(kMargin, layout.detailTops[i]));
}

QImage decodePhotoAt(const QByteArray& bytes, const std::function<QSize(QSize)>& target)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The size is asked for before the pixels are decoded, so the scale can be set ahead of
    // read(); a photo whose size cannot be told is refused below.
    const QSize encoded = reader.size();
    if (!encoded.isValid() || encoded.isEmpty()) throw FormatError(reader.errorString().toStdString());
    reader.setScaledSize(target(encoded));
    QImage image = reader.read();
    if (image.isNull()) throw FormatError(reader.errorString().toStdString());
    return image;
}

QByteArray drawCatalogueCard(const Json& card, const std::optional<QByteArray>& photo)
{
    // Every object here lives in this call, so it is released on success and failure alike.
    std::optional<QImage> decoded;
    if (photo) decoded = decodePhotoAt(*photo, catalogueCardPhotoSize);
    const CatalogueCardLayout layout =
        layoutCatalogueCard(card, decoded ? std::optional<QSize>(decoded->size()) : std::nullopt);

    QImage image(kWidth, layout.height, QImage::Format_RGB32);
    if (image.isNull()) throw ApiException(kNotPrepared);
    {
        // The painter ends with this block, before the image is encoded.
        QPainter painter(&image);
        paintCatalogueCard(painter, layout, decoded ? &*decoded : nullptr);
    }
    QByteArray bytes = encodePng(image);
    if (bytes.isEmpty()) throw ApiException(kNotPrepared);
    return bytes;
}
