#pragma once

#include <QWidget>

class QPushButton;
class SettingsPageState;

// The Data page's "Your business data" panel: the export button and where the data lives.
class ExportSection : public QWidget
{
    Q_OBJECT

public:
    explicit ExportSection(SettingsPageState& state, QWidget* parent = nullptr);

private:
    SettingsPageState& m_state;
    QPushButton* m_export;
};
