// The demo's photos: listed with their versions at seeding, drawn on their first
// request and kept in the workspace database, the same on every machine, and never
// written over what the database already holds.
#include "support/blocking_http.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QtTest>

#include <httplib.h>

#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

struct StoredPhoto
{
    QString version;
    QByteArray bytes;
};

// The row a photo is stored under, read beside the running service.
std::optional<StoredPhoto> storedPhoto(const QString& dataRoot, const QString& item, const QString& photo)
{
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    std::optional<StoredPhoto> found;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT version, bytes FROM photos WHERE item_id = ?1 AND photo_id = ?2", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, item.toUtf8().constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, photo.toUtf8().constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                found = StoredPhoto{QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                    QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                               sqlite3_column_bytes(st, 1))};
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
}

qint64 photoRows(const QString& dataRoot) { return readStandInNumber(dataRoot, "SELECT count(*) FROM photos"); }

// The version an article lists for one of its photos ("primary" or a further photo's id).
QString listedVersion(const StandInService& service, const QString& item, const QString& photo)
{
    const auto article = service.storedArticle(item);
    if (!article) return {};
    for (const auto& entry : (*article)["photos"])
        if (stringAt(entry, "id") == photo.toStdString()) return qs(stringAt(entry, "version"));
    return {};
}

QString photoPath(const QString& item, const QString& photo, const QString& version)
{
    return QStringLiteral("/catalogue/items/%1/photos/%2?version=%3").arg(item, photo, version);
}

} // namespace

