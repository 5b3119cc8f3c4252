/*
 * Builds the widgets that show one order: a card for the orders list and a card for the approvals
 * queue. The order's JSON supplies the texts and tags, while the module state decides which
 * buttons exist and whether they are enabled. Buttons do no work themselves: they call the
 * functions in OrderCardActions with their own copy of the order. State is read once while
 * building, so a card shows a later change, such as the end of a running action, only when it is
 * built anew.
 */
#include "order_reports/module/order_cards.h"

#include "api/record_reader.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "order_reports/module/order_forms_module_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text and ground colours both follow from the status text, so the tag needs nothing else of the
// order.
QWidget* statusTag(const QString& status, QWidget* parent)
{
    Tag* t = tag(status, {.color = tone(orderStatusText(status)), .background = tone(orderStatusBackground(status))}, parent);
    t->setObjectName(QStringLiteral("order-status-tag"));
    return t;
}

QWidget* zeroStockTag(qint64 count, QWidget* parent)
{
    Tag* t = tag(QStringLiteral("%1 zero-stock").arg(count),
                 {.color = tone(Palette::danger), .background = tone(Palette::paleRed)}, parent);
    t->setObjectName(QStringLiteral("order-zero-stock-tag"));
    return t;
}

// Returns null when the order has no tally text to show, so callers test the pointer before adding
// it to a layout.
QWidget* tallyTag(const Json& order, bool narrow, QWidget* parent)
{
    const QString text = orderTallyTag(order, narrow);
    if (text.isEmpty()) return nullptr;
    const QString status = textAt(valueAt(order, "tallyVoucherSync"), "status");
    // "synced" gives the primary colour and "staged" the warning colour. Any other status, a
    // missing one included, falls through to the danger colour.
    const QRgb ink = status == QStringLiteral("synced") ? Palette::primary
                     : status == QStringLiteral("staged") ? Palette::warning
                                                          : Palette::danger;
    Tag* t = tag(text, {.color = tone(ink)}, parent);
    t->setObjectName(QStringLiteral("order-tally-tag"));
    return t;
}

// A speech bubble: the chat the order summary is shared in.
QIcon chatIcon(const QColor& color)
{
    return drawnIcon(
        [](QPainter& painter) {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 5, 5);
            QPainterPath tail;
            tail.moveTo(7, 16);
            tail.lineTo(5, 21);
            tail.lineTo(12, 16.5);
            // Uniting the two shapes leaves one outline, with no line across the root of the tail.
            // They overlap because the tail starts at y 16 and 16.5, above the bubble's lower edge
            // at 17.
            painter.drawPath(bubble.united(tail));
        },
        color);
}

QToolButton* actionIcon(const QIcon& icon, const QString& tooltip, const QString& name, bool enabled, QWidget* parent)
{
    QToolButton* button = iconButton(icon, tooltip, parent);
    button->setObjectName(name);
    button->setEnabled(enabled);
    return button;
}

