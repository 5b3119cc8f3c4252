// Handing prepared cards to the host: the card file list of a batch from real files, every answer
// the host's channel can give, the chat links and their opening, and one picture to the clipboard.
#include "api/desktop_links.h"
#include "api/native_channel.h"
#include "sharing/cards/card_handoff.h"
#include "support/await_task.h"
#include "support/json_text.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Must equal the name under which the handoff looks up its host; with any other name the tests
// would only see the update message.
constexpr auto kChannel = "corvelo/catalogue-share";
// This desktop is not Windows: the texts that name the desktop say "your desktop".
constexpr auto kUpdate = "Install the latest Nabru update to share the prepared cards. Your files remain saved.";
// This text and the ones below are compared word for word, so a change of wording in the card code
// has to be repeated here.
constexpr auto kBatchSize = "Choose between 1 and 50 articles for a Desktop sharing batch.";
constexpr auto kInvalidOrder = "Invalid article order. Review the sharing selection again.";
constexpr auto kMissingCard = "A prepared card is missing. Prepare the sharing package again.";
constexpr auto kBadPhone = "Enter the customer number with its country code.";
constexpr auto kTooLong = "This caption is too long. Copy it and paste it in the chat.";

// Splits a JSON array into the vector the card code takes. Entries are not checked, which lets the
// tests pass a missing number or a number given as text; "[]" gives an empty vector.
std::vector<Json> articlesOf(const char* text)
{
    std::vector<Json> articles;
    for (const Json& article : jsonLiteral(text)) articles.push_back(article);
    return articles;
}

// An article entry numbered n with k approved photos.
Json article(int number, int photos)
{
    Json entry = {{"number", number}, {"photos", Json::array()}};
    for (int i = 0; i < photos; ++i) entry["photos"].push_back({{"photoId", "p" + std::to_string(i)}});
    return entry;
}

// Creates the file or empties an existing one, and the destructor closes it, so the bytes are on
// disk on return. The default content is no picture, which is enough for the card list. A failed
// open returns only from this helper.
void touch(const QString& path, const QByteArray& bytes = "card")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The extension of the path decides the format, so one helper writes both PNG and JPEG. The size
// of 24 by 16 is checked again once the picture has been copied.
void writeImage(const QString& path, QColor colour)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY2(image.save(path), qPrintable(path));
}

// Keeps the order of the paths, which is part of what the tests compare.
QStringList namesOf(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    return names;
}

// What a scripted host handler was asked and what it answers.
struct ScriptedHost
{
    // The default is the JSON value true, the only answer the handoff takes as success.
    NativeMethodAnswer answer = Json(true);
    // Empty by default. When set, it runs before the answer is given and may throw, which plays a
    // host that fails outright.
    std::function<void()> raise;
    QStringList methods;
    std::vector<Json> arguments;
};

// The handler shares ownership of the host, so the object lives as long as it is registered. A
// test can change the answer or the failure between two calls without registering again, as
// otherHostFailuresPassUnchanged() does.
void registerHost(const std::shared_ptr<ScriptedHost>& host)
{
    registerNativeChannel(QString::fromLatin1(kChannel), [host](QString method, Json argument) -> QCoro::Task<NativeMethodAnswer> {
        host->methods << method;
        host->arguments.push_back(argument);
        // Thrown inside the coroutine, the exception is kept in the task and reaches the caller
        // when it awaits the task, not at the call itself.
        if (host->raise) host->raise();
        // A copy: the task's promise moves from what it is given.
        NativeMethodAnswer answer = host->answer;
        co_return answer;
    });
}

// The message of the link's refusal; empty when a link was made.
QString uriFailure(const QString& phone, const QString& text, bool web = false)
{
    try {
        (void)catalogueChatUri(phone, text, web);
    } catch (const ApiException& error) {
        // Only ApiException counts as a refusal; an exception of another type leaves this helper
        // and fails the test.
        return error.message();
    }
    return {};
}

}  // namespace

// The tests follow a batch from its files to the host: catalogueCardFiles() turns a folder and its
// articles into an ordered path list, and handoffCatalogueCards() sends that list through the
// native channel. Chat links and the copying of one picture are tested apart from that path.
// Coroutines are run to their end by settle(), which separates a value, an ApiException and other
// failures. The channel handler and the desktop opener outlive a single test, so cleanup() has to
// remove them.
class TestCardHandoff : public QObject
{
    Q_OBJECT

private:
    // Owns the folder on disk; replacing or destroying the object deletes the folder with its
    // files.
    std::unique_ptr<QTemporaryDir> m_folder;

