/*
 * Draws the order report: a mode header, a filter panel, key figures and the rows, as tables on a
 * wide view and as cards on a narrow one. Widgets hand the user's choices to m_state, and its
 * signals come back through scheduleRedraw(), which joins them into one redraw on a later event
 * loop turn. redraw() makes the page anew, while redrawRows() swaps just the mode header and the
 * rows. The search and amount fields are made once and moved from page to page. Narrow pages get
 * their cards in slices through m_cards and m_cardTimer. Exports and row actions are coroutines
 * that share the state's busy flag, so one runs at a time.
 */
#include "order_reports/report/order_report_view.h"

#include "api/api_exception.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_search_field.h"
#include "kit/kit_segments.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "order_reports/module/order_forms_module_state.h"
#include "order_reports/report/order_report_card_face.h"
#include "order_reports/report/order_report_csv.h"
#include "order_reports/report/order_report_demand_list.h"
#include "order_reports/report/order_report_parts.h"
#include "order_reports/report/order_report_table.h"
#include "order_reports/report/report_customer_picker_dialog.h"
#include "order_reports/slip/order_slip_pdf.h"
#include "order_reports/slip/order_whatsapp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The fixed widths of the wide filter panel's fields. A narrow panel must lift the ones set on the
// kept search and amount fields, because those same widgets serve both layouts.
constexpr int kSearchWidth = 240;
constexpr int kStatusWidth = 210;
constexpr int kDateWidth = 165;
constexpr int kSalesmanWidth = 185;
constexpr int kAgentWidth = 180;
constexpr int kBrandWidth = 190;
constexpr int kPolicyWidth = 195;
constexpr int kAmountWidth = 130;
constexpr int kSortWidth = 155;
// The rows panel's height when the view is wide but low. The whole page scrolls then, so the panel
// has no spare height to fill and needs a figure of its own.
constexpr int kLowPanelHeight = 460;
constexpr int kLeastCardWidth = 120;

// One report mode as both headers offer it. The value is the key that m_state->mode() is compared
// with, and it also goes into the chips' object names, so changing one means changing those
// comparisons too.
struct ModeChoice
{
    QString value, label, icon;
};
const std::vector<ModeChoice>& modeChoices()
{
    static const std::vector<ModeChoice> modes{{QStringLiteral("summary"), QStringLiteral("Order Summary"), QStringLiteral("receipt-long")},
                                               {QStringLiteral("items"), QStringLiteral("Item Detail"), QStringLiteral("checklist")},
                                               {QStringLiteral("demand"), QStringLiteral("Production & Dispatch"), QStringLiteral("analytics")}};
    return modes;
}

// The first entry, "all", stands for no policy filter: the collapsed panel compares the state's
// policy with that same key to decide whether a chip is due.
const std::vector<std::pair<QString, QString>>& policyChoices()
{
    static const std::vector<std::pair<QString, QString>> policies{{QStringLiteral("all"), QStringLiteral("All policies")},
                                                                   {QStringLiteral("can_produce"), QStringLiteral("Can produce")},
                                                                   {QStringLiteral("stock_only"), QStringLiteral("Stock only")},
                                                                   {QStringLiteral("ask_owner"), QStringLiteral("Ask office")}};
    return policies;
}

// Rethrows the failure so that the handlers can sort it by type. They are tried in order, so an
// ApiException gives its own message before the general handler is considered. The pointer must
// not be null, which holds for the callers here because they pass std::current_exception() from
// inside a catch block.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

// A rounded box in a fill with a border: the key figures and the customer summary.
class ReportBox : public QFrame
{
public:
    ReportBox(QColor fill, QColor border, QWidget* parent = nullptr) : QFrame(parent), m_fill(fill), m_border(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, Size::line));
        painter.setBrush(m_fill);
        // A stroke lies half on each side of its path, so the path runs half a pixel inside the
        // widget. A box 100 pixels wide is outlined from 0.5 to 99.5, and a one-pixel border is
        // neither cut off nor smeared over two pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::button, Radius::button);
    }

private:
    QColor m_fill, m_border;
};

// Gets an up chevron by turning the down one about the centre of its box. The transforms reach the
// mark in reverse order: it is moved to the origin, turned by 180 degrees and moved back. The save
// and restore keep the turn from reaching whatever is painted next.
QIcon upChevron()
{
    return paintedIcon(
        [](QPainter& painter, const QRectF& box, const QColor& colour) {
            painter.save();
            painter.translate(box.center());
            painter.rotate(180);
            painter.translate(-box.center());
            paintMark(painter, Mark::ChevronDown, box, colour);
            painter.restore();
        },
        tone(Palette::primary));
}

QLabel* styled(const QString& text, QRgb colour, qreal size, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, tone(colour), nabruFont(size, weight), 1.3);
    return label;
}

// The tint of a tag that names no colour of its own.
constexpr qreal kTagTint = 0.08;

CardTag statusCardTag(const QString& status)
{
    return {status, tone(orderStatusText(status)), tone(orderStatusBackground(status))};
}

// A choice of labels standing for values; shows the first label for a value it does not list.
Dropdown* valueDropdown(const QString& label, const std::vector<std::pair<QString, QString>>& choices, const QString& value,
                        std::function<void(const QString&)> chosen, QWidget* parent)
{
    QStringList labels;
    // An empty list of choices leaves nothing to show, and the test keeps front() from being read
    // on it.
    QString shown = choices.empty() ? QString() : choices.front().second;
    for (const auto& [key, text] : choices) {
        labels << text;
        if (key == value) shown = text;
    }
    // The dropdown deals in labels, so the handler looks the label up again to find its value.
    // Labels must therefore differ within one list, or a single choice would call chosen once for
    // each value that shares the label. The lambda keeps its own copy of the choices because the
    // caller's list is often a temporary.
    auto* dropdown = new Dropdown(
        label, shown, labels,
        [choices, chosen = std::move(chosen)](const QString& text) {
            for (const auto& [key, each] : choices)
                if (each == text) chosen(key);
        },
        parent);
    return dropdown;
}

// Puts an empty value in front to stand for no filter. With the label "All brands" and the values
// A and B, the choices are ("", "All brands"), ("A", "A") and ("B", "B").
std::vector<std::pair<QString, QString>> facetChoices(const QString& all, const QStringList& values)
{
    std::vector<std::pair<QString, QString>> choices{{QString(), all}};
    for (const QString& value : values) choices.emplace_back(value, value);
    return choices;
}

// Takes a drawn part off the page. Its lists go at once: one left to its deletion would go on
// measuring rows, a batch a turn, for nobody.
void retire(QWidget* widget)
{
    // Hidden first, because deleteLater() waits for the event loop and the old part would
    // otherwise stay in view beside its replacement.
    widget->hide();
    // The outermost views alone: each takes its own header views with it.
    std::vector<QAbstractItemView*> outermost;
    for (QAbstractItemView* view : widget->findChildren<QAbstractItemView*>()) {
        bool inner = false;
        // Climbs from the view towards the retired widget and stops at the first view it meets on
        // the way. A table's header is itself an item view inside the table, so it counts as
        // inner. Listing both would delete the header twice, once with its table and once by
        // itself.
        for (QWidget* up = view->parentWidget(); up && up != widget && !inner; up = up->parentWidget())
            inner = qobject_cast<QAbstractItemView*>(up) != nullptr;
        if (!inner) outermost.push_back(view);
    }
    // This deletes the views on the spot, so it must not run inside a signal that one of them is
    // sending. Redraws asked for through scheduleRedraw() keep to that, since they start from a
    // timer after the sender's handler has returned.
    qDeleteAll(outermost);
    widget->deleteLater();
}

}  // namespace

