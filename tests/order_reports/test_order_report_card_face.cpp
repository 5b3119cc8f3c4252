// A report card's face draws its texts, tags and mark in one widget: at every width it is as tall
// and shows the very pixels of the labels, tags and wrapping rows it stands for.
#include "kit/kit_layouts.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/kit_wrapped_label.h"
#include "kit/theme.h"
#include "order_reports/report/order_report_card_face.h"
#include "support/test_kit_support.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(CardFaceContent)

namespace {

class MarkWidget : public QWidget
{
public:
    explicit MarkWidget(DemandView::Mark mark) : m_mark(mark)
    {
        setFixedSize(Size::avatar - Space::xxs + Space::hair, Size::avatar - Space::xxs + Space::hair);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintDemandMark(painter, rect(), m_mark);
    }

private:
    DemandView::Mark m_mark;
};

QLabel* label(const CardText& text)
{
    QLabel* made = text.wrap ? new WrappedLabel(text.text) : new QLabel(text.text);
    styleLabel(made, text.ink, text.font, text.lineHeight);
    return made;
}

QLabel* tagLabel(const CardTag& each) { return tag(each.text, {.color = each.ink, .background = each.fill}); }

// The same content as labels in columns, rows and wrapping rows.
std::unique_ptr<QWidget> asLabels(const CardFaceContent& content)
{
    auto body = std::make_unique<QWidget>();
    QWidget* texts = body.get();
    if (content.mark) {
        auto* row = line(body.get(), Space::m);
        row->addWidget(new MarkWidget(*content.mark), 0, Qt::AlignTop);
        texts = new QWidget(body.get());
        row->addWidget(texts, 1);
    }
    auto* column = ::column(texts, content.gap);
    if (content.headTag) {
        auto* top = new QWidget(texts);
        auto* topLine = line(top, Space::s);
        QWidget* left = nullptr;
        if (content.head.size() == 1) {
            left = label(content.head.front());
        } else {
            left = new QWidget;
            auto* leftColumn = ::column(left, content.headGap);
            for (const CardText& text : content.head) leftColumn->addWidget(label(text));
        }
        topLine->addWidget(left, 1);
        topLine->addWidget(tagLabel(*content.headTag), 0, Qt::AlignTop);
        column->addWidget(top);
    } else {
        for (const CardText& text : content.head) column->addWidget(label(text));
    }
    for (const auto& block : content.blocks) {
        if (block.text) {
            column->addWidget(label(*block.text));
            continue;
        }
        auto* flow = new WrapRow(block.flow.across, block.flow.down);
        column->addLayout(flow);
        for (const auto& piece : block.flow.pieces) flow->addWidget(piece.tag ? tagLabel(*piece.tag) : label(piece.text));
    }
    return body;
}

QImage drawnAt(QWidget& widget, int width)
{
    // Sized as a card's column sizes it: by its height for the width, not by the least it could be.
    if (widget.layout()) widget.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    widget.resize(width, widget.heightForWidth(width));
    if (widget.layout()) widget.layout()->activate();
    widget.ensurePolished();
    return widget.grab().toImage();
}

CardText text(const QString& words, qreal size, int weight, bool wrap, qreal lineHeight = 1.3)
{
    return {words, nabruFont(size, weight), tone(Palette::text), lineHeight, wrap};
}

CardTag status(const QString& words) { return {words, tone(Palette::primary), tone(Palette::paleGreen)}; }

}  // namespace

