#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"
#include "kit/section_registry.h"
#include "order_reports/report/order_report_state.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

// "Filter by customer": searches the directory and closes with the chosen customer, the
// clear-filter record (empty id and company) for "All customers", or nothing.
class ReportCustomerPickerDialog : public DialogFrame
{
    Q_OBJECT

public:
    ReportCustomerPickerDialog(const SectionContext& context, QWidget* window);

    [[nodiscard]] ReportCustomerPickerDialogState& state() { return m_state; }
    [[nodiscard]] const std::optional<Json>& chosen() const { return m_chosen; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    [[nodiscard]] QListWidget* resultList() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void redraw();
    void choose(Json record);

    ReportCustomerPickerDialogState m_state;
    std::optional<Json> m_chosen;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    bool m_started = false;
};

// Opens the picker over `screen` and completes with its result.
QCoro::Task<std::optional<Json>> pickReportCustomer(QWidget* screen, SectionContext context);
