// The catalogue PDF checked by tools that are not ours: qpdf finds the file sound, pdffonts finds
// the bundled fonts embedded (the Devanagari one too), pdftotext reads every page's header and
// footer back, a long section runs on over pages with its footer on each, Hindi comes back as
// text, and pictures of a few pages land under $NABRU_SHOTS.
#include "api/data_paths.h"
#include "sharing/cards/share_package.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/shots.h"
#include "support/solid_png.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The footer patterns and the search for item 9 spell out "of 12", so they have to change together
// with this number.
constexpr int kArticles = 12;
// Goes into the last article and is searched for again in the text read back from the PDF.
const QString kHindi = QStringLiteral("लाल सूती चादर");

// The code stays -1 for a program that did not start, ran out of time or crashed, so a comparison
// with 0 covers all three.
struct Run
{
    int code = -1;
    QString out;
};

// Runs a tool without a shell, so paths need no quoting. Its error output is appended to its
// normal output, which puts a tool's complaint into the text that a failed check prints.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False both when the program cannot start and when it is still running after 60 seconds.
    if (!process.waitForFinished(60000)) return {};
    // The exit code means something only after a normal exit, so a crash is turned into -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// A photo with something to see: a colour field with a darker stripe.
QByteArray photo(QColor colour, QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The stripe starts a third of the way down and is a sixth of the height: for 450 pixels, rows
    // 150 to 224. The plain colour above and below it still spans the full width.
    painter.fillRect(QRect(0, size.height() / 3, size.width(), size.height() / 6), colour.darker(160));
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Twelve articles: the fifth with enough details to need a second page, the ninth with two
// labelled photos, the last one text only and in Hindi.
std::pair<Json, SharePhotoBytes> twelveArticles()
{
    // The date in approvedAt is the one the tests look for in the header, as "Prepared
    // 2026-12-30".
    Json share = jsonLiteral("{'id':'sh-9','status':'prepared','workspace':'Ruchi Textiles','approvedAt':'2026-12-30T10:00:00Z',"
                             "'customer':{'id':'c1','company':'Meena Fabrics'},'items':[]}");
    SharePhotoBytes photos;
    for (int n = 1; n <= kArticles; ++n) {
        const std::string id = "itm-" + std::to_string(n);
        // The three details cover three cases: a plain text, a value whose label is hidden, and a
        // number that is not stored as text.
        Json entry = {{"id", id},
                      {"number", n},
                      {"caption", "Item " + std::to_string(n)},
                      {"details", jsonLiteral("[{'label':'Name','value':'Rayon Kurti'},{'label':'Sizes','value':'S, M, L',"
                                              "'showLabel':false},{'label':'Pieces','value':12}]")},
                      {"photos", Json::array()}};
        // With the three details from above, the fifth article comes to 63, too many for one page.
        if (n == 5)
            for (int i = 0; i < 60; ++i) entry["details"].push_back({{"label", "Note " + std::to_string(i + 1)}, {"value", "Ready stock"}});
        if (n == kArticles) {
            entry["details"].push_back({{"label", "Colour"}, {"value", us(kHindi)}});
        } else if (n == 9) {
            // The first photo is filed under the bare id "itm-9", the second under "itm-9::ph-2".
            // One is upright and JPEG, the other lies flat and is PNG, so both shapes and both
            // formats meet in one section.
            entry["photos"] = jsonLiteral("[{'photoId':'primary','version':'v1','label':'Red'},"
                                          "{'photoId':'ph-2','version':'v2','label':' Navy '}]");
            photos.insert(QString::fromStdString(id), photo(QColor(200, 40, 40), {900, 1200}, "JPG"));
            photos.insert(QString::fromStdString(id + "::ph-2"), photo(QColor(30, 40, 120), {1200, 900}, "PNG"));
        } else {
            // The other articles use the main photo: a photoVersion, no photo list and the bare id
            // as the key. Odd numbers get JPEG and even ones PNG.
            entry["photoVersion"] = "pv-" + std::to_string(n);
            photos.insert(QString::fromStdString(id), photo(QColor::fromHsv(n * 29 % 360, 120, 210), {800, 600}, n % 2 ? "JPG" : "PNG"));
        }
        share["items"].push_back(entry);
    }
    return {share, photos};
}

// Three short articles as the demo shares them: portrait photos, the second article with two
// labelled ones and a full set of details ending in its rate.
std::pair<Json, SharePhotoBytes> threeShortArticles()
{
    Json share = jsonLiteral("{'id':'sh-3','status':'prepared','workspace':'Ruchi Textiles','approvedAt':'2026-12-30T10:00:00Z',"
                             "'customer':{'id':'c1','company':'Meena Fabrics'},'items':[]}");
    SharePhotoBytes photos;
    // These nine details are shared by all three articles; the rate is added to each as the tenth.
    const Json details = jsonLiteral(
        "[{'label':'Article name','value':'Printed Rayon Kurti'},{'label':'Article code','value':'LEH-3723'},"
        "{'label':'Stock group','value':'Kurtis'},{'label':'Size','value':'S, M, L, XL, XXL'},"
        "{'label':'Colour','value':'Red, Navy, Bottle green'},{'label':'Pieces per box','value':12},"
        "{'label':'Set of','value':4},{'label':'Description','value':'Soft rayon with a block print and a mandarin collar.'},"
        "{'label':'Minimum order','value':'1 box'}]");
    for (int n = 1; n <= 3; ++n) {
        const std::string id = "itm-" + std::to_string(n);
        Json entry = {{"id", id}, {"number", n}, {"caption", "Item " + std::to_string(n)}, {"details", details}, {"photos", Json::array()}};
        // The rate has to stay last: a test looks for it on the same page as the first detail to
        // see that the block was not split.
        entry["details"].push_back({{"label", "Rate"}, {"value", us(QString::fromUtf8("₹2,459.00 per piece"))}});
        if (n == 2) {
            entry["photos"] = jsonLiteral("[{'photoId':'primary','version':'v1','label':'Front'},"
                                          "{'photoId':'ph-2','version':'v2','label':'Back'}]");
            // Both photos have the same size in pixels, so a difference in width on the page can
            // only come from the layout. Their colours are looked for again in the page picture.
            photos.insert(QString::fromStdString(id), photo(QColor(200, 40, 40), {360, 450}, "PNG"));
            photos.insert(QString::fromStdString(id + "::ph-2"), photo(QColor(30, 40, 120), {360, 450}, "PNG"));
        } else {
            entry["photoVersion"] = "pv-" + std::to_string(n);
            photos.insert(QString::fromStdString(id), photo(QColor::fromHsv(n * 70, 120, 200), {360, 450}, "PNG"));
        }
        share["items"].push_back(entry);
    }
    return {share, photos};
}

// Reads one page by giving it as both first and last; the closing dash sends the text to standard
// output. The exit code is dropped, so a failure shows up as missing lines in the caller.
QString pageText(const QString& pdf, int page)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                                             QStringLiteral("-layout"), pdf, QStringLiteral("-")})
        .out;
}

