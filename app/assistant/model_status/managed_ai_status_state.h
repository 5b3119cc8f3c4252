#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

class SalesApi;

// What the managed model's status panel knows without a widget: the last status document, the
// one check in flight, the load request and the reconnection. Answers that arrive after it is
// gone are dropped.
class ManagedAiStatusState : public QObject
{
    Q_OBJECT

public:
    // What the panel offers for the shown state.
    enum class Action { none, start, reconnect };

    explicit ManagedAiStatusState(SalesApi& api, QObject* parent = nullptr);

    [[nodiscard]] const Json& document() const { return m_document; }
    // The document's `state`, empty when it names none.
    [[nodiscard]] QString state() const;
    // "Nabru AI · " and the model's name, or "local model".
    [[nodiscard]] QString title() const;
    // The line for the state; an unknown state reads as still checking.
    [[nodiscard]] QString line() const;
    [[nodiscard]] Action action() const;
    [[nodiscard]] QString actionText() const;
    [[nodiscard]] bool loading() const { return state() == QLatin1String("loading"); }
    // The service client talks to the online service: the online wording.
    [[nodiscard]] bool online() const;

    [[nodiscard]] bool checkRunning() const { return m_checkRunning; }
    // A load request is on its way: "Start Nabru AI" waits for it.
    [[nodiscard]] bool preparing() const { return m_preparing; }
    [[nodiscard]] bool reconnecting() const { return m_reconnecting; }

    // One status request; returns at once while another runs. A failure reads as offline.
    QCoro::Task<void> check();
    // Asks the service to load the model; one request at a time. A failure is a notice.
    QCoro::Task<void> prepare();
    // Starts the local service (not on the online one), then checks; a failure is a notice.
    QCoro::Task<void> reconnect();

signals:
    void changed();
    void notice(const QString& text);

private:
    QPointer<SalesApi> m_api;
    Json m_document = Json::object();
    bool m_checkRunning = false;
    bool m_preparing = false;
    bool m_reconnecting = false;
};
