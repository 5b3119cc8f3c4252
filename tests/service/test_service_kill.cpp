// Writes in a loop against a real stand-in service process, killed with SIGKILL while a write
// is on its way, again and again on one data root: after each kill every acknowledged write is
// stored, a write is there whole (article with its activity entry) or not at all, the database
// passes its integrity check, and a retried unanswered write meets what was really stored.
#include "support/stand_in.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kEdited = "itm-0010";
constexpr int kTrials = 20;
constexpr int kMaxWritesPerTrial = 400;
constexpr int kWaitMs = 60000;

struct Write
{
    bool product = false; // else an edit of kEdited
    std::string name;     // the new article's name, or the edited name
    std::string sku;
};

// Size and change time of the database's write-ahead log: it changes once a write reaches it.
using LogMark = std::tuple<long long, long long, long long>;
LogMark logMark(const std::string& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {-1, 0, 0};
    return {info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

std::string productBody(const Write& write)
{
    return nlohmann::ordered_json{{"name", write.name}, {"sku", write.sku}, {"category", "Kurtis"}, {"unit", "piece"},
                                  {"minQty", 1},        {"pricePaise", 1000}, {"taxBps", 500}}
        .dump();
}

// What the writer got done before the service went away.
struct Outcome
{
    std::vector<Write> acknowledged;
    std::optional<Write> unanswered; // sent, no answer came
    std::string failure;             // an answer that was not a success
};

// Writes one after another until the service stops answering (or a limit), telling `sent`
// how many it has begun and `done` how many were acknowledged.
class Writer
{
public:
    Writer(const QString& origin, std::string cookie, int trial, std::string log)
        : m_client(origin.toStdString()), m_cookie(std::move(cookie)), m_trial(trial), m_log(std::move(log))
    {
        m_client.set_read_timeout(30, 0);
        m_thread = std::thread([this] { run(); });
    }
    ~Writer() { join(); }

    // Until at least `count` writes are acknowledged and the next one is on its way.
    bool waitForInFlightAfter(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
            return m_finished || (int(m_outcome.acknowledged.size()) >= count && m_inFlight);
        }) && !m_finished;
    }
    // Until the write on its way has reached the log (or is answered, or time is up).
    void waitForTheLog()
    {
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            {
                std::lock_guard lock(m_mutex);
                if (m_finished || !m_inFlight || logMark(m_log) != m_markAtSend) return;
            }
            std::this_thread::yield();
        }
    }
    Outcome join()
    {
        if (m_thread.joinable()) m_thread.join();
        return m_outcome;
    }

private:
    void run()
    {
        for (int i = 0; i < kMaxWritesPerTrial; ++i) {
            const auto tag = "K" + std::to_string(m_trial) + "-" + std::to_string(i);
            Write write{i % 3 != 2, "Kill " + tag, "KILL-" + tag};
            {
                std::lock_guard lock(m_mutex);
                m_inFlight = true;
                m_markAtSend = logMark(m_log);
            }
            m_changed.notify_all();
            const auto result = send(write);
            std::lock_guard lock(m_mutex);
            m_inFlight = false;
            if (!result) {
                m_outcome.unanswered = write;
                break;
            }
            if (result->status != (write.product ? 201 : 200)) {
                m_outcome.failure = std::to_string(result->status) + " " + result->body;
                break;
            }
            m_outcome.acknowledged.push_back(write);
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    httplib::Result send(const Write& write)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}};
        if (write.product) return m_client.Post("/api/products", headers, productBody(write), "application/json");
        const nlohmann::ordered_json body{{"fields", {{"name", write.name}}}};
        return m_client.Put(std::string("/api/catalogue/items/") + kEdited + "/edit", headers, body.dump(),
                            "application/json");
    }

    httplib::Client m_client;
    std::string m_cookie;
    int m_trial = 0;
    std::string m_log;
    LogMark m_markAtSend;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inFlight = false;
    bool m_finished = false;
    Outcome m_outcome;
    std::thread m_thread;
};

