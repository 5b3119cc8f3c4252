/*
 * Turns the palette constants into what Qt consumes: colours, fonts, a QPalette and style sheet
 * text, and installs them on the application. nabruTheme gathers palette, body font and control
 * sheet, then passes them through studioControls, which appends a second sheet; applyTheme loads
 * the fonts and hands over to applyThemeWithoutFonts for the rest. Colours reach the sheets
 * through css and the palette through tone, so both read the same constants. The two font loaders
 * each keep a once-computed result for the whole process, shared by the direct and the background
 * path.
 */
#include "kit/theme.h"

#include "api/data_paths.h"
#include "kit/kit_focus_ring.h"
#include "kit/motion.h"
#include "kit/theme_style.h"
#include "kit/theme_tick_style.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QtConcurrent/QtConcurrentRun>
#include <QWidget>

#include <cmath>

namespace {

constexpr qreal kStandardDpi = 96.0;

// Writes a colour in style sheet form with alpha as 0 to 255, not as a fraction:
// Palette::selection, 0x553CAA86, becomes rgba(60, 170, 134, 85).
QString css(QRgb argb)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRed(argb)).arg(qGreen(argb)).arg(qBlue(argb)).arg(qAlpha(argb));
}

// Scales the colour's own alpha first: primary at 0.08 becomes rgba(17, 84, 71, 20).
QString css(QRgb argb, qreal opacity)
{
    return css(tone(argb, opacity).rgba());
}

// The scroll bar of the dark surfaces: a little wider, with a gap on its left.
constexpr int kDarkBarWidth = Space::xs;
constexpr int kDarkBarGap = Space::xxs;

