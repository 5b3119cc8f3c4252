// The order line card as a real widget: the stepper, typed fields and their rules, the stock and
// policy signals, opening and deleting, the narrow layout, rights (a teammate without rates never
// sees or sends one; a rate typed on a line whose rate was hidden is sent), lines beyond the free stock,
// a 300-line form whose edit redraws one card, and pictures of the card's looks.
#include "support/test_kit_support.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit.h"
#include "orders/composer/order_composer_state.h"
#include "orders/composer/order_line_card.h"
#include "orders/record_values.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Reads the article text through jsonLiteral and fills in id, name and sku only where the text
// leaves them out, so a case spells out just the fields it is about. Lines built without an id all
// belong to article "a-1", which the tests that sum quantities over one article rely on.
OrderLineDraft lineFrom(const char* articleText, const char* mode = "unit", ProductLineOptions options = {})
{
    Json article = jsonLiteral(articleText);
    if (!article.contains("id")) article["id"] = "a-1";
    if (!article.contains("name")) article["name"] = "Cotton kurta";
    if (!article.contains("sku")) article["sku"] = "KU-12";
    return OrderLineDraft::fromProduct(article, mode, "catalogue", options);
}

// Sets boxes along with the quantity, 1 unless told otherwise. A case that needs several boxes
// with the quantity left alone fills ProductLineOptions itself.
ProductLineOptions quantityOf(double quantity, qint64 boxes = 1)
{
    ProductLineOptions options;
    options.quantity = quantity;
    options.boxes = boxes;
    return options;
}

// Searches the whole tree below root and gives the first match, hidden widgets included, or null
// when there is none. While an old editor waits to be deleted, two widgets can carry the same
// name, so a caller who needs the visible one has to search for it.
template <typename T>
T* named(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

// Gives an empty string for a missing label, a hidden one and one without text alike, so comparing
// with QString() means "the user reads nothing here". Visibility is judged relative to root, so it
// doesn't depend on the window being on screen.
QString labelText(QWidget& root, const char* name)
{
    auto* label = named<QLabel>(root, name);
    return label && label->isVisibleTo(&root) ? label->text() : QString();
}

// False both for a widget hidden below root and for one that was never built, so a negative check
// accepts either way of leaving a control out.
bool shown(QWidget& root, const char* name)
{
    auto* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&root);
}

// Every text a widget tree shows.
QString allTexts(QWidget& root)
{
    QStringList texts;
    for (auto* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root)) texts << label->text();
    for (auto* edit : root.findChildren<QLineEdit*>())
        if (edit->isVisibleTo(&root)) texts << edit->text();
    return texts.join(QLatin1Char('|'));
}

// setText emits textChanged but not textEdited, so the edit reaches the state only through a
// handler that listens to every change. A missing field is recorded as a failure and ends this
// helper alone; the calling test goes on to its next line.
void typeInto(QWidget& card, const char* field, const QString& text)
{
    auto* input = named<InputField>(card, field);
    QVERIFY2(input, field);
    // The whole text at once, as a paste gives it: each change of the text is applied.
    input->lineEdit()->setText(text);
}

}  // namespace

