// Form elements: the required rule, validation, text rules, the two-column layout, the choice
// field and the date field with its picker.
#include "support/test_kit_support.h"

#include "kit/kit.h"
#include "kit/kit_search_field.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Checks the kit's form controls by building them as real widgets, driving them by value, signal,
// mouse or key, and reading back their state, geometry and pixels. Tables of rows feed the rules
// that depend on plain values: required text, validators, column widths and picker dates. The
// other tests put fields in a shown window, either through Form or directly, since visibility,
// focus and popups need one. The theme and the motion setting are shared by all tests and set once
// at the start. This declaration lets an optional string travel through a test table, as the
// picker rows need.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A form of fixed width in a shown window, for layouts and pictures.
struct Form
{
    QWidget window;
    // Owned by the window as its layout, so nothing here deletes it.
    QVBoxLayout* column;

    explicit Form(int width)
    {
        window.setAutoFillBackground(true);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        // The 40 is the two side margins of 20: a form of 460 asks for a 500-pixel window.
        window.resize(width + 40, 200);
    }

    // Call it once, after the last field is added: the stretch takes up spare height below the
    // fields, and a field added later would land beneath it.
    void show()
    {
        column->addStretch(1);
        window.adjustSize();
        window.show();
        // QVERIFY returns from the function it stands in, so show() must return void, and a
        // failure leaves show() rather than the test that called it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, so the two names and the column names must stay in
// step.
class TestKitForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Set on the shared instance, so it holds for every test that follows, including the ones
        // that sample pixels or save pictures.
        MotionSettings::instance().setReducedMotion(true);
    }

