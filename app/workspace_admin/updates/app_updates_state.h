#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The updates section's state: the last check answer, the download's progress and the error
// text. Busy keeps a second check or install from starting.
class AppUpdatesState : public QObject
{
    Q_OBJECT

public:
    using Confirm = std::function<QCoro::Task<bool>()>;

    // `confirm` asks whether to download and install; only true goes on.
    explicit AppUpdatesState(Confirm confirm, QObject* parent = nullptr);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool downloading() const { return m_downloading; }
    [[nodiscard]] qint64 received() const { return m_received; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] qint64 speed() const { return m_speed; }
    [[nodiscard]] bool resumed() const { return m_resumed; }
    [[nodiscard]] const QString& stage() const { return m_stage; }
    [[nodiscard]] const std::optional<Json>& result() const { return m_result; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    // The fraction the progress mark shows: received ÷ total between 0 and 1 while downloading
    // with a total, else none.
    [[nodiscard]] std::optional<double> fraction() const;
    [[nodiscard]] QString progressLabel() const;
    [[nodiscard]] static QString formatSpeed(qint64 bytesPerSecond);
    // A result offers an install only when its `available` is exactly true.
    [[nodiscard]] static bool offersInstall(const Json& result);

    QCoro::Task<void> check();
    QCoro::Task<void> install();

    // Tests and the pictures set the shown state directly.
    void showForTests(bool busy, bool downloading, qint64 received, qint64 total, qint64 speed, bool resumed,
                      QString stage, std::optional<Json> result, std::optional<QString> error);

signals:
    void changed();

private:
    void finish();

    Confirm m_confirm;
    bool m_busy = false;
    bool m_downloading = false;
    qint64 m_received = 0;
    qint64 m_total = 0;
    qint64 m_speed = 0;
    bool m_resumed = false;
    QString m_stage;
    std::optional<Json> m_result;
    std::optional<QString> m_error;
};
