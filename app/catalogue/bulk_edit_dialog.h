#pragma once

#include "catalogue/bulk_edit_model.h"
#include "kit/kit_dialog.h"
#include "kit/kit_forms.h"

#include <QCoro/QCoroTask>

#include <map>

class Dropdown;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QuarnCustomFieldsEditor;
class SalesApi;

// Changes the ticked attributes of many articles in one request. Accepted after a successful
// save, rejected by "Cancel"; a click outside does not close it.
class CatalogueBulkEditDialog : public DialogFrame
{
    Q_OBJECT

public:
    CatalogueBulkEditDialog(SalesApi& api, BulkEditInput input, QWidget* window);

    [[nodiscard]] CatalogueBulkEditDialogState& state() { return m_state; }
    [[nodiscard]] QCheckBox* tick(BulkAttribute attribute) const;
    [[nodiscard]] QCheckBox* tallyTick() const { return m_tallyTick; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QuarnCustomFieldsEditor* customFields() const { return m_customFields; }

    // Validates, sends the change and closes with true once the service took it.
    QCoro::Task<void> apply();
    void reject() override;

private:
    struct Row
    {
        QCheckBox* tick = nullptr;
        QWidget* control = nullptr;
    };

    QWidget* buildBody();
    QWidget* buildActions();
    void addRow(BulkAttribute attribute, QWidget* control, QWidget* body);
    // A text field that keeps the state's text of the attribute.
    InputField* boundField(BulkAttribute attribute, const QString& label, InputOptions options, QWidget* parent);
    InputField* textRow(BulkAttribute attribute, const QString& label, const QString& hint, QWidget* body,
                        int lines = 1);
    QWidget* categoryRow(QWidget* body);
    QWidget* rateRow(QWidget* body);
    // The rate field of the current mode: rupees or a signed percentage.
    InputField* rateField(QWidget* parent);
    Dropdown* choiceRow(BulkAttribute attribute, const QString& label, const std::vector<BulkChoice>& choices,
                        std::optional<QString> key, QWidget* body);
    // Locks and unlocks the controls and shows the error line and the action text.
    void refresh();

    SalesApi& m_api;
    CatalogueBulkEditDialogState m_state;
    std::map<BulkAttribute, Row> m_rows;
    QLabel* m_error = nullptr;
    QCheckBox* m_tallyTick = nullptr;
    QWidget* m_chips = nullptr;
    InputField* m_rate = nullptr;
    Dropdown* m_rateMode = nullptr;
    QuarnCustomFieldsEditor* m_customFields = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Shows the dialog modally over the window and finishes with its result.
QCoro::Task<bool> showCatalogueBulkEdit(SalesApi& api, BulkEditInput input, QWidget* window);
