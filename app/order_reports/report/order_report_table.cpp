/*
 * Shows report rows in a table view whose status tags and action buttons are painted by a
 * delegate, not built as child widgets. The table holds the columns and rows, the model reads both
 * in place, and each column's own function turns a row into cell text. One geometry function
 * places the buttons for painting, hit testing, column sizing and outside queries, so what is
 * drawn and what reacts to a click agree. Clicks leave as signals carrying a row number or a sort
 * key; the rows are shown in the order they were given and are not sorted here.
 */
#include "order_reports/report/order_report_table.h"

#include "kit/theme.h"
#include "order_reports/module/order_forms_module_state.h"
#include "order_reports/report/order_report_parts.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QSet>

namespace {

// Holds references, not copies: both vectors must outlive the model's use. It announces no inserts
// or resets, so changing the size of either vector while a view is attached would leave the view
// with stale counts.
class ReportTableModel : public QAbstractTableModel
{
public:
    ReportTableModel(const std::vector<ReportColumn>& columns, const std::vector<Json>& rows, QObject* parent)
        : QAbstractTableModel(parent), m_columns(columns), m_rows(rows)
    {
    }
    // A valid parent means a child level; a flat table has to answer 0 there.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_columns.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        const auto& column = m_columns[std::size_t(index.column())];
        // A column may come without a text function, and then its cells read as empty text.
        return column.text ? column.text(m_rows[std::size_t(index.row())]) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size())) return {};
        if (role == Qt::DisplayRole) return m_columns[std::size_t(section)].title;
        // The same bold label font that the constructor measures titles with; a different one here
        // would make the column widths miss the drawn titles.
        if (role == Qt::FontRole) return nabruFont(TextSize::label, Weight::bold);
        return {};
    }

private:
    const std::vector<ReportColumn>& m_columns;
    const std::vector<Json>& m_rows;
};

constexpr int kActionGap = Space::xs;

}  // namespace

// Reads the columns and the action flags from the table at each call and keeps no copy, so a
// change to the flags needs only a repaint to show.
class ReportTableDelegate : public QStyledItemDelegate
{
public:
    explicit ReportTableDelegate(ReportTable* table) : QStyledItemDelegate(table), m_table(table) {}

    // The width of an actions cell: the same on every row.
    [[nodiscard]] int actionsCellWidth() const { return actionsWidth() + 2 * Space::m; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& column = m_table->m_columns[std::size_t(index.column())];
        const QString text = index.data().toString();
        const QRect box = option.rect.adjusted(Space::m, 0, -Space::m, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, tone(Palette::fieldHover));
        painter->setPen(tone(Palette::border));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        switch (column.kind) {
        case ReportCell::Status: {
            paintTag(*painter, box, text, tone(orderStatusText(text)), tone(orderStatusBackground(text)));
            break;
        }
        case ReportCell::Actions:
            for (const auto action : {ReportRowAction::Open, ReportRowAction::Pdf, ReportRowAction::WhatsApp}) {
                const QRect place = actionPlace(option.rect, action);
                if (place.isEmpty()) continue;
                // Open stays available while an export or row action runs; the other two are drawn
                // as waiting, matching the clicks that editorEvent swallows.
                const bool waiting = action != ReportRowAction::Open && m_table->m_actions.busy;
                paintAction(*painter, place, action, waiting);
            }
            break;
        default: {
            const bool strong = column.kind != ReportCell::Plain;
            // The font goes in before the text is shortened below, because the painter's metrics
            // follow its current font.
            painter->setFont(strong ? m_bold : m_regular);
            painter->setPen(tone(column.kind == ReportCell::Link || column.kind == ReportCell::Money ? Palette::primary
                                                                                                      : Palette::text));
            painter->drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
        }
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& column = m_table->m_columns[std::size_t(index.column())];
        return {cellWidth(column, index.data().toString()), std::max(option.rect.height(), Size::navEntry + Space::xs)};
    }

    // A cell's width as sizeHint gives it, measured straight from its text.
    [[nodiscard]] int cellWidth(const ReportColumn& column, const QString& text) const
    {
        // The cell text plays no part here: the buttons alone decide the width.
        if (column.kind == ReportCell::Actions) return actionsCellWidth();
        if (column.kind == ReportCell::Status) return advance(*m_smallBoldWidths, m_smallBoldMetrics, text) + 2 * Space::m + 2 * Space::s + Space::xxs;
        // Measured in bold even for plain cells, which are painted in the regular font. The two
        // margins match the inset that paint takes off the cell, and the rest is slack against
        // eliding.
        return advance(*m_boldWidths, m_boldMetrics, text) + 2 * Space::m + Space::s;
    }

    // Turns a left button release into a signal. A link cell reacts over its whole area, an
    // actions cell only inside a button, and other clicks return false so that the view goes on
    // handling them.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const auto& column = m_table->m_columns[std::size_t(index.column())];
        if (column.kind == ReportCell::Link) {
            emit m_table->rowAction(index.row(), ReportRowAction::Open);
            return true;
        }
        if (column.kind != ReportCell::Actions) return false;
        for (const auto action : {ReportRowAction::Open, ReportRowAction::Pdf, ReportRowAction::WhatsApp}) {
            // An action that is not offered has an empty rectangle, which contains no point, so it
            // can't be hit.
            if (!actionPlace(option.rect, action).contains(mouse->position().toPoint())) continue;
            // The click counts as handled while busy, but no signal goes out, so a second export
            // can't be started from here.
            if (action != ReportRowAction::Open && m_table->m_actions.busy) return true;
            emit m_table->rowAction(index.row(), action);
            return true;
        }
        return false;
    }

