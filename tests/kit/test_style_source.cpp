// Screens take their colours, text sizes, font weights, gaps and component sizes from the theme: a
// colour, a font size, a weight or a layout size written as a number in a screen's source drifts
// from the palette and the scales the next time either changes.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Where a number is the right thing to write: file name (under app/) and the reason.
struct Allowed
{
    const char* file;
    const char* why;
};
constexpr Allowed kAllowed[] = {
    // Printed quotations are measured in points at the page's resolution, not in screen pixels.
    {"sale_books/quotations_pdf.cpp", "print sizes"},
    // The order slip's print colours and sizes belong to the printed page.
    {"order_reports/slip/order_slip_pdf.cpp", "print colours and sizes"},
    // Catalogue cards are image files whose colours belong to the card, not to the screens.
    {"sharing/cards/card_layout.h", "card image colours"},
};

QString appRoot()
{
    return QStringLiteral(NABRU_TEST_SOURCE_ROOT "/app");
}

bool allowed(const QString& relative)
{
    for (const Allowed& entry : kAllowed)
        if (relative == QLatin1String(entry.file)) return true;
    return false;
}

struct Hit
{
    QString where;
    QString line;
};

// The trimmed lines of a source, comments left out as empty lines so numbers stay true.
QStringList codeLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        lines << (line.startsWith(QLatin1String("//")) ? QString() : line);
    }
    return lines;
}

// The screen sources (everything under app/ but the theme itself and the service layer, which
// draws nothing), relative to app/, with their lines.
QList<std::pair<QString, QStringList>> screenSources()
{
    QList<std::pair<QString, QStringList>> sources;
    const QDir root(appRoot());
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (relative.startsWith(QLatin1String("api/")) || relative.startsWith(QLatin1String("kit/theme"))) continue;
        if (allowed(relative)) continue;
        sources.append({relative, codeLines(path)});
    }
    return sources;
}

// Lines of screen sources that match the pattern.
QList<Hit> scan(const QRegularExpression& pattern)
{
    QList<Hit> hits;
    for (const auto& [relative, lines] : screenSources())
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (pattern.match(lines[i]).hasMatch())
                hits.append({QStringLiteral("%1:%2").arg(relative).arg(i + 1), lines[i]});
    return hits;
}

// The values of the theme's text-size scale, read from its header.
QList<double> textSizeScale()
{
    QList<double> sizes;
    bool inside = false;
    static const QRegularExpression entry(QStringLiteral(R"(^inline constexpr qreal \w+ = ([0-9.]+);)"));
    for (const QString& line : codeLines(appRoot() + QStringLiteral("/kit/theme.h"))) {
        if (line.startsWith(QLatin1String("namespace TextSize"))) inside = true;
        else if (inside && line.startsWith(QLatin1Char('}'))) break;
        else if (const auto match = entry.match(line); inside && match.hasMatch()) sizes << match.captured(1).toDouble();
    }
    return sizes;
}

