/*
 * Drives BarcodeMatrixBuilderSection from a small editor and checks the rows, preview, mode chips,
 * set size and fetched base that come out of it. Editor gives the section its input fields and
 * callbacks that read and store the mode and the rows; what the section reports lands in Editor,
 * where the tests look. Rows are compared right after a field changes, but waited for after a chip
 * is picked, because that rebuild comes a turn later. Server answers are scripted by route before
 * the button is clicked, and some are held back so that the state in between can be seen.
 */
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "photos_barcodes/barcode_builder_section.h"
#include "support/dialog_fixture.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The route as the client and the scripted answers name it. The request that reaches the server
// carries /api in front of it.
const QString kAutoGenerate = QStringLiteral("/catalogue/barcodes/auto-generate");

// The new-article editor as far as the section sees it: its fields, its mode and its rows, and
// what the section reported.
struct Editor
{
    // The fields must exist before their pointers go into the inputs. The base field is not put
    // into the column, because the section takes it in as its own child. The callbacks capture
    // this, so an Editor must stay where it was built: a copy would still write to the first one.
    explicit Editor(SalesApi* api, QWidget* host)
    {
        form = new QWidget(host);
        auto* column = new QVBoxLayout(form);
        base = barcodeBaseField(form);
        sizes = input(QStringLiteral("Available sizes"), {}, form);
        colours = input(QStringLiteral("Colours"), {}, form);
        pieces = input(QStringLiteral("Pieces per box (optional)"), {}, form);
        set = input(QStringLiteral("Set of (optional)"), {}, form);
        for (InputField* field : {sizes, colours, pieces, set}) column->addWidget(field);
        BarcodeBuilderInputs inputs;
        inputs.api = api;
        inputs.base = base;
        inputs.sizes = sizes;
        inputs.colours = colours;
        inputs.pieces = pieces;
        inputs.set = set;
        // Read back whenever the section rebuilds. A test may therefore assign mode directly, but
        // the rows follow only at the next field change.
        inputs.splitMode = [this] { return mode; };
        // Stores the mode at once and also keeps the list of reports, so that picking the same
        // chip twice can be told from picking it once.
        inputs.onModeChanged = [this](const QString& key) {
            mode = key;
            modes << key;
        };
        // Hands the section the rows it reported last, or those a test put there. This is how it
        // learns of manual rows it has to keep.
        inputs.rows = [this] { return rows; };
        inputs.onRowsChanged = [this](const Json& reported) {
            rows = reported;
            ++reports;
        };
        section = new BarcodeMatrixBuilderSection(inputs, form);
        column->addWidget(section);
        column->addStretch(1);
    }

    // Three separate changes, not one. With a base already set they can each cause a report, so
    // tests that count reports either fill first and set the base last, or take the count after
    // filling.
    void fill(const QString& sizeText, const QString& colourText, const QString& piecesText)
    {
        sizes->setText(sizeText);
        colours->setText(colourText);
        pieces->setText(piecesText);
    }

    // The row codes in reported order. at() throws when a row has no code, so a malformed row ends
    // the test instead of being skipped.
    [[nodiscard]] QStringList codes() const
    {
        QStringList found;
        for (const Json& row : rows) found << qs(row.at("code").get<std::string>());
        return found;
    }

