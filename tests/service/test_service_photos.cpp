// An article's photos over real HTTP: the bounds of an upload, replays that store nothing twice,
// relabelling and deleting additional photos at the version seen, the saved main photo, the
// rights of each change, and the publication job read off the manual service clock.
#include "support/stand_in_team.h"
#include "support/solid_png.h"

#include <QtTest>

namespace {

// Every test works on this one article, and its photos live on in the service between tests. Qt
// Test runs the slots in the order they are declared, so what one test leaves behind is what the
// next one starts from.
constexpr auto kArticle = "itm-0002";

QString photosPath() { return QStringLiteral("/catalogue/items/%1/photos").arg(QLatin1String(kArticle)); }
QString photoPath(const std::string& id) { return photosPath() + QLatin1Char('/') + QString::fromStdString(id); }
// The main photo has an address of its own here. Under photosPath() it goes by the id "primary",
// where relabelling and deleting are refused with 409.
QString mainPath() { return QStringLiteral("/catalogue/items/%1/photo").arg(QLatin1String(kArticle)); }
QString publicationPath() { return QStringLiteral("/catalogue/photo-publications/%1").arg(QLatin1String(kArticle)); }

std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

// A body of `size` bytes that starts as a PNG does.
QByteArray pngLike(int size)
{
    // The first 33 bytes of a PNG are its 8-byte signature and the 25-byte IHDR chunk, so the
    // header is genuine and only the picture data is missing. `size` must be at least 33, as the
    // zero fill is what remains after them.
    QByteArray bytes = solidPng(Qt::red).left(33);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// Builds the body for additional photos and for the main one alike. An empty label or requestId is
// left out of the body, not sent as an empty text.
Json upload(const QByteArray& bytes, const std::string& label = {}, const std::string& requestId = {})
{
    Json body{{"data", base64(bytes)}, {"filename", "shirt.png"}, {"deferSync", true}};
    if (!label.empty()) body["label"] = label;
    if (!requestId.empty()) body["requestId"] = requestId;
    return body;
}

// An entry without a "primary" flag counts as additional, since the flag is read with false as its
// default.
std::size_t additional(const Json& photos)
{
    std::size_t count = 0;
    for (const auto& entry : photos)
        if (!entry.value("primary", false)) ++count;
    return count;
}

} // namespace

class TestServicePhotos : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_seer; // sees photos, may not change them
    QString m_editor; // may add, relabel and delete, not in Tally

    // Asks the service anew at each call, so a count taken before and after a request shows what
    // is stored and not what the answer claimed. An answer without a list reads as an empty one.
    Json photos() const { return m_team->get(photosPath(), m_team->owner()).json.value("photos", Json::array()); }
    // Prefers a photo that is already there and uploads one only when there is none. So a test
    // that needs a photo can run alone, and can also run after the twelve places have been filled,
    // when another upload would be refused.
    Json firstAdditional()
    {
        for (const auto& entry : photos())
            if (!entry.value("primary", false)) return entry;
        const auto added = m_team->post(photosPath(), upload(solidPng(Qt::blue), "Blue"), m_team->owner());
        return added.json.value("photo", Json());
    }
    // An empty cookie stands for the owner. A teammate whose login failed would therefore act with
    // the owner's rights, which is why initTestCase() insists that both cookies are filled.
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie = {})
    {
        return m_team->send(path, method, body, cookie.isEmpty() ? m_team->owner() : cookie);
    }
    // Moves the manual clock on by so many steps and returns the HTTP status, so that callers can
    // check the step was taken before they read the job.
    int advance(int steps)
    {
        return send(QStringLiteral("/whatsapp/simulator"), "POST", Json{{"advance", steps}}).status;
    }
    // Gives an empty text when the article has no publication job, so "no job" can be compared
    // like any other status.
    std::string jobStatus()
    {
        const auto state = m_team->get(publicationPath(), m_team->owner()).json;
        const auto job = state.value("publication", Json());
        return job.is_object() ? job.value("status", std::string()) : std::string();
    }

