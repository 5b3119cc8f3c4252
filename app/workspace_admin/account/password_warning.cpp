/*
 * Follows a line edit and shows a fixed warning while its text is weak, raising an accessibility
 * alert each time the warning appears. A factory gives the label the alert role.
 */
#include "workspace_admin/account/password_warning.h"

#include "kit/kit_text.h"
#include "kit/theme.h"
#include "workspace_admin/account/identity_rules.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace {

constexpr qreal kSize = TextSize::small;
constexpr int kSpace = Space::s;

// Readers take an alert's text as a live region's: they speak it when it appears.
QAccessibleInterface* alertRole(const QString& className, QObject* object)
{
    // Qt passes other classes' objects to this factory too; null leaves them to the other
    // factories.
    if (className != QLatin1String("PasswordWarning") || !object || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
}

}  // namespace

PasswordWarning::PasswordWarning(QLineEdit* field, QWidget* parent) : QLabel(parent)
{
    // The static's initialiser runs once, so the factory is installed with the first warning and
    // not again for later ones.
    static const bool described = (QAccessible::installFactory(alertRole), true);
    Q_UNUSED(described);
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
    // isHidden() tells the label's own setting, whereas isVisible() would be false whenever the
    // page is not showing. Leaving when nothing changed keeps the alert from repeating at every
    // key.
    if (weak == !isHidden()) return;
    setVisible(weak);
    if (weak) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}
