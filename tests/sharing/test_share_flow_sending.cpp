// Sending through the messaging service: the loop over the recipients, the results each
// delivery brings, the poll and its limit, stopping, and the move to the next batch.
#include "test_share_flow_service.h"

#include <QtTest>

// Drives the sending stage of the share dialog against an in-process test service. Each test
// starts the service, builds a state, brings it to the sending stage with sendTo and then compares
// the state with the requests the service counted. In between, a test may change a delivery's or
// an item's status on the service. The state learns of that only through a later refresh, poll
// tick or stop. Share and delivery ids count up in the order of sending, so the first recipient
// gets d-1 and the second d-2.
class TestShareFlowSending : public ShareFlowFixture
{
    Q_OBJECT

    static bool sendTo(CatalogueShareDialogState& state, const std::vector<Json>& entries)
    {
        return approveAndRun(state, entries, ShareStage::Sending);
    }

    // Tells only that the refresh ran to its end. It is true even when the service answered with
    // an error, so a test that expects a failure must look at state.error as well.
    static bool refreshed(CatalogueShareDialogState& state)
    {
        return settle(state.refreshDelivery()).ok() && !state.refreshing;
    }

    // The order matters: c1 is sent to first, becomes the active recipient and gets d-1, while c2
    // gets d-2.
    static std::vector<Json> twoCustomers()
    {
        return {chosenEntry("c1", "primary", "9876543210"), chosenEntry("c2", "primary", "+44 20 7946 0000")};
    }

private slots:
    // An hour between ticks keeps the timer out of the tests, so the request counts come only from
    // refreshes a test asks for. Qt Test runs this before every test function and data row, which
    // also undoes the short interval of thePollRunsOnItsTimer.
    void init() { CatalogueShareDialogState::setPollIntervalForTests(60 * 60 * 1000); }
    // Runs after a failed check too, although QVERIFY and QCOMPARE leave the test function early.
    void cleanup() { stopService(); }

