// The standard dialog's limits and dismissal, and the queue of floating notices.
#include "support/test_kit_support.h"

#include "kit/kit.h"
#include "kit/kit_dialog_backdrop.h"
#include "support/dialog_card_end.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The number of rows decides how tall the body is: two fit a dialog without scrolling, thirty do
// not. The body has no parent until a dialog takes it.
QWidget* formBody(int rows)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* fields = new Fields;
    for (int i = 0; i < rows; ++i) fields->addWidget(input(QStringLiteral("Field %1").arg(i + 1)));
    column->addLayout(fields);
    return body;
}

// A window of one plain colour, to tell its dimmed picture from black or from nothing.
void paintPlain(QWidget& window, QColor colour)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, colour);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}

// The colour under the dimming layer of 0x8A black.
QRgb dimmed(QColor colour)
{
    // Black at 0x8A, 138 of 255, lets 117 / 255 of each channel through, so a channel of 200 ends
    // as 92.
    const auto dim = [](int channel) { return qRound(channel * (255 - 0x8A) / 255.0); };
    return qRgb(dim(colour.red()), dim(colour.green()), dim(colour.blue()));
}

// The two colours differ widely in red and blue, so an old picture of the window can't pass for a
// new one.
constexpr QRgb kPlain = 0xFF3C8CC8;
constexpr QRgb kOther = 0xFFC86432;

// Waits, generously, until the window system shows the window.
bool shownExposed(QWidget& widget)
{
    // A widget has no window handle before its native window is created, so that is asked first.
    // The result is false after 30 seconds, which is why callers wrap it in QVERIFY.
    return QTest::qWaitFor([&widget] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }, 30000);
}

QWidget* actionRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(outlinedButton(QStringLiteral("Cancel")));
    layout->addWidget(filledButton(QStringLiteral("Save customer")));
    return row;
}

}  // namespace

