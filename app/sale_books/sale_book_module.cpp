/*
 * Builds the Sale Book page once in the constructor and afterwards repaints it from a state object
 * it owns. Clicks, typing and dropdown choices go to that object's setters; it answers with a
 * changed signal, and the redraw that follows copies its data back into the widgets. The books row
 * and the voucher list are rebuilt on each redraw, while the filter controls and the pager are
 * kept and updated. The composer shares the outer layout with the scrolling page: one is hidden
 * while the other shows, and redraws are skipped until the composer closes. Work that waits for
 * the server or a dialog holds a guarded pointer to the page, because the page may be destroyed
 * before the wait ends.
 */
#include "sale_books/sale_book_module.h"

#include "api/record_reader.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_pager.h"
#include "kit/kit_panel.h"
#include "kit/kit_search_field.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "orders/safe_text_prompt.h"
#include "sale_books/composer/sale_book_composer.h"
#include "sale_books/sale_book_module_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands for "no book filter" in the dropdown. The choice handler turns it into an empty string
// and drawFilters() turns an empty filter back into it, so both must use this one constant.
const QString kAllBooks = QStringLiteral("All books");
constexpr int kSearchWidth = 250;
constexpr int kFilterWidth = 190;
constexpr int kNarrowFilterWidth = 160;

QStringList modeLabels()
{
    QStringList labels;
    for (const QString& mode : kSaleBookModes) labels << saleBookModeLabel(mode);
    return labels;
}

QStringList statusLabels()
{
    QStringList labels;
    for (const QString& status : kSaleBookSyncStatuses) labels << saleBookSyncLabel(status);
    return labels;
}

// The dropdowns report the label the user sees, while the state wants the key. The two lists are
// matched by position, so they must have the same order and length: the third label gives keys[2].
// A missing or unknown label gives the first key, so the key list must not be empty.
QString keyOfLabel(const QStringList& keys, const QStringList& labels, const std::optional<QString>& label)
{
    const qsizetype at = label ? labels.indexOf(*label) : -1;
    return at < 0 ? keys.front() : keys[at];
}

Tag* namedTag(const QString& text, QRgb ink, const QString& name, QWidget* parent)
{
    Tag* t = tag(text, {.color = tone(ink)}, parent);
    t->setObjectName(name);
    return t;
}

