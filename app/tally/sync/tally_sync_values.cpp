/*
 * Reads loosely shaped JSON without throwing on a missing key or wrong type: each reader checks
 * the shape first and falls back to false, 0 or an empty map.
 */
#include "tally/sync/tally_sync_values.h"

#include "api/values.h"

#include <cmath>

QString companySyncPath(const QString& guid)
{
    return QStringLiteral("/catalogue/sync/") + pathSegment(guid);
}

bool activeStatus(const Json& run)
{
    const std::string status = stringAt(run, "status");
    return status == "running" || status == "waiting" || status == "paused";
}

bool exactlyTrue(const Json& map, const char* key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

qint64 wholeCount(const Json& map, const char* key)
{
    if (!map.is_object()) return 0;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return 0;
    // Read directly as an integer, since a detour through double would round values above 2^53.
    if (it->is_number_integer()) return it->get<qint64>();
    const double value = it->get<double>();
    // Drops the fraction towards zero: 7.9 gives 7, -7.9 gives -7; an infinite value gives 0.
    return std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

Json mapAt(const Json& map, const char* key)
{
    if (!map.is_object()) return Json::object();
    const auto it = map.find(key);
    return it != map.end() && it->is_object() ? *it : Json::object();
}

QString shownText(const Json& value)
{
    return qs(jsonText(value));
}
