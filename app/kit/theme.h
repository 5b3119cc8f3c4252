#pragma once

#include <QColor>
#include <QFont>
#include <QFuture>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QBrush;
class QScrollBar;
class QWidget;

// The one palette of the program. Every screen takes its colours from here.
namespace Palette {
inline constexpr QRgb primary = 0xFF115447;
inline constexpr QRgb primaryHover = 0xFF2D604B;
inline constexpr QRgb secondary = 0xFF43745C;
inline constexpr QRgb text = 0xFF11211E;
inline constexpr QRgb muted = 0xFF64736A;
inline constexpr QRgb border = 0xFFE2E7E3;
inline constexpr QRgb danger = 0xFFAD5445;
inline constexpr QRgb warning = 0xFF94652B;
inline constexpr QRgb neutralStage = 0xFF667869;
inline constexpr QRgb page = 0xFFF7F7F4;
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb fieldFill = 0xFFF8FAF8;
inline constexpr QRgb fieldHover = 0xFFF0F6F2;
inline constexpr QRgb paleGreen = 0xFFE7F3EB;
inline constexpr QRgb paleAmber = 0xFFFFF6E5;
inline constexpr QRgb paleRed = 0xFFFEECEC;

// Tones of single controls.
inline constexpr QRgb disabledFill = 0xFFE0E7E1;
inline constexpr QRgb disabledText = 0xFF8C9B91;
inline constexpr QRgb outlinedBorder = 0xFFD7E3DA;
inline constexpr QRgb chipSelected = 0xFFDDEEE3;
inline constexpr QRgb chipBorder = 0xFFDAE5DD;
inline constexpr QRgb tooltip = 0xFF16372D;
inline constexpr QRgb selection = 0x553CAA86;
inline constexpr QRgb tableHeading = 0xFFECF1EC;
inline constexpr QRgb hoverBorder = 0xFFAEC8BA;
inline constexpr QRgb highlightTop = 0xFF153833;
// The order line card while it is open for editing.
inline constexpr QRgb openLineCard = 0xFFFAFDF9;
// Photo tiles while they load or failed, and the stock shortage line.
inline constexpr QRgb photoWell = 0xFFF3EFE6;
inline constexpr QRgb shortage = 0xFFD84315;
// The round jump buttons over the catalogue and over lists that scroll by themselves.
inline constexpr QRgb scrollJump = 0xFF183E32;
inline constexpr QRgb listScrollJump = 0xFF123F35;
// The deep green of printed headings.
inline constexpr QRgb deepGreen = 0xFF183E32;
// Text, icons and lines on the primary green and on the dark textile surface.
inline constexpr QRgb onDark = 0xFFFFFFFF;
inline constexpr QRgb onDarkStrong = 0xD9FFFFFF;
inline constexpr QRgb onDarkSoft = 0xB3FFFFFF;
inline constexpr QRgb onDarkFaint = 0x99FFFFFF;
inline constexpr QRgb onDarkDim = 0x73FFFFFF;
inline constexpr QRgb onDarkLine = 0x40FFFFFF;
inline constexpr QRgb onDarkEdge = 0x33FFFFFF;
inline constexpr QRgb onDarkWash = 0x14FFFFFF;
// The navigation's status card and the brand marks on the dark surface.
inline constexpr QRgb statusCard = 0xFF0E3A32;
inline constexpr QRgb brandDot = 0xFF9FE3B8;
inline constexpr QRgb accent = 0xFF5EEAD4;
inline constexpr QRgb accentLight = 0xFFD1FAE5;
// The loading mark's colour targets and its disc.
inline constexpr QRgb loadingDeep = 0xFF0B2924;
inline constexpr QRgb loadingBright = 0xFF1F8F5F;
inline constexpr QRgb loadingDisc = 0xFFF3F7F5;
// Placeholder shimmer at rest and at its pulse.
inline constexpr QRgb shimmerRest = 0xFFF0F3F0;
inline constexpr QRgb shimmerPulse = 0xFFE7EDE9;
// Behind dialogs, and the guided tour's dimming and spotlight outline.
inline constexpr QRgb barrier = 0x8A000000;
inline constexpr QRgb tourDim = 0xAA081D15;
inline constexpr QRgb tourOutline = 0xFFD7E5C4;
// The article card's note fill and its slate figures.
inline constexpr QRgb noteFill = 0xFFFFF3CE;
inline constexpr QRgb slate = 0xFF475569;
// The heading row of the size by colour matrix.
inline constexpr QRgb matrixHeading = 0xFFF3F6F4;
// Stock tags of the variant picker: Tally stock at or below zero, accepted orders, free stock.
inline constexpr QRgb tallyShortFill = 0xFFFFF3E0;
inline constexpr QRgb reservedBlue = 0xFF284878;
inline constexpr QRgb reservedFill = 0xFFE8EEF8;
inline constexpr QRgb freeStockFill = 0xFFDDF3E4;
// Printed barcode stickers: a sticker's edge and its bars.
inline constexpr QRgb stickerEdge = 0xFFCBD5CF;
inline constexpr QRgb barInk = 0xFF000000;
// Order status tags: partly dispatched, fulfilled, and a draft or unknown state.
inline constexpr QRgb dispatchedBlue = 0xFF1E4E8C;
inline constexpr QRgb fulfilledFill = 0xFFD6EADF;
inline constexpr QRgb draftFill = 0xFFF2F4F2;
// The order report's customer summary.
inline constexpr QRgb summaryFill = 0xFFEEF6F0;
// The photo gallery's ground and the photo inspector's barrier.
inline constexpr QRgb galleryGround = 0xFF121614;
inline constexpr QRgb inspectorBarrier = 0xEA081210;
inline constexpr QRgb inspectorBar = 0xD9122420;
// The brand mark drawn as shapes: its ground from top left to bottom right, and its letter.
inline constexpr QRgb brandGroundTop = 0xFF143C36;
inline constexpr QRgb brandGroundBottom = 0xFF125044;
inline constexpr QRgb brandLetter = 0xFFEDFDF5;
}  // namespace Palette

