/*
 * Builds the customer directory screen and keeps it in step with a CustomerDirectoryViewState,
 * which holds the filters, page, rows, selection and errors. Controls call methods of that state,
 * and its updated() signal runs redraw(), which reads the values back, so the widgets are a
 * picture of the state and not a second copy of it. Chips, facets and rows are rebuilt when a
 * remembered text or version differs and are otherwise left standing. The constructor builds the
 * parts, connects the signals, opens the state and draws once, in that order; the destructor
 * closes the state. Dialogs are opened by the state through the functions that dialogs() hands it.
 */
#include "customers/customer_directory_view.h"

#include "api/record_reader.h"
#include "api/sales_api.h"
#include "customers/customer_bulk_edit_dialog.h"
#include "customers/customer_directory_choices.h"
#include "customers/customer_sort.h"
#include "customers/profile_value_chooser.h"
#include "kit/kit_layouts.h"
#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_catalogue_scroll.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_key_rows.h"
#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An empty list names the filters only when the user set one.
QString directoryEmptyText(const CustomerDirectoryViewState& state)
{
    // Tested before the follow-up mode, so a filtered follow-up list that comes out empty blames
    // the filters and does not claim that nothing is due.
    if (state.hasActiveFilters()) return QStringLiteral("No matching customers. Adjust your filters or add a customer.");
    if (state.parameters().followUpMode)
        return QStringLiteral("No follow-ups due. Customers whose follow-up date has come show here.");
    return QStringLiteral("No customers yet. Add a customer to start your directory.");
}

constexpr int kPartGap = Space::m;
constexpr int kRowGap = Space::s;
constexpr int kRowPadding = Space::m;
constexpr int kMarkSize = 16;
constexpr int kAvatarIcon = 20;
constexpr int kDropdownWidth = 230;
constexpr int kConfirmWidth = 480;
// Room for the cards' shadows inside the scrolling list.
constexpr int kShadowRoom = 3;
// The weight given to a rule's badge colour when it is mixed into a card's surface colour in Row.
constexpr qreal kTint = 0.08;
// The order in which the facet chips stand in their row, and in which redrawFacets() writes their
// part of the comparison text.
const DirectoryFacet kFacets[] = {DirectoryFacet::City, DirectoryFacet::Category, DirectoryFacet::Brand,
                                  DirectoryFacet::Source, DirectoryFacet::TallyGroup};
// Indexed by the enumerator's number in facetChip(), so the names must keep the order of
// DirectoryFacet: City is 0 and gives "city", TallyGroup is 4 and gives "tally-group". A new
// enumerator needs its name here at the same position, or the lookup reads past the end.
const char* const kFacetNames[] = {"city", "category", "brand", "source", "tally-group"};

// Draws a rounded box from (4, 4) to (20, 20) and a tick inside it as two strokes that meet at
// (11, 15).
QIcon selectAllIcon(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
        p.drawLine(QPointF(8, 12), QPointF(11, 15));
        p.drawLine(QPointF(11, 15), QPointF(16.5, 9));
    }, color);
}

QIcon chevronIcon(Mark mark, const QColor& color)
{
    return markIcon(mark, color);
}

// The labels of key-label choices, in order.
QStringList labelsOf(const ProfileValues& values)
{
    QStringList labels;
    for (const auto& [key, label] : values) labels << label;
    return labels;
}

// Gives an empty text for a key that is not among the values. The drop-downs in redrawFacets()
// rely on that to fall back to the label of their default choice.
QString labelOf(const ProfileValues& values, const QString& key)
{
    for (const auto& [known, label] : values)
        if (known == key) return label;
    return {};
}

// The way back from a shown label to its key, needed because the drop-downs report the label that
// was picked. When two entries share a label, the first one's key is returned.
std::optional<QString> keyOf(const ProfileValues& values, const QString& label)
{
    for (const auto& [key, shown] : values)
        if (shown == label) return key;
    return std::nullopt;
}

// Folds keys and labels into one text, so that a changed list of choices can be found by comparing
// strings. Entries are joined by 0x1f, while redrawFacets() joins whole parts by 0x1e, which keeps
// the two levels apart.
QString signature(const ProfileValues& values)
{
    QStringList parts;
    for (const auto& [key, label] : values) parts << key + QLatin1Char('=') + label;
    return parts.join(QChar(0x1f));
}

