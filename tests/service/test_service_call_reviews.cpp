// The stand-in's call reviews over real HTTP on loopback, its clock in manual steps: who may list,
// upload, save and search; what an upload must be (consent, track sides, Base64, 12 MiB in all);
// an id stored once; a review moving from preparing to ready or failed as the clock moves; saving
// into a new or an existing customer; matched articles with rates only for those who see rates;
// and live call links, offered only by the shared service.
#include "support/stand_in_team.h"

#include <QRegularExpression>
#include <QtTest>

#include <set>

namespace {

// Typed as size_t so that sizes such as 12 * kMiB + 1 go to wav() without a narrowing conversion.
constexpr std::size_t kMiB = 1024 * 1024;

// A WAV file of `total` bytes: 8 kHz mono 16-bit, its data chunk filling the rest.
QByteArray wav(std::size_t total = 16044)
{
    // Writes the lowest byte first, as RIFF wants its numbers: 16000 (0x3E80) in four bytes
    // becomes 80 3E 00 00.
    const auto put = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xff));
    };
    QByteArray out("RIFF");
    // The RIFF size leaves out its own eight bytes, the tag and the size field. With the default
    // total of 16044 it is 16036.
    put(out, quint32(total - 8), 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);     // PCM
    put(out, 1, 2);     // mono
    put(out, 8000, 4);  // sample rate
    // 8000 samples of 2 bytes each make 16000 bytes a second, so the default file with its 16000
    // data bytes lasts exactly 1 s and wav(32044) lasts 2 s.
    put(out, 16000, 4); // byte rate
    put(out, 2, 2);
    put(out, 16, 2);
    out += "data";
    // The header takes 44 bytes, so total must be at least that: the subtraction is unsigned and a
    // smaller value would wrap to a huge length. The smallest file asked for here is wav(100).
    put(out, quint32(total - 44), 4);
    out.append(QByteArray(int(total - 44), '\0'));
    return out;
}

// Highest byte first, the order MP4 boxes use, and so the reverse of the helper inside wav().
void putBig(QByteArray& out, quint32 value)
{
    for (int i = 3; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xff));
}

// A box's size counts its own eight header bytes: the 100 bytes of content that m4a() builds for
// "mvhd" give a size of 108. The type must be exactly four characters, because it is appended as a
// C string with no length of its own.
QByteArray box(const char* type, const QByteArray& content)
{
    QByteArray out;
    putBig(out, quint32(8 + content.size()));
    return out + type + content;
}

// An MP3 file: an ID3 tag, then 128 kbit/s MPEG-1 Layer III frames of 16,000 bytes in all (1 s).
QByteArray mp3()
{
    // The length is passed because the literal holds zero bytes, at which a plain C string would
    // end. The last byte, 0x0a, gives the ten bytes of tag body added next.
    QByteArray out("ID3\x04\x00\x00\x00\x00\x00\x0a", 10);
    out += QByteArray(10, ' ');
    QByteArray frames("\xff\xfb\x90\x64", 4);
    // What follows the first frame header is filler, so the length has to come from size and bit
    // rate: 16000 bytes are 128000 bits, which is 1 s at 128 kbit/s.
    frames += QByteArray(16000 - 4, '\x55');
    return out + frames;
}

// An M4A file whose movie header says 65 s.
QByteArray m4a()
{
    QByteArray header(4, '\0'); // version 0, flags
    putBig(header, 0);          // created
    putBig(header, 0);          // modified
    putBig(header, 1000);       // time scale
    // 65000 units at 1000 a second are 65 s, which the draft is expected to word as "1 min 5 s".
    // Version 0 of the header is what makes these fields four bytes wide.
    putBig(header, 65000);      // duration
    header += QByteArray(80, '\0');
    // The explicit 16 keeps the zero bytes in the middle of the brand list; without it the literal
    // would be cut after "M4A ".
    return box("ftyp", QByteArray("M4A \0\0\0\0M4A mp42", 16)) + box("moov", box("mvhd", header));
}

// An Ogg Opus file whose last page counts 3 s of samples after the pre-skip.
QByteArray oggOpus()
{
    // Builds a page with a single segment, whose length must fit in one byte of the segment table.
    // A packet of 255 bytes or more would need further entries; the two used here have 19 and 40.
    // The checksum stays zero, so a reader that verified it would reject the page.
    const auto page = [](quint64 granule, const QByteArray& packet) {
        QByteArray out("OggS\0\x02", 6);
        for (int i = 0; i < 8; ++i) out.append(char((granule >> (8 * i)) & 0xff));
        out += QByteArray(12, '\0'); // serial, sequence, checksum
        out.append(char(1));
        out.append(char(packet.size()));
        return out + packet;
    };
    QByteArray head("OpusHead\x01\x01\x38\x01\x80\xbb\0\0\0\0\0", 19);
    // Opus positions count at 48 kHz and include the pre-skip, which the head above gives as
    // 0x0138, or 312. The last page says 144312, and (144312 - 312) / 48000 is 3 s.
    return page(0, head) + page(3 * 48000 + 312, QByteArray(40, '\x11'));
}