// The standard controls. Push buttons are left to NabruStyle: a style sheet cannot animate them
// or give them a shadow.
QString controlSheet()
{
    // The first arg call fills %1 to %9 and the second %10 to %16, so a new marker must keep the
    // numbers and both argument lists in step. Focused fields trade padding for border, 1 + 16
    // against 2 + 15, so the text stays put. The bare rule follows the line edits' hover and focus
    // rules because equally specific selectors are settled by order. The dark bar's width of 10 px
    // includes its gap of 4, leaving 6 for a handle whose radius of 3 rounds its ends.
    return QStringLiteral(R"(
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox {
  background: %1; color: %2; border: 1px solid %3; border-radius: 15px; padding: 16px 16px;
  selection-background-color: %6; selection-color: %2;
}
QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover { background: %4; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus {
  border: 2px solid %5; padding: 15px 15px;
}
QLineEdit[bare="true"], QPlainTextEdit[bare="true"], QComboBox[bare="true"] {
  background: transparent; border: none; padding: 0px; margin: 0px;
}
QComboBox {
  background: %1; color: %2; border: 1px solid %3; border-radius: 15px; padding: 10px 16px;
}
QComboBox:hover { background: %4; }
QComboBox:focus { border-color: %5; }
QComboBox QAbstractItemView {
  background: white; border: 1px solid %3; selection-background-color: %7; selection-color: %2;
  outline: none; padding: 4px;
}
QToolButton[kind="icon"] { border: none; border-radius: 13px; padding: 5px; background: transparent; }
QToolButton[kind="icon"]:hover { background: %8; }
QToolButton[kind="icon"]:pressed { background: %9; }
QToolTip {
  background-color: %10; color: white; border: none; border-radius: 10px; padding: 9px 12px; font-size: 12px;
}
QScrollBar:vertical { width: 5px; background: transparent; margin: 0px; }
QScrollBar:horizontal { height: 5px; background: transparent; margin: 0px; }
QScrollBar::handle:vertical { background: %11; border-radius: 2px; min-height: 28px; }
QScrollBar::handle:horizontal { background: %11; border-radius: 2px; min-width: 28px; }
QScrollBar[surface="dark"]:vertical { width: %12px; background: transparent; margin: 0px 0px 0px %13px; }
QScrollBar[surface="dark"]::handle:vertical { background: %14; border-radius: %15px; min-height: %16px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QCheckBox, QRadioButton { color: %2; spacing: 8px; }
)")
        .arg(css(Palette::fieldFill), css(Palette::text), css(Palette::border), css(Palette::fieldHover),
             css(Palette::primary), css(Palette::selection), css(Palette::primary, 0.08),
             css(Palette::primary, 0.08), css(Palette::primary, 0.14))
        .arg(css(Palette::tooltip), css(Palette::primary, 0.22), QString::number(kDarkBarWidth + kDarkBarGap),
             QString::number(kDarkBarGap), css(Palette::onDarkDim), QString::number(kDarkBarWidth / 2),
             QString::number(Size::navEntry));
}

QString studioSheet()
{
    // The calendar's rules name an ancestor as well, which makes them more specific than the plain
    // QTableView and QSpinBox rules, so its grid and year box keep their own look.
    return QStringLiteral(R"(
QMenu { background: white; border: 1px solid %1; border-radius: 16px; padding: 6px; }
QMenu::item { color: %2; padding: 9px 18px; border-radius: 10px; }
QMenu::item:selected { background: %3; }
QMenu::item:disabled { color: %7; }
QMenu::separator { height: 1px; background: %1; margin: 4px 8px; }
QTableView, QTreeView, QListView {
  background: white; color: %2; border: 1px solid %1; gridline-color: %1;
  selection-background-color: %4; selection-color: %2; font-size: 14px;
}
QHeaderView::section {
  background: %5; color: %6; font-size: 13px; font-weight: 700; border: none;
  border-bottom: 1px solid %1; padding: 10px 12px;
}
QTabBar::tab {
  color: %8; background: transparent; font-size: 13px; font-weight: 500; padding: 10px 16px;
  border: none; border-bottom: 2px solid transparent;
}
QTabBar::tab:selected { color: %6; font-weight: 700; border-bottom: 2px solid %6; }
QTabWidget::pane { border: none; border-top: 1px solid %1; }
QCalendarWidget QTableView {
  border: none; background: white; selection-background-color: %6; selection-color: white; font-size: 13px;
}
QCalendarWidget QWidget#qt_calendar_navigationbar { background: white; }
QCalendarWidget QToolButton {
  color: %2; background: transparent; border: none; border-radius: 10px; padding: 6px 8px; font-size: 14px; font-weight: 700;
}
QCalendarWidget QToolButton:hover { background: %3; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0px; }
QCalendarWidget QSpinBox { padding: 2px 6px; border-radius: 8px; font-size: 14px; }
QSplitter::handle { background: %1; }
QSplitter::handle:horizontal { width: 1px; }
QSplitter::handle:vertical { height: 1px; }
)")
        .arg(css(Palette::border), css(Palette::text), css(Palette::primary, 0.08), css(Palette::selection),
             css(Palette::tableHeading), css(Palette::primary), css(Palette::disabledText), css(Palette::muted));
}

QPalette themePalette()
{
    QPalette palette;
    // Without a colour group, setColor writes the role for the active, inactive and disabled
    // states alike.
    const auto set = [&palette](QPalette::ColorRole role, QRgb value) { palette.setColor(role, tone(value)); };
    set(QPalette::Window, Palette::page);
    set(QPalette::WindowText, Palette::text);
    set(QPalette::Base, Palette::surface);
    set(QPalette::AlternateBase, Palette::fieldFill);
    set(QPalette::Text, Palette::text);
    set(QPalette::Button, Palette::surface);
    set(QPalette::ButtonText, Palette::primary);
    set(QPalette::BrightText, Palette::surface);
    set(QPalette::Highlight, Palette::selection);
    set(QPalette::HighlightedText, Palette::text);
    set(QPalette::Link, Palette::primary);
    set(QPalette::LinkVisited, Palette::primary);
    set(QPalette::PlaceholderText, Palette::muted);
    set(QPalette::ToolTipBase, Palette::tooltip);
    set(QPalette::ToolTipText, Palette::surface);
    set(QPalette::Light, Palette::surface);
    set(QPalette::Midlight, Palette::border);
    set(QPalette::Mid, Palette::border);
    set(QPalette::Dark, Palette::muted);
    set(QPalette::Shadow, Palette::text);
    // Has to follow the calls above, which also wrote the disabled group and would otherwise
    // replace this grey.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, tone(Palette::disabledText));
    return palette;
}

}  // namespace

QColor tone(QRgb argb)
{
    return QColor::fromRgba(argb);
}

// Multiplies the alpha already in the value instead of replacing it: onDarkDim has alpha 115, so
// an opacity of 0.5 gives about 57. Opacity belongs between 0 and 1.
QColor tone(QRgb argb, qreal opacity)
{
    QColor color = QColor::fromRgba(argb);
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Blends each channel in a straight line, without weighting by alpha: 0.2 to 0.6 at t = 0.25 gives
// 0.3. t is not clamped, so callers keep it between 0 and 1.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

void fillRounded(QWidget* widget, const QBrush& brush, qreal radius)
{
    // Opens its own painter on the widget, so call it from the widget's paint event while no other
    // painter is active there.
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), radius, radius);
    painter.fillPath(shape, brush);
}

