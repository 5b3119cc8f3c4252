// The photo picker of an article: which photos it ticks at first, its choices, the line when
// nothing is ticked, its answer in the article's photo order, and how the catalogue opens it when
// an article with several photos is ticked and keeps what it answers.
#include "api/values.h"
#include "catalogue/article_card.h"
#include "catalogue/catalogue_browser_state.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/photo_picker_sheet.h"
#include "kit/kit_clamped_text.h"
#include "support/dialog_fixture.h"
#include "support/solid_png.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace {

constexpr auto kOwner = "{'role':'owner','permissions':{'catalogue.view':true,'catalogue.approve':true,'catalogue.photos':true}}";

// Four photos: the main one, a labelled one, one with a blank label and one that fails to load.
Json article()
{
    // The records differ on purpose: p2's label has outer blanks, p3's is nothing but blanks and
    // p4 has no label key, so each way of naming a tile is met.
    return jsonLiteral("{'id':'itm-7','name':'Rayon printed kurti','photoVersion':'3','photos':["
                       "{'id':'primary','version':'3','label':'','primary':true,'position':0},"
                       "{'id':'p2','version':'1','label':' Navy Blue  ','primary':false,'position':1},"
                       "{'id':'p3','version':'1','label':'  ','primary':false,'position':2},"
                       "{'id':'p4','version':'2','primary':false,'position':3}]}");
}

void scriptPhotos(ScriptedRoutes& routes)
{
    // The main photo is fetched from the article's own photo path, the others from a path that
    // ends in their id.
    routes[QStringLiteral("/catalogue/items/itm-7/photo")] = ScriptedAnswer::bytes(solidPng(QColor(196, 92, 72), {240, 200}));
    routes[QStringLiteral("/catalogue/items/itm-7/photos/p2")] = ScriptedAnswer::bytes(solidPng(QColor(38, 62, 120), {240, 200}));
    routes[QStringLiteral("/catalogue/items/itm-7/photos/p3")] = ScriptedAnswer::bytes(solidPng(QColor(210, 176, 84), {240, 200}));
    // p4 is left to the 404 of unknown routes: its tile offers a retry.
}

// Runs the event loop until a picker under the window is visible, since the sheet opens from a
// task and may exist before it is shown. The result is null when no sheet was found within the
// wait, so callers verify it before use.
MultiPhotoPickerSheet* openPicker(QWidget* window)
{
    MultiPhotoPickerSheet* sheet = nullptr;
    spinUntil([&] { return (sheet = window->findChild<MultiPhotoPickerSheet*>()) && sheet->isVisible(); }, 10000);
    return sheet;
}

// Tiles are found by an object name made of article id and photo id, such as
// "pick-photo-itm-7-p2". The article part is fixed, so this works for the record from article()
// and gives null for an unknown photo.
QWidget* tile(QWidget* sheet, const char* photo)
{
    return sheet->findChild<QWidget*>(QStringLiteral("pick-photo-itm-7-") + QLatin1String(photo));
}

QCheckBox* tickOf(QWidget* sheet, const char* photo)
{
    // The tile is used without a check, so the photo id has to be one that the sheet shows.
    return tile(sheet, photo)->findChild<QCheckBox*>(QStringLiteral("pick-photo-tick"));
}

QPushButton* buttonOf(QWidget* sheet, const char* name)
{
    return sheet->findChild<QPushButton*>(QLatin1String(name));
}

QStringList listOf(const Json& ids)
{
    QStringList list;
    for (const Json& id : ids) list << qs(jsonText(id));
    return list;
}

}  // namespace

class TestPhotoPicker : public DialogFixture
{
    Q_OBJECT

private:
    Json m_map = Json::object();

    // The picker's answer, followed from its start.
    std::shared_ptr<TaskOutcome<std::optional<QStringList>>> ask(std::optional<QStringList> before, Json record = article())
    {
        return track(showMultiPhotoPickerSheet(m_window.get(), *m_api, std::move(before), std::move(record)));
    }

private slots:
    void initTestCase() { applyKitTheme(); }
    void init()
    {
        // The cache is static and outlives a single test. Clearing it before the window opens
        // keeps pictures decoded by an earlier test from standing in for the ones scripted here.
        PhotoLoad::clearDecodedCache();
        openDialogWindow({1200, 820}, kOwner);
        scriptPhotos(*m_routes);
    }
    void cleanup() { closeDialogWindow(); }

