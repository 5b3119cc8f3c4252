/*
 * Declares the upload dialog, which keeps its widgets beside a state object and answers the
 * guarded base class from that state.
 */
#pragma once

#include "kit/kit_guarded_dialog.h"

class CallUploadState;
class Dropdown;
class QCheckBox;
class QLabel;
class QPushButton;
class SalesApi;

// "Upload a call recording": one recording or separate staff and customer tracks, consent, and
// "Prepare review". Closes itself once the service took the upload.
class CallUpload : public GuardedDialog
{
    Q_OBJECT

public:
    CallUpload(SalesApi& api, QWidget* parent);

    [[nodiscard]] CallUploadState& state() { return *m_state; }
    // The accessors return the dialog's own widgets, valid as long as it lives. The customer
    // button exists with a single track too, but is hidden then.
    [[nodiscard]] QPushButton* firstButton() const { return m_first; }
    [[nodiscard]] QPushButton* customerButton() const { return m_customer; }
    [[nodiscard]] QCheckBox* separateSwitch() const { return m_separate; }
    [[nodiscard]] QCheckBox* consentBox() const { return m_consent; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QPushButton* submitButton() const { return m_submit; }
    [[nodiscard]] Dropdown* sourceChoice() const { return m_source; }

protected:
    // True while the upload runs.
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    // Needs all widget fields below to be set: they have no initial values, and the constructor
    // fills them before the first call.
    void sync();

    // A child of the dialog, deleted with it.
    CallUploadState* m_state;
    Dropdown* m_source;
    QCheckBox* m_separate;
    QLabel* m_explanation;
    QPushButton* m_first;
    QPushButton* m_customer;
    QCheckBox* m_consent;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_submit;
};