// The action row of a listed order, in the order the card offers them.
QWidget* actionRow(const Json& order, const OrderFormsModuleState& state, const OrderCardActions& actions, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("order-actions"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Space::xxs);
    // Rights decide whether a button exists, while a running action only disables it. The row
    // therefore keeps its shape while the module is busy.
    const bool idle = !state.busy();
    if (state.offersDecision(order)) {
        QPushButton* accept = outlinedButton(QStringLiteral("Accept"), row);
        accept->setObjectName(QStringLiteral("order-accept"));
        accept->setEnabled(idle);
        // The click comes long after this function has returned, so the closure copies the actions
        // and the order instead of keeping the caller's references. With the row as context object
        // the connection ends when the row is deleted.
        QObject::connect(accept, &QPushButton::clicked, row, [actions, order] { actions.decide(order, QStringLiteral("accept")); });
        QPushButton* reject = textButton(QStringLiteral("Reject"), row);
        reject->setObjectName(QStringLiteral("order-reject"));
        setButtonDanger(reject);
        reject->setEnabled(idle);
        QObject::connect(reject, &QPushButton::clicked, row, [actions, order] { actions.decide(order, QStringLiteral("reject")); });
        line->addWidget(accept);
        line->addWidget(reject);
    }
    if (state.offersTallySync(order)) {
        auto* sync = actionIcon(shellIcon(QStringLiteral("receipt-long"), tone(Palette::primary)),
                                QStringLiteral("Sync to Tally Sales Order"), QStringLiteral("order-sync-tally"), idle, row);
        QObject::connect(sync, &QToolButton::clicked, row, [actions, order] { actions.syncTally(order); });
        line->addWidget(sync);
    }
    if (state.offersStatusMenu(order)) {
        auto* status = actionIcon(shellIcon(QStringLiteral("sliders"), tone(Palette::primary)),
                                  QStringLiteral("Quick status change"), QStringLiteral("order-status-menu"), idle, row);
        // The menu is a child of its button and is deleted with it.
        auto* menu = new QMenu(status);
        // Each entry copies its own target, since the loop variable is gone by the time an entry
        // is chosen.
        for (const QString& target : kQuickStatusTargets)
            menu->addAction(target, row, [actions, order, target] { actions.changeStatus(order, target); });
        status->setMenu(menu);
        // InstantPopup opens the menu on a press of the button. The button has no click handler of
        // its own, so choosing an entry is the one way it changes a status.
        status->setPopupMode(QToolButton::InstantPopup);
        line->addWidget(status);
    }
    if (state.canExport()) {
        auto* slip = actionIcon(shellIcon(QStringLiteral("document"), tone(Palette::primary)), QStringLiteral("Export PDF slip"),
                                QStringLiteral("order-export-slip"), idle, row);
        QObject::connect(slip, &QToolButton::clicked, row, [actions, order] { actions.exportSlip(order); });
        line->addWidget(slip);
    }
    if (state.canWhatsApp()) {
        auto* share = actionIcon(chatIcon(tone(Palette::primary)), QStringLiteral("Share on WhatsApp"),
                                 QStringLiteral("order-share-whatsapp"), idle, row);
        QObject::connect(share, &QToolButton::clicked, row, [actions, order] { actions.shareWhatsApp(order); });
        line->addWidget(share);
    }
    if (state.canDelete()) {
        auto* remove = actionIcon(shellIcon(QStringLiteral("bin"), tone(Palette::danger)), QStringLiteral("Delete order"),
                                  QStringLiteral("order-delete"), idle, row);
        QObject::connect(remove, &QToolButton::clicked, row, [actions, order] { actions.remove(order); });
        line->addWidget(remove);
    }
    // Without any of the rights above the row comes back empty rather than null, so callers add it
    // without a test.
    return row;
}

// Carries the same object name as the one-line title of the wide card, so a title is found by one
// name in either layout.
QLabel* titleLabel(const QString& text, qreal size, QWidget* parent)
{
    auto* title = plainText(bodyText(text, parent));
    title->setObjectName(QStringLiteral("order-card-title"));
    title->setFont(nabruFont(size, Weight::bold));
    return title;
}

// Prefix and reason form a single text, so the reason runs on directly after the prefix. The
// callers pass different prefixes and skip the line when the reason is empty.
QLabel* rejectionLine(const QString& prefix, const QString& reason, QWidget* parent)
{
    auto* line = wrapped(plainText(bodyText(prefix + reason, parent)));
    line->setObjectName(QStringLiteral("order-rejection"));
    line->setFont(nabruFont(TextSize::small, Weight::semibold));
    setTextColor(line, tone(Palette::danger));
    return line;
}

} // namespace

