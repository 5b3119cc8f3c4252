// The update client program alone: signed feeds in a folder and on a loopback server, what it
// refuses, what it keeps and how it resumes.
#include "support/await_task.h"
#include "support/scriptable_server.h"
#include "support/stand_in.h"

#include "access/sha256.h"
#include "customisation/pack_signature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <memory>

namespace {

// What one run of the program leaves behind, filled in by run(). A run that outlasts its time
// limit comes back with these defaults untouched, so a test that checks exitCode or result fails
// instead of reading half-written output.
struct Ran
{
    // Stays -1 when the program did not finish in time and is set to -1 when it crashed, so a
    // comparison with 0 rejects both.
    int exitCode = -1;
    // Standard output parsed as one JSON value. Text that does not parse becomes a discarded value
    // rather than an exception, which is why tests ask is_object() first.
    Json result;
    // The lines of standard error that are JSON objects of type "progress", in the order they were
    // printed.
    QList<Json> progress;
    // Standard error as it came, progress lines included; it serves as the message when a check
    // fails.
    QByteArray err;
};

// Makes a detached Ed25519 signature over the exact bytes of message. privateKey holds the raw key
// bytes, not PEM text, because it goes straight to EVP_PKEY_new_raw_private_key.
QByteArray signatureOf(const QByteArray& message, const std::string& privateKey)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(privateKey.data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw, privateKey.size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes. The length variable is in and out for OpenSSL: it gives
    // the room in the buffer and receives the number of bytes written.
    QByteArray signature(64, '\0');
    std::size_t length = 64;
    // The digest argument must be null, since Ed25519 does its own hashing. For the same reason
    // the message is signed in one EVP_DigestSign call and not fed in pieces.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()));
    return signature;
}

// Each byte is drawn from 0 to 255, so the content differs from run to run and cannot match a file
// left by another case.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (auto& byte : bytes) byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// True only when the file opened and took the full length. The parent folder must exist already,
// as QFile does not create it. The file is closed on return, so a program started afterwards reads
// the complete content.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file. Comparing the answer
// with non-empty content therefore also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing key gives -1, which no byte count can equal. The qint64 default also fixes the type
// read from the JSON, so sizes are not narrowed to int.
qint64 number(const Json& line, const char* key)
{
    return line.value(key, qint64(-1));
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// How a case spoils the feed after it was signed properly.
enum class Spoil { none, otherKey, manifestEdited, noSignature, longSignature, hugeManifest, hugeInstaller, badName };

} // namespace

// Drives the program as a separate process against a feed made afresh by init(). publish() writes
// the feed folder, serveFeed() offers that same folder over HTTP, and run() starts the program and
// collects its answer. Changing a file in the folder thus changes what both kinds of feed deliver.
class UpdateClientTest : public QObject
{
    Q_OBJECT

private:
    // Made once for the test object and kept across cases. publish() signs with the private half;
    // run() hands the public half to the program unless a test passes another key.
    PackKeyPair m_keys = newPackKeyPair();
    // Holds the feed and the downloads of one case. Replacing it in init() deletes the previous
    // folder, and the path helpers below dereference it, so it must be set before they are called.
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScriptableServer> m_server;
    // The bytes the signed manifest describes. Tests that tamper work on a copy, so this stays the
    // reference a finished download is compared with.
    QByteArray m_installer;

    QString feedFolder() const { return m_work->filePath(QStringLiteral("feed")); }
    QString downloads() const { return m_work->filePath(QStringLiteral("outputs/updates")); }
    // Where a finished download must end up. The same path with ".part" added is the unfinished
    // download that a later run picks up.
    QString installed() const { return downloads() + QStringLiteral("/NabruSetup-0.3.42"); }

