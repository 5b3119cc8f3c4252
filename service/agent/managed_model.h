#pragma once

#include "common/json.h"

#include <map>
#include <mutex>
#include <string>

class DeliveryClock;

// The model the service runs for the assistant and the sales agent, one per workspace, kept in
// memory: it is the running service's state, not a record, so a restart finds it cold again.
// A load moves from "loading" to its outcome after a few steps of the service clock.
class ManagedModel
{
public:
    static constexpr std::int64_t kLoadingSteps = 2;
    static constexpr auto kModelName = "Sutra 7B";

    explicit ManagedModel(const DeliveryClock& clock) : m_clock(clock) {}

    // {state, model} as the clock has moved it.
    [[nodiscard]] Json status(const std::string& workspaceId);
    // Starts a load from "cold" or "failed"; in any other state changes nothing. Returns the
    // status after it and whether a load started.
    Json prepare(const std::string& workspaceId, bool& started);

    // Test control: what the next load ends in ("ready", "failed", "version_unavailable",
    // "not_configured"); one load only, then "ready" again.
    void setNextOutcome(const std::string& workspaceId, const std::string& outcome);
    // Test control: back to "cold", nothing scripted.
    void reset(const std::string& workspaceId);
    [[nodiscard]] static bool isOutcome(const std::string& outcome);

private:
    struct Slot
    {
        std::string state = "cold";
        Json since;                  // the clock's stamp when the load began
        std::string outcome = "ready";
    };
    // Under the lock: the slot with a finished load settled.
    Slot& settled(const std::string& workspaceId);
    [[nodiscard]] static Json view(const Slot& slot);

    const DeliveryClock& m_clock;
    std::mutex m_mutex;
    std::map<std::string, Slot> m_slots;
};
