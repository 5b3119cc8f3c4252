/*
 * Translates a right into its permission key and decides whether it is held. `holds` works out the
 * answer for a missing access record first, then passes it with the key to the client's `can`, or
 * returns it directly when there is no client. `owner` is separate from that path, and `ownerOr`
 * in the header joins the two.
 */
#include "api/rights.h"

#include "api/sales_api.h"

const char* rightKey(Right right)
{
    // There is no default case, so a compiler that checks enum switches can point out a value
    // added to `Right` without a key here.
    switch (right) {
    case Right::crmView: return "crm.view";
    case Right::crmCreate: return "crm.create";
    case Right::crmEdit: return "crm.edit";
    case Right::crmDelete: return "crm.delete";
    case Right::crmBulkEdit: return "crm.bulk_edit";
    case Right::crmCategories: return "crm.categories";
    case Right::crmFollowup: return "crm.followup";
    case Right::crmContactPerson: return "crm.contact_person";
    case Right::crmImport: return "crm.import";
    case Right::catalogueView: return "catalogue.view";
    case Right::catalogueCreate: return "catalogue.create";
    case Right::catalogueEdit: return "catalogue.edit";
    case Right::cataloguePhoto: return "catalogue.photo";
    // Keys cannot be derived from the enumerator names: this one splits its last word off with a
    // dot, while `catalogueBulkEdit` joins its words with an underscore. A new right needs its key
    // written out.
    case Right::cataloguePhotoDelete: return "catalogue.photo.delete";
    case Right::cataloguePhotos: return "catalogue.photos";
    case Right::catalogueStock: return "catalogue.stock";
    case Right::catalogueRates: return "catalogue.rates";
    case Right::catalogueNotes: return "catalogue.notes";
    case Right::catalogueNotesView: return "catalogue.notes.view";
    case Right::catalogueClassify: return "catalogue.classify";
    case Right::catalogueArchive: return "catalogue.archive";
    case Right::catalogueBulkEdit: return "catalogue.bulk_edit";
    case Right::catalogueApprove: return "catalogue.approve";
    case Right::catalogueShare: return "catalogue.share";
    case Right::catalogueShareExport: return "catalogue.share_export";
    case Right::catalogueShareManual: return "catalogue.share_manual";
    case Right::catalogueShareMultiple: return "catalogue.share_multiple";
    case Right::catalogueAvailabilityPolicy: return "catalogue.availability_policy";
    case Right::ordersView: return "orders.view";
    case Right::ordersCreate: return "orders.create";
    case Right::ordersApprove: return "orders.approve";
    case Right::ordersReport: return "orders.report";
    case Right::ordersExport: return "orders.export";
    case Right::ordersOverrideRate: return "orders.override_rate";
    case Right::ordersOverrideStockBlock: return "orders.override_stock_block";
    case Right::ordersShareWhatsapp: return "orders.share_whatsapp";
    case Right::ordersStockShowPolicy: return "orders.stock_show_policy";
    case Right::ordersStockShowReserved: return "orders.stock_show_reserved";
    case Right::ordersStockShowTally: return "orders.stock_show_tally";
    case Right::ordersStatus: return "orders.status";
    case Right::ordersDelete: return "orders.delete";
    case Right::saleBookView: return "sale_book.view";
    case Right::saleBookCreate: return "sale_book.create";
    case Right::saleBookDelete: return "sale_book.delete";
    case Right::saleBookEdit: return "sale_book.edit";
    case Right::saleBookSyncTally: return "sale_book.sync_tally";
    case Right::quotationsView: return "quotations.view";
    case Right::quotationsCreate: return "quotations.create";
    case Right::quotationsExport: return "quotations.export";
    case Right::quotationsDiscountUnlimited: return "quotations.discount_unlimited";
    case Right::aiCallReview: return "ai.call_review";
    case Right::aiCallReviewLink: return "ai.call_review.link";
    case Right::aiCallReviewUpload: return "ai.call_review.upload";
    case Right::aiChat: return "ai.chat";
    case Right::aiPhotos: return "ai.photos";
    case Right::aiUse: return "ai.use";
    case Right::aiManage: return "ai.manage";
    case Right::whatsappView: return "whatsapp.view";
    case Right::whatsappSend: return "whatsapp.send";
    case Right::tallyPhotoDelete: return "tally.photo.delete";
    case Right::tallyWrite: return "tally.write";
    case Right::tallyAdjust: return "tally.adjust";
    case Right::tallyManage: return "tally.manage";
    case Right::tallySync: return "tally.sync";
    case Right::analyticsView: return "analytics.view";
    case Right::quarnManage: return "quarn.manage";
    case Right::quarnView: return "quarn.view";
    case Right::workspaceAudit: return "workspace.audit";
    }
    // Reached only by a number cast to `Right` that matches no enumerator; the caller still gets a
    // valid pointer, not null.
    return "";
}

bool Rights::owner() const
{
    // The flag is tested first, so it makes an owner even without a client. With neither flag nor
    // client the answer is false.
    return m_ownerFlag || (m_api && m_api->isOwner());
}

bool Rights::holds(Right right, Unloaded unloaded) const
{
    // `Unloaded::owner` looks at the flag alone, not at `owner()`. With the flag set, `owner` and
    // `granted` give true here, but `refused` still gives false.
    const bool fallback = unloaded == Unloaded::granted || (unloaded == Unloaded::owner && m_ownerFlag);
    return m_api ? m_api->can(QString::fromLatin1(rightKey(right)), fallback) : fallback;
}