    // Text made only of blanks, tabs or line breaks counts as missing. Blanks around a letter do
    // not matter, so " a " passes.
    void requiredRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complains");
        QTest::newRow("no text") << QString() << true;
        QTest::newRow("empty") << QStringLiteral("") << true;
        QTest::newRow("three blanks") << QStringLiteral("   ") << true;
        QTest::newRow("tab and line break") << QStringLiteral("\t\n") << true;
        QTest::newRow("blank a blank") << QStringLiteral(" a ") << false;
    }

    void requiredRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, complains);
        const std::optional<QString> message = requiredText(text);
        QCOMPARE(message.has_value(), complains);
        // The comparison above leaves the test on a mismatch, so the optional is read only when it
        // holds a message.
        if (complains) QCOMPARE(*message, QStringLiteral("Please complete this field"));
    }

    // An empty message column means the field is expected to be valid; fieldRules() derives the
    // results of validate() and of the frame's error flag from it.
    void fieldRules_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("withValidator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("required and empty") << true << false << QString() << QStringLiteral("Please complete this field");
        QTest::newRow("required and filled") << true << false << QStringLiteral("Mehta") << QString();
        // A validator replaces the required rule: an empty text passes it here.
        QTest::newRow("validator wins over required") << true << true << QString() << QString();
        QTest::newRow("validator message") << true << true << QStringLiteral("bad") << QStringLiteral("Use letters only");
        QTest::newRow("no rule") << false << false << QString() << QString();
    }

    void fieldRules()
    {
        QFETCH(bool, required);
        QFETCH(bool, withValidator);
        QFETCH(QString, text);
        QFETCH(QString, message);
        InputOptions options{.required = required};
        // Without this the options carry no validator and the required flag alone decides. A
        // validator answers with the message to show, or with nullopt to accept the text.
        if (withValidator)
            options.validator = [](const QString& value) -> std::optional<QString> {
                if (value == QStringLiteral("bad")) return QStringLiteral("Use letters only");
                return std::nullopt;
            };
        InputField field(QStringLiteral("Company"), options);
        field.setText(text);
        // One validation must show in three places that agree: the return value, the message and
        // the frame's error state. For "bad" these are false, "Use letters only" and true.
        QCOMPARE(field.validate(), message.isEmpty());
        QCOMPARE(field.errorText(), message);
        QCOMPARE(field.frame()->error(), !message.isEmpty());
        // The typed text stays; typing clears the message.
        QCOMPARE(field.text(), text);
        // The added letter makes the text differ from what is there, so the field sees a change
        // even in the rows that start without text. "bad" becomes "badx", which the validator
        // accepts.
        field.setText(text + QStringLiteral("x"));
        QCOMPARE(field.errorText(), QString());
    }

    void formValidationStopsOnAnyField()
    {
        Form form(480);
        InputField* name = input(QStringLiteral("Company"), {.required = true});
        InputField* city = input(QStringLiteral("City"), {.required = true});
        InputField* hidden = input(QStringLiteral("Hidden"), {.required = true});
        form.column->addWidget(name);
        form.column->addWidget(city);
        form.column->addWidget(hidden);
        // Hidden explicitly before the window is shown, because Qt then leaves it hidden when its
        // parent appears.
        hidden->hide();
        form.show();
        name->setText(QStringLiteral("Mehta Textiles"));
        // The result is false because of the city alone: the name is filled, and the hidden field
        // is required and empty but is passed over without getting a message.
        QVERIFY(!validateFields(&form.window));
        QCOMPARE(name->errorText(), QString());
        QCOMPARE(city->errorText(), QStringLiteral("Please complete this field"));
        QCOMPARE(hidden->errorText(), QString());
        city->setText(QStringLiteral("Surat"));
        // The hidden field is still empty here, so this passes only because validation skips it.
        QVERIFY(validateFields(&form.window));
    }

    void fieldLooks()
    {
        Form form(460);
        InputField* idle = input(QStringLiteral("Company"), {.hint = QStringLiteral("Business name")});
        InputField* focused = input(QStringLiteral("Contact"), {.hint = QStringLiteral("Who orders")});
        InputField* error = input(QStringLiteral("City"), {.required = true});
        InputField* lines = input(QStringLiteral("Notes"), {.hint = QStringLiteral("Anything the office should know"), .lines = 3});
        InputField* secret = input(QStringLiteral("Password"), {.secret = true});
        secret->setText(QStringLiteral("open sesame"));
        InputField* filled = input(QStringLiteral("GSTIN"));
        filled->setText(QStringLiteral("24AAACM1234F1Z5"));
        for (QWidget* field : {static_cast<QWidget*>(idle), static_cast<QWidget*>(focused), static_cast<QWidget*>(error),
                               static_cast<QWidget*>(lines), static_cast<QWidget*>(secret), static_cast<QWidget*>(filled)})
            form.column->addWidget(field);
        form.show();
        QCOMPARE(secret->lineEdit()->echoMode(), QLineEdit::Password);
        // A field of several lines holds a text edit and no line edit, so lineEdit() is null for
        // it and callers must know which kind they have.
        QVERIFY(lines->textEdit() && !lines->lineEdit());
        QVERIFY(lines->textEdit()->height() >= 3 * QFontMetrics(lines->textEdit()->font()).lineSpacing());
        // A widget gets keyboard focus only in an active window, and activation arrives later
        // through the event loop, hence the long wait below.
        form.window.activateWindow();
        focused->lineEdit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(focused->frame()->focused(), 30000);
        QVERIFY(focused->frame()->floating());
        // The hint serves as placeholder only while the label floats. The idle field has a hint
        // too, yet its placeholder stays empty, so label and hint do not overlap.
        QCOMPARE(focused->lineEdit()->placeholderText(), QStringLiteral("Who orders"));
        QVERIFY(!idle->frame()->floating());
        QCOMPARE(idle->lineEdit()->placeholderText(), QString());
        // This call also puts the field into its error state, which the red outline checks below
        // depend on.
        QVERIFY(!error->validate());

        // The outline: border colour when idle, 1-pixel danger red on error.
        const auto leftEdge = [](InputField* field) {
            // Samples the leftmost pixel column at the middle height of the outline, not of the
            // whole frame, so the straight left side is hit.
            const QImage image = grabImage(*field->frame());
            return image.pixel(0, int(field->frame()->outline().center().y()));
        };
        QVERIFY(near(leftEdge(idle), Palette::border, 2));
        QVERIFY(near(leftEdge(error), Palette::danger, 2));
        // One pixel further in the colour must already be the field's fill, which proves that the
        // error outline is a single pixel wide.
        QVERIFY(near(grabImage(*error->frame()).pixel(1, int(error->frame()->outline().center().y())), Palette::fieldFill, 6));
        QVERIFY(near(leftEdge(focused), Palette::primary, 2));
        saveShot(form.window, QStringLiteral("kit-inputs"));
    }

    void textRules()
    {
        QCOMPARE(sectionLabel(QStringLiteral("Price list"))->text(), QStringLiteral("PRICE LIST"));
        // Stage names are matched with their case: "won" falls back to the neutral tone, while
        // "Won" gets the primary one.
        QCOMPARE(stageTag(QStringLiteral("won"))->color(), tone(Palette::neutralStage));
        QCOMPARE(stageTag(QStringLiteral("Won"))->color(), tone(Palette::primary));
        QCOMPARE(stageTag(QStringLiteral("Lost"))->color(), tone(Palette::danger));
        QCOMPARE(stageTag(QStringLiteral("Negotiation"))->color(), tone(Palette::warning));
        QCOMPARE(stageTag(QStringLiteral("Qualified"))->color(), tone(Palette::neutralStage));
        // The default background is the colour at 8 %.
        const Tag* plain = tag(QStringLiteral("Ready"));
        // rgb() leaves the alpha out, so the base colour and its strength are compared separately.
        // The alpha is 255 * 0.08 = 20.4, rounded to 20.
        QCOMPARE(plain->background().rgb(), tone(Palette::primary).rgb());
        QCOMPARE(plain->background().alpha(), qRound(255 * 0.08));
        QCOMPARE(gap()->height(), 16);
    }

    // Two columns share the width less a gap of 16: 531 gives (531 - 16) / 2 = 257.5 and 816 gives
    // 400. At 530 and below, one column takes the full width.
    void fieldsColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("childWidth");
        QTest::newRow("530 is one column") << 530 << 1 << 530.0;
        QTest::newRow("531 is two") << 531 << 2 << 257.5;
        QTest::newRow("narrow") << 320 << 1 << 320.0;
        QTest::newRow("wide") << 816 << 2 << 400.0;
    }

    void fieldsColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(qreal, childWidth);
        // The arithmetic is checked on its own first, then the same numbers are looked for in a
        // real layout of five fields.
        QCOMPARE(Fields::columns(width), columns);
        QCOMPARE(Fields::childWidth(width), childWidth);

        QWidget box;
        auto* fields = new Fields(&box);
        QList<InputField*> children;
        for (const char* label : {"Company", "Contact", "City", "Phone", "Notes"}) {
            children.append(input(QString::fromLatin1(label)));
            fields->addWidget(children.last());
        }
        box.resize(width, fields->heightForWidth(width));
        box.show();
        fields->setGeometry(QRect(0, 0, width, box.height()));
        const QRect first = children[0]->geometry();
        const QRect second = children[1]->geometry();
        // Widgets have whole-pixel widths, so a computed 257.5 may come out as 257 or 258.
        QVERIFY(std::abs(first.width() - childWidth) <= 0.5);
        if (columns == 2) {
            QCOMPARE(second.top(), first.top());
            QCOMPARE(second.left() - (first.left() + first.width()), 16);
            // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the
            // edge before the row gap of 18. The third field opens the second row.
            QCOMPARE(children[2]->geometry().top(), first.bottom() + 1 + 18);
            // The second column must end on the last pixel, 530 for a width of 531, so rounding
            // leaves no strip at the right.
            QCOMPARE(second.right(), width - 1);
        } else {
            QCOMPARE(second.top(), first.bottom() + 1 + 18);
            QCOMPARE(second.left(), 0);
        }
        if (width == 530 || width == 531) saveShot(box, QStringLiteral("kit-fields-%1").arg(width));
    }

    void dropdownFollowsItsValue()
    {
        QStringList calls;
        Form form(360);
        Dropdown* unit = dropdown(QStringLiteral("Unit"), QStringLiteral("piece"),
                                  {QStringLiteral("piece"), QStringLiteral("dozen"), QStringLiteral("pack")},
                                  [&calls](const QString& text) { calls.append(text); });
        Dropdown* group = dropdown(QStringLiteral("Stock group"), std::nullopt,
                                   {QStringLiteral("Cotton kurtas for men and boys, festive collection 2026")}, {});
        form.column->addWidget(unit);
        form.column->addWidget(group);
        form.show();
        QCOMPARE(unit->comboBox()->currentText(), QStringLiteral("piece"));
        QVERIFY(unit->frame()->floating());
        QVERIFY(!group->frame()->floating());

        // Setting the value from code changes what is shown but does not call the callback; only a
        // choice by the user does.
        unit->setValue(QStringLiteral("dozen"));
        QCOMPARE(unit->shownText(), QStringLiteral("dozen"));
        QCOMPARE(unit->comboBox()->currentText(), QStringLiteral("dozen"));
        QVERIFY(calls.isEmpty());

        // Qt sends activated for a user's choice. Emitting it does not move the combo box's own
        // index, still on "dozen", so "pack" has to come from the index passed, 2.
        emit unit->comboBox()->activated(2);
        QCOMPARE(calls, QStringList{QStringLiteral("pack")});
        QCOMPARE(unit->value(), std::optional<QString>(QStringLiteral("pack")));

        group->setValue(QStringLiteral("Cotton kurtas for men and boys, festive collection 2026"));
        // The code point 0x2026 is the ellipsis character, not the year that ends the full text: a
        // choice too long for the field is cut short with it.
        QVERIFY(group->shownText().endsWith(QChar(0x2026)));
        saveShot(form.window, QStringLiteral("kit-dropdown"));
    }

    void pickerBounds_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<std::optional<QString>>("firstDate");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("initial");
        // Must stay the same day as the one pickerBounds() passes in. Handing today over as an
        // argument keeps the rows independent of the clock.
        const QDate today(2026, 12, 31);
        QTest::newRow("before the default first day") << std::optional<QString>(QStringLiteral("2019-05-01")) << std::optional<QString>()
                                                      << QDate(2020, 1, 1) << QDate(2020, 1, 1);
        QTest::newRow("no value opens today") << std::optional<QString>() << std::optional<QString>() << QDate(2020, 1, 1) << today;
        QTest::newRow("value inside") << std::optional<QString>(QStringLiteral("2026-03-09")) << std::optional<QString>()
                                      << QDate(2020, 1, 1) << QDate(2026, 3, 9);
        // A value before the first allowed day is raised to it: with a first date of 2026-06-01,
        // the value 2026-03-09 opens the picker on 2026-06-01.
        QTest::newRow("own first date") << std::optional<QString>(QStringLiteral("2026-03-09"))
                                        << std::optional<QString>(QStringLiteral("2026-06-01")) << QDate(2026, 6, 1) << QDate(2026, 6, 1);
        QTest::newRow("unreadable value opens today") << std::optional<QString>(QStringLiteral("soon")) << std::optional<QString>()
                                                      << QDate(2020, 1, 1) << today;
    }

    void pickerBounds()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(std::optional<QString>, firstDate);
        QFETCH(QDate, first);
        QFETCH(QDate, initial);
        const DatePickerBounds bounds = datePickerBounds(value, firstDate, QDate(2026, 12, 31));
        QCOMPARE(bounds.first, first);
        QCOMPARE(bounds.last, QDate(2100, 1, 1));
        QCOMPARE(bounds.initial, initial);
    }

    void dateFieldMarks()
    {
        Form form(360);
        DateField* empty = new DateField(QStringLiteral("Follow-up"), std::nullopt, {});
        DateField* set = new DateField(QStringLiteral("Delivery date"), QStringLiteral("2026-03-09"), {});
        // The clear button needs both a value and permission to clear. This field has a date but
        // is not clearable, so it keeps the calendar mark instead.
        DateField* fixed = new DateField(QStringLiteral("Valid until"), QStringLiteral("2026-04-01"), {}, {.clearable = false});
        form.column->addWidget(empty);
        form.column->addWidget(set);
        form.column->addWidget(fixed);
        form.show();
        QCOMPARE(empty->valueLabel()->text(), QStringLiteral("Not scheduled"));
        QCOMPARE(empty->valueLabel()->palette().color(QPalette::WindowText), tone(Palette::muted));
        QVERIFY(empty->calendarMark()->isVisible());
        QVERIFY(!empty->clearButton()->isVisible());
        QCOMPARE(set->valueLabel()->palette().color(QPalette::WindowText), tone(Palette::text));
        QVERIFY(set->clearButton()->isVisible());
        QCOMPARE(set->clearButton()->toolTip(), QStringLiteral("Clear date"));
        QVERIFY(!fixed->clearButton()->isVisible());
        QVERIFY(fixed->calendarMark()->isVisible());
        saveShot(form.window, QStringLiteral("kit-datefield"));
    }

    void dateFieldPicksAndClears()
    {
        QList<std::optional<QString>> calls;
        QWidget window;
        window.resize(900, 700);
        auto* column = new QVBoxLayout(&window);
        auto* field = new DateField(QStringLiteral("Follow-up"), QStringLiteral("2019-05-01"),
                                    [&calls](const std::optional<QString>& value) { calls.append(value); });
        column->addWidget(field);
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(field->frame(), Qt::LeftButton, {}, QPoint(30, field->frame()->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(field->pickerCalendar(), 30000);
        QCalendarWidget* calendar = field->pickerCalendar();
        // The stored 2019-05-01 lies before the calendar's first day, so the picker opens on
        // 2020-01-01. That shift alone reports nothing to the callback.
        QCOMPARE(calendar->selectedDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
        DialogFrame* picker = field->openPicker();
        QCOMPARE(picker->windowTitle(), QStringLiteral("Follow-up"));
        // The calendar has to fit the dialog without scrolling; the wait gives the layout time to
        // settle.
        QTRY_VERIFY_WITH_TIMEOUT(!picker->bodyArea()->verticalScrollBar()->isVisible(), 30000);
        saveShot(*picker, QStringLiteral("kit-date-picker"));

        // Cancelling changes nothing.
        picker->reject();
        // The calendar pointer becomes null once the picker is gone. Waiting for that ensures the
        // next openPicker() starts a new one.
        QTRY_VERIFY_WITH_TIMEOUT(!field->pickerCalendar(), 30000);
        QVERIFY(calls.isEmpty());

        field->openPicker();
        field->pickerCalendar()->setSelectedDate(QDate(2026, 7, 4));
        // With a picker already open, openPicker() hands back that same dialog, so accepting it
        // takes the date just selected.
        field->openPicker()->accept();
        // Exactly one call: selecting a day is silent, and accepting reports it as year-month-day
        // text.
        QCOMPARE(calls, QList<std::optional<QString>>{QStringLiteral("2026-07-04")});
        QCOMPARE(field->valueLabel()->text(), QStringLiteral("2026-07-04"));

        QTRY_VERIFY_WITH_TIMEOUT(field->clearButton()->isVisible(), 30000);
        field->clearButton()->click();
        // Clearing reports once more, this time with an empty optional rather than an empty text.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last(), std::optional<QString>());
        QCOMPARE(field->valueLabel()->text(), QStringLiteral("Not scheduled"));
    }

    // A search field shows the focused outline like every other field while its text has focus.
    void searchFieldsShowTheirFocus()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* other = new QLineEdit(&page);
        const SearchField search = magnifierSearchField(QStringLiteral("Search catalogue"), QIcon(), 16, &page);
        column->addWidget(other);
        column->addWidget(search.frame);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Focus starts on the plain field so that Tab has to carry it into the search field and
        // Shift+Tab back out, testing both changes of the outline.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!search.frame->focused());
        QTest::keyClick(other, Qt::Key_Tab);
        QTRY_VERIFY(search.edit->hasFocus());
        QVERIFY(search.frame->focused());
        QTest::keyClick(search.edit, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!search.frame->focused());
    }

    // A drop-down's list opens under the whole field, at least as wide as the field and as its
    // longest choice.
    void dropdownListsShowTheirChoicesWhole()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        const QStringList choices{"Retailer", "Wholesaler", "Wholesaler (includes both retail and bulk buyers)",
                                  "Retailer and wholesaler", "Not specified yet", "Distributor", "Agent"};
        Dropdown* type = dropdown(QStringLiteral("Customer business type"), QStringLiteral("Wholesaler"), choices, {}, &page);
        // A narrow field next to a long choice separates the two lower limits on the list's width:
        // the field and the longest text.
        type->setFixedWidth(220);
        column->addWidget(type);
        column->addStretch(1);
        page.resize(520, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* combo = type->findChild<QComboBox*>();
        QVERIFY(combo);
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY(list->isVisible());
        int widest = 0;
        // Measured with the list's own font, since that is what draws the choices.
        for (const QString& choice : choices) widest = std::max(widest, list->fontMetrics().horizontalAdvance(choice));
        // The viewport leaves out frame and scroll bar, so this is the room the text really has.
        // The message prints the actual width on failure.
        QVERIFY2(list->viewport()->width() >= widest, qPrintable(QString::number(list->viewport()->width())));
        QVERIFY(list->window()->width() >= type->width());
        // The popup is a window of its own, placed in screen coordinates, so the frame's corner is
        // mapped to the screen too. The list lines up with the whole frame, not with the combo box
        // inside it.
        QCOMPARE(list->window()->x(), type->findChild<FieldFrame*>()->mapToGlobal(QPoint(0, 0)).x());
        combo->hidePopup();
    }
};

// Supplies main() with an application object. The class uses Q_OBJECT inside a .cpp file, so its
// generated moc code has to be included after it.
QTEST_MAIN(TestKitForms)
#include "test_kit_forms.moc"
