// The sale book composer's state over real HTTP to a scripted service: the bootstrap and the
// books refresh, the voucher form, the save with its validation, remainder questions, version and
// conflict, the discount, the party and its open orders, direct lines and their merge, the
// scanner rule and the pull.
#include "api/sales_api.h"
#include "orders/record_values.h"
#include "sale_books/composer/sale_book_composer_state.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr auto kBooks = "/sale-books/tally-books";
constexpr auto kNext = "/sale-books/next-number";
// Also the path a new voucher is posted to. Tests count requests at exactly this path, so the
// bootstrap calls below it are not included and a count of 0 means that the save was stopped
// before sending.
constexpr auto kVouchers = "/sale-books";
const char* const kOwner = "{'role':'owner','permissions':{}}";

// Parses a sent body so that tests can look at single keys. Use it for requests that carry JSON; a
// request with an empty body has nothing to parse.
Json bodyOf(const ReceivedRequest& request)
{
    return Json::parse(request.body.toStdString());
}

// In unit mode the quantity argument is what counts, while in pack mode boxes times perBox does.
// Callers keep the two in step, as in one box of 6 with quantity 6.
OrderLineDraft draftOf(const char* productId, const char* mode, qint64 boxes, double perBox, double quantity,
                       const char* size = "M")
{
    OrderLineDraft draft;
    draft.productId = QString::fromLatin1(productId);
    draft.name = QStringLiteral("Cotton kurta");
    draft.size = QString::fromLatin1(size);
    draft.entryMode = QString::fromLatin1(mode);
    draft.boxes = boxes;
    draft.piecesPerBox = perBox;
    draft.quantity = quantity;
    // Both rates are equal, so a draft from here does not count as a typed rate.
    // rightsRefuseTheSave changes ratePaise and sets rateOverridden itself.
    draft.ratePaise = 25000;
    draft.catalogRatePaise = 25000;
    return draft;
}

// The default ids match openOrder("o-1", {{"l-1", n}}), so such a line counts as dispatched
// against that pending row. One box of one piece leaves the quantity alone to carry the amount.
SaleLineItem linkedLine(double quantity, const char* order = "o-1", const char* line = "l-1")
{
    SaleLineItem item;
    item.draft = draftOf("a-1", "unit", 1, 1, quantity);
    item.sourceOrderId = QString::fromLatin1(order);
    item.sourceOrderNumber = QStringLiteral("SO-0001");
    item.sourceLineId = QString::fromLatin1(line);
    return item;
}

// Has no source ids, which is what makes a line direct. Its product a-9 differs from the a-1 used
// for pulled lines.
SaleLineItem directLine(double quantity = 2)
{
    SaleLineItem item;
    item.draft = draftOf("a-9", "unit", 1, 1, quantity);
    return item;
}

// Builds one entry of the service's openOrders list, with a row for each pair of line id and
// pending quantity. The number stays SO-0001 whatever the id, so tell orders apart by id.
Json openOrder(const char* id, std::vector<std::pair<const char*, double>> pending)
{
    Json order = jsonLiteral("{'number':'SO-0001','transportName':'VRL','lines':[]}");
    order["id"] = id;
    for (const auto& [line, qty] : pending) {
        Json row = Json::object();
        row["lineId"] = line;
        row["productId"] = "a-1";
        row["pendingQty"] = qty;
        order["lines"].push_back(row);
    }
    return order;
}

// Carries only id, company and city, so a test that wants the party to fill terms such as credit
// days adds those keys itself.
Json party(const char* id, const char* company)
{
    Json record = jsonLiteral("{'city':'Surat'}");
    record["id"] = id;
    record["company"] = company;
    return record;
}

// The service's error shape. The state shows the text under "error" to the user unchanged, which
// is why tests compare against the same message they put in here.
QByteArray refusal(const char* message)
{
    Json body = Json::object();
    body["error"] = message;
    return QByteArray::fromStdString(body.dump());
}

}  // namespace

// Tests that need a state build it through open(), or by hand where open() would script too much.
// The dialogs are replaced by coroutines that note the question in m_asked and answer from
// m_answers, so a test queues its answers before the call that asks and reads m_asked afterwards.
class TestSaleBookComposerState : public DialogFixture
{
    Q_OBJECT

    std::unique_ptr<SaleBookComposerState> m_state;
    // Questions in the order they were asked. Its size tells whether a second question came up, so
    // tests check it after each save.
    QList<SaleBookQuestion> m_asked;
    QList<bool> m_answers;  // one per question, in order; none left answers no
    // Counts the onSaved calls, which tells a completed save from one that was sent and refused.
    int m_saved = 0;

