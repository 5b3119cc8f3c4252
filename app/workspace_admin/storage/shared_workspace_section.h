#pragma once

#include <QWidget>

#include <functional>

class InputField;
class QCheckBox;
class QLabel;
class QPushButton;
class SalesApi;
class SharedWorkspaceSectionState;

// The "Workspace storage" panel: where the open workspace lives, the reviewed copy of a local
// workspace into an empty online business, automatic online saving, the two-way sync and the
// switch between this computer's workspace and the shared one. `done` runs once the storage
// choice was written, while the panel is shown.
class SharedWorkspaceSection : public QWidget
{
    Q_OBJECT

public:
    SharedWorkspaceSection(SalesApi& client, std::function<void()> done, QWidget* parent = nullptr);

    [[nodiscard]] SharedWorkspaceSectionState& state() const { return *m_state; }

private:
    [[nodiscard]] QPushButton* syncButton(QWidget* parent);
    [[nodiscard]] QWidget* onlineBlock(QWidget* parent);
    [[nodiscard]] QWidget* copiedBlock(QWidget* parent);
    [[nodiscard]] QWidget* reviewBlock(QWidget* parent);
    void follow();

    SharedWorkspaceSectionState* m_state;
    QLabel* m_about;
    QCheckBox* m_switch;
    QLabel* m_switchNote;
    QWidget* m_online = nullptr;
    QPushButton* m_onlineSync = nullptr;
    QWidget* m_copied = nullptr;
    QLabel* m_copiedStatus = nullptr;
    QWidget* m_review = nullptr;
    QPushButton* m_localSync = nullptr;
    InputField* m_email = nullptr;
    InputField* m_password = nullptr;
    QCheckBox* m_photos = nullptr;
    QCheckBox* m_customers = nullptr;
    QPushButton* m_inspect = nullptr;
    QWidget* m_approval = nullptr;
    QLabel* m_size = nullptr;
    QPushButton* m_approve = nullptr;
    QList<QPushButton*> m_modeButtons;
    QLabel* m_outcome;
    QWidget* m_busyRow;
    QLabel* m_busyText;
    QLabel* m_error;
};
