#include "catalogue/stock_status.h"

#include "kit/theme.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {

constexpr qreal kLineSize = TextSize::label;
constexpr qreal kExplanationSize = TextSize::small;
constexpr int kShortageWeight = 600;
constexpr int kExplanationGap = Space::xs;
constexpr auto kNotReservation = "A stock snapshot is not a reservation or delivery confirmation.";
constexpr auto kNegativeStock = "Negative stock: none available; this quantity remains to be fulfilled.";

// A present value as the service sent it; a null one counts as missing.
std::optional<QString> shown(const Json& stock, const char* key)
{
    const auto it = stock.find(key);
    if (it == stock.end() || it->is_null()) return std::nullopt;
    return qs(jsonText(*it));
}

}  // namespace

StockDescription describeStock(const Json& stock)
{
    static const Json kEmpty = Json::object();
    const Json& snapshot = stock.is_object() ? stock : kEmpty;
    const QString status = shown(snapshot, "status").value_or(QString());
    const QString unit = shown(snapshot, "unit").value_or(QString());
    StockDescription description;
    description.shortage = status == QLatin1String("shortage");
    if (status == QLatin1String("available"))
        description.line = QStringLiteral("Available: ") + shown(snapshot, "available").value_or(QString()) +
                           QLatin1Char(' ') + unit;
    else if (description.shortage)
        description.line = QStringLiteral("Shortage to fulfil: ") + shown(snapshot, "shortage").value_or(QString()) +
                           QLatin1Char(' ') + unit;
    else if (status == QLatin1String("out_of_stock"))
        description.line = QStringLiteral("Out of stock · 0 ") + unit;
    else
        description.line = QStringLiteral("Stock unknown");

    QStringList lines;
    if (const auto balance = shown(snapshot, "balance"))
        lines << QStringLiteral("Tally closing balance: ") + *balance + QLatin1Char(' ') + unit;
    if (const auto asOf = shown(snapshot, "asOfDate")) lines << QStringLiteral("As of ") + *asOf;
    if (const auto checked = shown(snapshot, "checkedAt")) lines << QStringLiteral("Last synced: ") + *checked;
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
    m_explanation->setVisible(m_detailed);
    setStock(stock);
}

void StockStatus::setStock(const Json& stock)
{
    const auto description = describeStock(stock);
    m_line->setText(description.line);
    m_line->setFont(nabruFont(kLineSize, description.shortage ? kShortageWeight : 400));
    setTextColor(m_line, tone(description.shortage ? Palette::shortage : Palette::text));
    m_explanation->setText(description.explanation);
    setToolTip(description.explanation);
    m_line->setToolTip(description.explanation);
}
