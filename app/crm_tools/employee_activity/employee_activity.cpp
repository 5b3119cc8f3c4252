/*
 * Builds the activity page once, then keeps it in step with `EmployeeActivityState`, which owns
 * the filters, the page number and the last answer. A control's handler passes the user's choice
 * to the state; the state emits `changed`, and `redraw` reads the values back from it. The
 * connection to `changed` and the call of `start` come last in the constructor, because `redraw`
 * needs the widgets made above them. Chips, dropdowns and employee cards are refreshed on each
 * change, while the entries are set again only for a new answer or when the list becomes empty or
 * stops being so.
 */
#include "crm_tools/employee_activity/employee_activity.h"

#include "crm_tools/employee_activity/activity_entry_list.h"

#include "api/record_reader.h"
#include "api/values.h"
#include "crm_tools/employee_activity/employee_activity_state.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_date.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_pager.h"
#include "kit/kit_panel.h"
#include "kit/kit_search_field.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The search field may shrink below its width; the other three widths are fixed.
constexpr int kSearchWidth = 420;
constexpr int kChoiceWidth = 190;
constexpr int kDateWidth = 160;
constexpr int kCardWidth = 170;

// A button reads "&" as a mnemonic mark.
QString buttonText(QString text)
{
    // "Quotes & Orders" goes in as "Quotes && Orders" and shows with one "&"; a single one would
    // be dropped from the shown text.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Keeps the order of the choices, since the dropdown handlers turn a picked index back into a
// choice by position.
QStringList labelsOf(const std::vector<ActivityChoice>& choices)
{
    QStringList labels;
    for (const ActivityChoice& choice : choices) labels << choice.label;
    return labels;
}

// Needs at least one choice: a value that is not found falls back to the first, which is the "All"
// entry in both lists the state builds.
QString labelOf(const std::vector<ActivityChoice>& choices, const QString& value)
{
    for (const ActivityChoice& choice : choices)
        if (choice.value == value) return choice.label;
    return choices.front().label;
}

QLabel* styledText(const QString& text, qreal size, int weight, QRgb ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(nabruFont(size, weight));
    setTextColor(label, tone(ink));
    // Names come from records, so text such as "<b>" must show as written; a QLabel would
    // otherwise guess and render it as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One employee's card: name and count; the filtered one on pale green with a thicker green edge.
class EmployeeCard : public QWidget
{
public:
    // The look is settled here for good: a change of filter does not update a card, `drawCards`
    // makes new ones instead.
    EmployeeCard(const QString& name, qint64 count, bool chosen, QWidget* parent) : QWidget(parent), m_chosen(chosen)
    {
        setFixedWidth(kCardWidth);
        auto* texts = column(this, Space::xxs);
        texts->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
        auto* title = new ElidedText(name, nabruFont(TextSize::label, Weight::bold), tone(Palette::text), QWIDGETSIZE_MAX, this);
        title->setObjectName(QStringLiteral("employee-card-name"));
        texts->addWidget(title);
        auto* figure = styledText(counted(count, QStringLiteral("action")), TextSize::small, Weight::semibold,
                                  chosen ? Palette::primary : Palette::muted, this);
        figure->setObjectName(QStringLiteral("employee-card-count"));
        texts->addWidget(figure);
    }

    [[nodiscard]] bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal edge = m_chosen ? 2 * Size::line : Size::line;
        // A pen paints half its width on each side of the path, so the box is drawn in by half the
        // edge: an edge of 2 moves each side in by 1. Without this the outer half would be cut off
        // at the widget's border.
        const QRectF box = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
        painter.setPen(QPen(tone(m_chosen ? Palette::primary : Palette::border), edge));
        painter.setBrush(tone(m_chosen ? Palette::paleGreen : Palette::surface));
        painter.drawRoundedRect(box, Radius::chip, Radius::chip);
    }

private:
    bool m_chosen;
};

// A row narrower than the page is stretched to fill it and a wider one scrolls. `setWidget` takes
// ownership of `content`, so callers may make it without a parent.
QScrollArea* sidewaysScroll(QWidget* content, QWidget* parent)
{
    auto* scroll = new ClearScrollArea(parent);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

// Room for a row `height` high and, below it, the scroll bar when one shows. Given, since
// children made after the page was shown are not laid out yet.
void fitSidewaysScroll(QScrollArea* scroll, int height)
{
    // The bar's height is reserved whether or not it shows, so the area keeps one height when the
    // bar comes and goes.
    const int bar = scroll->horizontalScrollBar()->sizeHint().height();
    scroll->setFixedHeight(height + bar + Space::xxs);
}

} // namespace

EmployeeActivity::EmployeeActivity(SectionContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_state(new EmployeeActivityState(m_context, this))
{
    setObjectName(QStringLiteral("employee-activity"));
    auto* outer = column(this);
    m_scroll = new ClearScrollArea(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto* inner = new QWidget(m_scroll);
    m_scroll->setWidget(inner);
    m_scroll->setWidgetResizable(true);
    auto* page = column(inner, Space::l);
    // Level with the shell's top bar, as the other whole pages stand.
    page->setContentsMargins(Space::xxs, Space::ml, Space::xxs, Space::xxl);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(Space::xxs);
    auto* title = titleText(QStringLiteral("Employee activity"), {.size = TextSize::pageTitle}, inner);
    title->setObjectName(QStringLiteral("employee-activity-title"));
    titles->addWidget(title);
    titles->addWidget(wrapped(caption(QStringLiteral("Private to the business owner. Track team work cleanly across "
                                                     "customers, catalogue, sharing, and Tally."),
                                      inner)));
    page->addLayout(titles);

    // The search field with its clear button.
    const SearchField search = magnifierSearchField(QStringLiteral("Search employee, customer, article or action"),
                                                    shellIcon(QStringLiteral("search"), tone(Palette::muted)), Size::mark, inner);
    m_searchFrame = search.frame;
    m_search = search.edit;
    m_searchFrame->setObjectName(QStringLiteral("activity-search"));
    m_searchFrame->setMaximumWidth(kSearchWidth);
    m_search->setObjectName(QStringLiteral("activity-search-edit"));
    m_searchClear = new QToolButton(m_searchFrame);
    m_searchClear->setObjectName(QStringLiteral("activity-search-clear"));
    m_searchClear->setIcon(markIcon(Mark::Close, tone(Palette::muted)));
    m_searchClear->setToolTip(QStringLiteral("Clear search"));
    m_searchClear->setAccessibleName(QStringLiteral("Clear search"));
    m_searchClear->setAutoRaise(true);
    m_searchClear->setCursor(Qt::PointingHandCursor);
    // The field keeps its height while the clear button is away.
    QSizePolicy keep = m_searchClear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_searchClear->setSizePolicy(keep);
    m_searchFrame->setTrailing(m_searchClear);
    // `textEdited` fires for typing but not for `setText` or `clear`, so filling or emptying the
    // field from code does not start a search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_searchClear->setVisible(!text.isEmpty());
        m_state->setSearchText(text);
    });
    connect(m_searchClear, &QToolButton::clicked, this, [this] {
        // As `clear` does not raise `textEdited`, the button is hidden and the state told by hand.
        // The state then loads at once instead of waiting for a pause in typing.
        m_search->clear();
        m_searchClear->hide();
        m_state->clearSearch();
    });
    page->addWidget(m_searchFrame);

    // The category chips, scrolling sideways.
    auto* chipRow = new QWidget;
    auto* chipLine = line(chipRow, Space::s);
    for (const QString& category : kActivityCategories) {
        QPushButton* chip = chipButton(buttonText(activityCategoryLabel(category)), chipRow);
        chip->setObjectName(QStringLiteral("activity-category-") + category);
        // Read back by `drawChips` to find the chip of the present category; the button's text is
        // no key, being a label with its "&" doubled.
        chip->setProperty("category", category);
        chip->setIcon(activityIcon(categoryIcon(category), tone(Palette::primary)));
        chip->setCheckable(true);
        // A click flips a checkable chip by itself, even to off when it was on. `setCategory`
        // loads again, and the redraw that follows sets the check marks from the state.
        connect(chip, &QPushButton::clicked, this, [this, category] {
            m_state->setCategory(category);
        });
        chipLine->addWidget(chip);
        m_chips.push_back(chip);
    }
    chipLine->addStretch(1);
    auto* chips = sidewaysScroll(chipRow, inner);
    chips->setObjectName(QStringLiteral("activity-categories"));
    // Measured once, as the chips are all in the row by now; later redraws change only their check
    // and enabled state.
    fitSidewaysScroll(chips, chipRow->sizeHint().height());
    page->addWidget(chips);

    // The filters.
    auto* filterBar = new QWidget(inner);
    filterBar->setObjectName(QStringLiteral("activity-filters"));
    auto* filters = new WrapRow(Space::s, Space::s, filterBar);
    // Holds just the "All" entry until a redraw fills in what the state offers.
    m_employee = dropdown(QStringLiteral("Employee"), QStringLiteral("All employees"), {QStringLiteral("All employees")}, {},
                          filterBar);
    m_employee->setObjectName(QStringLiteral("activity-employee"));
    m_employee->setFixedWidth(kChoiceWidth);
    // By index: two employees may share a name.
    connect(m_employee->comboBox(), &QComboBox::activated, this, [this](int index) {
        // Asked for again, the choices match the shown options, as `drawChoices` fills those from
        // the same call in the same order. Index 0 is "All employees" with an empty value, which
        // lifts the filter.
        const auto choices = m_state->employeeChoices();
        if (index >= 0 && index < int(choices.size())) m_state->setEmployeeFilter(choices[index].value);
    });
    m_action = dropdown(QStringLiteral("Action type"), QStringLiteral("All actions"), {QStringLiteral("All actions")}, {},
                        filterBar);
    m_action->setObjectName(QStringLiteral("activity-action"));
    m_action->setFixedWidth(kChoiceWidth);
    // `activated` comes from a user's pick and not from a value set by code, so `drawChoices` can
    // set the shown value without starting a load.
    connect(m_action->comboBox(), &QComboBox::activated, this, [this](int index) {
        const auto choices = m_state->actionChoices();
        if (index >= 0 && index < int(choices.size())) m_state->setActionFilter(choices[index].value);
    });
    const DateFieldOptions dateOptions{.clearable = true, .placeholder = QStringLiteral("Any date")};
    m_from = new DateField(QStringLiteral("From"), std::nullopt,
                           [this](const std::optional<QString>& date) { m_state->setFromDate(date); }, dateOptions, filterBar);
    m_from->setObjectName(QStringLiteral("activity-from"));
    m_from->setFixedWidth(kDateWidth);
    m_to = new DateField(QStringLiteral("Through"), std::nullopt,
                         [this](const std::optional<QString>& date) { m_state->setToDate(date); }, dateOptions, filterBar);
    m_to->setObjectName(QStringLiteral("activity-to"));
    m_to->setFixedWidth(kDateWidth);
    m_clearFilters = textButton(QStringLiteral("Clear filters"), filterBar);
    m_clearFilters->setObjectName(QStringLiteral("activity-clear-filters"));
    // `redraw` does not touch the search field, so it is emptied here; the other filters are put
    // back by the redraw that `clearFilters` sets off.
    connect(m_clearFilters, &QPushButton::clicked, this, [this] {
        m_search->clear();
        m_searchClear->hide();
        m_state->clearFilters();
    });
    m_refresh = outlinedButton(QStringLiteral("Refresh"), filterBar);
    m_refresh->setObjectName(QStringLiteral("activity-refresh"));
    m_refresh->setIcon(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)));
    // Asks again for the present page with the present filters, without going back to the first
    // page.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_state->load(); });
    for (QWidget* w : std::initializer_list<QWidget*>{m_employee, m_action, m_from, m_to, m_clearFilters, m_refresh})
        filters->addWidget(w);
    page->addWidget(filterBar);

    // The employee cards, scrolling sideways.
    auto* cardRow = new QWidget;
    // Kept so that `drawCards` can empty and refill the row while the scroll area around it stays.
    m_cards = line(cardRow, Space::s);
    m_cardsScroll = sidewaysScroll(cardRow, inner);
    m_cardsScroll->setObjectName(QStringLiteral("activity-employee-cards"));
    page->addWidget(m_cardsScroll);

    m_error = wrapped(plainText(bodyText(QString(), inner)));
    m_error->setObjectName(QStringLiteral("activity-error"));
    setTextColor(m_error, tone(Palette::danger));
    page->addWidget(m_error);
    m_progress = new NabruProgress({}, inner);
    m_progress->setObjectName(QStringLiteral("activity-progress"));
    page->addWidget(m_progress);

    m_entries = new ActivityEntryList(inner);
    m_entries->setObjectName(QStringLiteral("activity-entries"));
    page->addWidget(m_entries);
    m_empty = emptyState(QStringLiteral("No recorded activity matches these filters."), QString(), nullptr, inner);
    m_empty->setObjectName(QStringLiteral("activity-empty"));
    // Must start hidden to match `m_drawnEmpty`, which starts false: `redraw` calls `drawRows`
    // only when that value or the revision differs, so a visible notice would stay up during the
    // first load.
    m_empty->hide();
    page->addWidget(m_empty);

    m_footer = wrapped(caption(QString(), inner));
    m_footer->setObjectName(QStringLiteral("activity-footer"));
    page->addWidget(m_footer);
    m_pager = new KitPager({.name = QStringLiteral("activity-pager"), .parts = QStringLiteral("activity")}, inner);
    // The state checks the step itself, so a click during a load or past the last page does
    // nothing.
    connect(m_pager, &KitPager::pageAsked, this, [this](KitPager::Step step) {
        step == KitPager::Step::previous ? m_state->previousPage() : m_state->nextPage();
    });
    page->addWidget(m_pager);
    page->addStretch(1);

    // Connected before `start`, which announces the beginning of its load at once and so already
    // runs `redraw`.
    connect(m_state, &EmployeeActivityState::changed, this, &EmployeeActivity::redraw);
    m_state->start();
    // The search text restored by `start` is put in here, as `redraw` leaves this field alone.
    m_search->setText(m_state->searchText());
    m_searchClear->setVisible(!m_state->searchText().isEmpty());
    // Draws the page even when the load returned early and emitted nothing.
    redraw();
}

