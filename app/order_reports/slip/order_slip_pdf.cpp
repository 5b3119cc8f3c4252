#include "order_reports/slip/order_slip_pdf.h"

#include "api/api_exception.h"

QCoro::Task<QByteArray> orderPdfBytes(SectionContext, Json, QString, std::optional<QString>)
{
    co_return QByteArray();
}

QCoro::Task<QString> exportOrderPdf(SectionContext, Json, QString, std::optional<QString>)
{
    co_return QString();
}
