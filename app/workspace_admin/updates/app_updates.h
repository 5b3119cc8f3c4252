#pragma once

#include "api/json.h"

#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppUpdatesState;
class NabruProgress;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SectionContext;

// One progress report of the update client.
struct UpdateProgress
{
    qint64 received = 0;
    qint64 total = 0;
    QString stage = QStringLiteral("downloading");
    qint64 speed = 0;
    bool resumed = false;
};

// The application's updates: the update client's commands, the start-up check, the stop request
// to an installed local service and the updates section of the settings page.
class AppUpdates : public QWidget
{
    Q_OBJECT

public:
    static constexpr auto version = "0.3.41";

    using OnProgress = std::function<void(const UpdateProgress&)>;

    explicit AppUpdates(QWidget* parent = nullptr);

    [[nodiscard]] AppUpdatesState& state() const { return *m_state; }

    // Runs one update client command ("check" or "download") and answers its result object;
    // fails with ApiException (status 0) as the client's output says, or when the watchdog
    // killed a client that fell silent (120 s) or ran too long (30 min).
    static QCoro::Task<Json> command(QString name, OnProgress onProgress = {});
    // Checks once; when a newer version exists and `screen` is still shown, a notice with the
    // action "Updates" runs `open`. Every failure is silent.
    static QCoro::Task<void> checkAtStartup(QWidget* screen, std::function<void()> open);
    // Asks a running installed local service to stop, when its control file names a loopback
    // origin; never fails and never waits for the service to end.
    static QCoro::Task<void> stopInstalledLocalService();

    // The origin the stop request may go to: a plain http:// loopback origin, else none.
    [[nodiscard]] static std::optional<QString> stopRequestOrigin(const QString& text);
    // The folder the client downloads into: the data root's outputs/updates.
    [[nodiscard]] static QString downloadFolder();
    // Tests shorten every time limit (watchdog tick, silence, run time, stop request) by `factor`.
    static void scaleTimeLimitsForTests(double factor);

private:
    void redraw();

    AppUpdatesState* m_state;
    QPushButton* m_check;
    QWidget* m_progressRow;
    NabruProgress* m_progress;
    QLabel* m_progressLabel;
    QLabel* m_answer;
    QVBoxLayout* m_notes;
    QPushButton* m_install;
    QLabel* m_error;
};
