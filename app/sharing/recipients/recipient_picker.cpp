/*
 * Builds the customer picker and keeps its widgets in step with a CatalogueRecipientPickerState,
 * which holds the search, filters, choices and results. User input is handed to that state; when
 * it signals updated, redraw copies its values back into the search box, filters, chips, summary
 * and rows. Rows are kept by customer id and reused between redraws, while the chips are rebuilt
 * as a whole when the text they show changes. All parts must exist before the first redraw, so the
 * constructor builds them, connects the signals and only then opens the state; the destructor
 * closes it.
 */
#include "sharing/recipients/recipient_picker.h"

#include "api/record_reader.h"
#include "api/values.h"
#include "customers/profile_value_chooser.h"
#include "kit/kit_layouts.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "sharing/recipients/recipient_picker_state.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFilterRowHeight = 64;
constexpr int kBusinessTypeWidth = 190;
// The widest a filter button's text may be, in pixels, before it is elided.
constexpr int kFilterTextWidth = 200;
constexpr int kPartGap = Space::m;
constexpr int kRowPadding = Space::sm;
constexpr int kFilterMark = 16;
// Each pair is the value given to the state, then the menu text. The value is also compared with
// the state's phoneChoice to tick the current entry, so it has to stay the same word the state
// uses.
const auto kPhoneChoices = {std::pair{"primary", "Primary number"}, std::pair{"secondary", "Secondary number"},
                            std::pair{"both", "Both numbers"}};

QIcon phoneIcon(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawRoundedRect(QRectF(7, 3, 10, 18), 2.5, 2.5);
        p.drawLine(QPointF(10.5, 18), QPointF(13.5, 18));
    }, color);
}

QIcon filterOffIcon(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        QPolygonF funnel;
        funnel << QPointF(4, 5) << QPointF(20, 5) << QPointF(14, 12.5) << QPointF(14, 19) << QPointF(10, 17)
               << QPointF(10, 12.5);
        p.drawPolygon(funnel);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
    }, color);
}

}  // namespace