QToolButton* rowAction(const QIcon& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    QToolButton* button = iconButton(icon, tooltip, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

SaleBookModule::SaleBookModule(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_state(new SaleBookModuleState(context, this))
{
    setObjectName(QStringLiteral("sale-book-module"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new ClearScrollArea(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto* inner = new QWidget(m_scroll);
    m_scroll->setWidget(inner);
    auto* page = new QVBoxLayout(inner);
    page->setContentsMargins(Space::xxs, Space::ml, Space::xxs, Space::xxl);
    page->setSpacing(Space::l);

    // The header panel: title, the two buttons and the books row.
    auto* header = new Panel(nullptr, {.padding = Space::xl}, inner);
    header->setObjectName(QStringLiteral("sale-book-header"));
    auto* head = new QBoxLayout(QBoxLayout::LeftToRight);
    m_head = head;
    head->setSpacing(Space::m);
    auto* titles = new QVBoxLayout;
    m_titles = titles;
    titles->setSpacing(Space::xxs);
    titles->addWidget(wrapped(caption(QStringLiteral("Actual dispatches & bills · Deducts stock and writes to your chosen "
                                                     "Tally Sales Book."),
                                      header)));
    head->addLayout(titles, 1);
    m_headerButtons = new QWidget(header);
    auto* buttons = new QHBoxLayout(m_headerButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Space::s);
    m_refreshBooks = outlinedButton(QStringLiteral("Refresh Tally books"), m_headerButtons);
    m_refreshBooks->setObjectName(QStringLiteral("sale-book-refresh-books"));
    // The spinner is a plain child of the button and lies in no layout, so nothing moves it when
    // the button changes size. The filter catches those resizes and places it again.
    m_refreshBooks->installEventFilter(this);
    m_spinner = new NabruLoading({.size = Size::mark}, m_refreshBooks);
    // The spinner lies on top of the button; without this it would take the mouse events over its
    // own square instead of the button.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    connect(m_refreshBooks, &QPushButton::clicked, this, [this] { m_state->refreshTallyBooks(); });
    m_newEntry = filledButton(QStringLiteral("New Sale Book entry"), m_headerButtons);
    m_newEntry->setObjectName(QStringLiteral("sale-book-new"));
    m_newEntry->setIcon(sectionMark(QStringLiteral("plus"), tone(Palette::onDark)));
    connect(m_newEntry, &QPushButton::clicked, this, [this] { openComposer(); });
    buttons->addWidget(m_refreshBooks);
    buttons->addWidget(m_newEntry);
    head->addWidget(m_headerButtons, 0, Qt::AlignTop);
    header->content()->addLayout(head);
    m_booksHolder = new QVBoxLayout;
    m_booksHolder->setContentsMargins(0, 0, 0, 0);
    header->content()->addLayout(m_booksHolder);
    page->addWidget(header);

    // The filters.
    m_filterBar = new QWidget(inner);
    m_filterBar->setObjectName(QStringLiteral("sale-book-filters"));
    const SearchField search = magnifierSearchField(QStringLiteral("Find Sale #, party, Tally book, ref"),
                                                    shellIcon(QStringLiteral("search"), tone(Palette::muted)), Size::mark,
                                                    m_filterBar);
    m_search = search.frame;
    m_searchEdit = search.edit;
    m_search->setObjectName(QStringLiteral("sale-book-search"));
    m_searchEdit->setObjectName(QStringLiteral("sale-book-search-edit"));
    connect(m_searchEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->setSearchText(text); });
    // Starts with the one neutral choice, because the book names come from the server;
    // drawFilters() replaces the options on each redraw.
    m_book = dropdown(QStringLiteral("Tally Sale Book"), kAllBooks, {kAllBooks}, [this](const QString& chosen) {
        m_state->setBookFilter(chosen == kAllBooks ? QString() : chosen);
    }, m_filterBar);
    m_book->setObjectName(QStringLiteral("sale-book-book-filter"));
    m_mode = dropdown(QStringLiteral("Source mode"), modeLabels().front(), modeLabels(), [this](const QString& chosen) {
        m_state->setModeFilter(keyOfLabel(kSaleBookModes, modeLabels(), chosen));
    }, m_filterBar);
    m_mode->setObjectName(QStringLiteral("sale-book-mode-filter"));
    m_status = dropdown(QStringLiteral("Tally status"), statusLabels().front(), statusLabels(), [this](const QString& chosen) {
        m_state->setSyncStatusFilter(keyOfLabel(kSaleBookSyncStatuses, statusLabels(), chosen));
    }, m_filterBar);
    m_status->setObjectName(QStringLiteral("sale-book-status-filter"));
    m_clearFilters = chipButton(QStringLiteral("Clear filters"), m_filterBar);
    m_clearFilters->setObjectName(QStringLiteral("sale-book-clear-filters"));
    m_clearFilters->setCheckable(false);
    connect(m_clearFilters, &QPushButton::clicked, this, [this] {
        // The edit has to be emptied by hand, since redraw() never writes to it. Clearing it from
        // code does not emit textEdited, so this starts no search of its own; the state drops its
        // copy of the text in the call below.
        m_searchEdit->clear();
        m_state->clearFilters();
    });
    page->addWidget(m_filterBar);

    m_progress = new NabruProgress({}, inner);
    m_progress->setObjectName(QStringLiteral("sale-book-progress"));
    page->addWidget(m_progress);
    m_error = wrapped(plainText(bodyText(QString(), inner)));
    m_error->setObjectName(QStringLiteral("sale-book-error"));
    setTextColor(m_error, tone(Palette::danger));
    page->addWidget(m_error);
    auto* rowsHolder = new QWidget(inner);
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    page->addWidget(rowsHolder);

    m_pager = new KitPager({.name = QStringLiteral("sale-book-pager"), .parts = QStringLiteral("sale-book")}, inner);
    connect(m_pager, &KitPager::pageAsked, this, [this](KitPager::Step step) {
        step == KitPager::Step::previous ? m_state->previousPage() : m_state->nextPage();
    });
    page->addWidget(m_pager);
    page->addStretch(1);

    // Connected after the widgets above exist and before start(): the first load can emit changed
    // while start() is still running, and redraw() touches nearly all of them.
    connect(m_state, &SaleBookModuleState::changed, this, &SaleBookModule::redraw);
    connect(m_state, &SaleBookModuleState::notice, this, [this](const QString& text) { toast(this, text); });
    m_state->start();
    // Shows the search text restored by start(). Setting it from code emits textChanged but not
    // textEdited, so it does not come back as a new search.
    m_searchEdit->setText(m_state->searchText());
    // Draws the page even when start() emitted nothing, as happens when the state is not live and
    // its loads return at once.
    redraw();
}

// The state is a child object, so it is deleted by the base class after this body and after the
// page's own members are gone. Closing it here stops its timers and makes it drop late answers
// before that teardown begins.
SaleBookModule::~SaleBookModule()
{
    m_state->close();
}

// Measures the whole window rather than this widget, so side panels next to the page do not change
// the result. The limit itself counts as wide: 759 is narrow, 760 is not.
bool SaleBookModule::narrow() const
{
    return (window() ? window()->width() : width()) < kNarrowFrom;
}

void SaleBookModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Redraws only when the limit is crossed: from 900 to 800 nothing happens, from 800 to 700 the
    // page is laid out anew. While the composer is open the redraw is skipped and the remembered
    // value stays old, but closeComposer() redraws with the width of that moment.
    if (narrow() != m_narrowDrawn) redraw();
}

bool SaleBookModule::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_refreshBooks && event->type() == QEvent::Resize) placeSpinner();
    // The event is passed on, not swallowed, so the button still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void SaleBookModule::placeSpinner()
{
    // Where the button draws its icon: icon and text centred together.
    const int textWidth = m_refreshBooks->fontMetrics().horizontalAdvance(m_refreshBooks->text());
    // Width of icon, gap and text as one block. If the mark were 20, the gap 4 and the text 116,
    // the block would be 140, and in a button 180 wide the spinner would start at x = 20.
    const int content = Size::mark + Space::xxs + textWidth;
    // A button narrower than its content would give a negative start, so the spinner is held at
    // the left edge.
    const int x = std::max(0, (m_refreshBooks->width() - content) / 2);
    m_spinner->setGeometry(x, (m_refreshBooks->height() - Size::mark) / 2, Size::mark, Size::mark);
}

// Copies the whole state onto the page, so callers need not know what has changed. With the
// composer open it does nothing, as the page is hidden then; closeComposer() clears the pointer
// and calls it again, which brings in what was missed.
void SaleBookModule::redraw()
{
    if (m_composer) return;
    m_narrowDrawn = narrow();
    drawHeader(m_narrowDrawn);
    drawFilters(m_narrowDrawn);
    const SaleBookModuleState& s = *m_state;
    m_progress->setVisible(s.loading());
    m_error->setVisible(s.error().has_value());
    m_error->setText(s.error().value_or(QString()));
    drawRows();
    m_pager->setVisible(s.pagerShown());
    m_pager->setPlace({.text = s.pageText(), .canGoPrevious = s.canGoPrevious(), .canGoNext = s.canGoNext(), .busy = s.loading()});
}

void SaleBookModule::drawHeader(bool narrow)
{
    const SaleBookModuleState& s = *m_state;
    // The label is built anew only when its size differs from the last one, so ordinary redraws
    // leave it alone. The remembered size starts at 0, which makes the first call build it. Index
    // 0 puts it above the caption already in that layout.
    if (const qreal size = narrow ? TextSize::dialogTitle : TextSize::headline; size != m_titleSize) {
        delete m_title;
        m_title = titleText(QStringLiteral("Sale Book"), {.size = size}, m_headerButtons->parentWidget());
        m_title->setObjectName(QStringLiteral("sale-book-title"));
        m_titles->insertWidget(0, m_title);
        m_titleSize = size;
    }
    m_head->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_head->setAlignment(m_headerButtons, narrow ? Qt::AlignLeft : Qt::AlignTop);

    const bool refreshing = s.refreshingBooks();
    m_refreshBooks->setText(refreshing ? QStringLiteral("Refreshing books…") : QStringLiteral("Refresh Tally books"));
    if (refreshing) {
        // Room where the icon stood, for the spinner.
        QPixmap blank(Size::mark, Size::mark);
        blank.fill(Qt::transparent);
        m_refreshBooks->setIcon(QIcon(blank));
    } else {
        m_refreshBooks->setIcon(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)));
    }
    // Disabled while a refresh runs, which matches the state's own refusal to start a second one.
    m_refreshBooks->setEnabled(!refreshing);
    m_spinner->setVisible(refreshing);
    // Needed besides the event filter: the text has just changed, which moves the centred content
    // even if the button keeps its size and sends no resize event.
    placeSpinner();
    m_newEntry->setVisible(s.canCreate());

    clearLayout(m_booksHolder);
    // With neither a book nor a company name there is no row at all, and the pending count is left
    // out too. The early return also avoids the spacing that would otherwise stay as an empty gap
    // under the title.
    if (s.saleBooks().empty() && s.companyName().isEmpty()) return;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sale-book-books-row"));
    auto* wrap = new WrapRow(Space::s, Space::s, row);
    if (!s.companyName().isEmpty())
        wrap->addWidget(namedTag(s.companyName(), s.bridgeReady() ? Palette::primary : Palette::warning,
                                 QStringLiteral("sale-book-company"), row));
    for (const Json& book : s.saleBooks()) {
        const QString name = textAt(book, "name");
        QPushButton* chip = chipButton(name, row);
        chip->setObjectName(QStringLiteral("sale-book-chip"));
        chip->setProperty("book", name);
        // An empty filter means all books, so a book record without a name must not match it and
        // appear chosen.
        const bool chosen = !name.isEmpty() && name == s.bookFilter();
        chip->setChecked(chosen);
        chip->setIcon(shellIcon(QStringLiteral("document"), tone(chosen ? Palette::primary : Palette::muted)));
        // The name is captured by value because the book record may be replaced by a later load.
        // Clicking the chosen chip again removes the filter, as toggleBook() compares it with the
        // current one.
        connect(chip, &QPushButton::clicked, this, [this, name] { m_state->toggleBook(name); });
        wrap->addWidget(chip);
    }
    if (s.pendingSyncCount() > 0)
        wrap->addWidget(namedTag(QString::number(s.pendingSyncCount()) + QStringLiteral(" pending Tally sync"),
                                 Palette::warning, QStringLiteral("sale-book-pending-sync"), row));
    m_booksHolder->addSpacing(Space::m);
    m_booksHolder->addWidget(row);
}

// Lays the same controls out for the given width and then sets their values from the state. The
// controls belong to the filter bar, not to a layout, so they outlive the change of layout.
void SaleBookModule::drawFilters(bool narrow)
{
    const SaleBookModuleState& s = *m_state;
    // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, and on the first call there is none, so the delete does nothing.
    delete m_filterBar->layout();
    const int dropWidth = narrow ? kNarrowFilterWidth : kFilterWidth;
    for (Dropdown* choice : {m_book, m_mode, m_status}) choice->setFixedWidth(dropWidth);
    if (narrow) {
        auto* bar = new QVBoxLayout(m_filterBar);
        bar->setContentsMargins(0, 0, 0, 0);
        bar->setSpacing(Space::s);
        // Lifts the fixed width that the wide arrangement sets; without these two lines the field
        // would stay at that width after the window narrows.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        bar->addWidget(m_search);
        auto* rest = new WrapRow(Space::s, Space::s);
        for (QWidget* w : std::initializer_list<QWidget*>{m_book, m_mode, m_status, m_clearFilters}) rest->addWidget(w);
        bar->addLayout(rest);
    } else {
        auto* bar = new WrapRow(Space::s, Space::s, m_filterBar);
        m_search->setFixedWidth(kSearchWidth);
        for (QWidget* w : std::initializer_list<QWidget*>{m_search, m_book, m_mode, m_status, m_clearFilters})
            bar->addWidget(w);
    }
    // The options are set before the value. bookChoices() includes the current filter, so the
    // value set next is among them even when the server no longer lists that book.
    QStringList books{kAllBooks};
    books << s.bookChoices();
    m_book->setOptions(books);
    m_book->setValue(s.bookFilter().isEmpty() ? kAllBooks : s.bookFilter());
    m_mode->setValue(saleBookModeLabel(s.modeFilter()));
    m_status->setValue(saleBookSyncLabel(s.syncStatusFilter()));
    m_clearFilters->setVisible(s.hasActiveFilters());
}

// Rebuilds the list from the loaded vouchers, or shows the empty state when there are none. Which
// actions a row gets depends on the rights, read anew on each redraw.
void SaleBookModule::drawRows()
{
    const SaleBookModuleState& s = *m_state;
    clearLayout(m_rows);
    if (s.items().empty()) {
        Panel* empty = emptyState(QStringLiteral("No Sale Book entries yet."),
                                  QStringLiteral("Create a Sale Book voucher from open Sale Orders or as a direct dispatch."));
        empty->setObjectName(QStringLiteral("sale-book-empty"));
        m_rows->addWidget(empty);
        return;
    }
    auto* panel = new Panel(nullptr, {.padding = Space::xl});
    panel->setObjectName(QStringLiteral("sale-book-list"));
    // The row callbacks hold this guarded pointer and their own copy of the voucher. The copy
    // matters: a new load replaces the state's items, and a reference into them would then dangle.
    const QPointer<SaleBookModule> self(this);
    bool first = true;
    for (const Json& item : s.items()) {
        if (!first) panel->content()->addWidget(divider());
        first = false;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("sale-book-row"));
        row->setProperty("voucherId", idOf(item));
        const QString status = saleBookSyncStatus(item);

        auto* titleLine = new WrapRow(Space::s, Space::xxs);
        auto* title = new ElidedText(textAt(item, "number") + QStringLiteral(" · ") + textAt(item, "company"),
                                     nabruFont(TextSize::body, Weight::bold), tone(Palette::text), QWIDGETSIZE_MAX, row);
        title->setObjectName(QStringLiteral("sale-book-row-title"));
        titleLine->addWidget(title);
        titleLine->addWidget(namedTag(saleBookBookTag(item), Palette::primary, QStringLiteral("sale-book-book-tag"), row));
        titleLine->addWidget(namedTag(saleBookSyncLabel(status), saleBookSyncColour(status),
                                      QStringLiteral("sale-book-status-tag"), row));

        auto* facts = new WrapRow(Space::s, Space::xxs);
        auto* factText = plainText(caption(saleBookRowFacts(item).join(QStringLiteral(" · ")), row));
        factText->setObjectName(QStringLiteral("sale-book-row-facts"));
        factText->setWordWrap(false);
        facts->addWidget(factText);
        // The total needs the right to see rates and a numeric value. A missing or non-numeric
        // total leaves the label out instead of showing zero.
        if (const Json* amount = fieldAt(item, "totalPaise"); s.showRates() && amount && amount->is_number()) {
            auto* total = bodyText(money(*amount), row);
            total->setObjectName(QStringLiteral("sale-book-row-total"));
            total->setFont(nabruFont(TextSize::label, Weight::bold));
            setTextColor(total, tone(Palette::primary));
            facts->addWidget(total);
        }
        facts->addWidget(namedTag(saleBookOrdersTag(item), Palette::secondary, QStringLiteral("sale-book-orders-tag"), row));

        auto* actions = new QWidget(row);
        auto* actionLine = new QHBoxLayout(actions);
        actionLine->setContentsMargins(0, 0, 0, 0);
        actionLine->setSpacing(Space::xxs);
        if (s.canSyncTally()) {
            auto* sync = rowAction(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)),
                                   QStringLiteral("Sync to Tally (") + saleBookBookName(item) + QStringLiteral(")"),
                                   QStringLiteral("sale-book-sync"), actions);
            connect(sync, &QToolButton::clicked, this, [self, item] {
                if (self) self->m_state->syncOneToTally(item);
            });
            actionLine->addWidget(sync);
        }
        if (s.canEdit()) {
            auto* edit = rowAction(shellIcon(QStringLiteral("note-pen"), tone(Palette::primary)), QStringLiteral("Edit voucher"),
                                   QStringLiteral("sale-book-edit"), actions);
            connect(edit, &QToolButton::clicked, this, [self, item] {
                if (self) self->openComposer(idOf(item));
            });
            actionLine->addWidget(edit);
            // With the edit right the whole row opens the composer, not just the pen button. Both
            // ways lead to openComposer(), which ignores a second call while the first is still
            // fetching.
            onTap(row, [self, item] {
                if (self) self->openComposer(idOf(item));
            });
        }
        if (s.canDelete()) {
            auto* remove = rowAction(shellIcon(QStringLiteral("bin"), tone(Palette::danger)),
                                     QStringLiteral("Delete voucher & restore stock"), QStringLiteral("sale-book-delete"), actions);
            connect(remove, &QToolButton::clicked, this, [self, item] {
                if (self) self->confirmDelete(item);
            });
            actionLine->addWidget(remove);
        }

        auto* texts = new QVBoxLayout;
        texts->setSpacing(Space::xs);
        texts->addLayout(titleLine);
        texts->addLayout(facts);
        // Three small buttons fit beside the texts at every width; the texts wrap instead.
        auto* rowLine = new QHBoxLayout(row);
        rowLine->setContentsMargins(0, Space::m, 0, Space::m);
        rowLine->setSpacing(Space::m);
        rowLine->addLayout(texts, 1);
        rowLine->addWidget(actions, 0, Qt::AlignVCenter);
        // Without any of the three rights the holder is empty; hiding it lets the texts use the
        // space and the gap beside it.
        actions->setVisible(actionLine->count() > 0);
        panel->content()->addWidget(row);
    }
    m_rows->addWidget(panel);
}

