/*
 * Turns a user's access record into the Tally rights that routes test, and stops a request with a
 * 403 when they fall short. Each require function hands its own test and message to one shared
 * check, which returns the rights it read, so a handler can make finer decisions without reading
 * them again.
 */
#include "tally/tally_rights.h"

#include "access/rights.h"

TallyRights tallyRights(const UserRow& user)
{
    TallyRights rights;
    rights.owner = isOwner(user);
    rights.manage = holds(user, "tally.manage");
    rights.sync = holds(user, "tally.sync");
    rights.catalogueEdit = holds(user, "catalogue.edit");
    return rights;
}

namespace {

// The test is a plain function pointer, so the lambdas passed in must capture nothing.
TallyRights checked(const Call& call, bool (*allowed)(const TallyRights&), const char* message)
{
    const auto rights = tallyRights(call.signedIn());
    if (!allowed(rights)) throw HttpError(403, message);
    return rights;
}

} // namespace

TallyRights requireTallyView(const Call& call)
{
    return checked(call, [](const TallyRights& r) { return r.view(); }, kNoTally);
}

TallyRights requireTallyManage(const Call& call)
{
    return checked(call, [](const TallyRights& r) { return r.owner || r.manage; }, kNoTallyManage);
}

TallyRights requireTallyOwner(const Call& call)
{
    return checked(call, [](const TallyRights& r) { return r.owner; }, kNoTallyOwner);
}

TallyRights requireTallySync(const Call& call)
{
    return checked(call, [](const TallyRights& r) { return r.sync; }, kNoTallySync);
}

TallyRights requireTallyImport(const Call& call)
{
    return checked(call, [](const TallyRights& r) { return r.sync && r.catalogueEdit; }, kNoTallyImport);
}
