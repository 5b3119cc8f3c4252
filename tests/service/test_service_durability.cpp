// The stand-in service killed with SIGKILL and started again on the same data root: every
// write it acknowledged (an article edit, a bulk edit, a note, a new article, an order form, a
// quotation, a conversation, a teammate, catalogue preferences) is there after the restart, read
// back through its own routes, and the workspace revision did not go back; a write on its way
// at the kill is there whole or not at all, and the store still answers.
#include "support/blocking_http.h"
#include "support/await_task.h"
#include "support/stand_in.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";
constexpr int kWaitMs = 60000;
// Two kinds of write times three moments make six combinations, so twelve trials run each of them
// twice.
constexpr int kInFlightTrials = 12;

// The revision arrives as text. -1 stands for an answer without one, which a caller must rule out
// before using it as a lower bound.
std::int64_t revisionOf(const HttpAnswer& answer)
{
    const auto text = stringAt(answer.json, "revision");
    return text.empty() ? -1 : std::stoll(text);
}

// The pointer leads into `list` and is valid only as long as that lives. The first match wins;
// null means no match or no array.
const Json* recordWith(const Json& list, const char* key, const std::string& value)
{
    if (!list.is_array()) return nullptr;
    for (const auto& record : list)
        if (record.is_object() && record.value(key, Json()) == Json(value)) return &record;
    return nullptr;
}

// One running service on a data root shared across restarts, with the owner signed in.
class Service
{
public:
    // Starts a process on `root` and signs in anew, so nothing after a restart depends on a
    // session from before the kill. A failed start leaves the cookie empty, which ready() reports.
    explicit Service(const QString& root)
    {
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        options.dataRoot = root;
        m_service = std::make_unique<StandInService>(options);
        if (m_service->started())
            m_cookie = signInAt(m_service->apiBase(), QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword))
                           .sessionCookie();
    }

    [[nodiscard]] bool ready() const { return m_service->started() && !m_cookie.isEmpty(); }
    [[nodiscard]] QString failure() const
    {
        // Only meaningful once ready() is false: a service that did start is taken to have failed
        // at the sign-in.
        return m_service->started() ? QStringLiteral("the owner's sign-in failed") : m_service->failure();
    }

    // A null body is sent as no bytes at all, not as the text "null".
    HttpAnswer call(const QString& path, const QByteArray& method = "GET", const Json& body = nullptr) const
    {
        return sendRequest(m_service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), m_cookie);
    }
    [[nodiscard]] std::int64_t revision() const { return revisionOf(call(QStringLiteral("/workspace-version"))); }
    [[nodiscard]] Json exported() const { return call(QStringLiteral("/export")).json; }
    [[nodiscard]] QString apiBase() const { return m_service->apiBase(); }
    [[nodiscard]] const QString& cookie() const { return m_cookie; }

    // SIGKILL: nothing of the service's own shutdown runs.
    bool kill()
    {
        // Waiting for the process to end matters as much as the signal, because the next service
        // opens the same data root. The result is false when the process had already stopped, so a
        // true answer also says it was alive until now.
        m_service->process().kill();
        return m_service->process().waitForFinished(kWaitMs);
    }
    [[nodiscard]] bool running() const { return m_service->process().state() != QProcess::NotRunning; }

private:
    std::unique_ptr<StandInService> m_service;
    QString m_cookie;
};

// The value at `key` of an object; null for anything else.
const Json& at(const Json& record, const char* key)
{
    // A shared null lets missing keys be chained, as in at(at(article, "note"), "text"), without
    // throwing. The result is a reference into `record`: taken from a temporary, it must be used
    // in the same expression or copied.
    static const Json none;
    if (!record.is_object()) return none;
    const auto found = record.find(key);
    return found == record.end() ? none : *found;
}

// When the kill comes: half the request written, all of it written, or its answer's head read.
enum class Moment { halfSent, sent, answered };

