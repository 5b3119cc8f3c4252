/*
 * Builds the People panel from the settings state and keeps it in step with that state's signals.
 * `membersChanged` rebuilds the member tiles, `changed` refreshes the progress mark and the add
 * button, and `formCleared` empties the inputs. Typed text is written straight into the state's
 * form, so the section holds a reference to a state that must outlive it. Each tile arranges
 * itself by its own width and gets a manage action only where the signed-in user may use it.
 */
#include "workspace_admin/team_section.h"

#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/kit_page.h"
#include "kit/kit_setting_icons.h"
#include "workspace_admin/account/identity_rules.h"
#include "workspace_admin/account/password_warning.h"
#include "workspace_admin/settings_model.h"
#include "kit/kit_setting_panel.h"
#include "workspace_admin/settings_state.h"
#include "workspace_admin/staff_access/staff_access_dialog.h"
#include "kit/theme.h"

#include <QGridLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kFormTitle = TextSize::subheading;
constexpr int kAvatar = 40;
constexpr int kAvatarIcon = 22;
constexpr int kTileGap = Space::m;
constexpr qreal kEmailSize = TextSize::small;
constexpr int kEmailLines = 2;

// Makes the username rule optional: blank text, including spaces alone, passes, and anything else
// goes to `usernameError` as typed, untrimmed.
std::optional<QString> optionalUsernameError(const QString& text)
{
    if (text.trimmed().isEmpty()) return std::nullopt;
    return usernameError(text);
}

// Suspended gets the red pair and Active the green one; a status outside these two, such as Owner,
// keeps the default colours of TagOptions.
Tag* statusTag(MemberStatus status, QWidget* parent)
{
    TagOptions colours;
    if (status == MemberStatus::Suspended) colours = {tone(Palette::danger), tone(Palette::paleRed)};
    if (status == MemberStatus::Active) colours = {tone(Palette::primary), tone(Palette::paleGreen)};
    auto* label = tag(memberStatusText(status), colours, parent);
    label->setObjectName(QStringLiteral("member-status"));
    return label;
}

}  // namespace

// Creates the progress mark, the tile layout and the add button before the closing `showMembers()`
// and `follow()` calls, which use all three. Those calls draw what the state already holds, so a
// section opened after the members were loaded is filled without waiting for a signal.
TeamSection::TeamSection(SettingsPageState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    QVBoxLayout* column = panelColumn(this, QStringLiteral("People in your workspace"), QStringLiteral("team-settings"));
    QWidget* body = column->parentWidget();
    column->addWidget(gap(16, body));
    m_progress = new NabruProgress({}, body);
    column->addWidget(m_progress);
    auto* tiles = new QWidget(body);
    tiles->setObjectName(QStringLiteral("team-members"));
    m_tiles = new QVBoxLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(Space::sm);
    column->addWidget(tiles);

    column->addWidget(gap(22, body));
    column->addWidget(divider(body));
    column->addWidget(gap(22, body));
    column->addWidget(titleText(QStringLiteral("Add a sales teammate"), {kFormTitle}, body));
    column->addWidget(gap(16, body));

    auto* form = new QWidget(body);
    form->setObjectName(QStringLiteral("teammate-form"));
    auto* fields = new Fields(form);
    // A reference into the state, not a copy: the addresses passed to `formField` below stay in
    // use for as long as the fields exist.
    auto& values = m_state.form();
    fields->addWidget(formField(QStringLiteral("Name"), false, &values.name));
    fields->addWidget(formField(QStringLiteral("Email"), false, &values.email, emailError));
    // The label promises an optional value, so the wrapper rule stands here in place of
    // `usernameError`, which would also be asked about blank text.
    fields->addWidget(formField(QStringLiteral("Username (optional)"), false, &values.username, optionalUsernameError));
    InputField* password = formField(QStringLiteral("Initial password · at least 8 characters"), true, &values.password,
                                     newPasswordError);
    fields->addWidget(password);
    column->addWidget(form);
    // Given the password's line edit itself, so it has to be made after that field.
    column->addWidget(new PasswordWarning(password->lineEdit(), body));
    column->addWidget(gap(18, body));

    m_add = filledButton(QStringLiteral("Add teammate"), body);
    m_add->setObjectName(QStringLiteral("add-teammate"));
    m_add->setIcon(settingsIcon(QStringLiteral("person-add"), tone(Palette::surface)));
    m_add->setIconSize(QSize(Size::mark, Size::mark));
    connect(m_add, &QPushButton::clicked, this, [this, form] {
        // Nothing is sent while a field's rule fails; each shows its message under the field.
        if (validateFields(form)) m_state.addTeammate();
    });
    column->addLayout(leftAligned(m_add));

    connect(&m_state, &SettingsPageState::membersChanged, this, &TeamSection::showMembers);
    connect(&m_state, &SettingsPageState::changed, this, &TeamSection::follow);
    // Goes through `m_fields`, which `formField` fills, so an input added by that method is
    // cleared here with no further change.
    connect(&m_state, &SettingsPageState::formCleared, this, [this] {
        for (auto* field : m_fields) field->setText(QString());
    });
    showMembers();
    follow();
}

