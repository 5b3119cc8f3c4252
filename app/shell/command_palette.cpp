/*
 * Builds a modal palette over the window, narrows its entries as the user types and runs the
 * chosen one. openPalette gathers the openers, the commands the user may run and the record
 * sources, and hands them to CommandPalette::open. Each edit goes into m_state; rebuild takes the
 * filtered result into m_shown and makes one row per index, so a row's place in the layout is also
 * its highlight number. When typing pauses, a directory search may add customers and rebuild
 * again. Choosing and dismissing both end in closeAndRun, which closes the palette before it runs
 * anything.
 */
#include "shell/command_palette.h"

#include "catalogue/catalogue_section.h"
#include "customers/customer_directory_state.h"
#include "customers/customers_sections.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_text.h"
#include "kit/kit_section_dialogs.h"
#include "order_reports/order_reports_sections.h"
#include "orders/forms/order_form_entry.h"
#include "sale_books/composer/sale_book_composer.h"
#include "sale_books/quotations_dialog.h"
#include "sale_books/sale_books_sections.h"
#include "shell/sections.h"
#include "kit/kit_nav_icons.h"
#include "kit/theme.h"
#include "kit/theme_shadow.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Kept free on both sides of the card: in a window 600 wide the card gets 600 - 48 = 552 instead
// of kMaxWidth.
constexpr auto kSideInset = 24;
constexpr auto kVerticalInset = 64;
constexpr auto kMaxWidth = 620;
constexpr auto kMaxHeight = 520;
constexpr auto kCardRadius = 22.0;
constexpr auto kBackdropOpacity = 0.4;
// Serves both as the rows' fixed height and as the factor in placeCard; the two must agree or the
// card no longer fits its list.
constexpr auto kRowHeight = 58;
constexpr auto kRowRadius = 14.0;
constexpr auto kListPadding = 8;
constexpr auto kFindPauseMs = 250;
constexpr auto kIconSize = 20;
constexpr auto kTitleSize = 13.5;
constexpr auto kSubtitleSize = TextSize::small;

// The palette's own marks in the shell's 24 box: a person, and a person, page and note with a plus.
void drawPlus(QPainter& painter, QPointF centre)
{
    painter.drawLine(centre + QPointF(0, -3), centre + QPointF(0, 3));
    painter.drawLine(centre + QPointF(-3, 0), centre + QPointF(3, 0));
}

// x is the figure's middle: the shoulders run from x - 7 to x + 7. At 12 it is centred in the 24
// box; at 10 it spans 3 to 17 and makes room for the plus at the right.
void drawPerson(QPainter& painter, qreal x)
{
    painter.drawEllipse(QPointF(x, 8), 3.6, 3.6);
    QPainterPath body;
    body.moveTo(x - 7, 20);
    body.cubicTo(x - 7, 15.5, x - 3.5, 13.5, x, 13.5);
    body.cubicTo(x + 3.5, 13.5, x + 7, 15.5, x + 7, 20);
    painter.drawPath(body);
}

// A name not matched here goes on to shellIcon, so section icons and the palette's own marks share
// one lookup. The colour is drawn into the icon, so a row asks for it anew on each paint.
QIcon entryIcon(const QString& name, const QColor& color)
{
    if (name == QLatin1String("person")) return drawnIcon([](QPainter& p) { drawPerson(p, 12); }, color);
    if (name == QLatin1String("person-add"))
        return drawnIcon([](QPainter& p) {
            drawPerson(p, 10);
            drawPlus(p, {19.5, 8});
        }, color);
    if (name == QLatin1String("page-add"))
        return drawnIcon([](QPainter& p) {
            p.drawRoundedRect(QRectF(4, 3, 11, 17), 2, 2);
            p.drawLine(QPointF(7, 8), QPointF(12, 8));
            p.drawLine(QPointF(7, 12), QPointF(11, 12));
            drawPlus(p, {18.5, 17.5});
        }, color);
    if (name == QLatin1String("note-add"))
        return drawnIcon([](QPainter& p) {
            QPainterPath note;
            // The outline runs from the upper right round to the lower edge and is not closed,
            // which leaves the lower right corner open for the plus.
            note.moveTo(15, 4);
            note.lineTo(6, 4);
            note.quadTo(4, 4, 4, 6);
            note.lineTo(4, 18);
            note.quadTo(4, 20, 6, 20);
            note.lineTo(13, 20);
            p.drawPath(note);
            p.drawLine(QPointF(7.5, 9), QPointF(13, 9));
            p.drawLine(QPointF(7.5, 13), QPointF(11, 13));
            drawPlus(p, {18.5, 16.5});
        }, color);
    return shellIcon(name, color);
}