// Sends one write and kills the service at `moment`; whether a success was answered by then.
bool sendAndKill(Service& service, const QString& path, const QByteArray& method, const QByteArray& payload,
                 Moment moment)
{
    // Only the path of this address goes into the hand-written request below, so `path` must carry
    // no query.
    const QUrl url(service.apiBase() + path);
    // A plain socket is used here because the request must stop midway: the head announces the
    // full length, and only half of the payload follows.
    if (moment == Moment::halfSent) {
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        // The service is still running after this return; the caller's check that it has stopped
        // turns that into a failure.
        if (!socket.waitForConnected(kWaitMs)) return false;
        socket.write(method + ' ' + url.path().toUtf8() + " HTTP/1.1\r\nHost: " + url.host().toUtf8() +
                     "\r\nCookie: " + service.cookie().toUtf8() +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) +
                     "\r\n\r\n" + payload.left(payload.size() / 2));
        // Empties the socket's own buffer before the kill, otherwise the half request might never
        // have left this process. An error or a timeout also ends the loop.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {}
        service.kill();
        return false;
    }
    QNetworkAccessManager http;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Keeps the manager's cookie jar out of the request, so the session cookie set by hand is the
    // one sent.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Cookie", service.cookie().toUtf8());
    QNetworkReply* reply = http.sendCustomRequest(request, method, payload);
    // Fits the two routes the trials use: a new article answers 201, a bulk edit 200. Other POST
    // routes in this test answer 200 and would be counted as not answered.
    const int success = method == "POST" ? 201 : 200;
    bool answered = false;
    // May be called more than once: the first call records whether a success had arrived and
    // kills, and later ones return at the top, leaving `answered` alone. Without a status yet the
    // attribute reads as 0, which is no success.
    const auto killNow = [&] {
        if (!service.running()) return;
        answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == success;
        service.kill();
    };
    // The signal comes once the answer's head is read, so the status is known while the body may
    // still be on its way.
    if (moment == Moment::answered) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, killNow);
    } else {
        // A total of 0 would also satisfy done == total, hence the first condition. The service
        // may be anywhere in its work when the last byte has left, and that is the uncertainty
        // wanted here.
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 done, qint64 total) {
            if (total > 0 && done == total) killNow();
        });
    }
    // Runs the event loop, without which neither signal would arrive.
    spinUntil([&] { return !service.running() || reply->isFinished(); }, kWaitMs);
    // Covers a wait that ended without the awaited signal, so the service is not left running on
    // this path either.
    killNow();
    reply->abort();
    return answered;
}

// Returns a copy, or null for an unknown id; at() turns that null into another null, so a missing
// article makes a check false and does not throw.
Json articleOf(const Json& exported, const std::string& id)
{
    const auto* found = recordWith(at(exported, "catalogue"), "id", id);
    return found ? *found : Json();
}

// A write made against the first service and how to find it in the export of the second.
struct Write
{
    const char* what;
    std::function<HttpAnswer(const Service&)> send;
    // The status that counts as acknowledged; a refused write must not be looked for after the
    // restart.
    int status = 200;
    std::function<bool(const Json& exported)> stored;
};

