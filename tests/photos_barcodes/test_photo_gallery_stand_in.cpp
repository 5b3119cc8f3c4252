// The gallery and the extra-photo upload against the stand-in: photos added, relabelled and
// deleted through the real service, the index kept inside a list that shrank, the gallery closed
// when no photo is left, the change buttons gated on their own rights, and an upload that failed
// on one file resumed from that file without sending the stored ones again.
#include "api/sales_api.h"
#include "api/values.h"
#include "photos_barcodes/extra_photo_upload.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/item_photos.h"
#include "photos_barcodes/photo_gallery.h"
#include "support/await_task.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/solid_png.h"
#include "support/stand_in_team.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include "kit/kit_forms.h"
#include "kit/motion.h"

#include <QGestureEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr auto kArticle = "itm-0003";

QString photosPath() { return QStringLiteral("/catalogue/items/%1/photos").arg(QLatin1String(kArticle)); }

// The seed keeps batches apart in file name and colour: files(3, 40) gives navy_blue-40 to
// navy_blue-42. The colour parts must stay within 255, which allows at most 13 files and a seed up
// to 135.
std::vector<PickedFile> files(int count, int seed)
{
    std::vector<PickedFile> picked;
    for (int i = 0; i < count; ++i)
        picked.push_back({QStringLiteral("navy_blue-%1.png").arg(seed + i), solidPng(QColor(20 * i, 60, 120 + seed))});
    return picked;
}

// Stands in for the two questions put to the user. An empty optional means the question was
// cancelled. For the deletion any value lets it go ahead, false included, as the tests below rely
// on.
GalleryPrompts answering(std::optional<QString> label, std::optional<bool> remove)
{
    GalleryPrompts prompts;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame, so the
    // prompts must live until the task is done. Calling settle() in the same expression as
    // answering() ensures that.
    prompts.label = [label](QString) -> QCoro::Task<std::optional<QString>> { co_return label; };
    prompts.confirmDelete = [remove](QString, bool) -> QCoro::Task<std::optional<bool>> { co_return remove; };
    return prompts;
}

} // namespace