    // Writes manifest, signature and installer. Where a spoil is applied decides what it tests:
    // changes made before the text is dumped are covered by the signature, so the refusal must
    // come from the manifest's content or size, while changes made after signing must fail on the
    // signature itself.
    void publish(const QByteArray& installer, Spoil spoil = Spoil::none)
    {
        QDir().mkpath(feedFolder());
        // The inner list of two strings becomes a JSON array, while the outer list of key and
        // value pairs becomes an object. The size and checksum are taken from the installer passed
        // in, so they hold until a spoil or a test changes something.
        Json manifest{{"version", "0.3.42"},
                      {"notes", {"Faster order sync from Surat.", "Barcode stickers print in one go."}},
                      {"installer", "NabruSetup-0.3.42"},
                      {"size", installer.size()},
                      {"sha256", sha256Hex(installer).toStdString()}};
        // Only the stated size grows, to 2147483648 bytes; the installer file keeps its real
        // length. The ull suffix keeps the product out of int, where it would overflow.
        if (spoil == Spoil::hugeInstaller) manifest["size"] = 2ull * 1024 * 1024 * 1024;
        if (spoil == Spoil::badName) manifest["installer"] = "../NabruSetup-0.3.42";
        // Adds 71680 characters of padding under a valid signature, so the length of the manifest
        // is the one thing left to refuse.
        if (spoil == Spoil::hugeManifest) manifest["padding"] = std::string(70 * 1024, 'x');
        // The signature covers these exact bytes. Dumping the manifest again with another indent
        // would give the same JSON but a signature that no longer fits.
        QByteArray text = QByteArray::fromStdString(manifest.dump(2));
        // The other key is generated on the spot, so the signature is well formed and fails only
        // because it belongs to a different key.
        QByteArray signature = signatureOf(text, spoil == Spoil::otherKey ? newPackKeyPair().privateKey : m_keys.privateKey);
        // Replaces the version wherever it occurs, so the installer name turns into 0.3.99 as
        // well. The signature was made from the text before this edit.
        if (spoil == Spoil::manifestEdited) text.replace("0.3.42", "0.3.99");
        // Gives 65 bytes of which the first 64 are a correct signature, so a client that read just
        // the first 64 would wrongly accept it.
        if (spoil == Spoil::longSignature) signature.append('\0');
        QVERIFY(writeFile(feedFolder() + QStringLiteral("/manifest.json"), text));
        // init() has already published a good feed in this folder. Without the removal its
        // signature would remain, and since it was made over the same manifest with the same key,
        // the case without a signature would verify.
        QFile::remove(feedFolder() + QStringLiteral("/manifest.sig"));
        if (spoil != Spoil::noSignature) QVERIFY(writeFile(feedFolder() + QStringLiteral("/manifest.sig"), signature));
        QVERIFY(writeFile(feedFolder() + QStringLiteral("/NabruSetup-0.3.42"), installer));
    }

