/*
 * Shows the order section of the program: chips to switch between orders, approvals, report and
 * settings, with the content of the chosen one below. The state object holds orders, filters and
 * the active section; its changed signal leads to redraw, which builds chips and content again
 * from it. Input goes the other way, into the state directly or through a coroutine that first
 * asks or fetches something. The module can be destroyed during such a wait, so coroutines test a
 * QPointer before they touch it again. An inline composer takes the place of the whole body, and
 * redraw does nothing until it is closed.
 */
#include "order_reports/module/order_forms_module.h"

#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_search_field.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_pager.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "order_reports/module/order_cards.h"
#include "order_reports/module/order_forms_module_state.h"
#include "order_reports/report/order_report_view.h"
#include "order_reports/settings/order_settings_pane.h"
#include "order_reports/slip/order_whatsapp.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/forms/order_form_entry.h"
#include "orders/safe_text_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The wording shown in the dropdown. The state calls the same choice "All", so it is translated
// both when chosen and when drawn.
const QString kAllStatuses = QStringLiteral("All statuses");
// Fixed widths of the filter fields. The search has no narrow one, because on a narrow window it
// fills its own line.
constexpr int kWideSearch = 260;
constexpr int kWideStatus = 215;
constexpr int kNarrowStatus = 175;

// Any key other than the three tested gets the settings label, so a new section needs its own line
// here.
QString chipText(const OrderFormsModuleState& state, const QString& key)
{
    // "&&": a single ampersand would mark a shortcut letter.
    if (key == QStringLiteral("composer")) return QStringLiteral("Orders && Composer");
    if (key == QStringLiteral("approvals")) return state.approvalsChipText();
    if (key == QStringLiteral("report")) return QStringLiteral("Order Report");
    return QStringLiteral("Order Settings");
}

// Report and settings depend on a right; all other keys are shown to everyone.
bool chipShown(const OrderFormsModuleState& state, const QString& key)
{
    if (key == QStringLiteral("report")) return state.canReport();
    if (key == QStringLiteral("settings")) return state.isOwner();
    return true;
}

} // namespace