// The stopped service's database, read directly.
class Database
{
public:
    explicit Database(const QString& dataRoot)
    {
        const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~Database() { sqlite3_close(m_db); }
    [[nodiscard]] bool open() const { return m_db != nullptr; }

    // The first column of the first row, as text ("" when there is none).
    std::string text(const char* sql, const std::string& parameter = {}) const
    {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK) {
            if (!parameter.empty()) sqlite3_bind_text(st, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        return out;
    }
    bool hasArticle(const std::string& sku) const
    {
        return text("SELECT count(*) FROM documents WHERE kind = 'article' AND json_extract(body, '$.sku') = ?1",
                    sku) == "1";
    }
    bool hasActivity(const std::string& name) const
    {
        return text("SELECT count(*) FROM audit WHERE action = 'product.created' AND detail = ?1", name) ==
               "1";
    }

private:
    sqlite3* m_db = nullptr;
};

std::string sessionOf(const httplib::Result& result)
{
    if (!result) return {};
    const auto cookie = result->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

} // namespace

class TestStandInKill : public QObject
{
    Q_OBJECT

private slots:
    void acknowledgedWritesSurviveKills()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDeadlineTimer overall(240000);
        std::optional<Write> unanswered; // of the trial before
        bool stored = false;             // whether it was stored
        int kept = 0, dropped = 0;
        for (int trial = 0; trial < kTrials && !overall.hasExpired(); ++trial) {
            auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QStringLiteral("unused-1"));
            options.dataRoot = root.path();
            StandInService service(options);
            QVERIFY2(service.started(), qPrintable(service.failure()));
            httplib::Client client(service.origin().toStdString());
            const nlohmann::ordered_json login{{"name", ""}, {"email", "harish"}, {"password", kOwnerPassword},
                                               {"workspace", ""}};
            const auto cookie = sessionOf(client.Post("/api/auth/login", login.dump(), "application/json"));
            QVERIFY(!cookie.empty());
            const httplib::Headers headers{{"Cookie", cookie}};

            // An unanswered new article of the last trial: its retry meets exactly what was stored.
            if (unanswered && unanswered->product) {
                const auto retried =
                    client.Post("/api/products", headers, productBody(*unanswered), "application/json");
                QVERIFY(retried);
                QCOMPARE(retried->status, stored ? 409 : 201);
            }

            // Killed after a varying number of acknowledged writes, while the next is on its way: as
            // it is sent, or once it has reached the log (before or after its answer).
            Writer writer(service.origin(), cookie, trial,
                          (root.path() + QStringLiteral("/data/postgres/workspace.sqlite3-wal")).toStdString());
            QVERIFY(writer.waitForInFlightAfter(1 + trial % 7 + trial / 7));
            if (trial % 2) writer.waitForTheLog();
            service.process().kill();
            QVERIFY(service.process().waitForFinished(kWaitMs));
            const auto outcome = writer.join();
            QVERIFY2(outcome.failure.empty(), outcome.failure.c_str());
            unanswered = outcome.unanswered;

            Database db(root.path());
            QVERIFY(db.open());
            QCOMPARE(db.text("PRAGMA integrity_check"), std::string("ok"));
            std::optional<std::string> lastEdit;
            for (const auto& write : outcome.acknowledged) {
                if (!write.product) {
                    lastEdit = write.name;
                    continue;
                }
                QVERIFY2(db.hasArticle(write.sku), write.sku.c_str());
                QVERIFY2(db.hasActivity(write.name), write.name.c_str());
            }
            const auto editedName =
                db.text("SELECT json_extract(body, '$.name') FROM documents WHERE kind = 'article' AND id = ?1", kEdited);
            const bool pendingEdit = unanswered && !unanswered->product;
            if (lastEdit)
                QVERIFY2(editedName == *lastEdit || (pendingEdit && editedName == unanswered->name), editedName.c_str());
            // A write is there with all it wrote, or not at all.
            QCOMPARE(db.text("SELECT count(*) FROM documents WHERE kind = 'article' AND "
                             "json_extract(body, '$.sku') LIKE 'KILL-%'"),
                     db.text("SELECT count(*) FROM audit WHERE action = 'product.created' AND "
                             "detail LIKE 'Kill %'"));
            stored = unanswered && unanswered->product && db.hasArticle(unanswered->sku);
            if (unanswered && unanswered->product) {
                QCOMPARE(db.hasActivity(unanswered->name), stored);
                ++(stored ? kept : dropped);
            }
        }
        QVERIFY2(!overall.hasExpired(), "the trials took too long");
        qInfo("unanswered new articles at the kill: %d stored whole, %d not at all", kept, dropped);
    }
};

QTEST_GUILESS_MAIN(TestStandInKill)
#include "test_service_kill.moc"