EmployeeActivity::~EmployeeActivity()
{
    // The state is a child of this page and is deleted only later, by the base class's destructor.
    // Closing it first stops the search timer and makes it drop a late answer, so no `changed`
    // from either reaches a half-destroyed page.
    m_state->close();
}

void EmployeeActivity::redraw()
{
    const EmployeeActivityState& s = *m_state;
    drawChips();
    drawChoices();
    drawCards();
    m_error->setVisible(s.error().has_value());
    m_error->setText(s.error().value_or(QString()));
    m_progress->setVisible(s.loading());
    // During a load the list does not count as empty, so the notice stays away until it is known
    // that nothing matches.
    const bool empty = !s.loading() && s.items().empty();
    // Emptiness is compared beside the revision because a failed first load brings no new
    // revision, yet the notice has to appear. Typing in the search field also emits `changed`, and
    // then the rows are left as they are.
    if (s.answerRevision() != m_drawnRevision || empty != m_drawnEmpty) drawRows();
    m_footer->setText(s.footerText());
    m_pager->setPlace({.text = s.pageText(), .canGoPrevious = s.canGoPrevious(), .canGoNext = s.canGoNext(), .busy = s.loading()});
}

void EmployeeActivity::drawChips()
{
    // The check mark follows the state and not the click, so a restored or cleared category shows
    // here too.
    for (QPushButton* chip : m_chips) {
        chip->setChecked(chip->property("category").toString() == m_state->category());
        chip->setEnabled(!m_state->loading());
    }
}