    // Lays the buttons out from the cell's left edge; the cell's width is not looked at. With a
    // margin of 12, Open 50 wide, squares of 28 and a gap of 4, Open starts at 12, PDF at 66 and
    // WhatsApp at 98. With PDF off, WhatsApp moves up to 66. An action that is switched off gives
    // an empty rectangle.
    [[nodiscard]] QRect actionPlace(const QRect& cell, ReportRowAction action) const
    {
        const int openWidth = m_boldMetrics.horizontalAdvance(QStringLiteral("Open")) + 2 * Space::sm;
        const int height = Size::navSubEntry - Space::xs;
        const int top = cell.center().y() - height / 2;
        int left = cell.left() + Space::m;
        if (action == ReportRowAction::Open) return {left, top, openWidth, height};
        left += openWidth + kActionGap;
        if (action == ReportRowAction::Pdf) return m_table->m_actions.pdf ? QRect(left, top, height, height) : QRect();
        if (m_table->m_actions.pdf) left += height + kActionGap;
        return m_table->m_actions.whatsApp ? QRect(left, top, height, height) : QRect();
    }

private:
    [[nodiscard]] int actionsWidth() const
    {
        // Only the left edge at 0 matters for the result; the probe's width is arbitrary.
        const QRect probe(0, 0, 1000, Size::navEntry);
        int right = actionPlace(probe, ReportRowAction::Open).right();
        // Runs from left to right, so the last place that isn't empty is the rightmost button.
        for (const auto action : {ReportRowAction::Pdf, ReportRowAction::WhatsApp})
            if (const QRect place = actionPlace(probe, action); !place.isEmpty()) right = place.right();
        // Takes off the left margin that actionPlace put in; actionsCellWidth then adds the
        // margins of both sides.
        return right - Space::m;
    }

    // The widths of texts in one font, kept across tables: every redraw measures the same dates,
    // names and statuses again. Bounded, as a long session meets ever new texts.
    using Widths = QHash<QString, int>;
    static Widths* widthsOf(const QFont& font)
    {
        static QHash<QString, Widths> byFont;
        return &byFont[font.key()];
    }
    static int advance(Widths& widths, const QFontMetrics& metrics, const QString& text)
    {
        constexpr qsizetype kMostKept = 50000;
        if (const auto known = widths.constFind(text); known != widths.constEnd()) return *known;
        // A full store is emptied whole and not trimmed: the text that finds 50000 entries is
        // measured and becomes the only one. Known texts return earlier and never cause this.
        if (widths.size() >= kMostKept) widths.clear();
        const int width = metrics.horizontalAdvance(text);
        widths.insert(text, width);
        return width;
    }

