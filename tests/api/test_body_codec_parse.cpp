// A large answer is parsed in pieces on several threads: the value is the one a single parse
// gives, malformed text is refused as a single parse refuses it.
#include "api/body_codec.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

namespace {

// An article list long enough to be parsed in pieces, with texts that hold what a scan of the
// structure could trip on.
Json articles(int count, const std::string& tag)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"id", tag + std::to_string(i)},
                        {"name", "Saree \"" + std::to_string(i) + "\" [red], {silk} \\ \u20b9 ऋ"},
                        {"rate", i * 1.25},
                        {"sizes", Json::array({"M", "L", Json::array({i, nullptr, true})})},
                        {"stock", {{"free", i % 7}, {"held", Json::object()}}}});
    return list;
}

Json snapshotLike()
{
    Json value = Json::object();
    value["user"] = {{"id", "u1"}, {"name", "Asha"}};
    value["revision"] = "r1";
    value["products"] = articles(2500, "p");
    value["empty"] = Json::array();
    value["leads"] = articles(1200, "l");
    value["deferred"] = false;
    value["count"] = 12;
    return value;
}

QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

class TestBodyCodecParse : public QObject
{
    Q_OBJECT

private slots:
    void largeTextsReadAsOneParse_data()
    {
        QTest::addColumn<QByteArray>("text");
        const Json value = snapshotLike();
        QTest::newRow("compact") << bytes(value.dump());
        QTest::newRow("indented") << bytes(value.dump(2) + "\n  ");
        // A repeated key keeps its first place and its last value.
        const std::string compact = value.dump();
        QTest::newRow("repeated key") << bytes(compact.substr(0, compact.size() - 1) + ",\"revision\":\"r2\",\"user\":" +
                                                articles(900, "u").dump() + "}");
        QTest::newRow("top-level array") << bytes(articles(3000, "a").dump());
        QTest::newRow("one long text member") << bytes(Json{{"note", std::string(400000, 'x')}, {"n", 1}}.dump());
    }
    void largeTextsReadAsOneParse()
    {
        QFETCH(QByteArray, text);
        QVERIFY(text.size() > 256 * 1024);
        const auto parsed = BodyCodec::parseJson(text);
        QVERIFY(parsed);
        const Json single = Json::parse(text.constBegin(), text.constEnd());
        QCOMPARE(parsed->dump(), single.dump());
    }

    // The pool's threads only help: with every one of them busy the answer is still read, by the
    // asking thread alone, and the helpers that start later touch nothing of it.
    void aBusyPoolLeavesTheParseToItsCaller()
    {
        const QByteArray text = bytes(snapshotLike().dump());
        QThreadPool& pool = *QThreadPool::globalInstance();
        QSemaphore held;
        QSemaphore started;
        const int busy = pool.maxThreadCount();
        for (int i = 0; i < busy; ++i)
            pool.start([&held, &started] {
                started.release();
                held.acquire();
            });
        QVERIFY(started.tryAcquire(busy, 30000));
        const auto parsed = BodyCodec::parseJson(text);
        held.release(busy);
        QVERIFY(parsed);
        QCOMPARE(parsed->dump(), Json::parse(text.constBegin(), text.constEnd()).dump());
        pool.waitForDone();
    }

    void malformedLargeTextsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        const std::string compact = snapshotLike().dump();
        const auto broken = [&compact](const std::string& from, const std::string& to) {
            std::string text = compact;
            const auto at = text.find(from, text.size() / 2);
            text.replace(at, from.size(), to);
            return bytes(text);
        };
        QTest::newRow("broken element") << broken("\"rate\":", "\"rate\"");
        QTest::newRow("missing comma between elements") << broken("},{", "}{");
        QTest::newRow("cut short") << bytes(compact.substr(0, compact.size() - 3));
        QTest::newRow("text after the object") << bytes(compact + " x");
        QTest::newRow("unclosed text") << bytes("{\"a\":1,\"b\":\"" + std::string(300000, 'y') + "}");
    }
    void malformedLargeTextsAreRefused()
    {
        QFETCH(QByteArray, text);
        QVERIFY(text.size() > 256 * 1024);
        QVERIFY(Json::parse(text.constBegin(), text.constEnd(), nullptr, false).is_discarded());
        QVERIFY(!BodyCodec::parseJson(text));
    }
};

QTEST_MAIN(TestBodyCodecParse)
#include "test_body_codec_parse.moc"