// One customer: the tick, name and numbers, and the number menu for a customer with a second one.
class CatalogueRecipientPicker::Row : public QWidget
{
public:
    // The handlers read m_record when they run, not the record passed in here, so a row reused for
    // newer data acts on that data. The closing refresh fills in the texts and ticks, which is why
    // it comes after every child is made.
    Row(CatalogueRecipientPickerState& state, const Json& record, QWidget* parent) : QWidget(parent), m_state(state)
    {
        const QString id = idOf(record);
        setObjectName(QStringLiteral("recipient-row-") + id);
        auto* layout = line(this, Space::m);
        layout->setContentsMargins(0, kRowPadding, 0, kRowPadding);
        m_tick = new QCheckBox(this);
        m_tick->setObjectName(QStringLiteral("recipient-tick-") + id);
        layout->addWidget(m_tick, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Space::hair);
        m_title = new ClampedText(2, tone(Palette::text), nabruFont(kBodySize, Weight::semibold), this);
        m_title->setObjectName(QStringLiteral("recipient-title"));
        m_subtitle = new ClampedText(2, tone(Palette::muted), nabruFont(TextSize::small), this);
        m_subtitle->setObjectName(QStringLiteral("recipient-subtitle"));
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        layout->addLayout(texts, 1);
        m_phone = iconButton(phoneIcon(tone(Palette::primary)), QStringLiteral("Choose primary, secondary or both numbers"),
                             this);
        m_phone->setObjectName(QStringLiteral("recipient-phone-") + id);
        m_phone->setIconSize(QSize(Size::mark, Size::mark));
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("recipient-phone-menu"));
        // An action group is exclusive by default, so at most one of the three numbers is ticked.
        auto* group = new QActionGroup(m_menu);
        for (const auto& [value, text] : kPhoneChoices) {
            QAction* action = m_menu->addAction(QString::fromLatin1(text));
            action->setCheckable(true);
            action->setData(QString::fromLatin1(value));
            group->addAction(action);
            // triggered fires when the user picks an entry but not on setChecked, so the ticks set
            // in refresh do not come back as choices. The value is captured as a string of its own
            // for each action.
            connect(action, &QAction::triggered, this,
                    [this, phone = QString::fromLatin1(value)] { m_state.choosePhone(m_record, phone); });
        }
        connect(m_phone, &QToolButton::clicked, this, [this] {
            // Opens the menu at the button's lower left corner. popup returns at once and the
            // choice arrives later through triggered.
            m_menu->popup(m_phone->mapToGlobal(QPoint(0, m_phone->height())));
        });
        layout->addWidget(m_phone, 0, Qt::AlignTop);
        connect(m_tick, &QCheckBox::clicked, this, [this](bool on) { m_state.tick(m_record, on); });
        // A tap on the row flips the choice held by the state: chosen gives null for a customer
        // not chosen, which turns into a tick. The check box has its own handler and passes the
        // value it was clicked to.
        onTap(this, [this] { m_state.tick(m_record, !m_state.chosen(idOf(m_record))); });
        refresh(record);
    }

    // Called for a new row and again on each redraw that still lists the customer. Everything
    // shown is read from the record and the state, so the tick ends up as the state has it,
    // whatever a click left on the box.
    void refresh(const Json& record)
    {
        m_record = record;
        {
            // Setting the tick here mirrors the state and is no user action, so the box's signals
            // stay silent meanwhile.
            const QSignalBlocker quiet(m_tick);
            m_tick->setChecked(m_state.chosen(idOf(record)) != nullptr);
        }
        const QString title = CatalogueRecipientPickerState::rowTitle(record);
        m_tick->setAccessibleName(title);
        m_title->setText(title);
        m_subtitle->setText(m_state.rowSubtitle(record));
        // The menu stays built for customers without a second number; only the button that opens
        // it is hidden.
        m_phone->setVisible(CatalogueRecipientPickerState::hasSecondNumber(record));
        const QString phone = m_state.phoneChoice(record);
        // Ticks the entry whose value equals the state's choice and clears the others; a choice
        // outside the three values leaves none ticked.
        for (QAction* action : m_menu->actions()) action->setChecked(action->data().toString() == phone);
    }

private:
    // Held by reference and not owned: the picker creates the state and its rows, and the state is
    // needed as long as a row can be clicked or refreshed.
    CatalogueRecipientPickerState& m_state;
    Json m_record;
    QCheckBox* m_tick;
    ClampedText* m_title;
    ClampedText* m_subtitle;
    QToolButton* m_phone;
    QMenu* m_menu;
};

