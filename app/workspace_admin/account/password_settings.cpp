/*
 * Builds the password section and keeps it a mirror of its state object. Typed text flows from the
 * inputs into the state, and the state's changed signal runs follow(), which works out visibility,
 * texts and enabled flags anew from the state alone. The first show starts the load; the button
 * validates the inputs before it asks the state to save. After a successful change the state
 * announces that its fields were cleared and the inputs are emptied to match.
 */
#include "workspace_admin/account/password_settings.h"

#include "kit/kit_buttons.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_setting_panel.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "workspace_admin/account/identity_rules.h"
#include "workspace_admin/account/password_settings_state.h"
#include "workspace_admin/account/password_warning.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kTitleSize = TextSize::dialogTitle;
// The two labels double as the dropdown's values: scopeOfChoice() recognises the account scope by
// comparing with this text, so the list and the comparison must use the same constant.
constexpr auto kAccountChoice = "Corvelo online account";
constexpr auto kWorkspaceChoice = "This computer’s local sign-in";
constexpr auto kDoneText = "Password updated. Other sessions for this sign-in must sign in again. Your business "
                           "records are kept.";

// A padlock with a turning arrow over it.
QIcon lockResetIcon(const QColor& color)
{
    return drawnIcon(
        [](QPainter& painter) {
            QPen pen = painter.pen();
            pen.setWidthF(1.8);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock: this one starts at 30 degrees and sweeps 150, ending at the far left.
            painter.drawArc(QRectF(6.5, 2.5, 11, 11), 30 * 16, 150 * 16);
            painter.drawLine(QPointF(17, 6.2), QPointF(17.2, 9.6));
            painter.drawLine(QPointF(17.2, 9.6), QPointF(13.9, 9.1));
            painter.setBrush(painter.pen().color());
            painter.drawRoundedRect(QRectF(6, 11, 12, 9.5), 2, 2);
        },
        color);
}

// Turns a dropdown label into the scope name sent with the change. Any label but the account one
// becomes the workspace scope.
QString scopeOfChoice(const QString& choice)
{
    return QString::fromLatin1(choice == QString::fromUtf8(kAccountChoice) ? PasswordSettingsState::kAccountScope
                                                                            : PasswordSettingsState::kWorkspaceScope);
}

// The way back, used by follow() to show the state's scope in the dropdown.
QString choiceOfScope(const QString& scope)
{
    return QString::fromUtf8(scope == QLatin1String(PasswordSettingsState::kAccountScope) ? kAccountChoice
                                                                                          : kWorkspaceChoice);
}

}  // namespace

