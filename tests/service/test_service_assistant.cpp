// The stand-in's assistant over real HTTP on loopback: who may talk to it and send it photos, a
// repeated request answered once, the bounds on photos, photos kept for their owner, referenced
// records pruned by what the asker may see, answers that agree with the workspace's own lists, a
// question back resolved by the choice, a command that changes a customer, and the test control
// that makes answers fail or wait.
#include "support/stand_in_team.h"

#include <QDirIterator>
#include <QFuture>
#include <QtConcurrent>
#include <QtTest>

#include <zlib.h>

namespace {

// Typed std::size_t so the byte limits derived from it are computed in that width; the photo rows
// cast them to qsizetype for their column.
constexpr std::size_t kMiB = 1024 * 1024;
// Works out to 8,388,608 bytes and is measured on the decoded photo, not on its base64 text. It
// has to match the bound the service enforces, because the photo rows sit exactly on it and one
// byte above.
constexpr std::size_t kPhotoLimit = 8 * kMiB;

// Appends four bytes, highest first, the order PNG uses for its lengths, sizes and checksums. For
// 800 (0x0320) the loop shifts by 24, 16, 8 and 0 and appends 00 00 03 20.
void putBig(QByteArray& out, quint32 value)
{
    for (int i = 3; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xff));
}

// Builds one PNG chunk: length, four-letter type, data, checksum. An empty `data`, as for IEND,
// still gives a valid chunk of 12 bytes.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    // The length counts the data alone, without the type or the checksum.
    putBig(out, quint32(data.size()));
    // Type and data are joined first because the checksum runs over both; a CRC of the data alone
    // would make a strict reader reject the chunk.
    QByteArray body = QByteArray(type) + data;
    out += body;
    putBig(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return out;
}

// A `width` × `height` PNG of one RGB colour, padded after its end to `total` bytes when asked.
QByteArray png(int width, int height, int red, int green, int blue, qsizetype total = 0)
{
    QByteArray rgb;
    rgb.append(char(red)).append(char(green)).append(char(blue));
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        // Every PNG row starts with a filter byte, here 0 for unfiltered. A 16 × 16 picture
        // therefore has 16 × (1 + 48) = 784 raw bytes; without that byte the rows would be read
        // shifted.
        raw.append('\0');
        for (int x = 0; x < width; ++x) raw += rgb;
    }
    // compressBound gives the largest size the output can reach. compress needs that much room and
    // then writes the real length back into `size`, which is what the later resize trims to.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    packed.resize(qsizetype(size));
    QByteArray header;
    putBig(header, quint32(width));
    putBig(header, quint32(height));
    // Eight bits per sample, colour type 2 (plain RGB), then zeros for compression, filter and no
    // interlacing. The explicit length 5 is needed because a plain C string would end at the first
    // zero byte.
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    auto out = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", {});
    // The padding goes after IEND, so the picture itself still decodes the same while the file
    // reaches an exact size. A `total` at or below the natural size, including the default 0, adds
    // nothing.
    if (total > out.size()) out += QByteArray(total - out.size(), '\0');
    return out;
}

// A JPEG's start and its frame header saying 800 × 600, and nothing of a picture after it.
QByteArray jpeg()
{
    // The frame header stores height before width: 02 58 is 600 and 03 20 is 800. The length is
    // spelled out as 20 bytes up to the end of the JFIF segment plus 21 for the frame header and
    // end marker, since the zero bytes inside would cut a C string short.
    return QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                      "\xff\xc0\x00\x11\x08\x02\x58\x03\x20\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9",
                      41);
}

// Gives one entry of a question's `images` list. The bytes travel as base64, so the JSON text is
// about a third larger than the photo.
Json photo(const QByteArray& bytes, const char* filename = "photo.png")
{
    return Json{{"filename", filename}, {"data", bytes.toBase64().toStdString()}};
}

std::string freshId()
{
    // The counter keeps two ids made in the same millisecond apart; the clock part keeps ids from
    // separate runs apart. A clash would make the service treat a new question as a repeat.
    static int serial = 0;
    return "ask-" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(++serial);
}

