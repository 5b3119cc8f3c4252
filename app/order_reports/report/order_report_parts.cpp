/*
 * Holds the wording and the small painted pieces for report rows. The text helpers turn a JSON row
 * into display strings and leave out parts that are not set. demandView gathers a demand row's
 * title, lines, tag and mark into one value, so painting needs no JSON; paintDemandMark then draws
 * the mark it chose. paintTag and paintAction leave their pen and brush set on the painter, while
 * paintDemandMark restores its state.
 */
#include "order_reports/report/order_report_parts.h"

#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/values.h"
#include "kit/kit_marks.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>

// The tag hugs its text at the left of the box and is centred by height. It never grows wider than
// the box; a longer text is elided instead.
void paintTag(QPainter& painter, const QRect& box, const QString& text, const QColor& ink, const QColor& fill)
{
    painter.setFont(nabruFont(TextSize::small, Weight::bold));
    const QFontMetrics metrics = painter.fontMetrics();
    const int textWidth = metrics.boundingRect(QRect(), Qt::AlignLeft, text).width();
    // For a 60 wide text with a padding of 8 the tag is 76 wide, and taking the padding off again
    // leaves exactly 60, so an uncapped tag shows its full text.
    const int width = std::min(box.width(), textWidth + 2 * Space::s);
    const int height = metrics.height() + Space::xxs;
    const QRect tag(box.left(), box.center().y() - height / 2, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tag, Radius::tag, Radius::tag);
    painter.setPen(ink);
    const QRect inside = tag.adjusted(Space::s, 0, -Space::s, 0);
    const bool fits = textWidth <= inside.width();
    painter.drawText(inside, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
                     fits ? text : metrics.elidedText(text, Qt::ElideRight, inside.width()));
}