// Builds the writes without sending them. They touch different articles, so no edit makes the
// stamp or note revision read from `before` stale for another.
std::vector<Write> writesOfEveryKind(const Json& before)
{
    // Returns a copy of the stamp, but holds `before` by reference and is called only when the
    // edit is sent. The export must therefore outlive the sends; the `stored` checks do not need
    // it.
    const auto stampOf = [&](const char* id) { return at(articleOf(before, id), "updatedAt"); };
    const auto storedRevision = at(at(articleOf(before, "itm-0003"), "note"), "revision");
    // An article without a note counts as revision 0, which is then sent with its first note.
    const auto noteRevision = storedRevision.is_number_integer() ? storedRevision.get<std::int64_t>() : 0;
    return {
        {"an article edit",
         [=](const Service& s) {
             return s.call(QStringLiteral("/catalogue/items/itm-0002/edit"), "PUT",
                           Json{{"updatedAt", stampOf("itm-0002")},
                                {"requestId", "dur-edit"},
                                {"fields", {{"name", "Durable Anarkali"}, {"pricePaise", 123450}}}});
         },
         200,
         [](const Json& e) {
             // Name and price were sent in one edit, so both must be there; one alone means it was
             // stored in part.
             const auto article = articleOf(e, "itm-0002");
             return at(article, "name") == Json("Durable Anarkali") && at(article, "pricePaise") == Json(123450);
         }},
        {"a bulk edit",
         [](const Service& s) {
             return s.call(QStringLiteral("/catalogue/items/bulk-edit"), "PUT",
                           Json{{"ids", {"itm-0005", "itm-0006"}}, {"requestId", "dur-bulk"},
                                {"fields", {{"category", "Durable Group"}}}});
         },
         200,
         [](const Json& e) {
             return at(articleOf(e, "itm-0005"), "category") == Json("Durable Group") &&
                    at(articleOf(e, "itm-0006"), "category") == Json("Durable Group");
         }},
        {"a note",
         [=](const Service& s) {
             return s.call(QStringLiteral("/catalogue/items/itm-0003/note"), "PUT",
                           Json{{"revision", noteRevision}, {"text", "Keep two boxes for Diwali"}, {"requestId", "dur-note"}});
         },
         200,
         [](const Json& e) {
             return at(at(articleOf(e, "itm-0003"), "note"), "text") == Json("Keep two boxes for Diwali");
         }},
        {"a new article",
         [](const Service& s) {
             return s.call(QStringLiteral("/products"), "POST",
                           Json{{"name", "Durable Dupatta"}, {"sku", "DUR-0001"}, {"category", "Kurtis"},
                                {"unit", "piece"}, {"minQty", 1}, {"pricePaise", 54000}, {"taxBps", 500}});
         },
         201,
         [](const Json& e) {
             // The service chooses the new article's id, so the SKU is what finds it again.
             const auto* article = recordWith(at(e, "catalogue"), "sku", "DUR-0001");
             return article && at(*article, "name") == Json("Durable Dupatta");
         }},
        {"an order form",
         [](const Service& s) {
             const Json line{{"productId", "itm-0004"}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                             {"quantity", 7},           {"unit", "piece"},     {"rateBasis", "piece"}};
             const Json form{{"leadId", "cus-0003"}, {"orderDate", "2026-12-30"}, {"deliveryDate", nullptr},
                             {"discountBps", 0},     {"overrideStockBlock", false}, {"status", "Draft"},
                             {"lines", Json::array({line})}};
             // The order's id is chosen here, so it can be looked up after the restart; a new
             // order goes out with expected version 0.
             return s.call(QStringLiteral("/order-forms"), "POST",
                           Json{{"id", "ord-durable-1"}, {"mutationId", "dur-order"}, {"expectedVersion", 0}, {"form", form}});
         },
         200,
         [](const Json& e) {
             const auto* order = recordWith(at(e, "orderForms"), "id", "ord-durable-1");
             // Searches the order's whole text for the article, so the check does not depend on
             // how the export lays out its lines.
             return order && order->dump().find("itm-0004") != std::string::npos;
         }},
        {"a quotation",
         [](const Service& s) {
             return s.call(QStringLiteral("/quotes"), "POST",
                           Json{{"requestId", "dur-quote"},
                                {"leadId", "cus-0001"},
                                {"validUntil", "2027-01-14"},
                                {"terms", "Durable terms"},
                                {"discountBps", 0},
                                {"lines", {{{"productId", "itm-0007"}, {"quantity", 4}, {"variant", ""}}}}});
         },
         200,
         [](const Json& e) { return recordWith(at(e, "quotations"), "terms", "Durable terms") != nullptr; }},
        {"a conversation",
         [](const Service& s) {
             return s.call(QStringLiteral("/leads/cus-0001/activities"), "POST",
                           Json{{"note", "Called about the durable order"}, {"nextFollowUp", "2027-01-05"}});
         },
         200,
         [](const Json& e) {
             return recordWith(at(e, "conversations"), "note", "Called about the durable order") !=
                    nullptr;
         }},
        {"a teammate",
         [](const Service& s) {
             return s.call(QStringLiteral("/team"), "POST",
                           Json{{"name", "Durable Teammate"}, {"email", "durable@kesarbagh.example"},
                                {"password", "Durable-staff-2026"}});
         },
         200,
         [](const Json& e) {
             return recordWith(at(e, "team"), "email", "durable@kesarbagh.example") != nullptr;
         }},
    };
}

} // namespace

// The two tests complement each other: the first kills after the writes were answered and expects
// all of them, the second kills during a write and accepts either outcome as long as it is
// complete.
class TestServiceDurability : public QObject
{
    Q_OBJECT

private slots:
    void acknowledgedWritesSurviveAKill()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // These three outlive the inner block, whose end destroys the first service before the
        // second starts on the same root.
        std::vector<Write> writes;
        std::int64_t acknowledgedRevision = -1;
        Json preferences;
        {
            Service first(root.path());
            QVERIFY2(first.ready(), qPrintable(first.failure()));
            const auto before = first.exported();
            // Without the catalogue the stamps for the edits would be null, so the test stops here
            // and not at a confusing refusal.
            QVERIFY(before.contains("catalogue"));
            writes = writesOfEveryKind(before);
            for (const auto& write : writes) {
                const auto answer = write.send(first);
                QVERIFY2(answer.status == write.status,
                         qPrintable(QStringLiteral("%1: %2 %3").arg(QLatin1String(write.what)).arg(answer.status).arg(qs(answer.error()))));
            }
            // Read after the listed writes but before the preferences are saved, so it is a lower
            // bound for the revision after the restart and not the exact value.
            acknowledgedRevision = first.revision();
            // The last write is acknowledged by its answer; the kill follows it at once.
            const auto saved = first.call(QStringLiteral("/catalogue/preferences"), "PUT", Json{{"view", "list"}});
            QVERIFY(first.kill());
            QCOMPARE(saved.status, 200);
            preferences = saved.json;
        }

