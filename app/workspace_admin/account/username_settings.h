#pragma once

#include <QWidget>

class InputField;
class QLabel;
class QPushButton;
class SalesApi;
class UsernameSettingsState;

// The account category's username section: nothing until the service says how this sign-in is
// managed; then the account page's link for a managed sign-in, else the username form; the
// message line under either. It loads once, when first shown.
class UsernameSettings : public QWidget
{
    Q_OBJECT

public:
    explicit UsernameSettings(SalesApi& api, QWidget* parent = nullptr);

    [[nodiscard]] UsernameSettingsState& state() const { return *m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    UsernameSettingsState* m_state;
    QWidget* m_managed;
    QWidget* m_form;
    InputField* m_username;
    InputField* m_password;
    QPushButton* m_save;
    QLabel* m_message;
    bool m_loaded = false;
};
