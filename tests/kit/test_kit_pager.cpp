// The pager row: which buttons may move the list at each place, what a click asks for, and the
// row's order and names.
#include "support/test_kit_support.h"

#include "kit/kit_pager.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Shared by the tests that do not care about names. parts is the prefix of the child names, as
// "forms" becomes "forms-previous" in the last test; the button texts keep their defaults.
const KitPagerSetup kSetup{.name = QStringLiteral("items-pager"), .parts = QStringLiteral("items")};

}  // namespace

class TestKitPager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    // A button is enabled when its direction is possible and the list is not busy. The rows go
    // through the places of a list of 95 orders, a list of one page, and two loads in progress.
    void buttonsFollowThePlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canGoPrevious");
        QTest::addColumn<bool>("canGoNext");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("previousEnabled");
        QTest::addColumn<bool>("nextEnabled");
        QTest::newRow("first page") << QStringLiteral("Page 1 · 95 orders") << false << true << false << false << true;
        QTest::newRow("middle page") << QStringLiteral("Page 2 · 95 orders") << true << true << false << true << true;
        QTest::newRow("last page") << QStringLiteral("Page 3 · 95 orders") << true << false << false << true << false;
        QTest::newRow("single page") << QStringLiteral("Page 1 · 1 order") << false << false << false << false << false;
        // Both directions are possible here, so only busy can be what disables the buttons.
        QTest::newRow("busy in the middle") << QStringLiteral("Page 2 · 95 orders") << true << true << true << false << false;
        QTest::newRow("busy on the first page") << QStringLiteral("Page 1 · 95 orders") << false << true << true << false
                                                << false;
    }

    void buttonsFollowThePlace()
    {
        QFETCH(QString, text);
        QFETCH(bool, canGoPrevious);
        QFETCH(bool, canGoNext);
        QFETCH(bool, busy);
        QFETCH(bool, previousEnabled);
        QFETCH(bool, nextEnabled);
        QWidget window;
        auto* pager = new KitPager(kSetup, &window);
        window.resize(600, pager->sizeHint().height());
        // The window has no layout, so the pager has to be given its size by hand.
        pager->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Set up before setPlace, so a request sent by merely changing the place would be recorded
        // as well and fail the comparison below.
        QSignalSpy asked(pager, &KitPager::pageAsked);
        pager->setPlace({.text = text, .canGoPrevious = canGoPrevious, .canGoNext = canGoNext, .busy = busy});

        QCOMPARE(pager->pageLabel()->text(), text);
        QCOMPARE(pager->previousButton()->isEnabled(), previousEnabled);
        QCOMPARE(pager->nextButton()->isEnabled(), nextEnabled);
        // A click asks only through a button that may move the list, and for its own way.
        QTest::mouseClick(pager->previousButton(), Qt::LeftButton);
        QTest::mouseClick(pager->nextButton(), Qt::LeftButton);
        QList<KitPager::Step> steps;
        // The spy keeps each call's arguments as QVariants; the first one is the step asked for.
        for (const QList<QVariant>& call : asked) steps << call.at(0).value<KitPager::Step>();
        // Built in the order of the two clicks. The middle page expects previous and then next,
        // the last page only previous, and a busy row nothing at all.
        QList<KitPager::Step> expected;
        if (previousEnabled) expected << KitPager::Step::previous;
        if (nextEnabled) expected << KitPager::Step::next;
        QCOMPARE(steps, expected);
    }

    void aLoadEndingFreesTheButtons()
    {
        KitPager pager(kSetup);
        pager.setPlace({.text = QStringLiteral("Page 2 · 95 orders"), .canGoPrevious = true, .canGoNext = true, .busy = true});
        QVERIFY(!pager.previousButton()->isEnabled() && !pager.nextButton()->isEnabled());
        // busy is left out and so falls back to false. Each call replaces the whole place: if the
        // earlier busy were kept, the previous button would stay disabled here.
        pager.setPlace({.text = QStringLiteral("Page 3 · 95 orders"), .canGoPrevious = true, .canGoNext = false});
        QVERIFY(pager.previousButton()->isEnabled());
        QVERIFY(!pager.nextButton()->isEnabled());
        QCOMPARE(pager.pageLabel()->text(), QStringLiteral("Page 3 · 95 orders"));
    }

    void theRowIsNamedAndLaidOutFromItsSetup_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 900;
    }

    // Checks names, texts and geometry at two widths, because a row that balances when wide may
    // run out of room when narrow.
    void theRowIsNamedAndLaidOutFromItsSetup()
    {
        QFETCH(int, width);
        QWidget window;
        auto* pager = new KitPager({.name = QStringLiteral("forms-paging"), .parts = QStringLiteral("forms"),
                                    .previousText = QStringLiteral("Previous forms"), .nextText = QStringLiteral("Next forms")},
                                   &window);
        // Comes before the sizing, so the height hint is taken with the page text already in the
        // row.
        pager->setPlace({.text = QStringLiteral("Page 2 · 95 forms"), .canGoPrevious = true, .canGoNext = true});
        window.resize(width, pager->sizeHint().height());
        pager->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(pager->objectName(), QStringLiteral("forms-paging"));
        // Searched from the window by name and compared as pointers, so the name has to belong to
        // the very button the accessor returns.
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("forms-previous")), pager->previousButton());
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("forms-next")), pager->nextButton());
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("forms-page")), pager->pageLabel());
        QCOMPARE(pager->previousButton()->text(), QStringLiteral("Previous forms"));
        QCOMPARE(pager->nextButton()->text(), QStringLiteral("Next forms"));
        // Previous at the start, next at the end, the page text in the middle between them.
        const QRect previous = pager->previousButton()->geometry();
        const QRect next = pager->nextButton()->geometry();
        const QRect page = pager->pageLabel()->geometry();
        QCOMPARE(previous.left(), 0);
        // QRect::right() is left plus width minus 1, so a button that reaches the end of the row
        // has the pager's width minus 1.
        QCOMPARE(next.right(), pager->width() - 1);
        QVERIFY(page.left() > previous.right() && page.right() < next.left());
        // The gaps on both sides of the text may differ by one pixel, since an odd remainder
        // cannot be halved: 101 spare pixels split into 50 and 51.
        QVERIFY2(std::abs((page.left() - previous.right()) - (next.left() - page.right())) <= 1,
                 qPrintable(QStringLiteral("page text at %1..%2 between %3 and %4")
                                .arg(page.left()).arg(page.right()).arg(previous.right()).arg(next.left())));
        // The label is at least as wide as its text asks for, so the text is not cut off at 900
        // either.
        QVERIFY(pager->pageLabel()->sizeHint().width() <= page.width());
        // The width is part of the name, so the second row does not overwrite the first one's
        // picture.
        saveShot(*pager, QStringLiteral("kit_pager_%1").arg(width));
    }
};

QTEST_MAIN(TestKitPager)
#include "test_kit_pager.moc"
