/*
 * Shows a dialog that searches customers or articles page by page and hands back the chosen
 * records. The state object holds search, pages and picks; the widgets pass input to it, and
 * redraw() copies its values back on each changed() signal. Rows are rebuilt only for a new,
 * finished set of results, while ticks are matched on every redraw. Choosing a customer ends the
 * dialog at once, whereas articles gather until the add button accepts them.
 * pickWorkspaceRecords() runs the whole course: open, first load, wait, answer.
 */
#include "orders/record_picker/order_record_picker.h"

#include "api/record_reader.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_marks.h"
#include "catalogue/search_field.h"
#include "kit/kit_layouts.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_key_rows.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Besides setting the dialog's width, this is the width for which fitRows() measures the wrapped
// error text.
constexpr int kPickerWidth = 680;
constexpr int kLeastHeight = 240;
constexpr int kMostHeight = 700;
constexpr int kHeightReserve = Space::xxl;
// The list keeps this height even when the other parts leave less, so the card may then grow past
// its wanted height.
constexpr int kLeastRows = 96;
constexpr int kPersonMark = 22;
constexpr int kRowPadding = Space::sm;
constexpr int kRowGap = Space::m;
constexpr int kDetailAcross = Space::xs;
constexpr int kDetailDown = Space::xxs;
constexpr int kBodyGap = Space::m;
// The size and colour lists sit half a step under the code and category.
constexpr qreal kListSize = (TextSize::micro + TextSize::small) / 2;
constexpr int kSlack = Space::xxs;

QLabel* mutedText(const QString& text, qreal size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, tone(Palette::muted), nabruFont(size), 1.3);
    return label;
}

// The kit's dialog title at another size.
void titleSize(DialogFrame& dialog, qreal size)
{
    // The header is reached as the close button's parent, and its first direct label is taken for
    // the title. This relies on the order in which the frame adds its labels; without a label
    // nothing changes.
    QWidget* header = dialog.closeButton()->parentWidget();
    const auto labels = header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (labels.isEmpty()) return;
    QLabel* title = labels.first();
    styleLabel(title, tone(Palette::text), nabruFont(size, Weight::bold, -0.7), 1.18);
}

// The switch has no default, so a compiler can warn when a tone is added. A value not handled in
// it falls through to the plain look below.
Tag* stockTagWidget(const RecordStockTag& look, QWidget* parent)
{
    switch (look.tone) {
    case RecordStockTag::Tone::Short:
        return tag(look.text, {.color = tone(Palette::danger), .background = tone(Palette::paleRed)}, parent);
    case RecordStockTag::Tone::Free:
        return tag(look.text, {.color = tone(Palette::primary), .background = tone(Palette::paleGreen)}, parent);
    case RecordStockTag::Tone::Plain:
        break;
    }
    return tag(look.text, {}, parent);
}

}  // namespace