// Asks before a bulk delete and resumes with the answer once the dialog has finished. Any result
// but Accepted counts as no, so Cancel, Escape and closing the window all keep the customers.
// Without a parent there is no window to ask in, and the answer is no as well.
QCoro::Task<bool> confirmCustomerDelete(QWidget* parent, int count)
{
    if (!parent) co_return false;
    auto* text = bodyText(QStringLiteral("This permanently deletes the selected customer records, their logged "
                                         "conversation history, and phone links."));
    text->setWordWrap(true);
    auto* actions = new DialogActions;
    QPushButton* cancel = outlinedButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("delete-cancel"));
    QPushButton* remove = filledButton(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("delete-confirm"));
    actions->add(cancel);
    actions->add(remove);
    auto* dialog = new DialogFrame(QStringLiteral("Delete %1 customers?").arg(count), QString(), text, actions,
                                   parent->window());
    // The dialog deletes itself on closing, so nothing here has to free it on either answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("directory-delete-question"));
    dialog->setPreferredWidth(kConfirmWidth);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() shows the dialog modal to its window and returns at once; the coroutine then waits in
    // dialogFinished() while the event loop goes on running.
    dialog->open();
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}

// A row that scrolls sideways, as high as what it holds plus its scroll bar when that shows.
class SidewaysArea : public ClearScrollArea
{
public:
    explicit SidewaysArea(QWidget* parent) : ClearScrollArea(parent)
    {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        // The fixed vertical policy makes the layout take the height of sizeHint() as it is, so
        // the row neither stretches nor gets squeezed when the window's height changes.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Takes the strip as the scrolled widget and listens to its events. setWidget() makes the area
    // its owner, and eventFilter() compares against widget(), so the strip has to be set for its
    // layout requests to count.
    void hold(QWidget* strip)
    {
        setWidget(strip);
        strip->installEventFilter(this);
    }

    // The height follows the strip, plus the scroll bar's height when the strip is wider than the
    // viewport. A strip 900 wide and 40 high with a bar of 12 asks for 52 in a viewport of 600,
    // and for 40 once the viewport is 1000 wide. With no strip the content height is 0.
    [[nodiscard]] QSize sizeHint() const override
    {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        const bool overflows = widget() && widget()->sizeHint().width() > viewport()->width();
        return {ClearScrollArea::sizeHint().width(), content + (overflows ? horizontalScrollBar()->sizeHint().height() : 0)};
    }

    // A minimum width of 0 lets the window become narrower than the chips, which then scroll; the
    // height may not fall below the hint.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A layout request reaches the strip when its chips are added, removed or change size.
        // updateGeometry() then makes the surrounding layout ask for sizeHint() again; without it
        // the row would keep its old height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return ClearScrollArea::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first so that the viewport has its new width when sizeHint()
        // compares the strip with it.
        ClearScrollArea::resizeEvent(event);
        // Whether the scroll bar needs room follows the width.
        if (height() != sizeHint().height()) updateGeometry();
    }
};

}  // namespace

// One customer's card: tick, avatar, name with its tags, details and stage, and a chevron.
class CustomerDirectoryView::Row : public Panel
{
public:
    // The card keeps its own copy of the record, so it can go on using it when the state has
    // replaced its items. The tick box exists only for a tickable row, and the methods below test
    // m_tick for null.
    Row(CustomerDirectoryViewState& state, const Json& record, bool tickable, const QPixmap& avatar, QWidget* parent)
        : Panel(nullptr, {.padding = kRowPadding}, parent), m_state(state), m_record(record), m_id(idOf(record))
    {
        setObjectName(QStringLiteral("customer-row"));
        const CustomerRowRule rule = customerRowRule(state.runtime(), record);
        // A rule without a badge leaves the panel's normal colour.
        if (rule.badge) setColor(mix(tone(Palette::surface), *rule.badge, kTint));

        auto* holder = new QWidget(this);
        auto* row = line(holder, Space::m);
        if (tickable) {
            m_tick = new QCheckBox(holder);
            m_tick->setObjectName(QStringLiteral("customer-tick"));
            // The row is the stop and Space on it ticks.
            m_tick->setFocusPolicy(Qt::NoFocus);
            m_tick->setChecked(state.isSelected(m_id));
            // clicked comes from the user's press or from click(), not from setChecked(), so
            // setting the initial tick above does not report a selection. The record goes along
            // with the id because the state keeps the records of selected customers, also those on
            // other pages.
            connect(m_tick, &QCheckBox::clicked, this, [this](bool on) { m_state.setSelected(m_id, m_record, on); });
            row->addWidget(m_tick, 0, Qt::AlignVCenter);
        }
        auto* mark = new QLabel(holder);
        mark->setPixmap(avatar);
        row->addWidget(mark, 0, Qt::AlignVCenter);

        auto* texts = new QWidget(holder);
        auto* lines = column(texts, Space::hair);
        auto* titleLine = new QWidget(texts);
        auto* titleRow = line(titleLine, Space::s);
        auto* company = new ClampedText(1, tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), titleLine);
        company->setObjectName(QStringLiteral("customer-company"));
        company->setText(textAt(record, "company"));
        company->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Centred on a tag's height, so a tagged row keeps its lines together.
        titleRow->addWidget(company, 1, Qt::AlignVCenter);
        // The tag widget is made only when the record yields a text, so an untagged row leaves no
        // gap in the title line.
        if (const auto tally = customerTallyTag(record)) {
            auto* tallyTag = tag(*tally, {}, titleLine);
            tallyTag->setObjectName(QStringLiteral("customer-tally-tag"));
            titleRow->addWidget(tallyTag);
        }
        if (!rule.flagLabel.isEmpty()) {
            // A rule may carry a flag label without a badge colour; the tag then takes the primary
            // colour while the card itself stays untinted.
            auto* flag = tag(rule.flagLabel, {.color = rule.badge.value_or(tone(Palette::primary))}, titleLine);
            flag->setObjectName(QStringLiteral("customer-flag"));
            titleRow->addWidget(flag);
        }
        lines->addWidget(titleLine);
        auto* subtitle = new ClampedText(2, tone(Palette::muted), nabruFont(TextSize::small), texts);
        subtitle->setObjectName(QStringLiteral("customer-subtitle"));
        // The detail line and the stage stand on lines of their own.
        subtitle->setText(customerRowSubtitle(record).replace(QLatin1Char('\n'), QChar::LineSeparator));
        lines->addWidget(subtitle);
        row->addWidget(texts, 1);

