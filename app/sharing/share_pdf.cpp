// The catalogue PDF of an approved share: one section per article, each starting on a new A4 page
// with the share's header and the article's footer on every page it takes.
#include "sharing/share_package.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/values.h"
#include "kit/theme.h"
#include "sharing/card_layout.h"
#include "sharing/catalogue_cards.h"
#include "sharing/share_contents.h"
#include "sharing/share_fonts.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <variant>

namespace {

// One device unit is one point.
constexpr int kResolution = 72;
// 20 / 25.4 × 72 = 56.69. An A4 page 595 points wide keeps about 482 for content, so the 440-point
// photo box fits across.
constexpr double kMargin = 56.69;  // 20 mm
constexpr double kBrandSize = 20;
constexpr double kBodySize = 12;
constexpr double kItemSize = 16;
constexpr double kPhotoLabelSize = 11;
constexpr double kDetailSize = 11;
constexpr double kFooterSize = 9;
constexpr double kHeaderLineGap = 2;
constexpr double kDividerGap = 6;
constexpr double kDividerWidth = 1;
constexpr double kFooterGap = 10;
constexpr double kContinuedGap = 12;
constexpr double kPhotoBoxWidth = 440;
// An upper limit, not a fixed height: a wide photo meets kPhotoBoxWidth first and comes out lower.
constexpr double kFirstPhotoHeight = 250;
constexpr double kFurtherPhotoHeight = 210;
// Photos are kept at twice the points they take: sharp in print, small in the file.
constexpr double kPhotoPixelsPerPoint = 2;
// The card's brand green and text colour; the footer in the kit's caption grey.
const QColor kBrand = QColor::fromRgba(card_geometry::kBrand);
const QColor kText = QColor::fromRgba(card_geometry::kDetailColour);
const QColor kMuted = QColor::fromRgba(Palette::muted);

// Text already broken into lines for one width, with its total height in points. The layout is
// shared because a QTextLayout cannot be copied, while blocks and header lines are.
struct Paragraph
{
    std::shared_ptr<QTextLayout> layout;
    QColor colour;
    double height = 0;
};

// Breaks the text once, measured against the PDF device, so the heights used for page breaks are
// the heights that get painted.
Paragraph paragraph(const QString& text, double size, QFont::Weight weight, QColor colour, double width,
                    const QPaintDevice* device)
{
    QString shown = text;
    // QTextLayout does not break at a newline character; the Unicode line separator is what it
    // breaks at.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(shown, sharePointFont(size, weight), device);
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    // A long code without spaces is broken inside the word rather than running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    double y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return {layout, colour, y};
}

struct Space
{
    double height;
};
// The pixel count of the image and its printed size are independent; drawing scales the one to the
// other.
struct Picture
{
    QImage image;
    QSizeF size;  // in points
};
using Block = std::variant<Space, Paragraph, Picture>;

// The photo decoded at the resolution it is printed at, never above its own.
Picture picture(const QByteArray& bytes, double boxHeight)
{
    // Filled in by the callback below, which is given the encoded size of the photo.
    QSizeF printed;
    QImage image = decodePhotoAt(bytes, [&printed, boxHeight](QSize encoded) {
        // Fits the photo into the box in proportion, enlarging small ones. A 4000 × 3000 photo in
        // 440 × 250 gets scale 0.0833, prints at 333 × 250 points and is decoded at 667 × 500
        // pixels. A 100 × 100 photo prints at 250 × 250 points but keeps its 100 × 100 pixels.
        const double scale = std::min(kPhotoBoxWidth / encoded.width(), boxHeight / encoded.height());
        printed = QSizeF(encoded.width() * scale, encoded.height() * scale);
        const double pixelScale = std::min(1.0, scale * kPhotoPixelsPerPoint);
        // Rounding could bring a very thin photo to zero pixels, hence the minimum of one.
        return QSize(std::max(1, int(std::round(encoded.width() * pixelScale))),
                     std::max(1, int(std::round(encoded.height() * pixelScale))));
    });
    return {std::move(image), printed};
}

// Writes the article sections down the pages of one PDF. The header is laid out once for all
// pages, the footer anew for each article. m_y is the next free height on the page, and place()
// moves it down until bodyBottom() forces a new page. The writer, painter and share are held by
// reference and must outlive this object.
class SectionWriter
{
public:
    SectionWriter(QPdfWriter& writer, QPainter& painter, const Json& share, int articleCount)
        : m_writer(writer), m_painter(painter), m_share(share), m_count(articleCount)
    {
        const QRectF page = writer.pageLayout().fullRectPoints();
        m_content = page.marginsRemoved(QMarginsF(kMargin, kMargin, kMargin, kMargin));
        const QString workspace = qs(jsonText(share.value("workspace", Json())));
        const Json customer = share.value("customer", Json::object());
        const QString company = customer.is_object() ? qs(jsonText(customer.value("company", Json()))) : QString();
        // Ten characters are the date part of an ISO 8601 time.
        const QString approvedAt = qs(jsonText(share.value("approvedAt", Json()))).left(10);
        m_header = {
            paragraph(workspace, kBrandSize, QFont::Normal, kBrand, m_content.width(), &writer),
            paragraph(QStringLiteral("Catalogue for ") + company, kBodySize, QFont::Normal, kText, m_content.width(), &writer),
            paragraph(QStringLiteral("Prepared ") + approvedAt, kBodySize, QFont::Normal, kText, m_content.width(), &writer),
        };
        // Must add up the same parts that startPage() draws. Header lines of 23, 14 and 14 points
        // give 7 + 25 + 16 + 16 = 64.
        m_headerHeight = kDividerGap + kDividerWidth;
        for (const auto& line : m_header) m_headerHeight += line.height + kHeaderLineGap;
    }

