#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The order's summary for a WhatsApp chat; rates only when the order shows them and the user
// may see rates.
[[nodiscard]] QString buildOrderWhatsAppText(const Json& order, const QString& workspaceName, bool showRates);
// Puts the summary on the clipboard and opens the customer's chat; tells the outcome in a notice
// while the screen is still shown.
QCoro::Task<void> shareOrderOnWhatsApp(QWidget* screen, SectionContext context, Json order, QString workspaceName);