        auto* chevron = new QLabel(holder);
        chevron->setPixmap(markIcon(Mark::ChevronRight, tone(Palette::muted)).pixmap(kMarkSize, kMarkSize));
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        content()->addWidget(holder);

        // Without an onOpen function m_open stays empty and the card gets no tap handler.
        if (state.parameters().onOpen) {
            // m_open is copied into the tap handler and the keyboard list, so it holds a guarded
            // pointer to the state and does nothing once the state is gone.
            const QPointer<CustomerDirectoryViewState> owner(&state);
            m_open = [owner, record] {
                if (!owner) return;
                // The function is copied out of the parameters so that the operation owns what it
                // runs. action() takes the operation by value, together with the captured function
                // and record, and reloads the directory after the customer was opened and the task
                // has ended.
                const auto open = owner->parameters().onOpen;
                owner->action([open, record]() -> QCoro::Task<void> { co_await open(record); });
            };
            onTap(this, m_open);
        }
    }

    // What the keyboard can do on this row. The open action may be empty, and the tick action is
    // set only for a row with a box. It uses click() rather than setChecked() so that the keyboard
    // takes the same path to setSelected() as the mouse.
    [[nodiscard]] KeyRowActions keys()
    {
        KeyRowActions actions{.open = m_open};
        if (m_tick) actions.tick = [this] { m_tick->click(); };
        return actions;
    }

    // Brings the box in line with the state after the selection changed elsewhere, for instance
    // through "Select page" or "Clear". A box whose tick the selection did not take is set back
    // here too. Signals are blocked because this reflects a choice and does not make one.
    void syncTick()
    {
        if (!m_tick) return;
        const QSignalBlocker quiet(m_tick);
        m_tick->setChecked(m_state.isSelected(m_id));
    }

private:
    CustomerDirectoryViewState& m_state;
    Json m_record;
    QString m_id;
    QCheckBox* m_tick = nullptr;
    // Shared by the tap handler and keys(), so both open the customer in the same way.
    std::function<void()> m_open;
};