// The tests share one article on one service and run in the order they are declared, each starting
// from the photos the earlier ones left. closesWhenEmpty removes them all, twelvePhotos counts on
// that, and the paging and rights tests use its twelve, so moving a test can break others.
class TestPhotoGalleryStandIn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    // Declared after the team, so it is destroyed before the service it talks to.
    std::unique_ptr<SalesApi> m_owner;
    QWidget m_window;

    // Asks the service afresh at each call, so the checks see what is stored and not what a
    // gallery believes. A failed call comes back as an empty list.
    std::vector<Json> photos()
    {
        const auto answer = settle(m_owner->call(photosPath()));
        return answer.ok() ? records(*answer.value, "photos") : std::vector<Json>{};
    }
    Json article() { return Json{{"id", kArticle}, {"name", "Royal Kurta"}, {"photos", photos()}}; }
    // Signs in and then reads the rights, which decide whether the gallery's change buttons
    // appear. The order matters, as the rights belong to the signed-in user. Returns null if
    // either step fails.
    std::unique_ptr<SalesApi> client(const QString& login, const QString& password)
    {
        auto api = std::make_unique<SalesApi>(m_team->service().origin());
        if (!signInAs(*api, login, password).ok()) return nullptr;
        if (!settle(api->call(QStringLiteral("/access"))).ok()) return nullptr;
        return api;
    }
    // True only when the run ended well and reported the whole batch as stored. No labels are
    // passed.
    bool addPhotos(int count, int seed)
    {
        ExtraPhotoUpload upload(*m_owner, QString::fromLatin1(kArticle), files(count, seed));
        const auto done = settle(upload.run({}));
        return done.ok() && *done.value;
    }
    // Every photo of the gallery drawn, for its picture.
    static bool allShown(QWidget& gallery)
    {
        const auto thumbs = gallery.findChildren<ItemPhotoThumb*>();
        // The check for emptiness is needed because all_of is true for an empty range, which would
        // end the wait before any tile exists.
        return !thumbs.isEmpty() && std::all_of(thumbs.begin(), thumbs.end(), [](ItemPhotoThumb* thumb) {
            return thumb->shown() == ItemPhotoThumb::Shown::photo;
        });
    }
    QString shotName(const char* name) { return QStringLiteral("gallery-%1").arg(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        m_team = std::make_unique<StandInTeam>();
        // The owner's client needs the address of the running service, so a team that is not ready
        // ends the test run here with its own message.
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_owner = client(QStringLiteral("harish"), QString::fromLatin1(StandInTeam::kOwnerPassword));
        QVERIFY(m_owner);
        m_window.resize(1400, 900);
        m_window.show();
    }

    void cleanupTestCase()
    {
        // Null when the sign-in in initTestCase failed.
        if (m_owner) m_owner->close();
    }

    // Three files, the second refused: the next run sends the second and third only, once each.
    void uploadResumesFromTheFailedFile()
    {
        const auto before = photos().size();
        ExtraPhotoUpload upload(*m_owner, QString::fromLatin1(kArticle), files(3, 10));
        // A label of 81 characters, which the service refuses; it makes the second file fail while
        // the first is already stored.
        const QString tooLong(81, QLatin1Char('x'));
        const auto first = settle(upload.run({QStringLiteral("One"), tooLong, QStringLiteral("Three")}));
        // A refused file ends the run normally, with the value false; the reason is kept in
        // upload.error().
        QVERIFY(first.done);
        QCOMPARE(*first.value, false);
        QCOMPARE(upload.uploaded(), 1);
        QVERIFY(upload.error().has_value());
        QCOMPARE(photos().size(), before + 1);
        // Labels go by position in the whole batch, so the stored first file still needs its
        // entry. Sending it again would give before + 4 photos instead of before + 3.
        const auto second = settle(upload.run({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}));
        QVERIFY(second.ok());
        QCOMPARE(*second.value, true);
        QCOMPARE(photos().size(), before + 3);
        QStringList labels;
        for (const auto& entry : photos()) labels << qs(jsonText(entry.value("label", Json())));
        // New photos are appended in upload order, so skipping the first "before" labels leaves
        // exactly this batch.
        QCOMPARE(labels.mid(int(before)), (QStringList{"One", "Two", "Three"}));
        // A run after all are stored sends nothing more.
        QVERIFY(settle(upload.run({})).ok());
        QCOMPARE(photos().size(), before + 3);
    }

    void uploadDialog()
    {
        ExtraPhotoUploadDialog dialog(*m_owner, article(), files(3, 40), &m_window);
        dialog.show();
        QCOMPARE(dialog.uploadButton()->text(), QStringLiteral("Upload 3"));
        // Made from the file name navy_blue-40.png: the extension goes, and the underscore and the
        // hyphen become spaces.
        QCOMPARE(dialog.labels().front()->text(), QStringLiteral("navy blue 40"));
        saveShot(dialog, QStringLiteral("extra-photo-upload"));
        // Without a usable name the label is numbered, by the sum of the two numbers plus one: 2 +
        // 0 + 1 = 3 here and 2 + 2 + 1 = 5 below, where a name of 41 characters is too long to
        // serve as a label.
        QCOMPARE(defaultPhotoLabel(QStringLiteral(".png"), 2, 0), QStringLiteral("Colour 3"));
        QCOMPARE(defaultPhotoLabel(QString(41, QLatin1Char('a')) + ".jpg", 2, 2), QStringLiteral("Colour 5"));
        QCOMPARE(defaultPhotoLabel(QStringLiteral("royal_blue-front.jpg"), 0, 0), QStringLiteral("royal blue front"));
    }

    void renameAndDelete()
    {
        QVERIFY(addPhotos(2, 60));
        auto list = photos();
        // The list holds last + 1 photos, and the checks below count from that. With five photos
        // last is 4, and the gallery opens on the fifth.
        const int last = int(list.size()) - 1;
        bool changed = false;
        MultiPhotoGalleryDialog gallery(*m_owner, article(), list, last, true,
                                        [&changed]() -> QCoro::Task<void> { changed = true; co_return; }, &m_window);
        gallery.show();
        QCOMPARE(gallery.state().index(), last);
        QVERIFY(gallery.renameButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(allShown(gallery), 30000);
        QTRY_VERIFY(stillForShot(gallery));
        saveShot(gallery, shotName("several"));

        QVERIFY(settle(gallery.state().renameCurrent(answering(QStringLiteral("  Navy Blue "), true))).ok());
        QVERIFY(changed);
        QCOMPARE(gallery.captionLabel()->text(), QStringLiteral("Navy Blue"));
        // The spaces are trimmed before the label is sent, so the service stores the same text as
        // the caption shows.
        QCOMPARE(qs(jsonText(photos().back().value("label", Json()))), QStringLiteral("Navy Blue"));

        // Another teammate deletes a photo meanwhile: the rename's shorter list keeps the index inside it.
        const auto other = list[size_t(last - 1)];
        QVERIFY(settle(m_owner->call(photosPath() + "/" + qs(jsonText(other["id"])), QStringLiteral("DELETE"),
                                     Json{{"version", other["version"]}, {"confirmed", true}}))
                    .ok());
        // The answer to a rename carries the whole list, and this is how the gallery learns of the
        // other deletion. With last = 4 it goes from five photos to four, index 4 moves to 3, and
        // the title ends in "4 of 4".
        QVERIFY(settle(gallery.state().renameCurrent(answering(QStringLiteral("Navy"), true))).ok());
        QCOMPARE(int(gallery.state().photos().size()), last);
        QCOMPARE(gallery.state().index(), last - 1);
        QVERIFY(gallery.titleLabel()->text().endsWith(QStringLiteral("%1 of %1").arg(last)));

        // Deleting the last one shows the new last.
        changed = false;
        QVERIFY(settle(gallery.state().deleteCurrent(answering(std::nullopt, false))).ok());
        // Going on with last = 4: three photos remain, and the index drops from 3 to 2.
        QCOMPARE(int(gallery.state().photos().size()), last - 1);
        QCOMPARE(gallery.state().index(), last - 2);
        QVERIFY(changed);
        // A cancelled question sends nothing.
        QVERIFY(settle(gallery.state().deleteCurrent(answering(std::nullopt, std::nullopt))).ok());
        QCOMPARE(int(photos().size()), last - 1);
    }

    // Without its main photo, the gallery's last deletion leaves nothing and closes it.
    void closesWhenEmpty()
    {
        auto list = photos();
        const auto main = list.front();
        // The main photo has its own address, without a photo id, so it is removed here directly
        // and the gallery gets only the added ones.
        if (main.value("primary", false))
            QVERIFY(settle(m_owner->call(QStringLiteral("/catalogue/items/%1/photo").arg(QLatin1String(kArticle)),
                                         QStringLiteral("DELETE"), Json{{"version", main["version"]}, {"confirmed", true}}))
                        .ok());
        list = photos();
        // With no photos the loop below would not run, and nothing would close the gallery.
        QVERIFY(!list.empty());
        int changes = 0;
        // On the heap with the window as its parent: if a check fails and returns early, the
        // window still deletes it.
        auto* gallery = new MultiPhotoGalleryDialog(*m_owner, article(), list, 0, true,
                                                    [&changes]() -> QCoro::Task<void> { ++changes; co_return; }, &m_window);
        gallery->show();
        // The bound is the size of the list as it was opened, so there is one deletion per photo,
        // and the change callback must run as often.
        for (size_t i = 0; i < list.size(); ++i)
            QVERIFY(settle(gallery->state().deleteCurrent(answering(std::nullopt, false))).ok());
        QCOMPARE(changes, int(list.size()));
        QVERIFY(gallery->state().closed());
        QTRY_VERIFY(!gallery->isVisible());
        QVERIFY(photos().empty());
        delete gallery;
    }

    // Twelve photos open at the first; the strip shows them all.
    void twelvePhotos()
    {
        QVERIFY(addPhotos(12, 80));
        const auto list = photos();
        // Exactly twelve, because the test before this one left the article empty.
        QCOMPARE(int(list.size()), 12);
        // Index 99 lies past the end and is brought back to the last photo, 11.
        MultiPhotoGalleryDialog gallery(*m_owner, article(), list, 99, true, {}, &m_window);
        gallery.show();
        QCOMPARE(gallery.state().index(), 11);
        QVERIFY(gallery.strip()->isVisible());
        // 24 is two tiles for each of the twelve photos. They are waited for first, so that
        // allShown does not pass on a part of them.
        QTRY_VERIFY(gallery.findChildren<ItemPhotoThumb*>().size() >= 24);
        QTRY_VERIFY_WITH_TIMEOUT(allShown(gallery), 30000);
        QTRY_VERIFY(stillForShot(gallery));
        saveShot(gallery, shotName("twelve"));
        gallery.zoomBy(2.0);
        QCOMPARE(gallery.zoom(), 2.0);
        // 2 * 10 = 20 is clamped to 5, the gallery's upper bound.
        gallery.zoomBy(10.0);
        QCOMPARE(gallery.zoom(), 5.0);
    }

    // An arrow or a strip tile slides the pages sideways, the page left behind going on as a
    // picture until the new one stands in place; with reduced motion the page changes at once.
    // A pinch zooms the page shown.
    void pagesSlideAndPinch()
    {
        const auto list = photos();
        QVERIFY(list.size() >= 3);
        MultiPhotoGalleryDialog gallery(*m_owner, article(), list, 2, true, {}, &m_window);
        gallery.show();
        auto* pages = gallery.findChild<QStackedWidget*>(QStringLiteral("gallery-pages"));
        QVERIFY(pages);
        // currentIndex() changes as soon as a slide starts, so it is not enough alone: the picture
        // of the old page must be gone and the new page must stand at the origin.
        const auto settledAt = [pages](int index) {
            return pages->currentIndex() == index && !pages->findChild<QLabel*>(QStringLiteral("gallery-slide"))
                   && pages->currentWidget()->pos() == QPoint(0, 0);
        };
        gallery.findChild<QToolButton*>(QStringLiteral("gallery-previous"))->click();
        QCOMPARE(gallery.state().index(), 1);
        auto* picture = pages->findChild<QLabel*>(QStringLiteral("gallery-slide"));
        QVERIFY(picture);
        // Going back, the new page comes in from the left, so at the start of the slide its x is
        // negative.
        QVERIFY(pages->currentWidget()->x() < 0);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(1), 5000);
        QWidget* tile = gallery.findChild<QWidget*>(QStringLiteral("gallery-strip-0"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(gallery.state().index(), 0);
        QVERIFY(pages->findChild<QLabel*>(QStringLiteral("gallery-slide")));
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(0), 5000);

        MotionSettings::instance().setReducedMotion(true);
        gallery.findChild<QToolButton*>(QStringLiteral("gallery-next"))->click();
        // The setting is shared by the whole program. It is put back before the check, since a
        // failing QVERIFY returns at once and would leave it on for the tests that follow.
        MotionSettings::instance().setReducedMotion(false);
        QVERIFY(settledAt(1));

        // A whole photo dragged sideways turns the page; a short or steep drag does not.
        const auto drag = [pages](QPoint from, QPoint to) {
            QWidget* page = pages->currentWidget();
            QTest::mousePress(page, Qt::LeftButton, {}, from);
            QTest::mouseMove(page, to);
            QTest::mouseRelease(page, Qt::LeftButton, {}, to);
        };
        // With motion reduced a turned page is in place at once, so the next drag does not meet a
        // slide.
        MotionSettings::instance().setReducedMotion(true);
        // 100 to the left and only 10 down: goes on from photo 1 to 2. The opposite drag below
        // goes back.
        drag({300, 200}, {200, 210});
        QCOMPARE(gallery.state().index(), 2);
        drag({200, 200}, {300, 200});
        QCOMPARE(gallery.state().index(), 1);
        // 20 across is too short. The next drag covers 60 across but 160 down, which is too steep.
        drag({300, 200}, {280, 200});
        drag({300, 100}, {240, 260});
        QCOMPARE(gallery.state().index(), 1);
        MotionSettings::instance().setReducedMotion(false);
        QVERIFY(settledAt(1));

        QPinchGesture pinch;
        pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
        pinch.setScaleFactor(1.5);
        QGestureEvent event({&pinch});
        // Sent to the page, not to the gallery, as that is the widget under the fingers. From 1
        // the factor gives 1.5, within the bounds.
        QApplication::sendEvent(pages->currentWidget(), &event);
        QCOMPARE(gallery.zoom(), 1.5);
        // A zoomed photo is moved by the drag, not turned.
        drag({300, 200}, {150, 200});
        QCOMPARE(gallery.state().index(), 1);
    }

    // Seeing photos is not changing them: the buttons need catalogue.photo and catalogue.photo.delete.
    void rightsGates_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<bool>("remove");
        QTest::newRow("sees only") << false << false;
        QTest::newRow("relabels only") << true << false;
        QTest::newRow("deletes only") << false << true;
    }

    void rightsGates()
    {
        QFETCH(bool, rename);
        QFETCH(bool, remove);
        // Each row adds its own teammate to the same team, so the address has to differ: the flags
        // turn into digits, as in gate-1-0.
        const QString email = QStringLiteral("gate-%1-%2@kesarbagh.example").arg(rename).arg(remove);
        const auto cookie = m_team->teammate(QStringLiteral("Gate"), email,
                                             Json{{"catalogue.photos", true}, {"catalogue.photo", rename},
                                                  {"catalogue.photo.delete", remove}});
        // The cookie only shows that the teammate was created; the client below signs in for
        // itself.
        QVERIFY(!cookie.isEmpty());
        auto api = client(email, QString::fromLatin1(StandInTeam::kStaffPassword));
        QVERIFY(api);
        // Read through the owner's client, so the list does not depend on the rights under test;
        // only the gallery uses the teammate's.
        const auto list = photos();
        MultiPhotoGalleryDialog gallery(*api, article(), list, 1, true, {}, &m_window);
        gallery.show();
        QCOMPARE(gallery.renameButton()->isVisible(), rename);
        QCOMPARE(gallery.deleteButton()->isVisible(), remove);
        api->close();
    }

    void onePhoto()
    {
        const Json single{{"id", kArticle}, {"name", "Royal Kurta"}};
        // A made-up entry without a label, so the caption below is the gallery's own text for a
        // main photo.
        const std::vector<Json> main{Json{{"id", "primary"}, {"primary", true}, {"version", "1"}}};
        // An index below zero is brought up to 0.
        MultiPhotoGalleryDialog gallery(*m_owner, single, main, -1, true, {}, &m_window);
        gallery.show();
        QCOMPARE(gallery.state().index(), 0);
        QVERIFY(!gallery.strip()->isVisible());
        QVERIFY(!gallery.renameButton()->isVisible());
        QCOMPARE(gallery.captionLabel()->text(), QStringLiteral("Primary (Tally-synced)"));
        saveShot(gallery, shotName("one"));
    }

    void emptyOpensNothing()
    {
        // With neither an article nor photos the task ends by itself, with no dialog for anyone to
        // close.
        const auto done = settle(openGallery(&m_window, *m_owner, true, Json::object(), {}, {}));
        QVERIFY(done.ok());
        // Galleries of the earlier tests were also children of this window, but they are destroyed
        // by the end of their tests, so one found here would come from this call.
        QVERIFY(!m_window.findChild<MultiPhotoGalleryDialog*>());
    }
};

QTEST_MAIN(TestPhotoGalleryStandIn)
#include "test_photo_gallery_stand_in.moc"
