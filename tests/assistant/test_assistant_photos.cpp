// The assistant's photos and records: picking a photo (size limit, name), the encoding and where
// it runs, the chips, the viewer's fetch with the assistant's own size limit and encoded ids,
// and the referenced records (the first 20 ids, encoded; lines of the dialog).
#include "api/sales_api.h"
#include "assistant/assistant_photo.h"
#include "assistant/assistant_photos.h"
#include "assistant/assistant_records.h"
#include "kit/kit_dialog.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"
#include "test_assistant_support.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QtTest>

// Checks the pieces around the assistant page one by one, without a page state: picking and
// encoding photos, the photo chips and viewer, and the buttons and dialog for choices, records and
// retries. Most tests come as a _data table and a test that runs once per row. Pure helpers are
// called directly, while widgets are built on the fixture's window and found by object name. Tasks
// that end by themselves go through settle(). Those that wait for a dialog to close are tracked,
// and the test closes the dialog before it expects them to finish.
class TestAssistantPhotos : public DialogFixture
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Also given to the native dialog hook, so paths queued here are what the code under test
    // picks.
    std::shared_ptr<QueuedPicker> m_picker;

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Theme and motion are set once for the whole run; init() and cleanup() leave them alone.
        MotionSettings::instance().setReducedMotion(true);
        QVERIFY(m_folder.isValid());
    }

    void init()
    {
        m_picker = std::make_shared<QueuedPicker>();
        setNativeFileDialog(m_picker);
        openDialogWindow({1000, 760});
    }

    void cleanup()
    {
        setNativeFileDialog(nullptr);
        // The watch set by encodingThread captures a local variable by reference. Clearing it here
        // keeps later encodings from writing to a variable that no longer exists.
        setAssistantEncodingWatchForTests({});
        closeDialogWindow();
    }

    // 8 MiB is the limit, checked before the read; a cancel is neither a photo nor a failure.
    void picking_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("accepted");
        // 8 * 1024 * 1024 is 8388608, so the limit itself is accepted and the next byte is
        // refused.
        QTest::newRow("exactly 8 MiB") << qsizetype(8388608) << true;
        QTest::newRow("one byte more") << qsizetype(8388609) << false;
        QTest::newRow("small") << qsizetype(1200) << true;
    }
    void picking()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, accepted);
        // The content is just repeated letters, so an accepted photo also shows that picking does
        // not check whether the bytes form an image.
        const QString path = writePhoto(m_folder, QStringLiteral("loom.jpg"), QByteArray(size, 'x'));
        m_picker->paths = {path};
        const auto outcome = settle(pickAssistantPhoto());
        QVERIFY(outcome.done);
        QCOMPARE(m_picker->lastFilter, QStringLiteral("JPEG or PNG|*.jpg;*.jpeg;*.png"));
        if (accepted) {
            QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
            // There are two layers: the outer value says that the task gave a result, the inner
            // one that a photo was chosen.
            QVERIFY(outcome.value->has_value());
            QCOMPARE((*outcome.value)->bytes.size(), size);
            QCOMPARE((*outcome.value)->filename, QStringLiteral("loom.jpg"));
        } else {
            QCOMPARE(outcome.message(), QStringLiteral("Choose a photo up to 8 MiB."));
            // Status 0 marks a refusal made locally, with no HTTP answer behind it.
            QCOMPARE(outcome.status(), 0);
        }
    }

    void cancelGivesNothing()
    {
        // No path was queued in this test's new picker, which stands for a cancelled dialog.
        const auto outcome = settle(pickAssistantPhoto());
        QVERIFY(outcome.ok());
        QVERIFY(!outcome.value->has_value());
    }

    // The name is the path's last segment, cut to its last 150 characters.
    void names_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        const QString longName = QString(147, QLatin1Char('a')) + QStringLiteral(".jpg");  // 151 characters
        // 147 letters and ".jpg" make 151 characters, so one leading letter is dropped and 150
        // remain.
        QTest::newRow("151 characters") << QStringLiteral("/photos/") + longName << longName.right(150);
        // Backslashes separate folders too, on whichever platform the test runs.
        QTest::newRow("windows path") << QStringLiteral("C:\\Users\\Asha\\kurta.png") << QStringLiteral("kurta.png");
        // A path with no separator is already a name, and at exactly 150 characters it is not cut.
        QTest::newRow("150 characters") << QString(150, QLatin1Char('b')) << QString(150, QLatin1Char('b'));
    }
    void names()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(assistantPhotoName(path), name);
        QCOMPARE(assistantPhotoName(path).size(), std::min<qsizetype>(name.size(), 150));
    }

    void longNameFromThePicker()
    {
        // 151 characters again, this time as a real file, to show that the picker's result goes
        // through the same shortening.
        const QString longName = QString(147, QLatin1Char('c')) + QStringLiteral(".png");
        m_picker->paths = {writePhoto(m_folder, longName, QByteArray("png"))};
        const auto outcome = settle(pickAssistantPhoto());
        QVERIFY(outcome.ok() && outcome.value->has_value());
        QCOMPARE((*outcome.value)->filename, longName.right(150));
        // Cutting from the front keeps the extension, which a cut at the end would lose.
        QVERIFY((*outcome.value)->filename.endsWith(QStringLiteral(".png")));
    }

    // Sets of 131,072 bytes or more are encoded on a worker, smaller ones at once.
    void encodingThread_data()
    {
        QTest::addColumn<qsizetype>("each");
        QTest::addColumn<bool>("onWorker");
        // The threshold applies to the sum of all photos: 2 * 65536 is 131072 and reaches it,
        // while 2 * 65535 is 131070 and does not.
        QTest::newRow("two of 65,536") << qsizetype(65536) << true;
        QTest::newRow("two of 65,535") << qsizetype(65535) << false;
    }
    void encodingThread()
    {
        QFETCH(qsizetype, each);
        QFETCH(bool, onWorker);
        QThread* ranOn = nullptr;
        // The watch is called on the thread that does the encoding, so it records where the work
        // ran.
        setAssistantEncodingWatchForTests([&ranOn] { ranOn = QThread::currentThread(); });
        std::vector<AssistantPhoto> photos{{QStringLiteral("a.jpg"), QByteArray(each, 'a')},
                                           {QStringLiteral("b.png"), QByteArray(each, 'b')}};
        // settle() returns only when the encoding has ended, so ranOn can be read afterwards
        // without a race.
        const auto outcome = settle(encodeAssistantPhotos(photos));
        QVERIFY(outcome.ok());
        // Without this check, a watch that never ran would leave a null pointer, which differs
        // from the current thread and would pass as a worker.
        QVERIFY(ranOn);
        QCOMPARE(ranOn != QThread::currentThread(), onWorker);
        const Json& encoded = *outcome.value;
        QCOMPARE(encoded.size(), std::size_t(2));
        QCOMPARE(encoded[0]["filename"].get<std::string>(), std::string("a.jpg"));
        // The data is bare base64 with no prefix, and the results keep the order of the photos.
        QCOMPARE(QByteArray::fromStdString(encoded[1]["data"].get<std::string>()), QByteArray(each, 'b').toBase64());
    }

    // A chip without a name reads "Photo" and its position.
    void chipTexts_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        // Positions in chip texts start at 1, unlike those given to the remove callback.
        QTest::newRow("third without name") << "{'id':'i3'}" << 3 << "Photo 3";
        // A null name is treated like a missing one.
        QTest::newRow("null name") << "{'id':'i1','filename':null}" << 1 << "Photo 1";
        QTest::newRow("named") << "{'id':'i2','filename':'saree.jpg'}" << 2 << "saree.jpg";
    }
    void chipTexts()
    {
        QFETCH(QString, record);
        QFETCH(int, position);
        QFETCH(QString, text);
        QCOMPARE(AssistantPhotos::chipText(jsonLiteral(qPrintable(record)), position), text);
    }

    void chipsOfARow()
    {
        std::vector<Json> records{jsonLiteral("{'id':'i1','filename':'a.jpg'}"), jsonLiteral("{'id':'i2'}"),
                                  jsonLiteral("{'id':'i3'}")};
        int removed = -1;
        // The row lives on the stack although the window is its parent. It is destroyed first, and
        // Qt then takes it out of the window's children.
        AssistantPhotos chips(*m_api, records, [&removed](int position) { removed = position; }, m_window.get());
        const auto opens = chips.findChildren<QPushButton*>(QStringLiteral("assistant-photo-open"));
        QCOMPARE(opens.size(), 3);
        QCOMPARE(opens[2]->text(), QStringLiteral("Photo 3"));
        const auto removes = chips.findChildren<QToolButton*>(QStringLiteral("assistant-photo-remove"));
        QCOMPARE(removes.size(), 3);
        removes[1]->click();
        // The callback gets a zero-based position, so the second button reports 1, which is the
        // index that removing from a list needs.
        QCOMPARE(removed, 1);
        // An empty callback means the photos cannot be removed, so the chips come without remove
        // buttons.
        AssistantPhotos without(*m_api, records, {}, m_window.get());
        QVERIFY(without.findChildren<QToolButton*>(QStringLiteral("assistant-photo-remove")).isEmpty());
    }

    // Stored photos are fetched by encoded id with the assistant's 8 MiB limit, not the article
    // photos' 2 MiB; undecodable bytes say so in place of the photo.
    void viewerFetch_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("target");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("shown");
        // 3 MiB lies between the two limits, so the fetch succeeds only under the assistant's own.
        // The bytes are no image, hence the text.
        QTest::newRow("3 MiB photo") << "img-1" << "/api/assistant/images/img-1" << qsizetype(3 * 1024 * 1024)
                                     << "This photo could not be displayed.";
        // The slashes become %2F, so the ".." stays inside one path segment and cannot lead to
        // another route.
        QTest::newRow("id with a slash") << "a/../b" << "/api/assistant/images/a%2F..%2Fb" << qsizetype(0) << "png";
        // Left as they are, "?" would start a query and "#" would cut off the rest of the id.
        QTest::newRow("id with a query") << "x?y=1#z" << "/api/assistant/images/x%3Fy%3D1%23z" << qsizetype(0) << "png";
    }
    void viewerFetch()
    {
        QFETCH(QString, id);
        QFETCH(QString, target);
        QFETCH(qsizetype, size);
        QFETCH(QString, shown);
        // Size 0 in the table does not mean an empty body; it selects a small real PNG that can be
        // decoded.
        const QByteArray bytes = size ? QByteArray(size, 'z') : pngBytes(QColor(0x11, 0x54, 0x47));
        m_routes->server().setHandler([bytes](const ReceivedRequest&) { return ScriptedAnswer::bytes(bytes); });
        Json record = Json::object();
        record["id"] = id.toStdString();
        record["filename"] = "counter.jpg";
        // open() finishes only when the viewer closes, so waiting for it here would never end.
        const auto opened = track(AssistantPhotos::open(m_window.get(), *m_api, record));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<DialogFrame*>(QStringLiteral("assistant-photo-viewer")), kPatienceMs);
        // The raw request target is compared, because a decoded path would hide whether the id was
        // encoded.
        QCOMPARE(QString::fromUtf8(m_routes->server().last().target), target);
        auto* viewer = m_window->findChild<DialogFrame*>(QStringLiteral("assistant-photo-viewer"));
        QCOMPARE(viewer->closeButton()->toolTip(), QStringLiteral("Close photo"));
        if (shown == QLatin1String("png")) {
            QVERIFY(viewer->findChild<QWidget*>(QStringLiteral("assistant-photo-view")));
        } else {
            auto* text = viewer->findChild<QLabel*>(QStringLiteral("assistant-photo-undecodable"));
            QVERIFY(text);
            QCOMPARE(text->text(), shown);
        }
        // Closing the viewer lets the task finish before the local record and the window go away.
        viewer->reject();
        QTRY_VERIFY_WITH_TIMEOUT(opened->done, kPatienceMs);
    }

    // The client's reader keeps each caller's limit.
    void imageLimits_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("failure");
        // An empty failure column means that the read must succeed.
        QTest::newRow("3 MiB, assistant") << qsizetype(3 * 1024 * 1024) << SalesApi::kAssistantPhotoBytes << "";
        QTest::newRow("8 MiB, assistant") << qsizetype(8 * 1024 * 1024) << SalesApi::kAssistantPhotoBytes << "";
        QTest::newRow("8 MiB + 1, assistant") << qsizetype(8 * 1024 * 1024 + 1) << SalesApi::kAssistantPhotoBytes
                                              << "Photo is too large.";
        // The same 3 MiB passes under the assistant's limit and fails here, so the limit must come
        // from the argument.
        QTest::newRow("3 MiB, article") << qsizetype(3 * 1024 * 1024) << SalesApi::kArticlePhotoBytes
                                        << "Photo is too large.";
        QTest::newRow("2 MiB, article") << qsizetype(2 * 1024 * 1024) << SalesApi::kArticlePhotoBytes << "";
    }
    void imageLimits()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, limit);
        QFETCH(QString, failure);
        const QByteArray bytes(size, 'p');
        m_routes->server().setHandler([bytes](const ReceivedRequest&) { return ScriptedAnswer::bytes(bytes); });
        // The path is the same for all rows, even the article ones, so it cannot be what decides
        // the limit.
        const auto outcome = settle(m_api->imageBytes(QStringLiteral("/assistant/images/p"), limit));
        QVERIFY(outcome.done);
        if (failure.isEmpty()) {
            QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
            // The whole body has to arrive; a photo at the limit is not cut short.
            QCOMPARE(outcome.value->size(), size);
        } else {
            QCOMPARE(outcome.message(), failure);
        }
    }

    // The first 20 ids, each encoded, so "," and "&" inside an id cannot split or end the list.
    void sourcesQuery_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        Json many = Json::object();
        many["sourceIds"] = Json::array();
        QStringList first;
        for (int i = 1; i <= 25; ++i) {
            many["sourceIds"].push_back("lead-" + std::to_string(i));
            // The expected list stops at "lead-20", so "lead-21" to "lead-25" must be left out.
            if (i <= 20) first << QStringLiteral("lead-%1").arg(i);
        }
        QTest::newRow("25 ids") << QString::fromStdString(many.dump()) << "/assistant/sources?ids=" + first.join(',');
        // Commas between ids stay plain while a comma inside one becomes %2C, a space becomes "+",
        // and the number 7 is written as text.
        QTest::newRow("marks in ids") << "{\"sourceIds\":[\"a,b\",\"c&d=e\",\"f/g h\",7]}"
                                      << "/assistant/sources?ids=a%2Cb,c%26d%3De,f%2Fg+h,7";
    }
    void sourcesQuery()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        // The entry is parsed as strict JSON, so the rows of this table use double quotes.
        QCOMPARE(AssistantRecords::sourcesPath(Json::parse(entry.toStdString())), path);
    }

    void sourcesRequested()
    {
        m_routes->answer(QStringLiteral("/assistant/sources"), 200,
                         jsonBody(jsonLiteral("{'items':[{'title':'Gupta Textiles','fields':{'City':'Surat'}}]}")));
        Json entry = Json::object();
        entry["text"] = "Three follow-ups today.";
        entry["sourceIds"] = Json::array();
        for (int i = 1; i <= 25; ++i) entry["sourceIds"].push_back("l" + std::to_string(i));
        // The row gets an empty ask callback, since viewing the records does not ask anything.
        AssistantRecords row(*m_api, entry, false, {}, m_window.get());
        row.findChild<QPushButton*>(QStringLiteral("assistant-view-records"))->click();
        // The dialog appears only after the answer has arrived, so the request can be inspected
        // from here on.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog")), kPatienceMs);
        const QUrlQuery query = queryOf(m_routes->sentTo(QStringLiteral("/assistant/sources")).last());
        // None of these ids contains a comma, so the number of parts equals the number of ids: 20
        // of the 25.
        QCOMPARE(query.queryItemValue(QStringLiteral("ids")).split(',').size(), 20);
        m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog"))->reject();
    }

    // Null and empty values give no line; a record without fields shows its title alone.
    void fieldLines_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("null and empty hidden")
            << "{'title':'Gupta Textiles','fields':{'City':'Surat','Phone':null,'Note':'','Open leads':2,'Stage':'Qualified'}}"
            << QStringList{"City: Surat", "Open leads: 2", "Stage: Qualified"};
        QTest::newRow("no fields") << "{'title':'Sharma Hosiery'}" << QStringList{};
    }
    void fieldLines()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, lines);
        // The title is not among the lines, so a record with a title alone gives an empty list.
        QCOMPARE(AssistantRecords::fieldLines(jsonLiteral(qPrintable(item))), lines);
    }

    // Buttons of the action row: choices, the records and the retry, each only when it applies.
    void actionRow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("choices");
        QTest::addColumn<bool>("records");
        QTest::addColumn<bool>("retry");
        QTest::newRow("empty") << "{'text':'Hello','label':'Template'}" << 0 << false << false;
        // An empty source list and a null retry id count as absent, so neither brings up a button.
        QTest::newRow("empty sources") << "{'text':'x','sourceIds':[],'retryId':null}" << 0 << false << false;
        QTest::newRow("choices and sources")
            << "{'text':'Which one?','choices':[{'id':'c1','title':'Gupta Textiles, Surat'},{'id':'c2','title':'Gupta Fabrics',"
               "'detail':'Ludhiana'}],'sourceIds':['c1','c2']}"
            << 2 << true << false;
        // The retry id alone decides whether the retry button is shown; a null selection does not
        // prevent it.
        QTest::newRow("failure") << "{'text':'Timed out','retryId':'r1','retryQuestion':'q','retrySelection':null,'sourceIds':[]}"
                                 << 0 << false << true;
    }
    void actionRow()
    {
        QFETCH(QString, entry);
        QFETCH(int, choices);
        QFETCH(bool, records);
        QFETCH(bool, retry);
        AssistantRecords row(*m_api, jsonLiteral(qPrintable(entry)), false, {}, m_window.get());
        QCOMPARE(row.findChildren<QPushButton*>(QStringLiteral("assistant-choice")).size(), choices);
        QCOMPARE(row.findChild<QPushButton*>(QStringLiteral("assistant-view-records")) != nullptr, records);
        QCOMPARE(row.findChild<QPushButton*>(QStringLiteral("assistant-retry")) != nullptr, retry);
        // The total catches buttons that should not be there. For the row with choices and sources
        // it is 2 + 1 + 0 = 3.
        QCOMPARE(row.findChildren<QPushButton*>().size(), choices + int(records) + int(retry));
    }

    void choiceAndRetryAsk()
    {
        QString question;
        std::optional<QString> selection;
        std::optional<QString> retryId;
        int asked = 0;
        // The lambda is a coroutine that never waits, so its captured results are set by the time
        // click() returns. The captured variables must outlive both rows below.
        AssistantAsk ask = [&](QString q, std::optional<QString> s, std::optional<QString> r) -> QCoro::Task<void> {
            ++asked;
            question = q;
            selection = s;
            retryId = r;
            co_return;
        };
        // The id is a number here, to show that it is turned into the text "7" for the selection.
        AssistantRecords choices(*m_api,
                                 jsonLiteral("{'text':'Which?','choices':[{'id':7,'title':'Gupta Fabrics','detail':'Ludhiana'}]}"),
                                 false, ask, m_window.get());
        auto* chip = choices.findChild<QPushButton*>(QStringLiteral("assistant-choice"));
        QCOMPARE(chip->toolTip(), QStringLiteral("Ludhiana"));
        chip->click();
        // The question is "Choose " and the title; the detail appears only in the tooltip.
        QCOMPARE(question, QStringLiteral("Choose Gupta Fabrics"));
        QCOMPARE(selection, std::optional<QString>(QStringLiteral("7")));
        // A choice is a new question, so it carries no retry id.
        QVERIFY(!retryId);
        // A busy row keeps its buttons but disables them, so a second question cannot be started
        // from it.
        choices.setBusy(true);
        QVERIFY(!chip->isEnabled());

        AssistantRecords failed(*m_api,
                                jsonLiteral("{'text':'x','retryId':'r-9','retryQuestion':'Choose Gupta Fabrics',"
                                            "'retrySelection':'7','sourceIds':[]}"),
                                false, ask, m_window.get());
        failed.findChild<QPushButton*>(QStringLiteral("assistant-retry"))->click();
        // One call per click. The question and selection equal those of the first click, so the
        // count shows that the retry button made this second call.
        QCOMPARE(asked, 2);
        QCOMPARE(question, QStringLiteral("Choose Gupta Fabrics"));
        QCOMPARE(selection, std::optional<QString>(QStringLiteral("7")));
        QCOMPARE(retryId, std::optional<QString>(QStringLiteral("r-9")));
    }

    void recordsFailureIsANotice()
    {
        m_routes->answer(QStringLiteral("/assistant/sources"), 503, "{\"error\":\"Records are resting.\"}");
        AssistantRecords row(*m_api, jsonLiteral("{'text':'x','sourceIds':['l1']}"), false, {}, m_window.get());
        // view() is called directly instead of through the button, so the test can wait for the
        // task to end.
        const auto viewed = track(row.view());
        QTRY_VERIFY_WITH_TIMEOUT(viewed->done, kPatienceMs);
        QVERIFY(!m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog")));
        // The server's own error text is shown as a toast on the window, and the row opens no
        // dialog.
        QCOMPARE(ToastQueue::of(m_window.get())->current(), QStringLiteral("Records are resting."));
    }
};

// Generates main() for this class, as in the other test file, so each file builds into its own
// test program.
QTEST_MAIN(TestAssistantPhotos)
#include "test_assistant_photos.moc"
