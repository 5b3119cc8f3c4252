// The call recording upload's state over a scripted service with real files: the size limits of
// one file and of both tracks, a cancelled or failed picker, the tracks and their sides, and the
// request id kept on a retry and replaced by any change.
#include "api/file_pickers.h"
#include "api/sales_api.h"
#include "crm_tools/call_review/call_upload_state.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr auto kUpload = "/call-reviews/upload";
constexpr qint64 kSevenMiB = 7 * 1024 * 1024;

// The picker answers what the test put next in line: a path, a cancel or a picker that fails.
class QueuedPicker final : public NativeFileDialog
{
public:
    // Answers are taken from the front, one for each open(), so a test has to queue them in the
    // order of its pick() calls.
    QList<Result> answers;
    QStringList filters;

    // The title and the last argument are ignored. The filter is noted before the answer is taken,
    // so it is recorded for a cancelled or failed picker too.
    QCoro::Task<Result> open(QString, QString filter, bool) override
    {
        filters << filter;
        // An empty queue gives a default Result, because QList::takeFirst() must not be called on
        // an empty list.
        co_return answers.isEmpty() ? Result{} : answers.takeFirst();
    }
};

}  // namespace

// Each test builds its own state with make(), queues picker answers and drives pick() and submit()
// through settle(), which runs the coroutine to its end. It then reads the outcome from the
// state's getters or from the requests that m_routes recorded.
class TestCallUpload : public DialogFixture
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Shared with setNativeFileDialog(), so a test can go on adding answers and reading filters
    // after the picker is installed.
    std::shared_ptr<QueuedPicker> m_picker;

    // Fills a real file with one repeated byte, so a test can rebuild the expected content from
    // size and fill alone. The QFile closes as the function returns, which flushes the data before
    // the caller uses the path. A file that cannot be opened gives an empty path.
    QString file(const QString& name, qint64 size, char fill = 'a')
    {
        const QString path = m_folder.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return {};
        out.write(QByteArray(size, fill));
        return path;
    }

    void answerWith(const QString& path) { m_picker->answers << NativeFileDialog::Result{true, QStringList{path}}; }

    // The state works on the fixture's m_api. Tests hold it in a local pointer, so it is gone
    // before cleanup() closes the window.
    std::unique_ptr<CallUploadState> make()
    {
        openDialogWindow({900, 700});
        m_routes->answer(QString::fromLatin1(kUpload), 200, jsonBody(jsonLiteral("{'id':'u1','state':'preparing'}")));
        return std::make_unique<CallUploadState>(*m_api);
    }

    // Gives a null Json when nothing was sent, so a test that expects a body fails on its
    // comparisons instead of reading the last item of an empty list.
    Json lastBody() const
    {
        const QList<ReceivedRequest> sent = m_routes->sentTo(QString::fromLatin1(kUpload));
        return sent.isEmpty() ? Json() : Json::parse(sent.last().decodedBody.toStdString());
    }

