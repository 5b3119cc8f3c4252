/*
 * Builds one sale line's card, with static helpers that turn the line into text and two edit
 * handlers that parse typing back into its draft. A handler ignores text it cannot use, so the
 * draft keeps its last good value while an entry is half typed. After a good edit it records the
 * value as shown, recomputes the amount and then calls the change callback. refresh() goes the
 * other way and compares the draft with those recorded values. Programmatic fills block signals so
 * they do not return as edits. The card holds a reference to the line, which must outlive it.
 */
#include "sale_books/composer/line_row_card.h"

#include "api/api_exception.h"
#include "api/order_quantity.h"
#include "api/size_colour.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal kCardRadius = 16;
constexpr qreal kLinkedBorderOpacity = 0.3;
constexpr qreal kLineHeight = 1.35;
// Compact entries, so the description keeps most of a narrow card.
constexpr int kQuantityWidth = 68;
constexpr int kRateWidth = 88;
constexpr int kAmountWidth = 80;
// Narrower than this the entries go under the description, which then has the whole width.
constexpr int kStackBelow = 640;
// Above this a typed rate in rupees is refused rather than let overflow the paise.
constexpr double kLargestRupees = 1e12;

bool packMode(const OrderLineDraft& draft)
{
    return draft.entryMode == QLatin1String("pack");
}

}  // namespace

QString LineRowCard::titleText(const SaleLineItem& line)
{
    const QString variant = line.draft.variantLabel();
    return variant.isEmpty() ? line.draft.name : line.draft.name + QStringLiteral(" · ") + variant;
}

QString LineRowCard::sourceTagText(const SaleLineItem& line)
{
    // An empty result is the signal for "no tag": the constructor tests for it and adds nothing. A
    // linked line without an order number still gets a tag, "From Sale Order". With number SO-7
    // and 5 pending it reads "From SO-7 (max 5)".
    if (!line.isLinkedToOrder()) return {};
    QString text = QStringLiteral("From ")
                   + (line.sourceOrderNumber.isEmpty() ? QStringLiteral("Sale Order") : line.sourceOrderNumber);
    if (line.pendingQty) text += QStringLiteral(" (max ") + formatQty(*line.pendingQty) + QLatin1Char(')');
    return text;
}

std::optional<QString> LineRowCard::stockTagText(const SaleLineItem& line)
{
    if (!line.draft.tallyStock) return std::nullopt;
    // Zero and negative balances both read "0 stock", so a balance of -3 does not appear as a
    // number. The constructor repeats this same test to pick the red colours, so the two
    // conditions must stay in step.
    if (*line.draft.tallyStock <= 0) return QStringLiteral("0 stock");
    return QStringLiteral("Stock: ") + formatQty(*line.draft.tallyStock);
}

QString LineRowCard::quantityText(const OrderLineDraft& draft)
{
    // In pack mode the entry counts boxes, not pieces, which matches how editQuantity() reads it
    // back. With 3 boxes of 12 it shows 3 while the draft's quantity is 36.
    return packMode(draft) ? QString::number(draft.boxes) : formatQty(draft.quantity);
}

QString LineRowCard::rateText(const OrderLineDraft& draft)
{
    if (draft.rateHidden || draft.ratePaise <= 0) return {};
    return hundredthsText(draft.ratePaise, {.bareWhole = true});
}

QString LineRowCard::shownRateText(const OrderLineDraft& draft)
{
    // The same test as in rateText(), but a read-only label cannot prompt for a rate, so it says
    // there is none instead of staying blank.
    if (draft.rateHidden || draft.ratePaise <= 0) return QStringLiteral("No rate");
    return money(draft.ratePaise) + QStringLiteral(" / ") + draft.rateBasis;
}

