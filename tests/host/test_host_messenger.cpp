// What crosses between the application and the host: the method codec both sides speak, read
// back from bytes that may be anything, and the application's card hand-over travelling through
// the host's messenger as the running program wires it.
#include "api/native_channel.h"
#include "host_messenger.h"
#include "method_codec.h"
#include "sharing/cards/card_handoff.h"
#include "support/await_task.h"

#include <QTimer>
#include <QtTest>

#include <limits>

namespace {

// The application's hand-over sends on a channel of its own choosing. The handler registered under
// this name gets the call only if both sides spell it alike.
constexpr auto kChannel = "corvelo/catalogue-share";
// Shown when the host gives an empty answer or cannot be reached. The next text covers an answer
// that cannot be read or an error without a message, while the third travels inside the host's
// error and must arrive unchanged.
constexpr auto kUpdate = "Install the latest Nabru update to share the prepared cards. Your files remain saved.";
constexpr auto kNoMessage = "Sharing from your desktop is unavailable. Open the sharing folder instead.";
constexpr auto kShareUnavailable =
    "Your desktop could not prepare sharing. Use Copy all cards, open the customer chat and paste, or open the sharing folder.";

// Takes integers so that zeros and values above 127 can be written directly; a string literal
// would end at the first zero.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values) out.append(char(value));
    return out;
}

// What the host's handler was asked, and how it answers.
struct HostSide
{
    QList<method_codec::MethodCall> calls;
    // Must be set before a call arrives, because invoking an empty std::function throws.
    std::function<void(const HostReply&)> answer;
};

}  // namespace

// Plays both ends in one process. The application side is bound to m_messenger's bridge for the
// whole run, and serve() installs a host handler for a single test. A test that does not call
// serve() runs against a host without the channel.
class TestHostMessenger : public QObject
{
    Q_OBJECT

private:
    HostMessenger m_messenger;
    std::shared_ptr<HostSide> m_host;

    void serve()
    {
        m_host = std::make_shared<HostSide>();
        // The handler keeps its own shared reference, so the recorded calls stay alive as long as
        // it is installed, whatever happens to m_host.
        auto host = m_host;
        m_messenger.setMessageHandler(kChannel, [host](const QByteArray& message, const HostReply& reply) {
            const auto call = method_codec::decodeMethodCall(message);
            if (!call) return reply.notImplemented();
            // The call is recorded before the answer goes out, so the test finds it in the list
            // once the hand-over has finished.
            host->calls << *call;
            host->answer(reply);
        });
    }

    // Runs one hand-over to its end and reduces the outcome to text: empty for success, otherwise
    // the message meant for the user. The marker for an unfinished task keeps it from passing as a
    // success.
    QString handoffFailure(const QStringList& paths, bool copy)
    {
        const auto outcome = settle(handoffCatalogueCards(paths, copy));
        if (!outcome.done) return QStringLiteral("<not done>");
        return outcome.failure ? outcome.message() : QString();
    }

private slots:
    void initTestCase() { bindHostMessenger(m_messenger.bridge()); }
    // Unbinds the application while m_messenger still exists, so no pointer to its bridge outlives
    // it.
    void cleanupTestCase() { bindHostMessenger(nullptr); }
    // Runs after each test and takes the handler away, so no test inherits another one's answers.
    void cleanup() { m_messenger.setMessageHandler(kChannel, {}); }

