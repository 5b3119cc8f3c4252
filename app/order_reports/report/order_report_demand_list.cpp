/*
 * Shows demand rows in a list view whose model and delegate both read from the list itself. The
 * view asks the delegate for a row's size and later to paint it; both go through face(), which
 * makes the row's texts on first use and keeps them. Measuring and painting share arrangeCardFace,
 * so the insets used in the two must agree or texts would be cut off or leave gaps.
 */
#include "order_reports/report/order_report_demand_list.h"

#include "kit/theme.h"
#include "order_reports/report/order_report_card_face.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class DemandListModel : public QAbstractListModel
{
public:
    DemandListModel(const DemandList* list) : QAbstractListModel(nullptr), m_list(list) {}
    // A flat list: a valid parent is a row, and rows have no children.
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
        // The separator sits at the top of each row but the first, so neither end of the list has
        // a line.
        if (row > 0) painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), Size::line), tone(Palette::border));
        arrangeCardFace(m_list->face(row), option.rect.adjusted(Space::m, Space::sm, -Space::m, -Space::sm), painter, m_list->viewport());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Keeps the inner width at one pixel or more while the viewport is still narrower than the
        // side margins.
        const int outer = std::max(2 * Space::m + 1, m_list->viewport()->width());
        // A null painter only measures. The width has the same side margins taken off as in paint,
        // and the top and bottom margins are added back below.
        const int height = arrangeCardFace(m_list->face(index.row()), QRect(0, 0, outer - 2 * Space::m, 0), nullptr, m_list->viewport());
        return {outer, height + 2 * Space::sm};
    }

private:
    DemandList* m_list;
};

// The rows must not be null, since m_views is sized from them. That size is fixed, one empty slot
// per row.
DemandList::DemandList(std::shared_ptr<const std::vector<Json>> rows, bool showTally, bool showPolicy, QWidget* parent)
    : QListView(parent), m_rows(std::move(rows)), m_showTally(showTally), m_showPolicy(showPolicy), m_views(m_rows->size())
{
    auto* model = new DemandListModel(this);
    // The model holds the list as a pointer to const, which cannot serve as a QObject parent, so
    // ownership is given here.
    model->setParent(this);
    // Set before the model: with one, the view lays out a first batch of rows to keep its place.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setModel(model);
    setItemDelegate(new DemandListDelegate(this));
    // A new width wraps the texts differently; Adjust lays the rows out again on resize, while the
    // texts already made are reused.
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

const DemandList::Made& DemandList::made(int row) const
{
    auto& slot = m_views[std::size_t(row)];
    if (!slot) {
        DemandView view = demandView((*m_rows)[std::size_t(row)], m_showTally, m_showPolicy);
        // The face is built from the view before the view is moved into the slot; the other way
        // round it would read emptied strings.
        CardFaceContent face = demandFace(view);
        slot = Made{std::move(view), std::move(face)};
        ++m_made;
    }
    return *slot;
}
