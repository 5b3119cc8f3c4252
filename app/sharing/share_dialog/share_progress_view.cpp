/*
 * Builds the panel that shows how far a share has got: a summary line, a choice of batch size for
 * long selections, and a list that can be folded away. The panel keeps no progress of its own but
 * reads the caller's CatalogueBatches and writes the texts into the list items, from where the
 * delegate paints them. Choosing a size changes that shared object, takes a new batch, refreshes
 * the panel and then notifies the caller through the event loop. Later changes to the batches made
 * elsewhere do not reach an existing panel, since refresh() is called only from the constructor
 * and the size choice.
 */
#include "sharing/share_dialog/share_progress_view.h"

#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "sharing/share_dialog/share_progress.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kListHeight = 280;
// Up to this many articles fit in one batch of the default size, so the size choice would change
// little and is left out. The choice appears from 51 articles on.
constexpr int kShowChoiceAbove = 50;
constexpr int kRowHeight = 48;
constexpr int kIconSize = 20;
constexpr int kChevronSize = 16;
// Item data roles shared by refresh(), which writes them, and the row delegate, which reads them.
// The article's name uses the ordinary display role.
constexpr int kSubtitleRole = Qt::UserRole + 1;
constexpr int kDoneRole = Qt::UserRole + 2;
const QList<int> kSizes{10, 25, 50};

// chooseSize() reads the number back from the part before the first space, so the number has to
// stay in front.
QString sizeText(int size)
{
    return QString::number(size) + QStringLiteral(" items");
}

QIcon checkCircleIcon()
{
    return drawnIcon(
        [](QPainter& p) {
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            QPainterPath tick;
            tick.moveTo(8.2, 12.2);
            tick.lineTo(10.9, 14.8);
            tick.lineTo(15.8, 9.4);
            p.drawPath(tick);
        },
        tone(Palette::primary));
}

// One dense row: the mark, the article's name and its status line under it.
class ProgressRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Gives every row the same height, which the list's uniform item sizes setting depends on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(Space::m, 0, -Space::m, 0);
        // Created at the first paint and then shared by all rows, so scrolling does not draw the
        // icons anew for each row.
        static const QIcon done = checkCircleIcon();
        static const QIcon waiting = sectionMark(QStringLiteral("clock"), tone(Palette::muted));
        const QRect mark(row.left(), row.center().y() - kIconSize / 2, kIconSize, kIconSize);
        (index.data(kDoneRole).toBool() ? done : waiting).paint(painter, mark);

        // QRect::right() is the last column inside the rectangle, hence the extra 1 before the
        // gap.
        const int textLeft = mark.right() + 1 + Space::m;
        const QRect text(textLeft, row.top(), row.right() - textLeft, row.height());
        const QFont titleFont = nabruFont(TextSize::body, Weight::semibold);
        const QFont subtitleFont = nabruFont(TextSize::small);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        // Title and subtitle are centred as one block. In a 48 pixel row, a block 36 pixels high
        // starts 6 pixels below the top edge.
        const int block = titleMetrics.height() + Space::hair + subtitleMetrics.height();
        const int top = text.top() + (text.height() - block) / 2;

        painter->setFont(titleFont);
        painter->setPen(tone(Palette::text));
        painter->drawText(QRect(text.left(), top, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(subtitleFont);
        painter->setPen(tone(Palette::muted));
        const QRect subtitle(text.left(), top + titleMetrics.height() + Space::hair, text.width(), subtitleMetrics.height());
        painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight, text.width()));

        // The line separates neighbouring rows, so the last row gets none. It starts at the text,
        // not under the mark.
        if (index.row() + 1 < index.model()->rowCount()) {
            painter->setPen(QPen(tone(Palette::border), Size::line));
            painter->drawLine(QPoint(textLeft, option.rect.bottom()), QPoint(row.right(), option.rect.bottom()));
        }
        painter->restore();
    }
};

// The title row that opens and closes the section under it.
class SectionToggle : public QAbstractButton
{
public:
    SectionToggle(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        // The checked state is what opens the section: its toggled signal drives the frame's
        // visibility, and paintEvent() picks the chevron from it.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(nabruFont(TextSize::body, Weight::semibold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Asks for the full text, a gap and the chevron. The layout may give less, in which case
    // paintEvent() shortens the text.
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + Space::s + kChevronSize, metrics.height() + 2 * Space::s};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The chevron is placed first, at the right edge, and the text gets what is left of the
        // width less a gap, so a long title cannot run into it.
        const QRectF chevron(width() - kChevronSize, (height() - kChevronSize) / 2.0, kChevronSize, kChevronSize);
        painter.setFont(font());
        painter.setPen(tone(Palette::text));
        const QRect text(0, 0, int(chevron.left()) - Space::s, height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font()).elidedText(this->text(), Qt::ElideRight, text.width()));
        paintMark(painter, isChecked() ? Mark::ChevronDown : Mark::ChevronRight, chevron, tone(Palette::muted));
    }
};