    void initialTicks_data()
    {
        QTest::addColumn<QStringList>("before");
        // A string list column cannot hold "no choice", so this flag tells a missing earlier
        // choice from an empty list.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QStringList>("ticked");
        const QStringList all{"primary", "p2", "p3"};
        QTest::newRow("no earlier choice") << QStringList() << false << all;
        QTest::newRow("an empty one") << QStringList() << true << all;
        // When none of the earlier ids is left, the picker falls back to ticking everything
        // instead of opening with nothing ticked.
        QTest::newRow("only photos that are gone") << QStringList{"old-1", "old-2"} << true << all;
        // The id that is gone is dropped without the fallback, because two others remain.
        QTest::newRow("the ones still there") << QStringList{"p3", "old", "primary"} << true << QStringList{"primary", "p3"};
    }

    void initialTicks()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, given);
        QFETCH(QStringList, ticked);
        // The result is a set, so order plays no part here; the order of the answer is checked
        // through the sheet itself.
        const QSet<QString> got = initialPhotoTicks({"primary", "p2", "p3"}, given ? std::optional(before) : std::nullopt);
        QCOMPARE(got, QSet<QString>(ticked.begin(), ticked.end()));
    }

    void opensWithTheEarlierChoiceAndAnswersInPhotoOrder()
    {
        // The earlier choice is given backwards, p3 before p2, so an answer that merely repeated
        // it would be noticed.
        const auto answer = ask(QStringList{"p3", "p2"});
        MultiPhotoPickerSheet* sheet = openPicker(m_window.get());
        QVERIFY(sheet);
        QStringList texts;
        for (const QLabel* label : sheet->findChildren<QLabel*>()) texts << label->text();
        QVERIFY2(texts.contains("Tick photos to send · Rayon printed kurti"), qPrintable(texts.join(" | ")));
        QCOMPARE(sheet->subtitleLabel()->text(), QString("2 of 4 photos selected"));
        QCOMPARE(sheet->useButton()->text(), QString("Use 2 photos"));
        QVERIFY(tickOf(sheet, "p2")->isChecked());
        QVERIFY(!tickOf(sheet, "primary")->isChecked());
        QVERIFY(!sheet->emptyLine()->isVisible());

        // The labels: the main photo's, the stored one as stored, and places for blank ones.
        const QStringList labels{"Primary", " Navy Blue  ", "Colour 3", "Colour 4"};
        // p2 keeps its outer blanks. p3 is third in the list, so its blank label becomes "Colour
        // 3", and the missing label of p4 becomes "Colour 4".
        const char* const photos[] = {"primary", "p2", "p3", "p4"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(tile(sheet, photos[i])->findChild<ClampedText*>(QStringLiteral("pick-photo-label"))->text(), labels[i]);

        // The main photo is ticked last but must come first in the answer, which follows the
        // article's photos and not the order of clicks.
        QTest::mouseClick(tickOf(sheet, "primary"), Qt::LeftButton);
        QCOMPARE(sheet->subtitleLabel()->text(), QString("3 of 4 photos selected"));
        QTest::mouseClick(sheet->useButton(), Qt::LeftButton);
        // The task finishes through the event loop after the click, so the test waits for it
        // before reading the value.
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value->value(), (QStringList{"primary", "p2", "p3"}));
    }

    void firstPhotoOnlyAndNothingTicked()
    {
        const auto answer = ask(std::nullopt);
        MultiPhotoPickerSheet* sheet = openPicker(m_window.get());
        QVERIFY(sheet);
        // Without an earlier choice all four are ticked, including p4, whose picture cannot be
        // loaded.
        QCOMPARE(sheet->subtitleLabel()->text(), QString("4 of 4 photos selected"));
        // This button replaces the ticks and does not add to them: four become one.
        QTest::mouseClick(buttonOf(sheet, "pick-photo-first"), Qt::LeftButton);
        QCOMPARE(sheet->useButton()->text(), QString("Use 1 photos"));
        QCOMPARE(sheet->ticked(), QStringList{"primary"});

        // Nothing ticked: the button is off and the red line says why.
        QTest::mouseClick(tickOf(sheet, "primary"), Qt::LeftButton);
        QCOMPARE(sheet->useButton()->text(), QString("Use 0 photos"));
        QVERIFY(!sheet->useButton()->isEnabled());
        QVERIFY(sheet->emptyLine()->isVisible());
        QCOMPARE(sheet->emptyLine()->text(), QString("Tick at least one photo for this article."));
        // The picture and then the whole sheet have to settle before the shot is taken, or the
        // image would depend on timing.
        QTRY_VERIFY(tile(sheet, "p2")->findChild<ItemPhotoThumb*>()->shown() == ItemPhotoThumb::Shown::photo);
        QTRY_VERIFY(stillForShot(*sheet));
        saveShot(*sheet->card(), QStringLiteral("photo_picker_none_ticked"));

        // A tap on a tile's label ticks it; on a photo that failed, it only tries again.
        QWidget* label = tile(sheet, "p3")->findChild<ClampedText*>(QStringLiteral("pick-photo-label"));
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(sheet->isTicked("p3"));
        auto* failed = tile(sheet, "p4")->findChild<ItemPhotoThumb*>();
        QTRY_COMPARE(failed->shown(), ItemPhotoThumb::Shown::retry);
        // The count is taken relative to this moment, so the check does not depend on how many
        // requests the tile made before the click.
        const int fetched = m_routes->countOf(QStringLiteral("/catalogue/items/itm-7/photos/p4"));
        QTest::mouseClick(failed, Qt::LeftButton);
        // The failed thumbnail keeps the click for its retry, so the tile beneath does not change
        // its tick. The tick box still works for such a photo, as shown next.
        QVERIFY(!sheet->isTicked("p4"));
        QTRY_COMPARE(m_routes->countOf(QStringLiteral("/catalogue/items/itm-7/photos/p4")), fetched + 1);
        QTest::mouseClick(tickOf(sheet, "p4"), Qt::LeftButton);
        QVERIFY(sheet->isTicked("p4"));

        // p3 and p4 are ticked at this point; the button clears them, which leaves the main photo
        // alone in the answer.
        QTest::mouseClick(buttonOf(sheet, "pick-photo-first"), Qt::LeftButton);
        QTest::mouseClick(sheet->useButton(), Qt::LeftButton);
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value->value(), QStringList{"primary"});
    }

    void cancelAndEscapeAnswerNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelAndEscapeAnswerNothing()
    {
        QFETCH(bool, escape);
        const auto answer = ask(QStringList{"p2"});
        MultiPhotoPickerSheet* sheet = openPicker(m_window.get());
        QVERIFY(sheet);
        // The ticks are changed before leaving, so the test also shows that cancelling does not
        // hand over what was ticked meanwhile.
        QTest::mouseClick(buttonOf(sheet, "pick-photo-all"), Qt::LeftButton);
        if (escape) QTest::keyClick(sheet, Qt::Key_Escape);
        else QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(answer->done);
        // Both layers matter: the task did end with a result, and that result is "no answer". A
        // task that ended without any value would fail on this line.
        QVERIFY(answer->value.has_value());
        QVERIFY(!answer->value->has_value());
    }

    void withoutPhotosItAnswersAtOnce()
    {
        const auto answer = ask(QStringList{"p2"}, jsonLiteral("{'id':'itm-9','name':'Plain','photos':[],'photoVersion':''}"));
        // No event loop has run since the call, so the task must have completed without waiting
        // for a sheet.
        QVERIFY(answer->done);
        // The answer is an empty list and not a cancellation, even though an earlier choice of p2
        // was passed in.
        QCOMPARE(answer->value->value(), QStringList());
        QVERIFY(!m_window->findChild<MultiPhotoPickerSheet*>());
    }

    void picturesAtTwoWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("wide") << 1200 << 820;
        QTest::newRow("narrow") << 420 << 780;
    }

    void picturesAtTwoWidths()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        // The window gets its size before the sheet opens, so the tiles are laid out for that
        // width from the start.
        m_window->resize(width, height);
        Json record = article();
        record["name"] = "Rayon printed kurti with mirror work and a long name";
        const auto answer = ask(QStringList{"primary", "p3"}, record);
        MultiPhotoPickerSheet* sheet = openPicker(m_window.get());
        QVERIFY(sheet);
        QTRY_VERIFY(tile(sheet, "p2")->findChild<ItemPhotoThumb*>()->shown() == ItemPhotoThumb::Shown::photo);
        QTRY_VERIFY(tile(sheet, "p4")->findChild<ItemPhotoThumb*>()->shown() == ItemPhotoThumb::Shown::retry);
        QTRY_VERIFY(stillForShot(*sheet));
        // The width is part of the file name, so the two runs do not overwrite each other's
        // picture.
        saveShot(*sheet, QStringLiteral("photo_picker_%1").arg(width));
        // Two rows of tiles fit either window: the body does not scroll.
        QCOMPARE(sheet->bodyArea()->verticalScrollBar()->maximum(), 0);
        // Closing the sheet ends the waiting task while the window still exists; cleanup closes
        // the window afterwards.
        sheet->reject();
        QTRY_VERIFY(answer->done);
    }

    void tickingAMultiPhotoArticleOpensThePickerAndKeepsItsAnswer()
    {
        // The window is the parent and owns the state, so the test does not delete it. The card
        // further down is owned the same way.
        auto* state = new CatalogueBrowserState(*m_api, m_map, true, m_window.get());
        const Json record = article();
        state->selectArticle(record, true);
        MultiPhotoPickerSheet* sheet = openPicker(m_window.get());
        QVERIFY(sheet);
        // No choice is stored yet for this article, so the picker opens with everything ticked.
        QCOMPARE(sheet->ticked(), (QStringList{"primary", "p2", "p3", "p4"}));
        QTest::mouseClick(tickOf(sheet, "p2"), Qt::LeftButton);
        QTest::mouseClick(sheet->useButton(), Qt::LeftButton);
        // The selection takes the answer after the sheet's task has ended, so the entry is waited
        // for and then compared.
        QTRY_VERIFY(state->selection().photosByProduct.contains("itm-7"));
        QCOMPARE(listOf(state->selection().photosByProduct["itm-7"]), (QStringList{"primary", "p3", "p4"}));
        // The old sheet has to be gone before the next opening, otherwise openPicker could find it
        // again and the test would click on the wrong one.
        QTRY_VERIFY(!m_window->findChild<MultiPhotoPickerSheet*>());

        // The card's photo chip opens it again with that choice; Cancel keeps it.
        auto* card = new ArticleCard(*state, record, m_window.get());
        // heightForWidth may give zero or a negative number; the lower bound of 1 keeps the card's
        // size valid.
        card->resize(320, std::max(1, card->heightForWidth(320)));
        card->QWidget::show();
        auto* chip = card->findChild<QAbstractButton*>(QStringLiteral("photoCountChip"));
        QVERIFY(chip && chip->isVisible());
        // Three of the article's four photos are in the stored choice, since p2 was unticked
        // above.
        QCOMPARE(chip->text(), QString("3/4 ticked"));
        QTest::mouseClick(chip, Qt::LeftButton);
        sheet = openPicker(m_window.get());
        QVERIFY(sheet);
        QCOMPARE(sheet->ticked(), (QStringList{"primary", "p3", "p4"}));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_window->findChild<MultiPhotoPickerSheet*>());
        QCOMPARE(listOf(state->selection().photosByProduct["itm-7"]), (QStringList{"primary", "p3", "p4"}));

        // Unticked, the choice goes; the chip then ticks the article, which opens the picker.
        state->selectArticle(record, false);
        QVERIFY(!state->selection().photosByProduct.contains("itm-7"));
        // The card reads the selection again before the click, because the chip's action depends
        // on it: a ticked article has its picker reopened, an unticked one is ticked first.
        card->refreshSelection();
        QTest::mouseClick(chip, Qt::LeftButton);
        // The article is selected as soon as the chip is clicked, before the picker has been
        // answered.
        QCOMPARE(state->selection().ids, QStringList{"itm-7"});
        sheet = openPicker(m_window.get());
        QVERIFY(sheet);
        QTest::mouseClick(buttonOf(sheet, "pick-photo-first"), Qt::LeftButton);
        QTest::mouseClick(sheet->useButton(), Qt::LeftButton);
        QTRY_COMPARE(listOf(state->selection().photosByProduct["itm-7"]), QStringList{"primary"});
    }

    void noPickerForOnePhotoOrABulkTick()
    {
        auto* state = new CatalogueBrowserState(*m_api, m_map, true, m_window.get());
        // Three ways to get no picker: a list with one photo, a record with a photo version but no
        // list, and several photos with the picker skipped as in a bulk tick.
        state->selectArticle(jsonLiteral("{'id':'itm-1','photos':[{'id':'primary','version':'1'}]}"), true);
        state->selectArticle(jsonLiteral("{'id':'itm-2','photoVersion':'4'}"), true);
        state->selectArticle(article(), true, PhotoPicker::skip);
        // Posted events are run first, so a picker that was going to open a moment later would
        // already be there when its absence is checked.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!m_window->findChild<MultiPhotoPickerSheet*>());
        QCOMPARE(state->selection().ids, (QStringList{"itm-1", "itm-2", "itm-7"}));
        // Without a picker no choice of photos is stored, not even for itm-7, although the article
        // itself is selected.
        QVERIFY(state->selection().photosByProduct.empty());
    }

    void onePickerAtATime()
    {
        auto* state = new CatalogueBrowserState(*m_api, m_map, true, m_window.get());
        state->selectArticle(article(), true);
        QVERIFY(openPicker(m_window.get()));
        // A second request for the same article while the sheet is open must not stack another one
        // on top. The events are run before counting, so a late sheet would be seen.
        state->pickItemPhotos(article());
        QCoreApplication::processEvents();
        QCOMPARE(m_window->findChildren<MultiPhotoPickerSheet*>().size(), 1);
        m_window->findChild<MultiPhotoPickerSheet*>()->reject();
        QTRY_VERIFY(!m_window->findChild<MultiPhotoPickerSheet*>());
        // Cancelling the first picker stores nothing: the ticks it opened with are not taken as a
        // choice.
        QVERIFY(!state->selection().photosByProduct.contains("itm-7"));
    }
};

QTEST_MAIN(TestPhotoPicker)
#include "test_photo_picker.moc"
