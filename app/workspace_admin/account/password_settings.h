#pragma once

#include <QWidget>

class Dropdown;
class InputField;
class PasswordSettingsState;
class QLabel;
class QPushButton;
class SalesApi;

// The account category's password section: a progress mark until the service says how this
// sign-in is managed, then the form (the choice of password where there are two, the three
// fields with their rules and the weak-password line, "Update password", the done text); the
// error line below, with "Retry" when the load failed. It loads once, when first shown.
class PasswordSettings : public QWidget
{
    Q_OBJECT

public:
    explicit PasswordSettings(SalesApi& api, QWidget* parent = nullptr);

    [[nodiscard]] PasswordSettingsState& state() const { return *m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void update();

    PasswordSettingsState* m_state;
    QWidget* m_progress;
    QWidget* m_form;
    Dropdown* m_scope;
    QLabel* m_scopeLine;
    InputField* m_current;
    InputField* m_next;
    InputField* m_confirm;
    QPushButton* m_update;
    QLabel* m_done;
    QLabel* m_error;
    QPushButton* m_retry;
    bool m_loaded = false;
};
