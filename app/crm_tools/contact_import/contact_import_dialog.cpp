#include "crm_tools/contact_import/contact_import_dialog.h"

QCoro::Task<void> openContactImport(QWidget* from, SalesApi& api, bool isOwner,
                                    std::function<QCoro::Task<void>()> refresh)
{
    (void)from;
    (void)api;
    (void)isOwner;
    (void)refresh;
    co_return;
}
