// The import row editor: the fields it opens with, what "Use these details" accepts and refuses,
// and the dialog itself offscreen, with its messages and its picture.
#include "kit/kit_forms.h"
#include "support/await_task.h"
#include "support/json_text.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/test_kit_support.h"
#include "tally/import/import_row_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Valid fields that each check starts from, so one changed field accounts for the outcome. The
// spaces around the name are deliberate: the accepted record must hold it trimmed. The price
// 450.00 becomes 45000 paise and the tax 12 becomes 1200 basis points.
ImportRowFields filled()
{
    ImportRowFields fields;
    fields.name = QStringLiteral("  Chanderi Kurta ");
    fields.sku = QStringLiteral("CK-02");
    fields.category = QStringLiteral("Kurtas");
    fields.price = QStringLiteral("450.00");
    fields.tax = QStringLiteral("12");
    fields.minQty = QStringLiteral("6");
    fields.unit = QStringLiteral("piece");
    return fields;
}

// The proposed unit, dozen, differs from Tally's own Pcs, so a test can tell which of the two the
// editor shows. The amounts are integers in the smallest unit: 12345 paise opens as 123.45 and
// 1200 basis points as 12.00.
const char* kRow = "{'guid':'g-1','proposed':{'name':'Chanderi Kurta','sku':'CK-02','category':'Kurtas','minQty':6,"
                   "'pricePaise':12345,'taxBps':1200,'taxConfigured':true,'unit':'dozen'},"
                   "'source':{'sourceUnit':'Pcs','sourceRate':'123.45'}}";

}  // namespace

