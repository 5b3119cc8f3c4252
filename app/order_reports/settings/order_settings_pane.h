#pragma once

#include "kit/section_registry.h"

#include <QWidget>

class Dropdown;
class InputField;
class NabruLoading;
class OrderSettingsPaneState;
class QLabel;
class QPushButton;

// The owner's order form defaults: entry mode, slip layout, number prefix, terms and the slip's
// jurisdiction footer. A failed read is shown, and saving waits for a read that succeeded.
class OrderSettingsPane : public QWidget
{
    Q_OBJECT

public:
    explicit OrderSettingsPane(const SectionContext& context, QWidget* parent = nullptr);
    ~OrderSettingsPane() override;

    [[nodiscard]] OrderSettingsPaneState& state() const { return *m_state; }

private:
    void redraw();

    OrderSettingsPaneState* m_state;
    NabruLoading* m_spinner;
    QWidget* m_form;
    Dropdown* m_entryMode;
    Dropdown* m_layout;
    InputField* m_prefix;
    InputField* m_terms;
    InputField* m_footer;
    QLabel* m_error;
    QPushButton* m_retry;
    QPushButton* m_save;
};
