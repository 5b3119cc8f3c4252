#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The order's summary for a WhatsApp chat, with WhatsApp's asterisks for bold; rates only when
// the order shows them and the user may see rates (`userSeesRates`: owner or `catalogue.rates`).
[[nodiscard]] QString buildOrderWhatsAppText(const Json& order, const QString& workspaceName, bool userSeesRates);
// Puts the summary on the clipboard and opens the customer's chat; tells the outcome in a notice
// while the screen is still shown.
QCoro::Task<void> shareOrderOnWhatsApp(QWidget* screen, SectionContext context, Json order, QString workspaceName);
// The same for a screen that knows the user's rate right but no section (the order composer).
QCoro::Task<void> shareOrderText(QWidget* screen, bool userSeesRates, Json order, QString workspaceName);
// Today's local date, yyyy-mm-dd.
[[nodiscard]] QString todayIso();