    // Scripts the service, builds the state and returns once the first load has ended. The
    // reference points into m_state and is good until cleanup() resets it. Pass a voucher as
    // existing to open the composer for editing.
    SaleBookComposerState& open(const char* access = kOwner, std::optional<Json> existing = std::nullopt,
                                bool owner = true)
    {
        openDialogWindow(QSize(900, 700), access);
        // The routes are scripted before initState(), because the first requests go out from
        // there. The blank class beside Retail is deliberate: bootstrapFillsDefaults expects it to
        // be dropped.
        m_routes->answer(QString::fromLatin1(kBooks), 200,
                         jsonBody(jsonLiteral("{'saleBooks':[{'name':'SALES GST','classes':['Retail',' ']}],"
                                              "'godowns':['Main Location','Back Store'],'salesLedgers':['Sales'],"
                                              "'companyName':'Nabru Textiles','bridgeReady':true}")));
        m_routes->answer(QString::fromLatin1(kNext), 200, jsonBody(jsonLiteral("{'nextNumber':'SB-0042'}")));
        // Choosing party c-1 loads its open orders. An empty list counts as loaded, so saves are
        // not held up; tests that need orders script this route again or use
        // setOpenOrdersForTests.
        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-1"), 200,
                         jsonBody(jsonLiteral("{'openOrders':[]}")));
        SaleBookComposerSetup setup;
        setup.api = m_api.get();
        setup.isOwner = owner;
        setup.existing = std::move(existing);
        setup.onSaved = [this] { ++m_saved; };
        m_state = std::make_unique<SaleBookComposerState>(std::move(setup));
        SaleBookComposerDialogs dialogs;
        // Answers at once without suspending, so a save that asks runs on in the same pass. With
        // no answer left it declines, and the surplus question still shows in m_asked.
        dialogs.ask = [this](QWidget*, SaleBookQuestion question) -> QCoro::Task<bool> {
            m_asked << question;
            co_return m_answers.isEmpty() ? false : m_answers.takeFirst();
        };
        // Set before initState(), so the scripted dialogs are in place from the first step on.
        m_state->setDialogs(dialogs);
        m_state->initState();
        spinUntil([this] { return !m_state->loading(); });
        return *m_state;
    }

    // Leaves a ready voucher: a party, the default book and one direct line.
    SaleBookComposerState& ready(const char* access = kOwner, bool owner = true)
    {
        SaleBookComposerState& state = open(access, std::nullopt, owner);
        choosePartyDirectly(state, party("c-1", "Lakshmi Sarees"));
        // Replaces the whole list, so tests that call it again after ready() do not keep this
        // direct line.
        state.setLinesForTests({directLine()});
        return state;
    }

    // Runs the real chooseCustomer() with a picker that returns the given record at once, so the
    // party's fields, its open orders and the question about pulled lines behave as for a user. It
    // returns when that task has settled, and callers read the open orders or their error straight
    // afterwards. It is void because QVERIFY leaves the function with a plain return.
    void choosePartyDirectly(SaleBookComposerState& state, const Json& record)
    {
        SaleBookComposerDialogs dialogs;
        dialogs.ask = [this](QWidget*, SaleBookQuestion question) -> QCoro::Task<bool> {
            m_asked << question;
            co_return m_answers.isEmpty() ? false : m_answers.takeFirst();
        };
        // The record is captured by copy, because the state keeps these dialogs after this
        // function and its reference argument are gone.
        dialogs.recordPicker = [record](QWidget*, QPointer<SalesApi>, WorkspaceRecordPick)
            -> QCoro::Task<std::optional<std::vector<Json>>> { co_return std::vector<Json>{record}; };
        state.setDialogs(dialogs);
        QVERIFY(settle(state.chooseCustomer()).ok());
    }

