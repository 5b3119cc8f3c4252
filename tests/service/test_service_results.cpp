// What the stand-in service works out and keeps, over real HTTP on loopback: edits that
// arrive within the same millisecond, amounts and quantities at and beyond their bounds on
// every route that takes them (the service answering health after each), quotations priced
// at the bounds, and the rates a teammate without the rates right may not read in one.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QUrl>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>


namespace {

// Both passwords are given to the service when it starts. The owner signs in with the first; the
// second is also set for the teammate added in initTestCase.
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";
constexpr auto kNoRates = "meera@kesarbagh.example";
constexpr auto kRaceArticle = "itm-0002";
// Each trial sends three edits, so the race makes 450 requests, and the last name stored must be
// "Race B 149".
constexpr int kRaceTrials = 150;

// What a teammate without the rates right must not find in a quotation.
constexpr const char* kQuoteRateKeys[] = {"ratePaise", "taxBps", "grossPaise", "subtotalPaise", "discountPaise",
                                          "taxPaise", "totalPaise"};

// One keep-alive connection that writes each request whole in one go and reads the answer by
// its length, so that requests follow each other within a millisecond.
class FastClient
{
public:
    FastClient(const QString& origin, QString cookie) : m_url(origin), m_cookie(std::move(cookie).toStdString())
    {
        // The Host header and connect() both use the URL's port, so the origin must name one
        // explicitly.
        m_host = m_url.host().toStdString() + ":" + std::to_string(m_url.port());
    }
    ~FastClient() { disconnect(); }
    // A copy would hold the same descriptor, and both destructors would close it.
    FastClient(const FastClient&) = delete;
    FastClient& operator=(const FastClient&) = delete;

    // Any failure to connect, write or read returns the answer without a status being set, and
    // callers notice it through their status check. Only answers with a Content-Length are
    // understood; one without it, such as a chunked answer, counts as a failure.
    HttpAnswer send(const std::string& method, const std::string& path, const Json& body = nullptr)
    {
        // A null body means a request without content, sent without the two content headers.
        const auto text = body.is_null() ? std::string() : body.dump();
        auto request = method + " " + path + " HTTP/1.1\r\nHost: " + m_host + "\r\nCookie: " + m_cookie +
                       "\r\nConnection: keep-alive\r\n";
        if (!body.is_null())
            request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) + "\r\n";
        request += "\r\n" + text;
        HttpAnswer answer;
        // The socket is opened on first use, and again whenever the previous exchange ended in
        // disconnect().
        if (m_socket < 0) connect();
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test process. A partial write is treated as a failure, not
        // continued.
        if (m_socket < 0 || ::send(m_socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return answer;
        std::string received;
        std::size_t headEnd = std::string::npos, length = 0;
        bool closing = false;
        char chunk[16384];
        // Reads on until the blank line is found, then until the body is complete. With a head of
        // 120 bytes and a length of 300, it stops at 120 + 4 + 300 = 424 bytes.
        while (headEnd == std::string::npos || received.size() < headEnd + 4 + length) {
            const auto got = ::recv(m_socket, chunk, sizeof chunk, 0);
            // Zero means the service closed the connection; a negative result is an error or the
            // receive limit set in connect() running out.
            if (got <= 0) return answer;
            received.append(chunk, std::size_t(got));
            // Searches everything received so far, not just the new chunk, so a blank line split
            // between two reads is still found. Once found, the head is not parsed again.
            if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
                // Header names are case-insensitive, so the head is lowered once for both lookups.
                const auto head = QByteArray::fromStdString(received.substr(0, headEnd)).toLower();
                const auto at = head.indexOf("content-length:");
                if (at < 0) return answer;
                // 15 is the length of "content-length:"; the value runs from there to the end of
                // that line.
                length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toULongLong();
                closing = head.contains("connection: close");
            }
        }
        // The service ends a connection after so many requests; the next request opens another.
        if (closing) disconnect();
        // "HTTP/1.1 " takes nine characters, so the three digits at offset 9 are the status:
        // "HTTP/1.1 409 Conflict" gives 409.
        answer.status = std::stoi(received.substr(9, 3));
        answer.body = QByteArray::fromStdString(received.substr(headEnd + 4, length));
        // With exceptions turned off, a body that is not JSON gives a discarded value and the
        // status can still be checked.
        answer.json = Json::parse(answer.body.toStdString(), nullptr, false);
        return answer;
    }

private:
    // Leaves m_socket at -1 when the service cannot be reached, which send() tests before writing.
    // The host has to be a numeric IPv4 address, because inet_pton looks up no names.
    void connect()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_url.port()));
        ::inet_pton(AF_INET, m_url.host().toLatin1().constData(), &address.sin_addr);
        // Turns off Nagle's algorithm, which could hold back a small request while earlier data is
        // unacknowledged and spread the edits over more than a millisecond.
        const int on = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A service that stops answering ends the read after 30 seconds instead of hanging the
        // test run.
        timeval limit{30, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) disconnect();
    }
    void disconnect()
    {
        if (m_socket >= 0) ::close(m_socket);
        // The reset makes a second call do nothing and tells send() to open a new connection.
        m_socket = -1;
    }

    QUrl m_url;
    int m_socket = -1;
    std::string m_host;
    std::string m_cookie;
};

