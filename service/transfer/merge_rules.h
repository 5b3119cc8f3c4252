#pragma once

#include "common/json.h"

#include <string>
#include <vector>

// How one record of this computer meets its online counterpart: field by field, against the
// values both sides held after their last sync (the baseline). Reads no store and no request.

// What each side held once the last sync of the record ended.
struct MergeBaseline
{
    Json local;  // fields object
    Json online; // fields object
};

// A field whose values differ on the two sides.
struct MergeField
{
    std::string field;
    bool conflict = false; // changed on both sides, differently: the owner chooses
    bool localWins = false; // changed here only: the local value is taken
    Json online;            // null when the side lacks it
    Json local;
};

struct RecordMerge
{
    enum class Outcome {
        same,    // nothing to do
        create,  // new on this computer: travels whole
        update,  // existing online: the fields below
        keep,    // immutable, or removed online since the last sync: the online side stays as it is
    } outcome = Outcome::same;
    bool immutable = false;
    std::vector<MergeField> fields; // the differing fields, in the local record's key order then the online's
};

// Issued quotations are history: never offered for a choice, the online version kept.
[[nodiscard]] bool immutableRecord(const std::string& kind, const Json& fields);

// `online` null when the online side has no such record; `baseline` null when the record was
// never synced. Without a baseline a field that differs is a conflict: neither side can be
// known to have kept it. A photo's bytes are compared by their version, which its type
// follows; a record's own marks of its last write (`updatedAt`, `stamp`, `updatedBy`, `version`)
// are no fields of it.
[[nodiscard]] RecordMerge compareRecord(const std::string& kind, const Json& local, const Json& online,
                                        const MergeBaseline* baseline);

// The online fields with the local values taken in where the merge and the choices say so;
// a record that takes any gets a new stamp (`updatedAt` or `stamp` after both sides',
// `version` above both), so an editor holding the online version before the sync is told it changed.
// When no online value is kept and the local record's own stamps already come after the online
// one's, the local record is taken whole, so both sides end with the same record.
// `choices` maps a conflicting field to "online" or "local"; checked by the caller.
[[nodiscard]] Json mergedFields(const std::string& kind, const Json& local, const Json& online,
                                const RecordMerge& merge, const Json& choices);
