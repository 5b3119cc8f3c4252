/*
 * Holds the rules of the sales agent policy and the decisions drawn from it.
 * checkedSalesAgentPolicy guards what is saved, and readableSalesAgentPolicy puts stored documents
 * through the same check, falling back to the default. The decision and summary functions
 * therefore expect a policy that has passed it. The functions keep no state: a policy comes in as
 * JSON, and a policy, a decision or a text goes out.
 */
#include "agent/sales_agent_policy.h"

#include "common/request_values.h"

#include <array>
#include <string_view>

namespace {

constexpr std::int64_t kMostBps = 10000;
// Together these limits hold the further keys to 32 × (64 + 4096) = 133120 bytes of key names and
// serialised values.
constexpr std::size_t kMostExtraKeys = 32;
constexpr std::size_t kMostKeyBytes = 64;
constexpr std::size_t kMostExtraValueBytes = 4096;

struct Choice
{
    std::string_view value;
    std::string_view label;
};
constexpr std::array kPersonalities{Choice{"friendly", "Friendly"}, Choice{"professional", "Professional"},
                                    Choice{"concise", "Concise"}};
constexpr std::array kLanguages{Choice{"auto", "Automatic detection"}, Choice{"English", "English"},
                                Choice{"Hindi", "Hindi"}, Choice{"Hinglish", "Hinglish"}};
constexpr std::array kAutonomies{Choice{"assisted", "Assisted"}, Choice{"manual", "Manual review"}};
constexpr std::array<std::string_view, 7> kScenarios{"enquiry",   "discount",       "order", "unknown_information",
                                                     "human_takeover", "financial", "greeting"};
// Each key that checkedSalesAgentPolicy checks belongs in this list. One left out would be counted
// against the limit for further keys.
constexpr std::array<std::string_view, 11> kOwnKeys{
    "schemaVersion",      "personality",   "language", "autonomy", "maxDiscountBps", "automaticGreetings",
    "humanTakeover", "includeGstInAiPrices", "orders",   "sensitiveFinancialActions", "unknownInformation"};

template <std::size_t N>
std::string chosen(const Json& body, const char* key, const std::array<Choice, N>& choices, const std::string& message)
{
    // A missing key, a value that is not text and an unknown word get the same refusal. The match
    // is exact, so "English" passes and "english" does not. No return follows the last refuse,
    // which has to throw.
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) refuse(message);
    for (const auto& choice : choices)
        if (it->get<std::string>() == choice.value) return std::string(choice.value);
    refuse(message);
}

template <std::size_t N>
std::string labelOf(const Json& policy, const char* key, const std::array<Choice, N>& choices)
{
    const auto value = policy.value(key, std::string());
    for (const auto& choice : choices)
        if (value == choice.value) return std::string(choice.label);
    // A value without a label is shown as it is stored.
    return value;
}

bool flag(const Json& body, const char* key, const std::string& message)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_boolean()) refuse(message);
    return it->get<bool>();
}

void fixed(const Json& body, const char* key, const char* value, const std::string& message)
{
    // The key must be present with exactly this value. The policy states these rules, but a client
    // cannot loosen them by sending something else or by leaving the key out.
    const auto it = body.find(key);
    if (it == body.end() || *it != Json(value)) refuse(message);
}

bool ownKey(std::string_view key)
{
    for (const auto own : kOwnKeys)
        if (key == own) return true;
    return false;
}

// 500 → "5%", 1250 → "12.5%", 1 → "0.01%".
std::string percentText(std::int64_t bps)
{
    std::string text = std::to_string(bps / 100);
    // The remainder is two decimal places, so its tens digit is written even when it is 0: 1 gives
    // rest 1 and "0.01%". A units digit of 0 is dropped: 1250 gives 12 and rest 50, hence "12.5%".
    // Amounts are expected to be zero or more.
    if (const auto rest = bps % 100; rest != 0) {
        text += '.';
        text += char('0' + rest / 10);
        if (rest % 10 != 0) text += char('0' + rest % 10);
    }
    return text + "%";
}

std::int64_t maxDiscount(const Json& policy)
{
    const auto it = policy.find("maxDiscountBps");
    // A missing or non-integer limit counts as 0, which agentDecision reads as no discount at all.
    return it != policy.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

Json decision(const char* outcome, std::string explanation)
{
    return Json{{"outcome", outcome}, {"explanation", std::move(explanation)}};
}

} // namespace

Json defaultSalesAgentPolicy()
{
    return Json{{"schemaVersion", 1},
                {"personality", "friendly"},
                {"language", "auto"},
                {"autonomy", "assisted"},
                {"maxDiscountBps", 500},
                {"automaticGreetings", false},
                {"humanTakeover", false},
                {"orders", "require_approval"},
                {"sensitiveFinancialActions", "require_approval"},
                {"unknownInformation", "clarify_or_escalate"}};
}