private slots:
    void init()
    {
        // Qt Test runs this before each data row as well. A new picker drops leftover answers: the
        // "one recording" row of tracksAndSides() queues two files and picks only one.
        m_picker = std::make_shared<QueuedPicker>();
        setNativeFileDialog(m_picker);
    }

    void cleanup()
    {
        // Runs after a failed check too, so the scripted picker never stays installed for the next
        // test.
        setNativeFileDialog(nullptr);
        closeDialogWindow();
    }

    void fileSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        // The two rows fix the limit as inclusive: kMostBytes itself is taken and kMostBytes + 1
        // is refused.
        QTest::newRow("exactly 12 MiB") << CallUploadState::kMostBytes << true;
        QTest::newRow("one byte more") << CallUploadState::kMostBytes + 1 << false;
    }

    void fileSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        auto state = make();
        answerWith(file(QStringLiteral("call.wav"), size));
        // The task succeeds in both rows, since a file that is too large is reported through
        // error() and not as a failed task.
        QVERIFY(settle(state->pick(true)).ok());
        QCOMPARE(m_picker->filters.value(0), QStringLiteral("Audio recordings|*.wav;*.m4a;*.mp3;*.aac;*.ogg;*.opus;*.webm"));
        QCOMPARE(state->first().has_value(), taken);
        QCOMPARE(state->error().value_or(QString()), taken ? QString() : QStringLiteral("Choose a recording up to 12 MiB."));
        if (taken) QCOMPARE(state->first()->name, QStringLiteral("call.wav"));
        QVERIFY(!state->picking());
    }

    void cancelledPickerKeepsTheChoice()
    {
        auto state = make();
        answerWith(file(QStringLiteral("first.mp3"), 1000));
        QVERIFY(settle(state->pick(true)).ok());
        // A false first field means the picker itself failed. This sets an error but must leave
        // first.mp3 chosen.
        m_picker->answers << NativeFileDialog::Result{false, {}};
        QVERIFY(settle(state->pick(true)).ok());
        QCOMPARE(state->error().value_or(QString()), QStringLiteral("The audio picker could not open."));
        // True with no paths is a cancel: it clears the error of the failed picker before it and
        // again keeps first.mp3.
        m_picker->answers << NativeFileDialog::Result{true, {}};
        QVERIFY(settle(state->pick(true)).ok());
        QVERIFY(!state->error());
        QCOMPARE(state->firstLabel(), QStringLiteral("first.mp3"));
    }

    void bothTracksTogetherLimit()
    {
        auto state = make();
        state->setSeparateTracks(true);
        state->setConsent(true);
        // Each 7 MiB file passes the limit for one file, but together they make 14 MiB, which is
        // over 12.
        answerWith(file(QStringLiteral("staff.wav"), kSevenMiB));
        answerWith(file(QStringLiteral("customer.wav"), kSevenMiB));
        QVERIFY(settle(state->pick(true)).ok());
        QVERIFY(settle(state->pick(false)).ok());
        QVERIFY(state->first() && state->customer());
        // maySubmit() does not look at the total size; submit() does, and it stops before any
        // request goes out.
        QVERIFY(state->maySubmit());
        QVERIFY(settle(state->submit()).ok());
        QCOMPARE(state->error().value_or(QString()), QStringLiteral("Choose up to 12 MiB of audio across both tracks."));
        QVERIFY(!state->uploading());
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kUpload)), 0);
    }

    void tracksAndSides_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<QStringList>("sides");
        QTest::newRow("one recording") << false << QStringList{"Unverified"};
        QTest::newRow("separate tracks") << true << QStringList{"Staff", "Customer"};
    }

    void tracksAndSides()
    {
        QFETCH(bool, separate);
        QFETCH(QStringList, sides);
        auto state = make();
        QSignalSpy uploaded(state.get(), &CallUploadState::uploaded);
        state->setSeparateTracks(separate);
        // Size and fill differ between the files, so swapped tracks would fail the audio
        // comparisons below.
        answerWith(file(QStringLiteral("staff.m4a"), 3000, 's'));
        answerWith(file(QStringLiteral("customer.m4a"), 2000, 'c'));
        QVERIFY(settle(state->pick(true)).ok());
        if (separate) QVERIFY(settle(state->pick(false)).ok());
        QVERIFY(!state->maySubmit());  // no consent yet
        state->setConsent(true);
        state->setSource(QStringLiteral("WhatsApp"));
        QVERIFY(state->maySubmit());
        QVERIFY(settle(state->submit()).ok());
        QCOMPARE(uploaded.count(), 1);
        const Json body = lastBody();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << qs(it.key());
        // Whole lists are compared, so an extra, missing or moved key fails.
        QCOMPARE(keys, (QStringList{"id", "source", "consent", "tracks"}));
        QCOMPARE(qs(stringAt(body, "id")), state->requestId());
        QCOMPARE(qs(stringAt(body, "source")), QStringLiteral("WhatsApp"));
        QVERIFY(body["consent"] == Json(true));
        QStringList sent;
        for (const Json& track : body["tracks"]) sent << qs(stringAt(track, "side"));
        QCOMPARE(sent, sides);
        // The audio travels as base64: 3000 bytes become 4000 characters, while the 2000 bytes of
        // the second track become 2668, ending in padding.
        QCOMPARE(QByteArray::fromStdString(stringAt(body["tracks"][0], "audio")), QByteArray(3000, 's').toBase64());
        if (separate)
            QCOMPARE(QByteArray::fromStdString(stringAt(body["tracks"][1], "audio")), QByteArray(2000, 'c').toBase64());
    }

    void separateTracksEmptiesTheChoice()
    {
        auto state = make();
        answerWith(file(QStringLiteral("call.ogg"), 100));
        QVERIFY(settle(state->pick(true)).ok());
        QCOMPARE(state->firstLabel(), QStringLiteral("call.ogg"));
        // Changing the mode drops the chosen file, so a recording picked as the whole call cannot
        // pass for the staff track.
        state->setSeparateTracks(true);
        QVERIFY(!state->first());
        QCOMPARE(state->firstLabel(), QStringLiteral("Choose staff track"));
        QCOMPARE(state->customerLabel(), QStringLiteral("Choose customer track"));
        QCOMPARE(state->explanation(), QStringLiteral("Choose both tracks from the same call, starting at the same time."));
    }

    void requestIdRules()
    {
        auto state = make();
        m_routes->answer(QString::fromLatin1(kUpload), 503, jsonBody(jsonLiteral("{'error':'Try again shortly.'}")));
        answerWith(file(QStringLiteral("call.wav"), 100));
        QVERIFY(settle(state->pick(true)).ok());
        state->setConsent(true);
        // Read before the first submit, which shows that sending neither creates nor changes the
        // id.
        const QString chosenId = state->requestId();
        QVERIFY(settle(state->submit()).ok());
        QVERIFY(state->error());
        QVERIFY(settle(state->submit()).ok());
        const QList<ReceivedRequest> tries = m_routes->sentTo(QString::fromLatin1(kUpload));
        // Two submits give at least two requests. The loop checks each one, so any further
        // attempts must carry the same id as well.
        QVERIFY(tries.size() >= 2);
        for (const ReceivedRequest& sent : tries)
            QCOMPARE(qs(stringAt(Json::parse(sent.decodedBody.toStdString()), "id")), chosenId);
        state->setSource(QStringLiteral("WhatsApp"));
        const QString afterSource = state->requestId();
        QVERIFY(afterSource != chosenId);
        answerWith(file(QStringLiteral("other.wav"), 100));
        QVERIFY(settle(state->pick(true)).ok());
        // Compared with the id just before it, so the new file has to change the id by itself,
        // whatever the new source did earlier.
        QVERIFY(state->requestId() != afterSource);
        const QString afterFile = state->requestId();
        state->setSeparateTracks(true);
        QVERIFY(state->requestId() != afterFile);
    }
};

QTEST_MAIN(TestCallUpload)
#include "test_call_upload.moc"
