/*
 * Keeps the load state of each workspace's model in memory behind one mutex. No timer runs: a load
 * is settled when someone next asks, by comparing the clock with the stamp taken at its start.
 */
#include "agent/managed_model.h"

#include "sharing/whatsapp_deliveries.h"

#include <array>

namespace {

constexpr std::array<const char*, 4> kOutcomes{"ready", "failed", "version_unavailable", "not_configured"};

} // namespace

bool ManagedModel::isOutcome(const std::string& outcome)
{
    for (const auto* known : kOutcomes)
        if (outcome == known) return true;
    return false;
}

ManagedModel::Slot& ManagedModel::settled(const std::string& workspaceId)
{
    // The first question about a workspace creates its slot, cold and with "ready" as the next
    // outcome.
    auto& slot = m_slots[workspaceId];
    if (slot.state == "loading" && m_clock.stepsSince(slot.since) >= kLoadingSteps) {
        slot.state = slot.outcome;
        // A scripted outcome is spent by the load that ends in it. A load begun at step 10 settles
        // from step 12 on.
        slot.outcome = "ready";
        slot.since = Json();
    }
    return slot;
}

Json ManagedModel::view(const Slot& slot)
{
    Json status{{"state", slot.state}};
    // A model that was never provisioned has no name to show.
    if (slot.state != "not_configured") status["model"] = kModelName;
    return status;
}

Json ManagedModel::status(const std::string& workspaceId)
{
    std::lock_guard lock(m_mutex);
    return view(settled(workspaceId));
}

Json ManagedModel::prepare(const std::string& workspaceId, bool& started)
{
    std::lock_guard lock(m_mutex);
    auto& slot = settled(workspaceId);
    // "version_unavailable" and "not_configured" are not retried; a reset leads out of them.
    started = slot.state == "cold" || slot.state == "failed";
    if (started) {
        slot.state = "loading";
        slot.since = m_clock.stamp();
    }
    return view(slot);
}

void ManagedModel::setNextOutcome(const std::string& workspaceId, const std::string& outcome)
{
    std::lock_guard lock(m_mutex);
    settled(workspaceId).outcome = outcome;
}

void ManagedModel::reset(const std::string& workspaceId)
{
    std::lock_guard lock(m_mutex);
    m_slots[workspaceId] = Slot{};
}
