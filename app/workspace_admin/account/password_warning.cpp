#include "workspace_admin/account/password_warning.h"

#include "kit/kit_text.h"
#include "kit/theme.h"
#include "workspace_admin/account/identity_rules.h"

#include <QAccessible>
#include <QLineEdit>

namespace {

constexpr qreal kSize = 12;
constexpr int kSpace = 8;

}  // namespace

PasswordWarning::PasswordWarning(QLineEdit* field, QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("password-warning"));
    setText(QString::fromUtf8(kText));
    setWordWrap(true);
    styleLabel(this, tone(Palette::warning), nabruFont(kSize), kSize * 1.4);
    setContentsMargins(0, kSpace, 0, kSpace);
    setAccessibleName(text());
    setVisible(false);
    if (!field) return;
    connect(field, &QLineEdit::textChanged, this, &PasswordWarning::follow);
    follow(field->text());
}

void PasswordWarning::follow(const QString& text)
{
    const bool weak = passwordIsWeak(text);
    if (weak == !isHidden()) return;
    setVisible(weak);
    // A live region: readers announce the warning when it appears.
    if (weak) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}
