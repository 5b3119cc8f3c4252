#pragma once

#include "api/json.h"
#include "kit/kit_forms.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsPageState;

// The People page's panel: the member list and the add-teammate form. The form checks the
// e-mail address, the username when given and the password's length under the fields before it
// sends; the service's refusal shows in the page's error line and the typed values stay.
class TeamSection : public QWidget
{
    Q_OBJECT

public:
    explicit TeamSection(SettingsPageState& state, QWidget* parent = nullptr);

private:
    void showMembers();
    void follow();
    [[nodiscard]] InputField* formField(const QString& label, bool secret, QString* value, Validator rule = {});

    SettingsPageState& m_state;
    QWidget* m_progress;
    QVBoxLayout* m_tiles;
    QList<InputField*> m_fields;
    QPushButton* m_add;
};

// One member: avatar, name and email, the Owner, Suspended or Active tag and, when `manage` is
// given, "Manage access". In one row from a tile width of 650, else the identity above the tag.
class StaffTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kOneRowFrom = 650;

    explicit StaffTile(const Json& member, QWidget* parent = nullptr, std::function<void()> manage = {});

    [[nodiscard]] bool oneRow() const { return m_oneRow; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool oneRow);

    QGridLayout* m_grid;
    QWidget* m_identity;
    QWidget* m_badges;
    bool m_oneRow = false;
};
