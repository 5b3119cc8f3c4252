// Scanning into an order form against the real stand-in service: a scanner burst in the barcode
// field looks the code up, the variant picker's scanned-variant line merges into the form (boxes
// into the box line, a single piece into a piece line of its own), a code without a match says
// so, and the form saves with the service's own sums; a scan beyond a stock-only article's free
// stock joins the form and only the submit is refused.
#include "api/sales_api.h"
#include "api/values.h"
#include "orders/composer/order_composer_state.h"
#include "orders/variant_picker/order_variant_picker_state.h"
#include "orders/record_values.h"
#include "support/service_answers.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr auto kMateEmail = "rohan.mehta@example.com";
constexpr auto kMatePassword = "Rohan-scans-2026";

// An orderable article packed several to a box, with sizes and colours to scan.
std::optional<Json> packedArticle(SalesApi& api)
{
    const Json page = answerOf(api, QStringLiteral("/order-forms/lookup?limit=100"));
    for (const Json& article : records(page, "items")) {
        if (article.value("availabilityPolicy", "") == "stock_only") continue;
        if (article.value("defaultPiecesPerBox", 1) < 2 || textAt(article, "barcode").isEmpty()) continue;
        if (!article.contains("sizes") || !article.contains("colors")) continue;
        return article;
    }
    return std::nullopt;
}

QString firstToken(const Json& list)
{
    return list.is_array() && !list.empty() ? QString::fromStdString(list.front().get<std::string>()) : QString();
}

}  // namespace

class TestOrderAddingStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }

    void cleanupTestCase() { m_demo.reset(); }

    void scannedCodesMergeIntoTheForm()
    {
        SalesApi& api = m_demo->api();
        const auto article = packedArticle(api);
        QVERIFY2(article, "the demo has no packed article with sizes and colours");
        const QString base = textAt(*article, "barcode");
        const QString size = firstToken((*article)["sizes"]);
        const QString colour = firstToken((*article)["colors"]);
        const double perBox = (*article)["defaultPiecesPerBox"].get<double>();

        OrderComposerSetup setup;
        setup.api = &api;
        OrderComposerState state(std::move(setup));
        state.formForTests().id = requestId();
        state.formForTests().mutationId = requestId();
        state.formForTests().entryMode = QStringLiteral("pack");
        // The salesperson presses the picker's scanned-variant button.
        auto opened = std::make_shared<QStringList>();
        OrderAddingDialogs dialogs;
        dialogs.variantPicker = [opened](QWidget*, OrderVariantPickerArgs args)
            -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
            opened->append(args.scannedBarcode.value_or(QString()));
            const OrderVariantPickerDialogState picker(std::move(args));
            co_return picker.scannedVariantLines();
        };
        state.setAddingDialogs(dialogs);
        QSignalSpy notices(&state, &OrderComposerState::notice);

        const QString boxCode = base + QLatin1Char('-') + size + QLatin1Char('-') + colour + QStringLiteral("-BOX");
        const QString pieceCode = base + QLatin1Char('-') + size + QLatin1Char('-') + colour + QStringLiteral("-PCS");
        const auto scan = [&](const QString& code) {
            const int before = int(opened->size());
            state.scanFieldChanged(code);  // a scanner types the whole code at once
            QVERIFY(state.scanTimerActive());
            QVERIFY(spinUntil([&] { return int(opened->size()) > before && !state.search().scanBusy; }));
            QVERIFY(state.search().scanCtrl.isEmpty());
            QCOMPARE(state.search().lastScanLength, qint64(0));
        };

        scan(boxCode);
        QCOMPARE(opened->back(), boxCode);
        QCOMPARE(int(state.form().lines.size()), 1);
        QCOMPARE(state.form().lines[0].size, size);
        QCOMPARE(state.form().lines[0].color, colour);
        QCOMPARE(state.form().lines[0].entryMode, QStringLiteral("pack"));
        QCOMPARE(state.form().lines[0].boxes, qint64(1));
        QCOMPARE(state.form().lines[0].barcode, boxCode);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("1 new line added"));

        scan(boxCode);
        QCOMPARE(int(state.form().lines.size()), 1);
        QCOMPARE(state.form().lines[0].boxes, qint64(2));
        QCOMPARE(state.form().lines[0].quantity, 2 * perBox);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("1 existing line updated"));

        // A single piece is not a box: it stands as a piece line, and the next piece joins it.
        scan(pieceCode);
        scan(pieceCode);
        QCOMPARE(int(state.form().lines.size()), 2);
        QCOMPARE(state.form().lines[0].boxes, qint64(2));
        QCOMPARE(state.form().lines[1].entryMode, QStringLiteral("unit"));
        QCOMPARE(state.form().lines[1].quantity, 2.0);
        QCOMPARE(state.form().lines[1].barcode, pieceCode);
        QVERIFY(state.draftSavePending());

        // Entered by hand and looked up with Enter: no match keeps the text and says so.
        state.searchForTests().scanCtrl = QStringLiteral("NO-SUCH-CODE-4711");
        QVERIFY(settle(state.lookupAndAddBarcode(state.search().scanCtrl)).ok());
        QCOMPARE(notices.last().first().toString(), QStringLiteral("No article matched barcode \"NO-SUCH-CODE-4711\"."));
        QCOMPARE(state.search().scanCtrl, QStringLiteral("NO-SUCH-CODE-4711"));
        QVERIFY(!state.search().scanBusy && !state.search().searching);

        // The service reads the merged form with the same quantities and sums.
        const auto customers = records(answerOf(api, QStringLiteral("/customer-directory")), "items");
        QVERIFY(!customers.empty());
        state.formForTests().customer = customers.front();
        OrderSaveOptions stay;
        stay.closeOnSave = false;
        const auto saved = settle(state.save(QStringLiteral("Draft"), stay));
        QVERIFY2(saved.ok() && *saved.value, qPrintable(state.error().value_or(QString())));
        const Json& order = *state.form().savedOrder;
        QCOMPARE(order["lines"].size(), std::size_t(2));
        QCOMPARE(order["lines"][0].value("boxes", std::int64_t(0)), std::int64_t(2));
        QCOMPARE(order["lines"][1].value("quantity", 0.0), 2.0);
        QCOMPARE(order.value("totalPaise", std::int64_t(-1)), state.totals().totalPaise);
    }

    // A teammate without the override scans a stock-only article whose free stock the form holds
    // already: the scanned variant joins the form all the same; the service refuses to take it for
    // approval with its stock-only text, and takes it once the form is back within the free stock.
    void aScanBeyondTheFreeStockIsHeldUntilSubmitting()
    {
        SalesApi& owner = m_demo->api();
        const Json member{{"name", "Rohan Mehta"}, {"email", kMateEmail}, {"password", kMatePassword}};
        QVERIFY(settle(owner.call(QStringLiteral("/team"), QStringLiteral("POST"), member)).ok());
        const Json grants{{"orders.view", true}, {"orders.create", true}, {"crm.view", true}};
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kMateEmail), QString::fromStdString(grants.dump())}));
        SalesApi mate(m_demo->service().origin());
        const Json login{{"name", ""}, {"email", kMateEmail}, {"password", kMatePassword}, {"workspace", ""}};
        QVERIFY(settle(mate.call(QStringLiteral("/auth/login"), QStringLiteral("POST"), login)).ok());
        QVERIFY(settle(mate.call(QStringLiteral("/access"))).ok());

        // The stock-only article with the least free stock above zero; the demo holds one.
        std::optional<Json> scarce;
        std::vector<Json> seen;
        for (int offset = 0;; offset += 100) {
            const auto page = records(answerOf(mate, QStringLiteral("/order-forms/lookup?limit=100&offset=%1").arg(offset)), "items");
            seen.insert(seen.end(), page.begin(), page.end());
            if (page.size() < 100) break;
        }
        for (const Json& article : seen) {
            if (article.value("availabilityPolicy", "") != "stock_only" || textAt(article, "barcode").isEmpty()) continue;
            const double free = article.value("netAvailableQty", 0.0);
            if (free < 1 || free != std::floor(free)) continue;
            if (!scarce || free < (*scarce)["netAvailableQty"].get<double>()) scarce = article;
        }
        QVERIFY2(scarce, "the demo catalogue has no stock-only article with free stock and a barcode");
        const double free = (*scarce)["netAvailableQty"].get<double>();

        {
            OrderComposerSetup setup;
            setup.api = &mate;
            OrderComposerState state(std::move(setup));
            QVERIFY(!state.canOverrideStock());
            state.formForTests().id = requestId();
            state.formForTests().mutationId = requestId();
            OrderAddingDialogs dialogs;
            dialogs.variantPicker = [](QWidget*, OrderVariantPickerArgs args)
                -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
                const OrderVariantPickerDialogState picker(std::move(args));
                co_return picker.scannedVariantLines();
            };
            state.setAddingDialogs(dialogs);
            QSignalSpy notices(&state, &OrderComposerState::notice);
            // The whole free stock is on the form already, in another variant.
            ProductLineOptions all;
            all.quantity = free;
            all.size = QStringLiteral("Assorted");
            state.mergeLinesIntoOrder({OrderLineDraft::fromProduct(*scarce, QStringLiteral("unit"), state.form().rateSource, all)});
            QCOMPARE(int(state.form().lines.size()), 1);

            QVERIFY(settle(state.lookupAndAddBarcode(textAt(*scarce, "barcode"))).ok());
            QCOMPARE(int(state.form().lines.size()), 2);
            QCOMPARE(state.form().lines.front().quantity, free);
            QCOMPARE(notices.last().first().toString(), QStringLiteral("1 new line added"));
            for (const OrderLineDraft& line : state.form().lines) QVERIFY(state.beyondFreeStock(line));

            const auto customers = records(answerOf(mate, QStringLiteral("/customer-directory")), "items");
            QVERIFY(!customers.empty());
            state.formForTests().customer = customers.front();
            OrderSaveOptions stay;
            stay.closeOnSave = false;
            auto saved = settle(state.save(QStringLiteral("Pending approval"), stay));
            QVERIFY(saved.ok() && !*saved.value);
            QVERIFY2(state.error() && state.error()->contains(QStringLiteral("stock only"), Qt::CaseInsensitive),
                     qPrintable(state.error().value_or(QString())));
            QCOMPARE(int(state.form().lines.size()), 2);
            QCOMPARE(state.form().version, qint64(0));

            // The scanned line goes: within the free stock the service takes the form.
            state.removeLine(state.form().lines.back().lineId);
            QVERIFY(!state.beyondFreeStock(state.form().lines.front()));
            saved = settle(state.save(QStringLiteral("Pending approval"), stay));
            QVERIFY2(saved.ok() && *saved.value, qPrintable(state.error().value_or(QString())));
            QCOMPARE(textAt(*state.form().savedOrder, "status"), QStringLiteral("Pending approval"));
        }
        mate.close();
    }

    // The name search reads the service's pages: 50 at a time, the offset of what is shown.
    void theNameSearchPagesThroughTheService()
    {
        OrderComposerSetup setup;
        setup.api = &m_demo->api();
        OrderComposerState state(std::move(setup));
        QVERIFY(settle(state.searchByItemName(QStringLiteral("a"))).ok());
        QVERIFY(state.search().searchDone);
        QCOMPARE(int(state.search().searchResults.size()), std::min<int>(50, int(state.search().searchTotal)));
        QVERIFY2(state.search().searchHasMore, "the demo has fewer than 51 articles matching \"a\"");
        QVERIFY(settle(state.searchByItemName(QStringLiteral("a"), true)).ok());
        QCOMPARE(int(state.search().searchResults.size()), std::min<int>(100, int(state.search().searchTotal)));
        QSet<QString> ids;
        for (const Json& item : state.search().searchResults) ids.insert(textAt(item, "id"));
        QCOMPARE(int(ids.size()), int(state.search().searchResults.size()));
    }

private:
    TemporaryDataRoot m_root;
    std::unique_ptr<SignedInDemo> m_demo;
};

QTEST_MAIN(TestOrderAddingStandIn)
#include "test_order_adding_stand_in.moc"
