#pragma once

#include "orders/composer/order_line_card_model.h"

#include <QPointer>
#include <QWidget>

class Dropdown;
class InputField;
class ItemPhotoThumb;
class OrderComposerState;
class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Tag;
class WrapRow;

// The booking policy as a small rounded pill, as lines and search results show it.
[[nodiscard]] Tag* policyPill(const PolicyChipLook& look, QWidget* parent);

// One line of the order form: the article, its variant, stock and policy signals, the stepper,
// the total and delete; a tap opens the editor of every field of the line. A thin view: every
// change goes through the composer, and the card follows the composer's redraws by the line's
// local id, so it stays with its line when lines before it come or go.
class OrderLineCard : public QWidget
{
    Q_OBJECT

public:
    OrderLineCard(OrderComposerState& state, QString lineId, QWidget* parent = nullptr);

    [[nodiscard]] const QString& lineId() const { return m_lineId; }
    [[nodiscard]] const OrderLineCardModel& model() const { return m_model; }
    // Times the card drew a new model: a redraw of the form leaves unchanged cards alone.
    [[nodiscard]] int presentations() const { return m_presentations; }
    // Takes the composer's current line; false once the line is gone.
    bool refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void present(const OrderLineCardModel& model);
    void buildEditor();
    // Takes the editor away; answers the name of its control that had focus.
    QString dropEditor();
    void syncEditor();
    [[nodiscard]] QWidget* makeStepper();
    [[nodiscard]] QWidget* makeTotal();
    [[nodiscard]] InputField* makeInput(const QString& label, const char* name, int width, int field);
    [[nodiscard]] int windowWidth() const;

    OrderComposerState& m_state;
    QString m_lineId;
    std::size_t m_indexHint = 0;
    OrderLineCardModel m_model;
    bool m_presented = false;
    int m_presentations = 0;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_summary = nullptr;
    QBoxLayout* m_summaryRow = nullptr;
    QPointer<ItemPhotoThumb> m_thumb;
    QLabel* m_title = nullptr;
    WrapRow* m_signals = nullptr;
    Tag* m_variant = nullptr;
    Tag* m_policy = nullptr;
    Tag* m_zeroStock = nullptr;
    Tag* m_overFree = nullptr;
    QLabel* m_stock = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_actions = nullptr;
    QBoxLayout* m_actionsRow = nullptr;
    QWidget* m_stepper = nullptr;
    QWidget* m_stepMinus = nullptr;
    QWidget* m_stepPlus = nullptr;
    QLabel* m_stepTop = nullptr;
    QLabel* m_stepBottom = nullptr;
    QWidget* m_totalBlock = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_rate = nullptr;
    QToolButton* m_remove = nullptr;
    QWidget* m_narrowRow = nullptr;
    QBoxLayout* m_narrowLayout = nullptr;

    QPointer<QWidget> m_editor;
    QPointer<InputField> m_sizeField, m_colorField, m_boxesField, m_perBoxField, m_quantityField, m_rateField, m_noteField;
    QPointer<Dropdown> m_modeChoice, m_unitChoice, m_basisChoice;
    QPointer<QLabel> m_rateLocked;
    QPointer<QPushButton> m_matrixButton, m_barcodesButton, m_applyRateButton;
};
