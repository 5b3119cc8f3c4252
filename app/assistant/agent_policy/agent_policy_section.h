#pragma once

#include "assistant/agent_policy/agent_policy_section_state.h"

#include <QWidget>

class Dropdown;
class InputField;
class NabruProgress;
class QCheckBox;
class QLabel;
class QPushButton;
class SalesApi;

// The sales agent policy of the Settings page's "Nabru AI": the owner's form over the policy the
// service stores and applies, read-only for others, and the decision preview, which the service
// evaluates against the saved policy without sending anything. Loads when first shown.
class AgentPolicySection : public QWidget
{
    Q_OBJECT

public:
    AgentPolicySection(SalesApi& api, bool editable, AgentPolicySectionState::SavedOperation saved,
                       QWidget* parent = nullptr);

    [[nodiscard]] AgentPolicySectionState& state() const { return *m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QWidget* policyForm(QWidget* parent);
    [[nodiscard]] QWidget* previewBlock(QWidget* parent);
    [[nodiscard]] QCheckBox* addSwitch(QLayout* column, const char* key, const char* name, const QString& title,
                                       const QString& subtitle, QWidget* parent);
    void follow();

    AgentPolicySectionState* m_state;
    bool m_loadedOnShow = false;
    int m_shownGeneration = -1;
    QString m_shownDecision;
    NabruProgress* m_loading;
    QWidget* m_form;
    QLabel* m_viewOnly;
    Dropdown* m_personality;
    Dropdown* m_language;
    Dropdown* m_autonomy;
    InputField* m_discount;
    QCheckBox* m_greetings;
    QCheckBox* m_gst;
    QCheckBox* m_takeover;
    QWidget* m_buttons;
    QPushButton* m_save;
    QPushButton* m_discard;
    Dropdown* m_example;
    InputField* m_requested;
    QLabel* m_editedNote;
    QPushButton* m_preview;
    QWidget* m_decision;
    QLabel* m_outcome;
    QLabel* m_explanation;
    NabruProgress* m_busy;
    QLabel* m_error;
    QPushButton* m_retry;
};
