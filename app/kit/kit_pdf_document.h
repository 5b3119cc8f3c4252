#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The one engine of the printed documents (quotations, order slips, sticker sheets): A4 pages
// measured in points, a body that flows from page to page under a header and over a footer drawn
// on every page, and tables whose heading row is repeated on each page they continue on. Pages
// are laid out first and drawn at the end, so a footer may name the page count. Build and finish
// it on one thread; a worker is fine.

// Reads a TrueType file on a worker and registers it once per path on the calling thread, with
// the bundled Devanagari fallback; completes with the font's family. Throws ApiException with
// `unreadable` when a file cannot be read.
QCoro::Task<QString> registerPdfFont(QString path, QString unreadable);

// A band drawn on every page: its height, the gap between it and the body, and its drawing into
// its area on page `page` (from 1) of `pages`.
struct PdfBand
{
    qreal height = 0;
    qreal gap = 0;
    std::function<void(QPainter& painter, const QRectF& area, int page, int pages)> draw;
};

struct PdfTableStyle
{
    qreal size = 9;
    qreal padX = 8;
    qreal padY = 8;
    bool boldHeading = false;
    // Cells take their column's entry of `align` (the last one for the columns after it);
    // heading cells take `headingAlign` when it is set.
    std::vector<Qt::Alignment> align{Qt::AlignLeft};
    std::optional<Qt::Alignment> headingAlign;
    QColor headingFill;
    QColor headingInk;
    QColor ink;
    // Rules under body rows only, or a grid around every cell.
    bool grid = false;
    QColor line;
    qreal lineWidth = 0.6;
};

class PdfDocument
{
public:
    PdfDocument(QString family, QPageLayout::Orientation orientation, qreal margin, QString title);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The page less its margins, in points.
    [[nodiscard]] QRectF content() const;
    [[nodiscard]] QFont font(qreal size, bool bold = false) const;
    [[nodiscard]] qreal lineHeight(qreal size, bool bold = false) const;
    [[nodiscard]] qreal textWidth(const QString& value, const QFont& font) const;
    // Height of the text wrapped at words to `width`; one line for an empty text.
    [[nodiscard]] qreal textHeight(const QString& value, const QFont& font, qreal width) const;
    [[nodiscard]] QString elidedText(const QString& value, const QFont& font, qreal width) const;
    // The text wrapped to `width` in at most `most` lines, the last one cut with an ellipsis when
    // more would follow; none for an empty text.
    [[nodiscard]] QStringList textLines(const QString& value, const QFont& font, qreal width, int most) const;

    // Set before the body is laid out.
    void setHeader(PdfBand band);
    void setFooter(PdfBand band);

    void space(qreal points);
    // A paragraph over the body's width; it starts a page when it does not fit, unless the page
    // holds nothing yet.
    void text(const QString& value, qreal size, const QColor& color, Qt::Alignment align = Qt::AlignLeft,
              bool bold = false);
    // A piece of the given height that stays on one page, drawn over the body's width.
    void block(qreal height, std::function<void(QPainter& painter, const QRectF& area)> draw);
    // Whether a piece of this height fits the body of an empty page.
    [[nodiscard]] bool fitsOnePage(qreal height) const;
    // Column widths in points; each row holds a text per column.
    void table(const std::vector<qreal>& widths, const QStringList& titles, const std::vector<QStringList>& rows,
               const PdfTableStyle& style);

    [[nodiscard]] int pageCount() const;
    // Draws every page and returns the document's bytes; throws ApiException when it cannot.
    [[nodiscard]] QByteArray finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Draws text into a rectangle with the document's wrapping.
void drawPdfText(QPainter& painter, const QRectF& area, const QString& value, const QFont& font, const QColor& color,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);

// Reads and decodes a picture file on a worker; throws ApiException with `unreadable` when it
// cannot.
QCoro::Task<QImage> loadPdfImage(QString path, QString unreadable);
