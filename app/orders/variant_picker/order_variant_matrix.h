#pragma once

#include "kit/kit_dialog.h"
#include "orders/variant_picker/order_variant_matrix_state.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class InputField;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

// The size by colour grid of one article's lines, drawn from its state: ticks and + / - per cell,
// sizes and colours added by typing, and the reconciled lines on "Apply matrix".
class OrderVariantMatrixDialog : public DialogFrame
{
    Q_OBJECT

public:
    OrderVariantMatrixDialog(OrderVariantMatrixArgs args, QWidget* window);

    [[nodiscard]] OrderVariantMatrixDialogState& state() { return m_state; }
    [[nodiscard]] InputField* sizeField() const { return m_sizeField; }
    [[nodiscard]] InputField* colorField() const { return m_colorField; }
    [[nodiscard]] QPushButton* selectAllButton() const { return m_selectAll; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    // The grid's cell of a pair, by its key.
    [[nodiscard]] QWidget* cell(const QString& size, const QString& color) const;

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildEntryRow();
    void rebuildGrid();
    void refreshCell(const QString& size, const QString& color);
    void refreshTotals();
    void fitGrid();
    void addSizes();
    void addColors();

    OrderVariantMatrixDialogState m_state;
    QPushButton* m_selectAll = nullptr;
    InputField* m_sizeField = nullptr;
    InputField* m_colorField = nullptr;
    QScrollArea* m_gridArea = nullptr;
    QWidget* m_grid = nullptr;
    QLabel* m_outside = nullptr;
    QLabel* m_room = nullptr;
    QLabel* m_selected = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QWidget* m_entryRow = nullptr;
    bool m_fitting = false;
};

// Completes with the reconciled lines of the article once "Apply matrix" is pressed (possibly
// none at all: every pair unticked); none when the dialog closed in any other way.
QCoro::Task<std::optional<std::vector<OrderLineDraft>>> showOrderVariantMatrixDialog(QWidget* context,
                                                                                     OrderVariantMatrixArgs args);