// The stamp names the version the edit is based on; the service refuses the edit if the article
// has moved on since.
Json editBody(const std::string& stamp, const std::string& name)
{
    return Json{{"updatedAt", stamp}, {"fields", {{"name", name}}}};
}

// "<digits:N>" and "<letters:N>" in a table body stand for N nines or N letters; "<n>" for a
// number of its own to each row, so that articles made by the table never share a code.
QByteArray expanded(QString body, int row)
{
    static const QRegularExpression run(QStringLiteral("<(digits|letters|brackets):(\\d+)>"));
    // Replaces one marker per pass and matches again, because each replacement shifts the
    // positions after it. It ends because the fill characters 9, x and [ can never form a new
    // marker.
    for (auto match = run.match(body); match.hasMatch(); match = run.match(body)) {
        const auto kind = match.captured(1);
        const QChar fill = kind == QLatin1String("digits") ? QLatin1Char('9')
                           : kind == QLatin1String("letters") ? QLatin1Char('x')
                                                              : QLatin1Char('[');
        // "<digits:30>" becomes thirty nines. Writing the run as a marker keeps the table readable
        // where a row needs 50000 characters.
        body.replace(match.capturedStart(), match.capturedLength(), QString(match.captured(2).toInt(), fill));
    }
    body.replace(QStringLiteral("<n>"), QString::number(row));
    return jsonBody(jsonLiteral(body.toUtf8().constData()));
}

// Searches the serialised text, so a rate is found at any depth, in a line as well as in the
// totals. The quotes around the key make it match whole names only; a text value equal to a key
// would count as well.
bool carriesQuoteRates(const Json& quote)
{
    const auto text = quote.dump();
    return std::any_of(std::begin(kQuoteRateKeys), std::end(kQuoteRateKeys),
                       [&](const char* key) { return text.find(std::string("\"") + key + "\"") != std::string::npos; });
}

} // namespace