// Returned without a parent, so the caller owns the card until it adds it to a layout. Both
// branches show the same facts: the wide one sets the action row to the right of the texts, the
// narrow one puts it underneath and gives the tags a line of their own.
QWidget* orderCard(const Json& order, const OrderFormsModuleState& state, bool narrow, const OrderCardActions& actions)
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("order-card"));
    // The id sits on the outer widget, so a card can be matched to its order without reading its
    // texts.
    card->setProperty("orderId", idOf(order));
    const QString status = orderStatusOf(order);
    const qint64 zeroStock = orderZeroStockCount(order);
    const QString reason = textAt(order, "rejectionReason");
    // Made ahead of the branches because both place it; it is already a child of the card, and
    // each branch only adds it to its own layout.
    auto* summary = wrapped(plainText(caption(orderCardSummary(order, state.showRates()), card)));
    summary->setObjectName(QStringLiteral("order-card-summary"));
    if (!narrow) {
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(0, Space::m, 0, Space::m);
        line->setSpacing(Space::m);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Space::xxs);
        auto* head = new QHBoxLayout;
        head->setSpacing(Space::s);
        // One line beside its tags, cut short where the row is narrow.
        auto* title = new ElidedText(orderCardTitle(order), nabruFont(TextSize::body, Weight::bold), tone(Palette::text),
                                     QWIDGETSIZE_MAX, card);
        title->setObjectName(QStringLiteral("order-card-title"));
        head->addWidget(title);
        if (zeroStock > 0) head->addWidget(zeroStockTag(zeroStock, card));
        if (QWidget* tally = tallyTag(order, false, card)) head->addWidget(tally);
        head->addWidget(statusTag(status, card));
        // Takes up the spare width after the last tag, which keeps the tags next to the title
        // instead of spread over the row.
        head->addStretch(1);
        texts->addLayout(head);
        texts->addWidget(summary);
        if (!reason.isEmpty()) texts->addWidget(rejectionLine(QStringLiteral("Rejected: "), reason, card));
        // The stretch of 1 gives the texts all spare width, while the action row with 0 keeps to
        // the width its buttons ask for.
        line->addLayout(texts, 1);
        line->addWidget(actionRow(order, state, actions, card), 0, Qt::AlignVCenter);
    } else {
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, Space::m, 0, Space::m);
        column->setSpacing(Space::xs);
        auto* head = new QHBoxLayout;
        head->setSpacing(Space::s);
        QLabel* title = titleLabel(orderCardTitle(order), TextSize::body, card);
        // A long title wraps here, where the wide card cuts it short, and its status tag stays
        // level with the first line.
        title->setWordWrap(true);
        head->addWidget(title, 1);
        head->addWidget(statusTag(status, card), 0, Qt::AlignTop);
        column->addLayout(head);
        column->addWidget(summary);
        // Made before the test because the row of tags is only added when it will hold at least
        // one. A null tally with a zero-stock count of 0 adds no row.
        QWidget* tally = tallyTag(order, true, card);
        if (zeroStock > 0 || tally) {
            auto* tags = new QHBoxLayout;
            tags->setSpacing(Space::s);
            if (zeroStock > 0) tags->addWidget(zeroStockTag(zeroStock, card));
            if (tally) tags->addWidget(tally);
            tags->addStretch(1);
            column->addLayout(tags);
        }
        if (!reason.isEmpty()) column->addWidget(rejectionLine(QStringLiteral("Rejected: "), reason, card));
        column->addWidget(actionRow(order, state, actions, card), 0, Qt::AlignLeft);
    }
    // The card itself is a target too: a tap asks for the same thing as the edit button of a queue
    // card, to open the order.
    onTap(card, [actions, order] { actions.open(order); });
    return card;
}