// The base gets an empty title because it is built before m_state, which supplies the text. The
// title is therefore written into the header label afterwards.
RecordPicker::RecordPicker(RecordPickerArgs args, QWidget* window)
    : DialogFrame(QString(), QString(), new QWidget, nullptr, window), m_state(std::move(args))
{
    setObjectName(QStringLiteral("record-picker"));
    setWindowTitle(m_state.title());
    {
        QWidget* header = closeButton()->parentWidget();
        const auto labels = header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        if (!labels.isEmpty()) labels.first()->setText(m_state.title());
    }
    titleSize(*this, TextSize::dialogTitle);
    closeButton()->setToolTip(QStringLiteral("Close picker"));
    closeButton()->setAccessibleName(QStringLiteral("Close picker"));
    closeButton()->setObjectName(QStringLiteral("record-picker-close"));
    setPreferredWidth(kPickerWidth);

    // The body's parts stand in the order they are added. Only the list has a stretch, so it takes
    // the spare height.
    auto* layout = column(body(), kBodyGap);
    layout->addWidget(buildSearch());
    m_progress = new NabruProgress({}, body());
    m_progress->setObjectName(QStringLiteral("record-picker-loading"));
    layout->addWidget(m_progress);
    m_error = new QLabel(body());
    m_error->setObjectName(QStringLiteral("record-picker-error"));
    m_error->setWordWrap(true);
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.45);
    layout->addWidget(m_error);
    m_empty = caption(m_state.emptyText(), body());
    m_empty->setObjectName(QStringLiteral("record-picker-empty"));
    layout->addWidget(m_empty);

    m_rowsArea = new QScrollArea(body());
    m_rowsArea->setObjectName(QStringLiteral("record-picker-list"));
    m_rowsArea->setFrameShape(QFrame::NoFrame);
    m_rowsArea->setWidgetResizable(true);
    m_rowsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("record-picker-rows"));
    m_rowColumn = column(m_rows, kRowGap);
    // This stretch stays the last item of the column and keeps a few rows at the top.
    // rebuildRows() counts on it being there.
    m_rowColumn->addStretch(1);
    QPalette white = m_rows->palette();
    white.setColor(QPalette::Window, tone(Palette::surface));
    // Area, viewport and content each paint their own background, so all three need the colour.
    for (QWidget* layer : {static_cast<QWidget*>(m_rowsArea), m_rowsArea->viewport(), m_rows}) {
        layer->setPalette(white);
        layer->setAutoFillBackground(true);
    }
    m_rowsArea->setWidget(m_rows);
    layout->addWidget(m_rowsArea, 1);
    m_keys = new KeyRowList(m_rowsArea);
    // buildSearch() must have run by now, since it creates m_search.
    m_keys->setEntry(m_search);
    layout->addWidget(buildPaging());

    // Only articles are gathered and then added; a customer is taken by a tap, so that mode gets
    // no button and redraw() tests m_add before using it.
    if (m_state.mode() != RecordPickerMode::Customers) {
        m_add = filledButton(m_state.addLabel());
        m_add->setObjectName(QStringLiteral("record-picker-add"));
        connect(m_add, &QPushButton::clicked, this, [this] {
            // The visibility test ignores a click that arrives once the dialog has closed.
            if (m_state.pickedCount() > 0 && isVisible()) accept();
        });
        setActions(m_add);
    } else if (auto* card = qobject_cast<QVBoxLayout*>(this->card()->layout());
               card && card->count() > 3 && card->itemAt(3)->widget()) {
        // Without an action row the line above it would stand alone (and the card leaves it no room).
        card->itemAt(3)->widget()->hide();
    }

    connect(&m_state, &RecordPickerState::changed, this, &RecordPicker::redraw);
    // Called by hand for the first look, because loading starts only after construction, in
    // pickWorkspaceRecords().
    redraw();
}

RecordPicker::~RecordPicker()
{
    // Covers a picker that is destroyed without passing through done(), for instance together with
    // its window.
    m_state.close();
}

QWidget* RecordPicker::buildSearch()
{
    const SearchField field = magnifierSearchField(m_state.searchLabel(), Size::mark, body());
    m_searchFrame = field.frame;
    m_search = field.edit;
    m_searchFrame->setObjectName(QStringLiteral("record-picker-search-box"));
    m_search->setObjectName(QStringLiteral("record-picker-search"));
    m_clear = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear search"), m_searchFrame);
    m_clear->setObjectName(QStringLiteral("record-picker-clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_searchFrame->setTrailing(m_clear);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // New typing cancels an earlier Enter, which was meant for the results of the old text.
        m_singleWanted = false;
        m_state.setSearchText(text);
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Enter may come before the results do. The wish is kept and redraw() tries again: if the
        // search then ends with one record, that record is taken without a second Enter.
        m_singleWanted = true;
        takeSingleResult();
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        {
            // Keeps the emptied field from also arriving as typed text; clearSearch() alone tells
            // the state. The block ends before the focus moves.
            const QSignalBlocker quiet(m_search);
            m_search->clear();
        }
        m_state.clearSearch();
        m_search->setFocus(Qt::OtherFocusReason);
    });
    return m_searchFrame;
}