// Gives 0 when pdfinfo fails or its output has no page count, which no test expects.
int pageCount(const QString& pdf)
{
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}).out);
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

// The lines of a page between its header and its footer.
QStringList bodyLines(const QString& text)
{
    // The footer stays in the result: lines starting with "Prepared " are dropped, but not those
    // starting with "Prepared with". Callers rely on it as the last line and take one off when
    // they count.
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed == QLatin1String("Ruchi Textiles") || trimmed.startsWith(QLatin1String("Catalogue for "))
            || (trimmed.startsWith(QLatin1String("Prepared ")) && !trimmed.startsWith(QLatin1String("Prepared with"))))
            continue;
        lines << trimmed;
    }
    return lines;
}

// At 72 dots per inch one pixel is one point, so an A4 page is about 595 by 842 pixels. With
// -singlefile the name is the stem plus ".png" without a page number, and a run that fails gives a
// null image.
QImage pagePicture(const QString& pdf, int page, const QString& stem)
{
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                     QString::number(page), QStringLiteral("-l"), QString::number(page),
                                     QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png"));
}

// The horizontal extent of the pixels near a colour, in a page picture.
std::pair<int, int> columnsOf(const QImage& page, const QColor& colour)
{
    // Starting from the far ends means that a colour not found leaves right at -1, below left,
    // which callers can test for.
    int left = page.width();
    int right = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            // The three channel differences are added up and may reach 24, so 10, 8 and 6 still
            // count. That allows for small shifts in drawing and leaves out the darker stripe.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) > 24)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    return {left, right};
}

}  // namespace