// One entry of the list: icon, bold title, one muted subtitle line; the highlighted row is pale
// green with a return-key mark at its end.
class PaletteRow : public QWidget
{
public:
    PaletteRow(const CommandEntry& entry, std::function<void()> hovered, std::function<void()> chosen, QWidget* parent)
        : QWidget(parent), m_entry(entry), m_hovered(std::move(hovered)), m_chosen(std::move(chosen))
    {
        setObjectName(QStringLiteral("palette-entry"));
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // not move the highlight.
        setMouseTracking(true);
        setAccessibleName(entry.title);
        setAccessibleDescription(entry.subtitle);
    }

    [[nodiscard]] const QString& title() const { return m_entry.title; }
    [[nodiscard]] bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool on)
    {
        // markHighlight calls this on each row for every move, so only the rows that really change
        // are repainted.
        if (m_highlighted == on) return;
        m_highlighted = on;
        update();
    }

protected:
    // Moving the pointer, not a row appearing under a resting one, moves the highlight.
    void mouseMoveEvent(QMouseEvent*) override
    {
        // Further movement inside the highlighted row is ignored, which saves a pass of
        // markHighlight over the whole list.
        if (!m_highlighted) m_hovered();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The row is chosen on release, and only inside it, so a press can still be abandoned by
        // dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_chosen();
    }

    void paintEvent(QPaintEvent*) override
    {
        if (m_highlighted) fillRounded(this, tone(Palette::paleGreen), kRowRadius);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor iconTone = tone(m_highlighted ? Palette::primary : Palette::muted);
        const QRect iconBox(14, (height() - kIconSize) / 2, kIconSize, kIconSize);
        entryIcon(m_entry.icon, iconTone).paint(&painter, iconBox);

        // QRect::right() is the last pixel inside, so the text starts at 14 + 20 - 1 + 14 = 47. In
        // a row 600 wide it gets 600 - 47 - 40 = 513 when highlighted and 539 when not; longer
        // text is elided.
        const int textLeft = iconBox.right() + 14;
        const int markRoom = m_highlighted ? 40 : 14;
        const int textWidth = std::max(0, width() - textLeft - markRoom);
        const QFont titleFont = nabruFont(kTitleSize, Weight::bold);
        const QFont subtitleFont = nabruFont(kSubtitleSize);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        // The two lines and the 2 between them are centred as one block: with line heights of 18
        // and 14 it is 34 high and starts at (58 - 34) / 2 = 12.
        const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
        const int top = (height() - block) / 2;

        painter.setFont(titleFont);
        painter.setPen(tone(Palette::text));
        painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(m_entry.title, Qt::ElideRight, textWidth));
        painter.setFont(subtitleFont);
        painter.setPen(tone(Palette::muted));
        painter.drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(m_entry.subtitle, Qt::ElideRight, textWidth));

        // The mark starts 34 from the right edge while the text stops at 40, so 6 stay free
        // between them.
        if (m_highlighted) drawReturnMark(painter, QRectF(width() - 34, (height() - 16) / 2.0, 18, 16));
    }