private slots:
    // Qt Test runs this after every test function and every data row, so no row sees the state,
    // questions or answers of the one before.
    void cleanup()
    {
        // The state was given the fixture's API pointer, so it is disposed and destroyed before
        // closeDialogWindow(). The check is needed because discountRounding never creates a state.
        if (m_state) m_state->dispose();
        m_state.reset();
        m_asked.clear();
        m_answers.clear();
        m_saved = 0;
        closeDialogWindow();
    }

    void bootstrapFillsDefaults()
    {
        SaleBookComposerState& state = open();
        QCOMPARE(state.selectedBook(), QStringLiteral("SALES GST"));
        QCOMPARE(state.fields().number, QStringLiteral("SB-0042"));
        // The service sent 'Retail' and ' '; the blank one is dropped, leaving a list of one.
        QCOMPARE(state.availableClasses(), QStringList{QStringLiteral("Retail")});
        QCOMPARE(state.companyName(), QStringLiteral("Nabru Textiles"));
        QVERIFY(state.bridgeReady());
        QCOMPARE(state.entryMode(), QStringLiteral("pack"));
        QCOMPARE(state.fields().discount, QStringLiteral("0"));
        // A book named by hand stays offered and selected; its classes are none.
        state.chooseClass(QStringLiteral("Retail"));
        // Retail belongs to SALES GST, so moving to a book without that class must clear the
        // selection. Otherwise the voucher would carry a class its book does not have.
        state.chooseBook(QStringLiteral("ESTIMATE C"));
        QCOMPARE(state.selectedClass(), QString());
        QVERIFY(state.bookChoices().contains(QStringLiteral("ESTIMATE C")));
        QVERIFY(state.availableClasses().isEmpty());
    }

    // Builds the state by hand because open() scripts full lists. Empty objects from both routes
    // must still leave the composer with a usable book, godown and ledger.
    void bootstrapWithoutLists()
    {
        openDialogWindow(QSize(900, 700), kOwner);
        m_routes->answer(QString::fromLatin1(kBooks), 200, "{}");
        m_routes->answer(QString::fromLatin1(kNext), 200, "{}");
        SaleBookComposerSetup setup;
        setup.api = m_api.get();
        setup.isOwner = true;
        m_state = std::make_unique<SaleBookComposerState>(std::move(setup));
        m_state->initState();
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->loading(), 30000);
        // These three are the state's own fallbacks, as the service named none.
        QCOMPARE(m_state->selectedBook(), QStringLiteral("Sales"));
        QCOMPARE(m_state->godownName(), QStringLiteral("Main Location"));
        QCOMPARE(m_state->salesLedgerName(), QStringLiteral("Sales"));
    }

    void editingFillsFromVoucher()
    {
        // Most values differ from the bootstrap's defaults, such as Back Store against Main
        // Location and unit against pack. A check therefore passes only if the voucher's value
        // wins over the default loaded beside it.
        const Json voucher = jsonLiteral(
            "{'id':'sb-7','version':4,'number':'SB-0007','voucherDate':'2026-12-30','entryMode':'unit',"
            "'tallyVoucherType':'SALES GST','godownName':'Back Store','discountBps':1250,'creditDays':30,"
            "'syncToTally':false,'confirmPendingRemainder':true,'leadId':'c-1','company':'Lakshmi Sarees',"
            "'address':'Ring Road','lines':[{'lineId':'vl-1','productId':'a-1','quantity':3,'unit':'piece',"
            "'sourceOrderId':'o-1','sourceLineId':'l-1','sourceOrderNumber':'SO-0001'}]}");
        SaleBookComposerState& state = open(kOwner, voucher);
        QVERIFY(state.isEditing());
        QCOMPARE(state.draftId(), QStringLiteral("sb-7"));
        // The voucher brings its own number, so no next number may be asked for. open() scripts
        // that route all the same, so the count is what proves it.
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kNext)), 0);
        QCOMPARE(state.fields().number, QStringLiteral("SB-0007"));
        // The voucher holds 1250 basis points, shown as a percentage with two decimals: 12.50.
        QCOMPARE(state.fields().discount, QStringLiteral("12.50"));
        QCOMPARE(state.fields().creditDays, QStringLiteral("30"));
        QCOMPARE(state.godownName(), QStringLiteral("Back Store"));
        QCOMPARE(state.entryMode(), QStringLiteral("unit"));
        QVERIFY(!state.syncToTally());
        QVERIFY(state.confirmPendingRemainder());
        // No party was picked here. The record is put together from the voucher's leadId, company
        // and address, with the address under the key deliveryAddress.
        QCOMPARE(textAt(*state.party(), "deliveryAddress"), QStringLiteral("Ring Road"));
        QCOMPARE(int(state.lines().size()), 1);
        QVERIFY(state.lines().front().isLinkedToOrder());
        // The open orders of the voucher's party may still be loading when loading() ends, so this
        // waits for the request instead of checking once.
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/sale-books/party-pending-orders/c-1")), 1, 30000);
    }

    // The first row never gets past 'waiting', so only the tick limit can end it. The second has
    // no refreshRun at all, which counts as finished.
    void booksRefreshPolls_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("ticks");  // at most; a tick is skipped while the previous one waits
        QTest::newRow("waiting stops at the 15th tick")
            << QByteArray("{'saleBooks':[],'refreshRun':{'status':'waiting'}}") << 15;
        QTest::newRow("no run ends at the first tick") << QByteArray("{'saleBooks':[]}") << 1;
    }
    void booksRefreshPolls()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, ticks);
        SaleBookComposerState& state = open();
        // Scripted again only after open(), so the bootstrap has seen the full list and the polls
        // see the row's answer.
        m_routes->answer(QString::fromLatin1(kBooks), 200, jsonBody(jsonLiteral(answer.constData())));
        m_routes->answer(QStringLiteral("/sale-books/tally-books/refresh"), 200, "{}");
        // Takes the bootstrap's own request out of the count, so asked covers the polls alone.
        const int before = m_routes->countOf(QString::fromLatin1(kBooks));
        // At 20 ms the 15 ticks take about a third of a second, far inside the 30 second limit
        // below.
        state.setBooksPollIntervalForTests(20);
        state.refreshTallyBooks();
        // The flag must be up as soon as the call returns, before any answer; the wait on the next
        // line would otherwise pass at once.
        QVERIFY(state.refreshingBooks());
        QTRY_VERIFY_WITH_TIMEOUT(!state.refreshingBooks(), 30000);
        const int asked = m_routes->countOf(QString::fromLatin1(kBooks)) - before;
        QVERIFY2(asked >= 1 && asked <= ticks, qPrintable(QString::number(asked)));
        // A typed number is not overwritten by a silent bootstrap.
        QCOMPARE(state.fields().number, QStringLiteral("SB-0042"));
    }

    // Each row removes one more obstacle, and the error must name the first that remains: party,
    // then book, then items. In the first row the items are missing too, yet only the party is
    // named.
    void validationOrder_data()
    {
        QTest::addColumn<bool>("withParty");
        QTest::addColumn<bool>("withBook");
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << false << false << false << "Choose a customer / Tally party first.";
        QTest::newRow("party only") << true << false << false << "Choose a Tally Sale Book first.";
        QTest::newRow("party and book") << true << true << false << "Add at least one item to this Sale Book entry.";
    }
    void validationOrder()
    {
        QFETCH(bool, withParty);
        QFETCH(bool, withBook);
        QFETCH(bool, withLines);
        QFETCH(QString, error);
        SaleBookComposerState& state = open();
        if (withParty) choosePartyDirectly(state, party("c-1", "Lakshmi Sarees"));
        // The bootstrap has already selected SALES GST, so a missing book has to be made by
        // clearing the choice.
        if (!withBook) state.chooseBook(QString());
        if (withLines) state.setLinesForTests({directLine()});
        QVERIFY(settle(state.save()).ok());
        QCOMPARE(state.error().value_or(QString()), error);
        QVERIFY(!state.busy());
        // The refusal must come before anything is sent, and busy() must be down again so that the
        // user can correct the entry and save once more.
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kVouchers)), 0);
    }

    // The rights: a discount above 10 % and a typed rate are refused without them.
    void rightsRefuseTheSave_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<bool>("typedRate");
        QTest::addColumn<QString>("error");  // empty: sent
        const QString cap = QStringLiteral("Owner approval is needed for a discount above 10%.");
        // Exactly 10 % is still allowed; the next row shows that 12 % is not. The right to create
        // vouchers does not lift the limit, while the unlimited discount right or being the owner
        // does.
        QTest::newRow("teammate 10 %") << QByteArray(R"(["sale_book.create"])") << "10" << false << "";
        QTest::newRow("teammate 12 %") << QByteArray(R"(["sale_book.create"])") << "12" << false << cap;
        QTest::newRow("unlimited 12 %") << QByteArray(R"(["quotations.discount_unlimited"])") << "12" << false << "";
        QTest::newRow("owner 40 %") << QByteArray() << "40" << false << "";
        // Seeing catalogue rates is not the right to change them, so this teammate is refused
        // although the discount is 0.
        QTest::newRow("teammate typed rate") << QByteArray(R"(["catalogue.rates"])") << "0" << true
                                             << "Changing a line's rate needs the rate override permission; set the rate "
                                                "back or ask the owner.";
        QTest::newRow("override typed rate") << QByteArray(R"(["orders.override_rate"])") << "0" << true << "";
    }
    void rightsRefuseTheSave()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QString, discount);
        QFETCH(bool, typedRate);
        QFETCH(QString, error);
        // An empty permission list stands for the owner in this table, so a teammate row must name
        // at least one permission.
        const bool owner = permissions.isEmpty();
        SaleBookComposerState& state = ready(owner ? kOwner : nullptr, owner);
        // Replaces the teammate's access with the row's permissions after the voucher is ready and
        // before the save, which is where the rights are checked.
        if (!owner) QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions.constData()));
        m_routes->answer(QString::fromLatin1(kVouchers), 200, "{\"voucher\":{}}");
        state.setText(&SaleBookFields::discount, discount);
        if (typedRate) {
            // Raises the rate from 25000 to 30000 paise and sets the flag as well, the way a line
            // looks after a rate was typed.
            state.lines().front().draft.ratePaise = 30000;
            state.lines().front().draft.rateOverridden = true;
        }
        QVERIFY(settle(state.save()).ok());
        QCOMPARE(state.error().value_or(QString()), error);
        // An accepted voucher is sent once. A refused one must not reach the service at all, so
        // the check cannot pass on an error that came back from there.
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kVouchers)), error.isEmpty() ? 1 : 0);
    }

    void formKeysAndValues_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("creditDays");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<bool>("numberSent");
        QTest::addColumn<QByteArray>("creditSent");
        QTest::addColumn<qint64>("bps");
        // A blank number is left out of the form instead of being sent as an empty text. The
        // credit days go as the JSON number 30, not as a quoted text.
        QTest::newRow("blank number, 30 days") << "   " << "30" << "12.345" << false << QByteArray("30") << qint64(1235);
        QTest::newRow("empty days") << "SB-1" << "" << "0" << true << QByteArray("null") << qint64(0);
        // Credit days of 3.5 are not a whole number and go out as null, neither rounded nor
        // refused. The discount of 101 is held at 10000 basis points, which is 100 %.
        QTest::newRow("days not whole") << "SB-1" << "3.5" << "101" << true << QByteArray("null") << qint64(10000);
    }
    void formKeysAndValues()
    {
        QFETCH(QString, number);
        QFETCH(QString, creditDays);
        QFETCH(QString, discount);
        QFETCH(bool, numberSent);
        QFETCH(QByteArray, creditSent);
        QFETCH(qint64, bps);
        SaleBookComposerState& state = ready();
        state.setText(&SaleBookFields::number, number);
        state.setText(&SaleBookFields::creditDays, creditDays);
        state.setText(&SaleBookFields::discount, discount);
        // Blanks in the ledger and an empty godown must not reach the service; the form falls back
        // to Sales and Main Location, checked below.
        state.setSalesLedger(QStringLiteral("  "));
        state.setGodown(QString());
        const Json form = state.buildForm(false);
        QStringList keys;
        for (auto it = form.begin(); it != form.end(); ++it) keys << QString::fromStdString(it.key());
        // The full list of keys in the order the form writes them. A key added to, removed from or
        // moved within buildForm() has to be changed here too.
        QStringList expected = QStringLiteral("leadId mode number voucherDate tallyVoucherType tallyVoucherClass "
                                              "salesLedgerName godownName reference transportName agentName paymentTerms "
                                              "creditDays gstin address notes discountBps entryMode "
                                              "confirmPendingRemainder syncToTally lines")
                                   .split(QLatin1Char(' '));
        if (!numberSent) expected.removeOne(QStringLiteral("number"));
        // Compares both names and order, which works because the form's JSON object keeps its keys
        // in the order of insertion.
        QCOMPARE(keys, expected);
        QCOMPARE(QByteArray::fromStdString(form["creditDays"].dump()), creditSent);
        QCOMPARE(form["discountBps"].get<qint64>(), bps);
        QCOMPARE(form["salesLedgerName"].get<std::string>(), std::string("Sales"));
        QCOMPARE(form["godownName"].get<std::string>(), std::string("Main Location"));
        // The voucher from ready() has no line linked to an order, so its mode is direct.
        // localRemainderQuestion shows the other value, from_sale_order.
        QCOMPARE(form["mode"].get<std::string>(), std::string("direct"));
        QCOMPARE(form["leadId"].get<std::string>(), std::string("c-1"));
    }

    void discountRounding_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("bps");
        // One basis point is a hundredth of a percent, so 12.345 % is 1234.5 and the half goes up
        // to 1235. The last row has the same rule at the low end: 0.005 % is 0.5 and becomes 1.
        QTest::newRow("12.345") << "12.345" << qint64(1235);
        QTest::newRow("12.5") << " 12.5 " << qint64(1250);
        QTest::newRow("0") << "0" << qint64(0);
        // Anything above 100 % is held at 10000, and below, a negative or unreadable text becomes
        // 0. The function thus returns a value from 0 to 10000 for all these texts.
        QTest::newRow("101") << "101" << qint64(10000);
        QTest::newRow("150") << "150" << qint64(10000);
        QTest::newRow("negative") << "-3" << qint64(0);
        QTest::newRow("no number") << "ten" << qint64(0);
        QTest::newRow("0.005") << "0.005" << qint64(1);
    }
    void discountRounding()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, bps);
        QCOMPARE(saleBookDiscountBps(typed), bps);
        // The way back from basis points to text: 1250 gives two decimals, while a whole
        // percentage such as 500 is written as 5 without any.
        QCOMPARE(saleBookDiscountText(1250), QStringLiteral("12.50"));
        QCOMPARE(saleBookDiscountText(500), QStringLiteral("5"));
    }

    void pendingRemainder_data()
    {
        QTest::addColumn<QList<double>>("dispatched");  // voucher lines on o-1 / l-1
        QTest::addColumn<double>("pending");            // of l-1
        QTest::addColumn<double>("otherPending");       // of l-2 on the same order; < 0: no such line
        QTest::addColumn<bool>("direct");               // one direct line beside them
        QTest::addColumn<bool>("remains");
        // Of 10 pending pieces 4 are dispatched, so 6 remain. In the next row two voucher lines
        // share one order line, and only their sum of 10 shows that nothing is left.
        QTest::newRow("4 of 10") << QList<double>{4} << 10.0 << -1.0 << false << true;
        QTest::newRow("6 + 4 of 10") << QList<double>{6, 4} << 10.0 << -1.0 << false << false;
        // The 0.0005 left over is treated as nothing, while 0.002 in the next row counts as a
        // remainder. The tolerance lies between the two, so small errors in fractional quantities
        // raise no question.
        QTest::newRow("10 of 10.0005") << QList<double>{10} << 10.0005 << -1.0 << false << false;
        QTest::newRow("10 of 10.002") << QList<double>{10} << 10.002 << -1.0 << false << true;
        // Line l-1 is used up, but l-2 of the same order has 3 pending and no voucher line. It
        // counts, since the order as a whole would stay partly open.
        QTest::newRow("untouched line of a touched order") << QList<double>{10} << 10.0 << 3.0 << false << true;
        QTest::newRow("direct lines only") << QList<double>{} << 10.0 << -1.0 << true << false;
    }
    void pendingRemainder()
    {
        QFETCH(QList<double>, dispatched);
        QFETCH(double, pending);
        QFETCH(double, otherPending);
        QFETCH(bool, direct);
        QFETCH(bool, remains);
        SaleBookComposerState& state = open();
        std::vector<std::pair<const char*, double>> rows{{"l-1", pending}};
        if (otherPending >= 0) rows.push_back({"l-2", otherPending});
        // Order o-2 has 5 pending in every row but no voucher line points at it. It must never
        // count, or the rows that expect no remainder would fail.
        state.setOpenOrdersForTests({openOrder("o-1", rows), openOrder("o-2", {{"l-9", 5}})});
        std::vector<SaleLineItem> lines;
        for (const double quantity : dispatched) lines.push_back(linkedLine(quantity));
        if (direct) lines.push_back(directLine());
        state.setLinesForTests(lines);
        QCOMPARE(state.hasPendingRemainderOnLinkedOrders(), remains);
    }

    void localRemainderQuestion()
    {
        SaleBookComposerState& state = ready();
        // With 10 pending and 4 on the voucher, 6 pieces remain, so the save has to ask before it
        // sends.
        state.setOpenOrdersForTests({openOrder("o-1", {{"l-1", 10}})});
        state.setLinesForTests({linkedLine(4)});
        m_routes->answer(QString::fromLatin1(kVouchers), 200, "{\"voucher\":{}}");
        m_answers << false;
        QVERIFY(settle(state.save()).ok());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.front().title, QStringLiteral("Keep remaining Sale Order qty pending?"));
        QCOMPARE(m_asked.front().decline, QStringLiteral("Review quantities"));
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kVouchers)), 0);
        // Declining leaves the flag unset, so the next save asks again instead of taking the
        // earlier question as settled.
        QVERIFY(!state.confirmPendingRemainder());

        m_answers << true;
        QVERIFY(settle(state.save()).ok());
        QCOMPARE(m_asked.size(), 2);
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kVouchers)), 1);
        // A new voucher goes out as the form plus an id beside it. The id is the composer's own
        // draftId(), already fixed before the service has answered.
        const Json body = bodyOf(m_routes->sentTo(QString::fromLatin1(kVouchers)).front());
        QVERIFY(body["form"]["confirmPendingRemainder"].get<bool>());
        QCOMPARE(body["form"]["mode"].get<std::string>(), std::string("from_sale_order"));
        QCOMPARE(QString::fromStdString(body["id"].get<std::string>()), state.draftId());
        QCOMPARE(m_saved, 1);
        // A later save of the same composer asks no more.
        QVERIFY(settle(state.save()).ok());
        // The confirmation is kept in the state after the first save, so the count of questions
        // stays at 2.
        QCOMPARE(m_asked.size(), 2);
    }

    // Here the voucher has only a direct line, so the state sees no remainder by itself. The
    // question comes up solely because the service refused the first request.
    void serviceRemainderRefusal_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("retryRefused");
        QTest::newRow("cancel") << false << false;
        QTest::newRow("confirm, saved") << true << false;
        QTest::newRow("confirm, refused again") << true << true;
    }
    void serviceRemainderRefusal()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, retryRefused);
        SaleBookComposerState& state = ready();
        // Read before the save, because a confirmed retry gives the state a new one.
        const QString firstMutation = state.mutationId();
        // The question must show the service's text as it came, unusual capitals included.
        const char* message = "Please CONFIRM Keeping Remaining Items Pending on SO-0001.";
        // Queued answers are used in order: the first save gets the refusal and the retry gets the
        // second answer. In the cancel row there is no second request.
        m_routes->server().queue(ScriptedAnswer::json(400, refusal(message)));
        if (retryRefused) m_routes->server().queue(ScriptedAnswer::json(400, refusal(message)));
        else m_routes->server().queue(ScriptedAnswer::json(200, "{\"voucher\":{}}"));
        m_answers << confirm;
        QVERIFY(settle(state.save()).ok());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.front().title, QStringLiteral("Confirm pending remainder"));
        QCOMPARE(m_asked.front().text, QString::fromLatin1(message));
        const QList<ReceivedRequest> sent = m_routes->sentTo(QString::fromLatin1(kVouchers));
        QCOMPARE(sent.size(), confirm ? 2 : 1);
        QCOMPARE(QString::fromStdString(bodyOf(sent.front())["mutationId"].get<std::string>()), firstMutation);
        // Cancelling is not a failure, so no error is shown. Nothing in the form has changed, so
        // the mutation id stays as well.
        if (!confirm) {
            QVERIFY(!state.error());
            QCOMPARE(state.mutationId(), firstMutation);
            return;
        }
        const Json retry = bodyOf(sent.back());
        QVERIFY(retry["form"]["confirmPendingRemainder"].get<bool>());
        // The retry carries a changed form, now with the confirmation, and so needs its own
        // mutation id. The voucher id stays the same, because it is still the same voucher.
        QVERIFY(retry["mutationId"] != bodyOf(sent.front())["mutationId"]);
        QCOMPARE(retry["id"], bodyOf(sent.front())["id"]);
        // A second refusal becomes an ordinary error. The single question counted above shows that
        // the user is not asked in a loop.
        QCOMPARE(m_saved, retryRefused ? 0 : 1);
        QCOMPARE(state.error().value_or(QString()), retryRefused ? QString::fromLatin1(message) : QString());
        QVERIFY(!state.busy());
    }

    void editingSendsVersionAndKeepsFormOnConflict_data()
    {
        QTest::addColumn<QByteArray>("voucher");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("saved") << QByteArray("{'id':'sb-7','version':4}") << 200 << "";
        QTest::newRow("stale") << QByteArray("{'id':'sb-7','version':4}") << 409
                               << "This voucher was changed elsewhere. Your entries are kept here; go back and open the "
                                  "voucher again to see the latest version before saving.";
        // Without a version the service could not tell whether the voucher has changed since it
        // was opened. The save stops before sending, and status 0 stands for no request in this
        // table.
        QTest::newRow("no version") << QByteArray("{'id':'sb-7'}") << 0
                                    << "This voucher's version is not known. Go back and open it again before saving.";
    }
    void editingSendsVersionAndKeepsFormOnConflict()
    {
        QFETCH(QByteArray, voucher);
        QFETCH(int, status);
        QFETCH(QString, error);
        SaleBookComposerState& state = open(kOwner, jsonLiteral(voucher.constData()));
        choosePartyDirectly(state, party("c-1", "Lakshmi Sarees"));
        state.setLinesForTests({directLine()});
        // The row without a version scripts no answer, as no request is expected there.
        if (status) m_routes->answer(QStringLiteral("/sale-books/sb-7"), status, status == 200 ? QByteArray("{}") : refusal("stale"));
        const QString mutation = state.mutationId();
        QVERIFY(settle(state.save()).ok());
        QCOMPARE(state.error().value_or(QString()), error);
        const QList<ReceivedRequest> sent = m_routes->sentTo(QStringLiteral("/sale-books/sb-7"));
        QCOMPARE(sent.size(), status ? 1 : 0);
        if (!status) return;
        QCOMPARE(sent.front().method, QByteArray("PUT"));
        const Json body = bodyOf(sent.front());
        // The version is the one the voucher was opened with. The service compares it with its own
        // and answers 409 if someone else saved in between.
        QCOMPARE(body["expectedVersion"].get<qint64>(), qint64(4));
        // An existing voucher is named by the path of the PUT, so its id is not repeated in the
        // body as it is for a new one.
        QVERIFY(!body.contains("id"));
        // The form stays as it was, and so does the mutation id of the failed attempt.
        QCOMPARE(int(state.lines().size()), 1);
        QCOMPARE(state.mutationId(), mutation);
    }

    // A change of party asks before dropping the lines pulled from the old party's orders.
    void partyChangeAsksAboutPulledLines_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("keep old party") << false;
        QTest::newRow("remove the lines") << true;
    }
    void partyChangeAsksAboutPulledLines()
    {
        QFETCH(bool, remove);
        SaleBookComposerState& state = ready();
        // Two of the three lines are linked, so the question must speak of 2 lines and leave the
        // direct one out of the count.
        state.setLinesForTests({linkedLine(4), linkedLine(2, "o-1", "l-2"), directLine()});
        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-2"), 200,
                         jsonBody(jsonLiteral("{'openOrders':[{'id':'o-5','number':'SO-0005','lines':[]}]}")));
        m_answers << remove;
        choosePartyDirectly(state, party("c-2", "Mehta Fabrics"));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.front().text, QStringLiteral("Remove the 2 lines pulled from Lakshmi Sarees's sale orders?"));
        // Declining undoes the whole change: the old party stays and so do all three lines. Lines
        // pulled from one party's orders therefore never stand under another party.
        QCOMPARE(idOf(*state.party()), remove ? QStringLiteral("c-2") : QStringLiteral("c-1"));
        QCOMPARE(int(state.lines().size()), remove ? 1 : 3);
        if (remove) {
            QVERIFY(!state.lines().front().isLinkedToOrder());
            // The single order is o-5 from the new party's list, loaded as part of the change.
            QCOMPARE(int(state.openOrders().size()), 1);
        }
    }

    void partyFieldsAndLateAnswers()
    {
        SaleBookComposerState& state = open();
        state.setText(&SaleBookFields::transport, QStringLiteral("Typed transport"));
        Json first = party("c-1", "Lakshmi Sarees");
        first["creditDays"] = 30;
        // The blanks around the tax number must be trimmed before it lands in the form.
        first["gstin"] = " 24AAA ";
        choosePartyDirectly(state, first);
        QCOMPARE(state.fields().transport, QStringLiteral("Typed transport"));
        QCOMPARE(state.fields().creditDays, QStringLiteral("30"));
        QCOMPARE(state.fields().gstin, QStringLiteral("24AAA"));

        // Only the answer for the party chosen now fills the open orders.
        ScriptedAnswer slow = ScriptedAnswer::json(200, "{\"openOrders\":[{\"id\":\"o-old\",\"lines\":[]}]}");
        // The delay puts the answer for c-1 behind the one for c-2, although c-1 was asked for
        // first.
        slow.headDelayMs = 400;
        m_routes->operator[](QStringLiteral("/sale-books/party-pending-orders/c-1")) = slow;
        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-2"), 200,
                         "{\"openOrders\":[{\"id\":\"o-new\",\"lines\":[]}]}");
        // Both loads are started without waiting, so they overlap. The later call makes c-2 the
        // current party for the orders.
        auto late = track(state.fetchPartyPendingOrders(QStringLiteral("c-1")));
        auto now = track(state.fetchPartyPendingOrders(QStringLiteral("c-2")));
        // Waiting for both matters: only when the late answer has arrived as well can the test
        // tell that it was ignored.
        QVERIFY(spinUntil([&] { return late->done && now->done; }));
        QCOMPARE(int(state.openOrders().size()), 1);
        QCOMPARE(textAt(state.openOrders().front(), "id"), QStringLiteral("o-new"));
        QVERIFY(!state.loadingPartyOrders());
    }

    // A failed open-orders load is shown, and a linked line cannot be saved until it loads.
    void failedOpenOrdersBlockLinkedSave()
    {
        SaleBookComposerState& state = open();
        // Scripted before the party is chosen, since choosing it is what starts the load.
        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-1"), 503, refusal("Service busy"));
        choosePartyDirectly(state, party("c-1", "Lakshmi Sarees"));
        QCOMPARE(state.partyOrdersError().value_or(QString()), QStringLiteral("Service busy"));
        state.setLinesForTests({linkedLine(4)});
        m_routes->answer(QString::fromLatin1(kVouchers), 200, "{}");
        QVERIFY(settle(state.save()).ok());
        // Without the open orders the state cannot work out whether 4 pieces leave a remainder, so
        // it refuses instead of sending without the question.
        QCOMPARE(state.error().value_or(QString()),
                 QStringLiteral("The party's open Sale Orders are not loaded yet. Retry loading them before saving."));
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kVouchers)), 0);

        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-1"), 200,
                         jsonBody(jsonLiteral("{'openOrders':[{'id':'o-1','lines':[{'lineId':'l-1','pendingQty':10}]}]}")));
        state.retryPartyPendingOrders();
        QTRY_VERIFY_WITH_TIMEOUT(state.openOrdersKnown(), 30000);
        // After the retry the remainder can be worked out again: 10 pending less 4 on the voucher
        // leaves 6.
        QVERIFY(state.hasPendingRemainderOnLinkedOrders());
    }

    void mergeDirectLines_data()
    {
        QTest::addColumn<QString>("held");  // "pack", "unit", "linked" or "" for none
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("quantity");  // of the first line after the merge
        // One held box of 6 plus one more gives 2 boxes, so 12 pieces on a single line.
        QTest::newRow("pack twice, one box each") << "pack" << 1 << 12.0;
        // The held line stays in unit mode and takes the pieces of the box: 2.5 plus 6 is 8.5.
        QTest::newRow("unit 2.5 takes a box of 6") << "unit" << 1 << 8.5;
        // A pulled line belongs to its order and must not grow, so the same variant gets a second,
        // direct line. The 6 checked here is the untouched pulled line in front.
        QTest::newRow("held only as a pulled line") << "linked" << 2 << 6.0;
        QTest::newRow("nothing held") << "" << 1 << 6.0;
    }
    void mergeDirectLines()
    {
        QFETCH(QString, held);
        QFETCH(int, lines);
        QFETCH(double, quantity);
        SaleBookComposerState& state = open();
        std::vector<SaleLineItem> start;
        if (held == QLatin1String("pack")) start.push_back({draftOf("a-1", "pack", 1, 6, 6)});
        if (held == QLatin1String("unit")) start.push_back({draftOf("a-1", "unit", 1, 6, 2.5)});
        if (held == QLatin1String("linked")) {
            SaleLineItem pulled = linkedLine(6);
            pulled.draft = draftOf("a-1", "unit", 1, 1, 6);
            start.push_back(pulled);
        }
        state.setLinesForTests(start);
        state.setText(&SaleBookFields::search, QStringLiteral("kurta"));
        state.mergeDirectLines({draftOf("a-1", "pack", 1, 6, 6)});
        QCOMPARE(int(state.lines().size()), lines);
        QCOMPARE(state.lines().front().draft.effectiveQuantity(), quantity);
        // The search text is cleared by the merge, ready for the next article.
        QCOMPARE(state.fields().search, QString());
        if (held == QLatin1String("pack")) QCOMPARE(state.lines().front().draft.boxes, qint64(2));
    }

    // Past 300 lines new ones are left out with a notice that counts them; held variants still grow.
    void lineCapSaysWhatWasLeftOut()
    {
        SaleBookComposerState& state = open();
        std::vector<SaleLineItem> full;
        // The loop number serves as the size, which makes 299 different variants of one product.
        // If they were equal, the last draft below would not have one definite line to grow.
        for (int i = 0; i < 299; ++i) full.push_back({draftOf("a-1", "unit", 1, 1, 1, qPrintable(QString::number(i)))});
        // The linked line brings the list to exactly 300, so pulled lines count towards the limit
        // too.
        full.push_back(linkedLine(1));
        state.setLinesForTests(full);
        QSignalSpy notices(&state, &SaleBookComposerState::notice);
        // The first two drafts are new variants and find no room. The third matches the held size
        // "0" and grows it from 1 to 3, even with the list full.
        state.mergeDirectLines({draftOf("a-2", "unit", 1, 1, 1), draftOf("a-3", "unit", 1, 1, 1), draftOf("a-1", "unit", 1, 1, 2, "0")});
        QCOMPARE(int(state.lines().size()), 300);
        QCOMPARE(state.lines().front().draft.quantity, 3.0);
        // Both left-out drafts are reported in one notice, not in one each.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.front().front().toString(),
                 QStringLiteral("2 lines left out: a Sale Book entry holds at most 300 lines."));
    }

    void scannerBurst_data()
    {
        QTest::addColumn<QStringList>("texts");  // the field's text after each change
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("armed");
        QStringList typed;
        // The field's text after each key of a 13 digit code: "8", "89", "890" and so on.
        for (int i = 1; i <= 13; ++i) typed << QStringLiteral("8901234567890").left(i);
        QTest::newRow("scanner, 10 ms") << typed << 10 << true;
        QTest::newRow("person, 200 ms") << typed << 200 << false;
        // Four characters arriving in one change count as a scan however long the pause before
        // them, while three do not.
        QTest::newRow("paste of four") << QStringList{QStringLiteral("ABCD")} << 5000 << true;
        QTest::newRow("paste of three") << QStringList{QStringLiteral("ABC")} << 5000 << false;
        // The text has six characters but only three that are not blank, so it does not reach
        // four.
        QTest::newRow("blanks and three") << QStringList{QStringLiteral("   ABC")} << 5000 << false;
        // The first two changes are slow typing. The third goes from 2 to 6 characters at once,
        // and those 4 new ones arm the timer despite the 300 ms gap.
        QTest::newRow("person then paste of four more")
            << QStringList{QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("ABCDEF")} << 300 << true;
    }
    void scannerBurst()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, gapMs);
        QFETCH(bool, armed);
        SaleBookComposerState& state = open();
        qint64 now = 100000;
        // The scan clock reads the local variable by reference, so the loop moves time forward
        // without waiting. Only the gaps between changes are measured with it.
        state.setScanClock([&now] { return now; });
        for (const QString& text : texts) {
            now += gapMs;
            state.barcodeChanged(text);
        }
        QCOMPARE(state.scanTimerActive(), armed);
        // The remembered length is that of the raw text with its blanks, since the next change is
        // measured against it. For "   ABC" it is 6.
        QCOMPARE(state.scanTrace().lastLength, qint64(texts.last().size()));
    }

    void scannedCodeIsLookedUpOnce()
    {
        SaleBookComposerState& state = open();
        m_routes->answer(QStringLiteral("/order-forms/lookup"), 200, "{\"items\":[]}");
        qint64 now = 0;
        state.setScanClock([&now] { return now; });
        QSignalSpy notices(&state, &SaleBookComposerState::notice);
        // Thirteen changes 10 ms apart look like a scanner. Each of them could start a lookup, but
        // only the complete code may be sent, and only once.
        for (int i = 1; i <= 13; ++i) {
            now += 10;
            state.barcodeChanged(QStringLiteral("8901234567890").left(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 30000);
        QCOMPARE(notices.front().front().toString(), QStringLiteral("No article matched barcode \"8901234567890\"."));
        QCOMPARE(m_routes->countOf(QStringLiteral("/order-forms/lookup")), 1);
        QCOMPARE(queryOf(m_routes->sentTo(QStringLiteral("/order-forms/lookup")).front()).query(),
                 QStringLiteral("barcode=8901234567890&limit=8"));
        // A code that matched nothing stays in the field, so the user can see and correct it.
        QCOMPARE(state.fields().barcode, QStringLiteral("8901234567890"));
    }

    void searchPauseSendsOneSearch()
    {
        SaleBookComposerState& state = open();
        m_routes->answer(QStringLiteral("/order-forms/lookup"), 200,
                         jsonBody(jsonLiteral("{'items':[{'id':'a-1','name':'Cotton kurta','sku':'CK-1'}]}")));
        // The four changes follow each other without a pause, so each one puts off the search and
        // only the last text, kurt, is sent.
        for (const char* typed : {"k", "ku", "kur", "kurt"}) state.searchChanged(QString::fromLatin1(typed));
        QVERIFY(state.searchTimerActive());
        QTRY_COMPARE_WITH_TIMEOUT(int(state.searchResults().size()), 1, 30000);
        const QList<ReceivedRequest> sent = m_routes->sentTo(QStringLiteral("/order-forms/lookup"));
        QCOMPARE(sent.size(), 1);
        // A typed search asks for up to 25 articles, a scanned barcode for 8.
        QCOMPARE(queryOf(sent.front()).query(), QStringLiteral("q=kurt&limit=25"));
    }

    void ignoreSaleOrdersKeepsDirectLines()
    {
        SaleBookComposerState& state = open();
        state.setOpenOrdersForTests({openOrder("o-1", {{"l-1", 10}})});
        state.setConfirmPendingRemainder(true);
        // Two linked lines stand around a direct one, so removal has to work at both ends of the
        // list and keep the middle.
        state.setLinesForTests({linkedLine(3), directLine(), linkedLine(2, "o-1", "l-2")});
        state.ignoreSaleOrders();
        QCOMPARE(int(state.lines().size()), 1);
        QVERIFY(!state.lines().front().isLinkedToOrder());
        // Only the lines go. The loaded orders and the confirmation stay, so the user can still
        // pull from the same orders later.
        QCOMPARE(int(state.openOrders().size()), 1);
        QVERIFY(state.confirmPendingRemainder());
    }

    // The pull replaces only the order-linked lines and fills only empty terms.
    void pullKeepsDirectLines()
    {
        SaleBookComposerState& state = open();
        state.setOpenOrdersForTests({openOrder("o-1", {{"l-1", 10}})});
        state.setLinesForTests({linkedLine(3), directLine()});
        state.setText(&SaleBookFields::transport, QStringLiteral("Typed"));
        PullOutcome outcome;
        // These two lines take the place of the held linked line of 3; the 6 for l-1 replaces the
        // 3 and is not added to it.
        outcome.pulledLines = {linkedLine(6), linkedLine(1, "o-1", "l-2")};
        outcome.confirmPendingRemainder = true;
        outcome.transportName = QStringLiteral("VRL");
        outcome.agentName = QStringLiteral("Mehta");
        outcome.creditDays = 15;
        SaleBookComposerDialogs dialogs;
        std::optional<PullRequest> asked;
        dialogs.pull = [&](QWidget*, PullRequest request) -> QCoro::Task<std::optional<PullOutcome>> {
            asked = request;
            co_return outcome;
        };
        state.setDialogs(dialogs);
        QVERIFY(settle(state.openPullFromSaleOrderDialog()).ok());
        QVERIFY(asked);
        // The dialog is given the direct line as well as the linked one, so it sees the voucher as
        // it stands.
        QCOMPARE(int(asked->currentLines.size()), 2);
        QCOMPARE(int(state.lines().size()), 3);
        // The direct line moves to the front and the pulled ones follow: one direct plus two
        // pulled makes three.
        QVERIFY(!state.lines().front().isLinkedToOrder());
        QCOMPARE(state.lines()[1].draft.quantity, 6.0);
        QVERIFY(state.confirmPendingRemainder());
        // Transport was typed beforehand and is kept against the order's VRL. Agent and credit
        // days were empty and take the order's values.
        QCOMPARE(state.fields().transport, QStringLiteral("Typed"));
        QCOMPARE(state.fields().agent, QStringLiteral("Mehta"));
        QCOMPARE(state.fields().creditDays, QStringLiteral("15"));
    }
};

// Creates the application object that the dialog window needs. The class with Q_OBJECT lives in
// this source file, so the moc output has to be included after it for the test slots to be found.
QTEST_MAIN(TestSaleBookComposerState)
#include "test_sale_book_composer_state.moc"