OrderReportView::OrderReportView(const SectionContext& context, QString workspaceName,
                                 std::function<void(const QString&)> openOrder, QWidget* parent)
    : QWidget(parent), m_context(context), m_workspaceName(std::move(workspaceName)), m_openOrder(std::move(openOrder)),
      m_state(new OrderReportViewState(context, this))
{
    setObjectName(QStringLiteral("order-report"));
    // A layout built with the widget as its parent installs itself there, so layout() on the next
    // line already returns it.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);

    const SearchField search = magnifierSearchField(QStringLiteral("Search order #, party, item, ref"),
                                                    shellIcon(QStringLiteral("search"), tone(Palette::muted)), Size::mark, this);
    m_searchFrame = search.frame;
    m_search = search.edit;
    m_search->setObjectName(QStringLiteral("report-search"));
    m_searchClear = new QToolButton(m_searchFrame);
    m_searchClear->setObjectName(QStringLiteral("report-search-clear"));
    m_searchClear->setIcon(markIcon(Mark::Close, tone(Palette::muted)));
    m_searchClear->setToolTip(QStringLiteral("Clear search"));
    m_searchClear->setAutoRaise(true);
    m_searchClear->setCursor(Qt::PointingHandCursor);
    m_searchFrame->setTrailing(m_searchClear);
    // textEdited fires for the user's typing but not for setText() or clear(). Filling the field
    // from code therefore never reaches the state, and each place that empties it has to tell the
    // state as well.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_searchClear->setVisible(!text.isEmpty());
        m_state->setSearchText(text);
    });
    connect(m_searchClear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_searchClear->hide();
        m_state->clearSearch();
    });
    // Builds one amount field. The setter is passed as a pointer to a state method, so both fields
    // share the handler and differ only in which of the state's amounts they set.
    const auto amount = [this](const QString& label, const char* name, auto set) {
        auto* field = new InputField(label, {}, this);
        field->setObjectName(QString::fromLatin1(name));
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(field, &InputField::textChanged, this, [this, field, set](const QString& text) {
            (m_state->*set)(text);
            // The error is put on the field directly. The amounts are not part of
            // filterPanelKey(), so typing one need not rebuild the panel, and the message cannot
            // wait for a rebuild to appear.
            field->setErrorText(readAmountFilter(text).error);
        });
        return field;
    };
    m_minAmount = amount(QStringLiteral("Min ₹"), "report-min-amount", &OrderReportViewState::setMinAmount);
    m_maxAmount = amount(QStringLiteral("Max ₹"), "report-max-amount", &OrderReportViewState::setMaxAmount);

    // A single shot with no delay gives one slice of cards per turn of the event loop.
    // makeCardSlice() starts it again while cards remain, so input and painting get their turn in
    // between.
    m_cardTimer = new QTimer(this);
    m_cardTimer->setSingleShot(true);
    m_cardTimer->setInterval(0);
    connect(m_cardTimer, &QTimer::timeout, this, [this] { makeCardSlice(); });
    // Both signals are connected before start(), so a change it signals is not missed. They differ
    // in cost: changed asks for the whole page, rowsChanged for the mode header and the rows.
    connect(m_state, &OrderReportViewState::changed, this, [this] { scheduleRedraw(Redraw::Page); });
    connect(m_state, &OrderReportViewState::rowsChanged, this, [this] { scheduleRedraw(Redraw::Rows); });
    m_state->start();
    // The kept fields are filled once here from what the state holds after start(). Later redraws
    // move them about but do not write to them, so a redraw cannot overwrite text the user is
    // typing.
    m_search->setText(m_state->searchText());
    m_searchClear->setVisible(!m_state->searchText().isEmpty());
    {
        // With their signals blocked, the fields do not send the state back the amounts it has
        // just given. The blocked handler would also have set the error text, which is why that is
        // done by hand after this block.
        const QSignalBlocker quietMin(m_minAmount), quietMax(m_maxAmount);
        m_minAmount->setText(m_state->minAmount());
        m_maxAmount->setText(m_state->maxAmount());
    }
    m_minAmount->setErrorText(m_state->minAmountError());
    m_maxAmount->setErrorText(m_state->maxAmountError());
    // Not made here: the view has yet to get its size, and a page made at a size it is not
    // shown at is made again at once.
    scheduleRedraw(Redraw::Page);
}

// The destructor's body runs while the members are still alive and before QObject deletes the
// children, so the state is told to stop while there is still a whole view behind it.
OrderReportView::~OrderReportView() { m_state->dispose(); }

bool OrderReportView::compact() const { return width() < kCompactBelow; }
// A low view scrolls as a whole even when it is wide, since the filters and figures would leave
// too little height for the rows. A compact view scrolls at any height.
bool OrderReportView::scrollingPage() const { return compact() || height() < kScrollBelowHeight; }

// Folds both layout tests into one number that resizeEvent() can compare. A wide, tall view gives
// 0, a wide but low one 2 and a compact one 1 + 2 = 3. The value 1 does not occur, because a
// compact view always scrolls.
int OrderReportView::shape() const { return (compact() ? 1 : 0) + (scrollingPage() ? 2 : 0); }

void OrderReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sizes within one shape are left to the layouts. A drag across many widths so costs a rebuild
    // only when it passes one of the two limits.
    if (shape() != m_drawnShape) scheduleRedraw(Redraw::Page);
}

// Collects requests until the next turn of the event loop. std::max keeps the widest one and
// relies on Redraw ranking None below Rows below Page: rowsChanged followed by changed ends as one
// Page redraw, and the other way round it stays Page.
void OrderReportView::scheduleRedraw(Redraw what)
{
    // Read before the request is raised: anything but None means a timer is already on its way and
    // will serve this request too.
    const bool queued = m_redrawDue != Redraw::None;
    m_redrawDue = std::max(m_redrawDue, what);
    if (queued) return;
    QTimer::singleShot(0, this, [this] {
        // redrawNow() may have done the work since the timer was queued. It leaves None behind,
        // and this turn then has nothing to do.
        if (m_redrawDue == Redraw::None) return;
        // The first page waits for the size its place gives it.
        if (!m_page) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Checked again because delivering the layout requests runs other widgets' code. A resize
        // that comes out of it calls scheduleRedraw(), which sees the pending request and raises
        // it without queuing a second timer.
        if (m_redrawDue != Redraw::None) redrawDue();
    });
}

// Draws without waiting for the event loop and returns with every card made. With nothing pending
// it makes the whole page; a pending Rows request stays as narrow as it was. The loop over the
// slices ends because each one moves m_cards.next forward until cardsPending() is false.
void OrderReportView::redrawNow()
{
    if (m_redrawDue == Redraw::None) m_redrawDue = Redraw::Page;
    redrawDue();
    while (cardsPending()) makeCardSlice();
}

// Rows alone can be swapped only into a page that exists and was made for the present shape. After
// a change of shape the rows belong in another layout with another number of items, so the request
// grows to a full redraw.
void OrderReportView::redrawDue()
{
    if (m_redrawDue == Redraw::Rows && m_page && shape() == m_drawnShape) redrawRows();
    else redraw();
}