// Asks the user to type the voucher number, then hands the typed text to the state, which checks
// it again before deleting. The voucher is taken by value, since this routine goes on after its
// caller has returned and the list may be reloaded while the dialog is open.
QCoro::Task<void> SaleBookModule::confirmDelete(Json item)
{
    const QPointer<SaleBookModule> self(this);
    const QString number = textAt(item, "number");
    SafeTextPrompt prompt;
    prompt.title = QStringLiteral("Delete ") + number + QStringLiteral("?");
    prompt.message = QStringLiteral("Type \"") + number
                     + QStringLiteral("\" to permanently delete this Sale Book entry, restore deducted Nabru stock, and "
                                      "revert dispatched quantities on linked Sale Orders.");
    prompt.fieldLabel = QStringLiteral("Type ") + number;
    prompt.confirmLabel = QStringLiteral("Delete & restore stock");
    // Ignores case and outer spaces in the typed text: for number SB-12, " sb-12 " is accepted. A
    // voucher without a number can't be confirmed.
    prompt.validator = [number](const QString& text) { return saleBookDeleteConfirmed(number, text); };
    const auto answer = co_await showSafeTextPromptDialog(this, std::move(prompt));
    // The page is tested first, because the next line uses its members. No answer means nothing is
    // deleted.
    if (!self || !answer) co_return;
    co_await m_state->deleteOne(item, *answer);
}