    // The feed over HTTP with byte ranges, from the same folder.
    void serveFeed()
    {
        m_server = std::make_unique<ScriptableServer>();
        // The path is copied into the handler, which opens the files anew for each request. What a
        // test writes after init() is therefore what the server sends.
        const QString folder = feedFolder();
        m_server->setHandler([folder](const ReceivedRequest& request) {
            // Keeps what follows the last slash: "/releases/stable/manifest.json" becomes
            // "manifest.json". The folders in the address play no part in finding the file.
            const QString name = QString::fromUtf8(request.target).section(QLatin1Char('/'), -1);
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly)) return ScriptedAnswer::text(404, "text/plain", "missing");
            const QByteArray bytes = file.readAll();
            const QByteArray range = request.header("Range");
            // Understands the open-ended form "bytes=N-" alone. A request with another form, or
            // without the header, falls through to the whole file.
            if (range.startsWith("bytes=") && range.endsWith('-')) {
                // Cuts the number out from between the 6 characters of "bytes=" and the final
                // dash. "bytes=358400-" has 13 characters, so mid(6, 6) yields "358400".
                const qsizetype from = range.mid(6, range.size() - 7).toLongLong();
                ScriptedAnswer part = ScriptedAnswer::bytes(bytes.mid(from));
                part.status = 206;
                // The end of a content range is the index of the last byte, hence size minus one.
                // Resuming 716800 bytes at 358400 answers "bytes 358400-716799/716800".
                return part.header("Content-Range", "bytes " + QByteArray::number(from) + "-" +
                                                 QByteArray::number(bytes.size() - 1) + "/" +
                                                 QByteArray::number(bytes.size()));
            }
            return ScriptedAnswer::bytes(bytes);
        });
    }

    QString feedSetting(bool remote) const
    {
        return remote ? m_server->origin() + QStringLiteral("/releases/stable") : feedFolder();
    }

    // Runs the program without blocking the loop that serves the feed.
    Ran run(const QStringList& args, const QString& feed, const QByteArray& key = {})
    {
        QProcess process;
        // The program inherits the environment of the test with these two variables set over it,
        // so a feed or key already present there cannot leak into a case.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NABRU_UPDATE_FEED"), feed);
        // The key travels as hex text. An empty argument selects the public key publish() signs
        // for; a key given by a test must be hex already and is passed on unchanged.
        environment.insert(QStringLiteral("NABRU_UPDATE_TRUSTED_KEY"),
                           key.isEmpty() ? QByteArray::fromStdString(toHex(std::string_view(m_keys.publicKey))) : key);
        process.setProcessEnvironment(environment);
        process.start(QString::fromLatin1(StandInService::kServiceProgram), QStringList{QStringLiteral("update-client")} + args);
        Ran ran;
        // Waits at most 60 seconds. On a timeout the untouched defaults are returned, and the
        // QProcess destructor kills the program that is still running.
        if (!spinUntil([&process] { return process.state() == QProcess::NotRunning; }, 60000)) return ran;
        ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ran.result = Json::parse(process.readAllStandardOutput().trimmed().toStdString(), nullptr, false);
        ran.err = process.readAllStandardError();
        for (const auto& line : ran.err.split('\n')) {
            // Lines that are not JSON, among them the empty piece after the last newline, parse to
            // a discarded value. The is_object() test must come first, because value() throws on
            // anything but an object.
            const Json parsed = Json::parse(line.toStdString(), nullptr, false);
            if (parsed.is_object() && parsed.value("type", "") == "progress") ran.progress.append(parsed);
        }
        return ran;
    }

    // The default version is one step below the published 0.3.42, so there is an update to fetch.
    Ran download(bool remote, const QString& version = QStringLiteral("0.3.41"))
    {
        return run({QStringLiteral("download"), version, downloads()}, feedSetting(remote));
    }

    // Folds neighbouring repeats into one entry: downloading, downloading, verifying gives two.
    // The number of progress lines may then vary, while a stage that came back later would still
    // show up again.
    static QStringList stages(const Ran& ran)
    {
        QStringList out;
        for (const auto& line : ran.progress) {
            const auto stage = QString::fromStdString(line.value("stage", ""));
            if (out.isEmpty() || out.last() != stage) out << stage;
        }
        return out;
    }

    void bothFeeds()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("folder") << false;
        QTest::newRow("loopback address") << true;
    }

