// The stand-in's WhatsApp side over real HTTP on loopback, its delivery clock in manual steps so
// that every status is the one a number of steps gives: the sender the owner alone activates and
// pauses, sending an approved share, each item's status moving step by step to its end (read,
// failed, blocked, uncertain), stopping what has not been sent, and the seeded history and replies.
#include "support/stand_in_team.h"

#include <QtTest>

#include <map>
#include <set>

namespace {

// Item order is kept, so position i of the result belongs to the item numbered i + 1. An item
// without a status gives an empty string, which then fails the comparison with the expected words.
// The delivery must hold "items": it is const, so operator[] cannot add a missing key.
std::vector<std::string> statusesOf(const Json& delivery)
{
    std::vector<std::string> out;
    for (const auto& item : delivery["items"]) out.push_back(item.value("status", std::string()));
    return out;
}

// Makes the expected side of a comparison with statusesOf(): "accepted sending queued" becomes
// three strings. Empty parts are skipped, so a doubled space does not add a status that no item
// has.
std::vector<std::string> words(const char* spaced)
{
    std::vector<std::string> out;
    for (const auto& word : QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(word.toStdString());
    return out;
}

} // namespace

// All tests run against the one service started in initTestCase(), in the order they are declared,
// and see the deliveries made before them. They stay apart by each sharing its own articles, by
// counting clock steps from where the clock stands, and by leaving the sender active at their end.
// A new test has to keep to this too.
class TestServiceWhatsApp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_staff;     // the seeded teammate: approves and sends
    QString m_noSend;    // approves, may not send on WhatsApp
    QString m_noView;    // no whatsapp.view
    QString m_other;     // sends too, but did not send the delivery it tries to stop
    QString m_noStock;   // reads deliveries, sees neither rates (the staff default) nor stock
    // The id of the active connection, read once in initTestCase() and named by send() unless a
    // test passes another. It may be kept for the whole run because pausing and activating the
    // same sender gives the same id back, which onlyTheOwnerActivatesAndPausesTheSender() checks.
    std::string m_connection;

    Json status(const QString& cookie) const { return m_team->get(QStringLiteral("/whatsapp/status"), cookie).json; }