private slots:
    void initTestCase()
    {
        // With the clock set to manual, jobs move on only when a test calls advance() or changes
        // the bridge, so each status in between can be read without waiting.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        // Rights are spelled out as false as well as true, so the refusals in rights() do not hang
        // on what a teammate gets by default.
        m_seer = m_team->teammate(QStringLiteral("Seema"), QStringLiteral("seema@kesarbagh.example"),
                                  Json{{"catalogue.photos", true}, {"catalogue.photo", false}, {"catalogue.photo.delete", false}});
        m_editor = m_team->teammate(QStringLiteral("Esha"), QStringLiteral("esha@kesarbagh.example"),
                                    Json{{"catalogue.photos", true}, {"catalogue.photo", true},
                                         {"catalogue.photo.delete", true}, {"tally.photo.delete", false}});
        QVERIFY(!m_seer.isEmpty());
        QVERIFY(!m_editor.isEmpty());
    }

    void uploadBounds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The column holds finished request bytes, so each row decides the whole body, including
        // values of the wrong type.
        const auto raw = [](const Json& body) { return QByteArray::fromStdString(body.dump()); };
        // Four characters is a valid base64 length, so only the "*" can be at fault here.
        QTest::newRow("not base64") << raw(Json{{"data", "a*b="}}) << 400;
        // Eleven characters from the base64 alphabet: the length is not a multiple of four, so the
        // missing "=" alone must refuse it.
        QTest::newRow("no padding") << raw(Json{{"data", "iVBORw0KGgo"}}) << 400;
        QTest::newRow("data not text") << raw(Json{{"data", 12}}) << 400;
        QTest::newRow("a GIF") << raw(upload(QByteArray("GIF89a") + QByteArray(40, 'x'))) << 415;
        // 2,097,153 bytes with a PNG header. The bound is on the decoded bytes, as the accepted
        // row below sends 2,097,152 of them and its base64 text is a third longer.
        QTest::newRow("one byte past 2 MiB") << raw(upload(pngLike(2 * 1024 * 1024 + 1))) << 413;
        QTest::newRow("label of 81") << raw(upload(solidPng(Qt::green), std::string(81, 'a'))) << 400;
        QTest::newRow("label with a control character") << raw(upload(solidPng(Qt::green), "Blue\x1b")) << 400;
        QTest::newRow("file name with a folder")
            << raw(Json{{"data", base64(solidPng(Qt::green))}, {"filename", "../x.png"}}) << 400;
        // Both bounds are met exactly in one upload, which proves them inclusive. This is the one
        // row that stores a photo.
        QTest::newRow("exactly 2 MiB, label of 80") << raw(upload(pngLike(2 * 1024 * 1024), std::string(80, 'b'))) << 200;
    }

    void uploadBounds()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const auto before = photos().size();
        const auto answer = sendRequest(m_team->service().apiBase() + photosPath(), "POST", body, m_team->owner());
        QCOMPARE(answer.status, status);
        // A refused upload must leave the list as long as it was; an accepted one makes it longer
        // by exactly one.
        QCOMPARE(photos().size(), before + (status == 200 ? 1 : 0));
    }

    // A repeated requestId gets the first answer and stores nothing twice.
    void replayStoresOnce()
    {
        const auto before = photos().size();
        const auto body = upload(solidPng(Qt::cyan), "Teal", "rq-photo-replay-1");
        const auto first = m_team->post(photosPath(), body, m_team->owner());
        QCOMPARE(first.status, 200);
        const auto again = m_team->post(photosPath(), body, m_team->owner());
        QCOMPARE(again.status, 200);
        // The same id proves that the second answer speaks of the first photo; the count below
        // proves that no second one was stored beside it.
        QCOMPARE(again.json["photo"]["id"], first.json["photo"]["id"]);
        QCOMPARE(photos().size(), before + 1);
    }

    // Twelve colour photos beside the main one, no more.
    void atMostTwelveAdditional()
    {
        // Starts from however many photos earlier tests left, so the number of uploads varies.
        // Even from none, i ends at 11 and the red part at 220, within the 255 a colour allows. A
        // failed upload leaves the test through QCOMPARE, so the loop cannot run on for ever.
        for (int i = 0; additional(photos()) < 12; ++i)
            QCOMPARE(m_team->post(photosPath(), upload(solidPng(QColor(i * 20, 40, 90))), m_team->owner()).status, 200);
        const auto refused = m_team->post(photosPath(), upload(solidPng(Qt::magenta)), m_team->owner());
        QCOMPARE(refused.status, 409);
        QCOMPARE(additional(photos()), std::size_t(12));
    }

    void renameAtVersion()
    {
        const auto entry = firstAdditional();
        const auto id = entry.value("id", std::string());
        // None of the four refusals may touch the photo: the rename below still succeeds with the
        // version read before them.
        QCOMPARE(send(photoPath(id), "PATCH", Json{{"label", "Navy"}, {"version", "stale"}}).status, 409);
        QCOMPARE(send(photoPath(id), "PATCH", Json{{"label", std::string(81, 'x')}}).status, 400);
        QCOMPARE(send(photoPath("primary"), "PATCH", Json{{"label", "Main"}}).status, 409);
        QCOMPARE(send(photoPath("photo-none"), "PATCH", Json{{"label", "Main"}}).status, 404);
        // The blanks around the label are sent on purpose: "  Navy Blue " has to come back as
        // "Navy Blue".
        const auto renamed = send(photoPath(id), "PATCH", Json{{"label", "  Navy Blue "}, {"version", entry["version"]}});
        QCOMPARE(renamed.status, 200);
        bool found = false;
        // `found` turns true only if the photo is listed under the same id and carries the trimmed
        // label, so a photo that vanished fails the test too.
        for (const auto& photo : renamed.json["photos"])
            if (photo.value("id", std::string()) == id) found = photo.value("label", std::string()) == "Navy Blue";
        QVERIFY(found);
    }

    void deleteAtVersion()
    {
        const auto entry = firstAdditional();
        const auto id = entry.value("id", std::string());
        const Json version = entry["version"];
        // The version is current, so the missing "confirmed" is the only reason left to refuse.
        QCOMPARE(send(photoPath(id), "DELETE", Json{{"version", version}}).status, 400);
        QCOMPARE(send(photoPath(id), "DELETE", Json{{"version", "stale"}, {"confirmed", true}}).status, 409);
        // The test takes the first entry of the list to be the main photo. Its own current version
        // is sent, so the 409 comes from what it is and not from an outdated version.
        const auto primary = photos().front();
        QCOMPARE(send(photoPath("primary"), "DELETE", Json{{"version", primary["version"]}, {"confirmed", true}}).status,
                 409);
        const auto before = photos().size();
        const auto deleted = send(photoPath(id), "DELETE", Json{{"version", version}, {"confirmed", true}});
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.json["photos"].size(), before - 1);
        // The same request once more finds nothing: a repeated delete is answered with 404 and not
        // with a second success.
        QCOMPARE(send(photoPath(id), "DELETE", Json{{"version", version}, {"confirmed", true}}).status, 404);
    }

    // Seeing photos is not changing them; the drive copy needs tally.photo.delete.
    void rights()
    {
        const auto entry = firstAdditional();
        const auto id = entry.value("id", std::string());
        // The version is read before the editor's relabelling below and is still accepted for the
        // last delete, so a new label does not outdate it.
        const Json remove{{"version", entry["version"]}, {"confirmed", true}};
        QCOMPARE(send(photoPath(id), "PATCH", Json{{"label", "Seen"}}, m_seer).status, 403);
        QCOMPARE(send(photoPath(id), "DELETE", remove, m_seer).status, 403);
        QCOMPARE(m_team->post(photosPath(), upload(solidPng(Qt::gray)), m_seer).status, 403);
        QCOMPARE(send(mainPath(), "PUT", upload(solidPng(Qt::gray)), m_seer).status, 403);
        QCOMPARE(send(photoPath(id), "PATCH", Json{{"label", "Esha's"}}, m_editor).status, 200);
        // A copy of the valid delete with one more wish. The refusal must leave the photo in
        // place, as the last line of this test deletes the same one.
        Json drive = remove;
        drive["deleteFromDrive"] = true;
        QCOMPARE(send(photoPath(id), "DELETE", drive, m_editor).status, 403);
        QCOMPARE(m_team->get(publicationPath(), m_editor).status, 403);
        QCOMPARE(send(photoPath(id), "DELETE", remove, m_editor).status, 200);
    }

    // Every save of the main photo moves its version on; a client that saw an older one is told.
    void mainPhotoVersions()
    {
        const auto before = m_team->get(photosPath(), m_team->owner());
        const auto firstVersion = photos().front().value("version", std::string());
        // One body serves all the saves of this test; only its "version" is replaced, so the
        // picture bytes stay the same throughout.
        auto body = upload(solidPng(Qt::yellow));
        body["version"] = firstVersion;
        const auto saved = send(mainPath(), "PUT", body);
        QCOMPARE(saved.status, 200);
        const auto second = saved.json.value("version", std::string());
        QVERIFY(!second.empty() && second != firstVersion);
        QCOMPARE(saved.json.value("filename", std::string()), std::string("shirt.png"));
        // The same bytes again still make a new version.
        body["version"] = second;
        const auto again = send(mainPath(), "PUT", body);
        QCOMPARE(again.status, 200);
        QVERIFY(again.json.value("version", std::string()) != second);
        // By now `second` is one save behind, so both the save and the delete that name it are
        // turned away.
        body["version"] = second;
        QCOMPARE(send(mainPath(), "PUT", body).status, 409);
        QCOMPARE(send(mainPath(), "DELETE", Json{{"version", second}, {"confirmed", true}}).status, 409);
        QCOMPARE(send(mainPath(), "DELETE", Json{{"version", again.json["version"]}}).status, 400);
        const auto removed = send(mainPath(), "DELETE", Json{{"version", again.json["version"]}, {"confirmed", true}});
        QCOMPARE(removed.status, 200);
        QVERIFY(removed.json["photoVersion"].is_null());
        // Without "deleteFromDrive" the delete starts no job, so the answer has no "publication"
        // at all.
        QVERIFY(!removed.json.contains("publication"));
        QCOMPARE(before.status, 200);
    }

    // queued → waiting while the bridge is offline → syncing → synced, one step each.
    void publicationJob()
    {
        auto body = upload(solidPng(Qt::darkGreen));
        // Keeps this save from queuing a job by itself, so the empty status below is certain and
        // the job starts with the explicit POST.
        body["automatic"] = false;
        const auto saved = send(mainPath(), "PUT", body);
        QCOMPARE(saved.status, 200);
        QVERIFY(jobStatus().empty());
        const auto version = saved.json["version"];
        QCOMPARE(send(publicationPath(), "POST", Json{{"version", "stale"}}).status, 409);
        QCOMPARE(send(publicationPath(), "POST", Json{{"version", version}}).status, 200);
        QCOMPARE(jobStatus(), std::string("queued"));
        // The version is still the right one; the refusal is for asking again while a job is
        // pending.
        QCOMPARE(send(publicationPath(), "POST", Json{{"version", version}}).status, 409);
        QCOMPARE(advance(1), 200);
        QCOMPARE(jobStatus(), std::string("waiting"));
        // Bringing the bridge online moves the waiting job to syncing at once, without a step of
        // the clock.
        QCOMPARE(send(QStringLiteral("/catalogue/photo-bridge"), "PUT", Json{{"online", true}}).status, 200);
        QCOMPARE(jobStatus(), std::string("syncing"));
        QCOMPARE(advance(1), 200);
        const auto state = m_team->get(publicationPath(), m_team->owner()).json;
        QCOMPARE(state["publication"].value("status", std::string()), std::string("synced"));
        QVERIFY2(state["publication"].value("path", std::string()).rfind("Tally Photos/", 0) == 0, state.dump().c_str());
        QCOMPARE(state.value("managementReady", false), true);
        QCOMPARE(state.value("enabled", false), true);

        // The automatic switch queues the next save itself; a pending job can be stopped.
        QCOMPARE(send(publicationPath() + QStringLiteral("/settings"), "PUT", Json{{"automatic", true}}).status, 200);
        body["automatic"] = true;
        const auto automatic = send(mainPath(), "PUT", body);
        QCOMPARE(automatic.status, 200);
        QCOMPARE(jobStatus(), std::string("queued"));
        QCOMPARE(send(publicationPath() + QStringLiteral("/cancel"), "POST", Json::object()).status, 200);
        QCOMPARE(jobStatus(), std::string("cancelled"));
        QCOMPARE(send(publicationPath() + QStringLiteral("/cancel"), "POST", Json::object()).status, 409);

        // Deleting from the drive is a job of its own that counts what it removed.
        const auto removed = send(mainPath(), "DELETE",
                                  Json{{"version", automatic.json["version"]}, {"confirmed", true}, {"deleteFromDrive", true}});
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.json["publication"].value("status", std::string()), std::string("queued"));
        // The bridge is still online from above, so the job need not wait and two steps take it
        // from queued to synced.
        QCOMPARE(advance(2), 200);
        const auto after = m_team->get(publicationPath(), m_team->owner()).json;
        QCOMPARE(after["publication"].value("status", std::string()), std::string("synced"));
        // The defaults here and for "enabled" below differ from the expected values, so a missing
        // key fails instead of passing unseen.
        QCOMPARE(after["publication"].value("filesDeleted", 0), 1);
        QVERIFY(after["filename"].is_null());
        QCOMPARE(after.value("enabled", true), false);
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The .moc include is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServicePhotos)
#include "test_service_photos.moc"
