#include "order_reports/report/order_report_demand_list.h"

#include "kit/theme.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

constexpr int kMarkSide = Size::avatar - Space::xxs + Space::hair;
constexpr int kTagPadX = 10;
constexpr int kTagPadY = 6;

// One block of text as a wrapped label of the same font and line height would set it.
struct TextBlock
{
    QFont font;
    qreal lineHeight;
};

const TextBlock& titleBlock()
{
    static const TextBlock block{nabruFont(TextSize::body, Weight::bold), 1.3};
    return block;
}
const TextBlock& demandBlock()
{
    static const TextBlock block{nabruFont(TextSize::label, Weight::regular), 1.3};
    return block;
}
const TextBlock& customersBlock()
{
    static const TextBlock block{nabruFont(TextSize::label), 1.5};
    return block;
}

int blockPad(const TextBlock& block)
{
    const qreal natural = QFontMetricsF(block.font).height();
    const qreal wanted = block.font.pixelSize() > 0 ? block.font.pixelSize() * block.lineHeight : natural;
    return std::max(0, int(std::floor((wanted - natural) / 2)));
}

// Measured on the list itself, so the heights match what its painter draws.
int blockHeight(const TextBlock& block, const QString& text, int width, const QPaintDevice* device)
{
    const QRect bounds = QFontMetrics(block.font, device).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    return bounds.height() + 2 * blockPad(block);
}

int drawBlock(QPainter& painter, const TextBlock& block, const QString& text, const QColor& ink, int left, int top, int width)
{
    const int height = blockHeight(block, text, width, painter.device());
    painter.setFont(block.font);
    painter.setPen(ink);
    painter.drawText(QRect(left, top + blockPad(block), width, height - 2 * blockPad(block)), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     text);
    return height;
}

QFont tagFont() { return nabruFont(TextSize::micro, Weight::semibold); }
QFont policyFont() { return nabruFont(TextSize::small, Weight::regular); }

QSize tagSize(const QString& text, const QPaintDevice* device)
{
    const QFontMetrics metrics(tagFont(), device);
    return {metrics.horizontalAdvance(text) + 2 * kTagPadX, metrics.height() + 2 * kTagPadY};
}

int policyHeight(const QPaintDevice* device) { return blockHeight({policyFont(), 1.3}, QStringLiteral("X"), 1000, device); }

// Where the tag and the policy text go: on one line when both fit, the policy below otherwise.
struct TagsPlace
{
    QRect tag;
    QRect policy;
    int height = 0;
};

TagsPlace tagsPlace(const DemandView& view, int left, int top, int width, const QPaintDevice* device)
{
    TagsPlace place;
    const QSize tag = tagSize(view.tag, device);
    place.tag = QRect(left, top, std::min(tag.width(), width), tag.height());
    place.height = tag.height();
    if (view.policy.isEmpty()) return place;
    const int policyWidth = QFontMetrics(policyFont(), device).horizontalAdvance(view.policy);
    const int policyH = policyHeight(device);
    if (tag.width() + Space::s + policyWidth <= width) {
        place.policy = QRect(left + tag.width() + Space::s, top + (tag.height() - policyH) / 2, policyWidth, policyH);
    } else {
        place.policy = QRect(left, top + tag.height() + Space::xxs, width, policyH);
        place.height += Space::xxs + policyH;
    }
    return place;
}

class DemandListModel : public QAbstractListModel
{
public:
    DemandListModel(const DemandList* list) : QAbstractListModel(nullptr), m_list(list) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_list->count(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return m_list->view(index.row()).title;
    }

private:
    const DemandList* m_list;
};

}  // namespace

class DemandListDelegate : public QStyledItemDelegate
{
public:
    explicit DemandListDelegate(DemandList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const int row = index.row();
        const QRect box = option.rect.adjusted(Space::m, Space::sm, -Space::m, -Space::sm);
        if (row > 0) painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), Size::line), tone(Palette::border));
        const DemandView& view = m_list->view(row);
        paintDemandMark(*painter, QRect(box.left(), box.top(), kMarkSide, kMarkSide), view.mark);
        const int left = box.left() + kMarkSide + Space::m;
        const int width = std::max(1, box.right() + 1 - left);
        int top = box.top();
        top += drawBlock(*painter, titleBlock(), view.title, tone(Palette::text), left, top, width) + Space::xxs;
        top += drawBlock(*painter, demandBlock(), view.demandLine, tone(Palette::text), left, top, width) + Space::xxs;
        if (!view.customersLine.isEmpty())
            top += drawBlock(*painter, customersBlock(), view.customersLine, tone(Palette::muted), left, top, width) + Space::xxs;
        const TagsPlace tags = tagsPlace(view, left, top, width, m_list->viewport());
        painter->setPen(Qt::NoPen);
        painter->setBrush(view.tagFill);
        painter->drawRoundedRect(tags.tag, Radius::tag, Radius::tag);
        painter->setFont(tagFont());
        painter->setPen(view.tagInk);
        // Measured widths round: a tag cut only when its text truly does not fit.
        const QRect inside = tags.tag.adjusted(kTagPadX, 0, -kTagPadX, 0);
        const bool fits = painter->fontMetrics().horizontalAdvance(view.tag) <= inside.width();
        painter->drawText(inside, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
                          fits ? view.tag : painter->fontMetrics().elidedText(view.tag, Qt::ElideRight, inside.width()));
        if (!view.policy.isEmpty()) {
            painter->setFont(policyFont());
            painter->setPen(tone(Palette::muted));
            painter->drawText(tags.policy, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, view.policy);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int outer = std::max(kMarkSide + 2 * Space::m + 1, m_list->viewport()->width());
        const DemandView& view = m_list->view(index.row());
        const int width = std::max(1, outer - 2 * Space::m - kMarkSide - Space::m);
        const QPaintDevice* device = m_list->viewport();
        int height = blockHeight(titleBlock(), view.title, width, device) + Space::xxs + blockHeight(demandBlock(), view.demandLine, width, device)
                     + Space::xxs;
        if (!view.customersLine.isEmpty()) height += blockHeight(customersBlock(), view.customersLine, width, device) + Space::xxs;
        height += tagsPlace(view, 0, 0, width, device).height;
        return {outer, std::max(height, kMarkSide) + 2 * Space::sm};
    }

private:
    DemandList* m_list;
};

DemandList::DemandList(std::shared_ptr<const std::vector<Json>> rows, bool showTally, bool showPolicy, QWidget* parent)
    : QListView(parent), m_rows(std::move(rows)), m_showTally(showTally), m_showPolicy(showPolicy), m_views(m_rows->size())
{
    auto* model = new DemandListModel(this);
    model->setParent(this);
    // Set before the model: with one, the view lays out a first batch of rows to keep its place.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setModel(model);
    setItemDelegate(new DemandListDelegate(this));
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // Rows are measured a batch per turn of the event loop, so a long list never stalls the page.
    setLayoutMode(QListView::Batched);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

const DemandView& DemandList::view(int row) const
{
    auto& slot = m_views[std::size_t(row)];
    if (!slot) {
        slot = demandView((*m_rows)[std::size_t(row)], m_showTally, m_showPolicy);
        ++m_made;
    }
    return *slot;
}