private:
    // The return key's bent arrow.
    static void drawReturnMark(QPainter& painter, const QRectF& box)
    {
        QPen pen(tone(Palette::primary), 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(box.right() - 2, box.top() + 2);
        path.lineTo(box.right() - 2, box.center().y() + 2);
        path.lineTo(box.left() + 2, box.center().y() + 2);
        painter.drawPath(path);
        QPainterPath head;
        head.moveTo(box.left() + 6, box.center().y() - 2);
        head.lineTo(box.left() + 2, box.center().y() + 2);
        head.lineTo(box.left() + 6, box.center().y() + 6);
        painter.drawPath(head);
    }

    // A copy, so painting does not depend on m_state's entries staying where they were when the
    // row was made.
    CommandEntry m_entry;
    std::function<void()> m_hovered;
    std::function<void()> m_chosen;
    bool m_highlighted = false;
};

// The white rounded card that holds the field and the list.
class PaletteCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::surface), kCardRadius); }
};

// The command texts contain characters outside ASCII, such as the middle dot, which take several
// bytes in UTF-8 and would come out as several characters if read as Latin-1.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

// An opener that is not offered stays an empty function, and callers test for that. The others
// look up their section context when they run, not here, and do nothing once the state or the host
// widget is gone.
PaletteOpeners paletteOpeners(WorkspaceState& state, QWidget* shell)
{
    const QPointer<WorkspaceState> guard(&state);
    const QPointer<QWidget> host(shell);
    PaletteOpeners openers;
    if (leadEditorOffered())
        openers.newLead = [guard, host] {
            if (guard && host) editLead(sectionContextFor(*guard, kCustomersSection), host);
        };
    if (customerOpenOffered(sectionContextFor(state, kCustomersSection)))
        openers.openCustomer = [guard, host](const Json& customer) {
            if (guard && host) openCustomer(sectionContextFor(*guard, kCustomersSection), host, customer);
        };
    openers.orderForm = [guard, host] {
        // The context is held by value inside the refresh callback, so the callback does not refer
        // to this closure or its locals after the form has opened.
        if (!guard || !host) return;
        // Decisions and saves change what the shell counts.
        const auto refresh = [context = sectionContextFor(*guard, kOrderFormsSection)] { return context.refresh(); };
        openOrderForm(host, guard->api(), {.me = guard->user(), .refreshShell = refresh});
    };
    openers.saleBookForm = [guard, host] {
        if (guard && host) openSaleBookForm(sectionContextFor(*guard, kSaleBookSection), host);
    };
    if (quoteCreationOffered())
        openers.createQuote = [guard, host] {
            if (guard && host) createQuote(sectionContextFor(*guard, kQuotationsSection), host);
        };
    return openers;
}

// Sections come first, by number, then the quick actions in the order written below. Each closure
// guards the state, since the palette may still hold it after the state is gone.
std::vector<CommandEntry> shellCommands(WorkspaceState& state, const PaletteOpeners& openers)
{
    const QPointer<WorkspaceState> guard(&state);
    std::vector<CommandEntry> commands;
    // The palette lists the sections by their number, not in navigation order.
    std::vector<const Section*> sections;
    for (const Section& section : workspaceSections().sections())
        if (sectionListed(section, state)) sections.push_back(&section);
    std::sort(sections.begin(), sections.end(),
              [](const Section* a, const Section* b) { return sectionNumber(a->id) < sectionNumber(b->id); });
    for (const Section* section : sections) {
        const SectionId id = section->id;
        commands.push_back({section->label, QStringLiteral("Open ") + section->label + QStringLiteral(" view"),
                            section->icon, [guard, id] {
                                if (guard) guard->go(id);
                            }});
    }

    // Needs both the right and an opener: an action the user may take is still left out when
    // paletteOpeners gave it no function, so no listed quick action is without effect for want of
    // one.
    const auto offer = [&commands](bool allowed, const char* title, const char* subtitle, const char* icon,
                                   const std::function<void()>& run) {
        if (allowed && run) commands.push_back({text(title), text(subtitle), text(icon), run});
    };
    // The key is kept as a bare pointer, so pass string literals only; they live as long as the
    // program, unlike the buffer of a temporary string.
    const auto goOrders = [guard](const char* key) {
        return [guard, key] {
            if (guard) guard->go(kOrderFormsSection, QString::fromLatin1(key));
        };
    };
    offer(state.can(Right::saleBookCreate, Unloaded::owner), "New Sale Book voucher",
          "Quick action · Sale book dispatch & Tally posting", "receipt-long", openers.saleBookForm);
    offer(state.can(Right::crmCreate), "New opportunity / customer", "Quick action · CRM", "person-add",
          openers.newLead);
    offer(state.can(Right::ordersCreate, Unloaded::refused), "Create order form", "Quick action · Order forms",
          "page-add", openers.orderForm);
    offer(state.can(Right::ordersReport), "Order report",
          "Sub-menu · Summary, item detail & production demand", "analytics", goOrders("report"));
    offer(state.can(Right::ordersApprove, Unloaded::owner), "Order approvals",
          "Review & confirm staff-booked orders", "checklist", goOrders("approvals"));
    offer(state.can(Right::quotationsCreate), "Create wholesale quotation", "Quick action · Quotations",
          "note-add", openers.createQuote);
    return commands;
}

