#include "api/filter_store.h"

#include "api/atomic_file.h"
#include "api/data_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

constexpr auto kPushDelayMs = 300;

void finishQueuedWrites();

// One worker thread for every filter file, so a later write is never
// overtaken by an earlier one and a read sees every write queued before it.
QThreadPool& diskQueue()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        // Writes queued just before the program quits still reach the disk.
        qAddPostRoutine(finishQueuedWrites);
        return created;
    }();
    return *pool;
}

void finishQueuedWrites()
{
    diskQueue().waitForDone();
}

QString filterBaseFolder()
{
    const QString home = qEnvironmentVariable("NABRU_DATA_HOME");
    if (!home.isEmpty()) return home;
    // Saved filters must outlive a reboot: the temporary folder is only the last resort.
    const QString base = userDataBase();
    return (base.isEmpty() ? QDir::tempPath() : base) + QStringLiteral("/Nabru");
}

// Only entries whose value is a map count as a screen's filters.
Json objectEntries(const Json& source)
{
    Json taken = Json::object();
    if (!source.is_object()) return taken;
    for (auto it = source.begin(); it != source.end(); ++it)
        if (it.value().is_object()) taken[it.key()] = it.value();
    return taken;
}

// The file's filters, or what could be taken before a failure.
Json readFilterFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return Json::object();
    const QByteArray text = file.readAll();
    if (text.trimmed().isEmpty()) return Json::object();
    const Json parsed = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    return objectEntries(parsed);
}

// Compact text; a text that is not valid UTF-8 must not make the store throw.
std::string compactText(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void writeFilterFile(const QString& path, const Json& filters)
{
    try {
        writeFileAtomically(path, QByteArray::fromStdString(compactText(filters)));
    } catch (...) {
        // The in-memory collection stays authoritative; the file is a mirror.
    }
}

bool dropped(const Json& value)
{
    if (value.is_null()) return true;
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_array()) return value.empty();
    if (value.is_string()) return QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
    return false;
}

Json cleaned(const Json& values)
{
    Json kept = Json::object();
    if (!values.is_object()) return kept;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!dropped(it.value())) kept[it.key()] = it.value();
    return kept;
}

} // namespace

FilterStore::FilterStore(QObject* parent)
    : QObject(parent), m_pushTimer(new QTimer(this))
{
    m_pushTimer->setSingleShot(true);
    // Precise, so that the time left until the push reads true.
    m_pushTimer->setTimerType(Qt::PreciseTimer);
    m_pushTimer->setInterval(kPushDelayMs);
    connect(m_pushTimer, &QTimer::timeout, this, [this] { pushNow(); });
}

FilterStore::~FilterStore() = default;

void FilterStore::setPushDelay(int milliseconds)
{
    m_pushTimer->setInterval(milliseconds);
}

int FilterStore::pushDueIn() const
{
    return m_pushTimer->isActive() ? m_pushTimer->remainingTime() : -1;
}

QString FilterStore::sanitiseScope(const QString& scope)
{
    QString safe = scope;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                          || u == '.' || u == '_' || u == '-';
        if (!kept) c = QLatin1Char('_');
    }
    return safe;
}

QString FilterStore::localFilePath(const QString& scope)
{
    return filterBaseFolder() + QStringLiteral("/work/filters-") + sanitiseScope(scope)
           + QStringLiteral(".json");
}

void FilterStore::hydrate(Push push, const QString& scope, std::optional<Json> serverFilters)
{
    if (m_disposed) return;
    const QString sanitised = sanitiseScope(scope);
    // A delayed push of another user's collection must not reach this user.
    if (m_scope != sanitised) m_pushTimer->stop();
    m_scope = sanitised;
    m_push = std::move(push);
    const quint64 generation = ++m_generation;
    const QString path = localFilePath(*m_scope);
    bind(generation, path, std::move(serverFilters));
}

QCoro::Task<void> FilterStore::bind(quint64 generation, QString path, std::optional<Json> serverFilters)
{
    QPointer<FilterStore> self(this);
    auto read = [path] { return readFilterFile(path); };
    Json collection = co_await QtConcurrent::run(&diskQueue(), read);
    if (serverFilters) {
        collection = objectEntries(*serverFilters);
        const Json written = collection;
        auto write = [path, written] { writeFilterFile(path, written); };
        (void)QtConcurrent::run(&diskQueue(), write);
    }
    if (!self || m_disposed || m_generation != generation) co_return;
    m_filters = std::move(collection);
    emit changed();
}

Json FilterStore::get(const QString& key) const
{
    const auto it = m_filters.find(us(key));
    return it != m_filters.end() && it->is_object() ? *it : Json::object();
}

QCoro::Task<void> FilterStore::set(QString key, Json values)
{
    Json kept = cleaned(values);
    if (kept.empty()) {
        co_await clear(key);
        co_return;
    }
    const std::string name = us(key);
    const auto it = m_filters.find(name);
    if (it != m_filters.end() && compactText(*it) == compactText(kept)) co_return;
    m_filters[name] = std::move(kept);
    notify();
    if (!m_scope) co_return;
    writeLocal();
    m_pushTimer->start();
}

QCoro::Task<void> FilterStore::clear(QString key)
{
    const std::string name = us(key);
    if (!m_filters.contains(name)) co_return;
    QPointer<FilterStore> self(this);
    m_filters.erase(name);
    notify();
    if (m_scope) co_await writeLocal();
    if (!self) co_return;
    m_pushTimer->stop();
    co_await pushNow();
}

void FilterStore::clearMemory()
{
    m_pushTimer->stop();
    ++m_generation;
    m_scope.reset();
    m_filters = Json::object();
    notify();
}

void FilterStore::dispose()
{
    m_pushTimer->stop();
    ++m_generation;
    m_disposed = true;
    disconnect(this, &FilterStore::changed, nullptr, nullptr);
}

void FilterStore::notify()
{
    if (!m_disposed) emit changed();
}

QCoro::Task<void> FilterStore::pushNow()
{
    if (!m_push || !m_scope) co_return;
    // Both live on this frame: the store may go away while the push runs.
    const Push push = m_push;
    Json collection = m_filters;
    try {
        co_await push(std::move(collection));
    } catch (...) {
        // The next change pushes the whole collection again.
    }
}

QCoro::Task<void> FilterStore::writeLocal()
{
    if (!m_scope) co_return;
    const QString path = localFilePath(*m_scope);
    const Json snapshot = m_filters;
    auto write = [path, snapshot] { writeFilterFile(path, snapshot); };
    co_await QtConcurrent::run(&diskQueue(), write);
}
