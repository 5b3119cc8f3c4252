/*
 * Declares the form for a bulk edit of customers: the entered values live in a
 * CustomerBulkEditDialogState, the widgets in members of the dialog. Form rows are kept by key,
 * each joining a tick box with its holder and controls. The accessors hand out the live state and
 * widgets, so a caller can read or drive the form directly, and the public tasks run the apply and
 * the pickers.
 */
#pragma once

#include "api/json.h"
#include "customers/customer_bulk_edit_state.h"
#include "customers/customer_profile.h"
#include "kit/kit_guarded_dialog.h"

#include <QHash>
#include <QCoro/QCoroTask>

#include <vector>

// Forward declarations are enough here because the header only holds pointers or references to
// these types; a source file that calls their members has to include their headers.
class DateField;
class Dropdown;
class InputField;
class NabruProgress;
class QCheckBox;
class QLabel;
class QPushButton;
class QuarnCustomFieldsEditor;
class QVBoxLayout;
class SalesApi;

// Changes the ticked fields of the selected customers in one request. Accepted after a
// successful apply, rejected by "Cancel"; neither an outside click nor Escape closes it while it
// applies or holds entered values.
class CustomerBulkEditDialog : public GuardedDialog
{
    Q_OBJECT

public:
    static constexpr int kCityLimit = 25;

    // The customers come by value, so the dialog works on its own list, and a caller that has
    // finished with its list can move it in.
    CustomerBulkEditDialog(SalesApi& api, std::vector<Json> customers, bool owner, QWidget* window);

    [[nodiscard]] CustomerBulkEditDialogState& state() { return *m_state; }
    // The tick box of a row, and the row itself (tick and controls).
    [[nodiscard]] QCheckBox* tick(const QString& row) const;
    [[nodiscard]] QWidget* row(const QString& row) const;
    [[nodiscard]] Dropdown* stageChoice() const { return m_stage; }
    [[nodiscard]] InputField* lostReasonField() const { return m_lostReason; }
    [[nodiscard]] InputField* cityField() const { return m_city.field; }
    [[nodiscard]] QStringList shownCitySuggestions() const;
    [[nodiscard]] Dropdown* businessTypeChoice() const { return m_businessType; }
    [[nodiscard]] Dropdown* sourceChoice() const { return m_source; }
    [[nodiscard]] Dropdown* languageChoice() const { return m_language; }
    [[nodiscard]] DateField* followUpField() const { return m_followUp; }
    [[nodiscard]] QCheckBox* clearFollowUpBox() const { return m_clearFollowUp; }
    [[nodiscard]] InputField* valueField() const { return m_value; }
    [[nodiscard]] InputField* interestField() const { return m_interest; }
    [[nodiscard]] Dropdown* notesModeChoice() const { return m_notesMode; }
    [[nodiscard]] InputField* notesField() const { return m_notes; }
    [[nodiscard]] Dropdown* categoriesModeChoice() const { return m_categoriesMode; }
    [[nodiscard]] ProfilePickerButton* categoriesButton() const { return m_categories; }
    [[nodiscard]] Dropdown* brandsModeChoice() const { return m_brandsMode; }
    [[nodiscard]] ProfilePickerButton* brandsButton() const { return m_brands; }
    [[nodiscard]] ProfilePickerButton* sharingButton() const { return m_sharing; }
    [[nodiscard]] QuarnCustomFieldsEditor* customFields() const { return m_customFields; }
    [[nodiscard]] NabruProgress* progress() const { return m_progress; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }

    // The task carries no result: a caller learns the outcome from whether the dialog was
    // accepted.
    QCoro::Task<void> apply();
    QCoro::Task<void> chooseCategories();
    QCoro::Task<void> chooseBrands();
    QCoro::Task<void> chooseStaff();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    // Has no destructor and owns none of the widgets it points to, so removing an entry from
    // m_rowsByKey deletes nothing.
    struct Row
    {
        QCheckBox* tick = nullptr;
        QWidget* holder = nullptr;
        QList<QWidget*> controls;
    };

    QWidget* buildBody();
    QWidget* addRow(const QString& key, QList<QWidget*> controls);
    Dropdown* choice(const QString& label, const ProfileValues& choices, const QString& key,
                     std::function<void(const QString&)> onKey);
    // The member pointer names the text of the state that the field belongs to, which lets one
    // builder serve different text fields.
    InputField* text(const QString& label, QString CustomerBulkEditDialogState::*value, int lines = 1);
    void refresh();

    // Held as a reference, so the service object must outlive the dialog.
    SalesApi& m_api;
    // Unlike the widget pointers this one has no default, so the constructor must set it before
    // state() dereferences it.
    CustomerBulkEditDialogState* m_state;
    // Null until the form is built. The same holds for the widget pointers below, which the
    // accessors return unchecked.
    QVBoxLayout* m_rows = nullptr;
    QHash<QString, Row> m_rowsByKey;
    NabruProgress* m_progress = nullptr;
    QLabel* m_error = nullptr;
    Dropdown* m_stage = nullptr;
    InputField* m_lostReason = nullptr;
    CityField m_city;
    Dropdown* m_businessType = nullptr;
    Dropdown* m_source = nullptr;
    Dropdown* m_language = nullptr;
    DateField* m_followUp = nullptr;
    QCheckBox* m_clearFollowUp = nullptr;
    InputField* m_value = nullptr;
    InputField* m_interest = nullptr;
    Dropdown* m_notesMode = nullptr;
    InputField* m_notes = nullptr;
    Dropdown* m_categoriesMode = nullptr;
    ProfilePickerButton* m_categories = nullptr;
    Dropdown* m_brandsMode = nullptr;
    ProfilePickerButton* m_brands = nullptr;
    ProfilePickerButton* m_sharing = nullptr;
    QuarnCustomFieldsEditor* m_customFields = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};
