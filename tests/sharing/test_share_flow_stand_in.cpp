// The share dialog's flow end to end against the stand-in service and its demo workspace: a
// customer's secondary number chosen in the real picker, reviewed, approved, prepared as a real
// package and handed to the host, confirmed only when the user says so; and a send through the
// messaging service whose deliveries move on the service's own clock, one row per number.
#include "api/data_paths.h"
#include "sharing/recipients/recipient_picker_state.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"
#include "test_share_flow_service.h"

#include <QFileInfo>
#include <QtTest>

namespace {

// The demo customer with a secondary number, and articles with photos.
constexpr auto kCustomer = "cus-0008";
constexpr auto kSecondaryNumber = "9414055667";

StandInService::Options manualClock()
{
    StandInService::Options options;
    options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
    return options;
}

}  // namespace

class TestShareFlowStandIn : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_root;  // the packages are written under it
    std::unique_ptr<SignedInDemo> m_demo;
    QStringList m_articles;
    QList<QStringList> m_confirmed;

    std::unique_ptr<CatalogueShareDialogState> makeState()
    {
        CatalogueShareSetup setup;
        setup.api = &m_demo->api();
        setup.articleIds = m_articles;
        setup.onConfirmed = [this](QStringList ids) { m_confirmed << ids; };
        auto state = std::make_unique<CatalogueShareDialogState>(setup);
        state->open();
        return state;
    }

    // Chooses the demo customer in the recipient picker, on the given number.
    bool chooseCustomer(CatalogueShareDialogState& state, const QString& phoneChoice)
    {
        CatalogueRecipientPickerState picker(&m_demo->api(), state.chosenCustomers, [] {}, true);
        picker.open();
        picker.setSearchText(QStringLiteral("rathore"));
        picker.submitSearch();
        if (!spinUntil([&] { return !picker.loading() && picker.customers().size() == 1; }, kPatienceMs)) return false;
        const Json record = picker.customers().front();
        if (text(record["id"]) != QLatin1String(kCustomer) || text(record["secondaryPhone"]) != QLatin1String(kSecondaryNumber))
            return false;
        picker.choosePhone(record, phoneChoice);
        picker.close();
        state.chooseCustomers();
        return state.recipients.has_value();
    }

    Json simulate(const Json& body)
    {
        const auto answer = settle(m_demo->api().call(QStringLiteral("/whatsapp/simulator"), QStringLiteral("POST"), body));
        return answer.ok() ? *answer.value : Json();
    }

    // The share record as the service keeps it: asking to prepare a prepared share again
    // changes nothing and answers it.
    Json storedShare(const QString& id)
    {
        const auto answer = settle(m_demo->api().call(QStringLiteral("/catalogue/sharing/") + id + QStringLiteral("/prepared"),
                                                      QStringLiteral("POST"), Json{{"purpose", "manual"}}));
        return answer.ok() ? (*answer.value)["share"] : Json();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The cards are drawn with the fonts installed beside the program.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        m_demo = std::make_unique<SignedInDemo>(manualClock());
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        const auto page = settle(m_demo->api().call(QStringLiteral("/catalogue/items?paged=true")));
        QVERIFY(page.ok());
        for (const Json& item : (*page.value)["items"]) {
            if (item.value("archived", false) || item.value("photoCount", 0) < 1) continue;
            m_articles << text(item["id"]);
            if (m_articles.size() == 3) break;
        }
        QCOMPARE(m_articles.size(), 3);
    }
    void cleanupTestCase() { m_demo.reset(); }
    void init() { m_confirmed.clear(); }

    void aPackageForASecondaryNumberIsConfirmedByTheUser()
    {
        ScriptedHandoff host;
        auto state = makeState();
        state->setMode(ShareMode::manual);
        QVERIFY(chooseCustomer(*state, QStringLiteral("secondary")));
        QCOMPARE(text(state->recipients->rows.front()["id"]), QStringLiteral("cus-0008-secondary"));

        QVERIFY(settle(state->review()).ok());
        QVERIFY2(!state->error, qPrintable(state->error.value_or(QString())));
        QCOMPARE(state->stage(), ShareStage::Reviewing);
        QCOMPARE((*state->preview)["customer"]["id"], Json(kCustomer));
        QCOMPARE((*state->preview)["recipientPhone"], Json("secondary"));
        QVERIFY(!state->photoBytes.isEmpty());

        state->confirmAllPhotos();
        state->setApproved(true);
        QVERIFY(state->controls().primaryEnabled);
        state->runPrimary();
        QVERIFY(spinUntil([&] { return !state->busy; }, kPatienceMs));
        QVERIFY2(!state->error, qPrintable(state->error.value_or(QString())));
        QCOMPARE(state->stage(), ShareStage::Prepared);

        // A real package, handed to the host in card order, to the secondary number's chat.
        QVERIFY(state->preparedFolder);
        QVERIFY(QFileInfo(*state->preparedFolder).isDir());
        QVERIFY(state->preparedFolder->startsWith(m_root.path()));
        QVERIFY(QFileInfo::exists(*state->preparedFolder + QStringLiteral("/01-card.png")));
        QCOMPARE(state->chatPhone, QStringLiteral("+91 ") + QLatin1String(kSecondaryNumber));
        QCOMPARE(host.handedOver.size(), 1);
        QVERIFY(host.handedOver[0].first().endsWith(QStringLiteral("/01-card.png")));
        QCOMPARE(state->handedOverIds.size(), 3);
        const QString shareId = text((*state->approval)["id"]);

        // Handed over is not sent: the service holds it as prepared until the user confirms.
        Json held = storedShare(shareId);
        QCOMPARE(held["status"], Json("prepared"));
        QVERIFY(state->batches.done.isEmpty() && m_confirmed.isEmpty());

        QCOMPARE(state->controls().primaryText, QStringLiteral("I sent these 3 items · continue"));
        state->runPrimary();
        QVERIFY(spinUntil([&] { return !state->busy; }, kPatienceMs));
        QVERIFY(!state->error);
        QCOMPARE(state->stage(), ShareStage::Finished);
        QCOMPARE(m_confirmed.size(), 1);
        QCOMPARE(QSet<QString>(m_confirmed[0].cbegin(), m_confirmed[0].cend()), QSet<QString>(m_articles.cbegin(), m_articles.cend()));
        held = storedShare(shareId);
        QCOMPARE(held["status"], Json("confirmed"));
        QCOMPARE(state->controls().primaryText, QStringLiteral("Done"));
    }

    // Both numbers of one customer: two deliveries, each moving on the service's clock under its
    // own row; the secondary number's messages fail, so nothing is done for the customer as a
    // whole and the failures wait for a retry.
    void bothNumbersAreSentAndFollowedApart()
    {
        CatalogueShareDialogState::setPollIntervalForTests(60 * 60 * 1000);
        auto state = makeState();
        QCOMPARE(state->mode, ShareMode::api);
        QVERIFY(chooseCustomer(*state, QStringLiteral("both")));
        QCOMPARE(state->recipients->rows.size(), std::size_t(2));

        QVERIFY(settle(state->review()).ok());
        QVERIFY2(!state->error, qPrintable(state->error.value_or(QString())));
        QCOMPARE(state->previews.size(), 2);
        QVERIFY(state->whatsappStatus && (*state->whatsappStatus)["connection"].is_object());
        for (const Json& row : state->recipients->rows) {
            state->viewCustomer(row);
            state->confirmAllPhotos();
        }
        state->viewCustomer(state->recipients->rows.front());
        state->setApproved(true);
        QCOMPARE(state->controls().primaryText, QStringLiteral("Approve and send to 2 customers"));
        QVERIFY(state->controls().primaryEnabled);

        QVERIFY(simulate(Json{{"outcomes", {{kSecondaryNumber, "failed"}}}}).is_object());
        state->runPrimary();
        QVERIFY(spinUntil([&] { return !state->busy; }, kPatienceMs));
        QCOMPARE(state->stage(), ShareStage::Sending);
        QVERIFY(state->recipients->errors.isEmpty());
        QCOMPARE(state->deliveries.size(), 2);
        const QString primaryDelivery = text(state->deliveries.value(QStringLiteral("cus-0008"))["id"]);
        const QString secondaryDelivery = text(state->deliveries.value(QStringLiteral("cus-0008-secondary"))["id"]);
        QVERIFY(!primaryDelivery.isEmpty() && primaryDelivery != secondaryDelivery);
        QCOMPARE(state->deliveries.value(QStringLiteral("cus-0008-secondary"))["recipientPhone"], Json("secondary"));
        QVERIFY(!state->apiFinished());
        QVERIFY(!state->controls().primaryEnabled);

        // Step the clock until every item of both deliveries has its final status.
        QSet<QString> seen;
        for (int step = 0; step < 30 && !state->openDeliveries.isEmpty(); ++step) {
            QVERIFY(simulate(Json{{"advance", 1}}).is_object());
            QVERIFY(settle(state->refreshDelivery()).ok());
            QVERIFY2(!state->error, qPrintable(state->error.value_or(QString())));
            for (const Json& record : state->deliveries)
                for (const Json& item : record["items"]) seen << text(item["status"]);
        }
        QVERIFY(state->openDeliveries.isEmpty());
        QVERIFY2(seen.contains(QStringLiteral("accepted")) && seen.contains(QStringLiteral("read")) && seen.contains(QStringLiteral("failed")),
                 qPrintable(QStringList(seen.cbegin(), seen.cend()).join(QLatin1Char(' '))));
        for (const QString& article : m_articles) {
            QVERIFY(state->recipients->handled(QStringLiteral("cus-0008"), article));
            QVERIFY(!state->recipients->handled(QStringLiteral("cus-0008-secondary"), article));
            QVERIFY(!state->batches.done.contains(article));
            QCOMPARE(state->batches.statuses.value(article), QStringLiteral("1/2 customers confirmed/accepted"));
        }
        QVERIFY(m_confirmed.isEmpty());

        QVERIFY(state->controls().primaryEnabled);
        state->runPrimary();  // "Continue to the next batch"
        QVERIFY(spinUntil([&] { return !state->busy; }, kPatienceMs));
        QCOMPARE(state->stage(), ShareStage::Finished);
        QCOMPARE(state->batches.failed(), 3);
        state->retryUnfinishedItems();
        QCOMPARE(state->stage(), ShareStage::ChoosingDetails);
        QCOMPARE(state->batches.current.size(), 3);
        // The primary number has them; only the secondary one is reviewed again.
        QVERIFY(settle(state->review()).ok());
        QCOMPARE(state->previews.keys(), QStringList{QStringLiteral("cus-0008-secondary")});
        QCOMPARE(text((*state->activeRecipient)["id"]), QStringLiteral("cus-0008-secondary"));
    }
};

QTEST_MAIN(TestShareFlowStandIn)
#include "test_share_flow_stand_in.moc"
