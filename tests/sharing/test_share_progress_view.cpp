// The progress panel of a share: summary, the items-per-batch choice above 50 articles, and the
// closed-at-first list of every selected article with its mark and status line.
#include "kit/kit_forms.h"
#include "sharing/share_dialog/share_progress.h"
#include "sharing/share_dialog/share_progress_view.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Both roles are restated here and have to match those under which the panel's list stores its
// mark and its status line.
constexpr int kDoneRole = Qt::UserRole + 2;
constexpr int kSubtitleRole = Qt::UserRole + 1;

QStringList numbered(int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i) ids << QStringLiteral("a%1").arg(i);
    return ids;
}

// Searches the whole tree below root by object name and type, and gives null when there is no
// match. Most callers use the result directly, so a renamed widget crashes the test instead of
// failing a comparison.
template <typename W>
W* named(QWidget* root, const char* name)
{
    return root->findChild<W*>(QString::fromLatin1(name));
}

}  // namespace

class TestShareProgressView : public QObject
{
    Q_OBJECT

private:
    // Owns the window and, through it, the panel. A new call of panelFor replaces the earlier
    // window, so pointers into that one end there.
    std::unique_ptr<QWidget> m_window;

    // The panel in a shown window of that width.
    QWidget* panelFor(CatalogueBatches& batches, bool canChangeSize, std::function<void()> onChanged = {}, int width = 560)
    {
        // The window has to be shown, because isVisible() is false for any child of a hidden
        // window. The panel works on the caller's batches, not on a copy: choosing a size changes
        // them.
        m_window = std::make_unique<QWidget>();
        m_window->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
        QWidget* panel = catalogueBatchProgress(batches, canChangeSize, std::move(onChanged), m_window.get());
        column->addWidget(panel);
        // Takes up the spare height, so the panel stays at the top and is not stretched.
        column->addStretch();
        m_window->resize(width, 520);
        m_window->show();
        return panel;
    }

private slots:
    void initTestCase() { applyKitTheme(); }
    // Runs after each test and each data row, so the next one starts without a window.
    void cleanup() { m_window.reset(); }

    void batchChoiceOnlyAboveFifty_data()
    {
        QTest::addColumn<int>("ids");
        QTest::addColumn<bool>("offered");
        QTest::newRow("3") << 3 << false;
        // 50 articles fit into the largest batch on offer; 51 is the first count where a choice
        // makes a difference.
        QTest::newRow("50") << 50 << false;
        QTest::newRow("51") << 51 << true;
        QTest::newRow("120") << 120 << true;
    }

    void batchChoiceOnlyAboveFifty()
    {
        QFETCH(int, ids);
        QFETCH(bool, offered);
        CatalogueBatches batches(numbered(ids));
        QWidget* panel = panelFor(batches, true);
        auto* choice = named<Dropdown>(panel, "batch-size");
        QCOMPARE(choice != nullptr, offered);
        QCOMPARE(named<QLabel>(panel, "batch-summary")->text(), batches.summary());
        if (!choice) return;
        QCOMPARE(choice->options(), (QStringList{"10 items", "25 items", "50 items"}));
        // Matches the batchSize of 50 that new batches start with.
        QCOMPARE(choice->value(), std::optional<QString>("50 items"));
        QVERIFY(choice->isEnabled());
    }

    void choosingASizeTakesTheBatchAgain()
    {
        CatalogueBatches batches(numbered(120));
        int changes = 0;
        QWidget* panel = panelFor(batches, true, [&changes] { ++changes; });
        auto* choice = named<Dropdown>(panel, "batch-size");
        // Sends the signal a user's choice would send, with the index of "25 items". The combo
        // box's own selection is not moved by this.
        emit choice->comboBox()->activated(1);
        QCOMPARE(batches.batchSize, 25);
        QCOMPARE(batches.current, numbered(25));
        // QTRY_COMPARE keeps the event loop running, so the callback may arrive after the signal
        // has returned.
        QTRY_COMPARE(changes, 1);

        // Only the waiting ids make the next batch.
        batches.confirm(numbered(5));
        emit choice->comboBox()->activated(0);
        // a1 to a5 are done, so ten items means a6 to a15.
        QCOMPARE(batches.current, numbered(15).mid(5));
        QTRY_COMPARE(changes, 2);
        // The label is read from the same panel, so the panel has to refresh its summary itself.
        QCOMPARE(named<QLabel>(panel, "batch-summary")->text(), QString("120 selected · 5 confirmed/accepted · 115 unfinished"));
    }

