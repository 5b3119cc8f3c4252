// The article barcode matrix dialog offscreen: what it opens with, the rows each split mode makes
// through its chips, rows typed by hand and taken from Tally surviving a new matrix, sizes and
// colours added, the checks a save makes before it sends anything, and a sticker export that a
// second press does not start twice. Pictures of each mode, the Tally chips and a refusal.
#include "api/data_paths.h"
#include "kit/kit.h"
#include "kit/kit_forms.h"
#include "kit/kit_toast.h"
#include "photos_barcodes/barcode_matrix_dialog.h"
#include "photos_barcodes/barcode_stickers.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

// The extra JSON is laid over the base record key by key, so {"sizes":["M"]} replaces the two
// sizes instead of joining them. The base lists XL before S on purpose: a test can then tell size
// order from stored order.
Json article(const char* extra = "{}")
{
    // The outer braces become a JSON object because its elements are pairs that start with a
    // string; the size and colour lists hold plain strings and so become arrays.
    Json made{{"id", "itm-0501"},
              {"sku", "AB12"},
              {"name", "Cotton Kurti"},
              {"sizes", {"XL", "S"}},
              {"colors", {"Navy Blue", "Red"}},
              {"packingQuantity", 12},
              {"pricePaise", 45000},
              {"unit", "piece"},
              {"updatedAt", "2027-01-01T10:00:00.000Z"}};
    const Json more = Json::parse(extra);
    for (const auto& [key, value] : more.items()) made[key] = value;
    return made;
}

// Codes come back in row order, so comparing against a list checks order and number of rows as
// well as the texts.
QStringList codesOf(const ArticleBarcodeMatrixDialogState& state)
{
    QStringList codes;
    for (const BarcodeRowControllers& row : state.rows()) codes << row.code;
    return codes;
}

// Searches the whole tree under root and returns the first match, hidden or not, or null when
// there is none. Callers use the result unchecked, so it suits names that stand for one lasting
// widget; for row widgets, which come and go, use shown().
template <typename T>
T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

QList<QPushButton*> buttonsNamed(QWidget* root, const QString& name)
{
    return root->findChildren<QPushButton*>(name);
}

// What the dialog shows of a name: widgets it took off wait hidden to be released.
template <typename T = QWidget>
QList<T*> shown(QWidget* root, const QString& name)
{
    // isVisibleTo(root) asks whether the widget would show if root did, so the answer does not
    // depend on the window really being on a screen.
    QList<T*> visible;
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisibleTo(root)) visible << widget;
    return visible;
}

int shownRowCards(QWidget* root)
{
    return int(shown(root, QStringLiteral("matrix-row")).size());
}

}  // namespace

// The window, the API and the answering routes come from the fixture and are renewed around each
// test, but m_home lives as long as the test object. Files one test writes under the data root are
// therefore still there for the next.
class TestBarcodeMatrixDialog : public DialogFixture
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    // Turns null by itself if the dialog is destroyed early, which keeps the delete in cleanup()
    // valid either way.
    QPointer<ArticleBarcodeMatrixDialog> m_dialog;

    // Sizes the window before the dialog is built, so the dialog is laid out for that width from
    // the start. The returned pointer is only borrowed: cleanup() deletes the dialog.
    ArticleBarcodeMatrixDialog* open(const Json& record, int width = 1400)
    {
        m_window->resize(width, 900);
        m_dialog = new ArticleBarcodeMatrixDialog(*m_api, record, m_window.get());
        m_dialog->open();
        return m_dialog;
    }

    // Waits up to ten seconds for the dialog to come to rest before taking two pictures, the body
    // and the card alone. If it does not, the macro returns from this helper only: the test is
    // marked failed, no picture is saved, and the caller's next lines still run.
    void shot(const QString& name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_dialog), 10000);
        saveShot(*m_dialog->body(), name);
        saveShot(*m_dialog->card(), name + QStringLiteral("-card"));
    }

