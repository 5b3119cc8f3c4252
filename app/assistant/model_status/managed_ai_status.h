#pragma once

#include <QTimer>
#include <QWidget>

class ManagedAiStatusState;
class NabruProgress;
class QLabel;
class QPushButton;
class SalesApi;

// The managed model's status: a white panel with the model's name, its state, the action the
// state offers and, while the model loads, the progress mark. It checks once when made and every
// 4 seconds while it is shown; a tick that finds a check running does nothing.
class ManagedAiStatus : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 4000;

    explicit ManagedAiStatus(SalesApi& api, QWidget* parent = nullptr);

    [[nodiscard]] ManagedAiStatusState& state() const { return *m_state; }
    [[nodiscard]] QTimer& poll() { return m_poll; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    ManagedAiStatusState* m_state;
    QTimer m_poll;
    QLabel* m_title;
    QLabel* m_line;
    QPushButton* m_start;
    QPushButton* m_reconnect;
    QWidget* m_loading;
    NabruProgress* m_progress;
};