void EmployeeActivity::drawChoices()
{
    const EmployeeActivityState& s = *m_state;
    // The options go in before the value that has to be one of them. The state adds an active
    // filter the answer does not list, so `labelOf` finds it instead of falling back to "All
    // employees".
    const auto employees = s.employeeChoices();
    m_employee->setOptions(labelsOf(employees));
    m_employee->setValue(labelOf(employees, s.employeeFilter()));
    m_employee->setEnabled(!s.loading());
    const auto actions = s.actionChoices();
    m_action->setOptions(labelsOf(actions));
    m_action->setValue(labelOf(actions, s.actionFilter()));
    m_action->setEnabled(!s.loading());
    // The date fields stay enabled during a load, unlike the dropdowns: a newer load replaces the
    // one still running.
    m_from->setValue(s.fromDate());
    m_to->setValue(s.toDate());
    m_clearFilters->setVisible(s.hasActiveFilters());
    m_clearFilters->setEnabled(!s.loading());
    m_refresh->setEnabled(!s.loading());
}

void EmployeeActivity::drawCards()
{
    const EmployeeActivityState& s = *m_state;
    // Old cards go before the totals are checked, so an answer without totals leaves none behind
    // in the hidden row.
    clearLayout(m_cards);
    const auto totals = s.employeeTotals();
    m_cardsScroll->setVisible(!totals.empty());
    if (totals.empty()) return;
    // A guarded pointer for the tap handlers: a tap handled after the page is gone does nothing.
    const QPointer<EmployeeActivity> self(this);
    int cardHeight = 0;
    for (const Json& entry : totals) {
        // An entry without an id is not marked as chosen: with no filter set `employeeFilter` is
        // empty too, and comparing "" with "" alone would turn the card green.
        const QString id = idOf(entry);
        auto* card = new EmployeeCard(textAt(entry, "name"), qint64(numberAt(entry, "count").value_or(0)),
                                      !id.isEmpty() && id == s.employeeFilter(), m_cardsScroll->widget());
        card->setObjectName(QStringLiteral("activity-employee-card"));
        card->setProperty("employee", id);
        card->setProperty("chosen", !id.isEmpty() && id == s.employeeFilter());
        card->setEnabled(!s.loading());
        onTap(card, [self, id] {
            if (self && !self->m_state->loading()) self->m_state->toggleEmployee(id);
        });
        m_cards->addWidget(card);
        // The tallest card sets the height of the row: hints of 58 and 62 give 62.
        cardHeight = std::max(cardHeight, card->sizeHint().height());
    }
    // Takes up the spare width on the right, so a few cards stay together at the left.
    m_cards->addStretch(1);
    fitSidewaysScroll(m_cardsScroll, cardHeight);
}

void EmployeeActivity::drawRows()
{
    const EmployeeActivityState& s = *m_state;
    m_drawnRevision = s.answerRevision();
    // Has to be worked out just as in `redraw`; if the two differed, the rows would be set again
    // at every change.
    m_drawnEmpty = !s.loading() && s.items().empty();
    m_empty->setVisible(m_drawnEmpty);
    m_entries->setVisible(!m_drawnEmpty);
    m_entries->setRows(m_drawnEmpty ? std::vector<ActivityRow>{} : s.rows());
}
