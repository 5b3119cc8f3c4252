// Customer choice and the order history drawer: the drawer's rows as they read, the three
// operations with scripted pickers and editors, "Copy items", "Pick" and "Add" against the real
// stand-in service, and pictures of the drawer.
#include "support/test_kit_support.h"

#include "api/sales_api.h"
#include "kit/motion.h"
#include "orders/composer/order_composer_state.h"
#include "orders/composer/order_customer_history.h"
#include "orders/composer/order_history_drawer.h"
#include "orders/record_values.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "support/service_answers.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/refused_port.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const HistoryRights kEveryRight{true, true, true, true};

// Builds a composer for one test: a new form without `existing`, or that saved order when given.
// `api` goes in as a raw pointer, so the client has to live at least as long as the composer; the
// tests declare the client first, which makes the composer go first. `owner` is true unless a test
// wants a teammate's view.
std::unique_ptr<OrderComposerState> composerOver(SalesApi* api, std::optional<Json> existing = std::nullopt,
                                                 bool owner = true)
{
    OrderComposerSetup setup;
    setup.api = api;
    setup.isOwner = owner;
    setup.existing = std::move(existing);
    return std::make_unique<OrderComposerState>(std::move(setup));
}

// What a scripted drawer saw: the state it was shown, until it closed.
struct ShownDrawers
{
    int count = 0;
    // A QPointer turns null by itself when the drawer state is destroyed, which lets a test see
    // that the composer let go of it after closing.
    QPointer<CustomerHistoryDrawerState> last;
};

// A drawer hook that keeps the drawer open until the test closes it.
void scriptDrawer(OrderComposerState& composer, std::shared_ptr<ShownDrawers> shown)
{
    // The count and the pointer are set in one go, before the first suspension, so a test that
    // sees `count` rise can read `last` at once. The task ends only when the drawer closes, so
    // whoever awaits the hook stays suspended as with a real dialog.
    composer.customerHooks.showDrawer = [shown](QWidget*, CustomerHistoryDrawerState& drawer) -> QCoro::Task<void> {
        ++shown->count;
        shown->last = &drawer;
        const QPointer<CustomerHistoryDrawerState> watched(&drawer);
        // A signal that was already emitted would never resume this await, so a drawer that is
        // closed by now is not waited for.
        if (watched->isOpen()) co_await qCoro(watched.data(), &CustomerHistoryDrawerState::closed);
    };
}

// Articles the composer sent to its variant picker, which closes without adding.
struct Received
{
    std::vector<Json> pickerArticles;
};

// Installs a variant picker that notes the article it was given and answers with no lines. Because
// of that, "Pick" and "Add" leave the form's lines alone, and `pickerArticles` tells both how
// often the picker opened and with which record.
void scriptAdding(OrderComposerState& composer, std::shared_ptr<Received> received)
{
    OrderAddingDialogs dialogs;
    dialogs.variantPicker = [received](QWidget*, OrderVariantPickerArgs args)
        -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
        received->pickerArticles.push_back(std::move(args.article));
        co_return std::nullopt;
    };
    composer.setAddingDialogs(dialogs);
}

// Collects the texts of all labels with this object name anywhere below `root`, hidden ones
// included, since the search goes by the object tree and not by visibility.
QStringList textsOf(QWidget& root, const QString& name)
{
    QStringList texts;
    for (const auto* label : root.findChildren<QLabel*>(name)) texts << label->text();
    return texts;
}