// The order of the steps matters. The dialogs are set before the state opens, buildSearch() runs
// before the keyboard list is given m_search, and the layout order is the order on screen from top
// to bottom.
CustomerDirectoryView::CustomerDirectoryView(CustomerDirectoryParameters parameters, QWidget* parent)
    : QWidget(parent), m_state(new CustomerDirectoryViewState(std::move(parameters), this))
{
    setObjectName(QStringLiteral("customer-directory"));
    m_state->setDialogs(dialogs());
    // The icon widget serves only to draw the avatar once; its pixmap is kept for all the rows and
    // the widget is deleted again, before it could show up as a child of the view.
    auto* avatarSource = tintedIcon(QStringLiteral("person"), Size::avatar, kAvatarIcon, Size::avatar / 2.0, this);
    m_avatar = avatarSource->pixmap();
    delete avatarSource;

    auto* layout = column(this, kPartGap);
    layout->addWidget(buildHeader());
    layout->addWidget(buildToolbar());
    layout->addWidget(buildSearch());
    // sideways() returns the scrolling area and fills in m_chipRow, the layout inside it that
    // redrawChips() later works on.
    m_chipArea = sideways(QStringLiteral("directory-chips"), m_chipRow);
    GuideAnchor::markWidget(m_chipArea, QStringLiteral("filters"));
    layout->addWidget(m_chipArea);
    m_facetArea = sideways(QStringLiteral("directory-facets"), m_facetRow);
    layout->addWidget(m_facetArea);
    layout->addWidget(buildBulkBar());
    m_progress = new NabruProgress({}, this);
    m_progress->setObjectName(QStringLiteral("directory-loading"));
    layout->addWidget(m_progress);
    layout->addWidget(buildError());
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("directory-counter"));
    styleLabel(m_counter, tone(Palette::muted), nabruFont(TextSize::small), 1.4);
    layout->addWidget(m_counter);

    m_list = new ClearScrollArea(this);
    m_list->setObjectName(QStringLiteral("directory-list"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("directory-rows"));
    m_rowColumn = column(rows, kRowGap);
    m_rowColumn->setContentsMargins(kShadowRoom, 0, kShadowRoom, kShadowRoom);
    m_empty = caption(QString(), rows);
    m_empty->setObjectName(QStringLiteral("directory-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    // The empty notice stays at index 0 of the column for good and the stretch stays last.
    // redrawRows() counts on this and inserts the cards between them.
    m_rowColumn->addWidget(m_empty);
    m_rowColumn->addStretch(1);
    m_list->setWidget(rows);
    m_keys = new KeyRowList(m_list);
    m_keys->setEntry(m_search);
    // "Go to top" and "Go to bottom" over the list, as the catalogue's lists have them.
    layout->addWidget(new CatalogueScrollNavigation(m_list->verticalScrollBar(), m_list, QStringLiteral("customers"), this), 1);
    layout->addWidget(buildPaging());

    // Connected before open(), so that a change announced while the state opens is drawn.
    connect(m_state, &CustomerDirectoryViewState::updated, this, &CustomerDirectoryView::redraw);
    connect(m_state, &CustomerDirectoryViewState::pageMoved, this, [this] { m_list->verticalScrollBar()->setValue(0); });
    m_state->open();
    // Draws the starting state whether or not open() announced anything; until then the buttons
    // with counts have no text and no part has been shown or hidden.
    redraw();
}

// The state is a child object and would be deleted only by the base class, after this class's own
// members are gone. Closing it here writes the kept state and drops answers still due while the
// view is whole.
CustomerDirectoryView::~CustomerDirectoryView()
{
    m_state->close();
}

// Gives the state its way to ask and tell the user without knowing any widget. Each function holds
// a guarded pointer to the view, and when the view is gone it answers as if the user had
// cancelled, or shows no toast.
CustomerDirectoryDialogs CustomerDirectoryView::dialogs()
{
    const QPointer<CustomerDirectoryView> self(this);
    CustomerDirectoryDialogs dialogs;
    dialogs.choose = [self](QString title, ProfileValues values, QStringList initial)
        -> QCoro::Task<std::optional<QStringList>> {
        if (!self) co_return std::nullopt;
        ProfileChooserOptions options;
        // The chooser can also take several values; a directory facet holds a single one.
        options.multiple = false;
        co_return co_await chooseProfileValues(self, std::move(title), std::move(values), std::move(initial), options);
    };
    dialogs.confirmDelete = [self](int count) -> QCoro::Task<bool> {
        if (!self) co_return false;
        co_return co_await confirmCustomerDelete(self, count);
    };
    dialogs.bulkEdit = [self](std::vector<Json> records) -> QCoro::Task<std::optional<std::vector<Json>>> {
        // Without a service there is nothing to save to, so the answer is the same as for a
        // cancelled dialog. The test also comes before the pointer is dereferenced on the next
        // line.
        if (!self || !self->m_state->parameters().api) co_return std::nullopt;
        SalesApi& api = *self->m_state->parameters().api;
        const bool owner = self->m_state->parameters().isOwner;
        co_return co_await openCustomerBulkEditDialog(self, api, std::move(records), owner);
    };
    dialogs.toast = [self](const QString& text) {
        if (self) toast(self, text);
    };
    return dialogs;
}

QWidget* CustomerDirectoryView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = line(header, Space::m);
    m_title = titleText(m_state->parameters().followUpMode ? QStringLiteral("Follow-ups") : QStringLiteral("Customers"),
                        {.size = TextSize::pageTitle}, header);
    m_title->setObjectName(QStringLiteral("directory-title"));
    row->addWidget(m_title);
    row->addStretch(1);
    // The button exists only when the caller gave a way to add customers. The function is copied
    // for the click handler, which runs it through action() so that the list is loaded again
    // afterwards.
    if (const auto add = m_state->parameters().onAdd) {
        QPushButton* plus = headerButton(filledButton(QString(), header), QStringLiteral("plus"), tone(Palette::onDark),
                                         QStringLiteral("new-lead"));
        plus->setObjectName(QStringLiteral("directory-add"));
        plus->setToolTip(QStringLiteral("Add customer"));
        plus->setAccessibleName(QStringLiteral("Add customer"));
        // The returned task is let go on purpose of running by itself: a QCoro task starts at once
        // and goes on when its handle is dropped. The other click handlers that start a task do
        // the same.
        connect(plus, &QPushButton::clicked, this, [this, add] { m_state->action(add); });
        row->addWidget(plus);
    }
    return header;
}

QWidget* CustomerDirectoryView::buildToolbar()
{
    auto* bar = new QWidget(this);
    auto* row = new WrapRow(Space::sm, Space::sm, bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_sort = new CustomerSortPicker(m_state->filters().sort, [this](const QString& key) { m_state->setSort(key); }, bar);
    row->addWidget(m_sort);
    // Adds one import button, or none when the caller gave no such operation. The helper uses
    // references to locals and runs only while the bar is built; the click handler inside it takes
    // its own copy of the operation, since it lives on.
    const auto importButton = [&](const QString& text, const QString& name,
                                  const std::function<QCoro::Task<void>()>& operation) {
        if (!operation) return;
        QPushButton* button = outlinedButton(text, bar);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, operation] { m_state->action(operation); });
        row->addWidget(button);
    };
    importButton(QStringLiteral("Import contacts"), QStringLiteral("directory-import-contacts"),
                 m_state->parameters().onImportContacts);
    importButton(QStringLiteral("Import from Tally"), QStringLiteral("directory-import-tally"),
                 m_state->parameters().onImportTally);
    // Made in every case and shown by redraw() while a filter is active.
    m_clearFilters = textButton(QStringLiteral("Clear filters"), bar);
    m_clearFilters->setObjectName(QStringLiteral("directory-clear-filters"));
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { m_state->clearFilters(); });
    row->addWidget(m_clearFilters);
    return bar;
}