// The waiting flag changes only the ink; the outline and surface stay the same.
void paintAction(QPainter& painter, const QRect& box, ReportRowAction action, bool waiting)
{
    const QColor ink = tone(waiting ? Palette::disabledText : Palette::primary);
    painter.setPen(QPen(tone(Palette::outlinedBorder), Size::line));
    painter.setBrush(tone(Palette::surface));
    // The pen is centred on the path, so half a pixel inwards keeps a one-pixel outline within the
    // box.
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
    if (action == ReportRowAction::Open) {
        painter.setPen(ink);
        painter.setFont(nabruFont(TextSize::label, Weight::bold));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("Open"));
        return;
    }
    const QIcon icon = sectionMark(action == ReportRowAction::Pdf ? QStringLiteral("download") : QStringLiteral("speech"), ink);
    const int side = Size::mark;
    icon.paint(&painter, QRect(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
}

QString customerWithCity(const Json& order)
{
    const QString city = textAt(order, "city");
    return textAt(order, "company") + (city.isEmpty() ? QString() : QStringLiteral(", ") + city);
}

// Missing figures count as zero, and a fractional box count is cut to its whole part.
QString orderBoxesQty(const Json& order)
{
    return QString::number(qint64(numberAt(order, "totalBoxes").value_or(0))) + QStringLiteral(" box · ")
           + formatQty(numberAt(order, "totalPieces").value_or(0));
}

QString itemBoxesQty(const Json& item)
{
    const double quantity = numberAt(item, "quantity").value_or(0);
    QString text = formatQty(quantity) + QLatin1Char(' ') + textAt(item, "unit");
    // Only lines entered by the pack name their boxes; the others show quantity and unit alone.
    if (textAt(item, "entryMode") == QStringLiteral("pack"))
        text = textAt(item, "boxes") + QStringLiteral(" box · ") + text;
    // Without a unit the text would end in the space put before it.
    return text.trimmed();
}

QString sizeColour(const Json& row)
{
    QStringList parts;
    for (const char* key : {"size", "color"})
        if (const QString value = textAt(row, key); !value.isEmpty()) parts << value;
    return parts.join(QStringLiteral(" / "));
}

QString policyLabel(const QString& policy)
{
    if (policy == QStringLiteral("stock_only")) return QStringLiteral("Stock only · No reproduce");
    if (policy == QStringLiteral("ask_owner")) return QStringLiteral("Ask office");
    // Every value other than the two above reads as can-produce, an unknown one included.
    return QStringLiteral("Can produce");
}

// The flags withhold stock and policy texts; title, demand and customers are always filled. Sku
// "A1", name "Kurta", size "M" and colour "Red" give the title "A1 · Kurta (Size M · Red)".
DemandView demandView(const Json& row, bool showTally, bool showPolicy)
{
    DemandView view;
    const bool conflict = valueAt(row, "stockConflict") == Json(true);
    const auto shortfall = numberAt(row, "productShortfallQty");
    const bool short_ = shortfall && *shortfall > 0;
    // The order of the tests matters: a conflict wins over the figures, and a missing shortfall is
    // caught before it could pass for zero. Ready therefore needs a known shortfall of zero or
    // less.
    view.mark = conflict ? DemandView::Mark::Conflict
                : !shortfall ? DemandView::Mark::Unknown
                : short_     ? DemandView::Mark::Produce
                             : DemandView::Mark::Ready;
    QStringList variant;
    if (const QString size = textAt(row, "size"); !size.isEmpty()) variant << QStringLiteral("Size ") + size;
    if (const QString colour = textAt(row, "color"); !colour.isEmpty()) variant << colour;
    view.title = textAt(row, "sku") + QStringLiteral(" · ") + textAt(row, "name");
    if (!variant.isEmpty()) view.title += QStringLiteral(" (") + variant.join(QStringLiteral(" · ")) + QLatin1Char(')');
    const qint64 orders = qint64(numberAt(row, "orderCount").value_or(0));
    view.demandLine = QStringLiteral("Accepted demand: ") + formatQty(numberAt(row, "orderedQty").value_or(0))
                      + QStringLiteral(" (") + counted(orders, QStringLiteral("order")) + QLatin1Char(')');
    // The stock figure needs both the flag and a value; a missing one adds nothing, so it is not
    // mistaken for zero.
    if (const auto stock = numberAt(row, "tallyStock"); showTally && stock)
        view.demandLine += QStringLiteral(" · Tally stock: ") + formatQty(*stock);
    QStringList customers;
    if (const Json* list = fieldAt(row, "customers"); list && list->is_array())
        for (const Json& name : *list) customers << QString::fromStdString(jsonText(name));
    // With no customers the line stays empty, without a bare "Customers: " label.
    if (const QString joined = customers.join(QStringLiteral(", ")); !joined.isEmpty())
        view.customersLine = QStringLiteral("Customers: ") + joined;
    // Only a known stock figure may say the row is ready: without it the tag claims nothing.
    if (!showTally || !shortfall) {
        view.tag = QStringLiteral("Stock not shown");
        view.tagInk = tone(Palette::muted);
        view.tagFill = tone(Palette::draftFill);
    } else if (!short_) {
        view.tag = QStringLiteral("Ready from stock");
        view.tagInk = tone(Palette::primary);
        view.tagFill = tone(Palette::paleGreen);
    } else if (conflict) {
        view.tag = QStringLiteral("STOCK ONLY CONFLICT · -") + formatQty(*shortfall);
        view.tagInk = tone(Palette::danger);
        view.tagFill = tone(Palette::paleRed);
    } else {
        view.tag = QStringLiteral("Produce ") + formatQty(*shortfall);
        view.tagInk = tone(Palette::warning);
        view.tagFill = tone(Palette::paleAmber);
    }
    if (showPolicy) {
        const QString policy = textAt(row, "availabilityPolicy");
        // A row without a policy is labelled as can-produce.
        view.policy = policyLabel(policy.isEmpty() ? QStringLiteral("can_produce") : policy);
    }
    return view;
}

void paintDemandMark(QPainter& painter, const QRect& rect, DemandView::Mark mark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Unknown has no line of its own: it keeps these muted defaults and shares the machine shape
    // with Produce.
    QColor ink = tone(Palette::muted), fill = tone(Palette::draftFill);
    if (mark == DemandView::Mark::Conflict) ink = tone(Palette::danger), fill = tone(Palette::paleRed);
    if (mark == DemandView::Mark::Ready) ink = tone(Palette::primary), fill = tone(Palette::paleGreen);
    if (mark == DemandView::Mark::Produce) ink = tone(Palette::warning), fill = tone(Palette::paleAmber);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect);
    // Takes 30% off each side, leaving the middle 40% for the symbol: in a 40 pixel circle, a 16
    // pixel box.
    const QRectF box = QRectF(rect).adjusted(rect.width() * 0.3, rect.height() * 0.3, -rect.width() * 0.3, -rect.height() * 0.3);
    painter.setPen(QPen(ink, Space::hair, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (mark == DemandView::Mark::Conflict) {
        // An exclamation mark: the stroke ends at 70% of the height and leaves a gap above the
        // dot. The dot is round because of the pen's round cap.
        painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom() - box.height() * 0.3));
        painter.drawPoint(QPointF(box.center().x(), box.bottom()));
    } else if (mark == DemandView::Mark::Ready) {
        QPainterPath tick;
        tick.moveTo(box.left(), box.center().y());
        tick.lineTo(box.left() + box.width() * 0.38, box.bottom() - box.height() * 0.1);
        tick.lineTo(box.right(), box.top() + box.height() * 0.1);
        painter.drawPath(tick);
    } else {
        // A machine: a body with a chimney.
        painter.drawRect(QRectF(box.left(), box.center().y(), box.width(), box.height() / 2));
        painter.drawLine(QPointF(box.left() + box.width() * 0.2, box.center().y()), QPointF(box.left() + box.width() * 0.2, box.top()));
    }
    painter.restore();
}