// The buttons only ask the state for another page. Whether they are enabled, and the text between
// them, is set in redraw().
QWidget* RecordPicker::buildPaging()
{
    m_paging = new QWidget(body());
    auto* row = new QHBoxLayout(m_paging);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::m);
    m_previous = outlinedButton(QStringLiteral("Previous results"), m_paging);
    m_previous->setObjectName(QStringLiteral("record-picker-previous"));
    m_pageText = caption(QString(), m_paging);
    m_pageText->setObjectName(QStringLiteral("record-picker-page"));
    m_pageText->setWordWrap(false);
    m_pageText->setAlignment(Qt::AlignCenter);
    m_next = outlinedButton(QStringLiteral("Next results"), m_paging);
    m_next->setObjectName(QStringLiteral("record-picker-next"));
    row->addWidget(m_previous);
    row->addWidget(m_pageText, 1);
    row->addWidget(m_next);
    connect(m_previous, &QPushButton::clicked, this, [this] { m_state.previousPage(); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_state.nextPage(); });
    return m_paging;
}

// Tap and key handlers each hold their own copy of the record, because the state's list may be
// replaced while the row still stands.
QWidget* RecordPicker::customerRow(const Json& record)
{
    auto* row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("record-picker-row-") + idOf(record));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    line->setSpacing(Space::m);
    auto* person = new QLabel(row);
    person->setPixmap(settingsIcon(QStringLiteral("person"), tone(Palette::primary)).pixmap(kPersonMark, kPersonMark));
    line->addWidget(person, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::hair);
    auto* company = new ClampedText(1, tone(Palette::text), nabruFont(kBodySize, Weight::semibold), row);
    company->setText(textAt(record, "company"));
    texts->addWidget(company);
    if (const QString more = RecordPickerState::customerLine(record); !more.isEmpty()) {
        auto* below = mutedText(more, TextSize::small, row);
        below->setWordWrap(true);
        texts->addWidget(below);
    }
    line->addLayout(texts, 1);
    onTap(row, [this, record] { choose(record); });
    m_keys->add(row, {.open = [this, record] { choose(record); }});
    return row;
}

// A pick can change by the box, a tap on the row or a key. The box passes on its new value, while
// the other two ask the state to toggle.
QWidget* RecordPicker::articleRow(const Json& record)
{
    const QString id = idOf(record);
    auto* row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("record-picker-row-") + id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    line->setSpacing(Space::m);
    auto* tick = new QCheckBox(row);
    // syncTicks() finds the box by this name, so both places must build it alike.
    tick->setObjectName(QStringLiteral("record-picker-tick-") + id);
    // Space on the row ticks it: the box is no stop of its own.
    tick->setFocusPolicy(Qt::NoFocus);
    tick->setAccessibleName(textAt(record, "name"));
    line->addWidget(tick, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::xxs);
    auto* name = new ClampedText(1, tone(Palette::text), nabruFont(kBodySize, Weight::semibold), row);
    name->setText(textAt(record, "name"));
    texts->addWidget(name);
    auto* details = new QWidget(row);
    auto* wrap = new WrapRow(kDetailAcross, kDetailDown, details);
    for (const RecordDetail& detail : m_state.articleDetails(record)) {
        const bool list = detail.kind == RecordDetail::Kind::Sizes || detail.kind == RecordDetail::Kind::Colours;
        wrap->addWidget(mutedText(detail.text, list ? kListSize : TextSize::small, details));
    }
    if (const auto look = m_state.stockTag(record)) {
        Tag* stock = stockTagWidget(*look, details);
        stock->setObjectName(QStringLiteral("record-picker-stock-") + id);
        wrap->addWidget(stock);
    }
    texts->addWidget(details);
    line->addLayout(texts, 1);

    // A held record shows as ticked with its box disabled, whether or not it is among the picks.
    const bool held = m_state.isHeld(record);
    tick->setChecked(held || m_state.isPicked(record));
    tick->setEnabled(!held);
    // clicked comes only from the user's action, not from setChecked(), so the box can be set from
    // the state without counting as a pick.
    connect(tick, &QCheckBox::clicked, this, [this, record, tick](bool on) {
        if (on) m_state.pick(record);
        else m_state.unpick(record);
        // A pick refused at the limit leaves the box as the state has it.
        const QSignalBlocker quiet(tick);
        tick->setChecked(m_state.isPicked(record));
    });
    onTap(row, [this, record] { m_state.toggle(record); });
    m_keys->add(row, {.tick = [this, record] { m_state.toggle(record); }});
    return row;
}

