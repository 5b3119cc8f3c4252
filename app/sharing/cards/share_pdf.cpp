// The catalogue PDF of an approved share: one section per article, each starting on a new A4 page
// with the share's header and the article's footer on every page it takes. An article's photos
// share one width, and its detail lines stay together on one page when they fit on one.
#include "sharing/cards/share_package.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/values.h"
#include "kit/theme.h"
#include "sharing/cards/card_layout.h"
#include "sharing/cards/catalogue_cards.h"
#include "sharing/cards/share_contents.h"
#include "sharing/cards/share_fonts.h"

#include <QBuffer>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <optional>
#include <variant>

namespace {

// One device unit is one point.
constexpr int kResolution = 72;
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
constexpr double kSectionTopGap = 12;
constexpr double kPhotoGap = 10;
constexpr double kLabelGap = 4;
constexpr double kDetailsTopGap = 16;
constexpr double kDetailGap = 8;
constexpr double kPhotoBoxWidth = 440;
constexpr double kFirstPhotoHeight = 250;
// How far the photos of a short article may narrow to keep it on one page.
constexpr double kLeastPhotoScale = 0.6;
// Photos are kept at twice the points they take: sharp in print, small in the file.
constexpr double kPhotoPixelsPerPoint = 2;
// The card's brand green and text colour; the footer in the kit's caption grey.
const QColor kBrand = QColor::fromRgba(card_geometry::kBrand);
const QColor kText = QColor::fromRgba(card_geometry::kDetailColour);
const QColor kMuted = QColor::fromRgba(Palette::muted);

struct Paragraph
{
    std::shared_ptr<QTextLayout> layout;
    QColor colour;
    double height = 0;
};

Paragraph paragraph(const QString& text, double size, QFont::Weight weight, QColor colour, double width,
                    const QPaintDevice* device)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(shown, sharePointFont(size, weight), device);
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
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
struct Picture
{
    QImage image;
    QSizeF size;  // in points
};
// The detail lines of an article, kept together on one page when they fit on one.
struct TextBlock
{
    std::vector<Paragraph> paragraphs;
    double gap = 0;  // below each paragraph
};
using Block = std::variant<Space, Paragraph, Picture, TextBlock>;

// A photo's size as it is encoded; an unreadable one fails as the decoding would.
QSize encodedSize(const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) throw FormatError(reader.errorString().toStdString());
    return size;
}

// The photo decoded at the width it is printed at, never above its own resolution.
Picture picture(const QByteArray& bytes, double width)
{
    QSizeF printed;
    QImage image = decodePhotoAt(bytes, [&printed, width](QSize encoded) {
        const double scale = width / encoded.width();
        printed = QSizeF(width, encoded.height() * scale);
        const double pixelScale = std::min(1.0, scale * kPhotoPixelsPerPoint);
        return QSize(std::max(1, int(std::round(encoded.width() * pixelScale))),
                     std::max(1, int(std::round(encoded.height() * pixelScale))));
    });
    return {std::move(image), printed};
}

double blockHeight(const Block& block)
{
    if (const auto* space = std::get_if<Space>(&block)) return space->height;
    if (const auto* text = std::get_if<Paragraph>(&block)) return text->height;
    if (const auto* photo = std::get_if<Picture>(&block)) return photo->size.height();
    const auto& lines = std::get<TextBlock>(block);
    double height = 0;
    for (const auto& paragraph : lines.paragraphs) height += paragraph.height + lines.gap;
    // The gap under the last line takes no room: a space at a page's foot is not carried over.
    return lines.paragraphs.empty() ? 0 : height - lines.gap;
}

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
        const QString approvedAt = qs(jsonText(share.value("approvedAt", Json()))).left(10);
        m_header = {
            paragraph(workspace, kBrandSize, QFont::Normal, kBrand, m_content.width(), &writer),
            paragraph(QStringLiteral("Catalogue for ") + company, kBodySize, QFont::Normal, kText, m_content.width(), &writer),
            paragraph(QStringLiteral("Prepared ") + approvedAt, kBodySize, QFont::Normal, kText, m_content.width(), &writer),
        };
        m_headerHeight = kDividerGap + kDividerWidth;
        for (const auto& line : m_header) m_headerHeight += line.height + kHeaderLineGap;
    }

    void write(const ShareContentArticle& article, bool firstSection)
    {
        m_footer = paragraph(QStringLiteral("Prepared with Nabru | Item %1 of %2").arg(article.number).arg(m_count),
                             kFooterSize, QFont::Normal, kMuted, m_content.width(), &m_writer);
        if (!firstSection) m_writer.newPage();
        startPage();
        for (const Block& block : blocksOf(article)) place(block);
    }

