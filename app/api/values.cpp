/*
 * Turns stored numbers, dates and JSON records into the text the program shows, and reads typed
 * amounts back. Money is held as whole paise: splitHundredths feeds both the grouped display form
 * and the plain field form, and parseHundredths reads an unsigned plain amount back into the same
 * integer. Only amounts that arrive as real numbers, and the compact form, pass through double.
 * The records and previewQuote helpers throw FormatError when JSON has an unexpected shape, and
 * quotation sums stay in integers so that each rounding step is explicit.
 */
#include "api/values.h"

#include "api/api_exception.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr auto kRupee = u"\u20B9";
constexpr auto kAmountRefusal = "Enter a positive amount with at most two decimals.";

// Last three digits, then pairs from the right.
QString indianGrouping(const QString& digits)
{
    if (digits.size() <= 3) return digits;
    QString grouped = digits.right(3);
    // Walks left from the last three digits, two at a time: "1234567" starts with "567", then
    // gains "34," and "12," to give "12,34,567". An odd digit left at the front forms a group of
    // its own.
    qsizetype end = digits.size() - 3;
    while (end > 0) {
        const qsizetype start = std::max<qsizetype>(0, end - 2);
        grouped.prepend(digits.mid(start, end - start) + QLatin1Char(','));
        end = start;
    }
    return grouped;
}

// The sign stands after the symbol, as in "₹-1,234.50". `whole` must hold digits only, because the
// grouping counts characters and would take a minus for a digit.
QString fullForm(bool negative, const QString& whole, const QString& decimals)
{
    return QString::fromUtf16(kRupee) + (negative ? QStringLiteral("-") : QString()) + indianGrouping(whole)
           + QLatin1Char('.') + decimals;
}

// An amount's sign, whole part and two decimals; unsigned, so the most negative amount has a
// magnitude too.
struct Hundredths
{
    bool negative;
    quint64 whole;
    QString decimals;
};

Hundredths splitHundredths(qint64 hundredths)
{
    // Negating after the cast uses unsigned wraparound, which is defined even for the smallest
    // qint64, whose magnitude has no signed counterpart. The sign is kept apart because -50 splits
    // into whole 0 and "50", and a zero cannot carry it.
    const quint64 magnitude =
        hundredths < 0 ? 0 - static_cast<quint64>(hundredths) : static_cast<quint64>(hundredths);
    return {hundredths < 0, magnitude / 100, QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'))};
}

// The magnitude only picks the unit; the signed value is what gets divided, so -2500 rupees gives
// "₹-2.5K" and 150000 gives "₹1.50L". Callers send only amounts of at least 1000 rupees in size.
QString compactForm(double rupees)
{
    const double magnitude = std::abs(rupees);
    if (magnitude >= 100000)
        return QString::fromUtf16(kRupee) + QString::number(rupees / 100000, 'f', 2) + QLatin1Char('L');
    // The thousand form is chosen on the value itself, so 99,999.99 becomes "100.0K".
    return QString::fromUtf16(kRupee) + QString::number(rupees / 1000, 'f', 1) + QLatin1Char('K');
}

QString moneyOfReal(double paise, MoneyOptions options)
{
    // NaN and infinity have no digits to split at the point below, so they are shown as zero.
    if (!std::isfinite(paise)) paise = 0;
    const double rupees = paise / 100;
    if (options.compact && std::abs(rupees) >= 1000) return compactForm(rupees);
    const QString fixed = QString::number(std::abs(rupees), 'f', 2);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    // A value that rounds to zero is written without a sign.
    const bool negative = rupees < 0 && fixed != QLatin1String("0.00");
    return fullForm(negative, fixed.left(point), fixed.mid(point + 1));
}

} // namespace

QString money(qint64 paise, MoneyOptions options)
{
    // The limit is 1000 rupees in paise. Both sides are compared instead of taking an absolute
    // value, which would overflow for the smallest qint64.
    if (options.compact && (paise >= 100000 || paise <= -100000))
        return compactForm(static_cast<double>(paise) / 100);
    const Hundredths parts = splitHundredths(paise);
    return fullForm(parts.negative, QString::number(parts.whole), parts.decimals);
}

