#pragma once

#include <cstdint>

class SalesApi;

// The rights the application asks about, one value per key of the access record.
enum class Right : std::uint8_t {
    crmView,
    crmCreate,
    crmEdit,
    crmDelete,
    crmBulkEdit,
    crmCategories,
    crmFollowup,
    crmContactPerson,
    crmImport,
    catalogueView,
    catalogueCreate,
    catalogueEdit,
    cataloguePhoto,
    cataloguePhotoDelete,
    cataloguePhotos,
    catalogueStock,
    catalogueRates,
    catalogueNotes,
    catalogueNotesView,
    catalogueClassify,
    catalogueArchive,
    catalogueBulkEdit,
    catalogueApprove,
    catalogueShare,
    catalogueShareExport,
    catalogueShareManual,
    catalogueShareMultiple,
    catalogueAvailabilityPolicy,
    ordersView,
    ordersCreate,
    ordersApprove,
    ordersReport,
    ordersExport,
    ordersOverrideRate,
    ordersOverrideStockBlock,
    ordersShareWhatsapp,
    ordersStockShowPolicy,
    ordersStockShowReserved,
    ordersStockShowTally,
    ordersStatus,
    ordersDelete,
    saleBookView,
    saleBookCreate,
    saleBookDelete,
    saleBookEdit,
    saleBookSyncTally,
    quotationsView,
    quotationsCreate,
    quotationsExport,
    quotationsDiscountUnlimited,
    aiCallReview,
    aiCallReviewLink,
    aiCallReviewUpload,
    aiChat,
    aiPhotos,
    aiUse,
    aiManage,
    whatsappView,
    whatsappSend,
    tallyPhotoDelete,
    tallyWrite,
    tallyAdjust,
    tallyManage,
    tallySync,
    analyticsView,
    quarnManage,
    quarnView,
    workspaceAudit,
};

// The key of a right in the access record's `permissions` map.
[[nodiscard]] const char* rightKey(Right right);

// Who holds a right while no access record is loaded yet: everyone, no one, or the owner
// flag the reader was given.
enum class Unloaded : std::uint8_t { granted, refused, owner };

// The one reader of rights over a client. The rule:
// - A loaded access record decides, for the owner as for anyone: a right holds when its
//   entry is exactly true (a few derived rights follow their base right), anything else
//   does not. The service writes every right into the owner's record.
// - Until the record is loaded, the `Unloaded` answer named with the question decides;
//   `Unloaded::owner` answers the owner flag.
// - Where the owner is asked first ("the owner, or the right": order forms and sharing),
//   `ownerOr` holds for the owner whatever the record says.
// - Without a client there is no record either: the `Unloaded` answer decides.
// The owner is the owner flag given here, or the record's role "owner".
class Rights
{
public:
    explicit Rights(const SalesApi* api, bool ownerFlag = false) : m_api(api), m_ownerFlag(ownerFlag) {}

    [[nodiscard]] bool owner() const;
    [[nodiscard]] bool holds(Right right, Unloaded unloaded = Unloaded::granted) const;
    [[nodiscard]] bool ownerOr(Right right, Unloaded unloaded) const { return owner() || holds(right, unloaded); }

private:
    const SalesApi* m_api;
    bool m_ownerFlag;
};