void OrderReportView::redraw()
{
    // Done before anything is taken apart, so that no later timer turn adds cards to a list that
    // is about to go.
    dropPendingCards();
    // Reset before the building starts. A change signalled while the page is being made then
    // counts as a new request and gets its own timer, instead of being wiped at the end.
    m_redrawDue = Redraw::None;
    const bool narrow = compact();
    const bool scrolling = scrollingPage();
    m_drawnShape = shape();
    // Hiding a field and giving it a new parent takes its focus away, so the holder is noted first
    // and given the focus back at the end. The pointer stays good because only the kept fields
    // qualify, and a redraw does not delete those.
    QWidget* focused = QApplication::focusWidget();
    const bool keepFocus = focused && (focused == m_search || m_minAmount->isAncestorOf(focused) || m_maxAmount->isAncestorOf(focused));
    // An equal key means that a new panel would look the same, so the old one moves over whole.
    // This is what lets a report reload without remaking the fields the user is working in.
    const QString filterKey = filterPanelKey(narrow);
    const bool keepFilters = m_filterPanel && filterKey == m_filterPanelKey;
    if (keepFilters) {
        // The panel, with the kept fields in it, leaves the old page before it goes.
        m_filterPanel->hide();
        m_filterPanel->setParent(this);
    } else {
        // The kept fields leave the old page before it goes.
        for (QWidget* kept : {static_cast<QWidget*>(m_searchFrame), static_cast<QWidget*>(m_minAmount), static_cast<QWidget*>(m_maxAmount)}) {
            // They wait hidden under the view itself. buildFilterPanel() then takes the ones it
            // shows; the amount fields stay here whenever the panel is collapsed or the rates are
            // not shown.
            kept->hide();
            kept->setParent(this);
        }
        if (m_filterPanel) m_filterPanel->deleteLater();
        m_filterPanel = buildFilterPanel(narrow);
        m_filterPanelKey = filterKey;
    }
    // Comes after the panel and the kept fields have been moved out, since the page takes its
    // remaining children with it. Being hidden, the old page takes no room in the layout while it
    // waits to be deleted.
    if (m_page) retire(m_page);
    m_page = new QWidget(this);
    m_page->setObjectName(QStringLiteral("report-page"));
    layout()->addWidget(m_page);

    auto* blocks = new QWidget;
    // The new variable hides the function of the same name from its own initializer onwards, so
    // the :: is needed to reach the kit's column().
    auto* column = ::column(blocks, 0);
    // Remembered because redrawRows() later swaps the mode header inside this layout without
    // touching its neighbours.
    m_blocks = column;
    m_modeHeader = buildModeHeader(narrow);
    column->addWidget(m_modeHeader);
    column->addSpacing(narrow ? Space::s : Space::m);
    column->addWidget(m_filterPanel);
    // A widget that has been hidden or given a new parent stays hidden until it is shown, and
    // being added to a layout does not undo an explicit hide().
    m_filterPanel->show();
    column->addSpacing(narrow ? Space::s : Space::m);
    // The summary describes the orders held for one customer, so it needs a chosen customer and at
    // least one order to read from.
    if (!m_state->customerId().isEmpty() && !m_state->orders().empty()) {
        column->addWidget(buildCustomerSummary(narrow));
        column->addSpacing(narrow ? Space::s : Space::m);
    }
    column->addWidget(buildKpiSection(narrow));
    column->addSpacing(narrow ? Space::s : Space::m);
    if (m_state->loading()) {
        auto* progress = new QProgressBar(blocks);
        progress->setObjectName(QStringLiteral("report-progress"));
        // A range from 0 to 0 makes the bar run without showing a share done, as the length of a
        // load is not known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(Space::hair);
        column->addWidget(progress);
    }
    // A failure does not stop the page. The figures and the rows are still drawn from whatever the
    // state holds, with the message standing between them.
    if (m_state->error()) {
        auto* error = styled(*m_state->error(), Palette::danger, TextSize::label, Weight::semibold, blocks);
        error->setObjectName(QStringLiteral("report-error"));
        error->setWordWrap(true);
        column->addSpacing(Space::s);
        column->addWidget(error);
        column->addSpacing(Space::s);
    }

    if (m_state->truncated()) {
        auto* note = caption(QStringLiteral("Only the newest orders and lines are listed; the figures count every match. "
                                            "Narrow the filters to list the rest."),
                             blocks);
        note->setObjectName(QStringLiteral("report-truncated"));
        column->addWidget(note);
        column->addSpacing(Space::s);
    }

    auto* pageLayout = ::column(m_page, 0);
    if (!scrolling) {
        pageLayout->addWidget(blocks);
        // These three values mark the slot the rows fill: the layout, the index of the first item
        // and the number of items. redrawRows() empties and refills exactly that slot, so they
        // must be set again whenever the page is made.
        m_rowsLayout = pageLayout;
        m_rowsAt = pageLayout->count();
        m_rowsItems = insertRows(pageLayout, m_rowsAt, narrow, scrolling);
    } else {
        auto* scroll = new QScrollArea(m_page);
        scroll->setObjectName(QStringLiteral("report-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that came and went would change the width of the viewport, and with it the
        // wrapping of every card. Keeping it in place holds the width steady while further slices
        // of cards join the list.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->viewport()->setAutoFillBackground(false);
        blocks->setAutoFillBackground(false);
        // Room for the scroll bar, so the panels' right edges stay in view.
        column->setContentsMargins(0, 0, Space::m, 0);
        m_rowsLayout = column;
        m_rowsAt = column->count();
        m_rowsItems = insertRows(column, m_rowsAt, narrow, scrolling);
        // These follow the rows and are not counted in m_rowsItems, so they survive a change of
        // rows. The stretch takes the spare height of a short report and keeps the blocks at the
        // top.
        column->addSpacing(Space::xxl);
        column->addStretch(1);
        scroll->setWidget(blocks);
        pageLayout->addWidget(scroll);
    }
    // Shown explicitly, since a child added to a visible parent does not appear at once by itself.
    // It comes before the focus is given back, as a hidden field cannot hold it.
    m_page->show();
    // With this reason a line edit leaves its text unselected, where a focus gained by the Tab key
    // selects it all. The next key typed thus adds to the search text and does not replace it.
    if (keepFocus) focused->setFocus(Qt::OtherFocusReason);
}

// Puts the rows in at the given index and returns how many layout items that took, which
// redrawRows() needs to take them out again. The panel of a wide view is 1 item. A compact page
// has 3 for orders and items, namely the sort bar, a gap and the content, and 1 for demand.
int OrderReportView::insertRows(QVBoxLayout* layout, int at, bool narrow, bool scrolling)
{
    if (!scrolling || !narrow) {
        auto* panel = new Panel(buildReportContent(false), {.padding = Space::s});
        panel->setObjectName(QStringLiteral("report-content"));
        // In a scrolling page the panel gets a set height and no stretch. Otherwise it takes the
        // stretch and fills what the blocks above leave free.
        if (scrolling) panel->setFixedHeight(kLowPanelHeight);
        layout->insertWidget(at, panel, scrolling ? 0 : 1);
        return 1;
    }
    int items = 0;
    // The demand rows are shown in the order the state holds them, so a sort bar would have
    // nothing to act on.
    if (m_state->mode() != QStringLiteral("demand")) {
        layout->insertWidget(at + items++, buildMobileSortBar());
        layout->insertSpacing(at + items++, Space::s);
    }
    layout->insertWidget(at + items++, buildReportContent(true));
    return items;
}

// The filters, figures and notes stay: only the mode header and the rows are made again.
void OrderReportView::redrawRows()
{
    // The pending cards belong to the list that is about to be retired, so they go before the
    // layout is touched.
    dropPendingCards();
    m_redrawDue = Redraw::None;
    const bool narrow = compact();
    QWidget* header = buildModeHeader(narrow);
    m_blocks->replaceWidget(m_modeHeader, header);
    // The layout has let the old header go, but it is still a child of the blocks and would stay
    // on screen, so it is retired by hand.
    retire(m_modeHeader);
    m_modeHeader = header;
    header->show();
    // The index stays the same on each turn because every take moves the following items down by
    // one. A gap has no widget and is merely deleted. For a widget, deleting the item frees only
    // the layout's entry, and retire() sees to the widget itself.
    for (int i = 0; i < m_rowsItems; ++i) {
        QLayoutItem* item = m_rowsLayout->takeAt(m_rowsAt);
        if (QWidget* widget = item->widget()) retire(widget);
        delete item;
    }
    m_rowsItems = insertRows(m_rowsLayout, m_rowsAt, narrow, scrollingPage());
    // The new rows join a page that is already visible, so they are shown by hand. Gaps have no
    // widget to show and are passed over.
    for (int i = 0; i < m_rowsItems; ++i)
        if (QWidget* widget = m_rowsLayout->itemAt(m_rowsAt + i)->widget()) widget->show();
}

// Builds the mode choice with the export and refresh buttons: one line of segments when wide, a
// scrolling strip of chips above a second line when narrow. Both redraws make it anew, so it picks
// up the present mode, counts and busy flag each time.
QWidget* OrderReportView::buildModeHeader(bool narrow)
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("report-mode-header"));
    const bool exports = m_state->canExport();
    const bool busy = m_state->busy();
    // Without the export right there is no button at all, and each later use has to test for null.
    // The shorter "Wait..." is for the narrow header alone; a wide one keeps its label and is just
    // disabled.
    auto* exportButton = exports ? outlinedButton(narrow && busy ? QStringLiteral("Wait...") : QStringLiteral("Export CSV"), header) : nullptr;
    if (exportButton) {
        exportButton->setObjectName(QStringLiteral("report-export-csv"));
        exportButton->setIcon(sectionMark(QStringLiteral("download"), tone(Palette::primary)));
        exportButton->setEnabled(!busy);
        connect(exportButton, &QPushButton::clicked, this, [this] { exportCsv(); });
    }
    auto* refresh = iconButton(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)), QStringLiteral("Refresh report"), header);
    refresh->setObjectName(QStringLiteral("report-refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { m_state->load(); });

    if (!narrow) {
        auto* row = line(header, Space::m);
        std::vector<KitSegment> segments;
        for (const auto& mode : modeChoices())
            segments.push_back({mode.value, mode.label, shellIcon(mode.icon, tone(Palette::primary))});
        auto* choice = new KitSegments(std::move(segments), m_state->mode(), header);
        choice->setObjectName(QStringLiteral("report-modes"));
        connect(choice, &KitSegments::chosen, this, [this](const QString& mode) { m_state->selectMode(mode); });
        row->addWidget(choice);
        row->addStretch(1);
        if (exportButton) row->addWidget(exportButton);
        row->addWidget(refresh);
        return header;
    }
    auto* lines = ::column(header, Space::s);
    auto* chips = new QScrollArea(header);
    chips->setFrameShape(QFrame::NoFrame);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chips->viewport()->setAutoFillBackground(false);
    auto* chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto* chipLine = line(chipRow, Space::s);
    for (const auto& mode : modeChoices()) {
        // A button reads "&" as a mnemonic mark.
        auto* chip = chipButton(QString(mode.label).replace(QLatin1Char('&'), QStringLiteral("&&")), chipRow);
        chip->setObjectName(QStringLiteral("report-mode-") + mode.value);
        chip->setIcon(shellIcon(mode.icon, tone(Palette::primary)));
        chip->setCheckable(true);
        chip->setChecked(m_state->mode() == mode.value);
        connect(chip, &QPushButton::clicked, this, [this, value = mode.value] { m_state->selectMode(value); });
        chipLine->addWidget(chip);
    }
    chipLine->addStretch(1);
    chips->setWidget(chipRow);
    chips->setWidgetResizable(true);
    // The strip is pinned to the height of its chips plus a small margin, so the column around it
    // can neither squeeze nor stretch it. The chips must all be in the row by now, or the size
    // hint would come out too small.
    chips->setFixedHeight(chipRow->sizeHint().height() + Space::s);
    lines->addWidget(chips);
    auto* second = new QWidget(header);
    auto* secondLine = line(second, Space::s);
    // Counts the rows held. When the list is cut to the newest ones this can be lower than the key
    // figures, which prefer the totals that come with the report.
    auto* count = styled(counted(qint64(m_state->orders().size()), QStringLiteral("order")) + QStringLiteral(" · ")
                             + counted(qint64(m_state->items().size()), QStringLiteral("line")),
                         Palette::muted, TextSize::small, Weight::semibold, second);
    count->setObjectName(QStringLiteral("report-mode-count"));
    secondLine->addWidget(count, 1);
    if (exportButton) secondLine->addWidget(exportButton);
    secondLine->addWidget(refresh);
    lines->addWidget(second);
    return header;
}

// Joins what the filter panel draws into one string, so that redraw() can tell whether the panel
// may stay. Whatever a new control reads from the state must be added here, or the panel would go
// on showing the old value. The search text and the amounts are left out because their fields
// outlive the panel and hold their own text.
QString OrderReportView::filterPanelKey(bool narrow) const
{
    // An unset date becomes "-", which no date reads as, so setting or clearing one changes the
    // key.
    const auto date = [](const std::optional<QString>& value) { return value ? *value : QStringLiteral("-"); };
    // The facets' choices count only where the panel shows them: a collapsed panel stays as it
    // was when the first answer brings them.
    const bool facetsShown = narrow ? m_state->compactFiltersOpen() : m_state->moreFilters();
    // Two control characters do the joining, this one inside a list and another between the parts,
    // since names are unlikely to hold them. With a comma, the lists {"A,B"} and {"A", "B"} would
    // give the same key and a changed choice could go unnoticed.
    const auto facet = [&](const char* name) { return facetsShown ? m_state->facet(name).join(QChar(0x1f)) : QString(); };
    const QStringList parts{QString::number(narrow),
                            m_state->customerId(),
                            m_state->customerLabel(),
                            m_state->status(),
                            date(m_state->dateFrom()),
                            date(m_state->dateTo()),
                            facet("salesmen"),
                            facet("agents"),
                            facet("brands"),
                            m_state->salesman(),
                            m_state->agent(),
                            m_state->brand(),
                            QString::number(m_state->showPolicy()),
                            m_state->policy(),
                            QString::number(m_state->moreFilters()),
                            QString::number(m_state->showRates()),
                            QString::number(m_state->activeFilterCount()),
                            QString::number(m_state->compactFiltersOpen())};
    return parts.join(QChar(0x1e));
}

// Makes the panel in one of three forms: wide with an optional second row, narrow and collapsed,
// or narrow and open. It also takes the kept fields it shows out of their waiting place under the
// view. The controls are made first and laid out after, so each pointer below is null unless its
// condition held.
QWidget* OrderReportView::buildFilterPanel(bool narrow)
{
    auto* body = new QWidget;
    auto* panel = new Panel(body, {.padding = narrow ? Space::sm : Space::ml});
    panel->setObjectName(QStringLiteral("report-filters"));
    auto* rows = ::column(body, Space::m);
    // Only the fields the panel shows are made: a collapsed panel shows neither the facets nor,
    // when narrow, the main fields. Made in one order, so the focus moves through them as laid out.
    const bool open = !narrow || m_state->compactFiltersOpen();
    // Wide, the facets follow the "More filters" switch. Narrow, they come with the rest as soon
    // as the panel is open. The layout code below tests the same conditions before it uses their
    // pointers.
    const bool facets = narrow ? open : m_state->moreFilters();
    QPushButton* customer = nullptr;
    Dropdown* status = nullptr;
    DateField* from = nullptr;
    DateField* to = nullptr;
    if (open) {
        const QString customerText = m_state->customerLabel().isEmpty() ? QStringLiteral("All customers") : m_state->customerLabel();
        customer = outlinedButton(customerText, body);
        customer->setObjectName(QStringLiteral("report-customer"));
        customer->setIcon(shellIcon(QStringLiteral("people"), tone(Palette::primary)));
        connect(customer, &QPushButton::clicked, this, [this] { pickCustomer(); });
        std::vector<std::pair<QString, QString>> statuses{{QStringLiteral("All"), QStringLiteral("All statuses")}};
        // A status is its own label. "All" in front is the value the state holds when no status is
        // chosen.
        for (const QString& each : orderStatuses()) statuses.emplace_back(each, each);
        status = valueDropdown(QStringLiteral("Status"), statuses, m_state->status(),
                               [this](const QString& value) { m_state->setStatus(value); }, body);
        status->setObjectName(QStringLiteral("report-status"));
        const QString datePlaceholder = narrow ? QStringLiteral("Any date") : QStringLiteral("Not scheduled");
        const DateFieldOptions dateOptions{.clearable = true, .firstDate = QStringLiteral("2020-01-01"), .placeholder = datePlaceholder};
        from = new DateField(QStringLiteral("From date"), m_state->dateFrom(),
                             [this](const std::optional<QString>& value) { m_state->setDateFrom(value); }, dateOptions, body);
        from->setObjectName(QStringLiteral("report-date-from"));
        to = new DateField(QStringLiteral("To date"), m_state->dateTo(),
                           [this](const std::optional<QString>& value) { m_state->setDateTo(value); }, dateOptions, body);
        to->setObjectName(QStringLiteral("report-date-to"));
    }
    Dropdown* salesman = nullptr;
    Dropdown* agent = nullptr;
    Dropdown* brand = nullptr;
    Dropdown* policy = nullptr;
    if (facets) {
        salesman = valueDropdown(QStringLiteral("Salesman"), facetChoices(QStringLiteral("All salesmen"), m_state->facet("salesmen")),
                                 m_state->salesman(), [this](const QString& value) { m_state->setSalesman(value); }, body);
        salesman->setObjectName(QStringLiteral("report-salesman"));
        agent = valueDropdown(QStringLiteral("Agent"), facetChoices(QStringLiteral("All agents"), m_state->facet("agents")),
                              m_state->agent(), [this](const QString& value) { m_state->setAgent(value); }, body);
        agent->setObjectName(QStringLiteral("report-agent"));
        brand = valueDropdown(QStringLiteral("Brand / Stock group"), facetChoices(QStringLiteral("All brands"), m_state->facet("brands")),
                              m_state->brand(), [this](const QString& value) { m_state->setBrand(value); }, body);
        brand->setObjectName(QStringLiteral("report-brand"));
        if (m_state->showPolicy()) {
            policy = valueDropdown(QStringLiteral("Availability policy"), policyChoices(), m_state->policy(),
                                   [this](const QString& value) { m_state->setPolicy(value); }, body);
            policy->setObjectName(QStringLiteral("report-policy"));
        }
    }
    const int active = m_state->activeFilterCount();
    QPushButton* clear = nullptr;
    // A wide panel counts as open, so it has this button at all times. A collapsed narrow one gets
    // it only with a filter set, which is the same test that later adds it to the chips.
    if (open || active > 0) {
        clear = chipButton(QStringLiteral("Clear filters"), body);
        clear->setObjectName(QStringLiteral("report-clear-filters"));
        clear->setIcon(markIcon(Mark::Close, tone(Palette::primary)));
        // The search field needs no blocker because clear() does not fire textEdited. The amount
        // fields do, or emptying them would send the state two separate changes. With the fields
        // empty and their errors gone, resetFilters() reports everything as one step.
        connect(clear, &QPushButton::clicked, this, [this] {
            m_search->clear();
            m_searchClear->hide();
            const QSignalBlocker quietMin(m_minAmount), quietMax(m_maxAmount);
            m_minAmount->setText(QString());
            m_maxAmount->setText(QString());
            m_minAmount->setErrorText(QString());
            m_maxAmount->setErrorText(QString());
            m_state->resetFilters();
        });
    }
    const bool rates = m_state->showRates();

    if (!narrow) {
        auto* first = new WrapRow(Space::sm, Space::sm);
        rows->addLayout(first);
        // The search field is the kept one, so this width goes with it into the next panel. The
        // narrow layout has to lift it again.
        m_searchFrame->setFixedWidth(kSearchWidth);
        m_searchFrame->setParent(body);
        first->addWidget(m_searchFrame);
        first->addWidget(customer);
        status->setFixedWidth(kStatusWidth);
        first->addWidget(status);
        from->setFixedWidth(kDateWidth);
        to->setFixedWidth(kDateWidth);
        first->addWidget(from);
        first->addWidget(to);
        auto* more = textButton(QStringLiteral("More filters"), body);
        more->setObjectName(QStringLiteral("report-more-filters"));
        // The chevron points the way the press will move the second row: up to fold it away, down
        // to open it. The switch is part of the panel's key, so a press rebuilds the panel and the
        // icon with it.
        more->setIcon(m_state->moreFilters() ? upChevron() : markIcon(Mark::ChevronDown, tone(Palette::primary)));
        connect(more, &QPushButton::clicked, this, [this] { m_state->toggleMoreFilters(); });
        first->addWidget(more);
        first->addWidget(clear);
        m_searchFrame->show();
        if (m_state->moreFilters()) {
            auto* second = new WrapRow(Space::sm, Space::sm);
            rows->addLayout(second);
            salesman->setFixedWidth(kSalesmanWidth);
            agent->setFixedWidth(kAgentWidth);
            brand->setFixedWidth(kBrandWidth);
            second->addWidget(salesman);
            second->addWidget(agent);
            second->addWidget(brand);
            if (policy) {
                policy->setFixedWidth(kPolicyWidth);
                second->addWidget(policy);
            }
            // Amounts are offered only to those who may see rates. Otherwise the two fields stay
            // hidden under the view.
            if (rates)
                for (InputField* field : {m_minAmount, m_maxAmount}) {
                    field->setFixedWidth(kAmountWidth);
                    field->setParent(body);
                    second->addWidget(field);
                    field->show();
                }
        }
        return panel;
    }

    auto* top = new QWidget(body);
    auto* topLine = line(top, Space::s);
    // setFixedWidth() sets the least and the greatest width together, so both have to be released
    // before the field can stretch beside the toggle.
    m_searchFrame->setMinimumWidth(0);
    m_searchFrame->setMaximumWidth(QWIDGETSIZE_MAX);
    m_searchFrame->setParent(top);
    topLine->addWidget(m_searchFrame, 1);
    m_searchFrame->show();
    auto* toggle = outlinedButton(active == 0 ? QStringLiteral("Filters") : QStringLiteral("Filters (%1)").arg(active), top);
    toggle->setObjectName(QStringLiteral("report-filters-toggle"));
    toggle->setIcon(shellIcon(QStringLiteral("sliders"), tone(Palette::primary)));
    connect(toggle, &QPushButton::clicked, this, [this] { m_state->toggleCompactFilters(); });
    topLine->addWidget(toggle);
    rows->setSpacing(Space::s);
    rows->addWidget(top);
    if (!m_state->compactFiltersOpen()) {
        if (active > 0) {
            auto* chips = new WrapRow(Space::xs, Space::xs);
            rows->addLayout(chips);
            // Makes a chip for one filter in use. The second argument is the name removeFilter()
            // is called with, so it has to match what the state expects. It is copied into the
            // handler because the chip outlives this call.
            const auto chip = [&](const QString& text, const QString& which) {
                auto* button = chipButton(text, body);
                button->setObjectName(QStringLiteral("report-chip-") + which);
                button->setIcon(markIcon(Mark::Close, tone(Palette::primary)));
                // Laying the button out from right to left puts the icon behind the text, where a
                // closing cross belongs.
                button->setLayoutDirection(Qt::RightToLeft);
                connect(button, &QPushButton::clicked, this, [this, which] { m_state->removeFilter(which); });
                chips->addWidget(button);
            };
            if (!m_state->customerId().isEmpty())
                chip(m_state->customerLabel().isEmpty() ? QStringLiteral("Customer") : m_state->customerLabel(), QStringLiteral("customer"));
            // The unset status is "All" and the unset policy is "all". QString comparison minds
            // the case, so mixing up the two would show a chip for a filter that is not set.
            if (m_state->status() != QStringLiteral("All")) chip(m_state->status(), QStringLiteral("status"));
            if (m_state->dateFrom()) chip(QStringLiteral("From ") + *m_state->dateFrom(), QStringLiteral("dateFrom"));
            if (m_state->dateTo()) chip(QStringLiteral("To ") + *m_state->dateTo(), QStringLiteral("dateTo"));
            if (!m_state->salesman().isEmpty()) chip(QStringLiteral("Salesman: ") + m_state->salesman(), QStringLiteral("salesman"));
            if (!m_state->agent().isEmpty()) chip(QStringLiteral("Agent: ") + m_state->agent(), QStringLiteral("agent"));
            if (!m_state->brand().isEmpty()) chip(QStringLiteral("Brand: ") + m_state->brand(), QStringLiteral("brand"));
            if (m_state->policy() != QStringLiteral("all")) chip(policyLabel(m_state->policy()), QStringLiteral("policy"));
            chips->addWidget(clear);
        }
        return panel;
    }
    rows->addWidget(customer);
    rows->addWidget(status);
    auto* dates = new QWidget(body);
    auto* dateLine = line(dates, Space::s);
    dateLine->addWidget(from, 1);
    dateLine->addWidget(to, 1);
    rows->addWidget(dates);
    rows->addWidget(salesman);
    rows->addWidget(agent);
    rows->addWidget(brand);
    // The policy dropdown exists only when the state says to show it, so it is tested here
    // although the other facets are certain in an open panel.
    if (policy) rows->addWidget(policy);
    if (rates) {
        auto* amounts = new QWidget(body);
        auto* amountLine = line(amounts, Space::s);
        // As with the search field, a width fixed by an earlier wide panel is lifted so that the
        // two fields can share the line evenly.
        for (InputField* field : {m_minAmount, m_maxAmount}) {
            field->setMinimumWidth(0);
            field->setMaximumWidth(QWIDGETSIZE_MAX);
            field->setParent(amounts);
            amountLine->addWidget(field, 1);
            field->show();
        }
        rows->addWidget(amounts);
    }
    rows->addWidget(clear, 0, Qt::AlignRight);
    return panel;
}

QWidget* OrderReportView::kpiCard(const QString& label, const QString& value, bool narrow, std::optional<QRgb> accent)
{
    auto* card = new ReportBox(tone(Palette::surface), tone(Palette::border));
    card->setObjectName(QStringLiteral("report-kpi"));
    auto* column = ::column(card, narrow ? Space::hair : Space::xxs);
    column->setContentsMargins(narrow ? Space::sm : Space::ml, narrow ? Space::s : Space::m, narrow ? Space::sm : Space::ml,
                               narrow ? Space::s : Space::m);
    auto* title = new ElidedText(label.toUpper(), nabruFont(narrow ? TextSize::tiny - 0.5 : TextSize::tiny, Weight::bold, 0.6),
                                 tone(Palette::muted), QWIDGETSIZE_MAX, card);
    auto* figure = new ElidedText(value, nabruFont(narrow ? TextSize::cardTitle : TextSize::figure, Weight::bold),
                                  tone(accent.value_or(Palette::text)), QWIDGETSIZE_MAX, card);
    figure->setObjectName(QStringLiteral("report-kpi-value"));
    // The title is shown in capitals and both texts may be cut to fit. The properties keep the
    // full label and value on the card.
    card->setProperty("label", label);
    card->setProperty("value", value);
    column->addWidget(title);
    column->addWidget(figure);
    return card;
}

// Gathers the cards first and lays them out afterwards, so the choice of figures is the same for
// both layouts. A figure the user may not see, or one the report did not send, gets no card at all
// and leaves no gap.
QWidget* OrderReportView::buildKpiSection(bool narrow)
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("report-kpis"));
    const Json& kpis = m_state->kpis();
    const auto number = [&](const char* key) { return numberAt(kpis, key); };
    std::vector<QWidget*> cards;
    // The report's own count wins, and the number of rows held stands in when it is missing. With
    // no orderCount and 37 orders held, the card reads 37.
    cards.push_back(kpiCard(QStringLiteral("Orders"),
                            QString::number(qint64(number("orderCount").value_or(double(m_state->orders().size())))), narrow));
    cards.push_back(kpiCard(QStringLiteral("Line items"),
                            QString::number(qint64(number("lineCount").value_or(double(m_state->items().size())))), narrow));
    cards.push_back(kpiCard(QStringLiteral("Boxes"), textAt(kpis, "totalBoxes").isEmpty() ? QStringLiteral("0") : textAt(kpis, "totalBoxes"),
                            narrow));
    // Pieces are preferred, then the plain quantity, then 0, so this card is always there.
    cards.push_back(kpiCard(QStringLiteral("Total qty"),
                            formatQty(number("totalPieces").value_or(number("totalQty").value_or(0))), narrow));
    // Tests whether the figure is present, not whether it is above zero: a total of 0 still gets
    // its card, while a missing one gets none.
    if (const auto produce = number("totalToProduce"); m_state->showTally() && produce)
        cards.push_back(kpiCard(QStringLiteral("To produce"), formatQty(*produce), narrow, Palette::warning));
    // The field can be missing or hold a JSON null. Both mean there is no value to format, so the
    // card is left out.
    if (const Json* paise = fieldAt(kpis, "totalPaise"); m_state->showRates() && paise && !paise->is_null())
        cards.push_back(kpiCard(QStringLiteral("Order value"), money(*paise), narrow, Palette::primary));
    if (!narrow) {
        auto* wrap = new WrapRow(Space::sm, Space::sm, section);
        for (QWidget* card : cards) wrap->addWidget(card);
        return section;
    }
    // Two a row, each half the width.
    auto* grid = ::column(section, Space::s);
    // Half of what is left after a margin on each side and the gap between two cards, but no less
    // than the least width. If Space::l were 16 and Space::s 8, a view 400 wide would give (400 -
    // 32 - 8) / 2 = 180, and one 260 wide would give 110, which is raised to 120.
    const int cardWidth = std::max(kLeastCardWidth, (width() - 2 * Space::l - Space::s) / 2);
    // Steps by two, and the inner loop also stops at the end of the list. Five cards make lines of
    // 2, 2 and 1, where the stretch keeps the single card at half width on the left.
    for (std::size_t i = 0; i < cards.size(); i += 2) {
        auto* pair = new QWidget(section);
        auto* pairLine = line(pair, Space::s);
        for (std::size_t j = i; j < i + 2 && j < cards.size(); ++j) {
            cards[j]->setFixedWidth(cardWidth);
            pairLine->addWidget(cards[j]);
        }
        pairLine->addStretch(1);
        grid->addWidget(pair);
    }
    return section;
}

