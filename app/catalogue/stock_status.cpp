/*
 * Puts a stock snapshot into words and shows them in two labels. describeStock() does the wording
 * without any widget, and StockStatus only copies its result into text, font, colour and tooltip.
 * The constructor ends in setStock(), so first display and later updates take the same path.
 */
#include "catalogue/stock_status.h"

#include "api/record_reader.h"
#include "api/values.h"
#include "kit/theme.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {

constexpr qreal kLineSize = TextSize::label;
constexpr qreal kExplanationSize = TextSize::small;
constexpr int kShortageWeight = Weight::semibold;
constexpr int kExplanationGap = Space::xs;
constexpr auto kNotReservation = "A stock snapshot is not a reservation or delivery confirmation.";
constexpr auto kNegativeStock = "Negative stock: none available; this quantity remains to be fulfilled.";

}  // namespace

StockDescription describeStock(const Json& stock)
{
    // Static because snapshot is a reference and must have something lasting to refer to when
    // stock is not an object.
    static const Json kEmpty = Json::object();
    const Json& snapshot = stock.is_object() ? stock : kEmpty;
    const QString status = textAt(snapshot, "status");
    const QString unit = textAt(snapshot, "unit");
    StockDescription description;
    description.shortage = status == QLatin1String("shortage");
    // The status picks the line, not the numbers. With status "shortage" and shortage "5" the line
    // starts "Shortage to fulfil: 5"; a missing or unfamiliar status gives "Stock unknown" even
    // when a balance is present.
    if (status == QLatin1String("available"))
        description.line = QStringLiteral("Available: ") + textAt(snapshot, "available") +
                           QLatin1Char(' ') + unitWord(textAt(snapshot, "available").toDouble(), unit);
    else if (description.shortage)
        description.line = QStringLiteral("Shortage to fulfil: ") + textAt(snapshot, "shortage") +
                           QLatin1Char(' ') + unitWord(textAt(snapshot, "shortage").toDouble(), unit);
    else if (status == QLatin1String("out_of_stock"))
        description.line = QStringLiteral("Out of stock · 0 ") + unitWord(0, unit);
    else
        description.line = QStringLiteral("Stock unknown");

    QStringList lines;
    // Balance, date and sync time each add a line only when present. The reservation note is added
    // in every case, so the explanation is never empty.
    if (const auto balance = optionalTextAt(snapshot, "balance"))
        lines << QStringLiteral("Tally closing balance: ") + *balance + QLatin1Char(' ') + unitWord(balance->toDouble(), unit);
    if (const auto asOf = optionalTextAt(snapshot, "asOfDate")) lines << QStringLiteral("As of ") + *asOf;
    if (const auto checked = optionalTextAt(snapshot, "checkedAt")) lines << QStringLiteral("Last synced: ") + localDateTime(*checked);
    if (description.shortage) lines << QString::fromLatin1(kNegativeStock);
    lines << QString::fromLatin1(kNotReservation);
    description.explanation = lines.join(QLatin1Char('\n'));
    return description;
}

StockStatus::StockStatus(const Json& stock, bool detailed, QWidget* parent)
    : QWidget(parent), m_detailed(detailed), m_line(new QLabel(this)), m_explanation(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kExplanationGap);
    column->addWidget(m_line);
    column->addWidget(m_explanation);
    m_line->setWordWrap(true);
    m_explanation->setWordWrap(true);
    m_explanation->setFont(nabruFont(kExplanationSize));
    setTextColor(m_explanation, tone(Palette::muted));
    // When not detailed the label is only hidden; setStock() still fills it, and the same text is
    // in the tooltip.
    m_explanation->setVisible(m_detailed);
    setStock(stock);
}

void StockStatus::setStock(const Json& stock)
{
    const auto description = describeStock(stock);
    m_line->setText(description.line);
    // Weight and colour are set on every call, so a snapshot without a shortage also undoes the
    // emphasis left by an earlier one.
    m_line->setFont(nabruFont(kLineSize, description.shortage ? kShortageWeight : Weight::regular));
    setTextColor(m_line, tone(description.shortage ? Palette::shortage : Palette::text));
    m_explanation->setText(description.explanation);
    setToolTip(description.explanation);
    m_line->setToolTip(description.explanation);
}
