#include "transfer/merge_rules.h"

#include "storage/store.h"
#include "transfer/transfer_records.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

namespace {

constexpr auto kPhotoData = "data";
constexpr auto kPhotoVersion = "version";

constexpr auto kPhotoMime = "mime";
// A record's own marks of its last write: orders keep `stamp`, most others `updatedAt`.
constexpr std::array kStampTexts{"updatedAt", "stamp"};
constexpr std::array kStamps{"updatedAt", "stamp", "updatedBy", "version"};

bool isPhoto(const std::string& kind) { return kind == kPhotoKind; }

// Fields that are not compared on their own.
bool follower(const std::string& kind, const std::string& field)
{
    if (isPhoto(kind) && (field == kPhotoVersion || field == kPhotoMime)) return true;
    return std::find(kStamps.begin(), kStamps.end(), field) != kStamps.end();
}

// A photo's bytes are compared by their content version, which changes with every new picture;
// the version itself is not a field of its own in the comparison, it follows the bytes.
Json comparable(const std::string& kind, const Json& fields, const std::string& field)
{
    if (!fields.is_object()) return nullptr;
    const auto& key = isPhoto(kind) && field == kPhotoData ? kPhotoVersion : field;
    const auto it = fields.find(key);
    return it == fields.end() ? Json() : *it;
}

void takeField(Json& into, const Json& from, const std::string& field)
{
    const auto it = from.find(field);
    if (it == from.end() || it->is_null()) into.erase(field);
    else into[field] = *it;
}

bool takesLocal(const MergeField& field, const Json& choices)
{
    return field.localWins || (field.conflict && choices.is_object() && choices.value(field.field, "") == "local");
}

bool keepsNothingOnline(const RecordMerge& merge, const Json& choices)
{
    return std::all_of(merge.fields.begin(), merge.fields.end(),
                       [&choices](const MergeField& field) { return takesLocal(field, choices); });
}

// Every mark of the last write the local record holds comes after the online one's, and it
// holds each the online one holds: an editor holding the online version is still told it changed.
bool stampsAfter(const Json& local, const Json& online)
{
    for (const auto* name : kStampTexts) {
        const auto l = local.value(name, Json());
        const auto o = online.value(name, Json());
        if (o.is_null()) continue;
        if (!l.is_string() || !o.is_string() || l.get<std::string>() <= o.get<std::string>()) return false;
    }
    const auto l = local.value("version", Json());
    const auto o = online.value("version", Json());
    if (!o.is_null() && (!l.is_number_integer() || !o.is_number_integer() || l.get<std::int64_t>() <= o.get<std::int64_t>()))
        return false;
    return true;
}

} // namespace

bool immutableRecord(const std::string& kind, const Json& fields)
{
    // A quotation is numbered when it is saved and never edited after.
    if (kind != "quote" || !fields.is_object()) return false;
    const auto number = fields.find("number");
    return number != fields.end() && number->is_string() && !number->get<std::string>().empty();
}

RecordMerge compareRecord(const std::string& kind, const Json& local, const Json& online, const MergeBaseline* baseline)
{
    RecordMerge merge;
    if (online.is_null()) {
        // Gone online although both sides held it once: removals never travel, and the
        // local copy does not bring it back.
        merge.outcome = baseline ? RecordMerge::Outcome::keep : RecordMerge::Outcome::create;
        return merge;
    }
    merge.immutable = immutableRecord(kind, online) || immutableRecord(kind, local);
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto* side : {&local, &online})
        for (auto it = side->begin(); it != side->end(); ++it)
            if (!follower(kind, it.key()) && seen.insert(it.key()).second) names.push_back(it.key());
    for (const auto& name : names) {
        const auto l = comparable(kind, local, name);
        const auto o = comparable(kind, online, name);
        if (l == o) continue;
        MergeField field{name, false, false, o, l};
        if (!baseline) field.conflict = true;
        else {
            const bool localChanged = l != comparable(kind, baseline->local, name);
            const bool onlineChanged = o != comparable(kind, baseline->online, name);
            field.conflict = localChanged && onlineChanged;
            field.localWins = localChanged && !onlineChanged;
        }
        merge.fields.push_back(std::move(field));
    }
    if (merge.fields.empty()) merge.outcome = RecordMerge::Outcome::same;
    else merge.outcome = merge.immutable ? RecordMerge::Outcome::keep : RecordMerge::Outcome::update;
    return merge;
}

Json mergedFields(const std::string& kind, const Json& local, const Json& online, const RecordMerge& merge,
                  const Json& choices)
{
    if (merge.outcome == RecordMerge::Outcome::create) return local;
    Json merged = online;
    if (merge.outcome != RecordMerge::Outcome::update) return merged;
    bool taken = false;
    for (const auto& field : merge.fields) {
        if (!takesLocal(field, choices)) continue;
        taken = true;
        takeField(merged, local, field.field);
        if (isPhoto(kind) && field.field == kPhotoData) {
            takeField(merged, local, kPhotoVersion);
            takeField(merged, local, kPhotoMime);
        }
    }
    if (!taken || isPhoto(kind)) return merged;
    // Nothing of the online side kept and the local record written after it: the local record
    // goes up as it is, as a new one does, so both sides hold the same record and the download
    // has nothing to bring back.
    if (keepsNothingOnline(merge, choices) && stampsAfter(local, online)) return local;
    for (const auto* name : kStampTexts) {
        const auto localStamp = local.value(name, Json());
        const auto onlineStamp = online.value(name, Json());
        if (!localStamp.is_string() && !onlineStamp.is_string()) continue;
        const auto l = localStamp.is_string() ? localStamp.get<std::string>() : std::string();
        const auto o = onlineStamp.is_string() ? onlineStamp.get<std::string>() : std::string();
        merged[name] = stampAfter(std::max(l, o));
    }
    const auto localVersion = local.value("version", Json());
    const auto onlineVersion = online.value("version", Json());
    if (localVersion.is_number_integer() || onlineVersion.is_number_integer()) {
        const auto l = localVersion.is_number_integer() ? localVersion.get<std::int64_t>() : 0;
        const auto o = onlineVersion.is_number_integer() ? onlineVersion.get<std::int64_t>() : 0;
        if (std::max(l, o) < std::numeric_limits<std::int64_t>::max()) merged["version"] = std::max(l, o) + 1;
    }
    return merged;
}