private slots:
    // Qt Test calls this before each test function and data row, so rows share no files or request
    // counts. The order matters: publish() needs the folder and the installer bytes, and
    // serveFeed() needs the folder path.
    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        // 716800 bytes, so the half used by the resume tests is 358400.
        m_installer = randomBytes(700 * 1024);
        publish(m_installer);
        serveFeed();
    }

    void checkAnswersTheSignedVersion_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("available");
        for (const bool remote : {false, true}) {
            const char* feed = remote ? "address" : "folder";
            QTest::addRow("%s, older", feed) << remote << QStringLiteral("0.3.41") << true;
            // Compared as text, 0.3.9 would sort after 0.3.42 because 9 is greater than 4. By
            // number 9 is less than 42, so an update must be offered.
            QTest::addRow("%s, older by number not text", feed) << remote << QStringLiteral("0.3.9") << true;
            QTest::addRow("%s, same", feed) << remote << QStringLiteral("0.3.42") << false;
            // The opposite trap: as text 0.10.0 sorts before 0.3.42, but by number 10 is greater
            // than 3, so nothing is offered.
            QTest::addRow("%s, newer by number not text", feed) << remote << QStringLiteral("0.10.0") << false;
        }
    }

    void checkAnswersTheSignedVersion()
    {
        QFETCH(bool, remote);
        QFETCH(QString, current);
        QFETCH(bool, available);
        const Ran ran = run({QStringLiteral("check"), current, downloads()}, feedSetting(remote));
        QCOMPARE(ran.exitCode, 0);
        QVERIFY2(ran.result.is_object() && !ran.result.contains("error"), ran.err.constData());
        // The fallback is the opposite of what is expected, so an answer without the field fails
        // in both directions.
        QCOMPARE(ran.result.value("available", !available), available);
        QCOMPARE(ran.result.value("version", ""), std::string("0.3.42"));
        QCOMPARE(ran.result["notes"].size(), std::size_t(2));
        QCOMPARE(ran.result["notes"][0].get<std::string>(), std::string("Faster order sync from Surat."));
        // A check reports the version and notes but must leave no installer behind.
        QVERIFY(!QFileInfo::exists(installed()));
    }

    void refusesWhatDoesNotVerify_data()
    {
        QTest::addColumn<int>("spoil");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("error");
        const QString notSigned = QStringLiteral("The update feed is not signed by Nabru. Nothing was downloaded.");
        // Left empty, which refusesWhatDoesNotVerify() takes to mean running the row twice, once
        // on the folder and once on the server.
        const QString here; // the test's own folder or server
        QTest::newRow("signed by another key") << int(Spoil::otherKey) << here << QByteArray() << notSigned;
        QTest::newRow("manifest edited after signing") << int(Spoil::manifestEdited) << here << QByteArray() << notSigned;
        QTest::newRow("no signature") << int(Spoil::noSignature) << here << QByteArray() << QStringLiteral("The update feed cannot be reached.");
        QTest::newRow("signature too long") << int(Spoil::longSignature) << here << QByteArray() << notSigned;
        QTest::newRow("manifest over its bound") << int(Spoil::hugeManifest) << here << QByteArray() << notSigned;
        QTest::newRow("installer over its bound") << int(Spoil::hugeInstaller) << here << QByteArray() << notSigned;
        QTest::newRow("installer name leaves the folder") << int(Spoil::badName) << here << QByteArray() << notSigned;
        // Feed and signature are in order here; it is the key given to the program that differs.
        // This mirrors the first row, where the key is right and the signer is not.
        QTest::newRow("trusted key is not the signer") << int(Spoil::none) << here
                                                       << QByteArray::fromStdString(toHex(std::string_view(newPackKeyPair().publicKey)))
                                                       << notSigned;
        // The dash stands for an empty feed setting, since an empty column already means the
        // test's own feeds.
        QTest::newRow("no feed named") << int(Spoil::none) << QStringLiteral("-") << QByteArray() << QStringLiteral("Updates are unavailable.");
        // The address lies in a range reserved for documentation, so it belongs to no real host.
        QTest::newRow("feed on another host") << int(Spoil::none) << QStringLiteral("http://192.0.2.7:8080/feed") << QByteArray()
                                              << QStringLiteral("Updates are unavailable.");
    }

    void refusesWhatDoesNotVerify()
    {
        QFETCH(int, spoil);
        QFETCH(QString, feed);
        QFETCH(QByteArray, key);
        QFETCH(QString, error);
        // Overwrites the good feed from init(). The server reads the same folder, so the spoiled
        // feed is in place for both settings.
        publish(m_installer, Spoil(spoil));
        const QStringList feeds = feed.isEmpty() ? QStringList{feedSetting(false), feedSetting(true)}
                                                 : QStringList{feed == QLatin1String("-") ? QString() : feed};
        for (const QString& setting : feeds) {
            const Ran check = run({QStringLiteral("check"), QStringLiteral("0.3.41"), downloads()}, setting, key);
            QCOMPARE(check.exitCode, 0);
            QCOMPARE(QString::fromStdString(check.result.value("error", "")), error);
            // The fallback is true so that a missing field fails. A refused feed must also not
            // report the version it claimed.
            QCOMPARE(check.result.value("available", true), false);
            QVERIFY(!check.result.contains("version"));

            const Ran got = run({QStringLiteral("download"), QStringLiteral("0.3.41"), downloads()}, setting, key);
            QCOMPARE(QString::fromStdString(got.result.value("error", "")), error);
            // The field has to be present and null; leaving it out does not count as an answer.
            QVERIFY(got.result.contains("file") && got.result["file"].is_null());
            QVERIFY(got.progress.isEmpty());
            // A refusal must come before anything is stored, so neither an installer nor a ".part"
            // file may be here.
            QVERIFY(QDir(downloads()).isEmpty());
        }
    }

    void downloadsVerifiesAndKeeps_data() { bothFeeds(); }

    void downloadsVerifiesAndKeeps()
    {
        QFETCH(bool, remote);
        const Ran first = download(remote);
        QVERIFY2(first.result.is_object() && !first.result.contains("error"), first.result.dump().c_str());
        QCOMPARE(QString::fromStdString(first.result.value("file", "")), installed());
        QCOMPARE(readFile(installed()), m_installer);
        QVERIFY(QFileInfo(installed()).isExecutable());
        // The partial file must not outlive a finished download, or a later run would find
        // something to resume.
        QVERIFY(!QFileInfo::exists(installed() + QStringLiteral(".part")));
        QCOMPARE(stages(first), (QStringList{QStringLiteral("downloading"), QStringLiteral("verifying")}));
        for (const auto& line : first.progress) {
            QCOMPARE(number(line, "total"), m_installer.size());
            QCOMPARE(line.value("resumed", true), false);
            QVERIFY(line.contains("speedBps") && line["speedBps"].is_number());
        }
        QCOMPARE(number(first.progress.last(), "received"), m_installer.size());

        // A verified installer is answered again without fetching it.
        const int requests = m_server->count();
        const Ran again = download(remote);
        QCOMPARE(QString::fromStdString(again.result.value("file", "")), installed());
        QCOMPARE(stages(again), QStringList{QStringLiteral("cached")});
        // The two extra requests are the manifest and its signature, which are read again before
        // the kept installer is accepted. A third would mean the installer was fetched too.
        if (remote) QCOMPARE(m_server->count(), requests + 2);

        // Up to date: nothing to install, nothing fetched.
        const Ran current = download(remote, QStringLiteral("0.3.42"));
        QVERIFY(!current.result.contains("error"));
        QVERIFY(current.result.contains("file") && current.result["file"].is_null());
        QVERIFY(current.progress.isEmpty());
    }

    void tamperedInstallerIsDeleted_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<bool>("refused");
        for (const bool remote : {false, true}) {
            const char* feed = remote ? "address" : "folder";
            QTest::addRow("%s, a byte changed", feed) << remote << QStringLiteral("flip") << true;
            QTest::addRow("%s, shorter than signed", feed) << remote << QStringLiteral("shorter") << true;
            // Bytes past the signed size are never taken in.
            QTest::addRow("%s, longer than signed", feed) << remote << QStringLiteral("longer") << false;
            // An earlier download spoilt on disk is not trusted: it is fetched again.
            QTest::addRow("%s, spoilt downloaded copy", feed) << remote << QStringLiteral("kept copy") << false;
        }
    }

    // Replaces the served installer after the manifest was signed, so the signature holds while
    // the bytes differ. The kept copy case leaves the feed alone and spoils the local file
    // instead.
    void tamperedInstallerIsDeleted()
    {
        QFETCH(bool, remote);
        QFETCH(QString, tamper);
        QFETCH(bool, refused);
        const QString served = feedFolder() + QStringLiteral("/NabruSetup-0.3.42");
        QByteArray bytes = m_installer;
        // Flipping a bit guarantees a different byte at the same length, so the size gives nothing
        // away and the checksum has to catch it.
        if (tamper == QLatin1String("flip")) bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x20);
        // The first 716800 bytes still equal the signed installer. The client stops at the signed
        // size, so the checksum matches and the added text must not appear in the result.
        if (tamper == QLatin1String("longer")) bytes.append("#!/bin/sh\nrm -rf ~\n");
        if (tamper == QLatin1String("shorter")) bytes.chop(1000);
        QVERIFY(writeFile(served, bytes));
        if (tamper == QLatin1String("kept copy")) {
            QDir().mkpath(downloads());
            QByteArray spoilt = m_installer;
            // The copy has the right name and length but one wrong bit. The stages expected below
            // are downloading and verifying, not cached, which shows that it was rejected by
            // content.
            spoilt[10] = char(spoilt[10] ^ 1);
            QVERIFY(writeFile(installed(), spoilt));
        }
        const Ran ran = download(remote);
        if (!refused) {
            QCOMPARE(QString::fromStdString(ran.result.value("file", "")), installed());
            QCOMPARE(readFile(installed()), m_installer);
            QCOMPARE(stages(ran), (QStringList{QStringLiteral("downloading"), QStringLiteral("verifying")}));
            return;
        }
        QCOMPARE(QString::fromStdString(ran.result.value("error", "")),
                 QStringLiteral("The downloaded installer did not match its signed checksum and was deleted."));
        QVERIFY(ran.result["file"].is_null());
        QVERIFY(QDir(downloads()).isEmpty());
        // The run must end at verifying: the mismatch is found there, and no later stage may
        // follow.
        QCOMPARE(stages(ran).last(), QStringLiteral("verifying"));
        // Never more than the signed size is taken in.
        for (const auto& line : ran.progress) QVERIFY(number(line, "received") <= m_installer.size());
    }

    void resumesAPartialDownload_data() { bothFeeds(); }

    void resumesAPartialDownload()
    {
        QFETCH(bool, remote);
        QDir().mkpath(downloads());
        const qsizetype half = m_installer.size() / 2;
        // The kept part has to be a true beginning of the installer, because the checksum of the
        // joined file is compared with that of the original.
        QVERIFY(writeFile(installed() + QStringLiteral(".part"), m_installer.left(half)));
        const Ran ran = download(remote);
        QCOMPARE(QString::fromStdString(ran.result.value("file", "")), installed());
        QCOMPARE(sha256Hex(readFile(installed())), sha256Hex(m_installer));
        QVERIFY(!ran.progress.isEmpty());
        // The count starts at the 358400 bytes already on disk, not at zero, so received stays
        // comparable with total.
        QCOMPARE(number(ran.progress.first(), "received"), half);
        for (const auto& line : ran.progress) QCOMPARE(line.value("resumed", false), true);
        if (remote) {
            // The manifest and signature are requested before the installer, so the last request
            // is the one that must carry the range.
            const auto& fetched = m_server->requests().last();
            QVERIFY(fetched.target.endsWith("/releases/stable/NabruSetup-0.3.42"));
            QCOMPARE(fetched.header("Range"), "bytes=" + QByteArray::number(half) + "-");
        }
    }

    // Only an answer from the byte asked for resumes; any other one starts the file again.
    void resumesOnlyWhereTheServerDoes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("the range asked for") << QStringLiteral("range") << true;
        QTest::newRow("the whole file, range ignored") << QStringLiteral("whole") << false;
        QTest::newRow("another range") << QStringLiteral("other range") << false;
    }

    void resumesOnlyWhereTheServerDoes()
    {
        QFETCH(QString, answer);
        QFETCH(bool, resumed);
        const qsizetype half = m_installer.size() / 2;
        // The plain range row keeps the handler from serveFeed(), which honours the range. The
        // other two rows swap in one that does not.
        if (answer != QLatin1String("range")) {
            const QString folder = feedFolder();
            const bool whole = answer == QLatin1String("whole");
            m_server->setHandler([folder, whole](const ReceivedRequest& request) {
                const QString name = QString::fromUtf8(request.target).section(QLatin1Char('/'), -1);
                const QByteArray bytes = readFile(folder + QLatin1Char('/') + name);
                // For the whole file row the range is ignored and the status stays that of a full
                // answer. In the other row a request without a range also gets the full file, so
                // the client's second attempt can succeed.
                if (whole || !request.hasHeader("Range")) return ScriptedAnswer::bytes(bytes);
                // Partial, but from the start rather than from the byte asked for.
                ScriptedAnswer part = ScriptedAnswer::bytes(bytes);
                // The status alone looks like a successful resume. Only the start in
                // Content-Range, 0 instead of 358400, tells the client that these bytes do not
                // continue its part.
                part.status = 206;
                return part.header("Content-Range", "bytes 0-" + QByteArray::number(bytes.size() - 1) + "/" +
                                                        QByteArray::number(bytes.size()));
            });
        }
        QDir().mkpath(downloads());
        QVERIFY(writeFile(installed() + QStringLiteral(".part"), m_installer.left(half)));
        const Ran ran = download(true);
        QVERIFY2(ran.result.is_object() && !ran.result.contains("error"), ran.result.dump().c_str());
        // Every byte once: the kept half is neither doubled nor mixed with a range from elsewhere.
        QCOMPARE(sha256Hex(readFile(installed())), sha256Hex(m_installer));
        QVERIFY(!ran.progress.isEmpty());
        // A resumed download first reports the kept 358400 bytes; one that starts again must first
        // report 0, showing that the old part was dropped from the count.
        QCOMPARE(number(ran.progress.first(), "received"), resumed ? half : 0);
        for (const auto& line : ran.progress) {
            QCOMPARE(line.value("resumed", !resumed), resumed);
            QVERIFY(number(line, "received") <= m_installer.size());
        }
        QCOMPARE(number(ran.progress.last(), "received"), m_installer.size());
        // After another range, the whole file is asked for.
        if (answer == QLatin1String("other range")) QVERIFY(!m_server->requests().last().hasHeader("Range"));
    }

    void interruptedDownloadKeepsItsPart()
    {
        // The server drops the connection halfway: what arrived stays for the next attempt.
        const qsizetype half = m_installer.size() / 2;
        // Reads the installer through this when a request arrives, which holds because the test
        // object outlives the run.
        m_server->setHandler([this, half](const ReceivedRequest& request) {
            const QString name = QString::fromUtf8(request.target).section(QLatin1Char('/'), -1);
            // Manifest and signature are sent complete, so the client gets past verification and
            // the break falls in the installer itself.
            if (name != QLatin1String("NabruSetup-0.3.42"))
                return ScriptedAnswer::bytes(readFile(feedFolder() + QLatin1Char('/') + name));
            ScriptedAnswer cut = ScriptedAnswer::bytes(m_installer);
            cut.cutAfter = half;
            return cut;
        });
        const Ran ran = download(true);
        QVERIFY(QString::fromStdString(ran.result.value("error", "")).contains(QStringLiteral("progress is saved")));
        QVERIFY(ran.result["file"].is_null());
        // The part must be exactly the bytes sent before the cut, or a later resume would continue
        // from the wrong place.
        QCOMPARE(readFile(installed() + QStringLiteral(".part")), m_installer.left(half));
        QVERIFY(!QFileInfo::exists(installed()));
    }

    void publishWritesAFeedTheClientTrusts()
    {
        const QString feed = m_work->filePath(QStringLiteral("published"));
        const QString program = QFileInfo(QString::fromLatin1(StandInService::kServiceProgram)).absolutePath()
                                + QStringLiteral("/nabru-stand-in-installer");
        QProcess publish;
        publish.start(QString::fromLatin1(StandInService::kServiceProgram),
                      {QStringLiteral("update-client"), QStringLiteral("publish"), feed, QStringLiteral("0.3.42"),
                       program, QStringLiteral("Ludhiana price lists")});
        QVERIFY(spinUntil([&publish] { return publish.state() == QProcess::NotRunning; }));
        QCOMPARE(publish.exitCode(), 0);
        // Publishing signs with a key other than m_keys and prints the public half. It is 64 hex
        // digits for 32 bytes, and both runs below must be given it or the feed would be refused.
        const QByteArray key = publish.readAllStandardOutput().trimmed();
        QCOMPARE(key.size(), 64);
        const Ran check = run({QStringLiteral("check"), QStringLiteral("0.3.41"), downloads()}, feed, key);
        QCOMPARE(check.result.value("available", false), true);
        QCOMPARE(check.result["notes"][0].get<std::string>(), std::string("Ludhiana price lists"));
        const Ran got = run({QStringLiteral("download"), QStringLiteral("0.3.41"), downloads()}, feed, key);
        QCOMPARE(readFile(QString::fromStdString(got.result.value("file", ""))), readFile(program));

        // The installer it hands out records that it ran.
        QProcess installer;
        auto environment = QProcessEnvironment::systemEnvironment();
        // Points the installer's data at the temporary folder, so its log is written there and
        // goes away with the case.
        environment.insert(QStringLiteral("NABRU_DATA_HOME"), m_work->path());
        installer.setProcessEnvironment(environment);
        // Starts the downloaded file directly, so this also fails if the client did not make it
        // executable.
        installer.start(QString::fromStdString(got.result.value("file", "")), QStringList{});
        QVERIFY(spinUntil([&installer] { return installer.state() == QProcess::NotRunning; }));
        QCOMPARE(installer.exitCode(), 0);
        // Compares the fixed text and the first two digits of the year, as the rest of the time
        // changes with each run.
        QVERIFY(readFile(m_work->filePath(QStringLiteral("data/logs/installer-runs.log"))).startsWith("Nabru 0.3.42 installer ran at 20"));
    }

    void theFeedOffersTheBridgeProgramOnlyVerified_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("error");
        QTest::newRow("signed") << "none" << QString();
        QTest::newRow("package altered after signing")
            << "altered" << QStringLiteral("The downloaded installer did not match its signed checksum and was deleted.");
        QTest::newRow("signed by another key")
            << "otherKey" << QStringLiteral("The update feed is not signed by Nabru. Nothing was downloaded.");
        QTest::newRow("a feed without the bridge") << "absent" << QStringLiteral("The update feed cannot be reached.");
    }
    // Publishes a feed, spoils it according to the row, then downloads with a fourth argument that
    // names the bridge instead of the main installer. An empty expected error marks the row that
    // must succeed.
    void theFeedOffersTheBridgeProgramOnlyVerified()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, error);
        const QString feed = m_work->filePath(QStringLiteral("bridge-feed-") + spoil);
        const QString runtime = QFileInfo(QString::fromLatin1(StandInService::kServiceProgram)).absolutePath();
        QStringList args{QStringLiteral("update-client"), QStringLiteral("publish"), feed, QStringLiteral("0.3.42"),
                         runtime + QStringLiteral("/nabru-stand-in-installer")};
        // Without this option the feed carries no bridge, which the client must report as a feed
        // it cannot reach.
        if (spoil != QLatin1String("absent")) args << QStringLiteral("--bridge") << runtime + QStringLiteral("/nabru-bridge");
        args << QStringLiteral("Ludhiana price lists");
        QProcess publish;
        publish.start(QString::fromLatin1(StandInService::kServiceProgram), args);
        QVERIFY(spinUntil([&publish] { return publish.state() == QProcess::NotRunning; }));
        QCOMPARE(publish.exitCode(), 0);
        QByteArray key = publish.readAllStandardOutput().trimmed();
        // The feed is left as published; swapping the key afterwards makes its signature belong to
        // someone the program was not told about.
        if (spoil == QLatin1String("otherKey")) key = QByteArray::fromStdString(toHex(std::string_view(newPackKeyPair().publicKey)));
        const QString package = feed + QStringLiteral("/nabru-bridge/NabruBridge-2.4.1.zip");
        if (spoil == QLatin1String("altered")) {
            QByteArray bytes = readFile(package);
            // Guards the index below, since a package that could not be read would come back
            // empty.
            QVERIFY(bytes.size() > 100);
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
            QVERIFY(writeFile(package, bytes));
        }
        const QString folder = downloads() + QStringLiteral("-") + spoil;
        // The current version 0.0.0 is below that of the package, 2.4.1, so there is something to
        // offer.
        const Ran got = run({QStringLiteral("download"), QStringLiteral("0.0.0"), folder, QStringLiteral("nabru-bridge")},
                            feed, key);
        QCOMPARE(QString::fromStdString(got.result.value("error", "")), error);
        if (!error.isEmpty()) {
            QVERIFY(got.result["file"].is_null());
            // Counts files alone, so a refused download may leave the folder itself but nothing in
            // it.
            QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
            return;
        }
        const QString file = QString::fromStdString(got.result.value("file", ""));
        QCOMPARE(file, folder + QStringLiteral("/NabruBridge-2.4.1.zip"));
        // The package holds the very program, marked executable, and how to run it with the code.
        const QByteArray zip = readFile(file);
        // These four bytes open the first entry of a ZIP archive.
        QVERIFY(zip.startsWith("PK\x03\x04"));
        // Finding the program's bytes unbroken inside the archive works because the entry is
        // stored without compression.
        QVERIFY(zip.contains(readFile(runtime + QStringLiteral("/nabru-bridge"))));
        QProcess listing;
        // Lets an independent ZIP reader judge the package. The upper 16 bits of external_attr
        // hold the Unix mode, so 0o100755 is a regular file that may be executed and 0o100644 one
        // that may not.
        listing.start(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys, zipfile\n"
                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                      "for i in z.infolist(): print(i.filename, oct(i.external_attr >> 16))\n"
                                      "print(z.read('README.txt').decode())"),
                       file});
        // Blocking is fine here, unlike in run(), because the listing needs nothing from the
        // server in this process.
        QVERIFY(listing.waitForFinished(30000));
        QCOMPARE(listing.exitCode(), 0);
        const QByteArray listed = listing.readAllStandardOutput();
        // The entries are matched from the start of the output, so their order in the archive
        // counts as well as their modes.
        QVERIFY2(listed.startsWith("NabruBridge.exe 0o100755\nREADME.txt 0o100644\n"), listed.constData());
        QVERIFY(listed.contains("./NabruBridge.exe"));
        QVERIFY(listed.contains("connection code"));
    }
};

// Runs the tests with a QCoreApplication, which gives the server and processes an event loop
// without needing a display.
QTEST_GUILESS_MAIN(UpdateClientTest)
#include "test_update_client.moc"
