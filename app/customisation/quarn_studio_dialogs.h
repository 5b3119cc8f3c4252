#pragma once

#include "customisation/quarn_studio_state.h"

#include <QCoro/QCoroTask>

class QWidget;

// The studio's dialogs. The new-entry dialogs stay open, with what was typed, until the service
// takes the save; a refusal shows its message in the dialog as well as in the studio.
void openCustomFieldDialog(QuarnStudioState& state, QWidget* parent);
void openMacroDialog(QuarnStudioState& state, QWidget* parent);
void openRuleDialog(QuarnStudioState& state, QWidget* parent);

// "Remove <kind>?" with Cancel and a danger-coloured Remove; true for Remove.
QCoro::Task<bool> confirmDelete(QWidget* parent, QString kind, QString name);
// The pick, check and install of a pack, or the import of an unsealed JSON file.
QCoro::Task<void> installSignedPackFlow(QuarnStudioState* state, QWidget* parent);
QCoro::Task<void> exportJsonDialog(QuarnStudioState* state, QWidget* parent);
