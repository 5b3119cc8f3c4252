// The stock-only rule on the real composer screen against the stand-in: the form holds more than
// an article's free stock; its cards, the override tick and the service's refusal count the
// article's lines together; the override goes with a save or a decision only while the tick is
// offered and ticked.
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_item_area.h"
#include "orders/composer/order_line_card.h"
#include "orders/record_values.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/service_answers.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/visible_widgets.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kPatienceMs = 30000;

// Every article the owner may book, page by page.
std::vector<Json> everyArticle(SalesApi& api)
{
    std::vector<Json> all;
    for (int offset = 0;; offset += 100) {
        const auto page = itemsOf(answerOf(api, QStringLiteral("/order-forms/lookup?limit=100&offset=%1").arg(offset)));
        all.insert(all.end(), page.begin(), page.end());
        if (page.size() < 100) break;
    }
    return all;
}

bool stockOnly(const Json& article)
{
    return stringAt(article, "availabilityPolicy") == "stock_only" && article.value("pricePaise", std::int64_t(0)) > 0;
}

QString labelOf(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

}  // namespace

class TestOrderComposerStockOnly : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        SalesApi& owner = m_demo->api();
        m_me = answerOf(owner, QStringLiteral("/bootstrap")).value("user", Json::object());
        const auto customers = itemsOf(answerOf(owner, QStringLiteral("/customer-directory")));
        QVERIFY(customers.size() >= 2);
        m_customer = customers.front();
        for (const Json& article : everyArticle(owner)) {
            const auto free = realAt(article, "netAvailableQty");
            if (!stockOnly(article)) {
                if (!m_plain.is_object() && article.value("pricePaise", std::int64_t(0)) > 0) m_plain = article;
                continue;
            }
            if (!free) continue;
            // The scarcest with room for two sizes within it, and one with nothing free.
            if (*free >= 2 && *free == std::floor(*free)
                && (!m_scarce.is_object() || *free < *realAt(m_scarce, "netAvailableQty")))
                m_scarce = article;
            if (*free <= 0 && !m_gone.is_object()) m_gone = article;
        }
        QVERIFY2(m_scarce.is_object(), "the demo catalogue has no stock-only article with free stock");
        QVERIFY2(m_gone.is_object(), "the demo catalogue has no stock-only article without free stock");
        QVERIFY(m_plain.is_object());
    }

    void cleanupTestCase() { m_demo.reset(); }

    // Two sizes of one stock-only article, each within its free stock and beyond it together
    // (M 6 and L 6 with 10 free): both cards say so, the tick is offered, the service refuses
    // "Save & Accept" without it and takes the order with it.
    void oneRuleForTheCardsTheTickAndTheService()
    {
        const double free = *realAt(m_scarce, "netAvailableQty");
        const double each = std::floor(free / 2) + 1;
        QVERIFY(each <= free && 2 * each > free);
        int saved = 0;
        auto screen = open(1400, std::nullopt, &saved);
        OrderComposerState& state = screen->state();
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && !state.form().numberCtrl.isEmpty(), kPatienceMs);
        state.applyCustomer(m_customer);
        std::vector<OrderLineDraft> sizes;
        for (const char* size : {"M", "L"}) {
            ProductLineOptions options;
            options.quantity = each;
            options.size = QString::fromLatin1(size);
            sizes.push_back(OrderLineDraft::fromProduct(m_scarce, QStringLiteral("unit"), state.form().rateSource, options));
        }
        state.mergeLinesIntoOrder(sizes);
        auto* area = screen->findChild<OrderItemArea*>();
        QTRY_COMPARE(area->cards().size(), std::size_t(2));
        for (OrderLineCard* card : area->cards()) {
            QVERIFY(card->model().alarm);
            QCOMPARE(labelOf(card, "lineOverFreeTag"), QStringLiteral("Over free stock"));
        }
        QCheckBox* tick = nullptr;
        QTRY_VERIFY((tick = visibleChild<QCheckBox>(screen.get(), QStringLiteral("composer-stock-override"))));
        QVERIFY(!tick->isChecked());
        screen->bodyArea()->ensureWidgetVisible(area->cards().front(), 0, 0);
        for (auto* thumb : screen->findChildren<ItemPhotoThumb*>())
            QTRY_VERIFY_WITH_TIMEOUT(thumb->shown() == ItemPhotoThumb::Shown::photo, kPatienceMs);
        QTRY_VERIFY(stillForShot(*screen));
        saveShot(*screen, QStringLiteral("order_composer_over_free_stock_1400"));
        screen->resize(900, 1000);
        QTRY_VERIFY(stillForShot(*screen));
        screen->bodyArea()->ensureWidgetVisible(tick, 0, 0);
        QTRY_VERIFY(stillForShot(*screen));
        saveShot(*screen, QStringLiteral("order_composer_over_free_stock_900"));
        screen->resize(1400, 1000);

        // Unticked: the service's own refusal, and the form keeps everything.
        pressWhenEnabled(screen.get(), "composer-submit");
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && state.error(), kPatienceMs);
        QVERIFY2(state.error()->contains(QStringLiteral("stock only"), Qt::CaseInsensitive), qPrintable(*state.error()));
        QCOMPARE(saved, 0);
        QCOMPARE(int(state.form().lines.size()), 2);

        tick = visibleChild<QCheckBox>(screen.get(), QStringLiteral("composer-stock-override"));
        QVERIFY(tick);
        tick->click();
        QVERIFY(state.form().overrideStockBlock);
        pressWhenEnabled(screen.get(), "composer-submit");
        QTRY_COMPARE_WITH_TIMEOUT(saved, 1, kPatienceMs);
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QCOMPARE(textAt(*state.form().savedOrder, "status"), QStringLiteral("Accepted"));
    }

    // The owner ticks the override on a pending order, then takes the stock-only line off the
    // screen: the tick goes, and so does the override. "Accept order" decides the order as the
    // service holds it, line and all, and is refused with the service's text; opened afresh and
    // ticked where the tick shows, the order is accepted.
    void theOverrideGoesOnlyWhileTheTickIsShownAndTicked()
    {
        const QString pendingId = pendingOrderWithoutFreeStock();
        QVERIFY(!pendingId.isEmpty());
        {
            auto screen = open(1400, answerOf(m_demo->api(), QStringLiteral("/order-forms/") + pendingId));
            OrderComposerState& state = screen->state();
            QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && state.form().lines.size() == 2 && state.form().lines.back().netAvailableQty,
                                     kPatienceMs);
            QCheckBox* tick = nullptr;
            QTRY_VERIFY((tick = visibleChild<QCheckBox>(screen.get(), QStringLiteral("composer-stock-override"))));
            tick->click();
            QVERIFY(state.form().overrideStockBlock);

            auto* area = screen->findChild<OrderItemArea*>();
            QTRY_COMPARE(area->cards().size(), std::size_t(2));
            OrderLineCard* shortCard = area->cards().back();
            QCOMPARE(shortCard->lineId(), state.form().lines.back().lineId);
            shortCard->findChild<QToolButton*>(QStringLiteral("removeLine"))->click();
            QTRY_VERIFY(!visibleChild<QCheckBox>(screen.get(), QStringLiteral("composer-stock-override")));

            pressWhenEnabled(screen.get(), "composer-accept");
            QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && state.error(), kPatienceMs);
            QVERIFY2(state.error()->contains(QStringLiteral("stock only"), Qt::CaseInsensitive), qPrintable(*state.error()));
            QCOMPARE(stringAt(answerOf(m_demo->api(), QStringLiteral("/order-forms/") + pendingId), "status"),
                     std::string("Pending approval"));
        }

        int saved = 0;
        auto screen = open(1400, answerOf(m_demo->api(), QStringLiteral("/order-forms/") + pendingId), &saved);
        OrderComposerState& state = screen->state();
        QSignalSpy notices(&state, &OrderComposerState::notice);
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && state.form().lines.size() == 2 && state.form().lines.back().netAvailableQty,
                                 kPatienceMs);
        QCheckBox* tick = nullptr;
        QTRY_VERIFY((tick = visibleChild<QCheckBox>(screen.get(), QStringLiteral("composer-stock-override"))));
        tick->click();
        pressWhenEnabled(screen.get(), "composer-accept");
        QTRY_COMPARE_WITH_TIMEOUT(saved, 1, kPatienceMs);
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Order accepted!"));
        QCOMPARE(stringAt(answerOf(m_demo->api(), QStringLiteral("/order-forms/") + pendingId), "status"),
                 std::string("Accepted"));
    }