// Creates an input tied to one string of the state's form. The stored text is put in before the
// signal is connected, so restoring it does not write it back. `value` is kept as a raw pointer
// and must stay valid while the field lives.
InputField* TeamSection::formField(const QString& label, bool secret, QString* value, Validator rule)
{
    auto* field = input(label, {.secret = secret, .validator = std::move(rule)}, this);
    field->setText(*value);
    // The state keeps what was typed while another category is open.
    connect(field, &InputField::textChanged, this, [value](const QString& text) { *value = text; });
    m_fields.append(field);
    return field;
}

// Rebuilds the whole list instead of updating tiles, so it holds no link between a tile and its
// member. Before the members are loaded the list is simply empty, and `follow` then decides
// whether the progress mark shows.
void TeamSection::showMembers()
{
    clearLayout(m_tiles);
    if (const auto& members = m_state.members())
        for (const Json& member : *members) {
            // Only the owner edits access, and never the owner's own.
            std::function<void()> manage;
            if (m_state.owner() && memberStatus(member) != MemberStatus::Owner)
                manage = [this, member, state = QPointer<SettingsPageState>(&m_state)] {
                    editStaffAccess(this, m_state.context().api(), member, [state]() -> QCoro::Task<void> {
                        if (state) co_await state->load();
                    });
                };
            m_tiles->addWidget(new StaffTile(member, m_tiles->parentWidget(), std::move(manage)));
        }
    follow();
}

// An error hides the mark too, so a failed first load does not look like one still running. The
// add button is off while the state is busy, which keeps a second click from sending the form
// again.
void TeamSection::follow()
{
    // The mark shows only before the first answer.
    m_progress->setVisible(!m_state.members() && !m_state.error());
    m_add->setEnabled(!m_state.busy());
}

// Builds the identity and the badges as two separate widgets, so that `arrange` can move them
// about the grid without rebuilding their contents. An empty `manage` leaves out the button
// altogether.
StaffTile::StaffTile(const Json& member, QWidget* parent, std::function<void()> manage) : QWidget(parent)
{
    setObjectName(QStringLiteral("staff-tile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    m_grid = new QGridLayout(body);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kTileGap);
    m_grid->setVerticalSpacing(kTileGap);
    outer->addWidget(new Panel(body, {.padding = Space::l, .color = tone(Palette::fieldFill)}, this));

    m_identity = new QWidget(body);
    auto* identity = new QHBoxLayout(m_identity);
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setSpacing(kTileGap);
    // A corner radius of half the size, 40 / 2 = 20, makes the avatar a circle.
    identity->addWidget(tintedIcon(QStringLiteral("person"), kAvatar, kAvatarIcon, kAvatar / 2.0, m_identity), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(Space::hair);
    auto* name = bodyText(qs(stringAt(member, "name")), m_identity);
    name->setObjectName(QStringLiteral("member-name"));
    name->setFont(nabruFont(kBodySize, Weight::bold));
    name->setWordWrap(true);
    words->addWidget(name);
    auto* email = new ClampedText(kEmailLines, tone(Palette::muted), nabruFont(kEmailSize), m_identity);
    email->setText(qs(stringAt(member, "email")));
    email->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    email->setObjectName(QStringLiteral("member-email"));
    words->addWidget(email);
    identity->addLayout(words, 1);

    m_badges = new QWidget(body);
    auto* badges = new QHBoxLayout(m_badges);
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(kTileGap);
    badges->addWidget(statusTag(memberStatus(member), m_badges));
    if (manage) {
        auto* button = outlinedButton(QStringLiteral("Manage access"), m_badges);
        button->setObjectName(QStringLiteral("manage-access"));
        button->setIcon(settingsIcon(QStringLiteral("shield"), tone(Palette::primary)));
        button->setIconSize(QSize(Size::mark, Size::mark));
        connect(button, &QPushButton::clicked, this, std::move(manage));
        badges->addWidget(button);
    }
    // Takes up the spare width, so the tag and button stay at the left when the badges have a row
    // of their own.
    badges->addStretch();
    // Starts stacked, since the final width is not known yet; the first resize to 650 or more
    // changes it.
    arrange(false);
}

void StaffTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Acts only when the width crosses the limit: 640 to 660 rearranges, 660 to 900 does not.
    // Without the comparison each resize event would take the grid apart and lay it out again.
    if ((width() >= kOneRowFrom) != m_oneRow) arrange(width() >= kOneRowFrom);
}

// `removeWidget` only takes a widget out of the layout and does not delete it, so both can be
// added again at new cells. Removing them first keeps either from being listed in the grid twice.
// The first column takes the spare width in both arrangements.
void StaffTile::arrange(bool oneRow)
{
    m_oneRow = oneRow;
    m_grid->removeWidget(m_identity);
    m_grid->removeWidget(m_badges);
    if (oneRow) {
        m_grid->addWidget(m_identity, 0, 0);
        m_grid->addWidget(m_badges, 0, 1, Qt::AlignVCenter);
        m_grid->setColumnStretch(0, 1);
    } else {
        m_grid->addWidget(m_identity, 0, 0);
        m_grid->addWidget(m_badges, 1, 0);
        m_grid->setColumnStretch(0, 1);
    }
}