// The widget pointers have no initial values and follow() uses them all, so follow() may run only
// once everything below is built. The state is a child of this widget and goes with it.
PasswordSettings::PasswordSettings(SalesApi& api, QWidget* parent)
    : QWidget(parent), m_state(new PasswordSettingsState(api, this))
{
    setObjectName(QStringLiteral("password-settings"));
    QVBoxLayout* rows = column(this);
    auto* title = titleText(QStringLiteral("Change password"), {kTitleSize}, this);
    rows->addWidget(title);
    rows->addWidget(gap(Space::l, this));

    m_progress = new NabruProgress({}, this);
    m_progress->setObjectName(QStringLiteral("password-progress"));
    rows->addWidget(m_progress);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("password-form"));
    QVBoxLayout* form = column(m_form);
    const QStringList choices{QString::fromUtf8(kAccountChoice), QString::fromUtf8(kWorkspaceChoice)};
    m_scope = dropdown(QStringLiteral("Password to change"), std::nullopt, choices,
                       [this](const QString& choice) { m_state->setScope(scopeOfChoice(choice)); }, m_form);
    m_scope->setObjectName(QStringLiteral("password-scope"));
    // The choice stands as wide as one field of the form below it.
    auto* scopeHolder = new QWidget(m_form);
    auto* scopeFields = new Fields(scopeHolder);
    // The holder has to stay the dropdown's direct parent: follow() hides the choice through
    // parentWidget(), which takes the row's margin away too.
    m_scope->setParent(scopeHolder);
    scopeFields->addWidget(m_scope);
    scopeFields->setContentsMargins(0, 0, 0, Space::s);
    form->addWidget(scopeHolder);
    m_scopeLine = wrapped(caption(QString(), m_form));
    m_scopeLine->setObjectName(QStringLiteral("password-scope-line"));
    m_scopeLine->setContentsMargins(0, 0, 0, Space::l);
    form->addWidget(m_scopeLine);

    // The current password alone at a field's width, then the new one beside its confirmation.
    auto* currentHolder = new QWidget(m_form);
    auto* currentFields = new Fields(currentHolder);
    m_current = input(QStringLiteral("Current password"), {.secret = true, .validator = currentPasswordError},
                      currentHolder);
    m_current->setObjectName(QStringLiteral("password-current"));
    currentFields->addWidget(m_current);
    form->addWidget(currentHolder);
    form->addWidget(gap(Fields::rowGap, m_form));

    auto* newHolder = new QWidget(m_form);
    auto* newFields = new Fields(newHolder);
    auto* nextColumn = new QWidget(newHolder);
    QVBoxLayout* nextRows = column(nextColumn);
    m_next = input(QStringLiteral("New password"), {.secret = true, .validator = newPasswordError}, nextColumn);
    m_next->setObjectName(QStringLiteral("password-new"));
    nextRows->addWidget(m_next);
    // Shares a column with the new password, so the warning opens under that field and not under
    // the confirmation.
    nextRows->addWidget(new PasswordWarning(m_next->lineEdit(), nextColumn));
    newFields->addWidget(nextColumn);
    // Reads the new password when the check runs instead of keeping a copy, so the confirmation is
    // compared with the latest text.
    const auto matches = [this](const QString& confirm) { return confirmPasswordError(m_next->text(), confirm); };
    m_confirm = input(QStringLiteral("Confirm new password"), {.secret = true, .validator = matches}, newHolder);
    m_confirm->setObjectName(QStringLiteral("password-confirm"));
    newFields->addWidget(m_confirm);
    form->addWidget(newHolder);
    form->addWidget(gap(Space::xl, m_form));

    m_update = filledButton(QStringLiteral("Update password"), m_form);
    m_update->setObjectName(QStringLiteral("password-update"));
    m_update->setIcon(lockResetIcon(tone(Palette::onDark)));
    m_update->setIconSize(QSize(Size::mark, Size::mark));
    connect(m_update, &QPushButton::clicked, this, &PasswordSettings::update);
    form->addLayout(leftAligned(m_update));
    m_done = wrapped(bodyText(QString::fromUtf8(kDoneText), m_form));
    m_done->setObjectName(QStringLiteral("password-done"));
    setTextColor(m_done, tone(Palette::primary));
    m_done->setContentsMargins(0, Space::m, 0, 0);
    form->addWidget(m_done);
    rows->addWidget(m_form);

    m_error = wrapped(plainText(bodyText(QString(), this)));
    m_error->setObjectName(QStringLiteral("password-error"));
    setTextColor(m_error, tone(Palette::danger));
    m_error->setContentsMargins(0, Space::m, 0, 0);
    rows->addWidget(m_error);
    // The row goes with its button, so a hidden one leaves no gap.
    auto* retryHolder = new QWidget(this);
    m_retry = textButton(QStringLiteral("Retry"), retryHolder);
    m_retry->setObjectName(QStringLiteral("password-retry"));
    // The first show is the only other place that starts a load, so after a failure this button is
    // the way to try again.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state->load(); });
    QHBoxLayout* retryRow = line(retryHolder);
    retryRow->setContentsMargins(0, Space::s, 0, 0);
    retryRow->addWidget(m_retry);
    retryRow->addStretch(1);
    rows->addWidget(retryHolder);

    // save() sends the state's copies, not the inputs' texts, so each edit has to be passed on.
    connect(m_current, &InputField::textChanged, this, [this](const QString& text) { m_state->setCurrent(text); });
    connect(m_next, &InputField::textChanged, this, [this](const QString& text) { m_state->setNext(text); });
    connect(m_confirm, &InputField::textChanged, this, [this](const QString& text) { m_state->setConfirm(text); });
    // The state empties its own copies before it emits this, so an empty text reported back
    // through textChanged changes nothing.
    connect(m_state, &PasswordSettingsState::fieldsCleared, this, [this] {
        for (InputField* field : {m_current, m_next, m_confirm}) field->setText(QString());
    });
    connect(m_state, &PasswordSettingsState::changed, this, &PasswordSettings::follow);
    // Sets the opening look, before any signal has come: progress mark on, form, error and "Retry"
    // hidden.
    follow();
}

void PasswordSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again. The flag is set before the load
    // starts, so coming back to the page neither repeats a finished load nor starts a second one
    // beside a running one.
    if (m_loaded) return;
    m_loaded = true;
    m_state->load();
}

void PasswordSettings::update()
{
    // Every field shows its own message; nothing is sent while one fails.
    if (!validateFields(m_form)) return;
    // save() tests the same field rules on its own copies but returns without a word when one
    // fails, so the messages have to come from the validation above.
    m_state->save();
}

// Three situations follow from two values. With neither a managed flag nor an error, only the
// progress mark shows; with an error alone, the error line and "Retry"; with the flag known, the
// form, and the error line under it when a change failed.
void PasswordSettings::follow()
{
    const auto& s = *m_state;
    const bool loaded = s.managed().has_value();
    m_progress->setVisible(!loaded && !s.error());
    m_form->setVisible(loaded);
    m_scope->parentWidget()->setVisible(s.offersScope());
    // Should the dropdown report this value back, setScope() finds the scope unchanged and returns
    // without a signal, so no loop arises.
    m_scope->setValue(choiceOfScope(s.scope()));
    m_scope->setEnabled(!s.busy());
    m_scopeLine->setText(s.scopeLine());
    // Locked while the change runs, so the inputs keep showing what was sent until the outcome is
    // known.
    for (InputField* field : {m_current, m_next, m_confirm}) field->setEnabled(!s.busy());
    m_update->setText(s.busy() ? QStringLiteral("Updating…") : QStringLiteral("Update password"));
    m_update->setEnabled(!s.busy());
    m_done->setVisible(s.done());
    m_error->setText(s.error().value_or(QString()));
    m_error->setVisible(s.error().has_value());
    // Only a failed load offers "Retry". After a failed change the flag is already known, so the
    // user presses "Update password" again instead.
    m_retry->parentWidget()->setVisible(!loaded && s.error() && !s.loading());
}
