/*
 * Turns an order into a plain-text summary and hands it over for a WhatsApp chat. The section
 * entry point reduces the user's rights to one yes or no about rates, then leaves the rest to
 * shareOrderText. That builds the text, fills the clipboard and, when the order has a phone, tries
 * to open the chat. The clipboard comes first, so a chat that fails to open still leaves something
 * to paste.
 */
#include "order_reports/slip/order_whatsapp.h"

#include "api/api_exception.h"
#include "api/file_pickers.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/rights.h"
#include "api/values.h"
#include "kit/kit_toast.h"
#include "order_reports/slip/order_slip_pdf.h"
#include "sharing/cards/card_handoff.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

// A record without a number under the key counts as 1, while the order's total pieces fall back to
// 0.
QString quantityOf(const Json& record, const std::string& key)
{
    return formatQty(numberAt(record, key).value_or(1));
}

// A pack line with 2 boxes, 12 pieces per box and quantity 24 reads "2 box x 12 = 24" and its
// unit. The 24 is the line's own quantity, not a product worked out here.
QString itemLine(const Json& line, int serial, bool rates)
{
    QString text = QString::number(serial) + QStringLiteral(". ") + textAt(line, "sku") + QLatin1Char(' ') + textAt(line, "name");
    QStringList variant;
    // Size comes before colour, and an empty one is skipped so that no stray slash or empty
    // bracket appears.
    for (const char* key : {"size", "color"})
        if (const QString part = textAt(line, key); !part.isEmpty()) variant << part;
    if (!variant.isEmpty()) text += QStringLiteral(" [") + variant.join(QStringLiteral(" / ")) + QLatin1Char(']');
    text += QStringLiteral(" · ");
    const QString amount = quantityOf(line, "quantity") + QLatin1Char(' ') + textAt(line, "unit");
    if (stringAt(line, "entryMode") == "pack") {
        const QString boxes = fieldAt(line, "boxes") ? textAt(line, "boxes") : QStringLiteral("1");
        text += boxes + QStringLiteral(" box x ") + quantityOf(line, "piecesPerBox") + QStringLiteral(" = ") + amount;
    } else {
        text += amount;
    }
    // The rate alone decides whether both amounts appear; the total is read from the line as
    // stored.
    if (rates && fieldAt(line, "ratePaise"))
        text += QStringLiteral(" @ ") + money(valueAt(line, "ratePaise")) + QStringLiteral(" = ") + money(valueAt(line, "totalPaise"));
    return text;
}

// The screen may be destroyed while the chat is being opened. The QPointer is then null and the
// notice is dropped, as it is for a hidden screen.
void tell(const QPointer<QWidget>& screen, const QString& text)
{
    if (screen && screen->isVisible()) toast(screen, text);
}

}  // namespace

QString todayIso()
{
    return dateOnly(QDate::currentDate());
}

QString buildOrderWhatsAppText(const Json& order, const QString& workspaceName, bool userSeesRates)
{
    // Decided once for the lines and the order total, so the two cannot disagree.
    const bool rates = slipShowsRates(order, userSeesRates);
    QStringList lines;
    if (!workspaceName.isEmpty()) lines << QLatin1Char('*') + workspaceName + QLatin1Char('*');
    const QString status = fieldAt(order, "status") ? textAt(order, "status") : QStringLiteral("Draft");
    lines << QStringLiteral("*Order Form: ") + textAt(order, "number") + QStringLiteral("* (") + status + QLatin1Char(')');
    // An order without a date shows the day the text is built.
    lines << QStringLiteral("Date: ") + (fieldAt(order, "orderDate") ? textAt(order, "orderDate") : todayIso());
    QString party = QStringLiteral("Party: ") + textAt(order, "company");
    if (const QString city = textAt(order, "city"); !city.isEmpty()) party += QStringLiteral(", ") + city;
    lines << party;
    if (const QString transport = textAt(order, "transportName"); !transport.isEmpty()) lines << QStringLiteral("Transport: ") + transport;
    if (const QString salesman = textAt(order, "salesmanName"); !salesman.isEmpty()) lines << QStringLiteral("Salesman: ") + salesman;
    lines << QString();
    const std::vector<Json> items = records(order, "lines");
    lines << QStringLiteral("*Items (%1):*").arg(items.size());
    int serial = 0;
    for (const Json& line : items) lines << itemLine(line, ++serial, rates);
    lines << QString();
    if (numberAt(order, "totalBoxes").value_or(0) > 0) lines << QStringLiteral("Total Boxes: ") + textAt(order, "totalBoxes");
    lines << QStringLiteral("Total Qty: ") + formatQty(numberAt(order, "totalPieces").value_or(0));
    if (rates && fieldAt(order, "totalPaise"))
        lines << QStringLiteral("*Order Total: ") + money(valueAt(order, "totalPaise")) + QLatin1Char('*');
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).trimmed();
}

QCoro::Task<void> shareOrderText(QWidget* screen, bool userSeesRates, Json order, QString workspaceName)
{
    // Taken before the first co_await, after which the raw pointer may dangle.
    const QPointer<QWidget> caller(screen);
    const QString text = buildOrderWhatsAppText(order, workspaceName, userSeesRates);
    const QString phone = textAt(order, "phone").trimmed();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Ends the share before a chat is tried, and the exception reaches whoever awaits the task.
    if (!clipboard) throw ApiException(QStringLiteral("The clipboard could not be written."));
    clipboard->setText(text);
    if (!phone.isEmpty()) {
        bool opened = false;
        try {
            co_await openCatalogueChat(whatsappPhone(phone), text);
            opened = true;
        } catch (const std::exception&) {
            // The text is on the clipboard already: the notice below says so.
        }
        // Without a phone, or after an exception in the try block, control falls through to the
        // clipboard notice.
        if (opened) {
            tell(caller, QStringLiteral("WhatsApp chat opened with order summary ready to review."));
            co_return;
        }
    }
    tell(caller, QStringLiteral("Order summary copied to clipboard. Paste into WhatsApp."));
}

QCoro::Task<void> shareOrderOnWhatsApp(QWidget* screen, SectionContext context, Json order, QString workspaceName)
{
    // A context that is no longer alive is not asked for rights: the summary still goes out, but
    // without rates.
    const bool rates = context.alive() && (context.owner() || context.can(Right::catalogueRates, Unloaded::refused));
    co_await shareOrderText(screen, rates, std::move(order), std::move(workspaceName));
}
