/*
 * Shows one customer's order forms as a search field, a progress bar, an error line, rows and a
 * pager. The panel keeps no list of its own: typing, clearing and paging go to
 * OrderFormsPanelState, whose changed signal leads back to redraw, and redraw rebuilds the rows
 * from that state. The constructor therefore creates the widgets redraw touches before it connects
 * the signal and starts the first load.
 */
#include "orders/forms/order_forms_panel.h"

#include "kit/kit_buttons.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_key_rows.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_pager.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "orders/forms/order_forms_panel_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Title and subtitle share the stretching left side; the amount, when there is one, sits at the
// right. The row is made without a parent and gets one when redraw adds it to the panel's layout.
QWidget* orderRow(const Json& order, std::function<void()> open)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("order-form-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, Space::s, 0, Space::s);
    line->setSpacing(Space::m);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::hair);
    auto* title = bodyText(orderFormRowTitle(order), row);
    title->setFont(nabruFont(TextSize::body, Weight::bold));
    texts->addWidget(title);
    texts->addWidget(caption(orderFormRowSubtitle(order), row));
    line->addLayout(texts, 1);
    if (const auto amount = orderFormRowAmount(order)) {
        auto* figure = bodyText(*amount, row);
        figure->setObjectName(QStringLiteral("order-form-amount"));
        figure->setFont(nabruFont(TextSize::body, Weight::bold));
        line->addWidget(figure, 0, Qt::AlignVCenter);
    }
    onTap(row, std::move(open));
    return row;
}

}  // namespace

OrderFormsPanel::OrderFormsPanel(SalesApi& api, QString customerId, std::function<void(const Json& order)> onOpen,
                                 QWidget* parent)
    : Panel(nullptr, {}, parent), m_state(new OrderFormsPanelState(api, std::move(customerId), this)),
      m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("order-forms-panel"));
    QVBoxLayout* column = content();
    column->setSpacing(0);
    column->addWidget(titleText(QStringLiteral("Order forms"), {.size = TextSize::dialogTitle}, this));
    column->addSpacing(Space::sm);

    m_search = input(QStringLiteral("Find an order form by customer, number or reference"), {}, this);
    m_search->setObjectName(QStringLiteral("order-forms-search"));
    m_clear = textButton(QStringLiteral("Clear order search"), this);
    m_clear->setObjectName(QStringLiteral("order-forms-clear"));
    m_search->frame()->setTrailing(m_clear);
    connect(m_search, &InputField::textChanged, this, [this](const QString& text) {
        // When the Clear button empties the field, the state's text is already empty, so the two
        // are equal and no delayed search starts. Typing "ab" after "a" differs and goes through.
        if (text != m_state->searchText()) m_state->setSearchText(text);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // The state is cleared before the field. The other way round, the emptied field would pass
        // for typing and start the pause first.
        m_state->clearSearch();
        m_search->setText(QString());
    });
    column->addWidget(m_search);

    m_progress = new NabruProgress({}, this);
    column->addWidget(m_progress);
    m_error = bodyText(QString(), this);
    m_error->setObjectName(QStringLiteral("order-forms-error"));
    m_error->setWordWrap(true);
    setTextColor(m_error, tone(Palette::danger));
    column->addWidget(m_error);
    column->addSpacing(Space::m);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);

    m_paging = new KitPager({.name = QStringLiteral("order-forms-paging"),
                             .parts = QStringLiteral("order-forms"),
                             .previousText = QStringLiteral("Previous order forms"),
                             .nextText = QStringLiteral("Next order forms")},
                            this);
    // Room between the last row and the row of buttons.
    m_paging->setContentsMargins(0, Space::m, 0, 0);
    connect(m_paging, &KitPager::pageAsked, this, [this](KitPager::Step step) {
        step == KitPager::Step::previous ? m_state->previousPage() : m_state->nextPage();
    });
    column->addWidget(m_paging);
    column->addStretch(1);
    m_keys = new KeyRowList(m_paging);
    m_keys->setEntry(m_search->lineEdit());

    connect(m_state, &OrderFormsPanelState::changed, this, &OrderFormsPanel::redraw);
    // The state starts with loading() true, so this first pass shows progress rather than the
    // empty message. load comes last because it emits changed, and so runs redraw, before it waits
    // for the answer.
    redraw();
    m_state->load();
}

OrderFormsPanel::~OrderFormsPanel()
{
    // The state is a child object and lives until the base class deletes its children. Closing it
    // here keeps a late answer from reaching redraw while the panel is being destroyed.
    m_state->close();
}

void OrderFormsPanel::redraw()
{
    const OrderFormsPanelState& s = *m_state;
    m_clear->setVisible(!m_search->text().isEmpty());
    m_progress->setVisible(s.loading());
    m_error->setVisible(s.error().has_value());
    m_error->setText(s.error().value_or(QString()));
    // The key list is emptied before the layout, so it does not keep entries for rows that are
    // being taken out.
    m_keys->clear();
    clearLayout(m_rows);
    if (s.items().empty() && !s.loading()) {
        m_rows->addWidget(emptyState(QStringLiteral("No order forms yet"),
                                     QStringLiteral("Book field orders with live stock, sizes, colours, and owner approval.")));
    }
    // Dividers go between rows and not before the first: three orders give two dividers.
    bool first = true;
    for (const Json& order : s.items()) {
        if (!first) m_rows->addWidget(divider());
        first = false;
        // The order is captured by copy, because the next load replaces the state's items while
        // this row can still be tapped. Tap and keyboard share the same function.
        const auto open = [this, order] {
            if (m_onOpen) m_onOpen(order);
        };
        QWidget* row = orderRow(order, open);
        m_rows->addWidget(row);
        m_keys->add(row, {.open = open});
    }
    m_paging->setVisible(s.pagingShown());
    m_paging->setPlace({.text = s.pageText(), .canGoPrevious = s.canGoPrevious(), .canGoNext = s.canGoNext(), .busy = s.loading()});
}
