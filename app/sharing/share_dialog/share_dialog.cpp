/*
 * Opens the dialog on the parent's window, waits until it finishes, then disposes its state and
 * deletes it unless it is already gone.
 */
#include "sharing/share_dialog/share_dialog.h"

#include "sharing/share_dialog/share_dialog_screen.h"

#include <QPointer>

QCoro::Task<void> openCatalogueShareDialog(QWidget* parent, CatalogueShareSetup setup)
{
    if (!parent) co_return;
    const QPointer<CatalogueShareDialog> dialog = new CatalogueShareDialog(std::move(setup), parent->window());
    dialog->open();
    co_await dialogFinished(dialog);
    if (!dialog) co_return;
    dialog->state().dispose();
    dialog->deleteLater();
}