// Tests the editor in two layers. The table tests call importRowFields and checkImportRow
// directly, with no widget, and cover how values are read, refused and converted. The dialog tests
// then run ImportRowEditor as a task in a plain window and check that the same rules reach its
// error line, its field errors and its answer.
class TestTallyImportRowEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    void opensWith_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("unit");
        QTest::newRow("every value") << kRow << "123.45" << "12.00" << "dozen";
        // Without pricePaise the price field opens empty rather than as 0.00, so the user has to
        // enter one.
        QTest::newRow("no price") << "{'proposed':{'name':'Saree','taxBps':500,'taxConfigured':true,'unit':'pack'}}" << ""
                                  << "5.00" << "pack";
        // The stored 500 basis points are not shown while taxConfigured is false; the tax field
        // opens empty instead of as 5.00.
        QTest::newRow("tax not configured") << "{'proposed':{'pricePaise':100,'taxBps':500,'taxConfigured':false}}" << "1.00"
                                            << "" << "";
        // Nos is not carried over as a selling unit, so the unit stays open until the user picks
        // one.
        QTest::newRow("a Tally unit is not chosen for the user") << "{'proposed':{'unit':'Nos'}}" << "" << "" << "";
    }

    void opensWith()
    {
        QFETCH(QString, row);
        QFETCH(QString, price);
        QFETCH(QString, tax);
        QFETCH(QString, unit);
        const ImportRowFields fields = importRowFields(jsonLiteral(row.toUtf8().constData()));
        QCOMPARE(fields.price, price);
        QCOMPARE(fields.tax, tax);
        // An unset unit and an empty one compare alike here; both mean that nothing is chosen.
        QCOMPARE(fields.unit.value_or(QString()), unit);
    }

    void check_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("failure");
        // Price, tax and quantity share this one message, so these rows prove a refusal but not
        // which limit caused it.
        const QString range = QStringLiteral("Check price, tax (0–100%) and quantity (1–10000).");
        QTest::newRow("accepted, trimmed")
            << "" << ""
            << "{'name':'Chanderi Kurta','sku':'CK-02','category':'Kurtas','pricePaise':45000,'taxBps':1200,'minQty':6,'unit':'piece'}"
            << "";
        // Blank tax is left out of the record altogether, which differs from the next row, where a
        // typed 0 is kept as taxBps 0.
        QTest::newRow("no tax leaves taxBps out")
            << "tax" << "  " << "{'name':'Chanderi Kurta','sku':'CK-02','category':'Kurtas','pricePaise':45000,'minQty':6,'unit':'piece'}"
            << "";
        QTest::newRow("tax 0") << "tax" << "0"
                               << "{'name':'Chanderi Kurta','sku':'CK-02','category':'Kurtas','pricePaise':45000,'taxBps':0,'minQty':6,'unit':'piece'}"
                               << "";
        // With the comma dropped, 1250.5 is read as 1250.50 and gives 125050 paise.
        QTest::newRow("commas ignored") << "price" << "1,250.5"
                                        << "{'name':'Chanderi Kurta','sku':'CK-02','category':'Kurtas','pricePaise':125050,'taxBps':1200,'minQty':6,'unit':'piece'}"
                                        << "";
        QTest::newRow("price 0") << "price" << "0" << "" << range;
        QTest::newRow("price 0.00") << "price" << "0.00" << "" << range;
        // One paisa above 1000000.00, the smallest step that can go over the limit.
        QTest::newRow("price above the limit") << "price" << "1000000.01" << "" << range;
        // 100.01 would be 10001 basis points, one more than the 10000 that the next row accepts.
        QTest::newRow("tax above 100") << "tax" << "100.01" << "" << range;
        QTest::newRow("tax 100") << "tax" << "100"
                                 << "{'name':'Chanderi Kurta','sku':'CK-02','category':'Kurtas','pricePaise':45000,'taxBps':10000,'minQty':6,'unit':'piece'}"
                                 << "";
        QTest::newRow("quantity 0") << "minQty" << "0" << "" << range;
        QTest::newRow("quantity 10001") << "minQty" << "10001" << "" << range;
        // Text that cannot be read as the right kind of number gets its own message, apart from
        // the range message for readable values out of bounds.
        QTest::newRow("quantity with decimals") << "minQty" << "2.5" << "" << "Enter the minimum quantity as a whole number.";
        QTest::newRow("unreadable price") << "price" << "12.345" << "" << "Enter a positive amount with at most two decimals.";
        QTest::newRow("negative tax") << "tax" << "-5" << "" << "Enter a positive amount with at most two decimals.";
    }

    // Replaces at most one field of the filled record; the first row names no field and checks the
    // record as it is. An empty expected answer means a refusal, so each row expects either a
    // record or a message.
    void check()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, answer);
        QFETCH(QString, failure);
        ImportRowFields fields = filled();
        if (field == "price") fields.price = value;
        if (field == "tax") fields.tax = value;
        if (field == "minQty") fields.minQty = value;
        const ImportRowCheck check = checkImportRow(fields);
        // These failures belong to the general error text; messages tied to a single field are
        // covered by requiredFields.
        QVERIFY(check.fieldErrors.isEmpty());
        QCOMPARE(check.error, failure);
        QCOMPARE(check.answer.has_value(), !answer.isEmpty());
        // Comparing the whole record as text also catches a field that should be absent, such as
        // taxBps when the tax is blank.
        if (check.answer) QCOMPARE(check.answer->dump(), jsonLiteral(answer.toUtf8().constData()).dump());
    }

    // Missing values are reported together, one message per field, rather than stopping at the
    // first. The name holds only spaces, so it must be trimmed before it is tested. Tax is cleared
    // as well, to show that it is optional.
    void requiredFields()
    {
        ImportRowFields fields = filled();
        fields.name = QStringLiteral("   ");
        fields.price.clear();
        fields.tax.clear();
        fields.unit.reset();
        const ImportRowCheck check = checkImportRow(fields);
        QVERIFY(!check.answer);
        QCOMPARE(check.fieldErrors.value(QStringLiteral("name")), QStringLiteral("Required"));
        QCOMPARE(check.fieldErrors.value(QStringLiteral("price")), QStringLiteral("Required"));
        QCOMPARE(check.fieldErrors.value(QStringLiteral("unit")), QStringLiteral("Choose the selling unit"));
        QVERIFY(!check.fieldErrors.contains(QStringLiteral("tax")));
    }

    void dialog_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }

    // The dialog keeps the unit chosen in it, shows its messages in place and answers the record.
    void dialog()
    {
        QFETCH(int, width);
        QWidget window;
        window.resize(width, 900);
        window.show();
        // The task is tracked rather than awaited: it finishes only when the editor closes, and it
        // is this test that has to press the buttons.
        auto asked = track(ImportRowEditor::ask(&window, jsonLiteral(kRow)));
        ImportRowEditor* editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = window.findChild<ImportRowEditor*>()) && editor->isVisible(), 30000);
        QVERIFY(editor->findChild<QLabel*>(QStringLiteral("import-row-editor-about"))->text().startsWith(
            QStringLiteral("Tally unit: Pcs · Rate: 123.45\n")));
        // Zero can be read as a number but is out of range, so it leads to the shared error line;
        // the empty price further down leads to the field's own message instead.
        editor->field(QStringLiteral("price"))->setText(QStringLiteral("0"));
        deliverPosted();
        saveShot(*editor, QStringLiteral("tally-import-row-editor-%1").arg(width));
        editor->findChild<QPushButton*>(QStringLiteral("import-row-use"))->click();
        QCOMPARE(editor->errorLine()->text(), QStringLiteral("Check price, tax (0–100%) and quantity (1–10000)."));
        QVERIFY(editor->errorLine()->isVisible());
        saveShot(*editor, QStringLiteral("tally-import-row-editor-error-%1").arg(width));
        editor->field(QStringLiteral("price"))->setText(QString());
        editor->findChild<QPushButton*>(QStringLiteral("import-row-use"))->click();
        QCOMPARE(editor->field(QStringLiteral("price"))->errorText(), QStringLiteral("Required"));
        editor->field(QStringLiteral("price"))->setText(QStringLiteral("1,250.5"));
        QComboBox* units = editor->unitChoice()->comboBox();
        const int pack = units->findText(QStringLiteral("pack"));
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user. The signal is sent by hand so that the editor takes the new unit as chosen.
        units->setCurrentIndex(pack);
        emit units->activated(pack);
        deliverPosted();
        editor->findChild<QPushButton*>(QStringLiteral("import-row-use"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, 30000);
        QVERIFY(asked->ok() && asked->value->has_value());
        // Two layers are unwrapped: the finished task's value, and inside it the optional record,
        // which is empty after a cancel.
        const Json answer = **asked->value;
        QCOMPARE(answer["pricePaise"], 125050);
        QCOMPARE(answer["unit"], "pack");
        // The tax was never touched, so this checks the round trip from 1200 to the shown 12.00
        // and back.
        QCOMPARE(answer["taxBps"], 1200);
    }

    // Cancelling is a normal end: the task succeeds and its value is an empty optional, not an
    // error.
    void cancelAnswersNothing()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto asked = track(ImportRowEditor::ask(&window, jsonLiteral(kRow)));
        ImportRowEditor* editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = window.findChild<ImportRowEditor*>()) && editor->isVisible(), 30000);
        editor->findChild<QPushButton*>(QStringLiteral("import-row-cancel"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, 30000);
        QVERIFY(asked->ok() && !asked->value->has_value());
    }
};

QTEST_MAIN(TestTallyImportRowEditor)
#include "test_tally_import_row_editor.moc"