    // Gives null when the section is gone or has no child of that type and name. The helpers below
    // use the result without asking, so they need a living section.
    template <typename T>
    [[nodiscard]] T* find(const char* name) const
    {
        return section ? section->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // Walks the layout, so the texts come in the order shown. Items without a widget, and widgets
    // that are not a Tag, fall out through the cast, which gives null for both.
    [[nodiscard]] QStringList tags() const
    {
        QStringList texts;
        const QLayout* row = find<QWidget>("barcode-preview-tags")->layout();
        for (int i = 0; i < row->count(); ++i)
            if (const auto* tag = qobject_cast<const Tag*>(row->itemAt(i)->widget())) texts << tag->text();
        return texts;
    }

    // isVisibleTo() asks whether the widget would be seen if the form were. It reflects what the
    // section itself hid or showed, whether or not the form is on screen.
    [[nodiscard]] bool previewShown() const { return find<QWidget>("barcode-preview")->isVisibleTo(form); }
    [[nodiscard]] QString heading() const { return find<QLabel>("barcode-preview-heading")->text(); }
    [[nodiscard]] QPushButton* setButton() const { return find<QPushButton>("barcode-set-size"); }
    [[nodiscard]] bool setButtonShown() const { return setButton()->isVisibleTo(form); }
    [[nodiscard]] QPushButton* autoGen() const { return find<QPushButton>("barcode-auto-gen"); }
    [[nodiscard]] QLabel* errorLine() const { return find<QLabel>("barcode-error"); }
    [[nodiscard]] QPushButton* chip(const QString& key) const
    {
        return section->findChild<QPushButton*>(QStringLiteral("barcode-mode-") + key);
    }

    QWidget* form;
    InputField* base;
    InputField* sizes;
    InputField* colours;
    InputField* pieces;
    InputField* set;
    // Turns null by itself when the section is deleted, which the tests that remove the section
    // wait for or rely on.
    QPointer<BarcodeMatrixBuilderSection> section;
    // Box-wise is the starting mode, and the matching chip has to be the checked one. Assigning
    // here reports nothing.
    QString mode = QStringLiteral("box");
    Json rows = Json::array();
    QStringList modes;
    // Counts reports, not rows. It tells an unchanged result that was reported again from one that
    // was not reported at all.
    int reports = 0;
};

}  // namespace

