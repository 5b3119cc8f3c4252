// The WhatsApp section as a real widget against a scripted service: what the owner and a
// teammate may do, checking and activating the sender, the first replies, a delivery's detail
// asked once and its stop, and failures that keep what was shown.
#include "api/sales_api.h"
#include "kit/motion_loading.h"
#include "sharing/whatsapp_section.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kStatus = QStringLiteral("/whatsapp/status");
const QString kReplies = QStringLiteral("/whatsapp/replies");
const QString kDeliveries = QStringLiteral("/whatsapp/deliveries");
const QString kPreview = QStringLiteral("/whatsapp/sender-preview");
const QString kActivate = QStringLiteral("/whatsapp/activate");
const QString kPause = QStringLiteral("/whatsapp/pause");
const QString kDetail = QStringLiteral("/whatsapp/deliveries/d1");
const QString kStop = QStringLiteral("/whatsapp/deliveries/d1/stop");

constexpr auto kConnected = "{'configured':true,'connection':{'id':'c1','displayPhone':'+91 98200 11223','status':'active'},"
                            "'note':'Messages go out from the Kesar Bagh sender.'}";
constexpr auto kNotActive = "{'configured':true,'connection':null,'note':'A sender is configured on the server.'}";
constexpr auto kTwoDeliveries = "{'deliveries':[{'id':'d1','customer':{'company':'Anand Stores'},"
                                "'states':['delivered','read'],'createdAt':'2026-12-30T10:00:00Z'},"
                                "{'id':'d2','customer':{'company':'Mehta Garments'},'states':['sending'],"
                                "'createdAt':'2026-12-31T09:00:00Z'}]}";

Json replies(int count)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        Json reply = {{"from", "Customer " + std::to_string(i)}, {"text", "Please send rates for number " + std::to_string(i)},
                      {"receivedAt", "2026-12-31T08:00:00Z"}};
        reply["quotedCaption"] = i % 2 ? Json("0" + std::to_string(i % 10) + " Cotton kurta") : Json();
        list.push_back(reply);
    }
    return Json{{"replies", list}};
}

Json deliveryDetail(bool stopped, const char* second)
{
    Json answer = jsonLiteral("{'id':'d1','shareId':'s1','customer':{'id':'l1','company':'Anand Stores','phone':'9820011223'},"
                              "'recipientPhone':'9820011223','states':['delivered'],"
                              "'items':[{'productId':'p1','number':1,'status':'delivered','error':null,'caption':'01 Cotton kurta'},"
                              "{'productId':'p2','number':2,'status':'queued','error':null,'caption':'02 Linen shirt'},"
                              "{'productId':'p3','number':3,'status':'failed','error':'The customer blocked this sender.',"
                              "'caption':'03 Denim jacket'}]}");
    answer["stopped"] = stopped;
    answer["items"][1]["status"] = second;
    return answer;
}

QStringList texts(QWidget* root, const QString& name)
{
    // Rows added to a shown layout appear once what is posted has run.
    deliverPosted();
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisibleTo(root)) found << label->text();
    return found;
}

bool shownIn(QWidget* root, QWidget* widget)
{
    return widget && widget->isVisibleTo(root);
}

}  // namespace

class TestWhatsAppSection : public DialogFixture
{
    Q_OBJECT

    void script(const char* status, const Json& replyList, const char* deliveries)
    {
        m_routes->answer(kStatus, 200, jsonBody(jsonLiteral(status)));
        m_routes->answer(kReplies, 200, jsonBody(replyList));
        m_routes->answer(kDeliveries, 200, jsonBody(jsonLiteral(deliveries)));
    }

    WhatsAppSection* show(bool owner)
    {
        auto* section = new WhatsAppSection(*m_api, owner, m_window.get());
        section->setFixedWidth(900);
        section->show();
        return section;
    }

    // Waits for the loads the section has started to end, `statusLoads` of them in all.
    bool loaded(WhatsAppSection& section, int statusLoads = 1)
    {
        return spinUntil([&] { return m_routes->countOf(kStatus) == statusLoads && !section.state().busy(); }, kPatienceMs);
    }

