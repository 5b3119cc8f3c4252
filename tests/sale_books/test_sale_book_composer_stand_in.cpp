// The sale book composer against the stand-in's demo workspace over loopback: part of an accepted
// order pulled and saved takes it out of stock and leaves the order partially dispatched, a second
// voucher fulfils it, an edit and the deletions give stock and status back, the service's remainder
// refusal is confirmed and retried, a direct line comes by barcode, and a voucher is queued for
// Tally once. Teammates without the rate rights see no rates (or no rate entry) and are refused
// above 10 % on screen and by the service. Pictures of the composer and the list with demo data.
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "api/workspace_state.h"
#include "kit/kit_forms.h"
#include "orders/record_values.h"
#include "sale_books/composer/line_row_card.h"
#include "sale_books/composer/sale_book_composer.h"
#include "sale_books/composer/sale_book_composer_state.h"
#include "sale_books/pull/pull_model.h"
#include "sale_books/sale_book_module.h"
#include "sale_books/sale_book_module_state.h"
#include "sale_books/sale_books_sections.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

namespace {

// The longest that one wait may take, 60 seconds. The QTRY waits end as soon as their condition
// holds, so a large value costs time only on failure.
constexpr int kStandInPatienceMs = 60000;
// Used twice: to create the teammate and then to sign in as them.
constexpr auto kMatePassword = "Dispatch-staff-2026";
// Compared in full with the composer's own error. The service's refusal is matched only by a part
// of its wording.
const QString kDiscountRefusal = QStringLiteral("Owner approval is needed for a discount above 10%.");

// One open order of a party as the pending orders answer gives it, and whose it is.
struct OpenOrder
{
    // The order is kept as it was when found. Later checks take its pending quantities as the
    // starting point, so it is not refreshed after a dispatch.
    QString partyId;
    QString company;
    Json order;

    // The party as the customer picker gives it.
    [[nodiscard]] Json party() const { return Json{{"id", partyId.toStdString()}, {"company", company.toStdString()}}; }
};

// A signed-in client's workspace, for the screen.
struct Workspace
{
    std::unique_ptr<WorkspaceState> state;
    // Ends the workspace before the pointer frees it. As a destructor it also runs when a failed
    // check returns early from a test.
    ~Workspace()
    {
        if (state) state->end();
    }
};

}  // namespace

