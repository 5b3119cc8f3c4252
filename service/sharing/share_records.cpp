/*
 * Decides who may approve, handle and read an approved catalogue share, and supplies the key its
 * review tokens are digested with. The checks work on the share's JSON record and on rights
 * already read for the user. Only the customer check and the key reach the database.
 */
#include "sharing/share_records.h"

#include "access/secure_random.h"
#include "customers/customer_visibility.h"
#include "http/http_call.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <mutex>

namespace {

constexpr auto kReviewKeyName = "shareReviewKey";

} // namespace

Json shareAnswer(Json share, const SharingRights& rights)
{
    share.erase("selection");
    share.erase("approvedById");
    if (auto& items = share["items"]; items.is_array())
        for (auto& item : items) item = itemAsSeenBy(std::move(item), rights);
    return share;
}

void requireApproval(const SharingRights& rights, const std::string& purpose)
{
    if (!rights.approve) throw HttpError(403, "Approving catalogue shares is not enabled for your account.");
    // An unknown purpose holds no right, so it falls through to the export message and is refused
    // too.
    if (holdsPurpose(rights, purpose)) return;
    if (purpose == "api") throw HttpError(403, "Sending on WhatsApp is not enabled for your account.");
    if (purpose == "manual") throw HttpError(403, "Sharing cards through WhatsApp Desktop is not enabled for your account.");
    throw HttpError(403, "Exporting catalogue files is not enabled for your account.");
}

bool mayHandleShare(const UserRow& user, const SharingRights& rights, const Json& share)
{
    if (share.value("approvedById", std::string()) == user.id) return true;
    return rights.approve && holdsPurpose(rights, share.value("purpose", std::string()));
}

bool seesShareCustomer(SqliteDb& db, const UserRow& user, const Json& share)
{
    const auto customer = share.find("customer");
    // A missing customer, or an id that is not text, becomes an empty id rather than an error.
    const auto id = customer != share.end() && customer->is_object() ? customer->value("id", Json()) : Json();
    return seesCustomerOf(*documentsOf(db, user.workspaceId, "customer"), id.is_string() ? id.get<std::string>() : "",
                          customerViewer(user), true);
}

std::string reviewKey(Store& store)
{
    static std::mutex mutex;
    static std::string key;
    // The lock covers both the look and the making, so two first calls cannot each make a key. If
    // the database throws, `key` stays empty and the next call tries again.
    const std::lock_guard lock(mutex);
    if (!key.empty()) return key;
    key = store.with([](SqliteDb& db) {
        auto stored = metaValue(db, kReviewKeyName);
        if (stored.empty()) {
            stored = secureRandomHex(32);
            setMetaValue(db, kReviewKeyName, stored);
        }
        return stored;
    });
    return key;
}
