/*
 * Builds and draws the entries of the detailed list: table rows, their heading, the frame behind
 * them, and the stacked cards. An entry gets its record and gates through present, which rebuilds
 * its widgets only when one of them changed; clicks go to the browser state, and ticks come back
 * through setTicked. Table rows and the heading have no layout of their own: both take their
 * column boxes from catalogueListColumns, which keeps them in line. Rows leave their background to
 * the frame, so a changed tick repaints the frame.
 */
#include "catalogue/catalogue_list_rows.h"

#include "api/record_reader.h"
#include "catalogue/article_rows.h"
#include "catalogue/catalogue_article_actions.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_filter_controls.h"
#include "catalogue/catalogue_marks.h"
#include "catalogue/stock_status.h"
#include "kit/kit_buttons.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kOuterMargin = Space::m;
constexpr int kColumnGap = Space::l;
constexpr int kTickWidth = 24;
constexpr int kOpenWidth = 64;
constexpr int kCellPadding = Space::sm;
constexpr int kMinRowHeight = 108;
constexpr int kMinHeadingHeight = 44;
// The width at which rows and the heading work out their size hints; the real width comes from the
// layout.
constexpr int kHintWidth = 1200;
constexpr qreal kFrameRadius = Radius::hoverCard;
constexpr int kCardPadding = Space::l;
constexpr int kCardGap = Space::s;
constexpr int kLineWeight = Weight::semibold;
constexpr qreal kHeadingSize = TextSize::label;
constexpr int kHeadingWeight = Weight::semibold;

// Width shares of the columns between the tick and open columns.
constexpr std::array<qreal, 6> kShares{2.8, 2, 2, 1.6, 1.5, 1.8};

constexpr auto kDash = "—";

QLabel* weighted(QLabel* label, int weight)
{
    QFont font = label->font();
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

// The box always carries a QVBoxLayout, and the stacked card casts to that type, so another layout
// here would break it.
QWidget* stack(QWidget* parent, int spacing = 0)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return box;
}

QWidget* attributesBlock(const Json& record, QWidget* parent)
{
    auto* label = plainText(bodyText(articleAttributes(record), parent));
    label->setObjectName(QStringLiteral("articleAttributes"));
    return label;
}

QWidget* stockBlock(const Json& record, const ListGates& gates, QWidget* parent)
{
    // Without the stock gate the record's stock is not read at all; a caption takes its place.
    if (!gates.stock) {
        auto* hidden = caption(QStringLiteral("Stock hidden"), parent);
        hidden->setObjectName(QStringLiteral("stockHidden"));
        return hidden;
    }
    // value() throws on JSON that is not an object, hence the test. A record without stock hands
    // on a null value.
    auto* stock = new StockStatus(record.is_object() ? record.value("stock", Json()) : Json(), false, parent);
    stock->setObjectName(QStringLiteral("articleStock"));
    return stock;
}

QWidget* rateBlock(const Json& record, const ListGates& gates, QWidget* parent)
{
    const QStringList lines = articleRate(record, gates.rates);
    auto* box = stack(parent);
    box->setObjectName(QStringLiteral("articleRate"));
    // Without the rate gate only the first line is shown, as a caption. value() gives an empty
    // string for a line that is not in the list, so a short list does not fail.
    if (!gates.rates) {
        box->layout()->addWidget(caption(lines.value(0), box));
        return box;
    }
    box->layout()->addWidget(weighted(plainText(bodyText(lines.value(0), box)), kLineWeight));
    box->layout()->addWidget(plainText(caption(lines.value(1), box)));
    return box;
}

QWidget* termsBlock(const Json& record, const ListGates& gates, QWidget* parent)
{
    auto* label = plainText(bodyText(articleTerms(record, gates.rates).join(QLatin1Char('\n')), parent));
    label->setObjectName(QStringLiteral("articleTerms"));
    return label;
}

QString descriptionOf(const Json& record)
{
    // Trimming only decides whether there is any text: a description of blanks becomes a dash, any
    // other keeps its outer spaces.
    const QString text = textAt(record, "description");
    return text.trimmed().isEmpty() ? QString::fromUtf8(kDash) : text;
}

QLabel* headingText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(nabruFont(kHeadingSize, kHeadingWeight));
    setTextColor(label, tone(Palette::primary));
    return label;
}

Json columnsOf(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Json columns = Json::object();
    for (const auto& [key, label] : entries) columns[key] = label;
    return columns;
}

}  // namespace

