// The order composer screen as real widgets over a real composer state against the stand-in:
// what a new form, a pending, a rejected and an accepted order show to whom, the details fold,
// the summary; the order form entry's paths; the customer's order forms panel.
#include "api/sales_api.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog.h"
#include "kit/kit_forms.h"
#include "kit/kit_panel.h"
#include "kit/kit_segments.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "order_reports/order_reports_sections.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_composer_screen_texts.h"
#include "orders/composer/order_draft_store.h"
#include "orders/forms/order_form_entry.h"
#include "orders/forms/order_forms_panel.h"
#include "orders/forms/order_forms_panel_state.h"
#include "catalogue/catalogue_browser_state.h"
#include "shell/command_palette.h"
#include "shell/sections.h"
#include "catalogue/catalogue_section.h"
#include "shell/workspace.h"
#include "api/record_reader.h"
#include "api/workspace_state.h"
#include "kit/kit_section_dialogs.h"
#include "kit/section_registry.h"
#include "orders/record_values.h"
#include "support/service_answers.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/dialog_card_end.h"
#include "support/glyph_check.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"
#include "support/test_kit_support.h"
#include "support/still_for_shot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QSet>
#include <QtTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// This address ties three steps of initTestCase together: the member posted to /team, the row
// whose grants are updated, and the sign-in. It is the key of the UPDATE, so the grants reach the
// user who signs in later.
constexpr auto kMateEmail = "neha.kapoor@example.com";
constexpr auto kMatePassword = "Neha-orders-2026";

// Not put away: a redraw hides what it replaces, and what it adds shows once control is back in
// the event loop.
constexpr int kPatienceMs = 30000;

// isHidden() is also true for a widget that was just created and has not been shown yet. The
// explicit show/hide attribute tells the two apart: a label added by a redraw is hidden without
// the attribute and counts, while one a redraw called hide() on has both and does not. Ancestors
// are not looked at, so a child of a hidden box can still count as standing.
bool standing(const QWidget* widget)
{
    return !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// A button's text as the user reads it.
QString label(const QPushButton* button)
{
    // In a button's text a double ampersand draws one, so "Save && Accept" is compared as "Save &
    // Accept". A null button gives an empty string, which fails a comparison with an expected text
    // instead of crashing the test.
    return button ? button->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : QString();
}

// The widget of that name that the latest drawing shows (earlier ones wait for deletion).
template <typename T>
T* shown(QWidget* root, const QString& name)
{
    // After a redraw the old and the new widget can exist side by side under one name, and
    // findChildren returns both. A pointer taken before a redraw may therefore point at a replaced
    // widget, which is why the tests look widgets up again after a change.
    for (T* child : root->findChildren<T*>(name))
        if (standing(child)) return child;
    // Null is a meaningful answer: many tests use it to prove that a control is not offered at
    // all, as opposed to being disabled.
    return nullptr;
}

// The texts come in the order findChildren gives, and the tests compare the whole list, so an
// extra, a missing or a reordered button fails them. The list is empty both when the holder does
// not stand and when it holds no standing button.
QStringList buttonTexts(QWidget* root, const QString& holder)
{
    QStringList texts;
    QWidget* box = shown<QWidget>(root, holder);
    if (!box) return texts;
    for (QPushButton* button : box->findChildren<QPushButton*>())
        if (standing(button)) texts << label(button);
    return texts;
}

// What the item area stands for in these tests: the lines, one caption each.
QWidget* linesStandIn(OrderComposer& screen, QWidget* parent)
{
    auto* panel = new Panel(nullptr, {.padding = Space::l}, parent);
    panel->setObjectName(QStringLiteral("test-item-area"));
    auto* list = new QWidget(panel);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    panel->content()->addWidget(sectionLabel(QStringLiteral("Items (test stand-in)"), panel));
    panel->content()->addWidget(list);
    // The lambda may be called while the composer is going away. The QPointer turns null once the
    // screen is destroyed, and the draw then returns before it reaches for the state.
    const QPointer<OrderComposer> owner(&screen);
    const auto draw = [owner, column] {
        if (!owner) return;
        // takeAt() hands the layout item to the caller, and deleting the item does not delete its
        // widget. Both are deleted here, or old captions would stay on the panel behind the new
        // ones.
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const OrderLineDraft& line : owner->state().form().lines)
            column->addWidget(caption(line.sku + QStringLiteral(" · ") + line.name + QStringLiteral(" — ")
                                      + QString::number(line.effectiveQuantity())));
    };
    // The panel is the context object, so the connection ends with it. The column layout lives
    // below the panel and could otherwise be drawn into after its deletion.
    QObject::connect(&screen.state(), &OrderComposerState::changed, panel, draw);
    // The signal reports later changes only, so lines already in the form need this first draw.
    draw();
    return panel;
}

// Builds wiring whose dialogs do nothing, so that a test of the screen does not stop at a history
// drawer, a quick-add form or a chooser. The customer picker is replaced only if a customer is
// given; without one, pickCustomer stays as OrderComposerWiring sets it.
OrderComposerWiring testWiring(std::optional<Json> customer = std::nullopt)
{
    OrderComposerWiring parts;
    parts.itemArea = linesStandIn;
    parts.openCustomerHistoryDrawer = [](OrderComposerState&) -> QCoro::Task<void> { co_return; };
    parts.quickAddCustomer = [](OrderComposerState&) -> QCoro::Task<void> { co_return; };
    parts.chooseCustomer = [](OrderComposerState&) -> QCoro::Task<void> { co_return; };
    // The replacement answers at once with a list holding this one customer, in the place of a
    // dialog the test would have to click through. The lambda holds its own copy, so the wiring
    // does not depend on the caller's record.
    if (customer)
        parts.pickCustomer = [customer](QWidget*, SalesApi&) -> QCoro::Task<std::optional<std::vector<Json>>> {
            co_return std::vector<Json>{*customer};
        };
    return parts;
}

// Owns the composer and with it the state. The reference from state() is borrowed, so a test keeps
// this value in a local for as long as it uses the state or any widget of the screen.
struct Shown
{
    std::unique_ptr<OrderComposer> composer;
    OrderComposerState& state() const { return composer->state(); }
};

// Without an existing order the composer opens as a new form. It returns as soon as the widget is
// shown, while numbers, lines and defaults still come in from the service, so callers wait with
// QTRY_ checks before they read them. Inside this function "shown" is the local value, not the
// lookup template.
Shown showComposer(SalesApi& api, int width, std::optional<Json> existing = std::nullopt,
                   std::optional<Json> me = std::nullopt, OrderComposerWiring parts = testWiring())
{
    OrderComposerSetup setup;
    // Only the address is kept, so the api must outlive the returned composer. The callers pass
    // the connections held by the test class.
    setup.api = &api;
    setup.existing = std::move(existing);
    setup.me = std::move(me);
    Shown shown{std::make_unique<OrderComposer>(std::move(setup), std::move(parts))};
    // The size is set before show(), so the first layout is already made for the width under test.
    // The height stays at 1000; the width decides whether the details fold.
    shown.composer->resize(width, 1000);
    shown.composer->show();
    return shown;
}

// Read once at the start, before the tests add order forms of their own to the first page.
std::vector<Json>& demoOrders()
{
    // One list for the whole run, filled by the first call of orderWithStatus.
    static std::vector<Json> orders;
    return orders;
}

// Picks an order from the remembered first page by status, and on request only one with a
// rejection reason, then asks the service for it by id. The list gives the match and the second
// request gives the full, current record. As the match uses the status from the start of the run,
// tests must leave the demo orders' statuses as they are.
Json orderWithStatus(SalesApi& api, const char* status, bool withReason = false)
{
    if (demoOrders().empty()) demoOrders() = itemsOf(answerOf(api, QStringLiteral("/order-forms?page=0")));
    for (const Json& order : demoOrders())
        if (stringAt(order, "status") == status && (!withReason || !stringAt(order, "rejectionReason").empty()))
            return answerOf(api, QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(order, "id")));
    // A null Json says that no demo order fits. Callers check is_object() before they open the
    // composer with it.
    return Json();
}

// Back is disabled while the composer works (loading the order or the articles handed to it):
// presses it once it can be pressed.
bool pressBack(QWidget* composer)
{
    QToolButton* back = nullptr;
    // The button is looked up again on each poll, because a redraw while the composer loads may
    // replace it. Visible and enabled are both needed, as click() does nothing on a disabled
    // button.
    const bool ready = spinUntil([&] {
        back = composer->findChild<QToolButton*>(QStringLiteral("composer-back"));
        return back && back->isVisible() && back->isEnabled();
    });
    // On a timeout nothing is pressed and the caller gets false, so its QVERIFY names the place
    // where Back stayed unavailable.
    if (ready) back->click();
    return ready;
}

}  // namespace

// QtTest runs the private slots in their declared order, with initTestCase first and
// cleanupTestCase last. They share one service, two signed-in users and the records read at the
// start, so orders saved by one test are there for the next. A new test that saves should use a
// record of its own or discard its local draft, and should not assume fixed counts.
class TestOrderComposerScreen : public QObject
{
    Q_OBJECT

private slots:
    // Prepares what the tests share: the owner's session, a customer, an article, and a teammate
    // with narrower rights. The order matters: the grants are written before the teammate signs
    // in, and the demo orders are read before a test saves one. When a check fails here, QtTest
    // runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        SalesApi& owner = m_demo->api();
        const Json snapshot = answerOf(owner, QStringLiteral("/bootstrap"));
        m_me = snapshot.value("user", Json::object());
        QVERIFY(m_me.contains("id"));
        const auto customers = itemsOf(answerOf(owner, QStringLiteral("/customer-directory")));
        // Two are needed because the tests use both ends of the list: front() is the customer most
        // tests order for, back() is the one whose order forms are counted for paging. Were they
        // the same, orders saved by other tests would enter that count.
        QVERIFY(customers.size() >= 2);
        m_customer = customers.front();
        // Takes the first article with a price above zero that is not limited to its stock. A
        // price is needed for the total, and a stock-only article would bring free stock into
        // tests about something else. Tests about stock set that policy on their own lines
        // instead.
        for (const Json& article : itemsOf(answerOf(owner, QStringLiteral("/order-forms/lookup?limit=100")))) {
            if (article.value("pricePaise", std::int64_t(0)) <= 0) continue;
            if (article.value("availabilityPolicy", "") == "stock_only") continue;
            m_article = article;
            break;
        }
        // The member is still null when the loop found no fitting article, so this stops the run
        // before tests build lines from nothing.
        QVERIFY(m_article.is_object());
        // Besides proving that a pending order exists, this first call fills the remembered list
        // while the service still holds just its demo orders.
        QVERIFY(orderWithStatus(owner, "Pending approval").is_object());