QString hundredthsText(qint64 hundredths, HundredthsOptions options)
{
    const Hundredths parts = splitHundredths(hundredths);
    const QString sign = parts.negative ? QStringLiteral("-") : QString();
    if (options.bareWhole && parts.decimals == QLatin1String("00")) return sign + QString::number(parts.whole);
    return sign + QString::number(parts.whole) + QLatin1Char('.') + parts.decimals;
}

QString pathSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The replacement runs after the encoding, when a typed "+" is already "%2B" and a typed "%20" is
// "%2520", so neither is mistaken for a blank unless `alsoKept` names the mark.
QString queryComponent(const QString& text, const QByteArray& alsoKept)
{
    // A blank is the only mark form encoding writes otherwise.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, alsoKept).replace("%20", "+"));
}

QString money(const Json& amount, MoneyOptions options)
{
    // Integers stay exact on this path. An unsigned value above the qint64 range would turn
    // negative here, so it goes on to the double branch and loses only precision.
    if (amount.is_number_integer() && !(amount.is_number_unsigned()
                                        && amount.get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
        return money(amount.get<qint64>(), options);
    if (amount.is_number()) return moneyOfReal(amount.get<double>(), options);
    // Missing (and anything that is not a number) counts as nothing.
    return money(qint64(0), options);
}

QString dateOnly(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dateOnly(const QDateTime& dateTime)
{
    return dateOnly(dateTime.date());
}

QString localDateTime(const QString& stamp)
{
    // Trimming serves the parsing alone: a stamp that fails both formats is returned with its
    // blanks. A stamp without a zone is read as local time, so the conversion below leaves it
    // unchanged.
    const QString trimmed = stamp.trimmed();
    QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!moment.isValid()) return stamp;
    // English month names whatever the system's language: the rest of the program is English.
    return QLocale(QLocale::English).toString(moment.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

QString requestId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    // The high half of byte 6 is set to the version, 4, and the top two bits of byte 8 to the
    // variant, binary 10. The other 122 bits stay random.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-'
           + hex.mid(20);
}

qint64 parseHundredths(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]{1,2})?$"));
    // Commas are dropped wherever they stand, so "1,23,456.5" is read as "123456.5". The pattern
    // then refuses a sign, an empty text, ".5" and "12.".
    const QString cleaned = text.trimmed().remove(QLatin1Char(','));
    if (!pattern.match(cleaned).hasMatch()) throw FormatError(kAmountRefusal);

    const qsizetype point = cleaned.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? cleaned : cleaned.left(point);
    // Padding on the right makes the "5" of "12.5" count as 50 hundredths, not 5.
    const QString decimals = point < 0 ? QString() : cleaned.mid(point + 1).leftJustified(2, QLatin1Char('0'));

    // Refuse an amount too large to hold rather than wrap it around.
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    const qint64 hundredths = decimals.isEmpty() ? 0 : decimals.toLongLong();
    qint64 rupees = 0;
    for (const QChar digit : whole) {
        rupees = rupees * 10 + (digit.unicode() - u'0');
        // Checked after each digit, so that the next multiplication by ten starts from a value
        // small enough not to overflow.
        if (rupees > kLargest / 100) throw FormatError(kAmountRefusal);
    }
    // The loop checked rupees alone; this counts the decimals too. "92233720368547758.07" is
    // exactly the largest qint64 and passes, while ".08" after the same rupees is refused.
    if (rupees > (kLargest - hundredths) / 100) throw FormatError(kAmountRefusal);
    return rupees * 100 + hundredths;
}

qint64 parsePercentHundredths(const QString& text)
{
    // Checked first, because parseHundredths would silently drop the comma.
    if (text.contains(QLatin1Char(','))) throw FormatError(kAmountRefusal);
    return parseHundredths(text);
}

std::vector<Json> records(const Json& answer, const char* key)
{
    if (answer.is_null()) return {};
    if (!answer.is_object())
        throw FormatError(std::string("The service answer is not a record, so it holds no ") + key + ".");
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) return {};
    if (!it->is_array())
        throw FormatError(std::string("The service answer's ") + key + " is not a list.");
    std::vector<Json> list;
    list.reserve(it->size());
    // One entry of the wrong kind fails the whole call, so a caller never gets a shortened list.
    for (const Json& element : *it) {
        if (!element.is_object())
            throw FormatError(std::string("The service answer's ") + key + " holds an entry that is not a record.");
        list.push_back(element);
    }
    return list;
}