// QColor(QRgb) drops the alpha byte; palette values keep theirs through this.
[[nodiscard]] QColor tone(QRgb argb);
[[nodiscard]] QColor tone(QRgb argb, qreal opacity);
// The colour t of the way from `from` to `to`, alpha included.
[[nodiscard]] QColor mix(const QColor& from, const QColor& to, qreal t);
// Fills a widget's whole box with corners of the radius, smoothly.
void fillRounded(QWidget* widget, const QBrush& brush, qreal radius);
// Sets the text colour of one widget (palettes set on parents do not reach children under the
// application's style sheet).
void setTextColor(QWidget* widget, const QColor& color);
// Dresses a scroll bar that lies on a dark surface. The application's style sheet holds its look, so
// the bar carries no sheet of its own (one costs far more to polish).
void onDarkScrollBar(QScrollBar* bar);

// Corner radii of the controls, in logical pixels.
namespace Radius {
inline constexpr qreal button = 15;
inline constexpr qreal field = 15;
inline constexpr qreal textButton = 12;
inline constexpr qreal iconButton = 13;
inline constexpr qreal chip = 12;
inline constexpr qreal tag = 7;
inline constexpr qreal panel = 20;
inline constexpr qreal hoverCard = 18;
inline constexpr qreal dialog = 26;
inline constexpr qreal notice = 16;
inline constexpr qreal menu = 16;
inline constexpr qreal tooltip = 10;
}  // namespace Radius

// Gaps and margins of layouts, in logical pixels, on a grid of 2.
namespace Space {
inline constexpr int hair = 2;
inline constexpr int xxs = 4;
inline constexpr int xs = 6;
inline constexpr int s = 8;
inline constexpr int sm = 10;
inline constexpr int m = 12;
inline constexpr int ml = 14;
inline constexpr int l = 16;
inline constexpr int lg = 18;
inline constexpr int xl = 20;
inline constexpr int xl2 = 22;
inline constexpr int xxl = 24;
inline constexpr int xxl2 = 26;
inline constexpr int xxxl = 28;
// Past 28 the steps are whole multiples of 8: x4l is 4 × 8.
inline constexpr int x4l = 32;
inline constexpr int x5l = 40;
inline constexpr int x7l = 56;
inline constexpr int x8l = 64;
}  // namespace Space

