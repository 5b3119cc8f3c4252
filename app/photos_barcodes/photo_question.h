#pragma once

#include "kit/kit_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

// Puts "Cancel" and the action under a question, shows it and answers whether the action was
// pressed. The frame stays for the caller to read its fields; the caller lets it go.
QCoro::Task<bool> askedYes(QPointer<DialogFrame> frame, QString action);
