/*
 * Shows one page of article records as a table or as stacked cards, and swaps between the two when
 * the width or text scale crosses a limit. A changed form drops the whole content widget and feeds
 * the kept records through setItems again. Within one form setItems reuses rows by article id, so
 * articles that stay keep their widgets. Ticks belong to the shared browser state: its changed
 * signal carries them to the rows and the heading, and presses here go back to it.
 */
#include "catalogue/catalogue_list.h"

#include "api/record_reader.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_list_rows.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kTableFrom = 1000;
constexpr qreal kBaseTextSize = TextSize::body;
constexpr qreal kLargestTableText = 19;
constexpr qreal kStandardDpi = 96;
constexpr int kCardGap = Space::m;

}  // namespace

// Both limits are inclusive. With 14-point body text a scale of 1.25 gives 17.5 and keeps the
// table from 1000 wide on, while 1.5 gives 21 and means cards at any width.
bool catalogueListIsTable(int width, qreal textScale)
{
    return width >= kTableFrom && kBaseTextSize * textScale <= kLargestTableText;
}

qreal catalogueTextScale(const QWidget* widget)
{
    // Desktops carry the user's text size in the logical dots per inch that point sizes follow.
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) return 1;
    const qreal dpi = screen->logicalDotsPerInchY();
    // 120 dots per inch give 120 / 96 = 1.25. Zero or less counts as unscaled, like having no
    // screen.
    return dpi > 0 ? dpi / kStandardDpi : 1;
}

CatalogueDetailedList::CatalogueDetailedList(CatalogueBrowserState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_holder(new QVBoxLayout(this))
{
    m_holder->setContentsMargins(0, 0, 0, 0);
    m_holder->setSpacing(0);
    // m_table is still false, so the list starts as cards without records; a later resize or text
    // scale may turn it into a table.
    buildForm();
    // Ticks follow the selection whoever changed it; the rows themselves are not rebuilt.
    connect(&state, &CatalogueBrowserState::changed, this, &CatalogueDetailedList::refreshTicks);
}

ListEntry* CatalogueDetailedList::row(const QString& id) const
{
    // If two rows carry the same id, the first in page order is returned.
    for (ListEntry* entry : m_order)
        if (entry->articleId() == id) return entry;
    return nullptr;
}

QCheckBox* CatalogueDetailedList::headingTick() const
{
    return m_heading ? m_heading->tickBox() : nullptr;
}

void CatalogueDetailedList::setTextScale(qreal scale)
{
    m_textScale = scale;
    chooseForm();
}

QVBoxLayout* CatalogueDetailedList::rowsLayout() const
{
    return static_cast<QVBoxLayout*>(m_content->layout());
}

void CatalogueDetailedList::buildForm()
{
    // Rows and heading are children of this widget and are deleted with it, but only once control
    // returns to the event loop. Hiding it now keeps the two forms from showing together.
    if (m_content) {
        m_holder->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointers lead into the content that is going. Left in m_order, the old rows would be
    // pooled by setItems and reused in the wrong form.
    m_order.clear();
    m_heading = nullptr;
    m_headingSignature.clear();
    if (m_table) {
        auto* frame = new ListTableFrame(this);
        m_content = frame;
    } else {
        m_content = new QWidget(this);
        m_content->setObjectName(QStringLiteral("listCards"));
        auto* column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kCardGap);
    }
    m_holder->addWidget(m_content);
    setItems(std::vector<Json>(m_items));
}

void CatalogueDetailedList::chooseForm()
{
    const bool table = catalogueListIsTable(width(), m_textScale.value_or(catalogueTextScale(this)));
    // Resizes that stay within one form end here, so the rows are not rebuilt while a window is
    // dragged.
    if (table == m_table) return;
    m_table = table;
    buildForm();
}

void CatalogueDetailedList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseForm();
}

QString CatalogueDetailedList::headingSignature() const
{
    // Holds what the heading is built from, so equal text means it can stay. Ticking and rates on,
    // stock off and an idle page give "1|1|0|", then the sort and direction, then "|0".
    const ListGates gates = listGatesOf(m_state);
    const CatalogueFilters& filters = m_state.filters();
    return QStringList{gates.canSelect ? "1" : "0", gates.rates ? "1" : "0", gates.stock ? "1" : "0", filters.sort,
                       filters.direction, m_state.loading() ? "1" : "0"}
        .join(QLatin1Char('|'));
}

