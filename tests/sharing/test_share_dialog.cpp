// The share dialog on screen: its frame, what each stage's body shows for the state and the
// user's rights, the controls that set the state's fields, and the bottom control area as the
// state describes it.
#include "support/test_share_dialog_support.h"

#include "kit/kit_segments.h"
#include "sharing/rate_format_picker.h"
#include "support/shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace sharetest;

// Most tests follow one pattern: open the window and the share dialog, set the state's fields
// directly, call redraw() and look for named widgets on the card. Clicks then show the other
// direction, from a control back into the state. Widgets are looked up again after a redraw,
// because a stage may be drawn anew.
class ShareDialogTest : public ShareDialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(*qApp); }
    // Qt Test runs this after each test function and after each data row, also when one fails, so
    // the next starts without an open dialog.
    void cleanup() { closeShare(); }

    // The rows fit a width of 900 or the window less 40, and a height of 88% of the window or the
    // window less 40, whichever is smaller. For 1400 by 900 that gives 900 and 792; for 800 by 700
    // it gives 760 and 616; for a height of 200 the 88% would be 176, so the 160 left by the
    // margin applies.
    void cardIsNineHundredWideAndMostOfTheHeight_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("card");
        QTest::newRow("wide") << QSize(1400, 900) << QSize(900, 792);
        QTest::newRow("narrow") << QSize(800, 700) << QSize(760, 616);
        QTest::newRow("low") << QSize(1400, 200) << QSize(900, 160);
    }

    // The fetched size named card hides the fixture's card() in this function, which is why the
    // calls go through this->.
    void cardIsNineHundredWideAndMostOfTheHeight()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, card);
        openWindow(window);
        openShare();
        QTRY_COMPARE(this->card()->size(), card);
        // The card keeps its size while its content changes.
        chosen({customerRow("c-1", "Shree Textiles")});
        redraw();
        // Delivers the layout requests the redraw has posted. Without it the size would be
        // compared before a changed layout had its chance to move it.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(this->card()->size(), card);
        // Equal space on both sides: in the 1400 window x must be 250, as 2 * 250 + 900 = 1400,
        // and in the 800 window it must be 20.
        QCOMPARE(2 * this->card()->x() + card.width(), window.width());
    }

    // Escape and a click beside the card would be easy ways to lose a half finished share, so
    // neither may close the dialog. The close button does, and even that waits while an operation
    // runs.
    void onlyItsOwnControlsCloseIt()
    {
        openWindow({1400, 900});
        openShare();
        // Counts finished signals, so a close is noticed even if the dialog were shown again
        // afterwards.
        QSignalSpy closed(m_dialog.get(), &QDialog::finished);
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        // The card is centred and starts at x = 250 here, so the point (2, 2) lies outside it.
        QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(closed.count(), 0);

        state().busy = true;
        redraw();
        QVERIFY(!m_dialog->closeButton()->isEnabled());
        QVERIFY(shown(card(), QStringLiteral("share-busy")));
        // A disabled button ignores click(), so reject() is also called directly: the dialog
        // itself must refuse while busy, whichever way the request comes.
        m_dialog->closeButton()->click();
        m_dialog->reject();
        QVERIFY(m_dialog->isVisible());

        state().busy = false;
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-busy")));
        QCOMPARE(m_dialog->closeButton()->toolTip(), QStringLiteral("Close"));
        click(m_dialog->closeButton());
        // Exactly one finished signal over the whole test, so none of the earlier attempts was
        // merely delayed.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!m_dialog->isVisible());
    }

    // The stage is not stored as one value but follows from several fields of the state. The steps
    // below set one field after another without clearing the earlier ones, which pins down which
    // field wins when several are set.
    void eachStageShowsItsBody()
    {
        openWindow({1400, 900});
        openShare();
        // Choosing customers: the picker, no scrolling body, no recipient chips.
        QVERIFY(shown(card(), QStringLiteral("share-picker")));
        QVERIFY(!m_dialog->stageArea());
        QVERIFY(!shown(card(), QStringLiteral("share-recipient-chips")));
        // A QPointer turns null when its picker is deleted, so the comparison after the redraw
        // cannot succeed with a picker that was destroyed and replaced.
        const QPointer<CatalogueRecipientPicker> picker = m_dialog->picker();
        redraw();
        QCOMPARE(m_dialog->picker(), picker.data());  // kept while the choice lasts

        chosen({customerRow("c-1", "Shree Textiles")});
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-picker")));
        QVERIFY(shown(card(), QStringLiteral("share-recipient-chips")));
        QVERIFY(shown(card(), QStringLiteral("share-progress")));
        QVERIFY(shown(card(), QStringLiteral("share-details")));
        QVERIFY(!shown(card(), QStringLiteral("share-finished")));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-batch-size"))->text(),
                 QStringLiteral("3 items in this batch · larger selections continue in the following batches"));

        reviewing(previewOf({previewItem("a-1", "01 Linen shirt", 0)}));
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-review")));
        QVERIFY(!shown(card(), QStringLiteral("share-details")));

        // The preview is still set here, so this shows that sending takes precedence over the
        // review.
        state().apiSending = true;
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-sending")));
        QVERIFY(!shown(card(), QStringLiteral("share-review")));

        state().apiSending = false;
        // The folder is only a text in the state and need not exist for the stage to be drawn. The
        // preview is still set, so the prepared stage takes precedence over the review as well.
        state().preparedFolder = QStringLiteral("/tmp/none");
        state().approval = jsonLiteral("{'id':'s-1','customer':{'company':'Shree Textiles'},'items':[]}");
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-prepared")));

        // Back to the customer choice: a new picker.
        state().choosingCustomers = true;
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-picker")));
        QVERIFY(!m_dialog->stageArea());
        QVERIFY(!shown(card(), QStringLiteral("share-recipient-chips")));
    }

    // The error is an optional in the state. Setting it adds the line on the next redraw, and
    // resetting it takes the whole label away instead of leaving an empty one.
    void errorStandsUnderTheHeader()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        state().error = QStringLiteral("The customer selection changed. Please review again.");
        redraw();
        auto* error = shown<QLabel>(card(), QStringLiteral("share-error"));
        QVERIFY(error);
        QCOMPARE(error->text(), *state().error);
        QCOMPARE(error->palette().color(QPalette::WindowText), tone(Palette::danger));
        state().error.reset();
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-error")));
    }

    // With no current batch and every attempted article done, the stage is finished. One article
    // missing from done changes the text and brings the retry button.
    void finishedLinesFollowTheFailedCount()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        // An empty current batch is what leads to the finished stage; done and attempted then
        // decide which text it shows.
        state().batches.current.clear();
        state().batches.done = {QStringLiteral("a-1"), QStringLiteral("a-2"), QStringLiteral("a-3")};
        state().batches.attempted = state().batches.done;
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-finished")));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-finished-text"))->text(),
                 QStringLiteral("All selected items have been confirmed or accepted. API acceptance is not a delivery receipt."));
        QVERIFY(!shown(card(), QStringLiteral("share-retry-unfinished")));
        QVERIFY(shown(card(), QStringLiteral("share-progress")));

        // a-2 stays in attempted but leaves done, so two of three are confirmed and the third
        // counts as unfinished.
        state().batches.done.remove(QStringLiteral("a-2"));
        state().batches.statuses.insert(QStringLiteral("a-2"), QStringLiteral("failed"));
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-finished-text"))->text(),
                 QStringLiteral("Finished the other batches. Unfinished items remain selected in Catalogue. Check failed or "
                                "uncertain deliveries before retrying."));
        click(shown(card(), QStringLiteral("share-retry-unfinished")));
        // Retrying fills the current batch again. The preview, approval and folder of the earlier
        // round must be gone, or the dialog would go on with an approval given for other contents.
        QTRY_VERIFY(!state().batches.current.isEmpty());
        QVERIFY(!state().preview && !state().approval && !state().preparedFolder);
    }

    // An empty permissions text stands for a user without an access record, for whom every control
    // is shown. The other rows leave out one or two catalogue rights, and the controls tied to
    // them must disappear.
    void detailsFollowTheRights_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<bool>("stock");
        QTest::addColumn<bool>("photos");
        QTest::newRow("no access record") << QString() << true << true << true;
        QTest::newRow("no rates") << R"(["catalogue.photos","catalogue.stock"])" << false << true << true;
        QTest::newRow("no photos nor stock") << R"(["catalogue.rates"])" << true << false << false;
    }

    void detailsFollowTheRights()
    {
        QFETCH(QString, permissions);
        QFETCH(bool, rates);
        QFETCH(bool, stock);
        QFETCH(bool, photos);
        // Kept in a local so that the bytes behind constData() stay alive while the window is
        // opened.
        const QByteArray keys = permissions.toUtf8();
        openWindow({1400, 900}, permissions.isEmpty() ? nullptr : keys.constData());
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        // Rates chosen from the dialog's starting fields.
        state().fields = {QStringLiteral("name"), QStringLiteral("sku"), QStringLiteral("price")};
        state().includePhotos = false;
        redraw();
        QCOMPARE(bool(shown(card(), QStringLiteral("share-field-price"))), rates);
        QCOMPARE(bool(shown(card(), QStringLiteral("share-rate-label"))), rates);
        QCOMPARE(bool(shown(card(), QStringLiteral("share-rate-format"))), rates);
        QCOMPARE(bool(shown(card(), QStringLiteral("share-field-stock"))), stock);
        QCOMPARE(bool(shown(card(), QStringLiteral("share-include-photos"))), photos);
        QVERIFY(!state().includePhotos);  // kept as it started without the switch
        // The minimum order chip stays in every row, so it depends on none of the rights varied
        // here.
        QVERIFY(shown(card(), QStringLiteral("share-field-minQty")));
    }

    // Each control writes its own field of the state at once, without a further step to apply it.
    // The test clicks the controls and reads the state, then turns busy on to see them all
    // disabled.
    void detailControlsSetTheirFields()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        redraw();
        // Chips stand in their fixed order, the chosen ones selected.
        QStringList order;
        // Collects the visible chips in the order findChildren returns them and marks a checked
        // one with a star, so one comparison covers order, wording and selection. Only the name
        // and the code start out chosen.
        for (auto* chip : card()->findChildren<QPushButton*>())
            if (chip->objectName().startsWith(QLatin1String("share-field-")) && chip->isVisibleTo(card()))
                order << chip->text() + (chip->isChecked() ? QStringLiteral("*") : QString());
        QCOMPARE(order, QStringList({"Article name*", "Article code*", "Stock group", "Size", "Colour", "Pieces per box",
                                     "Set of", "Description", "Rate", "Stock availability", "Minimum order"}));
        // Each chip toggles: sizes was off and is added to the fields, name was on and is taken
        // out.
        click(shown(card(), QStringLiteral("share-field-sizes")));
        QVERIFY(state().fields.contains(QStringLiteral("sizes")));
        click(shown(card(), QStringLiteral("share-field-name")));
        QVERIFY(!state().fields.contains(QStringLiteral("name")));
        // The rate controls depend on the price being chosen. They are missing here and appear
        // after the next click.
        QVERIFY(!shown(card(), QStringLiteral("share-rate-label")));

        click(shown(card(), QStringLiteral("share-field-price")));
        auto* rateLabel = shown<QCheckBox>(card(), QStringLiteral("share-rate-label"));
        QVERIFY(rateLabel && rateLabel->isChecked());
        click(rateLabel);
        // The choice is an optional, so a rate label switched off by the user differs from one
        // never touched, although the box starts out checked in that case.
        QCOMPARE(state().rateLabelChoice, std::optional<bool>(false));
        auto* format = shown<QComboBox>(card(), QStringLiteral("share-rate-format"));
        QVERIFY(format);
        format->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated, which Qt reserves for a choice made by the
        // user, so the test emits it to stand for that choice.
        emit format->activated(1);
        QCOMPARE(state().priceFormat, QStringLiteral("drovex_code"));

        QVERIFY(state().includePhotos);
        click(shown(card(), QStringLiteral("share-include-photos")));
        QVERIFY(!state().includePhotos);

        // While an operation runs every control of the stage waits.
        state().busy = true;
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-field-sku"))->isEnabled());
        QVERIFY(!shown(card(), QStringLiteral("share-include-photos"))->isEnabled());
        QVERIFY(!shown(card(), QStringLiteral("share-rate-label"))->isEnabled());
        QVERIFY(!shown(card(), QStringLiteral("share-rate-format"))->isEnabled());
    }

    // Covers the review's text parts: whom it is for, how to reach them, the warnings and each
    // article's caption. The contact line is then reduced step by step until nothing of it is
    // left.
    void reviewShowsTheCustomerWarningsAndCaptions()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        Json preview = previewOf({previewItem("a-1", "01 Linen shirt\nSize: S, M, L", 0), previewItem("a-2", "02 Kurta", 0)});
        // The second warning is a number on purpose. It must be drawn as the text 7 and neither
        // dropped nor allowed to break the review.
        preview["warnings"] = jsonLiteral("['Article a-3 is archived and left out.', 7]");
        reviewing(preview);
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-review-for"))->text(),
                 QStringLiteral("Nabru Fabrics · Catalogue for Shree Textiles"));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-review-contact"))->text(),
                 QStringLiteral("Contact: Ravi Mehta · +91 9876543210"));
        const auto warnings = allShown<QLabel>(card(), QStringLiteral("share-warning"));
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings[0]->text(), QStringLiteral("Article a-3 is archived and left out."));
        QCOMPARE(warnings[1]->text(), QStringLiteral("7"));
        QCOMPARE(warnings[0]->palette().color(QPalette::WindowText), tone(Palette::warning));
        const auto captions = allShown<QLabel>(card(), QStringLiteral("share-item-caption"));
        QCOMPARE(captions.size(), 2);
        QCOMPARE(captions[0]->text(), QStringLiteral("01 Linen shirt\nSize: S, M, L"));
        // The caption can be selected with the mouse, so the user can copy the text from the
        // review.
        QVERIFY(captions[0]->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        // Without a contact the phone alone; without either no line.
        preview["customer"]["contact"] = "  ";
        reviewing(preview);
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-review-contact"))->text(), QStringLiteral("Phone: +91 9876543210"));
        preview["customer"]["phone"] = "";
        reviewing(preview);
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-review-contact")));
    }

    // With a single photo per article the picture is drawn large, and its checkbox exists only
    // when the bytes are there. Articles with several photos behave differently, as the next test
    // shows.
    void onePhotoShowsOnlyWithItsBytes()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        reviewing(previewOf({previewItem("a-1", "01 Linen shirt", 1), previewItem("a-2", "02 Kurta", 1)}));
        // The bytes of a single photo are stored here under the article id alone, while its
        // widgets and its confirmation use the longer key a-1::primary.
        state().photoBytes.insert(QStringLiteral("a-1"), solidPng(Qt::darkGreen, {300, 400}));
        redraw();
        auto* image = shown<FittedImage>(card(), QStringLiteral("share-photo-a-1::primary"));
        QVERIFY(image);
        QCOMPARE(image->height(), 220);
        // Waits, because the picture need not be ready by the time redraw() returns.
        QTRY_VERIFY(image->shown());
        auto* confirm = shown<QCheckBox>(card(), QStringLiteral("share-confirm-a-1::primary"));
        QVERIFY(confirm);
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-confirm-a-1::primary-text"))->text(), QStringLiteral("Confirm photo"));
        // The second item's photo was not fetched: no picture and nothing to confirm.
        QVERIFY(!shown(card(), QStringLiteral("share-photo-a-2::primary")));
        QVERIFY(!shown(card(), QStringLiteral("share-confirm-a-2::primary")));

        click(confirm);
        QVERIFY(state().confirmedPhotos.contains(QStringLiteral("a-1::primary")));
        // Looked up again instead of reusing the earlier pointer, so the check also holds if the
        // click has led to a new drawing.
        QVERIFY(shown<QCheckBox>(card(), QStringLiteral("share-confirm-a-1::primary"))->isChecked());
        click(shown(card(), QStringLiteral("share-confirm-a-1::primary")));
        QVERIFY(!state().confirmedPhotos.contains(QStringLiteral("a-1::primary")));
    }

    // Each of several photos gets a tile, including the third, for which no bytes are stored. Its
    // tile says that the photo is missing and can still be confirmed, unlike a single photo
    // without bytes.
    void severalPhotosAreTilesThatCanBeConfirmedEvenWhenMissing()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        reviewing(previewOf({previewItem("a-1", "01 Linen shirt", 3)}));
        // With several photos the primary one is stored under its full key, not under the article
        // id alone.
        state().photoBytes.insert(QStringLiteral("a-1::primary"), solidPng(Qt::darkGreen, {300, 400}));
        state().photoBytes.insert(QStringLiteral("a-1::p2"), solidPng(Qt::darkBlue, {300, 400}));
        redraw();
        const QStringList keys{"a-1::primary", "a-1::p2", "a-1::p3"};
        for (const QString& key : keys) QVERIFY2(shown(card(), QStringLiteral("share-photo-tile-") + key), qPrintable(key));
        QCOMPARE(shown(card(), QStringLiteral("share-photo-tile-a-1::primary"))->width(), 170);
        // Searched within the third tile, so a missing mark on another tile would not satisfy the
        // check.
        QVERIFY(shown(shown(card(), QStringLiteral("share-photo-tile-a-1::p3")), QStringLiteral("share-photo-missing")));
        QVERIFY(showsText(shown(card(), QStringLiteral("share-photo-tile-a-1::p3")), QStringLiteral("Photo missing")));
        QCOMPARE(shown<ClampedText>(card(), QStringLiteral("share-confirm-a-1::primary-text"))->text(), QStringLiteral("Confirm · Primary"));
        QCOMPARE(shown<ClampedText>(card(), QStringLiteral("share-confirm-a-1::p2-text"))->text(), QStringLiteral("Confirm · Back"));
        QCOMPARE(shown<ClampedText>(card(), QStringLiteral("share-confirm-a-1::p3-text"))->text(), QStringLiteral("Confirm · Photo 3"));
        click(shown(card(), QStringLiteral("share-confirm-a-1::p3")));
        QVERIFY(state().confirmedPhotos.contains(QStringLiteral("a-1::p3")));

        state().busy = true;
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-confirm-a-1::p2"))->isEnabled());
    }

    // Two recipients whose previews differ: the line counts what "Confirm all photos" confirms and,
    // once that is done, says only where the rest wait.
    void confirmAllLeavesOnlyWhereTheRestWait()
    {
        openWindow({1400, 900});
        // One article is enough here, since the two previews differ only in its number of photos.
        openShare({QStringLiteral("a-1")});
        Json second = customerRow("c-2", "Ravi Stores", "9123456780");
        chosen({customerRow("c-1", "Shree Textiles"), second});
        reviewing(previewOf({previewItem("a-1", "01 Linen shirt", 2)}));
        Json other = previewOf({previewItem("a-1", "01 Linen shirt", 3)}, "Ravi Stores");
        other["customer"]["id"] = "c-2";
        // Confirmations are kept by photo key, not by customer, so both previews share
        // a-1::primary and a-1::p2. The first preview has 2 photos to confirm. Of the 3 in the
        // second, those same 2 are covered by them, which leaves a-1::p3 as the 1 more photo named
        // for Ravi Stores.
        state().previews.insert(QStringLiteral("c-2"), other);
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-photos-remaining"))->text(),
                 QStringLiteral("Confirm each photo below (2 remaining) before sending."));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-photos-elsewhere"))->text(),
                 QStringLiteral("1 more photo to confirm in the preview for Ravi Stores · primary. Open it from the customers above."));

        // Confirms the photos of the open preview only. The line and its button go away, while the
        // note about the other customer stays.
        click(shown(card(), QStringLiteral("share-confirm-all")));
        QVERIFY(!shown(card(), QStringLiteral("share-photos-remaining")));
        QVERIFY(!shown(card(), QStringLiteral("share-confirm-all")));
        QVERIFY(shown(card(), QStringLiteral("share-photos-elsewhere")));
        // Goes through every visible text on the card, so the sentence is also found if it were
        // drawn under another object name.
        for (const QString& text : shownTexts(card()))
            QVERIFY2(!text.startsWith(QStringLiteral("Confirm each photo below")), qPrintable(text));
        saveShot(*card(), QStringLiteral("share-dialog-review-others-wait"));

        click(shown(card(), QStringLiteral("recipient-chip-c-2")));
        // After the switch the same confirmations are measured against the second preview: 3
        // photos less 2 confirmed leaves 1. Nothing waits elsewhere now, as the first customer's
        // photos are all confirmed.
        QTRY_COMPARE(shareui::rowId(state().activeRecipient), QStringLiteral("c-2"));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-photos-remaining"))->text(),
                 QStringLiteral("Confirm each photo below (1 remaining) before sending."));
        QVERIFY(!shown(card(), QStringLiteral("share-photos-elsewhere")));
    }

    // Ticking a photo changes the state and the count of remaining photos, yet the user must not
    // lose their place in a long list. The test therefore ticks the very last photo and compares
    // widgets by pointer, to tell an update in place from a new drawing.
    void tickingPhotosKeepsTheScrollAndTheFocus()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        std::vector<Json> items;
        // Eight articles with two photos each make the body much taller than the view, so there is
        // something to scroll.
        for (int n = 1; n <= 8; ++n) items.push_back(previewItem(("a-" + std::to_string(n)).c_str(), "An article", 2));
        reviewing(previewOf(items));
        redraw();
        QScrollBar* bar = m_dialog->stageArea()->verticalScrollBar();
        // The scroll range is known once the layout has run, so the test waits for it before it
        // scrolls.
        QTRY_VERIFY(bar->maximum() > 400);
        QWidget* first = shown(card(), QStringLiteral("share-item-a-1"));
        QVERIFY(first);
        QWidget* last = shown(card(), QStringLiteral("share-confirm-a-8::p2"));
        m_dialog->stageArea()->ensureWidgetVisible(last);
        const int value = bar->value();
        // At 0 the later comparison would prove nothing, because a view reset to the top would
        // pass as well.
        QVERIFY(value > 0);
        last->setFocus();
        // The space key toggles the focused checkbox, so the tick comes from the keyboard and the
        // focus is really in use.
        QTest::keyClick(last, Qt::Key_Space);
        QVERIFY(state().confirmedPhotos.contains(QStringLiteral("a-8::p2")));
        QCOMPARE(m_dialog->stageArea()->verticalScrollBar()->value(), value);
        // Ticked in place: the same control, now ticked.
        auto* now = shown<QCheckBox>(card(), QStringLiteral("share-confirm-a-8::p2"));
        QCOMPARE(now, last);
        QVERIFY(now->isChecked());
        // The articles that look the same are taken over, not drawn again.
        QCOMPARE(shown(card(), QStringLiteral("share-item-a-1")), first);
        QVERIFY(first->isVisible());
        QCOMPARE(allShown(card(), QStringLiteral("share-item-a-1")).size(), 1);
        QCOMPARE(m_dialog->focusWidget(), now);
    }

    // Here the choice leads to a new drawing of the stage, so nothing can be kept by keeping the
    // widgets. Scroll position and focus have to be carried over to the new ones, the focus by
    // finding the control that matches the old one.
    void aRedrawKeepsTheScrollAndTheFocus()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        std::vector<Json> items;
        // Ten articles with three lines of caption and no photos are enough to make the body
        // scroll.
        for (int n = 1; n <= 10; ++n)
            items.push_back(previewItem(("a-" + std::to_string(n)).c_str(), "An article\nArticle code: LS-9\nSize: S, M, L", 0));
        reviewing(previewOf(items));
        redraw();
        QScrollBar* bar = m_dialog->stageArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        auto* segment = shown<KitSegments>(card(), QStringLiteral("share-mode"))->segment(QStringLiteral("manual"));
        // Scrolls until the mode choice is in view, which gives a position above 0 to be kept.
        m_dialog->stageArea()->ensureWidgetVisible(segment);
        const int value = bar->value();
        QVERIFY(value > 0);
        segment->setFocus();
        QTest::keyClick(segment, Qt::Key_Space);
        QCOMPARE(state().mode, ShareMode::manual);
        // Drawn anew, in the same place, with the focus on the new drawing of the same control.
        auto* again = shown<KitSegments>(card(), QStringLiteral("share-mode"))->segment(QStringLiteral("manual"));
        QVERIFY(again != segment);
        QCOMPARE(m_dialog->stageArea()->verticalScrollBar()->value(), value);
        QCOMPARE(m_dialog->focusWidget(), again);

        // Another stage starts at its top.
        state().apiSending = true;
        // The scroll position belongs to the stage it was reached in. Carried over to the sending
        // stage, it would hide the top of a body the user has not seen yet.
        redraw();
        QCOMPARE(m_dialog->stageArea()->verticalScrollBar()->value(), 0);
    }

    // Each row lists the modes that must be enabled, in the order api, manual, files. Sending
    // through the service takes both whatsapp.send and whatsapp.view, so the send right alone
    // enables nothing. Approving opens manual and files, and the export right opens files alone.
    void modeChoiceFollowsTheRights_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("no access record") << QString() << "api manual files";
        QTest::newRow("sender") << R"(["whatsapp.send","whatsapp.view"])" << "api";
        QTest::newRow("sender who may not see the status") << R"(["whatsapp.send"])" << "";
        QTest::newRow("approver") << R"(["catalogue.approve"])" << "manual files";
        QTest::newRow("export only") << R"(["catalogue.share_export"])" << "files";
    }

    void modeChoiceFollowsTheRights()
    {
        QFETCH(QString, permissions);
        QFETCH(QString, enabled);
        const QByteArray keys = permissions.toUtf8();
        openWindow({1400, 900}, permissions.isEmpty() ? nullptr : keys.constData());
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        reviewing(previewOf({previewItem("a-1", "01 Linen shirt", 0)}));
        redraw();
        auto* modes = shown<KitSegments>(card(), QStringLiteral("share-mode"));
        QVERIFY(modes);
        // Collected in a fixed order and joined with spaces to match the wording of the rows. An
        // empty text means that every mode is disabled.
        QStringList on;
        for (const char* mode : {"api", "manual", "files"})
            if (modes->segment(QString::fromLatin1(mode))->isEnabled()) on << QString::fromLatin1(mode);
        QCOMPARE(on.join(QLatin1Char(' ')), enabled);
    }

    // An approval is given for one way of sharing, so choosing another must withdraw it. The test
    // also follows the line below the choice: the sender for api, a note for manual and neither
    // for files.
    void choosingAModeClearsTheApproval()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        reviewing(previewOf({previewItem("a-1", "01 Linen shirt", 0)}));
        // Set directly, so that the click below has an approval to clear.
        state().approved = true;
        redraw();
        QVERIFY(shown(card(), QStringLiteral("share-sender")));
        QVERIFY(!shown(card(), QStringLiteral("share-manual-note")));
        click(shown<KitSegments>(card(), QStringLiteral("share-mode"))->segment(QStringLiteral("manual")));
        QCOMPARE(state().mode, ShareMode::manual);
        QVERIFY(!state().approved);
        QVERIFY(shown(card(), QStringLiteral("share-manual-note")));
        QVERIFY(!shown(card(), QStringLiteral("share-sender")));
        auto* modes = shown<KitSegments>(card(), QStringLiteral("share-mode"));
        QCOMPARE(modes->current(), QStringLiteral("manual"));
        click(modes->segment(QStringLiteral("files")));
        QVERIFY(!shown(card(), QStringLiteral("share-manual-note")));
        QVERIFY(!shown(card(), QStringLiteral("share-sender")));

        state().busy = true;
        redraw();
        QVERIFY(!shown(card(), QStringLiteral("share-mode"))->isEnabled());
    }

    // The sender line needs a configured service and a connection with a phone to show. No status
    // at all and a configured service without a connection give the same text about inactive
    // sending.
    void senderLineAndMessageCount()
    {
        openWindow({1400, 900});
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        reviewing(previewOf({previewItem("a-1", "01", 0), previewItem("a-2", "02", 0)}));
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-sender"))->text(),
                 QStringLiteral("WhatsApp sending is not active. Set up the official connection in Settings."));
        // With a single recipient there is no count line; it appears below once a second customer
        // is chosen.
        QVERIFY(!shown(card(), QStringLiteral("share-message-count")));
        state().whatsappStatus = jsonLiteral("{'configured':true,'connection':null}");
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-sender"))->text(),
                 QStringLiteral("WhatsApp sending is not active. Set up the official connection in Settings."));
        state().whatsappStatus = jsonLiteral("{'configured':true,'connection':{'id':'w-1','displayPhone':'+91 98200 11223'}}");
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-sender"))->text(), QStringLiteral("Send from: +91 98200 11223"));

        // Two rows: the count of customers and messages over every preview.
        chosen({customerRow("c-1", "Shree Textiles"), customerRow("c-2", "Ganesh Garments")});
        reviewing(previewOf({previewItem("a-1", "01", 0), previewItem("a-2", "02", 0)}));
        // The first preview has 2 items and the second has 1, so the line speaks of 2 customers
        // and up to 3 messages. Without this entry the second customer's messages could not be
        // counted.
        state().previews.insert(QStringLiteral("c-2"), previewOf({previewItem("a-1", "01", 0)}, "Ganesh Garments"));
        redraw();
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-message-count"))->text(),
                 QStringLiteral("2 customers · up to 3 individual messages. Meta charges and customer service windows apply "
                                "separately to each customer."));
    }

    // Follows the two bottom buttons of the details stage. The primary one asks for the preview
    // and fails here, which must leave the stage standing; the secondary one leads back to the
    // customers.
    void stageButtonsRunTheStagesOperations()
    {
        openWindow({1400, 900});
        // The failing answer is in place before anything is clicked, so the first request for a
        // preview already meets it.
        m_routes->answer(QStringLiteral("/catalogue/sharing/preview"), 400, jsonBody(jsonLiteral("{'error':'Choose at least one article.'}")));
        openShare();
        chosen({customerRow("c-1", "Shree Textiles")});
        redraw();
        auto* primary = shown<QPushButton>(card(), QStringLiteral("share-primary"));
        QCOMPARE(primary->text(), QStringLiteral("Review photos and details"));
        click(primary);
        // Exactly one request has gone out. The error is waited for separately, because the answer
        // arrives after the request was counted.
        QTRY_COMPARE(m_routes->countOf(QStringLiteral("/catalogue/sharing/preview")), 1);
        // The failure stands under the header; the stage stays.
        QTRY_VERIFY(shown(card(), QStringLiteral("share-error")));
        QCOMPARE(shown<QLabel>(card(), QStringLiteral("share-error"))->text(), QStringLiteral("Choose at least one article."));
        QVERIFY(shown(card(), QStringLiteral("share-details")));

        auto* secondary = shown<QPushButton>(card(), QStringLiteral("share-secondary"));
        QCOMPARE(secondary->text(), QStringLiteral("Customers"));
        click(secondary);
        // The secondary button changes the state at once, so it is read without waiting. The new
        // picker starts its count at 0 customers.
        QVERIFY(state().choosingCustomers);
        QVERIFY(shown(card(), QStringLiteral("share-picker")));
        QCOMPARE(shown<QPushButton>(card(), QStringLiteral("share-primary"))->text(), QStringLiteral("Next · 0 customers"));
    }

    // Builds the bottom area on its own from a hand filled ShareControls, apart from the dialog,
    // so texts and enabled states come from the controls and not from the stage. The state is
    // passed along because the approval box writes into it.
    void controlsAreaDrawsWhatTheStateDescribes()
    {
        openWindow({1400, 900});
        openShare();
        ShareControls controls;
        controls.confirmLineShown = true;
        controls.photosRemaining = 2;
        controls.approvalShown = true;
        controls.approvalText = QStringLiteral("I approve these photos and details for this customer and have permission to share them.");
        controls.secondaryShown = true;
        controls.secondaryText = QStringLiteral("Change details");
        controls.secondaryEnabled = true;
        controls.primaryText = QStringLiteral("Approve and send on WhatsApp");
        // Disabled here whatever the approval says, which shows that the area takes this from the
        // controls and does not work it out itself.
        controls.primaryEnabled = false;
        auto holder = std::make_unique<QWidget>();
        holder->resize(852, 200);
        QWidget* area = shareControlsArea(state(), controls, holder.get());
        // The holder has no layout to place the area, so it gets its size by hand: the full width
        // and the height it asks for. The width check on the primary button depends on it.
        area->resize(852, area->sizeHint().height());
        holder->show();
        auto* remaining = shown<QLabel>(area, QStringLiteral("share-photos-remaining"));
        QCOMPARE(remaining->text(), QStringLiteral("Confirm each photo below (2 remaining) before sending."));
        QCOMPARE(remaining->palette().color(QPalette::WindowText), tone(Palette::danger));
        QVERIFY(shown(area, QStringLiteral("share-confirm-all"))->isEnabled());
        QCOMPARE(shown<QLabel>(area, QStringLiteral("share-approve-text"))->text(), controls.approvalText);
        auto* secondary = shown<QPushButton>(area, QStringLiteral("share-secondary"));
        QCOMPARE(secondary->text(), QStringLiteral("Change details"));
        auto* primary = shown<QPushButton>(area, QStringLiteral("share-primary"));
        QCOMPARE(primary->text(), controls.primaryText);
        QVERIFY(!primary->isEnabled());
        // The primary button takes most of the row.
        QVERIFY(primary->width() > area->width() / 2);

        QVERIFY(!state().approved);
        // The box and its text both toggle the same approval: the first click turns it on, the
        // click on the text turns it off again.
        click(shown(area, QStringLiteral("share-approve")));
        QVERIFY(state().approved);
        click(shown(area, QStringLiteral("share-approve-text")));
        QVERIFY(!state().approved);

        controls.busy = true;
        controls.confirmLineShown = false;
        controls.secondaryShown = false;
        // A second area in the same holder. A child added to a parent that is already visible
        // stays hidden until it is shown, so this one is searched with findChild and not with
        // shown().
        QWidget* busy = shareControlsArea(state(), controls, holder.get());
        // Searching inside the new area matters, since the first one is still in the holder with
        // widgets of the same names.
        QVERIFY(!busy->findChild<QWidget*>(QStringLiteral("share-photos-remaining")));
        QVERIFY(!busy->findChild<QWidget*>(QStringLiteral("share-secondary")));
        QVERIFY(!busy->findChild<QWidget*>(QStringLiteral("share-approve"))->isEnabled());
    }
};

QTEST_MAIN(ShareDialogTest)
#include "test_share_dialog.moc"