QWidget* OrderReportView::buildCustomerSummary(bool narrow)
{
    auto* box = new ReportBox(tone(Palette::summaryFill), tone(Palette::primary, 0.25));
    box->setObjectName(QStringLiteral("report-customer-summary"));
    auto* wrap = new WrapRow(Space::l, Space::s, box);
    const int inset = narrow ? Space::m : Space::ml;
    wrap->setContentsMargins(inset, inset, inset, inset);
    auto* who = new QWidget(box);
    auto* whoColumn = ::column(who, Space::xxs);
    whoColumn->addWidget(styled(QStringLiteral("CUSTOMER SUMMARY"), Palette::primary, TextSize::tiny, Weight::bold, who));
    whoColumn->addWidget(styled(m_state->customerLabel(), Palette::text, TextSize::cardTitle, Weight::bold, who));
    QString agent;
    // Takes the first order that names an agent, since some may have none. If none does, the text
    // ends empty and the caption shows a dash.
    for (const Json& order : m_state->orders())
        if (agent = textAt(order, "agentName"); !agent.isEmpty()) break;
    // Read from the first order held, so it relies on the state keeping the newest in front.
    // Sorting the table does not disturb that, because sorted() gives back rows of its own.
    const QString last = m_state->orders().empty() ? QString() : textAt(m_state->orders().front(), "orderDate");
    auto* captionText = caption(QStringLiteral("Agent: ") + (agent.isEmpty() ? QStringLiteral("—") : agent)
                                    + QStringLiteral(" · Last order: ") + (last.isEmpty() ? QStringLiteral("—") : last),
                                who);
    captionText->setObjectName(QStringLiteral("report-customer-caption"));
    whoColumn->addWidget(captionText);
    wrap->addWidget(who);
    auto* figures = new QWidget(box);
    auto* figureLine = line(figures, Space::sm);
    const Json& kpis = m_state->kpis();
    figureLine->addWidget(kpiCard(QStringLiteral("Orders"), QString::number(m_state->orders().size()), narrow));
    figureLine->addWidget(kpiCard(QStringLiteral("Pieces"),
                                  formatQty(numberAt(kpis, "totalPieces").value_or(numberAt(kpis, "totalQty").value_or(0))), narrow));
    if (const Json* paise = fieldAt(kpis, "totalPaise"); m_state->showRates() && paise && !paise->is_null())
        figureLine->addWidget(kpiCard(QStringLiteral("Value"), money(*paise), narrow, Palette::primary));
    wrap->addWidget(figures);
    return box;
}