// Takes margins, gaps and the fixed tick and open columns off the width and shares the rest among
// the six columns between them. Rows and heading must both call this with the same width and tick
// setting, or their columns part.
ListColumnBoxes catalogueListColumns(int width, bool tickColumn)
{
    ListColumnBoxes boxes{};
    const int columns = tickColumn ? kListColumnCount : kListColumnCount - 1;
    const int fixed = kOpenWidth + (tickColumn ? kTickWidth : 0);
    const int inner = width - 2 * kOuterMargin;
    // A width too small for the fixed parts leaves 0 to share: the six columns get no width, and
    // the open column may stand past the right edge.
    const qreal left = std::max(0, inner - fixed - kColumnGap * (columns - 1));
    qreal shareSum = 0;
    for (const qreal share : kShares) shareSum += share;

    qreal x = kOuterMargin;
    const auto put = [&](ListColumn column, qreal span) {
        // Both edges are rounded from the exact position and the width is their difference, so
        // rounding does not add up across columns. From 100.4 with a span of 50.3, the edges are
        // 100 and 151 and the width is 51.
        const int from = int(std::lround(x));
        const int to = int(std::lround(x + span));
        boxes[size_t(column)] = {from, to - from};
        x += span + kColumnGap;
    };
    // Without ticking the column gets an empty box and x does not move, so the next column starts
    // at the outer margin with no gap before it.
    if (tickColumn) put(ListColumn::Tick, kTickWidth);
    else boxes[size_t(ListColumn::Tick)] = {kOuterMargin, 0};
    // Counts on from Info, so the six shared columns must follow one another in ListColumn in the
    // order of kShares.
    for (size_t i = 0; i < kShares.size(); ++i) put(ListColumn(int(ListColumn::Info) + int(i)), left * kShares[i] / shareSum);
    put(ListColumn::Open, kOpenWidth);
    return boxes;
}

ListGates listGatesOf(const CatalogueBrowserState& state)
{
    // A snapshot: each entry keeps its own copy, so a change in the state reaches its content only
    // when the list presents it again.
    return {state.canSelect(), canSeeRates(state), canSeeStock(state), canSeeNotes(state), qs(state.audiences().dump())};
}

ListEntry::ListEntry(CatalogueBrowserState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
}

QString ListEntry::articleId() const
{
    return textAt(m_record, "id");
}

// The list calls this for each record on every redraw, so the comparison is what keeps unchanged
// entries from being rebuilt.
void ListEntry::present(const Json& record, const ListGates& gates)
{
    // Anything but an object is kept as an empty object, so the builders can count on one.
    const Json next = record.is_object() ? record : Json::object();
    // m_built lets the first call through even if the record and gates equal the values the entry
    // started with.
    if (m_built && next == m_record && gates == m_gates) return;
    m_record = next;
    m_gates = gates;
    m_built = true;
    build();
    // build made a new, unticked box. This carries the tick over, or drops it if the new gates no
    // longer allow ticking.
    setTicked(m_ticked);
}

// The one place where m_ticked changes. Without ticking it stays false, so neither the frame nor
// the heading's count sees a tick.
void ListEntry::setTicked(bool ticked)
{
    m_ticked = ticked && m_gates.canSelect;
    if (m_tick) m_tick->setChecked(m_ticked);
    tickShown();
}

void ListEntry::toggle()
{
    if (!m_gates.canSelect) return;
    // Only asks the state for the opposite. m_ticked follows when the state's changed signal makes
    // the list refresh its ticks.
    m_state.selectArticle(m_record, !m_ticked);
}

QCheckBox* ListEntry::makeTick(QWidget* parent)
{
    auto* tick = new QCheckBox(parent);
    tick->setObjectName(QStringLiteral("articleTick"));
    tick->setCursor(Qt::PointingHandCursor);
    tick->setAccessibleName(QStringLiteral("Tick article"));
    // clicked comes from the user only. With toggled, the setChecked call in setTicked would send
    // each refreshed tick back to the state as a new selection.
    connect(tick, &QCheckBox::clicked, this, [this](bool ticked) { m_state.selectArticle(m_record, ticked); });
    return tick;
}

QToolButton* ListEntry::makeOpen(QWidget* parent)
{
    auto* open = iconButton(catalogueIcon(CatalogueMark::Open, tone(Palette::primary)), QStringLiteral("Open article"), parent);
    open->setObjectName(QStringLiteral("openArticle"));
    // Reads m_record at the time of the click, from the entry that made the button.
    connect(open, &QToolButton::clicked, this, [this] { openArticleDetails(m_state, window(), m_record); });
    return open;
}

