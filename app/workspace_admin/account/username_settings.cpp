/*
 * Builds the username section with both of its faces, the account page's link and the username
 * form, and lets follow() pick one once the state holds an answer. The first show starts the load.
 * Edits go straight into the state, which checks them on save and reports every refusal through
 * the message line. Texts travel the other way only on fieldsChanged, apart from the general
 * changed signal.
 */
#include "workspace_admin/account/username_settings.h"

#include "kit/kit_buttons.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_page.h"
#include "kit/kit_setting_panel.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "workspace_admin/account/username_settings_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kTitleSize = TextSize::cardTitle;
constexpr int kMaxUsername = 32;
constexpr int kAfter = Space::x4l;
constexpr auto kManagedText = "Choose or change your username on your Corvelo account page. It works on Android and "
                              "Windows; email remains your recovery address.";
constexpr auto kRuleLine = "3–32 letters, numbers, dots, underscores or hyphens.";

}  // namespace

UsernameSettings::UsernameSettings(SalesApi& api, QWidget* parent)
    : QWidget(parent), m_state(new UsernameSettingsState(api, this))
{
    setObjectName(QStringLiteral("username-settings"));
    QVBoxLayout* rows = column(this);
    auto* title = titleText(QStringLiteral("Sign-in username"), {kTitleSize}, this);
    title->setFont(nabruFont(kTitleSize, Weight::semibold));
    rows->addWidget(title);
    rows->addWidget(gap(Space::m, this));

    m_managed = new QWidget(this);
    m_managed->setObjectName(QStringLiteral("username-managed"));
    QVBoxLayout* managed = column(m_managed, Space::s);
    managed->addWidget(wrapped(bodyText(QString::fromUtf8(kManagedText), m_managed)));
    QPushButton* manage = textButton(QStringLiteral("Manage sign-in username"), m_managed);
    manage->setObjectName(QStringLiteral("username-manage"));
    // Opening the page changes nothing in the state unless it fails; then the message line shows
    // the address.
    connect(manage, &QPushButton::clicked, this, [this] { m_state->manage(); });
    managed->addLayout(leftAligned(manage));
    rows->addWidget(m_managed);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("username-form"));
    QVBoxLayout* form = column(m_form);
    auto* fieldsHolder = new QWidget(m_form);
    auto* fields = new Fields(fieldsHolder);
    auto* nameColumn = new QWidget(fieldsHolder);
    QVBoxLayout* nameRows = column(nameColumn, Space::xxs);
    // No validator is given: the state tests the name on save and its refusal appears in the
    // message line.
    m_username = input(QStringLiteral("Username"), {}, nameColumn);
    m_username->setObjectName(QStringLiteral("username-field"));
    // Equals the rule's upper bound. The limit counts blanks around the name as well, although
    // they are trimmed before the name is checked and sent.
    m_username->lineEdit()->setMaxLength(kMaxUsername);
    nameRows->addWidget(m_username);
    auto* rule = caption(QString::fromUtf8(kRuleLine), nameColumn);
    rule->setObjectName(QStringLiteral("username-rule"));
    nameRows->addWidget(wrapped(rule));
    fields->addWidget(nameColumn);
    m_password = input(QStringLiteral("Current password"), {.secret = true}, fieldsHolder);
    m_password->setObjectName(QStringLiteral("username-password"));
    fields->addWidget(m_password);
    form->addWidget(fieldsHolder);
    form->addWidget(gap(Space::l, m_form));
    m_save = outlinedButton(QStringLiteral("Save username"), m_form);
    m_save->setObjectName(QStringLiteral("username-save"));
    connect(m_save, &QPushButton::clicked, this, [this] { m_state->save(); });
    form->addLayout(leftAligned(m_save));
    rows->addWidget(m_form);

    m_message = wrapped(plainText(bodyText(QString(), this)));
    m_message->setObjectName(QStringLiteral("username-message"));
    m_message->setContentsMargins(0, Space::m, 0, 0);
    rows->addWidget(m_message);

    connect(m_username, &InputField::textChanged, this, [this](const QString& text) { m_state->setUsername(text); });
    connect(m_password, &InputField::textChanged, this, [this](const QString& text) { m_state->setPassword(text); });
    // Runs after a load and after a successful save. Keeping it out of follow() means a refused
    // name or a busy state does not rewrite the inputs.
    connect(m_state, &UsernameSettingsState::fieldsChanged, this, [this] {
        m_username->setText(m_state->username());
        m_password->setText(m_state->password());
    });
    connect(m_state, &UsernameSettingsState::changed, this, &UsernameSettings::follow);
    // No answer is held yet, so this first run hides every child and the section starts without
    // height.
    follow();
}

void UsernameSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loaded) return;
    // Set before the load starts, so showing the section again does not ask twice, even after a
    // failure.
    m_loaded = true;
    m_state->load();
}

void UsernameSettings::follow()
{
    const auto& s = *m_state;
    const bool loaded = s.answer().has_value();
    // The loaded test comes first because the answer may be read only when there is one.
    const bool managed = loaded && s.answer()->managed;
    // Nothing at all until a usable answer: the children go, the section keeps no height.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setVisible(loaded);
    // Apart from what follows it only while it shows something.
    layout()->setContentsMargins(0, 0, 0, loaded ? kAfter : 0);
    if (!loaded) return;
    // Must follow the loop above, which has just shown every direct child: these lines hide the
    // face that does not apply, and the last one hides an empty message line.
    m_managed->setVisible(managed);
    m_form->setVisible(!managed);
    m_save->setText(s.busy() ? QStringLiteral("Saving…") : QStringLiteral("Save username"));
    // The button returns once the outcome is in; save() also ignores a call made while one is
    // running.
    m_save->setEnabled(!s.busy());
    m_message->setText(s.message().value_or(QString()));
    m_message->setVisible(s.message().has_value());
}