// Returns the first button in the tree with exactly this text, or null when there is none. Tests
// use the null as "not offered": such an action has no button at all, rather than a disabled one.
QPushButton* buttonNamed(QWidget& root, const QString& text)
{
    for (auto* button : root.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

} // namespace

// Runs the composer's customer choice and its history drawer against one signed-in demo service
// that all tests share. `initTestCase` fetches a customer with orders and that customer's context
// once; the tests treat both as read-only and copy them before altering anything. Every test
// builds its own composer, so lines, drafts and failures do not leak between tests. Operations
// expected to finish by themselves go through `settle`, while those that a test must interrupt or
// watch halfway go through `track` and are awaited by their `done` flag. Dialogs are children of
// the shared window.
class TestOrderCustomerHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        // The customer of the newest order is found on the first directory page of the named customers.
        StandInService::Options options;
        options.extraArgs << QStringLiteral("--customers") << QStringLiteral("0");
        m_demo = std::make_unique<SignedInDemo>(std::move(options));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        // A demo customer with orders: the customer of the newest order.
        const Json list = answerOf(m_demo->api(), QStringLiteral("/order-forms"));
        const auto orders = records(list, "items");
        // QVERIFY returns from the function when it fails, so `front()` below is reached only with
        // at least one order. A failure in this function also makes Qt Test skip the tests that
        // rely on the members set here.
        QVERIFY(!orders.empty());
        const QString customerId = textAt(orders.front(), "leadId");
        for (const Json& c : records(answerOf(m_demo->api(), QStringLiteral("/customer-directory?page=0")), "items"))
            if (textAt(c, "id") == customerId) m_customer = c;
        // The loop leaves `m_customer` untouched when no record on the page has the order's
        // `leadId`; the object check catches that before the tests build on it.
        QVERIFY(m_customer.is_object());
        m_context = answerOf(m_demo->api(), QStringLiteral("/order-forms/customer-context/") + customerId);
        // Several tests take `recentRows().front()` without asking first, which relies on this
        // check.
        QVERIFY(!records(m_context, "recentOrders").empty());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 860);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Qt Test calls this after every test and every data row. A failed check returns from a
        // test early, so a dialog may still hang on the shared window; left there, it would show
        // up among the next test's widgets. `findChildren` returns its own list, so deleting while
        // looping does not disturb the loop.
        for (auto* drawer : m_window->findChildren<OrderHistoryDrawer*>()) delete drawer;
    }

    void cleanupTestCase()
    {
        // The window goes before the demo, so widgets that may still refer to its client are gone
        // when the client and the service end.
        m_window.reset();
        m_demo.reset();
    }

    void recentOrderRowsRead_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("line count and pieces") << "{'number':'SO-0104','orderDate':'2026-12-01','lineCount':6,'totalPieces':48}"
                                               << "SO-0104 (2026-12-01)" << "6 lines · 48 qty";
        // Without `lineCount` the entries of `lines` are counted: four empty objects read as "4
        // lines". The pieces keep their fraction, 12.5 and not 12 or 13.
        QTest::newRow("lines counted when no count")
            << "{'number':'SO-0105','orderDate':'2026-12-02','lines':[{},{},{},{}],'totalPieces':12.5}"
            << "SO-0105 (2026-12-02)" << "4 lines · 12.5 qty";
        // Exactly one line takes the singular, "1 line"; zero and the larger counts take "lines".
        QTest::newRow("one line") << "{'number':'SO-0107','orderDate':'2026-12-04','lineCount':1,'totalPieces':6}"
                                  << "SO-0107 (2026-12-04)" << "1 line · 6 qty";
        QTest::newRow("neither count nor lines") << "{'number':'SO-0106','orderDate':'2026-12-03'}"
                                                 << "SO-0106 (2026-12-03)" << "0 lines · 0 qty";
        // A stored `lineCount` of 2 is shown although three lines are present. The missing
        // `totalPieces` reads as 0.
        QTest::newRow("count wins over lines") << "{'number':'N','orderDate':'D','lineCount':2,'lines':[{},{},{}]}"
                                               << "N (D)" << "2 lines · 0 qty";
        // Text where a number belongs counts as no value. 'many' then falls through to the lines,
        // of which there are none, and so ends at 0.
        QTest::newRow("malformed numbers read as absent") << "{'number':'N','orderDate':'D','lineCount':'many','totalPieces':'x'}"
                                                          << "N (D)" << "0 lines · 0 qty";
    }

    void recentOrderRowsRead()
    {
        QFETCH(QString, order);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The UTF-8 bytes are a temporary that lives until the end of this full expression, so
        // `constData()` stays valid for the whole parse. Splitting the line and keeping only the
        // pointer would leave it dangling.
        const HistoryRow row = recentOrderRow(jsonLiteral(order.toUtf8().constData()));
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
        // The zero stock mark belongs to arrivals; an order row has to leave it unset, even when
        // its counts are 0.
        QVERIFY(!row.zeroStock);
    }

    void frequentItemRowsRead_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("sizes") << "{'sku':'KR-12','name':'Cotton kurta','orderCount':3,'totalQty':36,'sizes':['M','L']}"
                               << "KR-12 · Cotton kurta" << "Ordered 3x · Total 36 · Sizes: M, L";
        // An empty list drops the whole "Sizes" part, separator included, instead of leaving a
        // bare label.
        QTest::newRow("empty sizes") << "{'sku':'KR-12','name':'Cotton kurta','orderCount':1,'totalQty':2.5,'sizes':[]}"
                                     << "KR-12 · Cotton kurta" << "Ordered 1x · Total 2.5";
        QTest::newRow("no totals") << "{'sku':'S','name':'N'}" << "S · N" << "Ordered 0x · Total 0";
        // Sizes may come as numbers and are joined as text; the empty entry is skipped, so
        // [30,32,''] gives "30, 32" without a trailing comma.
        QTest::newRow("number sizes") << "{'sku':'J','name':'Jeans','orderCount':2,'totalQty':10,'sizes':[30,32,'']}"
                                      << "J · Jeans" << "Ordered 2x · Total 10 · Sizes: 30, 32";
    }

    void frequentItemRowsRead()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const HistoryRow row = frequentItemRow(jsonLiteral(item.toUtf8().constData()));
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
    }

    // Each row gives an article, the four rights in the order `HistoryRights` is filled below, and
    // the expected subtitle and zero mark. The subtitle is put together from category, price,
    // stock and policy, joined by " · ", and a part that is hidden or has no value disappears with
    // its separator.
    void newArrivalSubtitlesFollowStockAndRights_data()
    {
        QTest::addColumn<QString>("article");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<bool>("tally");
        QTest::addColumn<bool>("reserved");
        QTest::addColumn<bool>("policy");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("zero");
        // The object is left open on purpose: every `rest` passed to `with` starts with a comma
        // and brings the closing brace. The price is in paise, so 125050 / 100 reads as ₹1,250.50.
        const char* base = "{'sku':'S','name':'N','category':'Kurtis','pricePaise':125050";
        const auto with = [base](const char* rest) { return QString::fromLatin1(base) + QString::fromLatin1(rest); };
        QTest::newRow("no tally stock") << with(",'tallyBalance':0,'netAvailableQty':0}") << true << true << true << true
                                        << "Kurtis · ₹1,250.50 · 0 Stock · Can produce" << true;
        // With free stock left the tally balance is the number shown, 12 here, not the 3 that are
        // still free.
        QTest::newRow("free stock left") << with(",'tallyBalance':12,'netAvailableQty':3}") << true << true << true << true
                                         << "Kurtis · ₹1,250.50 · Stock: 12 · Can produce" << false;
        // Eight pieces on the books but none free: whoever may see reservations reads "0 Stock"
        // and the row is marked.
        QTest::newRow("all of it reserved") << with(",'tallyBalance':8,'netAvailableQty':0}") << true << true << true << true
                                            << "Kurtis · ₹1,250.50 · 0 Stock · Can produce" << true;
        // The same article without the right to reservations: the net quantity is ignored, so the
        // balance of 8 is shown and the mark stays off. The subtitle thus does not give away that
        // all of it is reserved.
        QTest::newRow("reserved hidden") << with(",'tallyBalance':8,'netAvailableQty':0}") << true << true << false << true
                                         << "Kurtis · ₹1,250.50 · Stock: 8 · Can produce" << false;
        // With no tally balance there is no stock text to show, yet a net quantity of -2 still
        // marks the row. The mark can therefore be set without "0 Stock" in the subtitle.
        QTest::newRow("free stock only") << with(",'netAvailableQty':-2}") << true << true << true << true
                                         << "Kurtis · ₹1,250.50 · Can produce" << true;
        // Without the tally right neither the text nor the mark appears, although both quantities
        // are 0 and reservations may be seen.
        QTest::newRow("tally hidden") << with(",'tallyBalance':0,'netAvailableQty':0}") << true << false << true << true
                                      << "Kurtis · ₹1,250.50 · Can produce" << false;
        QTest::newRow("rates hidden") << with(",'tallyBalance':4.5}") << false << true << true << true
                                      << "Kurtis · Stock: 4.5 · Can produce" << false;
        QTest::newRow("policy hidden") << with(",'availabilityPolicy':'stock_only'}") << true << true << true << false
                                       << "Kurtis · ₹1,250.50" << false;
        QTest::newRow("stock only") << with(",'availabilityPolicy':'stock_only'}") << false << true << true << true
                                    << "Kurtis · Stock only · No reproduce" << false;
        QTest::newRow("ask office") << with(",'availabilityPolicy':'ask_owner'}") << false << true << true << true
                                    << "Kurtis · Ask office" << false;
        // A missing price still shows as ₹0.00 when rates are visible, whereas a missing category
        // is left out. A missing policy reads as "Can produce".
        QTest::newRow("no category, no price") << "{'sku':'S','name':'N'}" << true << true << true << true
                                               << "₹0.00 · Can produce" << false;
        QTest::newRow("nothing to show") << "{'sku':'S','name':'N'}" << false << true << true << false << "" << false;
    }

    void newArrivalSubtitlesFollowStockAndRights()
    {
        QFETCH(QString, article);
        QFETCH(bool, rates);
        QFETCH(bool, tally);
        QFETCH(bool, reserved);
        QFETCH(bool, policy);
        QFETCH(QString, subtitle);
        QFETCH(bool, zero);
        // The braces fill `HistoryRights` by position, so the order must stay rates, tally,
        // reserved, policy. A swap would still compile, as all four are bools.
        const HistoryRow row = newArrivalRow(jsonLiteral(article.toUtf8().constData()), {rates, tally, reserved, policy});
        QCOMPARE(row.title, QStringLiteral("S · N"));
        QCOMPARE(row.subtitle, subtitle);
        QCOMPARE(row.zeroStock, zero);
    }

    void theDrawerKeepsTheFirstThreeOrdersAndReadsBadListsAsEmpty()
    {
        auto composer = composerOver(&m_demo->api());
        // The customer is written straight into the form, past `chooseCustomer`, so the test needs
        // no picker. The drawer takes its company name from this form, not from the history.
        composer->formForTests().customer = jsonLiteral("{'id':'c-1','company':'Lakshmi Sarees'}");
        // Five orders shrink to the first three, so the last row is 'C'. `frequentItems` is an
        // object where a list belongs and reads as no rows, without spoiling the arrivals next to
        // it.
        const Json five = jsonLiteral("{'recentOrders':[{'id':'1','number':'A'},{'id':'2','number':'B'},{'id':'3','number':'C'},"
                                      "{'id':'4','number':'D'},{'id':'5','number':'E'}],'frequentItems':{'not':'a list'},"
                                      "'preferredBrandArticles':[{'id':'p','sku':'S','name':'N'}]}");
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(five));
        QCOMPARE(drawer.company(), QStringLiteral("Lakshmi Sarees"));
        QCOMPARE(drawer.recentRows().size(), std::size_t(3));
        QCOMPARE(textAt(drawer.recentRows().back().record, "number"), QStringLiteral("C"));
        QVERIFY(drawer.frequentRows().empty());
        QCOMPARE(drawer.arrivalRows().size(), std::size_t(1));
        QVERIFY(!drawer.empty());

        // No context, a context without lists and a value that is not even an object all give an
        // empty history rather than an error.
        QVERIFY(CustomerHistory::from(std::nullopt).empty());
        QVERIFY(CustomerHistory::from(Json::object()).empty());
        QVERIFY(CustomerHistory::from(Json("text")).empty());
    }

    // Copy, pick and add put lines on the form: a form that cannot be saved does not offer them.
    void actionsAreOfferedOnlyOnEditableForms_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("offered");
        // The empty status stands for a new form: the test then passes no existing order at all.
        // For "Accepted" the owner flag alone decides whether the actions are offered.
        QTest::newRow("new form") << QString() << false << true;
        QTest::newRow("draft") << "Draft" << false << true;
        QTest::newRow("pending") << "Pending approval" << false << true;
        QTest::newRow("accepted, teammate") << "Accepted" << false << false;
        QTest::newRow("accepted, owner") << "Accepted" << true << true;
    }

    void actionsAreOfferedOnlyOnEditableForms()
    {
        QFETCH(QString, status);
        QFETCH(bool, owner);
        QFETCH(bool, offered);
        std::optional<Json> existing;
        if (!status.isEmpty()) existing = Json{{"id", "o-1"}, {"status", status.toStdString()}, {"lines", Json::array()}};
        SalesApi signedOut(m_demo->service().origin());
        auto composer = composerOver(&signedOut, existing, owner);
        composer->formForTests().customer = m_customer;
        auto received = std::make_shared<Received>();
        scriptAdding(*composer, received);
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(m_context));
        QCOMPARE(drawer.copyOffered(), offered);
        QCOMPARE(drawer.pickOffered(), offered);

        auto* dialog = new OrderHistoryDrawer(drawer, m_window.get());
        dialog->show();
        // The state's answer and the buttons are checked separately, because the dialog could
        // otherwise show an action that the state refuses, or hide one that it allows.
        QCOMPARE(buttonNamed(*dialog, QStringLiteral("Copy items")) != nullptr, offered);
        QCOMPARE(buttonNamed(*dialog, QStringLiteral("Pick")) != nullptr, offered);
        QCOMPARE(buttonNamed(*dialog, QStringLiteral("Add")) != nullptr, offered);

        // Called anyway, they add nothing.
        if (!offered) {
            const Json first = drawer.recentRows().front().record;
            QVERIFY(settle(drawer.copyItems(first)).ok());
            // An offered pick closes the drawer at once. A refused one has to leave it open, which
            // is why `isOpen` is checked after both calls.
            QVERIFY(settle(drawer.pick(drawer.frequentRows().front().record)).ok());
            QVERIFY(drawer.isOpen());
            QVERIFY(composer->form().lines.empty());
            QVERIFY(received->pickerArticles.empty());
        }
        // The dialog refers to `drawer`, so it is deleted while the state, the composer and the
        // client all still exist, and before the client is closed.
        delete dialog;
        signedOut.close();
    }

    void choosingACustomerAppliesTheFirstChosenRecord()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().orderByCtrl = QStringLiteral("Typed by hand");
        composer->formForTests().transportCtrl = QStringLiteral("Kept");
        // A line is already on the form, so the test also shows that changing the customer does
        // not clear what was ordered.
        composer->formForTests().lines.push_back(OrderLineDraft::fromSavedJson(jsonLiteral("{'productId':'a-1','quantity':2}")));
        std::vector<std::optional<std::vector<Json>>> answers;
        // The picker's three answers in order: closed without a choice, confirmed with nothing
        // chosen, and two records of which only the first may be applied. The second differs only
        // in its id, so the id tells which one was taken.
        answers.push_back(std::nullopt);
        answers.push_back(std::vector<Json>{});
        Json other = m_customer;
        other["id"] = "someone-else";
        answers.push_back(std::vector<Json>{m_customer, other});
        int asked = 0;
        composer->customerHooks.pickCustomer = [&](QWidget*, SalesApi&) -> QCoro::Task<std::optional<std::vector<Json>>> {
            // Each call uses up one answer; `at` throws on a fourth call instead of reading past
            // the end.
            co_return answers.at(std::size_t(asked++));
        };

        // Closed without a choice, or with none: the form stays as it was.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(settle(composer->chooseCustomer()).ok());
            QVERIFY(!composer->form().customer);
            QVERIFY(!composer->draftSavePending());
        }
        // The spy starts after the two empty answers, so it counts only changes that come from the
        // real choice.
        QSignalSpy changed(composer.get(), &OrderComposerState::changed);
        QVERIFY(settle(composer->chooseCustomer()).ok());
        QCOMPARE(asked, 3);
        QVERIFY(composer->form().customer);
        QCOMPARE(textAt(*composer->form().customer, "id"), textAt(m_customer, "id"));
        QVERIFY(changed.count() >= 1);
        QVERIFY(composer->draftSavePending());
        // The customer's own values fill the header; what it leaves empty keeps what was typed.
        QCOMPARE(composer->form().orderByCtrl, QStringLiteral("Typed by hand"));
        // The demo customer may have no preferred transport. Only if it has one must it replace
        // the typed "Kept".
        if (!textAt(m_customer, "preferredTransport").isEmpty())
            QCOMPARE(composer->form().transportCtrl, textAt(m_customer, "preferredTransport"));
        QCOMPARE(composer->form().lines.size(), std::size_t(1));
        // Its context follows.
        QTRY_VERIFY_WITH_TIMEOUT(composer->form().customerContext.has_value(), kPatienceMs);
        QVERIFY(!records(*composer->form().customerContext, "recentOrders").empty());
    }

    // Two forms share one counter: a teammate's accepted order and a new form. The picker must
    // stay closed for the first, and for the second while it is busy. The last call, with the busy
    // flag cleared, shows that the flag alone held it back.
    void theCustomerIsChosenOnlyOnAnEditableIdleForm()
    {
        SalesApi signedOut(m_demo->service().origin());
        auto accepted = composerOver(&signedOut, Json{{"id", "o"}, {"status", "Accepted"}, {"lines", Json::array()}}, false);
        auto idle = composerOver(&signedOut);
        int asked = 0;
        const auto pick = [&](QWidget*, SalesApi&) -> QCoro::Task<std::optional<std::vector<Json>>> {
            ++asked;
            co_return std::nullopt;
        };
        accepted->customerHooks.pickCustomer = pick;
        idle->customerHooks.pickCustomer = pick;
        QVERIFY(settle(accepted->chooseCustomer()).ok());
        QCOMPARE(asked, 0);
        idle->setBusyForTests(true);
        QVERIFY(settle(idle->chooseCustomer()).ok());
        QCOMPARE(asked, 0);
        idle->setBusyForTests(false);
        QVERIFY(settle(idle->chooseCustomer()).ok());
        QCOMPARE(asked, 1);
        signedOut.close();
    }

    void aChoiceThatReturnsAfterTheComposerClosedChangesNothing()
    {
        auto composer = composerOver(&m_demo->api());
        bool answer = false;
        composer->customerHooks.pickCustomer = [&](QWidget*, SalesApi&) -> QCoro::Task<std::optional<std::vector<Json>>> {
            // Sleeping for 0 ms suspends the picker until the event loop turns. Without it the
            // coroutine would run to its end inside `chooseCustomer`, and the customer would be
            // applied before `dispose` below.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            answer = true;
            co_return std::vector<Json>{m_customer};
        };
        auto choosing = track(composer->chooseCustomer());
        // Only `dispose` is called; the composer object stays alive, so the late answer has a form
        // it could have changed and the test can still read it.
        composer->dispose();
        QTRY_VERIFY_WITH_TIMEOUT(choosing->done, kPatienceMs);
        // Proves that the picker did answer. Otherwise an empty customer would also fit a picker
        // that never came back.
        QVERIFY(answer);
        QVERIFY(!composer->form().customer);
    }

    void quickAddOpensThePickerOnlyAfterASave()
    {
        auto composer = composerOver(&m_demo->api());
        int picked = 0;
        composer->customerHooks.pickCustomer = [&](QWidget*, SalesApi&) -> QCoro::Task<std::optional<std::vector<Json>>> {
            ++picked;
            co_return std::vector<Json>{m_customer};
        };
        // No customer editor: nothing is offered and nothing opens.
        QVERIFY(!composer->quickAddOffered());
        QVERIFY(settle(composer->quickAddCustomer()).ok());
        QCOMPARE(picked, 0);

        // `saves` is captured by reference, so one hook plays both outcomes: first the editor
        // closes without saving, then with a save. Only the second goes on to the picker, whose
        // record lands on the form.
        bool saves = false;
        int edited = 0;
        composer->customerHooks.newCustomer = [&](QWidget*, SalesApi&) -> QCoro::Task<bool> {
            ++edited;
            co_return saves;
        };
        QVERIFY(composer->quickAddOffered());
        QVERIFY(settle(composer->quickAddCustomer()).ok());
        QCOMPARE(edited, 1);
        QCOMPARE(picked, 0);
        QVERIFY(!composer->form().customer);

        saves = true;
        QVERIFY(settle(composer->quickAddCustomer()).ok());
        QCOMPARE(edited, 2);
        QCOMPARE(picked, 1);
        QVERIFY(composer->form().customer);

        // A form that cannot be saved offers no new customer.
        SalesApi signedOut(m_demo->service().origin());
        auto teammate = composerOver(&signedOut, Json{{"id", "o"}, {"status", "Accepted"}, {"lines", Json::array()}}, false);
        // The teammate's form gets a working editor hook, so its absence cannot be the reason for
        // the refusal; the accepted status is.
        teammate->customerHooks.newCustomer = composer->customerHooks.newCustomer;
        QVERIFY(!teammate->quickAddOffered());
        signedOut.close();
    }

    // The customer was saved but the directory could not be read: the user is told why no
    // picker followed.
    void quickAddSaysWhenTheDirectoryFails()
    {
        RefusedPort refused;
        SalesApi unreachable(refused.origin());
        auto composer = composerOver(&unreachable);
        int picked = 0;
        composer->customerHooks.pickCustomer = [&](QWidget*, SalesApi&) -> QCoro::Task<std::optional<std::vector<Json>>> {
            ++picked;
            co_return std::nullopt;
        };
        // The editor reports a save without touching the network, so the read of the directory is
        // the first thing that meets the refused port.
        composer->customerHooks.newCustomer = [](QWidget*, SalesApi&) -> QCoro::Task<bool> { co_return true; };
        QSignalSpy notices(composer.get(), &OrderComposerState::notice);
        QVERIFY(settle(composer->quickAddCustomer()).ok());
        QCOMPARE(picked, 0);
        // Exactly one notice is expected: the failure must neither pass in silence nor be told
        // twice.
        QCOMPARE(notices.count(), 1);
        QVERIFY2(notices.at(0).at(0).toString().contains(QLatin1String("unavailable")),
                 qPrintable(notices.at(0).at(0).toString()));
        unreachable.close();
    }

    void theDrawerAsksForTheContextWhenNoneIsHeld()
    {
        auto shown = std::make_shared<ShownDrawers>();
        auto composer = composerOver(&m_demo->api());
        scriptDrawer(*composer, shown);
        // Without a customer nothing opens.
        QVERIFY(settle(composer->openCustomerHistoryDrawer()).ok());
        QCOMPARE(shown->count, 0);

        composer->formForTests().customer = m_customer;
        // The task stays pending while the drawer is open, so it is tracked; waiting for it to
        // finish here would never end, as nothing has closed the drawer yet.
        auto opening = track(composer->openCustomerHistoryDrawer());
        QTRY_COMPARE_WITH_TIMEOUT(shown->count, 1, kPatienceMs);
        // The context is already on the form by the time the hook runs, so the drawer is filled
        // from it when it opens.
        QVERIFY(composer->form().customerContext);
        QVERIFY(shown->last);
        // The demo customer may have fewer orders than the drawer shows, hence the smaller of the
        // two numbers.
        QCOMPARE(shown->last->recentRows().size(),
                 std::min<std::size_t>(records(m_context, "recentOrders").size(), kRecentOrdersShown));
        QVERIFY(!opening->done);
        shown->last->close();
        QTRY_VERIFY_WITH_TIMEOUT(opening->done, kPatienceMs);
        // The drawer's state goes once it closed.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->last, kPatienceMs);
    }

    void theDrawerOpensEmptyWhenTheContextCannotBeRead()
    {
        RefusedPort refused;
        SalesApi unreachable(refused.origin());
        auto shown = std::make_shared<ShownDrawers>();
        auto composer = composerOver(&unreachable);
        scriptDrawer(*composer, shown);
        composer->formForTests().customer = m_customer;
        auto opening = track(composer->openCustomerHistoryDrawer());
        QTRY_COMPARE_WITH_TIMEOUT(shown->count, 1, kPatienceMs);
        // A failed read stores nothing on the form, not even an empty context, and the drawer
        // still opens, only without rows.
        QVERIFY(!composer->form().customerContext);
        QVERIFY(shown->last->empty());
        shown->last->close();
        QTRY_VERIFY_WITH_TIMEOUT(opening->done, kPatienceMs);
        unreachable.close();
    }

    void copyItemsMergesThePreviousOrdersLines()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().customer = m_customer;
        auto received = std::make_shared<Received>();
        scriptAdding(*composer, received);
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(m_context));
        const Json previous = drawer.recentRows().front().record;
        // The same order is fetched separately, so the copied lines are compared with what the
        // service holds and not with the short record in the drawer.
        const Json full = answerOf(m_demo->api(), QStringLiteral("/order-forms/") + textAt(previous, "id"));
        const auto saved = records(full, "lines");
        QVERIFY(!saved.empty());

        QSignalSpy closed(&drawer, &CustomerHistoryDrawerState::closed);
        auto copying = track(drawer.copyItems(previous));
        // The call runs up to its first suspension before it returns, so the order already counts
        // as being copied here, while the answer is still on its way.
        QVERIFY(drawer.copying(previous));
        QTRY_VERIFY_WITH_TIMEOUT(copying->done, kPatienceMs);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!drawer.isOpen());
        const auto& lines = composer->form().lines;
        // The form started empty, so there is nothing to merge with, and the saved lines must
        // arrive one for one and in the same order.
        QCOMPARE(lines.size(), saved.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].productId, textAt(saved[i], "productId"));
            QCOMPARE(lines[i].size, textAt(saved[i], "size"));
            QCOMPARE(lines[i].color, textAt(saved[i], "color"));
            // A missing quantity becomes -1, so a saved line without one is not taken for an
            // ordered quantity of 0.
            QCOMPARE(lines[i].effectiveQuantity(), realAt(saved[i], "quantity").value_or(-1));
        }
    }

    void aFailedCopyStaysOnTheDrawerAndCopiesNothing()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().customer = m_customer;
        auto received = std::make_shared<Received>();
        scriptAdding(*composer, received);
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(m_context));
        auto* dialog = new OrderHistoryDrawer(drawer, m_window.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        const Json gone{{"id", "no-such-order"}, {"number", "SO-9999"}};
        // `ok()` only says that the task ended without an exception. The failed request is kept in
        // the drawer's `failure()`, which the label repeats word for word.
        QVERIFY(settle(drawer.copyItems(gone)).ok());
        QVERIFY(drawer.isOpen());
        QVERIFY(dialog->isVisible());
        QVERIFY(composer->form().lines.empty());
        QVERIFY(drawer.failure());
        auto* failure = dialog->findChild<QLabel*>(QStringLiteral("history-failure"));
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(failure->text(), *drawer.failure());
        shot(*dialog, QStringLiteral("order-history-drawer-copy-failed"));

        // A copy that then goes through clears the failure.
        QPushButton* copy = buttonNamed(*dialog, QStringLiteral("Copy items"));
        QVERIFY(copy);
        QSignalSpy finished(dialog, &QDialog::finished);
        copy->click();
        // The copy runs behind the click, so the lines are awaited first. By then the earlier
        // failure must be gone, and the dialog finishes once.
        QTRY_VERIFY_WITH_TIMEOUT(!composer->form().lines.empty(), kPatienceMs);
        QVERIFY(!drawer.failure());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
    }

    void closingTheDrawerWhileACopyIsOnItsWayCopiesNothing()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().customer = m_customer;
        auto received = std::make_shared<Received>();
        scriptAdding(*composer, received);
        auto drawer = std::make_unique<CustomerHistoryDrawerState>(*composer, CustomerHistory::from(m_context));
        auto* dialog = new OrderHistoryDrawer(*drawer, m_window.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QPushButton* copy = buttonNamed(*dialog, QStringLiteral("Copy items"));
        QVERIFY(copy);
        auto copying = track(drawer->copyItems(drawer->recentRows().front().record));
        QVERIFY(!copying->done);
        // The button is disabled while the copy runs, so a second click cannot start the same copy
        // again.
        QVERIFY(!copy->isEnabled());
        dialog->closeButton()->click();
        QVERIFY(!drawer->isOpen());
        // The answer comes after the drawer closed: nothing is copied.
        QTRY_VERIFY_WITH_TIMEOUT(copying->done, kPatienceMs);
        QVERIFY(copying->ok());
        // Closing counts as calling the copy off: the task still ends without an error, but its
        // lines are dropped and no failure is recorded, as there is no open drawer left to show
        // one.
        QVERIFY(composer->form().lines.empty());
        QVERIFY(!drawer->failure());
    }

    void pickRefreshesTheArticleAndOpensTheVariantPicker()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().customer = m_customer;
        auto received = std::make_shared<Received>();
        scriptAdding(*composer, received);
        const auto frequent = records(m_context, "frequentItems");
        QVERIFY(!frequent.empty());

        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(m_context));
        auto picking = track(drawer.pick(frequent.front()));
        // The drawer closes as soon as the call is made, before the article has been refreshed, so
        // the picker does not open on top of it.
        QVERIFY(!drawer.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(picking->done, kPatienceMs);
        QCOMPARE(received->pickerArticles.size(), std::size_t(1));
        const Json& article = received->pickerArticles.front();
        // The history entry names its article by `productId`, the article record by `id`; the two
        // must meet.
        QCOMPARE(textAt(article, "id"), textAt(frequent.front(), "productId"));
        // The current record, with its order stock fields, not the history entry.
        QVERIFY(presentAt(article, "availabilityPolicy"));
        // The refreshed record is also put in the form's article cache under its own id.
        QVERIFY(composer->form().articleCache.count(textAt(article, "id")));

        // An article that neither loads nor was cached: nothing more happens.
        CustomerHistoryDrawerState again(*composer, CustomerHistory::from(m_context));
        // The drawer closes here too, because it does so before the outcome is known. The picker's
        // count then stays at 1, so no empty picker opens for a lost article.
        auto missing = track(again.pick(Json{{"productId", "no-such-article"}, {"sku", "X"}, {"name", "Gone"}}));
        QVERIFY(!again.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(missing->done, kPatienceMs);
        QCOMPARE(received->pickerArticles.size(), std::size_t(1));
    }

    void addOpensTheVariantPickerWithTheArrivalAsItCame()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().customer = m_customer;
        auto received = std::make_shared<Received>();
        scriptAdding(*composer, received);
        const Json arrival = jsonLiteral("{'id':'new-1','sku':'NA-1','name':'Festive lehenga','tallyBalance':4}");
        Json context = m_context;
        // The context is a copy, and its arrivals are replaced by this single one, so the "Add"
        // button found below can only belong to it.
        context["preferredBrandArticles"] = Json::array({arrival});
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(context));
        auto* dialog = new OrderHistoryDrawer(drawer, m_window.get());
        dialog->show();
        QSignalSpy finished(dialog, &QDialog::finished);
        QPushButton* add = buttonNamed(*dialog, QStringLiteral("Add"));
        QVERIFY(add);
        add->click();
        QVERIFY(!drawer.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(received->pickerArticles.size(), std::size_t(1), kPatienceMs);
        // The whole record is compared: the picker gets the arrival unchanged, unlike "Pick",
        // which loads the article first.
        QVERIFY(received->pickerArticles.front() == arrival);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
    }

    void theDrawerShowsItsRowsAndColours()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().customer = m_customer;
        auto received = std::make_shared<Received>();
        scriptAdding(*composer, received);
        Json context = m_context;
        Json arrivals = context.value("preferredBrandArticles", Json::array());
        // Eight in stock but none free, so the subtitle says "0 Stock" and the row turns to the
        // danger colour; 45000 paise read as ₹450.00. It is added last so that the test can find
        // it as the last arrival row.
        Json red = jsonLiteral("{'id':'z-1','sku':'ZR-1','name':'Sold out dupatta','category':'Dupattas','tallyBalance':8,"
                               "'netAvailableQty':0,'pricePaise':45000,'availabilityPolicy':'stock_only'}");
        arrivals.push_back(red);
        context["preferredBrandArticles"] = arrivals;
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(context));
        auto* dialog = new OrderHistoryDrawer(drawer, m_window.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(!drawer.recentRows().empty() && !drawer.frequentRows().empty());
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("history-recent")).size(), qsizetype(drawer.recentRows().size()));
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("history-frequent")).size(),
                 qsizetype(drawer.frequentRows().size()));
        const auto rows = dialog->findChildren<QWidget*>(QStringLiteral("history-arrival"));
        // Arrivals are not cut short as the recent orders are: each entry in the list gets a row.
        QCOMPARE(rows.size(), qsizetype(arrivals.size()));
        auto* last = rows.back()->findChild<QLabel*>(QStringLiteral("history-subtitle"));
        QCOMPARE(last->text(), QStringLiteral("Dupattas · ₹450.00 · 0 Stock · Stock only · No reproduce"));
        // The colour is read from the label's own palette and compared with the theme's tone, so a
        // change of the theme's danger colour does not break the test.
        QCOMPARE(last->palette().color(QPalette::WindowText), tone(Palette::danger));
        auto* first = dialog->findChild<QWidget*>(QStringLiteral("history-recent"))->findChild<QLabel*>(QStringLiteral("history-subtitle"));
        QCOMPARE(first->palette().color(QPalette::WindowText), tone(Palette::muted));
        QVERIFY(dialog->subtitleLabel());
        QCOMPARE(dialog->subtitleLabel()->text(), textAt(m_customer, "company") + QStringLiteral(" · Never skip an item"));
        // Photos load on their own time. The picture waits until no thumb shows a spinner, or it
        // would differ from run to run.
        waitForThumbs(*dialog);
        QVERIFY(spinUntil([&] { return stillForShot(*dialog); }, kPatienceMs));
        QCOMPARE(dialog->card()->width(), 720);
        QCOMPARE(dialog->card()->height(), 700);
        shot(*dialog, QStringLiteral("order-history-drawer"));

        // The cross closes the drawer.
        dialog->closeButton()->click();
        QVERIFY(!drawer.isOpen());
    }

    void theDrawerWithoutHistoryShowsItsCaption()
    {
        auto composer = composerOver(&m_demo->api());
        composer->formForTests().customer = m_customer;
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(Json::object()));
        auto* dialog = new OrderHistoryDrawer(drawer, m_window.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Comparing the full list also checks that the caption appears exactly once.
        QCOMPARE(textsOf(*dialog, QStringLiteral("history-empty")),
                 QStringList{QStringLiteral("No past order history or preferred brands found for this customer yet.")});
        QVERIFY(dialog->findChildren<QWidget*>(QStringLiteral("history-recent")).isEmpty());
        shot(*dialog, QStringLiteral("order-history-drawer-empty"));
    }

    // A teammate without rates on a form it cannot edit: no amounts and no actions.
    void theDrawerForATeammateWithoutRates()
    {
        SalesApi teammate(m_demo->service().origin());
        // The rights come from the service: this second client signs in through the demo route as
        // a teammate without rates, next to the client that the other tests share.
        QVERIFY(settle(teammate.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object())).ok());
        auto composer = composerOver(&teammate, Json{{"id", "o"}, {"status", "Accepted"}, {"lines", Json::array()}}, false);
        QVERIFY(!composer->showRates());
        composer->formForTests().customer = m_customer;
        CustomerHistoryDrawerState drawer(*composer, CustomerHistory::from(m_context));
        auto* dialog = new OrderHistoryDrawer(drawer, m_window.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // 0x20B9 is the rupee sign. Looking for the sign instead of for certain amounts covers
        // each subtitle, whatever the demo data holds.
        for (const QString& text : textsOf(*dialog, QStringLiteral("history-subtitle")))
            QVERIFY2(!text.contains(QChar(0x20B9)), qPrintable(text));
        QVERIFY(!buttonNamed(*dialog, QStringLiteral("Copy items")));
        waitForThumbs(*dialog);
        shot(*dialog, QStringLiteral("order-history-drawer-teammate"));
        delete dialog;
        teammate.close();
    }

private:
    // Waits until no thumb below `root` shows its spinner; without thumbs it passes at once. The
    // thumbs are looked up anew on each try, so replaced ones are not read through old pointers. A
    // failed QVERIFY leaves only this helper: the test is marked as failed, but the caller runs
    // on.
    void waitForThumbs(QWidget& root)
    {
        QVERIFY(spinUntil([&] {
            for (auto* thumb : root.findChildren<ItemPhotoThumb*>())
                if (thumb->shown() == ItemPhotoThumb::Shown::spinner) return false;
            return true;
        }, kPatienceMs));
    }

    // Saves a picture once the dialog has come to rest. If that takes longer than the allowed
    // time, the check returns before `saveShot` and no picture is written.
    void shot(QWidget& dialog, const QString& name)
    {
        QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
        saveShot(dialog, name);
    }

    // Members are destroyed in reverse order, so the data root, declared first, outlasts the demo
    // and the window.
    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<QWidget> m_window;
    Json m_customer;
    Json m_context;
};

// Supplies `main` with a QApplication, which the widgets need. The include below it is required
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(TestOrderCustomerHistory)
#include "test_order_customer_history.moc"