private slots:
    // Runs once, before any window exists. A failed check here makes Qt Test skip all the test
    // functions, so none of them runs against an invalid data root.
    void initTestCase()
    {
        applyKitTheme();
        QVERIFY(m_home.isValid());
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    }

    // Qt Test calls this before every test function and again for every data row, so no row sees
    // the dialog state of the one before.
    void init() { openDialogWindow(QSize(1400, 900), "{'role':'staff','permissions':{'catalogue.edit':true}}"); }

    void cleanup()
    {
        // The dialog goes before its parent window. If it is already gone the pointer is null and
        // the delete does nothing.
        delete m_dialog;
        closeDialogWindow();
    }

    void opening_data()
    {
        // The rows together fix where the base comes from: a barcode key wins even when empty,
        // then the Tally code, then the SKU. Two sizes by two colours give four codes, with size
        // leading, colours in stored order, and letters raised and spaces turned to hyphens: Navy
        // Blue in S is AB12-S-NAVY-BLUE.
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("base");
        QTest::newRow("no stored rows: generated in size order")
            << "{}" << QStringList{"AB12-S-NAVY-BLUE", "AB12-S-RED", "AB12-XL-NAVY-BLUE", "AB12-XL-RED"}
            << QStringList{"S", "XL"} << "box" << "AB12";
        // One stored row is enough to stop generation: the list stays at OLD-3XL although S and XL
        // are offered too. Its size 3XL, absent from the article's own sizes, joins the offer, and
        // the base nb1 is shown in capitals.
        QTest::newRow("stored rows as stored, their sizes offered")
            << R"({"barcode":"nb1","barcodeSplitMode":"piece","variantBarcodes":[{"code":"OLD-3XL","size":"3XL","color":"Teal","packMode":"piece","packQty":1,"source":"auto"}]})"
            << QStringList{"OLD-3XL"} << QStringList{"S", "XL", "3XL"} << "piece" << "NB1";
        QTest::newRow("capital mode is no mode") << R"({"barcodeSplitMode":"Box","barcode":"X9"})"
                                                 << QStringList{"X9-S-NAVY-BLUE", "X9-S-RED", "X9-XL-NAVY-BLUE", "X9-XL-RED"}
                                                 << QStringList{"S", "XL"} << "box" << "X9";
        // An empty string counts as a barcode that was set, so neither T1 nor the SKU steps in,
        // and without a base no rows are generated.
        QTest::newRow("empty barcode: no base, no rows")
            << R"({"barcode":"","tallyBarcode":"T1"})" << QStringList{} << QStringList{"S", "XL"} << "box" << "";
        // With the barcode key absent, " t1 " is trimmed and raised to T1, and it is preferred to
        // the SKU AB12.
        QTest::newRow("no barcode: the Tally one") << R"({"tallyBarcode":" t1 "})"
                                                   << QStringList{"T1-S-NAVY-BLUE", "T1-S-RED", "T1-XL-NAVY-BLUE", "T1-XL-RED"}
                                                   << QStringList{"S", "XL"} << "box" << "T1";
    }

    void opening()
    {
        QFETCH(QString, extra);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, sizes);
        // The byte array behind constData() lives until the end of this full statement, which is
        // long enough because article() parses the text before it returns.
        ArticleBarcodeMatrixDialog* dialog = open(article(extra.toUtf8().constData()));
        QCOMPARE(codesOf(dialog->state()), codes);
        QCOMPARE(dialog->state().allSizes(), sizes);
        QTEST(dialog->state().splitMode(), "mode");
        QTEST(dialog->baseField()->text(), "base");
        QCOMPARE(shownRowCards(dialog), int(codes.size()));
        // The empty notice is there in both cases and only its visibility changes, so it must show
        // exactly when the list has no rows.
        QCOMPARE(named<QWidget>(dialog, QStringLiteral("matrix-no-rows"))->isVisibleTo(dialog), codes.isEmpty());
        QCOMPARE(named<QLabel>(dialog, QStringLiteral("matrix-rows-heading"))->text(),
                 QStringLiteral("Variant Barcodes (%1)").arg(codes.size()));
        if (codes.isEmpty()) shot(QStringLiteral("barcode-matrix-empty"));
    }

    // Each mode chip makes the rows its mode stands for, box rows before piece rows.
    void splitModes_data()
    {
        // The suffix keeps codes apart. In "both", S in Navy Blue gives AB12-S-NAVY-BLUE-B with 12
        // pieces and then the same code ending in -P with 1, before the next colour begins. Box
        // alone needs no suffix unless the box tag is on, and single drops size and colour to
        // leave the bare SKU.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("boxTag");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QList<double>>("quantities");
        QTest::newRow("single") << "single" << false << QStringList{"AB12"} << QList<double>{12};
        QTest::newRow("box") << "box" << false
                             << QStringList{"AB12-S-NAVY-BLUE", "AB12-S-RED", "AB12-XL-NAVY-BLUE", "AB12-XL-RED"}
                             << QList<double>{12, 12, 12, 12};
        QTest::newRow("box with tag") << "box" << true
                                      << QStringList{"AB12-S-NAVY-BLUE-B", "AB12-S-RED-B", "AB12-XL-NAVY-BLUE-B", "AB12-XL-RED-B"}
                                      << QList<double>{12, 12, 12, 12};
        QTest::newRow("piece") << "piece" << false
                               << QStringList{"AB12-S-NAVY-BLUE-P", "AB12-S-RED-P", "AB12-XL-NAVY-BLUE-P", "AB12-XL-RED-P"}
                               << QList<double>{1, 1, 1, 1};
        QTest::newRow("both") << "both" << false
                              << QStringList{"AB12-S-NAVY-BLUE-B", "AB12-S-NAVY-BLUE-P", "AB12-S-RED-B", "AB12-S-RED-P",
                                             "AB12-XL-NAVY-BLUE-B", "AB12-XL-NAVY-BLUE-P", "AB12-XL-RED-B", "AB12-XL-RED-P"}
                              << QList<double>{12, 1, 12, 1, 12, 1, 12, 1};
        QTest::newRow("set") << "set" << false
                             << QStringList{"AB12-S-NAVY-BLUE-S", "AB12-S-RED-S", "AB12-XL-NAVY-BLUE-S", "AB12-XL-RED-S"}
                             << QList<double>{24, 24, 24, 24};
    }

    void splitModes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, boxTag);
        QFETCH(QStringList, codes);
        QFETCH(QList<double>, quantities);
        // The mode with the most rows, eight, is run in the narrower window, so its picture also
        // shows the tighter layout.
        const int width = mode == QLatin1String("both") ? 900 : 1400;
        // Opening in single mode makes the chip press a real change for the other modes; for
        // single itself, pressing the chip that is already on must leave it checked and the row as
        // it was. The SKU is lower case here, yet the codes expected are in capitals.
        ArticleBarcodeMatrixDialog* dialog = open(article(R"({"sku":"ab12","barcodeSplitMode":"single"})"), width);
        named<QPushButton>(dialog, QStringLiteral("matrix-mode-") + mode)->click();
        QPushButton* tag = named<QPushButton>(dialog, QStringLiteral("matrix-box-tag"));
        QCOMPARE(tag->isVisibleTo(dialog), mode == QLatin1String("box"));
        // No press of the generate button follows: switching the tag must remake the rows by
        // itself.
        if (boxTag) tag->click();
        QCOMPARE(codesOf(dialog->state()), codes);
        QList<double> got;
        // Read through toJson() to get a number, since the row's own pieces value is text.
        for (const BarcodeRowControllers& row : dialog->state().rows()) got << row.toJson().at("packQty").get<double>();
        QCOMPARE(got, quantities);
        QCOMPARE(shownRowCards(dialog), int(codes.size()));
        QVERIFY(named<QPushButton>(dialog, QStringLiteral("matrix-mode-") + mode)->isChecked());
        // Every generated row reads as auto and carries its label.
        for (const BarcodeRowControllers& row : dialog->state().rows()) QCOMPARE(row.source, QStringLiteral("auto"));
        // The data tag becomes part of the file name, so "box with tag" is saved as
        // barcode-matrix-box-with-tag-1400. Tags must stay distinct for the pictures not to
        // overwrite each other.
        shot(QStringLiteral("barcode-matrix-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
             + QStringLiteral("-") + QString::number(width));
    }

    // A code typed over a generated one is the user's own from then on: a new mode keeps it and
    // adds the rows the mode brings beside it.
    void typedCodeSurvivesAnotherMode()
    {
        ArticleBarcodeMatrixDialog* dialog = open(article(R"({"sizes":["M"],"colors":["Red"]})"));
        QCOMPARE(codesOf(dialog->state()), QStringList{QStringLiteral("AB12-M-RED")});
        // Taken with shown() because a row widget already removed can still be in the tree,
        // hidden, and named() might return that one.
        auto* code = shown<InputField>(dialog, QStringLiteral("matrix-row-code")).front();
        code->setText(QStringLiteral("SPECIAL-1"));
        QCOMPARE(dialog->state().rows().front().source, QStringLiteral("manual"));
        named<QPushButton>(dialog, QStringLiteral("matrix-mode-both"))->click();
        // The mode would make AB12-M-RED-B and AB12-M-RED-P. The typed row holds the box place for
        // M in Red, so only the piece row is added, after it.
        QCOMPARE(codesOf(dialog->state()), (QStringList{QStringLiteral("SPECIAL-1"), QStringLiteral("AB12-M-RED-P")}));
        QCOMPARE(dialog->state().rows().front().source, QStringLiteral("manual"));
        // The base stays as typed; generation never rewrote it.
        QCOMPARE(dialog->baseField()->text(), QStringLiteral("AB12"));
        // Unticking the size drops its automatic rows; the manual one stays, at the end.
        named<QPushButton>(dialog, QStringLiteral("matrix-mode-box"))->click();
        // With M unticked no size is left, and the generated code simply leaves that part out:
        // AB12-RED instead of AB12-M-RED.
        dialog->state().toggleSize(QStringLiteral("M"));
        named<QPushButton>(dialog, QStringLiteral("matrix-generate"))->click();
        QCOMPARE(codesOf(dialog->state()), (QStringList{QStringLiteral("AB12-RED"), QStringLiteral("SPECIAL-1")}));
        // Removing a row leaves the others' texts where they are.
        auto removes = shown<QToolButton>(dialog, QStringLiteral("matrix-row-remove"));
        QCOMPARE(removes.size(), 2);
        // The first button belongs to AB12-RED, so the typed row is the one that must remain.
        removes.front()->click();
        QCOMPARE(codesOf(dialog->state()), QStringList{QStringLiteral("SPECIAL-1")});
        // The state drops the row at once, while the card on screen is given up to five seconds to
        // follow.
        QTRY_COMPARE_WITH_TIMEOUT(shownRowCards(dialog), 1, 5000);
    }

    void generateNeedsABase()
    {
        // The SKU is still AB12 here; the empty barcode alone is what leaves the dialog without a
        // base.
        ArticleBarcodeMatrixDialog* dialog = open(article(R"({"barcode":""})"));
        named<QPushButton>(dialog, QStringLiteral("matrix-generate"))->click();
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("Enter or Auto-Gen a base barcode first."));
        QVERIFY(dialog->errorLine()->isVisibleTo(dialog));
        QVERIFY(dialog->state().rows().empty());
        // A custom barcode without a base has no code, and the save says so without sending.
        named<QPushButton>(dialog, QStringLiteral("matrix-add-row"))->click();
        // Adding a row is allowed without a base, and its code is then empty. The check comes at
        // save time, not when the row is added.
        QCOMPARE(codesOf(dialog->state()), QStringList{QString()});
        // Counted just before the press, so requests made while the window and dialog were opening
        // do not matter.
        const int before = int(m_routes->server().requests().size());
        dialog->saveButton()->click();
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("Remove empty barcode rows or enter a code."));
        QCOMPARE(int(m_routes->server().requests().size()), before);
    }

    void sizesAndColoursAdded()
    {
        ArticleBarcodeMatrixDialog* dialog = open(article());
        auto* sizes = named<InputField>(dialog, QStringLiteral("matrix-add-size"));
        sizes->setText(QStringLiteral("26 TO 30"));
        named<QPushButton>(dialog, QStringLiteral("matrix-add-size-button"))->click();
        // The range steps by two, so 26 TO 30 becomes 26, 28 and 30, placed after the letter
        // sizes.
        QCOMPARE(dialog->state().allSizes(), (QStringList{"S", "XL", "26", "28", "30"}));
        QVERIFY(sizes->text().isEmpty());
        sizes->setText(QStringLiteral("s"));
        named<QPushButton>(dialog, QStringLiteral("matrix-add-size-button"))->click();
        // The lower case s is recognised as the S already offered, so the count stays at five.
        QCOMPARE(dialog->state().allSizes().size(), 5);
        auto* colours = named<InputField>(dialog, QStringLiteral("matrix-add-colour"));
        colours->setText(QStringLiteral("Teal, red"));
        // Return in the field adds just as the button does. The text is split at the comma, and
        // red matches the existing Red, so only Teal is new.
        QTest::keyClick(colours->lineEdit(), Qt::Key_Return);
        QCOMPARE(dialog->state().allColors(), (QStringList{"Navy Blue", "Red", "Teal"}));
        // A custom barcode takes the first ticked size and colour, numbered after the rows.
        dialog->state().toggleSize(QStringLiteral("S"));
        // Unticking S and ticking it again moves it behind XL in the order of ticking, which is
        // why the custom row below takes XL and not S.
        dialog->state().toggleSize(QStringLiteral("S"));
        named<QPushButton>(dialog, QStringLiteral("matrix-add-row"))->click();
        const BarcodeRowControllers& added = dialog->state().rows().back();
        // The new sizes and colour made no rows by themselves: the four from opening are still the
        // only ones, so the custom row is number five, C5.
        QCOMPARE(added.code, QStringLiteral("AB12-C5"));
        QCOMPARE(added.size, QStringLiteral("XL"));
        QCOMPARE(added.color, QStringLiteral("Navy Blue"));
        QCOMPARE(added.source, QStringLiteral("manual"));
        QCOMPARE(shown(dialog, QStringLiteral("matrix-size-chip")).size(), 5);
        QCOMPARE(shown(dialog, QStringLiteral("matrix-colour-chip")).size(), 3);
    }

    // The Tally chips: the Tally code as base makes a new matrix; an alias is a row of its own,
    // and the same alias twice is caught before the save sends anything.
    void tallyChips()
    {
        ArticleBarcodeMatrixDialog* dialog =
            open(article(R"({"sizes":["M"],"colors":["Red"],"tallyBarcode":"890123","tallyAliases":["ALIAS-7","OLD 12"]})"), 900);
        QCOMPARE(named<QLabel>(dialog, QStringLiteral("matrix-tally-text"))->text(), QStringLiteral("From Tally: 890123"));
        QCOMPARE(named<QPushButton>(dialog, QStringLiteral("matrix-tally-base"))->text(),
                 QStringLiteral("Use \"890123\" as base"));
        // These pointers are pressed again after the matrix has been remade, so the test depends
        // on the alias chips not being rebuilt in between.
        const auto aliases = buttonsNamed(dialog, QStringLiteral("matrix-tally-alias"));
        QCOMPARE(aliases.size(), 2);
        QCOMPARE(aliases.front()->text(), QStringLiteral("+ Alias \"ALIAS-7\""));
        named<QPushButton>(dialog, QStringLiteral("matrix-tally-base"))->click();
        QCOMPARE(dialog->baseField()->text(), QStringLiteral("890123"));
        QCOMPARE(codesOf(dialog->state()), QStringList{QStringLiteral("890123-M-RED")});
        aliases.front()->click();
        QCOMPARE(dialog->state().rows().back().source, QStringLiteral("tally"));
        // The alias brings no quantity of its own; the row starts with the article's packing
        // quantity of 12, held as text.
        QCOMPARE(dialog->state().rows().back().pieces, QStringLiteral("12"));
        // A new matrix keeps the alias row at the end.
        named<QPushButton>(dialog, QStringLiteral("matrix-generate"))->click();
        QCOMPARE(codesOf(dialog->state()), (QStringList{QStringLiteral("890123-M-RED"), QStringLiteral("ALIAS-7")}));
        // The second press does add another ALIAS-7 row. Duplicates may stand in the list and are
        // refused only when saving.
        aliases.front()->click();
        const int before = int(m_routes->server().requests().size());
        dialog->saveButton()->click();
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("Duplicate variant barcode \"ALIAS-7\"."));
        QCOMPARE(int(m_routes->server().requests().size()), before);
        // A refused save must leave the button usable, so the user can remove the row and press
        // again.
        QVERIFY(dialog->saveButton()->isEnabled());
        shot(QStringLiteral("barcode-matrix-tally-900"));
    }

    // The save sends the base as typed, the mode, every row and the version it was opened on, to
    // the article's own path however its id is written; an answer without the article still gives
    // the caller the saved values.
    void saveSendsOneRequestToTheArticlesPath()
    {
        // The slash and the space in the id are percent-encoded, so "itm/7 b" stays a single path
        // segment and does not split the address.
        const QString path = QStringLiteral("/catalogue/items/itm%2F7%20b/barcodes");
        m_routes->answer(path, 200, QByteArrayLiteral("{\"revision\":\"r9\"}"));
        ArticleBarcodeMatrixDialog* dialog =
            open(article(R"({"id":"itm/7 b","sizes":["M"],"colors":["Red"],"barcode":"x1"})"));
        // The field is trimmed but keeps its lower case when sent, as nb482910, while the codes
        // made from it use capitals, NB482910-M-RED.
        dialog->baseField()->setText(QStringLiteral("  nb482910 "));
        named<QPushButton>(dialog, QStringLiteral("matrix-generate"))->click();
        QCOMPARE(codesOf(dialog->state()), QStringList{QStringLiteral("NB482910-M-RED")});
        bool closed = false;
        QObject::connect(dialog, &QDialog::finished, dialog, [&closed] { closed = true; });
        dialog->saveButton()->click();
        // Both changes must be there as soon as click() returns, before any answer can arrive, so
        // a second press cannot send the save twice.
        QVERIFY(!dialog->saveButton()->isEnabled());
        QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Saving..."));
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
        QCOMPARE(m_routes->countOf(path), 1);
        const ReceivedRequest sent = m_routes->sentTo(path).front();
        QCOMPARE(sent.method, QByteArray("PUT"));
        const Json body = Json::parse(sent.body.toStdString());
        QCOMPARE(body.at("barcode").get<std::string>(), std::string("nb482910"));
        QCOMPARE(body.at("barcodeSplitMode").get<std::string>(), std::string("box"));
        QCOMPARE(body.at("updatedAt").get<std::string>(), std::string("2027-01-01T10:00:00.000Z"));
        // Only checked for being present, as the test does not know its value beforehand.
        QVERIFY(!body.at("requestId").get<std::string>().empty());
        QCOMPARE(body.at("variantBarcodes").size(), std::size_t(1));
        // The label is put together from size, colour, pack mode and pieces.
        QCOMPARE(body.at("variantBarcodes")[0].at("label").get<std::string>(), std::string("M / Red · Box (12)"));
        QVERIFY(dialog->savedArticle().has_value());
        QCOMPARE(dialog->savedArticle()->at("barcode").get<std::string>(), std::string("nb482910"));
        // The answer held only a revision, so these rows come from what the dialog sent; the name
        // below comes from the record it was opened with. The dialog is still read after it has
        // finished, so closing must not destroy it.
        QCOMPARE(dialog->savedArticle()->at("variantBarcodes"), body.at("variantBarcodes"));
        QCOMPARE(dialog->savedArticle()->at("name").get<std::string>(), std::string("Cotton Kurti"));
        // The message is queued on the window and not on the dialog, so it can still be read once
        // the dialog has closed.
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(m_window.get())->current(), QStringLiteral("Saved 1 variant barcode."), 5000);
    }

    // A second press while the sheet is written starts no second export; the sheet lands in the
    // exports folder and the error line stays clear.
    void exportGuardedWhileWriting()
    {
        ArticleBarcodeMatrixDialog* dialog = open(article());
        dialog->exportButton()->click();
        QVERIFY(dialog->state().exporting());
        QVERIFY(!dialog->exportButton()->isEnabled());
        // Asks the state directly, because click() on a disabled button does nothing and would not
        // reach the guard.
        const auto second = settle(dialog->state().printLabels());
        QVERIFY(second.ok());
        // The call succeeds but carries an empty value: a refused second start is told apart from
        // a failure by this, and no error is set.
        QVERIFY(!second.value->has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().exporting(), 30000);
        QVERIFY(dialog->exportButton()->isEnabled());
        QVERIFY2(!dialog->state().error(), qPrintable(dialog->state().error().value_or(QString())));
        const QString folder = projectRoot() + QStringLiteral("/data/exports");
        // The pattern would also match a second sheet with something added to its name, so the
        // exact list proves one file. The data root is shared by the whole run: another test
        // exporting a sheet for AB12 would upset this.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("Barcodes_AB12*.pdf")}, QDir::Files),
                 QStringList{QStringLiteral("Barcodes_AB12.pdf")});
    }

    // A row whose code is too long to scan on a sticker is named in the error line when the
    // export is pressed, and no sheet is written.
    void tooLongACodeIsNamedBeforeExport()
    {
        ArticleBarcodeMatrixDialog* dialog = open(article());
        const QString code = QStringLiteral("AB12-XL-NAVY-BLUE-DOUBLE-PLY-EXPORT-CARTON-24");
        // Only one of the four rows gets the long code, 45 characters, and that is enough to
        // refuse the whole sheet.
        dialog->state().setRowCode(dialog->state().rows().front().id, code);
        const QDir exports(projectRoot() + QStringLiteral("/data/exports"));
        // The folder may already hold the sheet from an earlier test, so it is compared with its
        // own earlier content and not with an empty list.
        const QStringList before = exports.entryList(QDir::Files);
        dialog->exportButton()->click();
        // The expected text is taken from the sticker code's own check, so a change of wording
        // there does not break this test.
        const QString refusal = stickerCodeRefusal(code);
        QVERIFY(!refusal.isEmpty());
        // Said at once: no sheet was started.
        QVERIFY(!dialog->state().exporting());
        QCOMPARE(dialog->state().error().value_or(QString()), refusal);
        auto* line = named<QLabel>(dialog, QStringLiteral("matrix-error"));
        // The state holds the refusal at once; the label is allowed up to five seconds to show it.
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), refusal, 5000);
        QVERIFY(line->isVisibleTo(dialog));
        QVERIFY(dialog->exportButton()->isEnabled());
        QCOMPARE(exports.entryList(QDir::Files), before);
        shot(QStringLiteral("barcode-matrix-code-too-long"));
    }
};

// Supplies main() with an application object for the widgets. The moc file included after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header; without
// it the program does not link.
QTEST_MAIN(TestBarcodeMatrixDialog)
#include "test_barcode_matrix_dialog.moc"
