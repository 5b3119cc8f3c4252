// The manual and file hand-over: preparing, handing the cards to the desktop, what the user
// confirms, the next recipient and batch, and the manual queue.
#include "test_share_flow_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

// These tests go on where the approval ends. The state approves, reports the share as prepared,
// exports the files, hands them over, and then waits for the user's confirmation before it marks
// anything done. m_handoff plays the desktop and records each call, while m_notices and
// m_confirmed collect what the dialog announces. pressPrimary runs whatever step the button stands
// for at that moment.
class TestShareFlowHandover : public ShareFlowFixture
{
    Q_OBJECT

    static bool prepareFor(CatalogueShareDialogState& state, ShareMode mode, const std::vector<Json>& entries)
    {
        // The mode must be set before the approval is ticked, because changing it clears the tick.
        state.setMode(mode);
        return approveAndRun(state, entries, ShareStage::Prepared);
    }

    // The scripted service numbers the shares by approval: the first is share-1, and a second
    // recipient gets share-2.
    [[nodiscard]] QList<Json> confirmations() const { return confirmationsTo(QStringLiteral("share-1")); }
    [[nodiscard]] QList<Json> confirmationsTo(const QString& share) const
    {
        return m_share->bodiesTo(QStringLiteral("/catalogue/sharing/") + share + QStringLiteral("/confirmed"));
    }

private slots:
    // Stops the service after each test and data row, also after a failed check.
    void cleanup() { stopService(); }

