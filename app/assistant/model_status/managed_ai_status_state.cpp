/*
 * Holds the last status document of the managed model and derives the panel's title, line and
 * action from its `state`. Three coroutines do the work: one requests the status, one asks for the
 * model to be loaded, and one brings the connection back and then requests the status again. Each
 * sets its own flag before it first waits and emits `changed` then and at its end, so a listener
 * can read the flags and texts afresh. No wording is stored, so replacing the document is enough
 * to change what is shown.
 */
#include "assistant/model_status/managed_ai_status_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"

namespace {

const QString kStatusPath = QStringLiteral("/agent/catalogue/model");
const QString kPreparePath = QStringLiteral("/agent/catalogue/model/prepare");

struct StateText
{
    const char* state;
    const char* line;
};

// `offline` has no row, because its wording also depends on `online()` and `line()` answers it
// before it searches here. The texts are UTF-8, as the ellipsis needs, and are read with
// `fromUtf8`.
constexpr StateText kLines[] = {
    {"ready", "Ready"},
    {"cold", "Not loaded"},
    {"loading", "Preparing Nabru AI…"},
    {"failed", "Loading needs a retry"},
    {"version_unavailable", "Installed model needs review"},
    {"not_configured", "Model not provisioned"},
};

} // namespace

ManagedAiStatusState::ManagedAiStatusState(SalesApi& api, QObject* parent) : QObject(parent), m_api(&api) {}

QString ManagedAiStatusState::state() const
{
    return QString::fromStdString(stringAt(m_document, "state"));
}

bool ManagedAiStatusState::online() const
{
    return m_api && m_api->online();
}

QString ManagedAiStatusState::title() const
{
    const QString model = QString::fromStdString(stringAt(m_document, "model"));
    return QStringLiteral("Nabru AI · ") + (model.isEmpty() ? QStringLiteral("local model") : model);
}

QString ManagedAiStatusState::line() const
{
    const QString shown = state();
    if (shown == QLatin1String("offline"))
        return online() ? QStringLiteral("AI computer unavailable") : QStringLiteral("Local service unavailable");
    for (const auto& entry : kLines)
        if (shown == QLatin1String(entry.state)) return QString::fromUtf8(entry.line);
    return QStringLiteral("Checking local AI…");
}

ManagedAiStatusState::Action ManagedAiStatusState::action() const
{
    const QString shown = state();
    if (shown == QLatin1String("cold") || shown == QLatin1String("failed")) return Action::start;
    if (shown == QLatin1String("offline")) return Action::reconnect;
    return Action::none;
}

QString ManagedAiStatusState::actionText() const
{
    switch (action()) {
    case Action::start:
        return QStringLiteral("Start Nabru AI");
    case Action::reconnect:
        return online() ? QStringLiteral("Check AI connection") : QStringLiteral("Restart local connection");
    case Action::none:
        break;
    }
    return {};
}

QCoro::Task<void> ManagedAiStatusState::check()
{
    // The poll and the reconnection share this guard, so checks never overlap.
    if (m_checkRunning || !m_api) co_return;
    // Both pointers live in the coroutine's frame, so they can still be tested after the wait,
    // when the object itself may be gone.
    const QPointer<ManagedAiStatusState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_checkRunning = true;
    emit changed();
    Json answer;
    try {
        answer = co_await api->call(kStatusPath);
        if (!answer.is_object()) throw FormatError("The model status is not a record.");
    } catch (const std::exception&) {
        // A failure becomes an ordinary document, so `line()` and `action()` need no separate
        // error path and no exception leaves the coroutine.
        answer = Json{{"state", "offline"}};
    }
    if (!self) co_return;
    m_document = std::move(answer);
    m_checkRunning = false;
    emit changed();
}

QCoro::Task<void> ManagedAiStatusState::prepare()
{
    if (m_preparing || !m_api) co_return;
    const QPointer<ManagedAiStatusState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_preparing = true;
    emit changed();
    std::optional<QString> failure;
    Json answer;
    try {
        const QString method = QStringLiteral("POST");
        answer = co_await api->call(kPreparePath, method, Json::object());
        if (!answer.is_object()) throw FormatError("The model status is not a record.");
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    // The flag is cleared before the notice goes out, so a listener already finds the request
    // finished. After a failure the former document stays: a `cold` model still offers its start
    // action.
    m_preparing = false;
    if (failure) emit notice(*failure);
    else m_document = std::move(answer);
    emit changed();
}

QCoro::Task<void> ManagedAiStatusState::reconnect()
{
    if (m_reconnecting || !m_api) co_return;
    const QPointer<ManagedAiStatusState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_reconnecting = true;
    emit changed();
    std::optional<QString> failure;
    try {
        if (!api->online()) co_await api->startLocalService();
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    // `check()` turns its own failures into `offline`, so `failure` can only come from starting
    // the service. If a poll is already in flight, this returns at once and the reconnection ends
    // without waiting for that answer.
    if (!failure) co_await check();
    // The second wait may also have outlived the object, so it is tested again before any member
    // is touched.
    if (!self) co_return;
    m_reconnecting = false;
    if (failure) emit notice(*failure);
    emit changed();
}
