/*
 * Checks how the workspace storage choice is read from and written to a small JSON file under the
 * data root. Every test starts with a fresh temporary root, puts a file in place or leaves it out,
 * calls StoragePreference, and compares the answers or the exact bytes left on disk. Reading and
 * writing are table driven, with failures turned into text so that good and bad files fit in one
 * table. The last test forces a write to fail and checks that the earlier choice survives.
 */
#include "api/api_exception.h"
#include "api/data_paths.h"
#include "api/storage_preference.h"
#include "support/data_root.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr auto kInvalid = "Invalid workspace storage preference.";
// Marks "no file" in the tables and is also what fileText returns for a file it can't open, so an
// absent file stays distinct from an empty one.
constexpr auto kMissing = "<missing>";

// Replaces the whole content and creates the parent folders first, as a fresh root may lack them.
// The file is closed when the function returns, so the bytes are written out before a test reads
// them. A failed QVERIFY leaves only this helper, not the calling test.
void putFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(kMissing);
}

// "true", "false", the text of a FormatError, or "<format>" for any other one.
QString outcome(const std::function<bool()>& read)
{
    // Only FormatError becomes text; any other exception escapes and fails the test.
    try {
        return read() ? QStringLiteral("true") : QStringLiteral("false");
    } catch (const FormatError& error) {
        const QString text = QString::fromUtf8(error.what());
        return text == QLatin1String(kInvalid) ? text : QStringLiteral("<format>");
    }
}

}  // namespace

class StoragePreferenceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryDataRoot> m_root;

private slots:
    // Qt Test calls init before every test function and every data row, so no row sees a file
    // written by an earlier one.
    void init()
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        QVERIFY(m_root->isValid());
        forgetProjectRoot();
    }

    void fileUnderTheDataRoot()
    {
        QCOMPARE(StoragePreference().path(), m_root->path() + "/data/client/storage.json");
    }

    // read() and automatic() have separate expected columns because one can fail on a file that
    // the other still accepts.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("automatic");

        QTest::newRow("no file") << QByteArray(kMissing) << "true" << "true";
        QTest::newRow("shared, automatic") << QByteArray(R"({"mode":"shared","automatic":true})") << "true" << "true";
        QTest::newRow("shared, manual") << QByteArray(R"({"mode":"shared","automatic":false})") << "true" << "false";
        // Without the flag, automatic follows the mode: local gives false here, shared gives true
        // in the next row.
        QTest::newRow("local, flag absent") << QByteArray(R"({"mode":"local"})") << "false" << "false";
        QTest::newRow("shared, flag absent") << QByteArray(R"({"mode":"shared"})") << "true" << "true";
        QTest::newRow("local, automatic") << QByteArray(R"({"automatic":true,"mode":"local"})") << "false" << "true";
        // A flag that is present is answered even when the mode is unknown; only read() fails.
        QTest::newRow("unknown mode") << QByteArray(R"({"mode":"online","automatic":true})") << kInvalid << "true";
        // With no flag and no valid mode, automatic() answers false and does not fail.
        QTest::newRow("mode not text") << QByteArray(R"({"mode":1})") << kInvalid << "false";
        QTest::newRow("no mode") << QByteArray("{}") << kInvalid << "false";
        QTest::newRow("not an object") << QByteArray(R"(["shared"])") << kInvalid << kInvalid;
        QTest::newRow("flag not boolean") << QByteArray(R"({"mode":"local","automatic":"yes"})") << "false" << kInvalid;
        // A damaged file reads as the same text, not the parser's position report.
        QTest::newRow("not JSON") << QByteArray(R"({"mode":"shared")") << kInvalid << kInvalid;
        // An empty file is an error, unlike a missing one, which reads as shared and automatic.
        QTest::newRow("empty file") << QByteArray() << kInvalid << kInvalid;
        QTest::newRow("cut in a text") << QByteArray("{\"mode\":\"sha") << kInvalid << kInvalid;
    }

    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, shared);
        QFETCH(QString, automatic);

        const StoragePreference preference;
        if (content != kMissing) putFile(preference.path(), content);
        QCOMPARE(outcome([&] { return preference.read(); }), shared);
        QCOMPARE(outcome([&] { return preference.automatic(); }), automatic);
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("after");

        // save() sets both keys from its one argument: true gives shared and automatic, false
        // gives local and manual.
        QTest::newRow("save shared") << QByteArray(kMissing) << "save true"
                                     << QByteArray(R"({"mode":"shared","automatic":true})");
        QTest::newRow("save local over shared") << QByteArray(R"({"mode":"shared","automatic":true})") << "save false"
                                                << QByteArray(R"({"mode":"local","automatic":false})");
        // The mode comes from the default for a missing file, so only the flag differs from that
        // default.
        QTest::newRow("automatic off without a file keeps shared") << QByteArray(kMissing) << "automatic false"
                                                                   << QByteArray(R"({"mode":"shared","automatic":false})");
        QTest::newRow("automatic on keeps local") << QByteArray(R"({"mode":"local"})") << "automatic true"
                                                  << QByteArray(R"({"mode":"local","automatic":true})");
        QTest::newRow("automatic on an invalid file fails, file kept") << QByteArray(R"({"mode":"online"})")
                                                                       << "automatic true"
                                                                       << QByteArray(R"({"mode":"online"})");
        // The extra note key and the key order must survive, since the file is compared byte for
        // byte.
        QTest::newRow("write keeps the map as given") << QByteArray(kMissing) << "write"
                                                      << QByteArray(R"({"mode":"local","automatic":true,"note":"x"})");
        QTest::newRow("write refuses a list, file kept") << QByteArray(R"({"mode":"local"})") << "write list"
                                                         << QByteArray(R"({"mode":"local"})");
    }

    void writing()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, operation);
        QFETCH(QByteArray, after);

        const StoragePreference preference;
        if (before != kMissing) putFile(preference.path(), before);
        Json map = Json::object();
        map["mode"] = "local";
        map["automatic"] = true;
        map["note"] = "x";
        try {
            if (operation == "save true") preference.save(true);
            else if (operation == "save false") preference.save(false);
            else if (operation == "automatic true") preference.saveAutomatic(true);
            else if (operation == "automatic false") preference.saveAutomatic(false);
            else if (operation == "write") preference.write(map);
            else preference.write(Json::array({"local"}));
            // Reached only when nothing was thrown. A row that starts with a file must then have
            // changed it, so a call that should have been refused can't pass by quietly doing
            // nothing.
            QVERIFY(before == kMissing || after != before);
        } catch (const FormatError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QString::fromLatin1(kInvalid));
            // A refusal is accepted only in rows that expect the old content to stay.
            QCOMPARE(after, before);
        }
        QCOMPARE(fileText(preference.path()), after);
        // Neither a finished nor a refused write may leave its temporary file behind.
        QVERIFY(!QFile::exists(preference.path() + ".pending"));
    }

    void failedWriteLeavesTheOldChoice()
    {
        const StoragePreference preference;
        // The starting choice is the opposite of the one saved below, so even a partly applied
        // write would show in the checks.
        preference.save(false);
        // A folder in the temporary file's place makes the write fail (even as root).
        QVERIFY(QDir().mkpath(preference.path() + ".pending"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, preference.save(true));
        QCOMPARE(preference.read(), false);
        QCOMPARE(preference.automatic(), false);
        QCOMPARE(fileText(preference.path()), QByteArray(R"({"mode":"local","automatic":false})"));
    }
};

QTEST_GUILESS_MAIN(StoragePreferenceTest)
#include "test_storage_preference.moc"