// Each test builds a form and its cards with show(), acts on the real child widgets, then compares
// both what the card displays and what m_state holds. A slot ending in _data supplies the rows of
// the test that shares its name, and init() and cleanup() run around every row.
class TestOrderLineCard : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test creates an api or a state, so the environment variable, theme and
    // motion setting are in place for all of them.
    void initTestCase()
    {
        qputenv("NABRU_DATA_HOME", m_home.path().toUtf8());
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    // Every test and every data row gets its own server script and an api pointed at that server's
    // address. m_owner goes back to true here because signIn() clears it, and a later test would
    // otherwise inherit the teammate's role.
    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_routes->answer(QStringLiteral("/order-forms/articles"), 200, R"({"items":[]})");
        m_owner = true;
    }

    // The order follows who points at whom: the cards in m_host were given a reference to the
    // state, the state's setup holds a raw pointer to the api, and the api talks to the scripted
    // server. Releasing an earlier link first would leave the next one with a dangling reference.
    void cleanup()
    {
        m_host.reset();
        m_state.reset();
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    // One box or one unit a step; boxes never below 1, a unit quantity lowered only above 1.
    void theStepper_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("shown");  // count and unit after each of two presses
        // A quantity of 0.0 means "pass no options", so the line starts at its default of 1 box of
        // 6 pieces. Minus at 1 box changes nothing, so both presses read the same.
        QTest::newRow("one box, minus") << "pack" << 0.0 << "lineStepperMinus" << QStringList{"1 box", "6 pieces", "1 box", "6 pieces"};
        QTest::newRow("one box, plus") << "pack" << 0.0 << "lineStepperPlus" << QStringList{"2 boxes", "12 pieces", "3 boxes", "18 pieces"};
        QTest::newRow("one piece, minus") << "unit" << 1.0 << "lineStepperMinus" << QStringList{"1", "piece", "1", "piece"};
        // 1.5 is above 1, so the first press gives 0.5; 0.5 isn't above 1, so the second press
        // leaves it there.
        QTest::newRow("one and a half, minus") << "unit" << 1.5 << "lineStepperMinus" << QStringList{"0.5", "pieces", "0.5", "pieces"};
        QTest::newRow("two and a half, plus") << "unit" << 2.5 << "lineStepperPlus" << QStringList{"3.5", "pieces", "4.5", "pieces"};
    }

    // Press number n reads entries 2n and 2n+1 of the expected list: 0 and 1 after the first
    // press, 2 and 3 after the second. The last check takes "1" as first entry for the sign of the
    // untouched unit line; a box line reads "1 box" and so is expected to have a save pending even
    // when its count stays put.
    void theStepper()
    {
        QFETCH(QString, mode);
        QFETCH(double, quantity);
        QFETCH(QString, button);
        // This local list hides the free function shown() for the rest of the test, so visibility
        // has to be checked here through labelText().
        QFETCH(QStringList, shown);
        OrderLineDraft line = lineFrom("{'pricePaise':12000,'defaultPiecesPerBox':6}", mode.toLatin1().constData(),
                                       quantity > 0 ? quantityOf(quantity) : ProductLineOptions{});
        OrderLineCard& card = show({line});
        for (int press = 0; press < 2; ++press) {
            QTest::mouseClick(named<QToolButton>(card, button.toLatin1().constData()), Qt::LeftButton);
            QCOMPARE(labelText(card, "lineStepperCount"), shown[press * 2]);
            QCOMPARE(labelText(card, "lineStepperUnit"), shown[press * 2 + 1]);
        }
        // A unit line at 1 is left alone and saves nothing; a box line recomputes its quantity.
        QCOMPARE(m_state->draftSavePending(), shown[0] != QLatin1String("1"));
    }

    // Choosing "Direct unit" from the keys brings the quantity field a Tab away and keeps focus on
    // the choice; the keys then type the quantity.
    void theEntryModeChoiceKeepsTheKeysGoing()
    {
        OrderLineDraft line = lineFrom("{'pricePaise':12000,'defaultPiecesPerBox':6}", "pack", quantityOf(6, 1));
        OrderLineCard& card = show({line}, true);
        // The key events below go to whichever widget has the focus, so the window must be up
        // before the focus is set.
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        // named() finds hidden widgets too, so this says that in box mode the quantity field
        // doesn't exist at all, not merely that it is out of sight.
        QVERIFY(!named<InputField>(card, "lineQuantity"));
        named<Dropdown>(card, "lineEntryMode")->setFocus(Qt::TabFocusReason);
        // One Down key on the closed dropdown moves the choice from "pack" to "unit" and applies
        // it at once; no list is opened and no Enter is needed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(m_state->form().lines.front().entryMode, QStringLiteral("unit"));
        QVERIFY(QApplication::focusWidget());
        // Changing the mode replaces the editor, and the old one lives until the event loop turns.
        // For that time there can be two dropdowns of this name, and named() could return the
        // outgoing one, so the visible one is picked by hand.
        Dropdown* mode = nullptr;
        for (auto* choice : card.findChildren<Dropdown*>("lineEntryMode"))
            if (choice->isVisibleTo(&card)) mode = choice;
        // isAncestorOf is false for the widget itself, so this holds only when the focus is on a
        // child inside the new dropdown.
        QVERIFY(mode && mode->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* quantity = named<InputField>(card, "lineQuantity");
        QVERIFY(quantity && quantity->isEnabled());
        QCOMPARE(QApplication::focusWidget(), quantity->lineEdit());
        // Selecting everything first makes the 9 replace what the field already holds; without it
        // the digit would join the old number.
        QTest::keyClick(quantity->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(quantity->lineEdit(), "9");
        QCOMPARE(m_state->form().lines.front().quantity, 9.0);
        // The editor that was replaced goes once the event loop turns.
        QTRY_COMPARE(card.findChildren<QWidget*>("lineEditor").size(), 1);
    }

    // Typed numbers: what the rule refuses leaves the line and the typed text alone.
    void typedFields_data()
    {
        // The "after" column lists only the fields a row is about; the others aren't compared. Box
        // rows start from 1 box of 6 pieces, and rate rows from 15000 paise on an article whose
        // catalogue price is 12000.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Json>("after");
        QTest::newRow("boxes 0") << "pack" << "lineBoxes" << "0" << jsonLiteral("{'boxes':1,'quantity':6}");
        QTest::newRow("boxes abc") << "pack" << "lineBoxes" << "abc" << jsonLiteral("{'boxes':1,'quantity':6}");
        // The quantity follows the boxes: 3 boxes of 6 pieces make 18.
        QTest::newRow("boxes 3") << "pack" << "lineBoxes" << "3" << jsonLiteral("{'boxes':3,'quantity':18}");
        // A fraction is accepted per box, and 1 box of 2.5 gives a quantity of 2.5.
        QTest::newRow("per box 2.5") << "pack" << "linePiecesPerBox" << "2.5" << jsonLiteral("{'piecesPerBox':2.5,'quantity':2.5}");
        // All four decimals are kept; a quantity isn't rounded to the two places a rate is held
        // to.
        QTest::newRow("quantity as typed") << "unit" << "lineQuantity" << "2.3456" << jsonLiteral("{'quantity':2.3456}");
        QTest::newRow("quantity -1") << "unit" << "lineQuantity" << "-1" << jsonLiteral("{'quantity':1}");
        // 12.345 rupees would be 1234.5 paise, which is no whole number, so the line keeps its
        // 15000.
        QTest::newRow("rate of three decimals") << "unit" << "lineRateField" << "12.345"
                                                << jsonLiteral("{'ratePaise':15000,'rateOverridden':false}");
        // 120 rupees are 12000 paise, equal to the catalogue price, so typing that figure puts the
        // line back on the catalogue rate instead of marking it as overridden.
        QTest::newRow("the catalogue rate") << "unit" << "lineRateField" << "120"
                                            << jsonLiteral("{'ratePaise':12000,'rateSource':'catalogue','rateOverridden':false}");
        // 99.5 rupees are 9950 paise, which differs from 12000, so the source turns to "custom"
        // and the override flag is set.
        QTest::newRow("another rate") << "unit" << "lineRateField" << "99.5"
                                      << jsonLiteral("{'ratePaise':9950,'rateSource':'custom','rateOverridden':true}");
        // Only the value stored in the line is trimmed. The field must go on showing the blanks,
        // or the text would shift under the cursor while someone types.
        QTest::newRow("size trimmed") << "unit" << "lineSize" << " XL " << jsonLiteral("{'size':'XL'}");
        QTest::newRow("note as typed") << "unit" << "lineNoteField" << "pack in pairs " << jsonLiteral("{'lineNote':'pack in pairs '}");
    }

    void typedFields()
    {
        QFETCH(QString, mode);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(Json, after);
        OrderLineDraft line = lineFrom("{'pricePaise':12000,'defaultPiecesPerBox':6}", mode.toLatin1().constData());
        // The starting rate is set apart from the catalogue's 12000 so that both outcomes can be
        // seen: a refused entry leaves 15000, and typing 120 visibly changes it.
        line.ratePaise = 15000;
        line.rateOverridden = false;
        OrderLineCard& card = show({line}, true);
        typeInto(card, field.toLatin1().constData(), typed);
        const Json fields = lineJson(m_state->form().lines.front());
        // On a mismatch the message gives the key and the value the line really holds, since one
        // row can check several fields.
        for (const auto& [key, value] : after.items())
            QVERIFY2(fields[key] == value, qPrintable(QString::fromStdString(key + ": " + fields[key].dump())));
        // The card redraws after an accepted edit, and that redraw must not rewrite the field
        // being typed in. The same holds for a refused entry, whose text stays as typed.
        QCOMPARE(named<InputField>(card, field.toLatin1().constData())->text(), typed);
    }

    // A line added while its rate was hidden: the owner sees an empty rate field and no
    // placeholder, and the rate typed there is sent and counted.
    void aRateTypedOnAHiddenLineIsSent()
    {
        OrderLineDraft line = lineFrom("{}");  // no rate was given to the one who added it
        QVERIFY(line.rateHidden);
        m_routes->answer(QStringLiteral("/order-forms/articles"), 200, R"({"items":[]})");
        OrderLineCard& card = show({line}, true);
        QCOMPARE(named<InputField>(card, "lineRateField")->text(), QString());
        QCOMPARE(labelText(card, "lineRate"), QStringLiteral("Rate not set"));
        QCOMPARE(labelText(card, "lineTotal"), money(qint64(0)));
        // While the rate is hidden the key is left out of the request altogether; it isn't sent as
        // zero, although the card's total reads as zero.
        QVERIFY(!m_state->form().lines.front().toApiJson().contains("ratePaise"));

        // 150 rupees become 15000 paise, and with a quantity of one piece the form's total is
        // 15000 as well.
        typeInto(card, "lineRateField", QStringLiteral("150"));
        const OrderLineDraft& typed = m_state->form().lines.front();
        QVERIFY(!typed.rateHidden);
        // The fallback of 0 turns a missing key into a failed comparison with 15000.
        QCOMPARE(typed.toApiJson().value("ratePaise", std::int64_t(0)), std::int64_t(15000));
        QCOMPARE(typed.rateSource, QStringLiteral("custom"));
        QCOMPARE(m_state->totals().totalPaise, qint64(15000));
        QCOMPARE(labelText(card, "lineRate"), money(qint64(15000)) + QStringLiteral("/piece *"));
    }

    // A teammate without rates: no total, no rate field, no apply button, no rupee anywhere,
    // and no way to set a rate that would be sent.
    void aTeammateWithoutRatesNeverSeesOrSendsOne()
    {
        // The override right is granted on purpose while "catalogue.rates" is not: being allowed
        // to change rates must not open them to someone who may not see them.
        signIn(R"(["orders.create","orders.override_rate"])");
        OrderLineDraft line = lineFrom("{}");
        OrderLineCard& card = show({line}, true);
        QVERIFY(!shown(card, "lineTotal"));
        QVERIFY(!shown(card, "lineRateField"));
        QVERIFY(!shown(card, "lineRateBasis"));
        QVERIFY(!shown(card, "lineApplyRateButton"));
        QVERIFY2(!allTexts(card).contains(QStringLiteral("₹")), qPrintable(allTexts(card)));
        // Calls the state directly, past the card, to show that the refusal doesn't rest on the
        // field being hidden. editLine returns false and the line still has no rate to send.
        QVERIFY(!m_state->editLine(line.lineId, OrderComposerState::LineField::Rate, QStringLiteral("150")));
        QVERIFY(!m_state->form().lines.front().toApiJson().contains("ratePaise"));
        QVERIFY(m_state->ctrlsFor(m_state->form().lines.front()).rateCtrl.isEmpty());
    }

    void aRateLockedByTheOwner()
    {
        // The reverse of the teammate without rates: this one may see rates but lacks the override
        // right. So the rate and total are visible, both rate controls are disabled, and the
        // button that applies a rate is absent.
        signIn(R"(["catalogue.rates"])");
        OrderLineCard& card = show({lineFrom("{'pricePaise':12000}")}, true);
        QVERIFY(shown(card, "lineRateLocked"));
        QCOMPARE(labelText(card, "lineRateLocked"), QStringLiteral("Locked by owner"));
        QVERIFY(!named<InputField>(card, "lineRateField")->isEnabled());
        QVERIFY(!named<Dropdown>(card, "lineRateBasis")->isEnabled());
        QVERIFY(!shown(card, "lineApplyRateButton"));
        QVERIFY(shown(card, "lineTotal"));
    }

    // The danger border, the zero-stock tag and the stock line, counting the whole form's
    // quantity of the article against its free stock.
    void stockSignals_data()
    {
        QTest::addColumn<QString>("article");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<QString>("zeroTag");
        QTest::addColumn<QString>("overTag");
        QTest::addColumn<QString>("stock");
        // 12 are asked for and 10 are free, so the line is over. The free quantity decides here,
        // not the balance of 14, which would have covered it.
        QTest::newRow("beyond free stock")
            << "{'availabilityPolicy':'stock_only','tallyBalance':14,'netAvailableQty':10}" << 12.0 << true << QString()
            << "Over free stock" << "Stock: 14 (Free: 10)";
        // 10 against 10 free is the limit itself and still fine; only more than the free stock
        // raises the alarm.
        QTest::newRow("within free stock")
            << "{'availabilityPolicy':'stock_only','tallyBalance':14,'netAvailableQty':10}" << 10.0 << false << QString()
            << QString() << "Stock: 14 (Free: 10)";
        // The zero-stock tag says it already.
        QTest::newRow("stock only, nothing free")
            << "{'availabilityPolicy':'stock_only','tallyBalance':5,'netAvailableQty':0}" << 1.0 << true << "0 Free Stock"
            << QString() << "Stock: 5 (Free: 0)";
        // No policy is given, yet the alarm is raised: nothing free is flagged whatever the
        // policy, while exceeding a free stock above zero matters for stock-only articles.
        QTest::newRow("no free stock") << "{'tallyBalance':5,'netAvailableQty':0}" << 1.0 << true << "0 Free Stock"
                                       << QString() << "Stock: 5 (Free: 0)";
        // Without a free quantity in the article the stock line leaves out the "(Free: ...)" part,
        // and the tag speaks of stock instead of free stock.
        QTest::newRow("no stock") << "{'tallyBalance':0}" << 1.0 << true << "0 Stock" << QString() << "Stock: 0";
        // The same 12 against 10 as in the first row, but without the stock-only policy there is
        // neither alarm nor tag.
        QTest::newRow("can produce beyond") << "{'tallyBalance':14,'netAvailableQty':10}" << 12.0 << false << QString()
                                            << QString() << "Stock: 14 (Free: 10)";
    }

    void stockSignals()
    {
        QFETCH(QString, article);
        QFETCH(double, quantity);
        QFETCH(bool, alarm);
        QFETCH(QString, zeroTag);
        QFETCH(QString, overTag);
        QFETCH(QString, stock);
        OrderLineCard& card = show({lineFrom(article.toLatin1().constData(), "unit", quantityOf(quantity))});
        QCOMPARE(card.model().alarm, alarm);
        QCOMPARE(labelText(card, "lineZeroStockTag"), zeroTag);
        QCOMPARE(labelText(card, "lineOverFreeTag"), overTag);
        QCOMPARE(labelText(card, "lineStock"), stock);
        // In every row the stock is the sole cause of the alarm, so the card's overall flag and
        // its stock flag must agree.
        QCOMPARE(card.model().stockAlarm, alarm);
    }

    void policyChips_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("label");
        QTest::newRow("stock only") << "stock_only" << "Stock only";
        QTest::newRow("ask owner") << "ask_owner" << "Ask office";
        // "made_to_order" stands for any value the card has no wording for; such values fall back
        // to "Can produce".
        QTest::newRow("anything else") << "made_to_order" << "Can produce";
    }

    void policyChips()
    {
        QFETCH(QString, policy);
        QFETCH(QString, label);
        Json article = Json::object();
        article["availabilityPolicy"] = policy.toStdString();
        OrderLineCard& card = show({lineFrom(article.dump().c_str())});
        QCOMPARE(labelText(card, "linePolicyChip"), label);
    }

    // A teammate without the override may still step and type a stock-only article beyond its
    // free stock: the form holds it, and both cards of the article say it is over (their sum
    // counts, as the service's does). Only submitting is refused.
    void theCardsOfAnArticleBeyondItsFreeStock()
    {
        // The stepper and typed edits below have to work with these rights alone. signIn() comes
        // before show(), which passes the owner flag on to the state.
        signIn(R"(["orders.create","orders.stock_show_policy","orders.stock_show_tally","orders.stock_show_reserved"])");
        const char* article = "{'availabilityPolicy':'stock_only','tallyBalance':3,'netAvailableQty':3}";
        // Both lines are of article "a-1"; the size keeps them apart as separate lines while their
        // quantities still add up against the same 3 free pieces.
        ProductLineOptions large = quantityOf(2);
        large.size = QStringLiteral("L");
        show({lineFrom(article, "unit", quantityOf(1)), lineFrom(article, "unit", large)});
        const auto cards = m_host->findChildren<OrderLineCard*>();
        QCOMPARE(cards.size(), 2);
        // 1 + 2 makes exactly the 3 that are free, so neither card carries the tag yet.
        for (OrderLineCard* card : cards) QCOMPARE(labelText(*card, "lineOverFreeTag"), QString());
        // Attached after show(), so only notices caused by the two edits are counted.
        QSignalSpy notices(m_state.get(), &OrderComposerState::notice);
        // The first line goes to 2, for a sum of 4 against 3 free. The edit below brings the
        // second to 3 and the sum to 5. Each first line quantity of 2 would fit on its own, so its
        // tag proves that the sum is what counts.
        QTest::mouseClick(named<QToolButton>(*cards[0], "lineStepperPlus"), Qt::LeftButton);
        QCOMPARE(m_state->form().lines.front().quantity, 2.0);
        QVERIFY(m_state->editLine(m_state->form().lines[1].lineId, OrderComposerState::LineField::Quantity, QStringLiteral("3")));
        QCOMPARE(m_state->form().lines[1].quantity, 3.0);
        QCOMPARE(notices.count(), 0);
        for (OrderLineCard* card : cards) {
            QVERIFY(card->model().alarm);
            QCOMPARE(labelText(*card, "lineOverFreeTag"), QStringLiteral("Over free stock"));
        }
        QVERIFY(m_state->draftSavePending());
    }

    // A tap opens the card, another closes it; one card open at a time; deleting the open line
    // leaves none open, deleting another keeps it.
    void openingAndDeleting()
    {
        // show() takes a copy, so this vector keeps the line ids for the comparisons after lines
        // have been deleted from the form.
        const std::vector<OrderLineDraft> three{lineFrom("{'id':'a-1'}"), lineFrom("{'id':'a-2'}"), lineFrom("{'id':'a-3'}")};
        show(three);
        auto cards = m_host->findChildren<OrderLineCard*>();
        QCOMPARE(cards.size(), 3);
        QTest::mouseClick(named<QWidget>(*cards[1], "lineSummary"), Qt::LeftButton);
        QCOMPARE(m_state->form().expandedLineId, std::optional<QString>(three[1].lineId));
        QVERIFY(shown(*cards[1], "lineEditor"));
        QTest::mouseClick(named<QWidget>(*cards[0], "lineSummary"), Qt::LeftButton);
        QVERIFY(!shown(*cards[1], "lineEditor"));
        QVERIFY(shown(*cards[0], "lineEditor"));
        // Which card is open is a matter of view, not of the order, so opening and closing must
        // not schedule a save.
        QVERIFY(!m_state->draftSavePending());

        // The first card is the open one at this point, so deleting the third has to leave
        // expandedLineId as it is.
        QTest::mouseClick(named<QToolButton>(*cards[2], "removeLine"), Qt::LeftButton);
        QCOMPARE(int(m_state->form().lines.size()), 2);
        QCOMPARE(m_state->form().expandedLineId, std::optional<QString>(three[0].lineId));
        QVERIFY(m_state->draftSavePending());
        // Deleting the open line must clear expandedLineId, or it would name a line that is gone.
        // The middle line moves from index 1 to 0 in the form, but its card was created with the
        // line's id and so must keep showing the same line.
        QTest::mouseClick(named<QToolButton>(*cards[0], "removeLine"), Qt::LeftButton);
        QVERIFY(!m_state->form().expandedLineId);
        // The remaining card is still its line's.
        QCOMPARE(cards[1]->model().lineId, three[1].lineId);
        QVERIFY(cards[1]->isVisibleTo(m_host.get()));
    }

    void narrowWindows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("ownRow");
        // 640 is the first width with everything in one row; 639 is the last at which the actions
        // get a row of their own. The two rows pin both sides of that limit.
        QTest::newRow("639") << 639 << true;
        QTest::newRow("640") << 640 << false;
    }

    void narrowWindows()
    {
        QFETCH(int, width);
        QFETCH(bool, ownRow);
        // The width given is that of the host window, not of the card, which is narrower by the
        // column's margins.
        OrderLineCard& card = show({lineFrom("{'pricePaise':12000}")}, false, width);
        QCOMPARE(shown(card, "lineActionsRow"), ownRow);
        QVERIFY(shown(card, "lineStepper"));
        QVERIFY(shown(card, "removeLine"));
    }

    // A read-only form shows each line's quantity but no stepper buttons, delete or editable
    // fields; without rates the quantity is all that stands at the end of the card.
    void aReadOnlyForm()
    {
        signIn(R"(["catalogue.rates"])");
        // The saved order's own "lines" are empty and don't matter here: the card comes from the
        // line passed as the first argument.
        OrderLineCard& card = show({lineFrom("{'pricePaise':12000}")}, true, 1400,
                                   jsonLiteral("{'id':'o-1','status':'Accepted','version':1,'lines':[]}"));
        QVERIFY(shown(card, "lineStepperCount"));
        QVERIFY(!shown(card, "lineStepperMinus") && !shown(card, "lineStepperPlus"));
        QVERIFY(!shown(card, "removeLine"));
        // The card is open, so the size field exists; it is disabled rather than removed, and its
        // content can still be read.
        QVERIFY(!named<InputField>(card, "lineSize")->isEnabled());
        QVERIFY(shown(card, "lineTotal"));
    }

    void aReadOnlyFormWithoutRatesStillShowsQuantities_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 639;
    }

    void aReadOnlyFormWithoutRatesStillShowsQuantities()
    {
        QFETCH(int, width);
        // An empty list of rights: no rates and nothing about stock either, the barest card a
        // teammate can get.
        signIn(R"([])");
        OrderLineCard& card = show({lineFrom("{'pricePaise':12000}")}, true, width,
                                   jsonLiteral("{'id':'o-1','status':'Accepted','version':1,'lines':[]}"));
        QVERIFY(shown(card, "lineStepperCount"));
        // A visible label can still be blank, so the text is checked as well.
        QVERIFY(!named<QLabel>(card, "lineStepperCount")->text().isEmpty());
        QVERIFY(!shown(card, "lineTotal"));
    }

    // The barcode editor: the saved article enters the cache and gives an empty line its code.
    void theBarcodeEditor()
    {
        OrderLineDraft line = lineFrom("{'pricePaise':12000}");
        // The code returned by the editor goes only into a line that has none.
        line.barcode.clear();
        // The lambda is moved into the state with the dialogs, so the count is held through a
        // shared pointer that both the test and the stored copy can reach.
        auto opened = std::make_shared<int>(0);
        OrderAddingDialogs dialogs;
        // Stands in for the dialog and answers at once. The article it returns has no name, and
        // its barcode has blanks around it, so the checks below can tell merging from replacing
        // and see the trimming.
        dialogs.barcodeEditor = [opened](QWidget*, QPointer<SalesApi>, Json article) -> QCoro::Task<std::optional<Json>> {
            ++*opened;
            Json saved = Json::object();
            saved["id"] = article["id"];
            saved["barcode"] = " 8901234 ";
            saved["variantBarcodes"] = jsonLiteral("[{'code':'V1'},{'code':'V2'}]");
            co_return saved;
        };
        OrderLineCard& card = show({line}, true, 1400, std::nullopt, dialogs);
        // The cache entry has to be in place before the click: its name is the field that the
        // returned article lacks and that must survive.
        m_state->formForTests().articleCache["a-1"] = jsonLiteral("{'id':'a-1','name':'Cotton kurta','pricePaise':12000}");
        auto* button = named<QPushButton>(card, "lineBarcodesButton");
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Barcodes"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The editor is a coroutine, so its result may reach the line only after the click has
        // returned; hence the waiting comparison.
        QTRY_COMPARE_WITH_TIMEOUT(m_state->form().lines.front().barcode, QStringLiteral("8901234"), kPatienceMs);
        QCOMPARE(*opened, 1);
        QCOMPARE(textAt(m_state->form().articleCache.at("a-1"), "name"), QStringLiteral("Cotton kurta"));
        // The 2 is the number of entries in variantBarcodes. The button is looked up again on
        // every try because the card may have rebuilt it, which would leave the earlier pointer
        // stale.
        QTRY_COMPARE_WITH_TIMEOUT(named<QPushButton>(card, "lineBarcodesButton")->text(), QStringLiteral("Barcodes (2)"),
                                  kPatienceMs);
        // The line's barcode has changed, yet filling it from the saved article doesn't count as
        // an edit of the draft.
        QVERIFY(!m_state->draftSavePending());
    }

    // A form of 300 lines: a step on one card redraws that card alone, and the totals follow.
    void aFullFormRedrawsOnlyTheEditedCard()
    {
        std::vector<OrderLineDraft> lines;
        for (int i = 0; i < 300; ++i) {
            // Quantities run from 1000 to 1299, 344850 in all. At 99999999 paise each that is
            // about 3.4e13 paise before tax, far beyond 32 bits, so the totals are tested with
            // large sums too. The sizes keep the 300 lines distinct.
            ProductLineOptions options = quantityOf(1000 + i);
            options.size = QStringLiteral("S%1").arg(i);
            lines.push_back(lineFrom("{'pricePaise':99999999,'taxBps':1200}", "unit", options));
        }
        show(lines, false, 1400);
        const auto cards = m_host->findChildren<OrderLineCard*>();
        QCOMPARE(cards.size(), 300);
        // The counts are taken after show(), which itself makes the cards redraw, so only the
        // difference made by the step is compared.
        std::vector<int> before;
        for (const auto* card : cards) before.push_back(card->presentations());
        const qint64 total = m_state->totals().totalPaise;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(named<QToolButton>(*cards[150], "lineStepperPlus"), Qt::LeftButton);
        // Redraws that were posted rather than done at once must run before the counts are read;
        // otherwise a needless redraw of another card could go unnoticed.
        deliverPosted();
        // The time is only logged. The check is on the number of redraws, which doesn't vary with
        // the speed of the machine.
        qInfo("one step on a 300-line form took %lld ms", clock.elapsed());
        for (int i = 0; i < 300; ++i) QCOMPARE(cards[i]->presentations(), before[i] + (i == 150 ? 1 : 0));
        QVERIFY(m_state->totals().totalPaise > total);
        // The sum must still be accepted after the step, not merely have grown.
        QVERIFY(!m_state->totals().refusal);
    }

    // Pictures of the card's looks at the composer's two widths.
    void cardsShot_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("800") << 800;
    }

    void cardsShot()
    {
        QFETCH(int, width);
        // Each entry shows a different look, and the order matters: the code below opens entries 1
        // and 3 by index.
        std::vector<OrderLineDraft> looks;
        looks.push_back(lineFrom("{'name':'Cotton kurta','pricePaise':45000,'tallyBalance':120,'netAvailableQty':96}",
                                 "unit", quantityOf(12)));
        // Only the boxes are set, so the quantity comes from the article: 4 boxes of 6 make 24
        // pieces.
        ProductLineOptions packed;
        packed.boxes = 4;
        packed.size = QStringLiteral("M");
        packed.color = QStringLiteral("Indigo");
        looks.push_back(lineFrom("{'id':'a-2','sku':'SH-204','name':'Linen shirt','pricePaise':62000,"
                                 "'defaultPiecesPerBox':6,'availabilityPolicy':'ask_owner','tallyBalance':60}",
                                 "pack", packed));
        OrderLineDraft dozen = lineFrom("{'id':'a-3','sku':'HK-9','name':'Handkerchief','pricePaise':18000,'unit':'piece'}",
                                        "unit", quantityOf(36));
        // Basis and override flag are written straight into the draft, since the article text only
        // sets the price. 36 pieces are three whole dozens.
        dozen.rateBasis = QStringLiteral("dozen");
        dozen.rateOverridden = true;
        looks.push_back(dozen);
        // No price is given, so this line's rate is hidden; it is the one opened for the second
        // picture.
        looks.push_back(lineFrom("{'id':'a-4','sku':'DP-3','name':'Dupatta','tallyBalance':8}", "unit", quantityOf(2)));
        looks.push_back(lineFrom("{'id':'a-5','sku':'SR-77','name':'Banarasi silk saree','pricePaise':250000,"
                                 "'availabilityPolicy':'stock_only','tallyBalance':14,'netAvailableQty':10}",
                                 "unit", quantityOf(12)));
        // The long name and code show how the card copes when the text doesn't fit, above all at
        // the width of 800.
        looks.push_back(lineFrom("{'id':'a-6','sku':'LH-1100-XL-EMB','name':'Bridal lehenga choli with heavy zari "
                                 "embroidery, can-can skirt and matching net dupatta, festive collection','pricePaise':1850000}",
                                 "unit", quantityOf(1)));
        OrderLineDraft noted = lineFrom("{'id':'a-7','sku':'PJ-5','name':'Pyjama set','pricePaise':32000,'tallyBalance':0}",
                                        "unit", quantityOf(6));
        noted.lineNote = QStringLiteral("Deliver with the first lot, pack in pairs");
        looks.push_back(noted);
        show(looks, false, width);
        m_state->formForTests().expandedLineId = looks[1].lineId;  // one card open, as a user would see it
        // formForTests() changes the form without telling anyone, so the signal has to be sent by
        // hand for the cards to redraw.
        emit m_state->changed();
        // Waits until the host has come to rest, so that the picture doesn't catch a half-finished
        // change.
        QVERIFY(spinUntil([&] { return stillForShot(*m_host); }, kPatienceMs));
        saveShot(*m_host, QStringLiteral("order_line_cards_%1").arg(width));

        m_state->formForTests().expandedLineId = looks[3].lineId;
        emit m_state->changed();
        QVERIFY(spinUntil([&] { return stillForShot(*m_host); }, kPatienceMs));
        // The width is part of the name so that the two data rows don't overwrite each other's
        // pictures.
        saveShot(*m_host, QStringLiteral("order_line_cards_hidden_rate_open_%1").arg(width));
    }

    void cardsWithoutRatesShot()
    {
        // The stock rights are all there and only the rates are missing, so the pictures show
        // stock lines and tags without any amounts.
        signIn(R"(["orders.create","orders.stock_show_tally","orders.stock_show_reserved","orders.stock_show_policy"])");
        std::vector<OrderLineDraft> looks{lineFrom("{'name':'Cotton kurta','tallyBalance':12,'netAvailableQty':10}"),
                                          lineFrom("{'id':'a-2','name':'Linen shirt','availabilityPolicy':'stock_only',"
                                                   "'netAvailableQty':0,'tallyBalance':4}")};
        show(looks, true, 800);
        QVERIFY(spinUntil([&] { return stillForShot(*m_host); }, kPatienceMs));
        saveShot(*m_host, QStringLiteral("order_line_cards_no_rates_800"));
    }

