/*
 * Holds one copy of the policy as saved and one being edited, and runs the load, save and preview
 * requests. Edits end in edit(), which marks the policy edited and drops the last decision; a
 * valid document goes through adopt(), which replaces both copies and clears that mark. The
 * requests share m_busy, so one runs at a time, and each pairs begin() with end(). A preview
 * answers for the saved policy, so it is refused while edits are open.
 */
#include "assistant/agent_policy/agent_policy_section_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <cmath>
#include <map>

namespace {

const QString kPolicyPath = QStringLiteral("/settings/sales-agent");
const QString kPreviewPath = QStringLiteral("/agent/preview");
constexpr auto kUnreadable = "The sales agent policy could not be read.";
constexpr auto kMaximumRange = "Maximum AI discount must be 0–100%.";
constexpr auto kRequestedRange = "Requested discount must be 0.01–100%.";
constexpr auto kInvalidPreview = "An invalid preview response was received.";
constexpr auto kSavedNotice = "Sales agent policy saved.";
constexpr qint64 kMostBps = 10000;

// The first string of each pair is the value in the policy document. holdsChoice() accepts only
// listed values, so one the service adds must be added here too, or the whole policy is refused as
// unreadable.
const std::vector<AgentChoice> kPersonalities{
    {"friendly", "Friendly"}, {"professional", "Professional"}, {"concise", "Concise"}};
const std::vector<AgentChoice> kLanguages{
    {"auto", "Automatic detection"}, {"English", "English"}, {"Hindi", "Hindi"}, {"Hinglish", "Hinglish"}};
const std::vector<AgentChoice> kAutonomies{{"assisted", "Assisted"}, {"manual", "Manual review"}};
const std::vector<AgentChoice> kNone;

// m_example is an index into this list and starts at 0, so the first entry is chosen at the start.
// discountExample() looks for the scenario text itself; renaming "discount" here alone would leave
// the requested figure out of the request.
const std::vector<AgentExample> kExamples{
    {"Ordinary customer enquiry", "enquiry"},
    {"Customer requests a discount", "discount"},
    {"Customer places an order", "order"},
    {"Unavailable information", "unknown_information"},
    {"Human takeover", "human_takeover"},
    {"Sensitive financial action", "financial"},
    {"Automatic greeting", "greeting"},
};

const std::map<std::string, const char*> kOutcomes{
    {"allowed", "Automatically allowed"},
    {"blocked", "Blocked"},
    {"requires_approval", "Human approval required"},
    {"clarify_or_escalate", "Clarification or escalation"},
    {"paused", "Automatic AI messaging paused"},
};

bool holdsChoice(const Json& document, const char* key)
{
    const auto it = document.find(key);
    if (it == document.end() || !it->is_string()) return false;
    for (const auto& choice : AgentPolicySectionState::choicesOf(key))
        if (it->get<std::string>() == choice.value) return true;
    return false;
}

bool holdsFlag(const Json& document, const char* key)
{
    const auto it = document.find(key);
    return it != document.end() && it->is_boolean();
}

bool holdsText(const Json& document, const char* key, const char* value)
{
    const auto it = document.find(key);
    return it != document.end() && *it == Json(value);
}

bool readable(const Json& document)
{
    if (!document.is_object()) return false;
    const auto version = document.find("schemaVersion");
    const auto discount = document.find("maxDiscountBps");
    return version != document.end() && version->is_number() && *version == Json(1) &&
           holdsChoice(document, "personality") && holdsChoice(document, "language") &&
           holdsChoice(document, "autonomy") && discount != document.end() && discount->is_number() &&
           holdsFlag(document, "automaticGreetings") && holdsFlag(document, "humanTakeover") &&
           holdsText(document, "orders", "require_approval") &&
           holdsText(document, "sensitiveFinancialActions", "require_approval") &&
           holdsText(document, "unknownInformation", "clarify_or_escalate");
}

} // namespace

const std::vector<AgentChoice>& AgentPolicySectionState::choicesOf(const std::string& key)
{
    if (key == "personality") return kPersonalities;
    if (key == "language") return kLanguages;
    if (key == "autonomy") return kAutonomies;
    return kNone;
}

const std::vector<AgentExample>& AgentPolicySectionState::examples()
{
    return kExamples;
}

QString AgentPolicySectionState::outcomeText(const Json& decision)
{
    const auto found = kOutcomes.find(stringAt(decision, "outcome"));
    return QString::fromUtf8(found == kOutcomes.end() ? "Decision unavailable" : found->second);
}

AgentPolicySectionState::AgentPolicySectionState(SalesApi& api, bool editable, SavedOperation saved, QObject* parent)
    : QObject(parent), m_api(&api), m_editable(editable), m_savedOperation(std::move(saved))
{
}

bool AgentPolicySectionState::discountExample() const
{
    return std::string(kExamples[std::size_t(m_example)].scenario) == "discount";
}

QString AgentPolicySectionState::choiceLabel(const std::string& key) const
{
    const std::string value = stringAt(m_working, key.c_str());
    for (const auto& choice : choicesOf(key))
        if (value == choice.value) return QString::fromUtf8(choice.label);
    return {};
}

bool AgentPolicySectionState::switchedOn(const std::string& key) const
{
    const auto it = m_working.find(key);
    return it != m_working.end() && *it == Json(true);
}

void AgentPolicySectionState::begin()
{
    m_busy = true;
    m_error.reset();
    emit changed();
}