CatalogueRecipientPicker::CatalogueRecipientPicker(SalesApi* api, ChosenCustomers& selected,
                                                   std::function<void()> onChanged, bool allowMultiple, QWidget* parent)
    : QWidget(parent), m_state(new CatalogueRecipientPickerState(api, selected, std::move(onChanged), allowMultiple, this))
{
    setObjectName(QStringLiteral("recipient-picker"));
    auto* layout = column(this, kPartGap);
    layout->addWidget(buildSearch());
    layout->addWidget(buildFilters());
    m_oneAtATime = wrapped(caption(QStringLiteral("Your staff access allows one customer at a time."), this));
    m_oneAtATime->setObjectName(QStringLiteral("recipient-one-at-a-time"));
    m_oneAtATime->setVisible(!allowMultiple);
    layout->addWidget(m_oneAtATime);
    // Stays in place as an empty column while the chips inside it come and go; redrawChips relies
    // on it having a layout.
    m_chipsHolder = new QWidget(this);
    column(m_chipsHolder, 0);
    layout->addWidget(m_chipsHolder);
    layout->addWidget(buildSummary());
    m_progress = new NabruProgress({}, this);
    m_progress->setObjectName(QStringLiteral("recipient-loading"));
    layout->addWidget(m_progress);
    layout->addWidget(buildError());

    m_list = new ClearScrollArea(this);
    m_list->setObjectName(QStringLiteral("sharing-customer-picker"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("recipient-rows"));
    m_rowColumn = column(m_rows, 0);
    m_loadMore = outlinedButton(QStringLiteral("Load more customers"), m_rows);
    m_loadMore->setObjectName(QStringLiteral("recipient-load-more"));
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_state->load(); });
    // The button and the stretch are the column's last two items. redrawRows inserts rows from
    // index 0, so the button stays below the last row and the stretch keeps a short list at the
    // top.
    m_rowColumn->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    m_rowColumn->addStretch(1);
    m_list->setWidget(m_rows);
    layout->addWidget(m_list, 1);
    // The list's place when it has nothing to show.
    m_empty = caption(QStringLiteral("No matching customers. Try another search or add a customer."), this);
    m_empty->setObjectName(QStringLiteral("recipient-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    // The label expands with the same stretch as the list. redrawRows shows exactly one of the
    // two, so the parts above keep their places when the list runs empty.
    m_empty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(m_empty, 1);
    // The state is told the distance left to the bottom, not the position: with a maximum of 1000
    // and a value of 940 it receives 60.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_state->onScroll(m_list->verticalScrollBar()->maximum() - value);
    });

    // Connected before open, so an update signalled while opening is not missed. The redraw after
    // open fills the widgets even when no signal came.
    connect(m_state, &CatalogueRecipientPickerState::updated, this, &CatalogueRecipientPicker::redraw);
    connect(m_state, &CatalogueRecipientPickerState::notice, this, [this](const QString& text) { toast(this, text); });
    m_state->open();
    redraw();
}

CatalogueRecipientPicker::~CatalogueRecipientPicker()
{
    // Runs before the QWidget destructor deletes the children, so the state still exists here.
    m_state->close();
}

QWidget* CatalogueRecipientPicker::buildSearch()
{
    const SearchField field = profileSearchField(QStringLiteral("Search customer, contact or phone"), this);
    m_search = field.edit;
    m_search->setObjectName(QStringLiteral("recipient-search"));
    m_search->setMaxLength(CatalogueRecipientPickerState::kSearchLimit);
    m_clearSearch = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear search"), field.frame);
    m_clearSearch->setObjectName(QStringLiteral("recipient-clear-search"));
    field.frame->setTrailing(m_clearSearch);
    // textChanged fires for typing and for setText alike, which is why redraw blocks the box's
    // signals when it writes the state's text back.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setSearchText(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_state->submitSearch(); });
    // The box is not emptied here; that follows when redraw finds the state's text different.
    // Focus goes to the box so the user can type on, as the clear button hides once there is no
    // text.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        m_state->clearSearch();
        m_search->setFocus(Qt::OtherFocusReason);
    });
    return field.frame;
}

// The button starts without text and is stored under the filter's number, where redrawFilters
// finds it to set the text and fitFilterRow to set the height. It has no parent until the filter
// row's layout takes it in.
QPushButton* CatalogueRecipientPicker::filterButton(RecipientFilter which)
{
    QPushButton* button = outlinedButton(QString());
    button->setObjectName(QStringLiteral("recipient-filter-") + CatalogueRecipientPickerState::filterTitle(which));
    // The returned task is not kept. A QCoro task runs on without its handle, so chooseFilter
    // itself has to check that the picker still exists.
    connect(button, &QPushButton::clicked, this, [this, which] { chooseFilter(which); });
    m_filterButtons.insert(int(which), button);
    return button;
}

