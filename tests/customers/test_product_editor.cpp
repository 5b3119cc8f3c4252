// The quick article editor: its fresh form, the unit in two labels, every field rule (the lower
// bounds of minimum quantity and pieces per box and the upper bound of tax included), the numbers
// and optional keys of the body, the variant barcodes it carries, a refusal and a lost answer
// that keep every value and the request id, dismissal while busy or changed, the stand-in's
// answer, and pictures.
#include "api/sales_api.h"
#include "customers/product_editor.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "photos_barcodes/barcode_builder_section.h"
#include "profile_chooser_lookup.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "test_customer_tools_support.h"
#include "support/test_kit_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The route that is scripted, counted and read back must be the same one, so the tests and helpers
// take it from here.
constexpr auto kPath = "/products";
// Names the field in the form and also the key in the body that is sent.
constexpr auto kPieces = "packingQuantity";

using Texts = QList<QPair<QString, QString>>;

// The least that passes the field rules, given that a fresh form already holds tax 0 and minimum
// 1. The spaces round the name are deliberate: the body must carry it trimmed, while the field
// keeps it as typed.
Texts completeTexts()
{
    return {{"name", "  Cotton Kurta  "}, {"sku", "KT-101"}, {"category", "Kurtas"}, {"price", "450"}};
}

}  // namespace

// The fixture supplies the window, the scripted routes and the API client. A test opens the window
// first, scripts the answer next and then presses the button, because the helpers below rely on
// the window and routes being there.
class TestProductEditor : public DialogFixture
{
    Q_OBJECT

    ProductEditor* open()
    {
        // The window must be open before this runs. As its parent it also owns the dialog, so a
        // test that a failed check ends early leaves the dialog to be deleted with the window.
        auto* dialog = new ProductEditor(*m_api, m_window.get());
        // open() returns at once, unlike exec(), so the test can go on to type and click.
        dialog->open();
        return dialog;
    }

    // Texts go in one by one in the order given, and fields not named keep what they hold, so a
    // second call can override part of a first. A failed check here returns from this helper, not
    // from the test that called it.
    static void fill(ProductEditor& dialog, const Texts& texts)
    {
        for (const auto& [key, text] : texts) {
            // "base" is a key of these tests alone: the barcode base belongs to the barcode
            // section and is reached through baseField(), not field().
            InputField* field = key == QLatin1String("base") ? dialog.baseField() : dialog.field(key.toLatin1().constData());
            QVERIFY2(field, qPrintable(key));
            field->setText(text);
        }
    }

    // Counts requests that reached the route, whatever answer they got, so refused and lost saves
    // count too.
    [[nodiscard]] int sent() const { return m_routes->countOf(QString::fromLatin1(kPath)); }
    // Takes the newest request, so at least one must have been sent; last() on an empty list is
    // not allowed.
    [[nodiscard]] Json lastBody() const
    {
        return Json::parse(m_routes->sentTo(QString::fromLatin1(kPath)).last().body.toStdString());
    }

    // Presses "Add article" and waits for the dialog to close; the body it sent.
    Json added(ProductEditor& dialog)
    {
        // The spy has to be in place before the click, or a dialog that closes quickly would go
        // unnoticed.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.addButton()->click();
        // On a timeout the caller gets a null Json, on which at() throws.
        if (!spinUntil([&] { return finished.count() == 1; }, kPatienceMs)) return Json();
        return lastBody();
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // The setting sits in one shared object, so doing it once covers the tests that follow.
        MotionSettings::instance().setReducedMotion(true);
    }

    void cleanup() { closeDialogWindow(); }