namespace {

// A coroutine of its own, so nothing it needs lives in a closure the palette may drop meanwhile.
QCoro::Task<std::vector<Json>> findCustomersThrough(QPointer<SalesApi> api, QString query)
{
    // With the client gone the search gives an empty list, just like one that found nobody, and
    // the palette needs no separate case for it.
    if (!api) co_return std::vector<Json>{};
    co_return co_await findDirectoryCustomers(*api, std::move(query));
}

} // namespace

void openPalette(WorkspaceState& state, QWidget* shell)
{
    const PaletteOpeners openers = paletteOpeners(state, shell);
    const QPointer<WorkspaceState> guard(&state);

    PaletteSources sources;
    sources.customers = state.leads();
    // The palette lists no more than this; a large catalogue is not copied whole.
    sources.articles = state.products(kPaletteRecordLimit);
    // Stock is shown only to those who may see it, as everywhere else in the catalogue.
    sources.showStock = state.can(Right::catalogueStock, Unloaded::owner);
    // May be empty when opening customers is not offered. The palette then starts no directory
    // search, even if findCustomers is set below, as a found customer could not be opened.
    sources.onCustomer = openers.openCustomer;
    // Without this right findCustomers stays empty, so typing filters what the palette already
    // holds and asks the directory nothing.
    if (state.can(Right::crmView)) {
        const QPointer<SalesApi> api(&state.api());
        sources.findCustomers = [api](QString query) { return findCustomersThrough(api, std::move(query)); };
    }
    sources.onArticle = [guard](const QString& search) {
        if (guard) showCatalogueSearch(sectionContextFor(*guard, kCatalogueSection), search);
    };
    CommandPalette::open(shell, shellCommands(state, openers), sources);
}

// Keeps one open palette per window: while one is showing, it is returned as it is and the new
// commands and sources are dropped. One that is already closing does not count, so a command run
// from it can open the next.
CommandPalette* CommandPalette::open(QWidget* page, std::vector<CommandEntry> commands, const PaletteSources& sources)
{
    QWidget* window = page->window();
    if (auto* existing = window->findChild<CommandPalette*>(QString(), Qt::FindDirectChildrenOnly);
        existing && !existing->m_closing)
        return existing;
    auto* palette = new CommandPalette(window, paletteEntries(std::move(commands), sources), sources);
    palette->show();
    palette->raise();
    // Comes after the constructor has noted the previous focus widget; the field would otherwise
    // be remembered as the place to return to.
    palette->m_field->setFocus(Qt::PopupFocusReason);
    return palette;
}

