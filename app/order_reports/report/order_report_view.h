#pragma once

#include "kit/section_registry.h"

#include <QString>
#include <QWidget>

#include <functional>

// The order report: filters, key figures and the result of its mode. The module places it in
// its "report" section and opens an order in the composer when a row asks for it.
class OrderReportView : public QWidget
{
    Q_OBJECT

public:
    OrderReportView(const SectionContext& context, QString workspaceName,
                    std::function<void(const QString& orderId)> openOrder, QWidget* parent = nullptr);

private:
    SectionContext m_context;
    QString m_workspaceName;
    std::function<void(const QString&)> m_openOrder;
};