// Qt's default is the standard alphabet with padding, the form the upload route insists on; the
// URL-safe alphabet and missing padding are refused in anUploadMustBeWhatTheClientSends().
std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

Json track(const char* side, const std::string& audio) { return Json{{"side", side}, {"audio", audio}}; }

// Consent is given by default, so the tests about consent take it out or turn it off afterwards.
Json upload(const std::string& id, Json tracks, const char* source = "Phone")
{
    return Json{{"id", id}, {"source", source}, {"consent", true}, {"tracks", std::move(tracks)}};
}

std::string freshId()
{
    // The counter tells apart ids made within the same millisecond; the time in front tells one
    // run from another.
    static int serial = 0;
    return "up-" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(++serial);
}

} // namespace

class TestServiceCallReviews : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_staff;      // the seeded teammate, who uploaded the demo's calls
    QString m_other;      // a teammate with the staff defaults
    QString m_noReview;   // without ai.call_review (and so without its finer keys)
    QString m_noUpload;   // ai.call_review, not .upload
    QString m_noFollowUp; // may not log follow-ups
    // These three are each denied one right in initTestCase(): crm.create, crm.edit and
    // catalogue.view, in that order.
    QString m_noCreate;
    QString m_noEdit;
    QString m_noCatalogue;

    HttpAnswer post(const std::string& path, const Json& body, const QString& cookie) const
    {
        return m_team->post(QString::fromStdString(path), body, cookie);
    }
    HttpAnswer get(const std::string& path, const QString& cookie) const
    {
        return m_team->get(QString::fromStdString(path), cookie);
    }
    // Moves the one clock that all reviews share, so any other review still in preparation moves
    // on too. A failed check here returns from this helper alone, and the calling test carries on.
    void advance(int steps) const
    {
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/simulator"), Json{{"advance", steps}}, m_team->owner()).status,
                 200);
    }
    // A review uploaded by `cookie` and prepared.
    std::string readyReview(const QString& cookie, const QByteArray& audio = wav()) const
    {
        // Two steps are what a review needs to leave "preparing", as aReviewIsPreparedOnTheClock()
        // shows. The result is not looked at, so damaged audio may come back as "failed". A
        // refused upload gives an empty id.
        const auto id = freshId();
        if (post("/call-reviews/upload", upload(id, {track("Unverified", base64(audio))}), cookie).status != 200)
            return {};
        advance(2);
        return id;
    }
    // There is no id among the fields, which makes an apply create a customer; to update an
    // existing one, the tests send its id and updatedAt instead.
    Json newCustomer(const char* company) const
    {
        return Json{{"company", company}, {"contact", "Asha Shah"}, {"phone", "+91 98765 43210"},
                    {"city", "Surat"},    {"interest", "Georgette sarees"}};
    }