// Cards have no column headers to press, so this bar offers the same sorting: a list of fields and
// a button that turns the direction. It also counts the rows of the present mode.
QWidget* OrderReportView::buildMobileSortBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("report-sort-bar"));
    auto* row = line(bar, Space::s);
    const bool items = m_state->mode() == QStringLiteral("items");
    const qint64 n = qint64(items ? m_state->items().size() : m_state->orders().size());
    auto* count = styled(counted(n, items ? QStringLiteral("line item") : QStringLiteral("order")), Palette::muted, TextSize::small,
                         Weight::semibold, bar);
    count->setObjectName(QStringLiteral("report-sort-count"));
    row->addWidget(count, 1);
    std::vector<std::pair<QString, QString>> options;
    for (const SortOption& option : m_state->sortOptionsForMode()) options.emplace_back(option.key, option.label);
    auto* sortBy = valueDropdown(QStringLiteral("Sort by"), options, m_state->effectiveSortField(),
                                 [this](const QString& key) { m_state->chooseSortField(key); }, bar);
    sortBy->setObjectName(QStringLiteral("report-sort-by"));
    sortBy->setFixedWidth(kSortWidth);
    row->addWidget(sortBy);
    const bool up = m_state->sortAscending();
    // The icon and the tooltip show the direction in force now, not the one a press would bring.
    auto* direction = iconButton(up ? upChevron() : markIcon(Mark::ChevronDown, tone(Palette::primary)),
                                 up ? QStringLiteral("Ascending") : QStringLiteral("Descending"), bar);
    direction->setObjectName(QStringLiteral("report-sort-direction"));
    connect(direction, &QToolButton::clicked, this, [this] { m_state->toggleSortDirection(); });
    row->addWidget(direction);
    return bar;
}