    void sizeChoiceDisabledWhileTheDialogIsBusy()
    {
        // More than 50 ids, or there would be no dropdown to look at.
        CatalogueBatches batches(numbered(60));
        QWidget* panel = panelFor(batches, false);
        QVERIFY(!named<Dropdown>(panel, "batch-size")->isEnabled());
    }

    void listOpensWithEveryArticle()
    {
        CatalogueBatches batches({"a1", "a2", "a3", "a4"});
        batches.batchSize = 2;
        batches.advance();
        // a2 has no label and a4 only blanks. Both have to fall back to "Selected item" with their
        // place in the selection, counted from 1.
        batches.labels = {{"a1", "Rayon kurti"}, {"a3", "Cotton shirt"}, {"a4", "  "}};
        batches.confirm({"a1"});
        QWidget* panel = panelFor(batches, true);
        auto* toggle = named<QAbstractButton>(panel, "batch-items-toggle");
        auto* list = named<QListWidget>(panel, "batch-items");
        QCOMPARE(toggle->text(), QString("Selected items and sharing progress"));
        // The list exists and is filled while closed, but stays hidden until the toggle is
        // clicked.
        QVERIFY(!list->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Opening may take a moment, so visibility is waited for, and the height is read only
        // after that.
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(named<QWidget>(panel, "batch-items-frame")->height(), 280);

        QCOMPARE(list->count(), 4);
        const QStringList titles{"Rayon kurti", "Selected item 2", "Cotton shirt", "Selected item 4"};
        const QStringList lines{"Confirmed sent by you", "In this batch", "Waiting for a following batch",
                                "Waiting for a following batch"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(list->item(i)->text(), titles[i]);
            QCOMPARE(list->item(i)->data(kSubtitleRole).toString(), lines[i]);
            // Only a1 is confirmed, so only the first row carries the mark.
            QCOMPARE(list->item(i)->data(kDoneRole).toBool(), i == 0);
        }
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(!list->isVisible());
    }

    void shareUnderWayShot()
    {
        CatalogueBatches batches(numbered(64));
        const QStringList names{"Rayon printed kurti", "Cotton check shirt", "Denim jacket with a very long name that runs on",
                                "Silk dupatta", "Linen trousers", "Kids frock"};
        // Six names for 64 articles, so they repeat: a7 has the name of a1 again.
        for (int i = 0; i < batches.ids.size(); ++i) batches.labels[batches.ids[i]] = names[i % names.size()];
        batches.labels.remove("a5");
        batches.confirm({"a1", "a2"});
        batches.confirm({"a3"}, "delivered");
        // Progress text without being done: a4 stays unmarked and unfinished.
        batches.statuses["a4"] = "1/2 customers confirmed/accepted";
        batches.finishApiBatch();
        // Finishing leaves 47 of the first 50 ids failed, and the retry makes them wait again. The
        // shot therefore shows a batch from a4 to a53 and no "need attention" part.
        batches.retryUnfinished();
        QWidget* panel = panelFor(batches, true, {}, 600);
        QTest::mouseClick(named<QAbstractButton>(panel, "batch-items-toggle"), Qt::LeftButton);
        QTRY_VERIFY(named<QListWidget>(panel, "batch-items")->isVisible());
        // The picture is saved only once the window has come to rest, so that it does not catch
        // the list half open.
        QTRY_VERIFY(stillForShot(*m_window));
        saveShot(*m_window, QStringLiteral("share_progress_panel"));
    }
};

// Widgets need a full QApplication, which this main provides.
QTEST_MAIN(TestShareProgressView)
#include "test_share_progress_view.moc"
