#pragma once

#include "api/json.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QTimer;

// The signed-in user's saved filters, one map per screen key, mirrored in a
// local file and pushed to the service.
class FilterStore : public QObject
{
    Q_OBJECT

public:
    using Push = std::function<QCoro::Task<void>(Json filters)>;

    explicit FilterStore(QObject* parent = nullptr);
    ~FilterStore() override;

    // Binds the store to a user; not awaited by the client.
    void hydrate(Push push, const QString& scope, std::optional<Json> serverFilters);
    [[nodiscard]] Json get(const QString& key) const;
    QCoro::Task<void> set(QString key, Json values);
    QCoro::Task<void> clear(QString key);
    void clearMemory();
    void dispose();

    [[nodiscard]] const std::optional<QString>& scope() const { return m_scope; }
    [[nodiscard]] const Json& all() const { return m_filters; }

    // The delay between the last set and its push (300 ms); tests stretch it to watch the timer.
    void setPushDelay(int milliseconds);
    // Milliseconds until the delayed push runs, or -1 when none is pending.
    [[nodiscard]] int pushDueIn() const;

    // "filters-<scope>.json" under the base folder's "work" folder.
    [[nodiscard]] static QString localFilePath(const QString& scope);
    [[nodiscard]] static QString sanitiseScope(const QString& scope);

signals:
    void changed();

private:
    QCoro::Task<void> bind(quint64 generation, QString path, std::optional<Json> serverFilters);
    void notify();
    QCoro::Task<void> pushNow();
    QCoro::Task<void> writeLocal();

    std::optional<QString> m_scope;
    Json m_filters = Json::object();
    Push m_push;
    QTimer* m_pushTimer = nullptr;
    quint64 m_generation = 0;
    bool m_disposed = false;
};