QWidget* CatalogueRecipientPicker::buildFilters()
{
    auto* area = new ClearScrollArea(this);
    area->setObjectName(QStringLiteral("recipient-filters"));
    // The sideways scroll bar stands under the row, not over its controls.
    area->setFixedHeight(kFilterRowHeight + area->horizontalScrollBar()->sizeHint().height());
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* strip = new QWidget;
    auto* row = line(strip, Space::sm);
    // Every control of the row stands on the drop-down's baseline with its outline's height: the
    // drop-down keeps room above its outline for the floating label.
    for (const RecipientFilter which : {RecipientFilter::City, RecipientFilter::Segment, RecipientFilter::Brand})
        row->addWidget(filterButton(which), 0, Qt::AlignBottom);
    // The drop-down reports the text picked, not its value, so the handler looks the text up among
    // the state's items. This works only while the item texts differ from one another.
    m_businessType = dropdown(QStringLiteral("Business type"), QStringLiteral("All customers"), {},
                              [this](const QString& text) {
                                  for (const auto& [value, item] : m_state->businessTypeItems())
                                      if (item == text) m_state->setBusinessType(value);
                              },
                              strip);
    m_businessType->setFixedWidth(kBusinessTypeWidth);
    // Lets eventFilter see the drop-down being resized or polished, after which the heights of its
    // neighbours are worked out again.
    m_businessType->installEventFilter(this);
    row->addWidget(m_businessType, 0, Qt::AlignBottom);
    m_clearFilters = textButton(QStringLiteral("Clear filters"), strip);
    m_clearFilters->setObjectName(QStringLiteral("recipient-clear-filters"));
    m_clearFilters->setIcon(filterOffIcon(tone(Palette::primary)));
    m_clearFilters->setIconSize(QSize(kFilterMark, kFilterMark));
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { m_state->clearFilters(); });
    row->addWidget(m_clearFilters, 0, Qt::AlignBottom);
    row->addStretch(1);
    area->setWidget(strip);
    // Needs the filter buttons, the drop-down and the clear button, so it comes after all of them
    // are made.
    fitFilterRow();
    return area;
}

// The drop-down's hint includes the room above its outline, which is taken off: a hint of 64 with
// the outline starting at 8 makes the buttons 56 high. As the row aligns its controls at the
// bottom, their tops then meet the outline's top as well.
void CatalogueRecipientPicker::fitFilterRow()
{
    const int outlineTop = int(m_businessType->frame()->outline().top());
    const int height = m_businessType->sizeHint().height() - outlineTop;
    for (QPushButton* button : std::as_const(m_filterButtons)) button->setFixedHeight(height);
    m_clearFilters->setFixedHeight(height);
}

bool CatalogueRecipientPicker::eventFilter(QObject* watched, QEvent* event)
{
    // The drop-down's height follows the style once it is polished.
    if (watched == m_businessType && (event->type() == QEvent::Resize || event->type() == QEvent::Polish)) fitFilterRow();
    // The event is only observed; passing it on lets the drop-down handle it as usual.
    return QWidget::eventFilter(watched, event);
}

QWidget* CatalogueRecipientPicker::buildSummary()
{
    auto* holder = new QWidget(this);
    auto* row = line(holder, Space::sm);
    m_selectedOnly = chipButton(QString(), holder);
    m_selectedOnly->setObjectName(QStringLiteral("recipient-selected-only"));
    // The new value is the opposite of the state's, not of the chip's own checked look, which
    // redraw sets again from the state.
    connect(m_selectedOnly, &QPushButton::clicked, this, [this] { m_state->setSelectedOnly(!m_state->selectedOnly()); });
    m_clearSelected = textButton(QStringLiteral("Clear selected customers"), holder);
    m_clearSelected->setObjectName(QStringLiteral("recipient-clear-selected"));
    connect(m_clearSelected, &QPushButton::clicked, this, [this] { m_state->clearSelected(); });
    m_total = caption(QString(), holder);
    m_total->setObjectName(QStringLiteral("recipient-total"));
    row->addWidget(m_selectedOnly);
    row->addWidget(m_clearSelected);
    row->addStretch(1);
    row->addWidget(m_total);
    return holder;
}