void onDarkScrollBar(QScrollBar* bar)
{
    // Name and value must match the [surface="dark"] selectors in controlSheet, and the property
    // must be set before the polish below reads it.
    bar->setProperty("surface", QStringLiteral("dark"));
    // The sheet's rules for the bar may have been weighed already (its scroll area lays it out as
    // soon as a policy is set): weighed again with the property.
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Starts from the widget's current palette so its other roles survive. Both text roles are set
    // because labels draw with WindowText and edits and views with Text; the disabled state takes
    // this colour too.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QStringList nabruFontFamilies(const QString& base)
{
    return {base, QString::fromLatin1(kDevanagariFamily), base};
}

QFont nabruFont(qreal size, int weight, qreal letterSpacing)
{
    QFont font;
    font.setFamilies(nabruFontFamilies());
    // Sizes within 0.01 of a whole number count as whole, so 13.995 becomes 14 pixels.
    if (std::abs(size - std::round(size)) < 0.01) {
        font.setPixelSize(int(std::round(size)));
    } else {
        // Pixel sizes are whole numbers in QFont; a point size carries the fraction.
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Converts pixels to points at the screen's density: 11.5 at 96 dpi is 11.5 * 72 / 96 =
        // 8.625 points. With no screen, the standard density stands in.
        const qreal dpi = screen ? screen->logicalDotsPerInchY() : kStandardDpi;
        font.setPointSizeF(size * 72.0 / dpi);
    }
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool loadNabruFonts()
{
    // The static's initialiser runs once even with several threads; a caller arriving while the
    // background worker is loading waits for it. A false result is remembered as well, so there is
    // no second attempt.
    static const bool loaded = [] {
        const QDir fonts(applicationRoot() + QStringLiteral("/assets/fonts"));
        const QStringList files = fonts.entryList({QStringLiteral("Manrope*.ttf")}, QDir::Files);
        for (const QString& file : files) {
            // Manrope.ttf repeats Manrope-Regular.ttf for readers that want one file.
            if (file == QStringLiteral("Manrope.ttf") && files.contains(QStringLiteral("Manrope-Regular.ttf"))) continue;
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        }
        // Its result is not looked at: the return value speaks for the base family alone.
        loadDevanagariFont();
        // Asks the font database instead of counting loaded files, so an installed copy is enough
        // when the folder is missing or empty.
        return QFontDatabase::families().contains(QString::fromLatin1(kFontFamily));
    }();
    return loaded;
}

bool loadDevanagariFont()
{
    // Two small files: registering them costs about a millisecond at start.
    static const bool loaded = [] {
        const QString folder = applicationRoot() + QStringLiteral("/assets/fonts/");
        bool registered = false;
        // The load stands left of the ||, so the second file is registered even after the first
        // succeeded; one success makes the result true.
        for (const char* file : {"NotoSansDevanagari-Regular.ttf", "NotoSansDevanagari-Bold.ttf"})
            registered = QFontDatabase::addApplicationFont(folder + QLatin1String(file)) >= 0 || registered;
        return registered;
    }();
    return loaded;
}

Theme nabruTheme()
{
    Theme theme;
    theme.palette = themePalette();
    theme.font = nabruFont(kBodySize);
    theme.styleSheet = controlSheet();
    return studioControls(std::move(theme));
}

// Appends on each call, so a theme from nabruTheme, which has already been through here, would
// carry the studio rules twice. Coming after the control rules, they win where selectors are
// equally specific.
Theme studioControls(Theme theme)
{
    theme.palette.setColor(QPalette::Window, tone(Palette::page));
    theme.styleSheet += studioSheet();
    return theme;
}

QFuture<bool> loadNabruFontsInBackground()
{
    // Runs on Qt's global thread pool; the future finishes once both families have been tried.
    return QtConcurrent::run([] { return loadNabruFonts(); });
}

void applyTheme(QApplication& app, const Theme& theme)
{
    loadNabruFonts();
    // The fonts are registered by now, so text measured while the theme is installed finds them.
    applyThemeWithoutFonts(app, theme);
}

void applyThemeWithoutFonts(QApplication& app, const Theme& theme)
{
    // The style goes in before the palette, since changing the application style can reset the
    // palette. Qt takes ownership of the outermost style.
    QApplication::setStyle(new NabruTickStyle(new NabruStyle(QStyleFactory::create(QStringLiteral("Fusion")))));
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    // Setting the sheet restyles existing widgets, which by now have the new palette and font to
    // work from.
    app.setStyleSheet(theme.styleSheet);
    MotionSettings::instance().readDesktopSetting();
    FocusRing::install();
}
