/*
 * Registers the routes for the workspace's managed model and for its sales agent policy. Handlers
 * check the caller's agent rights before anything else. Model state lives in one ManagedModel
 * shared by the route lambdas, while the policy is a stored document that savedPolicy reads and
 * putPolicy replaces. The preview runs a decision on the saved policy and sends nothing to a
 * customer. Starting a load and saving a policy each leave an audit entry.
 */
#include "agent/agent_rights.h"
#include "agent/managed_model.h"
#include "agent/sales_agent_policy.h"
#include "common/request_values.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <memory>

namespace {

constexpr std::int64_t kMostSteps = 1000;
constexpr std::int64_t kMostBps = 10000;

AgentRights requireModel(const Call& call)
{
    const auto rights = agentRights(call.signedIn());
    // Either right is enough here, because the assistant and the policy preview both concern the
    // same model. The policy routes ask for manage through requireManage.
    if (!rights.chat && !rights.manage) throw HttpError(403, kNoModel);
    return rights;
}

AgentRights requireManage(const Call& call)
{
    const auto rights = agentRights(call.signedIn());
    if (!rights.manage) throw HttpError(403, kNoAgentSettings);
    return rights;
}

Json savedPolicy(Store& store, const std::string& workspaceId)
{
    const auto documents = store.records().collection(workspaceId, kSalesAgentPolicyKind);
    // A workspace without this collection, or without the document in it, yields null here, and
    // readableSalesAgentPolicy turns null into the default policy.
    const auto found = documents ? documents->find(kSalesAgentPolicyId) : nullptr;
    return readableSalesAgentPolicy(found ? found->body : Json());
}

void getModel(Call& call, ManagedModel& model)
{
    requireModel(call);
    sendJson(call.response, model.status(call.signedIn().workspaceId));
}

void prepareModel(Call& call, ServiceContext& context, ManagedModel& model)
{
    requireModel(call);
    (void)call.bodyObject();
    const auto& user = call.signedIn();
    bool started = false;
    const auto status = model.prepare(user.workspaceId, started);
    // Only the call that really began a load is logged. Asking again while the model is loading or
    // ready answers the status without another audit entry.
    if (started)
        context.store.with([&](SqliteDb& db) {
            recordAudit(db, user.workspaceId, &user, "ai.model_prepared", ManagedModel::kModelName);
        });
    sendJson(call.response, status);
}

// Tests only: what the next load ends in, a fresh cold model, and the clock moved on.
void simulateModel(Call& call, ManagedModel& model, DeliveryClock& clock)
{
    requireModel(call);
    const auto body = call.bodyObject();
    const auto& workspaceId = call.signedIn().workspaceId;
    // The order lets one request do all three: reset comes before the outcome, since resetting
    // afterwards would wipe what was just scripted. With reset true and outcome "failed", a
    // following prepare and an advance of 2 steps show the state "failed".
    if (body.value("reset", false) == true) model.reset(workspaceId);
    if (const auto outcome = body.value("outcome", Json()); !outcome.is_null()) {
        if (!outcome.is_string() || !ManagedModel::isOutcome(outcome.get<std::string>()))
            refuse("A load ends in ready, failed, version_unavailable or not_configured.");
        model.setNextOutcome(workspaceId, outcome.get<std::string>());
    }
    std::int64_t steps = 0;
    if (const auto advance = body.value("advance", Json()); !advance.is_null())
        steps = wholeNumber(advance, 0, kMostSteps, lowToHigh("Advance the clock by", 0, kMostSteps, " steps."));
    // Without an advance the steps stay 0. The status is read after the clock has moved, so a load
    // that has just run its course is already settled in the answer.
    clock.advance(steps);
    sendJson(call.response, model.status(workspaceId));
}

void getPolicy(Call& call, ServiceContext& context)
{
    requireManage(call);
    sendJson(call.response, savedPolicy(context.store, call.signedIn().workspaceId));
}

void putPolicy(Call& call, ServiceContext& context)
{
    // Managing lets a user read and preview the policy; changing it takes ownership as well. A
    // caller without the manage right gets that refusal first.
    if (!requireManage(call).owner) throw HttpError(403, kOwnerPolicy);
    // The body is checked before the store is entered, so a refused policy takes no lock and
    // writes nothing.
    const auto policy = checkedSalesAgentPolicy(call.bodyObject());
    const auto& user = call.signedIn();
    const auto saved = context.store.with([&](SqliteDb& db) {
        const auto stored = putDocument(db, user.workspaceId, kSalesAgentPolicyKind, kSalesAgentPolicyId, policy,
                                        stampAfter(""));
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "ai.sales_agent_policy_saved", policySummary(policy));
        // The answer is the body of the document as stored, not the request's copy.
        return stored->body;
    });
    sendJson(call.response, saved);
}

void previewDecision(Call& call, ServiceContext& context)
{
    requireManage(call);
    const auto body = call.bodyObject();
    const auto scenario = optionalText(body, "scenario", "Choose an example to evaluate.");
    // Unknown names must stop here, because agentDecision treats a scenario it does not recognise
    // as an ordinary enquiry.
    if (!isAgentScenario(scenario))
        refuse("The example is enquiry, discount, order, unknown_information, human_takeover, financial or greeting.");
    std::optional<std::int64_t> requested;
    if (scenario == "discount") {
        const auto value = body.find("requestedDiscountBps");
        // A missing key is passed on as null and so meets the same check as a wrong value. The
        // lower bound is 1, not 0, because a request for no discount is no request.
        requested = wholeNumber(value == body.end() ? Json() : *value, 1, kMostBps,
                                "Send the requested discount as a whole number of basis points from 1 to 10000 "
                                "(0.01–100%).");
    }
    const auto policy = savedPolicy(context.store, call.signedIn().workspaceId);
    sendJson(call.response, Json{{"simulation", true},
                                 {"deliveryEnabled", false},
                                 {"decision", agentDecision(policy, scenario, requested)}});
}

} // namespace

void addAgentRoutes(Router& router, ServiceContext& context)
{
    const auto clock = serviceClock(context);
    // The lambdas share ownership of the model, which keeps it and the state of each workspace
    // alive after this function returns.
    const auto model = std::make_shared<ManagedModel>(*clock);
    router.add("GET", "/agent/catalogue/model", [model](Call& call) { getModel(call, *model); });
    router.add("POST", "/agent/catalogue/model/prepare", [&context, model](Call& call) { prepareModel(call, context, *model); });
    router.add("GET", "/settings/sales-agent", [&context](Call& call) { getPolicy(call, context); });
    router.add("PUT", "/settings/sales-agent", [&context](Call& call) { putPolicy(call, context); });
    router.add("POST", "/agent/preview", [&context](Call& call) { previewDecision(call, context); });
    // Only under --delivery-clock manual, which tests start the service with; not there at all otherwise.
    if (clock->manual())
        router.add("POST", "/agent/catalogue/model/simulator",
                   [model, clock](Call& call) { simulateModel(call, *model, *clock); });
}