// The limits and the card's place are tested as plain calculations. The other tests open a real
// dialog over a shown window and wait with QTRY for sizes and pictures, because layout and the
// window system answer later. Stack dialogs are declared after their window, so they are destroyed
// before it and the window never deletes them as its children.
class TestKitDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // With motion reduced, sizes and pictures can be compared without catching an animation
        // midway.
        MotionSettings::instance().setReducedMotion(true);
    }

    // The height limit is the window's height less 32, held between 120 and 1800: 900 gives 868,
    // 140 would give 108 and is raised to 120, and 4000 is cut to 1800. The margins shrink to 12
    // below a width of 600.
    void limits_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<QMargins>("margin");
        QTest::newRow("900 high") << QSize(1200, 900) << 868 << QMargins(40, 24, 40, 24);
        QTest::newRow("140 high keeps 120") << QSize(1200, 140) << 120 << QMargins(40, 24, 40, 24);
        QTest::newRow("599 wide") << QSize(599, 700) << 668 << QMargins(12, 12, 12, 12);
        QTest::newRow("600 wide") << QSize(600, 700) << 668 << QMargins(40, 24, 40, 24);
        QTest::newRow("very tall") << QSize(1200, 4000) << 1800 << QMargins(40, 24, 40, 24);
    }

    void limits()
    {
        QFETCH(QSize, window);
        QFETCH(int, maxHeight);
        QFETCH(QMargins, margin);
        const DialogLimits limits = dialogLimits(window);
        QCOMPARE(limits.maxWidth, 820);
        QCOMPARE(limits.maxHeight, maxHeight);
        QCOMPARE(limits.margin, margin);
        // An on-screen keyboard takes its height off the limit.
        QCOMPARE(dialogLimits(QSize(1200, 900), 300).maxHeight, 568);
    }

    // The card is centred: (1400 - 820) / 2 = 290 across and (900 - 300) / 2 = 300 down. Tall
    // content is held to 900 less two margins of 24, which is 852 and tighter than the limit of
    // 868. A window 140 high would leave 92, so the minimum of 120 wins and the card starts at 10.
    // At 599 wide, 599 - 24 = 575 remain.
    void cardPlacement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QRect>("card");
        QTest::newRow("wide window, short content") << QSize(1400, 900) << QSize(820, 300) << QRect(290, 300, 820, 300);
        QTest::newRow("tall content is capped") << QSize(1400, 900) << QSize(820, 2000) << QRect(290, 24, 820, 852);
        QTest::newRow("low window still allows 120") << QSize(1400, 140) << QSize(820, 2000) << QRect(290, 10, 820, 120);
        QTest::newRow("narrow window keeps 12") << QSize(599, 700) << QSize(820, 300) << QRect(12, 200, 575, 300);
    }

    void cardPlacement()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, content);
        QFETCH(QRect, card);
        QCOMPARE(dialogCardRect(window, content), card);
    }

    void dialogInItsWindow()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(900, 700);
        auto* page = new QVBoxLayout(&window);
        page->addWidget(titleText(QStringLiteral("Customers")));
        page->addStretch(1);
        window.show();
        QVERIFY(shownExposed(window));

        auto* dialog = new DialogFrame(QStringLiteral("New customer"), QStringLiteral("Saved to the shared workspace"), formBody(6),
                                       actionRow(), &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Unlike exec(), open() returns at once, so the test can go on and look at the dialog
        // while it is up.
        dialog->open();
        QTRY_VERIFY(dialog->isVisible());
        // The dialog itself covers the whole window; only its card has the size of a form.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->geometry().size(), QSize(900, 700), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->card()->width(), 820, 30000);
        const QRect card = dialog->card()->geometry();
        // The limit for a window 700 high is 700 - 32 = 668, and a centred card of that height
        // would start at 16.
        QVERIFY(card.height() <= 668);
        QVERIFY(card.top() >= 16);
        QVERIFY(dialog->subtitleLabel());
        QCOMPARE(dialog->closeButton()->toolTip(), QStringLiteral("Close"));
        // Only as tall as the content: nothing to scroll.
        QTRY_VERIFY(!dialog->bodyArea()->verticalScrollBar()->isVisible());

        // The dialog is a window of its own and does not appear in a picture of its parent, so the
        // two are grabbed apart and laid over each other for the shot.
        QImage picture = grabImage(window);
        {
            QPainter painter(&picture);
            painter.drawImage(0, 0, grabImage(*dialog));
        }
        saveShot(picture, QStringLiteral("kit-dialog-900x700"));

        QSignalSpy rejected(dialog, &QDialog::rejected);
        dialog->closeButton()->click();
        // Deleting on close waits for the event loop. None runs after the click, so the dialog can
        // still be asked for its result.
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    void tallBodyScrollsAndSubtitleIsOptional()
    {
        QWidget window;
        window.resize(900, 500);
        window.show();
        QVERIFY(shownExposed(window));
        DialogFrame dialog(QStringLiteral("Bulk edit"), QString(), formBody(30), actionRow(), &window);
        dialog.open();
        QTRY_VERIFY(dialog.isVisible());
        // An empty subtitle creates no label at all, so no blank line is left in the header.
        QVERIFY(!dialog.subtitleLabel());
        // The margins of 24 leave 452, less than the limit of 468.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.card()->height(), 452, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.bodyArea()->verticalScrollBar()->maximum() > 0, 30000);
        dialog.reject();
    }

    void withoutActionsTheCardEndsRoundedWithItsMargin_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short body") << 2 << false;
        QTest::newRow("tall body") << 30 << true;
    }

    // The dialog gets null in place of an action row, so the body is the last thing in the card
    // and must keep clear of its rounded end by itself.
    void withoutActionsTheCardEndsRoundedWithItsMargin()
    {
        QFETCH(int, rows);
        QFETCH(bool, scrolls);
        QWidget window;
        window.resize(900, 600);
        window.show();
        QVERIFY(shownExposed(window));
        DialogFrame dialog(QStringLiteral("Choose customer"), QString(), formBody(rows), nullptr, &window);
        dialog.open();
        QTRY_VERIFY(dialog.isVisible());
        // Waiting for the expected scroll state, and not just for any layout, makes sure that each
        // row tests the case it is named after.
        QTRY_VERIFY_WITH_TIMEOUT((dialog.bodyArea()->verticalScrollBar()->maximum() > 0) == scrolls, 30000);
        QWidget* card = dialog.card();
        // The body's white layers end above the rounded corners, a body margin above the card's end.
        const QString fault = dialogCardEndFault(dialog);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Only a short body ends inside the card. A tall one continues below what is scrolled into
        // view, so its end says nothing about the margin.
        if (!scrolls) {
            const QPoint end = dialog.body()->mapTo(card, QPoint(0, dialog.body()->height()));
            QVERIFY(card->height() - end.y() >= Space::xxl2);
        }
        // The cut is a little larger than the card, so the rounded corners can be seen against the
        // dimming.
        saveShot(dialog.grab().toImage().copy(card->geometry().adjusted(-Space::l, -Space::l, Space::l, Space::l)),
                 QStringLiteral("kit-dialog-no-actions-%1").arg(rows));
    }

    void clickOutsideDismissesUnlessTurnedOff_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("default") << true;
        QTest::newRow("kept open") << false;
    }

    void clickOutsideDismissesUnlessTurnedOff()
    {
        QFETCH(bool, dismissible);
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(shownExposed(window));
        DialogFrame dialog(QStringLiteral("Quotation"), QString(), formBody(2), actionRow(), &window);
        dialog.setBarrierDismissible(dismissible);
        dialog.open();
        QTRY_VERIFY(dialog.isVisible());
        // In a window 900 wide the card of 820 starts at x 40, so (10, 10) lies on the barrier.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(dialog.isVisible(), !dismissible);
        // A click on the card never closes it.
        if (!dismissible) {
            // This can be tried only in the row that keeps the dialog open; in the other one the
            // first click has already closed it.
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.card()->geometry().center());
            QVERIFY(dialog.isVisible());
        }
        dialog.reject();
    }

    // Only under X11 does the answer depend on a compositing manager. The other platforms are
    // taken to blend even when the flag is false.
    void blendingDecision_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("blends");
        QTest::newRow("X11 with a compositing manager") << QStringLiteral("xcb") << true << true;
        QTest::newRow("bare X11") << QStringLiteral("xcb") << false << false;
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << false << true;
        QTest::newRow("wayland") << QStringLiteral("wayland") << false << true;
        QTest::newRow("windows") << QStringLiteral("windows") << false << true;
    }

    void blendingDecision()
    {
        QFETCH(QString, platform);
        QFETCH(bool, compositor);
        QFETCH(bool, blends);
        // Platform and compositor are passed in and not looked up, so every case can be checked on
        // any machine.
        QCOMPARE(windowSystemBlends(platform, compositor), blends);
    }

    void backdrop_data()
    {
        QTest::addColumn<int>("forced");  // -1: asked of the window system
        QTest::addColumn<bool>("draws");
        QTest::addColumn<QRgb>("outside");
        const QRgb barrier = qRgba(0, 0, 0, 0x8A);
        QTest::newRow("window system blends") << 1 << false << barrier;
        QTest::newRow("offscreen asks and blends") << -1 << false << barrier;  // only offscreen
        QTest::newRow("cannot blend") << 0 << true << dimmed(tone(kPlain));
    }

    // Without blending the dialog is opaque: the window's own picture under the dimming layer;
    // with blending only the dimming layer, the window system adds the rest.
    void backdrop()
    {
        QFETCH(int, forced);
        QFETCH(bool, draws);
        QFETCH(QRgb, outside);
        // The row that asks the window system has a known answer only on the offscreen platform.
        if (forced < 0 && QGuiApplication::platformName() != QLatin1String("offscreen")) QSKIP("asks the offscreen platform");
        QWidget window;
        paintPlain(window, tone(kPlain));
        window.resize(900, 700);
        window.show();
        QVERIFY(shownExposed(window));
        DialogFrame dialog(QStringLiteral("New customer"), QString(), formBody(2), actionRow(), &window);
        // The choice is forced before the dialog opens. With -1 nothing is set and the dialog
        // finds out for itself.
        if (forced >= 0) dialog.setWindowSystemBlends(forced == 1);
        dialog.open();
        QTRY_VERIFY(dialog.isVisible());
        QCOMPARE(dialog.drawsBackdrop(), draws);
        // The points below are taken from the card's geometry, so the card must have its final
        // width and height first.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.card()->width(), 820, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.bodyArea()->verticalScrollBar()->isVisible(), 30000);
        const QRect card = dialog.card()->geometry();
        const QImage picture = grabImage(dialog);
        // Two points lie near opposite corners of the window and one is below the card. The card's
        // own top left pixel counts as outside too, because its corner is rounded and the backdrop
        // shows there.
        for (const QPoint at : {QPoint(10, 10), QPoint(890, 690), card.topLeft(), QPoint(card.center().x(), card.bottom() + 10)})
            QVERIFY2(near(picture.pixel(at), outside), qPrintable(QStringLiteral("at %1,%2: %3").arg(at.x()).arg(at.y()).arg(picture.pixel(at), 8, 16)));
        // The card itself is white either way.
        QVERIFY(near(picture.pixel(card.topLeft() + QPoint(card.width() / 2, 8)), tone(Palette::surface).rgb()));
        if (draws) saveShot(picture, QStringLiteral("kit-dialog-own-backdrop"));
        dialog.reject();
    }

    // A window that grows behind the dialog is taken again, with what it shows by then.
    void backdropFollowsTheWindow()
    {
        QWidget window;
        paintPlain(window, tone(kPlain));
        window.resize(900, 700);
        window.show();
        QVERIFY(shownExposed(window));
        DialogFrame dialog(QStringLiteral("New customer"), QString(), formBody(2), actionRow(), &window);
        // Forcing the dialog to paint its own backdrop makes the test independent of the platform
        // it runs on.
        dialog.setWindowSystemBlends(false);
        dialog.open();
        QTRY_VERIFY(dialog.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(near(grabImage(dialog).pixel(10, 10), dimmed(tone(kPlain))), 30000);

        // The colour changes before the size does, so the picture taken because of the resize must
        // already show the new one.
        paintPlain(window, tone(kOther));
        window.resize(1100, 800);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.size(), QSize(1100, 800), 30000);
        // This point did not exist at the old size. The next check looks at a place that did, so
        // the whole picture has to be taken again and not just extended.
        QTRY_VERIFY_WITH_TIMEOUT(near(grabImage(dialog).pixel(1090, 790), dimmed(tone(kOther))), 30000);
        QVERIFY(near(grabImage(dialog).pixel(10, 10), dimmed(tone(kOther))));
        dialog.reject();
    }

    // What the screen itself shows: only a real window system can tell (run under xvfb-run with
    // QT_QPA_PLATFORM=xcb; a bare X server has no compositing manager).
    void screenShowsTheWindowDimmedAroundTheCard()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
        QWidget window;
        paintPlain(window, tone(kPlain));
        // The window is placed with room around it, because the pixels are read from the screen
        // and not from the widget.
        window.setGeometry(60, 50, 900, 700);
        window.show();
        QVERIFY(shownExposed(window));
        DialogFrame dialog(QStringLiteral("New customer"), QString(), formBody(4), actionRow(), &window);
        dialog.open();
        QVERIFY(shownExposed(dialog));
        QScreen* screen = window.screen();
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        // Turns a point in the window into a screen position and reads that one pixel. It serves
        // for the card as well, because the dialog covers the window from the same origin.
        const auto screenAt = [&](QPoint local) {
            const QPoint at = origin + local;
            return screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(near(screenAt(QPoint(20, 20)), dimmed(tone(kPlain))), 30000);
        QVERIFY(near(screenAt(QPoint(880, 680)), dimmed(tone(kPlain))));
        QVERIFY(near(screenAt(dialog.card()->geometry().topLeft() + QPoint(dialog.card()->width() / 2, 8)), tone(Palette::surface).rgb(), 12));
        saveShot(screen->grabWindow(0).toImage(), QStringLiteral("kit-dialog-screen"));
    }

    void noticesQueueOneAfterAnother()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(900, 700);
        window.show();
        QVERIFY(shownExposed(window));
        auto* screen = new QWidget(&window);

        // A notice without a widget has no window to appear in and must simply be dropped.
        toast(nullptr, QStringLiteral("nowhere to show"));
        QElapsedTimer clock;
        // The clock starts before the first notice, so the measured time can't be shorter than the
        // time the notice was shown.
        clock.start();
        toast(screen, QStringLiteral("Customer saved"));
        toast(screen, QStringLiteral("Follow-up moved to tomorrow"));
        ToastQueue* queue = ToastQueue::of(screen);
        // There is one queue for each window: a child widget and the window itself lead to the
        // same one.
        QCOMPARE(queue, ToastQueue::of(&window));
        QCOMPARE(queue->current(), QStringLiteral("Customer saved"));
        QCOMPARE(queue->waiting(), QStringList{QStringLiteral("Follow-up moved to tomorrow")});
        QLabel* bubble = queue->bubble();
        QVERIFY(bubble->isVisible());
        // Near the bottom, over the content, centred.
        QVERIFY(bubble->geometry().bottom() > 600);
        // Half of 900 is 450; one pixel is allowed for rounding when the bubble's width is odd.
        QVERIFY(std::abs(bubble->geometry().center().x() - 450) <= 1);
        saveShot(window, QStringLiteral("kit-toast"));

        QTRY_COMPARE_WITH_TIMEOUT(queue->current(), QStringLiteral("Follow-up moved to tomorrow"), 6000);
        // Qt's coarse timers may fire up to 5 percent early, so slightly less than the full
        // display time is accepted.
        QVERIFY(clock.elapsed() >= ToastQueue::displayMs * 0.95);
        QVERIFY(queue->waiting().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(queue->current(), QString(), 6000);
        // By now both notices have had their full time one after the other, so they never shared
        // it.
        QVERIFY(clock.elapsed() >= 2 * ToastQueue::displayMs * 0.95);
        QVERIFY(!bubble->isVisible());
    }

    void aNumberInANoticeStaysOnOneLine_data()
    {
        QTest::addColumn<int>("width");
        for (const int width : {260, 320, 380, 440, 520})
            QTest::addRow("%d wide", width) << width;
    }

    // Twelve texts at each width push the number across the end of a line in small steps. The
    // bubble's wrapping is then laid out again here, because a label does not tell where it breaks
    // its lines.
    void aNumberInANoticeStaysOnOneLine()
    {
        QFETCH(int, width);
        const QString number = QStringLiteral("QT/26-27/0001");
        // Longer and longer texts before the number, so that some line ends near it.
        QString lead = QStringLiteral("Created Quotation");
        for (int words = 0; words < 12; ++words, lead += QStringLiteral(" for Kesar")) {
            // A window of its own each time: its notice shows at once.
            QWidget window;
            window.resize(width, 400);
            window.show();
            QVERIFY(shownExposed(window));
            const QString text = lead + QLatin1Char(' ') + number + QLatin1Char('.');
            toast(&window, text);
            ToastQueue* queue = ToastQueue::of(&window);
            QCOMPARE(queue->current(), text);
            QLabel* bubble = queue->bubble();
            // The lines the bubble draws at its width.
            const QString shown = bubble->text();
            // The same text, font, wrap mode and width as the bubble's are used, so the lines come
            // out where the label puts them.
            QTextLayout layout(shown, bubble->font());
            QTextOption wrap;
            wrap.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(wrap);
            layout.beginLayout();
            // createLine() gives an invalid line once the text is used up, which ends the loop.
            // Each line needs its width before the next can start.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(bubble->contentsRect().width());
            layout.endLayout();
            // The number is looked for by its first and last parts, because invisible joiners may
            // stand between its characters. Adding 3 to the start of the last part gives its final
            // digit.
            const int first = int(shown.indexOf(QStringLiteral("QT")));
            const int last = int(shown.lastIndexOf(QStringLiteral("0001"))) + 3;
            QVERIFY(first >= 0 && last > first);
            QVERIFY2(layout.lineForTextPosition(first).lineNumber() == layout.lineForTextPosition(last).lineNumber(),
                     qPrintable(text));
            // Only the way it wraps changes: the words read the same.
            QCOMPARE(QString(shown).remove(QChar(0x2060)), text);
            if (width == 320 && words == 6) saveShot(window, QStringLiteral("kit-toast-number"));
        }
    }

    // The notice is sent from inside a dialog that then closes. Its bubble starts as a child of
    // the dialog and would be deleted with it if it were not moved to the window in time.
    void noticeOutlivesTheDialogThatSentIt()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(shownExposed(window));
        auto* dialog = new DialogFrame(QStringLiteral("Edit"), QString(), formBody(1), actionRow(), &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QTRY_VERIFY(dialog->isVisible());
        toast(dialog->body(), QStringLiteral("Saved"));
        // The queue belongs to the window underneath even though the dialog's body sent the
        // notice; only the bubble sits on the dialog, where it can be seen.
        ToastQueue* queue = ToastQueue::of(&window);
        QCOMPARE(queue->bubble()->parentWidget(), dialog);
        dialog->accept();
        // Moving the bubble may take a turn of the event loop, so the new parent is waited for.
        // The text must still be current afterwards, not queued again or dropped.
        QTRY_COMPARE(queue->bubble()->parentWidget(), &window);
        QVERIFY(queue->bubble()->isVisible());
        QCOMPARE(queue->current(), QStringLiteral("Saved"));
    }
};

QTEST_MAIN(TestKitDialog)
#include "test_kit_dialog.moc"