    // A share of `products` to `customer` reviewed and approved for WhatsApp by `cookie`.
    Json apiShare(const std::string& customer, const Json& products, const QString& cookie,
                  const char* recipientPhone = "primary", const Json& fields = {"name", "sku"}) const
    {
        // One object serves both requests: the approval sends back the very selection that was
        // reviewed, together with the token the review answered with.
        const Json chosen{{"customerId", customer}, {"recipientPhone", recipientPhone}, {"recipientIds", {customer}},
                          {"productIds", products}, {"fields", fields},               {"photos", true},
                          {"priceFormat", "plain"}};
        const auto reviewed = m_team->post(QStringLiteral("/catalogue/sharing/preview"), chosen, cookie);
        // A refused review or approval gives null JSON instead of failing here, as a helper that
        // returns a value cannot use the QVERIFY macros. Callers check is_object() on the result.
        if (reviewed.status != 200) return nullptr;
        const auto approved = m_team->post(
            QStringLiteral("/catalogue/sharing/approve"),
            Json{{"selection", chosen}, {"reviewToken", reviewed.json["reviewToken"]}, {"approved", true}, {"purpose", "api"}},
            cookie);
        return approved.status == 200 ? approved.json : Json();
    }
    // Sends the share by its id alone, so an object with nothing but an "id" is enough to try an
    // unknown share. The share has to be an object, as value() throws on null. An empty
    // `connection` stands for m_connection; the answer is returned whole so that tests can check
    // refusals by their status.
    HttpAnswer send(const Json& share, const QString& cookie, const std::string& connection = {}) const
    {
        return m_team->post(QStringLiteral("/whatsapp/send-catalogue"),
                            Json{{"shareId", share.value("id", std::string())},
                                 {"connectionId", connection.empty() ? m_connection : connection},
                                 {"permissionConfirmed", true}},
                            cookie);
    }
    // The delivery as it stands after `steps` more steps of the clock.
    Json after(std::int64_t steps, const Json& delivery) const
    {
        // The steps are added to those already made: after(1), after(1) and after(3) leave the
        // clock five steps on, not three. The request names no delivery, only a number of steps,
        // so it is the service's clock that moves. The owner moves it, while the delivery is read
        // back as the seeded teammate.
        const auto moved = m_team->post(QStringLiteral("/whatsapp/simulator"), Json{{"advance", steps}}, m_team->owner());
        if (moved.status != 200) return nullptr;
        return m_team->get(QString::fromStdString("/whatsapp/deliveries/" + delivery["id"].get<std::string>()), m_staff).json;
    }

private slots:
    // Qt Test runs this before the other tests and skips them if it fails, so they may rely on the
    // sessions and the connection id set here.
    void initTestCase()
    {
        // With the manual clock no status moves by itself, so the exact statuses expected after a
        // number of steps do not depend on how fast the machine is.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_staff = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        // Each of these teammates differs from the staff defaults in one permission, so a 403 can
        // be put down to that permission. The one created with an empty object keeps all the
        // defaults.
        m_noSend = m_team->teammate(QStringLiteral("Meena Das"), QStringLiteral("meena@kesarbagh.example"),
                                    Json{{"whatsapp.send", false}});
        m_noView = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"),
                                    Json{{"whatsapp.view", false}});
        m_other = m_team->teammate(QStringLiteral("Zoya Khan"), QStringLiteral("zoya@kesarbagh.example"), Json::object());
        m_noStock = m_team->teammate(QStringLiteral("Pooja Nair"), QStringLiteral("pnair@kesarbagh.example"),
                                     Json{{"catalogue.stock", false}});
        // Checked here because a teammate without a session would make the later 403 checks say
        // nothing about permissions.
        QVERIFY(!m_staff.isEmpty() && !m_noSend.isEmpty() && !m_noView.isEmpty() && !m_other.isEmpty() &&
                !m_noStock.isEmpty());
        const auto current = status(m_staff);
        QCOMPARE(current["configured"], Json(true));
        QCOMPARE(current["connection"]["status"], Json("active"));
        m_connection = current["connection"]["id"].get<std::string>();
    }

    // Staff may read the sender preview but neither pause nor activate. The steps build on each
    // other: the binding is read first, the sender is paused, a send and two wrong activations are
    // refused, and the right activation ends the pause, which the tests after this one need.
    void onlyTheOwnerActivatesAndPausesTheSender()
    {
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/pause"), Json::object(), m_staff).status, 403);
        const auto preview = m_team->get(QStringLiteral("/whatsapp/sender-preview"), m_staff);
        QCOMPARE(preview.status, 200);
        const auto binding = preview.json["bindingId"];
        QCOMPARE(preview.json["displayPhone"], status(m_staff)["connection"]["displayPhone"]);
        const Json activation{{"confirmed", true}, {"bindingId", binding}};
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/activate"), activation, m_staff).status, 403);

        const auto paused = m_team->post(QStringLiteral("/whatsapp/pause"), Json::object(), m_team->owner());
        QCOMPARE(paused.status, 200);
        // A paused sender has a null connection but still counts as configured: there is something
        // to activate again.
        QCOMPARE(paused.json["connection"], Json());
        QCOMPARE(paused.json["configured"], Json(true));
        QVERIFY(paused.json["note"].get<std::string>().find("paused") != std::string::npos);
        // Approving a share works while the sender is paused; it is the send that answers 409. The
        // same share goes out at the end of this test, so a refused send does not use it up.
        const auto share = apiShare("cus-0001", {"itm-0011"}, m_staff);
        QVERIFY(share.is_object());
        QCOMPARE(send(share, m_staff).status, 409);

        // A binding other than the previewed one is a conflict (409), while a missing confirmation
        // is a bad request (400). Neither may activate the sender.
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/activate"), Json{{"confirmed", true}, {"bindingId", "wab-other"}},
                              m_team->owner()).status,
                 409);
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/activate"), Json{{"confirmed", false}, {"bindingId", binding}},
                              m_team->owner()).status,
                 400);
        const auto active = m_team->post(QStringLiteral("/whatsapp/activate"), activation, m_team->owner());
        QCOMPARE(active.status, 200);
        QCOMPARE(active.json["connection"]["id"], Json(m_connection));
        QCOMPARE(send(share, m_staff).status, 200);
    }

    // Each item moves one status per step and starts one step after the item before it. The first
    // is sending at step 1, accepted at 2, sent at 3, delivered at 4 and read at 5; at that step
    // the second is delivered and the third sent. The third is read at step 7, so the ten steps
    // made in all are enough.
    void itemsMoveStepByStepToRead()
    {
        const auto share = apiShare("cus-0001", {"itm-0012", "itm-0013", "itm-0014"}, m_staff);
        QVERIFY(share.is_object());
        const auto sent = send(share, m_staff);
        QCOMPARE(sent.status, 200);
        // This is the delivery as the send answered it. It does not change as the clock moves;
        // after() takes only its id and fetches the current state.
        const auto& delivery = sent.json;
        QCOMPARE(delivery["shareId"], share["id"]);
        QCOMPARE(delivery["customer"]["id"], Json("cus-0001"));
        QCOMPARE(delivery["customer"]["phone"], Json("9824011223"));
        QCOMPARE(delivery["recipientPhone"], Json("primary"));
        QCOMPARE(delivery["stopped"], Json(false));
        QCOMPARE(statusesOf(delivery), words("queued queued queued"));
        // "states" names each status present once, however many items have it.
        QCOMPARE(delivery["states"], Json({"queued"}));
        QCOMPARE(delivery["items"][2]["number"], Json(3));
        QCOMPARE(delivery["items"][2]["caption"], share["items"][2]["caption"]);
        QCOMPARE(delivery["items"][0]["error"], Json());

        QCOMPARE(statusesOf(after(1, delivery)), words("sending queued queued"));
        QCOMPARE(statusesOf(after(1, delivery)), words("accepted sending queued"));
        const auto three = after(3, delivery);
        QCOMPARE(statusesOf(three), words("read delivered sent"));
        // The items stand at read, delivered, sent, but the states are listed from the least to
        // the most advanced, so their order is not that of the items.
        QCOMPARE(three["states"], Json({"sent", "delivered", "read"}));
        const auto done = after(5, delivery);
        QCOMPARE(statusesOf(done), words("read read read"));
        QCOMPARE(done["states"], Json({"read"}));

        // The same share goes out once: sending it again answers the delivery it made.
        const auto repeated = send(share, m_staff);
        QCOMPARE(repeated.status, 200);
        // The same id, and statuses already at read instead of back at queued, show that no second
        // delivery was started.
        QCOMPARE(repeated.json["id"], delivery["id"]);
        QCOMPARE(statusesOf(repeated.json), words("read read read"));
        const auto list = m_team->get(QStringLiteral("/whatsapp/deliveries"), m_staff);
        QCOMPARE(list.status, 200);
        bool listed = false;
        // The list must run from newest to oldest. The dates are compared as text, and "9999"
        // sorts after any earlier year, so the first entry passes. Equal times are allowed, since
        // deliveries can be made within the same moment.
        std::string previous = "9999";
        for (const auto& entry : list.json["deliveries"]) {
            QVERIFY(entry["createdAt"].get<std::string>() <= previous);
            previous = entry["createdAt"].get<std::string>();
            // The entry must also show the final state, so finding the delivery with an outdated
            // state leaves `listed` false.
            if (entry["id"] == delivery["id"]) listed = entry["states"] == Json({"read"});
        }
        QVERIFY(listed);
    }

    void outcomesFollowTheRecipientNumber()
    {
        // Scripted for one number: item by item, the last repeating.
        const Json script{{"outcomes", {{"9845102938", {"read", "failed", "uncertain"}}}}};
        // The script is keyed by phone number and has to be in place before the share is sent to
        // that number.
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/simulator"), script, m_team->owner()).status, 200);
        const auto share = apiShare("cus-0002", {"itm-0015", "itm-0016", "itm-0017", "itm-0018"}, m_staff);
        const auto sent = send(share, m_staff);
        QCOMPARE(sent.status, 200);
        // Three outcomes for four items: the fourth repeats the last one, "uncertain". Twelve
        // steps are more than enough, as a fourth item that goes well is read at step 8.
        const auto ended = after(12, sent.json);
        QCOMPARE(statusesOf(ended), words("read failed uncertain uncertain"));
        QCOMPARE(ended["states"], Json({"read", "failed", "uncertain"}));
        // An item that was read has a null error, while those that failed or ended uncertain carry
        // a text.
        QCOMPARE(ended["items"][0]["error"], Json());
        QVERIFY(ended["items"][1]["error"].get<std::string>().find("not on WhatsApp") != std::string::npos);
        QVERIFY(ended["items"][2]["error"].is_string());

        // The demo's customer who blocked the business number, and one whose number is not on WhatsApp.
        const auto blocked = send(apiShare("cus-0011", {"itm-0301"}, m_staff), m_staff);
        QCOMPARE(blocked.status, 200);
        // Two steps are enough for a single item to end: at the step where another would be
        // accepted, this one is refused.
        const auto refused = after(2, blocked.json);
        QCOMPARE(statusesOf(refused), words("blocked"));
        QVERIFY(refused["items"][0]["error"].get<std::string>().find("blocked") != std::string::npos);
        const auto unknown = send(apiShare("cus-0012", {"itm-0061"}, m_staff), m_staff);
        QCOMPARE(statusesOf(after(2, unknown.json)), words("failed"));
    }

    // The delivery keeps the id of the customer but carries the secondary number as its phone, and
    // says which of the two it used.
    void aSecondaryRowIsSentToTheSecondaryNumber()
    {
        const auto share = apiShare("cus-0008", {"itm-0019"}, m_staff, "secondary");
        QVERIFY(share.is_object());
        const auto sent = send(share, m_staff);
        QCOMPARE(sent.status, 200);
        QCOMPARE(sent.json["customer"]["id"], Json("cus-0008"));
        QCOMPARE(sent.json["customer"]["phone"], Json("9414055667"));
        QCOMPARE(sent.json["recipientPhone"], Json("secondary"));
    }

    void stopCancelsWhatHasNotBeenSent()
    {
        const auto share = apiShare("cus-0003", {"itm-0020", "itm-0021", "itm-0022", "itm-0023"}, m_staff);
        const auto sent = send(share, m_staff);
        QCOMPARE(sent.status, 200);
        // After two steps the delivery holds both kinds of item: two already on their way and two
        // still queued. One step more and the third would be sending, out of reach of the stop.
        QCOMPARE(statusesOf(after(2, sent.json)), words("accepted sending queued queued"));
        const auto path = QString::fromStdString("/whatsapp/deliveries/" + sent.json["id"].get<std::string>() + "/stop");
        // The right to send is not enough to stop a delivery someone else sent. The refusals are
        // tried before the real stop, while there is still something to cancel.
        QCOMPARE(m_team->post(path, Json::object(), m_other).status, 403);
        QCOMPARE(m_team->post(path, Json::object(), m_noView).status, 403);
        const auto stopped = m_team->post(path, Json::object(), m_staff);
        QCOMPARE(stopped.status, 200);
        QCOMPARE(stopped.json["stopped"], Json(true));
        // Only queued items are cancelled; the one being sent and the one accepted keep their
        // status.
        QCOMPARE(statusesOf(stopped.json), words("accepted sending cancelled cancelled"));
        QCOMPARE(stopped.json["items"][3]["error"], Json("Stopped before it was sent."));
        // What was already on its way still arrives; the cancelled stay cancelled.
        const auto later = after(10, sent.json);
        QCOMPARE(statusesOf(later), words("read read cancelled cancelled"));
        QCOMPARE(later["states"], Json({"read", "cancelled"}));
        // The owner may stop a delivery that a teammate sent. Stopping it a second time is
        // answered with 200 and changes no status.
        const auto again = m_team->post(path, Json::object(), m_team->owner());
        QCOMPARE(again.status, 200);
        QCOMPARE(statusesOf(again.json), statusesOf(later));
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/deliveries/wad-none/stop"), Json::object(), m_team->owner()).status,
                 404);
    }

    // Each request has one thing wrong, and each cause has its own status: 403 for the missing
    // right, 409 for another connection or a share approved for another purpose, 400 for the
    // missing confirmation, 404 for an unknown share.
    void sendingIsRefusedWithoutWhatItNeeds()
    {
        const auto share = apiShare("cus-0004", {"itm-0024"}, m_staff);
        QVERIFY(share.is_object());
        QCOMPARE(send(share, m_noSend).status, 403);
        QCOMPARE(send(share, m_staff, "wac-someone-else").status, 409);
        auto unconfirmed = Json{{"shareId", share["id"]}, {"connectionId", m_connection}, {"permissionConfirmed", false}};
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/send-catalogue"), unconfirmed, m_staff).status, 400);
        QCOMPARE(send(Json{{"id", "shr-none"}}, m_staff).status, 404);

        // A share approved for the manual road is not sent from here.
        const Json chosen{{"customerId", "cus-0004"}, {"productIds", {"itm-0025"}}, {"fields", {"name"}}};
        const auto reviewed = m_team->post(QStringLiteral("/catalogue/sharing/preview"), chosen, m_staff);
        const auto manual = m_team->post(
            QStringLiteral("/catalogue/sharing/approve"),
            Json{{"selection", chosen}, {"reviewToken", reviewed.json["reviewToken"]}, {"approved", true}, {"purpose", "manual"}},
            m_staff);
        QCOMPARE(manual.status, 200);
        QCOMPARE(send(manual.json, m_staff).status, 409);
        // The share refused above now goes out, so those refusals came from what was wrong in each
        // request and did not spend the share.
        QCOMPARE(send(share, m_staff).status, 200);
    }

    void aSendRepeatedAfterAPauseAnswersTheDeliveryItMade()
    {
        const auto share = apiShare("cus-0005", {"itm-0026"}, m_staff);
        QVERIFY(share.is_object());
        const auto sent = send(share, m_staff);
        QCOMPARE(sent.status, 200);
        // The answer was lost and the owner paused sending meanwhile: the repeat must not read as
        // "not sent", or the customer gets the cards twice once it is approved and sent again.
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/pause"), Json::object(), m_team->owner()).status, 200);
        // The answer is kept and checked only after the sender is active again. A failing QCOMPARE
        // leaves the test at once, and checked here it would leave the sender paused for the tests
        // that follow.
        const auto repeated = send(share, m_staff);
        // The preview still gives the binding while the sender is paused, which is what makes
        // activating it again possible.
        const auto binding = m_team->get(QStringLiteral("/whatsapp/sender-preview"), m_staff).json["bindingId"];
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/activate"), Json{{"confirmed", true}, {"bindingId", binding}},
                              m_team->owner()).status,
                 200);
        QCOMPARE(repeated.status, 200);
        QCOMPARE(repeated.json["id"], sent.json["id"]);
        // A share not sent yet still needs an active sender.
        const auto fresh = apiShare("cus-0005", {"itm-0027"}, m_staff);
        // The connection is checked for a share that has no delivery yet, whereas the repeat above
        // was answered although no sender was active.
        QCOMPARE(send(fresh, m_staff, "wac-someone-else").status, 409);
    }

    // What a caption shows depends on who reads the delivery, not on who approved the share: the
    // owner gets it whole, staff without the rate, and a teammate without the stock right only the
    // item number and the name.
    void deliveryCaptionsCarryOnlyWhatTheReaderMaySee()
    {
        // The owner shares rates and stock; a teammate sends it and others follow it in Settings.
        const auto share = apiShare("cus-0006", {"itm-0028", "itm-0029"}, m_team->owner(), "primary",
                                    {"name", "price", "stock"});
        QVERIFY(share.is_object());
        const auto& full = share["items"][0]["caption"].get<std::string>();
        // Makes sure that both lines are there to begin with; without them, finding no rate in the
        // staff captions would prove nothing.
        QVERIFY2(full.find("Rate: ₹") != std::string::npos && full.find("Stock availability: ") != std::string::npos,
                 full.c_str());
        const auto sent = send(share, m_staff);
        QCOMPARE(sent.status, 200);
        const auto path = QString::fromStdString("/whatsapp/deliveries/" + sent.json["id"].get<std::string>());
        const auto captions = [](const Json& delivery) {
            std::vector<std::string> out;
            for (const auto& item : delivery["items"]) out.push_back(item.value("caption", std::string()));
            return out;
        };
        const auto owners = captions(m_team->get(path, m_team->owner()).json);
        QCOMPARE(owners.size(), std::size_t(2));
        QCOMPARE(owners[0], full);

        // The name is the first detail because "name" is the first of the fields asked for.
        const auto name = [&](std::size_t i) {
            return share["items"][i]["details"][0]["value"].get<std::string>();
        };
        // The three answers are all fetched while the list is built, before the first pass of the
        // loop, so the delivery is already stopped when the first captions are checked. `who`
        // tells in a failure message which answer it was.
        for (const auto& [answer, who] : {std::pair{sent.json, "the sender's answer"},
                                          std::pair{m_team->get(path, m_staff).json, "the staff defaults"},
                                          std::pair{m_team->post(path + "/stop", Json::object(), m_staff).json, "the stop"}}) {
            const auto seen = captions(answer);
            QVERIFY2(seen.size() == 2, who);
            for (std::size_t i = 0; i < seen.size(); ++i) {
                QVERIFY2(seen[i].find("Rate") == std::string::npos && seen[i].find("₹") == std::string::npos, who);
                // The expected text is the owner's caption with the rate cut out: all before
                // "\nRate", then all from "\nStock availability" on. "Item 1", name, rate, stock
                // becomes "Item 1", name, stock. It relies on the rate standing directly before
                // the stock, and shows that nothing else is lost.
                QCOMPARE(seen[i], owners[i].substr(0, owners[i].find("\nRate")) +
                                      owners[i].substr(owners[i].find("\nStock availability")));
            }
        }
        const auto bare = captions(m_team->get(path, m_noStock).json);
        QCOMPARE(bare, (std::vector<std::string>{"Item 1\n" + name(0), "Item 2\n" + name(1)}));
    }

    // Qt Test calls this for the rows and then runs the test of the same name once for each. Every
    // row lies just past a limit: 1001 where 1000 steps are allowed, -1 where 0 is the least, 51
    // numbers where 50 are.
    void theSimulatorRefusesWhatIsOutOfBounds_data()
    {
        QTest::addColumn<QString>("body"); // JSON
        QTest::addColumn<QString>("error");
        QStringList numbers;
        // The counter is padded to five digits, so 7 gives the number 9876500007. All 51 have to
        // differ, because equal keys would merge into one when the JSON is parsed and the limit
        // would not be passed.
        for (int n = 0; n < 51; ++n) numbers << QStringLiteral("\"98765%1\": \"read\"").arg(n, 5, 10, QLatin1Char('0'));
        QTest::newRow("1001 steps") << R"({"advance": 1001})" << "Advance the clock by 0 to 1000 steps.";
        QTest::newRow("steps back") << R"({"advance": -1})" << "Advance the clock by 0 to 1000 steps.";
        QTest::newRow("51 numbers") << "{\"outcomes\": {" + numbers.join(',') + "}}" << "Script at most 50 numbers at a time.";
    }

    void theSimulatorRefusesWhatIsOutOfBounds()
    {
        QFETCH(QString, body);
        QFETCH(QString, error);
        const auto answer =
            m_team->post(QStringLiteral("/whatsapp/simulator"), Json::parse(body.toStdString()), m_team->owner());
        QCOMPARE(answer.status, 400);
        // The whole message is compared, so a 400 given for some other reason does not pass.
        QCOMPARE(QString::fromStdString(answer.error()), error);
    }

    // Each of the four reads is refused on its own, so a right missing from just one route shows
    // up here.
    void readsNeedTheViewRight()
    {
        for (const char* path : {"/whatsapp/status", "/whatsapp/deliveries", "/whatsapp/replies", "/whatsapp/sender-preview"})
            QCOMPARE(m_team->get(QString::fromLatin1(path), m_noView).status, 403);
    }

    void theDemoHasPastDeliveriesAndReplies()
    {
        const auto list = m_team->get(QStringLiteral("/whatsapp/deliveries"), m_staff).json["deliveries"];
        // The list also holds the deliveries made by the tests before this one, so the seeded ones
        // are picked by the prefix of their id.
        std::map<std::string, Json> seeded;
        for (const auto& entry : list)
            if (entry["id"].get<std::string>().starts_with("wad-demo")) seeded[entry["id"].get<std::string>()] = entry;
        QCOMPARE(seeded.size(), std::size_t(4));
        QCOMPARE(seeded["wad-demo03"]["states"], Json({"blocked"}));
        QCOMPARE(seeded["wad-demo04"]["stopped"], Json(true));
        QCOMPARE(seeded["wad-demo04"]["recipientPhone"], Json("secondary"));

        // Gathers the captions that reached a customer, from each delivery fetched by its id. Only
        // these count as something a reply can quote.
        std::set<std::string> captions;
        for (const auto& [id, entry] : seeded) {
            const auto delivery = m_team->get(QString::fromStdString("/whatsapp/deliveries/" + id), m_staff).json;
            for (const auto& item : delivery["items"])
                if (item["status"] == "read" || item["status"] == "delivered") captions.insert(item["caption"].get<std::string>());
        }
        const auto replies = m_team->get(QStringLiteral("/whatsapp/replies"), m_staff).json["replies"];
        QVERIFY(replies.size() >= 2);
        // A reply with a null quotedCaption is unmatched, and one whose quoted caption is among
        // those gathered is quoting. A reply that quotes any other text counts as neither, so the
        // two numbers need not add up to the number of replies.
        int quoting = 0, unmatched = 0;
        for (const auto& reply : replies) {
            QVERIFY(!reply["from"].get<std::string>().empty() && !reply["text"].get<std::string>().empty());
            if (reply["quotedCaption"].is_null()) ++unmatched;
            else if (captions.count(reply["quotedCaption"].get<std::string>())) ++quoting;
        }
        QVERIFY(quoting >= 1);
        QVERIFY(unmatched >= 1);
    }

    // Starts a service of its own, apart from the team's, and expects it not to start: the manual
    // clock and shared mode exclude each other. The failure must name the option, so that a start
    // that fails for another reason does not pass.
    void theManualClockIsForTheLocalServiceAlone()
    {
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
        StandInService shared(options);
        QVERIFY(!shared.started());
        QVERIFY(shared.failure().contains(QStringLiteral("delivery-clock")));
    }
};

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestServiceWhatsApp)
#include "test_service_whatsapp.moc"
