#pragma once

#include <QString>
#include <QWidget>

class Dropdown;
class NabruProgress;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SalesApi;
class TallySyncPanelState;

// The one-click catalogue sync of one Tally company, for the import dialog's "Automatic"
// section: what to sync, start, pause, resume or cancel, the three permissions and the current
// run. It polls the company's status every 3 seconds while it is shown.
class TallySyncPanel : public QWidget
{
    Q_OBJECT

public:
    TallySyncPanel(SalesApi& api, QString guid, QString companyName, QWidget* parent = nullptr);
    ~TallySyncPanel() override;

    [[nodiscard]] TallySyncPanelState& state() const { return *m_state; }
    [[nodiscard]] Dropdown* modeChoice() const { return m_mode; }
    [[nodiscard]] QPushButton* fullButton() const { return m_full; }
    [[nodiscard]] QPushButton* deltaButton() const { return m_delta; }
    [[nodiscard]] QPushButton* pauseButton() const { return m_pause; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QCheckBox* fastSwitch() const { return m_fastSwitch; }
    [[nodiscard]] QCheckBox* partySwitch() const { return m_partySwitch; }
    [[nodiscard]] QCheckBox* scheduledSwitch() const { return m_scheduledSwitch; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void redraw();
    void drawRun();
    QCheckBox* switchRow(const QString& title, QLabel** subtitle, QWidget** row, QVBoxLayout* column);

    TallySyncPanelState* m_state;
    Dropdown* m_mode;
    QPushButton* m_full;
    QPushButton* m_delta;
    QPushButton* m_pause;
    QPushButton* m_cancel;
    QWidget* m_fastRow;
    QCheckBox* m_fastSwitch;
    QLabel* m_fastNote;
    QCheckBox* m_partySwitch;
    QLabel* m_partyNote;
    QCheckBox* m_scheduledSwitch;
    QWidget* m_runHolder;
    QLabel* m_error;
    bool m_warningsOpen = false;
    bool m_started = false;
};