// Picks the widget for the present mode and width. The flag says that the rows lie in the page's
// own scroll area, as on a compact page, and not in a panel. The tables are given sorted rows to
// own, so a later change in the state does not alter a table that is already drawn.
QWidget* OrderReportView::buildReportContent(bool embedded)
{
    const QString& mode = m_state->mode();
    if (mode == QStringLiteral("demand")) return buildDemandList(embedded);
    const bool narrow = compact();
    const auto& rows = mode == QStringLiteral("items") ? m_state->items() : m_state->orders();
    if (!narrow) return mode == QStringLiteral("items") ? buildItemsTable(m_state->sorted(rows)) : buildSummaryTable(m_state->sorted(rows));
    // Cards show the first ones alone: only those are copied.
    std::vector<Json> first = m_state->sorted(rows, std::size_t(kMostCards));
    // The full count goes along with the shortened list, so the cards can say how many were left
    // out and tell an empty report from a cut one.
    return mode == QStringLiteral("items") ? buildItemCards(std::move(first), rows.size()) : buildSummaryCards(std::move(first), rows.size());
}

namespace {

// A wide view already puts its content in a panel, so the bare label will do there. On a compact
// page the caption gets a panel of its own.
QWidget* emptyCaption(const QString& text, bool inPanel)
{
    auto* label = caption(text);
    label->setObjectName(QStringLiteral("report-empty"));
    label->setAlignment(Qt::AlignCenter);
    if (!inPanel) return label;
    auto* panel = new Panel(label, {.padding = Space::xxl});
    return panel;
}

}  // namespace

// Describes the columns and leaves drawing to the table. A column's function turns one row into
// text, and its sort key is what a press on the header sends to the state; an empty key marks a
// header that does not sort.
QWidget* OrderReportView::buildSummaryTable(std::vector<Json> rows)
{
    if (rows.empty()) return emptyCaption(QStringLiteral("No orders match the current report filters."), false);
    std::vector<ReportColumn> columns{
        {QStringLiteral("Order #"), QStringLiteral("number"), ReportCell::Bold, [](const Json& r) { return textAt(r, "number"); }},
        {QStringLiteral("Date"), QStringLiteral("orderDate"), ReportCell::Plain, [](const Json& r) { return textAt(r, "orderDate"); }},
        {QStringLiteral("Customer"), QStringLiteral("company"), ReportCell::Plain, customerWithCity},
        {QStringLiteral("Salesman"), QStringLiteral("salesmanName"), ReportCell::Plain, [](const Json& r) { return textAt(r, "salesmanName"); }},
        {QStringLiteral("Boxes / Qty"), QString(), ReportCell::Plain, orderBoxesQty}};
    if (m_state->showRates())
        columns.push_back({QStringLiteral("Total"), QStringLiteral("totalPaise"), ReportCell::Money, [](const Json& r) {
                               // Only a number is formatted as money. A missing field or a JSON
                               // null shows a dash, so an unknown total is not read as zero.
                               const Json* paise = fieldAt(r, "totalPaise");
                               return paise && paise->is_number() ? money(*paise) : QStringLiteral("—");
                           }});
    columns.push_back({QStringLiteral("Status"), QStringLiteral("status"), ReportCell::Status, [](const Json& r) {
                           // An order without a status is shown as a draft. summaryCard() does the
                           // same, and the two have to agree for the wide and narrow pages to tell
                           // the same story.
                           const QString status = textAt(r, "status");
                           return status.isEmpty() ? QStringLiteral("Draft") : status;
                       }});
    // This column has no text function because its buttons are painted. Calling an empty
    // std::function throws, so code that reads a column's text has to pass this one by.
    columns.push_back({QStringLiteral("Actions"), QString(), ReportCell::Actions, {}});
    auto* table = new ReportTable(std::move(columns), std::move(rows));
    table->setObjectName(QStringLiteral("report-summary-table"));
    table->setSort(m_state->effectiveSortField(), m_state->sortAscending());
    table->setActions({.pdf = m_state->canExport(), .whatsApp = m_state->canWhatsApp(), .busy = m_state->busy()});
    connect(table, &ReportTable::headerTapped, this, [this](const QString& key) { m_state->tapSortHeader(key); });
    connect(table, &ReportTable::rowAction, this, [this, table](int row, ReportRowAction action) {
        // The row number counts in the table's own sorted rows. Looking it up in m_state->orders()
        // would hit another order as soon as the sorting differs. The id is copied out, so the
        // action does not depend on the table lasting until it ends.
        const QString id = textAt(table->rows()[std::size_t(row)], "id");
        if (action == ReportRowAction::Open) open(id);
        if (action == ReportRowAction::Pdf) exportOrderPdfRow(id);
        if (action == ReportRowAction::WhatsApp) shareOrderWhatsAppRow(id);
    });
    return table;
}

