/*
 * Holds the picks of the pull dialog and turns them into sale book lines. The constructor reads
 * the orders from JSON, then gives each line an entry text and a tick in two flat lists that share
 * one index. The edit methods change only those two lists, and the warnings are worked out afresh
 * from them at each call. apply() reads the same lists, limits each pick to the line's balance and
 * has pulledLine() build the result, leaving the model unchanged.
 */
#include "sale_books/pull/pull_model.h"

#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/size_colour.h"

#include <cmath>

namespace {

// A balance of this size or less counts as nothing left: 10 pending with 9.9995 picked leaves
// 0.0005 and gives no warning.
constexpr double kBalanceTolerance = 0.001;
constexpr qint64 kMostBoxes = 100000;
// Just below 2^53, up to which a double holds whole numbers exactly; it also keeps the conversion
// to qint64 in range.
constexpr double kLargestWhole = 9.0e15;

// Cuts the fraction off towards zero, so 12.9 gives 12 and -12.9 gives -12. A missing or too large
// number gives none, which callers can tell from a real 0.
std::optional<qint64> wholeOf(const Json& record, const char* key)
{
    const auto value = numberAt(record, key);
    if (!value || std::fabs(*value) > kLargestWhole) return std::nullopt;
    return qint64(std::trunc(*value));
}

// A typed quantity; none when the text is no plain number.
std::optional<double> typedNumber(const QString& text)
{
    const auto value = readPlainNumber(text.trimmed());
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

QString entryText(double quantity)
{
    return quantity > 0 ? formatQty(quantity) : QStringLiteral("0");
}

PullOrderLine readLine(const QString& orderId, const Json& record)
{
    PullOrderLine line;
    line.productId = textAt(record, "productId");
    const auto lineId = optionalTextAt(record, "lineId");
    // A line without an id is known by its product id. The constructor uses the same fallback when
    // it matches held lines, so the two must change together.
    line.lineKey = lineId ? *lineId : line.productId;
    line.key = orderId + QStringLiteral("::") + line.lineKey;
    line.name = textAt(record, "name");
    line.variant = textAt(record, "variant");
    line.sku = textAt(record, "sku");
    line.category = textAt(record, "category");
    line.size = textAt(record, "size");
    line.color = textAt(record, "color");
    line.unit = optionalTextAt(record, "unit");
    line.rateBasis = textAt(record, "rateBasis");
    line.entryMode = optionalTextAt(record, "entryMode");
    // Kept optional, because pulledLine() treats a missing rate differently from a rate of 0 when
    // it decides whether the rate is hidden.
    line.ratePaise = wholeOf(record, "ratePaise");
    line.taxBps = std::max<qint64>(wholeOf(record, "taxBps").value_or(0), 0);
    line.piecesPerBox = numberAt(record, "piecesPerBox");
    line.orderedQty = numberAt(record, "orderedQty").value_or(0);
    line.dispatchedQty = numberAt(record, "dispatchedQty").value_or(0);
    line.pendingQty = numberAt(record, "pendingQty").value_or(0);
    line.availableStock = numberAt(record, "availableStock");
    line.suggestedDispatchQty = numberAt(record, "suggestedDispatchQty");
    return line;
}

// True only when the rate is for a box, pack or set while the quantity counts pieces or pairs; in
// other cases the rate needs no conversion.
bool billedPerBox(const QString& rateBasis, const QString& unit)
{
    const bool perBox = rateBasis == QLatin1String("box") || rateBasis == QLatin1String("pack")
                        || rateBasis == QLatin1String("set");
    return perBox && (unit == QLatin1String("piece") || unit == QLatin1String("pair"));
}

}  // namespace

PullModel::PullModel(const PullRequest& request)
    : m_entryMode(request.entryMode), m_ratesVisible(request.ratesVisible),
      m_confirm(request.confirmPendingRemainder), m_confirmAtStart(request.confirmPendingRemainder)
{
    if (request.openOrders.is_array()) {
        for (const Json& record : request.openOrders) {
            // Skipped records take no place in m_orders, so an order's index can differ from its
            // position in the JSON.
            if (!record.is_object()) continue;
            PullOrder order;
            order.id = idOf(record);
            order.number = textAt(record, "number");
            order.orderDate = textAt(record, "orderDate");
            order.status = textAt(record, "status");
            order.transportName = textAt(record, "transportName");
            order.agentName = textAt(record, "agentName");
            order.paymentTerms = textAt(record, "paymentTerms");
            order.creditDays = wholeOf(record, "creditDays");
            const Json& lines = valueAt(record, "lines");
            if (lines.is_array())
                for (const Json& line : lines)
                    if (line.is_object()) order.lines.push_back(readLine(order.id, line));
            m_orders.push_back(std::move(order));
        }
    }

    for (const PullOrder& order : m_orders) {
        // Notes where this order's lines begin in the flat lists. Orders of 3 and 2 lines start at
        // 0 and 3, so the second line of the second order is entry 4.
        m_starts.push_back(m_entries.size());
        for (const PullOrderLine& line : order.lines) {
            // What the voucher holds of this line already, else the suggestion, else the balance.
            std::optional<double> initial;
            for (const SaleLineItem& held : request.currentLines) {
                const QString heldKey = held.sourceLineId.isEmpty() ? held.draft.productId : held.sourceLineId;
                if (held.sourceOrderId == order.id && heldKey == line.lineKey) {
                    initial = roundQty3(held.draft.effectiveQuantity());
                    break;
                }
            }
            // With 4 held, 6 suggested and 10 pending the entry starts at 4; with nothing held it
            // starts at 6, and without a suggestion at 10. A held quantity of 0 still wins and
            // leaves the line unticked.
            const double quantity = initial.value_or(line.suggestedDispatchQty.value_or(line.pendingQty));
            m_entries.push_back(entryText(quantity));
            m_picked.push_back(quantity > 0);
        }
    }
}

// Text that is no number counts as 0. The value is not limited to the balance here; apply() does
// that.
double PullModel::entryValue(PullAt at) const
{
    return typedNumber(entry(at)).value_or(0);
}

// An unticked line counts as 0 even though its entry keeps its text.
double PullModel::pickedQty(PullAt at) const
{
    return picked(at) ? entryValue(at) : 0;
}

// Goes negative when more is typed than is pending: 10 pending and 12 typed give -2, which the
// callers treat as nothing left.
double PullModel::remaining(PullAt at) const
{
    return line(at).pendingQty - pickedQty(at);
}

bool PullModel::dispatching(std::size_t order) const
{
    for (std::size_t i = 0; i < m_orders[order].lines.size(); ++i)
        if (picked({order, i}) && entryValue({order, i}) > 0) return true;
    return false;
}

// A line that is not ticked warns too, once another line of its order is dispatched: its whole
// balance stays behind. An order with nothing picked shows no warnings, as it is not part of this
// dispatch.
std::optional<QString> PullModel::remainderWarning(PullAt at) const
{
    const double left = remaining(at);
    if (left <= kBalanceTolerance || !dispatching(at.order)) return std::nullopt;
    return QStringLiteral("Remaining ") + formatQty(left) + QStringLiteral(" stays pending on ")
           + m_orders[at.order].number;
}

// Uses the same two conditions as remainderWarning(), so the question appears exactly when at
// least one line shows a warning.
bool PullModel::offersRemainderConfirmation() const
{
    for (std::size_t o = 0; o < m_orders.size(); ++o) {
        if (!dispatching(o)) continue;
        for (std::size_t i = 0; i < m_orders[o].lines.size(); ++i)
            if (remaining({o, i}) > kBalanceTolerance) return true;
    }
    return false;
}

// Takes the suggested quantity, not the stock figure. A line without a suggestion gets 0 and loses
// its tick, so earlier picks are replaced throughout.
void PullModel::fillFromLiveStock()
{
    for (std::size_t o = 0; o < m_orders.size(); ++o)
        for (std::size_t i = 0; i < m_orders[o].lines.size(); ++i) {
            const double suggested = m_orders[o].lines[i].suggestedDispatchQty.value_or(0);
            m_entries[flat({o, i})] = formatQty(suggested);
            m_picked[flat({o, i})] = suggested > 0;
        }
}

void PullModel::selectAllPending()
{
    for (std::size_t o = 0; o < m_orders.size(); ++o)
        for (std::size_t i = 0; i < m_orders[o].lines.size(); ++i) {
            const double pending = m_orders[o].lines[i].pendingQty;
            m_entries[flat({o, i})] = formatQty(pending);
            // Only sets ticks. A ticked line with nothing pending keeps its tick, but apply()
            // leaves it out because its quantity comes to 0.
            if (pending > 0) m_picked[flat({o, i})] = true;
        }
}

void PullModel::setTicked(PullAt at, bool ticked)
{
    m_picked[flat(at)] = ticked;
    // Ticking a line whose entry is empty or 0 offers the full balance, while a usable quantity
    // stays. Unticking leaves the text, so ticking again brings the same quantity back.
    if (ticked && entryValue(at) <= 0) m_entries[flat(at)] = formatQty(line(at).pendingQty);
}

void PullModel::typeEntry(PullAt at, const QString& text)
{
    // The text is stored as typed, so that refresh() finds no difference and does not rewrite the
    // field during typing. Clearing it does not untick the line.
    m_entries[flat(at)] = text;
    if (entryValue(at) > 0) m_picked[flat(at)] = true;
}

// Expects a quantity above 0 that has been through roundQty3(), as apply() passes it; the exact
// comparison for whole boxes depends on that.
SaleLineItem PullModel::pulledLine(const PullOrder& order, const PullOrderLine& line, double quantity) const
{
    OrderLineDraft draft;
    draft.productId = line.productId;
    draft.name = line.name;
    draft.sku = line.sku;
    draft.category = line.category;
    draft.size = line.size;
    draft.color = line.color;
    draft.barcode = line.sku;
    draft.unit = line.unit && isOrderUnit(*line.unit) ? *line.unit : QStringLiteral("piece");
    draft.rateBasis = isOrderUnit(line.rateBasis) ? line.rateBasis : draft.unit;
    // Falls back to 1, since the quantity and perhaps the rate are divided by it below.
    const double perBox = line.piecesPerBox && *line.piecesPerBox > 0 ? *line.piecesPerBox : 1;
    draft.piecesPerBox = perBox;
    // The order line's own mode decides; the mode from the request counts only when the line has
    // none.
    const bool pack = line.entryMode ? *line.entryMode == QLatin1String("pack") : m_entryMode == QLatin1String("pack");
    // A pack line never rounds past the pick: whole boxes only when they make the picked quantity
    // exactly; otherwise the line carries the quantity itself.
    const qint64 boxes = qint64(std::llround(quantity / perBox));
    // At 12 per box, 24 gives 2 boxes and stays a pack line. 30 gives 2.5, rounded to 3 boxes or
    // 36 pieces, which is not the pick, so the line becomes a loose 30. A pick of 5 rounds to 0
    // boxes and is loose as well.
    const bool wholeBoxes = boxes >= 1 && boxes <= kMostBoxes && roundQty3(double(boxes) * perBox) == quantity;
    draft.entryMode = pack && wholeBoxes ? QStringLiteral("pack") : QStringLiteral("unit");
    draft.boxes = draft.entryMode == QLatin1String("pack") ? boxes : 1;
    draft.quantity = quantity;

    // An order line without a rate stays without one (0), so the save asks for it; a rate the
    // service held back from this user is marked hidden and not sent.
    qint64 rate = line.ratePaise.value_or(0);
    // A per-box rate on what became a loose quantity is carried per unit, or it would bill each
    // piece at the price of a box.
    if (pack && draft.entryMode == QLatin1String("unit") && billedPerBox(draft.rateBasis, draft.unit)) {
        // A rate of 12000 for a box of 12 becomes 1000 per piece, and 1000 becomes 83 after
        // rounding. The basis must change in the same step, or the smaller rate would still be
        // read as a box price. A line that was never a pack line keeps its rate and basis.
        rate = qint64(std::llround(double(rate) / perBox));
        draft.rateBasis = draft.unit;
    }
    draft.ratePaise = rate;
    draft.catalogRatePaise = rate;
    draft.rateSource = QStringLiteral("catalogue");
    draft.rateOverridden = false;
    draft.rateHidden = !m_ratesVisible && !line.ratePaise;
    draft.expectedTaxBps = line.taxBps;
    draft.availabilityPolicy = QStringLiteral("can_produce");
    draft.tallyStock = line.availableStock;
    draft.netAvailableQty = line.availableStock;

    SaleLineItem item;
    item.draft = std::move(draft);
    item.sourceOrderId = order.id;
    item.sourceOrderNumber = order.number;
    // This is the key the constructor compares with, so a later pull finds the line again and
    // starts from its quantity.
    item.sourceLineId = line.lineKey;
    item.pendingQty = line.pendingQty;
    return item;
}

PullOutcome PullModel::apply() const
{
    PullOutcome outcome;
    const PullOrder* firstDispatched = nullptr;
    for (std::size_t o = 0; o < m_orders.size(); ++o)
        for (std::size_t i = 0; i < m_orders[o].lines.size(); ++i) {
            if (!picked({o, i})) continue;
            const PullOrderLine& source = m_orders[o].lines[i];
            // A negative balance leaves no range to dispatch from.
            const double quantity = roundQty3(std::clamp(entryValue({o, i}), 0.0, std::max(source.pendingQty, 0.0)));
            if (quantity <= 0) continue;
            outcome.pulledLines.push_back(pulledLine(m_orders[o], source, quantity));
            // Set only after a line was really pulled, so an order with ticks but no quantity does
            // not supply the terms.
            if (!firstDispatched) firstDispatched = &m_orders[o];
        }
    // Nothing pulled changes nothing else, so a composer that takes the outcome whole stays as it was.
    outcome.confirmPendingRemainder = firstDispatched ? m_confirm : m_confirmAtStart;
    // The terms come from one order and are not mixed: if its agent name is empty, the name stays
    // empty even when a later order has one.
    if (firstDispatched) {
        outcome.transportName = firstDispatched->transportName;
        outcome.agentName = firstDispatched->agentName;
        outcome.paymentTerms = firstDispatched->paymentTerms;
        outcome.creditDays = firstDispatched->creditDays;
    }
    return outcome;
}

QString PullModel::lineTitle(PullAt at) const
{
    const PullOrderLine& l = line(at);
    return l.variant.isEmpty() ? l.name : l.name + QStringLiteral(" · ") + l.variant;
}

QString PullModel::figuresLine(PullAt at) const
{
    const PullOrderLine& l = line(at);
    QString text = QStringLiteral("Ordered: ") + formatQty(l.orderedQty) + QStringLiteral(" · Dispatched: ")
                   + formatQty(l.dispatchedQty) + QStringLiteral(" · Pending: ") + formatQty(l.pendingQty);
    // Stock is left out when the order gives no figure, so unknown stock does not read as 0.
    if (l.availableStock) text += QStringLiteral(" · Stock: ") + formatQty(*l.availableStock);
    return text;
}

QString PullModel::entryLabel(PullAt at) const
{
    const auto& unit = line(at).unit;
    return QStringLiteral("Dispatch (") + (unit && !unit->isEmpty() ? *unit : QStringLiteral("qty")) + QLatin1Char(')');
}

QString PullModel::orderHeading(std::size_t order) const
{
    return m_orders[order].number + QStringLiteral(" · Date: ") + m_orders[order].orderDate;
}