    void write(const ShareContentArticle& article, bool firstSection)
    {
        // Has to be ready before startPage(), which draws it, and before any block is placed,
        // since bodyBottom() depends on its height.
        m_footer = paragraph(QStringLiteral("Prepared with Nabru | Item %1 of %2").arg(article.number).arg(m_count),
                             kFooterSize, QFont::Normal, kMuted, m_content.width(), &m_writer);
        // The writer starts with a page already open; a new page here for the first section would
        // leave a blank one in front.
        if (!firstSection) m_writer.newPage();
        startPage();
        for (const Block& block : blocksOf(article)) place(block);
    }

private:
    // Only lists the blocks from top to bottom. Where they fall and where pages break is settled
    // later by place().
    std::vector<Block> blocksOf(const ShareContentArticle& article) const
    {
        const double width = m_content.width();
        std::vector<Block> blocks{Space{12}, paragraph(QStringLiteral("Item %1").arg(article.number), kItemSize,
                                                       QFont::Normal, kBrand, width, &m_writer)};
        for (std::size_t i = 0; i < article.photos.size(); ++i) {
            const auto& photo = article.photos[i];
            blocks.push_back(Space{10});
            if (!photoLabelShown(article, photo).isEmpty()) {
                blocks.push_back(paragraph(photo.label, kPhotoLabelSize, QFont::Normal, kBrand, width, &m_writer));
                blocks.push_back(Space{4});
            }
            blocks.push_back(picture(photo.bytes, i == 0 ? kFirstPhotoHeight : kFurtherPhotoHeight));
        }
        blocks.push_back(Space{16});
        for (const Json& detail : records(article.entry, "details")) {
            blocks.push_back(paragraph(catalogueDetailText(detail), kDetailSize, QFont::Normal, kText, width, &m_writer));
            blocks.push_back(Space{8});
        }
        return blocks;
    }

    // The lowest point body content may reach. On A4 with an 11-point footer that is 842 - 56.69 -
    // 11 - 10, about 764.
    double bodyBottom() const { return m_content.bottom() - m_footer.height - kFooterGap; }

    // Draws header and footer as soon as the page opens, as a finished page cannot be returned to.
    // Leaves m_y at the lower edge of the divider.
    void startPage()
    {
        double y = m_content.top();
        for (const auto& line : m_header) {
            draw(line, y);
            y += line.height + kHeaderLineGap;
        }
        y += kDividerGap;
        m_painter.fillRect(QRectF(m_content.left(), y, m_content.width(), kDividerWidth), kBrand);
        draw(m_footer, m_content.bottom() - m_footer.height);
        m_y = m_content.top() + m_headerHeight;
        m_pageEmpty = true;
    }