// A file's own number constants that stand where a text size goes (the font pattern would catch
// the number written there instead) and repeat a value of the scale under another name.
QList<Hit> textSizeCopies(const QString& relative, const QStringList& lines, const QList<double>& scale,
                          const QRegularExpression& fontPattern)
{
    static const QRegularExpression constant(
        QStringLiteral(R"(^(?:static )?(?:inline )?constexpr (?:qreal|double|float|int|auto) (k\w+) = ([0-9]+(?:\.[0-9]+)?);)"));
    QList<Hit> hits;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto match = constant.match(lines[i]);
        if (!match.hasMatch() || !scale.contains(match.captured(2).toDouble())) continue;
        const QRegularExpression use(QStringLiteral("\\b%1\\b").arg(match.captured(1)));
        for (qsizetype j = 0; j < lines.size(); ++j) {
            // A loading mark's options have a size too: the mark's, not a text's.
            if (j == i || !use.match(lines[j]).hasMatch() || lines[j].contains(QLatin1String("NabruLoading("))) continue;
            if (QString(lines[j]).replace(use, match.captured(2)).contains(fontPattern)) {
                hits.append({QStringLiteral("%1:%2").arg(relative).arg(i + 1), lines[i]});
                break;
            }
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
        QTest::newRow("title in its place") << "font" << "titleText(text, {22}, this)" << true;
        QTest::newRow("named title size") << "font" << ".titleSize = 30," << true;
        QTest::newRow("named title on the scale") << "font" << ".titleSize = TextSize::statistic," << false;
        QTest::newRow("page size") << "font" << ".pageSize = 48," << false;
        QTest::newRow("raw weight") << "weight" << "label->setFont(nabruFont(TextSize::label, 600));" << true;
        QTest::newRow("weight of a figure") << "weight" << "tabularStyle(tone(Palette::text), TextSize::figure, 700)" << true;
        QTest::newRow("weight by a helper") << "weight" << "smallText(text, tone(Palette::muted), 400, parent)" << true;
        QTest::newRow("weight chosen") << "weight" << "nabruFont(kBodySize, current ? 700 : 600)" << true;
        QTest::newRow("weight on the next line") << "weight" << "600);" << true;
        QTest::newRow("weight constant") << "weight" << "constexpr int kChipWeight = 600;" << true;
        QTest::newRow("weight default") << "weight" << "QLabel* wrapped(const QString& text, QRgb color, int weight = 400)" << true;
        QTest::newRow("weight on the scale") << "weight" << "nabruFont(TextSize::label, Weight::semibold)" << false;
        QTest::newRow("a box of hundreds") << "weight" << "constexpr QRectF kWordMark(6, 30, 100, 100);" << false;
        QTest::newRow("a place in a menu") << "weight" << ".place = 600," << false;
        QTest::newRow("hundredths") << "weight" << "arg(magnitude % 100, 2, 10, QLatin1Char('0'))" << false;
        QTest::newRow("fixed size") << "size" << "mark->setFixedSize(43, 43);" << true;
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
        QTest::newRow("on the scale") << "size" << "centre->setContentsMargins(Space::xxl, Space::x4l, Space::xxl, Space::x4l);"
                                      << false;
        QTest::newRow("named size") << "size" << "mark->setFixedSize(Size::brandMark, Size::brandMark);" << false;
        QTest::newRow("size constant") << "size" << "choice->setFixedWidth(kChoiceWidth);" << false;
        QTest::newRow("largest") << "size" << "setMaximumHeight(QWIDGETSIZE_MAX);" << false;
        QTest::newRow("factor") << "size" << "setFixedSize(2 * kAvatarRadius, kAvatarRadius * 2);" << false;
        QTest::newRow("beside a factor") << "size" << "setMinimumWidth(w + 2 * (tag + 12));" << true;
    }

    void patternsCatchWhatTheyShould()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        QFETCH(bool, caught);
        const QRegularExpression& pattern = kind == QLatin1String("colour")   ? colourPattern()
                                            : kind == QLatin1String("font")   ? fontPattern()
                                            : kind == QLatin1String("weight") ? weightPattern()
                                                                              : sizePattern();
        QCOMPARE(pattern.match(line).hasMatch(), caught);
    }

    void screensNameTheirColours()
    {
        const QList<Hit> hits = scan(colourPattern());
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

    void screensNameTheirWeights()
    {
        const QList<Hit> hits = scan(weightPattern());
        QVERIFY2(hits.isEmpty(), report(hits).constData());
    }

    void textSizeConstantsCatchWhatTheyShould_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("caught");
        QTest::newRow("a copy of the scale") << QStringList{"constexpr qreal kEmptyTitle = 20;", "",
                                                            "titleText(title, {.size = kEmptyTitle}, inner);"}
                                             << true;
        QTest::newRow("a copy in a font") << QStringList{"constexpr auto kCardTitle = 15;", "nabruFont(kCardTitle, Weight::bold)"}
                                          << true;
        QTest::newRow("a size of its own") << QStringList{"constexpr auto kTitleSize = 13.5;", "nabruFont(kTitleSize)"} << false;
        QTest::newRow("the scale by name") << QStringList{"constexpr qreal kNameSize = TextSize::body;", "nabruFont(kNameSize)"}
                                           << false;
        QTest::newRow("a loading mark") << QStringList{"constexpr int kSpinnerSize = 18;", "new NabruLoading({.size = kSpinnerSize}, this)"}
                                        << false;
        QTest::newRow("no text size") << QStringList{"constexpr int kColumns = 20;", "grid->addWidget(w, 0, kColumns);"} << false;
    }

    void textSizeConstantsCatchWhatTheyShould()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, caught);
        const QList<double> scale = textSizeScale();
        QVERIFY(scale.contains(20) && scale.contains(15) && !scale.contains(13.5));
        QCOMPARE(textSizeCopies(QStringLiteral("example.cpp"), lines, scale, fontPattern()).isEmpty(), !caught);
    }

    void textSizeConstantsAreTheScale()
    {
        const QList<double> scale = textSizeScale();
        QList<Hit> hits;
        for (const auto& [relative, lines] : screenSources()) hits << textSizeCopies(relative, lines, scale, fontPattern());
        QVERIFY2(hits.isEmpty(), report(hits).constData());
    }

private:
    static const QRegularExpression& colourPattern()
    {
        static const QRegularExpression pattern(QStringLiteral(
            R"(\b0x[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?\b|#[0-9A-Fa-f]{6}\b|#[0-9A-Fa-f]{3}\b|\bQt::(?:white|black)\b)"));
        return pattern;
    }

    static const QRegularExpression& fontPattern()
    {
        static const QRegularExpression pattern(QStringLiteral(
            R"(\bnabruFont\(\s*\d|\btabularStyle\((?:[^(),]|\([^()]*\))*,\s*\d|font-size:\s*\d|\bset(?:PointSize|PointSizeF|PixelSize)\(\s*\d|)"
            R"(\.(?:size|\w*(?:[tT]ext|[tT]itle|[hH]eading)Size)\s*=\s*\d|\btitleText\([^;]*\{\s*\d)"));
        return pattern;
    }

    // A CSS weight (a hundred from 100 to 900) written as an argument, or given to a weight by name;
    // the number after another plain number is a coordinate, not a weight.
    static const QRegularExpression& weightPattern()
    {
        static const QRegularExpression pattern(QStringLiteral(
            R"((?:^|[(?:]|(?<!\d),)\s*[1-9]00\s*(?=[,):]|$)|(?i:weight)\w*\s*(?:[=!<>]=?)\s*[1-9]00\b)"));
        return pattern;
    }

    // A number other than 0 (no gap, no lower bound) among the arguments of a size or layout call; a
    // factor (twice a size) is not a size.
    static const QRegularExpression& sizePattern()
    {
        static const QRegularExpression pattern(QStringLiteral(
            R"(\b(?:set(?:Fixed|Minimum|Maximum)(?:Height|Width|Size)|setContentsMargins|setSpacing|addSpacing|)"
            R"(set(?:Horizontal|Vertical)Spacing|QMargins)\([^;]*?(?<![\w.*])(?<!\*\s)[1-9]\d*+(?!\s*\*))"));
        return pattern;
    }
};

QTEST_GUILESS_MAIN(StyleSourceTest)
#include "test_style_source.moc"
