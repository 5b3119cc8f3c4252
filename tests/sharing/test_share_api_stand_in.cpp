// The share dialog sending through the demo's WhatsApp sender, driven only through what it draws:
// the review, the approval, the send, the deliveries moving card by card on the service's clock,
// and the move on once nothing is in flight.
#include "support/test_share_dialog_support.h"

#include "api/data_paths.h"
#include "api/values.h"
#include "sharing/share_dialog/share_dialog.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"

#include <QLabel>
#include <QPushButton>

using namespace sharetest;

namespace {

// Some waits go through the demo service, whose answers can outlast the five seconds QTRY_VERIFY
// allows by default, so they get a full minute. The wait ends as soon as its condition holds.
constexpr int kPatienceMs = 60000;

// Deliveries move when the test posts an advance, not with passing time. Without this the queued
// state could be gone before the test looks at it.
StandInService::Options manualClock()
{
    StandInService::Options options;
    options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
    return options;
}

// Looked up again for each use, because a redraw may replace the button and leave a kept pointer
// behind.
QPushButton* primary(QWidget* card) { return shown<QPushButton>(card, QStringLiteral("share-primary")); }

// A missing button counts as not ready, so this can be polled while the card is between two
// drawings. Text and enabled state are read from the same button in one go.
bool primaryReady(QWidget* card, const QString& text)
{
    QPushButton* button = primary(card);
    return button && button->text() == text && button->isEnabled();
}

// The list is empty while no delivery is drawn, so a caller must know its size before it asks for
// front().
QStringList deliveryTitles(QWidget* card)
{
    QStringList titles;
    for (QLabel* label : allShown<QLabel>(card, QStringLiteral("share-delivery-item-title"))) titles << label->text();
    return titles;
}

}  // namespace

class ShareApiRoadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyTheme(*qApp);
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // Set before the dialog is opened, so that its polling follows the deliveries at this
        // short interval.
        CatalogueShareDialogState::setPollIntervalForTests(100);
    }

    void sentAndFollowedCardByCard()
    {
        // Declared first and so destroyed last: the data root outlives the demo, and the demo
        // outlives the window whose dialog works through its api.
        TemporaryDataRoot root;
        QVERIFY(root.isValid());
        SignedInDemo demo(manualClock());
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        SalesApi& api = demo.api();

        const auto customers = settle(api.call(QStringLiteral("/catalogue/sharing/customers?q=rathore&page=0&pageSize=50")));
        QVERIFY2(customers.ok(), qPrintable(customers.message()));
        const auto rows = records(*customers.value, "customers");
        // Exactly one match is required, which also makes rows.front() below valid.
        QCOMPARE(rows.size(), size_t(1));

        auto window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        window->show();
        CatalogueShareSetup setup;
        setup.api = &api;
        setup.articleIds = {QStringLiteral("itm-0001"), QStringLiteral("itm-0002"), QStringLiteral("itm-0003")};
        setup.initialCustomer = rows.front();
        QStringList confirmed;
        // Appends instead of assigning, so ids reported in several calls all add up and an id
        // reported twice would show in the final comparison.
        setup.onConfirmed = [&confirmed](QStringList ids) { confirmed << ids; };
        auto closed = track(openCatalogueShareDialog(window.get(), std::move(setup)));
        CatalogueShareDialog* dialog = nullptr;
        // The lookup sits inside the polled condition, so dialog is filled in whenever the dialog
        // appears, and is known to be set once the wait has passed.
        QTRY_VERIFY((dialog = window->findChild<CatalogueShareDialog*>()) && dialog->isVisible());
        QWidget* card = dialog->card();

        QTRY_VERIFY_WITH_TIMEOUT(primaryReady(card, QStringLiteral("Next · 1 customer")), kPatienceMs);
        click(primary(card));
        QTRY_VERIFY(primaryReady(card, QStringLiteral("Review photos and details")));
        click(primary(card));
        // Waiting for the review alone is not enough: busy must be over too before the error, the
        // mode and the buttons are read.
        QTRY_VERIFY_WITH_TIMEOUT(shown(card, QStringLiteral("share-review")) && !dialog->state().busy, kPatienceMs);
        QVERIFY2(!dialog->state().error, qPrintable(dialog->state().error.value_or(QString())));
        // The demo's sender is connected, so the messaging service is offered and chosen.
        QCOMPARE(dialog->state().mode, ShareMode::api);
        QTRY_VERIFY(showsText(card, QStringLiteral("Send from: +91 98250 44120")));

        // Clicked only if it is drawn, so the walk holds with or without photos left to confirm.
        if (QWidget* all = shown(card, QStringLiteral("share-confirm-all"))) click(all);
        click(shown(card, QStringLiteral("share-approve")));
        QTRY_VERIFY(primaryReady(card, QStringLiteral("Approve and send on WhatsApp")));
        click(primary(card));

        // Queued at first: nothing may move on while a message is in flight.
        QTRY_VERIFY_WITH_TIMEOUT(shown(card, QStringLiteral("share-sending")) && !dialog->state().busy, kPatienceMs);
        QVERIFY2(dialog->state().recipients->errors.isEmpty(),
                 qPrintable(dialog->state().recipients->errors.values().join(QStringLiteral("; "))));
        // All three cards must be listed before front() is read below.
        QTRY_COMPARE(deliveryTitles(card).size(), 3);
        QVERIFY(primary(card) && !primary(card)->isEnabled());
        QVERIFY(deliveryTitles(card).front().endsWith(QStringLiteral("· queued")));

        // The service's clock moves; the dialog's poll follows each card.
        const auto step = [&api] {
            return settle(api.call(QStringLiteral("/whatsapp/simulator"), QStringLiteral("POST"), Json{{"advance", 2}})).ok();
        };
        QVERIFY(step());
        // Checks only that the first card has left the queue, without naming the state it reaches
        // after one step.
        QTRY_VERIFY_WITH_TIMEOUT(!deliveryTitles(card).front().endsWith(QStringLiteral("· queued")), kPatienceMs);
        QTRY_VERIFY(stillForShot(*dialog));
        saveShot(*card, QStringLiteral("share-dialog-demo-sending-1400"));
        // With the first step this makes seven, 14 on the service's clock, by which the first card
        // must be read.
        for (int i = 0; i < 6; ++i) QVERIFY(step());
        QTRY_VERIFY_WITH_TIMEOUT(deliveryTitles(card).front().endsWith(QStringLiteral("· read")), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(primaryReady(card, QStringLiteral("Continue to the next batch")), kPatienceMs);
        // Confirmations may arrive in any order, so they are sorted first. The comparison then
        // demands each of the three ids exactly once.
        confirmed.sort();
        QCOMPARE(confirmed, QStringList({"itm-0001", "itm-0002", "itm-0003"}));

        click(primary(card));
        // The three articles made up a single batch, so moving on leads straight to the finished
        // stage.
        QTRY_VERIFY_WITH_TIMEOUT(primaryReady(card, QStringLiteral("Done")), kPatienceMs);
        click(primary(card));
        QTRY_VERIFY(closed->done);
    }
};

QTEST_MAIN(ShareApiRoadTest)
#include "test_share_api_stand_in.moc"