private:
    std::vector<Block> blocksOf(const ShareContentArticle& article) const
    {
        const double width = m_content.width();
        Paragraph heading = paragraph(QStringLiteral("Item %1").arg(article.number), kItemSize, QFont::Normal, kBrand, width,
                                      &m_writer);
        double fixed = kSectionTopGap + heading.height;
        std::vector<std::optional<Paragraph>> labels;
        std::vector<QSize> sizes;
        for (const auto& photo : article.photos) {
            fixed += kPhotoGap;
            if (!photoLabelShown(article, photo).isEmpty()) {
                labels.push_back(paragraph(photo.label, kPhotoLabelSize, QFont::Normal, kBrand, width, &m_writer));
                fixed += labels.back()->height + kLabelGap;
            } else {
                labels.emplace_back();
            }
            sizes.push_back(encodedSize(photo.bytes));
        }
        TextBlock details{{}, kDetailGap};
        for (const Json& detail : records(article.entry, "details"))
            details.paragraphs.push_back(paragraph(catalogueDetailText(detail), kDetailSize, QFont::Normal, kText, width, &m_writer));
        fixed += kDetailsTopGap + blockHeight(details);
        const double photoWidth = photoWidthFor(sizes, fixed);

        std::vector<Block> blocks{Space{kSectionTopGap}, std::move(heading)};
        for (std::size_t i = 0; i < article.photos.size(); ++i) {
            blocks.push_back(Space{kPhotoGap});
            if (labels[i]) {
                blocks.push_back(std::move(*labels[i]));
                blocks.push_back(Space{kLabelGap});
            }
            blocks.push_back(picture(article.photos[i].bytes, photoWidth));
        }
        blocks.push_back(Space{kDetailsTopGap});
        blocks.push_back(std::move(details));
        return blocks;
    }

    // One width for every photo of an article: the widest at which each fits the first photo's box.
    // An article that would run onto a second page narrows its photos to stay on one, down to a
    // floor; one too long for that keeps them at full size.
    double photoWidthFor(const std::vector<QSize>& sizes, double fixedHeight) const
    {
        if (sizes.empty()) return 0;
        double width = kPhotoBoxWidth;
        double heightPerWidth = 0;
        for (const QSize size : sizes) {
            width = std::min(width, kFirstPhotoHeight * size.width() / size.height());
            heightPerWidth += double(size.height()) / size.width();
        }
        const double room = firstPageRoom() - fixedHeight;
        if (room >= width * heightPerWidth) return width;
        const double fitting = room / heightPerWidth;
        return fitting >= width * kLeastPhotoScale ? fitting : width;
    }

    double bodyBottom() const { return m_content.bottom() - m_footer.height - kFooterGap; }
    double firstPageRoom() const { return bodyBottom() - (m_content.top() + m_headerHeight); }
    double continuedPageRoom() const { return firstPageRoom() - kContinuedGap; }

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
        m_pageHasPhoto = false;
    }

    // A section running on keeps the gap below the divider that its first page opens with.
    void nextPage()
    {
        m_writer.newPage();
        startPage();
        m_y += kContinuedGap;
    }

    void draw(const Paragraph& text, double top)
    {
        m_painter.setPen(text.colour);
        text.layout->draw(&m_painter, QPointF(m_content.left(), top));
    }

    void drawLine(const Paragraph& text, const QTextLine& line)
    {
        m_painter.setPen(text.colour);
        line.draw(&m_painter, QPointF(m_content.left(), m_y - line.y()));
        m_y += line.height();
        m_pageEmpty = false;
    }

    void place(const Block& block)
    {
        if (const auto* space = std::get_if<Space>(&block)) {
            // A space at the foot of a page is not carried over to the next.
            m_y = std::min(m_y + space->height, bodyBottom());
            return;
        }
        if (const auto* picture = std::get_if<Picture>(&block)) {
            if (m_y + picture->size.height() > bodyBottom() && !m_pageEmpty) nextPage();
            const QRectF target(m_content.left() + (m_content.width() - picture->size.width()) / 2, m_y,
                                picture->size.width(), picture->size.height());
            m_painter.drawImage(target, picture->image);
            m_y += picture->size.height();
            m_pageEmpty = false;
            m_pageHasPhoto = true;
            return;
        }
        if (const auto* text = std::get_if<Paragraph>(&block)) {
            // Paragraphs break between lines.
            for (int i = 0; i < text->layout->lineCount(); ++i) {
                const QTextLine line = text->layout->lineAt(i);
                if (m_y + line.height() > bodyBottom() && !m_pageEmpty) nextPage();
                drawLine(*text, line);
            }
            return;
        }
        placeTogether(std::get<TextBlock>(block));
    }

    // The text block goes whole to the next page when it does not fit below the photos and fits on
    // a page;
    // a longer one breaks between lines, never leaving its last line alone.
    void placeTogether(const TextBlock& lines)
    {
        // Only below photos: a heading alone is no page.
        const double height = blockHeight(lines);
        if (m_y + height > bodyBottom() && m_pageHasPhoto && height <= continuedPageRoom()) nextPage();
        struct Line
        {
            const Paragraph* paragraph;
            QTextLine line;
            bool endsParagraph;
        };
        std::vector<Line> all;
        for (const auto& paragraph : lines.paragraphs)
            for (int i = 0; i < paragraph.layout->lineCount(); ++i)
                all.push_back({&paragraph, paragraph.layout->lineAt(i), i + 1 == paragraph.layout->lineCount()});
        for (std::size_t i = 0; i < all.size(); ++i) {
            const double own = all[i].line.height();
            const bool lastButOne = i + 2 == all.size();
            const double withLast = own + (all[i].endsParagraph ? lines.gap : 0) + (lastButOne ? all[i + 1].line.height() : 0);
            if (m_y + own > bodyBottom() && !m_pageEmpty) nextPage();
            else if (lastButOne && m_y + withLast > bodyBottom() && !m_pageEmpty) nextPage();
            drawLine(*all[i].paragraph, all[i].line);
            if (all[i].endsParagraph && i + 1 < all.size()) m_y = std::min(m_y + lines.gap, bodyBottom());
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
    bool m_pageEmpty = true;
    bool m_pageHasPhoto = false;
};

QByteArray pdfOf(const Json& share, const std::vector<ShareContentArticle>& articles)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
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

QCoro::Task<QByteArray> catalogueSharePdfBytes(Json share, SharePhotoBytes photos)
{
    std::vector<ShareContentArticle> articles = approvedShareArticles(share, photos);
    co_await prepareShareFonts();
    auto job = [share = std::move(share), articles = std::move(articles)] { return pdfOf(share, articles); };
    co_return co_await offThread(std::move(job));
}
