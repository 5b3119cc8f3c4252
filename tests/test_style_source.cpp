// Screens take their colours, text sizes, gaps and component sizes from the theme: a colour, a
// font size or a layout size written as a number in a screen's source drifts from the palette and
// the scales the next time either changes.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Where a number is the right thing to write: file name (under app/) and the reason.
struct Allowed
{
    // Path relative to app/ with forward slashes, compared whole: a renamed or moved file loses
    // its exemption.
    const char* file;
    const char* why;
};
// An entry exempts the whole file from all three scans, colours, text sizes and layout sizes
// alike, not only from the one its reason speaks of.
constexpr Allowed kAllowed[] = {
    // Printed quotations are measured in points at the page's resolution, not in screen pixels.
    {"sale_books/quotations_pdf.cpp", "print sizes"},
    // Catalogue cards are image files whose colours belong to the card, not to the screens.
    {"sharing/card_layout.h", "card image colours"},
};

QString appRoot()
{
    // The macro must be a string literal supplied by the build, as it is joined to "/app" at
    // compile time.
    return QStringLiteral(NABRU_TEST_SOURCE_ROOT "/app");
}

bool allowed(const QString& relative)
{
    for (const Allowed& entry : kAllowed)
        if (relative == QLatin1String(entry.file)) return true;
    return false;
}

// One offending line: its place as "relative/path.cpp:42" and its trimmed text, ready for the
// failure message.
struct Hit
{
    QString where;
    QString line;
};

// Lines of screen sources (everything under app/ but the theme itself and the service layer,
// which draws nothing) that match the pattern.
QList<Hit> scan(const QRegularExpression& pattern)
{
    QList<Hit> hits;
    const QDir root(appRoot());
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        // A prefix test, so every file whose path begins with kit/theme is left out, theme.h and
        // theme.cpp among them.
        if (relative.startsWith(QLatin1String("api/")) || relative.startsWith(QLatin1String("kit/theme"))) continue;
        if (allowed(relative)) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        int number = 0;
        while (!file.atEnd()) {
            // Counted before comment lines are skipped, so the reported number matches the one in
            // an editor.
            ++number;
            // The patterns see one physical line at a time. Trimming lets the next check recognise
            // an indented comment.
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // Only lines that begin with // are passed over; a comment behind code is searched
            // along with the code.
            if (line.startsWith(QLatin1String("//"))) continue;
            if (pattern.match(line).hasMatch())
                hits.append({QStringLiteral("%1:%2").arg(relative).arg(number), line});
        }
    }
    return hits;
}

QByteArray report(const QList<Hit>& hits)
{
    QStringList lines;
    for (const Hit& hit : hits) lines << hit.where + QStringLiteral(": ") + hit.line;
    return lines.join(QLatin1Char('\n')).toUtf8();
}

}  // namespace