// The panel itself. It holds the batches by reference and edits them directly when a size is
// chosen, so the object must outlive the panel.
class BatchProgressView : public QWidget
{
public:
    BatchProgressView(CatalogueBatches& batches, bool canChangeSize, std::function<void()> onChanged, QWidget* parent)
        : QWidget(parent), m_batches(batches), m_onChanged(std::move(onChanged))
    {
        setObjectName(QStringLiteral("batch-progress"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Space::m);

        m_summary = bodyText(QString(), this);
        m_summary->setObjectName(QStringLiteral("batch-summary"));
        m_summary->setWordWrap(true);
        column->addWidget(m_summary);

        if (m_batches.ids.size() > kShowChoiceAbove) {
            QStringList options;
            for (const int size : kSizes) options << sizeText(size);
            m_size = dropdown(QStringLiteral("Items per batch"), sizeText(m_batches.batchSize), options,
                              [this](const QString& chosen) { chooseSize(chosen); }, this);
            m_size->setObjectName(QStringLiteral("batch-size"));
            // When the size may not change, the drop-down remains visible and shows the size in
            // use, but cannot be opened.
            m_size->setEnabled(canChangeSize);
            column->addWidget(m_size);
        }

        auto* toggle = new SectionToggle(QStringLiteral("Selected items and sharing progress"), this);
        toggle->setObjectName(QStringLiteral("batch-items-toggle"));
        column->addWidget(toggle);

        m_frame = new OutlinedBox(this);
        m_frame->setObjectName(QStringLiteral("batch-items-frame"));
        m_frame->setFixedHeight(kListHeight);
        auto* inFrame = new QVBoxLayout(m_frame);
        // The margin of one line width keeps the list from covering the outline of its frame.
        inFrame->setContentsMargins(Size::line, Size::line, Size::line, Size::line);
        m_list = new QListWidget(m_frame);
        m_list->setObjectName(QStringLiteral("batch-items"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setUniformItemSizes(true);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setItemDelegate(new ProgressRowDelegate(m_list));
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
        inFrame->addWidget(m_list);
        // Hidden to match the toggle, which starts unchecked; only later changes of the toggle are
        // passed on by the connection.
        m_frame->setVisible(false);
        column->addWidget(m_frame);
        connect(toggle, &QAbstractButton::toggled, m_frame, &QWidget::setVisible);

        for (qsizetype i = 0; i < m_batches.ids.size(); ++i) m_list->addItem(new QListWidgetItem(m_list));
        refresh();
    }

private:
    // Turns "25 items" back into 25. A text without a leading number gives 0, which is not among
    // the offered sizes, so nothing changes.
    void chooseSize(const QString& chosen)
    {
        const int size = chosen.section(QLatin1Char(' '), 0, 0).toInt();
        if (!kSizes.contains(size)) return;
        // The size has to be set before advance(), which reads it. With 120 articles and none
        // attempted, choosing 25 cuts the current batch from 50 to the first 25.
        m_batches.batchSize = size;
        m_batches.advance();
        refresh();
        // The dialog redraws from there, which may replace this panel: not while the drop-down
        // that called here is still handling its choice.
        if (m_onChanged) QMetaObject::invokeMethod(this, [onChanged = m_onChanged] { onChanged(); }, Qt::QueuedConnection);
    }

    void refresh()
    {
        // Summary and rows are written together from the same state, so the counts and the marks
        // agree. The row texts depend on the current batch as well, which is why a new size needs
        // this call.
        m_summary->setText(m_batches.summary());
        for (qsizetype i = 0; i < m_batches.ids.size() && i < m_list->count(); ++i) {
            const QString& id = m_batches.ids[i];
            QListWidgetItem* item = m_list->item(int(i));
            const QString label = m_batches.labels.value(id).trimmed();
            // The trimmed label only decides whether there is a name to show; the label itself is
            // shown untrimmed. A blank or missing label on the third article gives "Selected item
            // 3".
            item->setText(label.isEmpty() ? QStringLiteral("Selected item %1").arg(i + 1) : m_batches.labels.value(id));
            item->setData(kSubtitleRole, m_batches.statusLine(id));
            item->setData(kDoneRole, m_batches.done.contains(id));
        }
    }

    CatalogueBatches& m_batches;
    // The queued notification carries its own copy of this function, so the callback may delete
    // the panel while it runs. If the panel is destroyed before the event is delivered, Qt drops
    // the call.
    std::function<void()> m_onChanged;
    QLabel* m_summary;
    // Remains null for selections that get no size choice, so it needs a test before any use
    // outside that branch.
    Dropdown* m_size = nullptr;
    QWidget* m_frame;
    QListWidget* m_list;
};

}  // namespace

// Hides the widget class from callers, who get a plain QWidget. Qt's parent ownership applies: the
// given parent deletes the panel, and without a parent the caller has to.
QWidget* catalogueBatchProgress(CatalogueBatches& batches, bool canChangeSize, std::function<void()> onChanged,
                                QWidget* parent)
{
    return new BatchProgressView(batches, canChangeSize, std::move(onChanged), parent);
}
