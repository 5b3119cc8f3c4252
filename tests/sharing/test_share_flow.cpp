// The share dialog's flow up to the approval: the mode the rights give, the bottom controls of
// each stage, what the selection carries, the review's checks and photos, and the approval.
#include "test_share_flow_service.h"

#include <QImage>
#include <QtTest>

// Each test starts the scripted service, opens a dialog state with makeState, drives it with
// choose, chooseCustomers and review (reviewFor does these in one call) and then compares
// controls() and the request bodies the service recorded. Scripting through m_share has to come
// before the review, because the previews are asked for there. The tests are independent: each has
// its own service and state.
class TestShareFlow : public ShareFlowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also when a QCOMPARE has
    // returned early, so a failed row cannot leave its service running for the next one.
    void cleanup() { stopService(); }

    // The rows pin the order in which the mode is chosen: the messaging service first, then the
    // desktop hand-over, and files when neither is allowed.
    void modeFollowsTheRights_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QString>("mode");
        // An empty array stands for a user without an access record. The test body turns it into a
        // null pointer.
        QTest::newRow("no access record") << QByteArray() << "api";
        QTest::newRow("owner without keys") << QByteArray("owner") << "api";
        // Both rights are needed for "api". With whatsapp.send alone the next two rows fall
        // through to "files" or "manual".
        QTest::newRow("may send and see the status") << QByteArray("[\"whatsapp.send\",\"whatsapp.view\"]") << "api";
        // The status of the connection is refused without the view right: the review could never
        // be approved in that mode.
        QTest::newRow("may send, not see the status") << QByteArray("[\"whatsapp.send\"]") << "files";
        QTest::newRow("may send, not see the status, desktop hand-over")
            << QByteArray("[\"whatsapp.send\",\"catalogue.share_manual\"]") << "manual";
        QTest::newRow("desktop hand-over") << QByteArray("[\"catalogue.share_manual\"]") << "manual";
        // The approve right is enough for the desktop mode on its own, without
        // catalogue.share_manual.
        QTest::newRow("approver: desktop as approve") << QByteArray("[\"catalogue.approve\"]") << "manual";
        QTest::newRow("neither") << QByteArray("[\"catalogue.view\"]") << "files";
    }
    void modeFollowsTheRights()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QString, mode);
        // constData() of an empty QByteArray points to an empty string and is never null, so the
        // missing access record must be mapped to nullptr by hand.
        startService(permissions.isEmpty() ? nullptr : permissions.constData());
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        // The mode is already settled when the dialog opens, before a customer is chosen.
        QCOMPARE(shareModeKey(state.mode), mode);
        QCOMPARE(state.stage(), ShareStage::ChoosingCustomers);
    }

    // The button counts the chosen customers, and the way forward and back between the first two
    // stages keeps the choice.
    void nextNamesTheChosenCustomers()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QCOMPARE(state.controls().primaryText, QStringLiteral("Next · 0 customers"));
        QVERIFY(!state.controls().primaryEnabled);
        QVERIFY(!state.controls().secondaryShown);
        // The primary action is run although the button is disabled: the state itself must refuse
        // to go on without a customer, and not rely on the widget.
        state.runPrimary();
        QCOMPARE(state.stage(), ShareStage::ChoosingCustomers);

        state.choose(QStringLiteral("c1"), chosenEntry("c1", "primary", "9876543210"));
        // One customer gets the singular and two the plural, so both forms are checked on the way.
        QCOMPARE(state.controls().primaryText, QStringLiteral("Next · 1 customer"));
        QVERIFY(state.controls().primaryEnabled);
        state.choose(QStringLiteral("c2"), chosenEntry("c2", "primary", "+44 20 7946 0000"));
        QCOMPARE(state.controls().primaryText, QStringLiteral("Next · 2 customers"));

        state.runPrimary();
        QCOMPARE(state.stage(), ShareStage::ChoosingDetails);
        // Leaving the first stage makes a recipient active. Here it is c1, the one chosen first.
        QCOMPARE(text((*state.activeRecipient)["id"]), QStringLiteral("c1"));
        const ShareControls details = state.controls();
        QCOMPARE(details.primaryText, QStringLiteral("Review photos and details"));
        QCOMPARE(details.secondaryText, QStringLiteral("Customers"));
        QVERIFY(details.secondaryEnabled);
        QVERIFY(!details.approvalShown);
        // In the details stage the secondary button leads back to the customers. Both entries must
        // still be chosen afterwards.
        state.runSecondary();
        QCOMPARE(state.stage(), ShareStage::ChoosingCustomers);
        QCOMPARE(int(state.chosenCustomers.size()), 2);
    }

    // A review with neither photos nor a field would show nothing to approve, so the button waits
    // for one of the two.
    void reviewNeedsPhotosOrAField()
    {
        startService();
        // Photos are switched off in the setup because photos alone would be enough to enable the
        // review, and the effect of the field would not show.
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")}, [](CatalogueShareSetup& setup) {
            setup.includePhotos = false;
            setup.initialFields = QStringList();
        });
        state.choose(QStringLiteral("c1"), chosenEntry("c1", "primary", "9876543210"));
        state.chooseCustomers();
        QVERIFY(!state.controls().primaryEnabled);
        // One field is enough, and controls() reflects it on the next call without a further step.
        state.fields.insert(QStringLiteral("sizes"));
        QVERIFY(state.controls().primaryEnabled);
    }

    // Rates and stock leave only for a user who may see them, whatever the starting fields say.
    void selectionCarriesOnlyVisibleFields_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QStringList>("sent");
        // The expected list is in the order the selection is sent in. The setup below gives the
        // same fields in reverse, so the comparison checks the order as well as the content.
        const QStringList all{"name", "sku", "price", "stock"};
        QTest::newRow("owner") << QByteArray("owner") << all;
        QTest::newRow("no access record") << QByteArray() << all;
        // Rates and stock depend on separate rights: this row keeps the price and loses the stock,
        // the next one does the opposite. Name and sku stay in every row.
        QTest::newRow("rates only") << QByteArray("[\"whatsapp.send\",\"catalogue.photos\",\"catalogue.rates\"]") << QStringList{"name", "sku", "price"};
        QTest::newRow("stock only") << QByteArray("[\"whatsapp.send\",\"catalogue.photos\",\"catalogue.stock\"]") << QStringList{"name", "sku", "stock"};
        QTest::newRow("neither") << QByteArray("[\"whatsapp.send\",\"catalogue.photos\"]") << QStringList{"name", "sku"};
    }
    void selectionCarriesOnlyVisibleFields()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QStringList, sent);
        startService(permissions.isEmpty() ? nullptr : permissions.constData());
        CatalogueShareDialogState& state = makeState({QStringLiteral("A"), QStringLiteral("B")}, [](CatalogueShareSetup& setup) {
            // All four fields are asked for in every row, so a field missing from the request was
            // removed because of the rights and not because nobody chose it.
            setup.initialFields = QStringList{"stock", "price", "sku", "name"};
            // Photos are ticked for B only. A must then be absent from selectedPhotos, not present
            // with an empty list.
            setup.selectedPhotos.insert(QStringLiteral("B"), {QStringLiteral("p2")});
        });
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));

        // The body the service received is checked, not the state's own fields, so the whole way
        // from the setup to the request is covered.
        const Json selection = m_share->bodiesTo(QStringLiteral("/catalogue/sharing/preview")).value(0);
        QStringList fields;
        for (const Json& key : selection["fields"]) fields << text(key);
        QCOMPARE(fields, sent);
        QCOMPARE(selection["customerId"], Json("c1"));
        // The request names the kind of number, "primary" or "secondary". The digits themselves
        // are not what is compared here.
        QCOMPARE(selection["recipientPhone"], Json("primary"));
        QCOMPARE(selection["recipientIds"], jsonLiteral("['c1']"));
        // The articles keep the order in which the dialog was opened. jsonLiteral lets the
        // expected JSON be written with single quotes.
        QCOMPARE(selection["productIds"], jsonLiteral("['A','B']"));
        QCOMPARE(selection["selectedPhotos"], jsonLiteral("{'B':['p2']}"));
        QCOMPARE(selection["photos"], Json(true));
        QCOMPARE(selection["priceFormat"], Json("plain"));
        QCOMPARE(selection["showRateLabel"], Json(true));
    }

    // Two kinds of "nothing" are sent differently: without ticked photos for the batch the
    // selectedPhotos key is left out, while an empty choice of fields is still sent as an empty
    // array.
    void selectionLeavesOutUntickedPhotosAndKeepsEmptyFields()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")}, [](CatalogueShareSetup& setup) {
            setup.initialFields = QStringList();
            setup.selectedPhotos.insert(QStringLiteral("Z"), {QStringLiteral("p2")});  // not in the batch
        });
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        const Json selection = m_share->bodiesTo(QStringLiteral("/catalogue/sharing/preview")).value(0);
        // The ticks for Z are the only ones in the setup. Once they are dropped nothing remains,
        // so the key itself must go.
        QVERIFY(!selection.contains("selectedPhotos"));
        QCOMPARE(selection["fields"], Json::array());
    }

    // Each row breaks the review in one way and names the message the user sees. All of them must
    // end in the same state: nothing kept, not busy, and ready for another try.
    void reviewFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("preview of another customer") << "customer" << "The customer selection changed. Please review again.";
        // The row asks for the secondary number. An answer that does not say so must be treated as
        // a mismatch, or the user would review one number and send to another.
        QTest::newRow("preview for the primary number of a secondary row")
            << "number" << "The customer selection changed. Please review again.";
        QTest::newRow("photo version differs between recipients")
            << "photo" << "An article photo changed during review. Prepare the review again.";
        QTest::newRow("preview refused") << "refused" << "The catalogue is being updated. Try again.";
    }
    void reviewFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        // Two recipients are used so that c1 gets a good preview and c2 the faulty one in the
        // customer and photo rows. The check for empty previews then proves that a good one is not
        // kept alone.
        std::vector<Json> entries{chosenEntry("c1", "primary", "9876543210"), chosenEntry("c2", "primary", "+44 20 7946 0000")};
        // The service answers the preview asked for c2 with customer c9.
        if (fault == QLatin1String("customer")) m_share->previewCustomerFor.insert(QStringLiteral("c2"), QStringLiteral("c9"));
        if (fault == QLatin1String("number")) {
            // The service leaves the number out, which means the primary one.
            entries = {chosenEntry("c1", "secondary", "9876543210", "9123456780")};
            m_share->echoRecipientPhone = false;
        }
        // Article A gets version 4 for c2 only. The same photo would then differ between the two
        // recipients of one review.
        if (fault == QLatin1String("photo")) m_share->photoVersionFor[QStringLiteral("c2/primary")].insert(QStringLiteral("A"), QStringLiteral("4"));
        // This is the one fault in which the request itself is refused. In the others the service
        // answers and the state rejects what it says.
        if (fault == QLatin1String("refused")) m_share->previewStatus = 503;

        for (const Json& entry : entries) state.choose(text(entry["id"]), entry);
        state.chooseCustomers();
        // The review task ends normally even when the review fails. The failure is reported
        // through state.error, so ok() here does not mean that a preview exists.
        QVERIFY(settle(state.review()).ok());

        QCOMPARE(state.error.value_or(QString()), message);
        // The review is all or nothing: one bad answer drops the previews of every recipient, and
        // no preview is left on screen.
        QVERIFY(state.previews.isEmpty());
        QVERIFY(!state.preview);
        QVERIFY(!state.busy);
        QCOMPARE(state.stage(), ShareStage::ChoosingDetails);
        QVERIFY(state.controls().primaryEnabled);  // the user may review again
    }

    // A customer chosen with both numbers becomes two rows. The second one has the row id
    // "c1-secondary", and previews and approvals are stored under it, while the requests still
    // carry the customer id c1.
    void aSecondaryNumberIsReviewedAsItsOwnRow()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "both", "9876543210", "9123456780")}));
        QVERIFY(!state.error);
        // One entry was chosen, yet two previews must be kept. If both were stored under the
        // customer id, the second would overwrite the first.
        QCOMPARE(state.previews.keys().size(), 2);
        QVERIFY(state.previews.contains(QStringLiteral("c1")));
        QVERIFY(state.previews.contains(QStringLiteral("c1-secondary")));
        const QList<Json> sent = m_share->bodiesTo(QStringLiteral("/catalogue/sharing/preview"));
        QCOMPARE(sent.size(), 2);
        // The row id must not leak into the request. Only recipientPhone tells the second request
        // from the first.
        QCOMPARE(sent[1]["customerId"], Json("c1"));
        QCOMPARE(sent[1]["recipientPhone"], Json("secondary"));
        QCOMPARE(sent[1]["recipientIds"], jsonLiteral("['c1']"));

        // Its approval is compared the same way and kept under the row.
        const auto approved = settle(state.approveFor(state.recipients->rows[1], QStringLiteral("manual")));
        QVERIFY2(approved.ok(), qPrintable(approved.message()));
        QVERIFY(state.approvals.contains(QStringLiteral("c1-secondary")));
        // The approval sends the selection again, and it must name the secondary number just as
        // the preview did.
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/approve")).value(0)["selection"]["recipientPhone"], Json("secondary"));
    }

    // The review collects the photos of all previews before loading them, or remembers what it has
    // loaded; either way a photo with the same id and version is requested once.
    void twoPreviewsLoadASharedPhotoOnce()
    {
        startService();
        // The article is scripted for every recipient, so c1 and c2 get the same photo id and
        // version.
        m_share->articles[QStringLiteral("A")].photos = jsonLiteral("[{'photoId':'primary','version':'3','label':'Front'}]");
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210"), chosenEntry("c2", "primary", "+44 20 7946 0000")}));
        QCOMPARE(state.previews.size(), 2);
        QCOMPARE(m_share->photoRequests(QStringLiteral("A")), 1);
        // The image of an article is found under the plain article id. Keys with a photo id are
        // covered by threePhotosKeepTheirOwnImages.
        QVERIFY(!state.photoBytes.value(QStringLiteral("A")).isEmpty());
    }

    // A recipient who already has every article of the batch is skipped by the review, so no
    // preview is requested and no approval asked for that row.
    void aRecipientWithNothingOutstandingGetsNoPreview()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        state.choose(QStringLiteral("c1"), chosenEntry("c1", "primary", "9876543210"));
        state.choose(QStringLiteral("c2"), chosenEntry("c2", "primary", "+44 20 7946 0000"));
        state.chooseCustomers();
        // The only article is marked as confirmed for c1 before the review starts. c2 still needs
        // it.
        state.recipients->confirm(QStringLiteral("c1"), {QStringLiteral("A")}, QStringLiteral("confirmed_in_whatsapp"));
        QVERIFY(settle(state.review()).ok());
        QCOMPARE(m_share->previews(), 1);
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/preview")).value(0)["customerId"], Json("c2"));
        // The first row with outstanding articles is shown.
        QCOMPARE(text((*state.activeRecipient)["id"]), QStringLiteral("c2"));
        // The preview on screen belongs to the active recipient, so it must be set although the
        // first row was skipped.
        QVERIFY(state.preview);
    }

    // A single photo with a version needs no confirmation of its own, because the approval covers
    // it. Several photos, or one without a version, have to be confirmed one by one.
    void photosToConfirm_data()
    {
        QTest::addColumn<QByteArray>("photos");
        QTest::addColumn<QByteArray>("photoVersion");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("requested");  // the photo route asked, with its version
        // One photo with a version: nothing remains, and the request leaves out the photo id and
        // carries the version as a query.
        QTest::newRow("one photo with a version") << QByteArray("[{'photoId':'primary','version':'5','label':'Front'}]")
                                                  << QByteArray("null") << 0 << "/catalogue/sharing/photos/A?version=5";
        // Three photos: all three wait, and the request names the photo in its path. The third is
        // checked, so loading just the first would not pass.
        QTest::newRow("three photos") << QByteArray("[{'photoId':'p1','version':'1','label':''},{'photoId':'p2','version':'1','label':''},"
                                                    "{'photoId':'p3','version':'1','label':''}]")
                                      << QByteArray("null") << 3 << "/catalogue/sharing/photos/A/p3?version=1";
        // Without a version the single photo has to be confirmed. An empty request column means
        // that the test looks for no photo request in this row.
        QTest::newRow("one photo without a version") << QByteArray("[{'photoId':'p1','label':'Back'}]") << QByteArray("null") << 1 << "";
        // The photo list is empty but the article has a version of its own, and the image is
        // loaded with that version.
        QTest::newRow("only a photo version") << QByteArray("[]") << QByteArray("7") << 0 << "/catalogue/sharing/photos/A?version=7";
    }
    void photosToConfirm()
    {
        QFETCH(QByteArray, photos);
        QFETCH(QByteArray, photoVersion);
        QFETCH(int, remaining);
        QFETCH(QString, requested);
        startService();
        // The initializer takes the photo list first and the article's own photo version second.
        m_share->articles[QStringLiteral("A")] = ScriptedArticle{jsonLiteral(photos.constData()), jsonLiteral(photoVersion.constData())};
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));

        const ShareControls c = state.controls();
        QCOMPARE(c.photosRemaining, remaining);
        // The confirm line, its text and allPhotosConfirmed() must all agree with the count: with
        // 0 remaining the line is hidden and its text empty.
        QCOMPARE(c.confirmLineShown, remaining > 0);
        QCOMPARE(c.confirmLineText.isEmpty(), remaining == 0);
        QVERIFY(c.approvalShown);
        QCOMPARE(state.allPhotosConfirmed(), remaining == 0);
        if (!requested.isEmpty()) {
            bool asked = false;
            // The log also holds the previews and other requests, so the loop looks for one match.
            // The target is compared whole, with its query, so a wrong version fails.
            for (const ReceivedRequest& request : m_routes->server().requests()) asked |= QString::fromUtf8(request.target) == "/api" + requested;
            QVERIFY2(asked, qPrintable(requested));
        }

        // The tick alone does not enable the approval while photos wait.
        state.setApproved(true);
        // With three photos waiting the ticked approval stays disabled. With none waiting the tick
        // is enough.
        QCOMPARE(state.controls().primaryEnabled, remaining == 0);
        // This runs in the rows with nothing remaining too, where it must leave the approval
        // enabled.
        state.confirmAllPhotos();
        QCOMPARE(state.controls().photosRemaining, 0);
        QVERIFY(state.controls().primaryEnabled);
    }

    // Each photo of an article is stored under "article::photo", so that the confirmation line and
    // the images refer to the same photo.
    void threePhotosKeepTheirOwnImages()
    {
        startService();
        m_share->articles[QStringLiteral("A")].photos =
            jsonLiteral("[{'photoId':'p1','version':'1'},{'photoId':'p2','version':'1'},{'photoId':'p3','version':'1'}]");
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        QCOMPARE(state.controls().photosRemaining, 3);
        QCOMPARE(state.controls().confirmLineText, QStringLiteral("Confirm each photo below (3 remaining) before sending."));
        // The plain key "A" must be there next to the three photo keys, for readers that ask for
        // an article's image without naming a photo.
        for (const char* key : {"A::p1", "A::p2", "A::p3", "A"}) QVERIFY2(state.photoBytes.contains(QLatin1String(key)), key);
        state.setPhotoConfirmed(QStringLiteral("A::p2"), true);
        QCOMPARE(state.controls().photosRemaining, 2);
        // A confirmation can be taken back: the count goes from 3 to 2 and returns to 3.
        state.setPhotoConfirmed(QStringLiteral("A::p2"), false);
        QCOMPARE(state.controls().photosRemaining, 3);
    }

    // The messaging service is shown the reduced preview it sends; the other modes keep the
    // service's image as it is.
    void reviewImagesFollowTheMode_data()
    {
        // The rows differ in the mode alone. The service hands out the same large image each time.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("messaging service") << "api" << true;
        QTest::newRow("desktop") << "manual" << false;
        QTest::newRow("files") << "files" << false;
    }
    void reviewImagesFollowTheMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, reduced);
        startService();
        // The source must be clearly wider than the reduced size, or a reduced and an untouched
        // image could not be told apart by their width.
        m_share->photoSize = QSize(1200, 800);
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        // The mode is set before the review, because the images are prepared during the review for
        // the mode in force then.
        state.setMode(*shareModeOf(mode));
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        // photoBytes holds an encoded image, so it is decoded first. The null check keeps broken
        // data, whose width is 0, from passing as reduced.
        const QImage image = QImage::fromData(state.photoBytes.value(QStringLiteral("A")));
        QVERIFY(!image.isNull());
        // For "manual" and "files" this demands the opposite: the width must not be below the 1200
        // the service sent.
        QCOMPARE(image.width() < 1200, reduced);
        if (reduced) QVERIFY(image.width() <= 540);
    }

    // "Confirm all photos" confirms the preview on screen, and its line counts just those; another
    // recipient's different photos wait until the user looks at them, and the line under it says
    // whose they are.
    void confirmAllConfirmsOnlyThePhotosShown()
    {
        startService();
        // Both recipients get p1 in the same version, and each has one photo of its own: p2 for
        // c1, p3 for c2.
        m_share->photosFor[QStringLiteral("c1/primary")].insert(QStringLiteral("A"), jsonLiteral("[{'photoId':'p1','version':'1'},{'photoId':'p2','version':'1'}]"));
        m_share->photosFor[QStringLiteral("c2/primary")].insert(QStringLiteral("A"), jsonLiteral("[{'photoId':'p1','version':'1'},{'photoId':'p3','version':'1'}]"));
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        Json second = chosenEntry("c2", "primary", "+44 20 7946 0000");
        // The line about the other preview names the company, so c2 gets a name that can be
        // recognised in the text.
        second["company"] = "Ravi Stores";
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210"), second}));
        ShareControls c = state.controls();
        // The preview for c1 shows p1 and p2, so 2 remain here. c2 holds p1 and p3, but p1 is
        // already counted on screen, which leaves 1 elsewhere.
        QCOMPARE(c.photosRemaining, 2);
        QCOMPARE(c.confirmLineText, QStringLiteral("Confirm each photo below (2 remaining) before sending."));
        QCOMPARE(c.photosElsewhere, 1);
        QCOMPARE(c.elsewhereText,
                 QStringLiteral("1 more photo to confirm in the preview for Ravi Stores · primary. Open it from the customers above."));

        state.confirmAllPhotos();
        // The keys carry no recipient: confirming A::p1 in the preview for c1 also covers it for
        // c2. A::p3 must not slip in.
        QCOMPARE(state.confirmedPhotos, (QSet<QString>{"A::p1", "A::p2"}));
        state.setApproved(true);
        c = state.controls();
        // Nothing below waits: no count and no button, only where the rest are.
        QCOMPARE(c.photosRemaining, 0);
        QVERIFY(!c.confirmLineShown);
        QCOMPARE(c.photosElsewhere, 1);
        QVERIFY(c.elsewhereText.contains(QStringLiteral("Ravi Stores")));
        // The tick is set and nothing waits on screen, yet the approval stays closed because of p3
        // in the other preview.
        QVERIFY(!c.primaryEnabled);

        // Switching the recipient moves the same open photo from "elsewhere" to "here": the counts
        // change from 0 and 1 to 1 and 0.
        state.viewCustomer(state.recipients->rows[1]);
        QCOMPARE(text((*state.preview)["customer"]["id"]), QStringLiteral("c2"));
        c = state.controls();
        QCOMPARE(c.photosRemaining, 1);
        QCOMPARE(c.photosElsewhere, 0);
        QVERIFY(c.elsewhereText.isEmpty());
        state.confirmAllPhotos();
        QCOMPARE(state.controls().photosRemaining, 0);
        // The tick set while c1 was on screen still holds. Looking at another recipient does not
        // clear it, unlike a change of mode.
        QVERIFY(state.controls().primaryEnabled);
        QCOMPARE(state.controls().primaryText, QStringLiteral("Approve and send to 2 customers"));
    }

    // Three recipients, two of them with photos of their own: the line names both.
    void photosElsewhereNameEveryPreviewThatHoldsThem()
    {
        startService();
        // The six photos are all different, so nothing is shared: confirming the two of c1 leaves
        // 2 for c2 and 2 for c3, which gives the 4 below.
        m_share->photosFor[QStringLiteral("c1/primary")].insert(QStringLiteral("A"), jsonLiteral("[{'photoId':'p1','version':'1'},{'photoId':'p2','version':'1'}]"));
        m_share->photosFor[QStringLiteral("c2/primary")].insert(QStringLiteral("A"), jsonLiteral("[{'photoId':'p3','version':'1'},{'photoId':'p4','version':'1'}]"));
        m_share->photosFor[QStringLiteral("c3/primary")].insert(QStringLiteral("A"), jsonLiteral("[{'photoId':'p5','version':'1'},{'photoId':'p6','version':'1'}]"));
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        std::vector<Json> rows{chosenEntry("c1", "primary", "9876543210"), chosenEntry("c2", "primary", "9876543211"),
                               chosenEntry("c3", "primary", "9876543212")};
        rows[1]["company"] = "Ravi Stores";
        rows[2]["company"] = "Meena Fabrics";
        QVERIFY(reviewFor(state, rows));
        state.confirmAllPhotos();
        const ShareControls c = state.controls();
        QCOMPARE(c.photosRemaining, 0);
        QCOMPARE(c.photosElsewhere, 4);
        // With two previews the names are joined by "and", and the words "photos", "previews" and
        // "them" change to the plural.
        QCOMPARE(c.elsewhereText, QStringLiteral("4 more photos to confirm in the previews for Ravi Stores · primary and "
                                                 "Meena Fabrics · primary. Open them from the customers above."));
    }

    // Approving takes the approve right and the right of the chosen mode. The mode "api" also
    // needs a live connection. Each refused row lacks just one of these.
    void approvalNeedsEveryCondition_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("api with a connection") << QByteArray() << true << "api" << true;
        QTest::newRow("api without a connection") << QByteArray() << false << "api" << false;
        // The missing connection must not block a mode that sends nothing itself.
        QTest::newRow("files without a connection") << QByteArray() << false << "files" << true;
        QTest::newRow("no approve right") << QByteArray("[\"whatsapp.send\",\"catalogue.share_manual\"]") << true << "manual" << false;
        // The user may approve, but the mode is set to "api" without the right to send.
        QTest::newRow("no right of the mode") << QByteArray("[\"catalogue.approve\"]") << true << "api" << false;
        QTest::newRow("api, sending without the status right")
            << QByteArray("[\"whatsapp.send\",\"catalogue.approve\"]") << true << "api" << false;
        QTest::newRow("api, sending with the status right")
            << QByteArray("[\"whatsapp.send\",\"whatsapp.view\",\"catalogue.approve\"]") << true << "api" << true;
    }
    void approvalNeedsEveryCondition()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(bool, connected);
        QFETCH(QString, mode);
        QFETCH(bool, enabled);
        startService(permissions.isEmpty() ? nullptr : permissions.constData());
        // The connection is scripted before the state is made, so no status read from an earlier
        // setting can be held.
        m_share->connected = connected;
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        // The mode is forced here, even to one the rights would not have chosen. It must come
        // before setApproved, because a change of mode clears the tick and every row would end
        // disabled.
        state.setMode(*shareModeOf(mode));
        state.setApproved(true);
        QCOMPARE(state.controls().primaryEnabled, enabled);
    }

    // The tick is given for one way of sharing. After a change of mode the user has to tick again,
    // although the review itself stays.
    void changingTheModeClearsTheTick()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        state.setApproved(true);
        QVERIFY(state.controls().primaryEnabled);
        state.setMode(ShareMode::manual);
        QVERIFY(!state.approved);
        QVERIFY(!state.controls().primaryEnabled);
        QCOMPARE(state.controls().primaryText, QStringLiteral("Approve and prepare WhatsApp sharing"));
    }

    // The sentence names the number of items or of customers, and the button names what happens
    // next in the mode.
    void approvalTexts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("customers");
        QTest::addColumn<QString>("tick");
        QTest::addColumn<QString>("primary");
        // The item count appears for one customer in the desktop mode. The two rows below have the
        // same three items and do not mention them.
        QTest::newRow("one customer, desktop")
            << "manual" << 1 << "I approve these photos and details for all 3 selected items for this customer and have permission to share them."
            << "Approve and prepare WhatsApp sharing";
        QTest::newRow("one customer, messaging service")
            << "api" << 1 << "I approve these photos and details for this customer and have permission to share them."
            << "Approve and send on WhatsApp";
        QTest::newRow("one customer, files")
            << "files" << 1 << "I approve these photos and details for this customer and have permission to share them."
            << "Approve and prepare files";
        // With two customers the customer count takes the place of the item count, in the desktop
        // mode too.
        QTest::newRow("two customers")
            << "manual" << 2 << "I approve these photos and details for all 2 selected customers and have permission to share them."
            << "Approve and prepare WhatsApp sharing";
    }
    void approvalTexts()
    {
        QFETCH(QString, mode);
        QFETCH(int, customers);
        QFETCH(QString, tick);
        QFETCH(QString, primary);
        startService();
        // A is given twice. Duplicates are dropped, so the four ids make the three items named in
        // the first row.
        CatalogueShareDialogState& state = makeState({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")});
        state.setMode(*shareModeOf(mode));
        std::vector<Json> entries{chosenEntry("c1", "primary", "9876543210")};
        if (customers == 2) entries.push_back(chosenEntry("c2", "primary", "+44 20 7946 0000"));
        QVERIFY(reviewFor(state, entries));
        QCOMPARE(state.controls().approvalText, tick);
        QCOMPARE(state.controls().primaryText, primary);
        QCOMPARE(state.controls().secondaryText, QStringLiteral("Change details"));
    }

    // An approval is kept per row and used again, so a repeated step cannot create a second share
    // for the same recipient.
    void approvingARowTwiceAsksOnceAndLocksTheCustomers()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        // The row is copied, so both calls get the same value whatever happens to the recipient
        // list in between.
        const Json row = state.recipients->rows.front();
        const auto first = settle(state.approveFor(row, QStringLiteral("pdf")));
        const auto second = settle(state.approveFor(row, QStringLiteral("pdf")));
        QVERIFY(first.ok() && second.ok());
        // The second call must be answered from the stored approval: one request, and the same
        // share id for both.
        QCOMPARE(m_share->approvals(), 1);
        QCOMPARE((*second.value)["id"], (*first.value)["id"]);
        const Json sent = m_share->bodiesTo(QStringLiteral("/catalogue/sharing/approve")).value(0);
        // The token comes from the preview of this very row. It ties the approval to what was
        // reviewed.
        QCOMPARE(sent["reviewToken"], Json("token-c1/primary"));
        QCOMPARE(sent["approved"], Json(true));
        QCOMPARE(sent["purpose"], Json("pdf"));

        // Back in the details stage the customer choice stays locked.
        state.edit();
        QCOMPARE(state.stage(), ShareStage::ChoosingDetails);
        QCOMPARE(state.controls().secondaryText, QStringLiteral("Customers"));
        // Once a share has been approved, the customers can no longer be changed. The button keeps
        // its text but is disabled.
        QVERIFY(!state.controls().secondaryEnabled);
    }

    // The rows exist, but no preview does. The refusal is made before anything is sent.
    void approvingWithoutAReviewFails()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        state.choose(QStringLiteral("c1"), chosenEntry("c1", "primary", "9876543210"));
        state.chooseCustomers();
        const auto refused = settle(state.approveFor(state.recipients->rows.front(), QStringLiteral("api")));
        QVERIFY(refused.failure);
        QCOMPARE(refused.message(), QStringLiteral("Review this customer before approving."));
        // The status is 0 because no answer of the service stands behind this failure, and the
        // next check confirms that none was asked for.
        QCOMPARE(refused.status(), 0);
        QCOMPARE(m_share->approvals(), 0);
    }

    // Everything that belongs to the review is dropped together. A tick or a confirmed photo that
    // survived could approve a later review nobody has looked at.
    void changeDetailsForgetsTheReview()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        state.setApproved(true);
        state.runSecondary();
        QCOMPARE(state.stage(), ShareStage::ChoosingDetails);
        QVERIFY(state.previews.isEmpty() && state.photoBytes.isEmpty() && state.confirmedPhotos.isEmpty());
        QVERIFY(!state.approved && !state.whatsappStatus);
        // The recipients stay, so the user can review again without choosing the customers anew.
        QVERIFY(state.recipients.has_value());
    }

    void busyDisablesTheControls()
    {
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        state.choose(QStringLiteral("c1"), chosenEntry("c1", "primary", "9876543210"));
        state.chooseCustomers();
        // track starts the review without waiting for it, so the state can be looked at midway.
        // busy must be set before the task first waits, since it is checked on the very next line.
        auto running = track(state.review());
        QVERIFY(state.busy);
        const ShareControls c = state.controls();
        QCOMPARE(c.primaryText, QStringLiteral("Preparing…"));
        QVERIFY(!c.primaryEnabled && !c.secondaryEnabled && c.busy);
        // The event loop has to run until the review is finished. Only then can busy be seen to
        // clear, and the service be stopped with nothing pending.
        QTRY_VERIFY_WITH_TIMEOUT(running->done, kPatienceMs);
        QVERIFY(!state.busy);
    }

    void phoneChoicesOfTheApprovedCustomer_data()
    {
        QTest::addColumn<QByteArray>("customer");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("none") << QByteArray("{'phone':'','secondaryPhone':null}") << QStringList();
        // The blanks around the number are trimmed first. Just ten digits remain, so the country
        // code is put in front.
        QTest::newRow("ten digits get +91") << QByteArray("{'phone':' 9876543210 '}") << QStringList{"Primary: +91 9876543210"};
        // Numbers are compared by their digits with the country code: 9876543210, +91 98765 43210
        // and 919876543210 are one number and appear once, under the first label. 12345 gives no
        // choice at all.
        QTest::newRow("the same digits once")
            << QByteArray("{'phone':'9876543210','secondaryPhone':'+91 98765 43210','additionalPhones':['919876543210','12345']}")
            << QStringList{"Primary: +91 9876543210"};
        // A number that already has a code, or blanks inside, is shown as it was given. The last
        // one is a JSON number and not a string, and must be read as well.
        QTest::newRow("every kind")
            << QByteArray("{'phone':'+44 20 7946 0000','secondaryPhone':'9123456780','additionalPhones':['98111 22233', 5550001]}")
            << QStringList{"Primary: +44 20 7946 0000", "Secondary: +91 9123456780", "Alt 1: 98111 22233", "Alt 2: 5550001"};
    }
    void phoneChoicesOfTheApprovedCustomer()
    {
        QFETCH(QByteArray, customer);
        QFETCH(QStringList, labels);
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")});
        // Without an approval there is no customer to take numbers from, and the list is empty.
        QVERIFY(state.customerPhoneChoices().empty());
        // The approval is put in directly. These choices depend on its customer alone, so no
        // review is needed.
        state.approval = Json{{"id", "share-1"}, {"customer", jsonLiteral(customer.constData())}};
        QStringList shown;
        for (const auto& [label, number] : state.customerPhoneChoices()) {
            shown << label;
            // The label must end with the number that goes with it, so what the user reads is what
            // gets used.
            QVERIFY(label.endsWith(number));
        }
        QCOMPARE(shown, labels);
    }

    // The price format gives the default, and the user's own choice overrides it in both
    // directions.
    void rateLabel_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("choice");  // -1 none
        QTest::addColumn<bool>("shown");
        QTest::newRow("plain") << "plain" << -1 << true;
        QTest::newRow("coded") << "drovex_code" << -1 << false;
        QTest::newRow("coded, the user wants the label") << "drovex_code" << 1 << true;
        QTest::newRow("plain, the user drops it") << "plain" << 0 << false;
    }
    void rateLabel()
    {
        QFETCH(QString, format);
        QFETCH(int, choice);
        QFETCH(bool, shown);
        startService();
        CatalogueShareDialogState& state = makeState({QStringLiteral("A")}, [&](CatalogueShareSetup& setup) { setup.priceFormat = format; });
        // A choice of -1 leaves rateLabelChoice unset, which is not the same as false: unset
        // follows the format, false hides the label.
        if (choice >= 0) state.rateLabelChoice = choice == 1;
        QCOMPARE(state.showRateLabel(), shown);
        // The selection must carry the same answer the dialog shows. It can be built without a
        // review.
        QCOMPARE(state.selectionFor(chosenEntry("c1", "primary", ""))["showRateLabel"], Json(shown));
    }

    // The arguments of the dialog are cleaned while it opens: duplicate articles go, a numeric
    // customer id becomes text, and the rights limit what is included.
    void openingTakesTheArguments()
    {
        startService("[\"whatsapp.send\"]");
        CatalogueShareDialogState& state = makeState({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}, [](CatalogueShareSetup& setup) {
            setup.articleLabels.insert(QStringLiteral("A"), QStringLiteral("Kurta"));
            // The id is the number 42 here. The customer must still be found under the text "42".
            setup.initialCustomer = jsonLiteral("{'id':42,'company':'Mehta Textiles','phone':'9876543210'}");
            setup.initialFields = QStringList{"name", "sizes"};
        });
        // The second A is dropped, and the first occurrence decides the order.
        QCOMPARE(state.batches.ids, (QStringList{"A", "B"}));
        QCOMPARE(state.batches.labels.value(QStringLiteral("A")), QStringLiteral("Kurta"));
        QVERIFY(state.chosen(QStringLiteral("42")));
        QCOMPARE(state.fields, (QSet<QString>{"name", "sizes"}));
        QVERIFY(!state.includePhotos);  // the teammate may not see photos
        // The customer passed in counts as chosen from the start, so the user can go straight on.
        QCOMPARE(state.controls().primaryText, QStringLiteral("Next · 1 customer"));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output must be included after it. Without that
// the meta object would be missing at link time.
QTEST_MAIN(TestShareFlow)
#include "test_share_flow.moc"
