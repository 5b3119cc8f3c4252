#pragma once

#include "kit/section_registry.h"
#include "order_reports/report/order_report_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class FieldFrame;
class InputField;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The order report: filters, key figures and the result of its mode. The module places it in
// its "report" section and opens an order in the composer when a row asks for it.
class OrderReportView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactBelow = 760;
    static constexpr int kScrollBelowHeight = 680;
    // The most cards drawn as widgets on a narrow page; the tables and the demand list draw every row.
    static constexpr int kMostCards = 40;

    OrderReportView(const SectionContext& context, QString workspaceName,
                    std::function<void(const QString& orderId)> openOrder, QWidget* parent = nullptr);
    ~OrderReportView() override;

    [[nodiscard]] OrderReportViewState& state() { return *m_state; }
    [[nodiscard]] bool compact() const;
    [[nodiscard]] bool scrollingPage() const;
    // Redraws now rather than on the next turn of the event loop.
    void redrawNow();

    // The mode header's and the rows' actions.
    QCoro::Task<void> exportCsv();
    QCoro::Task<void> exportOrderPdfRow(QString orderId);
    QCoro::Task<void> shareOrderWhatsAppRow(QString orderId);
    QCoro::Task<void> pickCustomer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRedraw();
    void redraw();
    QWidget* buildModeHeader(bool compact);
    QWidget* buildFilterPanel(bool compact);
    QWidget* buildKpiSection(bool compact);
    QWidget* buildCustomerSummary(bool compact);
    QWidget* buildMobileSortBar();
    QWidget* buildReportContent(bool embedded);
    QWidget* buildSummaryTable(std::vector<Json> rows);
    QWidget* buildItemsTable(std::vector<Json> rows);
    QWidget* buildSummaryCards(const std::vector<Json>& rows);
    QWidget* buildItemCards(const std::vector<Json>& rows);
    QWidget* buildDemandList(bool embedded);
    QWidget* kpiCard(const QString& label, const QString& value, bool compact, std::optional<QRgb> accent = std::nullopt);
    QWidget* rowActions(const QString& orderId, QWidget* parent);
    void open(const QString& orderId);

    SectionContext m_context;
    QString m_workspaceName;
    std::function<void(const QString&)> m_openOrder;
    OrderReportViewState* m_state;
    // Kept across redraws, so typing keeps its focus and cursor.
    FieldFrame* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_searchClear = nullptr;
    InputField* m_minAmount = nullptr;
    InputField* m_maxAmount = nullptr;
    QWidget* m_page = nullptr;
    bool m_redrawDue = false;
    int m_drawnShape = -1;
};
