#pragma once

#include "api/json.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// Where everything of a catalogue card stands, in pixels.
namespace card_geometry {
inline constexpr int kWidth = 1080;
inline constexpr int kBandHeight = 12;
inline constexpr int kMargin = 48;
inline constexpr int kTextWidth = 984;
inline constexpr int kHeadingSize = 42;
inline constexpr int kHeadingGap = 32;
inline constexpr int kPhotoBoxWidth = 984;
inline constexpr int kPhotoBoxHeight = 1350;
inline constexpr int kPhotoGap = 40;
inline constexpr int kDetailSize = 34;
inline constexpr double kDetailLineHeight = 1.4 * kDetailSize;
inline constexpr int kDetailGap = 18;
inline constexpr int kTallest = 3200;
// The card is an image file for customers, not a screen: its colours are its own, not the theme's.
inline constexpr QRgb kBackground = 0xFFFFFFFF;
inline constexpr QRgb kBrand = 0xFF183E32;
inline constexpr QRgb kDetailColour = 0xFF18332B;
}  // namespace card_geometry

// The size a photo of this encoded size is drawn at: fitted into the photo box, never enlarged,
// each side rounded half away from zero and at least 1.
[[nodiscard]] QSize catalogueCardPhotoSize(QSize encoded);

// The card's height before rounding: heading, margins, the photo and its gap (when there is one)
// and every detail paragraph with its gap.
[[nodiscard]] double catalogueCardRawHeight(double headingHeight, std::optional<int> photoHeight,
                                            const std::vector<double>& paragraphHeights);
// That height rounded up; throws ApiException (status 0) above the tallest readable card.
[[nodiscard]] int catalogueCardHeight(double rawHeight);

// One card laid out: its text paragraphs and where they and the photo go.
struct CatalogueCardLayout
{
    std::unique_ptr<QTextLayout> heading;
    double headingHeight = 0;
    std::vector<std::unique_ptr<QTextLayout>> details;
    std::vector<double> detailHeights;
    std::vector<double> detailTops;
    std::optional<QRect> photo;
    double rawHeight = 0;
    int height = 0;
};

// Lays out a card record for a photo of `photoSize` (already fitted) or none. Throws ApiException
// for a card with nothing to show or too tall to read. Any thread; the fonts must be loaded.
[[nodiscard]] CatalogueCardLayout layoutCatalogueCard(const Json& card, std::optional<QSize> photoSize);

// Paints a laid-out card on an image of the card's size.
void paintCatalogueCard(QPainter& painter, const CatalogueCardLayout& layout, const QImage* photo);

// Decodes photo bytes straight to the size `target` gives for their encoded size; throws
// FormatError with the decoder's own text when they cannot be read. Any thread.
[[nodiscard]] QImage decodePhotoAt(const QByteArray& bytes, const std::function<QSize(QSize)>& target);

// Draws a whole card as PNG bytes, decoding the photo straight to its drawn size. Any thread.
[[nodiscard]] QByteArray drawCatalogueCard(const Json& card, const std::optional<QByteArray>& photo);