// Fetches the full voucher when an id is given, then puts the composer in place of the page. The
// opening flag covers the time of the fetch, when no composer exists yet; after that the composer
// pointer itself keeps a second one from opening. Every path on which the page survives must reset
// the flag, or no composer could open again.
QCoro::Task<void> SaleBookModule::openComposer(std::optional<QString> voucherId)
{
    if (m_opening || m_composer || !m_context.alive()) co_return;
    m_opening = true;
    const QPointer<SaleBookModule> self(this);
    std::optional<Json> existing;
    if (voucherId) {
        existing = co_await m_state->fullVoucher(*voucherId);
        // If the page is gone, its members must not be touched, so the flag is left as it is.
        if (!self) co_return;
        // fullVoucher() has already reported a failure as a notice, so this just gives up and
        // allows the next attempt.
        if (!existing) {
            m_opening = false;
            co_return;
        }
    }
    m_opening = false;
    // The state may have been closed during the fetch, and then no composer should appear.
    if (m_state->closed()) co_return;
    m_composer = new SaleBookComposer(m_context, std::move(existing), this);
    connect(m_composer, &SaleBookComposer::saved, this, [this] { closeComposer(true); });
    connect(m_composer, &SaleBookComposer::closeRequested, this, [this] { closeComposer(false); });
    layout()->addWidget(m_composer);
    m_scroll->hide();
    m_composer->show();
}

// Ends the composer both after saving and after cancelling. A second call finds no composer and
// returns.
void SaleBookModule::closeComposer(bool saved)
{
    if (!m_composer) return;
    m_composer->hide();
    // This runs inside a signal sent by the composer, so deleting it at once would destroy the
    // sender in the middle of its own call. Deletion waits for the event loop.
    m_composer->deleteLater();
    // Must come before redraw(), which returns early while the pointer is set. The guarded pointer
    // would clear itself only when the deletion really happens.
    m_composer = nullptr;
    m_scroll->show();
    redraw();
    if (saved) {
        // A save can change both the list and the books, so both are loaded again; after a cancel
        // the redraw alone is enough.
        m_state->loadAll();
        // Started, not awaited: the list shows again at once.
        [[maybe_unused]] auto shellRefresh = m_context.refresh();
    }
}
