#include "order_reports/slip/order_whatsapp.h"

QString buildOrderWhatsAppText(const Json&, const QString&, bool)
{
    return QString();
}

QCoro::Task<void> shareOrderOnWhatsApp(QWidget*, SectionContext, Json, QString)
{
    co_return;
}