void CatalogueDetailedList::placeHeading()
{
    // The sort menus read the page's sort and busy state when built.
    const QString signature = headingSignature();
    if (m_heading && signature == m_headingSignature) return;
    if (m_heading) {
        rowsLayout()->removeWidget(m_heading);
        m_heading->hide();
        m_heading->deleteLater();
    }
    m_heading = new ListTableHeading(m_state, listGatesOf(m_state), m_content);
    connect(m_heading, &ListTableHeading::tickAllPressed, this, &CatalogueDetailedList::tickAllRows);
    rowsLayout()->insertWidget(0, m_heading);
    m_headingSignature = signature;
}

void CatalogueDetailedList::setItems(const std::vector<Json>& items)
{
    m_items = items;
    if (m_table) placeHeading();
    const ListGates gates = listGatesOf(m_state);

    // Showing a row activates the rows' layout at once; with the layout off, a page of new rows
    // is laid out once instead of once per row.
    QLayout* const rows = rowsLayout();
    rows->setEnabled(false);

    // Old rows wait here by id, in a list because an id may occur twice. With rows A, A, B and new
    // records A, C, the first A is reused, C is built, and the second A and B are left over to be
    // removed.
    QHash<QString, QList<ListEntry*>> pool;
    for (ListEntry* entry : m_order) pool[entry->articleId()].append(entry);
    std::vector<ListEntry*> order;
    order.reserve(items.size());
    for (const Json& record : items) {
        QList<ListEntry*>& same = pool[idOf(record)];
        ListEntry* entry = same.isEmpty() ? nullptr : same.takeFirst();
        if (!entry) {
            if (m_table) entry = new ListTableRow(m_state, m_content);
            else entry = new ListStackedCard(m_state, m_content);
        }
        entry->present(record, gates);
        order.push_back(entry);
    }
    for (const QList<ListEntry*>& left : std::as_const(pool))
        for (ListEntry* gone : left) {
            // A row may go while its own tick is being clicked (the "Selected only" view).
            rows->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
    // The same rows in the same order stay where they are. Otherwise all are taken out and put
    // back in order, after the heading at place 0 if there is one.
    if (order != m_order) {
        const int first = m_heading ? 1 : 0;
        for (ListEntry* entry : order) rows->removeWidget(entry);
        for (size_t i = 0; i < order.size(); ++i) {
            rowsLayout()->insertWidget(first + int(i), order[i]);
            order[i]->show();
        }
    }
    m_order = std::move(order);
    rows->setEnabled(true);
    // Enabling the layout does not lay anything out by itself; this drops its cached sizes and
    // asks for the one pass.
    rows->invalidate();
    refreshTicks();
}

void CatalogueDetailedList::refreshTicks()
{
    const QStringList& selected = m_state.selection().ids;
    int ticked = 0;
    for (ListEntry* entry : m_order) {
        entry->setTicked(selected.contains(entry->articleId()));
        // Counts what the row kept, since setTicked refuses a tick while ticking is not allowed.
        if (entry->ticked()) ++ticked;
    }
    if (m_heading) m_heading->showTicks(ticked, int(m_order.size()));
}

void CatalogueDetailedList::tickAllRows()
{
    // Each tick goes through the selection and may redraw the list: work from a copy.
    const std::vector<Json> rows = m_items;
    const QStringList selected = m_state.selection().ids;
    // An empty page does not count as fully ticked. With 47 of 48 ticked, a press adds the missing
    // one; with all 48 ticked, it clears them.
    const bool all = !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const Json& record) {
        return selected.contains(idOf(record));
    });
    for (const Json& record : rows) {
        // Read afresh for each record, because earlier steps change the selection: an id that
        // occurs twice is selected once.
        const bool ticked = m_state.selection().ids.contains(idOf(record));
        // A photo picker per article would stack dialogs: ticking in bulk opens none.
        if (all) m_state.selectArticle(record, false);
        else if (!ticked) m_state.selectArticle(record, true, PhotoPicker::skip);
    }
    // The press has already cycled the heading's box. If no selection changed, as on an empty
    // page, this call still puts the box back to match the rows.
    refreshTicks();
}
