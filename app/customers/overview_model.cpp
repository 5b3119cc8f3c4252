/*
 * Shapes a workspace snapshot into texts and numbers ready to show: stat tiles, stage blocks, a
 * notice and customer rows. The two summary lookups tolerate missing parts, and the tiles and
 * blocks turn to the leads for a figure not found there. Amounts stay in paise as doubles until
 * paiseOf() rounds them for money(). Nothing is kept between calls, so a result is only as current
 * as the snapshot passed in.
 */
#include "customers/overview_model.h"

#include "api/record_reader.h"
#include "api/snapshot_reader.h"
#include "api/values.h"
#include "customers/sales_stages.h"

#include <cmath>

namespace {

constexpr auto kPriorityRows = 4;

// Gives an empty object when the summary is missing, so callers can search it without a check.
// Otherwise the reference points into the snapshot and is valid only as long as that is.
const Json& summary(const Json& snapshot)
{
    static const Json none = Json::object();
    if (!snapshot.is_object()) return none;
    const auto it = snapshot.find("customerSummary");
    return it != snapshot.end() && it->is_object() ? *it : none;
}

const Json& stageSummary(const Json& snapshot, const char* stage)
{
    static const Json none = Json::object();
    const auto stages = summary(snapshot).find("stages");
    // Both calls return the same object, which is what makes comparing with its end() valid.
    if (stages == summary(snapshot).end() || !stages->is_object()) return none;
    const auto it = stages->find(stage);
    return it != stages->end() && it->is_object() ? *it : none;
}

}  // namespace

std::optional<double> summaryNumber(const Json& value)
{
    return numberOf(value, NumberText::Read);
}

std::optional<double> summaryFigure(const Json& snapshot, const char* key)
{
    return numberAt(summary(snapshot), key, NumberText::Read);
}

// 12.0 gives "12" and 2.5 gives "2.5". The size limit keeps the cast within the range of qint64,
// and infinite values take the general format as well.
QString countText(double count)
{
    if (count == std::trunc(count) && std::abs(count) < 1e15) return QString::number(static_cast<qint64>(count));
    return QString::number(count, 'g', 10);
}

// 7 becomes "07"; 120 stays as it is, since padding never shortens.
QString paddedCount(double count)
{
    return countText(count).rightJustified(2, QLatin1Char('0'));
}

// Halves round away from zero: 1250.5 becomes 1251.
qint64 paiseOf(double amount)
{
    return std::llround(amount);
}

std::vector<Json> leadsInStage(const Json& snapshot, const QString& stage)
{
    const std::string wanted = us(stage);
    return snapshotLeadsWhere(snapshot, [&wanted](const Json& lead) { return stringAt(lead, "stage") == wanted; });
}

// A lead whose value is missing or unreadable adds nothing to the sum.
double sumOfValues(const std::vector<Json>& leads)
{
    double total = 0;
    for (const Json& lead : leads)
        if (const auto value = numberAt(lead, "valuePaise", NumberText::Read)) total += *value;
    return total;
}

std::array<StatTile, 4> statTiles(const Json& snapshot)
{
    // These are pointers into the snapshot, not copies, so they must not outlive it.
    const auto due = dueLeadsInPlace(snapshot);
    const QString day = snapshotToday(snapshot);
    // Counted from the due leads in every case; the summary is not asked for this figure.
    int overdueCount = 0;
    for (const Json* lead : due)
        if (overdue(*lead, day)) ++overdueCount;

    // The leads are gone through only for a figure the summary lacks.
    std::optional<std::vector<Json>> open, won;
    // Filters on first use and keeps the result, so the value and the count of open leads share
    // one pass, or need none when the summary has both.
    const auto openLeadsOnce = [&]() -> const std::vector<Json>& {
        if (!open) open = openLeads(snapshot);
        return *open;
    };
    const auto wonLeadsOnce = [&]() -> const std::vector<Json>& {
        if (!won) won = leadsInStage(snapshot, QStringLiteral("Won"));
        return *won;
    };
    // The fallback is passed as a callable so that it runs only when the figure is missing. A zero
    // in the summary is a figure and is kept.
    const auto figure = [&snapshot](const char* key, const auto& fallback) {
        const auto value = summaryFigure(snapshot, key);
        return value ? *value : fallback();
    };
    const double openValue = figure("value", [&] { return sumOfValues(openLeadsOnce()); });
    const double openCount = figure("open", [&] { return static_cast<double>(openLeadsOnce().size()); });
    const double dueCount = figure("due", [&] { return static_cast<double>(due.size()); });
    const double wonValue = figure("wonvalue", [&] { return sumOfValues(wonLeadsOnce()); });
    const double wonCount = figure("won", [&] { return static_cast<double>(wonLeadsOnce().size()); });

    return {{
        {QStringLiteral("Open pipeline"), money(paiseOf(openValue), {.compact = true}),
         countText(openCount) + QLatin1Char(' ')
             + countWord(openCount, QStringLiteral("active opportunity"), QStringLiteral("active opportunities")),
         QStringLiteral("trend")},
        {QStringLiteral("Follow-ups due"), paddedCount(dueCount),
         QString::number(overdueCount) + QStringLiteral(" overdue · ready for your attention"), QStringLiteral("clock")},
        {QStringLiteral("Quotation drafts"), paddedCount(static_cast<double>(snapshotQuotes(snapshot).size())),
         QStringLiteral("Prepared in this workspace"), QStringLiteral("document")},
        {QStringLiteral("Recorded wins"), money(paiseOf(wonValue), {.compact = true}),
         countText(wonCount) + QLatin1Char(' ')
             + countWord(wonCount, QStringLiteral("won opportunity"), QStringLiteral("won opportunities")),
         QStringLiteral("verified")},
    }};
}