    // Prepared and handed to the share sheet is not sent: only the user's confirmation is.
    void oneRecipientFromApprovalToDone()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA, kB});
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", " 9876543210 ")}));

        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/approve")).value(0)["purpose"], Json("manual"));
        // The whole list is compared, so a second report of the same share would fail.
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/share-1/prepared")), (QList<Json>{jsonLiteral("{'purpose':'manual'}")}));
        QCOMPARE(m_handoff->exportedWithCards, QList<bool>{true});
        QVERIFY(state.preparedFolder);
        // The number is trimmed, and its ten digits get the country code before the chat is
        // opened.
        QCOMPARE(state.chatPhone, QStringLiteral("+91 9876543210"));
        QVERIFY(state.manualQueue);
        // The first hand-over opens the share sheet, with the cards in order.
        QCOMPARE(m_handoff->copied, QList<bool>{false});
        // The numbers at the start of the file names follow the order of the articles, A and then
        // B.
        QCOMPARE(m_handoff->handedOver.value(0), (QStringList{*state.preparedFolder + "/01-card.png", *state.preparedFolder + "/02-card.png"}));
        QVERIFY(m_handoff->chats.isEmpty());
        QCOMPARE(m_notices, QStringList{"The cards are shown in your file manager. Drag them into the customer's WhatsApp chat, review the numbered "
                                             "order and press Send."});
        QCOMPARE(state.handedOverIds, (QStringList{kA, kB}));

        // The cards are with the desktop, but nothing may count as sent yet: no request, no
        // finished article, no signal and no handled recipient.
        QVERIFY(confirmations().isEmpty());
        QVERIFY(state.batches.done.isEmpty());
        QVERIFY(m_confirmed.isEmpty());
        QVERIFY(!state.recipients->handled(QStringLiteral("c1"), kA));
        const ShareControls prepared = state.controls();
        QCOMPARE(prepared.primaryText, QStringLiteral("I sent these 2 items · continue"));
        QVERIFY(!prepared.secondaryShown && !prepared.approvalShown && !prepared.confirmLineShown);
        // The chips do not switch recipients while a package is prepared.
        state.viewCustomer(chosenEntry("c9", "primary", ""));
        QCOMPARE(text((*state.activeRecipient)["id"]), QStringLiteral("c1"));

        QVERIFY(pressPrimary(state));
        // One press confirms the whole package, with the articles in the order they were handed
        // over.
        QCOMPARE(confirmations(), (QList<Json>{jsonLiteral("{'productIds':['A','B']}")}));
        QCOMPARE(state.batches.done, (QSet<QString>{kA, kB}));
        QCOMPARE(state.batches.statuses.value(kA), QStringLiteral("confirmed_in_whatsapp"));
        QCOMPARE(m_confirmed, (QList<QStringList>{{kA, kB}}));
        QCOMPARE(state.stage(), ShareStage::Finished);
        // Folder, hand-over list and approval are cleared together. A leftover would make the next
        // package look handed over already.
        QVERIFY(!state.preparedFolder && state.handedOverIds.isEmpty() && !state.approval);

        QCOMPARE(state.controls().primaryText, QStringLiteral("Done"));
        QVERIFY(!state.controls().secondaryShown);
        QCOMPARE(state.finishedText(), QStringLiteral("You confirmed 2 items as sent to Company c1 in WhatsApp. Nothing was "
                                                      "sent from here, so delivery is not tracked."));
        // The spy must exist before the button is run. The count is read right after, without the
        // event loop, so the signal has to be sent directly.
        QSignalSpy finished(&state, &CatalogueShareDialogState::finished);
        state.runPrimary();
        QCOMPARE(finished.count(), 1);
    }

    // The chat number comes from the row's own choice. chatPhone is what is shown, and the link
    // carries digits only.
    void theChatPhoneIsTheRowsOwnNumber_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("linked");  // the digits of the chat link; empty: refused
        QTest::newRow("ten digits with blanks around") << "primary" << "  9876543210 " << "" << "+91 9876543210" << "919876543210";
        QTest::newRow("with a country code") << "primary" << " +44 20 7946 0000 " << "" << "+44 20 7946 0000" << "442079460000";
        // Blanks inside the number keep it from being ten plain digits, so no country code is
        // added. The link drops the blanks.
        QTest::newRow("inner blanks") << "primary" << "98765 43210" << "" << "98765 43210" << "9876543210";
        // Eleven digits with a leading zero are shown unchanged, but no chat is opened for them.
        QTest::newRow("eleven digits") << "primary" << "09876543210" << "" << "09876543210" << "";
        QTest::newRow("the secondary number") << "secondary" << "9876543210" << "9123456780" << "+91 9123456780" << "919123456780";
    }
    void theChatPhoneIsTheRowsOwnNumber()
    {
        QFETCH(QString, choice);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, chat);
        QFETCH(QString, linked);
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(prepareFor(state, ShareMode::manual,
                           {chosenEntry("c1", us(choice).c_str(), us(primary).c_str(), us(secondary).c_str())}));
        QCOMPARE(state.chatPhone, chat);
        // Preparing has already handed the cards over once. Clearing the list puts the state back
        // to "not handed over", so a failure below can be seen to leave it empty.
        state.handedOverIds.clear();
        // The argument true takes the road that copies the cards and opens the chat. A refused
        // number still ends the task normally and is reported in state.error.
        QVERIFY(settle(state.sharePreparedCards(true)).ok());
        if (linked.isEmpty()) {
            QCOMPARE(state.error.value_or(QString()), QStringLiteral("Enter the customer number with its country code."));
            QVERIFY(m_handoff->chats.isEmpty());
            QVERIFY(state.handedOverIds.isEmpty());
        } else {
            QVERIFY(!state.error);
            QCOMPARE(m_handoff->chats.value(0).phone, linked);
            // The cards travel by the clipboard, so the chat is opened without text.
            QCOMPARE(m_handoff->chats.value(0).text, QString());
        }
    }

    void copyingOpensTheChatAndTheQueueKeepsCopying()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", "9876543210")}));
        // Preparing has left a notice of its own. It is removed so the comparison below sees the
        // new one alone.
        m_notices.clear();
        state.handedOverIds.clear();
        // The same stage offers two actions: with nothing handed over the button copies the cards,
        // and once something is, it asks for the confirmation.
        QCOMPARE(state.controls().primaryText, QStringLiteral("Copy cards and open WhatsApp"));
        QVERIFY(pressPrimary(state));
        // The first entry is the share sheet opened while preparing, the second the copy made
        // here. copyCards then stays set for the packages that follow.
        QCOMPARE(m_handoff->copied, (QList<bool>{false, true}));
        QVERIFY(state.copyCards);
        QCOMPARE(m_handoff->chats.size(), 1);
        QCOMPARE(m_notices, QStringList{"All prepared cards copied. In the customer chat press Ctrl+V, review the numbered order and press Send."});
        QCOMPARE(state.handedOverIds, QStringList{kA});
    }

    void theTextOnlyRoad()
    {
        startService();
        // A default ScriptedArticle has no photos, so with text-only cards off there is no card to
        // make for either article.
        m_share->articles[kA] = ScriptedArticle{};
        m_share->articles[kB] = ScriptedArticle{};
        CatalogueShareDialogState& state = makeState({kA, kB});
        state.textOnlyCards = false;
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", "9876543210")}));
        QVERIFY(state.cardItems().empty());
        QVERIFY(m_handoff->handedOver.isEmpty());
        QCOMPARE(m_handoff->chats.size(), 1);
        QCOMPARE(m_handoff->chats[0].phone, QStringLiteral("919876543210"));
        // The captions are joined with an empty line between them, in the order of the articles.
        QCOMPARE(m_handoff->chats[0].text, QStringLiteral("Caption of A\n\nCaption of B"));
        QCOMPARE(m_notices, QStringList{"Customer chat opened with the approved text. Check the recipient and press Send."});
        // The text covers both articles, so both can be confirmed although no card exists.
        QCOMPARE(state.handedOverIds, (QStringList{kA, kB}));
    }

    // With text-only cards off, an item without a photo is no card and stays outstanding.
    void itemsWithoutPhotosStayOutOfTheCards()
    {
        startService();
        m_share->articles[kB] = ScriptedArticle{};
        CatalogueShareDialogState& state = makeState({kA, kB});
        state.textOnlyCards = false;
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", "9876543210")}));
        QCOMPARE(state.handedOverIds, QStringList{kA});
        QCOMPARE(m_handoff->handedOver.value(0), QStringList{*state.preparedFolder + "/01-card.png"});

        const Json itemB = state.approval->at("items")[1];
        // An article left out of the cards can still be sent by its own chat. The second argument
        // asks for the browser version.
        QVERIFY(settle(state.manualChat(itemB, true)).ok());
        QCOMPARE(m_handoff->chats.value(0).text, QStringLiteral("Caption of B"));
        QVERIFY(m_handoff->chats.value(0).web);
        const Json itemA = state.approval->at("items")[0];
        QVERIFY(settle(state.manualChat(itemA)).ok());
        // A has a photo, so its chat opens without the caption: the caption goes with the copied
        // card.
        QCOMPARE(m_handoff->chats.value(1).text, QString());
        // The clipboard is shared by the whole process. It is emptied so that the image found
        // below can only come from copyPhoto.
        QGuiApplication::clipboard()->clear();
        QVERIFY(settle(state.copyPhoto(itemA, 0)).ok());
        QVERIFY(!state.error);
        QVERIFY(!QGuiApplication::clipboard()->image().isNull());
        QVERIFY(m_notices.contains("Photo and approved details copied together. Paste the card in the customer chat, review it and press Send."));

        QVERIFY(pressPrimary(state));
        // Confirming covers what was handed over and not the whole approval, so B must be missing
        // here.
        QCOMPARE(confirmations(), (QList<Json>{jsonLiteral("{'productIds':['A']}")}));
        QCOMPARE(state.batches.done, QSet<QString>{kA});
        // B comes back for the same customer: its new preview waits for the user.
        QTRY_VERIFY_WITH_TIMEOUT(state.stage() == ShareStage::Reviewing && !state.busy, kPatienceMs);
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/preview")).last()["productIds"], jsonLiteral("['B']"));
        QVERIFY(!state.approved);
        // The new preview for B must not be approved by the queue: the count stays at the one
        // approval given for the first package.
        QCOMPARE(m_share->approvals(), 1);
    }

    // Each row makes the hand-over fail after the package is prepared. The files stay, the error
    // is shown, and the button offers another try in place of the confirmation.
    void aFailedHandOverOffersNoConfirmation_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("a host without the channel")
            << "missing" << "Install the latest Nabru update to share the prepared cards. Your files remain saved.";
        QTest::newRow("the host refuses")
            << "refused" << "Your desktop could not prepare sharing. Use Copy all cards, open the customer chat and paste, or open the sharing folder.";
        // Fifty articles with fourteen photos each make 700 cards, 50 over the limit of 650.
        QTest::newRow("more cards than the host takes")
            << "cards" << "This batch has 700 cards, more than the 650 your desktop can share at once. Tick fewer photos per article or choose a "
                          "smaller \"Items per batch\", then prepare the batch again.";
        QTest::newRow("the chat does not open") << "chat" << "Could not open WhatsApp. Use the browser option or copy the caption.";
    }
    void aFailedHandOverOffersNoConfirmation()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        startService();
        QStringList ids{kA};
        if (fault == QLatin1String("cards")) {
            // Fourteen photos to each of fifty articles, none of them loaded for the review.
            Json photos = Json::array();
            // The photos have no version, and several per article, so each would have to be
            // confirmed in the review.
            for (int i = 1; i <= 14; ++i) photos.push_back(Json{{"photoId", us(QStringLiteral("p%1").arg(i))}});
            ids.clear();
            for (int i = 1; i <= 50; ++i) {
                ids << QStringLiteral("a%1").arg(i);
                m_share->articles[ids.last()].photos = photos;
            }
        }
        CatalogueShareDialogState& state = makeState(ids);
        // The chat is opened only on the copying road, so just this fault starts with copyCards
        // set. The others fail at the share sheet.
        state.copyCards = fault == QLatin1String("chat");
        if (fault == QLatin1String("missing")) m_handoff->dropHost();
        if (fault == QLatin1String("refused")) m_handoff->hostRefusal = message;
        if (fault == QLatin1String("chat")) m_handoff->desktopRefuses = true;
        // The stage still becomes Prepared: a failed hand-over does not undo the preparation.
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", "9876543210")}));
        QCOMPARE(state.error.value_or(QString()), message);
        QVERIFY(state.handedOverIds.isEmpty());
        QVERIFY(state.preparedFolder);
        QVERIFY(m_notices.isEmpty());
        QCOMPARE(state.controls().primaryText, QStringLiteral("Copy cards and open WhatsApp"));
        QVERIFY(confirmations().isEmpty());
        QVERIFY(state.batches.done.isEmpty());
        // The batch stays too large however willing the desktop is, so trying again would not help
        // in this row.
        if (fault == QLatin1String("cards")) return;

        // Once the desktop takes them, the confirmation is offered.
        m_handoff->registerHost();
        m_handoff->hostRefusal.reset();
        m_handoff->desktopRefuses = false;
        QVERIFY(pressPrimary(state));
        QVERIFY(!state.error);
        QCOMPARE(state.controls().primaryText, QStringLiteral("I sent this 1 item · continue"));
        // Trying again uses the package already prepared. It must not approve a second share.
        QCOMPARE(m_share->approvals(), 1);
    }

    // If the service refuses the confirmation, nothing is marked as sent and the package stays, so
    // the user can confirm again.
    void aRefusedConfirmationKeepsThePackage()
    {
        startService();
        m_share->confirmedStatus = 409;
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", "9876543210")}));
        // The path is copied first, because the optional may be emptied by the press that follows.
        const QString folder = *state.preparedFolder;
        // The press itself succeeds although the service answers 409. The refusal is found in
        // state.error.
        QVERIFY(pressPrimary(state));
        QCOMPARE(state.error.value_or(QString()), QStringLiteral("This share was already confirmed."));
        QCOMPARE(state.preparedFolder.value_or(QString()), folder);
        QCOMPARE(state.handedOverIds, QStringList{kA});
        QVERIFY(state.batches.done.isEmpty());
        QVERIFY(m_confirmed.isEmpty());
        QVERIFY(!state.recipients->handled(QStringLiteral("c1"), kA));
        QCOMPARE(state.stage(), ShareStage::Prepared);

        m_share->confirmedStatus = 200;
        QVERIFY(pressPrimary(state));
        QVERIFY(state.batches.done.contains(kA));
        QCOMPARE(state.stage(), ShareStage::Finished);
    }

    void aFailedPreparationContinuesFromWhereItStopped()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        // The unreachable co_return makes this lambda a coroutine. Without it the exception would
        // leave at the call itself and not when the task is awaited.
        state.handoffCalls.exportShare = [](Json, SharePhotoBytes, bool, bool, std::shared_ptr<CatalogueCardRenderer>) -> QCoro::Task<QString> {
            throw ApiException(QStringLiteral("The sharing folder could not be written."));
            co_return QString();
        };
        state.setMode(ShareMode::files);
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210")}));
        state.setApproved(true);
        QVERIFY(pressPrimary(state));
        QCOMPARE(state.error.value_or(QString()), QStringLiteral("The sharing folder could not be written."));
        // The approval is kept while the stage stays at the review. That is how the next press
        // knows to skip the approval.
        QVERIFY(state.approval);
        QCOMPARE(state.stage(), ShareStage::Reviewing);

        // This puts the working hand-over calls back in place of the failing one.
        m_handoff->install(state);
        QVERIFY(pressPrimary(state));
        QCOMPARE(state.stage(), ShareStage::Prepared);
        QVERIFY(!state.error);
        QCOMPARE(m_share->approvals(), 1);
        // The share is approved once but reported as prepared twice, since the export failed after
        // the first report.
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/share-1/prepared")).size(), 2);
    }

    // Files: nothing opens; the user's confirmation covers the package, then the second
    // customer is shown for approval with the confirmed photos kept.
    void filesForTwoRecipients()
    {
        startService();
        // Two photos for A mean that they have to be confirmed, which makes it visible below that
        // the confirmations survive the change to c2.
        m_share->articles[kA].photos = jsonLiteral("[{'photoId':'p1','version':'1'},{'photoId':'p2','version':'1'}]");
        CatalogueShareDialogState& state = makeState({kA, kB});
        QVERIFY(prepareFor(state, ShareMode::files, {chosenEntry("c1", "primary", "9876543210"), chosenEntry("c2", "primary", "+44 20 7946 0000")}));
        QCOMPARE(m_handoff->exportedWithCards, QList<bool>{false});
        QVERIFY(m_handoff->handedOver.isEmpty() && m_handoff->chats.isEmpty());
        QVERIFY(!state.manualQueue);
        QCOMPARE(state.controls().primaryText, QStringLiteral("I shared this package · continue"));
        QVERIFY(state.batches.done.isEmpty());
        // The package holds the full images in place of the review's.
        QVERIFY(state.photoBytes.contains(QStringLiteral("A::p2")));

        QVERIFY(pressPrimary(state));
        QCOMPARE(confirmations(), (QList<Json>{jsonLiteral("{'productIds':['A','B']}")}));
        QCOMPARE(state.stage(), ShareStage::Reviewing);
        QCOMPARE(text((*state.activeRecipient)["id"]), QStringLiteral("c2"));
        QVERIFY(state.allPhotosConfirmed());
        QVERIFY(state.batches.done.isEmpty());  // c2 still needs them
        // An article gets its status only when every recipient has it. After c1 alone it is still
        // empty.
        QCOMPARE(state.batches.statuses.value(kA), QString());
        QVERIFY(state.controls().primaryEnabled);
        QCOMPARE(m_share->approvals(), 1);

        // The button was enabled without a new tick: c2 belongs to the same review, and its
        // approval is sent by this press.
        QVERIFY(pressPrimary(state));
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/approve")).value(1)["purpose"], Json("pdf"));
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/catalogue/sharing/approve")).value(1)["selection"]["customerId"], Json("c2"));
        QCOMPARE(state.stage(), ShareStage::Prepared);
        QVERIFY(pressPrimary(state));
        QCOMPARE(confirmationsTo(QStringLiteral("share-2")).size(), 1);
        QCOMPARE(state.batches.done, (QSet<QString>{kA, kB}));
        QCOMPARE(state.stage(), ShareStage::Finished);
        // One signal for the batch, sent after the last recipient and not once for each.
        QCOMPARE(m_confirmed, (QList<QStringList>{{kA, kB}}));
        QCOMPARE(state.finishedText(), QStringLiteral("Files prepared for 2 items, and you confirmed sharing them with 2 "
                                                      "customers. Nothing was sent from here, so delivery is not tracked."));
    }

    // The queue goes on by itself only to recipients whose review the user already saw; a new
    // batch stops at its review until the user confirms its photos and ticks again.
    void theQueueStopsAtEveryNewReview()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA, kB});
        state.batches.batchSize = 1;
        // The new batch size takes effect when the batch is formed again, so advance() must follow
        // the change. A is then alone in the first batch.
        state.batches.advance();
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", "9876543210"), chosenEntry("c2", "primary", "+44 20 7946 0000")}));
        QCOMPARE(state.batches.current, QStringList{kA});

        // Confirming c1 goes on to c2 of the same review: approved, prepared and handed over.
        QVERIFY(pressPrimary(state));
        // The queue goes on after the press, so the test waits for both the stage and the end of
        // the work. The stage alone could still be that of c1.
        QTRY_VERIFY_WITH_TIMEOUT(state.stage() == ShareStage::Prepared && !state.busy, kPatienceMs);
        QCOMPARE(text((*state.activeRecipient)["id"]), QStringLiteral("c2"));
        QCOMPARE(m_share->approvals(), 2);
        QCOMPARE(m_handoff->handedOver.size(), 2);
        // Both recipients were previewed in the one review at the start, so going on to c2 asks
        // for nothing new.
        QCOMPARE(m_share->previews(), 2);

        // Confirming c2 finishes the batch; the next one is reviewed and waits.
        QVERIFY(pressPrimary(state));
        QTRY_VERIFY_WITH_TIMEOUT(state.stage() == ShareStage::Reviewing && !state.busy, kPatienceMs);
        QCOMPARE(state.batches.current, QStringList{kB});
        // The second batch needs a preview for each of the two recipients: 2 and 2 make 4.
        // Approvals and hand-overs stay at 2.
        QCOMPARE(m_share->previews(), 4);
        QCOMPARE(m_share->approvals(), 2);
        QCOMPARE(m_handoff->handedOver.size(), 2);
        QVERIFY(!state.approved);
        QVERIFY(!state.controls().primaryEnabled);
        QCOMPARE(state.batches.done, QSet<QString>{kA});

        state.setApproved(true);
        QVERIFY(state.controls().primaryEnabled);  // single photos, confirmed by the review
        QVERIFY(pressPrimary(state));
        QCOMPARE(state.stage(), ShareStage::Prepared);
        QCOMPARE(m_share->approvals(), 3);
        QCOMPARE(m_handoff->handedOver.size(), 3);
    }

    // A photo set the user has not looked at keeps the queue waiting, even for a recipient of
    // the same review.
    void theQueueWaitsForUnseenPhotos()
    {
        startService();
        // c1 keeps the article's usual photo, while c2 gets p1 and p3, which the preview on screen
        // does not show.
        m_share->photosFor[QStringLiteral("c2/primary")].insert(kA, jsonLiteral("[{'photoId':'p1','version':'1'},{'photoId':'p3','version':'1'}]"));
        CatalogueShareDialogState& state = makeState({kA});
        state.setMode(ShareMode::manual);
        QVERIFY(reviewFor(state, {chosenEntry("c1", "primary", "9876543210"), chosenEntry("c2", "primary", "+44 20 7946 0000")}));
        state.confirmAllPhotos();
        state.setApproved(true);
        QVERIFY(!state.controls().primaryEnabled);
        // Nothing waits on screen; the other recipient's two photos do.
        QCOMPARE(state.controls().photosRemaining, 0);
        QCOMPARE(state.controls().photosElsewhere, 2);
        // The approval does not go out by any road while photos wait.
        QVERIFY(settle(state.continueManualQueue()).ok());
        // The queue's own entry point ends without an error and without an approval, so the check
        // does not depend on the button being disabled.
        QCOMPARE(m_share->approvals(), 0);
    }

    void changeDetailsEndsTheQueue()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA, kB});
        // With one article per batch the queue has a second review to stop at, which is where the
        // details are changed.
        state.batches.batchSize = 1;
        state.batches.advance();
        QVERIFY(prepareFor(state, ShareMode::manual, {chosenEntry("c1", "primary", "9876543210")}));
        QVERIFY(state.manualQueue);
        QVERIFY(pressPrimary(state));
        QTRY_VERIFY_WITH_TIMEOUT(state.stage() == ShareStage::Reviewing && !state.busy, kPatienceMs);
        QCOMPARE(state.controls().secondaryText, QStringLiteral("Change details"));
        QVERIFY(state.controls().secondaryEnabled);
        state.runSecondary();
        // Without this the queue could go on by itself with details the user has just decided to
        // change.
        QVERIFY(!state.manualQueue);
        QCOMPARE(state.stage(), ShareStage::ChoosingDetails);
        // The finished batch is not repeated: B stays the current one for the changed details.
        QCOMPARE(state.batches.current, QStringList{kB});
    }
};

// The clipboard tests need a GUI application object, which this main function creates. The moc
// include below is required because the class stands in a .cpp file.
QTEST_MAIN(TestShareFlowHandover)
#include "test_share_flow_handover.moc"
