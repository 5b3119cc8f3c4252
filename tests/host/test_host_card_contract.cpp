/*
 * Pins down which card files may be handed over for sharing and how an accepted list is laid out
 * in memory as a file drop list. Requests go through host::validateShareFiles, which yields either
 * the resolved paths or a reason text, and the tests compare that text exactly. Real files, links,
 * directories and a fifo are created below one temporary folder, since the verdict depends on what
 * a path resolves to. Card name parsing and the byte layout are tested on their own without
 * touching the disk. initTestCase must have set the root folder before a test creates files.
 */
#include "card_share_contract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

using host::CardIdentity;

namespace {

const QString notACard = QStringLiteral("Only prepared catalogue cards can be shared");
const QString notOneBatch = QStringLiteral("Sharing files must be one ordered prepared batch");

// Wraps the paths in the shape the validator expects: a map whose "files" entry is a list of
// separate string values. An empty argument gives an empty list, not a missing entry.
QVariant request(const QStringList& paths) {
    QVariantList files;
    for (const QString& path : paths) files.append(path);
    return QVariantMap{{QStringLiteral("files"), files}};
}

// The text is taken from the system's own message for ENOENT, so the tests do not depend on how a
// particular C library words it.
QString noSuchFile() { return QString::fromStdString(std::generic_category().message(ENOENT)); }

} // namespace