// The focus widget is noted in the initialiser list, before the palette has a field that could
// take the focus, so closeAndRun can give it back.
CommandPalette::CommandPalette(QWidget* window, std::vector<CommandEntry> entries, const PaletteSources& sources)
    : QWidget(window), m_state(std::move(entries)), m_previousFocus(QApplication::focusWidget())
{
    m_finding.onCustomer = sources.onCustomer;
    m_finding.findCustomers = sources.findCustomers;
    setObjectName(QStringLiteral("command-palette"));
    // The close() in closeAndRun therefore also disposes of the palette; callers must not keep a
    // bare pointer past closed().
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(window->rect());
    // The palette is a plain child that no layout sizes, so it watches the window's resize events
    // to keep covering it.
    window->installEventFilter(this);

    m_card = new PaletteCard(this);
    m_card->setObjectName(QStringLiteral("palette-card"));
    auto* shadow = new DropShadow(m_card);
    // Uses the same radius as PaletteCard's own fill, so the shadow follows the card's corners.
    shadow->setLook({tone(Palette::text, 0.22), 12, 32, kCardRadius});

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(Space::lg, Space::m, Space::ml, Space::m);
    top->setSpacing(Space::m);
    auto* searchIcon = new QLabel(m_card);
    searchIcon->setPixmap(shellIcon(QStringLiteral("search"), tone(Palette::primary)).pixmap(kIconSize, kIconSize));
    top->addWidget(searchIcon);
    m_field = new QLineEdit(m_card);
    m_field->setObjectName(QStringLiteral("palette-query"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Jump to page, action, article SKU, or customer…"));
    m_field->setFont(nabruFont(TextSize::lead, Weight::medium));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 6px 0; }"));
    m_field->installEventFilter(this);
    top->addWidget(m_field, 1);
    top->addWidget(tag(QStringLiteral("ESC"), {}, m_card));
    column->addLayout(top);
    column->addWidget(divider(m_card));

    // The card's white shows through, and its rounded bottom corners with it.
    m_scroll = new ClearScrollArea(m_card);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    m_rows->setSpacing(0);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);

    m_empty = new QWidget(m_card);
    m_empty->setObjectName(QStringLiteral("palette-empty"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(Space::xl2, Space::lg, Space::xl2, Space::xl2);
    emptyLayout->addWidget(caption(QStringLiteral("No matching command, customer, or article."), m_empty));
    column->addWidget(m_empty);

    // The directory is asked once the typing pauses, not on every key.
    m_findTimer = new QTimer(this);
    m_findTimer->setSingleShot(true);
    m_findTimer->setInterval(kFindPauseMs);
    // Reads the query when the timer fires, not when it was started. Spaces around it are trimmed
    // before the length test, so blanks alone do not count towards kPaletteFindFrom.
    connect(m_findTimer, &QTimer::timeout, this, [this] {
        const QString query = m_state.query().trimmed();
        if (query.size() >= kPaletteFindFrom) findCustomers(query);
    });
    // textEdited reports the user's typing only; setting the text from code would change neither
    // the filter nor the timer.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& query) {
        m_state.setQuery(query);
        rebuild();
        // Starting a running timer restarts it: keys at 0, 100 and 200 ms lead to one search at
        // 450 ms. Both functions are required, which is why findCustomers can call its own without
        // a test.
        if (m_finding.findCustomers && m_finding.onCustomer) m_findTimer->start();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &CommandPalette::runHighlighted);
    // Must stay last: it fills the layout, switches between list and empty note and measures the
    // field, so all of these have to exist.
    rebuild();
}

// The query is taken by value because the timer's local string is gone once this coroutine first
// suspends. The list keeps working during the wait.
QCoro::Task<void> CommandPalette::findCustomers(QString query)
{
    const QPointer<CommandPalette> self(this);
    std::vector<Json> found;
    try {
        found = co_await m_finding.findCustomers(query);
    } catch (const std::exception&) {
        // The palette keeps what it lists; the directory page reports its own failures.
        co_return;
    }
    // The palette may have been deleted, closed or given another query during the wait. If "ab"
    // was asked and the field now reads "abc", the answer for "ab" is dropped. self has to be
    // tested first, as the other tests read members.
    if (!self || m_closing || m_state.query().trimmed() != query) co_return;
    if (m_state.addFoundCustomers(found, m_finding)) rebuild();
}

// Deletes the rows at once and makes new ones, so it must not be called from a row's own mouse
// handler; the row callbacks only move the highlight or close the palette.
void CommandPalette::rebuild()
{
    m_shown = m_state.filtered();
    // takeAt hands over the layout item but not its widget, so both are deleted; otherwise the old
    // rows would remain as children of m_list.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t position = 0; position < m_shown.size(); ++position) {
        const int at = static_cast<int>(position);
        // m_shown holds indexes into the full entry list: if it is {4, 9}, the second row shows
        // entry 9 but is highlighted as number 1.
        const CommandEntry& entry = m_state.entries()[static_cast<std::size_t>(m_shown[position])];
        auto hovered = [this, at] {
            m_state.setHighlighted(at);
            markHighlight();
        };
        auto chosen = [this, at] {
            m_state.setHighlighted(at);
            runHighlighted();
        };
        m_rows->addWidget(new PaletteRow(entry, hovered, chosen, m_list));
    }
    // Takes up spare height below the rows. It comes last, so it does not shift the match between
    // layout index and row number.
    m_rows->addStretch();
    const bool empty = m_shown.empty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    markHighlight();
    placeCard();
}