// Replaces all cells with new ones for the current record and gates. The cells are plain children
// placed by hand, so each needs an entry in m_cells to be measured and positioned.
void ListTableRow::build()
{
    // The old cells may be inside their own click (a tick that changed the selection).
    for (const Cell& cell : m_cells) {
        cell.widget->hide();
        cell.widget->deleteLater();
    }
    m_cells.clear();
    // Without ticking no new box is made, and setTicked would otherwise still reach the one that
    // is going.
    m_tick = nullptr;
    setCursor(m_gates.canSelect ? Qt::PointingHandCursor : Qt::ArrowCursor);

    const auto add = [this](QWidget* widget, ListColumn column, Qt::Alignment alignment = Qt::AlignLeft) {
        m_cells.push_back({widget, column, alignment});
        // A child added to a parent already on screen stays hidden until shown, and no layout does
        // that here.
        widget->show();
    };
    if (m_gates.canSelect) add(m_tick = makeTick(this), ListColumn::Tick);
    add(articleInfo(m_state, m_record, this), ListColumn::Info);
    add(attributesBlock(m_record, this), ListColumn::Attributes);
    add(stockBlock(m_record, m_gates, this), ListColumn::Stock);
    add(rateBlock(m_record, m_gates, this), ListColumn::Rate);
    add(termsBlock(m_record, m_gates, this), ListColumn::Terms);
    auto* description = plainText(bodyText(descriptionOf(m_record), this));
    description->setObjectName(QStringLiteral("articleDescription"));
    add(description, ListColumn::Description);
    m_open = makeOpen(this);
    add(m_open, ListColumn::Open, Qt::AlignHCenter);
    forget();
    // A row not on screen yet is placed when it gets its width.
    if (isVisible()) place();
}

void ListTableRow::tickShown()
{
    // The frame behind the rows marks the ticked ones.
    if (parentWidget()) parentWidget()->update();
}

// Gives one height per cell, in the order of m_cells, for that width. Only the last width is kept,
// so asking for 1200 in sizeHint replaces the result for the real width and the next place
// measures again. Any change to the cells must go through forget.
const std::vector<int>& ListTableRow::measure(int width) const
{
    if (width == m_measuredWidth) return m_measured;
    const ListColumnBoxes boxes = catalogueListColumns(width, m_gates.canSelect);
    m_measured.clear();
    for (const Cell& cell : m_cells) {
        // Buttons are measured at the width place will give them, their own or the column's if
        // that is smaller; the others at full column width, since wrapped text grows taller as it
        // narrows.
        const int cellWidth = qobject_cast<QAbstractButton*>(cell.widget)
                                  ? std::min(boxes[size_t(cell.column)].width, cell.widget->sizeHint().width())
                                  : boxes[size_t(cell.column)].width;
        m_measured.push_back(cell.widget->hasHeightForWidth() ? cell.widget->heightForWidth(cellWidth)
                                                              : cell.widget->sizeHint().height());
    }
    m_measuredWidth = width;
    return m_measured;
}

void ListTableRow::forget()
{
    // No real width is -1, so the next measure cannot take the old heights. updateGeometry then
    // tells the parent's layout that the row's height may have changed.
    m_measuredWidth = -1;
    updateGeometry();
}

int ListTableRow::heightForWidth(int width) const
{
    const std::vector<int>& heights = measure(width);
    const int content = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
    // The tallest cell plus padding above and below sets the height, but never under 108, so rows
    // with little text stay equally high.
    return std::max(kMinRowHeight, content + 2 * kCellPadding);
}

QSize ListTableRow::sizeHint() const
{
    return {kHintWidth, heightForWidth(kHintWidth)};
}

QSize ListTableRow::minimumSizeHint() const
{
    // Zero width means the row's hint does not stop the list from getting narrower.
    return {0, kMinRowHeight};
}

void ListTableRow::place()
{
    const ListColumnBoxes boxes = catalogueListColumns(width(), m_gates.canSelect);
    const std::vector<int>& heights = measure(width());
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const Cell& cell = m_cells[i];
        const ListColumnBox box = boxes[size_t(cell.column)];
        // Texts fill their column; the tick box and the open button keep their own width.
        const bool fills = !qobject_cast<QAbstractButton*>(cell.widget);
        const int cellWidth = fills ? box.width : std::min(box.width, cell.widget->sizeHint().width());
        // A button 40 wide in the 64 of the open column stands 12 in from its left edge. Cells
        // without centring start at the column's left edge.
        const int left = cell.alignment & Qt::AlignHCenter ? box.left + (box.width - cellWidth) / 2 : box.left;
        const QRect wanted(left, kCellPadding, cellWidth, heights[i]);
        if (cell.widget->geometry() != wanted) cell.widget->setGeometry(wanted);
    }
}

void ListTableRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ListTableRow::event(QEvent* event)
{
    // A cell that changed its size (a stock line, a wrapped description) moves the row's height.
    if (event->type() == QEvent::LayoutRequest) {
        forget();
        place();
    }
    return QWidget::event(event);
}

void ListTableRow::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this row receive the release as well. Other buttons, and presses
    // while ticking is off, get the default handling.
    if (event->button() != Qt::LeftButton || !m_gates.canSelect) return QWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void ListTableRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    event->accept();
    // Dragging off the row before letting go cancels the click. m_pressed is already cleared, so
    // the next press starts afresh whatever toggle sets off.
    if (rect().contains(event->position().toPoint())) toggle();
}

ListTableHeading::ListTableHeading(CatalogueBrowserState& state, const ListGates& gates, QWidget* parent)
    : QWidget(parent), m_tickColumn(gates.canSelect)
{
    setObjectName(QStringLiteral("listHeading"));
    if (m_tickColumn) {
        m_tick = new QCheckBox(this);
        m_tick->setObjectName(QStringLiteral("tickAllRows"));
        // Needed for the partly ticked state that showTicks sets when only some rows are ticked.
        m_tick->setTristate(true);
        m_tick->setCursor(Qt::PointingHandCursor);
        m_tick->setAccessibleName(QStringLiteral("Tick all rows"));
        // The box shows the rows' ticks; a press asks for all or none, whatever it cycled to.
        connect(m_tick, &QCheckBox::clicked, this, &ListTableHeading::tickAllPressed);
        m_cells[size_t(ListColumn::Tick)] = m_tick;
    }
    const auto sortMenu = [&](ListColumn column, const char* label, const Json& columns) {
        m_cells[size_t(column)] = catalogueSortHeading(state, QString::fromUtf8(label), columns, this);
    };
    sortMenu(ListColumn::Info, "Article / group", columnsOf({{"name", "Article"}, {"category", "Group"}, {"audience", "Audience"}}));
    sortMenu(ListColumn::Attributes, "Size / packing",
             columnsOf({{"sizes", "Size"}, {"colors", "Colour"}, {"packingQuantity", "Pieces per box"}, {"setOf", "Set of"}}));
    // With stock hidden the heading is plain text, so the list cannot be sorted by quantity. In
    // the same way, the menus below leave out price and tax when rates are hidden.
    if (gates.stock) sortMenu(ListColumn::Stock, "Stock", columnsOf({{"stock", "Quantity"}}));
    else m_cells[size_t(ListColumn::Stock)] = headingText(QStringLiteral("Stock"), this);
    sortMenu(ListColumn::Rate, "Rate · ex GST",
             gates.rates ? columnsOf({{"price", "Rate"}, {"unit", "Unit"}}) : columnsOf({{"unit", "Unit"}}));
    sortMenu(ListColumn::Terms, "Terms",
             gates.rates ? columnsOf({{"minQty", "Minimum"}, {"tax", "Tax"}}) : columnsOf({{"minQty", "Minimum"}}));
    sortMenu(ListColumn::Description, "Description", columnsOf({{"description", "Description"}}));
    m_cells[size_t(ListColumn::Open)] = headingText(QStringLiteral("Open"), this);
}

void ListTableHeading::showTicks(int ticked, int rows)
{
    if (!m_tick) return;
    // Without the test for rows an empty page would show as fully ticked, since 0 equals 0. 48 of
    // 48 gives a full tick, 3 of 48 a partial one. Setting the state does not emit clicked, so
    // tickAllPressed is not sent.
    const Qt::CheckState shown = rows > 0 && ticked == rows ? Qt::Checked : ticked > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    m_tick->setCheckState(shown);
}

// The width does not matter, because cells are always given the height of their own hint. The tick
// cell is null when there is no tick column.
int ListTableHeading::heightForWidth(int) const
{
    int content = 0;
    for (const QWidget* cell : m_cells)
        if (cell) content = std::max(content, cell->sizeHint().height());
    return std::max(kMinHeadingHeight, content + 2 * kCellPadding);
}

QSize ListTableHeading::sizeHint() const
{
    return {kHintWidth, heightForWidth(kHintWidth)};
}

QSize ListTableHeading::minimumSizeHint() const
{
    return {0, heightForWidth(kHintWidth)};
}