LineRowCard::LineRowCard(SaleLineItem& line, bool showRates, qint64 discountBps, std::function<void()> onChanged,
                         std::function<void()> onRemove, QWidget* parent, bool rateEditable)
    : QWidget(parent), m_line(line), m_showRates(showRates), m_discountBps(discountBps),
      m_onChanged(std::move(onChanged)), m_onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("sale-line-card"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(Space::l, Space::m, Space::m, Space::m);
    m_layout->setSpacing(Space::m);
    m_controls = new QHBoxLayout;
    m_controls->setSpacing(Space::s);
    auto* row = m_controls;

    auto* description = new QVBoxLayout;
    description->setSpacing(Space::xs);
    m_title = new QLabel(titleText(line), this);
    m_title->setObjectName(QStringLiteral("sale-line-title"));
    m_title->setWordWrap(true);
    styleLabel(m_title, tone(Palette::text), nabruFont(TextSize::body, Weight::bold), kLineHeight);
    description->addWidget(m_title);
    auto* tagsBox = new QWidget(this);
    auto* tags = new WrapRow(Space::xs, Space::xs, tagsBox);
    if (!line.draft.sku.isEmpty())
        tags->addWidget(tag(line.draft.sku, {.color = tone(Palette::muted), .background = tone(Palette::draftFill)}, tagsBox));
    // The tag depends on the line's order link, which refresh() does not look at again; a changed
    // link shows in the tags when the card is rebuilt.
    if (const QString source = sourceTagText(line); !source.isEmpty()) {
        Tag* made = tag(source, {}, tagsBox);
        made->setObjectName(QStringLiteral("sale-line-source"));
        tags->addWidget(made);
    }
    if (const auto stock = stockTagText(line)) {
        const bool none = *line.draft.tallyStock <= 0;
        Tag* made = tag(*stock, none ? TagOptions{.color = tone(Palette::danger), .background = tone(Palette::paleRed)}
                                     : TagOptions{.color = tone(Palette::muted), .background = tone(Palette::draftFill)},
                        tagsBox);
        made->setObjectName(QStringLiteral("sale-line-stock"));
        tags->addWidget(made);
    }
    description->addWidget(tagsBox);
    m_layout->addLayout(description, 1);
    m_layout->addLayout(m_controls);

    m_quantity = input(packMode(line.draft) ? QStringLiteral("Boxes") : line.draft.unit, {}, this);
    m_quantity->setObjectName(QStringLiteral("sale-line-quantity"));
    m_quantity->setFixedWidth(kQuantityWidth);
    m_quantity->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(m_quantity, 0, Qt::AlignVCenter);
    connect(m_quantity, &InputField::textChanged, this, [this](const QString& text) { editQuantity(text); });

    // At most one of m_rateShown and m_rate is created, and neither when rates are hidden. The
    // other methods test these pointers for null instead of asking about the rights again.
    if (m_showRates && !rateEditable) {
        m_rateShown = new QLabel(shownRateText(line.draft), this);
        m_rateShown->setObjectName(QStringLiteral("sale-line-rate-shown"));
        m_rateShown->setMinimumWidth(kRateWidth);  // lines up with the cards above and below
        m_rateShown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        styleLabel(m_rateShown, tone(Palette::muted), nabruFont(TextSize::small), kLineHeight);
        row->addWidget(m_rateShown, 0, Qt::AlignVCenter);
    } else if (m_showRates) {
        m_rate = input(QStringLiteral("Rate ₹"), {.hint = QStringLiteral("Enter rate")}, this);
        m_rate->setObjectName(QStringLiteral("sale-line-rate"));
        m_rate->setFixedWidth(kRateWidth);
        m_rate->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        row->addWidget(m_rate, 0, Qt::AlignVCenter);
        connect(m_rate, &InputField::textChanged, this, [this](const QString& text) { editRate(text); });
    }
    // Stacked, the amount and the bin sit at the right edge under the description.
    m_stretchAt = m_controls->count();
    // A stretch of 0 takes no share of spare width beside the description. resizeEvent() raises it
    // to 1 through m_stretchAt, so that index must be read just before this call: it is 2 with a
    // rate widget in the row and 1 without.
    m_controls->addStretch(0);
    if (m_showRates) {
        m_amount = new QLabel(this);
        m_amount->setObjectName(QStringLiteral("sale-line-amount"));
        m_amount->setMinimumWidth(kAmountWidth);
        m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        styleLabel(m_amount, tone(Palette::text), nabruFont(TextSize::body, Weight::bold), kLineHeight);
        row->addWidget(m_amount, 0, Qt::AlignVCenter);
    }

    m_remove = iconButton(shellIcon(QStringLiteral("bin"), tone(Palette::danger)), QStringLiteral("Remove line"), this);
    m_remove->setObjectName(QStringLiteral("sale-line-remove"));
    // The callback may lead the screen to drop this very card, so nothing here touches the card
    // after the call.
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_onRemove) m_onRemove();
    });
    row->addWidget(m_remove, 0, Qt::AlignVCenter);

    m_shownVariantKey = line.draft.variantKey();
    m_shownQuantity = line.draft.quantity;
    m_shownRate = line.draft.ratePaise;
    {
        // Without the blocker, filling the entry would run editQuantity() and call m_onChanged
        // while the screen is still building its cards.
        const QSignalBlocker quiet(m_quantity);
        m_quantity->setText(quantityText(line.draft));
    }
    if (m_rate) {
        const QSignalBlocker quiet(m_rate);
        m_rate->setText(rateText(line.draft));
    }
    refreshAmount();
}