        // A teammate who books orders and sees no rates.
        const Json member{{"name", "Neha Kapoor"}, {"email", kMateEmail}, {"password", kMatePassword}};
        QVERIFY(settle(owner.call(QStringLiteral("/team"), QStringLiteral("POST"), member)).ok());
        // Each right decides something the tests look for: no rates means no total, creating
        // orders without the owner's role leads to "Submit for Owner approval", no "crm.create"
        // means no "New customer", and no "crm.edit" means no customer defaults tick.
        const Json grants{{"catalogue.rates", false}, {"orders.view", true}, {"orders.create", true}, {"crm.view", true},
                          {"crm.create", false}, {"crm.edit", false}};
        // The parameters are numbered, not taken in the order they appear in the statement: ?1 is
        // the first list entry, the address, and ?2 the second, the grants. Swapping the list
        // entries would match no user.
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kMateEmail), QString::fromStdString(grants.dump())}));
        // A second connection to the same service with a sign-in of its own, so both users are
        // signed in side by side and a test chooses between them by the api it passes.
        m_mate = std::make_unique<SalesApi>(m_demo->service().origin());
        const Json login{{"name", ""}, {"email", kMateEmail}, {"password", kMatePassword}, {"workspace", ""}};
        QVERIFY(settle(m_mate->call(QStringLiteral("/auth/login"), QStringLiteral("POST"), login)).ok());
        QVERIFY(settle(m_mate->call(QStringLiteral("/access"))).ok());
        m_mateUser = answerOf(*m_mate, QStringLiteral("/bootstrap")).value("user", Json::object());
    }

    void cleanupTestCase()
    {
        // The teammate's connection talks to the service that m_demo runs, so it is closed and
        // dropped before m_demo goes. It is null if the setup stopped early, hence the check.
        if (m_mate) m_mate->close();
        m_mate.reset();
        m_demo.reset();
    }

    void newFormShowsItsTextsAndTheButtonsOfTheRights()
    {
        // The same form is opened twice, first as the owner and then as the teammate. What differs
        // is compared with the loop variable; what does not differ is checked as a fixed text.
        for (const bool owner : {true, false}) {
            SalesApi& api = owner ? m_demo->api() : *m_mate;
            auto shownForm = showComposer(api, 1400, std::nullopt, owner ? m_me : m_mateUser);
            OrderComposer* screen = shownForm.composer.get();
            // The number arrives after the composer is shown. Until then the title cannot be
            // compared with it.
            QTRY_VERIFY(!shownForm.state().form().numberCtrl.isEmpty());
            QTRY_COMPARE(shown<QLabel>(screen, "composer-title")->text(), shownForm.state().form().numberCtrl);
            QCOMPARE(shown<QLabel>(screen, "composer-status")->text(), QStringLiteral("New Draft"));
            QVERIFY(!shown<QLabel>(screen, "composer-version"));
            // None of these belongs on an untouched new form at this width: some need a saved
            // order, the history needs a customer, and the details toggle needs a narrow composer.
            // The name doubles as the failure message, since the loop would otherwise not tell
            // which one appeared.
            for (const char* absent : {"composer-to-quotation", "composer-new-order", "composer-history",
                                       "composer-details-toggle", "composer-save-whatsapp"})
                QVERIFY2(!shown<QPushButton>(screen, absent), absent);
            QCOMPARE(label(shown<QPushButton>(screen, "composer-customer")), QStringLiteral("Choose customer"));
            // The full list is compared, so this also proves that neither user gets a "Reject" or
            // "Accept order" button on a form that has not been submitted.
            QCOMPARE(buttonTexts(screen, "composer-buttons"),
                     (QStringList{QStringLiteral("Save draft"),
                                  owner ? QStringLiteral("Save & Accept") : QStringLiteral("Submit for Owner approval")}));
            // No customer editor is registered: "New customer" is not offered.
            QVERIFY(!shown<QPushButton>(screen, "composer-new-customer"));
            // With one, the owner may add a customer; the teammate has no "crm.create".
            sectionDialogs().leadEditor = [](QWidget*, SalesApi&, std::optional<Json>, bool) -> QCoro::Task<bool> {
                co_return false;
            };
            // Setting the editor in the registry announces nothing to the composer. The signal is
            // sent by hand to make it draw again and ask the registry anew.
            emit shownForm.state().changed();
            QCOMPARE(bool(shown<QPushButton>(screen, "composer-new-customer")), owner);
            // The registry outlives this composer. Left set, it would make the second pass fail at
            // its first check, which expects no "New customer" button.
            sectionDialogs().leadEditor = nullptr;
            QVERIFY(shown<KitSegments>(screen, "composer-entry-mode")->isEnabled());

            // The title follows the number as it is typed; a blank number names a new form.
            InputField* number = shown<InputField>(screen, "composer-number");
            // The title is read straight after setText() without a wait, so the field must write
            // to the form and the title within the same call.
            number->setText(QStringLiteral("SO-7001"));
            QCOMPARE(shown<QLabel>(screen, "composer-title")->text(), QStringLiteral("SO-7001"));
            QCOMPARE(shownForm.state().form().numberCtrl, QStringLiteral("SO-7001"));
            // Two spaces, not an empty text: this shows that a number of blanks alone counts as no
            // number.
            number->setText(QStringLiteral("  "));
            QCOMPARE(shown<QLabel>(screen, "composer-title")->text(), QStringLiteral("New Order Form"));

            // A saving attempt without a customer shows the check's text in the action bar.
            QTRY_VERIFY(shown<QPushButton>(screen, "composer-save-draft")->isEnabled());
            // The wait before this matters because a click on a disabled button is dropped, and
            // the error text below would then never come.
            shown<QPushButton>(screen, "composer-save-draft")->click();
            QTRY_VERIFY(shown<QLabel>(screen, "composer-error-text"));
            QCOMPARE(shown<QLabel>(screen, "composer-error-text")->text(), QStringLiteral("Choose a customer."));

            // The customer shows on its button, with the history button and its count once known.
            shownForm.state().applyCustomer(m_customer);
            // Applying the customer changes the form; the signal makes the screen draw it. The
            // button is then read at once, while the history count needs the service and is waited
            // for below.
            emit shownForm.state().changed();
            QVERIFY(label(shown<QPushButton>(screen, "composer-customer")).startsWith(
                QString::fromStdString(stringAt(m_customer, "company"))));
            QTRY_VERIFY(shownForm.state().form().customerContext.has_value());
            // The expected label comes from the same helper the screen can use, so this proves
            // that the button follows the loaded history. The check after it pins the opening
            // words and the bracket as fixed text, so an error inside the helper does not go
            // unnoticed.
            QTRY_COMPARE(label(shown<QPushButton>(screen, "composer-history")),
                         historyButtonText(shownForm.state().form().customerContext));
            QVERIFY(label(shown<QPushButton>(screen, "composer-history")).startsWith(
                QStringLiteral("Past orders & brands (")));
            // The customer defaults tick needs "crm.edit".
            QCOMPARE(bool(shown<QWidget>(screen, "composer-customer-defaults")), owner);
        }
    }

    // A customer named in Hindi keeps the separator before the city and the contact: no box and
    // no font of the machine's, the Devanagari font lacking the dot.
    void aHindiCustomerNameKeepsItsSeparator()
    {
        // Opened at 900, wide enough that the details are not folded, with the owner's rights.
        auto shownForm = showComposer(m_demo->api(), 900, std::nullopt, m_me);
        OrderComposer* screen = shownForm.composer.get();
        QTRY_VERIFY(!shownForm.state().form().numberCtrl.isEmpty());
        // A copy is changed, because m_customer is shared with the tests that follow and its
        // company name is compared in others.
        Json customer = m_customer;
        customer["company"] = "राम लाल एंड संस";
        customer["city"] = "Chennai";
        customer["contact"] = "Pooja Verma";
        shownForm.state().applyCustomer(customer);
        emit shownForm.state().changed();
        QPushButton* button = shown<QPushButton>(screen, "composer-customer");
        QVERIFY(button);
        const QString text = QStringLiteral("राम लाल एंड संस · Chennai · Pooja Verma");
        QCOMPARE(label(button), text);
        // A style may give the button its font only when it is polished. Without this call font()
        // could still return the default one, and the glyph check would judge the wrong font.
        button->ensurePolished();
        // Lists the two font families the text may be drawn from: one for the Latin letters, one
        // for the Devanagari. A glyph from elsewhere, or one without a drawing, comes back as a
        // problem text.
        const QString problems =
            glyphProblems(text, button->font(), {QStringLiteral("Manrope"), QStringLiteral("Noto Sans Devanagari")});
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        // The check above allows both families, so it does not say which one was used. At least
        // ten glyphs from the Devanagari family show that the Hindi name is really drawn with it.
        QVERIFY(glyphsFrom(text, button->font(), QStringLiteral("Noto Sans Devanagari")) >= 10);
        QTRY_VERIFY(button->isVisible());
        saveShot(*screen, QStringLiteral("composer-hindi-customer"));
    }

    // The owner opens an order that waits for a decision: besides saving, the bar must offer both
    // outcomes, and the header must offer what a saved order allows.
    void aPendingOrderSeenByAnApprover()
    {
        const Json pending = orderWithStatus(m_demo->api(), "Pending approval");
        QVERIFY(pending.is_object());
        auto shownForm = showComposer(m_demo->api(), 1400, pending, m_me);
        OrderComposer* screen = shownForm.composer.get();
        // The order's lines are the sign that the record has been taken over into the form; the
        // texts below are read after that.
        QTRY_VERIFY(!shownForm.state().form().lines.empty());
        QCOMPARE(shown<QLabel>(screen, "composer-status")->text(), QStringLiteral("Pending approval"));
        // The version comes from the record itself, so an order at version 3 must show "v3"
        // whatever the demo data holds.
        QCOMPARE(shown<QLabel>(screen, "composer-version")->text(), QStringLiteral("v%1").arg(pending.value("version", 0)));
        QTRY_COMPARE(buttonTexts(screen, "composer-buttons"),
                     (QStringList{QStringLiteral("Save draft"), QStringLiteral("Reject"), QStringLiteral("Accept order")}));
        QVERIFY(shown<QPushButton>(screen, "composer-new-order"));
        QVERIFY(shown<QPushButton>(screen, "composer-to-quotation"));
        QVERIFY(shown<QPushButton>(screen, "composer-history"));
        QVERIFY(shown<QLabel>(screen, "composer-total")->text().startsWith(QStringLiteral("Total: ")));
        // Compares the label with the function that makes the summary, which proves the wiring
        // only. The wording itself is checked in summaryTexts.
        QCOMPARE(shown<QLabel>(screen, "composer-summary")->text(), composerSummaryText(shownForm.state()));
    }

    void aRejectedOrderShowsWhyAndStaysEditable()
    {
        // The second argument asks for an order with a reason, since the banner under test is
        // shown for the reason and not for the status alone.
        const Json rejected = orderWithStatus(m_demo->api(), "Rejected", true);
        QVERIFY(rejected.is_object());
        auto shownForm = showComposer(m_demo->api(), 1400, rejected, m_me);
        OrderComposer* screen = shownForm.composer.get();
        QTRY_VERIFY(shown<QLabel>(screen, "composer-rejection-banner-text"));
        // Not every rejection carries a name. The expected text then falls back to "Owner", as
        // rejectionBannerText does in the "no name" row of its own test.
        const QString by = rejected.contains("rejectedByName") ? QString::fromStdString(stringAt(rejected, "rejectedByName"))
                                                                : QStringLiteral("Owner");
        QCOMPARE(shown<QLabel>(screen, "composer-rejection-banner-text")->text(),
                 QStringLiteral("Rejected by ") + by + QStringLiteral(": ")
                     + QString::fromStdString(stringAt(rejected, "rejectionReason"))
                     + QStringLiteral("\nYou can edit items and re-submit for approval."));
        QVERIFY(shown<InputField>(screen, "composer-reference")->isEnabled());
        // A rejected order goes through the same two buttons as a new form opened by the owner.
        // "Reject" and "Accept order" belong to an order that is waiting.
        QCOMPARE(buttonTexts(screen, "composer-buttons"),
                 (QStringList{QStringLiteral("Save draft"), QStringLiteral("Save & Accept")}));
    }

    void rejectionBannerTexts_data()
    {
        // An empty expected text stands for no banner. The rows show that the reason decides and
        // not the status: a Draft with a reason still has a banner, while a Rejected order with an
        // empty or absent reason has none.
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("text");
        QTest::newRow("no name") << R"({"status":"Rejected","rejectionReason":"Rate too low"})"
                                 << "Rejected by Owner: Rate too low\nYou can edit items and re-submit for approval.";
        QTest::newRow("named") << R"({"status":"Draft","rejectionReason":"Rate too low","rejectedByName":"Asha"})"
                               << "Rejected by Asha: Rate too low\nYou can edit items and re-submit for approval.";
        QTest::newRow("no reason") << R"({"status":"Rejected","rejectionReason":""})" << "";
        QTest::newRow("absent") << R"({"status":"Rejected"})" << "";
    }

    void rejectionBannerTexts()
    {
        QFETCH(QString, order);
        QFETCH(QString, text);
        // The function returns an optional. value_or folds "no banner" into an empty string, so
        // that one column can describe both outcomes.
        QCOMPARE(rejectionBannerText(Json::parse(order.toStdString())).value_or(QString()), text);
    }

    // The order is read and shown through the teammate's own connection. It was submitted by that
    // teammate and accepted by the owner, so two things are tested together: a decided order is
    // locked, and amounts stay away from a user without rates.
    void anAcceptedOrderSeenByTheTeammateIsReadOnly()
    {
        const Json accepted = acceptedOrderOfTheTeammate();
        QVERIFY(accepted.is_object());
        auto shownForm = showComposer(*m_mate, 1400, accepted, m_mateUser);
        OrderComposer* screen = shownForm.composer.get();
        QTRY_VERIFY(!shownForm.state().form().lines.empty());
        QCOMPARE(shown<QLabel>(screen, "composer-status")->text(), QStringLiteral("Accepted"));
        QCOMPARE(shown<QLabel>(screen, "composer-version")->text(), QStringLiteral("v%1").arg(accepted.value("version", 0)));
        QVERIFY(!shownForm.state().editable());
        // The empty list covers both ways of offering nothing: a bar without buttons and no bar at
        // all.
        QVERIFY(buttonTexts(screen, "composer-buttons").isEmpty());
        QVERIFY(!shown<KitSegments>(screen, "composer-entry-mode")->isEnabled());
        QVERIFY(!shown<QPushButton>(screen, "composer-customer")->isEnabled());
        // Read-only closes the form's inputs, not the look into the customer's past orders.
        QVERIFY(shown<QPushButton>(screen, "composer-history")->isEnabled());
        for (const char* name : {"composer-number", "composer-reference", "composer-order-by", "composer-agent",
                                 "composer-transport", "composer-gstin", "composer-address", "composer-discount",
                                 "composer-notes", "composer-terms"})
            QVERIFY2(!shown<InputField>(screen, name)->isEnabled(), name);
        for (const char* name : {"composer-order-date", "composer-delivery-date"})
            QVERIFY2(!shown<DateField>(screen, name)->isEnabled(), name);
        // No rates for this teammate: no amount anywhere in the bar.
        QVERIFY(!shown<QLabel>(screen, "composer-total"));
        // The missing label alone could be a drawing matter. The text function also has to return
        // nothing, which shows that the amount is withheld before the screen is drawn.
        QVERIFY(!composerTotalText(shownForm.state()));
    }

    void theDetailsFoldBelow760()
    {
        // The two widths sit on either side of the limit: 759 is narrow and hides the details
        // behind a toggle, 760 is not and shows them outright.
        for (const int width : {759, 760}) {
            auto shownForm = showComposer(m_demo->api(), width, std::nullopt, m_me);
            OrderComposer* screen = shownForm.composer.get();
            QTRY_VERIFY(!shownForm.state().form().numberCtrl.isEmpty());
            QCOMPARE(screen->narrow(), width < 760);
            QPushButton* toggle = shown<QPushButton>(screen, "composer-details-toggle");
            QCOMPARE(bool(toggle), width < 760);
            QCOMPARE(shown<QWidget>(screen, "composer-details") != nullptr, width >= 760);
            // At 760 there is no toggle to press, so the rest of the body concerns the narrow form
            // only.
            if (!toggle) continue;
            QCOMPARE(label(toggle), QStringLiteral("Transport, Terms & Slip Info"));
            // The click redraws the header of the details, so the toggle is looked up anew below
            // instead of being read through the old pointer.
            toggle->click();
            QVERIFY(shown<QWidget>(screen, "composer-details"));
            QCOMPARE(label(shown<QPushButton>(screen, "composer-details-toggle")), QStringLiteral("Hide details"));
            // Wider again: the details stand without a toggle.
            screen->resize(900, 1000);
            QTRY_VERIFY(!shown<QPushButton>(screen, "composer-details-toggle"));
        }
    }

    void paymentTermsAndCreditDays()
    {
        // Ten standard choices. An empty value or one already in the list adds nothing; a
        // customer's own term such as "Net 7" is appended, giving eleven with the standard last
        // one still at index 9 and the own one at index 10.
        QCOMPARE(paymentTermsChoices(QString()).size(), 10);
        QCOMPARE(paymentTermsChoices(QStringLiteral("Credit")).size(), 10);
        const QStringList own = paymentTermsChoices(QStringLiteral("Net 7"));
        QCOMPARE(own.size(), 11);
        QCOMPARE(own.at(9), QStringLiteral("Against LR / Bilty"));
        QCOMPARE(own.last(), QStringLiteral("Net 7"));
        QCOMPARE(paymentTermsLabel(QString()), QStringLiteral("Optional"));

        auto shownForm = showComposer(m_demo->api(), 1400, std::nullopt, m_me);
        OrderComposer* screen = shownForm.composer.get();
        OrderComposerState& state = shownForm.state();
        Json customer = m_customer;
        // The term is set on a copy of the shared customer. Applying it must carry the term into
        // the form, and the drop-down must offer it, or the value would have no matching option.
        customer["paymentTerms"] = "Net 7";
        state.applyCustomer(customer);
        emit state.changed();
        Dropdown* terms = shown<Dropdown>(screen, "composer-payment-terms");
        QCOMPARE(terms->options().last(), QStringLiteral("Net 7"));
        QCOMPARE(terms->value(), std::optional<QString>(QStringLiteral("Net 7")));

        // Asks again after each change whether the field stands. The cases show the rule: Cash
        // with no days hides it, Credit shows it, and Cash with "7" already entered shows it too,
        // so that an entered value does not vanish from sight.
        const auto creditShown = [&] { return bool(shown<InputField>(screen, "composer-credit-days")); };
        state.formForTests().paymentTerms = QStringLiteral("Cash");
        // The applied customer may have brought credit days with it. They are cleared so that only
        // the payment terms decide in this case.
        state.formForTests().creditDaysCtrl.clear();
        emit state.changed();
        QVERIFY(!creditShown());
        state.formForTests().paymentTerms = QStringLiteral("Credit");
        emit state.changed();
        QVERIFY(creditShown());
        state.formForTests().paymentTerms = QStringLiteral("Cash");
        state.formForTests().creditDaysCtrl = QStringLiteral("7");
        emit state.changed();
        QVERIFY(creditShown());
        QCOMPARE(shown<InputField>(screen, "composer-credit-days")->text(), QStringLiteral("7"));
    }

    void datesAndEntryModeChangeTheForm()
    {
        auto shownForm = showComposer(m_demo->api(), 1400, std::nullopt, m_me);
        OrderComposer* screen = shownForm.composer.get();
        OrderComposerState& state = shownForm.state();
        QTRY_VERIFY(!state.form().numberCtrl.isEmpty());
        // The date is taken from the form and not worked out in the test, so the comparison holds
        // whatever day the test runs.
        const QString today = state.form().orderDate;
        QVERIFY(!today.isEmpty());
        // Clearing the order date keeps it: an order always has one.
        shown<DateField>(screen, "composer-order-date")->clearButton()->click();
        QCOMPARE(state.form().orderDate, today);
        // The form and the widget are checked separately: clearing empties the field for the user,
        // so keeping the date in the form is not enough; the field has to show it again.
        QCOMPARE(shown<DateField>(screen, "composer-order-date")->value(), std::optional<QString>(today));
        state.formForTests().deliveryDate = QStringLiteral("2027-01-15");
        emit state.changed();
        DateField* delivery = shown<DateField>(screen, "composer-delivery-date");
        QCOMPARE(delivery->value(), std::optional<QString>(QStringLiteral("2027-01-15")));
        // Unlike the order date, the delivery date may be absent: clearing it leaves the optional
        // empty, and the field reads "Not scheduled".
        delivery->clearButton()->click();
        QVERIFY(!state.form().deliveryDate);
        QCOMPARE(shown<DateField>(screen, "composer-delivery-date")->valueLabel()->text(), QStringLiteral("Not scheduled"));

        // The entry mode applies to lines added from now on and is kept in the draft.
        const QString other = state.form().entryMode == QLatin1String("pack") ? QStringLiteral("unit") : QStringLiteral("pack");
        // The segment clicked is the one not in use, whatever mode the form started with, so the
        // click is certain to be a change.
        shown<KitSegments>(screen, "composer-entry-mode")->segment(other)->click();
        QCOMPARE(state.form().entryMode, other);
        QCOMPARE(shown<KitSegments>(screen, "composer-entry-mode")->current(), other);
        // The save of the local draft is still outstanding right after the click, which proves
        // that a change of mode alone is enough to schedule it.
        QVERIFY(state.draftSavePending());
    }

    // The palette's quick action and the catalogue's selection bar open the composer in the shell;
    // the catalogue hands it the ticked article.
    void otherSectionsReachTheOrderForm()
    {
        // The window owns the shell through its parent, so both go away together when the test
        // ends, also when a check returns early.
        QWidget window;
        window.resize(1400, 900);
        auto* shell = new Workspace(m_demo->api(), answerOf(m_demo->api(), QStringLiteral("/bootstrap")), {}, &window);
        shell->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Looks for a visible composer and not merely an existing one, because a closed composer
        // can stay in the tree until its deletion.
        const auto composer = [&] {
            for (OrderComposer* screen : window.findChildren<OrderComposer*>())
                if (screen->isVisible()) return screen;
            return static_cast<OrderComposer*>(nullptr);
        };
        // Leaves no local draft behind for the tests after this one.
        const auto closeComposer = [&](OrderComposer* screen) {
            // The lambda waits for the loading to end, drops the local draft and presses Back.
            // Then it waits for whichever comes first, the question about unsaved changes or the
            // closed composer, and answers the question by discarding.
            QTRY_VERIFY_WITH_TIMEOUT(!screen->state().busy(), kPatienceMs);
            screen->state().discardLocalDraft();
            QVERIFY(pressBack(screen));
            // Both outcomes are valid: the empty form from the palette has nothing to lose, while
            // the one holding an article may ask. The second condition keeps the discard button
            // from being looked up when there was no question.
            if (QTest::qWaitFor([&] { return screen->findChild<DialogFrame*>("composer-back-question") || !composer(); },
                                kPatienceMs)
                && composer())
                screen->findChild<DialogFrame*>("composer-back-question")
                    ->findChild<QPushButton*>("composer-discard-changes")
                    ->click();
            QTRY_VERIFY_WITH_TIMEOUT(!composer(), kPatienceMs);
        };

        openPalette(shell->state(), shell);
        auto* palette = window.findChild<CommandPalette*>();
        QVERIFY(palette);
        auto* field = palette->findChild<QLineEdit*>(QStringLiteral("palette-query"));
        QTest::keyClicks(field, QStringLiteral("Create order form"));
        QTest::keyClick(field, Qt::Key_Return);
        OrderComposer* opened = nullptr;
        // The assignment sits inside the condition on purpose: each try searches again, and the
        // last found composer stays in "opened" for the lines below.
        QTRY_VERIFY_WITH_TIMEOUT((opened = composer()), kPatienceMs);
        // The palette hands over no article, which tells this way in apart from the catalogue's
        // below.
        QVERIFY(opened->state().form().lines.empty());
        closeComposer(opened);

        shell->state().go(SectionId{4});
        CatalogueBrowserState* catalogue = nullptr;
        // The state can exist before its first page has loaded. front() is used next, so the list
        // must be both loaded and not empty.
        QTRY_VERIFY_WITH_TIMEOUT((catalogue = window.findChild<CatalogueBrowserState*>()) && !catalogue->loading()
                                     && !catalogue->items().empty(),
                                 kPatienceMs);
        // A copy, since the catalogue may reload its list while the composer is open, and the id
        // is compared at the end.
        const Json ticked = catalogue->items().front();
        catalogue->selectArticle(ticked, true);
        QPushButton* order = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((order = shown<QPushButton>(&window, QStringLiteral("catalogue-order-form")))
                                     && order->isEnabled(),
                                 kPatienceMs);
        order->click();
        // The selection goes to a new form or one in progress: a new one.
        QPushButton* fresh = nullptr;
        // The choice is searched for in each visible top-level window, so the test does not depend
        // on which window the dialog hangs from. The lambda is called on each try and stores the
        // button it finds.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && (fresh = shown<QPushButton>(top, QStringLiteral("order-form-choice-new")))) return true;
            return false;
        }(), kPatienceMs);
        fresh->click();
        QTRY_VERIFY_WITH_TIMEOUT((opened = composer()) && !opened->state().form().lines.empty(), kPatienceMs);
        // The line must come from the ticked article, not merely exist.
        QCOMPARE(opened->state().form().lines.front().productId, qs(stringAt(ticked, "id")));
        closeComposer(opened);
        shell->state().end();
    }

    // An approver accepts a pending order in the composer the catalogue's selection opened: the
    // shell refreshes at once, so the Overview's waiting orders and the Order forms badge count
    // one fewer without a manual refresh.
    void aDecisionRefreshesTheShellsCounts()
    {
        SalesApi& owner = m_demo->api();
        // Saves a pending order of its own, so that accepting it leaves the demo's pending order
        // waiting for the tests after this one.
        QVERIFY(saveOrderFor(owner, m_customer, QStringLiteral("Pending approval")));
        // saveOrderFor returns only success or failure, so the id is found by status and customer
        // on the first page. An empty string means that no such order was listed.
        const QString waitingId = [&] {
            for (const Json& order : itemsOf(answerOf(owner, QStringLiteral("/order-forms?page=0"))))
                if (stringAt(order, "status") == "Pending approval" && order.value("leadId", Json()) == m_customer["id"])
                    return QString::fromStdString(stringAt(order, "id"));
            return QString();
        }();
        QVERIFY(!waitingId.isEmpty());

        QWidget window;
        window.resize(1400, 900);
        auto* shell = new Workspace(owner, answerOf(owner, QStringLiteral("/bootstrap")), {}, &window);
        shell->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WorkspaceState& workspace = shell->state();
        // The count is read and not assumed, because the demo data brings waiting orders as well.
        // What follows is compared with this start value.
        const int waiting = workspace.pendingOrderApprovals();
        QVERIFY(waiting >= 1);
        auto* rail = shell->findChild<QWidget*>(QStringLiteral("navigation-rail"));
        QVERIFY(rail);
        // An absent badge reads as an empty string. That is also the expected text when no order
        // is left waiting, so the same helper serves both ends.
        const auto badge = [rail] {
            auto* entry = rail->findChild<QAbstractButton*>(QStringLiteral("nav-section-5"));
            auto* count = entry ? entry->findChild<QLabel*>(QStringLiteral("nav-badge")) : nullptr;
            return count ? count->text() : QString();
        };
        // Gathers the label texts of the notices that still stand into one string, so a notice
        // replaced by a redraw does not keep the old count alive in the comparison.
        const auto notice = [&window] {
            QStringList texts;
            for (QWidget* box : window.findChildren<QWidget*>(QStringLiteral("approvals-notice")))
                if (standing(box))
                    for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
            return texts.join(QLatin1Char(' '));
        };
        // Builds the expected sentence with its singular: 1 gives "1 staff order waiting for your
        // confirmation", 3 gives "3 staff orders waiting for your confirmation".
        const auto waitingText = [](int count) {
            return QString::number(count) + (count == 1 ? QStringLiteral(" staff order ") : QStringLiteral(" staff orders "))
                   + QStringLiteral("waiting for your confirmation");
        };
        QTRY_COMPARE(badge(), QString::number(waiting));
        QTRY_VERIFY(notice().contains(waitingText(waiting)));

        // The catalogue's selection goes to that customer's order form.
        workspace.go(kCatalogueSection);
        CatalogueBrowserState* catalogue = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((catalogue = window.findChild<CatalogueBrowserState*>()) && !catalogue->loading()
                                     && !catalogue->items().empty(),
                                 kPatienceMs);
        catalogue->selectArticle(catalogue->items().front(), true);
        QPushButton* order = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((order = shown<QPushButton>(&window, QStringLiteral("catalogue-order-form")))
                                     && order->isEnabled(),
                                 kPatienceMs);
        order->click();
        // Standing is not enough here: the widget is about to be clicked, so it also has to be
        // visible, in whichever top-level window it appears.
        const auto onTop = [](const QString& name) -> QWidget* {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    if (QWidget* found = shown<QWidget>(top, name); found && found->isVisible()) return found;
            return nullptr;
        };
        QWidget* existing = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((existing = onTop(QStringLiteral("order-form-choice-existing"))), kPatienceMs);
        qobject_cast<QPushButton*>(existing)->click();
        QWidget* customerRow = nullptr;
        // The picker's row carries the customer's id in its name, so the right customer is clicked
        // without relying on the order of the list.
        QTRY_VERIFY_WITH_TIMEOUT((customerRow = onTop(QStringLiteral("record-picker-row-") + idOf(m_customer))),
                                 kPatienceMs);
        QTest::mouseClick(customerRow, Qt::LeftButton, {}, customerRow->rect().center());
        OrderFormsPanel* panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = window.findChild<OrderFormsPanel*>()) && !panel->state().loading()
                                     && !panel->state().items().empty(),
                                 kPatienceMs);
        // Rows have no id to look for, so the order is found in the panel's items and its index is
        // used for the rows. This needs the standing rows and the items to be in the same order;
        // replaced rows are left out, or the index would be off.
        QList<QWidget*> rows;
        for (QWidget* row : panel->findChildren<QWidget*>("order-form-row"))
            if (standing(row)) rows << row;
        const auto& listed = panel->state().items();
        const auto at = std::find_if(listed.begin(), listed.end(),
                                     [&](const Json& o) { return QString::fromStdString(stringAt(o, "id")) == waitingId; });
        QVERIFY(at != listed.end());
        QTest::mouseClick(rows.at(at - listed.begin()), Qt::LeftButton);

        OrderComposer* composer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((composer = window.findChild<OrderComposer*>()) && !composer->state().busy()
                                     && shown<QPushButton>(composer, "composer-accept"),
                                 kPatienceMs);
        // Accepting closes the composer and may delete it, so the raw pointer must not be used
        // after the click. The QPointer allows both endings to be told: gone, or still there but
        // hidden.
        const QPointer<OrderComposer> open(composer);
        QTRY_VERIFY(shown<QPushButton>(composer, "composer-accept")->isEnabled());
        shown<QPushButton>(composer, "composer-accept")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), kPatienceMs);
        // Asks the service itself, so the counts below are compared against an acceptance that has
        // really been stored.
        QCOMPARE(stringAt(answerOf(owner, QStringLiteral("/order-forms/") + waitingId), "status"), std::string("Accepted"));

        // Nothing in the test asks the shell to refresh; the wait alone gives it time. With 3
        // waiting before, the state and the badge must reach 2; with 1 before, the badge must be
        // gone.
        QTRY_COMPARE_WITH_TIMEOUT(workspace.pendingOrderApprovals(), waiting - 1, kPatienceMs);
        QTRY_COMPARE(badge(), waiting > 1 ? QString::number(waiting - 1) : QString());
        workspace.go(kOverviewSection);
        if (waiting > 1) QTRY_VERIFY(notice().contains(waitingText(waiting - 1)));
        else QTRY_VERIFY(notice().isEmpty());
        workspace.end();
    }

    void summaryTexts()
    {
        OrderComposerSetup setup;
        setup.api = &m_demo->api();
        // The texts need a state but no widget and no loading, so start() is not called and the
        // lines are put into the form by hand.
        OrderComposerState state(setup);
        ProductLineOptions one;
        one.quantity = 6;
        state.formForTests().lines.push_back(OrderLineDraft::fromProduct(m_article, QStringLiteral("unit"), state.form().rateSource, one));
        QCOMPARE(composerSummaryText(state), QStringLiteral("1 line · 6 total qty"));
        state.formForTests().lines.clear();
        // Two pack lines of 3 and 1 boxes at 6 pieces each: 3 + 1 = 4 boxes and 18 + 6 = 24
        // pieces. Taking the last one away leaves 3 boxes and 18 pieces.
        for (const qint64 boxes : {3, 1}) {
            ProductLineOptions packed;
            packed.boxes = boxes;
            // The pieces per box are fixed here, so the expected totals do not depend on the
            // article the setup happened to pick.
            packed.piecesPerBoxOverride = 6;
            state.formForTests().lines.push_back(OrderLineDraft::fromProduct(m_article, QStringLiteral("pack"), state.form().rateSource, packed));
        }
        QCOMPARE(composerSummaryText(state), QStringLiteral("2 lines · 4 boxes · 24 total qty"));
        state.formForTests().lines.pop_back();
        QCOMPARE(composerSummaryText(state), QStringLiteral("1 line · 3 boxes · 18 total qty"));
        // Boxes and quantity are separate fields of the line, so both are set: one box of six. The
        // case is here for the singular "1 box".
        state.formForTests().lines.front().boxes = 1;
        state.formForTests().lines.front().quantity = 6;
        QCOMPARE(composerSummaryText(state), QStringLiteral("1 line · 1 box · 6 total qty"));
        QVERIFY(composerTotalText(state)->startsWith(QStringLiteral("Total: ₹")));
        state.formForTests().lines.clear();
        QCOMPARE(composerSummaryText(state), QStringLiteral("0 lines · 0 total qty"));

        // A stock-only line asking more than is free offers the override to the owner only.
        ProductLineOptions twelve;
        twelve.quantity = 12;
        OrderLineDraft shortLine = OrderLineDraft::fromProduct(m_article, QStringLiteral("unit"), state.form().rateSource, twelve);
        // The policy and the free stock are set on the line and not on the article, which was
        // chosen for not being stock-only. Twelve against ten free offers the override; with the
        // free quantity unknown, there is nothing to exceed and it is not offered.
        shortLine.availabilityPolicy = QStringLiteral("stock_only");
        shortLine.netAvailableQty = 10;
        state.formForTests().lines.push_back(shortLine);
        QVERIFY(stockOverrideShown(state));
        state.formForTests().lines.back().netAvailableQty.reset();
        QVERIFY(!stockOverrideShown(state));
    }

    // The override tick counts an article's lines together, as the card's border and the service
    // do; an accepted order's own reserved quantity is inside its free stock; only a user who may
    // override is offered it.
    void theOverrideTickCountsTheArticlesLinesTogether_data()
    {
        QTest::addColumn<QList<double>>("quantities");  // one line of the article per size
        QTest::addColumn<double>("free");  // NaN: not known
        QTest::addColumn<double>("held");  // reserved by the accepted order itself
        QTest::addColumn<bool>("mayOverride");
        QTest::addColumn<bool>("offered");
        const double ten = 10;
        const double unknown = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("one line beyond") << QList<double>{12} << ten << 0.0 << true << true;
        QTest::newRow("one line at the free stock") << QList<double>{10} << ten << 0.0 << true << false;
        // Neither line of 6 exceeds 10 by itself, but 6 + 6 = 12 does. This row fails if the lines
        // are judged one by one.
        QTest::newRow("two sizes beyond together") << QList<double>{6, 6} << ten << 0.0 << true << true;
        QTest::newRow("two sizes within") << QList<double>{6, 4} << ten << 0.0 << true << false;
        QTest::newRow("free stock unknown") << QList<double>{6, 6} << unknown << 0.0 << true << false;
        // The order already holds 8, and 4 more are free, so 12 are within reach: 6 + 6 = 12 fits.
        // In the next row 8 + 6 = 14 goes beyond those 12 and the override is offered.
        QTest::newRow("held by the accepted order") << QList<double>{6, 6} << 4.0 << 8.0 << true
                                                    << false;
        QTest::newRow("beyond what it holds too") << QList<double>{8, 6} << 4.0 << 8.0 << true
                                                  << true;
        // The same 12 against 10 as above, but for the teammate: the shortage is there and the
        // tick still is not offered.
        QTest::newRow("no right to override") << QList<double>{6, 6} << ten << 0.0 << false << false;
    }

    void theOverrideTickCountsTheArticlesLinesTogether()
    {
        QFETCH(QList<double>, quantities);
        QFETCH(double, free);
        QFETCH(double, held);
        QFETCH(bool, mayOverride);
        QFETCH(bool, offered);
        OrderComposerSetup setup;
        // The right to override is not set on the state; it follows from the user signed in on the
        // connection. The owner stands for a user with it, the teammate for one without.
        setup.api = mayOverride ? &m_demo->api() : m_mate.get();
        OrderComposerState state(setup);
        // One size per line, so the lines are different entries of the same article. Three sizes
        // allow up to three quantities in a row of the data; a longer list needs more sizes here.
        const QStringList sizes{QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")};
        for (int i = 0; i < quantities.size(); ++i) {
            ProductLineOptions options;
            options.quantity = quantities[i];
            options.size = sizes[i];
            OrderLineDraft line = OrderLineDraft::fromProduct(m_article, QStringLiteral("unit"), state.form().rateSource, options);
            line.availabilityPolicy = QStringLiteral("stock_only");
            // NaN stands for "not known" in the data table, and it has to be tested with isnan
            // because it equals nothing, itself included. The line's optional is then left unset
            // instead of holding a NaN.
            if (!std::isnan(free)) line.netAvailableQty = free;
            state.formForTests().lines.push_back(line);
        }
        // The reserved quantity is read from the saved order, so it takes an accepted one, with
        // its stock marked as reserved and a line for the same article. Rows with nothing held
        // leave the form without a saved order.
        if (held > 0) {
            Json saved{{"status", "Accepted"}, {"stockReserved", true}};
            saved["lines"] = Json::array({Json{{"productId", m_article["id"]}, {"quantity", held}}});
            state.formForTests().savedOrder = saved;
        }
        // Checked before the offer, so that a failing row shows whether the right or the counting
        // was wrong.
        QCOMPARE(state.canOverrideStock(), mayOverride);
        QCOMPARE(stockOverrideShown(state), offered);
        // Each card of the article says the same.
        if (mayOverride)
            for (const OrderLineDraft& line : state.form().lines) QCOMPARE(state.beyondFreeStock(line), offered);
        // A tick that is not offered is not sent.
        state.formForTests().overrideStockBlock = true;
        // The tick is set in the form in each row, even where it is not shown. What is sent must
        // follow the offer and not the stored tick, which could be left over from an earlier
        // quantity.
        QCOMPARE(state.overrideSent(), offered);
    }

    void draftBannerTexts_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("text");
        // The lines are counted and their content is not read, so empty objects are enough.
        // Without a company the words "for ..." drop out; the word "lines" stays the same for a
        // count of one.
        QTest::newRow("company") << R"({"company":"Ganesh Traders","lines":[{},{}]})"
                                 << "Unsaved local draft found for Ganesh Traders (2 lines).";
        QTest::newRow("no company") << R"({"company":"","lines":[{}]})" << "Unsaved local draft found (1 lines).";
    }

    void draftBannerTexts()
    {
        QFETCH(QString, draft);
        QFETCH(QString, text);
        QCOMPARE(localDraftBannerText(Json::parse(draft.toStdString())), text);
    }

    void aLocalDraftIsOfferedAndDiscarded()
    {
        // The draft is stored under the scope made from the same user the composer is opened with.
        // Under another scope the composer would not find it.
        const QString scope = OrderDraftStore::scopeFor(m_me);
        Json draft = Json::object();
        draft["company"] = "Ganesh Traders";
        draft["lines"] = Json::array({OrderLineDraft::fromProduct(m_article, QStringLiteral("unit"), QStringLiteral("catalogue"))
                                          .toLocalDraftJson()});
        // Stored before the composer is opened, because the banner offers a draft that was already
        // there.
        QVERIFY(settle(OrderDraftStore::save(scope, draft)).ok());
        auto shownForm = showComposer(m_demo->api(), 1400, std::nullopt, m_me);
        OrderComposer* screen = shownForm.composer.get();
        QTRY_VERIFY(shown<QLabel>(screen, "composer-draft-banner-text"));
        QCOMPARE(shown<QLabel>(screen, "composer-draft-banner-text")->text(),
                 QStringLiteral("Unsaved local draft found for Ganesh Traders (1 lines)."));
        // The banner goes at once, while the draft in the store is removed a little later, so the
        // first is checked directly and the second is waited for.
        shown<QPushButton>(screen, "composer-draft-discard")->click();
        QVERIFY(!shown<QWidget>(screen, "composer-draft-banner"));
        // The result of the load is an optional around an optional: the outer one tells whether
        // loading gave a value, the inner one whether a draft exists. value_or turns a missing
        // outer value into "no draft".
        QTRY_VERIFY(!settle(OrderDraftStore::load(scope)).value.value_or(std::nullopt));
    }

    void backAsksBeforeDroppingEditsOfASavedOrder()
    {
        const Json pending = orderWithStatus(m_demo->api(), "Pending approval");
        // Counts how often the composer asked to be closed. The callback does nothing else, so the
        // screen stays open and Back can be pressed several times in one test.
        int closed = 0;
        OrderComposerSetup setup;
        setup.api = &m_demo->api();
        setup.existing = pending;
        setup.onClose = [&closed] { ++closed; };
        // Built directly instead of through showComposer, which offers no way to pass an onClose
        // callback.
        OrderComposer screen(setup, testWiring());
        screen.resize(1400, 1000);
        screen.show();
        QTRY_VERIFY(!screen.state().form().lines.empty());
        // With no edit there is nothing to ask: the first press closes straight away and the
        // counter goes to 1.
        QVERIFY(pressBack(&screen));
        QCOMPARE(closed, 1);
        // One changed field makes the form differ from the saved order. From here on Back has to
        // ask, so the counter must stay at 1 until the changes are given up.
        shown<InputField>(&screen, "composer-reference")->setText(QStringLiteral("PO-99"));
        QVERIFY(screen.state().differsFromSaved());
        QVERIFY(pressBack(&screen));
        QTRY_VERIFY(screen.findChild<DialogFrame*>("composer-back-question"));
        QCOMPARE(closed, 1);
        // "Keep editing" takes the question away and leaves the edit in place, as the next press
        // of Back asks again.
        screen.findChild<DialogFrame*>("composer-back-question")->findChild<QPushButton*>("composer-keep-editing")->click();
        QTRY_VERIFY(!screen.findChild<DialogFrame*>("composer-back-question"));
        QCOMPARE(closed, 1);
        QVERIFY(pressBack(&screen));
        QTRY_VERIFY(screen.findChild<DialogFrame*>("composer-back-question"));
        // Only this answer lets the close through, bringing the counter from 1 to 2.
        screen.findChild<DialogFrame*>("composer-back-question")->findChild<QPushButton*>("composer-discard-changes")->click();
        QTRY_COMPARE(closed, 2);
    }

    void thePaletteCallOpensTheComposerAtOnce_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        // The limit lies between the two rows: at 819 the composer fills the window as a page, at
        // 820 it opens as a dialog.
        QTest::newRow("819") << 819 << false;
        QTest::newRow("820") << 820 << true;
    }

    void thePaletteCallOpensTheComposerAtOnce()
    {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        QWidget window;
        window.resize(width, 900);
        window.show();
        // openOrderForm ends only when the composer is closed, so it cannot be awaited here.
        // track() lets it run while the test goes on, and "outcome" later tells that it is done
        // and with which value.
        auto outcome = track(openOrderForm(&window, m_demo->api(), {.me = m_me}, testWiring()));
        QTRY_VERIFY(window.findChild<OrderComposerHost*>());
        auto* host = window.findChild<OrderComposerHost*>();
        QCOMPARE(host->asDialog(), dialog);
        QCOMPARE(host->objectName(), dialog ? QStringLiteral("order-composer-dialog") : QStringLiteral("order-composer-page"));
        // The question about a new or an existing form belongs to handed-over articles. A call
        // without articles skips it.
        QVERIFY(!window.findChild<DialogFrame*>("order-form-choice"));
        if (dialog) {
            // As a dialog the composer keeps the edge to the left and does not grow past its
            // largest width; as a page it covers the window's whole area.
            QVERIFY(host->composerRect().width() <= OrderComposerHost::kMaxWidth);
            QCOMPARE(host->composerRect().left(), OrderComposerHost::kEdge);
        } else {
            QCOMPARE(host->composerRect(), window.rect());
        }
        // The user is passed on: the draft is kept in this user's scope.
        QCOMPARE(host->composer()->state().draftScope(), OrderDraftStore::scopeFor(m_me));
        QTRY_VERIFY(!host->composer()->state().form().numberCtrl.isEmpty());
        QVERIFY(pressBack(host->composer()));
        QTRY_VERIFY(outcome->done);
        // False means that the composer was left without saving; a saved order answers true, as
        // articlesAskNewOrExisting checks.
        QCOMPARE(outcome->value, std::optional<bool>(false));
    }

    void theComposerHoldsTheKeyboard_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("dialog, 1400") << 1400;
        QTest::newRow("page, 800") << 800;
    }

    // Over a page, the composer takes the focus, keeps Tab among its own controls (the page
    // behind never gets a key) and goes back with Escape, handing the focus back.
    void theComposerHoldsTheKeyboard()
    {
        QFETCH(int, width);
        QWidget window;
        window.resize(width, 900);
        auto* column = new QVBoxLayout(&window);
        // This button stands for the page behind. It counts its clicks, so a Space or Return that
        // slips past the composer shows up as a number other than zero.
        auto* behind = new QPushButton(QStringLiteral("Slip & format"));
        auto* search = new QLineEdit;
        column->addWidget(search);
        column->addWidget(behind);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The field holds the focus before the composer opens. It is the place the focus must come
        // back to at the end.
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        int pressedBehind = 0;
        connect(behind, &QPushButton::clicked, &window, [&pressedBehind] { ++pressedBehind; });

        // No test wiring is passed here, so Tab walks through the composer's own item area instead
        // of the plain list of captions the other tests use.
        auto outcome = track(openOrderForm(&window, m_demo->api(), {.me = m_me}));
        QTRY_VERIFY(window.findChild<OrderComposerHost*>());
        auto* host = window.findChild<OrderComposerHost*>();
        OrderComposer* composer = host->composer();
        QTRY_VERIFY(!composer->state().form().numberCtrl.isEmpty() && !composer->state().busy());
        // Pressing keys before the focus has moved into the host would send them to the search
        // field.
        QTRY_VERIFY(host->isAncestorOf(QApplication::focusWidget()));
        QSet<QWidget*> reached;
        // Sixty presses go round more than once if the composer is short on controls, which tests
        // the wrap at both ends. Each seventh press goes backwards (presses 7, 14 and so on), so
        // the backward direction is covered as well.
        for (int press = 0; press < 60; ++press) {
            QTest::keyClick(QApplication::focusWidget(), press % 7 == 6 ? Qt::Key_Backtab : Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY2(focused && host->isAncestorOf(focused),
                     qPrintable(QStringLiteral("Tab %1 reached %2").arg(press + 1)
                                    .arg(focused ? focused->metaObject()->className() : "nothing")));
            reached.insert(focused);
        }
        // Staying inside would also hold if the focus never moved. More than five different
        // widgets show that Tab really travels.
        QVERIFY(reached.size() > 5);
        // Space on a control of the composer, not one that opens a menu or a chooser: the entry
        // mode already chosen.
        auto* mode = host->findChild<QWidget*>(QStringLiteral("composer-entry-mode"));
        QVERIFY(mode);
        // Tabs on until the focus is within the entry mode, with a limit so that a control Tab
        // does not reach fails the check below instead of looping forever.
        for (int press = 0; press < 60 && !mode->isAncestorOf(QApplication::focusWidget()); ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(mode->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Checked after sixty-odd Tab presses and the Space: none of them pressed the button
        // behind.
        QCOMPARE(pressedBehind, 0);

        // A new form without edits goes back at once; the focus returns to the page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(outcome->done);
        QTRY_VERIFY(search->hasFocus());
    }

    void theComposerDialogEndsWithItsContent_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }

    // In a tall window and with many lines alike, the composer's body ends under its closing
    // fields: no blank band follows them.
    void theComposerDialogEndsWithItsContent()
    {
        QFETCH(int, width);
        QWidget window;
        window.resize(width, 1000);
        window.show();
        // Opened with the composer's own wiring, as the item area takes part in the height that is
        // measured here.
        auto outcome = track(openOrderForm(&window, m_demo->api(), {.me = m_me}));
        QTRY_VERIFY(window.findChild<OrderComposerHost*>());
        auto* host = window.findChild<OrderComposerHost*>();
        QVERIFY(host->asDialog());
        OrderComposer* composer = host->composer();
        // Waits for the number, the staff list and the end of the loading. Content that arrives
        // later could change the height after it has been measured.
        QTRY_VERIFY(!composer->state().form().numberCtrl.isEmpty() && !composer->state().form().staff.empty() && !composer->state().busy());
        QWidget* closing = shown<QWidget>(composer, "composer-closing-panel");
        QVERIFY(closing);
        // The agent's and transport's list marks are the drop-downs' own chevrons, not smaller.
        QLabel* chevron = nullptr;
        // The chevron is found as the label carrying a picture, since it is looked for by what it
        // shows and not by a name. If several carry one, the last is taken.
        for (auto* label : composer->findChild<QWidget*>(QStringLiteral("composer-payment-terms"))->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) chevron = label;
        QVERIFY(chevron);
        for (const char* name : {"composer-agent-list", "composer-transport-list"}) {
            auto* list = composer->findChild<QToolButton*>(QString::fromLatin1(name));
            QVERIFY(list);
            // Measured in device-independent pixels, so the comparison holds on a scaled screen,
            // where the picture itself has more pixels than the icon size says.
            QCOMPARE(list->iconSize(), chevron->pixmap().deviceIndependentSize().toSize());
            QCOMPARE(list->size(), list->iconSize());
        }
        // Scrolled to its end, the body shows only its own bottom margin under the closing panel.
        QScrollBar* bar = composer->bodyArea()->verticalScrollBar();
        // Scrolls to the end, then measures from the lower edge of the closing panel to the lower
        // edge of the view. With a view 700 high and the panel ending at 676, 24 are blank. The
        // scrolling is a side effect the next picture relies on.
        const auto blankBelow = [&] {
            bar->setValue(bar->maximum());
            QWidget* viewport = composer->bodyArea()->viewport();
            return viewport->height() - (closing->mapTo(viewport, QPoint(0, closing->height())).y());
        };
        QTRY_VERIFY(stillForShot(window));
        saveShot(window, QStringLiteral("order_composer_dialog_new_%1").arg(width));
        // The allowance is the body's own bottom margin plus a hair for rounding. The wait is
        // there because the layout may still settle, and each try measures anew.
        QTRY_VERIFY2_WITH_TIMEOUT(blankBelow() <= Space::xxl + Space::hair,
                                  qPrintable(QStringLiteral("%1 blank").arg(blankBelow())), kPatienceMs);
        saveShot(window, QStringLiteral("order_composer_dialog_new_end_%1").arg(width));
        // Back to the top, undoing the scrolling of the measurement before lines are added.
        bar->setValue(0);

        // Many lines: the body scrolls, and still ends with the closing fields.
        OrderComposerState& state = composer->state();
        // Twelve loose lines with quantities from 1 to 12 make the body far taller than the
        // window.
        for (int i = 0; i < 12; ++i) {
            ProductLineOptions loose;
            loose.quantity = i + 1;
            state.formForTests().lines.push_back(OrderLineDraft::fromProduct(m_article, QStringLiteral("unit"), state.form().rateSource, loose));
        }
        emit state.changed();
        // The cards are laid out after the signal. Measuring before the scroll range has grown
        // would test the short form a second time.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 1000, kPatienceMs);
        QTRY_VERIFY2_WITH_TIMEOUT(blankBelow() <= Space::xxl + Space::hair,
                                  qPrintable(QStringLiteral("%1 blank").arg(blankBelow())), kPatienceMs);
        QTRY_VERIFY(stillForShot(window));
        saveShot(window, QStringLiteral("order_composer_dialog_lines_end_%1").arg(width));
        // The added lines and the draft are taken away again, so that Back closes without a
        // question and the next data row starts without a draft banner.
        state.formForTests().lines.clear();
        emit state.changed();
        state.discardLocalDraft();
        QVERIFY(pressBack(composer));
        QTRY_VERIFY(outcome->done);
    }

    void articlesAskNewOrExisting()
    {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        const QStringList ids{QString::fromStdString(stringAt(m_article, "id"))};
        // A customer with order forms: the one of a demo order.
        const Json draft = orderWithStatus(m_demo->api(), "Draft");
        // Only the id and the company are needed to list the customer's order forms, so the record
        // is cut down to these two.
        const Json buyer{{"id", draft["leadId"]}, {"company", draft["company"]}};

        // Dismissed: false, no composer.
        auto dismissed = track(openOrderForm(&window, m_demo->api(), {.articleIds = ids, .me = m_me}, testWiring(buyer)));
        QTRY_VERIFY(window.findChild<DialogFrame*>("order-form-choice"));
        window.findChild<DialogFrame*>("order-form-choice")->reject();
        QTRY_VERIFY(dismissed->done);
        QCOMPARE(dismissed->value, std::optional<bool>(false));
        QVERIFY(!window.findChild<OrderComposerHost*>());

        // New: the composer opens without a customer, with the articles handed on.
        auto fresh = track(openOrderForm(&window, m_demo->api(), {.articleIds = ids, .me = m_me}, testWiring(buyer)));
        QTRY_VERIFY(window.findChild<QPushButton*>("order-form-choice-new"));
        DialogFrame* choice = window.findChild<DialogFrame*>("order-form-choice");
        QTRY_VERIFY(stillForShot(*choice));
        saveShot(*choice->card(), QStringLiteral("order_form_choice"));
        window.findChild<QPushButton*>("order-form-choice-new")->click();
        QTRY_VERIFY(window.findChild<OrderComposerHost*>());
        OrderComposer* composer = window.findChild<OrderComposerHost*>()->composer();
        // The articles are handed on in the setup, while the customer and the existing order stay
        // empty: choosing "new" must not take over the buyer the wiring would have picked.
        QCOMPARE(composer->state().setup().articleIds, ids);
        QVERIFY(!composer->state().form().customer);
        QVERIFY(!composer->state().setup().existing);
        QVERIFY(pressBack(composer));
        QTRY_VERIFY(fresh->done);
        QCOMPARE(fresh->value, std::optional<bool>(false));

        // A picker closed without a customer: false, no order form asked for.
        OrderComposerWiring noPick = testWiring(buyer);
        // An empty answer is what a picker gives when it is closed, unlike the list of one that
        // the wiring normally returns.
        noPick.pickCustomer = [](QWidget*, SalesApi&) -> QCoro::Task<std::optional<std::vector<Json>>> {
            co_return std::nullopt;
        };
        auto unpicked = track(openOrderForm(&window, m_demo->api(), {.articleIds = ids, .me = m_me}, noPick));
        QTRY_VERIFY(window.findChild<QPushButton*>("order-form-choice-existing"));
        window.findChild<QPushButton*>("order-form-choice-existing")->click();
        QTRY_VERIFY(unpicked->done);
        QCOMPARE(unpicked->value, std::optional<bool>(false));
        // Without a customer there is nothing to list, so the call has to end before that dialog
        // is opened.
        QVERIFY(!window.findChild<DialogFrame*>("order-forms-dialog"));

        // The customer's order forms closed without a tap: false.
        auto untapped = track(openOrderForm(&window, m_demo->api(), {.articleIds = ids, .me = m_me}, testWiring(buyer)));
        QTRY_VERIFY(window.findChild<QPushButton*>("order-form-choice-existing"));
        window.findChild<QPushButton*>("order-form-choice-existing")->click();
        QTRY_VERIFY(window.findChild<DialogFrame*>("order-forms-dialog"));
        window.findChild<DialogFrame*>("order-forms-dialog")->reject();
        QTRY_VERIFY(untapped->done);
        QCOMPARE(untapped->value, std::optional<bool>(false));

        // A tapped order opens in full with the articles; saving it closes with true.
        auto saved = track(openOrderForm(&window, m_demo->api(), {.articleIds = ids, .me = m_me}, testWiring(buyer)));
        QTRY_VERIFY(window.findChild<QPushButton*>("order-form-choice-existing"));
        window.findChild<QPushButton*>("order-form-choice-existing")->click();
        QTRY_VERIFY(window.findChild<OrderFormsPanel*>());
        OrderFormsPanel* panel = window.findChild<OrderFormsPanel*>();
        QTRY_VERIFY(!panel->state().loading() && !panel->state().items().empty());
        DialogFrame* forms = window.findChild<DialogFrame*>("order-forms-dialog");
        QVERIFY(forms->windowTitle().startsWith(QStringLiteral("Order forms · ")));
        QTRY_VERIFY(stillForShot(*forms));
        saveShot(*forms, QStringLiteral("order_forms_dialog"));
        // Rounded and with a margin under the panel, though it has no action row.
        const QString fault = dialogCardEndFault(*forms);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // A maximum of 0 means that the dialog's body has nothing to scroll: the panel fits into
        // the card.
        QCOMPARE(forms->bodyArea()->verticalScrollBar()->maximum(), 0);
        QCOMPARE(forms->card()->height(), 520);
        // A draft of the customer's, so the other tests' pending and decided orders stay as they are.
        QList<QWidget*> rows;
        for (QWidget* row : panel->findChildren<QWidget*>("order-form-row"))
            if (standing(row)) rows << row;
        const auto& listed = panel->state().items();
        // The row to click is found by its index in the items, which is valid only if there is one
        // standing row per item.
        QCOMPARE(qsizetype(listed.size()), rows.size());
        const auto at = std::find_if(listed.begin(), listed.end(), [](const Json& o) { return stringAt(o, "status") == "Draft"; });
        QVERIFY(at != listed.end());
        // A copy, because the list belongs to a panel that may go once a row has been clicked,
        // while the id is still needed afterwards.
        const Json tapped = *at;
        QTest::mouseClick(rows.at(at - listed.begin()), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<OrderComposerHost*>());
        composer = window.findChild<OrderComposerHost*>()->composer();
        QCOMPARE(textAt(*composer->state().setup().existing, "id"), textAt(tapped, "id"));
        // The composer must get the full order, with its lines, rather than just the entry that
        // stood in the list.
        QVERIFY(presentAt(*composer->state().setup().existing, "lines"));
        QCOMPARE(composer->state().setup().articleIds, ids);
        QTRY_VERIFY(!composer->state().form().lines.empty());
        // The seeded articles are still loading while the composer is busy.
        QTRY_VERIFY(!composer->state().busy() && shown<QPushButton>(composer, "composer-save-draft") &&
                    shown<QPushButton>(composer, "composer-save-draft")->isEnabled());
        // Saving closes the composer, and the waiting call answers true, unlike the four ways
        // above that ended without a save.
        shown<QPushButton>(composer, "composer-save-draft")->click();
        QTRY_VERIFY(saved->done);
        QCOMPARE(saved->value, std::optional<bool>(true));
    }

    void orderFormsPageAtFortyAndReloadOnAChange()
    {
        // A customer of its own with 40 order forms, then 41.
        const Json customer = itemsOf(answerOf(m_demo->api(), QStringLiteral("/customer-directory"))).back();
        const QString customerId = QString::fromStdString(stringAt(customer, "id"));
        // Asks the service for the total on each call, so the loop below fills up to 40 whatever
        // the demo data already holds for this customer.
        const auto countOf = [&] {
            return answerOf(m_demo->api(), QStringLiteral("/order-forms?q=&page=0&customerId=") + customerId)
                .value("total", std::int64_t(0));
        };
        while (countOf() < 40) QVERIFY(saveOrderFor(m_demo->api(), customer));
        // The loop stops at 40 but cannot take orders away. A demo customer with more would fail
        // here, before the paging checks become meaningless.
        QCOMPARE(countOf(), std::int64_t(40));

        OrderFormsPanel panel(m_demo->api(), customerId, [](const Json&) {});
        panel.resize(560, 800);
        panel.show();
        QTRY_VERIFY(!panel.state().loading());
        QCOMPARE(panel.state().total(), 40);
        QCOMPARE(panel.state().items().size(), std::size_t(40));
        // Forty fit on one page, so there is nothing to page through and the bar stays away. The
        // 41st below brings it in.
        QVERIFY(!shown<QWidget>(&panel, "order-forms-paging"));

        // One more, announced as a workspace change: the page reloads with the same search.
        const int before = panel.state().generation();
        QVERIFY(saveOrderFor(m_demo->api(), customer));
        QTRY_VERIFY(panel.state().generation() > before && !panel.state().loading());
        QCOMPARE(panel.state().total(), 41);
        QVERIFY(shown<QWidget>(&panel, "order-forms-paging"));
        QVERIFY(shown<QPushButton>(&panel, "order-forms-next")->isEnabled());
        QVERIFY(!shown<QPushButton>(&panel, "order-forms-previous")->isEnabled());
        // The label counts pages from 1, the state from 0: "Page 1" is page() == 0, and after
        // "next" page() is 1.
        QCOMPARE(shown<QLabel>(&panel, "order-forms-page")->text(), QStringLiteral("Page 1 · 41 order forms"));
        shown<QPushButton>(&panel, "order-forms-next")->click();
        QTRY_VERIFY(!panel.state().loading() && panel.state().page() == 1);
        // 41 orders at 40 per page leave one for the second page, which is also the last, so only
        // "previous" remains enabled.
        QCOMPARE(panel.state().items().size(), std::size_t(1));
        QVERIFY(!shown<QPushButton>(&panel, "order-forms-next")->isEnabled());
        QVERIFY(shown<QPushButton>(&panel, "order-forms-previous")->isEnabled());
        saveShot(*shown<QWidget>(&panel, "order-forms-paging"), QStringLiteral("order_forms_panel_paging"));

        // Typing pauses before one load of the first page.
        panel.searchField()->setText(QStringLiteral("zz-no-such-order"));
        // Directly after typing, the search is still pending and nothing has been asked. This is
        // the pause that gathers several keystrokes into one request.
        QVERIFY(panel.state().searchPending());
        QTRY_VERIFY(!panel.state().searchPending() && !panel.state().loading());
        // The panel stood on the second page before the search. A new search has to start from the
        // first, or its results would be looked for beyond their end.
        QCOMPARE(panel.state().page(), 0);
        QCOMPARE(panel.state().total(), 0);
        QVERIFY(shown<QLabel>(&panel, "order-forms-page") == nullptr || !shown<QWidget>(&panel, "order-forms-paging"));
        QVERIFY(panel.state().requestPath().startsWith(QStringLiteral("/order-forms?q=zz-no-such-order&page=0&customerId=")));
        QTRY_VERIFY(stillForShot(panel));
        saveShot(panel, QStringLiteral("order_forms_panel_empty"));
        // Clearing the search brings back the full count of 41, which shows that the empty result
        // came from the search text.
        shown<QPushButton>(&panel, "order-forms-clear")->click();
        QTRY_VERIFY(!panel.state().loading() && panel.state().total() == 41);
    }

    // Down from the search reaches the order forms, the arrows move with the focused one kept in
    // view, Enter opens it; Tab reaches the list as one stop between the search and the paging.
    void orderFormsWorkFromTheKeyboard()
    {
        const Json customer = itemsOf(answerOf(m_demo->api(), QStringLiteral("/customer-directory"))).back();
        const QString customerId = QString::fromStdString(stringAt(customer, "id"));
        // Tops the customer up to twelve if needed, so the test also works when run on its own.
        // After the paging test the orders are already there and the loop does nothing.
        while (answerOf(m_demo->api(), QStringLiteral("/order-forms?q=&page=0&customerId=") + customerId)
                   .value("total", std::int64_t(0)) < 12)
            QVERIFY(saveOrderFor(m_demo->api(), customer));
        QStringList opened;
        QScrollArea area;
        auto* panel = new OrderFormsPanel(m_demo->api(), customerId, [&opened](const Json& order) { opened << textAt(order, "id"); });
        // setWidget() makes the scroll area the owner of the panel. The list of opened ids is
        // declared before the area, so it outlives the callback that writes to it.
        area.setWidget(panel);
        // At 260 high the view cannot show twelve rows, which is what makes the scrolling below
        // necessary.
        area.resize(560, 260);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_VERIFY(!panel->state().loading() && panel->state().items().size() >= 12);
        // Collects the standing rows anew on each call, as a reload of the panel replaces them.
        const auto rows = [&] {
            QList<QWidget*> standingRows;
            for (QWidget* row : panel->findChildren<QWidget*>("order-form-row"))
                if (standing(row)) standingRows << row;
            return standingRows;
        };
        // New rows show once the event loop turns, as they would before any key a person presses.
        QTRY_VERIFY(!rows().isEmpty() && rows().first()->isVisible());
        // At its natural height in a shorter view, as in the dialog's scrolling body.
        panel->resize(540, panel->sizeHint().height());
        QLineEdit* search = panel->searchField()->lineEdit();
        search->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), rows().first());
        // The focus starts on the first row, so ten presses of Down lead to index 10, the eleventh
        // row.
        for (int i = 0; i < 10; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QWidget* eleventh = rows().at(10);
        QCOMPARE(QApplication::focusWidget(), eleventh);
        QVERIFY(area.verticalScrollBar()->value() > 0);
        // The row's whole area is mapped into the view and has to lie inside it. A row that is
        // half visible fails, even though the view has scrolled.
        QVERIFY(area.viewport()->rect().contains(QRect(eleventh->mapTo(area.viewport(), QPoint(0, 0)), eleventh->size())));
        QTest::keyClick(eleventh, Qt::Key_Return);
        // Comparing the whole list proves that the row was opened once and that moving past the
        // other rows opened none of them.
        QCOMPARE(opened, QStringList{textAt(panel->state().items().at(10), "id")});

        // Home jumps from the eleventh row to the first; Up from there leaves the list for the
        // search, mirroring the Down that led into it.
        QTest::keyClick(eleventh, Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), search);
        QTest::keyClick(search, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rows().first());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // One stop: the next Tab leaves the list.
        QVERIFY(QApplication::focusWidget()->objectName() != QLatin1String("order-form-row"));
    }

    void orderFormRowTexts()
    {
        // The row's texts are made by plain functions of the record, so small hand-written records
        // are enough and no panel is needed.
        QCOMPARE(orderFormRowTitle(Json{{"number", "SO-0101"}, {"company", "Ganesh Traders"}}),
                 QStringLiteral("SO-0101 · Ganesh Traders"));
        QCOMPARE(orderFormRowSubtitle(Json{{"status", "Draft"}}), QStringLiteral("Draft · Delivery: To confirm"));
        QCOMPARE(orderFormRowSubtitle(Json{{"status", "Accepted"}, {"deliveryDate", "2027-01-15"}}),
                 QStringLiteral("Accepted · Delivery: 2027-01-15"));
        // No total in the record means no amount at all, not an amount of zero. This is what a
        // user without rates would see.
        QVERIFY(!orderFormRowAmount(Json{{"number", "SO-1"}}));
        QCOMPARE(orderFormRowAmount(Json{{"totalPaise", 123456}}).value_or(QString()), money(qint64(123456)));
    }

    // Takes pictures of the composer in its main states and, apart from the waits, compares
    // nothing. Its care goes into calm: a picture is taken only after loading has ended and the
    // screen stands still.
    void composerShot()
    {
        // One situation to draw. A null "existing" means a new form, and the api decides through
        // whose rights the order is seen.
        struct Case
        {
            const char* name;
            SalesApi* api;
            Json existing;
            Json me;
            bool withLines;
        };
        const Json pending = orderWithStatus(m_demo->api(), "Pending approval");
        const Json rejected = orderWithStatus(m_demo->api(), "Rejected", true);
        const Json accepted = acceptedOrderOfTheTeammate();
        const std::vector<Case> cases{{"new", &m_demo->api(), Json(), m_me, false},
                                      {"with_lines", &m_demo->api(), Json(), m_me, true},
                                      {"pending_approver", &m_demo->api(), pending, m_me, false},
                                      {"rejected", &m_demo->api(), rejected, m_me, false},
                                      {"accepted_teammate", m_mate.get(), accepted, m_mateUser, false}};
        for (const Case& shot : cases) {
            // 1400 and 800 are drawn for all five cases, 700 for the one with lines only, as the
            // folded details are of interest there: 5 × 2 + 1 = 11 pictures.
            for (const int width : {1400, 800, 700}) {
                if (width == 700 && std::string(shot.name) != "with_lines") continue;
                auto shownForm = showComposer(*shot.api, width,
                                              shot.existing.is_object() ? std::optional<Json>(shot.existing) : std::nullopt,
                                              shot.me);
                OrderComposerState& state = shownForm.state();
                QTRY_VERIFY(!state.form().numberCtrl.isEmpty());
                // The local draft of an earlier case is not what this picture shows.
                if (state.drafts().pendingDraft()) state.discardLocalDraft();
                if (shot.withLines) {
                    state.applyCustomer(m_customer);
                    // Unlike in summaryTexts, the pieces per box are left to the article, since
                    // nothing here compares the totals.
                    for (const qint64 boxes : {3, 1}) {
                        ProductLineOptions packed;
                        packed.boxes = boxes;
                        state.formForTests().lines.push_back(
                            OrderLineDraft::fromProduct(m_article, QStringLiteral("pack"), state.form().rateSource, packed));
                    }
                    ProductLineOptions loose;
                    loose.quantity = 7;
                    state.formForTests().lines.push_back(OrderLineDraft::fromProduct(m_article, QStringLiteral("unit"), state.form().rateSource, loose));
                    state.formForTests().paymentTerms = QStringLiteral("Credit");
                    state.formForTests().creditDaysCtrl = QStringLiteral("30");
                    emit state.changed();
                    QTRY_VERIFY(state.form().customerContext.has_value());
                }
                // A saved order is complete in the form only when its lines are there and the
                // composer is no longer busy; a new form has no lines to wait for.
                if (shot.existing.is_object()) QTRY_VERIFY(!state.form().lines.empty() && !state.busy());
                // The defaults and the customer's history have come in.
                QTRY_VERIFY(!state.form().staff.empty());
                // The history is loaded for a chosen customer only. Waiting for it without one
                // would run into the timeout.
                if (state.form().customer) QTRY_VERIFY(state.form().customerContext.has_value());
                QTRY_VERIFY(!state.busy());
                QTRY_VERIFY(stillForShot(*shownForm.composer));
                saveShot(*shownForm.composer, QStringLiteral("order_composer_%1_%2").arg(shot.name).arg(width));
                // The lines added for the picture could be kept as a local draft, and the next new
                // form of the same user would then open with a banner.
                state.discardLocalDraft();
            }
        }
    }