// Each call draws a new request id, so a test that wants to repeat a request must keep the
// returned body and send it again. Keys in `extra` are written last and replace the defaults.
Json question(const std::string& text, Json extra = Json::object())
{
    Json body{{"question", text}, {"requestId", freshId()}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
}

// Collects strings from a JSON list in order. With a key it reads that field from each object and
// gives an empty string where the field is missing; without one the entries themselves must be
// strings, or the JSON library throws.
std::vector<std::string> texts(const Json& list, const char* key = nullptr)
{
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(key ? entry.value(key, "") : entry.get<std::string>());
    return out;
}

} // namespace

// One running team serves all the tests, and Qt Test runs them in the order they are declared, so
// customers, photos and messages pile up from one to the next. Tests therefore use company names
// of their own and compare against what the service reports, and moving a test can change what it
// finds.
class TestServiceAssistant : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_noChat;   // without ai.chat
    QString m_noPhotos; // without ai.photos
    QString m_own;      // sees only the customers they added
    QString m_noEdit;   // may not edit customers
    // The service's own date, taken from /bootstrap rather than from this machine's clock, so that
    // a customer due on it counts as due today in the service's eyes.
    std::string m_today;

    HttpAnswer ask(const Json& body, const QString& cookie) const
    {
        return m_team->post(QStringLiteral("/assistant/chat"), body, cookie);
    }
    HttpAnswer get(const std::string& path, const QString& cookie) const
    {
        return m_team->get(QString::fromStdString(path), cookie);
    }
    // A new customer added by `cookie`; its id, empty when refused.
    std::string addCustomer(const std::string& company, const QString& cookie, Json fields = Json::object()) const
    {
        // Later tests lean on these defaults: a customer added without a stage is Qualified, which
        // is what they expect to see unchanged after a refused command. `fields` can replace any
        // of them.
        Json body{{"company", company}, {"city", "Surat"}, {"stage", "Qualified"}};
        for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
        const auto answer = m_team->post(QStringLiteral("/leads"), body, cookie);
        return answer.status == 200 ? answer.json.value("id", "") : std::string();
    }
    // Reads as the owner whoever asked the question, so a check on the stored record does not
    // depend on the asker's rights.
    Json customer(const std::string& id) const { return get("/customer-directory/" + id, m_team->owner()).json; }
    void control(const Json& body) const
    {
        // A failed comparison here marks the running test as failed but returns from this helper
        // alone, not from the test that called it.
        QCOMPARE(m_team->post(QStringLiteral("/assistant/simulator"), body, m_team->owner()).status, 200);
    }