QWidget* CustomerDirectoryView::buildSearch()
{
    const SearchField field = profileSearchField(QStringLiteral("Search customers, contacts, cities or requirements"), this);
    m_search = field.edit;
    m_search->setObjectName(QStringLiteral("directory-search"));
    GuideAnchor::markWidget(field.frame, QStringLiteral("search"));
    m_clearSearch = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear search"), field.frame);
    m_clearSearch->setObjectName(QStringLiteral("directory-clear-search"));
    field.frame->setTrailing(m_clearSearch);
    // Set before textChanged is connected, so that filling in the state's text does not count as
    // typing and start a search.
    m_search->setText(m_state->searchText());
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearSearch->setVisible(!text.isEmpty());
        m_state->setSearchText(text);
    });
    // Clearing goes past the textChanged handler: with signals blocked, the edit does not start
    // the typing pause, and clearSearch() loads at once instead. The handler's other work, hiding
    // the button, therefore has to be done here. Focus goes back to the field because the button
    // that was clicked has just been hidden.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        {
            const QSignalBlocker quiet(m_search);
            m_search->clear();
        }
        m_clearSearch->setVisible(false);
        m_state->clearSearch();
        m_search->setFocus(Qt::OtherFocusReason);
    });
    return field.frame;
}

// Makes an empty row that scrolls sideways. The area is returned and its inner layout comes back
// through the row reference, so the caller can fill it later. The strip is made without a parent
// because hold() hands it to the area.
QWidget* CustomerDirectoryView::sideways(const QString& name, QHBoxLayout*& row)
{
    auto* area = new SidewaysArea(this);
    area->setObjectName(name);
    // Its chips are the stops; they take its place in the Tab order as they are made.
    area->setFocusPolicy(Qt::NoFocus);
    auto* strip = new QWidget;
    row = line(strip, Space::s);
    row->addStretch(1);
    area->hold(strip);
    return area;
}