private:
    // Saves one order for the customer through a composer state; true when it was saved.
    bool saveOrderFor(SalesApi& api, const Json& customer, const QString& status = QStringLiteral("Draft"))
    {
        // Works without a screen: the state alone loads its defaults, takes the customer and one
        // line of two pieces, and saves through the same path the buttons use.
        OrderComposerSetup setup;
        setup.api = &api;
        OrderComposerState state(setup);
        // start() comes before the form is filled, so that what it loads is in place when the
        // customer and the line are added.
        if (!settle(state.start()).ok()) return false;
        state.applyCustomer(customer);
        ProductLineOptions two;
        two.quantity = 2;
        Json article = m_article;
        state.formForTests().lines.push_back(OrderLineDraft::fromProduct(article, QStringLiteral("unit"), state.form().rateSource, two));
        OrderSaveOptions stay;
        stay.closeOnSave = false;
        const auto outcome = settle(state.save(status, stay));
        // Two questions are asked in this order: did the task end without an error, and was the
        // order saved. The value may be read only if the first holds. A refused save leaves its
        // reason in the state's error, which is logged because the caller learns just true or
        // false.
        if (outcome.ok() && !*outcome.value) qWarning() << "not saved:" << state.error().value_or(QString());
        return outcome.ok() && *outcome.value;
    }

    // An order the teammate submitted and the owner accepted, as the teammate reads it.
    Json acceptedOrderOfTheTeammate()
    {
        // Made once and remembered, as two tests need it and each making would add another order
        // and reserve its place in the lists. When a step fails nothing is remembered and a null
        // Json is returned, which the callers catch with is_object() or draw as a new form.
        if (m_accepted.is_object()) return m_accepted;
        OrderComposerSetup setup;
        setup.api = m_mate.get();
        OrderComposerState state(setup);
        if (!settle(state.start()).ok()) return Json();
        state.applyCustomer(m_customer);
        ProductLineOptions four;
        four.quantity = 4;
        // The article is fetched again through the teammate's connection, because m_article was
        // read by the owner. The line is thus built from the record this user really gets.
        const auto articles = itemsOf(answerOf(*m_mate, QStringLiteral("/order-forms/articles"), QStringLiteral("POST"),
                                               Json{{"ids", Json::array({m_article["id"]})}}));
        if (articles.empty()) return Json();
        state.formForTests().lines.push_back(OrderLineDraft::fromProduct(articles.front(), QStringLiteral("unit"), state.form().rateSource, four));
        OrderSaveOptions stay;
        stay.closeOnSave = false;
        // Submitted and not accepted: the decision is the owner's and follows as a separate
        // request over the other connection.
        const auto saved = settle(state.save(QStringLiteral("Pending approval"), stay));
        if (!saved.ok() || !*saved.value) {
            qWarning() << "not submitted:" << state.error().value_or(QString());
            return Json();
        }
        // The version sent along is the one the state holds after its save, so the decision
        // applies to exactly the order that was just submitted.
        const Json decided = answerOf(m_demo->api(), QStringLiteral("/order-forms/") + state.form().id + QStringLiteral("/decision"),
                                      QStringLiteral("POST"),
                                      Json{{"decision", "accept"}, {"overrideStockBlock", false}, {"expectedVersion", state.form().version}});
        if (stringAt(decided, "status") != "Accepted") {
            qWarning() << "not accepted:" << QString::fromStdString(decided.dump());
            return Json();
        }
        // Read back as the teammate and not taken from the owner's answer, since the two users may
        // be shown different fields.
        m_accepted = answerOf(*m_mate, QStringLiteral("/order-forms/") + state.form().id);
        return m_accepted;
    }

    // Declared first, so it is constructed before the other members and destroyed after them: the
    // data folder outlives the service and the connections that work in it.
    TemporaryDataRoot m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<SalesApi> m_mate;
    // The two user records go into the composer's setup as "me". They are also the source of the
    // scope under which local drafts are kept.
    Json m_me;
    Json m_mateUser;
    Json m_customer;
    Json m_article;
    // Null until acceptedOrderOfTheTeammate has succeeded once.
    Json m_accepted;
};

// Supplies main() with a QApplication, which the widgets need, and runs the class. As the class
// with Q_OBJECT is declared in a source file, its generated moc code has to be included after it.
QTEST_MAIN(TestOrderComposerScreen)
#include "test_order_composer_screen.moc"