// The row is built once and stays; redraw shows it while the state has an error and fills in the
// text.
QWidget* CatalogueRecipientPicker::buildError()
{
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("recipient-error"));
    auto* row = line(m_errorRow, Space::m);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setObjectName(QStringLiteral("recipient-error-text"));
    m_errorText->setWordWrap(true);
    styleLabel(m_errorText, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.45);
    QPushButton* retry = outlinedButton(QStringLiteral("Retry"), m_errorRow);
    retry->setObjectName(QStringLiteral("recipient-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { m_state->retry(); });
    // The text takes the row's width, so a short failure reads on one line before "Retry".
    row->addWidget(m_errorText, 1);
    row->addWidget(retry, 0, Qt::AlignVCenter);
    return m_errorRow;
}

// Offers one filter's options with the current value preselected and stores the answer. The
// function is suspended while the chooser is open, so `which` is taken by value and stays valid
// until the end.
QCoro::Task<void> CatalogueRecipientPicker::chooseFilter(RecipientFilter which)
{
    // The picker may be destroyed while the chooser is open. After the co_await no member may be
    // used until this pointer has been tested.
    const QPointer<CatalogueRecipientPicker> self(this);
    const QString current = m_state->filter(which);
    QStringList initial;
    if (!current.isEmpty()) initial << current;
    ProfileChooserOptions options;
    options.multiple = false;
    const std::optional<QStringList> chosen =
        co_await chooseProfileValues(this, CatalogueRecipientPickerState::filterTitle(which),
                                     m_state->filterOptions(which), initial, options);
    // No result leaves the filter as it was. An empty list is an answer too: it goes on to the
    // next line and clears the filter.
    if (!self || !chosen) co_return;
    m_state->setFilter(which, chosen->isEmpty() ? QString() : chosen->last());
}

void CatalogueRecipientPicker::redraw()
{
    const CatalogueRecipientPickerState& state = *m_state;
    // Written only when it differs: while the user types, box and state usually agree, and a
    // needless setText would move the cursor to the end.
    if (m_search->text() != state.searchText()) {
        const QSignalBlocker quiet(m_search);
        m_search->setText(state.searchText());
    }
    // Set on each redraw from the box's text, since a change made with blocked signals announces
    // itself to nobody.
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    redrawFilters();
    redrawChips();
    const int chosenCount = int(state.selected().size());
    m_selectedOnly->setText(QStringLiteral("Selected (%1)").arg(chosenCount));
    m_selectedOnly->setChecked(state.selectedOnly());
    m_clearSelected->setEnabled(chosenCount > 0);
    m_total->setText(counted(state.total(), QStringLiteral("matching customer")));
    // The total counts matches of the search, so it is hidden while the list shows only the chosen
    // customers.
    m_total->setVisible(!state.selectedOnly());
    m_progress->setVisible(state.loading());
    m_errorRow->setVisible(state.error().has_value());
    m_errorText->setText(state.error().value_or(QString()));
    redrawRows();
}

void CatalogueRecipientPicker::redrawFilters()
{
    for (const RecipientFilter which : {RecipientFilter::City, RecipientFilter::Segment, RecipientFilter::Brand}) {
        QPushButton* button = m_filterButtons.value(int(which));
        // The tooltip and the accessible name carry the full text, because the button itself may
        // show it cut short.
        const QString text = CatalogueRecipientPickerState::filterButtonText(
            CatalogueRecipientPickerState::filterTitle(which), m_state->filter(which), m_state->filterOptions(which));
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, kFilterTextWidth));
    }
    const auto items = m_state->businessTypeItems();
    QStringList texts;
    // The first item stands in when the state's business type matches none of them. The list must
    // therefore never be empty, as front has no meaning then.
    QString shown = items.front().second;
    for (const auto& [value, text] : items) {
        texts << text;
        if (value == m_state->businessType()) shown = text;
    }
    // Options and value are set only when they differ, since this runs on every update, including
    // those that have nothing to do with the filters.
    if (m_businessType->options() != texts) m_businessType->setOptions(texts);
    if (m_businessType->value() != shown) m_businessType->setValue(shown);
    // The object name changes with the state, so a lookup by name has to use the current identity;
    // the member pointer stays the same.
    m_businessType->setObjectName(m_state->businessTypeIdentity());
    m_clearFilters->setVisible(m_state->hasFilters());
}