void RecordPicker::rebuildRows()
{
    // The key list refers to the rows, so it is emptied before they are deleted.
    m_keys->clear();
    // Stops at one item to spare the closing stretch. Taking an item out of a layout deletes
    // neither it nor its widget, so both are deleted here.
    while (m_rowColumn->count() > 1) {
        QLayoutItem* item = m_rowColumn->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const Json& record : m_state.records()) {
        QWidget* row = m_state.mode() == RecordPickerMode::Customers ? customerRow(record) : articleRow(record);
        // Rows go in ahead of the stretch: three records take places 0, 1 and 2, and the stretch
        // moves to 3.
        m_rowColumn->insertWidget(at++, row);
    }
    // New results are read from the top, not from where the old list was scrolled to.
    m_rowsArea->verticalScrollBar()->setValue(0);
}

// Brings the boxes in line with the state after a pick made by tap, key or Enter, without
// rebuilding rows. Customer rows have no boxes.
void RecordPicker::syncTicks()
{
    if (m_state.mode() == RecordPickerMode::Customers) return;
    for (const Json& record : m_state.records()) {
        auto* tick = m_rows->findChild<QCheckBox*>(QStringLiteral("record-picker-tick-") + idOf(record));
        // The records may be newer than the rows on show while a load runs, so one without a box
        // is skipped.
        if (!tick) continue;
        const QSignalBlocker quiet(tick);
        tick->setChecked(m_state.isHeld(record) || m_state.isPicked(record));
    }
}

void RecordPicker::redraw()
{
    // Old rows stay while a load runs. With generation 4 built and 5 loading nothing is rebuilt;
    // once 5 is there the rows are made once, and later redraws for picks leave them and the
    // scroll position alone.
    if (!m_state.loading() && m_builtGeneration != m_state.generation()) {
        m_builtGeneration = m_state.generation();
        rebuildRows();
    }
    syncTicks();
    m_clear->setVisible(!m_search->text().isEmpty());
    m_progress->setVisible(m_state.loading());
    m_error->setText(m_state.error().value_or(QString()));
    m_error->setVisible(m_state.error().has_value());
    // Shown only when a search ended without error and without records, so it does not appear
    // beside the progress bar or an error.
    m_empty->setVisible(!m_state.loading() && !m_state.error() && m_state.records().empty());
    m_previous->setEnabled(m_state.canGoBack());
    m_next->setEnabled(m_state.canGoOn());
    m_pageText->setText(m_state.pagingText());
    if (m_add) {
        m_add->setText(m_state.addLabel());
        m_add->setEnabled(m_state.pickedCount() > 0);
    }
    // Comes after the parts above are shown or hidden, since their heights decide what is left for
    // the list.
    fitRows();
    // Last, because taking a customer closes the dialog.
    takeSingleResult();
}

void RecordPicker::takeSingleResult()
{
    // Waits while a load runs or typed text has not been searched yet; otherwise a single row of
    // the previous search could be taken.
    if (!m_singleWanted || m_state.loading() || m_state.searchPending()) return;
    // Cleared before acting, since pick() can lead back here through changed() and redraw().
    m_singleWanted = false;
    // With no result, several or an error, the Enter is used up without effect.
    if (m_state.error() || m_state.records().size() != 1) return;
    // A copy, so a change to the state's list while it is being chosen or picked does not matter.
    const Json record = m_state.records().front();
    if (m_state.mode() == RecordPickerMode::Customers) choose(record);
    else m_state.pick(record);
}