private slots:
    void initTestCase()
    {
        // With a manual clock nothing is prepared until advance() is called. On a running clock
        // the checks for "preparing" would race against the service.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_staff = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        // Empty grants leave this teammate on the staff defaults; each of the others below differs
        // from that by the one key named.
        m_other = m_team->teammate(QStringLiteral("Zoya Khan"), QStringLiteral("zoya@kesarbagh.example"), Json::object());
        m_noReview = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"),
                                      Json{{"ai.call_review", false}});
        m_noUpload = m_team->teammate(QStringLiteral("Meena Das"), QStringLiteral("meena@kesarbagh.example"),
                                      Json{{"ai.call_review.upload", false}});
        m_noFollowUp = m_team->teammate(QStringLiteral("Rohit Jain"), QStringLiteral("rohit@kesarbagh.example"),
                                        Json{{"crm.followup", false}});
        m_noCreate = m_team->teammate(QStringLiteral("Sana Mir"), QStringLiteral("sana@kesarbagh.example"),
                                      Json{{"crm.create", false}});
        m_noEdit = m_team->teammate(QStringLiteral("Tarun Bose"), QStringLiteral("tarun@kesarbagh.example"),
                                    Json{{"crm.edit", false}});
        m_noCatalogue = m_team->teammate(QStringLiteral("Lata Iyer"), QStringLiteral("lata@kesarbagh.example"),
                                         Json{{"catalogue.view", false}});
        // A failure in initTestCase() makes QtTest skip all the tests, so a login that gave no
        // cookie is reported here and not as a string of puzzling status codes.
        for (const auto* cookie : {&m_staff, &m_other, &m_noReview, &m_noUpload, &m_noFollowUp, &m_noCreate, &m_noEdit,
                                   &m_noCatalogue})
            QVERIFY(!cookie->isEmpty());
    }

    void theDemoShowsEveryState()
    {
        const auto inbox = get("/call-reviews?page=0", m_staff);
        QCOMPARE(inbox.status, 200);
        QCOMPARE(inbox.json["audioAvailable"], Json(true));
        std::set<std::string> states;
        for (const auto& item : inbox.json["items"]) states.insert(item["state"].get<std::string>());
        QVERIFY(states.count("ready") && states.count("saved") && states.count("preparing") && states.count("failed"));
        const auto review = get("/call-reviews/demo-call-surat-georgette", m_staff);
        QCOMPARE(review.status, 200);
        QCOMPARE(review.json["speakers"], Json("separate"));
        QCOMPARE(review.json["draft"]["city"], Json("Surat"));
        const auto& groups = review.json["catalogue"];
        // Both levels are checked before groups[0]["items"] is walked, since indexing an empty
        // const array is undefined.
        QVERIFY(!groups.empty() && !groups[0]["items"].empty());
        for (const auto& item : groups[0]["items"]) {
            QVERIFY(item["name"].get<std::string>().find("Georgette") != std::string::npos);
            QVERIFY(!item.contains("pricePaise")); // the seeded teammate sees no rates
        }
        QVERIFY(get("/call-reviews/demo-call-surat-georgette", m_team->owner()).json["catalogue"][0]["items"][0].contains(
            "pricePaise"));
        QVERIFY(get("/call-reviews/demo-call-saved-repeat", m_staff).json["leadId"].is_string());
    }

    void eachRouteRefusesAteammateWithoutItsRight()
    {
        const auto id = readyReview(m_staff);
        QVERIFY(!id.empty());
        const auto path = "/call-reviews/" + id;
        QCOMPARE(get("/call-reviews?page=0", m_noReview).status, 403);
        // The seeded teammate may read this review, yet the answer here is 403 and not 404: a
        // missing right is reported before the question of whose review it is.
        QCOMPARE(get("/call-reviews/demo-call-surat-georgette", m_noReview).status, 403);
        // The finer keys follow ai.call_review when the grants do not name them.
        QCOMPARE(post("/call-reviews/upload", upload(freshId(), {track("Unverified", base64(wav()))}), m_noReview).status,
                 403);
        QCOMPARE(post("/call-reviews/upload", upload(freshId(), {track("Unverified", base64(wav()))}), m_noUpload).status,
                 403);
        QCOMPARE(get("/call-reviews?page=0", m_noUpload).status, 200);
        // A teammate sees the reviews they uploaded, not another's.
        QCOMPARE(get(path, m_other).status, 404);
        // Each teammate applies a review of their own. Another's would be answered with 404, and
        // the refusal for the missing right would never be seen.
        const auto mine = readyReview(m_noFollowUp);
        const auto apply = Json{{"summary", "Asked for georgette sarees."}, {"customer", newCustomer("Ambika Sarees")}};
        QCOMPARE(post("/call-reviews/" + mine + "/apply", apply, m_noFollowUp).status, 403);
        QCOMPARE(post("/call-reviews/" + readyReview(m_noCreate) + "/apply", apply, m_noCreate).status, 403);
        // The customer's current updatedAt is sent along, so the 403 comes from the missing
        // crm.edit and not from a stale version.
        const auto customer = get("/customer-directory/cus-0001", m_noEdit).json;
        QCOMPARE(post("/call-reviews/" + readyReview(m_noEdit) + "/apply",
                      Json{{"summary", "Repeat order."},
                           {"customer", Json{{"id", "cus-0001"}, {"updatedAt", customer["updatedAt"]}}}},
                      m_noEdit).status,
                 403);
        const Json search{{"searches", Json::array({Json::array({"georgette"})})}};
        QCOMPARE(post("/call-reviews/" + readyReview(m_noCatalogue) + "/catalogue", search, m_noCatalogue).status, 403);
        QCOMPARE(post(path + "/catalogue", search, m_other).status, 404);
    }

    void anUploadMustBeWhatTheClientSends_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const auto small = base64(wav());
        // The body is dumped to bytes because a data row stores plain values, and the test then
        // sends them unchanged.
        const auto row = [](const char* name, const Json& body, int status) {
            QTest::newRow(name) << QByteArray::fromStdString(body.dump()) << status;
        };
        auto noConsent = upload("x", {track("Unverified", small)});
        noConsent.erase("consent");
        row("consent missing", noConsent, 400);
        auto refused = upload("x", {track("Unverified", small)});
        refused["consent"] = false;
        row("consent false", refused, 400);
        row("another source", upload("x", {track("Unverified", small)}, "Email"), 400);
        row("no tracks", upload("x", Json::array()), 400);
        // The number of tracks fixes their sides: a lone track must be "Unverified", and two must
        // be "Staff" then "Customer". This row and the next three each break that rule in one way.
        row("one track as Staff", upload("x", {track("Staff", small)}), 400);
        row("two tracks reversed", upload("x", {track("Customer", small), track("Staff", small)}), 400);
        row("two unverified", upload("x", {track("Unverified", small), track("Unverified", small)}), 400);
        row("three tracks", upload("x", {track("Staff", small), track("Customer", small), track("Customer", small)}), 400);
        // Four characters is a valid Base64 length, so the '-' and '_' are what is refused.
        row("URL-safe alphabet", upload("x", {track("Unverified", "ab-_")}), 400);
        // Six characters are not a multiple of four; a lenient decoder would still accept them.
        row("padding missing", upload("x", {track("Unverified", "YWJjZA")}), 400);
        row("padding inside", upload("x", {track("Unverified", "YQ==YWJj")}), 400);
        // Without the blank this would be eight valid characters, so a decoder that skips what it
        // does not know, as Qt's does by default, would let it through.
        row("blank inside", upload("x", {track("Unverified", "YWJj ZGVm")}), 400);
        row("audio a number", upload("x", {Json{{"side", "Unverified"}, {"audio", 12}}}), 400);
        // A review's id becomes part of its path, /call-reviews/<id>, where a slash would split it
        // in two.
        row("id with a slash", upload("a/b", {track("Unverified", small)}), 400);
    }
    void anUploadMustBeWhatTheClientSends()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const auto answer = m_team->service().apiBase() + QStringLiteral("/call-reviews/upload");
        // The bytes go out as they stand in the data row, with the seeded teammate's session, who
        // has the right to upload; the refusal is thus about the body.
        const auto sent = sendRequest(answer, "POST", body, m_staff);
        QCOMPARE(sent.status, status);
        QVERIFY(!sent.error().empty());
    }

    void twelveMebibytesInAllAreTheLimit()
    {
        // The limit counts decoded audio: 12 MiB of sound travels as 16 MiB of Base64 and is still
        // accepted.
        const auto exact = base64(wav(12 * kMiB));
        QCOMPARE(post("/call-reviews/upload", upload(freshId(), {track("Unverified", exact)}), m_staff).status, 200);
        const auto over = base64(wav(12 * kMiB + 1));
        const auto refused = post("/call-reviews/upload", upload(freshId(), {track("Unverified", over)}), m_staff);
        QCOMPARE(refused.status, 413);
        QVERIFY(refused.error().find("12 MiB") != std::string::npos);
        // Each track is well below the limit on its own, but 6 MiB + 1 and 6 MiB add up to one
        // byte over, so the sum must be what is checked.
        const auto half = base64(wav(6 * kMiB + 1));
        const auto both = base64(wav(6 * kMiB));
        QCOMPARE(post("/call-reviews/upload", upload(freshId(), {track("Staff", half), track("Customer", both)}), m_staff)
                     .status,
                 413);
    }

    void theSameIdIsStoredOnce()
    {
        const auto id = freshId();
        // The two tracks differ in length, 1 s and 2 s, so the longer one has a header of its own
        // to look for in the database further down.
        const auto body = upload(id, {track("Staff", base64(wav())), track("Customer", base64(wav(32044)))}, "WhatsApp");
        const auto first = post("/call-reviews/upload", body, m_other);
        QCOMPARE(first.status, 200);
        const auto again = post("/call-reviews/upload", body, m_other);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json, first.json);
        int found = 0;
        const auto listed = get("/call-reviews?page=0", m_other).json;
        // Adds 1 for each match, so a second copy in the list would make the count 2 and fail.
        for (const auto& item : listed["items"]) found += item["id"] == Json(id);
        QVERIFY2(found == 1, listed.dump().c_str());
        // Another teammate's id is not theirs to reuse, nor to learn about.
        QCOMPARE(post("/call-reviews/upload", body, m_noEdit).status, 409);
        QCOMPARE(get("/call-reviews/" + id, m_noEdit).status, 404);
        // The audio lives in folders under the data root and not in the database. The last check
        // looks there for the first 200 Base64 characters, which cover 150 bytes and so the whole
        // WAV header with its lengths.
        const QDir audio(m_team->service().dataRoot() + QStringLiteral("/data/call-audio"));
        QVERIFY(!audio.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!m_team->service().databaseBytes().contains(QByteArray::fromStdString(base64(wav(32044)).substr(0, 200))));
    }

    void aReviewIsPreparedOnTheClock()
    {
        const auto id = freshId();
        QCOMPARE(post("/call-reviews/upload", upload(id, {track("Staff", base64(wav())), track("Customer", base64(wav()))}),
                      m_other)
                     .status,
                 200);
        auto review = get("/call-reviews/" + id, m_other).json;
        QCOMPARE(review["state"], Json("preparing"));
        // The draft is null until preparation ends, so a client must look at the state before
        // reading any of its fields.
        QCOMPARE(review["draft"], Json());
        advance(1);
        QCOMPARE(get("/call-reviews/" + id, m_other).json["state"], Json("preparing"));
        advance(1);
        review = get("/call-reviews/" + id, m_other).json;
        QCOMPARE(review["state"], Json("ready"));
        QCOMPARE(review["speakers"], Json("separate"));
        const auto summary = review["draft"]["summary"].get<std::string>();
        // The summary is made from the audio header and the uploader's name. Nothing is known of
        // the customer at this point, which is why the company below is blank.
        QVERIFY2(summary.find("WAV audio, 1 s") != std::string::npos && summary.find("Zoya Khan") != std::string::npos,
                 summary.c_str());
        QCOMPARE(review["draft"]["company"], Json(""));
        QCOMPARE(review["draft"]["stage"], Json("New enquiry"));
        // The service's day is Thursday 31 December 2026: two working days on is Saturday 2 January.
        QCOMPARE(review["draft"]["followUp"], Json("2027-01-02"));

        const auto notAudio = freshId();
        // Valid Base64 that is not audio still uploads with 200; the content is judged when the
        // review is prepared, and the failure shows in the state.
        QCOMPARE(post("/call-reviews/upload", upload(notAudio, {track("Unverified", base64("just some text, no audio"))}),
                      m_other)
                     .status,
                 200);
        advance(2);
        review = get("/call-reviews/" + notAudio, m_other).json;
        QCOMPARE(review["state"], Json("failed"));
        QVERIFY(review["error"].get<std::string>().find("not a WAV, MP3, M4A or OGG") != std::string::npos);
        // The body would do for a ready review, so the 409 comes from the failed state.
        QCOMPARE(post("/call-reviews/" + notAudio + "/apply",
                      Json{{"summary", "x"}, {"customer", newCustomer("Nobody")}}, m_other)
                     .status,
                 409);
    }

    void theDraftSaysWhatTheHeaderTells_data()
    {
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QString>("said");
        QTest::newRow("WAV") << wav() << QStringLiteral("WAV audio, 1 s, mono, 8 kHz");
        // The ID3 tag has to be stepped over to reach the frame header that gives these figures.
        QTest::newRow("MP3") << mp3() << QStringLiteral("MP3 audio, 1 s, stereo, 44.1 kHz, 128 kbit/s");
        QTest::newRow("M4A") << m4a() << QStringLiteral("M4A audio, 1 min 5 s");
        QTest::newRow("OGG") << oggOpus() << QStringLiteral("OGG audio, 3 s, Opus");
    }
    void theDraftSaysWhatTheHeaderTells()
    {
        QFETCH(QByteArray, audio);
        QFETCH(QString, said);
        const auto id = readyReview(m_other, audio);
        const auto review = get("/call-reviews/" + id, m_other).json;
        QCOMPARE(review["state"], Json("ready"));
        const auto summary = review["draft"]["summary"].get<std::string>();
        QVERIFY2(summary.find(said.toStdString()) != std::string::npos, summary.c_str());
        // readyReview() sends a single "Unverified" track, and the draft has to say that the
        // speakers are not separated.
        QVERIFY(summary.find("one track with both speakers") != std::string::npos);
    }

    // Headers that lie about their lengths are read no further than the bytes sent.
    void damagedHeadersAreReadSafely_data()
    {
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("said");
        // The format chunk claims 4,294,967,295 bytes and none follow. The file still counts as
        // WAV, but the summary can give no length, channels or rate.
        QTest::newRow("WAV chunk past the end") << QByteArray("RIFF\xff\xff\xff\xffWAVEfmt \xff\xff\xff\xff", 20)
                                                << QStringLiteral("ready") << QStringLiteral("(WAV audio)");
        // The header still promises 16000 data bytes, but 1000 are left after the 44-byte header.
        // That is 0.0625 s, worded as "0 s": the length comes from the bytes present and not from
        // the claim.
        QTest::newRow("WAV data cut short") << wav().left(1044) << QStringLiteral("ready")
                                            << QStringLiteral("WAV audio, 0 s, mono, 8 kHz");
        // A box size of 1 means that the real size follows in 64 bits. Here it is the largest
        // value there is, so adding it to an offset would wrap round.
        QTest::newRow("M4A box of 2^64 bytes")
            << box("ftyp", QByteArray("M4A \0\0\0\0", 8)) + QByteArray("\0\0\0\x01moov\xff\xff\xff\xff\xff\xff\xff\xff", 16)
            << QStringLiteral("ready") << QStringLiteral("(M4A audio)");
        // The header takes 26 bytes, then 0xff announces 255 table entries, of which one byte is
        // there.
        QTest::newRow("Ogg segment table past the end") << QByteArray("OggS").append(QByteArray(22, '\0')).append('\xff').append('x')
                                                         << QStringLiteral("ready") << QStringLiteral("(OGG audio)");
        // ID3 sizes carry seven bits a byte, so four times 0x7f claims 268,435,455 bytes of tag.
        // No audio frame can be found behind it, and the review fails.
        QTest::newRow("ID3 tag past the end") << QByteArray("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10)
                                              << QStringLiteral("failed") << QString();
    }
    void damagedHeadersAreReadSafely()
    {
        QFETCH(QByteArray, audio);
        QFETCH(QString, state);
        QFETCH(QString, said);
        const auto id = readyReview(m_other, audio);
        const auto review = get("/call-reviews/" + id, m_other).json;
        QCOMPARE(review["state"], Json(state.toStdString()));
        // An empty text marks the row that fails; such a review is not expected to have a draft,
        // so its summary is not read.
        if (!said.isEmpty()) {
            const auto summary = review["draft"]["summary"].get<std::string>();
            QVERIFY2(summary.find(said.toStdString()) != std::string::npos, summary.c_str());
        }
    }

    void theInboxPagesNewestFirst()
    {
        // Seeing none of the workspace's customers, they see their own uploads alone.
        const auto cookie = m_team->teammate(QStringLiteral("Page Tester"), QStringLiteral("pages@kesarbagh.example"),
                                             Json{{"crm.view_company_customers", false}});
        std::vector<std::string> ids;
        // A page holds 20 reviews, so 21 is the smallest number that spills over. The small
        // wav(100) files keep the uploads short.
        for (int i = 0; i < 21; ++i) {
            ids.push_back(freshId());
            QCOMPARE(post("/call-reviews/upload", upload(ids.back(), {track("Unverified", base64(wav(100)))}), cookie)
                         .status,
                     200);
        }
        const auto first = get("/call-reviews?page=0", cookie).json;
        QCOMPARE(first["items"].size(), std::size_t(20));
        QCOMPARE(first["more"], Json(true));
        QCOMPARE(first["items"][0]["id"], Json(ids.back()));
        const auto second = get("/call-reviews?page=1", cookie).json;
        QVERIFY2(second["items"].size() == 1, second.dump().c_str());
        // The first id uploaded is the oldest and so the only one left for page 1; pages count
        // from 0.
        QCOMPARE(second["items"][0]["id"], Json(ids.front()));
        QCOMPARE(second["more"], Json(false));
    }

    void applyingSavesTheCustomerOnce()
    {
        const auto id = readyReview(m_other);
        const auto path = "/call-reviews/" + id + "/apply";
        // The four refused bodies up to the blank summary leave the review ready, so the valid one
        // after them can still be saved under the same id.
        QCOMPARE(post(path, Json{{"summary", "Lost."}, {"stage", "Lost"}, {"customer", newCustomer("Lost Sarees")}}, m_other)
                     .status,
                 400);
        QCOMPARE(post(path, Json{{"summary", "x"}, {"stage", "Maybe"}, {"customer", newCustomer("A")}}, m_other).status,
                 400);
        // Dates are taken as year-month-day; this one could be read as 2 January or 1 February.
        QCOMPARE(post(path, Json{{"summary", "x"}, {"followUp", "02/01/2027"}, {"customer", newCustomer("A")}}, m_other)
                     .status,
                 400);
        QCOMPARE(post(path, Json{{"summary", "  "}, {"customer", newCustomer("A")}}, m_other).status, 400);
        const Json body{{"summary", "Wants georgette sarees in five colours, ten of each."},
                        {"customer", newCustomer("Shree Ambika Saree Centre")},
                        {"stage", "Qualified"},
                        {"followUp", "2027-01-04"}};
        const auto saved = post(path, body, m_other);
        QCOMPARE(saved.status, 200);
        const auto leadId = saved.json["leadId"].get<std::string>();
        const auto customer = get("/customer-directory/" + leadId, m_other);
        QCOMPARE(customer.status, 200);
        QCOMPARE(customer.json["company"], Json("Shree Ambika Saree Centre"));
        QCOMPARE(customer.json["stage"], Json("Qualified"));
        QCOMPARE(customer.json["followUp"], Json("2027-01-04"));
        const auto notes = get("/customer-directory/" + leadId + "/activities", m_other).json["items"];
        // The call's summary becomes a note in the customer's activities. The emptiness check
        // comes first because notes[0] must exist.
        QVERIFY(!notes.empty() && notes[0]["note"] == body["summary"]);
        // In the pipeline the directory lists.
        bool listed = false;
        const auto directory = get("/customer-directory?q=Ambika", m_other).json;
        for (const auto& lead : directory["items"]) listed |= lead["id"] == Json(leadId);
        QVERIFY2(listed, directory.dump().substr(0, 2000).c_str());
        // A repeat answers the same customer and changes nothing.
        auto other = body;
        other["customer"]["company"] = "Someone Else";
        const auto repeat = post(path, other, m_other);
        QCOMPARE(repeat.status, 200);
        QCOMPARE(repeat.json["leadId"], Json(leadId));
        // An unchanged updatedAt shows that the repeat, sent with another company name, did not
        // touch the customer.
        QCOMPARE(get("/customer-directory/" + leadId, m_other).json["updatedAt"], customer.json["updatedAt"]);
        QCOMPARE(get("/call-reviews/" + id, m_other).json["state"], Json("saved"));
        QCOMPARE(get("/call-reviews/" + id, m_other).json["leadId"], Json(leadId));
        bool audited = false;
        const auto audit = get("/audit", m_team->owner()).json;
        // Takes the audit answer either as a bare list or as an object with "items". The
        // conditional yields a copy, which the range-for keeps alive for the whole loop.
        for (const auto& entry : audit.is_array() ? audit : audit.value("items", Json::array()))
            audited |= entry.value("action", "") == "call_review.saved";
        QVERIFY(audited);
    }

    void applyingToAnExistingCustomerChecksItsVersion()
    {
        const auto id = readyReview(m_staff);
        const auto path = "/call-reviews/" + id + "/apply";
        const auto before = get("/customer-directory/cus-0002", m_staff).json;
        QVERIFY(before.contains("updatedAt"));
        // Naming a customer by id selects an existing one, and its updatedAt must match the stored
        // record. The caller varies just that value.
        const auto chosen = [&](const Json& updatedAt) {
            return Json{{"summary", "Confirmed a repeat of the last bill."},
                        {"customer", Json{{"id", "cus-0002"}, {"updatedAt", updatedAt}}},
                        {"stage", "Negotiation"}};
        };
        const auto stale = post(path, chosen("2020-01-01T00:00:00.000Z"), m_staff);
        QCOMPARE(stale.status, 409);
        QVERIFY(stale.error().find("changed by someone else") != std::string::npos);
        // A customer the teammate may not see is answered as a missing one.
        const auto hidden = m_team->post(QStringLiteral("/leads"), Json{{"company", "Zoya's Own Party"}}, m_other);
        QCOMPARE(hidden.status, 200);
        const auto hiddenId = hidden.json["id"].get<std::string>();
        // The hidden customer's true updatedAt is sent, so nothing but its visibility can be the
        // cause of the 404.
        const auto hiddenBody = Json{{"summary", "x"}, {"customer", Json{{"id", hiddenId}, {"updatedAt", hidden.json["lead"]["updatedAt"]}}}};
        QCOMPARE(post(path, hiddenBody, m_staff).status, 404);
        QCOMPARE(post(path, Json{{"summary", "x"}, {"customer", Json{{"id", "cus-none"}, {"updatedAt", "x"}}}}, m_staff)
                     .status,
                 404);
        // The version read at the start is still current, which shows that none of the refused
        // attempts changed the customer or used up the review.
        const auto saved = post(path, chosen(before["updatedAt"]), m_staff);
        QCOMPARE(saved.status, 200);
        QCOMPARE(saved.json["leadId"], Json("cus-0002"));
        const auto after = get("/customer-directory/cus-0002", m_staff).json;
        QCOMPARE(after["stage"], Json("Negotiation"));
        QCOMPARE(after["company"], before["company"]);
        QVERIFY(after["updatedAt"] != before["updatedAt"]);
        // Now its customer's: the owner, who sees every customer, reads it too.
        QCOMPARE(get("/call-reviews/" + id, m_team->owner()).status, 200);
    }

    void theCatalogueSearchIsBounded_data()
    {
        QTest::addColumn<QByteArray>("searches");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QByteArray("[]") << 400;
        QTest::newRow("two lists") << QByteArray(R"([["silk"],["cotton"]])") << 400;
        QTest::newRow("empty list") << QByteArray("[[]]") << 400;
        // A search is one list of one to five terms, each of 2 to 55 characters. The last two rows
        // sit on these limits, and this one and "56 characters" go one past them.
        QTest::newRow("six terms") << QByteArray(R"([["aa","bb","cc","dd","ee","ff"]])") << 400;
        // One term that is too short refuses the whole list, even with a good one beside it.
        QTest::newRow("one letter") << QByteArray(R"([["a","silk"]])") << 400;
        // Length is measured after trimming: five characters are sent, but one counts.
        QTest::newRow("blank after trimming") << QByteArray(R"([["  s  "]])") << 400;
        QTest::newRow("56 characters") << QByteArray(R"([[")" + QByteArray(56, 'x') + R"("]])") << 400;
        QTest::newRow("a number") << QByteArray("[[12]]") << 400;
        QTest::newRow("55 characters") << QByteArray(R"([[")" + QByteArray(55, 'x') + R"("]])") << 200;
        QTest::newRow("five terms") << QByteArray(R"([["sa","re","ee","ge","or"]])") << 200;
    }
    void theCatalogueSearchIsBounded()
    {
        QFETCH(QByteArray, searches);
        QFETCH(int, status);
        const Json body{{"searches", Json::parse(searches.toStdString())}};
        const auto answer = post("/call-reviews/demo-call-surat-georgette/catalogue", body, m_staff);
        QCOMPARE(answer.status, status);
        // One group comes back for the one list of terms, whether or not any article matches.
        if (status == 200) QCOMPARE(answer.json["catalogue"].size(), std::size_t(1));
    }

    void matchedArticlesShowRatesOnlyToThoseWhoSeeThem()
    {
        // The arrays are spelled out because nlohmann's Json would turn a nested brace list of two
        // strings into an object, {" Saree ": "georgette"}, and not into a list of terms.
        const Json search{{"searches", Json::array({Json::array({" Saree ", "georgette"})})}};
        const auto staff = post("/call-reviews/demo-call-surat-georgette/catalogue", search, m_staff);
        QCOMPARE(staff.status, 200);
        const auto& group = staff.json["catalogue"][0];
        // Keywords come back trimmed but in the case they were typed.
        QCOMPARE(group["keywords"], Json::array({"Saree", "georgette"}));
        QVERIFY(!group["items"].empty() && group["items"].size() <= 24);
        for (const auto& item : group["items"]) {
            QVERIFY(!item.contains("pricePaise"));
            QVERIFY(item.contains("sku") && item.contains("unit"));
        }
        const auto owner = post("/call-reviews/demo-call-surat-georgette/catalogue", search, m_team->owner());
        // The same number of articles for both shows that lacking the right to rates removes the
        // price field and not the article.
        QCOMPARE(owner.json["catalogue"][0]["items"].size(), group["items"].size());
        for (const auto& item : owner.json["catalogue"][0]["items"]) QVERIFY(item["pricePaise"].is_number_integer());
        const Json wide{{"searches", Json::array({Json::array({"cotton"})})}};
        // A single broad term finds enough articles to fill the group, so exactly 24 shows the cap
        // at work, which a bound of "at most 24" would not.
        QCOMPARE(post("/call-reviews/demo-call-surat-georgette/catalogue", wide, m_staff).json["catalogue"][0]["items"].size(),
                 std::size_t(24));
    }

    void liveCallLinksAreOnlyOnline()
    {
        const auto local = m_team->post(QStringLiteral("/call-links"), Json(), m_staff);
        QCOMPARE(local.status, 404);
        QCOMPARE(local.error(), std::string("Live call links need the online workspace."));

        StandInTeam online({QStringLiteral("--shared"), QStringLiteral("--public-base-url"),
                            QStringLiteral("https://calls.example.test/nabru")});
        QVERIFY2(online.ready(), qPrintable(online.failure()));
        const auto staff = online.login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        const auto noLink = online.teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"),
                                            Json{{"ai.call_review", false}});
        QCOMPARE(online.post(QStringLiteral("/call-links"), Json(), noLink).status, 403);
        const auto made = online.post(QStringLiteral("/call-links"), Json(), staff);
        QCOMPARE(made.status, 200);
        // The token stands after '#', the part of an address that a browser does not send to the
        // server. Its 43 characters are what 32 bytes take in URL-safe Base64 without padding.
        const QRegularExpression form(QStringLiteral("^https://calls\\.example\\.test/nabru/api/call-link/#[A-Za-z0-9_-]{43}$"));
        const auto host = QString::fromStdString(made.json["hostUrl"].get<std::string>());
        const auto guest = QString::fromStdString(made.json["guestUrl"].get<std::string>());
        QVERIFY2(form.match(host).hasMatch(), qPrintable(host));
        QVERIFY2(form.match(guest).hasMatch(), qPrintable(guest));
        QVERIFY(host != guest);
        // Only their hashes are kept.
        const auto bytes = online.service().databaseBytes();
        // The part after '#' is the token itself; it must not turn up anywhere in the database in
        // plain form.
        QVERIFY(!bytes.contains(host.section(QLatin1Char('#'), 1).toLatin1()));
        QVERIFY(!bytes.contains(guest.section(QLatin1Char('#'), 1).toLatin1()));
        // No session is passed, as a guest has none, and the page opens even without a token.
        const auto page = sendRequest(online.service().apiBase() + QStringLiteral("/call-link/"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Nabru call"));
    }

    void theTestControlSwitchesAudioOff()
    {
        QCOMPARE(post("/call-reviews/simulator", Json{{"audioAvailable", false}}, m_team->owner()).status, 200);
        QCOMPARE(get("/call-reviews?page=0", m_staff).json["audioAvailable"], Json(false));
        // With audio off, an otherwise valid upload gets 409 while the inbox can still be read and
        // reports the switch.
        QCOMPARE(post("/call-reviews/upload", upload(freshId(), {track("Unverified", base64(wav()))}), m_staff).status, 409);
        QCOMPARE(post("/call-reviews/simulator", Json{{"audioAvailable", true}}, m_team->owner()).status, 200);
        QCOMPARE(get("/call-reviews?page=0", m_staff).json["audioAvailable"], Json(true));
    }
};

QTEST_GUILESS_MAIN(TestServiceCallReviews)
#include "test_service_call_reviews.moc"
