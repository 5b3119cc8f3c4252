#pragma once

#include "kit/kit_dialog.h"
#include "sale_books/pull/pull_model.h"

#include <QElapsedTimer>
#include <vector>

class InputField;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class PullOrderColumn;

// One line of an order card: tick box, name, figures, the remainder warning and the entry.
class PullLineRow : public QWidget
{
    Q_OBJECT

public:
    PullLineRow(const PullModel& model, PullAt at, QWidget* parent = nullptr);

    [[nodiscard]] PullAt at() const { return m_at; }
    [[nodiscard]] QCheckBox* tick() const { return m_tick; }
    [[nodiscard]] InputField* entry() const { return m_entry; }
    [[nodiscard]] QLabel* warning() const { return m_warning; }
    // Takes the model's picks; the entry's text only where it differs, so typing is left alone.
    void refresh(const PullModel& model);

private:
    PullAt m_at;
    QCheckBox* m_tick;
    QLabel* m_warning;
    InputField* m_entry;
};

// The pull dialog. Order cards are built a few at a time between event-loop turns, so that
// many open orders never hold the interface still; the picks live in the model from the start.
class PullDialog : public DialogFrame
{
    Q_OBJECT

public:
    PullDialog(PullRequest request, QWidget* parent);

    [[nodiscard]] const PullModel& model() const { return m_model; }
    [[nodiscard]] bool fullyBuilt() const { return m_builtOrders == m_model.orders().size(); }
    // The row of a line once its card is built, else nullptr.
    [[nodiscard]] PullLineRow* row(PullAt at) const;
    [[nodiscard]] QCheckBox* remainderBox() const { return m_remainder; }
    [[nodiscard]] QPushButton* fillButton() const { return m_fill; }
    [[nodiscard]] QPushButton* pendingButton() const { return m_pending; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

signals:
    // Every order card is built.
    void built();

private:
    void buildSlice();
    void startCard(std::size_t order);
    void buildRow(PullAt at);
    void fitList();
    void refreshOrder(std::size_t order);
    void refreshAll();
    void refreshRemainder();

    PullModel m_model;
    QScrollArea* m_list = nullptr;
    PullOrderColumn* m_listContent = nullptr;
    QWidget* m_openCard = nullptr;  // the card whose rows are being built
    QVBoxLayout* m_openRows = nullptr;
    QCheckBox* m_remainder = nullptr;
    QPushButton* m_fill = nullptr;
    QPushButton* m_pending = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    std::vector<std::vector<PullLineRow*>> m_rows;
    std::size_t m_builtOrders = 0;
    int m_listCap = 0;
    bool m_listAtCap = false;
};