// Everything is built under a body widget, which goes into a panel at the end; the panel is what
// the caller receives, without a parent. Unlike the list card it has no tap handler, so the order
// is opened through its edit button.
QWidget* queueCard(const Json& order, const OrderFormsModuleState& state, const OrderCardActions& actions)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::sm);
    auto* head = new QHBoxLayout;
    head->setSpacing(Space::m);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::hair);
    QLabel* title = titleLabel(orderCardTitle(order), TextSize::cardTitle, body);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* captionLine = wrapped(plainText(caption(queueCardCaption(order), body)));
    captionLine->setObjectName(QStringLiteral("queue-card-caption"));
    texts->addWidget(captionLine);
    head->addLayout(texts, 1);
    head->addWidget(statusTag(orderStatusOf(order), body), 0, Qt::AlignTop);
    column->addLayout(head);

    // The facts are children of their own widget with a wrapping layout, so facts, amount and
    // stock tag flow onto further lines together when the card is narrow.
    auto* factsRow = new QWidget(body);
    factsRow->setObjectName(QStringLiteral("queue-card-facts"));
    auto* facts = new WrapRow(Space::m, Space::xs, factsRow);
    for (const QString& fact : queueCardFacts(order)) facts->addWidget(caption(fact, factsRow));
    // The amount needs the right to see rates and a numeric total. If totalPaise is missing, null
    // or a text, the figure is left out instead of being shown as zero.
    if (const Json* amount = fieldAt(order, "totalPaise"); state.showRates() && amount && amount->is_number()) {
        auto* figure = bodyText(money(*amount), factsRow);
        figure->setObjectName(QStringLiteral("queue-card-amount"));
        figure->setFont(nabruFont(TextSize::body, Weight::bold));
        setTextColor(figure, tone(Palette::primary));
        facts->addWidget(figure);
    }
    // A count of 0 adds no tag, the same rule as on the list card.
    if (const qint64 zero = orderZeroStockCount(order); zero > 0) facts->addWidget(zeroStockTag(zero, factsRow));
    column->addWidget(factsRow);
    if (const QString reason = textAt(order, "rejectionReason"); !reason.isEmpty())
        column->addWidget(rejectionLine(QStringLiteral("Rejection reason: "), reason, body));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Space::s);
    const bool approver = state.canApprove();
    const bool idle = !state.busy();
    // Both labels lead to the same open action; only the wording follows the right to approve. The
    // doubled ampersand is shown as a single one.
    QPushButton* edit = outlinedButton(approver ? QStringLiteral("Inspect / Edit Lines") : QStringLiteral("Edit && Resubmit"), body);
    edit->setObjectName(QStringLiteral("queue-edit"));
    edit->setEnabled(idle);
    QObject::connect(edit, &QPushButton::clicked, body, [actions, order] { actions.open(order); });
    buttons->addWidget(edit);
    // Pushes the decision buttons to the right edge, apart from the edit button.
    buttons->addStretch(1);
    // The same test as on the list card, so an order can be decided in both places or in neither.
    // The words "accept" and "reject" passed on here are what the module's decide compares
    // against.
    if (state.offersDecision(order)) {
        QPushButton* reject = outlinedButton(QStringLiteral("Reject"), body);
        reject->setObjectName(QStringLiteral("queue-reject"));
        setButtonDanger(reject);
        reject->setEnabled(idle);
        QObject::connect(reject, &QPushButton::clicked, body, [actions, order] { actions.decide(order, QStringLiteral("reject")); });
        QPushButton* accept = filledButton(QStringLiteral("Accept to Sale Order Book"), body);
        accept->setObjectName(QStringLiteral("queue-accept"));
        accept->setEnabled(idle);
        QObject::connect(accept, &QPushButton::clicked, body, [actions, order] { actions.decide(order, QStringLiteral("accept")); });
        buttons->addWidget(reject);
        buttons->addWidget(accept);
    }
    column->addLayout(buttons);
    // All widgets above descend from the body, so handing it over brings the whole card into the
    // panel.
    auto* panel = new Panel(body, {.padding = Space::xl});
    panel->setObjectName(QStringLiteral("queue-card"));
    panel->setProperty("orderId", idOf(order));
    return panel;
}