int statColumns(int width)
{
    if (width >= 850) return 4;
    return width >= 480 ? 2 : 1;
}

std::vector<StageBlock> stageBlocks(const Json& snapshot)
{
    // The denominator for every bar: the summary's total, or the number of leads in the snapshot
    // without one.
    const auto summed = summaryFigure(snapshot, "total");
    const double total = summed ? *summed : static_cast<double>(snapshotLeadCount(snapshot));
    std::vector<StageBlock> blocks;
    for (const char* stage : kSalesStages) {
        // A stage unknown to the summary gives an empty object, so both of its figures come from
        // the leads.
        const Json& entry = stageSummary(snapshot, stage);
        auto summedValue = numberAt(entry, "value", NumberText::Read);
        auto summedCount = numberAt(entry, "count", NumberText::Read);
        // The stage's leads are gone through only for a figure the summary lacks.
        if (!summedValue || !summedCount) {
            // One pass serves both figures, but a figure that the summary did supply is not
            // replaced.
            const auto members = leadsInStage(snapshot, QString::fromUtf8(stage));
            if (!summedValue) summedValue = sumOfValues(members);
            if (!summedCount) summedCount = static_cast<double>(members.size());
        }
        const double value = *summedValue;
        const double count = *summedCount;
        // A summary count above its total would overfill the bar.
        const double fill = total > 0 ? std::clamp(count / total, 0.0, 1.0) : 0.0;
        // Five of 20 customers give a fill of 0.25, and a total of zero gives an empty bar without
        // dividing by it.
        blocks.push_back({QString::fromUtf8(stage), money(paiseOf(value), {.compact = true}),
                          countText(count) + QLatin1Char(' ')
                              + countWord(count, QStringLiteral("opportunity"), QStringLiteral("opportunities")),
                          fill});
    }
    return blocks;
}

int stageColumns(int width)
{
    return width > 800 ? 6 : 2;
}

std::optional<QString> pendingApprovalsNotice(const Json& snapshot, bool approves)
{
    const int count = pendingOrderApprovals(snapshot);
    if (count <= 0 || !approves) return std::nullopt;
    return counted(count, QStringLiteral("staff order")) + QStringLiteral(" waiting for your confirmation");
}

// The dates are compared as text, which gives the right order only when both are written year
// first with padded zeros. A follow-up due today is not overdue, nor is a missing or empty one.
bool overdue(const Json& customer, const QString& today)
{
    const auto it = customer.find("followUp");
    return it != customer.end() && it->is_string() && !it->get<std::string>().empty() && qs(it->get<std::string>()) < today;
}

// With a blank contact and the city "Pune" the result is just "Pune", without a separator.
QString contactAndCity(const Json& customer)
{
    QStringList parts;
    for (const char* key : {"contact", "city"})
        if (QString part = qs(stringAt(customer, key)).trimmed(); !part.isEmpty()) parts << part;
    return parts.join(QStringLiteral(" · "));
}

LeadRowText leadRowText(const Json& customer, const QString& today)
{
    LeadRowText row;
    row.company = qs(stringAt(customer, "company"));
    // A customer without a business name still gets a letter when its contact has one.
    const QString company = row.company.trimmed();
    const QString contact = qs(stringAt(customer, "contact")).trimmed();
    // The letter comes from the trimmed name, so " Mill" gives "M", while the row keeps the
    // company as stored. With both names blank the avatar is empty.
    row.avatar = !company.isEmpty() ? company.left(1) : contact.left(1);
    row.details = contactAndCity(customer);
    if (const auto priority = customer.find("priority"); priority != customer.end() && priority->is_object())
        row.reason = qs(stringAt(*priority, "reason"));
    row.overdue = overdue(customer, today);
    // A missing amount is handed to money() as null, not as zero.
    row.value = money(customer.value("valuePaise", Json()), {.compact = true});
    row.stage = qs(stringAt(customer, "stage"));
    return row;
}

std::vector<Json> priorities(const Json& snapshot)
{
    return dueLeads(snapshot, kPriorityRows);
}
