#pragma once

#include "sharing/share_dialog/share_dialog_state.h"

#include <QCoro/QCoroTask>

class QWidget;

// Opens the "Share selected articles" dialog, which only its own controls close, and completes
// when it closes.
QCoro::Task<void> openCatalogueShareDialog(QWidget* parent, CatalogueShareSetup setup);