    ReportTable* m_table;
    // Made once: a table measures and paints thousands of cells.
    const QFont m_regular = nabruFont(TextSize::label, Weight::regular);
    const QFont m_bold = nabruFont(TextSize::label, Weight::bold);
    const QFont m_smallBold = nabruFont(TextSize::small, Weight::bold);
    // Members are initialised in the order they are declared, so the metrics and the width stores
    // have to stay below the fonts they are made from.
    const QFontMetrics m_boldMetrics{m_bold};
    const QFontMetrics m_smallBoldMetrics{m_smallBold};
    Widths* const m_boldWidths = widthsOf(m_bold);
    Widths* const m_smallBoldWidths = widthsOf(m_smallBold);
};

ReportTable::ReportTable(std::vector<ReportColumn> columns, std::vector<Json> rows, QWidget* parent)
    : QTableView(parent), m_columns(std::move(columns)), m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("reportTable"));
    // Passes the members, not the parameters, which have been moved from by now. The view doesn't
    // take ownership of its model or delegate; having the table as parent is what deletes them.
    setModel(new ReportTableModel(m_columns, m_rows, this));
    setItemDelegate(new ReportTableDelegate(this));
    setShowGrid(false);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Rules out editors only: mouse events still reach the delegate's editorEvent, which the links
    // and buttons depend on.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(Size::navEntry + Space::xs);
    auto* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Widths from a sample of the rows: measuring thousands would stall the drawing.
    const QFontMetrics metrics(nabruFont(TextSize::label, Weight::bold));
    const auto* delegate = static_cast<ReportTableDelegate*>(itemDelegate());
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const auto& column = m_columns[std::size_t(c)];
        int width = metrics.horizontalAdvance(column.title) + Space::x5l;
        // Dates, names and statuses repeat: each text is measured once.
        QSet<QString> measured;
        for (int r = 0; r < int(m_rows.size()) && r < 200; ++r) {
            QString text = column.text ? column.text(m_rows[std::size_t(r)]) : QString();
            if (measured.contains(text)) continue;
            width = std::max(width, delegate->cellWidth(column, text));
            measured.insert(std::move(text));
        }
        // Caps the width so that one long text can't push the other columns away. Longer texts,
        // and those beyond the first 200 rows, are elided when painted.
        setColumnWidth(c, std::min(width, Size::leadLineWidth - Space::x8l));
    }
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        // A column without a sort key ignores taps on its header.
        if (section >= 0 && section < int(m_columns.size()) && !m_columns[std::size_t(section)].sortKey.isEmpty())
            emit headerTapped(m_columns[std::size_t(section)].sortKey);
    });
}

// Moves the header arrow only; the rows must already be in this order. A key that no column has
// hides the arrow. Setting the indicator doesn't raise sectionClicked, so no headerTapped follows
// from it.
void ReportTable::setSort(const QString& key, bool ascending)
{
    int section = -1;
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[std::size_t(c)].sortKey == key) section = c;
    horizontalHeader()->setSortIndicatorShown(section >= 0);
    // The style draws the ascending indicator pointing down; the arrow points up for ascending.
    if (section >= 0) horizontalHeader()->setSortIndicator(section, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ReportTable::setActions(Actions actions)
{
    // Stored before measuring, because the delegate works out the cell width from these flags.
    m_actions = actions;
    // As resizeColumnToContents sizes it, without measuring every row: each row's cell is as wide.
    const auto* delegate = static_cast<ReportTableDelegate*>(itemDelegate());
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[std::size_t(c)].kind == ReportCell::Actions)
            horizontalHeader()->resizeSection(
                c, std::max(m_rows.empty() ? 0 : delegate->actionsCellWidth(), horizontalHeader()->sectionSizeHint(c)));
    // The flags are not model data, so no model signal announces them, and a change of the busy
    // flag alone leaves the widths as they were. Without this the buttons would keep their old
    // look.
    viewport()->update();
}

// Gives the button's place in viewport coordinates, moving with the scroll position. The row must
// exist. The result is empty when the action is off or no column holds actions.
QRect ReportTable::actionRect(int row, ReportRowAction action) const
{
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[std::size_t(c)].kind == ReportCell::Actions) {
            const auto* delegate = static_cast<ReportTableDelegate*>(itemDelegate());
            return delegate->actionPlace(visualRect(model()->index(row, c)), action);
        }
    return {};
}

// The first link column, or -1 when there is none; callers have to check before using it as an
// index.
int ReportTable::linkColumn() const
{
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[std::size_t(c)].kind == ReportCell::Link) return c;
    return -1;
}
