#pragma once

#include "kit/kit_width_memo.h"
#include "order_reports/report/order_report_parts.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

// A text of a card set as a label of that font, colour and line height would set it: wrapped
// to the card's width, or on one line.
struct CardText
{
    QString text;
    QFont font;
    QColor ink;
    qreal lineHeight = 1.3;
    bool wrap = true;
    // Its size on one line and the space around it, as last measured: a text that fits on one
    // line is never laid out again for another width.
    mutable std::optional<QSize> oneLine;
    mutable int pad = -1;
};

// A rounded tag in the kit's look: its text on a tinted fill.
struct CardTag
{
    QString text;
    QColor ink, fill;
    mutable std::optional<QSize> size; // as last measured
};

// A row of tags and one-line texts that wraps onto further rows, each piece centred on the
// tallest of its row.
struct CardFlow
{
    struct Piece
    {
        std::optional<CardTag> tag;
        CardText text; // when not a tag: one line
    };
    std::vector<Piece> pieces;
    int across = 0;
    int down = 0;
};

// What a result card shows: an optional round mark at the left, a head of stacked texts with
// an optional tag at its right, then blocks of texts and flows, `gap` apart.
struct CardFaceContent
{
    std::optional<DemandView::Mark> mark;
    std::vector<CardText> head;
    int headGap = 0;
    std::optional<CardTag> headTag;
    struct Block
    {
        std::optional<CardText> text;
        CardFlow flow;
    };
    std::vector<Block> blocks;
    int gap = 0;
};

// The texts in the looks of the report's labels: one line, wrapped, and the muted caption.
[[nodiscard]] CardText cardLine(const QString& text, QRgb colour, qreal size, int weight);
[[nodiscard]] CardText cardWrapped(const QString& text, QRgb colour, qreal size, int weight);
[[nodiscard]] CardText cardCaption(const QString& text);
// One demand row: its mark, title, demand and customers lines, and its tag and policy text.
[[nodiscard]] CardFaceContent demandFace(const DemandView& view);

// Drops what was measured of `content`, for a device or font that measures otherwise.
void forgetCardMeasures(const CardFaceContent& content);

// Lays `content` out from the top left of `box` at its width, drawing it when a painter is
// given, measured on `device`; the height it takes.
int arrangeCardFace(const CardFaceContent& content, const QRect& box, QPainter* painter, const QPaintDevice* device);

// A card's texts and tags drawn by one widget, so a card costs no widget per text: laid out as
// labels in columns, rows and wrapping rows would lay them out, measured once for each width.
class ReportCardFace : public QWidget
{
    Q_OBJECT

public:
    explicit ReportCardFace(CardFaceContent content, QWidget* parent = nullptr);

    // Every text and tag shown, in reading order.
    [[nodiscard]] QStringList texts() const;
    [[nodiscard]] const CardFaceContent& content() const { return m_content; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CardFaceContent m_content;
    mutable WidthMemo<int, 4> m_heights;
};

// The size of a tag as the kit's tag label takes it.
[[nodiscard]] QSize cardTagSize(const CardTag& tag, const QPaintDevice* device);