class TestOrderReportCardFace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void drawnAsLabels_data()
    {
        QTest::addColumn<CardFaceContent>("content");
        const QString longWords = QStringLiteral("Shree Balaji Textiles and Garments Wholesale Private Limited, Ahmedabad");
        const CardText caption{QStringLiteral("2026-11-02 · Ravi Mehta · 3 box · 36 qty"), nabruFont(TextSize::label),
                               tone(Palette::muted), 1.5, true};
        QTest::newRow("order") << CardFaceContent{
            .head = {text(QStringLiteral("SO/26-27/0042"), TextSize::body, Weight::bold, false),
                     text(QStringLiteral("Ravi Textiles, Surat"), TextSize::label, Weight::regular, true)},
            .headGap = Space::hair,
            .headTag = status(QStringLiteral("Accepted")),
            .blocks = {{.text = caption}, {.text = text(QStringLiteral("₹12,450.00"), TextSize::body, Weight::bold, false)}},
            .gap = Space::xs};
        QTest::newRow("order, long customer") << CardFaceContent{
            .head = {text(QStringLiteral("SO/26-27/0042"), TextSize::body, Weight::bold, false),
                     text(longWords, TextSize::label, Weight::regular, true)},
            .headGap = Space::hair,
            .headTag = status(QStringLiteral("Partly Dispatched")),
            .blocks = {{.text = caption}},
            .gap = Space::xs};
        const CardFlow facts{.pieces = {{.tag = status(QStringLiteral("M / Red"))},
                                        {.text = text(QStringLiteral("3 box · 36 piece"), TextSize::label, Weight::semibold, false)},
                                        {.text = text(QStringLiteral("₹1,200.00"), TextSize::label, Weight::bold, false)}},
                             .across = Space::s,
                             .down = Space::xxs};
        QTest::newRow("item") << CardFaceContent{.head = {text(QStringLiteral("KB-101 · Cotton kurta"), TextSize::body, Weight::bold, true)},
                                                 .headTag = status(QStringLiteral("Accepted")),
                                                 .blocks = {{.flow = facts}, {.text = caption}},
                                                 .gap = Space::xs};
        QTest::newRow("item, no status, long title")
            << CardFaceContent{.head = {text(longWords, TextSize::body, Weight::bold, true)},
                               .headTag = status(QString()),
                               .blocks = {{.flow = facts}, {.text = caption}},
                               .gap = Space::xs};
        const CardFlow tags{.pieces = {{.tag = CardTag{QStringLiteral("STOCK ONLY CONFLICT · -4"), tone(Palette::danger),
                                                       tone(Palette::paleRed)}},
                                       {.text = text(QStringLiteral("Stock only · No reproduce"), TextSize::small, Weight::regular, false)}},
                            .across = Space::s,
                            .down = Space::xxs};
        QTest::newRow("demand") << CardFaceContent{
            .mark = DemandView::Mark::Conflict,
            .head = {text(QStringLiteral("KB-101 · Cotton kurta (Size M · Red)"), TextSize::body, Weight::bold, true)},
            .blocks = {{.text = text(QStringLiteral("Accepted demand: 48 (3 orders) · Tally stock: 44"), TextSize::label,
                                     Weight::regular, true)},
                       {.text = CardText{QStringLiteral("Customers: ") + longWords, nabruFont(TextSize::label), tone(Palette::muted),
                                         1.5, true}},
                       {.flow = tags}},
            .gap = Space::xxs};
    }
    void drawnAsLabels()
    {
        QFETCH(CardFaceContent, content);
        ReportCardFace face(content);
        const std::unique_ptr<QWidget> labels = asLabels(content);
        // Wide, a card's usual width, and the narrowest, where texts wrap and the flow breaks.
        for (const int width : {640, 360, 280}) {
            QVERIFY2(face.heightForWidth(width) == labels->heightForWidth(width),
                     qPrintable(QStringLiteral("%1 against %2 at %3").arg(face.heightForWidth(width)).arg(labels->heightForWidth(width)).arg(width)));
            const QImage drawn = drawnAt(face, width), expected = drawnAt(*labels, width);
            QVERIFY2(drawn == expected, qPrintable(QStringLiteral("drawn otherwise at %1").arg(width)));
        }
        QCOMPARE(face.accessibleName(), face.texts().join(QStringLiteral(", ")));
    }

    void linesSizedAsLabels_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::newRow("policy") << qreal(TextSize::small) << Weight::regular;
        QTest::newRow("quantity") << qreal(TextSize::label) << Weight::semibold;
        QTest::newRow("number") << qreal(TextSize::body) << Weight::bold;
    }
    void linesSizedAsLabels()
    {
        QFETCH(qreal, size);
        QFETCH(int, weight);
        const CardText line = text(QStringLiteral("Stock only · No reproduce"), size, weight, false);
        ReportCardFace face(CardFaceContent{.blocks = {{.text = line}}});
        const std::unique_ptr<QLabel> made(label(line));
        QCOMPARE(face.heightForWidth(640), made->sizeHint().height());
    }

    void tagsSizedAsTagLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("status") << "Accepted";
        QTest::newRow("long") << "STOCK ONLY CONFLICT · -4";
    }
    void tagsSizedAsTagLabels()
    {
        QFETCH(QString, text);
        const std::unique_ptr<QLabel> made(tagLabel(status(text)));
        QCOMPARE(cardTagSize(status(text), made.get()), made->sizeHint());
    }
};

QTEST_MAIN(TestOrderReportCardFace)
#include "test_order_report_card_face.moc"