void ListTableHeading::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ListTableHeading::place()
{
    const ListColumnBoxes boxes = catalogueListColumns(width(), m_tickColumn);
    for (int i = 0; i < kListColumnCount; ++i) {
        QWidget* cell = m_cells[size_t(i)];
        if (!cell) continue;
        const ListColumn column = ListColumn(i);
        const ListColumnBox box = boxes[size_t(i)];
        // Sort menus fill their column; the tick box keeps its width and "Open" stands centred.
        const bool own = column == ListColumn::Tick || column == ListColumn::Open;
        // A sort menu's text stands inside its own padding: the padding goes into the gap before
        // the column, so the heading's text lines up with the cells under it.
        const int inset = !own && cell->layout() ? std::min(kColumnGap, cell->layout()->contentsMargins().left()) : 0;
        const int cellWidth = own ? std::min(box.width, cell->sizeHint().width()) : box.width + inset;
        const int left = column == ListColumn::Open ? box.left + (box.width - cellWidth) / 2 : box.left - inset;
        const int cellHeight = cell->sizeHint().height();
        // Centred in height: a cell 20 high in a heading of 44 stands 12 from the top.
        cell->setGeometry(left, (height() - cellHeight) / 2, cellWidth, cellHeight);
    }
}

ListTableFrame::ListTableFrame(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("listTable"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void ListTableFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the border, 1 wide and centred on the path, covers
    // whole pixels and is not cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kFrameRadius, kFrameRadius);
    painter.fillPath(shape, tone(Palette::surface));

    painter.save();
    // Keeps the square fills of the heading and the last row inside the rounded corners. restore
    // lifts the clip again, so the border is drawn last at full width and over the fills.
    painter.setClipPath(shape);
    const QColor hairline = tone(Palette::border);
    const int count = m_column->count();
    for (int i = 0; i < count; ++i) {
        QWidget* widget = m_column->itemAt(i)->widget();
        if (!widget || !widget->isVisible()) continue;
        const QRect area = widget->geometry();
        if (qobject_cast<ListTableHeading*>(widget)) painter.fillRect(area, tone(Palette::tableHeading));
        else if (auto* row = qobject_cast<ListTableRow*>(widget); row && row->ticked())
            painter.fillRect(area, tone(Palette::paleGreen));
        // bottom() is the last pixel line inside the row, so the hairline takes no extra height.
        // The last row gets none, because the frame's border closes it.
        if (i + 1 < count) painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), hairline);
    }
    painter.restore();

    painter.setPen(QPen(tone(Palette::border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

ListStackedCard::ListStackedCard(CatalogueBrowserState& state, QWidget* parent) : ListEntry(state, parent)
{
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    holder->setSpacing(0);
}

void ListStackedCard::paintEvent(QPaintEvent*)
{
    // The table's look in a card: white, the border and the corners; a page of 48 shadows would
    // cost more than it shows.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius, kFrameRadius);
    painter.fillPath(shape, tone(Palette::surface));
    painter.setPen(QPen(tone(Palette::border), 1));
    painter.drawPath(shape);
}

void ListStackedCard::build()
{
    // The old content may be inside its own click (a tick that changed the selection).
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // makeTick below sets it again only if ticking is allowed; otherwise setTicked must find no
    // box.
    m_tick = nullptr;
    m_content = stack(this, 0);
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    layout()->addWidget(m_content);

    auto* top = new QWidget(m_content);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::m);
    if (m_gates.canSelect) row->addWidget(m_tick = makeTick(top), 0, Qt::AlignTop);
    // The stretch of 1 gives all spare width to the article info, which pushes the open button to
    // the right edge.
    row->addWidget(articleInfo(m_state, m_record, top), 1, Qt::AlignTop);
    row->addWidget(m_open = makeOpen(top), 0, Qt::AlignTop);
    column->addWidget(top);

    column->addSpacing(kCardGap);
    column->addWidget(divider(m_content));
    column->addSpacing(kCardGap);
    column->addWidget(attributesBlock(m_record, m_content));
    auto* description = plainText(bodyText(QStringLiteral("Description: ") + descriptionOf(m_record), m_content));
    description->setObjectName(QStringLiteral("articleDescription"));
    column->addWidget(description);
    column->addSpacing(kCardGap);
    column->addWidget(stockBlock(m_record, m_gates, m_content));
    column->addSpacing(kCardGap);
    column->addWidget(caption(QStringLiteral("Rate · ex GST"), m_content));
    column->addWidget(rateBlock(m_record, m_gates, m_content));
    column->addSpacing(kCardGap);
    column->addWidget(termsBlock(m_record, m_gates, m_content));
    // Shown here rather than by the layout's later call, while the list lays out the page once.
    m_content->show();
}