private:
    std::unique_ptr<OrderComposer> open(int width, std::optional<Json> existing = std::nullopt, int* saved = nullptr)
    {
        OrderComposerSetup setup;
        setup.api = &m_demo->api();
        setup.me = m_me;
        setup.existing = std::move(existing);
        if (saved) setup.onSaved = [saved] { ++*saved; };
        auto screen = std::make_unique<OrderComposer>(std::move(setup));
        screen->resize(width, 1000);
        screen->show();
        return screen;
    }

    void pressWhenEnabled(QWidget* screen, const char* name)
    {
        QPushButton* button = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((button = visibleChild<QPushButton>(screen, QString::fromLatin1(name)))
                                     && button->isEnabled(),
                                 kPatienceMs);
        button->click();
    }

    // A pending order of a plain line and a stock-only article with nothing free, as a teammate
    // who may override would have submitted it; its id.
    QString pendingOrderWithoutFreeStock()
    {
        Json lines = Json::array();
        for (const Json* article : {&m_plain, &m_gone}) {
            Json line{{"productId", (*article)["id"]}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                      {"quantity", 1}, {"unit", article->value("unit", "piece")}};
            line["rateBasis"] = line["unit"];
            lines.push_back(line);
        }
        Json form{{"leadId", m_customer["id"]}, {"orderDate", "2027-01-01"}, {"deliveryDate", nullptr},
                  {"dispatchDate", nullptr}, {"reference", ""}, {"agentName", ""}, {"transportName", ""},
                  {"paymentTerms", ""}, {"creditDays", nullptr}, {"gstin", ""}, {"address", ""}, {"notes", ""},
                  {"terms", ""}, {"discountBps", 0}, {"entryMode", "unit"}, {"rateSource", "catalogue"},
                  {"pdfLayout", "size_grid"}, {"overrideStockBlock", true}, {"saveCustomerDefaults", false},
                  {"status", "Pending approval"}, {"lines", lines}};
        const Json body{{"id", requestId().toStdString()}, {"mutationId", requestId().toStdString()},
                        {"expectedVersion", 0}, {"form", form}};
        const Json order = answerOf(m_demo->api(), QStringLiteral("/order-forms"), QStringLiteral("POST"), body);
        return stringAt(order, "status") == "Pending approval" ? QString::fromStdString(stringAt(order, "id")) : QString();
    }

    TemporaryDataRoot m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    Json m_me;
    Json m_customer;
    Json m_scarce;  // stock only, a little free stock
    Json m_gone;    // stock only, nothing free
    Json m_plain;   // may be produced
};

QTEST_MAIN(TestOrderComposerStockOnly)
#include "test_order_composer_stock_only.moc"
