#include "order_reports/report/order_report_view.h"

#include <QVBoxLayout>

OrderReportView::OrderReportView(const SectionContext& context, QString workspaceName,
                                 std::function<void(const QString&)> openOrder, QWidget* parent)
    : QWidget(parent), m_context(context), m_workspaceName(std::move(workspaceName)), m_openOrder(std::move(openOrder))
{
    new QVBoxLayout(this);
}
