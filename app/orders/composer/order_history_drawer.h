#pragma once

#include "kit/kit_dialog.h"

#include <QPointer>

#include <vector>

class CustomerHistoryDrawerState;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct HistoryRow;

// "Repeat & Recommended Items": the customer's previous orders, frequently ordered articles and
// new arrivals in the brands it prefers, drawn from the drawer's state. It closes when the state
// does, and closing it closes the state.
class OrderHistoryDrawer : public DialogFrame
{
    Q_OBJECT

public:
    OrderHistoryDrawer(CustomerHistoryDrawerState& drawer, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addSection(QVBoxLayout* column, const QString& heading, const std::vector<HistoryRow>& rows, int kind,
                    bool closingDivider);
    QWidget* rowWidget(const HistoryRow& row, int kind);
    void refresh();
    void capHeight();

    QPointer<CustomerHistoryDrawerState> m_drawer;
    QLabel* m_failure = nullptr;
    std::vector<std::pair<QPushButton*, int>> m_copyButtons;
};