    void freshForm()
    {
        openDialogWindow({1400, 900});
        ProductEditor* dialog = open();
        QCOMPARE(dialog->unitChoice()->value(), std::optional<QString>(QStringLiteral("piece")));
        QCOMPARE(dialog->unitChoice()->options(), (QStringList{"piece", "dozen", "pack"}));
        QCOMPARE(dialog->field("tax")->text(), QStringLiteral("0"));
        QCOMPARE(dialog->field("min")->text(), QStringLiteral("1"));
        QCOMPARE(dialog->state().form.splitMode, QStringLiteral("box"));
        QCOMPARE(dialog->field("price")->label(), QStringLiteral("Price per piece \u00B7 INR"));
        QCOMPARE(dialog->field("min")->label(), QStringLiteral("Minimum quantity \u00B7 piece"));
        QCOMPARE(dialog->field("tax")->label(), QStringLiteral("Tax rate \u00B7 %"));
        // The unit, the tax of 0 and the minimum of 1 are filled in beforehand and do not count as
        // changes. That matters for dismissal, since a form with changes does not close on an
        // outside click.
        QVERIFY(!dialog->state().changed());
        QVERIFY(!dialog->failureLine()->isVisible());
        QCOMPARE(dialog->addButton()->text(), QStringLiteral("Add article"));
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("barcode-mode-box"))->isChecked());

        // Nothing has been typed yet, so the unit by itself must rewrite both labels and mark the
        // form as changed.
        chooseLabel(dialog->unitChoice(), QStringLiteral("dozen"));
        QCOMPARE(dialog->field("price")->label(), QStringLiteral("Price per dozen \u00B7 INR"));
        QCOMPARE(dialog->field("min")->label(), QStringLiteral("Minimum quantity \u00B7 dozen"));
        QVERIFY(dialog->state().changed());
        m_routes->answer(QString::fromLatin1(kPath), 201, "{\"item\":{}}");
        fill(*dialog, completeTexts());
        // The chosen unit reaches the body as the same word the label shows.
        QCOMPARE(added(*dialog).value("unit", std::string()), std::string("dozen"));
        delete dialog;
    }

    // Each rule shows its message under its field and nothing is sent.
    void fieldRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // empty: accepted
        const QString required = QStringLiteral("Please complete this field");
        const QString quantity = QStringLiteral("Enter a valid quantity.");
        const QString set = QStringLiteral("Enter a whole number from 1 to 999999");
        // Spaces alone count as empty in a required field, just as no text does. Pieces and set
        // have no such row because they may stay blank.
        QTest::newRow("name blank") << "name" << "   " << required;
        QTest::newRow("sku empty") << "sku" << "" << required;
        QTest::newRow("category blank") << "category" << " " << required;
        QTest::newRow("price empty") << "price" << "" << required;
        QTest::newRow("minimum empty") << "min" << " " << required;
        QTest::newRow("tax empty") << "tax" << "" << required;
        QTest::newRow("pieces 12.5") << kPieces << "12.5" << "";
        // Six decimals are the limit: 1.123456 passes and 1.1234567, with one more, does not.
        QTest::newRow("pieces six decimals") << kPieces << "1.123456" << "";
        QTest::newRow("pieces seven decimals") << kPieces << "1.1234567" << quantity;
        QTest::newRow("pieces comma") << kPieces << "12,5" << quantity;
        QTest::newRow("pieces negative") << kPieces << "-4" << quantity;
        // Zero is a well-formed quantity, so it gets a message of its own, and "0.000" shows that
        // the value is judged and not the spelling.
        QTest::newRow("pieces zero") << kPieces << "0" << "Enter a quantity above 0.";
        QTest::newRow("pieces zero decimals") << kPieces << "0.000" << "Enter a quantity above 0.";
        QTest::newRow("set 0") << "setOf" << "0" << set;
        // The value 7 lies in the range, but the leading zero is refused.
        QTest::newRow("set 07") << "setOf" << "07" << set;
        QTest::newRow("set 1000000") << "setOf" << "1000000" << set;
        // The upper end of the range is included, and spaces round the number do not matter.
        QTest::newRow("set 999999") << "setOf" << " 999999 " << "";
        QTest::newRow("set 2.5") << "setOf" << "2.5" << set;
        QTest::newRow("minimum 0") << "min" << "0" << "Enter a minimum quantity of 1 or more.";
        QTest::newRow("minimum -3") << "min" << " -3 " << "Enter a minimum quantity of 1 or more.";
        // A leading plus sign is accepted here, and the numbers test shows the same for what is
        // sent, where " +12 " becomes 12.
        QTest::newRow("minimum +2") << "min" << "+2" << "";
        // The limit itself passes; a hundredth above it, 100.01, is refused.
        QTest::newRow("tax 100") << "tax" << "100" << "";
        QTest::newRow("tax 100.01") << "tax" << "100.01" << "Enter a tax rate of at most 100 %.";
        QTest::newRow("tax 150") << "tax" << "150" << "Enter a tax rate of at most 100 %.";
    }

    void fieldRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, message);
        openDialogWindow({1400, 900});
        // The route would accept a save in every row, so a rule that let a bad value through would
        // close the dialog and raise the count instead of passing unseen.
        m_routes->answer(QString::fromLatin1(kPath), 201, "{\"item\":{}}");
        ProductEditor* dialog = open();
        fill(*dialog, completeTexts());
        // Overrides one field of an otherwise complete form, so the message can come from that
        // rule alone.
        dialog->field(key.toLatin1().constData())->setText(text);
        dialog->addButton()->click();
        // Gives posted events their turn, so that a save wrongly started would have its chance
        // before the count is read.
        deliverPosted();
        if (message.isEmpty()) {
            QVERIFY(m_routes->server().waitForRequests(1));
            QVERIFY(spinUntil([&] { return !dialog->isVisible(); }, kPatienceMs));
        } else {
            QCOMPARE(dialog->field(key.toLatin1().constData())->errorText(), message);
            QCOMPARE(sent(), 0);
            QVERIFY(dialog->isVisible());
            // A field message stays under its field; the line at the foot is for failures found
            // once the rules have passed.
            QVERIFY(!dialog->failureLine()->isVisible());
            // Typing clears the message.
            dialog->field(key.toLatin1().constData())->setText(text + QStringLiteral("x"));
            QCOMPARE(dialog->field(key.toLatin1().constData())->errorText(), QString());
        }
        delete dialog;
    }

    // Numbers read in order price, tax, minimum; the first that does not read ends the save
    // with its text at the foot and nothing is sent.
    void numbers_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("sent");  // pricePaise,taxBps,minQty, or the failure text
        const QString amount = QStringLiteral("Enter a positive amount with at most two decimals.");
        // Money and tax travel as whole numbers of hundredths: 450 becomes 45000 paise and 5
        // percent becomes 500 basis points.
        QTest::newRow("tax 5") << "450" << "5" << "1" << "45000,500,1";
        QTest::newRow("tax 12.5") << "450" << "12.5" << "6" << "45000,1250,6";
        // The comma groups digits in a price, so 1,250.50 gives 125050. In the pieces field a
        // comma is refused.
        QTest::newRow("grouped price") << "1,250.50" << "0" << " +12 " << "125050,0,12";
        QTest::newRow("price three decimals") << "12.505" << "5" << "1" << amount;
        // Both the price and the minimum are unreadable here. The price is read first, so its text
        // is the one shown.
        QTest::newRow("price words") << "twelve" << "5" << "2.5" << amount;
        // The field rule for tax checks blank and the upper limit, so -5 gets past it and fails
        // when read, with the same text as a bad price.
        QTest::newRow("tax negative") << "450" << "-5" << "1" << amount;
        // 2.5 satisfies the rule of 1 or more, so it is stopped at the reading step, and its text
        // appears at the foot and not under the field.
        QTest::newRow("minimum 2.5") << "450" << "5" << "2.5"
                                     << "Enter the minimum quantity as a whole number.";
        QTest::newRow("minimum words") << "450" << "5" << "ten" << "Enter the minimum quantity as a whole number.";
    }

    void numbers()
    {
        QFETCH(QString, price);
        QFETCH(QString, tax);
        QFETCH(QString, min);
        QFETCH(QString, sent);
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 201, "{\"item\":{}}");
        ProductEditor* dialog = open();
        fill(*dialog, completeTexts());
        // The second fill replaces the price of the complete form and the prefilled tax and
        // minimum.
        fill(*dialog, {{"price", price}, {"tax", tax}, {"min", min}});
        dialog->addButton()->click();
        // The column holds two kinds of expectation. The failure texts contain spaces, while a
        // triple such as 45000,500,1 has none, so a space tells them apart.
        if (sent.contains(QLatin1Char(' '))) {
            QVERIFY(spinUntil([&] { return dialog->failureLine()->isVisible(); }, kPatienceMs));
            QCOMPARE(dialog->failureLine()->text(), sent);
            // The fetched column is also called sent and hides the method, hence the explicit
            // this.
            QCOMPARE(this->sent(), 0);
            QVERIFY(dialog->addButton()->isEnabled());
            // The text stays as typed, commas and all, so it can be corrected in place.
            QCOMPARE(dialog->field("price")->text(), price);
        } else {
            QVERIFY(spinUntil([&] { return !dialog->isVisible(); }, kPatienceMs));
            const Json body = lastBody();
            // get<qint64> throws on a string, so this also checks that the three values go out as
            // JSON numbers.
            QCOMPARE(QStringLiteral("%1,%2,%3")
                         .arg(body.at("pricePaise").get<qint64>())
                         .arg(body.at("taxBps").get<qint64>())
                         .arg(body.at("minQty").get<qint64>()),
                     sent);
        }
        delete dialog;
    }

    // Keys in their order, optional ones only when they hold something.
    void bodyKeys_data()
    {
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<QString>("keys");
        // Fabric, sizes and colors are in the list although completeTexts leaves them blank: these
        // keys go out empty. Description and requestId are also sent in every row but come last,
        // after the optional keys.
        const QString always = QStringLiteral("name,sku,category,fabric,sizes,colors,unit,pricePaise,taxBps,minQty");
        // Spaces alone count as nothing, so neither optional key is sent.
        QTest::newRow("blank optional") << Texts{{"setOf", "  "}, {kPieces, " "}}
                                        << always + QStringLiteral(",description,requestId");
        QTest::newRow("set and pieces") << Texts{{"setOf", " 6 "}, {kPieces, "12.5"}}
                                        << always + QStringLiteral(",setOf,packingQuantity,description,requestId");
        // No sizes or colors are given, yet variantBarcodes is expected: a base by itself already
        // yields a row.
        QTest::newRow("base without sizes")
            << Texts{{"base", " AB12 "}} << always + QStringLiteral(",barcode,barcodeSplitMode,variantBarcodes,description,requestId");
    }

    void bodyKeys()
    {
        QFETCH(Texts, texts);
        QFETCH(QString, keys);
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 201, "{\"item\":{}}");
        ProductEditor* dialog = open();
        fill(*dialog, completeTexts());
        fill(*dialog, texts);
        const Json body = added(*dialog);
        QStringList sentKeys;
        // The expected list is not alphabetical, so the comparison needs a Json type that keeps
        // keys in the order in which they arrived.
        for (const auto& [key, value] : body.items()) sentKeys << qs(key);
        QCOMPARE(sentKeys.join(u','), keys);
        QCOMPARE(qs(body.at("name").get<std::string>()), QStringLiteral("Cotton Kurta"));
        if (body.contains("setOf")) {
            // Set and pieces go out as trimmed text, " 6 " as "6", unlike the price, tax and
            // minimum, which are numbers.
            QVERIFY(body.at("setOf").is_string());
            QCOMPARE(qs(body.at("setOf").get<std::string>()), QStringLiteral("6"));
            QCOMPARE(qs(body.at("packingQuantity").get<std::string>()), QStringLiteral("12.5"));
        }
        if (body.contains("barcode")) QCOMPARE(qs(body.at("barcode").get<std::string>()), QStringLiteral("AB12"));
        delete dialog;
    }

    // The section's rows go out with the base; without a base no barcode key goes, whatever
    // rows were held; a base with no rows sends only the base and its mode.
    void variantBarcodes()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 201, "{\"item\":{}}");
        ProductEditor* dialog = open();
        fill(*dialog, completeTexts());
        fill(*dialog, {{"sizes", "S, M, L"}, {"colors", "Red"}, {kPieces, "12"}, {"base", "AB12"}});
        // One row for each pair of size and color: 3 x 1 = 3. The count is read without an event
        // turn in between, so the rows must be there as soon as the texts are set.
        QCOMPARE(int(dialog->state().form.rows.size()), 3);
        Json body = added(*dialog);
        QCOMPARE(qs(body.at("barcodeSplitMode").get<std::string>()), QStringLiteral("box"));
        QStringList codes;
        for (const Json& row : body.at("variantBarcodes")) codes << qs(row.at("code").get<std::string>());
        // A code is the base, the size and the color joined by hyphens, with the color in
        // capitals, and the rows follow the order in which the sizes were typed.
        QCOMPARE(codes, (QStringList{"AB12-S-RED", "AB12-M-RED", "AB12-L-RED"}));
        // The pieces per box reach the row as a number, although the field itself is sent as text.
        QCOMPARE(body.at("variantBarcodes").at(0).at("packQty").get<double>(), 12.0);
        delete dialog;

        // Picking "both" reaches the body as the mode and doubles the rows.
        dialog = open();
        fill(*dialog, completeTexts());
        fill(*dialog, {{"sizes", "S, M"}, {"colors", "Red"}, {"base", "AB12"}});
        dialog->findChild<QPushButton*>(QStringLiteral("barcode-mode-both"))->click();
        // Two sizes and one color make 2 rows, and "both" doubles them to 4. The wait allows for
        // rows that are rebuilt after the click.
        QVERIFY(spinUntil([&] { return dialog->state().form.rows.size() == 4; }, kPatienceMs));
        body = added(*dialog);
        QCOMPARE(qs(body.at("barcodeSplitMode").get<std::string>()), QStringLiteral("both"));
        QCOMPARE(int(body.at("variantBarcodes").size()), 4);
        delete dialog;

        // Rows held without a base are not sent.
        dialog = open();
        fill(*dialog, completeTexts());
        // Puts a row straight into the form, past the barcode section, since without a base the
        // section is not the way to get one.
        dialog->state().form.rows = Json::array({Json{{"code", "X-1"}, {"source", "manual"}}});
        body = added(*dialog);
        QVERIFY(!body.contains("barcode"));
        QVERIFY(!body.contains("barcodeSplitMode"));
        QVERIFY(!body.contains("variantBarcodes"));
        delete dialog;

        // A base and no rows: the base and its mode only.
        dialog = open();
        fill(*dialog, completeTexts());
        dialog->baseField()->setText(QStringLiteral("AB12"));
        // Must come after the base is set, because setting it creates a row. Cleared first, the
        // list would be filled again.
        dialog->state().form.rows = Json::array();
        body = added(*dialog);
        QVERIFY(body.contains("barcode"));
        QVERIFY(body.contains("barcodeSplitMode"));
        QVERIFY(!body.contains("variantBarcodes"));
        delete dialog;
    }

    void customFields()
    {
        openDialogWindow({1400, 900});
        // Two definitions with different targets: the editor must take "season", meant for
        // articles, and leave out "tier", meant for customers. That is why one definition is
        // expected below.
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200,
                         jsonBody(jsonLiteral("{'customFields':[{'key':'season','label':'Season','target':'article'},"
                                              "{'key':'tier','label':'Tier','target':'customer'}]}")));
        m_routes->answer(QString::fromLatin1(kPath), 201, "{\"item\":{}}");
        // The runtime is loaded before the dialog opens, so the definitions are there for its
        // custom fields block to take up.
        QVERIFY(settle(m_api->loadQuarnRuntime()).ok());
        ProductEditor* dialog = open();
        QuarnCustomFieldsEditor* block = dialog->customFields();
        QVERIFY(spinUntil([&] { return block->loaded(); }, kPatienceMs));
        QCOMPARE(int(block->definitions().size()), 1);
        // With a single definition in the block, the first input found is the one for "season".
        auto* season = block->findChild<InputField*>();
        QVERIFY(season);
        season->setText(QStringLiteral("Winter"));
        // The value lands in the form while typing, before any save, and under the key of the
        // definition, not its label.
        QCOMPARE(QString::fromStdString(dialog->state().form.customValues.dump()),
                 QStringLiteral("{\"season\":\"Winter\"}"));
        fill(*dialog, completeTexts());
        const Json body = added(*dialog);
        QCOMPARE(QString::fromStdString(body.at("customFields").dump()), QStringLiteral("{\"season\":\"Winter\"}"));
    }

    // A refusal keeps every value and shows its text at the foot in the danger colour; a lost
    // answer, then the retry, carry one request id; a new form gets a new one.
    void failuresAndRetry()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 409,
                         "{\"error\":\"An article with the code KT-101 already exists.\"}");
        ProductEditor* dialog = open();
        fill(*dialog, completeTexts());
        // Sizes and a base are filled in so that the barcode rows, too, can be checked for
        // surviving the refusal.
        fill(*dialog, {{"sizes", "S, M"}, {"base", "AB12"}});
        chooseLabel(dialog->unitChoice(), QStringLiteral("pack"));
        dialog->addButton()->click();
        QVERIFY(spinUntil([&] { return dialog->failureLine()->isVisible(); }, kPatienceMs));
        QCOMPARE(dialog->failureLine()->text(), QStringLiteral("An article with the code KT-101 already exists."));
        QVERIFY(near(dialog->failureLine()->palette().color(QPalette::WindowText).rgba(), Palette::danger));
        QVERIFY(dialog->isVisible());
        // The spaces are still there: trimming happens in the body, and a refused save does not
        // write trimmed text back into the field.
        QCOMPARE(dialog->field("name")->text(), QStringLiteral("  Cotton Kurta  "));
        QCOMPARE(dialog->field("sizes")->text(), QStringLiteral("S, M"));
        QCOMPARE(dialog->baseField()->text(), QStringLiteral("AB12"));
        QCOMPARE(dialog->unitChoice()->value(), std::optional<QString>(QStringLiteral("pack")));
        QCOMPARE(int(dialog->state().form.rows.size()), 2);
        QVERIFY(dialog->addButton()->isEnabled());
        const std::string firstId = lastBody().at("requestId").get<std::string>();
        QCOMPARE(int(firstId.size()), 36);

        // The answer is lost on the way back: the retry names the same create.
        dialog->field("sku")->setText(QStringLiteral("KT-102"));
        // The connection closes without an answer after the request has been received. The client
        // cannot know whether the article was created, which is why the retry has to carry the
        // same id.
        m_routes->server().queue(ScriptedAnswer::closed());
        dialog->addButton()->click();
        // Both conditions are needed: the count rises when the request arrives, while the dialog
        // is still waiting for its answer.
        QVERIFY(spinUntil([&] { return sent() == 2 && !dialog->state().busy(); }, kPatienceMs));
        QVERIFY(dialog->failureLine()->isVisible());
        QVERIFY(!dialog->failureLine()->text().isEmpty());
        QCOMPARE(lastBody().at("requestId").get<std::string>(), firstId);
        m_routes->answer(QString::fromLatin1(kPath), 201, "{\"item\":{}}");
        const Json retried = added(*dialog);
        QCOMPARE(retried.at("requestId").get<std::string>(), firstId);
        QCOMPARE(qs(retried.at("sku").get<std::string>()), QStringLiteral("KT-102"));
        delete dialog;

        dialog = open();
        fill(*dialog, completeTexts());
        // The id lives as long as one dialog. Reusing it for a new form would make a second
        // article look like a repeat of the first.
        QVERIFY(added(*dialog).at("requestId").get<std::string>() != firstId);
        delete dialog;
    }

    // While saving: "Saving…", disabled, the custom fields disabled, and nothing closes it.
    // With typed values only the close button does; a fresh form closes on an outside click.
    void busyAndDismissal()
    {
        openDialogWindow({1400, 900});
        // Opens through the function that callers use, so its result can be checked as well: true
        // after a save, false after a dismissal.
        auto result = track(openProductEditor(m_window.get(), *m_api));
        ProductEditor* dialog = nullptr;
        // The dialog is not handed back, so it is looked up among the children of the window, and
        // the assignment inside the condition keeps the pointer once it is found.
        QVERIFY(spinUntil([&] { return (dialog = m_window->findChild<ProductEditor*>()) && dialog->isVisible(); },
                          kPatienceMs));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        fill(*dialog, completeTexts());
        // This point lies in the corner of the dialog, outside its form, and counts as an outside
        // click. Here it must do nothing because values have been typed, and the same goes for
        // Escape.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        pressEscape(dialog);
        deliverPosted();
        QVERIFY(dialog->isVisible());

        ScriptedAnswer held = ScriptedAnswer::json(201, "{\"item\":{}}");
        // Holding back the answer keeps the dialog in its saving state for as long as the checks
        // below need.
        held.held = true;
        m_routes->server().queue(held);
        dialog->addButton()->click();
        QVERIFY(spinUntil([&] { return sent() == 1 && dialog->state().busy(); }, kPatienceMs));
        QCOMPARE(dialog->addButton()->text(), QStringLiteral("Saving\u2026"));
        QVERIFY(!dialog->addButton()->isEnabled());
        QVERIFY(!dialog->closeButton()->isEnabled());
        // The plain fields are not disabled while saving, unlike the custom fields and the
        // buttons.
        QVERIFY(dialog->field("name")->isEnabled());
        // Three attempts while busy: closing from code, clicking the disabled button, which Qt
        // ignores, and calling save() directly past the button. The count of one shows that save()
        // itself refuses a second run.
        dialog->reject();
        dialog->addButton()->click();
        dialog->state().save();
        deliverPosted();
        QVERIFY(dialog->isVisible());
        QCOMPARE(sent(), 1);
        m_routes->server().release(0);
        QVERIFY(spinUntil([&] { return result->done; }, kPatienceMs));
        QCOMPARE(result->value, std::optional<bool>(true));

        auto dismissed = track(openProductEditor(m_window.get(), *m_api));
        // Looks for the second dialog. The pointer still holds the first, so it has to be found
        // anew, and asking for a visible one passes over a dialog that is already closed.
        QVERIFY(spinUntil([&] { return (dialog = m_window->findChild<ProductEditor*>()) && dialog->isVisible(); },
                          kPatienceMs));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The same click as before, now on an untouched form, closes the dialog.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(spinUntil([&] { return dismissed->done; }, kPatienceMs));
        QCOMPARE(dismissed->value, std::optional<bool>(false));
    }

    // The stand-in takes the body as sent and refuses a code it holds.
    void withTheStandIn()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        // This test talks to the demo and not to the scripted routes, so it brings its own window.
        // Being declared after the demo, the window goes first.
        QWidget window;
        window.resize(1400, 900);
        window.show();
        auto* dialog = new ProductEditor(demo.api(), &window);
        dialog->open();
        fill(*dialog, {{"name", "Chanderi Kurta"}, {"sku", "QA-CH-7781"}, {"category", "Kurtas"},
                       {"price", "1,299.50"}, {"tax", "5"}, {"sizes", "M, L"}, {"colors", "Teal"},
                       {kPieces, "6"}, {"base", "QA7781"}});
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->addButton()->click();
        // Either outcome ends the wait, so a refusal is reported with its own text in the next
        // check and not as a bare timeout.
        QVERIFY(spinUntil([&] { return finished.count() == 1 || dialog->failureLine()->isVisible(); }, kPatienceMs));
        QVERIFY2(finished.count() == 1, qPrintable(dialog->failureLine()->text()));
        // The finished signal carries the result code, which tells a save from a dismissal.
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        delete dialog;

        dialog = new ProductEditor(demo.api(), &window);
        dialog->open();
        // Only the code repeats; the name and price differ and no base is given, so the refusal
        // must be about the code.
        fill(*dialog, {{"name", "Another"}, {"sku", "QA-CH-7781"}, {"category", "Kurtas"}, {"price", "10"}});
        dialog->addButton()->click();
        QVERIFY(spinUntil([&] { return dialog->failureLine()->isVisible(); }, kPatienceMs));
        // Looks for the code inside the text and leaves the rest of the wording open.
        QVERIFY2(dialog->failureLine()->text().contains(QStringLiteral("QA-CH-7781")),
                 qPrintable(dialog->failureLine()->text()));
        QVERIFY(dialog->isVisible());
        delete dialog;
    }

    void editorShot()
    {
        for (const int width : {1400, 800}) {
            // cleanup() runs once after the whole test, so each width opens its own window here
            // and closes it at the end of the turn.
            openDialogWindow({width, 900});
            // A refusal keeps the dialog open, which the last picture needs.
            m_routes->answer(QString::fromLatin1(kPath), 409,
                             "{\"error\":\"An article with the code KT-101 already exists.\"}");
            ProductEditor* dialog = open();
            dialogShot(*dialog, QStringLiteral("product-editor-fresh-%1").arg(width));
            fill(*dialog, completeTexts());
            fill(*dialog, {{"fabric", "Cotton"}, {"sizes", "S, M, L, XL"}, {"colors", "Red, Navy"},
                           {kPieces, "12"}, {"description", "Straight cut, three-quarter sleeves."},
                           {"tax", "5"}, {"base", "KT101"}});
            chooseLabel(dialog->unitChoice(), QStringLiteral("dozen"));
            // Four sizes times two colors make eight rows.
            QCOMPARE(int(dialog->state().form.rows.size()), 8);
            // Breaks one rule on purpose, so the second picture shows a field message and no
            // request goes out.
            dialog->field("min")->setText(QStringLiteral("0"));
            dialog->addButton()->click();
            deliverPosted();
            dialogShot(*dialog, QStringLiteral("product-editor-rules-%1").arg(width));
            dialog->bodyArea()->ensureWidgetVisible(dialog->barcodes());
            dialogShot(*dialog, QStringLiteral("product-editor-barcodes-%1").arg(width));
            // With the minimum valid again, the save gets past the field rules and reaches the
            // scripted refusal.
            dialog->field("min")->setText(QStringLiteral("2"));
            dialog->addButton()->click();
            QVERIFY(spinUntil([&] { return dialog->failureLine()->isVisible(); }, kPatienceMs));
            QScrollBar* bar = dialog->bodyArea()->verticalScrollBar();
            // Scrolls the form to its end before the last picture is taken.
            bar->setValue(bar->maximum());
            dialogShot(*dialog, QStringLiteral("product-editor-failure-%1").arg(width));
            // The dialog goes before the window that is its parent; the other way round, it would
            // already have been deleted here.
            delete dialog;
            closeDialogWindow();
        }
    }
};

QTEST_MAIN(TestProductEditor)
#include "test_product_editor.moc"