void AgentPolicySectionState::end()
{
    m_busy = false;
    emit changed();
}

void AgentPolicySectionState::adopt(const Json& document)
{
    // The check comes before the first assignment, so a refused document leaves the old policy and
    // the open edits in place.
    if (!readable(document)) throw FormatError(kUnreadable);
    m_saved = document;
    m_working = document;
    // The document may hold a fraction. It is rounded to a whole basis point before it becomes
    // text, so 1250.4 is shown as 1250 would be.
    const double bps = document.at("maxDiscountBps").get<double>();
    m_discountText = hundredthsText(qint64(std::llround(bps)));
    m_edited = false;
    m_decision.reset();
    ++m_generation;
    emit changed();
}

QCoro::Task<void> AgentPolicySectionState::load()
{
    if (m_busy || !m_api) co_return;
    // The section may be destroyed during the await. These locals live in the coroutine's own
    // frame, so self can still be tested afterwards, and no member may be touched before that
    // test. The catch block tests it too, as the call can also fail after the section is gone.
    const QPointer<AgentPolicySectionState> self(this);
    const QPointer<SalesApi> api = m_api;
    begin();
    try {
        const Json answer = co_await api->call(kPolicyPath);
        if (!self) co_return;
        adopt(answer);
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    end();
}

void AgentPolicySectionState::edit()
{
    m_edited = true;
    m_decision.reset();
    emit changed();
}

void AgentPolicySectionState::change(const std::string& key, Json value)
{
    if (!canEdit()) return;
    m_working[key] = std::move(value);
    edit();
}

void AgentPolicySectionState::choose(const std::string& key, const QString& label)
{
    for (const auto& choice : choicesOf(key))
        if (label == QString::fromUtf8(choice.label)) return change(key, choice.value);
}

void AgentPolicySectionState::setDiscountText(const QString& text)
{
    if (!canEdit()) return;
    m_discountText = text;
    edit();
}

void AgentPolicySectionState::discard()
{
    if (m_busy || !m_saved) return;
    // The copy is needed because adopt() takes a reference and assigns to m_saved, the very object
    // it would refer to.
    const Json saved = *m_saved;
    adopt(saved);
    m_error.reset();
    emit changed();
}

QCoro::Task<void> AgentPolicySectionState::save()
{
    if (!canSave() || !m_api) co_return;
    const QPointer<AgentPolicySectionState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_decision.reset();
    // begin() comes before the parsing because it clears the last error. A figure out of range
    // then reaches the error line and end() as a failed call does, and the edits stay for
    // correction.
    begin();
    try {
        const qint64 bps = parseHundredths(m_discountText);
        if (bps > kMostBps) throw FormatError(kMaximumRange);
        // The whole working copy is sent, including fields the form does not show. The discount is
        // put in only now, as typing changes m_discountText alone.
        Json body = m_working;
        body["maxDiscountBps"] = bps;
        const QString method = QStringLiteral("PUT");
        const Json answer = co_await api->call(kPolicyPath, method, std::move(body));
        if (!self) co_return;
        adopt(answer);
        emit notice(QString::fromUtf8(kSavedNotice));
        if (m_savedOperation) {
            // Copied into the coroutine's frame so that the function object outlives the await
            // even if the section is destroyed meanwhile. If it throws, the error line shows that
            // while the new policy stays adopted.
            const SavedOperation saved = m_savedOperation;
            co_await saved();
            if (!self) co_return;
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    end();
}

void AgentPolicySectionState::chooseExample(int index)
{
    if (m_busy || index < 0 || index >= int(kExamples.size())) return;
    m_example = index;
    m_decision.reset();
    emit changed();
}

// Not an edit of the policy: the figure belongs to the preview alone, so viewers may change it too
// and m_edited stays as it is. The old decision goes, as it answered another figure.
void AgentPolicySectionState::setRequestedText(const QString& text)
{
    m_requestedText = text;
    m_decision.reset();
    emit changed();
}

QCoro::Task<void> AgentPolicySectionState::preview()
{
    if (!canPreview() || !m_api) co_return;
    const QPointer<AgentPolicySectionState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_decision.reset();
    begin();
    try {
        const AgentExample& example = kExamples[std::size_t(m_example)];
        Json body{{"scenario", example.scenario}};
        if (discountExample()) {
            const qint64 bps = parseHundredths(m_requestedText);
            // The starting text 5 gives 500, which passes. 0 is refused here, while save() takes
            // it as a policy without discounts.
            if (bps < 1 || bps > kMostBps) throw FormatError(kRequestedRange);
            body["requestedDiscountBps"] = bps;
        }
        const QString method = QStringLiteral("POST");
        const Json answer = co_await api->call(kPreviewPath, method, std::move(body));
        if (!self) co_return;
        // A missing flag reads as null, which equals neither true nor false, so both must be
        // present with exactly these values. is_object() comes first because value() throws on
        // other types.
        const bool simulated = answer.is_object() && answer.value("simulation", Json()) == Json(true) &&
                               answer.value("deliveryEnabled", Json()) == Json(false);
        if (!simulated) throw FormatError(kInvalidPreview);
        const auto decision = answer.find("decision");
        // An answer without a decision still sets m_decision, to a null document, so the decision
        // block appears rather than staying hidden.
        m_decision = decision != answer.end() ? *decision : Json();
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    end();
}
