// The call draft review's state over a scripted service: the stage that opens preselected and
// what a chosen customer does to it, the apply body for a new and a chosen customer, the rights
// that approval needs, required fields, the search terms, the article lines and what sharing
// hands on.
#include "api/sales_api.h"
#include "crm_tools/call_review/call_draft_view_state.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"

#include <QtTest>

namespace {

// Runs CallDraftViewState without any widgets of the page: make() builds a state over scripted
// routes and passes it fake dialogs, the test calls the state's methods, and sentBody() reads back
// what reached the service. Customer picks and search terms are set on the test object before the
// call that asks for them. Messages and the sharing setup are collected there for checking. Most
// checks come down to the request body, or to the fact that no request was sent.
constexpr auto kApply = "/call-reviews/r1/apply";
constexpr auto kSearch = "/call-reviews/r1/catalogue";
// Written with single quotes to stay readable; make() turns them into double quotes before use.
constexpr auto kAllRights = "['crm.followup','crm.create','crm.edit','crm.contact_person','catalogue.view',"
                            "'catalogue.share','catalogue.rates']";

// Wraps a single-quoted draft in a ready record. Its id r1 is the one in kApply and kSearch, so a
// different id here would miss both routes.
Json review(const char* draft)
{
    Json record = jsonLiteral("{'id':'r1','state':'ready','speakers':'separate'}");
    record["draft"] = jsonLiteral(draft);
    return record;
}

}  // namespace

// Holds both the script for the fake dialogs and the record of what they were given. QtTest uses
// one object for all rows, so whatever a row sets must be reset in cleanup().
class TestCallDraftReview : public DialogFixture
{
    Q_OBJECT

    std::optional<Json> m_pick;
    // The answer of the fake terms prompt. While it is empty the prompt returns no terms at all.
    std::optional<QString> m_terms;
    // Holds the phones given to the chooser, marked with "chooser:", together with the messages
    // shown, in the order they came.
    QStringList m_messages;
    // Stays empty until share() gets as far as handing over a setup, so a test can tell that from
    // an early stop.
    std::optional<CatalogueShareSetup> m_shared;

    // The fakes answer at once without suspending and read the members at the time of the call, so
    // a test may set m_pick or m_terms after the state is made. They hold this object's address,
    // so the state must not outlive it.
    CallDraftDialogs dialogs()
    {
        CallDraftDialogs dialogs;
        dialogs.chooseCustomer = [this](QString phone) -> QCoro::Task<std::optional<Json>> {
            m_messages << QStringLiteral("chooser:") + phone;
            co_return m_pick;
        };
        dialogs.askTerms = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return m_terms; };
        dialogs.share = [this](CatalogueShareSetup setup) -> QCoro::Task<void> {
            m_shared = std::move(setup);
            co_return;
        };
        dialogs.message = [this](const QString& text) { m_messages << text; };
        return dialogs;
    }

    // The order matters: the window comes first, then the rights, then the answer for approval,
    // and the state last, so that it starts with its rights in place. A null rights pointer leaves
    // the access unscripted.
    std::unique_ptr<CallDraftViewState> make(const Json& record, const char* rights = kAllRights)
    {
        openDialogWindow({1400, 900});
        // A copy is needed because replace() edits in place and the rights may be a string
        // literal.
        QByteArray held(rights ? rights : "");
        held.replace('\'', '"');
        // On failure QVERIFY runs a bare return, which would not compile in a function that
        // returns a value, so it sits in a lambda called on the spot. A failure is recorded, yet
        // make() itself goes on.
        if (rights) [&] { QVERIFY(scriptTeammateAccess(*m_routes, *m_api, held.constData())); }();
        m_routes->answer(QString::fromLatin1(kApply), 200, jsonBody(jsonLiteral("{'leadId':'c9'}")));
        return std::make_unique<CallDraftViewState>(*m_api, record, dialogs());
    }

    // Takes the last request to the route, so an earlier one does not count. Without any request
    // it gives a null Json, which contains no keys.
    Json sentBody(const char* route)
    {
        const QList<ReceivedRequest> sent = m_routes->sentTo(QString::fromLatin1(route));
        return sent.isEmpty() ? Json() : Json::parse(sent.last().decodedBody.toStdString());
    }

