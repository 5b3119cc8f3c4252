#pragma once

#include "api/json.h"
#include "customers/lead_editor_state.h"
#include "kit/kit_guarded_dialog.h"

#include <QHash>
#include <QCoro/QCoroTask>

#include <optional>

class CustomerProfileFields;
class DateField;
class Dropdown;
class InputField;
class QLabel;
class QLineEdit;
class QPushButton;
class QuarnCustomFieldsEditor;
class SalesApi;
class Tag;
class WrapRow;

// The customer editor: creates, reviews an enquiry draft, edits or deletes one customer. Accepted
// after a successful save or delete; an outside click never closes it, and neither Escape nor the
// close button does while it saves.
class LeadEditor : public GuardedDialog
{
    Q_OBJECT

public:
    LeadEditor(SalesApi& api, std::optional<Json> lead, bool isDraft, QWidget* window);

    [[nodiscard]] LeadEditorState& state() { return *m_state; }
    // The text field of a key; null for a key without an input (fax, city).
    [[nodiscard]] InputField* field(const QString& key) const { return m_fields.value(key); }
    [[nodiscard]] Tag* draftTag() const { return m_draftTag; }
    [[nodiscard]] Dropdown* stageChoice() const { return m_stage; }
    [[nodiscard]] Dropdown* sourceChoice() const { return m_source; }
    [[nodiscard]] Dropdown* languageChoice() const { return m_language; }
    [[nodiscard]] DateField* followUpField() const { return m_followUp; }
    [[nodiscard]] InputField* extraPhoneField() const { return m_extraPhone; }
    [[nodiscard]] QPushButton* addNumberButton() const { return m_addNumber; }
    [[nodiscard]] QList<QPushButton*> phoneChips() const;
    [[nodiscard]] CustomerProfileFields* profileFields() const { return m_profile; }
    [[nodiscard]] QPushButton* defaultsToggle() const { return m_defaultsToggle; }
    [[nodiscard]] QWidget* defaultsPanel() const { return m_defaults; }
    [[nodiscard]] QLabel* tallyLine() const { return m_tally; }
    [[nodiscard]] QList<QPushButton*> termChips() const { return m_termChips; }
    [[nodiscard]] QPushButton* sharingButton() const { return m_sharing; }
    [[nodiscard]] QuarnCustomFieldsEditor* customFields() const { return m_customFields; }
    [[nodiscard]] QPushButton* deleteButton() const { return m_delete; }
    [[nodiscard]] QLabel* failureLine() const { return m_failure; }
    [[nodiscard]] QPushButton* saveButton() const { return m_save; }

    void setDefaultsOpen(bool open);
    void addExtraPhone();
    QCoro::Task<void> save();
    QCoro::Task<void> deleteCustomer();
    QCoro::Task<void> chooseStaff();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    QWidget* buildBody();
    QWidget* buildDefaults(QWidget* parent);
    InputField* text(const QString& key, const QString& label, int lines = 1, const QString& hint = {});
    void rebuildChips();
    void refresh();

    SalesApi& m_api;
    LeadEditorState* m_state;
    QHash<QString, InputField*> m_fields;
    QLineEdit* m_cityText = nullptr;
    Tag* m_draftTag = nullptr;
    Dropdown* m_stage = nullptr;
    Dropdown* m_source = nullptr;
    Dropdown* m_language = nullptr;
    DateField* m_followUp = nullptr;
    InputField* m_extraPhone = nullptr;
    QPushButton* m_addNumber = nullptr;
    QWidget* m_chipHolder = nullptr;
    WrapRow* m_chipRow = nullptr;
    CustomerProfileFields* m_profile = nullptr;
    QPushButton* m_defaultsToggle = nullptr;
    QWidget* m_defaults = nullptr;
    QLabel* m_tally = nullptr;
    QList<QPushButton*> m_termChips;
    QPushButton* m_sharing = nullptr;
    QuarnCustomFieldsEditor* m_customFields = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_save = nullptr;
};

// Opens the editor over the window of `parent`; true after a successful save or delete.
QCoro::Task<bool> openLeadEditor(QWidget* parent, SalesApi& api, std::optional<Json> lead, bool isDraft);
// Asks "Delete customer?"; true only for "Delete".
QCoro::Task<bool> confirmCustomerDelete(QWidget* parent, QString company);