// Creates the widgets that last as long as the module. Chips, cards, report and settings pane
// depend on the state and are made while drawing.
OrderFormsModule::OrderFormsModule(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_state(new OrderFormsModuleState(context, this))
{
    setObjectName(QStringLiteral("order-forms-module"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The body holds everything except the inline composer, which joins the outer layout beside
    // it. Hiding this one widget is then enough to give the composer the whole area.
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_scroll = new ClearScrollArea(m_body);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyColumn->addWidget(m_scroll);
    auto* inner = new QWidget(m_scroll);
    m_scroll->setWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(Space::xxs, Space::ml, Space::xxs, Space::xxl);
    column->setSpacing(Space::l);

    m_chipBar = GuideAnchor::mark(new QWidget(inner), QStringLiteral("order-module-tabs"));
    m_chipBar->setObjectName(QStringLiteral("order-module-chips"));
    column->addWidget(m_chipBar);
    // A plain QBoxLayout, because drawChips switches its direction between row and column.
    auto* bar = new QBoxLayout(QBoxLayout::LeftToRight, m_chipBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(Space::s);
    m_newOrder = filledButton(QStringLiteral("New order form"), m_chipBar);
    bar->addWidget(m_newOrder, 0, Qt::AlignTop);
    m_newOrder->setObjectName(QStringLiteral("order-new"));
    connect(m_newOrder, &QPushButton::clicked, this, [this] { openComposer(); });

    // The orders list.
    m_listArea = new QWidget(inner);
    m_listArea->setObjectName(QStringLiteral("orders-list"));
    auto* list = new QVBoxLayout(m_listArea);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(Space::m);
    m_filterBar = new QWidget(m_listArea);
    m_filterBar->setObjectName(QStringLiteral("orders-filters"));
    const SearchField search = magnifierSearchField(QStringLiteral("Find order #, customer, salesman, ref"),
                                                    shellIcon(QStringLiteral("search"), tone(Palette::muted)), Size::mark,
                                                    m_filterBar);
    m_search = search.frame;
    m_searchEdit = search.edit;
    m_search->setObjectName(QStringLiteral("orders-search"));
    m_searchEdit->setObjectName(QStringLiteral("orders-search-edit"));
    m_clearSearch = textButton(QStringLiteral("Clear search"), m_search);
    m_clearSearch->setObjectName(QStringLiteral("orders-search-clear"));
    m_search->setTrailing(m_clearSearch);
    // textEdited reports typing only, not setText or clear. Code that fills or empties the field
    // therefore starts no search, and has to tell the state itself, as the two clear buttons do.
    connect(m_searchEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state->setSearchText(text);
        m_clearSearch->setVisible(!text.isEmpty());
    });
    connect(m_clearSearch, &QPushButton::clicked, this, [this] {
        m_searchEdit->clear();
        m_state->clearSearch();
    });
    QStringList statuses{kAllStatuses};
    statuses << kOrderStatuses;
    m_status = dropdown(QStringLiteral("Status"), kAllStatuses, statuses, [this](const QString& chosen) {
        m_state->setStatusFilter(chosen == kAllStatuses ? QStringLiteral("All") : chosen);
    }, m_filterBar);
    m_status->setObjectName(QStringLiteral("orders-status"));
    m_clearFilters = chipButton(QStringLiteral("Clear filters"), m_filterBar);
    m_clearFilters->setObjectName(QStringLiteral("orders-clear-filters"));
    // It shares the chips' look but is an action, so it must not stay pressed after a click.
    m_clearFilters->setCheckable(false);
    connect(m_clearFilters, &QPushButton::clicked, this, [this] {
        m_searchEdit->clear();
        m_state->clearListFilters();
    });
    m_refresh = iconButton(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)), QStringLiteral("Refresh orders"),
                           m_filterBar);
    m_refresh->setObjectName(QStringLiteral("orders-refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_state->load(); });
    list->addWidget(m_filterBar);

    m_banner = new Panel(nullptr, {.padding = Space::l, .color = tone(Palette::paleAmber)}, m_listArea);
    m_banner->setObjectName(QStringLiteral("orders-pending-banner"));
    m_bannerText = wrapped(bodyText(QString(), m_banner));
    m_bannerText->setFont(nabruFont(TextSize::body, Weight::bold));
    setTextColor(m_bannerText, tone(Palette::warning));
    list->addWidget(m_banner);

    m_progress = new NabruProgress({}, m_listArea);
    list->addWidget(m_progress);
    m_error = wrapped(bodyText(QString(), m_listArea));
    m_error->setObjectName(QStringLiteral("orders-error"));
    setTextColor(m_error, tone(Palette::danger));
    list->addWidget(m_error);
    auto* rowsHolder = new QWidget(m_listArea);
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    list->addWidget(rowsHolder);

    // The approvals queue.
    m_queueArea = new QWidget(inner);
    m_queueArea->setObjectName(QStringLiteral("approvals-queue"));
    m_queueRows = new QVBoxLayout(m_queueArea);
    m_queueRows->setContentsMargins(0, 0, 0, 0);
    m_queueRows->setSpacing(Space::sm);

    // One pager, for the list or the queue, whichever is shown.
    m_pager = new KitPager({.name = QStringLiteral("orders-pager"), .parts = QStringLiteral("orders")}, inner);
    connect(m_pager, &KitPager::pageAsked, this, [this](KitPager::Step step) {
        step == KitPager::Step::previous ? m_state->previousPage() : m_state->nextPage();
    });

    column->addWidget(m_listArea);
    column->addWidget(m_queueArea);
    column->addWidget(m_pager);
    // This stretch has to remain the last item, because showSectionBody inserts the report and
    // settings at count() - 1. With chips, list, queue, pager and stretch the count is 5, so a new
    // pane lands at index 4, just ahead of the stretch.
    column->addStretch(1);

    // The signals are connected before start() is called below, so nothing the state sends while
    // starting is missed.
    connect(m_state, &OrderFormsModuleState::changed, this, &OrderFormsModule::redraw);
    connect(m_state, &OrderFormsModuleState::notice, this, [this](const QString& text) { toast(this, text); });
    connect(m_state, &OrderFormsModuleState::openOrderRequested, this, [this](const QString& id) { openComposer(id); });
    // The key is normalized by the user's rights before it is compared, so a key that leads to the
    // section already shown is ignored and an open composer stays. Otherwise the composer is
    // closed first, without saving, because redraw returns early while it is open and the new
    // section would not be drawn.
    m_context.onSubSectionChanged(this, [this](const QString& key) {
        if (normalizeOrderSection(key, m_state->canReport(), m_state->isOwner()) == m_state->activeSection()) return;
        closeInlineComposer(false);
        m_state->followSection(key);
    });
    m_state->start(m_context.subSection());
    // Shows the search text the state holds after its start, without sending it back as a new
    // search. It comes before redraw, which reads this field to decide whether the clear button is
    // visible.
    m_searchEdit->setText(m_state->searchText());
    redraw();
}

// The state is a child object, deleted only later by the base class destructor. Closing it here
// happens while the module's own members still exist.
OrderFormsModule::~OrderFormsModule()
{
    m_state->close();
}

bool OrderFormsModule::composerShownInline() const
{
    return !m_inline.isNull();
}

// Layout limits are compared with the window's width, not the module's own: a module 700 wide in a
// window of 1000 counts as 1000.
int OrderFormsModule::windowWidth() const
{
    return window() ? window()->width() : width();
}

void OrderFormsModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int wide = windowWidth();
    // The two flags keep what the last redraw found. Cards and chips are built again only when the
    // width crosses one of these limits, not on each step of a resize.
    if ((wide < kNarrowFrom) != m_narrowDrawn || (wide < kCardRowFrom) != m_cardsNarrowDrawn) redraw();
}

// Chips are rebuilt on each redraw, since the approvals text, the rights and the active section
// may all have changed since the last one.
void OrderFormsModule::drawChips()
{
    const bool narrow = windowWidth() < kNarrowFrom;
    auto* bar = static_cast<QBoxLayout*>(m_chipBar->layout());
    bar->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    delete m_chips;
    QWidget* row = new QWidget;
    // The loop is shared by both layouts, which differ only in how a finished chip is added. Each
    // click handler copies its key, as the loop variable does not last until the click.
    const auto addChips = [&](const std::function<void(QPushButton*)>& add) {
        for (const QString& key : kOrderModuleSections) {
            if (!chipShown(*m_state, key)) continue;
            QPushButton* chip = chipButton(chipText(*m_state, key), row);
            chip->setObjectName(QStringLiteral("order-chip-") + key);
            chip->setChecked(m_state->activeSection() == key);
            connect(chip, &QPushButton::clicked, this, [this, key] { m_state->switchSection(key); });
            add(chip);
        }
    };
    if (narrow) {
        // One row that scrolls sideways.
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(Space::s);
        addChips([line](QPushButton* chip) { line->addWidget(chip); });
        line->addStretch(1);
        auto* scroller = new ClearScrollArea;
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidgetResizable(true);
        scroller->setWidget(row);
        // Both scroll bars are off, so the chips' own height is all the area needs. It can be read
        // only after the chips have been added, as the hint comes from them.
        scroller->setFixedHeight(row->sizeHint().height());
        m_chips = scroller;
    } else {
        auto* wrap = new WrapRow(Space::s, Space::s, row);
        addChips([wrap](QPushButton* chip) { wrap->addWidget(chip); });
        m_chips = row;
    }
    // Index 0 keeps the chips ahead of the new order button. In a row the stretch of 1 pushes the
    // button to the right edge; in a column no extra height is wanted.
    bar->insertWidget(0, m_chips, narrow ? 0 : 1);
    m_newOrder->setVisible(m_state->activeSection() == QStringLiteral("composer") && m_state->canCreate());
}

// The body is hidden while a composer is open, so drawing is put off; closeInlineComposer clears
// m_inline and then calls this again. The flags are stored for resizeEvent to compare against.
void OrderFormsModule::redraw()
{
    if (m_inline) return;
    const int wide = windowWidth();
    m_narrowDrawn = wide < kNarrowFrom;
    m_cardsNarrowDrawn = wide < kCardRowFrom;
    drawChips();
    showSectionBody();
}

// List and queue are kept and merely hidden, while report and settings are created on entering
// their section and deleted on leaving it, so they start afresh on the next visit.
void OrderFormsModule::showSectionBody()
{
    const OrderFormsModuleState& s = *m_state;
    // A copy, because the fallback below may replace it. The fallback affects only what is drawn:
    // with "report" active but the right missing, the orders list appears while the state's active
    // section stays as it was.
    QString section = s.activeSection();
    // Each content needs its right once more when drawn.
    if ((section == QStringLiteral("report") && !s.canReport()) || (section == QStringLiteral("settings") && !s.isOwner()))
        section = QStringLiteral("composer");
    // The section key "composer" stands for the orders list, not for the form that edits an order.
    const bool listShown = section == QStringLiteral("composer");
    const bool queueShown = section == QStringLiteral("approvals");
    m_listArea->setVisible(listShown);
    m_queueArea->setVisible(queueShown);
    m_pager->setVisible((listShown || queueShown) && s.pagerShown());
    // Filled in even when the pager is hidden, from the same state for list and queue.
    m_pager->setPlace({.text = s.pageText(), .canGoPrevious = s.canGoPrevious(), .canGoNext = s.canGoNext(), .busy = s.loading()});

    auto* column = static_cast<QVBoxLayout*>(m_scroll->widget()->layout());
    if (section == QStringLiteral("report")) {
        if (!m_report) {
            m_report = new OrderReportView(m_context, textAt(m_context.user(), "workspace"),
                                           [this](const QString& id) { openComposer(id); }, m_scroll->widget());
            m_report->setObjectName(QStringLiteral("order-report"));
            column->insertWidget(column->count() - 1, m_report);
        }
        m_report->show();
    } else if (m_report) {
        delete m_report;
    }
    if (section == QStringLiteral("settings")) {
        if (!m_settings) {
            m_settings = new OrderSettingsPane(m_context, m_scroll->widget());
            column->insertWidget(column->count() - 1, m_settings);
        }
        m_settings->show();
    } else if (m_settings) {
        delete m_settings;
    }
    if (listShown) drawList();
    if (queueShown) drawQueue();
}

// The filter widgets are kept and only arranged again, while the banner's content and the cards
// are thrown away and rebuilt.
void OrderFormsModule::drawList()
{
    const OrderFormsModuleState& s = *m_state;
    const int wide = windowWidth();
    const bool narrow = wide < kNarrowFrom;
    // The filter bar.
    delete m_filterBar->layout();
    // Deleting a layout does not delete its widgets, and a widget takes a new layout only once the
    // old one is gone. The search field is thus the same object as before and keeps its text.
    if (narrow) {
        auto* bar = new QVBoxLayout(m_filterBar);
        bar->setContentsMargins(0, 0, 0, 0);
        bar->setSpacing(Space::s);
        // Lifts the fixed width that the wide arrangement sets. Without these two calls the field
        // would stay 260 wide after the window became narrow.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        bar->addWidget(m_search);
        auto* rest = new QHBoxLayout;
        rest->setSpacing(Space::s);
        m_status->setFixedWidth(kNarrowStatus);
        rest->addWidget(m_status);
        rest->addWidget(m_clearFilters);
        rest->addStretch(1);
        rest->addWidget(m_refresh);
        bar->addLayout(rest);
    } else {
        auto* bar = new QHBoxLayout(m_filterBar);
        bar->setContentsMargins(0, 0, 0, 0);
        bar->setSpacing(Space::s);
        m_search->setFixedWidth(kWideSearch);
        m_status->setFixedWidth(kWideStatus);
        bar->addWidget(m_search);
        bar->addWidget(m_status);
        bar->addWidget(m_clearFilters);
        bar->addStretch(1);
        bar->addWidget(m_refresh);
    }
    // Turns the state's "All" back into the dropdown's wording, the reverse of the choice handler
    // in the constructor.
    m_status->setValue(s.statusFilter() == QStringLiteral("All") ? kAllStatuses : s.statusFilter());
    m_clearSearch->setVisible(!m_searchEdit->text().isEmpty());
    m_clearFilters->setVisible(s.filtersActive());

    // The pending banner.
    m_banner->setVisible(s.pendingBannerShown());
    auto* banner = static_cast<Panel*>(m_banner);
    clearLayout(banner->content());
    m_bannerText = wrapped(plainText(bodyText(s.pendingBannerText(), m_banner)));
    m_bannerText->setObjectName(QStringLiteral("orders-pending-text"));
    m_bannerText->setFont(nabruFont(TextSize::body, Weight::bold));
    QPushButton* review = outlinedButton(QStringLiteral("Review approvals"), m_banner);
    review->setObjectName(QStringLiteral("orders-review-approvals"));
    connect(review, &QPushButton::clicked, this, [this] { m_state->switchSection(QStringLiteral("approvals")); });
    auto* bell = new QLabel(m_banner);
    bell->setPixmap(shellIcon(QStringLiteral("inbox"), tone(Palette::warning)).pixmap(Size::mark, Size::mark));
    // With enough width the bell, text and button share a line. Below the limit the button moves
    // under the text, so the text keeps the width.
    if (wide >= kBannerRowFrom) {
        auto* line = new QHBoxLayout;
        line->setSpacing(Space::m);
        line->addWidget(bell, 0, Qt::AlignVCenter);
        line->addWidget(m_bannerText, 1);
        line->addWidget(review, 0, Qt::AlignVCenter);
        banner->content()->addLayout(line);
    } else {
        auto* line = new QHBoxLayout;
        line->setSpacing(Space::m);
        line->addWidget(bell, 0, Qt::AlignTop);
        line->addWidget(m_bannerText, 1);
        banner->content()->addLayout(line);
        banner->content()->addWidget(review, 0, Qt::AlignRight);
    }

    m_progress->setVisible(s.loading());
    m_error->setVisible(s.error().has_value());
    m_error->setText(s.error().value_or(QString()));

    clearLayout(m_rows);
    if (s.orders().empty()) {
        // While a load is running the list stays blank under the progress bar; the message appears
        // only once there is nothing left to wait for.
        if (!s.loading())
            m_rows->addWidget(emptyState(QStringLiteral("No order forms found yet."),
                                         QStringLiteral("Tap New order form above to book a customer order with live "
                                                        "stock, sizes, and colours.")));
        return;
    }
    OrderCardActions actions;
    // Copies of these functions live on in the buttons of the cards, so they hold a QPointer to
    // the module and do nothing once it is gone.
    const QPointer<OrderFormsModule> self(this);
    actions.open = [self](const Json& order) {
        if (self) self->openComposer(idOf(order));
    };
    actions.decide = [self](const Json& order, const QString& decision) {
        if (self) self->decide(order, decision);
    };
    actions.changeStatus = [self](const Json& order, const QString& status) {
        if (self) self->m_state->changeStatus(order, status);
    };
    actions.syncTally = [self](const Json& order) {
        if (self) self->m_state->syncOrderToTally(order);
    };
    actions.exportSlip = [self](const Json& order) {
        if (self) self->m_state->exportSlip(order);
    };
    actions.shareWhatsApp = [self](const Json& order) {
        if (self) self->share(order);
    };
    actions.remove = [self](const Json& order) {
        if (self) self->confirmDelete(order);
    };
    auto* listPanel = new Panel(nullptr, {.padding = Space::xl});
    listPanel->setObjectName(QStringLiteral("orders-panel"));
    bool first = true;
    for (const Json& order : s.orders()) {
        // A divider goes in front of each card but the first: three orders get two dividers, and a
        // single order none.
        if (!first) listPanel->content()->addWidget(divider());
        first = false;
        listPanel->content()->addWidget(orderCard(order, s, wide < kCardRowFrom, actions));
    }
    m_rows->addWidget(listPanel);
}

// During a load the spinner replaces the queue completely, whereas the orders list keeps its cards
// and shows a progress bar above them.
void OrderFormsModule::drawQueue()
{
    const OrderFormsModuleState& s = *m_state;
    clearLayout(m_queueRows);
    if (s.loading()) {
        auto* spinner = new NabruLoading({}, m_queueArea);
        spinner->setObjectName(QStringLiteral("approvals-spinner"));
        m_queueRows->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    const std::vector<Json> queue = s.approvalsQueue();
    if (queue.empty()) {
        const bool approver = s.canApprove();
        Panel* empty = emptyState(
            approver ? QStringLiteral("All caught up — no pending staff orders!")
                     : QStringLiteral("No pending or rejected submissions right now."),
            approver ? QStringLiteral("When travelling staff submit orders, they appear here for your confirmation into "
                                      "the Sale Order Book (Tally Sales Order). Stock is deducted only when billed in Sale "
                                      "Book.")
                     : QStringLiteral("Submitted orders stay here until confirmed by the workspace owner."));
        empty->setObjectName(QStringLiteral("approvals-empty"));
        m_queueRows->addWidget(empty);
        return;
    }
    // Only the two functions that queueCard calls are set. The others stay empty, and calling an
    // empty std::function throws, so a new button on that card needs its function assigned here.
    OrderCardActions actions;
    const QPointer<OrderFormsModule> self(this);
    actions.open = [self](const Json& order) {
        if (self) self->openComposer(idOf(order));
    };
    actions.decide = [self](const Json& order, const QString& decision) {
        if (self) self->decide(order, decision);
    };
    for (const Json& order : queue) m_queueRows->addWidget(queueCard(order, s, actions));
}

// Order and decision are taken by value because the coroutine goes on after its caller has
// returned. Rejecting asks for a reason first; any other decision goes straight to the state with
// an empty one.
QCoro::Task<void> OrderFormsModule::decide(Json order, QString decision)
{
    const QPointer<OrderFormsModule> self(this);
    QString reason;
    if (decision == QStringLiteral("reject")) {
        SafeTextPrompt prompt;
        prompt.title = QStringLiteral("Reject ") + textAt(order, "number") + QStringLiteral("?");
        prompt.fieldLabel = QStringLiteral("Rejection reason for salesman");
        prompt.confirmLabel = QStringLiteral("Reject order");
        prompt.hint = QStringLiteral("e.g. Stock finished / rate needs review");
        prompt.maxLines = 2;
        // Spaces at the ends do not count: " ab " has two characters and is refused, "old" passes.
        prompt.validator = [](const QString& text) { return text.trimmed().size() >= 3; };
        const auto answer = co_await showSafeTextPromptDialog(this, std::move(prompt));
        // The module is tested first, then whether the dialog gave an answer at all, then its
        // length by the validator's rule. Leaving here means no decision is sent.
        if (!self || !answer || answer->trimmed().size() < 3) co_return;
        reason = *answer;
    }
    // Nothing of the module is used after this wait, so no further test of self is needed.
    co_await m_state->quickDecision(order, decision, reason);
}

// Deletion goes ahead only after the order number has been typed, and what was typed is handed to
// the state along with the order.
QCoro::Task<void> OrderFormsModule::confirmDelete(Json order)
{
    const QPointer<OrderFormsModule> self(this);
    const QString number = textAt(order, "number");
    SafeTextPrompt prompt;
    prompt.title = QStringLiteral("Delete ") + number + QStringLiteral("?");
    prompt.message = QStringLiteral("Type the exact order number \"") + number
                     + QStringLiteral("\" to confirm permanent deletion.");
    prompt.fieldLabel = QStringLiteral("Type ") + number;
    prompt.confirmLabel = QStringLiteral("Delete");
    // The number is copied into the validator, which moves away with the prompt. Case and outer
    // spaces are ignored, so for an order "SO-12" the text " so-12 " is accepted.
    prompt.validator = [number](const QString& text) { return text.trimmed().compare(number, Qt::CaseInsensitive) == 0; };
    const auto answer = co_await showSafeTextPromptDialog(this, std::move(prompt));
    if (!self || !answer) co_return;
    co_await m_state->deleteOrder(order, *answer);
}

QCoro::Task<void> OrderFormsModule::share(Json order)
{
    // The right is tested first, so the action is claimed only by a user who may share. A false
    // result from beginAction ends the call; once claimed, the action is released by endAction at
    // the bottom.
    if (!m_state->canWhatsApp() || !m_state->beginAction()) co_return;
    const QPointer<OrderFormsModule> self(this);
    // A copy held by the coroutine, so the context can still be used if the module is destroyed
    // during one of the waits.
    const SectionContext context = m_context;
    const auto full = co_await m_state->fullOrder(idOf(order));
    if (self && full) {
        try {
            co_await shareOrderOnWhatsApp(this, context, *full, textAt(context.user(), "workspace"));
        } catch (const std::exception& failure) {
            // The exception may arrive after a long wait, so the module is tested again before it
            // is used as the toast's parent. Catching it here also lets the code go on to
            // endAction.
            if (self) toast(this, QString::fromUtf8(failure.what()));
        }
    }
    if (self) m_state->endAction();
}

// Without an id the composer starts on a new order; with one the full order is fetched first. The
// width then decides between a composer inside the module and a page of its own.
QCoro::Task<void> OrderFormsModule::openComposer(std::optional<QString> orderId)
{
    if (m_opening || m_inline || !m_context.alive()) co_return;
    // Set before the first wait, so a second click while the order is being fetched returns at the
    // test above.
    m_opening = true;
    const QPointer<OrderFormsModule> self(this);
    std::optional<Json> existing;
    if (orderId) {
        existing = co_await m_state->fullOrder(*orderId);
        if (!self) co_return;
        // No order came back, so the guard is released and the user can try again.
        if (!existing) {
            m_opening = false;
            co_return;
        }
    }
    const SectionContext context = m_context;
    // Measured after the fetch, so a window resized in the meantime gets the form that fits its
    // present width.
    if (windowWidth() >= kInlineComposerFrom) {
        OrderComposerSetup setup;
        setup.api = &context.api();
        setup.workspaceName = textAt(context.user(), "workspace");
        setup.isOwner = context.owner();
        setup.me = context.user();
        // Still empty for a new order; the composer learns from this whether it is editing.
        setup.existing = std::move(existing);
        // Both callbacks end in closeInlineComposer and differ only in whether the list and the
        // shell are reloaded afterwards.
        setup.onSaved = [self] {
            if (self) self->closeInlineComposer(true);
        };
        setup.onClose = [self] {
            if (self) self->closeInlineComposer(false);
        };
        setup.onWorkspaceChanged = [context] { context.refresh(); };
        m_inline = new OrderComposer(std::move(setup));
        m_inline->setObjectName(QStringLiteral("order-composer-inline"));
        layout()->addWidget(m_inline);
        m_body->hide();
        // The guard can go, because from here on m_inline itself blocks a second composer.
        m_opening = false;
        co_return;
    }
    // Narrow: a page over the window, which keeps the guard until it closes.
    OrderFormRequest request;
    request.me = context.user();
    request.order = std::move(existing);
    request.refreshShell = [context] { return context.refresh(); };
    // Finishes only when the page has closed; the result tells whether the order was saved.
    const bool saved = co_await openOrderForm(this, context.api(), std::move(request));
    if (!self) co_return;
    m_opening = false;
    if (saved) {
        // What the shell counts changed as well as the list.
        context.refresh();
        m_state->load();
    }
}

// With no composer open this does nothing, so the section handler can call it without asking
// first.
void OrderFormsModule::closeInlineComposer(bool saved)
{
    if (!m_inline) return;
    m_inline->hide();
    // The call usually comes from the composer's own callbacks. Deleting it at once would destroy
    // the object whose code is still running, so deletion waits for the event loop.
    m_inline->deleteLater();
    // Has to be cleared before redraw, which returns at once while m_inline is set.
    m_inline = nullptr;
    m_body->show();
    redraw();
    // Closing without saving changes no data, so the redraw above is enough and nothing is
    // fetched.
    if (saved) {
        m_state->load();
        m_context.refresh();
    }
}