class HostCardContractTest : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    QString root_; // the temporary folder's canonical form: /tmp itself may be a link

    // Creates the parent folders and a file of the given size, then returns its full path. Calling
    // it again for the same path truncates and resizes the file. The content is never a real
    // image, so accepted cards pass on name, kind and size. A failure ends the run through qFatal,
    // because QVERIFY cannot be used in a function that returns a value.
    QString make(const QString& relative, qint64 size = 1) {
        const QString path = root_ + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) qFatal("cannot create %s", qPrintable(path));
        return path;
    }

    // Should the request be accepted by mistake, the failure message lists the paths that came
    // back. A failed check leaves this helper, not the test slot that called it.
    void expectRefused(const QVariant& argument, const QString& reason) {
        const auto result = host::validateShareFiles(argument);
        QVERIFY2(!result, qPrintable(result ? result.value->join(u',') : QString()));
        QCOMPARE(result.reason, reason);
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        // Accepted paths come back with links resolved. Without a canonical root, the comparisons
        // with paths built by make() would fail wherever the temporary folder is reached through a
        // link.
        root_ = QFileInfo(temp_.path()).canonicalFilePath();
        QVERIFY(!root_.isEmpty());
    }

    void parsesCardNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("article"); // 0: refused with the reason
        QTest::addColumn<int>("photo");
        QTest::addColumn<QString>("reason");
        const QString badArticle = QStringLiteral("Invalid article number");
        const QString badPhoto = QStringLiteral("Invalid photo number");
        // A name without a photo part stands for photo 1, so 07-card.png is article 7, photo 1.
        QTest::newRow("first card") << QStringLiteral("07-card.png") << 7 << 1 << QString();
        QTest::newRow("lowest") << QStringLiteral("01-card.png") << 1 << 1 << QString();
        QTest::newRow("highest") << QStringLiteral("50-card.png") << 50 << 1 << QString();
        QTest::newRow("photo 2") << QStringLiteral("07-2-card.png") << 7 << 2 << QString();
        QTest::newRow("photo 9") << QStringLiteral("07-9-card.png") << 7 << 9 << QString();
        QTest::newRow("photo 10") << QStringLiteral("07-10-card.png") << 7 << 10 << QString();
        QTest::newRow("photo 50") << QStringLiteral("50-50-card.png") << 50 << 50 << QString();
        // Two digits satisfy the form of the name, so 00 and 51 get the reason about the article
        // number. A name of the wrong form gets the general reason instead.
        QTest::newRow("article 00") << QStringLiteral("00-card.png") << 0 << 0 << badArticle;
        QTest::newRow("article 51") << QStringLiteral("51-card.png") << 0 << 0 << badArticle;
        QTest::newRow("article 99") << QStringLiteral("99-card.png") << 0 << 0 << badArticle;
        // The article is judged before the photo part, even a malformed one.
        QTest::newRow("article 51 photo bad") << QStringLiteral("51-0-card.png") << 0 << 0 << badArticle;
        QTest::newRow("article 00 photo") << QStringLiteral("00-2-card.png") << 0 << 0 << badArticle;
        // Photo 1 may not be spelled out, because 01-card.png already means it. Each card thus has
        // a single valid name, which the ordering check can rely on.
        QTest::newRow("photo 1") << QStringLiteral("01-1-card.png") << 0 << 0 << badPhoto;
        QTest::newRow("photo 51") << QStringLiteral("01-51-card.png") << 0 << 0 << badPhoto;
        QTest::newRow("photo 99") << QStringLiteral("01-99-card.png") << 0 << 0 << badPhoto;
        // A photo part starting with 0 fails on form, before its value counts. That is why 01-01
        // and 01-0 get the general reason, while 01-51 is told that its number is out of range.
        QTest::newRow("photo leading zero") << QStringLiteral("01-01-card.png") << 0 << 0 << notACard;
        QTest::newRow("photo 0") << QStringLiteral("01-0-card.png") << 0 << 0 << notACard;
        QTest::newRow("photo not digit") << QStringLiteral("01-2x-card.png") << 0 << 0 << notACard;
        QTest::newRow("photo letter") << QStringLiteral("01-a-card.png") << 0 << 0 << notACard;
        QTest::newRow("one digit article") << QStringLiteral("1-card.png") << 0 << 0 << notACard;
        QTest::newRow("three digit article") << QStringLiteral("001-card.png") << 0 << 0 << notACard;
        QTest::newRow("upper case ending") << QStringLiteral("01-card.PNG") << 0 << 0 << notACard;
        QTest::newRow("ending only") << QStringLiteral("-card.png") << 0 << 0 << notACard;
        QTest::newRow("underscore") << QStringLiteral("01_card.png") << 0 << 0 << notACard;
        QTest::newRow("empty") << QStringLiteral("") << 0 << 0 << notACard;
        QTest::newRow("letters as article") << QStringLiteral("ab-card.png") << 0 << 0 << notACard;
        QTest::newRow("no hyphen before photo") << QStringLiteral("01x2-card.png") << 0 << 0 << notACard;
        QTest::newRow("three digit photo") << QStringLiteral("01-100-card.png") << 0 << 0 << notACard;
        // The part before the ending is "01-", a hyphen with no photo number behind it.
        QTest::newRow("stem of 3") << QStringLiteral("01--card.png") << 0 << 0 << notACard;
        // U+0663 is a digit to Unicode, and QChar::isDigit would accept it. Card names take ASCII
        // digits only.
        QTest::newRow("non-ascii digit") << QString::fromUtf8("0\u0663-card.png") << 0 << 0 << notACard;
        QTest::newRow("other ending") << QStringLiteral("01-card.jpg") << 0 << 0 << notACard;
    }

    void parsesCardNames() {
        QFETCH(QString, name);
        QFETCH(int, article);
        QFETCH(int, photo);
        QFETCH(QString, reason);
        const auto result = host::parseCardFileName(name);
        // Article 0 marks a refusal in the table; it cannot collide with a real card, since valid
        // articles start at 1.
        if (article == 0) {
            QVERIFY(!result);
            QCOMPARE(result.reason, reason);
        } else {
            QVERIFY2(result, qPrintable(result.reason));
            QCOMPARE(*result.value, (CardIdentity{article, photo}));
        }
    }

    // The reason tells how far the request got: not a map, then no usable "files" list, then an
    // entry that is not a string. An empty list counts as unusable.
    void refusesMalformedRequests() {
        expectRefused(QVariant(), QStringLiteral("Invalid sharing request"));
        expectRefused(QVariant(QStringLiteral("files")), QStringLiteral("Invalid sharing request"));
        expectRefused(QVariantList{root_ + "/01-card.png"}, QStringLiteral("Invalid sharing request"));
        expectRefused(QVariantMap{}, QStringLiteral("Invalid sharing files"));
        // The key is matched with its letter case, so "Files" is the same as no entry at all.
        expectRefused(QVariantMap{{"Files", QVariantList{make("req/01-card.png")}}},
                      QStringLiteral("Invalid sharing files"));
        expectRefused(QVariantMap{{"files", root_ + "/req/01-card.png"}}, QStringLiteral("Invalid sharing files"));
        expectRefused(request({}), QStringLiteral("Invalid sharing files"));
        // The first entry is an existing card, which leaves the number in second place as the one
        // cause of the refusal.
        expectRefused(QVariantMap{{"files", QVariantList{make("req/01-card.png"), 2}}},
                      QStringLiteral("Invalid sharing path"));
        expectRefused(QVariantMap{{"files", QVariantList{QVariant()}}}, QStringLiteral("Invalid sharing path"));
    }

    void refusesPathsThatAreNotAbsolute() {
        const QString card = make("rel/01-card.png");
        // With the current folder set here, the first three relative paths do lead to an existing
        // card. They are refused for being relative, not for being missing. The setting stays in
        // force for the whole process, so later tests build their paths from root_.
        QVERIFY(QDir::setCurrent(root_ + "/rel"));
        for (const QString& path : {QStringLiteral("01-card.png"), QStringLiteral("./01-card.png"),
                                    QStringLiteral("../rel/01-card.png"), QString()})
            expectRefused(request({path}), QStringLiteral("Absolute sharing paths required"));
        QVERIFY(host::validateShareFiles(request({card})));
    }

    void acceptsAnOrderedBatchOnlyInOrder() {
        // The order is by article, then by photo as a number: 1, 2, 10, then the next article.
        // Plain text sorting would put 01-10 ahead of 01-2. Gaps are allowed, as the step from
        // photo 2 to photo 10 shows.
        const QStringList cards{make("batch/01-card.png"), make("batch/01-2-card.png"),
                                make("batch/01-10-card.png"), make("batch/02-card.png")};
        const auto accepted = host::validateShareFiles(request(cards));
        QVERIFY2(accepted, qPrintable(accepted.reason));
        QCOMPARE(*accepted.value, cards);

        // The order must rise strictly, so a repeated card is refused as well as a swapped one.
        const QList<QStringList> wrongOrders{
            {cards[1], cards[0], cards[2], cards[3]}, {cards[0], cards[2], cards[1], cards[3]},
            {cards[3], cards[0]},                     {cards[0], cards[0]},
            {cards[0], cards[1], cards[1]},           {cards[3], cards[2], cards[1], cards[0]}};
        for (const QStringList& order : wrongOrders) expectRefused(request(order), notOneBatch);
    }

    void refusesCardsFromTwoFolders() {
        const QString first = make("one/01-card.png");
        const QString second = make("two/02-card.png");
        expectRefused(request({first, second}), notOneBatch);
        // A folder inside the first one is a different folder too; sharing the start of the path
        // is not enough.
        const QString nested = make("one/sub/02-card.png");
        expectRefused(request({first, nested}), notOneBatch);
    }

    void countsSpellingsOfOneFolderAsOne() {
        const QString first = make("same/01-card.png");
        const QString second = make("same/02-card.png");
        const QString third = make("same/03-card.png");
        QVERIFY(QFile::link(root_ + "/same", root_ + "/same-link"));
        // A doubled slash, a linked folder and a detour through ".." all name the same place.
        // Folders are compared after resolving, and the result holds the resolved paths, not the
        // spellings that were sent.
        const QStringList spellings{root_ + "//same/./01-card.png", root_ + "/same-link/02-card.png",
                                    root_ + "/same/../same/03-card.png"};
        const auto accepted = host::validateShareFiles(request(spellings));
        QVERIFY2(accepted, qPrintable(accepted.reason));
        QCOMPARE(*accepted.value, (QStringList{first, second, third}));
    }

    void judgesALinkByItsTarget() {
        const QString target = make("links/photo.png");
        QVERIFY(QFile::link(target, root_ + "/links/01-card.png"));
        // The link has a proper card name, but its target is photo.png, and the target's name
        // decides. The next case is the reverse: latest.png is accepted because it leads to a
        // card.
        expectRefused(request({root_ + "/links/01-card.png"}), notACard);

        const QString card = make("links/02-card.png");
        QVERIFY(QFile::link(card, root_ + "/links/latest.png"));
        const auto accepted = host::validateShareFiles(request({root_ + "/links/latest.png"}));
        QVERIFY2(accepted, qPrintable(accepted.reason));
        QCOMPARE(*accepted.value, QStringList{card});

        QVERIFY(QFile::link(root_ + "/links/gone.png", root_ + "/links/03-card.png"));
        // The missing target gone.png is no card name either, yet the system's error is reported.
        // Resolving the path therefore comes before judging the name.
        expectRefused(request({root_ + "/links/03-card.png"}), noSuchFile());
    }

    void refusesWhatIsNoRegularFile() {
        QVERIFY(QDir().mkpath(root_ + "/kinds/01-card.png"));
        expectRefused(request({root_ + "/kinds/01-card.png"}), notACard);
        const QByteArray fifo = QFile::encodeName(root_ + "/kinds/02-card.png");
        // Opening a fifo for reading normally blocks until a writer appears, so a check that
        // simply opened the file would hang here.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        expectRefused(request({root_ + "/kinds/02-card.png"}), notACard);
        // The target's name is a valid card name, so this refusal comes from the kind of file
        // behind the link.
        QVERIFY(QFile::link(root_ + "/kinds/02-card.png", root_ + "/kinds/03-card.png"));
        expectRefused(request({root_ + "/kinds/03-card.png"}), notACard);
        expectRefused(request({root_ + "/kinds/04-card.png"}), noSuchFile());
        // A later bad entry refuses the whole list, however good the first ones are.
        expectRefused(request({make("kinds/00/01-card.png"), root_ + "/kinds/00/02-card.png"}), noSuchFile());
    }

    void limitsTheCardSize() {
        // The limit is 12 * 1024 * 1024 bytes and is itself allowed; one byte more is refused.
        // There is no lower limit, so an empty file passes.
        constexpr qint64 limit = 12582912;
        const QString atLimit = make("size/01-card.png", limit);
        const QString over = make("size/02-card.png", limit + 1);
        const QString empty = make("size/03-card.png", 0);
        QVERIFY(host::validateShareFiles(request({atLimit})));
        QVERIFY(host::validateShareFiles(request({empty})));
        expectRefused(request({atLimit, over}), notACard);
    }

    void limitsTheListLength() {
        QStringList cards;
        // Articles 1 to 13 with 50 photos each give 650 cards, and the 651st is 14-card.png. The
        // list is in valid order and each file exists, so its length is the only thing wrong with
        // it. Removing the last card leaves the longest list allowed.
        for (int article = 1; cards.size() < 651; ++article)
            for (int photo = 1; photo <= 50 && cards.size() < 651; ++photo)
                cards.append(make(photo == 1 ? QStringLiteral("many/%1-card.png").arg(article, 2, 10, QChar(u'0'))
                                             : QStringLiteral("many/%1-%2-card.png")
                                                   .arg(article, 2, 10, QChar(u'0'))
                                                   .arg(photo)));
        expectRefused(request(cards), QStringLiteral("Invalid sharing files"));
        cards.removeLast();
        const auto accepted = host::validateShareFiles(request(cards));
        QVERIFY2(accepted, qPrintable(accepted.reason));
        QCOMPARE(accepted.value->size(), 650);
        QCOMPARE(*accepted.value, cards);
    }

    void endsAPathAtAnEmbeddedNul() {
        const QString card = make("nul/01-card.png");
        // The path is read like a C string, up to the first NUL. The returned path no longer
        // contains the tail, so later users see the same file that was checked.
        const auto accepted = host::validateShareFiles(request({card + QChar(u'\0') + "junk"}));
        QVERIFY2(accepted, qPrintable(accepted.reason));
        QCOMPARE(*accepted.value, QStringList{card});
    }

    void buildsTheFileDropList() {
        const QStringList paths{QStringLiteral("C:\\cards\\01-card.png"), QStringLiteral("C:\\cards\\02-card.png")};
        // The header is 20 bytes long, and its first field holds that length in little-endian
        // form, 0x14. The names start right behind it.
        QByteArray expected = QByteArray::fromHex("14000000" "00000000" "00000000" "00000000" "01000000");
        for (const QString& path : paths) {
            // Adding a zero byte to each Latin-1 character gives its UTF-16 form with the low byte
            // first. This shortcut holds because no character here lies above U+00FF.
            for (const char c : path.toLatin1()) expected.append(c).append('\0');
            expected.append(2, '\0');
        }
        expected.append(2, '\0');
        const QByteArray block = host::buildFileDropList(paths);
        // Each path has 20 characters and a terminator, 42 bytes in all. With the header and the
        // closing terminator that makes 20 + 2 * 42 + 2 = 106.
        QCOMPARE(block.size(), 106);
        QCOMPARE(block, expected);
        QCOMPARE(block.right(4), QByteArray(4, '\0'));
    }

    void writesNamesAsUtf16LittleEndian() {
        // A character outside the basic plane is two code units, low byte first.
        const QString path = QString::fromUtf8("/k\u00e4/\U0001F600");
        const QByteArray block = host::buildFileDropList({path});
        // The path has 6 code units, the last character taking two of them. One more unit ends the
        // name and another ends the list, so the block has 20 + 2 * 8 = 36 bytes.
        QCOMPARE(block.size(), 20 + 2 * (1 + path.size() + 1));
        QCOMPARE(block.mid(20, 2 * path.size()),
                 QByteArray::fromHex("2f006b00e4002f003dd800de"));
        // An empty list still has its header and the closing terminator, 22 bytes together.
        QCOMPARE(host::buildFileDropList({}), QByteArray::fromHex("1400000000000000000000000000000001000000" "0000"));
    }
};

QTEST_GUILESS_MAIN(HostCardContractTest)
#include "test_host_card_contract.moc"