    void sendsEveryRecipientItsApprovedShare()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA, kB});
        QVERIFY(sendTo(state, twoCustomers()));
        const QList<Json> approvals = m_share->bodiesTo(QStringLiteral("/catalogue/sharing/approve"));
        // One approval for each recipient, not for each article: two articles to two customers
        // make two requests, not four.
        QCOMPARE(approvals.size(), 2);
        QCOMPARE(approvals[0]["purpose"], Json("api"));
        const QList<Json> sends = m_share->bodiesTo(QStringLiteral("/whatsapp/send-catalogue"));
        QCOMPARE(sends.size(), 2);
        // The send carries the share id from that recipient's approval and no article list, so
        // what goes out is what was approved.
        QCOMPARE(sends[0], jsonLiteral("{'shareId':'share-1','connectionId':'conn-1','permissionConfirmed':true}"));
        QCOMPARE(sends[1]["shareId"], Json("share-2"));

        QCOMPARE(state.deliveries.size(), 2);
        QCOMPARE(text(state.deliveries.value(QStringLiteral("c2"))["id"]), QStringLiteral("d-2"));
        // The single delivery is that of the active recipient, c1, although c2 was sent to last.
        QCOMPARE(text((*state.delivery)["id"]), QStringLiteral("d-1"));
        QCOMPARE(state.openDeliveries, (QSet<QString>{"d-1", "d-2"}));
        // The key is the row id and the article id joined by a bar. It records which delivery
        // speaks for that article in that row.
        QCOMPARE(state.deliveryByItem.value(QStringLiteral("c2|B")), QStringLiteral("d-2"));
        QVERIFY(state.polling());
        // Queued items keep the next batch waiting.
        QCOMPARE(state.controls().primaryText, QStringLiteral("Continue to the next batch"));
        QVERIFY(!state.controls().primaryEnabled);
        QVERIFY(!state.controls().secondaryShown && !state.controls().approvalShown);
    }

    void aSignedOutRecipientStopsTheLoop()
    {
        startService();
        m_share->sendFailure.insert(QStringLiteral("c1/primary"), 401);
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, twoCustomers()));
        // One request means that c2 was never tried: a 401 would meet every further recipient as
        // well.
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/whatsapp/send-catalogue")).size(), 1);
        QCOMPARE(state.recipients->errors.value(QStringLiteral("c1")), QStringLiteral("Sending to c1/primary failed."));
        QVERIFY(!state.recipients->errors.contains(QStringLiteral("c2")));
        QVERIFY(state.deliveries.isEmpty());
        // The poll starts even though no delivery came out of the loop.
        QVERIFY(state.polling());
        // The failure is kept with its recipient, not as the dialog's own error.
        QVERIFY(!state.error);
    }

    void aFailedRecipientDoesNotStopTheOthers()
    {
        startService();
        // Unlike the 401 above, a 422 concerns this one recipient, so the loop goes on to c2.
        m_share->sendFailure.insert(QStringLiteral("c1/primary"), 422);
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, twoCustomers()));
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/whatsapp/send-catalogue")).size(), 2);
        QVERIFY(state.recipients->errors.contains(QStringLiteral("c1")));
        QVERIFY(state.deliveries.contains(QStringLiteral("c2")));
        QVERIFY(!state.delivery);  // the active recipient has none
    }

    // Accepted for one of two customers is progress; for both it is done; a later failure
    // takes it back out.
    void resultsMoveTheArticleThroughItsStates()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, twoCustomers()));
        QCOMPARE(state.batches.statuses.value(kA), QStringLiteral("0/2 customers confirmed/accepted"));

        m_share->setDeliveryStatus(QStringLiteral("d-1"), QStringLiteral("accepted"));
        QVERIFY(refreshed(state));
        QCOMPARE(state.batches.statuses.value(kA), QStringLiteral("1/2 customers confirmed/accepted"));
        QVERIFY(!state.batches.done.contains(kA));
        // Confirmation is reported for an article once all its recipients have it, so one of two
        // reports nothing.
        QVERIFY(m_confirmed.isEmpty());
        QVERIFY(!state.controls().primaryEnabled);  // the second is still queued

        m_share->setDeliveryStatus(QStringLiteral("d-2"), QStringLiteral("accepted"));
        QVERIFY(refreshed(state));
        QVERIFY(state.batches.done.contains(kA));
        QCOMPARE(state.batches.statuses.value(kA), QStringLiteral("accepted"));
        QCOMPARE(m_confirmed, (QList<QStringList>{{kA}}));
        QVERIFY(state.controls().primaryEnabled);

        // Possible because "accepted" is not final: d-1 is still open, so the next refresh asks
        // for it again and sees the failure.
        m_share->setDeliveryStatus(QStringLiteral("d-1"), QStringLiteral("failed"));
        QVERIFY(refreshed(state));
        QVERIFY(!state.batches.done.contains(kA));
        // Being attempted but no longer done is what makes the article count as failed.
        QVERIFY(state.batches.attempted.contains(kA));
        QCOMPARE(state.batches.failed(), 1);
        QCOMPARE(m_unfinished, (QList<QStringList>{{kA}}));
        QCOMPARE(state.batches.statuses.value(kA), QStringLiteral("1/2 customers confirmed/accepted"));
        // d-1 is final now and polled no more; d-2 ("accepted") still is.
        QCOMPARE(state.openDeliveries, (QSet<QString>{"d-2"}));
    }

    void finalDeliveriesArePolledNoMore()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA, kB});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        // Statuses are set per item here. Both "delivered" and "read" are final, and the delivery
        // closes only when both of its items are.
        m_share->setItemStatus(QStringLiteral("d-1"), kA, QStringLiteral("delivered"));
        m_share->setItemStatus(QStringLiteral("d-1"), kB, QStringLiteral("read"));
        QVERIFY(refreshed(state));
        QVERIFY(state.openDeliveries.isEmpty());
        const int asked = m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-1"));
        // With nothing open the refresh still succeeds but sends no request, so the count stays at
        // the value taken before.
        QVERIFY(refreshed(state));
        QCOMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-1")), asked);
        QVERIFY(state.batches.done.contains(kA) && state.batches.done.contains(kB));
    }

    // Finished means that nothing is in flight, not that it went well: "failed" and
    // "pending_review" let the user go on just as "read" does.
    void continueWaitsForItemsInFlight_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("finished");
        QTest::newRow("queued") << "queued" << false;
        QTest::newRow("sending") << "sending" << false;
        for (const char* status : {"accepted", "sent", "delivered", "read", "failed", "uncertain", "blocked", "cancelled", "pending_review"})
            QTest::newRow(status) << status << true;
    }
    void continueWaitsForItemsInFlight()
    {
        QFETCH(QString, status);
        QFETCH(bool, finished);
        startService();
        // The send's own answer carries this status, so the outcome is known without a refresh.
        m_share->sendStatus = status;
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        QCOMPARE(state.apiFinished(), finished);
        QCOMPARE(state.controls().primaryEnabled, finished);
    }

    void aRefreshFailureShowsAndPollingGoesOn()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, twoCustomers()));
        // The service no longer knows d-1 and answers the refresh with an error.
        m_share->deliveries.erase(QStringLiteral("d-1"));
        QVERIFY(refreshed(state));
        QCOMPARE(state.error.value_or(QString()), QStringLiteral("Delivery not found."));
        // The rest wait for the next tick.
        QCOMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-2")), 0);
        // The failed delivery stays open as well, so a later tick can ask for it again.
        QCOMPARE(state.openDeliveries.size(), 2);
        QVERIFY(state.polling());
    }

    // A poll refreshes at most a hundred times; the tick after that only cancels it.
    void theHundredAndFirstTickCancelsThePoll()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        const QString route = QStringLiteral("/whatsapp/deliveries/d-1");
        // The delivery stays queued, so each tick has one to ask for. Waiting for the refresh to
        // end before the next tick keeps the count exact: after tick 7 there are 7 requests.
        for (int tick = 1; tick <= 100; ++tick) {
            state.pollTick();
            QVERIFY(spinUntil([&] { return !state.refreshing; }, kPatienceMs));
            QCOMPARE(m_routes->countOf(route), tick);
        }
        // The hundredth tick still refreshes and leaves the poll running; the limit takes effect
        // on the tick that follows.
        QVERIFY(state.polling());
        state.pollTick();
        QVERIFY(!state.refreshing);
        QVERIFY(!state.polling());
        // The cancelling tick is counted too, hence 101 ticks but 100 requests.
        QCOMPARE(state.pollTicks, 101);
        QCOMPARE(m_routes->countOf(route), 100);
    }

    void thePollRunsOnItsTimer()
    {
        // Must come before sending, which starts the poll. At 10 ms the 101 ticks up to the limit
        // take about a second.
        CatalogueShareDialogState::setPollIntervalForTests(10);
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        m_share->setDeliveryStatus(QStringLiteral("d-1"), QStringLiteral("delivered"));
        QTRY_VERIFY_WITH_TIMEOUT(state.batches.done.contains(kA), kPatienceMs);
        QVERIFY(state.openDeliveries.isEmpty());
        // Further ticks find nothing to refresh and stop at the limit.
        QTRY_VERIFY_WITH_TIMEOUT(!state.polling(), kPatienceMs);
        // The first refresh finds d-1 delivered and closes it. Later ticks ask for nothing but
        // still count, otherwise the poll would not reach its limit.
        QCOMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-1")), 1);
    }

    void closingStopsThePoll()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        QVERIFY(state.polling());
        state.dispose();
        QVERIFY(!state.polling());
        // Stands for a tick that comes after closing: it must send nothing.
        state.pollTick();
        QCOMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-1")), 0);
    }

    void aResultArrivingAfterClosingChangesNothing()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        m_share->setDeliveryStatus(QStringLiteral("d-1"), QStringLiteral("delivered"));
        // The refresh is started but not waited for, so that closing falls between the request and
        // its answer.
        auto refresh = track(state.refreshDelivery());
        state.dispose();
        QVERIFY(spinUntil([&] { return refresh->done; }, kPatienceMs));
        QVERIFY(!state.batches.done.contains(kA));
        QVERIFY(m_confirmed.isEmpty());
    }

    void stoppingTheActiveDelivery()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA, kB});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        // A has already gone out while B is still queued, so the stop can cancel only B.
        m_share->setItemStatus(QStringLiteral("d-1"), kA, QStringLiteral("sent"));
        QVERIFY(settle(state.stopDelivery()).ok());
        QCOMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d-1/stop")), 1);
        // The active delivery and the entry under its row are checked separately, since both must
        // show the stop.
        QCOMPARE((*state.delivery)["stopped"], Json(true));
        QCOMPARE(state.deliveries.value(QStringLiteral("c1"))["stopped"], Json(true));
        QVERIFY(state.batches.done.contains(kA));
        QVERIFY(!state.batches.done.contains(kB));  // cancelled
        QVERIFY(state.apiFinished());
        QVERIFY(!state.busy && !state.error);
        // It stays polled until a refresh finds every item final.
        QVERIFY(state.openDeliveries.contains(QStringLiteral("d-1")));

        // Now the service fails the stop. The error is shown, and the last known delivery stays as
        // it was.
        m_share->deliveries.clear();
        QVERIFY(settle(state.stopDelivery()).ok());
        QCOMPARE(state.error.value_or(QString()), QStringLiteral("Delivery not found."));
        QCOMPARE((*state.delivery)["stopped"], Json(true));
    }

    // A customer chosen on both numbers gets two deliveries, each followed under its own row.
    void bothNumbersOfACustomerAreFollowedApart()
    {
        startService();
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, {chosenEntry("c1", "both", "9876543210", "9123456780")}));
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/whatsapp/send-catalogue")).size(), 2);
        QCOMPARE(text(state.deliveries.value(QStringLiteral("c1"))["id"]), QStringLiteral("d-1"));
        QCOMPARE(text(state.deliveries.value(QStringLiteral("c1-secondary"))["id"]), QStringLiteral("d-2"));
        // Answers are matched to a row by delivery id, because the customer id is the same for
        // both numbers.
        QCOMPARE(state.deliveryRows.value(QStringLiteral("d-2")), QStringLiteral("c1-secondary"));
        // The service names its own customer id in both.
        QCOMPARE(state.deliveries.value(QStringLiteral("c1-secondary"))["customer"]["id"], Json("c1"));

        m_share->setDeliveryStatus(QStringLiteral("d-2"), QStringLiteral("accepted"));
        QVERIFY(refreshed(state));
        QVERIFY(state.recipients->handled(QStringLiteral("c1-secondary"), kA));
        QVERIFY(!state.recipients->handled(QStringLiteral("c1"), kA));
        // The total counts rows: one customer on two numbers reads as 1/2.
        QCOMPARE(state.batches.statuses.value(kA), QStringLiteral("1/2 customers confirmed/accepted"));
        QCOMPARE(text(state.deliveries.value(QStringLiteral("c1"))["id"]), QStringLiteral("d-1"));

        m_share->setDeliveryStatus(QStringLiteral("d-1"), QStringLiteral("delivered"));
        QVERIFY(refreshed(state));
        QVERIFY(state.batches.done.contains(kA));
        QCOMPARE(m_confirmed, (QList<QStringList>{{kA}}));

        // The second row is the secondary number; viewing it makes its delivery the active one.
        state.viewCustomer(state.recipients->rows[1]);
        QCOMPARE(text((*state.delivery)["id"]), QStringLiteral("d-2"));
    }

    // After "Review unfinished items again" the article goes to the row once more; the first
    // delivery's late answer for it changes nothing.
    void anEarlierDeliveryAnswerIsIgnored()
    {
        startService();
        m_share->sendStatus = QStringLiteral("failed");
        CatalogueShareDialogState& state = makeState({kA});
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        // A failed item is no longer in flight, so it does not hold back the next batch.
        QVERIFY(state.controls().primaryEnabled);
        state.runPrimary();  // "Continue to the next batch"
        QTRY_VERIFY_WITH_TIMEOUT(state.stage() == ShareStage::Finished, kPatienceMs);
        QCOMPARE(state.batches.failed(), 1);
        QVERIFY(state.deliveries.isEmpty());
        QCOMPARE(state.controls().primaryText, QStringLiteral("Done"));

        state.retryUnfinishedItems();
        QCOMPARE(state.stage(), ShareStage::ChoosingDetails);
        QCOMPARE(state.batches.current, QStringList{kA});
        m_share->sendStatus = QStringLiteral("queued");
        QVERIFY(settle(state.review()).ok());
        // Moving on dropped the previews and the approval, so the second round needs both again
        // before it can send.
        confirmEveryPreview(state);
        state.setApproved(true);
        QVERIFY(settle(state.send()).ok());
        // The newer delivery has taken over the article's entry, which is how an answer from d-1
        // can be told to be out of date.
        QCOMPARE(state.deliveryByItem.value(QStringLiteral("c1|A")), QStringLiteral("d-2"));

        Json late = m_share->deliveries[QStringLiteral("d-1")];
        late["items"][0]["status"] = "delivered";
        // Handed in directly, since d-1 failed, which is final, and a refresh would not ask for it
        // again.
        state.recordApiResults(late, QStringLiteral("c1"));
        QVERIFY(!state.recipients->handled(QStringLiteral("c1"), kA));
        QVERIFY(!state.batches.done.contains(kA));

        m_share->setDeliveryStatus(QStringLiteral("d-2"), QStringLiteral("accepted"));
        QVERIFY(refreshed(state));
        QVERIFY(state.batches.done.contains(kA));
    }

    void continuingTakesTheNextBatch()
    {
        startService();
        m_share->sendStatus = QStringLiteral("accepted");
        QStringList ids;
        // One more than a batch holds: a1 to a50 form the first batch and a51 is left for the
        // second.
        for (int i = 1; i <= 51; ++i) ids << QStringLiteral("a%1").arg(i);
        CatalogueShareDialogState& state = makeState(ids);
        QVERIFY(sendTo(state, {chosenEntry("c1", "primary", "9876543210")}));
        // All fifty articles of the batch go to the customer in a single send.
        QCOMPARE(m_share->bodiesTo(QStringLiteral("/whatsapp/send-catalogue")).size(), 1);
        QCOMPARE(state.batches.done.size(), 50);
        state.runPrimary();
        QTRY_VERIFY_WITH_TIMEOUT(state.stage() == ShareStage::ChoosingDetails, kPatienceMs);
        QCOMPARE(state.batches.current, QStringList{QStringLiteral("a51")});
        QVERIFY(state.deliveries.isEmpty() && state.previews.isEmpty() && !state.approved && !state.apiSending);
        QCOMPARE(state.batches.attempted.size(), 50);
        // The poll goes on for late results of the first batch.
        QCOMPARE(state.openDeliveries, QSet<QString>{QStringLiteral("d-1")});
    }
};

// The moc include below must stay after the class: Q_OBJECT is used in a source file, so its
// generated code is compiled here and needs the full definition.
QTEST_MAIN(TestShareFlowSending)
#include "test_share_flow_sending.moc"