class TestDemoPhotos : public QObject
{
    Q_OBJECT

private:
    HttpAnswer getPhoto(const StandInService& service, const QString& cookie, const QString& item,
                        const QString& photo, const QString& version)
    {
        return sendRequest(service.apiBase() + photoPath(item, photo, version), "GET", {}, cookie);
    }

private slots:
    // The seed draws nothing: the versions are there at once, the same for every data root,
    // and the first request answers the picture and keeps it.
    void drawnOnFirstRequestAndKept()
    {
        StandInService first;
        QVERIFY2(first.started(), qPrintable(first.failure()));
        QCOMPARE(photoRows(first.dataRoot()), 0);
        const auto version = listedVersion(first, QStringLiteral("itm-0001"), QStringLiteral("photo-2"));
        QCOMPARE(version.size(), 12);

        const auto cookie = demoSignInAt(first.apiBase()).sessionCookie();
        QVERIFY(!cookie.isEmpty());
        const auto answer = getPhoto(first, cookie, QStringLiteral("itm-0001"), QStringLiteral("photo-2"), version);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(answer.header("Cache-Control"), QByteArray("private, max-age=31536000, immutable"));
        QVERIFY(answer.body.startsWith("\x89PNG\r\n\x1a\n"));
        const auto kept = storedPhoto(first.dataRoot(), QStringLiteral("itm-0001"), QStringLiteral("photo-2"));
        QVERIFY(kept.has_value());
        QCOMPARE(kept->version, version);
        QCOMPARE(kept->bytes, answer.body);
        QCOMPARE(photoRows(first.dataRoot()), 1);
        QCOMPARE(getPhoto(first, cookie, QStringLiteral("itm-0001"), QStringLiteral("photo-2"), version).body,
                 answer.body);

        // Another data root lists the same versions and draws the same bytes.
        StandInService second;
        QVERIFY2(second.started(), qPrintable(second.failure()));
        QCOMPARE(second.storedArticle(QStringLiteral("itm-0001"))->dump(),
                 first.storedArticle(QStringLiteral("itm-0001"))->dump());
        const auto again = getPhoto(second, demoSignInAt(second.apiBase()).sessionCookie(), QStringLiteral("itm-0001"),
                                    QStringLiteral("photo-2"), version);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, answer.body);
    }

    // A later start answers what the database holds, without drawing it again.
    void laterStartsReadTheStoredPhoto()
    {
        QTemporaryDir root;
        QString version;
        {
            StandInService service({{}, root.path()});
            QVERIFY2(service.started(), qPrintable(service.failure()));
            version = listedVersion(service, QStringLiteral("itm-0002"), QStringLiteral("primary"));
            const auto cookie = demoSignInAt(service.apiBase()).sessionCookie();
            QCOMPARE(getPhoto(service, cookie, QStringLiteral("itm-0002"), QStringLiteral("primary"), version).status,
                     200);
        }
        // Bytes no drawing makes, under the version the article lists.
        QVERIFY(changeStandInDatabase(root.path(),
                                      "UPDATE photos SET bytes = CAST(?1 AS BLOB) WHERE item_id = 'itm-0002' "
                                      "AND photo_id = 'primary'",
                                      {QStringLiteral("stored bytes, no drawing")}));
        StandInService service({{}, root.path()});
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto answer = getPhoto(service, demoSignInAt(service.apiBase()).sessionCookie(),
                                     QStringLiteral("itm-0002"), QStringLiteral("primary"), version);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("stored bytes, no drawing"));
    }

    // Many first requests at once, for one photo and for others of the same drawing, all
    // get the one picture, and each photo is stored once.
    void concurrentFirstRequests()
    {
        StandInService service;
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto cookie = demoSignInAt(service.apiBase()).sessionCookie().toStdString();
        // itm-0001's primary, third and fifth photos share one drawing.
        const auto version = listedVersion(service, QStringLiteral("itm-0001"), QStringLiteral("primary"));
        std::vector<QString> photos{QStringLiteral("primary"), QStringLiteral("photo-3"), QStringLiteral("photo-5")};
        for (const auto& photo : photos) QCOMPARE(listedVersion(service, QStringLiteral("itm-0001"), photo), version);

        constexpr int kRequests = 24;
        std::vector<std::pair<int, std::string>> answers(kRequests);
        std::vector<std::thread> clients;
        const auto origin = service.origin().toStdString();
        for (int i = 0; i < kRequests; ++i)
            clients.emplace_back([&, i] {
                httplib::Client client(origin);
                client.set_read_timeout(30);
                const auto path = ("/api" + photoPath(QStringLiteral("itm-0001"), photos[std::size_t(i) % photos.size()],
                                                      version))
                                      .toStdString();
                if (const auto result = client.Get(path, httplib::Headers{{"Cookie", cookie}}))
                    answers[std::size_t(i)] = {result->status, result->body};
            });
        for (auto& client : clients) client.join();
        std::set<std::string> bodies;
        for (const auto& [status, body] : answers) {
            QCOMPARE(status, 200);
            bodies.insert(body);
        }
        QCOMPARE(bodies.size(), std::size_t(1));
        QCOMPARE(photoRows(service.dataRoot()), qint64(photos.size()));
        for (const auto& photo : photos) {
            const auto kept = storedPhoto(service.dataRoot(), QStringLiteral("itm-0001"), photo);
            QVERIFY(kept.has_value());
            QCOMPARE(kept->bytes.toStdString(), *bodies.begin());
        }
    }

    // What the database holds under a photo wins over a drawing: another version stored
    // there (an upload) stays as it is, and a version no article lists is never drawn.
    void storedPhotosAreNeverDrawnOver_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("asked");  // the version asked for; "listed" for the article's own
        QTest::addColumn<bool>("uploaded");  // another version stored under the photo beforehand
        QTest::addColumn<int>("status");
        QTest::newRow("upload under the photo") << "primary" << "listed" << true << 404;
        QTest::newRow("version not listed") << "primary" << "000000000000" << false << 404;
        QTest::newRow("version of another photo") << "primary" << "other" << false << 404;
        QTest::newRow("photo not listed") << "photo-9" << "listed" << false << 404;
    }

    void storedPhotosAreNeverDrawnOver()
    {
        QFETCH(QString, photo);
        QFETCH(QString, asked);
        QFETCH(bool, uploaded);
        QFETCH(int, status);
        StandInService service;
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto item = QStringLiteral("itm-0001");
        const QByteArray upload("the bytes of an upload");
        if (uploaded)
            QVERIFY(changeStandInDatabase(service.dataRoot(),
                                          "INSERT INTO photos(workspace_id, item_id, photo_id, version, mime, bytes, "
                                          "updated_at) VALUES('ws-kesarbagh', ?1, ?2, 'abcdefabcdef', 'image/png', "
                                          "CAST(?3 AS BLOB), '2026-12-31T10:00:00.000Z')",
                                          {item, photo, QString::fromLatin1(upload)}));
        auto version = asked;
        if (asked == QLatin1String("listed")) version = listedVersion(service, item, QStringLiteral("primary"));
        if (asked == QLatin1String("other")) version = listedVersion(service, item, QStringLiteral("photo-2"));
        QVERIFY(!version.isEmpty());

        const auto answer = getPhoto(service, demoSignInAt(service.apiBase()).sessionCookie(), item, photo, version);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.error(), std::string("Photo unavailable or changed."));
        const auto kept = storedPhoto(service.dataRoot(), item, photo);
        QCOMPARE(kept.has_value(), uploaded);
        if (kept) {
            QCOMPARE(kept->version, QStringLiteral("abcdefabcdef"));
            QCOMPARE(kept->bytes, upload);
        }
        QCOMPARE(photoRows(service.dataRoot()), uploaded ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestDemoPhotos)
#include "test_service_demo_photos.moc"