// init() and cleanup() run around every test and data row, and the tests build their own Editor,
// so no field, row or count carries over from one to the next.
class TestBarcodeBuilder : public DialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }
    void init() { openDialogWindow(QSize(900, 900)); }
    void cleanup() { closeDialogWindow(); }

    void startsEmpty()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        QCOMPARE(editor.base->label(), QStringLiteral("Base barcode identifier"));
        // The hint shows once the label has moved up for typing.
        editor.base->lineEdit()->setFocus();
        QTRY_COMPARE(editor.base->lineEdit()->placeholderText(), QStringLiteral("Scan, type or Auto-Gen"));
        // The field was created on the form, so this shows that the section moved it into itself.
        QVERIFY(editor.section->isAncestorOf(editor.base));
        QVERIFY(!editor.previewShown());
        QVERIFY(!editor.setButtonShown());
        QVERIFY(!editor.errorLine()->isVisibleTo(editor.form));
        QCOMPARE(editor.autoGen()->text(), QStringLiteral("Auto-Gen"));
        QStringList chips;
        // A star is added to the text of a checked chip, so one comparison covers the captions and
        // that Box-wise alone is selected.
        for (const char* key : {"single", "box", "piece", "both", "set"}) {
            QPushButton* chip = editor.chip(QString::fromLatin1(key));
            QVERIFY(chip);
            chips << chip->text() + (chip->isChecked() ? QStringLiteral("*") : QString());
        }
        QCOMPARE(chips, QStringList({"Single", "Box-wise*", "Piece-wise", "Box + Piece", "Set-wise"}));
        // Fields typed in without a base report nothing: there are no rows to clear.
        editor.fill(QStringLiteral("S, M"), QStringLiteral("Red"), QStringLiteral("12"));
        QCOMPARE(editor.reports, 0);
        QVERIFY(!editor.previewShown());
    }

    // The fields are filled while there is no base, so the first rows come from the base itself.
    // It is written in lower case into the inner line edit, and the codes come out in capitals:
    // ab12 with S and Red gives AB12-S-RED.
    void typingABaseGeneratesRows()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.fill(QStringLiteral("S, M, L"), QStringLiteral("Red"), QStringLiteral("12"));
        editor.base->lineEdit()->setText(QStringLiteral("ab12"));
        QCOMPARE(editor.codes(), QStringList({"AB12-S-RED", "AB12-M-RED", "AB12-L-RED"}));
        for (const Json& row : editor.rows) {
            QCOMPARE(row.at("packQty").get<double>(), 12.0);
            QCOMPARE(row.at("source").get<std::string>(), std::string("auto"));
        }
        QVERIFY(editor.previewShown());
        QCOMPARE(editor.heading(), QStringLiteral("Preview (3 scannable barcodes)"));
        QCOMPARE(editor.tags(), QStringList({"AB12-S-RED (1 Box = 12 pcs)", "AB12-M-RED (1 Box = 12 pcs)",
                                             "AB12-L-RED (1 Box = 12 pcs)"}));
        QVERIFY(!editor.find<QLabel>("barcode-preview-more")->isVisibleTo(editor.form));
    }

    // Each of the five fields rebuilds the rows; the fields' own order is kept, not sorted.
    void everyFieldRebuilds()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        // Without sizes and colours there is still one row, whose code is the bare base.
        editor.base->setText(QStringLiteral("AB12"));
        QCOMPARE(editor.codes(), QStringList({"AB12"}));
        editor.sizes->setText(QStringLiteral("L, S, M"));
        QCOMPARE(editor.codes(), QStringList({"AB12-L", "AB12-S", "AB12-M"}));
        // The slash separates two colours and the blank inside a name becomes a hyphen. "1-2"
        // stays one colour, although a text like "1-12" in the sizes field is read as a range.
        // Three sizes and two colours make six rows, so only the two of the first size are
        // compared.
        editor.colours->setText(QStringLiteral("Navy Blue / 1-2"));
        QCOMPARE(editor.codes().mid(0, 2), QStringList({"AB12-L-NAVY-BLUE", "AB12-L-1-2"}));
        editor.pieces->setText(QStringLiteral("6"));
        // The label keeps the colour as it was typed, while the code has it in capitals with
        // hyphens.
        QCOMPARE(editor.rows[0].at("label").get<std::string>(), std::string("L / Navy Blue · Box (6)"));
        // The assignment alone changes no rows; the change of the set field below makes the
        // section read the new mode. The pack quantity is then the 10 of the set field, not the 6
        // pieces, and the last S of the code marks the set mode, not a size.
        editor.mode = QStringLiteral("set");
        editor.set->setText(QStringLiteral("10"));
        QCOMPARE(editor.rows[0].at("packQty").get<double>(), 10.0);
        QCOMPARE(editor.rows[0].at("code").get<std::string>(), std::string("AB12-L-NAVY-BLUE-S"));
    }

    // Unreadable numbers never fail: pieces per box 1, set size worked out.
    void unreadableNumbers()
    {
        Editor editor(m_api.get(), m_window.get());
        // Set before any base exists, so the first rows are already built in set mode.
        editor.mode = QStringLiteral("set");
        editor.fill(QStringLiteral("S, M"), QString(), QStringLiteral("twelve"));
        editor.set->setText(QStringLiteral("1,5"));
        editor.base->setText(QStringLiteral("AB12"));
        QCOMPARE(editor.rows.size(), std::size_t(2));
        // "twelve" counts as one piece per box and "1,5" as no set size, so the size is worked out
        // as 2 sizes times 1 piece, which is 2.
        QCOMPARE(editor.rows[0].at("packQty").get<double>(), 2.0);
        editor.mode = QStringLiteral("box");
        // Too large for a double, so it is treated like any other unreadable text and gives 1
        // rather than infinity.
        editor.pieces->setText(QStringLiteral("1e999"));
        QCOMPARE(editor.rows[0].at("packQty").get<double>(), 1.0);
    }

    // A base of blanks counts as no base. Setting AB12 is the first report and clearing its row
    // the second; after that neither the empty base nor a new size may report again.
    void clearingTheBase()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.base->setText(QStringLiteral("AB12"));
        QCOMPARE(editor.reports, 1);
        editor.base->setText(QStringLiteral("   "));
        QCOMPARE(editor.reports, 2);
        QVERIFY(editor.rows.empty());
        QVERIFY(!editor.previewShown());
        // Already empty: nothing to report.
        editor.base->setText(QString());
        editor.sizes->setText(QStringLiteral("M"));
        QCOMPARE(editor.reports, 2);
    }

    void manualRowsSurvive()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.fill(QStringLiteral("S, M"), QStringLiteral("Red"), QStringLiteral("12"));
        // Put in place before there is a base, so the section meets these rows at its first
        // rebuild. The base gives rows for S and M in Red: the manual row stands instead of the
        // generated one for M and Red, the tally row is kept too, and OLD goes because its source
        // is auto.
        editor.rows = jsonLiteral("[{'code':'SPECIAL-1','size':'M','color':'Red','packMode':'box','packQty':12,"
                                  "'label':'M / Red · Box (12)','source':'manual'},"
                                  "{'code':'TALLY-9','size':'','color':'','packMode':'box','packQty':1,"
                                  "'label':'Box (1)','source':'tally'},"
                                  "{'code':'OLD','size':'XL','color':'Red','packMode':'box','packQty':1,"
                                  "'label':'XL / Red · Box (1)','source':'auto'}]");
        editor.base->setText(QStringLiteral("AB12"));
        QCOMPARE(editor.codes(), QStringList({"AB12-S-RED", "SPECIAL-1", "TALLY-9"}));
        QCOMPARE(editor.rows[1].at("source").get<std::string>(), std::string("manual"));
    }

    void setSizeButton_data()
    {
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<QString>("button");  // empty: not offered
        QTest::addColumn<QString>("written");
        // The range runs in steps of two: 26, 28, 30, 32, 34 and 36 are six sizes, and 6 times 12
        // is 72.
        QTest::newRow("range of six sizes") << "26 TO 36" << "12" << "Set = 72 pcs" << "72";
        // Rounding comes before multiplying: 12.5 becomes 13 and twice that is 26, whereas
        // multiplying first would give 25.
        QTest::newRow("pieces rounded first") << "S, M" << "12.5" << "Set = 26 pcs" << "26";
        QTest::newRow("pieces trimmed") << "S, M, L" << " 4 " << "Set = 12 pcs" << "12";
        QTest::newRow("one size") << "M" << "12" << "" << "";
        // Sizes are compared without regard to case, which leaves one size here, and for one size
        // the button is not offered.
        QTest::newRow("repeated size counts once") << "M, m" << "12" << "" << "";
        QTest::newRow("pieces unreadable") << "S, M" << "a dozen" << "" << "";
        QTest::newRow("pieces empty") << "S, M" << "" << "" << "";
        QTest::newRow("pieces zero") << "S, M" << "0" << "" << "";
        // The check for zero has to follow the rounding: 0.4 is above zero as typed but rounds to
        // 0.
        QTest::newRow("pieces round to zero") << "S, M" << "0.4" << "" << "";
    }

    void setSizeButton()
    {
        QFETCH(QString, sizes);
        QFETCH(QString, pieces);
        QFETCH(QString, button);
        QFETCH(QString, written);
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.base->setText(QStringLiteral("AB12"));
        editor.mode = QStringLiteral("set");
        editor.fill(sizes, QString(), pieces);
        QCOMPARE(editor.setButtonShown(), !button.isEmpty());
        if (button.isEmpty()) return;
        QCOMPARE(editor.setButton()->text(), button);
        // Taken after the base and the fields were set, since those changes report as well. The
        // click may add exactly one report, the one that comes from writing the set field.
        const int before = editor.reports;
        QTest::mouseClick(editor.setButton(), Qt::LeftButton);
        QCOMPARE(editor.set->text(), written);
        QCOMPARE(editor.reports, before + 1);
        QCOMPARE(editor.rows[0].at("packQty").get<double>(), written.toDouble());
    }

    // With unreadable pieces the calculation takes one piece per box, though no button offers it.
    void setSizeFromUnreadablePieces()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.fill(QStringLiteral("S, M, L"), QString(), QStringLiteral("many"));
        // Called directly because the button is hidden for such input. Three sizes times one piece
        // give 3, although there is no base and the mode is still box.
        editor.section->state().autoCalcSet();
        QCOMPARE(editor.set->text(), QStringLiteral("3"));
        editor.sizes->setText(QString());
        editor.set->setText(QString());
        // Without sizes there is nothing to multiply, and the field must stay empty instead of
        // showing 0.
        editor.section->state().autoCalcSet();
        QCOMPARE(editor.set->text(), QString());
    }

    void previewCounts_data()
    {
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("colours");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<int>("tags");
        QTest::addColumn<QString>("more");  // empty: no caption
        QTest::newRow("one row") << "" << "" << "Preview (1 scannable barcode)" << 1 << "";
        QTest::newRow("twelve rows") << "1-12" << "" << "Preview (12 scannable barcodes)" << 12 << "";
        // The preview draws at most twelve tags, while the heading counts all rows; the caption
        // carries the rest. Thirteen rows leave 1, and the next row has 8 sizes times 5 colours,
        // which is 40 and leaves 28.
        QTest::newRow("thirteen rows") << "1-12, 13" << "" << "Preview (13 scannable barcodes)" << 12 << "+1 more";
        QTest::newRow("forty rows") << "S, M, L, XL, XXL, 3XL, 4XL, 5XL" << "Red, Navy, Olive, Black, White"
                                    << "Preview (40 scannable barcodes)" << 12 << "+28 more";
    }

    void previewCounts()
    {
        QFETCH(QString, sizes);
        QFETCH(QString, colours);
        QFETCH(QString, heading);
        QFETCH(int, tags);
        QFETCH(QString, more);
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.fill(sizes, colours, QStringLiteral("1"));
        editor.base->setText(QStringLiteral("AB12"));
        QCOMPARE(editor.heading(), heading);
        QCOMPARE(editor.tags().size(), tags);
        QLabel* caption = editor.find<QLabel>("barcode-preview-more");
        QCOMPARE(caption->isVisibleTo(editor.form), !more.isEmpty());
        if (!more.isEmpty()) QCOMPARE(caption->text(), more);
        // Drawn again with fewer rows, the old tags go.
        editor.sizes->setText(QStringLiteral("M"));
        editor.colours->setText(QString());
        // With one piece per box the tag says "1 Box" and leaves out the count of pieces, unlike
        // "1 Box = 12 pcs" for twelve.
        QCOMPARE(editor.tags(), QStringList({"AB12-M (1 Box)"}));
    }

    void pickingAMode()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.fill(QStringLiteral("S, M"), QStringLiteral("Red"), QStringLiteral("6"));
        editor.base->setText(QStringLiteral("AB12"));
        QCOMPARE(editor.rows.size(), std::size_t(2));
        // The section reports the mode during the click, so modes is compared at once. The rows
        // come later and are waited for.
        QTest::mouseClick(editor.chip(QStringLiteral("both")), Qt::LeftButton);
        QCOMPARE(editor.modes, QStringList({"both"}));
        // In this mode a size and colour gives two neighbouring rows, the box with B and the piece
        // with P, so 2 rows become 4.
        QTRY_COMPARE(editor.codes(), QStringList({"AB12-S-RED-B", "AB12-S-RED-P", "AB12-M-RED-B", "AB12-M-RED-P"}));
        QVERIFY(editor.chip(QStringLiteral("both"))->isChecked());
        QVERIFY(!editor.chip(QStringLiteral("box"))->isChecked());
        QCOMPARE(editor.heading(), QStringLiteral("Preview (4 scannable barcodes)"));
        QCOMPARE(editor.tags().at(1), QStringLiteral("AB12-S-RED-P (1 Pc)"));

        // Picking the chosen chip again leaves it chosen.
        QTest::mouseClick(editor.chip(QStringLiteral("both")), Qt::LeftButton);
        QVERIFY(editor.chip(QStringLiteral("both"))->isChecked());

        // Single ignores the sizes and colours, although the fields still hold them, and leaves
        // the bare base.
        QTest::mouseClick(editor.chip(QStringLiteral("single")), Qt::LeftButton);
        QTRY_COMPARE(editor.codes(), QStringList({"AB12"}));
        QTest::mouseClick(editor.chip(QStringLiteral("set")), Qt::LeftButton);
        QTRY_COMPARE(editor.codes(), QStringList({"AB12-S-RED-S", "AB12-M-RED-S"}));
        // The set field is empty, so the size is worked out: 2 sizes times 6 pieces give 12.
        QCOMPARE(editor.tags().at(0), QStringLiteral("AB12-S-RED-S (1 Set = 12 pcs)"));
        // The second click on the chosen chip was reported as well, hence "both" twice.
        QCOMPARE(editor.modes, QStringList({"both", "both", "single", "set"}));
    }

    // The rows follow the mode the editor holds once it took it over, a turn later.
    void modeTakenOverLater()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.base->setText(QStringLiteral("AB12"));
        // Copies the inputs of the first section, so that a second one can work on the same fields
        // and callbacks with nothing but onModeChanged replaced.
        BarcodeBuilderInputs late = editor.section->state().inputs();
        QString pending;
        editor.section->deleteLater();
        // deleteLater() acts only once the event loop runs. The old section has to be gone first,
        // because it would otherwise still react to the shared fields.
        QTRY_VERIFY(!editor.section);
        late.onModeChanged = [&](const QString& key) {
            pending = key;
            // Queued, so during the click the editor still holds "box". A section that rebuilt
            // straight away would read the old mode and keep AB12 instead of giving AB12-P.
            QMetaObject::invokeMethod(editor.form, [&] { editor.mode = pending; }, Qt::QueuedConnection);
        };
        editor.section = new BarcodeMatrixBuilderSection(late, editor.form);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        editor.section->show();
        QTest::mouseClick(editor.chip(QStringLiteral("piece")), Qt::LeftButton);
        QTRY_COMPARE(editor.codes(), QStringList({"AB12-P"}));
    }

    // The answer is held back at the server, so the busy caption and the disabled button can be
    // checked between the click and the release. The barcode arrives with blanks around it and
    // must be written without them.
    void autoGenWritesTheBase()
    {
        (*m_routes)[kAutoGenerate] = ScriptedAnswer::json(200, R"({"barcode":"  NB240101  "})");
        (*m_routes)[kAutoGenerate].held = true;
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.fill(QStringLiteral("M"), QStringLiteral("Red"), QStringLiteral("4"));
        QTest::mouseClick(editor.autoGen(), Qt::LeftButton);
        // The request has to have arrived before last() is read and before an answer can be
        // released.
        QVERIFY(m_routes->server().waitForRequests(1));
        QTRY_COMPARE(editor.autoGen()->text(), QStringLiteral("..."));
        QVERIFY(!editor.autoGen()->isEnabled());
        const ReceivedRequest request = m_routes->server().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/catalogue/barcodes/auto-generate"));
        QCOMPARE(request.body, QByteArray("{}"));
        m_routes->server().release(0);
        QTRY_COMPARE(editor.base->text(), QStringLiteral("NB240101"));
        QCOMPARE(editor.autoGen()->text(), QStringLiteral("Auto-Gen"));
        QVERIFY(editor.autoGen()->isEnabled());
        QCOMPARE(editor.codes(), QStringList({"NB240101-M-RED"}));
        // The fields were filled while there was no base, so writing the fetched base is the one
        // change that reports.
        QCOMPARE(editor.reports, 1);
        QVERIFY(!editor.errorLine()->isVisibleTo(editor.form));
    }

    // The line shows the text under the error key of the answer's body. A failure must leave the
    // base, the rows and the count of reports alone and make the button usable again.
    void autoGenFailureShowsItsText()
    {
        m_routes->answer(kAutoGenerate, 503, R"({"error":"Barcode numbering is busy. Try again."})");
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.base->setText(QStringLiteral("KEEP-1"));
        const int before = editor.reports;
        QTest::mouseClick(editor.autoGen(), Qt::LeftButton);
        QTRY_VERIFY(editor.errorLine()->isVisibleTo(editor.form));
        QCOMPARE(editor.errorLine()->text(), QStringLiteral("Barcode numbering is busy. Try again."));
        QCOMPARE(editor.base->text(), QStringLiteral("KEEP-1"));
        QCOMPARE(editor.reports, before);
        QVERIFY(editor.autoGen()->isEnabled());

        // A retry clears the line at once, and a success keeps it clear.
        (*m_routes)[kAutoGenerate] = ScriptedAnswer::json(200, R"({"barcode":"NB-2"})");
        (*m_routes)[kAutoGenerate].held = true;
        QTest::mouseClick(editor.autoGen(), Qt::LeftButton);
        // The new answer is still held, so the line can have been cleared only by the click
        // itself.
        QTRY_VERIFY(!editor.errorLine()->isVisibleTo(editor.form));
        QVERIFY(m_routes->server().waitForRequests(2));
        // Requests are counted from zero: the failed one was 0, so the retry is 1.
        m_routes->server().release(1);
        QTRY_COMPARE(editor.base->text(), QStringLiteral("NB-2"));
        QVERIFY(!editor.errorLine()->isVisibleTo(editor.form));
    }

    // These answers all have status 200 but bring no usable barcode. They count neither as an
    // error nor as a new base.
    void autoGenWithoutABarcode_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no key") << QByteArray(R"({"ok":true})");
        QTest::newRow("blank") << QByteArray(R"({"barcode":"   "})");
        QTest::newRow("null") << QByteArray(R"({"barcode":null})");
        QTest::newRow("empty answer") << QByteArray();
    }

    void autoGenWithoutABarcode()
    {
        QFETCH(QByteArray, answer);
        m_routes->answer(kAutoGenerate, 200, answer);
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.base->setText(QStringLiteral("KEEP-1"));
        const int before = editor.reports;
        QTest::mouseClick(editor.autoGen(), Qt::LeftButton);
        // The caption reads the same before the click as after the answer, so waiting for it alone
        // would prove nothing. The request is waited for first.
        QVERIFY(m_routes->server().waitForRequests(1));
        QTRY_COMPARE(editor.autoGen()->text(), QStringLiteral("Auto-Gen"));
        QCOMPARE(editor.base->text(), QStringLiteral("KEEP-1"));
        QCOMPARE(editor.reports, before);
        QVERIFY(!editor.errorLine()->isVisibleTo(editor.form));
    }

    // A fresh base that arrives after the section went is dropped; the editor keeps its fields,
    // the base one included, and they no longer rebuild anything.
    void removedSectionDropsLateAnswers()
    {
        (*m_routes)[kAutoGenerate] = ScriptedAnswer::json(200, R"({"barcode":"LATE-1"})");
        (*m_routes)[kAutoGenerate].held = true;
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        QTest::mouseClick(editor.autoGen(), Qt::LeftButton);
        QVERIFY(m_routes->server().waitForRequests(1));
        // A guarded pointer, so that a field deleted along with the section would show up as null
        // instead of being read after its end.
        const QPointer<InputField> base = editor.base;
        delete editor.section;
        QVERIFY(base);
        // The section had taken the field in as a child, and deleting a widget deletes its
        // children. It must therefore hand the field back to the form before it goes.
        QCOMPARE(base->parentWidget(), editor.form);
        m_routes->server().release(0);
        // The answer has been sent; a second request proves the client read it meanwhile.
        m_routes->answer(QStringLiteral("/probe"), 200, "{}");
        QVERIFY(settle(m_api->call(QStringLiteral("/probe"))).ok());
        QCoreApplication::processEvents();
        // Still empty, so LATE-1 was not written even though the field lives on.
        QCOMPARE(base->text(), QString());
        // This base and size would give a row if anything still listened; zero reports show that
        // the field changes no longer reach the removed section.
        base->setText(QStringLiteral("AB12"));
        editor.sizes->setText(QStringLiteral("S"));
        QCOMPARE(editor.reports, 0);
    }

    // The click reports the mode at once but leaves the rebuild for a later turn. Deleting the
    // section in between must drop that rebuild: the mode is already "piece", while the rows are
    // still those of box mode, AB12 and not AB12-P.
    void modePickThenRemoved()
    {
        Editor editor(m_api.get(), m_window.get());
        editor.form->show();
        editor.base->setText(QStringLiteral("AB12"));
        QTest::mouseClick(editor.chip(QStringLiteral("piece")), Qt::LeftButton);
        delete editor.section;
        // Gives a rebuild that is still waiting the chance to run before the rows are compared.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(editor.codes(), QStringList({"AB12"}));
        QCOMPARE(editor.mode, QStringLiteral("piece"));
    }

    void builderShot_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("800") << 800;
    }

    // The section on the white of the editor's dialog; the editor's own fields are left out.
    void builderShot()
    {
        QFETCH(int, width);
        m_routes->answer(kAutoGenerate, 503, R"({"error":"Barcode numbering is busy. Try again."})");
        // A window of its own instead of the fixture's, because the width changes from row to row
        // and the background has to be the surface colour.
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, tone(Palette::surface));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        Editor editor(m_api.get(), &window);
        // Hidden fields still feed the section, so fill() below works on them as usual.
        for (InputField* field : {editor.sizes, editor.colours, editor.pieces, editor.set}) field->hide();
        column->addWidget(editor.form);
        // Down to the section's foot and a margin under it.
        const auto shoot = [&](const char* state) {
            // In a lambda this macro returns from the lambda only. That is why the test asks
            // currentTestFailed() after the first two pictures and stops there itself.
            QTRY_VERIFY(stillForShot(window));
            // The section's bottom edge in window coordinates plus 20, so the picture ends under
            // the section whatever its height is in that state.
            const int foot = editor.section->mapTo(&window, QPoint(0, editor.section->height())).y() + 20;
            saveShot(window.grab(QRect(0, 0, width, foot)).toImage(),
                     QStringLiteral("barcode_builder_%1_%2").arg(QString::fromLatin1(state)).arg(width));
        };
        window.resize(width, 700);
        window.show();
        shoot("empty");
        if (QTest::currentTestFailed()) return;

        editor.fill(QStringLiteral("S, M, L, XL"), QStringLiteral("Navy Blue, Red, Olive"), QStringLiteral("12"));
        editor.base->setText(QStringLiteral("NB240101"));
        QTest::mouseClick(editor.chip(QStringLiteral("both")), Qt::LeftButton);
        // Four sizes times three colours, with a box and a piece row for each pair, make 24.
        // Waiting for them keeps the picture from showing the earlier box rows.
        QTRY_COMPARE(editor.rows.size(), std::size_t(24));
        shoot("generated");
        if (QTest::currentTestFailed()) return;

        // The route was scripted to fail at the start of the test, so this click brings up the
        // error line while the generated rows stay in place.
        QTest::mouseClick(editor.autoGen(), Qt::LeftButton);
        QTRY_VERIFY(editor.errorLine()->isVisibleTo(&window));
        shoot("error");
    }
};

QTEST_MAIN(TestBarcodeBuilder)
#include "test_barcode_builder.moc"