// Tries the three patterns on sample lines first, then runs them over the real sources. A change
// to a pattern belongs with a row in the table, since the scans alone cannot tell a clean tree
// from a pattern that matches nothing.
class StyleSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void sourcesAreThere()
    {
        // A wrong root would make every other check pass on nothing.
        QVERIFY2(QFileInfo::exists(appRoot() + QStringLiteral("/kit/theme.h")), qPrintable(appRoot()));
        QVERIFY(QFileInfo::exists(appRoot() + QStringLiteral("/shell/navigation.cpp")));
    }

    void patternsCatchWhatTheyShould_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("caught");
        QTest::newRow("argb") << "colour" << "constexpr QRgb kFill = 0xFFF3EFE6;" << true;
        QTest::newRow("rgb") << "colour" << "tone(0x115447)" << true;
        QTest::newRow("sheet hex") << "colour" << "\"background: #f7f7f4;\"" << true;
        QTest::newRow("named white") << "colour" << "QPen pen(Qt::white, 2.5);" << true;
        QTest::newRow("palette") << "colour" << "tone(Palette::onDark)" << false;
        // The pattern wants six or eight hex digits, so short masks and limits pass.
        QTest::newRow("small hex") << "colour" << "if (value > 0xFF) return;" << false;
        QTest::newRow("font literal") << "font" << "label->setFont(nabruFont(13, 600));" << true;
        QTest::newRow("font fraction") << "font" << "nabruFont(12.5)" << true;
        QTest::newRow("figure literal") << "font" << "tabularStyle(tone(Palette::text), 19, 600)" << true;
        QTest::newRow("sheet size") << "font" << "\"font-size: 13px;\"" << true;
        QTest::newRow("point size") << "font" << "font.setPointSize(9);" << true;
        QTest::newRow("font scale") << "font" << "nabruFont(TextSize::label, 600)" << false;
        QTest::newRow("figure scale") << "font" << "tabularStyle(tone(Palette::text), TextSize::statistic, 700)" << false;
        QTest::newRow("font constant") << "font" << "nabruFont(kCaptionSize)" << false;
        QTest::newRow("title literal") << "font" << "titleText(text, {.size = 22}, this)" << true;
        QTest::newRow("title scale") << "font" << "titleText(text, {.size = TextSize::dialogTitle}, this)" << false;
        QTest::newRow("fixed size") << "size" << "mark->setFixedSize(43, 43);" << true;
        // A named first argument does not excuse a number in the second.
        QTest::newRow("second of two") << "size" << "dot->setFixedSize(Size::dot, 8);" << true;
        QTest::newRow("lowest height") << "size" << "setMinimumHeight(38);" << true;
        QTest::newRow("widest") << "size" << "setMaximumWidth(520);" << true;
        QTest::newRow("margin") << "size" << "row->setContentsMargins(7, Space::hair, 7, Space::hair);" << true;
        QTest::newRow("margin arithmetic") << "size" << "m_row->setContentsMargins(kPadX, 0, kPadX - 4, kPadY);" << true;
        QTest::newRow("margins value") << "size" << "limits.margin = wide ? QMargins(40, 24, 40, 24) : m;" << true;
        QTest::newRow("spacing") << "size" << "words->setSpacing(1);" << true;
        QTest::newRow("added spacing") << "size" << "column->addSpacing(18);" << true;
        QTest::newRow("none") << "size" << "layout->setContentsMargins(0, 0, 0, 0);" << false;
        QTest::newRow("no minimum") << "size" << "setMinimumSize(0, 0);" << false;
        // The 4 in x4l follows a letter and so is part of a name, not a number.
        QTest::newRow("on the scale") << "size" << "centre->setContentsMargins(Space::xxl, Space::x4l, Space::xxl, Space::x4l);"
                                      << false;
        QTest::newRow("named size") << "size" << "mark->setFixedSize(Size::brandMark, Size::brandMark);" << false;
        QTest::newRow("size constant") << "size" << "choice->setFixedWidth(kChoiceWidth);" << false;
        QTest::newRow("largest") << "size" << "setMaximumHeight(QWIDGETSIZE_MAX);" << false;
        QTest::newRow("factor") << "size" << "setFixedSize(2 * kAvatarRadius, kAvatarRadius * 2);" << false;
        // The 2 is a factor and passes; the 12 inside the nested parentheses is what gets caught.
        QTest::newRow("beside a factor") << "size" << "setMinimumWidth(w + 2 * (tag + 12));" << true;
    }

    void patternsCatchWhatTheyShould()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        QFETCH(bool, caught);
        // Any kind other than colour or font falls to the size pattern, so a misspelt kind in a
        // row would be tested against that.
        const QRegularExpression& pattern = kind == QLatin1String("colour") ? colourPattern()
                                            : kind == QLatin1String("font") ? fontPattern()
                                                                            : sizePattern();
        QCOMPARE(pattern.match(line).hasMatch(), caught);
    }

    void screensNameTheirColours()
    {
        const QList<Hit> hits = scan(colourPattern());
        // The bytes returned by report live until the end of the expression, long enough for
        // constData to be read.
        QVERIFY2(hits.isEmpty(), report(hits).constData());
    }

    void screensNameTheirTextSizes()
    {
        const QList<Hit> hits = scan(fontPattern());
        QVERIFY2(hits.isEmpty(), report(hits).constData());
    }

    void screensNameTheirSizes()
    {
        const QList<Hit> hits = scan(sizePattern());
        QVERIFY2(hits.isEmpty(), report(hits).constData());
    }

private:
    static const QRegularExpression& colourPattern()
    {
        // Built on first use and shared by all later calls. In 0xFFF3EFE6 six digits match, the
        // optional pair takes E6, and the word boundary then rules out any longer number. The #
        // forms take exactly three or six digits.
        static const QRegularExpression pattern(QStringLiteral(
            R"(\b0x[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?\b|#[0-9A-Fa-f]{6}\b|#[0-9A-Fa-f]{3}\b|\bQt::(?:white|black)\b)"));
        return pattern;
    }

    static const QRegularExpression& fontPattern()
    {
        // For nabruFont only the first argument counts, so the weight 600 after a named size
        // passes. For tabularStyle the first argument is skipped, including one level of
        // parentheses such as tone(...), and a digit right after the next comma is a hit: 19 is
        // caught, while in "TextSize::statistic, 700" the 700 is never reached.
        static const QRegularExpression pattern(QStringLiteral(
            R"(\bnabruFont\(\s*\d|\btabularStyle\((?:[^(),]|\([^()]*\))*,\s*\d|font-size:\s*\d|\bset(?:PointSize|PointSizeF|PixelSize)\(\s*\d|)"
            R"(\.size\s*=\s*\d)"));
        return pattern;
    }

    // A number other than 0 (no gap, no lower bound) among the arguments of a size or layout call; a
    // factor (twice a size) is not a size.
    static const QRegularExpression& sizePattern()
    {
        // The search runs from the call's opening parenthesis up to a semicolon. The lookbehinds
        // reject digits inside names or decimals and those after a multiplication sign; the
        // lookahead rejects those before one. The possessive \d*+ matters there: in "20 * w" a
        // plain \d* could give back the 0 and match the 2 alone, turning a factor into a hit.
        static const QRegularExpression pattern(QStringLiteral(
            R"(\b(?:set(?:Fixed|Minimum|Maximum)(?:Height|Width|Size)|setContentsMargins|setSpacing|addSpacing|)"
            R"(set(?:Horizontal|Vertical)Spacing|QMargins)\([^;]*?(?<![\w.*])(?<!\*\s)[1-9]\d*+(?!\s*\*))"));
        return pattern;
    }
};

// Only files and text are read, so no display is needed.
QTEST_GUILESS_MAIN(StyleSourceTest)
#include "test_style_source.moc"