// One row is one line of an order, so several rows can share an order number. The Article column
// shows the code and the name but sorts by the name.
QWidget* OrderReportView::buildItemsTable(std::vector<Json> rows)
{
    if (rows.empty()) return emptyCaption(QStringLiteral("No line items match the current report filters."), false);
    std::vector<ReportColumn> columns{
        {QStringLiteral("Order #"), QStringLiteral("number"), ReportCell::Link, [](const Json& r) { return textAt(r, "number"); }},
        {QStringLiteral("Date"), QStringLiteral("orderDate"), ReportCell::Plain, [](const Json& r) { return textAt(r, "orderDate"); }},
        {QStringLiteral("Customer"), QStringLiteral("company"), ReportCell::Plain, [](const Json& r) { return textAt(r, "company"); }},
        {QStringLiteral("Article"), QStringLiteral("name"), ReportCell::Plain,
         [](const Json& r) { return textAt(r, "sku") + QStringLiteral(" · ") + textAt(r, "name"); }},
        {QStringLiteral("Size / Colour"), QString(), ReportCell::Plain, sizeColour},
        {QStringLiteral("Boxes / Qty"), QString(), ReportCell::Plain, itemBoxesQty}};
    if (m_state->showRates())
        columns.push_back({QStringLiteral("Amount"), QStringLiteral("totalPaise"), ReportCell::Money, [](const Json& r) {
                               const Json* paise = fieldAt(r, "totalPaise");
                               return paise && paise->is_number() ? money(*paise) : QStringLiteral("—");
                           }});
    columns.push_back({QStringLiteral("Status"), QString(), ReportCell::Status, [](const Json& r) { return textAt(r, "status"); }});
    auto* table = new ReportTable(std::move(columns), std::move(rows));
    table->setObjectName(QStringLiteral("report-items-table"));
    table->setSort(m_state->effectiveSortField(), m_state->sortAscending());
    connect(table, &ReportTable::headerTapped, this, [this](const QString& key) { m_state->tapSortHeader(key); });
    // This table offers one thing to press, the order number, so the kind of action is not looked
    // at. The order's key is orderId here; in the summary rows it is id.
    connect(table, &ReportTable::rowAction, this, [this, table](int row, ReportRowAction) {
        open(textAt(table->rows()[std::size_t(row)], "orderId"));
    });
    return table;
}

// The buttons of a summary card, matching the actions painted in the wide table. Each handler
// holds its own copy of the order id, because the row the card was made from is dropped once the
// last slice is done.
QWidget* OrderReportView::rowActions(const QString& orderId, QWidget* parent)
{
    auto* actions = new QWidget(parent);
    auto* row = line(actions, Space::s);
    auto* openButton = outlinedButton(QStringLiteral("Open"), actions);
    openButton->setObjectName(QStringLiteral("report-card-open"));
    connect(openButton, &QPushButton::clicked, this, [this, orderId] { open(orderId); });
    row->addWidget(openButton);
    if (m_state->canExport()) {
        auto* pdf = iconButton(sectionMark(QStringLiteral("download"), tone(Palette::primary)), QStringLiteral("Export PDF"), actions);
        pdf->setObjectName(QStringLiteral("report-card-pdf"));
        // Disabled rather than left out while an export runs, so the buttons of a card do not jump
        // about.
        pdf->setEnabled(!m_state->busy());
        connect(pdf, &QToolButton::clicked, this, [this, orderId] { exportOrderPdfRow(orderId); });
        row->addWidget(pdf);
    }
    if (m_state->canWhatsApp()) {
        auto* share = iconButton(sectionMark(QStringLiteral("speech"), tone(Palette::primary)), QStringLiteral("Share on WhatsApp"), actions);
        share->setObjectName(QStringLiteral("report-card-whatsapp"));
        share->setEnabled(!m_state->busy());
        connect(share, &QToolButton::clicked, this, [this, orderId] { shareOrderWhatsAppRow(orderId); });
        row->addWidget(share);
    }
    row->addStretch(1);
    return actions;
}

// The cards a narrow page draws: the first ones, with a word on the rest. The first slice is
// made with the page; the rest a slice a turn, so the page never waits for all of them.
QWidget* OrderReportView::cardList(std::vector<Json> rows, std::size_t total, const QString& noun, CardMaker make)
{
    // There is one store for pending cards, so an earlier list gives way before this one fills it.
    dropPendingCards();
    auto* list = new QWidget;
    auto* column = ::column(list, Space::sm);
    // This caption goes in first but ends up last, as makeCardSlice() inserts every card at its
    // own row number and so pushes the caption down. Told that 300 orders match when it holds 100,
    // it says that the first 100 of 300 are shown.
    if (total > rows.size())
        column->addWidget(caption(QStringLiteral("Showing the first %1 of %2. Narrow the filters to see the rest.")
                                      .arg(rows.size())
                                      .arg(counted(qint64(total), noun))));
    m_cards = {list, column, std::move(rows), make, 0};
    makeCardSlice();
    return list;
}

// True while a list is set and has rows without a card. After dropPendingCards() there is no list,
// so the answer is false.
bool OrderReportView::cardsPending() const { return m_cards.list && m_cards.next < m_cards.rows.size(); }

// Stops the timer before the store is emptied. Clearing it also frees the copied rows, which are
// of no use once their cards exist.
void OrderReportView::dropPendingCards()
{
    m_cardTimer->stop();
    m_cards = {};
}

void OrderReportView::makeCardSlice()
{
    if (!cardsPending()) {
        dropPendingCards();
        return;
    }
    // The first slice is made before the list has joined a page, so it is not visible yet and
    // needs neither the early show() nor the forced layout below.
    const bool showing = m_cards.list->isVisible();
    const std::size_t first = m_cards.next;
    // The last slice may be short. If a slice held 10 cards, 25 rows would come as 0 to 9, 10 to
    // 19 and 20 to 24.
    const std::size_t end = std::min(m_cards.rows.size(), m_cards.next + std::size_t(kCardSlice));
    std::vector<QWidget*> made;
    for (; m_cards.next < end; ++m_cards.next) {
        // Calls the maker chosen by the mode through a pointer to a member function. It gets a
        // reference into the store, so it must copy what its handlers need later.
        QWidget* card = (this->*m_cards.make)(m_cards.rows[m_cards.next], m_cards.list);
        // A card shown inside the page lays out the whole page again: each is shown before the
        // slice joins the column, so the page is laid out once a slice.
        if (showing) card->show();
        made.push_back(card);
    }
    // A card's place in the column is its row number. The second slice of 10 goes in from index
    // 10, exactly where the caption on the rest stands, if there is one, and moves it further
    // down.
    for (std::size_t i = 0; i < made.size(); ++i) m_cards.column->insertWidget(int(first + i), made[i]);
    // The page laid out with the slice in it before anything paints it: laying the column out
    // resizes the scrolled page, which then asks for a layout of its own.
    if (showing)
        for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Asked afresh, since the layout events may have run other code. Either the timer is set for
    // the next slice or the finished store is let go.
    if (cardsPending()) m_cardTimer->start();
    else dropPendingCards();
}

QWidget* OrderReportView::buildSummaryCards(std::vector<Json> rows, std::size_t total)
{
    if (total == 0) return emptyCaption(QStringLiteral("No orders match the current report filters."), true);
    return cardList(std::move(rows), total, QStringLiteral("order"), &OrderReportView::summaryCard);
}

// Makes the card of one order. It reads all it needs from the row now and keeps only the id for
// its handlers.
QWidget* OrderReportView::summaryCard(const Json& order, QWidget* list)
{
    const QString id = textAt(order, "id");
    const QString status = textAt(order, "status");
    CardFaceContent face{.head = {cardLine(textAt(order, "number"), Palette::primary, TextSize::body, Weight::bold),
                                  cardWrapped(customerWithCity(order), Palette::text, TextSize::label, Weight::regular)},
                         .headGap = Space::hair,
                         .headTag = statusCardTag(status.isEmpty() ? QStringLiteral("Draft") : status),
                         .gap = Space::xs};
    QStringList facts;
    // Empty parts are left out before joining, so a missing date or salesman leaves no stray dot
    // between the others.
    for (const char* key : {"orderDate", "salesmanName"})
        if (const QString value = textAt(order, key); !value.isEmpty()) facts << value;
    facts << orderBoxesQty(order) + QStringLiteral(" qty");
    face.blocks.push_back({.text = cardCaption(facts.join(QStringLiteral(" · ")))});
    if (const Json* paise = fieldAt(order, "totalPaise"); m_state->showRates() && paise && paise->is_number())
        face.blocks.push_back({.text = cardLine(money(*paise), Palette::primary, TextSize::body, Weight::bold)});
    auto* card = new Panel(nullptr, {.padding = Space::ml}, list);
    card->setObjectName(QStringLiteral("report-summary-card"));
    auto* body = new QWidget(card);
    card->content()->addWidget(body);
    auto* column = ::column(body, Space::xs);
    column->addWidget(new ReportCardFace(std::move(face), body));
    column->addWidget(rowActions(id, body));
    // A tap on the card opens the order, the same as its Open button. The handler holds a copy of
    // the id, as the row itself does not last as long as the card.
    onTap(card, [this, id] { open(id); });
    return card;
}

QWidget* OrderReportView::buildItemCards(std::vector<Json> rows, std::size_t total)
{
    if (total == 0) return emptyCaption(QStringLiteral("No line items match the current report filters."), true);
    return cardList(std::move(rows), total, QStringLiteral("line item"), &OrderReportView::itemCard);
}