// One service runs for all the slots and keeps what they change, so they mostly work on different
// articles: the race renames itm-0002, the bounds table edits itm-0003, the refused numbers go to
// itm-0004 and the hidden rates use itm-0005. Quotation rows of the bounds table also use
// itm-0002, but do not look at its name.
class TestStandInResults : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    QString m_owner;
    QString m_noRates;
    std::string m_customer;
    // Goes up with every row sent and becomes "<n>" in expanded(), which keeps SKUs, emails and
    // request ids different between rows.
    int m_row = 0;

    QString api(const QString& path) const { return m_service->apiBase() + path; }
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        // A null body is sent as no bytes at all; passed through jsonBody it would be JSON
        // content.
        return sendRequest(api(path), method, body.is_null() ? QByteArray() : jsonBody(body), cookie);
    }
    QString login(const char* identity, const char* password) const
    {
        return signInAt(m_service->apiBase(), QString::fromLatin1(identity), QString::fromLatin1(password)).sessionCookie();
    }
    // Reads the article from the owner's catalogue list, and gives null if the id is not in it.
    // Callers check for that before relying on the result.
    Json ownersArticle(const std::string& id) const
    {
        const auto answer = send(QStringLiteral("/catalogue/items"), "GET", nullptr, m_owner);
        for (const auto& item : answer.json["items"])
            if (stringAt(item, "id") == id) return item;
        return nullptr;
    }
    // The fixed 1000 basis points, a 10 % discount, are part of the amounts worked out in
    // quotesAtTheBoundsPriceExactly, so changing them changes those figures.
    Json quoteBody(const std::string& requestId, const Json& lines) const
    {
        return Json{{"requestId", requestId}, {"leadId", m_customer}, {"validUntil", "2027-01-31"},
                    {"terms", "Ex-godown"},   {"discountBps", 1000},  {"lines", lines}};
    }
    // A new article at the given rate and tax, by the owner; its id.
    std::string newArticle(const std::string& sku, std::int64_t pricePaise, std::int64_t taxBps) const
    {
        const Json product{{"name", "Bound " + sku}, {"sku", sku}, {"category", "Kurtis"}, {"unit", "piece"},
                           {"minQty", 1}, {"pricePaise", pricePaise}, {"taxBps", taxBps}};
        const auto added = send(QStringLiteral("/products"), "POST", product, m_owner);
        // Anything but 201 gives an empty id, which the caller must check.
        return added.status == 201 ? stringAt(added.json["item"], "id") : std::string();
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<StandInService>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = login("harish", kOwnerPassword);
        QVERIFY(!m_owner.isEmpty());

        // A teammate who holds every catalogue and Tally right but the rates, and makes quotations.
        const auto keys = send(QStringLiteral("/access"), "GET", nullptr, m_owner).json["permissions"];
        const Json member{{"name", "Meera Iyer"}, {"email", kNoRates}, {"password", kStaffPassword}};
        QCOMPARE(send(QStringLiteral("/team"), "POST", member, m_owner).status, 200);
        Json grants = Json::object();
        // Stores true for each matching key and an explicit false for `catalogue.rates`. Other
        // rights are not written at all, so making quotations has to come from what the teammate
        // holds anyway, which is checked below.
        for (const auto& [key, held] : keys.items())
            if (key.starts_with("catalogue.") || key.starts_with("tally.")) grants[key] = key != "catalogue.rates";
        // Written before the teammate signs in, so the session starts with these grants in place.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kNoRates), QString::fromStdString(grants.dump())}));
        m_noRates = login(kNoRates, kStaffPassword);
        const auto access = send(QStringLiteral("/access"), "GET", nullptr, m_noRates);
        // Each default is the opposite of what is expected, so a key missing from the answer fails
        // the check instead of passing unnoticed.
        QCOMPARE(access.json["permissions"].value("catalogue.rates", true), false);
        QCOMPARE(access.json["permissions"].value("quotations.create", false), true);

        const auto customers = send(QStringLiteral("/customer-directory"), "GET", nullptr, m_owner);
        QVERIFY(!customers.json["items"].empty());
        m_customer = stringAt(customers.json["items"][0], "id");
    }

    // Edit A, then B and C both based on A's answer, back to back on one connection: however
    // close they come (often the same millisecond as A), B wins, C is refused as stale and the
    // stored article is B's.
    void twoEditsFromTheSameStampNeverBothWin()
    {
        // The path includes "/api" because FastClient is given the bare origin, not the API base
        // used by send().
        const auto path = std::string("/api/catalogue/items/") + kRaceArticle + "/edit";
        FastClient client(m_service->origin(), m_owner);
        auto stamp = stringAt(ownersArticle(kRaceArticle), "updatedAt");
        QVERIFY(!stamp.empty());
        for (int trial = 0; trial < kRaceTrials; ++trial) {
            const auto a = client.send("PUT", path, editBody(stamp, "Race A " + std::to_string(trial)));
            QCOMPARE(a.status, 200);
            const auto base = stringAt(a.json["item"], "updatedAt");
            // Stamps are compared as text, which follows time as long as they share one
            // fixed-width format. The new stamp must be strictly later even within the same
            // millisecond, or an edit based on the old one could not be told apart.
            QVERIFY2(base > stamp, base.c_str());
            const auto b = client.send("PUT", path, editBody(base, "Race B " + std::to_string(trial)));
            // C uses the same base as B. It can be recognised as stale only if B's save moved the
            // stamp on.
            const auto c = client.send("PUT", path, editBody(base, "Race C " + std::to_string(trial)));
            QVERIFY2(b.status == 200 && c.status == 409,
                     qPrintable(QStringLiteral("trial %1: %2 and %3").arg(trial).arg(b.status).arg(c.status)));
            QVERIFY(!c.error().empty());
            // B's stamp is the base of the next trial's A, so the trials form one unbroken chain
            // of edits to the same article.
            stamp = stringAt(b.json["item"], "updatedAt");
            QVERIFY2(stamp > base, stamp.c_str());
        }
        // Reads the article afresh, so that the final state is checked in the catalogue and not
        // just in the answers to the edits.
        const auto stored = ownersArticle(kRaceArticle);
        QCOMPARE(stored["name"], Json("Race B " + std::to_string(kRaceTrials - 1)));
        QCOMPARE(stringAt(stored, "updatedAt"), stamp);
    }

    void boundsAreHeldOnEveryRoute_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // Takes plain C strings only; rows whose body is put together as a std::string call
        // QTest::newRow themselves.
        const auto row = [](const char* name, const char* method, const char* path, const char* body, int status) {
            QTest::newRow(name) << QByteArray(method) << QString::fromLatin1(path) << QString::fromUtf8(body) << status;
        };
        // The edits below send no `updatedAt`, and the valid ones must still be accepted, so no
        // row depends on a stamp left by an earlier one.
        const auto edit = "/catalogue/items/itm-0003/edit";
        row("edit: packing at the bound", "PUT", edit, "{'fields':{'packingQuantity':'1000000'}}", 200);
        row("edit: packing 12.5", "PUT", edit, "{'fields':{'packingQuantity':'12.5'}}", 200);
        row("edit: packing one over", "PUT", edit, "{'fields':{'packingQuantity':'1000000.5'}}", 400);
        row("edit: packing 22 digits", "PUT", edit, "{'fields':{'packingQuantity':'1000000000000000000000'}}", 400);
        row("edit: packing 30 digits", "PUT", edit, "{'fields':{'packingQuantity':'<digits:30>'}}", 400);
        row("edit: packing 50000 digits", "PUT", edit, "{'fields':{'packingQuantity':'<digits:50000>'}}", 400);
        row("edit: packing as a huge number", "PUT", edit, "{'fields':{'packingQuantity':1e300}}", 400);
        row("edit: rate at the bound", "PUT", edit, "{'fields':{'pricePaise':100000000}}", 200);
        row("edit: rate one over", "PUT", edit, "{'fields':{'pricePaise':100000001}}", 400);
        // This is 2^64 - 1. Forced into a signed 64-bit number it would become -1, which a check
        // for "at most the bound" alone would let through.
        row("edit: rate beyond 64 bits", "PUT", edit, "{'fields':{'pricePaise':18446744073709551615}}", 400);
        row("edit: minimum beyond 64 bits", "PUT", edit, "{'fields':{'minQty':18446744073709551615}}", 400);
        row("edit: set of 50000 digits", "PUT", edit, "{'fields':{'setOf':'<digits:50000>'}}", 400);
        row("edit: name of 50000 letters", "PUT", edit, "{'fields':{'name':'<letters:50000>'}}", 400);
        // The brackets are inside a JSON string, so the request itself is not deeply nested; what
        // is tried is the text of the field.
        row("edit: sizes as 50000 brackets", "PUT", edit, "{'fields':{'sizes':'<brackets:50000>'}}", 400);
        row("edit: sizes as 1000 brackets", "PUT", edit, "{'fields':{'sizes':'<brackets:1000>'}}", 200);
        // The 128 and 129 letter rows mark the exact edge of the allowed request id length.
        row("edit: request id of 128 letters", "PUT", edit, "{'requestId':'<letters:128>','fields':{'setOf':'2'}}",
            200);
        row("edit: request id of 129 letters", "PUT", edit, "{'requestId':'<letters:129>','fields':{'setOf':'3'}}",
            400);
        row("edit: request id of 50000 letters", "PUT", edit,
            "{'requestId':'<letters:50000>','fields':{'setOf':'3'}}", 400);

        // Supplies the valid part of a new article. The given fields follow `minQty` directly, so
        // they must begin with a comma.
        const auto product = [](const char* fields) {
            return "{'name':'Bounded <n>','sku':'BOUND-<n>','category':'Kurtis','unit':'piece','minQty':1" +
                   std::string(fields) + "}";
        };
        const auto products = [&](const char* name, const char* fields, int status) {
            QTest::newRow(name) << QByteArray("POST") << QStringLiteral("/products")
                                << QString::fromStdString(product(fields)) << status;
        };
        products("new: rate at the bound", ",'pricePaise':100000000,'taxBps':500", 201);
        products("new: rate a thousand times the bound", ",'pricePaise':100000000000,'taxBps':500", 400);
        // One basis point over the whole: 10001 is 100.01 %.
        products("new: tax over 100 %", ",'pricePaise':1000,'taxBps':10001", 400);
        products("new: packing 22 digits", ",'pricePaise':1000,'taxBps':0,'packingQuantity':'1000000000000000000000'",
                 400);
        products("new: packing 50000 digits", ",'pricePaise':1000,'taxBps':0,'packingQuantity':'<digits:50000>'", 400);
        products("new: packing 2.5", ",'pricePaise':1000,'taxBps':0,'packingQuantity':'2.5'", 201);
        products("new: set of 50000 digits", ",'pricePaise':1000,'taxBps':0,'setOf':'<digits:50000>'", 400);
        products("new: description of 50000 letters", ",'pricePaise':1000,'taxBps':0,'description':'<letters:50000>'",
                 400);
        // Written out in full because product() already fixes `minQty` at 1.
        row("new: minimum one over", "POST", "/products",
            "{'name':'Min','sku':'MIN-1','category':'Kurtis','unit':'piece','minQty':1000001,'pricePaise':1,'taxBps':0}",
            400);

        const auto preview = "/catalogue/items/itm-0003/quantity-preview";
        row("count: at the bound", "POST", preview, "{'quantity':'1000000','date':'2026-12-31','godown':'Main'}", 200);
        row("count: one over", "POST", preview, "{'quantity':'1000001','date':'2026-12-31','godown':'Main'}", 400);
        row("count: 50000 digits", "POST", preview, "{'quantity':'<digits:50000>','date':'2026-12-31','godown':'Main'}",
            400);
        // As a number this is below 2 and well within the bound, so the refusal has to come from
        // the digits after the point.
        row("count: 50000 digits after a point", "POST", preview,
            "{'quantity':'1.<digits:50000>','date':'2026-12-31','godown':'Main'}", 400);
        row("count: date of 50000 digits", "POST", preview, "{'quantity':'1','date':'<digits:50000>','godown':'Main'}",
            400);
        row("count: godown of 50000 letters", "POST", preview,
            "{'quantity':'1','date':'2026-12-31','godown':'<letters:50000>'}", 400);

        // `extra` goes between the date and the lines and must begin with a comma when it is not
        // empty. `validUntil` comes last so that only the date rows need to give it.
        const auto quotes = [&](const char* name, const char* line, const char* extra, int status,
                                const char* validUntil = "2027-01-31") {
            const auto body = "{'requestId':'bound-<n>','leadId':'<customer>','validUntil':'" + std::string(validUntil) +
                              "'" + extra + ",'lines':[" + line + "]}";
            QTest::newRow(name) << QByteArray("POST") << QStringLiteral("/quotes") << QString::fromStdString(body)
                                << status;
        };
        quotes("quote: quantity at the bound", "{'productId':'itm-0002','quantity':1000000}", "", 200);
        quotes("quote: quantity one over", "{'productId':'itm-0002','quantity':1000001}", "", 400);
        quotes("quote: quantity as a huge real", "{'productId':'itm-0002','quantity':1e300}", "", 400);
        quotes("quote: discount as a huge real", "{'productId':'itm-0002','quantity':1}", ",'discountBps':1e300", 400);
        quotes("quote: date of 50000 digits", "{'productId':'itm-0002','quantity':1}", "", 400, "<digits:50000>");
        // February 2027 has 28 days: the text has the right shape but names no real day.
        quotes("quote: a day no calendar has", "{'productId':'itm-0002','quantity':1}", "", 400, "2027-02-30");
        quotes("quote: terms of 50000 letters", "{'productId':'itm-0002','quantity':1}", ",'terms':'<letters:50000>'",
               400);
        row("quote: request id of 50000 letters", "POST", "/quotes",
            "{'requestId':'<letters:50000>','leadId':'<customer>','validUntil':'2027-01-31',"
            "'lines':[{'productId':'itm-0002','quantity':1}]}",
            400);
        quotes("quote: variant of 50000 letters", "{'productId':'itm-0002','quantity':1,'variant':'<letters:50000>'}",
               "", 400);

        const auto talk = "/leads/<customer>/activities";
        // 2028 is a leap year, so 29 February exists. The next row sends the same day in 2027,
        // when it does not.
        row("conversation: follow-up on a calendar day", "POST", talk, "{'note':'Call <n>','nextFollowUp':'2028-02-29'}",
            200);
        row("conversation: follow-up on a day no calendar has", "POST", talk,
            "{'note':'Call <n>','nextFollowUp':'2027-02-29'}", 400);
        row("conversation: follow-up of 50000 digits", "POST", talk,
            "{'note':'Call <n>','nextFollowUp':'<digits:50000>'}", 400);

        row("team: email of 50000 letters", "POST", "/team",
            "{'name':'Long','email':'<letters:50000>@example.com','password':'long-enough-1'}", 400);
        row("team: email of 50000 digits", "POST", "/team",
            "{'name':'Long','email':'<digits:50000>','password':'long-enough-1'}", 400);
        row("team: username of 50000 letters", "POST", "/team",
            "{'name':'Long','email':'long@example.com','username':'<letters:50000>','password':'long-enough-1'}", 400);
        // An accepted member on the same route, which shows that the refusals above are not simply
        // the route turning everyone away.
        row("team: a plain address", "POST", "/team",
            "{'name':'Plain <n>','email':'plain<n>@example.com','username':'plain.<n>','password':'long-enough-1'}",
            200);
    }

    void boundsAreHeldOnEveryRoute()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        // The customer's id is known only from the running service, so it is filled in here, in
        // the path as well as the body.
        body.replace(QStringLiteral("<customer>"), QString::fromStdString(m_customer));
        path.replace(QStringLiteral("<customer>"), QString::fromStdString(m_customer));
        const auto answer = sendRequest(api(path), method, expanded(body, ++m_row), m_owner);
        // Only the first 300 bytes of the answer are shown on failure, which keeps the log
        // readable if the service returns a long body.
        QVERIFY2(answer.status == status,
                 qPrintable(QStringLiteral("%1: %2").arg(answer.status).arg(QString::fromUtf8(answer.body.left(300)))));
        if (status == 400) QVERIFY2(!answer.error().empty(), answer.body.left(300).constData());
        // Asked after every row, so a row that brings the service down fails by its own name and
        // not as a puzzling failure of the next one.
        QCOMPARE(send(QStringLiteral("/health"), "GET", nullptr, {}).status, 200);
        QCOMPARE(m_service->process().state(), QProcess::Running);
    }

    // Nothing a refused edit sent was stored as a wrapped-round number.
    void refusedNumbersLeaveTheArticleAsItWas()
    {
        const auto before = ownersArticle("itm-0004");
        QVERIFY(before.is_object());
        // The first value is 10^21, while a signed 64-bit number ends near 9.22 × 10^18. Both
        // values would therefore wrap or be cut if converted without a check.
        for (const auto* packing : {"1000000000000000000000", "99999999999999999999999999999"}) {
            const Json edit{{"fields", {{"packingQuantity", packing}}}};
            QCOMPARE(send(QStringLiteral("/catalogue/items/itm-0004/edit"), "PUT", edit, m_owner).status, 400);
        }
        // Compares the whole article, so a change to any field it lists fails, not just one to the
        // packing.
        QCOMPARE(ownersArticle("itm-0004"), before);
    }

    // A million pieces at the highest rate: every amount exact and positive.
    void quotesAtTheBoundsPriceExactly()
    {
        // The highest rate, 100,000,000 paise, with a tax of 10,000 basis points, which is 100 %.
        const auto id = newArticle("TOP-RATE-1", 100'000'000, 10'000);
        QVERIFY(!id.empty());
        Json lines = Json::array();
        for (int i = 0; i < 40; ++i) lines.push_back(Json{{"productId", id}, {"quantity", 1'000'000}});
        const auto priced = send(QStringLiteral("/quotes"), "POST", quoteBody("top-rate-1", lines), m_owner);
        QCOMPARE(priced.status, 200);
        const auto& line = priced.json["lines"][0];
        // 1,000,000 pieces × 10^8 paise is 10^14. The 10 % discount takes 10^13 and leaves 9 ×
        // 10^13, the tax at 100 % adds the same again, and the line comes to 1.8 × 10^14.
        QCOMPARE(line["grossPaise"], Json(100'000'000'000'000));
        QCOMPARE(line["discountPaise"], Json(10'000'000'000'000));
        QCOMPARE(line["taxPaise"], Json(90'000'000'000'000));
        QCOMPARE(line["totalPaise"], Json(180'000'000'000'000));
        // The totals are forty times the line: 4 × 10^15 before discount, 3.6 × 10^15 tax and 7.2
        // × 10^15 in all. That last figure is still below 2^53, about 9.007 × 10^15, so even a
        // reader that holds numbers as doubles gets it exactly.
        QCOMPARE(priced.json["subtotalPaise"], Json(4'000'000'000'000'000));
        QCOMPARE(priced.json["taxPaise"], Json(3'600'000'000'000'000));
        QCOMPARE(priced.json["totalPaise"], Json(7'200'000'000'000'000));

        // An article stored at a rate beyond the bound (written before it was held) prices nothing.
        QVERIFY(changeStandInDatabase(
            m_service->dataRoot(),
            "UPDATE documents SET body = json_set(body, '$.pricePaise', 100000000000) WHERE kind = 'article' AND id = ?1",
            {QString::fromStdString(id)}));
        // At the altered rate of 10^11 paise this line's gross would be 10^17, which still fits in
        // 64 bits, but multiplied by 10,000 basis points it would be 10^21, which does not. The
        // new request id keeps the first quotation from being replayed.
        const Json one = Json::array({Json{{"productId", id}, {"quantity", 1'000'000}}});
        const auto refused = send(QStringLiteral("/quotes"), "POST", quoteBody("top-rate-2", one), m_owner);
        QCOMPARE(refused.status, 400);
        QVERIFY(!refused.error().empty());
    }

    // A teammate without the rates right makes a quotation and reads it back, in its answer, its
    // replay, the quotation list and the workspace snapshot, without a rate or an amount; the
    // owner reads the same quotation whole.
    void quotesHideRatesFromATeammateWithoutTheRight()
    {
        const Json lines = Json::array({Json{{"productId", "itm-0005"}, {"quantity", 3}, {"variant", "M"}}});
        const auto body = quoteBody("no-rates-quote-1", lines);
        const auto made = send(QStringLiteral("/quotes"), "POST", body, m_noRates);
        QCOMPARE(made.status, 200);
        QVERIFY2(!carriesQuoteRates(made.json), made.body.constData());
        QCOMPARE(made.json["lines"][0]["quantity"], Json(3));
        QCOMPARE(made.json["lines"][0]["variant"], Json("M"));
        const auto number = stringAt(made.json, "number");
        QVERIFY(!number.empty());

        // The same body with the same request id is a replay, and it must equal the first answer
        // in full, hidden fields included.
        const auto replayed = send(QStringLiteral("/quotes"), "POST", body, m_noRates);
        QCOMPARE(replayed.status, 200);
        QCOMPARE(replayed.json, made.json);

        // Gives null when the number is not in the list. Each result is checked to be an object
        // first, because null carries no rates and would pass the rate check without a quotation
        // having been looked at.
        const auto findQuote = [&](const Json& list) {
            for (const auto& quote : list)
                if (stringAt(quote, "number") == number) return quote;
            return Json();
        };
        const auto listed = findQuote(send(QStringLiteral("/quotes"), "GET", nullptr, m_noRates).json["items"]);
        QVERIFY(listed.is_object());
        QVERIFY2(!carriesQuoteRates(listed), listed.dump().c_str());
        // The snapshot lists quotations under `quotes` where the list route uses `items`, so
        // hiding the rates on one route does not prove it for the other.
        const auto snapshot = findQuote(send(QStringLiteral("/bootstrap"), "GET", nullptr, m_noRates).json["quotes"]);
        QVERIFY(snapshot.is_object());
        QVERIFY2(!carriesQuoteRates(snapshot), snapshot.dump().c_str());

        // The owner's view shows that the rates and amounts were stored and only withheld from the
        // teammate.
        const auto owners = findQuote(send(QStringLiteral("/quotes"), "GET", nullptr, m_owner).json["items"]);
        QVERIFY(owners.is_object());
        QVERIFY(owners["lines"][0]["ratePaise"].is_number_integer());
        QVERIFY(owners["totalPaise"].get<std::int64_t>() > 0);
    }
};

// The guiless main runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestStandInResults)
#include "test_service_results.moc"