void LineRowCard::refresh(qint64 discountBps)
{
    // The discount is stored before refreshAmount() runs at the end, because the amount is worked
    // out from m_discountBps.
    m_discountBps = discountBps;
    const OrderLineDraft& draft = m_line.draft;
    m_title->setText(titleText(m_line));
    // The comparison is with the last recorded values, not with the entry's text. Typing "5.0"
    // stores and records 5, so a later refresh sees no difference and does not rewrite the entry
    // to "5" under the cursor.
    if (draft.variantKey() != m_shownVariantKey || draft.quantity != m_shownQuantity) {
        m_shownVariantKey = draft.variantKey();
        m_shownQuantity = draft.quantity;
        const QSignalBlocker quiet(m_quantity);
        m_quantity->setText(quantityText(draft));
    }
    if (m_rateShown) m_rateShown->setText(shownRateText(draft));
    if (m_rate && draft.ratePaise != m_shownRate) {
        m_shownRate = draft.ratePaise;
        const QSignalBlocker quiet(m_rate);
        m_rate->setText(rateText(draft));
    }
    refreshAmount();
}

void LineRowCard::editQuantity(const QString& text)
{
    OrderLineDraft& draft = m_line.draft;
    const QString trimmed = text.trimmed();
    if (packMode(draft)) {
        bool whole = false;
        // toLongLong() reports failure for an empty entry and for "2.5", so boxes are whole
        // numbers. On failure, zero or a negative count the method returns early and neither the
        // draft nor the amount changes.
        const qint64 boxes = trimmed.toLongLong(&whole);
        if (!whole || boxes <= 0) return;
        draft.boxes = boxes;
        // The quantity follows from the boxes: 3 boxes of 12 pieces give 36. Both fields are set
        // together because the entry shows the boxes while the recorded value and the comparison
        // in refresh() use the quantity.
        draft.quantity = roundQty3(double(boxes) * draft.piecesPerBox);
    } else {
        const auto quantity = readPlainNumber(trimmed);
        if (!quantity || !std::isfinite(*quantity) || *quantity <= 0) return;
        draft.quantity = *quantity;
    }
    // Recorded before m_onChanged, since the screen may call refresh() from there; a stale record
    // would make it overwrite the entry being typed in.
    m_shownQuantity = draft.quantity;
    m_shownVariantKey = draft.variantKey();
    refreshAmount();
    if (m_onChanged) m_onChanged();
}

void LineRowCard::editRate(const QString& text)
{
    const auto rupees = readPlainNumber(text.trimmed());
    // The upper limit also keeps the scaling below in range: 1e12 rupees is 1e15 thousandths,
    // which fits a qint64.
    if (!rupees || !std::isfinite(*rupees) || *rupees <= 0 || *rupees > kLargestRupees) return;
    // To thousandths first, so a typed 12.345 rounds as written, halves away from zero.
    const auto thousandths = qint64(std::llround(*rupees * 1000));
    // Adding 5 before the integer division rounds to the nearest paisa: 12.345 gives 12345
    // thousandths, then 12350 / 10 = 1235 paise. An entry of 0.004 gives 9 / 10 = 0 and is dropped
    // by the next check.
    const qint64 paise = (thousandths + 5) / 10;
    if (paise <= 0) return;
    OrderLineDraft& draft = m_line.draft;
    draft.ratePaise = paise;
    draft.rateHidden = false;  // the user's own rate is shown and sent
    // Typing the catalogue rate back in clears the override mark again.
    draft.rateOverridden = paise != draft.catalogRatePaise;
    m_shownRate = paise;
    refreshAmount();
    if (m_onChanged) m_onChanged();
}

void LineRowCard::refreshAmount()
{
    // There is no amount label when rates are hidden, and then no total is computed either.
    if (!m_amount) return;
    try {
        m_amount->setText(money(m_line.draft.totalPaise(m_discountBps)));
    } catch (const ApiException& error) {
        // A total that cannot be worked out shows its reason in place of the amount. Catching it
        // here also keeps the exception from passing through Qt's signal delivery, since this runs
        // inside text change handlers.
        m_amount->setText(error.message());
    }
}

bool LineRowCard::stacked() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

void LineRowCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool stack = width() < kStackBelow;
    // Acts only when the threshold is crossed: 639 pixels stacks the card, 640 puts it side by
    // side. Other resizes leave the layout alone, so it is not invalidated from inside its own
    // resize.
    if (stack == stacked()) return;
    m_layout->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(stack ? Space::s : Space::m);
    m_controls->setStretch(m_stretchAt, stack ? 1 : 0);
}

void LineRowCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel pen on pixel centres, so the border stays sharp
    // and is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border =
        m_line.isLinkedToOrder() ? tone(Palette::primary, kLinkedBorderOpacity) : tone(Palette::border);
    painter.setPen(QPen(border, 1));
    painter.setBrush(tone(Palette::surface));
    painter.drawRoundedRect(box, kCardRadius, kCardRadius);
}