// The PDF of twelve articles is built once and then only read by most tests; those that need
// another document write it to the same folder under its own name.
class TestSharePackagePdf : public QObject
{
    Q_OBJECT

private slots:
    // Checks the tools, builds the PDF, writes it to disk and counts its pages. If any step fails,
    // Qt Test skips the tests, which all need what is set up here.
    void initTestCase()
    {
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // Looks through the PATH first, so a missing tool is reported by name and not as a
        // puzzling failure in a later test.
        for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdfinfo", "pdftoppm"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));
        const auto [share, photos] = twelveArticles();
        const auto outcome = settle(catalogueSharePdfBytes(share, photos), 120000);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message() + QString::fromStdString(outcome.otherFailure)));
        QVERIFY(m_folder.isValid());
        m_pdf = m_folder.filePath(QStringLiteral("Catalogue.pdf"));
        QFile file(m_pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*outcome.value);
        // Closing flushes the buffered bytes; the tools open the file by its path and would
        // otherwise find it cut short.
        file.close();
        const Run info = run(QStringLiteral("pdfinfo"), {m_pdf});
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
        QVERIFY2(pages.hasMatch(), qPrintable(info.out));
        m_pages = pages.captured(1).toInt();
        // A4 in points, 210 by 297 millimetres, accepted either with decimals or rounded.
        QVERIFY(info.out.contains(QStringLiteral("595.28 x 841.89")) || info.out.contains(QStringLiteral("595 x 842")));
    }

    void qpdfFindsTheFileSound()
    {
        const Run check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), m_pdf});
        // qpdf also returns a code other than 0 when it has nothing but warnings, so those fail
        // the test as well.
        QVERIFY2(check.code == 0, qPrintable(check.out));
        QVERIFY(check.out.contains(QStringLiteral("No syntax or stream encoding errors")));
    }

    void bundledFontsAreEmbedded()
    {
        const Run fonts = run(QStringLiteral("pdffonts"), {m_pdf});
        QCOMPARE(fonts.code, 0);
        // The first two lines are the column titles and a row of dashes.
        const QStringList rows = fonts.out.split(QLatin1Char('\n')).mid(2);
        QStringList names;
        for (const QString& row : rows) {
            // The type may be two words, as in "CID TrueType", so cells are counted from the end:
            // the object id takes two, then come uni, sub and emb, which makes emb the fifth from
            // last.
            const QStringList cells = row.simplified().split(QLatin1Char(' '));
            if (cells.size() < 5) continue;
            names << cells[0];
            // name type [encoding] emb sub uni object id: "emb" is the fourth from the end but two.
            QCOMPARE(cells[cells.size() - 5], QStringLiteral("yes"));
        }
        // The search is for part of a name, because an embedded subset carries a prefix of letters
        // and a plus sign before the font's own name.
        QVERIFY2(names.filter(QStringLiteral("LiberationSans")).size() >= 1, qPrintable(fonts.out));
        QVERIFY2(names.filter(QStringLiteral("NotoSansDevanagari")).size() >= 1, qPrintable(fonts.out));
    }

    void everyPageCarriesItsSectionsHeaderAndFooter()
    {
        // Twelve sections with the fifth on at least two pages make thirteen pages or more.
        QVERIFY2(m_pages >= kArticles + 1, qPrintable(QString::number(m_pages)));
        // The bar is escaped because a plain one would separate two alternatives.
        const QRegularExpression footer(QStringLiteral("Prepared with Nabru \\| Item (\\d+) of 12"));
        QList<int> sections;
        for (int page = 1; page <= m_pages; ++page) {
            const Run text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                              QString::number(page), QStringLiteral("-layout"), m_pdf,
                                                              QStringLiteral("-")});
            QCOMPARE(text.code, 0);
            QVERIFY2(text.out.contains(QStringLiteral("Ruchi Textiles")), qPrintable(text.out));
            QVERIFY(text.out.contains(QStringLiteral("Catalogue for Meena Fabrics")));
            QVERIFY(text.out.contains(QStringLiteral("Prepared 2026-12-30")));
            auto matches = footer.globalMatch(text.out);
            // One match has to be there and, once it is taken, no second one: each page carries
            // exactly one footer.
            QVERIFY2(matches.hasNext(), qPrintable(text.out));
            const int section = matches.next().captured(1).toInt();
            QVERIFY2(!matches.hasNext(), "two footers on one page");
            // A section starts on its own page, with its heading.
            const bool starts = sections.isEmpty() || sections.back() != section;
            // The heading is the item number alone on its line, which sets it apart from the
            // footer's "Item 5 of 12". The multiline option makes the anchors work on each line
            // and not on the whole page.
            if (starts) QVERIFY(text.out.contains(QRegularExpression(QStringLiteral("^\\s*Item %1\\s*$").arg(section),
                                                                  QRegularExpression::MultilineOption)));
            // Holds one section number for each page, so counting a number gives the pages of that
            // section.
            sections << section;
        }
        // Sections in order, each on whole pages of its own; the fifth runs over several.
        for (int n = 1; n <= kArticles; ++n) QVERIFY(sections.contains(n));
        // Sorted, with all twelve present, means that the pages of a section follow each other
        // without another section in between.
        QVERIFY(std::is_sorted(sections.begin(), sections.end()));
        QVERIFY(sections.count(5) >= 2);
        QCOMPARE(sections.count(1), 1);
    }

    void textIsSearchableIncludingHindi()
    {
        // No page range is given, so the text is that of the whole document.
        const Run text = run(QStringLiteral("pdftotext"), {m_pdf, QStringLiteral("-")});
        QCOMPARE(text.code, 0);
        QVERIFY(text.out.contains(QStringLiteral("Name: Rayon Kurti")));
        // A detail with its label hidden shows the value alone; a number in its text form.
        QVERIFY(text.out.contains(QStringLiteral("S, M, L")));
        // Together with the line above: the sizes are printed, but their label is not.
        QVERIFY(!text.out.contains(QStringLiteral("Sizes:")));
        QVERIFY(text.out.contains(QStringLiteral("Pieces: 12")));
        // The last of the sixty notes; it would be missing if lines were lost where the section
        // breaks.
        QVERIFY(text.out.contains(QStringLiteral("Note 60: Ready stock")));
        // Labels of several photos as stored; the Hindi detail as text.
        QVERIFY(text.out.contains(QStringLiteral("Navy")));
        // Finding the Hindi shows that its glyphs can be turned back into the stored characters.
        // The Hindi article is the last one, so the end of the text is printed on failure.
        QVERIFY2(text.out.contains(QStringLiteral("Colour: ") + kHindi), qPrintable(text.out.right(400)));
    }

    void picturesOfPages()
    {
        // Page 6 is the second page of item 5 as long as the first four articles take one page
        // each.
        for (const auto& [page, name] : std::vector<std::pair<int, QString>>{
                 {1, QStringLiteral("catalogue-pdf-page-1")}, {6, QStringLiteral("catalogue-pdf-item-5-second-page")}}) {
            const QString stem = m_folder.filePath(name);
            const Run shot = run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                              QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                              QString::number(page), QStringLiteral("-singlefile"), m_pdf, stem});
            QCOMPARE(shot.code, 0);
            saveShot(QImage(stem + QStringLiteral(".png")), name);
        }
        // The last page belongs to article 12, the one with the Hindi detail.
        const int last = m_pages;
        const QString stem = m_folder.filePath(QStringLiteral("last"));
        QCOMPARE(run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                   QStringLiteral("-f"), QString::number(last), QStringLiteral("-l"),
                                                   QString::number(last), QStringLiteral("-singlefile"), m_pdf, stem})
                     .code,
                 0);
        saveShot(QImage(stem + QStringLiteral(".png")), QStringLiteral("catalogue-pdf-hindi-page"));
        // The page with two labelled photos.
        for (int page = 1; page <= m_pages; ++page) {
            const Run text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                              QString::number(page), m_pdf, QStringLiteral("-")});
            // The page is found by its footer, as its number depends on how many pages the fifth
            // article takes.
            if (!text.out.contains(QStringLiteral("Item 9 of 12"))) continue;
            const QString two = m_folder.filePath(QStringLiteral("two"));
            QCOMPARE(run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                       QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                       QString::number(page), QStringLiteral("-singlefile"), m_pdf, two})
                         .code,
                     0);
            saveShot(QImage(two + QStringLiteral(".png")), QStringLiteral("catalogue-pdf-two-photos"));
            // One picture is enough, so the search ends at the first page of item 9.
            break;
        }
    }

    // Three short articles take three pages: each keeps its details together, and the two photos
    // of the second are drawn at one width.
    void shortArticlesKeepTogetherAndTheirPhotosLineUp()
    {
        const auto [share, photos] = threeShortArticles();
        const auto outcome = settle(catalogueSharePdfBytes(share, photos), 120000);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message() + QString::fromStdString(outcome.otherFailure)));
        const QString pdf = m_folder.filePath(QStringLiteral("three.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*outcome.value);
        file.close();

        // Three pages for three articles, and the loop below finds the heading of article n on
        // page n, so none of them shares a page or runs over.
        QCOMPARE(pageCount(pdf), 3);
        for (int page = 1; page <= 3; ++page) {
            const QStringList lines = bodyLines(pageText(pdf, page));
            // Compares whole lines, so the heading "Item 1" cannot be confused with the footer
            // that ends in "Item 1 of 3".
            QVERIFY2(lines.contains(QStringLiteral("Item %1").arg(page)), qPrintable(lines.join(QLatin1Char('|'))));
            QVERIFY2(lines.contains(QStringLiteral("Article name: Printed Rayon Kurti")), qPrintable(lines.join(QLatin1Char('|'))));
            // The last detail on the same page as the first means that the whole block stayed
            // together.
            QVERIFY2(lines.contains(QString::fromUtf8("Rate: ₹2,459.00 per piece")), qPrintable(lines.join(QLatin1Char('|'))));
            // Nothing of the article may come below the footer, so the footer has to be the last
            // line that bodyLines returns.
            QVERIFY(lines.last().startsWith(QStringLiteral("Prepared with Nabru | Item %1 of 3").arg(page)));
            const QImage picture = pagePicture(pdf, page, m_folder.filePath(QStringLiteral("three-%1").arg(page)));
            QVERIFY(!picture.isNull());
            saveShot(picture, QStringLiteral("catalogue-pdf-short-article-%1").arg(page));
        }

        // Both photos of the second article: the same columns, whatever their box.
        const QImage second = pagePicture(pdf, 2, m_folder.filePath(QStringLiteral("second")));
        // These two colours are the ones threeShortArticles gives the photos and have to change
        // together with them.
        const auto [frontLeft, frontRight] = columnsOf(second, QColor(200, 40, 40));
        const auto [backLeft, backRight] = columnsOf(second, QColor(30, 40, 120));
        // A colour that was not found comes back with its right end at -1, so this fails before
        // two empty ranges could pass as equally wide.
        QVERIFY(frontRight > frontLeft && backRight > backLeft);
        // One pixel is allowed for rounding at the edges; the check after it asks the same of the
        // left edges.
        QVERIFY2(std::abs((frontRight - frontLeft) - (backRight - backLeft)) <= 1,
                 qPrintable(QStringLiteral("front %1-%2, back %3-%4").arg(frontLeft).arg(frontRight).arg(backLeft).arg(backRight)));
        QVERIFY(std::abs(frontLeft - backLeft) <= 1);
    }

    // Sections too long for one page break between their lines and never leave their last line
    // alone on a page: fifty text-only articles of 20 to 69 lines cross every page boundary.
    void aLongSectionNeverLeavesItsLastLineAlone()
    {
        Json share = jsonLiteral("{'id':'sh-5','status':'prepared','workspace':'Ruchi Textiles','approvedAt':'2026-12-30T10:00:00Z',"
                                 "'customer':{'id':'c1','company':'Meena Fabrics'},'items':[]}");
        // Fifty articles use up the whole range of numbers a share may have.
        for (int n = 1; n <= 50; ++n) {
            Json details = Json::array();
            // Article 1 gets 20 lines and article 50 gets 69. As the length grows by one each
            // time, the page break falls at a different distance from the end of each section.
            for (int line = 1; line <= 19 + n; ++line)
                details.push_back({{"label", "Note " + std::to_string(line)}, {"value", "Ready stock"}});
            // The caption has no number, so the headings "Item 1" to "Item 50" found below are
            // made from the number field.
            share["items"].push_back({{"id", "itm-" + std::to_string(n)}, {"number", n}, {"caption", "Item"},
                                      {"details", details}, {"photos", Json::array()}});
        }
        const auto outcome = settle(catalogueSharePdfBytes(share, {}), 120000);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message() + QString::fromStdString(outcome.otherFailure)));
        const QString pdf = m_folder.filePath(QStringLiteral("long.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*outcome.value);
        file.close();

        const int pages = pageCount(pdf);
        // More pages than articles means that at least one section runs on, without which the
        // check in the loop would never be reached.
        QVERIFY(pages > 50);
        int continued = 0;
        for (int page = 1; page <= pages; ++page) {
            const QStringList lines = bodyLines(pageText(pdf, page));
            const bool starts = std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
                return QRegularExpression(QStringLiteral("^Item \\d+$")).match(line).hasMatch();
            });
            // A page with a heading starts an article; the rule about the last line concerns only
            // the pages that continue one.
            if (starts) continue;
            ++continued;
            // The page's lines but its footer.
            QVERIFY2(lines.size() - 1 >= 2, qPrintable(QStringLiteral("page %1: %2").arg(page).arg(lines.join(QLatin1Char('|')))));
        }
        // Each article starts once on a page of its own, so the pages beyond fifty must be exactly
        // the continued ones.
        QCOMPARE(continued, pages - 50);
    }

    // Goes through the export that writes a package, where the other tests ask for the PDF's bytes
    // alone, and expects a sound PDF, captions and no cards.
    void exportInFilesModeWritesTheSameKindOfPdf()
    {
        // This class has no init() or cleanup() to set a data root, so the test makes its own and
        // drops the remembered path before and after using it.
        TemporaryDataRoot root;
        forgetProjectRoot();
        const auto [share, photos] = twelveArticles();
        // No renderer is passed, which works because no cards are asked for.
        const auto outcome = settle(exportCatalogueShare(share, photos, false, true, nullptr), 120000);
        QVERIFY(outcome.ok());
        const QString pdf = *outcome.value + QStringLiteral("/Catalogue.pdf");
        QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).code, 0);
        QVERIFY(QDir(*outcome.value).entryList({QStringLiteral("*-card.png")}, QDir::Files).isEmpty());
        // Twelve caption files and Captions.txt make thirteen.
        QCOMPARE(QDir(*outcome.value).entryList({QStringLiteral("*.txt")}, QDir::Files).size(), kArticles + 1);
        forgetProjectRoot();
    }

private:
    // Holds the PDFs and page pictures, and removes them from the disk when the test object is
    // destroyed.
    QTemporaryDir m_folder;
    QString m_pdf;
    // Set in initTestCase; the tests use it as the upper end of their page loops.
    int m_pages = 0;
};

QTEST_MAIN(TestSharePackagePdf)
#include "test_share_package_pdf.moc"