private slots:
    void cleanup()
    {
        m_pick.reset();
        m_terms.reset();
        m_messages.clear();
        m_shared.reset();
        closeDialogWindow();
    }

    void suggestedStage_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("opened");
        // Won and Lost would close the enquiry, so a suggestion of either opens with no stage, as
        // does a text that is no known stage. Qualified opens as suggested.
        QTest::newRow("won is not preselected") << "Won" << "";
        QTest::newRow("lost is not preselected") << "Lost" << "";
        QTest::newRow("qualified is") << "Qualified" << "Qualified";
        QTest::newRow("unknown text") << "Hot lead" << "";
    }

    void suggestedStage()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, opened);
        Json record = review("{'summary':'Wants shirts','company':'Asha','contact':'Asha Rao'}");
        record["draft"]["stage"] = us(suggested);
        auto state = make(record);
        QCOMPARE(state->stage(), opened);
        // No stage still has a label of its own, so an empty stage can be shown as a choice.
        QCOMPARE(CallDraftViewState::stageLabel(state->stage()),
                 opened.isEmpty() ? QStringLiteral("Use current stage or New enquiry") : opened);
        QVERIFY(settle(state->save()).ok());
        const Json body = sentBody(kApply);
        // With no stage the key is missing from the body. "Hot lead", for one, opens as an empty
        // stage and nothing about a stage is sent.
        QCOMPARE(body.contains("stage"), !opened.isEmpty());
        QCOMPARE(state->leadId().value_or(QString()), QStringLiteral("c9"));
    }

    void chosenCustomerStage_data()
    {
        QTest::addColumn<QString>("customerStage");
        QTest::addColumn<QString>("kept");
        // The draft suggests Negotiation in all three rows. A customer who is already Lost or Won
        // clears that suggestion, and a Qualified one leaves it as it is.
        QTest::newRow("lost customer resets") << "Lost" << "";
        QTest::newRow("won customer resets") << "Won" << "";
        QTest::newRow("qualified customer keeps") << "Qualified" << "Negotiation";
    }

    void chosenCustomerStage()
    {
        QFETCH(QString, customerStage);
        QFETCH(QString, kept);
        auto state = make(review("{'summary':'s','stage':'Negotiation','phone':' 98765 43210 '}"));
        QCOMPARE(state->stage(), QStringLiteral("Negotiation"));
        Json customer = jsonLiteral("{'id':'c1','company':'Mehta Fabrics','updatedAt':'2027-01-01T10:00:00Z'}");
        customer["stage"] = us(customerStage);
        // Must be set before choose(), because the fake chooser returns it straight away.
        m_pick = customer;
        QVERIFY(settle(state->choose()).ok());
        // The chooser gets the phone trimmed at both ends: ' 98765 43210 ' becomes '98765 43210',
        // with the inner blank kept.
        QCOMPARE(m_messages.value(0), QStringLiteral("chooser:98765 43210"));
        QCOMPARE(state->stage(), kept);
    }

    void applyBody_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("chooses");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("body");
        const QString rights = QString::fromLatin1(kAllRights);
        // The city is two blanks in the draft. It is trimmed to an empty text and still sent, and
        // the empty stage is left out.
        QTest::newRow("new customer, empty city")
            << rights << false << ""
            << "{'summary':'Wants 40 kurtas','customer':{'company':'Asha Textiles','contact':'Asha Rao','phone':'9876543210',"
               "'city':'','interest':'Kurtas'},'followUp':'2020-01-01'}";
        // The ending _x makes this a different right, so the contact right is not held. The
        // contact key then drops out of the customer while the other fields stay.
        QTest::newRow("new customer without the contact right")
            << "['crm.followup','crm.create','crm.contact_person_x']" << false << ""
            << "{'summary':'Wants 40 kurtas','customer':{'company':'Asha Textiles','phone':'9876543210','city':'',"
               "'interest':'Kurtas'},'followUp':'2020-01-01'}";
        // A chosen customer is sent as id and updatedAt alone; the company, contact, phone, city
        // and interest of the draft are not sent with it.
        QTest::newRow("chosen customer")
            << rights << true << "Qualified"
            << "{'summary':'Wants 40 kurtas','customer':{'id':'c1','updatedAt':'2027-01-01T10:00:00Z'},'stage':'Qualified',"
               "'followUp':'2020-01-01'}";
        QTest::newRow("lost with its reason")
            << rights << false << "Lost"
            << "{'summary':'Wants 40 kurtas','customer':{'company':'Asha Textiles','contact':'Asha Rao','phone':'9876543210',"
               "'city':'','interest':'Kurtas'},'stage':'Lost','followUp':'2020-01-01','lostReason':'Price too high'}";
        // The draft carries a reason in every row, but it reaches the body for the Lost stage
        // alone.
        QTest::newRow("won drops a typed reason")
            << rights << false << "Won"
            << "{'summary':'Wants 40 kurtas','customer':{'company':'Asha Textiles','contact':'Asha Rao','phone':'9876543210',"
               "'city':'','interest':'Kurtas'},'stage':'Won','followUp':'2020-01-01'}";
    }

    void applyBody()
    {
        QFETCH(QString, rights);
        QFETCH(bool, chooses);
        QFETCH(QString, stage);
        QFETCH(QString, body);
        // A follow-up long past is kept and sent as it was suggested.
        auto state = make(review("{'summary':' Wants 40 kurtas ','company':'Asha Textiles ','contact':'Asha Rao',"
                                 "'phone':'9876543210','city':'  ','requirements':'Kurtas','lostReason':' Price too high ',"
                                 "'followUp':'2020-01-01T09:30:00+05:30'}"),
                          rights.toUtf8().constData());
        // Choosing comes before setStage(), because choosing a customer may itself change the
        // stage.
        if (chooses) {
            m_pick = jsonLiteral("{'id':'c1','company':'Mehta','stage':'New enquiry','updatedAt':'2027-01-01T10:00:00Z'}");
            QVERIFY(settle(state->choose()).ok());
            QVERIFY(!state->fieldShown(DraftField::company));
        }
        state->setStage(stage);
        QCOMPARE(state->fieldShown(DraftField::loss), stage == QLatin1String("Lost"));
        // The suggested day is long past, so the picker would start at today. That does not touch
        // the date that is sent: 2020-01-01T09:30:00+05:30 goes out as 2020-01-01.
        QCOMPARE(state->followUpStart(QDate::currentDate()), QDate::currentDate());
        QVERIFY(state->mayApprove());
        QVERIFY(settle(state->save()).ok());
        // Comparing the whole dumped text also catches keys that should not be there, which checks
        // on single keys would miss.
        QCOMPARE(qs(sentBody(kApply).dump()), qs(jsonLiteral(body.toUtf8().constData()).dump()));
        QVERIFY(state->leadId());
        // Once approved, the fields are locked, so the entries can no longer drift from what was
        // sent.
        QVERIFY(!state->fieldEnabled());
    }

    void approvalRights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("newAllowed");
        QTest::addColumn<bool>("chosenAllowed");
        // The follow-up right is needed in both cases. Beside it, a new customer needs the create
        // right and a chosen one needs the edit right, so each of the first two rows allows one
        // case and refuses the other.
        QTest::newRow("follow-up and create") << "['crm.followup','crm.create']" << true << false;
        QTest::newRow("follow-up and edit") << "['crm.followup','crm.edit']" << false << true;
        QTest::newRow("create and edit without follow-up") << "['crm.create','crm.edit']" << false << false;
    }

    void approvalRights()
    {
        QFETCH(QString, rights);
        QFETCH(bool, newAllowed);
        QFETCH(bool, chosenAllowed);
        auto state = make(review("{'summary':'s','company':'Asha','contact':'Asha Rao'}"), rights.toUtf8().constData());
        QCOMPARE(state->mayApprove(), newAllowed);
        // Puts the customer in directly, without going through the fake chooser.
        state->takeCustomer(jsonLiteral("{'id':'c1','company':'Mehta'}"));
        QCOMPARE(state->mayApprove(), chosenAllowed);
        // Going back to a new customer must bring back both the rule for new customers and the
        // company text of the draft.
        state->useNewCustomer();
        QCOMPARE(state->mayApprove(), newAllowed);
        QCOMPARE(state->fieldText(DraftField::company), QStringLiteral("Asha"));
    }

    void requiredFields()
    {
        // The summary is blanks only, the company is empty and no reason is given. The contact is
        // filled, to show that a good field gets no error.
        auto state = make(review("{'summary':'  ','company':'','contact':'Asha Rao','stage':'Qualified'}"));
        // Lost is set by hand, since the reason is required for that stage and the draft suggests
        // another one.
        state->setStage(QStringLiteral("Lost"));
        // ok() says that the task ended without an exception, not that anything was saved. The
        // refusal shows in the field errors.
        QVERIFY(settle(state->save()).ok());
        QCOMPARE(state->fieldError(DraftField::summary).value_or(QString()), QStringLiteral("Enter Call summary."));
        QCOMPARE(state->fieldError(DraftField::company).value_or(QString()), QStringLiteral("Enter Business name."));
        QCOMPARE(state->fieldError(DraftField::loss).value_or(QString()), QStringLiteral("Enter Reason."));
        QVERIFY(!state->fieldError(DraftField::contact));
        // The check runs before sending, so the service must not have seen a request.
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kApply)), 0);
        QVERIFY(!state->saving());
    }

    void failedApprovalKeepsEntries()
    {
        auto state = make(review("{'summary':'s','company':'Asha','contact':'Asha Rao'}"));
        // Replaces the 200 answer that make() scripted for the same route.
        m_routes->answer(QString::fromLatin1(kApply), 409, jsonBody(jsonLiteral("{'error':'This customer changed meanwhile.'}")));
        // The service's refusal does not come out of save() as an exception; it is kept in error()
        // and the state stays open for another try.
        QVERIFY(settle(state->save()).ok());
        QCOMPARE(state->error().value_or(QString()), QStringLiteral("This customer changed meanwhile."));
        QVERIFY(!state->leadId());
        QVERIFY(state->fieldEnabled());
        QCOMPARE(state->fieldText(DraftField::company), QStringLiteral("Asha"));
        QVERIFY(state->mayApprove());
    }

    void searchTerms_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("terms");
        // 55 characters is the longest term accepted, so this one and the same with one more
        // letter test both sides of the limit.
        const QString longest(55, QLatin1Char('k'));
        // One bad piece refuses the whole entry: 'a' has a single character, so 'cotton shirts' is
        // not searched for on its own.
        QTest::newRow("single letter first") << "a, cotton shirts" << QStringList();
        // Splitting at the commas gives ' cotton ', '', ' linen  ' and ' '. Trimming and dropping
        // the empty ones leaves cotton and linen.
        QTest::newRow("empty pieces and blanks") << " cotton ,, linen  , " << QStringList{"cotton", "linen"};
        QTest::newRow("six terms") << "aa,bb,cc,dd,ee,ff" << QStringList();
        QTest::newRow("five terms") << "aa,bb,cc,dd,ee" << QStringList{"aa", "bb", "cc", "dd", "ee"};
        QTest::newRow("55 characters") << longest << QStringList{longest};
        QTest::newRow("56 characters") << longest + QLatin1Char('k') << QStringList();
        // Nothing is left after trimming, and no terms are refused just like too many.
        QTest::newRow("only commas") << " , ," << QStringList();
    }

    void searchTerms()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, terms);
        auto state = make(review("{'summary':'s'}"));
        m_routes->answer(QString::fromLatin1(kSearch), 200,
                         jsonBody(jsonLiteral("{'catalogue':[{'keywords':['cotton'],'items':[{'id':7,'name':'Kurta'}]}]}")));
        m_terms = typed;
        // The earlier term 'old' is passed in, but the expected request holds just the terms typed
        // now, so they replace it and are not added to it.
        QVERIFY(settle(state->refine({QStringLiteral("old")})).ok());
        // An empty expected list marks a row that must be refused: one message, no request and no
        // groups.
        if (terms.isEmpty()) {
            QCOMPARE(m_messages, QStringList{"Enter one to five search terms, each between 2 and 55 characters."});
            QCOMPARE(m_routes->countOf(QString::fromLatin1(kSearch)), 0);
            QVERIFY(state->groups().empty());
            return;
        }
        // The searches are a list of term lists, and a typed entry makes one inner list: cotton
        // and linen give {"searches":[["cotton","linen"]]}.
        Json expected = Json::object();
        expected["searches"] = Json::array();
        Json one = Json::array();
        for (const QString& term : terms) one.push_back(us(term));
        expected["searches"].push_back(one);
        QCOMPARE(qs(sentBody(kSearch).dump()), qs(expected.dump()));
        QCOMPARE(int(state->groups().size()), 1);
    }

    void articleSubtitle_data()
    {
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("subtitle");
        // The price is in paise, a hundredth of a rupee: 12345 becomes 123.45, and 150000 further
        // down becomes 1500.00 with both decimals kept.
        QTest::newRow("code and rate") << "{'sku':'KT-12','pricePaise':12345,'unit':'pcs'}" << QStringLiteral("KT-12 · ₹123.45 / pcs");
        QTest::newRow("code alone") << "{'sku':'KT-12','unit':'pcs'}" << "KT-12";
        // Without a code the separator still stands, so the text begins with a blank.
        QTest::newRow("rate without code") << "{'pricePaise':150000,'unit':'mtr'}" << QStringLiteral(" · ₹1500.00 / mtr");
        // The price is a text here, not a number. It counts as no rate, and the unit goes with it.
        QTest::newRow("a rate that is no integer") << "{'sku':'KT-12','pricePaise':'12345'}" << "KT-12";
    }

    void articleSubtitle()
    {
        QFETCH(QString, article);
        QFETCH(QString, subtitle);
        QCOMPARE(CallDraftViewState::articleSubtitle(jsonLiteral(article.toUtf8().constData())), subtitle);
    }

    void sharing_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<bool>("approveFirst");
        QTest::addColumn<QStringList>("fields");
        // These fields are shared in every row; the price joins them when the draft asks for rates
        // and the rates right is held.
        const QStringList plain{"name", "sku", "sizes"};
        QTest::newRow("rates asked and allowed, after approval") << QString::fromLatin1(kAllRights) << true << true << (plain + QStringList{"price"});
        QTest::newRow("rates not asked, before approval") << QString::fromLatin1(kAllRights) << false << false << plain;
        // Again _x makes it another right, so the request for rates in the draft is not enough by
        // itself.
        QTest::newRow("rates asked, not allowed")
            << "['crm.followup','crm.create','catalogue.share','catalogue.rates_x']" << true << false << plain;
    }

    void sharing()
    {
        QFETCH(QString, rights);
        QFETCH(bool, rates);
        QFETCH(bool, approveFirst);
        QFETCH(QStringList, fields);
        Json record = review("{'summary':'s','company':'Asha','contact':'Asha Rao','photos':true}");
        record["draft"]["rates"] = rates;
        // One article id is a number and the other a text, so that both forms must end up as the
        // same kind of text id.
        record["catalogue"] = jsonLiteral("[{'keywords':['kurta','cotton'],'items':[{'id':7,'name':'Kurta'},{'id':'9','name':'Saree'}]}]");
        auto state = make(record, rights.toUtf8().constData());
        // The approval answers with lead c9, so sharing afterwards loads this customer to fill in
        // the recipient.
        m_routes->answer(QStringLiteral("/customer-directory/c9"), 200, jsonBody(jsonLiteral("{'id':'c9','company':'Asha'}")));
        const std::vector<Json> groups = state->groups();
        const Json items = groups.at(0)["items"];
        // The second article is ticked first. The ids must come out as 9, 7, in the order of
        // ticking and not that of the catalogue.
        state->setSelected(items[1], true);
        state->setSelected(items[0], true);
        QCOMPARE(state->shareLabel(), QStringLiteral("Review sharing · 2 selected"));
        QVERIFY(state->mayShare());
        // Approval is optional before sharing. Without it there is no lead id, so no customer is
        // fetched or handed on.
        if (approveFirst) QVERIFY(settle(state->save()).ok());
        QVERIFY(settle(state->share()).ok());
        QVERIFY(m_shared);
        QCOMPARE(m_shared->articleIds, (QStringList{"9", "7"}));
        QCOMPARE(m_shared->articleLabels.value(QStringLiteral("7")), QStringLiteral("Kurta"));
        QCOMPARE(m_shared->initialFields.value_or(QStringList()), fields);
        QCOMPARE(m_shared->includePhotos.value_or(false), true);
        QCOMPARE(m_shared->priceFormat, QStringLiteral("plain"));
        QCOMPARE(m_shared->initialCustomer.has_value(), approveFirst);
        // The optional is read in this branch alone, after the line above has shown that it holds
        // a customer.
        if (approveFirst) QCOMPARE(qs(stringAt(*m_shared->initialCustomer, "id")), QStringLiteral("c9"));
        QCOMPARE(m_routes->countOf(QStringLiteral("/customer-directory/c9")), approveFirst ? 1 : 0);
        // Sharing leaves the ticks in place, so the same articles can be shared again.
        QCOMPARE(state->selectedIds().size(), 2);
    }

    void withoutDraft_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("shown");
        // A failed review shows the service's own error text; one still in preparation gets the
        // fixed sentence.
        QTest::newRow("failed") << "{'id':'r1','state':'failed','error':'The recording was silent.'}" << "The recording was silent.";
        QTest::newRow("preparing")
            << "{'id':'r1','state':'preparing','draft':null}"
            << "Nabru is preparing this call. Return to the inbox to see when it is ready.";
    }

    void withoutDraft()
    {
        QFETCH(QString, record);
        QFETCH(QString, shown);
        // The record goes in directly, because review() would give it a ready state and a draft. A
        // draft of null counts the same as a missing one.
        auto state = make(jsonLiteral(record.toUtf8().constData()));
        QVERIFY(!state->hasDraft());
        QCOMPARE(state->title(), QStringLiteral("Call review"));
        QCOMPARE(state->waitingText(), shown);
    }
};

QTEST_MAIN(TestCallDraftReview)
#include "test_call_draft_review.moc"