    void valuesComeBackAsTheyWent_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("negative") << QVariant(qint64(-7));
        QTest::newRow("largest") << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("smallest") << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("double") << QVariant(-12.625);
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("non-ASCII text") << QVariant(QStringLiteral("/home/ऋतु/कार्ड 01-card.png"));
        // Sizes of 254 and beyond take two bytes, of 65,536 and beyond four.
        QTest::newRow("300 characters") << QVariant(QString(300, u'a'));
        QTest::newRow("70,000 characters") << QVariant(QString(70000, u'b'));
        QTest::newRow("nested") << QVariant(QVariantMap{
            {QStringLiteral("files"), QVariantList{QStringLiteral("/a/01-card.png"), QStringLiteral("/a/02-card.png")}},
            {QStringLiteral("options"), QVariantMap{{QStringLiteral("copy"), true}, {QStringLiteral("n"), qint64(3)}}},
            {QStringLiteral("empty"), QVariantList{}}});
    }

    void valuesComeBackAsTheyWent()
    {
        QFETCH(QVariant, value);
        // The decoder returns an optional, which keeps the two kinds of nothing apart: a null
        // value decodes to a filled optional holding an invalid QVariant, and unreadable bytes
        // give an empty optional.
        const auto back = method_codec::decodeValue(method_codec::encodeValue(value));
        QVERIFY(back);
        QCOMPARE(*back, value);

        // The same value is then sent through the two wrappers that carry it in practice, a method
        // call and a success answer.
        const auto call = method_codec::decodeMethodCall(method_codec::encodeMethodCall(QStringLiteral("copyFiles"), value));
        QVERIFY(call && call->argument);
        QCOMPARE(call->method, QStringLiteral("copyFiles"));
        QCOMPARE(*call->argument, value);

        const auto success = method_codec::decodeEnvelope(method_codec::encodeSuccess(value));
        QVERIFY(success && success->success);
        QCOMPARE(success->result, value);
    }

    void errorsCarryCodeMessageAndDetails()
    {
        const auto error = method_codec::decodeEnvelope(
            method_codec::encodeError(QStringLiteral("share_unavailable"), QStringLiteral("Try again."), QVariant(qint64(4))));
        QVERIFY(error && !error->success);
        QCOMPARE(error->code, QStringLiteral("share_unavailable"));
        QCOMPARE(error->message, std::optional<QString>(QStringLiteral("Try again.")));
        QCOMPARE(error->details, QVariant(qint64(4)));

        // A missing message must stay missing and not turn into an empty text, because the
        // application replaces it with a message of its own.
        const auto bare = method_codec::decodeEnvelope(method_codec::encodeError(QStringLiteral("x"), std::nullopt));
        QVERIFY(bare && !bare->success);
        QVERIFY(!bare->message);
        QVERIFY(!bare->details.isValid());
    }

    void malformedBytesDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown tag") << bytes({99});
        QTest::newRow("short integer") << bytes({4, 1, 2, 3});
        // The size promises five bytes and two follow.
        QTest::newRow("text beyond the end") << bytes({7, 5, 'a', 'b'});
        QTest::newRow("two-byte size cut") << bytes({7, 254, 1});
        // The announced size is 0x7fffffff, about two gigabytes, with a single byte behind it. The
        // next row makes the same claim for the number of items in a list.
        QTest::newRow("four-byte size lies") << bytes({7, 255, 0xff, 0xff, 0xff, 0x7f, 'a'});
        QTest::newRow("list count lies") << bytes({12, 255, 0xff, 0xff, 0xff, 0x7f, 0});
        QTest::newRow("list item missing") << bytes({12, 2, 0});
        // One entry is promised. Its key is a complete integer of eight bytes and its value a
        // null, so the type of the key is all that is wrong.
        QTest::newRow("map with a number key") << bytes({13, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // A complete value followed by a leftover byte is refused; the value must use up the
        // input.
        QTest::newRow("trailing byte") << bytes({1, 1});
        QByteArray deep(method_codec::kMostDepth + 1, char(12));
        // Puts a count of 1 behind each list tag. For a limit of 2 the bytes would be 12 1 12 1 12
        // 1 and then the closing 0: three lists, one more than allowed, around a null.
        for (int i = 0; i <= method_codec::kMostDepth; ++i) deep.insert(2 * i + 1, char(1));
        deep.append(char(0));
        QTest::newRow("nested too deep") << deep;
    }

    void malformedBytesDecodeToNothing()
    {
        QFETCH(QByteArray, value);
        QVERIFY(!method_codec::decodeValue(value));
        // As an answer too, behind the success mark.
        QVERIFY(!method_codec::decodeEnvelope(QByteArray(1, '\0') + value));
    }

    void theDeepestAllowedNestingDecodes()
    {
        QVariant value = QVariantList{};
        // The empty list is already one level, so the loop starts at 1 and ends with exactly
        // kMostDepth lists. Together with the "nested too deep" row this fixes the limit from both
        // sides.
        for (int i = 1; i < method_codec::kMostDepth; ++i) value = QVariantList{value};
        QVERIFY(method_codec::decodeValue(method_codec::encodeValue(value)));
    }

    void aCallWithAnUnreadableArgumentKeepsItsMethod()
    {
        // The null argument takes up the last byte of the message. It is replaced by a map that
        // promises nine entries and has none, so the method name stays readable and the argument
        // does not.
        const QByteArray message = method_codec::encodeMethodCall(QStringLiteral("shareFiles"), {}).chopped(1) + bytes({13, 9});
        const auto call = method_codec::decodeMethodCall(message);
        QVERIFY(call);
        QCOMPARE(call->method, QStringLiteral("shareFiles"));
        QVERIFY(!call->argument);
        // Without a readable method name there is no call at all.
        QVERIFY(!method_codec::decodeMethodCall(bytes({4, 0})));
    }

    void anErrorWhoseMessageIsNoTextIsUnreadable()
    {
        QByteArray envelope = bytes({1});
        envelope += method_codec::encodeValue(QStringLiteral("code"));
        // The message may be a text or missing; a number in its place makes the whole answer
        // unreadable, even though each part decodes on its own.
        envelope += method_codec::encodeValue(qint64(3));
        envelope += bytes({0});
        QVERIFY(!method_codec::decodeEnvelope(envelope));
        // An answer starts with 0 for success or 1 for an error, and no other mark is accepted.
        QVERIFY(!method_codec::decodeEnvelope(bytes({2, 0})));
    }

    void aReplyIsSentOnce()
    {
        int replies = 0;
        QByteArray last;
        // The callback is a plain function with a context pointer, so the lambda captures nothing.
        // The pair behind that pointer has to stay alive as long as a reply may be sent.
        auto count = [](void* context, const unsigned char* data, size_t size) {
            auto* seen = static_cast<std::pair<int*, QByteArray*>*>(context);
            ++*seen->first;
            *seen->second = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
        };
        std::pair<int*, QByteArray*> seen{&replies, &last};
        const HostReply reply(count, &seen);
        const HostReply copy = reply;
        reply.send("first");
        // Copies of a reply share the fact that it was sent. The second answer is dropped although
        // it comes from another object, and so is the notImplemented() that follows.
        copy.send("second");
        reply.notImplemented();
        QCOMPARE(replies, 1);
        QCOMPARE(last, QByteArray("first"));
    }

    void theCardListReachesTheHostInOrder()
    {
        serve();
        m_host->answer = [](const HostReply& reply) { reply.send(method_codec::encodeSuccess(true)); };
        const QStringList paths{QStringLiteral("/tmp/ऋतु/01-card.png"), QStringLiteral("/tmp/ऋतु/01-2-card.png"),
                                QStringLiteral("/tmp/ऋतु/02-card.png")};
        QCOMPARE(handoffFailure(paths, true), QString());
        QCOMPARE(handoffFailure(paths, false), QString());
        QCOMPARE(m_host->calls.size(), 2);
        QCOMPARE(m_host->calls[0].method, QStringLiteral("copyFiles"));
        QCOMPARE(m_host->calls[1].method, QStringLiteral("shareFiles"));
        const QVariantMap argument = m_host->calls[0].argument->toMap();
        // The argument has no other key than "files"; whether to copy or to share is told by the
        // method name alone.
        QCOMPARE(argument.keys(), QStringList{QStringLiteral("files")});
        QCOMPARE(argument.value(QStringLiteral("files")).toStringList(), paths);
    }

    void theHostsAnswersBecomeTheUsersMessages_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("true") << method_codec::encodeSuccess(true) << QString();
        QTest::newRow("the share error") << method_codec::encodeError(QStringLiteral("share_unavailable"), QString(kShareUnavailable))
                                         << QString(kShareUnavailable);
        QTest::newRow("an error without message") << method_codec::encodeError(QStringLiteral("share_unavailable"), std::nullopt)
                                                  << QString(kNoMessage);
        // An empty answer is how a missing implementation looks to the application, which is why
        // it leads to the update message and not to the one for unreadable answers.
        QTest::newRow("not implemented") << QByteArray() << QString(kUpdate);
        // The success mark is followed by an unknown tag.
        QTest::newRow("unreadable") << bytes({0, 99}) << QString(kNoMessage);
        // Decoding succeeds here, but the host reports that it did not do the work, so the
        // hand-over fails with its own message.
        QTest::newRow("false") << method_codec::encodeSuccess(false)
                               << QStringLiteral("Your desktop could not prepare the sharing selection.");
    }

    void theHostsAnswersBecomeTheUsersMessages()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        serve();
        m_host->answer = [answer](const HostReply& reply) { reply.send(answer); };
        QCOMPARE(handoffFailure({QStringLiteral("/tmp/01-card.png")}, true), message);
    }

    void aLaterAnswerIsAwaited()
    {
        serve();
        m_host->answer = [](const HostReply& reply) {
            // The handler has returned by the time the timer fires. The lambda holds a copy of the
            // reply, which must still be able to deliver the answer.
            QTimer::singleShot(0, [reply] { reply.send(method_codec::encodeSuccess(true)); });
        };
        QCOMPARE(handoffFailure({QStringLiteral("/tmp/01-card.png")}, false), QString());
    }

    void withoutTheChannelTheUpdateMessage()
    {
        // A host that predates the channel: its messenger answers nothing.
        QCOMPARE(handoffFailure({QStringLiteral("/tmp/01-card.png")}, true), QString(kUpdate));
        // The first check had a messenger with no handler for the channel; now there is no
        // messenger at all, and the user is told the same.
        bindHostMessenger(nullptr);
        QCOMPARE(handoffFailure({QStringLiteral("/tmp/01-card.png")}, true), QString(kUpdate));
        // initTestCase binds once for the whole run, so the binding has to be restored here.
        bindHostMessenger(m_messenger.bridge());
    }
};

// No window is needed, but the delayed answer relies on a timer, and timers need the event loop of
// an application object.
QTEST_GUILESS_MAIN(TestHostMessenger)
#include "test_host_messenger.moc"