// Brings the rows in line with m_state, which alone decides the highlight, and scrolls the
// highlighted one into view. The closing stretch has no widget and is skipped.
void CommandPalette::markHighlight()
{
    const int highlighted = m_state.highlighted();
    for (int i = 0; i < m_rows->count(); ++i) {
        auto* row = dynamic_cast<PaletteRow*>(m_rows->itemAt(i)->widget());
        if (!row) continue;
        row->setHighlighted(i == highlighted);
        if (i == highlighted) m_scroll->ensureWidgetVisible(row, 0, kListPadding);
    }
}

// The card is as tall as its content up to a limit. In a window of 1000 by 800, three rows need 3
// * 58 + 16 = 190 below the head; ten need 596, so the card stops at 520 and the list scrolls. It
// sits at x = (1000 - 620) / 2 = 190. In a very small window the sizes stop at 0 instead of going
// negative.
void CommandPalette::placeCard()
{
    const int width = std::min(kMaxWidth, this->width() - 2 * kSideInset);
    const int room = std::min(kMaxHeight, height() - 2 * kVerticalInset);
    const int head = m_field->sizeHint().height() + 24 + 1;
    const int body = m_shown.empty() ? m_empty->sizeHint().height()
                                     : static_cast<int>(m_shown.size()) * kRowHeight + 2 * kListPadding;
    const int cardHeight = std::max(0, std::min(room, head + body));
    m_card->setGeometry((this->width() - width) / 2, kVerticalInset, std::max(0, width), cardHeight);
}

// With nothing highlighted, the return key does nothing and the palette stays open.
void CommandPalette::runHighlighted()
{
    const CommandEntry* entry = m_state.highlightedEntry();
    if (!entry) return;
    closeAndRun(entry->onSelect);
}

void CommandPalette::dismiss()
{
    closeAndRun({});
}

// The action is taken by value, so it does not hang on the palette's entry while the palette
// closes. m_closing is set before anything else, so a second call caused by hiding or by a
// closed() handler returns at once.
void CommandPalette::closeAndRun(std::function<void()> action)
{
    if (m_closing) return;
    m_closing = true;
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    hide();
    // The focus goes back before the action runs; done afterwards, it would take the focus from a
    // dialog the action has just opened.
    if (m_previousFocus) m_previousFocus->setFocus(Qt::PopupFocusReason);
    emit closed();
    close();
    if (action) action();
}

// Watches two objects: the window, to follow its size, and the field, to take the keys that steer
// the list. Returning true keeps those keys from the line edit; other keys, return included, reach
// it as usual.
bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeCard();
    } else if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            m_state.moveDown();
            markHighlight();
            return true;
        case Qt::Key_Up:
            m_state.moveUp();
            markHighlight();
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The palette is modal: the focus stays in its field.
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tone(Palette::text, kBackdropOpacity));
}

// A press that the card or a row does not accept is passed up to here with its position in the
// palette's coordinates, so it has to be checked against the card's geometry.
void CommandPalette::mousePressEvent(QMouseEvent* event)
{
    // A click on the backdrop closes the palette and runs nothing.
    if (!m_card->geometry().contains(event->position().toPoint())) dismiss();
}
