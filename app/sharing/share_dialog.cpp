#include "sharing/share_dialog.h"

// Placeholder body until the dialog's screen lands.
QCoro::Task<void> openCatalogueShareDialog(QWidget*, CatalogueShareSetup) { co_return; }