void CatalogueRecipientPicker::redrawChips()
{
    const ChosenCustomers& selected = m_state->selected();
    // Chips are made again only when the chosen customers or their numbers changed.
    QString key;
    std::vector<Json> entries;
    for (const auto& [id, entry] : selected) {
        // The line breaks keep neighbouring fields apart: without them id "1" with company "23"
        // and id "12" with company "3" would give the same key. The key holds just what a chip
        // shows or hands back, so a further field on the chip has to be added here too.
        key += id + QLatin1Char('\n') + textAt(entry, "company") + QLatin1Char('\n') + textAt(entry, "recipientPhone")
               + QLatin1Char('\n');
        // Works on a copy, leaving the chosen customers untouched. An entry that is no object
        // becomes an empty one, and a missing id is filled in from the map's key, because the
        // chip's remove button reports the id it finds in the entry.
        Json shown = entry;
        if (!shown.is_object()) shown = Json::object();
        if (!shown.contains("id")) shown["id"] = us(id);
        entries.push_back(std::move(shown));
    }
    if (m_chips && key == m_chipsShown) return;
    m_chipsShown = key;
    // The click on a chip's remove button can lead here through the state's update, so the old
    // chips are hidden now and deleted later, once that button's signal has finished.
    if (m_chips) {
        m_chips->hide();
        m_chips->deleteLater();
        m_chips = nullptr;
    }
    m_chipsHolder->setVisible(!entries.empty());
    if (entries.empty()) return;
    // Only removal is wired up: there is no open action, no active chip, and with 0 items the
    // texts carry no counts.
    m_chips = catalogueRecipientChips(entries, std::nullopt, {}, [this](const QString& id) { m_state->unchoose(id); },
                                      nullptr, 0, m_chipsHolder);
    m_chipsHolder->layout()->addWidget(m_chips);
    m_chips->show();
}

// Reuses the rows of customers still listed, drops the others and then puts the column in order.
// With A, B, C cached and B, C, D to show, B and C are refreshed, D is made and A is deleted.
void CatalogueRecipientPicker::redrawRows()
{
    const std::vector<Json> shown = m_state->shownRows();
    QStringList order;
    QHash<QString, Row*> kept;
    for (const Json& record : shown) {
        const QString id = idOf(record);
        // A repeated id keeps its first record. Going on would make a second row and overwrite the
        // first in the map, leaving that one on screen with nothing to remove it.
        if (kept.contains(id)) continue;
        // take also removes the entry from the old cache, so whatever remains there after the loop
        // is no longer listed.
        Row* row = m_rowCache.take(id);
        if (row) row->refresh(record);
        else row = new Row(*m_state, record, m_rows);
        kept.insert(id, row);
        order << id;
    }
    // Rows no longer listed go; the next list makes them again.
    for (Row* row : std::as_const(m_rowCache)) {
        // Deleted later for the same reason as the chips: a click on this very row may have
        // started the redraw.
        m_rowColumn->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rowCache = std::move(kept);
    // A row that was added or dropped changes the list of ids, so an equal order means each row is
    // already in the column and the layout can be left alone.
    if (order != m_rowOrder) {
        // Takes out the kept rows of the old order before any is inserted. Ids whose rows were
        // dropped above are no longer in the cache and are passed over.
        for (const QString& id : std::as_const(m_rowOrder))
            if (Row* row = m_rowCache.value(id)) m_rowColumn->removeWidget(row);
        int at = 0;
        for (const QString& id : std::as_const(order)) {
            Row* row = m_rowCache.value(id);
            m_rowColumn->removeWidget(row);
            m_rowColumn->insertWidget(at++, row);
            row->show();
        }
        m_rowOrder = order;
    }
    // While a load is running an empty list is not yet a result, so the "No matching customers"
    // text waits until it has ended.
    const bool empty = order.isEmpty() && !m_state->loading();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    m_loadMore->setVisible(m_state->showsLoadMore());
    // The button stays visible but disabled during a load, so a second click cannot ask for more
    // meanwhile.
    m_loadMore->setEnabled(!m_state->loading());
}