    // A section running on keeps the gap below the divider that its first page opens with.
    void nextPage()
    {
        m_writer.newPage();
        startPage();
        m_y += kContinuedGap;
    }

    // Draws a paragraph in one piece, for the header and footer, which do not split across pages.
    void draw(const Paragraph& text, double top)
    {
        m_painter.setPen(text.colour);
        text.layout->draw(&m_painter, QPointF(m_content.left(), top));
    }

    void place(const Block& block)
    {
        if (const auto* space = std::get_if<Space>(&block)) {
            // A space at the foot of a page is not carried over to the next.
            m_y = std::min(m_y + space->height, bodyBottom());
            return;
        }
        if (const auto* picture = std::get_if<Picture>(&block)) {
            // With m_y at 600 and the limit at 764, a photo 210 points high moves to the next
            // page. On an empty page it is drawn regardless, since moving on would gain no room
            // and leave a page without content.
            if (m_y + picture->size.height() > bodyBottom() && !m_pageEmpty) nextPage();
            // Centred: a photo 333 points wide in 482 starts 74.5 points in.
            const QRectF target(m_content.left() + (m_content.width() - picture->size.width()) / 2, m_y,
                                picture->size.width(), picture->size.height());
            m_painter.drawImage(target, picture->image);
            m_y += picture->size.height();
            m_pageEmpty = false;
            return;
        }
        // Paragraphs break between lines.
        const auto& text = std::get<Paragraph>(block);
        for (int i = 0; i < text.layout->lineCount(); ++i) {
            const QTextLine line = text.layout->lineAt(i);
            if (m_y + line.height() > bodyBottom() && !m_pageEmpty) nextPage();
            m_painter.setPen(text.colour);
            // The line carries its own offset within the paragraph, which is taken off so that it
            // lands at m_y. A line at offset 28 with m_y at 100 is drawn from 72 and appears at
            // 100.
            line.draw(&m_painter, QPointF(m_content.left(), m_y - line.y()));
            m_y += line.height();
            m_pageEmpty = false;
        }
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    const Json& m_share;
    const int m_count;
    QRectF m_content;
    std::vector<Paragraph> m_header;
    double m_headerHeight = 0;
    Paragraph m_footer;
    double m_y = 0;
    // Cleared by text and pictures only; a page holding nothing but spaces still counts as empty.
    bool m_pageEmpty = true;
};

QByteArray pdfOf(const Json& share, const std::vector<ShareContentArticle>& articles)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and then the writer before bytes is read, also when
        // an exception leaves it.
        QPdfWriter writer(&buffer);
        // Resolution and layout are set before painting begins. With zero page margins the
        // painter's origin is the corner of the sheet, which the content rectangle of
        // SectionWriter relies on.
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("Catalogue"));
        writer.setCreator(QStringLiteral("Nabru Radod ER"));
        QPainter painter;
        if (!painter.begin(&writer)) throw ApiException(QStringLiteral("The catalogue PDF could not be prepared."));
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        SectionWriter sections(writer, painter, share, int(articles.size()));
        for (std::size_t i = 0; i < articles.size(); ++i) sections.write(articles[i], i == 0);
        if (!painter.end()) throw ApiException(QStringLiteral("The catalogue PDF could not be prepared."));
    }
    if (bytes.isEmpty()) throw ApiException(QStringLiteral("The catalogue PDF could not be prepared."));
    return bytes;
}

}  // namespace

// Reads the articles first, so a share that is refused fails before any font is loaded. The fonts
// must be ready before the layout starts, because the line breaks depend on them.
QCoro::Task<QByteArray> catalogueSharePdfBytes(Json share, SharePhotoBytes photos)
{
    std::vector<ShareContentArticle> articles = approvedShareArticles(share, photos);
    co_await prepareShareFonts();
    // The job owns the share and the articles, so drawing on another thread does not touch this
    // coroutine's variables.
    auto job = [share = std::move(share), articles = std::move(articles)] { return pdfOf(share, articles); };
    co_return co_await offThread(std::move(job));
}