        Service second(root.path());
        QVERIFY2(second.ready(), qPrintable(second.failure()));
        const auto after = second.exported();
        for (const auto& write : writes) QVERIFY2(write.stored(after), write.what);
        QCOMPARE(second.call(QStringLiteral("/catalogue/preferences")).json, preferences);
        // Rules out the -1 of an unreadable revision, against which the next comparison would
        // prove nothing.
        QVERIFY(acknowledgedRevision > 0);
        QVERIFY2(second.revision() >= acknowledgedRevision, "the workspace revision went back");
    }

    // A bulk edit of a page of articles, or a new article with its activity entry, killed with half
    // the request sent, once all of it has left, or once its answer arrives: after the restart it
    // is stored whole or not at all, stored when it was answered, and the store answers its reads.
    void aWriteInFlightIsWholeOrNothing()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Counted for the closing message only; no trial depends on them.
        int stored = 0, absent = 0;
        for (int trial = 0; trial < kInFlightTrials; ++trial) {
            const bool bulk = trial % 2 == 0;
            // Makes category, SKU and name unique to the trial. The root is shared by all trials,
            // so what an earlier one stored must not be taken for this one's.
            const auto tag = std::to_string(trial);
            std::vector<std::string> ids;
            std::int64_t revisionBefore = -1;
            bool answered = false;
            {
                Service service(root.path());
                QVERIFY2(service.ready(), qPrintable(service.failure()));
                // The copy is needed because the answer it is read from is gone at the end of this
                // statement.
                const auto listed = at(service.call(QStringLiteral("/catalogue/items?paged=true")).json, "items");
                for (const auto& item : listed.is_array() ? listed : Json::array())
                    if (at(item, "id").is_string()) ids.push_back(at(item, "id").get<std::string>());
                // A write that stops partway can only be seen if it covers several articles.
                QVERIFY(ids.size() >= 10);
                revisionBefore = service.revision();

                const Json body = bulk ? Json{{"ids", ids}, {"fields", {{"category", "In flight " + tag}}}}
                                       : Json{{"name", "In flight " + tag}, {"sku", "FLIGHT-" + tag},
                                              {"category", "Kurtis"}, {"unit", "piece"}, {"minQty", 1},
                                              {"pricePaise", 1000 + trial}, {"taxBps", 500}};
                // Trials 0 and 1 give halfSent, 2 and 3 sent, 4 and 5 answered, then it starts
                // over. Trial 9 gives 9 / 2 = 4 and 4 % 3 = 1: a new article, killed once sent.
                const auto moment = Moment(trial / 2 % 3);
                answered = sendAndKill(service, bulk ? QStringLiteral("/catalogue/items/bulk-edit") : QStringLiteral("/products"),
                                       bulk ? "PUT" : "POST", QByteArray::fromStdString(body.dump()), moment);
                QVERIFY(!service.running());
                if (moment == Moment::answered) QVERIFY2(answered, "the answer's head came without a success");
            }

            Service again(root.path());
            QVERIFY2(again.ready(), qPrintable(again.failure()));
            // The store must open and serve ordinary reads before its contents are judged.
            QCOMPARE(again.call(QStringLiteral("/bootstrap?catalogue=summary&mode=workspace")).status, 200);
            QCOMPARE(again.call(QStringLiteral("/catalogue/items?paged=true")).status, 200);
            const auto exported = again.exported();
            bool there = false;
            if (bulk) {
                std::size_t moved = 0;
                for (const auto& id : ids)
                    moved += at(articleOf(exported, id), "category") == Json("In flight " + tag);
                // Any count between none and all means the bulk edit was split by the kill.
                QVERIFY2(moved == 0 || moved == ids.size(), qPrintable(QStringLiteral("%1 of %2 articles moved").arg(moved).arg(ids.size())));
                there = moved == ids.size();
            } else {
                const auto* article = recordWith(at(exported, "catalogue"), "sku", "FLIGHT-" + tag);
                const auto log = again.call(QStringLiteral("/audit")).json;
                bool logged = false;
                // Action and detail must match in the same entry, since the log also holds the
                // articles created by earlier trials.
                for (const auto& entry : log)
                    logged = logged || (at(entry, "action") == Json("product.created") &&
                                        at(entry, "detail") == Json("In flight " + tag));
                // The article and its log entry must be stored together: either one without the
                // other fails the trial.
                QCOMPARE(logged, article != nullptr);
                if (article) QCOMPARE(at(*article, "pricePaise"), Json(1000 + trial));
                there = article != nullptr;
            }
            // Holds in one direction only: a write without an answer may still have been stored.
            if (answered) QVERIFY2(there, "an answered write was lost");
            QVERIFY(again.revision() >= revisionBefore);
            ++(there ? stored : absent);
            // The checking service is killed too, so the next trial again opens a root whose last
            // service had no chance to shut down.
            QVERIFY(again.kill());
        }
        // The split depends on timing and differs between runs, so it is reported and not checked.
        qInfo("writes in flight at the kill: %d stored whole, %d not at all", stored, absent);
    }
};

// Provides the application object that the sockets and the network manager need for their events,
// without requiring a display.
QTEST_GUILESS_MAIN(TestServiceDurability)
#include "test_service_durability.moc"