QWidget* CustomerDirectoryView::buildBulkBar()
{
    // The bar is built whatever the rights are; redraw() decides by canTick() whether it shows,
    // since that answer can change after the view was built.
    m_bulkBar = new QWidget(this);
    m_bulkBar->setObjectName(QStringLiteral("directory-bulk-bar"));
    auto* row = line(m_bulkBar, Space::s);
    m_selectPage = outlinedButton(QStringLiteral("Select page"), m_bulkBar);
    m_selectPage->setObjectName(QStringLiteral("directory-select-page"));
    m_selectPage->setIcon(selectAllIcon(tone(Palette::primary)));
    connect(m_selectPage, &QPushButton::clicked, this, [this] { m_state->selectPage(); });
    // This button and the two after it start without text, because their labels carry the number
    // of selected customers and are written by redraw().
    m_clearSelection = textButton(QString(), m_bulkBar);
    m_clearSelection->setObjectName(QStringLiteral("directory-clear-selection"));
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { m_state->clearSelection(); });
    m_bulkEdit = outlinedButton(QString(), m_bulkBar);
    m_bulkEdit->setObjectName(QStringLiteral("directory-bulk-edit"));
    m_bulkEdit->setIcon(shellIcon(QStringLiteral("note-pen"), tone(Palette::primary)));
    connect(m_bulkEdit, &QPushButton::clicked, this, [this] { m_state->bulkEdit(); });
    m_delete = outlinedButton(QString(), m_bulkBar);
    m_delete->setObjectName(QStringLiteral("directory-delete"));
    setButtonDanger(m_delete);
    m_delete->setIcon(shellIcon(QStringLiteral("bin"), tone(Palette::danger)));
    connect(m_delete, &QPushButton::clicked, this, [this] { m_state->bulkDelete(); });
    for (QPushButton* button : {m_selectPage, m_clearSelection, m_bulkEdit, m_delete}) row->addWidget(button);
    row->addStretch(1);
    return m_bulkBar;
}

