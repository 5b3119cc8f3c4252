// The stand-in's order forms at a wholesaler's scale: a workspace seeded with a hundred times the
// orders lists them as stored (counts, newest first, numbering, search), and a save or a list
// there costs the service no more work than in a small one. Work is the service's own CPU time,
// which a loaded machine stretches far less than the time an answer takes, and the two services
// take turns so both meet the same load.
#include "support/blocking_http.h"
#include "support/stand_in.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

constexpr int kPlanned = 10; // the demo's own order forms, beside the generated ones
constexpr int kHistory = 48; // and the half year before them, numbered below them
constexpr int kSmallBook = 50;
constexpr int kLargeBook = 5000;
constexpr int kWarmRounds = 3;
constexpr int kRounds = 12;
// Work that grows with the book is tens of times more at a hundred times the orders; a machine
// busy with other work stretches both services' work alike, and never by this much.
constexpr double kMostRatio = 3.0;

std::string textAt(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t integerAt(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

// The CPU time a process has used so far, every thread counted (ended ones too), in ms.
double cpuMs(qint64 pid)
{
    clockid_t clock{};
    timespec used{};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
    return double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6;
}

// A demo stand-in with `orders` generated order forms beside the planned ones, signed in as its
// owner once its read-ahead (records, catalogue, the owner's snapshot) has ended.
struct Book
{
    QTemporaryDir gate;
    std::unique_ptr<StandInService> service;
    QString owner;
    std::string article;
    std::int64_t stored = 0; // order forms in the workspace
    int made = 0;
    double saveMs = 0;
    double listMs = 0;

    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body = nullptr) const
    {
        return sendRequest(service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), owner);
    }
};

Json orderForm(const std::string& article, double quantity, const char* status = "Draft", const char* number = "")
{
    const Json line{{"productId", article}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                    {"quantity", quantity},  {"unit", "piece"},     {"rateBasis", "piece"}};
    return Json{{"leadId", "cus-0003"}, {"number", number}, {"orderDate", "2026-12-30"}, {"deliveryDate", nullptr},
                {"discountBps", 0},     {"overrideStockBlock", false}, {"status", status},
                {"lines", Json::array({line})}};
}

} // namespace

class TestStandInOrderScale : public QObject
{
    Q_OBJECT

private:
    Book m_small, m_large;