    QPushButton* button(WhatsAppSection& section, const char* name)
    {
        return section.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    Json bodyOf(const QString& route) { return Json::parse(m_routes->sentTo(route).back().body.toStdString()); }

private slots:
    void initTestCase() { applyKitTheme(); }
    void cleanup() { closeDialogWindow(); }

    // Which of the owner's buttons show follows the status and the checked sender.
    void ownerButtonsFollowTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("pause");
        QTest::newRow("configured, not active") << kNotActive << "Direct sending is not active" << true << false;
        QTest::newRow("not configured") << "{'configured':false,'connection':null,'note':''}"
                                        << "Direct sending is not active" << false << false;
        QTest::newRow("connected") << kConnected << "Sender: +91 98200 11223" << true << true;
        QTest::newRow("connected, configuration gone") << "{'configured':false,'connection':{'displayPhone':'+91 90000 00001'}}"
                                                       << "Sender: +91 90000 00001" << false << true;
    }

    void ownerButtonsFollowTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, sender);
        QFETCH(bool, check);
        QFETCH(bool, pause);
        openDialogWindow({1000, 800});
        script(status.toUtf8().constData(), replies(0), "{'deliveries':[]}");
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        QCOMPARE(texts(section, "whatsapp-sender"), QStringList{sender});
        QCOMPARE(shownIn(section, button(*section, "whatsapp-check-sender")), check);
        QCOMPARE(shownIn(section, button(*section, "whatsapp-pause")), pause);
        QVERIFY(!shownIn(section, button(*section, "whatsapp-activate")));
        QVERIFY(!shownIn(section, section->findChild<QWidget*>("whatsapp-deliveries")));
        QVERIFY(!shownIn(section, section->findChild<QWidget*>("whatsapp-replies")));
        QVERIFY(!shownIn(section, section->findChild<QWidget*>("whatsapp-error")));
        // One request of each kind, in the order status, replies, deliveries.
        const auto& sent = m_routes->server().requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(ScriptedRoutes::routeOf(sent[0]), kStatus);
        QCOMPARE(ScriptedRoutes::routeOf(sent[1]), kReplies);
        QCOMPARE(ScriptedRoutes::routeOf(sent[2]), kDeliveries);
    }

    // Check, activate with the checked binding, reload; the preview stays; pause posts {}.
    void checkActivateAndPause()
    {
        openDialogWindow({1000, 800});
        script(kNotActive, replies(0), "{'deliveries':[]}");
        m_routes->answer(kPreview, 200, R"({"displayPhone":"+91 98200 11223","bindingId":"bind-7"})");
        m_routes->answer(kActivate, 200, R"({"ok":true})");
        m_routes->answer(kPause, 200, R"({"ok":true})");
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));

        button(*section, "whatsapp-check-sender")->click();
        QVERIFY(spinUntil([&] { return section->state().senderPreview() && !section->state().busy(); }, kPatienceMs));
        QPushButton* activate = button(*section, "whatsapp-activate");
        QVERIFY(shownIn(section, activate));
        QCOMPARE(activate->text(), QStringLiteral("Activate +91 98200 11223"));

        m_routes->answer(kStatus, 200, jsonBody(jsonLiteral(kConnected)));
        activate->click();
        QVERIFY(loaded(*section, 2));
        QCOMPARE(m_routes->sentTo(kActivate).back().method, QByteArray("POST"));
        QCOMPARE(qs(bodyOf(kActivate).dump()), qs(jsonLiteral("{'confirmed':true,'bindingId':'bind-7'}").dump()));
        QCOMPARE(texts(section, "whatsapp-sender"), QStringList{"Sender: +91 98200 11223"});
        QCOMPARE(texts(section, "whatsapp-note"), QStringList{"Messages go out from the Kesar Bagh sender."});
        QVERIFY(shownIn(section, button(*section, "whatsapp-activate")));
        QVERIFY(shownIn(section, button(*section, "whatsapp-pause")));

        m_routes->answer(kStatus, 200, jsonBody(jsonLiteral(kNotActive)));
        button(*section, "whatsapp-pause")->click();
        QVERIFY(loaded(*section, 3));
        QCOMPARE(qs(bodyOf(kPause).dump()), QStringLiteral("{}"));
        QCOMPARE(texts(section, "whatsapp-sender"), QStringList{"Direct sending is not active"});
        QVERIFY(!shownIn(section, button(*section, "whatsapp-pause")));
    }

    // While a request runs every control of the section is off and the progress mark shows.
    void busyHoldsTheControls()
    {
        openDialogWindow({1000, 800});
        script(kConnected, replies(0), "{'deliveries':[]}");
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        ScriptedAnswer held = ScriptedAnswer::json(200, R"({"displayPhone":"+91 98200 11223","bindingId":"b"})");
        held.held = true;
        (*m_routes)[kPreview] = held;
        button(*section, "whatsapp-check-sender")->click();
        QVERIFY(m_routes->server().waitForRequests(4));
        QVERIFY(!section->refreshButton()->isEnabled());
        QVERIFY(!button(*section, "whatsapp-check-sender")->isEnabled());
        QVERIFY(!button(*section, "whatsapp-pause")->isEnabled());
        QVERIFY(shownIn(section, section->findChild<NabruProgress*>("whatsapp-progress")));
        // A second start while busy sends nothing.
        settle(section->state().load());
        QCOMPARE(m_routes->server().count(), 4);
        m_routes->server().release(3);
        QVERIFY(spinUntil([&] { return !section->state().busy(); }, kPatienceMs));
        QVERIFY(section->refreshButton()->isEnabled());
        QVERIFY(!shownIn(section, section->findChild<NabruProgress*>("whatsapp-progress")));
    }

    // A teammate sees status, deliveries and replies, but no button and no stop in a delivery.
    void teammateHasNoControls()
    {
        openDialogWindow({1000, 800});
        QVERIFY(scriptTeammateAccess(*m_routes, *m_api, R"(["whatsapp.view"])"));
        script(kConnected, replies(3), kTwoDeliveries);
        m_routes->answer(kDetail, 200, jsonBody(deliveryDetail(false, "queued")));
        WhatsAppSection* section = show(false);
        QVERIFY(loaded(*section));
        QCOMPARE(texts(section, "whatsapp-sender"), QStringList{"Sender: +91 98200 11223"});
        for (const char* name : {"whatsapp-check-sender", "whatsapp-activate", "whatsapp-pause"})
            QVERIFY2(!shownIn(section, button(*section, name)), name);
        QCOMPARE(section->tiles().size(), 2);
        QCOMPARE(texts(section, "whatsapp-reply-text").size(), 3);

        DeliveryTile* tile = section->tiles().front();
        QCOMPARE(tile->title(), QStringLiteral("Anand Stores · delivered, read"));
        tile->setExpanded(true);
        QVERIFY(spinUntil([&] { return !tile->running(); }, kPatienceMs));
        QCOMPARE(texts(tile, "whatsapp-item-title").size(), 3);
        QVERIFY(!tile->stopButton());
    }

    // 35 replies: the first 20 in the answer's order; a reply without a matched article asks.
    void firstTwentyReplies()
    {
        openDialogWindow({1000, 800});
        script(kConnected, replies(35), "{'deliveries':[]}");
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        const QStringList said = texts(section, "whatsapp-reply-text");
        QCOMPARE(said.size(), 20);
        QCOMPARE(said.front(), QStringLiteral("Customer 1: Please send rates for number 1"));
        QCOMPARE(said.back(), QStringLiteral("Customer 20: Please send rates for number 20"));
        const QStringList quotes = texts(section, "whatsapp-reply-quote");
        QCOMPARE(quotes.size(), 20);
        QCOMPARE(quotes[0], QStringLiteral("Reply to: 01 Cotton kurta"));
        QCOMPARE(quotes[1], QStringLiteral("No matching quoted article. Ask which article the customer means."));
    }

    // Expanding twice asks once; a tile's failure stays in it; the stop answer replaces the detail.
    void deliveryDetailAndStop()
    {
        openDialogWindow({1000, 800});
        script(kConnected, replies(0), kTwoDeliveries);
        m_routes->answer(kDetail, 200, jsonBody(deliveryDetail(false, "queued")));
        m_routes->answer(kStop, 200, jsonBody(deliveryDetail(true, "cancelled")));
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        DeliveryTile* tile = section->tiles().front();
        tile->setExpanded(true);
        QVERIFY(spinUntil([&] { return !tile->running(); }, kPatienceMs));
        tile->setExpanded(false);
        tile->setExpanded(true);
        QCOMPARE(m_routes->countOf(kDetail), 1);
        QCOMPARE(texts(tile, "whatsapp-item-title"),
                 (QStringList{"Item 1 · delivered", "Item 2 · queued", "Item 3 · failed"}));
        QCOMPARE(texts(tile, "whatsapp-item-detail"),
                 (QStringList{"01 Cotton kurta", "02 Linen shirt", "The customer blocked this sender."}));
        QVERIFY(tile->stopButton());

        tile->stopButton()->click();
        QVERIFY(spinUntil([&] { return m_routes->countOf(kStop) == 1 && !tile->running(); }, kPatienceMs));
        QCOMPARE(m_routes->sentTo(kStop).back().method, QByteArray("POST"));
        QCOMPARE(qs(bodyOf(kStop).dump()), QStringLiteral("{}"));
        QCOMPARE(texts(tile, "whatsapp-item-title"),
                 (QStringList{"Item 1 · delivered", "Item 2 · cancelled", "Item 3 · failed"}));
        QVERIFY(!tile->stopButton());
        tile->setExpanded(false);
        tile->setExpanded(true);
        QCOMPARE(m_routes->countOf(kDetail), 1);
        QCOMPARE(m_routes->countOf(kStop), 1);

        // The second delivery's detail fails: only its tile shows it, and it is not asked again.
        DeliveryTile* other = section->tiles().back();
        other->setExpanded(true);
        QVERIFY(spinUntil([&] { return !other->running(); }, kPatienceMs));
        QCOMPARE(texts(other, "whatsapp-delivery-error"), QStringList{"Not found"});
        other->setExpanded(false);
        other->setExpanded(true);
        QCOMPARE(m_routes->countOf(QStringLiteral("/whatsapp/deliveries/d2")), 1);
        QVERIFY(!shownIn(section, section->findChild<QWidget*>("whatsapp-error")));
        QVERIFY(!section->state().busy());
    }

    // A refused stop keeps the items and the button, so the stop can be tried again.
    void refusedStopCanBeRetried()
    {
        openDialogWindow({1000, 800});
        script(kConnected, replies(0), kTwoDeliveries);
        m_routes->answer(kDetail, 200, jsonBody(deliveryDetail(false, "queued")));
        m_routes->answer(kStop, 409, R"({"error":"This delivery has already finished."})");
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        DeliveryTile* tile = section->tiles().front();
        tile->setExpanded(true);
        QVERIFY(spinUntil([&] { return !tile->running() && tile->stopButton(); }, kPatienceMs));
        tile->stopButton()->click();
        QVERIFY(spinUntil([&] { return m_routes->countOf(kStop) == 1 && !tile->running(); }, kPatienceMs));
        QCOMPARE(texts(tile, "whatsapp-delivery-error"), QStringList{"This delivery has already finished."});
        QCOMPARE(texts(tile, "whatsapp-item-title").size(), 3);
        QVERIFY(tile->stopButton());
        m_routes->answer(kStop, 200, jsonBody(deliveryDetail(true, "cancelled")));
        tile->stopButton()->click();
        QVERIFY(spinUntil([&] { return m_routes->countOf(kStop) == 2 && !tile->running(); }, kPatienceMs));
        QVERIFY(texts(tile, "whatsapp-delivery-error").isEmpty());
        QVERIFY(!tile->stopButton());
    }

    // The replies fail after the status came: the earlier status and lists stay, with the text.
    void repliesFailureKeepsWhatWasShown()
    {
        openDialogWindow({1000, 800});
        script(kConnected, replies(4), kTwoDeliveries);
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        m_routes->answer(kStatus, 200, jsonBody(jsonLiteral(kNotActive)));
        m_routes->answer(kReplies, 503, R"({"error":"Replies are not available right now."})");
        section->refreshButton()->click();
        QVERIFY(loaded(*section, 2));
        QCOMPARE(m_routes->countOf(kReplies), 2);
        QCOMPARE(m_routes->countOf(kDeliveries), 1);
        QCOMPARE(texts(section, "whatsapp-error"), QStringList{"Replies are not available right now."});
        QCOMPARE(texts(section, "whatsapp-sender"), QStringList{"Sender: +91 98200 11223"});
        QCOMPARE(texts(section, "whatsapp-reply-text").size(), 4);
        QCOMPARE(section->tiles().size(), 2);
        QVERIFY(shownIn(section, button(*section, "whatsapp-pause")));

        // The next good load clears the line.
        m_routes->answer(kReplies, 200, jsonBody(replies(1)));
        section->refreshButton()->click();
        QVERIFY(loaded(*section, 3));
        QVERIFY(!shownIn(section, section->findChild<QWidget*>("whatsapp-error")));
        QCOMPARE(texts(section, "whatsapp-sender"), QStringList{"Direct sending is not active"});
        QCOMPARE(texts(section, "whatsapp-reply-text").size(), 1);
    }

    // Answers that arrive after the section went change nothing and break nothing.
    void answersAfterClosingAreDropped()
    {
        openDialogWindow({1000, 800});
        script(kConnected, replies(2), kTwoDeliveries);
        m_routes->answer(kDetail, 200, jsonBody(deliveryDetail(false, "queued")));
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        ScriptedAnswer held = ScriptedAnswer::json(200, jsonBody(jsonLiteral(kConnected)));
        held.held = true;
        (*m_routes)[kStatus] = held;
        ScriptedAnswer heldDetail = ScriptedAnswer::json(200, jsonBody(deliveryDetail(false, "queued")));
        heldDetail.held = true;
        (*m_routes)[kDetail] = heldDetail;
        section->tiles().front()->setExpanded(true);
        QVERIFY(m_routes->server().waitForRequests(4));
        section->refreshButton()->click();
        QVERIFY(m_routes->server().waitForRequests(5));
        const QPointer<WhatsAppSection> gone(section);
        delete section;
        m_routes->server().release(3);
        m_routes->server().release(4);
        deliverPosted();
        QVERIFY(!gone);
        // The client goes on serving others.
        m_routes->answer(kStatus, 200, jsonBody(jsonLiteral(kConnected)));
        QVERIFY(settle(m_api->call(kStatus)).ok());
    }

    // Reply texts are the customers' own words, never markup.
    void repliesShowAsPlainText()
    {
        openDialogWindow({1000, 800});
        Json list = replies(1);
        list["replies"][0]["text"] = "<b>bold</b> <img src=\"http://127.0.0.1:1/x.png\">";
        script(kConnected, list, "{'deliveries':[]}");
        WhatsAppSection* section = show(true);
        QVERIFY(loaded(*section));
        QLabel* said = section->findChild<QLabel*>(QStringLiteral("whatsapp-reply-text"));
        QCOMPARE(said->textFormat(), Qt::PlainText);
        QCOMPARE(said->text(), QStringLiteral("Customer 1: <b>bold</b> <img src=\"http://127.0.0.1:1/x.png\">"));
    }
};

QTEST_MAIN(TestWhatsAppSection)
#include "test_whatsapp_section.moc"