private:
    // The lines on a form, a card for each in a window `width` wide; with `open`, the first card
    // is open.
    OrderLineCard& show(std::vector<OrderLineDraft> lines, bool open = false, int width = 1400,
                        std::optional<Json> existing = std::nullopt, OrderAddingDialogs dialogs = {})
    {
        // Call show() once per test, after signIn(), and with at least one line: the state is
        // replaced before the old window, whose cards refer to it, and the first card is returned
        // by dereferencing a pointer.
        OrderComposerSetup setup;
        setup.api = m_api.get();
        setup.isOwner = m_owner;
        setup.existing = std::move(existing);
        m_state = std::make_unique<OrderComposerState>(std::move(setup));
        // Read back from the state, because the local setup has been moved from.
        if (m_state->setup().existing) m_state->formForTests().savedOrder = m_state->setup().existing;
        m_state->setAddingDialogs(std::move(dialogs));
        // Writing the lines directly leaves no draft save pending, which lets the tests read
        // draftSavePending() as the result of their own clicks.
        m_state->formForTests().lines = std::move(lines);
        if (open && !m_state->form().lines.empty()) m_state->formForTests().expandedLineId = m_state->form().lines.front().lineId;

        m_host = std::make_unique<QWidget>();
        m_host->setObjectName(QStringLiteral("cardHost"));
        auto* scroll = new QScrollArea(m_host.get());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Has no parent yet; setWidget() below hands it to the scroll area, which then owns it
        // together with the cards.
        auto* column = new QWidget;
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
        stack->setSpacing(Space::sm);
        OrderLineCard* first = nullptr;
        // Cards are created in the order of the lines, so the lists that findChildren returns to
        // the tests can be indexed by line number.
        for (const OrderLineDraft& line : m_state->form().lines) {
            auto* card = new OrderLineCard(*m_state, line.lineId, column);
            stack->addWidget(card);
            if (!first) first = card;
        }
        stack->addStretch(1);
        scroll->setWidget(column);
        auto* outer = new QVBoxLayout(m_host.get());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        setTextColor(m_host.get(), tone(Palette::text));
        QPalette page = m_host->palette();
        page.setColor(QPalette::Window, tone(Palette::page));
        m_host->setPalette(page);
        m_host->setAutoFillBackground(true);
        // Up to 20 lines the window grows by 150 a line, for example 120 + 3 * 150 = 570 for
        // three, so a picture holds them all. Longer forms get a fixed 900 and scroll.
        const int height = m_state->form().lines.size() > 20 ? 900 : 120 + int(m_state->form().lines.size()) * 150;
        m_host->resize(width, height);
        m_host->show();
        // Lets the show and layout events run first, as the signal that follows is of use only
        // once the window has its width.
        deliverPosted();
        // The cards learn the window's width once it is laid out.
        emit m_state->changed();
        deliverPosted();
        // The card belongs to m_host, so the reference is good until cleanup().
        return *first;
    }

    // The keys are those the rows of typedFields_data use. A row may name only keys listed here,
    // since looking up a missing key in a const Json isn't defined.
    static Json lineJson(const OrderLineDraft& line)
    {
        return Json{{"boxes", line.boxes},          {"quantity", line.quantity},
                    {"piecesPerBox", line.piecesPerBox}, {"ratePaise", line.ratePaise},
                    {"rateSource", us(line.rateSource)}, {"rateOverridden", line.rateOverridden},
                    {"size", us(line.size)},        {"lineNote", us(line.lineNote)}};
    }

    // A teammate holding exactly the listed rights.
    void signIn(const char* permissions)
    {
        // Takes effect when show() copies the flag into the setup, so signing in after show()
        // would leave the state with the owner's role.
        m_owner = false;
        QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions));
    }

    QTemporaryDir m_home;
    // Members are destroyed from last to first, so the window goes before the state, the state
    // before the api and the api before the server, the same order as in cleanup().
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<OrderComposerState> m_state;
    std::unique_ptr<QWidget> m_host;
    bool m_owner = true;
};

// Widgets need a QApplication, which this macro creates before running the slots. The moc file is
// included after it because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestOrderLineCard)
#include "test_order_line_card.moc"
