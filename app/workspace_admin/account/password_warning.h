#pragma once

#include <QLabel>

class QLineEdit;

// Under a field where a new password is typed: the weak-password warning while the text is weak,
// nothing (and no space) otherwise. It follows every edit; it never refuses a password.
class PasswordWarning : public QLabel
{
    Q_OBJECT

public:
    explicit PasswordWarning(QLineEdit* field, QWidget* parent = nullptr);

    static constexpr auto kText = "Weak password: easier to guess and your account may be hacked. "
                                  "A longer, unique password is safer.";

private:
    void follow(const QString& text);
};
