/*
 * Derives what clients read about customers from the stored records and today's date, without
 * writing anything back. customerView copies a record and adds a display name and the result of
 * customerPriority, which scores open customers by follow-up date, stage and value.
 * customerSummary makes one pass over a list for the totals. isOpenStage decides for both what
 * counts as open: any stage other than Won and Lost does, even an empty one.
 */
#include "customers/customer_view.h"

#include "common/text_util.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace {

constexpr std::array kStages{"New enquiry", "Qualified", "Quotation sent", "Negotiation", "Won", "Lost"};

std::string text(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t paise(const Json& record)
{
    const auto it = record.find("valuePaise");
    return it != record.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

// Whole days from `from` to `to`, both yyyy-mm-dd.
int daysBetween(const std::string& from, const std::string& to)
{
    // Noon of the day divided by the seconds in a day gives a day number, so the difference counts
    // calendar days: 2024-02-28 to 2024-03-01 is 2.
    const auto serial = [](const std::string& date) -> long {
        std::tm tm{};
        if (std::sscanf(date.c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3) return 0;
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        tm.tm_hour = 12;
        return long(timegm(&tm) / 86400);
    };
    return int(serial(to) - serial(from));
}

int stageWeight(const std::string& stage)
{
    if (stage == "Negotiation") return 15;
    if (stage == "Quotation sent") return 10;
    if (stage == "Qualified") return 5;
    return 2;
}

} // namespace

bool isOpenStage(const std::string& stage) { return stage != "Won" && stage != "Lost"; }

// The follow-up sets the base: overdue 72 to 100, today 60, tomorrow 42, later dates down to 12,
// none 10. Three days overdue in Negotiation with 5000000 paise gives 70 + 6 + 15 + 2 = 93. Closed
// customers score 0.
Json customerPriority(const Json& customer, const std::string& today)
{
    const auto stage = text(customer, "stage");
    if (!isOpenStage(stage)) return Json{{"score", 0}, {"reason", stage == "Won" ? "Won · keep in touch" : "Closed as lost"}};

    const auto followUp = text(customer, "followUp");
    int score = 0;
    std::string reason;
    if (followUp.empty()) {
        score = 10;
        reason = "No follow-up scheduled";
    } else if (const int days = daysBetween(today, followUp); days < 0) {
        score = 70 + std::min(-days, 15) * 2;
        reason = "Follow-up overdue by " + countText(-days, "day");
    } else if (days == 0) {
        score = 60;
        reason = "Follow-up due today";
    } else {
        score = std::max(12, 45 - days * 3);
        reason = days == 1 ? "Follow-up tomorrow" : "Follow-up in " + countText(days, "day");
    }
    // Larger opportunities weigh a little more: up to 15 points at ₹3.75 lakh.
    score += stageWeight(stage) + int(std::min<std::int64_t>(15, paise(customer) / 2500000));
    if (stage == "Negotiation" || stage == "Quotation sent") reason += " · " + stage;
    return Json{{"score", score}, {"reason", reason}};
}

Json customerView(const Json& customer, const std::string& today)
{
    Json view = customer;
    const auto company = text(customer, "company");
    const bool blank = company.find_first_not_of(" \t") == std::string::npos;
    view["name"] = blank ? text(customer, "contact") : company;
    view["priority"] = customerPriority(customer, today);
    return view;
}

Json customerSummary(const std::vector<Json>& customers, const std::string& today)
{
    Json stages = Json::object();
    // The listed stages start at zero, so those without customers appear as well.
    for (const auto* stage : kStages) stages[stage] = Json{{"count", 0}, {"value", 0}};
    std::int64_t open = 0, openValue = 0, due = 0, won = 0, wonValue = 0;
    for (const auto& customer : customers) {
        const auto stage = text(customer, "stage");
        const auto value = paise(customer);
        // Without this check an unknown stage would add an entry of its own; such a customer still
        // counts in the total and as open.
        if (stages.contains(stage)) {
            stages[stage]["count"] = stages[stage]["count"].get<std::int64_t>() + 1;
            stages[stage]["value"] = stages[stage]["value"].get<std::int64_t>() + value;
        }
        if (stage == "Won") {
            ++won;
            wonValue += value;
        }
        if (!isOpenStage(stage)) continue;
        ++open;
        openValue += value;
        const auto followUp = text(customer, "followUp");
        // Dates written yyyy-mm-dd compare as texts in date order, so today and earlier days are
        // due.
        if (!followUp.empty() && followUp <= today) ++due;
    }
    return Json{{"total", customers.size()}, {"open", open},     {"value", openValue}, {"due", due},
                {"won", won},                {"wonvalue", wonValue}, {"stages", std::move(stages)}};
}