// Gives the list the height that the other shown parts leave over.
void RecordPicker::fitRows()
{
    // Setting the list's height can resize the dialog, which calls this again through event(); the
    // flag ends that circle.
    if (m_fitting) return;
    m_fitting = true;
    // The card's height: the window's less a margin, between the least and the most.
    const int wanted = std::clamp(height() - kHeightReserve, kLeastHeight, kMostHeight);
    // isHidden() is used because isVisible() is false for every child until the dialog itself is
    // shown, and the constructor already measures.
    const auto shown = [](const QWidget* widget) { return widget && !widget->isHidden() ? widget->sizeHint().height() : 0; };
    int others = 0;
    int parts = 0;
    for (QWidget* widget : {static_cast<QWidget*>(m_searchFrame), static_cast<QWidget*>(m_progress),
                            static_cast<QWidget*>(m_error), static_cast<QWidget*>(m_empty), m_paging}) {
        if (widget->isHidden()) continue;
        // The error text wraps, so its height follows from the width; the other parts are measured
        // by their size hints.
        others += widget == m_error ? m_error->heightForWidth(bodyContentWidth(kPickerWidth)) : shown(widget);
        // Each shown part brings one gap, as the list is not counted: search box and paging row
        // with the list between them make two.
        ++parts;
    }
    // The slack keeps the dialog's own body from scrolling by a pixel of rounding.
    const int chrome = chromeHeight() + others + parts * kBodyGap + kSlack;
    // With 700 wanted and 250 taken by the rest, the list gets 450. With 240 wanted it gets 96
    // instead of -10.
    m_rowsArea->setFixedHeight(std::max(kLeastRows, wanted - chrome));
    m_fitting = false;
}

// Measured again once the base has dealt with showing; then the search takes the focus so typing
// can begin at once.
void RecordPicker::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    fitRows();
    m_search->setFocus(Qt::PopupFocusReason);
}

bool RecordPicker::event(QEvent* event)
{
    // The base goes first, so fitRows() works from a dialog that has already handled its new size.
    const bool handled = DialogFrame::event(event);
    if (event->type() == QEvent::Resize) fitRows();
    return handled;
}

void RecordPicker::done(int result)
{
    // Closing in any way ends the picker: no pause runs on, no late answer lands.
    m_state.close();
    DialogFrame::done(result);
}

// Stores the customer before accept(), because answer() reads it afterwards. A second tap finds
// the dialog hidden and changes nothing.
void RecordPicker::choose(const Json& record)
{
    if (!isVisible()) return;
    m_choice = {record};
    accept();
}

// Called after done(), and so after the state was closed: close() has to leave the picks in place.
std::vector<Json> RecordPicker::answer() const
{
    if (m_state.args().customers) return m_choice;
    return m_state.pickedRecords();
}

// Gives nullopt without a context widget, on cancel, when the dialog is destroyed during the wait,
// and when nothing was chosen, so a caller never receives an empty list.
QCoro::Task<std::optional<std::vector<Json>>> pickWorkspaceRecords(QWidget* context, SalesApi* api, bool customers,
                                                                   RecordPickOptions options)
{
    if (!context) co_return std::nullopt;
    RecordPickerArgs args;
    args.api = api;
    args.customers = customers;
    args.forOrders = options.forOrders;
    args.selected = std::move(options.selected);
    // Guarded, because the window may delete the dialog while this coroutine waits.
    const QPointer<RecordPicker> dialog = new RecordPicker(std::move(args), context->window());
    dialog->open();
    dialog->state().load(true);
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<std::vector<Json>> answer;
    if (result == QDialog::Accepted) {
        std::vector<Json> chosen = dialog->answer();
        if (!chosen.empty()) answer = std::move(chosen);
    }
    // Deleted later rather than at once, as the coroutine may have been resumed from one of the
    // dialog's own signals.
    dialog->deleteLater();
    co_return answer;
}