// Sizes of components that are not gaps (a control's height, an icon's box, a line's
// thickness), in logical pixels.
namespace Size {
inline constexpr int line = 1;  // a divider or joining line; also the gap of lines set tight
inline constexpr int dot = 8;  // a status dot
inline constexpr int mark = 18;  // a small drawn mark: an icon inside a field or button, beside a line or in a chip
inline constexpr int badgePad = 7;  // a count badge's side padding
inline constexpr int badgeMin = 22;  // a count badge's narrowest
inline constexpr int navEntry = 38;  // a navigation entry's height
inline constexpr int navSubEntry = 34;  // a sub-menu entry's height
inline constexpr int navIcon = 19;  // a navigation entry's icon
inline constexpr int brandMark = 43;  // the brand mark beside the name
inline constexpr int initial = 36;  // the signed-in user's initial
inline constexpr int avatar = 40;  // a customer's letter
inline constexpr int nameMin = 40;  // a name cut with an ellipsis keeps at least this
inline constexpr int topBar = 72;  // the workspace's top bar, lowest
inline constexpr int sectionIcon = 44;  // the section's icon tile in the top bar
inline constexpr int stageBar = 4;  // a pipeline stage's fill bar
inline constexpr int questionWidth = 520;  // a short question dialog, widest
inline constexpr int leadLineWidth = 460;  // the start page's lead line, widest
}  // namespace Size

// Text sizes, in logical pixels.
namespace TextSize {
inline constexpr qreal brandTag = 8;  // the line under the brand name in the navigation
inline constexpr qreal tiny = 10;  // section labels, small captions
inline constexpr qreal micro = 11;
inline constexpr qreal note = 11.5;  // the navigation's status line
inline constexpr qreal small = 12;  // chips, tooltips, captions
inline constexpr qreal label = 13;  // buttons, tabs, table headings
inline constexpr qreal body = 14;
inline constexpr qreal lead = 15;
inline constexpr qreal cardTitle = 16;  // a customer's name on their card
inline constexpr qreal itemTitle = 17;  // an article's name on a quotation line
inline constexpr qreal subheading = 18;
inline constexpr qreal figure = 19;  // values on the pipeline's stage cards
inline constexpr qreal heading = 20;  // app bar titles
inline constexpr qreal figureLarge = 21;  // the overview's summary figures, the tour's step titles
inline constexpr qreal dialogTitle = 22;
inline constexpr qreal title = 23;  // a panel's title unless it names its own size
inline constexpr qreal headline = 27;  // the brand name in the navigation, the overview's closing line
inline constexpr qreal pageTitle = 28;  // the sign-in page's title
inline constexpr qreal statistic = 30;
inline constexpr qreal display = 42;
inline constexpr qreal wordmark = 112;  // the brand name on the start page
}  // namespace TextSize

// Font weights, as the CSS weights nabruFont takes.
namespace Weight {
inline constexpr int regular = 400;
inline constexpr int medium = 500;
inline constexpr int semibold = 600;
inline constexpr int bold = 700;
inline constexpr int heavy = 800;
}  // namespace Weight

inline constexpr auto kFontFamily = "Manrope";
// Bundled for the Hindi that Manrope lacks, so it never depends on the machine's fonts.
inline constexpr auto kDevanagariFamily = "Noto Sans Devanagari";
inline constexpr qreal kBodySize = TextSize::body;

// The families an interface or document text asks for: the base, the Devanagari font, and the
// base again, so blanks and separators inside a Hindi run keep the base's forms rather than a
// system font's.
[[nodiscard]] QStringList nabruFontFamilies(const QString& base = QString::fromLatin1(kFontFamily));
// Manrope with the Devanagari fallback at a size in logical pixels (fractions allowed), a CSS
// weight and letter spacing.
[[nodiscard]] QFont nabruFont(qreal size, int weight = Weight::regular, qreal letterSpacing = 0);
// Loads the bundled Manrope and Devanagari files from the program folder once; true when Manrope
// is available (bundled or installed).
bool loadNabruFonts();
// Loads the bundled Devanagari files once; true when they were registered.
bool loadDevanagariFont();

// The application theme: palette, font and one style sheet for the standard controls.
struct Theme
{
    QPalette palette;
    QFont font;
    QString styleSheet;
};

[[nodiscard]] Theme nabruTheme();
// Adds menus, tables, segmented buttons, tabs, notices, dialog titles, selection and the page
// background to a theme.
[[nodiscard]] Theme studioControls(Theme theme);
// Installs the theme on the application: fonts, the painting style, palette, style sheet and font.
// Also starts reading the desktop's reduced-motion setting.
void applyTheme(QApplication& app, const Theme& theme = nabruTheme());
// The same but the fonts, for a start that registers them with loadNabruFontsInBackground: nothing
// may measure or draw text until that has finished.
void applyThemeWithoutFonts(QApplication& app, const Theme& theme = nabruTheme());
// Starts loadNabruFonts on a worker: registering them waits mostly on the system's font
// configuration, which the interface thread need not wait for while the window comes up.
[[nodiscard]] QFuture<bool> loadNabruFontsInBackground();
