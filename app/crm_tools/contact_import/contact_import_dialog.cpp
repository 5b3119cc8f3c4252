/*
 * Runs the import dialog as a coroutine that resumes once the dialog has finished. The API object
 * may be destroyed during that wait, so it is held through a QPointer and tested again before the
 * workspace change is announced.
 */
#include "crm_tools/contact_import/contact_import_dialog.h"

#include "api/sales_api.h"
#include "crm_tools/contact_import/contact_import.h"
#include "kit/kit_dialog.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<void> openContactImport(QWidget* from, SalesApi& api, bool isOwner,
                                    std::function<QCoro::Task<void>()> refresh)
{
    if (!from) co_return;
    const QPointer<SalesApi> client(&api);
    const QPointer<ContactImport> dialog = new ContactImport(api, isOwner, from->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (result != QDialog::Accepted || !client) co_return;
    client->notifyWorkspaceChanged();
    if (refresh) co_await refresh();
}
