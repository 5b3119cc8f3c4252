/*
 * Turns the customer snapshot into values ready to show: stage columns of cards, a win rate, lost
 * deals and recent conversations. The functions keep no state between calls, so the same snapshot
 * gives the same result. pipelineColumns sorts leads by stage and passes each one through
 * pipelineCard. winRate and lostDeals both take their counts from closedCount, which prefers the
 * snapshot's own summary to counting leads.
 */
#include "customers/pipeline_model.h"

#include "api/snapshot_reader.h"
#include "api/values.h"
#include "customers/overview_model.h"
#include "customers/sales_stages.h"

#include <cmath>

namespace {

constexpr auto kRecentConversations = 8;

// Reads customerSummary.stages.<stage>.count. If a level is missing or the count does not read as
// a number, it counts the snapshot's leads in that stage. With a summary count of 40 and 12 listed
// leads, the result is 40.
double closedCount(const Json& snapshot, const char* stage)
{
    const auto summary = snapshot.is_object() ? snapshot.find("customerSummary") : snapshot.end();
    if (summary != snapshot.end() && summary->is_object()) {
        const auto stages = summary->find("stages");
        if (stages != summary->end() && stages->is_object()) {
            const auto entry = stages->find(stage);
            if (entry != stages->end() && entry->is_object()) {
                const auto count = entry->find("count");
                if (count != entry->end())
                    if (const auto number = summaryNumber(*count)) return *number;
            }
        }
    }
    return static_cast<double>(leadsInStage(snapshot, QString::fromUtf8(stage)).size());
}

}  // namespace

PipelineCard pipelineCard(const Json& customer)
{
    PipelineCard card;
    card.customer = customer;
    card.company = qs(stringAt(customer, "company"));
    card.details = contactAndCity(customer);
    card.interest = qs(stringAt(customer, "interest"));
    card.value = money(customer.value("valuePaise", Json()), {.compact = true});
    const auto followUp = customer.find("followUp");
    // The type is tested before get<std::string>(), which throws on other types. A missing, null,
    // numeric or empty followUp all count as not scheduled.
    const bool scheduled = followUp != customer.end() && followUp->is_string() && !followUp->get<std::string>().empty();
    card.nextContact = scheduled ? QStringLiteral("Next contact · ") + qs(followUp->get<std::string>())
                                 : QStringLiteral("No follow-up scheduled");
    return card;
}

std::vector<PipelineColumn> pipelineColumns(const Json& snapshot)
{
    std::vector<PipelineColumn> columns;
    for (const char* name : kSalesStages) {
        PipelineColumn column;
        column.stage = QString::fromUtf8(name);
        // The first column gets the fixed anchor whatever its stage is called; a later one is
        // named after its stage, such as "stage-Won".
        column.anchor = columns.empty() ? QStringLiteral("pipeline-stage") : QStringLiteral("stage-") + column.stage;
        for (const Json& lead : leadsInStage(snapshot, column.stage)) column.cards.push_back(pipelineCard(lead));
        columns.push_back(std::move(column));
    }
    return columns;
}

WinRate winRate(const Json& snapshot)
{
    WinRate rate;
    rate.won = closedCount(snapshot, "Won");
    rate.lost = closedCount(snapshot, "Lost");
    // Open leads stay out of the divisor. A sum of 0 gives a dash instead of a division by zero.
    const double closed = rate.won + rate.lost;
    // Half a percent rounds up: one won of eight closed is 13 %.
    rate.figure = closed > 0 ? QString::number(static_cast<qint64>(std::floor(rate.won / closed * 100 + 0.5)))
                                   + QStringLiteral("%")
                             : QStringLiteral("—");
    rate.caption = countText(rate.won) + QStringLiteral(" won / ") + countText(closed) + QLatin1Char(' ')
                 + countWord(closed, QStringLiteral("closed opportunity"), QStringLiteral("closed opportunities"))
                 + QStringLiteral(". Excludes open opportunities.");
    return rate;
}

LostDeals lostDeals(const Json& snapshot)
{
    LostDeals result;
    // The caption follows the count, the list below follows the leads themselves. A summary count
    // of 3 without any Lost lead in the snapshot gives neither caption nor deals.
    if (closedCount(snapshot, "Lost") == 0) result.caption = QStringLiteral("No lost opportunities recorded.");
    for (const Json& lead : leadsInStage(snapshot, QStringLiteral("Lost")))
        result.deals.push_back({qs(stringAt(lead, "company")), qs(stringAt(lead, "lostReason"))});
    return result;
}

std::vector<ConversationEntry> recentConversations(const Json& snapshot)
{
    std::vector<ConversationEntry> entries;
    for (const Json& activity : snapshotActivities(snapshot)) {
        // Tested before adding, so a ninth activity ends the loop. The order is the one
        // snapshotActivities gives; nothing is sorted here.
        if (entries.size() == kRecentConversations) break;
        entries.push_back({qs(stringAt(activity, "note")),
                           qs(stringAt(activity, "author")) + QStringLiteral(" · ") + qs(stringAt(activity, "at")).left(10)});
    }
    return entries;
}
