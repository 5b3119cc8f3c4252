/*
 * Gives the demo teammates an access history by replaying their changes, oldest first, on a loaded
 * copy of the user: each step is recorded with its own date, and only the final state is then
 * saved to the account.
 */
#include "demo/demo_staff_access.h"

#include "access/accounts.h"
#include "access/staff_access.h"
#include "demo/seed_random.h"

#include <vector>

namespace {

struct Change
{
    int days;       // before today
    const char* at; // time of day, UTC
    bool active;
    // The complete set after the change, not a difference, because it replaces the member's
    // grants: the trainee's second entry has to repeat the photo refusal of the first.
    Json grants;
};

struct Shaped
{
    const char* id;
    std::vector<Change> changes; // oldest first; the last is how the account stands
};

} // namespace

void seedDemoStaffAccess(SqliteDb& db, const std::string& today)
{
    const std::vector<Shaped> team{
        {"user-trainee",
         {{22, "09:35:12.410", true, Json{{"catalogue.photos", false}}},
          {22, "09:41:03.087", true, Json{{"catalogue.photos", false}, {"ai.photos", false}, {"catalogue.stock", false}}}}},
        {"user-dispatch",
         {{197, "10:02:45.300", true, Json{{"crm.view", false}, {"crm.create", false}, {"crm.edit", false}}},
          {150, "16:20:09.951", true,
           Json{{"crm.view", false},
                {"crm.create", false},
                {"crm.edit", false},
                {"quotations.view", false},
                {"quotations.create", false},
                {"quotations.export", false}}}}},
        {"user-former",
         {{200, "11:15:37.622", true, Json{{"orders.approve", true}}},
          {9, "09:30:00.000", false, Json{{"orders.approve", true}}}}},
    };
    for (const auto& shaped : team) {
        auto member = findUser(db, shaped.id);
        // Checked for each teammate, so a missing account or one with recorded changes is passed
        // over while the others are still seeded.
        if (!member || accessRevision(db, *member) > 0) continue;
        for (const auto& change : shaped.changes) {
            member->active = change.active;
            member->grants = change.grants;
            recordAccessChange(db, *member, addDays(today, -change.days) + "T" + change.at + "Z");
        }
        setUserAccess(db, member->id, member->active, member->grants);
    }
}