QWidget* CustomerDirectoryView::buildError()
{
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("directory-error"));
    auto* row = line(m_errorRow, Space::m);
    m_errorText = plainText(new QLabel(m_errorRow));
    m_errorText->setObjectName(QStringLiteral("directory-error-text"));
    m_errorText->setWordWrap(true);
    styleLabel(m_errorText, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.45);
    QPushButton* retry = outlinedButton(QStringLiteral("Retry"), m_errorRow);
    retry->setObjectName(QStringLiteral("directory-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { m_state->retry(); });
    row->addWidget(m_errorText, 1);
    row->addWidget(retry, 0, Qt::AlignVCenter);
    return m_errorRow;
}

QWidget* CustomerDirectoryView::buildPaging()
{
    auto* paging = new QWidget(this);
    auto* row = line(paging, Space::s);
    m_previous = outlinedButton(QStringLiteral("Previous"), paging);
    m_previous->setObjectName(QStringLiteral("directory-previous"));
    m_previous->setIcon(chevronIcon(Mark::ChevronLeft, tone(Palette::primary)));
    connect(m_previous, &QPushButton::clicked, this, [this] { m_state->previousPage(); });
    m_next = outlinedButton(QStringLiteral("Next"), paging);
    m_next->setObjectName(QStringLiteral("directory-next"));
    m_next->setIcon(chevronIcon(Mark::ChevronRight, tone(Palette::primary)));
    // The chevron stands after the word.
    m_next->setLayoutDirection(Qt::RightToLeft);
    connect(m_next, &QPushButton::clicked, this, [this] { m_state->nextPage(); });
    row->addWidget(m_previous);
    row->addStretch(1);
    row->addWidget(m_next);
    return paging;
}

// Copies the state into the widgets. It runs after each updated() signal and may be called at any
// time, as it changes nothing in the state. Controls that would start another load are disabled
// while one is running.
void CustomerDirectoryView::redraw()
{
    const CustomerDirectoryViewState& state = *m_state;
    const bool loading = state.loading();
    m_sort->setValue(state.filters().sort);
    m_clearFilters->setVisible(state.hasActiveFilters());
    m_clearFilters->setEnabled(!loading);
    // The text is set only when it differs, because setText() moves the cursor to the end and
    // would disturb someone typing in the middle. Signals are blocked so that a text coming from
    // the state is not sent back to it as a new search.
    if (m_search->text() != state.searchText()) {
        const QSignalBlocker quiet(m_search);
        m_search->setText(state.searchText());
    }
    // Needed here as well, since the blocked signal above keeps the textChanged handler from
    // showing or hiding the button.
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    redrawChips();
    redrawFacets();

    const bool bulk = state.canTick();
    m_bulkBar->setVisible(bulk);
    const int selected = int(state.selectedIds().size());
    m_selectPage->setEnabled(!loading && !state.items().empty());
    // One suffix for the three labels: with 12 customers selected they read "Clear (12)", "Bulk
    // edit (12)" and "Delete (12)". The number covers the whole selection, not just the page in
    // view.
    const QString count = QStringLiteral(" (%1)").arg(selected);
    m_clearSelection->setText(QStringLiteral("Clear") + count);
    m_clearSelection->setVisible(selected > 0);
    m_clearSelection->setEnabled(!loading);
    m_bulkEdit->setText(QStringLiteral("Bulk edit") + count);
    // Two conditions hold together for this button and for Delete: something is selected, and the
    // state offers the action.
    m_bulkEdit->setVisible(selected > 0 && state.canBulkEdit());
    m_bulkEdit->setEnabled(!loading);
    m_delete->setText(QStringLiteral("Delete") + count);
    m_delete->setVisible(selected > 0 && state.canDelete());
    m_delete->setEnabled(!loading);

    m_progress->setVisible(loading);
    m_errorRow->setVisible(state.error().has_value());
    m_errorText->setText(state.error().value_or(QString()));
    m_counter->setText(directoryCounterText(state));
    redrawRows();
    m_previous->setEnabled(state.canGoPrevious());
    // With 100 customers a page and a total of 250, Next is open on pages 0 and 1, and closed on
    // page 2, since 300 is not below 250. Both buttons are closed during a load.
    m_next->setEnabled(state.canGoNext());
}

void CustomerDirectoryView::redrawChips()
{
    const QStringList chips = directoryChips(*m_state);
    const QString chosen = directoryChosenChip(*m_state);
    // The chips and the chosen one as a single text, compared with what was last drawn. An
    // unchanged row is left alone, so its buttons keep their focus through redraws that concern
    // other parts. The 0x1e mark is always in it, so the text is never empty and the first call
    // builds the row.
    const QString shown = chips.join(QChar(0x1f)) + QChar(0x1e) + chosen;
    if (shown == m_chipsShown) return;
    m_chipsShown = shown;
    clearLayout(m_chipRow);
    QWidget* strip = m_chipRow->parentWidget();
    for (const QString& chip : chips) {
        QPushButton* button = chipButton(chip, strip);
        button->setObjectName(QStringLiteral("directory-chip"));
        button->setChecked(chip == chosen);
        connect(button, &QPushButton::clicked, this, [this, chip] { m_state->chooseChip(chip); });
        m_chipRow->addWidget(button);
    }
    m_chipRow->addStretch(1);
    placeInTabOrder(m_chipArea, m_chipRow);
}

// Makes the chip for one facet with its text and checked look read from the state at that moment.
// It is not updated later: redrawFacets() makes a new one when the text or the choice changes.
QPushButton* CustomerDirectoryView::facetChip(DirectoryFacet facet, QWidget* parent)
{
    QPushButton* chip = chipButton(facetChipText(*m_state, facet), parent);
    chip->setObjectName(QStringLiteral("directory-facet-") + QString::fromLatin1(kFacetNames[int(facet)]));
    chip->setChecked(facetChipChosen(*m_state, facet));
    connect(chip, &QPushButton::clicked, this, [this, chip, facet] {
        // A chip shows its value, not its last click.
        chip->setChecked(facetChipChosen(*m_state, facet));
        // Starts the chooser for this facet. The chip has already been set back to the state's
        // value, so it still looks right when the user cancels.
        m_state->pickFacet(facet);
    });
    return chip;
}

// Rebuilds the facet row when something it shows has changed, and otherwise only switches the
// drop-downs on or off. The comparison text covers the visible chips, the choices offered and the
// current values, so whatever is newly shown in this row must be added to it too, or a change will
// not be drawn.
void CustomerDirectoryView::redrawFacets()
{
    const CustomerDirectoryViewState& state = *m_state;
    QStringList parts;
    for (const DirectoryFacet facet : kFacets)
        if (facetChipShown(state, facet))
            parts << facetChipText(state, facet) + (facetChipChosen(state, facet) ? QStringLiteral("*") : QString());
    const bool typeShown = businessTypeShown(state);
    const ProfileValues types = businessTypeOptions(state);
    const bool addedShown = addedByShown(state);
    const ProfileValues added = addedByOptions(state);
    // The choices go in along with the value, so a changed list rebuilds the drop-down even when
    // the selection stays. Choices all=All and x=X with x chosen give "all=All", the 0x1f mark,
    // then "x=X>x".
    if (typeShown) parts << signature(types) + QLatin1Char('>') + state.filters().businessType;
    if (addedShown) parts << signature(added) + QLatin1Char('>') + state.filters().addedBy;
    const QString shown = parts.join(QChar(0x1e));
    if (shown != m_facetsShown) {
        m_facetsShown = shown;
        clearLayout(m_facetRow);
        // Both pointers are cleared with the old row, because a drop-down that is no longer shown
        // is not made again, and the height choice and the enabling below test for null.
        m_businessType = nullptr;
        m_addedBy = nullptr;
        QWidget* strip = m_facetRow->parentWidget();
        for (const DirectoryFacet facet : kFacets)
            if (facetChipShown(state, facet)) m_facetRow->addWidget(facetChip(facet, strip), 0, Qt::AlignBottom);
        if (typeShown) {
            // A saved value that is no longer among the choices has no label; the drop-down then
            // shows the label of "all".
            const QString current = labelOf(types, state.filters().businessType);
            m_businessType = dropdown(QStringLiteral("Business type"),
                                      current.isEmpty() ? labelOf(types, QStringLiteral("all")) : current,
                                      labelsOf(types),
                                      [this, types](const QString& label) {
                                          // The handler keeps its own copy of the choices the
                                          // drop-down was built with, so a label is looked up in
                                          // the list it came from. A label not found there means
                                          // "all".
                                          m_state->setBusinessType(keyOf(types, label).value_or(QStringLiteral("all")));
                                      },
                                      strip);
            m_businessType->setObjectName(QStringLiteral("directory-business-type"));
            m_businessType->setFixedWidth(kDropdownWidth);
            m_facetRow->addWidget(m_businessType, 0, Qt::AlignBottom);
        }
        if (addedShown) {
            // Works like the business type, except that the empty key takes the place of "all" as
            // the default choice.
            const QString current = labelOf(added, state.filters().addedBy);
            m_addedBy = dropdown(QStringLiteral("Added by"), current.isEmpty() ? labelOf(added, QString()) : current,
                                 labelsOf(added),
                                 [this, added](const QString& label) { m_state->setAddedBy(keyOf(added, label).value_or(QString())); },
                                 strip);
            m_addedBy->setObjectName(QStringLiteral("directory-added-by"));
            m_addedBy->setFixedWidth(kDropdownWidth);
            m_facetRow->addWidget(m_addedBy, 0, Qt::AlignBottom);
        }
        m_facetRow->addStretch(1);
        // The chips stand as high as the drop-downs' outlines, on one baseline.
        const int fieldHeight = m_businessType ? m_businessType->sizeHint().height() - int(m_businessType->frame()->outline().top())
                                : m_addedBy    ? m_addedBy->sizeHint().height() - int(m_addedBy->frame()->outline().top())
                                               : 0;
        // The height is the drop-down's hint less the part above its outline: a hint of 64 with
        // the outline starting at 20 gives chips of 44. Without a drop-down it is 0 and the chips
        // keep their own height. The search takes direct children only, so buttons inside a
        // drop-down are not resized.
        if (fieldHeight > 0)
            for (QPushButton* chip : strip->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                chip->setFixedHeight(fieldHeight);
        m_facetArea->setVisible(!parts.isEmpty());
        placeInTabOrder(m_facetArea, m_facetRow);
    }
    // Done on each call and kept out of the comparison text, so that the start and end of a load
    // switch the drop-downs without building them anew.
    if (m_businessType) m_businessType->setEnabled(!state.loading());
    if (m_addedBy) m_addedBy->setEnabled(!state.loading());
}

// Replaces the cards when the items changed and otherwise only refreshes their ticks, which keeps
// focus and scroll position when a customer is ticked.
void CustomerDirectoryView::redrawRows()
{
    const CustomerDirectoryViewState& state = *m_state;
    const bool hasRuntime = state.runtime().has_value();
    // Besides new items, the arrival of the runtime document calls for new cards, because their
    // colour and flag come from it and are worked out in the Row constructor. The last test
    // catches a list that is empty on one side and filled on the other.
    if (state.itemsVersion() != m_rowsVersion || hasRuntime != m_rowsHadRuntime || m_rows.isEmpty() != state.items().empty()) {
        m_rowsVersion = state.itemsVersion();
        m_rowsHadRuntime = hasRuntime;
        // Before the rows go, while it can still see which of them had focus.
        m_keys->clear();
        // A redraw can be set off by a click on one of these cards, so they are not deleted on the
        // spot but when control is back in the event loop. They are hidden at once, as they would
        // otherwise stay visible until then.
        for (Row* row : std::as_const(m_rows)) {
            m_rowColumn->removeWidget(row);
            row->deleteLater();
            row->hide();
        }
        m_rows.clear();
        QWidget* holder = m_rowColumn->parentWidget();
        const bool tickable = state.canTick();
        // Index 0 belongs to the empty notice, so cards start at 1. Three records take places 1 to
        // 3 and push the stretch to 4, which holds a short list at the top.
        int at = 1;
        for (const Json& record : state.items()) {
            auto* row = new Row(*m_state, record, tickable, m_avatar, holder);
            m_rowColumn->insertWidget(at++, row);
            m_rows << row;
            // Registered in the order of the items, after the old entries were cleared above, so
            // the keyboard list holds the cards now on screen.
            m_keys->add(row, row->keys());
        }
    } else {
        for (Row* row : std::as_const(m_rows)) row->syncTick();
    }
    // A list that could not be loaded is not an empty one: the failure above says it all.
    m_empty->setVisible(state.items().empty() && !(state.error() && !state.loading()));
    // A running load is named first, so an empty list is not called empty before its answer has
    // come.
    m_empty->setText(state.loading() ? QStringLiteral("Finding your customers…") : directoryEmptyText(state));
}
