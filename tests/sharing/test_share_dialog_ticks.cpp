// Ticks on a long review: a photo's confirmation and the approval change their own tile and the
// control area at once, without drawing fifty articles again, and every drawing still shows
// exactly what the state holds.
#include "support/test_share_dialog_support.h"

#include "support/shots.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace sharetest;

namespace {

constexpr int kArticles = 50;
constexpr int kPhotosEach = 3;
constexpr int kTicks = 15;
// Far above a tick drawn in place, far below the whole review drawn again.
constexpr double kTickBoundMs = 40;

QString articleId(int n)
{
    return QStringLiteral("a-%1").arg(n);
}

QString photoKeyOf(int n, int photo)
{
    return articleId(n) + (photo == 0 ? QStringLiteral("::primary") : QStringLiteral("::p%1").arg(photo + 1));
}

Json longPreview()
{
    std::vector<Json> items;
    for (int n = 1; n <= kArticles; ++n)
        items.push_back(previewItem(articleId(n).toUtf8().constData(),
                                    "Linen shirt\nArticle code: LS-9\nSize: S, M, L, XL", kPhotosEach));
    return previewOf(items);
}

// Whether a tile's frame is drawn green (confirmed) rather than red, read from its drawing: the
// most inked pixel of the middle of its top edge. Blended with the white behind it, green keeps
// more green than red and red more red than green.
bool framedGreen(QWidget* tile)
{
    const QImage image = tile->grab().toImage();
    QColor frame = Qt::white;
    for (int y = 0; y < 3; ++y) {
        const QColor pixel = image.pixelColor(image.width() / 2, y);
        if (pixel.lightness() < frame.lightness()) frame = pixel;
    }
    return frame.green() > frame.red();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What a change costs the interface thread: the change, and everything it leaves queued (layout,
// painting, parts going from memory).
template <typename Change>
double timedChange(Change change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

class ShareDialogTicksTest : public ShareDialogFixture
{
    Q_OBJECT

    void openLongReview()
    {
        openWindow({1400, 900});
        QStringList ids;
        for (int n = 1; n <= kArticles; ++n) ids << articleId(n);
        openShare(ids);
        chosen({customerRow("c-1", "Shree Textiles")});
        reviewing(longPreview());
        for (int n = 1; n <= kArticles; ++n)
            for (int photo = 0; photo < kPhotosEach; ++photo)
                state().photoBytes.insert(photoKeyOf(n, photo), solidPng(QColor::fromHsv(n * 7 % 360, 120, 160), {60, 80}));
        redraw();
        QTRY_COMPARE(m_dialog->images().pending(), 0);
        QCOMPARE(allShown(card(), QStringLiteral("share-item-a-50")).size(), 1);
    }

    QCheckBox* tick(const QString& key) { return shown<QCheckBox>(card(), QStringLiteral("share-confirm-") + key); }
    QWidget* tile(const QString& key) { return shown(card(), QStringLiteral("share-photo-tile-") + key); }

    bool showsConfirmed(const QString& key)
    {
        return framedGreen(tile(key));
    }

private slots:
    void initTestCase() { applyTheme(*qApp); }
    void cleanup() { closeShare(); }

    void aTickChangesItsTileAndTheControlsInPlace()
    {
        openLongReview();
        QWidget* content = m_dialog->stageArea()->widget();
        QWidget* firstPanel = shown(card(), QStringLiteral("share-item-a-1"));
        const QString key = photoKeyOf(30, 1);
        QCheckBox* box = tick(key);
        QVERIFY(box && !box->isChecked());
        QVERIFY(!showsConfirmed(key));
        m_dialog->stageArea()->ensureWidgetVisible(box);
        const int scrolled = m_dialog->stageArea()->verticalScrollBar()->value();
        box->setFocus();

        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(state().confirmedPhotos.contains(key));
        // The same drawing, the tick and its frame changed.
        QCOMPARE(m_dialog->stageArea()->widget(), content);
        QCOMPARE(shown(card(), QStringLiteral("share-item-a-1")), firstPanel);
        QCOMPARE(tick(key), box);
        QVERIFY(box->isChecked());
        QVERIFY(showsConfirmed(key));
        QVERIFY(!showsConfirmed(photoKeyOf(30, 0)));
        QCOMPARE(m_dialog->focusWidget(), box);
        QCOMPARE(m_dialog->stageArea()->verticalScrollBar()->value(), scrolled);
        saveShot(*card(), QStringLiteral("share-dialog-review-ticked-in-place"));
        const int remaining = kArticles * kPhotosEach - 1;
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-photos-remaining"))->text(),
                 QStringLiteral("Confirm each photo below (%1 remaining) before sending.").arg(remaining));

        // Ticked from the state's side: the drawing follows as well.
        state().setPhotoConfirmed(key, false);
        QVERIFY(!box->isChecked());
        QVERIFY(!showsConfirmed(key));
        state().confirmAllPhotos();
        for (int n : {1, 25, 50})
            for (int photo = 0; photo < kPhotosEach; ++photo) {
                QVERIFY(tick(photoKeyOf(n, photo))->isChecked());
                QVERIFY(showsConfirmed(photoKeyOf(n, photo)));
            }
        QVERIFY(!shown(card(), QStringLiteral("share-photos-remaining")));
        QCOMPARE(m_dialog->stageArea()->widget(), content);

        // The approval tick redraws the control area only.
        auto* approve = shown<QCheckBox>(card(), QStringLiteral("share-approve"));
        QVERIFY(approve && !approve->isChecked());
        click(approve);
        QVERIFY(state().approved);
        QVERIFY(shown<QCheckBox>(card(), QStringLiteral("share-approve"))->isChecked());
        QCOMPARE(shown<QPushButton>(card(), QStringLiteral("share-primary"))->isEnabled(), state().controls().primaryEnabled);
        QCOMPARE(m_dialog->stageArea()->widget(), content);
    }

    void otherChangesStillDrawWhatTheStateHolds()
    {
        openLongReview();
        QWidget* content = m_dialog->stageArea()->widget();
        const QString key = photoKeyOf(2, 0);
        click(tick(key));
        QVERIFY(tick(key)->isChecked());

        // One change that both takes the tick back and switches the mode: drawn anew, and the
        // taken-over articles show the tick as the state holds it.
        state().confirmedPhotos.remove(key);
        state().mode = ShareMode::manual;
        redraw();
        QVERIFY(m_dialog->stageArea()->widget() != content);
        QVERIFY(shown(card(), QStringLiteral("share-manual-note")));
        QVERIFY(!tick(key)->isChecked());
        QVERIFY(!showsConfirmed(key));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-photos-remaining"))->text(),
                 QStringLiteral("Confirm each photo below (%1 remaining) before sending.").arg(kArticles * kPhotosEach));

        // A new preview shows its captions, while busy the ticks are off.
        Json preview = *state().preview;
        preview["items"][0]["caption"] = "Cotton kurta";
        reviewing(preview);
        state().busy = true;
        redraw();
        QVERIFY(showsText(shown(card(), QStringLiteral("share-item-a-1")), QStringLiteral("Cotton kurta")));
        QVERIFY(!tick(key)->isEnabled());
        state().busy = false;
        redraw();
        QVERIFY(tick(key)->isEnabled());

        // Another stage draws its own body.
        state().apiSending = true;
        redraw();
        QVERIFY(!tick(key));
    }

    void aTickCostsLittleOnALongReview()
    {
        openLongReview();
        std::vector<double> ticks;
        for (int n = 0; n < kTicks; ++n) {
            const QString key = photoKeyOf(1 + n * 3, n % kPhotosEach);
            ticks.push_back(timedChange([&] { tick(key)->click(); }));
            QVERIFY(state().confirmedPhotos.contains(key));
        }
        std::vector<double> approvals;
        for (int n = 0; n < kTicks; ++n) {
            approvals.push_back(timedChange([&] { shown<QCheckBox>(card(), QStringLiteral("share-approve"))->click(); }));
            QCOMPARE(state().approved, n % 2 == 0);
        }
        // The whole review drawn again, for comparison: the mode switched back and forth.
        std::vector<double> rebuilds;
        for (int n = 0; n < 4; ++n)
            rebuilds.push_back(timedChange([&] { state().setMode(n % 2 ? ShareMode::api : ShareMode::manual); }));
        qInfo("%d articles, %d tiles: photo tick median %.1f ms (max %.1f), approval tick median %.1f ms, "
              "whole review drawn again median %.1f ms",
              kArticles, kArticles * kPhotosEach, median(ticks), *std::max_element(ticks.begin(), ticks.end()),
              median(approvals), median(rebuilds));
        QVERIFY2(median(ticks) < kTickBoundMs, qPrintable(QString::number(median(ticks))));
        QVERIFY2(median(approvals) < kTickBoundMs, qPrintable(QString::number(median(approvals))));
    }
};

QTEST_MAIN(ShareDialogTicksTest)
#include "test_share_dialog_ticks.moc"