private slots:
    // Starts the service and signs in the four teammates, each with a single right switched off so
    // that a refusal can be traced to that right. If any check here fails, Qt Test runs none of
    // the tests.
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_noChat = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"),
                                    Json{{"ai.chat", false}});
        m_noPhotos = m_team->teammate(QStringLiteral("Meena Das"), QStringLiteral("meena@kesarbagh.example"),
                                      Json{{"ai.photos", false}});
        m_own = m_team->teammate(QStringLiteral("Rohit Jain"), QStringLiteral("rohit@kesarbagh.example"),
                                 Json{{"crm.view_company_customers", false}});
        m_noEdit = m_team->teammate(QStringLiteral("Tarun Bose"), QStringLiteral("tarun@kesarbagh.example"),
                                    Json{{"crm.edit", false}});
        for (const auto* cookie : {&m_noChat, &m_noPhotos, &m_own, &m_noEdit}) QVERIFY(!cookie->isEmpty());
        m_today = get("/bootstrap", m_team->owner()).json.value("today", "");
        QVERIFY(!m_today.empty());
    }

    // The last check expects the team owner's conversation to be empty, so this test has to run
    // before any other that asks as that owner.
    void theDemoOwnerHasASavedConversation()
    {
        const auto demo = demoSignInAt(m_team->service().apiBase()).sessionCookie();
        const auto saved = get("/assistant/conversation", demo);
        QCOMPARE(saved.status, 200);
        const auto& messages = saved.json["messages"];
        QVERIFY(messages.size() >= 2);
        QCOMPARE(messages[0]["role"], Json("user"));
        QCOMPARE(messages[1]["role"], Json("assistant"));
        QCOMPARE(messages[1]["label"], Json("Follow-ups"));
        QVERIFY(!messages[1]["sourceIds"].empty());
        // Another owner's conversation is their own.
        QCOMPARE(get("/assistant/conversation", m_team->owner()).json["messages"], Json::array());
    }

    void everyRouteNeedsTheChatRight_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("conversation") << QByteArray("GET") << QStringLiteral("/assistant/conversation");
        QTest::newRow("chat") << QByteArray("POST") << QStringLiteral("/assistant/chat");
        QTest::newRow("image") << QByteArray("GET") << QStringLiteral("/assistant/images/img-0123456789abcdef01234567");
        QTest::newRow("sources") << QByteArray("GET") << QStringLiteral("/assistant/sources?ids=cus-0001");
    }
    void everyRouteNeedsTheChatRight()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // The GET rows send a null body; the chat row sends a valid question, so the refusal
        // cannot come from a malformed request.
        const Json body = method == "POST" ? question("Show my pipeline summary") : Json();
        const auto refused = m_team->send(path, method, body, m_noChat);
        QCOMPARE(refused.status, 403);
        // The message is compared as well as the status, to tell this refusal from a 403 given for
        // another reason.
        QCOMPARE(refused.error(), std::string("The assistant is not enabled for your account."));
        // The owner is held only to not being refused, because the image id in the table is made
        // up and need not lead to a photo.
        QVERIFY(m_team->send(path, method, method == "POST" ? question("Show my pipeline summary") : Json(),
                             m_team->owner())
                    .status != 403);
    }

    void photosNeedThePhotoRight()
    {
        const auto refused = ask(question("Describe these photos", {{"images", {photo(png(4, 4, 0x10, 0x20, 0x30))}}}),
                                 m_noPhotos);
        QCOMPARE(refused.status, 403);
        // The same teammate may still ask without photos, which shows the 403 above comes from the
        // photo and not from the chat.
        QCOMPARE(ask(question("Show my pipeline summary"), m_noPhotos).status, 200);
    }

    void aQuestionIsChecked_data()
    {
        // Bodies are written as raw JSON instead of through `question`, which would fill in the
        // question and request id that some rows must lack.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("blank question") << R"({"question":"   ","requestId":"q-1"})" << 400;
        QTest::newRow("no question") << R"({"requestId":"q-2"})" << 400;
        QTest::newRow("question not text") << R"({"question":7,"requestId":"q-3"})" << 400;
        QTest::newRow("no request id") << R"({"question":"Show my pipeline summary"})" << 400;
        QTest::newRow("selection not text") << R"({"question":"Choose X","requestId":"q-4","selection":5})" << 400;
        QTest::newRow("images not a list") << R"({"question":"Photos","requestId":"q-5","images":"x"})" << 400;
        // These two rows pin the limit from both sides: 2000 characters are answered and 2001 are
        // refused.
        QTest::newRow("two thousand characters")
            << QString(R"({"question":"%1","requestId":"q-6"})").arg(QString(2000, QLatin1Char('a'))) << 200;
        QTest::newRow("one more") << QString(R"({"question":"%1","requestId":"q-7"})").arg(QString(2001, QLatin1Char('a')))
                                  << 400;
    }
    void aQuestionIsChecked()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        const auto answer = ask(Json::parse(body.toStdString()), m_team->owner());
        QCOMPARE(answer.status, status);
        // A run of the letter a means nothing to the assistant, so this label shows that the
        // longest allowed question was really handled.
        if (status == 200) QCOMPARE(answer.json["label"], Json("Not understood"));
    }

    void aRepeatedRequestIsAnsweredOnceAndChangesNothingAgain()
    {
        const auto id = addCustomer("Hemkunt Replay Weaves", m_team->owner());
        QVERIFY(!id.empty());
        // Built once and sent twice, which keeps the request id the same; a second call to
        // `question` would make it a new request.
        const auto body = question("Move Hemkunt Replay Weaves to Negotiation");
        const auto first = ask(body, m_team->owner());
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json["action"]["customerId"], Json(id));
        const auto changed = customer(id);
        QCOMPARE(changed["stage"], Json("Negotiation"));
        // The message and activity counts are taken after the first answer, so what they are
        // compared with later can differ only through the repeat.
        const auto messages = get("/assistant/conversation", m_team->owner()).json["messages"].size();
        const auto notes = get("/customer-directory/" + id + "/activities", m_team->owner()).json["total"];

        const auto again = ask(body, m_team->owner());
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json, first.json);
        // Comparing the stage would prove little, since moving to Negotiation twice ends in the
        // same stage. The update time also shows a second write of the same value.
        QCOMPARE(customer(id)["updatedAt"], changed["updatedAt"]);
        QCOMPARE(get("/customer-directory/" + id + "/activities", m_team->owner()).json["total"], notes);
        QCOMPARE(get("/assistant/conversation", m_team->owner()).json["messages"].size(), messages);
    }

    void photosAreBounded_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("isPhoto");
        QTest::addColumn<int>("status");
        QTest::newRow("8 MiB") << 1 << qsizetype(kPhotoLimit) << true << 200;
        // 8,388,608 and 8,388,609 bytes both become 11,184,812 base64 characters, differing in
        // padding, so the length of the encoded text cannot separate this row from the one before.
        // Too large is 413, while a wrong count or kind is 400.
        QTest::newRow("one byte more") << 1 << qsizetype(kPhotoLimit + 1) << true << 413;
        // Three full photos make about 33.5 million characters of base64, so any bound on the
        // whole request must leave room for that.
        QTest::newRow("three of 8 MiB") << 3 << qsizetype(kPhotoLimit) << true << 200;
        // Small photos are used here so that the count alone can be the cause of the refusal.
        QTest::newRow("a fourth photo") << 4 << qsizetype(2000) << true << 400;
        QTest::newRow("not a photo") << 1 << qsizetype(2000) << false << 400;
    }
    void photosAreBounded()
    {
        QFETCH(int, count);
        QFETCH(qsizetype, bytes);
        QFETCH(bool, isPhoto);
        QFETCH(int, status);
        const auto picture = isPhoto ? png(16, 16, 0x80, 0x00, 0x20, bytes) : QByteArray(bytes, 'x');
        Json images = Json::array();
        for (int i = 0; i < count; ++i) images.push_back(photo(picture));
        const auto answer = ask(question("Describe these photos", {{"images", images}}), m_team->owner());
        QCOMPARE(answer.status, status);
        if (status == 200) QCOMPARE(answer.json["images"].size(), std::size_t(count));
    }

    void aPhotoIsReadAndKeptForItsOwnerOnly()
    {
        const auto answer = ask(question("Describe these photos and read any visible text.",
                                         {{"images", {photo(png(120, 80, 0x80, 0x00, 0x20), "swatch.png"),
                                                      photo(jpeg(), "saree.jpg")}}}),
                                m_team->owner());
        QCOMPARE(answer.status, 200);
        // A reference into `answer.json`, valid as long as `answer` lives and is not changed.
        const auto& text = answer.json["text"].get_ref<const std::string&>();
        QVERIFY2(text.find("120 × 80 pixels") != std::string::npos, text.c_str());
        QVERIFY2(text.find("maroon") != std::string::npos, text.c_str());
        QVERIFY2(text.find("800 × 600 pixels") != std::string::npos, text.c_str());
        QVERIFY2(text.find("cannot see what the photos show") != std::string::npos, text.c_str());
        QCOMPARE(texts(answer.json["images"], "filename"), (std::vector<std::string>{"swatch.png", "saree.jpg"}));
        const auto id = answer.json["images"][0].value("id", "");
        // The saved question carries the photos by id.
        const auto saved = get("/assistant/conversation", m_team->owner()).json["messages"];
        // A question and its answer are saved as a pair, so the last message is the answer and the
        // one before it is the question that carried the photos.
        QCOMPARE(saved[saved.size() - 2]["images"], answer.json["images"]);

        const auto own = get("/assistant/images/" + id, m_team->owner());
        QCOMPARE(own.status, 200);
        // `png` gives the same bytes for the same arguments, so this compares the stored file with
        // the one sent, byte for byte.
        QCOMPARE(own.body, png(120, 80, 0x80, 0x00, 0x20));
        QCOMPARE(own.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(get("/assistant/images/" + answer.json["images"][1].value("id", ""), m_team->owner()).header(
                     "Content-Type"),
                 QByteArray("image/jpeg"));
        // This teammate may use the chat and so gets past the route's first check; another
        // person's photo is then reported as not found rather than forbidden.
        QCOMPARE(get("/assistant/images/" + id, m_noPhotos).status, 404);
        for (const auto* wrong : {"img-000000000000000000000000", "..%2F..%2Fdata", "IMG-UPPER", "img-a.png"})
            QCOMPARE(get(std::string("/assistant/images/") + wrong, m_team->owner()).status, 404);
    }

    void referencedRecordsArePrunedAndBounded()
    {
        const auto mine = addCustomer("Rohit Own Hosiery", m_own);
        const auto owners = addCustomer("Owner Only Fabrics", m_team->owner());
        QVERIFY(!mine.empty() && !owners.empty());
        // The list mixes a record the teammate may not see, an id that does not exist and one of
        // their own. The first two are dropped without an error, and the answer does not tell them
        // apart.
        const auto path = "/assistant/sources?ids=" + owners + ",missing-id," + mine;
        const auto seen = get(path, m_own);
        QCOMPARE(seen.status, 200);
        QCOMPARE(texts(seen.json["items"], "title"), std::vector<std::string>{"Rohit Own Hosiery"});
        QCOMPARE(seen.json["items"][0]["fields"]["City"], Json("Surat"));
        QCOMPARE(get("/assistant/sources?ids=" + owners, m_own).json["items"], Json::array());
        // The owner sees both, in the order asked.
        QCOMPARE(texts(get("/assistant/sources?ids=" + mine + "," + owners, m_team->owner()).json["items"], "title"),
                 (std::vector<std::string>{"Rohit Own Hosiery", "Owner Only Fabrics"}));
        // Becomes id-0,id-1 and so on up to id-19. None of these needs to exist, so the limit of
        // twenty is shown to apply to the ids asked for, not to the records found.
        std::string twenty;
        for (int i = 0; i < 20; ++i) twenty += (i ? "," : "") + std::string("id-") + std::to_string(i);
        QCOMPARE(get("/assistant/sources?ids=" + twenty, m_team->owner()).status, 200);
        QCOMPARE(get("/assistant/sources?ids=" + twenty + ",id-20", m_team->owner()).status, 400);
    }

    void theFollowUpAnswerCountsWhatTheFollowUpsListShows_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner") << true;
        QTest::newRow("teammate who sees their own customers") << false;
    }
    void theFollowUpAnswerCountsWhatTheFollowUpsListShows()
    {
        QFETCH(bool, owner);
        const auto cookie = owner ? m_team->owner() : m_own;
        // The test body runs once per data row, so the flag keeps the second row from adding the
        // same three customers again and raising the teammate's count from 2 to 4.
        static bool added = false;
        if (!added) {
            // Two of the teammate's own: one due today, one overdue; and one not due.
            QVERIFY(!addCustomer("Rohit Due Today Silks", m_own, {{"followUp", m_today}}).empty());
            // The fixed dates fit only while the service's today lies after 2026-12-20 and before
            // 2027-03-01; outside that span the expected count of 2 would change.
            QVERIFY(!addCustomer("Rohit Overdue Cottons", m_own, {{"followUp", "2026-12-20"}}).empty());
            QVERIFY(!addCustomer("Rohit Later Linens", m_own, {{"followUp", "2027-03-01"}}).empty());
            added = true;
        }
        // The sort order matters as well as the filter, because the ids of this list are compared
        // with the answer's sources position by position.
        const auto list = get("/customer-directory?followup=Due&sort=followup_asc", cookie);
        QCOMPARE(list.status, 200);
        const auto total = list.json["total"].get<std::int64_t>();
        QVERIFY(total > 0);
        const auto answer = ask(question("Who should I follow up with today?"), cookie);
        QCOMPARE(answer.status, 200);
        // The verb follows the count: 1 gives "1 customer is due" and 2 gives "2 customers are
        // due".
        const auto expected = std::to_string(total) + (total == 1 ? " customer is" : " customers are") + " due";
        QVERIFY2(answer.json["text"].get<std::string>().starts_with(expected), answer.json["text"].dump().c_str());
        // The answer counts all the due customers but names at most ten as sources, so only the
        // first ten ids of the list are expected.
        std::vector<std::string> firstIds;
        for (const auto& item : list.json["items"])
            if (firstIds.size() < 10) firstIds.push_back(item.value("id", ""));
        QCOMPARE(texts(answer.json["sourceIds"]), firstIds);
        if (!owner) QCOMPARE(total, std::int64_t(2));
    }

    void theAnswersReadTheWorkspace()
    {
        const auto id = addCustomer("Gurnam Knitwear Ludhiana", m_team->owner(),
                                    {{"city", "Ludhiana"}, {"contact", "Gurnam Singh"}, {"phone", "+91 98140 22331"}});
        QVERIFY(!id.empty());
        const auto about = ask(question("Tell me about Gurnam Knitwear Ludhiana"), m_team->owner());
        QCOMPARE(about.status, 200);
        QCOMPARE(texts(about.json["sourceIds"]), std::vector<std::string>{id});
        const auto& text = about.json["text"].get_ref<const std::string&>();
        QVERIFY2(text.find("Ludhiana") != std::string::npos && text.find("Qualified") != std::string::npos &&
                     text.find("+91 98140 22331") != std::string::npos,
                 text.c_str());

        const auto pipeline = ask(question("Show my pipeline summary"), m_team->owner());
        // Read right after the answer with no change in between, so both describe the same
        // customers.
        const auto summary = get("/bootstrap", m_team->owner()).json["customerSummary"];
        const auto& lines = pipeline.json["text"].get_ref<const std::string&>();
        for (const auto* stage : {"New enquiry", "Qualified", "Quotation sent", "Negotiation", "Won", "Lost"}) {
            // A count of 3 for Won, for example, gives "• Won: 3". The bullet ties the match to
            // the summary's own line for that stage.
            const auto line = std::string("• ") + stage + ": " + std::to_string(summary["stages"][stage]["count"].get<int>());
            QVERIFY2(lines.find(line) != std::string::npos, (line + " in " + lines).c_str());
        }
        QCOMPARE(ask(question("What is the weather in Surat?"), m_team->owner()).json["label"], Json("Not understood"));
    }

    void aQuestionBackIsAnsweredByTheChoice()
    {
        // Two customers share one name and differ by city, so the name alone cannot settle which
        // is meant. The choices are later expected in the order they are added here.
        const auto surat = addCustomer("Ambika Choice Silks", m_team->owner(), {{"city", "Surat"}});
        const auto ludhiana = addCustomer("Ambika Choice Silks", m_team->owner(), {{"city", "Ludhiana"}});
        QVERIFY(!surat.empty() && !ludhiana.empty());
        const auto back = ask(question("Tell me about Ambika Choice Silks"), m_team->owner());
        QCOMPARE(back.status, 200);
        QCOMPARE(back.json["label"], Json("Choose a customer"));
        QCOMPARE(texts(back.json["choices"], "id"), (std::vector<std::string>{surat, ludhiana}));
        QCOMPARE(back.json["choices"][1]["detail"], Json("Ludhiana · Qualified"));

        // The id in `selection` decides, not the wording, which fits both customers equally well.
        const auto chosen = ask(question("Choose Ambika Choice Silks", {{"selection", ludhiana}}), m_team->owner());
        QCOMPARE(texts(chosen.json["sourceIds"]), std::vector<std::string>{ludhiana});
        QVERIFY(chosen.json["text"].get<std::string>().starts_with("Ambika Choice Silks, Ludhiana"));

        // A command that meets two names asks too, and the choice carries it out.
        const auto move = ask(question("Move Ambika Choice Silks to Quotation sent"), m_team->owner());
        QCOMPARE(move.json["choices"].size(), std::size_t(2));
        // Asking back must leave the record alone; the stage moves only once a choice has been
        // made.
        QCOMPARE(customer(surat)["stage"], Json("Qualified"));
        // This request names no stage, so "Quotation sent" has to come from the command asked just
        // before in the same conversation. Another question placed between the two would test
        // something else.
        const auto moved = ask(question("Choose Ambika Choice Silks", {{"selection", surat}}), m_team->owner());
        QCOMPARE(moved.json["action"]["customerId"], Json(surat));
        QCOMPARE(customer(surat)["stage"], Json("Quotation sent"));
        QCOMPARE(customer(ludhiana)["stage"], Json("Qualified"));

        // A choice the asker may not see is none.
        const auto hidden = ask(question("Choose it", {{"selection", surat}}), m_own);
        QCOMPARE(hidden.status, 200);
        QVERIFY(hidden.json["sourceIds"].empty());
    }

    void aCommandChangesACustomerOnlyWithTheEditRight()
    {
        const auto id = addCustomer("Tiruppur Command Knits", m_team->owner(), {{"city", "Tiruppur"}});
        QVERIFY(!id.empty());
        const auto before = customer(id);
        const auto refused = ask(question("Set follow-up for Tiruppur Command Knits to tomorrow"), m_noEdit);
        // A missing edit right is answered in words with status 200, unlike the chat and photo
        // rights, which give 403. The action is then null, and the unchanged update time below
        // confirms that nothing was written.
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.json["action"], Json());
        QVERIFY(refused.json["text"].get<std::string>().find("not allowed you to edit") != std::string::npos);
        QCOMPARE(customer(id)["updatedAt"], before["updatedAt"]);

        const auto done = ask(question("Set follow-up for Tiruppur Command Knits to 2027-01-15"), m_team->owner());
        QCOMPARE(done.status, 200);
        QCOMPARE(done.json["action"]["type"], Json("customer.followUp"));
        QCOMPARE(done.json["action"]["followUp"], Json("2027-01-15"));
        QCOMPARE(customer(id)["followUp"], Json("2027-01-15"));
        const auto notes = get("/customer-directory/" + id + "/activities", m_team->owner()).json["items"];
        QVERIFY(!notes.empty() && notes[0]["note"].get<std::string>().find("through the assistant") != std::string::npos);
        const auto log = get("/audit", m_team->owner()).json;
        QVERIFY2(log.dump().find("Tiruppur Command Knits") != std::string::npos, "the change is in the activity log");

        // The editor's own checks: a lost customer needs a reason, and a bad date changes nothing.
        QCOMPARE(ask(question("Move Tiruppur Command Knits to Lost"), m_team->owner()).json["action"], Json());
        // February has no 31st, so the date has the right form but names no day, and the command
        // must end without an action.
        QCOMPARE(ask(question("Set follow-up for Tiruppur Command Knits to 2027-02-31"), m_team->owner()).json["action"],
                 Json());
        QCOMPARE(customer(id)["stage"], Json("Qualified"));
        // The words after "because" become the stored reason, which is what lets this command
        // through where the one without a reason was turned down.
        const auto lost = ask(question("Move Tiruppur Command Knits to Lost because they buy from Erode now"),
                              m_team->owner());
        QCOMPARE(lost.json["action"]["stage"], Json("Lost"));
        QCOMPARE(customer(id)["lostReason"], Json("they buy from Erode now"));
    }

    // Sends 41 photos in all against a limit of 40, so the first must go, along with any that
    // earlier tests left in this workspace.
    void aWorkspaceKeepsItsNewestPhotosOnly()
    {
        const auto first = ask(question("Describe this photo", {{"images", {photo(png(8, 8, 0x10, 0x60, 0x20))}}}),
                               m_team->owner());
        QCOMPARE(first.status, 200);
        const auto oldest = first.json["images"][0].value("id", "");
        // The loop counter is the red value, so the forty pictures differ in their bytes and
        // cannot be taken for one and the same photo.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(ask(question("Describe this photo", {{"images", {photo(png(8, 8, i, 0x20, 0x90))}}}),
                         m_team->owner())
                         .status,
                     200);
        QCOMPARE(get("/assistant/images/" + oldest, m_team->owner()).status, 404);
        // A 404 alone would not show that the file is gone, so the files on disk are counted too.
        // The count covers every subfolder and holds only while no other workspace under this data
        // root has photos.
        QDirIterator files(m_team->service().dataRoot() + QStringLiteral("/data/assistant-images"), QDir::Files,
                           QDirIterator::Subdirectories);
        int kept = 0;
        for (; files.hasNext(); files.next()) ++kept;
        QCOMPARE(kept, 40);
    }

    void theConversationKeepsItsNewestMessages()
    {
        // A new teammate starts with an empty conversation, which makes the number of messages
        // exact.
        const auto cookie = m_team->teammate(QStringLiteral("Kavya Rao"), QStringLiteral("kavya@kesarbagh.example"),
                                             Json::object());
        QVERIFY(!cookie.isEmpty());
        // 101 questions with their answers are 202 messages. With 200 kept, the first pair drops
        // out, so the oldest message left is question 2 and the last is the answer to question
        // 101.
        for (int i = 1; i <= 101; ++i) QCOMPARE(ask(question("Question number " + std::to_string(i)), cookie).status, 200);
        const auto messages = get("/assistant/conversation", cookie).json["messages"];
        QCOMPARE(messages.size(), std::size_t(200));
        QCOMPARE(messages[0]["content"], Json("Question number 2"));
        QCOMPARE(messages[199]["label"], Json("Not understood"));
    }

    void theControlMakesAnswersFailOrWait()
    {
        // The failure applies to one answer: the second ask below succeeds without the control
        // being reset.
        control({{"failStatus", 503}});
        // Kept for the retry so that the request id stays the same; a failure stored under that id
        // would come back in place of the answer.
        const auto body = question("Show my pipeline summary");
        const auto failed = ask(body, m_team->owner());
        QCOMPARE(failed.status, 503);
        QVERIFY(!failed.error().empty());
        // Nothing was kept: the same request answers once the control lets it.
        const auto retried = ask(body, m_team->owner());
        QCOMPARE(retried.status, 200);
        QCOMPARE(retried.json["label"], Json("Pipeline"));

        control({{"delaySeconds", 20}});
        const auto apiBase = m_team->service().apiBase();
        const auto cookie = m_team->owner();
        const auto waiting = question("Show my pipeline summary");
        // Captures copies because it runs on another thread, where it must not touch the test
        // object or its team.
        auto send = [apiBase, cookie, waiting] {
            return sendRequest(apiBase + QStringLiteral("/assistant/chat"), "POST", jsonBody(waiting), cookie);
        };
        QFuture<HttpAnswer> pending = QtConcurrent::run(send);
        // Waits until the service reports the request as held. Checking at once could pass merely
        // because the request had not arrived yet.
        QTRY_COMPARE_WITH_TIMEOUT(get("/assistant/simulator", m_team->owner()).json["waiting"], Json(1), 20000);
        QVERIFY(!pending.isFinished());
        // An empty setting lifts the delay and lets the held request go, so it is answered rather
        // than dropped.
        control(Json::object());
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 20000);
        QCOMPARE(pending.result().status, 200);
    }
};

// Runs the tests with a QCoreApplication and no display. The moc include after it is needed
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServiceAssistant)
#include "test_service_assistant.moc"