    static void open(Book& book, int orders)
    {
        QVERIFY(book.gate.isValid());
        QFile go(QDir(book.gate.path()).filePath(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--orders"), QString::number(orders)};
        options.environment.insert(QStringLiteral("NABRU_WARM_GATE"), book.gate.path());
        book.service = std::make_unique<StandInService>(options);
        book.stored = kPlanned + kHistory + orders;
        QVERIFY2(book.service->started(), qPrintable(book.service->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(book.gate.path()).exists(QStringLiteral("done")), 120000);
        book.owner = demoSignInAt(book.service->apiBase()).sessionCookie();
        QVERIFY(!book.owner.isEmpty());
        const auto found = book.send(QStringLiteral("/order-forms/lookup?q=&limit=100&offset=0"), "GET");
        QCOMPARE(found.status, 200);
        for (const auto& item : found.json["items"])
            if (textAt(item, "availabilityPolicy") == "can_produce" && textAt(item, "unit") == "piece" &&
                item.contains("pricePaise")) {
                book.article = textAt(item, "id");
                break;
            }
        QVERIFY(!book.article.empty());
    }

    // A new order form saved, then changed, then the first page of the list; what each cost the
    // service is added to the book's sums when `counted`.
    static void round(Book& book, bool counted)
    {
        const auto pid = book.service->process().processId();
        const auto id = "ord-scale-" + std::to_string(++book.made);
        const auto before = cpuMs(pid);
        const auto created = book.send(QStringLiteral("/order-forms"), "POST",
                                       Json{{"id", id},
                                            {"mutationId", id + "-made"},
                                            {"expectedVersion", 0},
                                            {"form", orderForm(book.article, 2)}});
        QVERIFY2(created.status == 200, created.body.constData());
        const auto changed = book.send(QStringLiteral("/order-forms/") + QString::fromStdString(id), "PUT",
                                       Json{{"mutationId", id + "-changed"},
                                            {"expectedVersion", integerAt(created.json, "version")},
                                            {"form", orderForm(book.article, 3)}});
        QVERIFY2(changed.status == 200, changed.body.constData());
        const auto saved = cpuMs(pid);
        const auto listed = book.send(QStringLiteral("/order-forms?q=&page=0&customerId="), "GET");
        QCOMPARE(listed.status, 200);
        QCOMPARE(integerAt(listed.json, "total"), ++book.stored);
        const auto after = cpuMs(pid);
        QVERIFY(before >= 0 && after >= 0);
        if (!counted) return;
        book.saveMs += saved - before;
        book.listMs += after - saved;
    }

private slots:
    void initTestCase()
    {
        open(m_small, kSmallBook);
        if (QTest::currentTestFailed()) return;
        open(m_large, kLargeBook);
    }

    void aLargeBookListsAsStored()
    {
        const auto first = m_large.send(QStringLiteral("/order-forms?q=&page=0&customerId="), "GET");
        QCOMPARE(first.status, 200);
        const auto total = integerAt(first.json, "total");
        QCOMPARE(total, std::int64_t(kPlanned + kHistory + kLargeBook));
        QCOMPARE(first.json["items"].size(), std::size_t(40));

        // Newest first, across the pages too.
        const auto second = m_large.send(QStringLiteral("/order-forms?q=&page=1&customerId="), "GET");
        QCOMPARE(second.status, 200);
        std::vector<std::string> stamps;
        for (const auto* page : {&first, &second})
            for (const auto& item : page->json["items"]) stamps.push_back(textAt(item, "createdAt"));
        QCOMPARE(stamps.size(), std::size_t(80));
        QVERIFY(std::is_sorted(stamps.rbegin(), stamps.rend()));

        // The states add up to the whole book, and the pending count is the pending list's.
        std::int64_t states = 0;
        for (const auto* status : {"Draft", "Pending%20approval", "Accepted", "Partially%20dispatched", "Fulfilled", "Rejected",
                                   "Cancelled"}) {
            const auto listed = m_large.send(QStringLiteral("/order-forms?q=&page=0&status=") + QLatin1String(status), "GET");
            QCOMPARE(listed.status, 200);
            states += integerAt(listed.json, "total");
        }
        QCOMPARE(states, total);
        const auto pending = m_large.send(QStringLiteral("/order-forms?q=&page=0&pendingOnly=true"), "GET");
        QCOMPARE(integerAt(pending.json, "total"), integerAt(first.json, "pendingCount"));
        QVERIFY(integerAt(pending.json, "total") > 0);

        // Numbered after the highest number; one number is found by a search for it.
        const auto next = m_large.send(QStringLiteral("/order-forms/next-number"), "GET");
        QCOMPARE(textAt(next.json, "nextNumber"), std::string("SO-") + std::to_string(100 + kPlanned + kLargeBook + 1));
        const auto found = m_large.send(QStringLiteral("/order-forms?q=so-0200&page=0"), "GET");
        QCOMPARE(integerAt(found.json, "total"), std::int64_t(1));
        QCOMPARE(textAt(found.json["items"][0], "number"), std::string("SO-0200"));
    }

    // Numbers, what accepted order forms hold and the lists follow each save, the large book's too.
    void theBookFollowsEverySave_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("small book") << false;
        QTest::newRow("large book") << true;
    }

    void theBookFollowsEverySave()
    {
        QFETCH(bool, large);
        auto& book = large ? m_large : m_small;
        const auto reserved = [&] {
            const auto answer = book.send(QStringLiteral("/order-forms/articles"), "POST", Json{{"ids", {book.article}}});
            return answer.json["items"][0].value("reservedQty", -1.0);
        };
        const auto next = [&] { return textAt(book.send(QStringLiteral("/order-forms/next-number"), "GET").json, "nextNumber"); };
        const auto save = [&](const std::string& id, std::int64_t version, Json form) {
            Json body{{"mutationId", id + "-" + std::to_string(version)}, {"expectedVersion", version}, {"form", std::move(form)}};
            if (version == 0) body["id"] = id;
            return version == 0 ? book.send(QStringLiteral("/order-forms"), "POST", body)
                                : book.send(QStringLiteral("/order-forms/") + QString::fromStdString(id), "PUT", body);
        };
        const auto held = reserved();

        const auto taken = save("ord-follow-taken", 0, orderForm(book.article, 1, "Draft", "SO-0111"));
        QCOMPARE(taken.status, 409);
        QCOMPARE(taken.error(), std::string("Order number SO-0111 is already used by another order form."));

        const auto made = save("ord-follow", 0, orderForm(book.article, 4, "Accepted", "SO-70000"));
        QVERIFY2(made.status == 200, made.body.constData());
        ++book.stored;
        QCOMPARE(next(), std::string("SO-70001"));
        QCOMPARE(reserved(), held + 4);

        const auto changed = save("ord-follow", 1, orderForm(book.article, 6, "Accepted", "SO-70100"));
        QVERIFY2(changed.status == 200, changed.body.constData());
        QCOMPARE(next(), std::string("SO-70101"));
        QCOMPARE(reserved(), held + 6);
        // The number it gave up is free again.
        QCOMPARE(save("ord-follow-freed", 0, orderForm(book.article, 1, "Draft", "SO-70000")).status, 200);
        ++book.stored;

        const auto drafted = save("ord-follow", 2, orderForm(book.article, 6, "Draft", "SO-0112-B"));
        QVERIFY2(drafted.status == 200, drafted.body.constData());
        QCOMPARE(reserved(), held);
        QCOMPARE(next(), std::string("SO-70001"));
        const auto listed = book.send(QStringLiteral("/order-forms?q=so-70100&page=0"), "GET");
        QCOMPARE(integerAt(listed.json, "total"), std::int64_t(0));
        const auto mine = book.send(QStringLiteral("/order-forms?q=so-0112-b&page=0&customerId=cus-0003"), "GET");
        QCOMPARE(integerAt(mine.json, "total"), std::int64_t(1));
        QCOMPARE(textAt(mine.json["items"][0], "id"), std::string("ord-follow"));
    }

    void savesAndTheListCostTheSameInALargeBook()
    {
        for (int i = 0; i < kWarmRounds + kRounds && !QTest::currentTestFailed(); ++i) {
            round(m_small, i >= kWarmRounds);
            round(m_large, i >= kWarmRounds);
        }
        if (QTest::currentTestFailed()) return;
        QVERIFY(m_small.saveMs > 0 && m_small.listMs > 0);
        const auto saves = m_large.saveMs / m_small.saveMs;
        const auto lists = m_large.listMs / m_small.listMs;
        const auto figures = QStringLiteral("service CPU for %1 rounds: saves %2 ms at %3 orders, %4 ms at %5; "
                                            "lists %6 ms, %7 ms")
                                 .arg(kRounds)
                                 .arg(m_small.saveMs, 0, 'f', 1)
                                 .arg(kPlanned + kSmallBook)
                                 .arg(m_large.saveMs, 0, 'f', 1)
                                 .arg(kPlanned + kLargeBook)
                                 .arg(m_small.listMs, 0, 'f', 1)
                                 .arg(m_large.listMs, 0, 'f', 1);
        qInfo().noquote() << figures;
        QVERIFY2(saves <= kMostRatio, qPrintable(figures));
        QVERIFY2(lists <= kMostRatio, qPrintable(figures));
    }
};

QTEST_GUILESS_MAIN(TestStandInOrderScale)
#include "test_service_order_scale.moc"