    QString folder() const { return m_folder->path(); }
    QString at(const QString& name) const { return QDir(folder()).filePath(name); }

private slots:
    // Runs before each test and each data row, so card files of an earlier row cannot satisfy or
    // disturb a later one.
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        // An empty handler unregisters the channel.
        // withoutAHandlerTheUpdateMessageAndTheFilesStay() checks that none is left over.
        registerNativeChannel(QString::fromLatin1(kChannel), {});
        // The openers set by the tests refer to local variables, so they must not stay installed
        // after the test has ended.
        setDesktopOpenerForTests({});
    }

    // An article has one card per photo, and one card even without photos. The first card carries
    // no photo number and the next ones count from 2, so three photos of article 1 give 01-card,
    // 01-2-card and 01-3-card. The article number is padded to two digits, the photo number is
    // not.
    void cardFilesInCardOrder_data()
    {
        QTest::addColumn<QString>("articles");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("three photos, then none")
            << "[{'number':1,'photos':[{},{},{}]},{'number':2}]"
            << QStringList{"01-card.png", "01-2-card.png", "01-3-card.png", "02-card.png"};
        QTest::newRow("one photo is one card") << "[{'number':1,'photos':[{}]}]" << QStringList{"01-card.png"};
        QTest::newRow("given order, not sorted") << "[{'number':12,'photos':[{},{}]},{'number':3,'photos':[]}]"
                                                 << QStringList{"12-card.png", "12-2-card.png", "03-card.png"};
        // 7.0 counts as the whole number 7, and photos of null count as no photos.
        QTest::newRow("a whole-valued real number") << "[{'number':7.0,'photos':null}]" << QStringList{"07-card.png"};
        QTest::newRow("fifty") << "[{'number':50}]" << QStringList{"50-card.png"};
    }

    void cardFilesInCardOrder()
    {
        QFETCH(QString, articles);
        QFETCH(QStringList, names);
        // Written before the call, because a card that is not on disk would have the whole list
        // refused.
        for (const QString& name : names) touch(at(name));
        // Files the batch does not name stay out of the list.
        touch(at("99-card.png"));
        const auto outcome = settle(catalogueCardFiles(folder(), articlesOf(articles.toUtf8().constData())));
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        // Compares order as well as content: article 12 stays ahead of article 3 when it was given
        // first.
        QCOMPARE(namesOf(*outcome.value), names);
        for (const QString& path : *outcome.value) {
            QVERIFY(QFileInfo(path).isAbsolute());
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder()).absoluteFilePath());
        }
    }

    // Where a row with a bad number supplies the matching file, the refusal can only come from the
    // number and not from a missing card.
    void cardFilesRefused_data()
    {
        QTest::addColumn<QString>("articles");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("message");
        QTest::newRow("no article") << "[]" << QStringList() << kBatchSize;
        QTest::newRow("number 0, its file there") << "[{'number':0}]" << QStringList{"00-card.png"} << kInvalidOrder;
        // One bad number refuses the whole batch, even though the first article is valid and its
        // card exists.
        QTest::newRow("number 51") << "[{'number':1},{'number':51}]" << QStringList{"01-card.png", "51-card.png"}
                                   << kInvalidOrder;
        QTest::newRow("negative") << "[{'number':-3}]" << QStringList() << kInvalidOrder;
        QTest::newRow("number as text") << "[{'number':'4'}]" << QStringList{"04-card.png"} << kInvalidOrder;
        QTest::newRow("no number") << "[{'photos':[]}]" << QStringList() << kInvalidOrder;
        // Two photos need two cards, so finding 01-card.png is not enough without 01-2-card.png.
        // The next row turns this around and leaves out the first card.
        QTest::newRow("second card missing") << "[{'number':1,'photos':[{},{}]}]" << QStringList{"01-card.png"}
                                             << kMissingCard;
        QTest::newRow("first card missing") << "[{'number':2,'photos':[{},{}]}]" << QStringList{"02-2-card.png"}
                                            << kMissingCard;
    }

    void cardFilesRefused()
    {
        QFETCH(QString, articles);
        QFETCH(QStringList, present);
        QFETCH(QString, message);
        for (const QString& name : present) touch(at(name));
        const auto outcome = settle(catalogueCardFiles(folder(), articlesOf(articles.toUtf8().constData())));
        // A refusal gives no partial list: there is no value at all, only the message.
        QVERIFY(outcome.done && !outcome.value);
        QCOMPARE(outcome.message(), message);
        // Refusals made by the card code carry status 0, whereas an ApiException raised by the
        // host keeps its own status.
        QCOMPARE(outcome.status(), 0);
    }

    void aFolderNamedLikeACardIsNoCard()
    {
        // The path exists but is a directory, so a plain test for existence would wrongly accept
        // it as a card.
        QVERIFY(QDir(folder()).mkdir("01-card.png"));
        const auto outcome = settle(catalogueCardFiles(folder(), {article(1, 0)}));
        QCOMPARE(outcome.message(), QString(kMissingCard));
    }

    void fiftyOneArticlesRefusedBeforeAnyFile()
    {
        std::vector<Json> articles;
        // The remainder keeps the numbers within 1 to 50: i = 49 gives 50, i = 50 gives 1 and i =
        // 51 gives 2. No number is invalid, so the count of 51 is the only thing to refuse.
        for (int i = 1; i <= 51; ++i) articles.push_back(article(i % 50 + 1, 0));
        // Not one card exists: a file test would have said a card is missing.
        const auto outcome = settle(catalogueCardFiles(folder(), articles));
        QCOMPARE(outcome.message(), QString(kBatchSize));
    }

    void moreCardsThanTheHostTakesAreRefusedFirst()
    {
        // 50 articles of 13 photos are exactly what the host takes.
        std::vector<Json> articles;
        for (int n = 1; n <= 50; ++n) {
            articles.push_back(article(n, 13));
            // The arguments after n pad it to two digits with zeros, so article 3 gives
            // "03-card.png" here and "03-2-card.png" in the loop below.
            touch(at(QStringLiteral("%1-card.png").arg(n, 2, 10, QLatin1Char('0'))));
            for (int p = 2; p <= 13; ++p) touch(at(QStringLiteral("%1-%2-card.png").arg(n, 2, 10, QLatin1Char('0')).arg(p)));
        }
        const auto all = settle(catalogueCardFiles(folder(), articles));
        QVERIFY2(all.ok(), qPrintable(all.message()));
        // 50 articles with 13 photos each are 650 cards, the largest batch that is accepted.
        QCOMPARE(all.value->size(), 650);
        QCOMPARE(QFileInfo(all.value->last()).fileName(), QString("50-13-card.png"));

        // One photo more, and its card not even written: refused on the count, with what to do.
        articles[20] = article(21, 14);
        // Index 20 holds article 21, which now has 14 photos: 49 times 13 plus 14 makes 651. As
        // 21-14-card.png was never written, a check of the files before the count would report a
        // missing card instead.
        const auto over = settle(catalogueCardFiles(folder(), articles));
        QVERIFY(over.done && !over.value);
        QCOMPARE(over.message(),
                 QString("This batch has 651 cards, more than the 650 your desktop can share at once. Tick fewer photos per "
                         "article or choose a smaller \"Items per batch\", then prepare the batch again."));
    }

    void moreThanFiftyPhotosOfOneArticleAreRefused()
    {
        // 50 photos of one article are what the host takes: numbered up to 50.
        std::vector<Json> articles{article(1, 1), article(2, 50)};
        // The batch has 51 cards here and 52 further down, far below 650, so only the limit per
        // article can refuse it.
        touch(at(QStringLiteral("01-card.png")));
        touch(at(QStringLiteral("02-card.png")));
        // Starts at 2 because the first card has no photo number; together with 02-card.png this
        // makes 50 files.
        for (int p = 2; p <= 50; ++p) touch(at(QStringLiteral("02-%1-card.png").arg(p)));
        const auto fifty = settle(catalogueCardFiles(folder(), articles));
        QVERIFY2(fifty.ok(), qPrintable(fifty.message()));
        QCOMPARE(QFileInfo(fifty.value->last()).fileName(), QString("02-50-card.png"));

        // A 51st card would be named "02-51-card.png", which the host refuses without saying why.
        articles[1] = article(2, 51);
        // This card is written on purpose, so that the refusal cannot be put down to a missing
        // file.
        touch(at(QStringLiteral("02-51-card.png")));
        const auto over = settle(catalogueCardFiles(folder(), articles));
        QVERIFY(over.done && !over.value);
        QCOMPARE(over.message(), QString("Article 02 has 51 photos ticked, more than the 50 your desktop can share for one "
                                         "article. Tick fewer of its photos, then prepare the batch again."));
    }

    void handoffAnswers_data()
    {
        QTest::addColumn<QString>("kind");     // "value", "error" or "not implemented"
        QTest::addColumn<QString>("value");    // the value's JSON, or the error's message ("-" for none)
        QTest::addColumn<QString>("message");  // empty: success
        // Given for every value other than the JSON true, including the text "true" and the number
        // 1: nothing is converted.
        const QString notTrue = QStringLiteral("Your desktop could not prepare the sharing selection.");
        // Stands in when the host reports an error without a usable message, be it absent or
        // blank.
        const QString noMessage = QStringLiteral("Sharing from your desktop is unavailable. Open the sharing folder instead.");
        QTest::newRow("true") << "value" << "true" << "";
        QTest::newRow("false") << "value" << "false" << notTrue;
        QTest::newRow("null") << "value" << "null" << notTrue;
        QTest::newRow("text true") << "value" << "\"true\"" << notTrue;
        QTest::newRow("one") << "value" << "1" << notTrue;
        QTest::newRow("a map") << "value" << "{\"ok\":true}" << notTrue;
        // A message supplied by the host is shown as it is.
        QTest::newRow("error with its message") << "error" << "Your desktop could not prepare sharing." << "Your desktop could not prepare sharing.";
        QTest::newRow("error without message") << "error" << "-" << noMessage;
        QTest::newRow("error with a blank message") << "error" << " " << noMessage;
        QTest::newRow("not implemented") << "not implemented" << "" << kUpdate;
    }

    void handoffAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, message);
        auto host = std::make_shared<ScriptedHost>();
        // The JSON text is parsed, so "1" becomes a number and "\"true\"" a text. For an error,
        // "-" becomes an absent message, which differs from the blank one in the row after it.
        if (kind == "value") host->answer = Json::parse(value.toStdString());
        else if (kind == "error")
            host->answer = NativeMethodError{QStringLiteral("share_unavailable"),
                                             value == "-" ? std::nullopt : std::optional<QString>(value)};
        else host->answer = NativeMethodNotImplemented{};
        registerHost(host);
        // These files are never created. The handoff passes paths on without looking at the disk;
        // their existence is the concern of catalogueCardFiles().
        const QStringList paths{at("01-card.png"), at("01-2-card.png")};
        const auto outcome = settle(handoffCatalogueCards(paths, true));
        QVERIFY(outcome.done);
        QCOMPARE(outcome.message(), message);
        QCOMPARE(outcome.ok(), message.isEmpty());
        if (!message.isEmpty()) QCOMPARE(outcome.status(), 0);
        // The host is asked exactly once whatever it answers: no retry, and no switch to the other
        // method after a failure.
        QCOMPARE(host->methods, QStringList{"copyFiles"});
    }

    void theErrorCodeIsNotRead()
    {
        auto host = std::make_shared<ScriptedHost>();
        // The message comes back although the code differs from the one used in handoffAnswers(),
        // so only the message decides what the user reads.
        host->answer = NativeMethodError{QStringLiteral("something_else"), QStringLiteral("Busy.")};
        registerHost(host);
        QCOMPARE(settle(handoffCatalogueCards({at("01-card.png")}, false)).message(), QString("Busy."));
    }

    void handoffSendsTheListUnchanged()
    {
        auto host = std::make_shared<ScriptedHost>();
        registerHost(host);
        // Deliberately out of order, to show that the handoff does not sort the list.
        const QStringList paths{at("02-card.png"), at("01-card.png"), at("01-2-card.png")};
        // The flag picks the method: false calls shareFiles, true calls copyFiles. The argument is
        // the same for both.
        for (const bool copy : {false, true}) {
            const auto outcome = settle(handoffCatalogueCards(paths, copy));
            QVERIFY2(outcome.ok(), qPrintable(outcome.message() + QString::fromStdString(outcome.otherFailure)));
        }
        QCOMPARE(host->methods, (QStringList{"shareFiles", "copyFiles"}));
        // The argument is an object with the single key "files". Comparing the dumped text also
        // catches an added key or a changed order.
        Json expected = Json::object();
        expected["files"] = Json::array();
        for (const QString& path : paths) expected["files"].push_back(us(path));
        QCOMPARE(host->arguments.at(0).dump(), expected.dump());
        QCOMPARE(host->arguments.at(1).dump(), expected.dump());
    }

    void withoutAHandlerTheUpdateMessageAndTheFilesStay()
    {
        QVERIFY(!hasNativeChannel(QString::fromLatin1(kChannel)));
        touch(at("01-card.png"));
        const auto files = settle(catalogueCardFiles(folder(), {article(1, 0)}));
        QVERIFY(files.ok());
        for (const bool copy : {true, false}) {
            const auto outcome = settle(handoffCatalogueCards(*files.value, copy));
            QVERIFY(outcome.done && !outcome.ok());
            QCOMPARE(outcome.message(), QString(kUpdate));
            QCOMPARE(outcome.status(), 0);
        }
        // Neither attempt removes or adds a file, which the message promises to the user.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"01-card.png"});
    }

    void otherHostFailuresPassUnchanged()
    {
        auto host = std::make_shared<ScriptedHost>();
        // The 7 is arbitrary but not 0, so a failure that was wrapped anew with status 0 would
        // show.
        host->raise = [] { throw ApiException(QStringLiteral("The host went away."), 7); };
        registerHost(host);
        const auto service = settle(handoffCatalogueCards({at("01-card.png")}, false));
        QCOMPARE(service.message(), QString("The host went away."));
        QCOMPARE(service.status(), 7);

        // The registered handler holds the same host object, so the next call already throws this
        // exception.
        host->raise = [] { throw std::runtime_error("codec failure"); };
        const auto other = settle(handoffCatalogueCards({at("01-card.png")}, false));
        // An exception that is no ApiException is not turned into a message for the user; settle()
        // reports it in otherFailure and leaves failure empty.
        QVERIFY(other.done && !other.failure);
        QCOMPARE(QString::fromStdString(other.otherFailure), QString("codec failure"));
    }

    // Blanks, tabs, line ends, hyphens, dots, brackets and a leading plus are dropped. What
    // remains must be 7 to 15 ASCII digits that do not begin with 0, so "+91 98123-45678" becomes
    // the twelve digits 919812345678.
    void phoneCleaning_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("digits");  // empty: refused
        QTest::newRow("plus, country code, blank, hyphen") << "+91 98123-45678" << "919812345678";
        QTest::newRow("brackets and dots") << " (91) 98.12.34.56.78 " << "919812345678";
        QTest::newRow("tabs and line ends") << "91\t9812\n345678" << "919812345678";
        // Without its brackets this is 09812345678, eleven digits and thus of valid length; the 0
        // in front is the reason for the refusal.
        QTest::newRow("bracketed 0 first") << "(0)9812345678" << "";
        QTest::newRow("six digits") << "123456" << "";
        QTest::newRow("seven digits") << "1234567" << "1234567";
        QTest::newRow("fifteen digits") << "123456789012345" << "123456789012345";
        QTest::newRow("sixteen digits") << "1234567890123456" << "";
        QTest::newRow("a letter") << "91981234567x" << "";
        QTest::newRow("a slash") << "91/9812345678" << "";
        QTest::newRow("other script digits") << QString::fromUtf8("९१९८१२३४५६७८") << "";
        QTest::newRow("empty") << "" << "";
    }

    void phoneCleaning()
    {
        QFETCH(QString, phone);
        QFETCH(QString, digits);
        if (digits.isEmpty()) {
            // Both forms of the link clean the number in the same way, so each refusal is checked
            // for the app link and the web link.
            QCOMPARE(uriFailure(phone, QStringLiteral("Hi")), QString(kBadPhone));
            QCOMPARE(uriFailure(phone, QStringLiteral("Hi"), true), QString(kBadPhone));
        } else {
            QCOMPARE(catalogueChatUri(phone, QStringLiteral("Hi")), QStringLiteral("whatsapp://send?phone=%1&text=Hi").arg(digits));
            QCOMPARE(catalogueChatUri(phone, QStringLiteral("Hi"), true), QStringLiteral("https://wa.me/%1?text=Hi").arg(digits));
        }
    }

    void messageLength()
    {
        const QString phone = QStringLiteral("919812345678");
        // 6000 is the last length accepted. The letter a needs no encoding, so the message stands
        // unchanged at the end of the link.
        QVERIFY(catalogueChatUri(phone, QString(6000, QLatin1Char('a'))).endsWith(QString(6000, QLatin1Char('a'))));
        for (const bool web : {false, true}) QCOMPARE(uriFailure(phone, QString(6001, QLatin1Char('a')), web), QString(kTooLong));
        // Counted in UTF-16 code units: 3000 characters outside the basic plane are 6000 units.
        QString wide;
        // Each of these characters takes a surrogate pair, two units in a QString, so 3000 of them
        // reach the limit exactly and one more letter makes 6001.
        for (int i = 0; i < 3000; ++i) wide += QString::fromUcs4(U"\U0001F455", 1);
        QCOMPARE(wide.size(), 6000);
        QVERIFY(!catalogueChatUri(phone, wide).isEmpty());
        QCOMPARE(uriFailure(phone, wide + QLatin1Char('a')), QString(kTooLong));
    }

    // A blank becomes "+", so a real plus sign must be written as %2B to stay distinct. Other
    // characters are encoded byte by byte as UTF-8: the rupee sign gives %E2%82%B9 and a line end
    // %0A.
    void linkEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("web");
        QTest::addColumn<QString>("link");
        QTest::newRow("app link") << "Hi there" << false << "whatsapp://send?phone=919812345678&text=Hi+there";
        // An empty message keeps the key "text" but has no equals sign after it.
        QTest::newRow("empty message") << "" << false << "whatsapp://send?phone=919812345678&text";
        QTest::newRow("web link") << "Hi there" << true << "https://wa.me/919812345678?text=Hi+there";
        QTest::newRow("web, empty message") << "" << true << "https://wa.me/919812345678?text";
        QTest::newRow("kept marks") << "a-b_c.d!e~f*g'h(i)" << false << "whatsapp://send?phone=919812345678&text=a-b_c.d!e~f*g'h(i)";
        QTest::newRow("reserved marks") << "#1 & 2=3+4/5?%" << false
                                        << "whatsapp://send?phone=919812345678&text=%231+%26+2%3D3%2B4%2F5%3F%25";
        QTest::newRow("lines and rupees") << QString::fromUtf8("₹450\n02") << true
                                          << "https://wa.me/919812345678?text=%E2%82%B9450%0A02";
        QTest::newRow("Hindi") << QString::fromUtf8("नमस्ते") << false
                               << "whatsapp://send?phone=919812345678&text=%E0%A4%A8%E0%A4%AE%E0%A4%B8%E0%A5%8D%E0%A4%A4%E0%A5%87";
    }

    void linkEncoding()
    {
        QFETCH(QString, text);
        QFETCH(bool, web);
        QFETCH(QString, link);
        // The number is given with its plus and blanks, so each row also passes through the
        // cleaning.
        QCOMPARE(catalogueChatUri(QStringLiteral("+91 98123 45678"), text, web), link);
    }

    void openingTheChatGoesToTheDesktop_data()
    {
        QTest::addColumn<bool>("web");
        QTest::newRow("app") << false;
        QTest::newRow("web") << true;
    }

    void openingTheChatGoesToTheDesktop()
    {
        QFETCH(bool, web);
        QList<QUrl> opened;
        // Takes the place of the real desktop: it records the address and reports success, so no
        // browser or chat program is started.
        setDesktopOpenerForTests([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        const QString text = QString::fromUtf8("Article 01 · ₹450 & more (new)");
        const auto outcome = settle(openCatalogueChat(QStringLiteral("+91 98123-45678"), text, web));
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        QCOMPARE(opened.size(), 1);
        // This desktop would swallow the program's link: the web chat goes to the browser either way.
        QCOMPARE(opened[0].toString(QUrl::FullyEncoded), catalogueChatUri(QStringLiteral("919812345678"), text, true));
    }

    void aRefusedChatAndABadNumber()
    {
        int asked = 0;
        // Returning false plays a desktop that could not open the link; the counter shows whether
        // it was asked at all.
        setDesktopOpenerForTests([&asked](const QUrl&) {
            ++asked;
            return false;
        });
        const auto refused = settle(openCatalogueChat(QStringLiteral("919812345678"), QStringLiteral("Hi")));
        QCOMPARE(refused.message(), QString("Could not open WhatsApp. Use the browser option or copy the caption."));
        QCOMPARE(refused.status(), 0);
        QCOMPARE(asked, 1);

        const auto badNumber = settle(openCatalogueChat(QStringLiteral("(0) 12"), QStringLiteral("Hi"), true));
        QCOMPARE(badNumber.message(), QString(kBadPhone));
        const auto tooLong = settle(openCatalogueChat(QStringLiteral("919812345678"), QString(6001, QLatin1Char('x'))));
        QCOMPARE(tooLong.message(), QString(kTooLong));
        // Still 1: a bad number and an overlong caption are refused before the desktop is asked.
        QCOMPARE(asked, 1);
    }

    // The index counts from 0 while the file names count from 1, and the first photo has no
    // number: for article 3, index 0 means "03", index 1 "03-2" and index 2 "03-3".
    void copyTakesTheCardThenPngThenJpg_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("copied");  // the file whose picture lands on the clipboard
        QTest::newRow("card before photos") << QStringList{"03-card.png", "03.png", "03.jpg"} << 0 << "03-card.png";
        QTest::newRow("png before jpg") << QStringList{"03.png", "03.jpg"} << 0 << "03.png";
        QTest::newRow("jpg alone") << QStringList{"03.jpg"} << 0 << "03.jpg";
        QTest::newRow("second photo's card") << QStringList{"03-card.png", "03-2-card.png", "03-2.jpg"} << 1 << "03-2-card.png";
        QTest::newRow("third photo") << QStringList{"03-card.png", "03-3.png"} << 2 << "03-3.png";
    }

    void copyTakesTheCardThenPngThenJpg()
    {
        QFETCH(QStringList, present);
        QFETCH(int, index);
        QFETCH(QString, copied);
        // Each present file gets the colour at its own position, so the colour on the clipboard
        // tells which file was read. A row can therefore list at most three files.
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < present.size(); ++i) writeImage(at(present[i]), colours[i]);
        // The clipboard is shared by all rows; without clearing it, the picture of an earlier row
        // could hide a copy that did nothing.
        QGuiApplication::clipboard()->clear();
        const auto outcome = settle(copyCataloguePhoto(folder(), 3, index));
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        const QImage onClipboard = QGuiApplication::clipboard()->image();
        QVERIFY(!onClipboard.isNull());
        const QColor expected = colours[present.indexOf(copied)];
        // JPEG blurs a colour a little.
        const QColor got = onClipboard.pixelColor(onClipboard.width() / 2, onClipboard.height() / 2);
        // The colours differ by 255 in two channels, so a tolerance below 16 absorbs the JPEG loss
        // without confusing two files.
        QVERIFY2(std::abs(got.red() - expected.red()) < 16 && std::abs(got.green() - expected.green()) < 16 &&
                     std::abs(got.blue() - expected.blue()) < 16,
                 qPrintable(got.name()));
        // The picture is copied at its full size, not as a reduced preview.
        QCOMPARE(onClipboard.size(), QSize(24, 16));
    }

    void copyFailures()
    {
        // A photo of article 4 is there, so the failure below shows that the search keeps to the
        // number asked for.
        writeImage(at("04.png"), Qt::red);
        const auto none = settle(copyCataloguePhoto(folder(), 3));
        QCOMPARE(none.message(), QString("This article has no approved photo."));
        QCOMPARE(none.status(), 0);

        // A file that is there but holds no picture.
        touch(at("05-card.png"), "not a picture");
        const auto broken = settle(copyCataloguePhoto(folder(), 5));
        QCOMPARE(broken.message(), QString("Could not copy the photo. Attach its numbered file from the sharing folder."));
        // The failed copy leaves the file in place, which matters because the message sends the
        // user to it.
        QVERIFY(QFileInfo::exists(at("05-card.png")));
    }
};

// Supplies main() with the application object that the clipboard needs. The .moc include below
// belongs to the Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(TestCardHandoff)
#include "test_card_handoff.moc"