// Only the two closing stages are named, so a stage unknown here counts as open.
bool isOpen(const Json& customer)
{
    const std::string stage = stringAt(customer, "stage");
    return stage != "Won" && stage != "Lost";
}

namespace {

// A fraction is cut toward zero, 18.9 to 18. Integers are read directly, since a detour through
// double could change large ones.
qint64 wholeNumber(const Json& record, const char* key)
{
    const auto it = record.is_object() ? record.find(key) : record.end();
    if (!record.is_object() || it == record.end() || !it->is_number())
        throw FormatError(std::string("A quotation line has no number ") + key + ".");
    if (it->is_number_integer()) return it->get<qint64>();
    return static_cast<qint64>(std::trunc(it->get<double>()));
}

} // namespace

// With price 19999, quantity 3, discount 500 and tax 1800 basis points, gross is 59997, the
// discount 3000 and the tax on the remaining 56997 is 10259, for a total of 67256. Adding 5000
// before dividing by 10000 is what rounds half up; it does so for amounts that are not negative.
Json previewQuote(const std::vector<Json>& lines, qint64 discountBps)
{
    qint64 subtotal = 0;
    qint64 discount = 0;
    qint64 tax = 0;
    for (const Json& line : lines) {
        // A missing product becomes null, which wholeNumber then reports as a missing price.
        const Json product = line.is_object() && line.contains("product") ? line["product"] : Json();
        const qint64 price = wholeNumber(product, "pricePaise");
        const qint64 taxBps = wholeNumber(product, "taxBps");
        // Stricter than price and tax: a quantity written as 2.0 is a real number in JSON and is
        // refused, not cut.
        if (!line.is_object() || !line.contains("quantity") || !line["quantity"].is_number_integer())
            throw FormatError("A quotation line has no whole quantity.");
        const qint64 quantity = line["quantity"].get<qint64>();

        // Each line rounds its own discount and tax, half up, before the sums.
        const qint64 gross = price * quantity;
        const qint64 lineDiscount = (gross * discountBps + 5000) / 10000;
        const qint64 lineTax = ((gross - lineDiscount) * taxBps + 5000) / 10000;
        subtotal += gross;
        discount += lineDiscount;
        tax += lineTax;
    }
    Json totals = Json::object();
    totals["subtotalPaise"] = subtotal;
    totals["discountPaise"] = discount;
    totals["taxPaise"] = tax;
    totals["totalPaise"] = subtotal + tax - discount;
    return totals;
}

QString countWord(double count, const QString& singular, const QString& plural)
{
    if (count == 1) return singular;
    return plural.isEmpty() ? singular + QLatin1Char('s') : plural;
}

QString counted(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + countWord(double(count), singular, plural);
}

QString unitWord(double quantity, const QString& unit)
{
    // Units whose plural is not the unit with "s" are listed with it; "dozen" and "kg" do not change.
    static const QHash<QString, QString> kPlurals{
        {QStringLiteral("piece"), QStringLiteral("pieces")}, {QStringLiteral("pack"), QStringLiteral("packs")},
        {QStringLiteral("set"), QStringLiteral("sets")},     {QStringLiteral("box"), QStringLiteral("boxes")},
        {QStringLiteral("pair"), QStringLiteral("pairs")},   {QStringLiteral("meter"), QStringLiteral("meters")},
        {QStringLiteral("dozen"), QStringLiteral("dozen")},  {QStringLiteral("kg"), QStringLiteral("kg")},
    };
    // The lookup is exact and case-sensitive, so "Box" is not found and stays "Box" at every
    // quantity.
    const auto plural = kPlurals.constFind(unit);
    if (plural == kPlurals.constEnd()) return unit;
    return countWord(quantity, unit, *plural);
}