// Makes the card of one order line. It has no buttons: a tap opens the order the line belongs to,
// found by orderId.
QWidget* OrderReportView::itemCard(const Json& item, QWidget* list)
{
    const QString orderId = textAt(item, "orderId");
    CardFaceContent face{.head = {cardWrapped(textAt(item, "sku") + QStringLiteral(" · ") + textAt(item, "name"), Palette::text,
                                              TextSize::body, Weight::bold)},
                         .headTag = statusCardTag(textAt(item, "status")),
                         .gap = Space::xs};
    CardFlow facts{.across = Space::s, .down = Space::xxs};
    // A line without size or colour gets no tag, where an empty one would show as a small coloured
    // blot.
    if (const QString variant = sizeColour(item); !variant.isEmpty()) {
        QColor fill = tone(Palette::primary);
        // Scales the tone's own alpha, so the fill is a faint wash of the same colour as the text.
        // From an opaque tone, 1.0 * 0.08 leaves an alpha of 0.08.
        fill.setAlphaF(fill.alphaF() * kTagTint);
        facts.pieces.push_back({.tag = CardTag{variant, tone(Palette::primary), fill}});
    }
    facts.pieces.push_back({.text = cardLine(itemBoxesQty(item), Palette::text, TextSize::label, Weight::semibold)});
    if (const Json* paise = fieldAt(item, "totalPaise"); m_state->showRates() && paise && paise->is_number())
        facts.pieces.push_back({.text = cardLine(money(*paise), Palette::primary, TextSize::label, Weight::bold)});
    face.blocks.push_back({.flow = std::move(facts)});
    QStringList where{textAt(item, "number")};
    for (const char* key : {"orderDate", "company"})
        if (const QString value = textAt(item, key); !value.isEmpty()) where << value;
    face.blocks.push_back({.text = cardCaption(where.join(QStringLiteral(" · ")))});
    auto* card = new Panel(nullptr, {.padding = Space::ml}, list);
    card->setObjectName(QStringLiteral("report-item-card"));
    card->content()->addWidget(new ReportCardFace(std::move(face), card));
    onTap(card, [this, orderId] { open(orderId); });
    return card;
}

// Shows what is to be made or sent, one row per article variant and in the state's own order. A
// wide view gives the rows to a DemandList; a compact page turns the first ones into cards like
// the other modes.
QWidget* OrderReportView::buildDemandList(bool embedded)
{
    const auto& rows = m_state->demand();
    if (rows.empty())
        return emptyCaption(QStringLiteral("No Accepted orders yet. Owner-confirmed orders appear here for factory production & "
                                           "dispatch planning."),
                            embedded);
    if (!embedded) {
        auto* list = new DemandList(m_state->sharedDemand(), m_state->showTally(), m_state->showPolicy());
        list->setObjectName(QStringLiteral("report-demand-list"));
        return list;
    }
    // The smaller of the two sizes keeps the end of the range inside the vector. With 3 rows and a
    // higher limit it copies 3, and the full count is still passed on for the caption.
    std::vector<Json> first(rows.begin(), rows.begin() + std::ptrdiff_t(std::min(rows.size(), std::size_t(kMostCards))));
    return cardList(std::move(first), rows.size(), QStringLiteral("article variant"), &OrderReportView::demandCard);
}

// Makes one demand card. It reacts to no tap, since a variant can sum up many orders and has no
// single one to open.
QWidget* OrderReportView::demandCard(const Json& demand, QWidget* list)
{
    const DemandView view = demandView(demand, m_state->showTally(), m_state->showPolicy());
    auto* card = new Panel(nullptr, {.padding = Space::ml}, list);
    auto* body = new ReportCardFace(demandFace(view), card);
    body->setObjectName(QStringLiteral("report-demand-row"));
    body->setProperty("tag", view.tag);
    card->content()->addWidget(body);
    return card;
}

// Does nothing for a row without an id or when the owner gave no function to call. The callers
// therefore pass on what they read from the row without testing it.
void OrderReportView::open(const QString& orderId)
{
    if (!orderId.isEmpty() && m_openOrder) m_openOrder(orderId);
}

// The click handlers drop the returned task. A QCoro task starts at once and runs on without its
// handle, so the coroutine can outlive the view, and the guarded pointer is how it finds out.
QCoro::Task<void> OrderReportView::pickCustomer()
{
    QPointer<OrderReportView> self(this);
    const std::optional<Json> chosen = co_await pickReportCustomer(this, m_context);
    // Ends here if the view went while the dialog was open, or if nothing was chosen. In the
    // second case the present customer filter stays.
    if (!self || !chosen) co_return;
    co_await m_state->applyCustomer(chosen);
}

QCoro::Task<void> OrderReportView::exportCsv()
{
    // Tested again although the button is disabled when busy: the button changes only with the
    // next redraw, and a second press could come before that.
    if (!m_state->canExport() || m_state->busy()) co_return;
    // Set before the first co_await, so that no other export can begin while this one is
    // suspended. Every path that still finds the view alive must reach setBusy(false), which is
    // why failures are caught and turned into text.
    m_state->setBusy(true);
    QPointer<OrderReportView> self(this);
    const QString mode = m_state->mode();
    // A reference to the state's own rows, which a reload could replace. It is used only up to the
    // building of the table, before the coroutine first suspends. The export takes all the rows
    // held, in the state's order, not the sorted or shortened ones on screen.
    const auto& rows = mode == QStringLiteral("items") ? m_state->items()
                       : mode == QStringLiteral("demand") ? m_state->demand()
                                                          : m_state->orders();
    std::optional<QString> notice;
    if (rows.empty()) {
        notice = QStringLiteral("Nothing to export for current filters.");
    } else {
        try {
            // The flags match what the tables and cards show, so the file follows the same rules
            // on rates, tally and policy as the screen.
            CsvTable table = reportCsvTable(mode, rows,
                                            {.rates = m_state->showRates(), .tally = m_state->showTally(), .policy = m_state->showPolicy()});
            const QString name = QStringLiteral("order-report-") + mode + QLatin1Char('-') + dateOnly(QDate::currentDate())
                                 + QStringLiteral(".csv");
            const QString path = co_await exportOrderCsv(name, std::move(table.titles), std::move(table.rows));
            notice = QStringLiteral("CSV saved: ") + path;
        } catch (...) {
            notice = failureText(std::current_exception());
        }
    }
    // Comes after the last suspension and before the first use of a member. If the view has gone
    // there is no one to tell and no busy flag left to clear.
    if (!self) co_return;
    // The notice is certain to be set by now: by the empty check, by the saved path or by the
    // failure text.
    toast(this, *notice);
    m_state->setBusy(false);
}

// The frame shared by the row actions: it takes the busy flag, loads the order, runs the action
// and reports its notice. Both parameters are taken by value so that they live in the coroutine's
// frame. The id may come from a table that a redraw deletes, and a lambda that is itself a
// coroutine reads its captures from the function object, which must last until it is done.
QCoro::Task<void> OrderReportView::withFreshOrder(QString orderId, std::function<QCoro::Task<std::optional<QString>>(Json)> act)
{
    if (m_state->busy() || orderId.isEmpty()) co_return;
    m_state->setBusy(true);
    QPointer<OrderReportView> self(this);
    std::optional<QString> notice;
    try {
        // The row holds a summary: the action reads the whole order as it stands now.
        Json order = co_await m_context.api().call(QStringLiteral("/order-forms/") + pathSegment(orderId));
        // The action uses the view through its captured this, so it must not start once the view
        // has gone.
        if (!self) co_return;
        notice = co_await act(std::move(order));
    } catch (...) {
        notice = failureText(std::current_exception());
    }
    if (!self) co_return;
    // An action that returns nothing ends without a message. A failure, whether from loading the
    // order or from the action, has always set one.
    if (notice) toast(this, *notice);
    m_state->setBusy(false);
}

QCoro::Task<void> OrderReportView::exportOrderPdfRow(QString orderId)
{
    // The right is tested here, while the busy flag and an empty id are left to withFreshOrder().
    if (!m_state->canExport()) co_return;
    co_await withFreshOrder(std::move(orderId), [this](Json order) -> QCoro::Task<std::optional<QString>> {
        const QString path = co_await exportOrderPdf(m_context, order, m_workspaceName);
        // An empty path means that there is no file to name, so the action ends quietly and the
        // busy flag is still cleared.
        if (path.isEmpty()) co_return std::nullopt;
        co_return QStringLiteral("Saved PDF: ") + path;
    });
}

// Follows the PDF action but depends on its own right. The view is passed along as well, and no
// notice is returned, so a success shows no toast from here while a failure still does.
QCoro::Task<void> OrderReportView::shareOrderWhatsAppRow(QString orderId)
{
    if (!m_state->canWhatsApp()) co_return;
    co_await withFreshOrder(std::move(orderId), [this](Json order) -> QCoro::Task<std::optional<QString>> {
        // The context carries the user's rights: the text leaves rates out for someone without them.
        co_await shareOrderOnWhatsApp(this, m_context, order, m_workspaceName);
        co_return std::nullopt;
    });
}