// The tests share one signed-in demo service, so stock and orders carry over from one to the next.
// Those that save vouchers delete them as their last steps and so hand the stock back. The
// searches pick orders by what they hold instead of fixed ids.
class TestSaleBookComposerStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    Workspace m_owner;
    // Ids of orders taken by freshAcceptedOrder(); both searches pass over them.
    QStringList m_usedOrders;
    // What the scripted dialogs answer.
    Json m_party;
    // This and m_pick steer the scripted pull and must be set before the pull dialog is opened.
    QString m_pullOrderId;
    std::function<double(const PullOrderLine&)> m_pick;
    // Titles of the questions asked, in order. init() empties it for each test, and a test clears
    // it midway to look at one step alone.
    QStringList m_asked;

    // A failed call comes back as a null Json, and its status is lost. Tests that need the status
    // or the message settle the call themselves.
    [[nodiscard]] Json call(SalesApi& api, const QString& path, const QString& method = QStringLiteral("GET"),
                            std::optional<Json> body = {})
    {
        const auto answer = settle(api.call(path, method, std::move(body)), kStandInPatienceMs);
        return answer.ok() ? *answer.value : Json();
    }

    // The article's stock balance as the order screens read it.
    [[nodiscard]] double stockOf(const QString& articleId)
    {
        Json body = Json::object();
        body["ids"] = Json::array({articleId.toStdString()});
        const Json answer = call(m_demo->api(), QStringLiteral("/order-forms/articles"), QStringLiteral("POST"), body);
        const std::vector<Json> items = records(answer, "items");
        // A failed or empty answer gives -1e9 instead of 0, so it cannot pass for an article that
        // is sold out.
        return items.empty() ? -1e9 : numberAt(valueAt(items.front(), "stock"), "balance").value_or(-1e9);
    }

    // Reads the status from a nested "order" object if there is one, otherwise from the top level.
    [[nodiscard]] QString orderStatus(const QString& orderId)
    {
        const Json answer = call(m_demo->api(), QStringLiteral("/order-forms/") + pathSegment(orderId));
        return presentAt(answer, "order") ? textAt(valueAt(answer, "order"), "status") : textAt(answer, "status");
    }

    // The client is a parameter because the same party is also read as a teammate, who may be
    // given fewer fields. A failed call gives an empty list.
    [[nodiscard]] std::vector<Json> openOrdersOf(SalesApi& api, const QString& partyId)
    {
        const Json answer = call(api, QStringLiteral("/sale-books/party-pending-orders/") + pathSegment(partyId));
        return presentAt(answer, "openOrders") ? records(answer, "openOrders") : std::vector<Json>{};
    }

    // An accepted order not used yet whose every line has at least `least` pending, in stock, at
    // a rate.
    [[nodiscard]] std::optional<OpenOrder> freshAcceptedOrder(double least)
    {
        // The list gives the order and its party, but the pending quantities, stock and rates come
        // from the party's open orders. The two answers are joined by the order's id.
        const Json listed = call(m_demo->api(), QStringLiteral("/order-forms?status=Accepted"));
        for (const Json& item : recordsOrNone(listed)) {
            const QString id = idOf(item);
            const QString party = textAt(item, "leadId");
            if (m_usedOrders.contains(id) || party.isEmpty()) continue;
            for (const Json& order : openOrdersOf(m_demo->api(), party)) {
                if (idOf(order) != id) continue;
                const std::vector<Json> lines = records(order, "lines");
                // An order without lines does not fit, and a single short line rules out the whole
                // order, because the caller later dispatches every line in full.
                bool fit = !lines.empty();
                for (const Json& line : lines) fit = fit && fits(line, least);
                if (!fit) continue;
                // Marked as soon as it is chosen, so that later tests leave this order alone even
                // if the caller fails halfway.
                m_usedOrders << id;
                return OpenOrder{party, textAt(item, "company"), order};
            }
        }
        return std::nullopt;
    }

    // An open order (accepted or partially dispatched) of another party than the ones used, with
    // a line of at least `least` pending in stock at a rate; its picks take half of such lines.
    [[nodiscard]] std::optional<OpenOrder> someOpenOrder(double least)
    {
        // The status goes into the query as it stands, so its space is already percent-encoded.
        // Accepted orders are tried first.
        for (const char* status : {"Accepted", "Partially%20dispatched"}) {
            const Json listed = call(m_demo->api(), QStringLiteral("/order-forms?status=") + QLatin1String(status));
            for (const Json& item : recordsOrNone(listed)) {
                const QString party = textAt(item, "leadId");
                if (m_usedOrders.contains(idOf(item)) || party.isEmpty()) continue;
                for (const Json& order : openOrdersOf(m_demo->api(), party)) {
                    if (idOf(order) != idOf(item)) continue;
                    // One fitting line is enough here. The order is not marked as used, so another
                    // test may be given the same one.
                    for (const Json& line : records(order, "lines"))
                        if (fits(line, least)) return OpenOrder{party, textAt(item, "company"), order};
                }
            }
        }
        return std::nullopt;
    }

    // The stock must cover the whole pending quantity, not just `least`: with `least` 2, a line
    // with 6 pending and 5 in stock does not fit. A missing number counts as 0, so a line without
    // a rate fails as well.
    static bool fits(const Json& line, double least)
    {
        const double pending = numberAt(line, "pendingQty").value_or(0);
        return pending >= least && numberAt(line, "availableStock").value_or(0) >= pending
               && numberAt(line, "ratePaise").value_or(0) > 0;
    }

    // Half of each line the shelf holds, none of the others.
    static double halfInStock(const PullOrderLine& line)
    {
        // Rounded down to whole pieces: 7 pending gives 3, and 1 pending gives 0. An unknown stock
        // also gives 0. A line with at least 2 pending and enough stock therefore gives 1 or more.
        return line.availableStock && *line.availableStock >= line.pendingQty ? std::floor(line.pendingQty / 2) : 0.0;
    }

    // A failed call or an answer without "items" becomes an empty list, so loops over it simply do
    // not run.
    static std::vector<Json> recordsOrNone(const Json& answer)
    {
        return presentAt(answer, "items") ? records(answer, "items") : std::vector<Json>{};
    }

    // Keyed by article, so an article on two lines has one entry. Each value is a fresh call,
    // which makes this a picture of the moment it is taken.
    [[nodiscard]] std::map<QString, double> stockOfLines(const Json& order)
    {
        std::map<QString, double> stock;
        for (const Json& line : records(order, "lines")) stock[textAt(line, "productId")] = stockOf(textAt(line, "productId"));
        return stock;
    }

    // Adds up lines of the same article, since stock is kept by article and not by line. The
    // effective quantity is used so that pack and unit lines count alike.
    static std::map<QString, double> quantities(const std::vector<SaleLineItem>& lines)
    {
        std::map<QString, double> sent;
        for (const SaleLineItem& line : lines) sent[line.draft.productId] += line.draft.effectiveQuantity();
        return sent;
    }

    SaleBookComposerDialogs scriptedDialogs()
    {
        SaleBookComposerDialogs dialogs;
        // Each question is answered with yes. What a test can check is which questions came, by
        // their titles.
        dialogs.ask = [this](QWidget*, SaleBookQuestion question) -> QCoro::Task<bool> {
            m_asked << question.title;
            co_return true;
        };
        dialogs.recordPicker = [this](QWidget*, QPointer<SalesApi>, WorkspaceRecordPick) -> QCoro::Task<std::optional<std::vector<Json>>> {
            std::vector<Json> chosen{m_party};
            co_return chosen;
        };
        dialogs.pull = [this](QWidget*, PullRequest request) -> QCoro::Task<std::optional<PullOutcome>> {
            // The choices go through the real pull model, so its rules for ticking, quantities and
            // the remainder apply as they would for a user.
            PullModel model(request);
            // Only the chosen order's lines, as `m_pick` says; the dialog's own suggestions are cleared.
            for (std::size_t o = 0; o < model.orders().size(); ++o)
                for (std::size_t i = 0; i < model.orders()[o].lines.size(); ++i) {
                    // Every line of every other order is set to 0, so nothing but the chosen order
                    // can come back in the outcome.
                    const double quantity = model.orders()[o].id == m_pullOrderId ? m_pick(model.line({o, i})) : 0.0;
                    model.typeEntry({o, i}, formatQty(quantity));
                    // The tick is set after the quantity and follows it, so a line with 0 is never
                    // left ticked.
                    model.setTicked({o, i}, quantity > 0);
                }
            // The remainder is left unconfirmed on purpose, so that the composer has to ask about
            // it itself when saving part of an order.
            if (model.offersRemainderConfirmation()) model.setConfirmRemainder(false);
            std::optional<PullOutcome> outcome = model.apply();
            co_return outcome;
        };
        dialogs.variantPicker = [](QWidget*, OrderVariantPickerArgs args) -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
            OrderLineDraft draft = OrderLineDraft::fromProduct(args.article, QStringLiteral("unit"), args.rateSource);
            draft.entryMode = QStringLiteral("unit");
            // This is the 2 that the barcode test expects to leave the stock. The unit mode makes
            // it two pieces, whatever the article's pack size.
            draft.quantity = 2;
            std::optional<std::vector<OrderLineDraft>> picked = std::vector<OrderLineDraft>{draft};
            co_return picked;
        };
        return dialogs;
    }

    // A composer state of `api`'s user with the scripted dialogs, loaded.
    std::unique_ptr<SaleBookComposerState> composerState(SalesApi& api, bool owner, std::optional<Json> existing,
                                                         bool* saved)
    {
        SaleBookComposerSetup setup;
        setup.api = &api;
        setup.isOwner = owner;
        setup.existing = std::move(existing);
        // Writes through the caller's pointer, so the flag must live longer than the state. The
        // tests declare it first, which makes it the last to be destroyed.
        setup.onSaved = [saved] {
            if (saved) *saved = true;
        };
        auto state = std::make_unique<SaleBookComposerState>(std::move(setup));
        // The dialogs are in place before loading starts, so no real window can open.
        state->setDialogs(scriptedDialogs());
        state->initState();
        // Null when loading does not finish in time; callers check for it. The wait includes the
        // open orders, which matters when an existing voucher already has a party.
        if (!spinUntil([&] { return !state->loading() && state->openOrdersKnown(); }, kStandInPatienceMs)) return nullptr;
        state->setEntryMode(QStringLiteral("unit"));
        return state;
    }

    // Chooses the party, pulls what `m_pick` says of the order and saves.
    void pullAndSave(SaleBookComposerState& state, const bool& saved)
    {
        settle(state.chooseCustomer(), kStandInPatienceMs);
        // Choosing the party starts the load of its orders, and the pull needs them, so the dialog
        // opens only when some have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(state.openOrdersKnown() && !state.openOrders().empty(), kStandInPatienceMs);
        settle(state.openPullFromSaleOrderDialog(), kStandInPatienceMs);
        QVERIFY(!state.lines().empty());
        for (const SaleLineItem& line : state.lines()) QCOMPARE(line.sourceOrderId, m_pullOrderId);
        state.save();
        // The wait ends with a save, or with an error once the state is idle again, so that a
        // refusal is reported by its text and not as a timeout. `saved` is a reference and is read
        // anew on each turn. A failed check leaves only this helper, so callers ask
        // currentTestFailed() afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(saved || (state.error() && !state.busy()), kStandInPatienceMs);
        QVERIFY2(saved, qPrintable(state.error().value_or(QString())));
    }

    // Read from the service each time, so checks see what was stored and not what the composer
    // still holds.
    [[nodiscard]] Json voucher(const QString& id)
    {
        return valueAt(call(m_demo->api(), QStringLiteral("/sale-books/") + pathSegment(id)), "voucher");
    }

    [[nodiscard]] bool deleteVoucher(const QString& id)
    {
        // The delete names the version it expects, so that is read right before the call; one
        // remembered from the save could be out of date after an edit.
        const qint64 version = wholeAt(voucher(id), "version").value_or(0);
        const auto answer = settle(m_demo->api().call(QStringLiteral("/sale-books/%1?expectedVersion=%2").arg(pathSegment(id)).arg(version),
                                                      QStringLiteral("DELETE")),
                                   kStandInPatienceMs);
        return answer.ok();
    }

    // A teammate with the sale book rights and `grants` over them, with access and workspace.
    SalesApi* teammate(const QString& email, const Json& extra)
    {
        // The owner creates the member, the grants are then written straight into the service's
        // database, and only after that does the teammate sign in, so the session starts with the
        // final rights. Null when any step fails.
        const Json member{{"name", "Dispatch Teammate"}, {"email", email.toStdString()}, {"password", kMatePassword}};
        if (!settle(m_demo->api().call(QStringLiteral("/team"), QStringLiteral("POST"), member), kStandInPatienceMs).ok()) return nullptr;
        // Enough to see customers, orders and stock and to work on sale books. The unlimited
        // discount and the rate override are explicitly off; the 10 % limit and the missing rate
        // entry tested later depend on that.
        Json grants{{"catalogue.view", true},       {"catalogue.stock", true},   {"crm.view", true},
                    {"crm.view_company_customers", true}, {"crm.view_other_staff_customers", true},
                    {"orders.view", true},          {"sale_book.view", true},    {"sale_book.create", true},
                    {"sale_book.edit", true},       {"quotations.discount_unlimited", false},
                    {"orders.override_rate", false}};
        // Values from the caller are laid over the base, replacing a grant of the same name or
        // adding a new one such as catalogue.rates.
        for (const auto& item : extra.items()) grants[item.key()] = item.value();
        if (!changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                   {email, QString::fromStdString(grants.dump())}))
            return nullptr;
        return m_demo->signInAs(email, QString::fromLatin1(kMatePassword), true);
    }

    // Null when the bootstrap call fails. The workspace keeps using `api`, so the client has to
    // outlive it.
    static std::unique_ptr<WorkspaceState> workspaceOf(SalesApi& api)
    {
        const auto data = settle(api.bootstrap(true), kStandInPatienceMs);
        if (!data.ok()) return nullptr;
        return std::make_unique<WorkspaceState>(api, *data.value, WorkspaceState::Hooks{});
    }

    void shot(QWidget& widget, const QString& name)
    {
        deliverPosted();  // the redraw's deleted cards and layouts asked for, as a user sees them
        // A view that does not come to rest in time fails the test here, and no picture is saved.
        QVERIFY(spinUntil([&] { return stillForShot(widget); }, kStandInPatienceMs));
        saveShot(widget, QStringLiteral("sale-book-composer-demo-") + name);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Set before any workspace is made, so that no timed poll changes the data or the pictures
        // during the run.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        m_root = std::make_unique<TemporaryDataRoot>();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_owner.state = workspaceOf(m_demo->api());
        QVERIFY(m_owner.state);
    }
    void cleanupTestCase()
    {
        // The workspace works on the demo's client, so it goes first, and the data folder goes
        // after the service.
        m_owner.state.reset();
        m_demo.reset();
        m_root.reset();
    }
    // Runs before each data row too, so every row starts with no questions noted.
    void init() { m_asked.clear(); }

    // Part of an order, then the rest; an edit and the deletions give everything back.
    void dispatchEditAndDeleteRestore()
    {
        // With at least 4 pending, half is at least 2, so the later edit down to 1 really gives
        // something back.
        const auto found = freshAcceptedOrder(4);
        QVERIFY2(found, "the demo has no accepted order to dispatch from");
        const QString orderId = idOf(found->order);
        // Every stock check below counts from these balances. Take 40 in stock and 10 pending on
        // the first line: 35 after the first voucher, 30 after the rest, 34 after the edit and 40
        // after the deletions.
        const std::map<QString, double> before = stockOfLines(found->order);
        m_party = found->party();
        m_pullOrderId = orderId;

        // Half of the first line: the rest stays pending after the composer's own question.
        const QString firstLine = textAt(records(found->order, "lines").front(), "lineId");
        m_pick = [firstLine](const PullOrderLine& line) {
            // The other lines give 0 and are not pulled, so the first voucher has a single line,
            // which the edit relies on.
            return line.lineKey == firstLine ? std::floor(line.pendingQty / 2) : 0.0;
        };
        bool saved = false;
        auto first = composerState(m_demo->api(), true, std::nullopt, &saved);
        QVERIFY(first);
        pullAndSave(*first, saved);
        if (QTest::currentTestFailed()) return;
        QVERIFY(m_asked.contains(QStringLiteral("Keep remaining Sale Order qty pending?")));
        const QString firstId = first->draftId();
        const std::map<QString, double> firstSent = quantities(first->lines());
        // Articles that the first voucher does not hold are checked as well and must not have
        // moved.
        for (const auto& [article, quantity] : before)
            QCOMPARE(stockOf(article), quantity - (firstSent.count(article) ? firstSent.at(article) : 0.0));
        QCOMPARE(orderStatus(orderId), QStringLiteral("Partially dispatched"));

        // Queued for Tally by the save; sending it again queues it no second time.
        const Json savedVoucher = voucher(firstId);
        // Already staged by the save, before any call to sync it.
        QCOMPARE(saleBookSyncStatus(savedVoucher), QStringLiteral("staged"));
        for (int again = 0; again < 2; ++again) {
            const Json synced = valueAt(call(m_demo->api(), QStringLiteral("/sale-books/") + pathSegment(firstId) + QStringLiteral("/sync-tally"),
                                             QStringLiteral("POST"), Json::object()),
                                        "voucher");
            QCOMPARE(saleBookSyncStatus(synced), QStringLiteral("staged"));
            // An unchanged version shows that the repeated request did not write the voucher
            // again.
            QCOMPARE(wholeAt(synced, "version"), wholeAt(savedVoucher, "version"));
        }

        // The rest of every line: fulfilled, without a question.
        m_pick = [](const PullOrderLine& line) { return line.pendingQty; };
        // Forgets the question from the first voucher, so that the check for no questions covers
        // this one alone.
        m_asked.clear();
        bool savedRest = false;
        auto rest = composerState(m_demo->api(), true, std::nullopt, &savedRest);
        QVERIFY(rest);
        pullAndSave(*rest, savedRest);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QStringLiteral(", "))));
        const QString restId = rest->draftId();
        QCOMPARE(orderStatus(orderId), QStringLiteral("Fulfilled"));
        // The pending quantity from before the first voucher is what both vouchers together have
        // taken, so the rest need not be added up separately.
        for (const Json& line : records(found->order, "lines"))
            QCOMPARE(stockOf(textAt(line, "productId")),
                     before.at(textAt(line, "productId")) - numberAt(line, "pendingQty").value_or(0));

        // The first voucher edited down to 1: the order is open again. With the remainder box
        // unticked the service refuses; its question confirms, and the retry saves.
        bool savedEdit = false;
        auto edit = composerState(m_demo->api(), true, voucher(firstId), &savedEdit);
        QVERIFY(edit);
        QVERIFY(edit->isEditing());
        QCOMPARE(edit->lines().size(), std::size_t(1));
        // A reference into the state's own line, so the changes below go into the save. The
        // article and the old quantity are copied out first because both are needed after it.
        OrderLineDraft& draft = edit->lines().front().draft;
        const QString edited = draft.productId;
        const double wasSent = draft.effectiveQuantity();
        // Mode, boxes and quantity are set together so that the effective quantity is 1 even if
        // the line was stored as packs.
        draft.entryMode = QStringLiteral("unit");
        draft.boxes = 1;
        draft.quantity = 1;
        edit->setConfirmPendingRemainder(false);
        m_asked.clear();
        edit->save();
        QTRY_VERIFY_WITH_TIMEOUT(savedEdit || (edit->error() && !edit->busy()), kStandInPatienceMs);
        QVERIFY2(savedEdit, qPrintable(edit->error().value_or(QString())));
        // Exactly this one question: it comes after the service's refusal, and the yes leads to
        // the retry that saves.
        QCOMPARE(m_asked, QStringList{QStringLiteral("Confirm pending remainder")});
        QCOMPARE(orderStatus(orderId), QStringLiteral("Partially dispatched"));
        // The two vouchers had taken the full pending quantity; the edit returns what the first
        // one sent and takes 1. From 40 with 10 pending and 5 sent that is 40 - 10 + 5 - 1 = 34.
        QCOMPARE(stockOf(edited), before.at(edited) - numberAt(records(found->order, "lines").front(), "pendingQty").value_or(0)
                                      + wasSent - 1);

        // Both deleted: stock and status as they were.
        QVERIFY(deleteVoucher(firstId));
        QVERIFY(deleteVoucher(restId));
        // Compared with the first balances, so an error in any step between would show here as a
        // difference.
        for (const auto& [article, quantity] : before) QCOMPARE(stockOf(article), quantity);
        QCOMPARE(orderStatus(orderId), QStringLiteral("Accepted"));
        const std::vector<Json> open = openOrdersOf(m_demo->api(), found->partyId);
        for (const Json& order : open)
            if (idOf(order) == orderId)
                QCOMPARE(numberAt(order, "totalPendingQty"), numberAt(found->order, "totalPendingQty"));
    }

    // A scanned code finds the article; its line is direct and leaves the shelf on save.
    void directLineByBarcode()
    {
        // A fitting line has at least 2 pending and stock for all of it, which covers the 2 pieces
        // that the scripted variant picker takes.
        const auto found = someOpenOrder(2);
        QVERIFY(found);
        Json line;
        for (const Json& candidate : records(found->order, "lines"))
            if (fits(candidate, 2)) line = candidate;
        const QString article = textAt(line, "productId");
        // The article's SKU serves as the scanned code, so a line without one cannot be used.
        const QString code = textAt(line, "sku");
        QVERIFY(!code.isEmpty());
        m_party = found->party();
        const double before = stockOf(article);
        bool saved = false;
        auto state = composerState(m_demo->api(), true, std::nullopt, &saved);
        QVERIFY(state);
        settle(state->chooseCustomer(), kStandInPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(state->openOrdersKnown(), kStandInPatienceMs);
        settle(state->lookupBarcode(code), kStandInPatienceMs);
        QCOMPARE(state->lines().size(), std::size_t(1));
        // The party has this very article pending on an order, yet a scanned line must not be tied
        // to it.
        QVERIFY(!state->lines().front().isLinkedToOrder());
        QCOMPARE(state->lines().front().draft.productId, article);
        state->save();
        QTRY_VERIFY_WITH_TIMEOUT(saved || (state->error() && !state->busy()), kStandInPatienceMs);
        QVERIFY2(saved, qPrintable(state->error().value_or(QString())));
        // The 2 is the quantity set in the scripted variant picker.
        QCOMPARE(stockOf(article), before - 2);
        QCOMPARE(textAt(voucher(state->draftId()), "mode"), QStringLiteral("direct"));
        QVERIFY(deleteVoucher(state->draftId()));
        QCOMPARE(stockOf(article), before);
    }

    // Teammates: without catalogue.rates no rate anywhere; with it but without the override the
    // rate shows as text; neither may give more than 10 %, on screen or at the service.
    void teammateRights_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("rates");
        // Each row has its own address because each creates its own member in the shared demo.
        QTest::newRow("no rates") << "norates@kesarbagh.example" << false;
        QTest::newRow("rates, no override") << "rates@kesarbagh.example" << true;
    }
    void teammateRights()
    {
        QFETCH(QString, email);
        QFETCH(bool, rates);
        SalesApi* mate = teammate(email, Json{{"catalogue.rates", rates}});
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        const auto found = someOpenOrder(2);
        QVERIFY(found);
        const std::vector<Json> open = openOrdersOf(*mate, found->partyId);
        QVERIFY(!open.empty());
        // Checked in the service's answer itself: without the right the field is absent, so the
        // rate is withheld and not just hidden on screen.
        for (const Json& order : open)
            for (const Json& line : records(order, "lines")) QCOMPARE(presentAt(line, "ratePaise") != nullptr, rates);

        // Declared before the composer so that it is destroyed after it; the composer works on
        // this workspace.
        Workspace workspace;
        workspace.state = workspaceOf(*mate);
        QVERIFY(workspace.state);
        SaleBookComposer composer(sectionContextFor(*workspace.state, kSaleBookSection), std::nullopt);
        composer.resize(1000, 1500);
        composer.show();
        SaleBookComposerState& state = composer.state();
        state.setDialogs(scriptedDialogs());
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kStandInPatienceMs);
        QCOMPARE(state.showRates(), rates);
        QVERIFY(!state.canOverrideRate());
        m_party = found->party();
        m_pullOrderId = idOf(found->order);
        // Takes half of the lines in stock, so the order is only partly pulled and a remainder
        // stays.
        m_pick = halfInStock;
        settle(state.chooseCustomer(), kStandInPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(state.openOrdersKnown() && !state.openOrders().empty(), kStandInPatienceMs);
        settle(state.openPullFromSaleOrderDialog(), kStandInPatienceMs);
        QVERIFY(!state.lines().empty());
        // The cards may lag behind the lines, so their number is awaited before each one is looked
        // at.
        QTRY_COMPARE_WITH_TIMEOUT(composer.findChildren<LineRowCard*>().size(), qsizetype(state.lines().size()), kStandInPatienceMs);
        for (const LineRowCard* card : composer.findChildren<LineRowCard*>()) {
            // Neither teammate may type a rate. With the right to see rates the card shows it as
            // text along with an amount; without it both are absent.
            QVERIFY(!card->rateEntry());
            QCOMPARE(card->rateShown() != nullptr, rates);
            QCOMPARE(card->amount() != nullptr, rates);
        }
        const auto* summary = composer.findChild<QLabel*>(QStringLiteral("sale-book-summary"));
        if (summary) QCOMPARE(summary->text().contains(QStringLiteral("Total")), rates);
        shot(composer, rates ? QStringLiteral("rates-no-override") : QStringLiteral("rates-hidden"));

        // 15 % on screen: refused before anything is sent.
        auto* discount = composer.findChild<InputField*>(QStringLiteral("sale-book-discount"));
        QVERIFY(discount);
        // Selecting everything first makes the typed digits replace the old value and not join it.
        discount->lineEdit()->selectAll();
        QTest::keyClicks(discount->lineEdit(), QStringLiteral("15"));
        // The discount is held in hundredths of a percent: 15 % is 1500.
        QCOMPARE(state.discountBps(), qint64(1500));
        composer.findChild<QPushButton*>(QStringLiteral("sale-book-save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(state.error().value_or(QString()), kDiscountRefusal, kStandInPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(composer.findChild<QWidget*>(QStringLiteral("sale-book-error"))->isVisible(), kStandInPatienceMs);
        // The same form sent straight to the service is refused there too.
        Json body{{"id", requestId().toStdString()}, {"mutationId", requestId().toStdString()}};
        // Sends the composer's own form past the check on screen, using the teammate's client, so
        // the refusal can only be the service's. The ids are new and belong to no saved voucher.
        body["form"] = state.buildForm(true);
        const auto refused = settle(mate->call(QStringLiteral("/sale-books"), QStringLiteral("POST"), body), kStandInPatienceMs);
        QCOMPARE(refused.status(), 403);
        QVERIFY2(refused.message().contains(QStringLiteral("discount above 10%")), qPrintable(refused.message()));
        // At 10 % the teammate saves.
        QSignalSpy saved(&composer, &SaleBookComposer::saved);
        discount->lineEdit()->selectAll();
        QTest::keyClicks(discount->lineEdit(), QStringLiteral("10"));
        // Half of the pending quantity stays open, so the remainder is confirmed in advance.
        state.setConfirmPendingRemainder(true);
        composer.findChild<QPushButton*>(QStringLiteral("sale-book-save"))->click();
        // The refusal from the 15 % attempt may still be showing, so that text does not end the
        // wait. Any other error does, once the state is idle, and is then reported by the check
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(saved.count() == 1 || (state.error() != kDiscountRefusal && state.error() && !state.busy()),
                                 kStandInPatienceMs);
        QVERIFY2(saved.count() == 1, qPrintable(state.error().value_or(QString())));
        // Deleted as the owner, which gives the stock back for the tests that follow.
        QVERIFY(deleteVoucher(state.draftId()));
    }

    // Pictures with the demo's data: new with pulled and direct lines and the open orders, at
    // 700 and 1400; editing a demo voucher; and the list at 1400 and 700.
    void pictures_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("700") << 700;
        QTest::newRow("1400") << 1400;
    }
    void pictures()
    {
        QFETCH(int, width);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const auto found = someOpenOrder(2);
        QVERIFY(found);
        m_party = found->party();
        m_pullOrderId = idOf(found->order);
        m_pick = halfInStock;
        {
            // Each view lives in a block of its own and is gone before the next is built on the
            // same owner workspace.
            SaleBookComposer fresh(sectionContextFor(*m_owner.state, kSaleBookSection), std::nullopt);
            fresh.resize(width, 1600);
            fresh.show();
            QTRY_VERIFY_WITH_TIMEOUT(!fresh.state().loading(), kStandInPatienceMs);
            // Taken before a party is chosen, so it shows the composer empty.
            shot(fresh, QStringLiteral("new-") + tag);
            SaleBookComposerState& state = fresh.state();
            state.setDialogs(scriptedDialogs());
            settle(state.chooseCustomer(), kStandInPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(state.openOrdersKnown() && !state.openOrders().empty(), kStandInPatienceMs);
            settle(state.openPullFromSaleOrderDialog(), kStandInPatienceMs);
            // Adds a direct line for an article of the same order, so the picture has both kinds
            // of line.
            settle(state.lookupBarcode(textAt(records(found->order, "lines").front(), "sku")), kStandInPatienceMs);
            // At least one pulled line and the scanned one. The pull gives one because the order
            // has a fitting line.
            QVERIFY(state.lines().size() >= 2);
            shot(fresh, QStringLiteral("lines-") + tag);
        }
        {
            const Json page = call(m_demo->api(), QStringLiteral("/sale-books?page=0"));
            const std::vector<Json> items = recordsOrNone(page);
            QVERIFY(!items.empty());
            // The list serves only to find an id; the composer is given the full voucher, read by
            // that id.
            SaleBookComposer editing(sectionContextFor(*m_owner.state, kSaleBookSection), voucher(idOf(items.front())));
            editing.resize(width, 1600);
            editing.show();
            // An existing voucher also loads its party's open orders, and the picture should
            // include them.
            QTRY_VERIFY_WITH_TIMEOUT(!editing.state().loading() && editing.state().openOrdersKnown(), kStandInPatienceMs);
            shot(editing, QStringLiteral("editing-") + tag);
        }
        {
            SaleBookModule list(sectionContextFor(*m_owner.state, kSaleBookSection));
            list.resize(width, 1000);
            list.show();
            // Here the wait is for the list to stop changing; shot() then handles posted events
            // and checks for stillness once more.
            QVERIFY(spinUntil([&] { return stillForShot(list); }, kStandInPatienceMs));
            shot(list, QStringLiteral("list-") + tag);
        }
    }
};

// Runs the private slots in the order they are declared, with initTestCase() before them and
// cleanupTestCase() after, all in one process and so on one demo.
QTEST_MAIN(TestSaleBookComposerStandIn)
#include "test_sale_book_composer_stand_in.moc"