Json checkedSalesAgentPolicy(const Json& body)
{
    if (body.value("schemaVersion", Json()) != Json(1)) refuse("The sales agent policy must have schemaVersion 1.");
    // These calls are made for their refusals; the returned values are not needed, because the
    // body itself is what gets stored.
    chosen(body, "personality", kPersonalities, "Personality is friendly, professional or concise.");
    chosen(body, "language", kLanguages, "Language is auto, English, Hindi or Hinglish.");
    chosen(body, "autonomy", kAutonomies, "Autonomy is assisted or manual.");
    const auto discount = body.find("maxDiscountBps");
    (void)wholeNumber(discount == body.end() ? Json() : *discount, 0, kMostBps,
                "Maximum AI discount must be a whole number of basis points from 0 to 10000 (0–100%).");
    flag(body, "automaticGreetings", "Automatic greetings must be true or false.");
    flag(body, "humanTakeover", "Human takeover must be true or false.");
    // This key is optional, unlike the other flags: absent is accepted, but a null or any other
    // value that is not a boolean is refused.
    if (const auto gst = body.find("includeGstInAiPrices"); gst != body.end() && !gst->is_boolean())
        refuse("Including GST in AI estimates must be true or false.");
    fixed(body, "orders", "require_approval", "Orders always need human approval (require_approval).");
    fixed(body, "sensitiveFinancialActions", "require_approval",
          "Sensitive financial actions always need human approval (require_approval).");
    fixed(body, "unknownInformation", "clarify_or_escalate",
          "Unknown information is always clarified or escalated (clarify_or_escalate).");

    // Further keys are counted and measured but not interpreted. The 32nd passes and the 33rd is
    // refused, before its name or value is measured. Values are measured as serialised JSON, so
    // quotes and brackets count.
    std::size_t extra = 0;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (ownKey(it.key())) continue;
        if (++extra > kMostExtraKeys) refuse(atMost("Keep", kMostExtraKeys, " further keys in the sales agent policy."));
        if (it.key().empty() || it.key().size() > kMostKeyBytes)
            refuse("Name each further key of the sales agent policy in 1 to 64 bytes.");
        if (it.value().dump().size() > kMostExtraValueBytes)
            refuse("Keep each further value of the sales agent policy to 4096 bytes.");
    }
    // The body goes back whole, with the further keys, so saving a policy does not drop settings
    // this code does not know.
    return body;
}

Json readableSalesAgentPolicy(const Json& stored)
{
    // Null, the case of a workspace that saved nothing, ends here. The check below looks up keys
    // and needs an object.
    if (!stored.is_object()) return defaultSalesAgentPolicy();
    try {
        return checkedSalesAgentPolicy(stored);
    } catch (const HttpError&) {
        // A document spoiled behind the service costs the policy, never the route.
        return defaultSalesAgentPolicy();
    }
}

bool isAgentScenario(const std::string& scenario)
{
    for (const auto known : kScenarios)
        if (scenario == known) return true;
    return false;
}

Json agentDecision(const Json& policy, const std::string& scenario, std::optional<std::int64_t> requestedDiscountBps)
{
    // Workspace-wide takeover is tested first, so it outranks each scenario, even a discount
    // within the limit or a greeting that is switched on.
    if (policy.value("humanTakeover", false) == true)
        return decision("paused", "Human takeover is on, so automatic AI messaging is paused for the whole workspace and "
                                  "a person answers every conversation.");
    if (scenario == "human_takeover")
        return decision("paused", "A person has taken over this conversation, so the agent stays silent until they hand "
                                  "it back.");
    if (scenario == "discount") {
        const auto most = maxDiscount(policy);
        const auto asked = requestedDiscountBps.value_or(0);
        // A limit of 0 has to be tested before the comparison: with no requested discount, asked
        // is 0 too, and 0 <= 0 would come out as allowed.
        if (most == 0)
            return decision("blocked", "The maximum AI discount is 0%, so the agent offers no discount; the customer's "
                                       "request for " + percentText(asked) + " goes to a person.");
        // The limit itself is still allowed. With the default of 500, a request for 500 is
        // allowed, while 501 goes to a person as 5.01% against 5%.
        if (asked <= most)
            return decision("allowed", "The requested " + percentText(asked) + " is within the maximum AI discount of " +
                                           percentText(most) + ".");
        return decision("requires_approval", "The requested " + percentText(asked) +
                                                 " is above the maximum AI discount of " + percentText(most) +
                                                 ", so a person must approve it.");
    }
    if (scenario == "order")
        return decision("requires_approval", "Orders: human approval required. The agent prepares the order and a person "
                                             "confirms it.");
    if (scenario == "financial")
        return decision("requires_approval", "Sensitive financial actions: human approval required. Payments, credit and "
                                             "refunds wait for a person.");
    if (scenario == "unknown_information")
        return decision("clarify_or_escalate", "Unknown information: the agent asks the customer to clarify or passes the "
                                               "question to a person instead of guessing.");
    // A policy without the greeting flag counts as off.
    if (scenario == "greeting")
        return policy.value("automaticGreetings", false) == true
                   ? decision("allowed", "Automatic greetings are on, so the agent may greet the customer.")
                   : decision("blocked", "Automatic greetings are off, so the agent sends no greeting.");
    // An ordinary enquiry follows the autonomy.
    if (policy.value("autonomy", std::string()) == "manual")
        return decision("requires_approval", "Autonomy is Manual review, so a person approves each reply before it is sent.");
    // Any autonomy other than "manual" ends here, which after the check means "assisted".
    return decision("allowed", "Autonomy is Assisted, so the agent may answer an ordinary enquiry on its own.");
}

std::string policySummary(const Json& policy)
{
    // The default policy reads "Assisted · Friendly · Automatic detection · up to 5% discount".
    // Takeover is added only when it is on.
    std::string summary = labelOf(policy, "autonomy", kAutonomies) + " · " + labelOf(policy, "personality", kPersonalities) +
                          " · " + labelOf(policy, "language", kLanguages) + " · up to " +
                          percentText(maxDiscount(policy)) + " discount";
    if (policy.value("humanTakeover", false) == true) summary += " · human takeover";
    return summary;
}
