// The catalogue's filter controls as real widgets against a scripted service: the labelled
// choices and their trimming, the colour and stock group dialogs with their working sets,
// "Add audience", the arrival count, the chip panel in both forms and the sort menu.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_facets.h"
#include "catalogue/catalogue_filter_controls.h"
#include "catalogue/catalogue_filter_dialogs.h"
#include "catalogue/catalogue_marks.h"
#include "kit/kit_wrap_row.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Requests are counted by path, so a count on the items route says nothing about the audiences
// route. Tests that expect silence from both have to check both.
constexpr auto kItems = "/catalogue/items";
constexpr auto kAudiences = "/catalogue/audiences";

// Keeps the order of the list it is given, so a comparison with the result checks how rows are
// sorted as well as which ones are there.
QStringList textsOf(const QList<QCheckBox*>& rows)
{
    QStringList texts;
    for (const QCheckBox* row : rows) texts << row->text();
    return texts;
}

// Reports ticks in row order and knows only the rows passed in. A chosen value without a row is
// missing here, as "Lehenga" is in the stock group dialog; working() is what shows the whole
// choice.
QStringList tickedOf(const QList<QCheckBox*>& rows)
{
    QStringList texts;
    for (const QCheckBox* row : rows)
        if (row->isChecked()) texts << row->text();
    return texts;
}

// Looks among the shown rows only, so a row filtered out by the search gives nullptr. The tests
// click the result unchecked and therefore clear the search first. Ticking can reorder rows, so
// each click looks its row up again.
QCheckBox* rowNamed(CatalogueChoiceDialog& dialog, const QString& text)
{
    for (QCheckBox* row : dialog.shownRows())
        if (row->text() == text) return row;
    return nullptr;
}

// Picks an entry as a user would, by its visible label. The first match wins, so it cannot reach
// the second of two equal labels.
void choose(Dropdown* choice, const QString& label)
{
    const int index = int(choice->options().indexOf(label));
    // By default a failed check here leaves this helper only; the test that called it carries on.
    QVERIFY2(index >= 0, qPrintable(label));
    choice->comboBox()->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand for the control to treat this as a pick.
    emit choice->comboBox()->activated(index);
}

// Real key presses go through the same editing path as a user's. An empty text types nothing and
// leaves the field cleared, which is how the tests bring back the full list.
void search(CatalogueChoiceDialog& dialog, const QString& text)
{
    QLineEdit* editor = dialog.searchField()->lineEdit();
    // Typed keys are added to what the field holds, so the previous search has to go first.
    editor->clear();
    QTest::keyClicks(editor, text);
}

QList<QWidget*> chipsOf(CatalogueAppliedFilters& panel)
{
    QList<QWidget*> chips;
    // isHidden is false for a chip whose panel is merely not on screen, so this also works for a
    // panel that is never shown, as in arrivalCountAndItsChip. isVisible would find none there.
    for (QWidget* chip : panel.findChildren<QWidget*>(QStringLiteral("catalogue-filter-chip")))
        if (!chip->isHidden()) chips << chip;
    return chips;
}

// Finds a chip by its tooltip, which holds the whole label even where the drawn text is cut short.
// Gives nullptr when no chip has that label.
QToolButton* removeOf(CatalogueAppliedFilters& panel, const QString& label)
{
    for (QWidget* chip : chipsOf(panel))
        if (chip->toolTip() == label) return chip->findChild<QToolButton*>();
    return nullptr;
}

// Compares the arrow pixel by pixel with a freshly drawn one, so the right shape in another tone
// fails too.
bool sameMark(const QLabel* label, CatalogueMark mark)
{
    // QImage equality also compares the pixel format, so both sides are brought to the same one
    // first.
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The expected icon is drawn at the size of the shown pixmap, since images of different sizes
    // are never equal.
    const QImage expected = catalogueIcon(mark, tone(Palette::primary))
                                .pixmap(label->pixmap().size())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    return shown == expected;
}

void shot(QWidget& widget, const QString& name)
{
    // Layouts and rebuilt rows asked for on the way come first.
    deliverPosted();
    saveShot(widget, name);
}

}  // namespace

// One object of this class runs all the tests, while init and cleanup give each test, and each
// data row, a new window. States are built by openState, controls sit in a holder from host, and
// loads are awaited with settledAfter before the request or the filters are checked.
class TestCatalogueFilterControls : public DialogFixture
{
    Q_OBJECT

private:
    // A member of the test object, so it lasts for the whole run and not just for one test.
    TemporaryDataRoot m_home;
    // Held here so that the map passed to a state still exists after openState returns. The next
    // openState replaces its content, so a test should work with one state at a time.
    Json m_map;

    // A page continued from the shell's map, so opening sends nothing.
    std::unique_ptr<CatalogueBrowserState> openState(Json map, bool owner = true)
    {
        m_map = std::move(map);
        // Set before the state is built and opened. Tests that expect a request count of zero, or
        // of one after the first change, depend on opening being silent.
        m_map["loaded"] = true;
        auto state = std::make_unique<CatalogueBrowserState>(*m_api, m_map, owner);
        state->open();
        return state;
    }

    // Waits for a number of item requests counted from the start of the test, not from this call;
    // a test with four loads passes 1, 2, 3 and 4. The count must match exactly, so a surplus
    // request makes the wait run out and return false.
    bool settledAfter(CatalogueBrowserState& state, int requests)
    {
        // The count alone is not enough: a request is counted as soon as it is sent, while its
        // answer may still be on the way and the filters row busy.
        return spinUntil([&] { return m_routes->countOf(kItems) == requests && !state.loading(); }, kPatienceMs);
    }

    // Reads the newest item request, so at least one must have been sent. Callers wait for the
    // count first.
    [[nodiscard]] QUrlQuery lastQuery() const { return queryOf(m_routes->sentTo(kItems).back()); }

    // Dialogs open from a coroutine or an event, not within the click, so this polls until one is
    // visible. It gives nullptr when the patience runs out, and callers check for that before
    // using it.
    template <typename Dialog>
    Dialog* dialogOnShow()
    {
        Dialog* found = nullptr;
        spinUntil([&] {
            // Searching by type and visibility passes over a dialog of the same type that is
            // closed but still a child of the window.
            for (Dialog* dialog : m_window->findChildren<Dialog*>())
                if (dialog->isVisible()) found = dialog;
            return found != nullptr;
        }, kPatienceMs);
        return found;
    }

    // A holder in the window for controls under test.
    QWidget* host(int width)
    {
        // The window owns the holder and everything put into it, so the tests do not delete them;
        // they go when the window does.
        auto* holder = new QWidget(m_window.get());
        // A plain child widget does not paint its own background, so without this the page colour
        // set below would not show in the pictures.
        holder->setAutoFillBackground(true);
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, tone(Palette::page));
        holder->setPalette(palette);
        auto* layout = new QVBoxLayout(holder);
        // The margins take 40 from the width: a holder of 235 + 40 leaves a panel exactly 235.
        layout->setContentsMargins(20, 20, 20, 20);
        // With the width fixed, the resizing in present changes the height alone.
        holder->setFixedWidth(width);
        return holder;
    }

    // Shows a holder once its controls are in, at the height they ask for.
    static void present(QWidget* holder)
    {
        // Showing comes first, and the events are run, so that the layout has real sizes to work
        // from before the height is asked for. Tests call this again whenever content changes the
        // height, such as after opening the compact panel.
        holder->show();
        QCoreApplication::processEvents();
        holder->adjustSize();
        // Wrapping rows ask for their height at the holder's width.
        if (holder->layout()->hasHeightForWidth())
            holder->resize(holder->width(), holder->layout()->totalHeightForWidth(holder->width()));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // Runs once, before any widget exists, so every control is built under the kit's theme.
        applyKitTheme();
        // Cuts the service's time limits to a twentieth for the whole run, for example from 20
        // seconds to 1, so that a request left without an answer does not hold the tests up for
        // long.
        SalesApi::scaleTimeLimitsForTests(0.05);
    }

    // Runs before each test and again before each data row, so request counts and scripted answers
    // do not carry over.
    void init()
    {
        openDialogWindow({1200, 820});
        // The default answer: no items, one audience and no stockStates. A test that needs another
        // one scripts the same path again before it loads.
        m_routes->answer(kItems, 200, R"({"items":[],"total":0,"audiences":{"brides":"Brides"}})");
        m_routes->answer("/quarn/runtime", 200, R"({"rules":[]})");
        // Focus checks, visibility checks and mouse clicks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // QtTest calls this after a failed test as well, so an early return from a check still ends
    // with the window closed.
    void cleanup()
    {
        closeDialogWindow();
    }

    // The stock choice offers what the last answer reports, the current choice and "all".
    void stockChoiceFollowsTheAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("offered");
        // The full offer, used where the answer has no stockStates at all.
        const QStringList five{"All stock states", "In stock", "Zero stock", "Shortage to fulfil", "Stock unknown"};
        QTest::newRow("only available") << R"({"items":[],"total":0,"stockStates":["available"]})" << "all"
                                        << QStringList{"All stock states", "In stock"};
        // "shortage" is not in the answer but is the current choice, so it stays on offer, in its
        // usual place after "In stock".
        QTest::newRow("current kept") << R"({"items":[],"total":0,"stockStates":["available"]})" << "shortage"
                                      << QStringList{"All stock states", "In stock", "Shortage to fulfil"};
        // A missing list is not the same as a short one: nothing is known about the stock, so the
        // choices are not narrowed.
        QTest::newRow("not reported") << R"({"items":[],"total":0})" << "all" << five;
    }

    void stockChoiceFollowsTheAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, current);
        QFETCH(QStringList, offered);
        m_routes->answer(kItems, 200, answer.toUtf8());
        auto state = openState({{"stock", current.toStdString()}});
        // Opening sends nothing, so the load is asked for here; the choices can follow the answer
        // only once it has arrived.
        state->load();
        QVERIFY(settledAfter(*state, 1));
        // The factory's result is cast because the checks need the drop-down's own options and
        // value; the cast gives null if the control is of another type.
        auto* choice = qobject_cast<Dropdown*>(catalogueSelect(*state, m_window.get(), FilterSelect::Stock,
                                                               choiceKey(state->filters().stock), catalogueStockChoices(*state),
                                                               {}, m_window.get()));
        QVERIFY(choice);
        QCOMPARE(choice->options(), offered);
        // Covers just the two current choices in the table. A data row with another one needs its
        // label added here.
        const QString shown = current == "shortage" ? "Shortage to fulfil" : "All stock states";
        QCOMPARE(choice->value(), std::optional<QString>(shown));
    }

    // Picking stores the key by its place in the list (labels may repeat), then loads the first
    // page; the control is disabled while a load runs.
    void choiceStoresTheKeyAndLoadsTheFirstPage()
    {
        // The server keeps a held answer back until it is released, which leaves time to look at
        // the controls while the load runs.
        ScriptedAnswer held = ScriptedAnswer::json(200, R"({"items":[],"total":0})");
        held.held = true;
        (*m_routes)[kItems] = held;
        // Starting on page 2 makes the later check for page 0 meaningful; from page 0 a missing
        // reset would go unnoticed.
        auto state = openState({{"page", 2}, {"total", 400}});
        // Two entries share the label "Same", so only the position tells ask_owner, at index 2,
        // from stock_only.
        const Json choices = {{"all", "All policies"}, {"stock_only", "Same"}, {"ask_owner", "Same"}};
        QString stored;
        auto* choice = qobject_cast<Dropdown*>(
            catalogueSelect(*state, m_window.get(), FilterSelect::BookingPolicy, "all", choices,
                            [&](const QString& key) {
                                stored = key;
                                CatalogueFilters filters = state->filters();
                                // A key that matches no policy falls back to All.
                                filters.availabilityPolicy = filterChoice<PolicyFilter>(key).value_or(PolicyFilter::All);
                                state->changeFilters(filters);
                            },
                            m_window.get()));
        // The name joins the label, the current key and the audience picker's revision, which
        // starts at 0.
        QCOMPARE(choice->objectName(), QString("Booking policy:all:0"));
        QVERIFY(choice->isEnabled());
        // Picked by index and not with choose, which would look up "Same" and stop at index 1.
        choice->comboBox()->setCurrentIndex(2);
        emit choice->comboBox()->activated(2);
        QCOMPARE(stored, QString("ask_owner"));
        // settledAfter would never succeed here, since the held answer keeps the state loading;
        // the wait is for the request alone.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kItems) == 1; }, kPatienceMs));
        QCOMPARE(lastQuery().queryItemValue("page"), QString("0"));
        QCOMPARE(lastQuery().queryItemValue("availabilityPolicy"), QString("ask_owner"));

        // Controls built while the load runs must come up disabled, whichever of the three
        // factories makes them.
        QVERIFY(state->loading());
        auto* busy = catalogueSelect(*state, m_window.get(), FilterSelect::BookingPolicy, "ask_owner", choices, {}, m_window.get());
        QVERIFY(!busy->isEnabled());
        QVERIFY(!catalogueFacetPicker(*state, m_window.get(), FacetKind::Colour, m_window.get())->isEnabled());
        QVERIFY(!stockGroupField(*state, m_window.get(), m_window.get())->isEnabled());
        // Lets the held answer go. The count stays at 1 because it is the same request that now
        // finishes, and it does so before the state leaves scope.
        m_routes->server().release(0);
        QVERIFY(settledAfter(*state, 1));
    }

    // The colour dialog: a chosen colour the answer no longer reports is offered first and
    // ticked; the search ignores blanks and case; ticking reorders; "All colours" empties the
    // working set; nothing reaches the page before "Apply filter".
    void colourDialogWorksOnACopy()
    {
        // "Mustard" is chosen but missing from the reported colours, and "olive green" starts in
        // lower case to show that sorting ignores case.
        auto state = openState({{"colors", {"Red", "olive green", "Navy Blue"}}, {"selectedColors", {"Mustard"}}});
        QWidget* holder = host(300);
        auto* picker = catalogueFacetPicker(*state, m_window.get(), FacetKind::Colour, holder);
        holder->layout()->addWidget(picker);
        present(holder);
        // The holder offers 260 between its margins, so 210 is the picker's own width and not
        // stretching by the layout.
        QCOMPARE(picker->width(), 210);
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(40, picker->height() / 2));
        auto* dialog = dialogOnShow<CatalogueChoiceDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Choose colour"));
        QCOMPARE(dialog->searchField()->label(), QString("Search colour"));
        // The search field has the focus from the start, so a user can type at once.
        QCOMPARE(dialog->focusWidget(), dialog->searchField()->lineEdit());
        QCOMPARE(dialog->allRow()->text(), QString("All colours"));
        QCOMPARE(textsOf(dialog->shownRows()), QStringList({"Mustard", "Navy Blue", "olive green", "Red"}));
        QCOMPARE(tickedOf(dialog->shownRows()), QStringList{"Mustard"});
        QVERIFY(!dialog->allRow()->isChecked());
        QCOMPARE(dialog->confirmButton()->text(), QString("Apply filter"));
        shot(*dialog, "catalogue-colour-dialog");

        // The blanks around the word and its capitals are dropped for matching, and a match inside
        // the name counts: "  GREEN " finds "olive green".
        search(*dialog, "  GREEN ");
        QCOMPARE(textsOf(dialog->shownRows()), QStringList{"olive green"});
        QVERIFY(dialog->noMatchRow()->isHidden());
        search(*dialog, "teal");
        QVERIFY(dialog->shownRows().isEmpty());
        QVERIFY(!dialog->noMatchRow()->isHidden());
        QCOMPARE(dialog->noMatchRow()->text(), QString("No matching values"));
        shot(*dialog, "catalogue-colour-dialog-no-match");
        search(*dialog, "");

        rowNamed(*dialog, "Red")->click();
        // Ticked rows come first and each part is sorted by name: Mustard and Red, then Navy Blue
        // and olive green.
        QCOMPARE(textsOf(dialog->shownRows()), QStringList({"Mustard", "Red", "Navy Blue", "olive green"}));
        rowNamed(*dialog, "Mustard")->click();
        // An unticked colour drops back among the others but keeps its row, even though the answer
        // does not report it.
        QCOMPARE(textsOf(dialog->shownRows()), QStringList({"Red", "Mustard", "Navy Blue", "olive green"}));
        QCOMPARE(dialog->working(), QStringList{"Red"});
        dialog->allRow()->click();
        QVERIFY(dialog->working().isEmpty());
        QVERIFY(dialog->allRow()->isChecked());
        QVERIFY(tickedOf(dialog->shownRows()).isEmpty());
        dialog->allRow()->click();  // tapping it again keeps it marked
        QVERIFY(dialog->allRow()->isChecked());
        rowNamed(*dialog, "Navy Blue")->click();
        rowNamed(*dialog, "Red")->click();
        // Several ticks later there is still no request and the filter is as it was, which shows
        // that the dialog edits a copy.
        QCOMPARE(m_routes->countOf(kItems), 0);
        QCOMPARE(state->filters().selectedColors, QStringList{"Mustard"});

        dialog->confirmButton()->click();
        QVERIFY(settledAfter(*state, 1));
        QCOMPARE(state->filters().selectedColors, QStringList({"Navy Blue", "Red"}));
        // Each colour travels as its own "colors" item in the query, so all values of that key are
        // read, not just the first.
        QCOMPARE(lastQuery().allQueryItemValues("colors"), QStringList({"Navy Blue", "Red"}));
        QCOMPARE(lastQuery().queryItemValue("page"), QString("0"));
        // More than one choice is summed up as a count instead of being listed.
        QCOMPARE(facetFieldText(FacetKind::Colour, state->filters().selectedColors), QString("2 colours"));
    }

    void closingTheDialogOtherwiseChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("Escape") << "escape";
    }

    void closingTheDialogOtherwiseChangesNothing()
    {
        QFETCH(QString, how);
        auto state = openState({{"sizes", {"S", "M", "XL"}}, {"selectedSizes", {"M"}}});
        // The dialog function is called directly, without the picker, so its result can be looked
        // at. The state is not passed in, only its sizes and the current choice.
        auto task = track(chooseFacet(m_window.get(), FacetKind::Size, state->sizes(), state->filters().selectedSizes));
        auto* dialog = dialogOnShow<CatalogueChoiceDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Choose size"));
        QCOMPARE(dialog->searchField()->label(), QString("Search size"));
        QCOMPARE(dialog->allRow()->text(), QString("All sizes"));
        // A change is made first, so that leaving the dialog has something to throw away.
        rowNamed(*dialog, "XL")->click();
        if (how == "cancel") dialog->cancelButton()->click();
        else if (how == "close") dialog->closeButton()->click();
        else QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(spinUntil([&] { return task->done; }, kPatienceMs));
        // Two layers of optional: the outer one says the task delivered a result, the inner one is
        // empty when the dialog was left without applying. An applied empty choice would be a
        // filled inner value with an empty list.
        QVERIFY(task->value.has_value());
        QVERIFY(!task->value->has_value());
        QCOMPARE(state->filters().selectedSizes, QStringList{"M"});
    }

    // The stock group dialog offers the answer's groups only; a chosen group it no longer
    // reports stays in the working set (and in the count) until "All groups" is tapped.
    void groupDialogKeepsAnUnreportedGroup()
    {
        // "Lehenga" is chosen but not among the categories, and "denim" is in lower case to show
        // that sorting ignores case.
        auto state = openState({{"categories", {"Sarees", "denim", "Kurtas"}}, {"groups", {"Lehenga", "denim"}}});
        QWidget* holder = host(300);
        auto* field = stockGroupField(*state, m_window.get(), holder);
        holder->layout()->addWidget(field);
        present(holder);
        QCOMPARE(field->width(), 240);
        // The field counts both chosen groups, including the one the dialog has no row for.
        QCOMPARE(field->accessibleDescription(), QString("2 groups"));
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, field->height() / 2));
        auto* dialog = dialogOnShow<CatalogueChoiceDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Choose stock groups"));
        QCOMPARE(dialog->searchField()->label(), QString("Search stock groups"));
        QCOMPARE(dialog->focusWidget(), dialog->searchField()->lineEdit());
        QCOMPARE(dialog->allRow()->text(), QString("All groups"));
        // Unlike the colour dialog, no row is added for the chosen group that is not reported.
        QCOMPARE(textsOf(dialog->shownRows()), QStringList({"denim", "Kurtas", "Sarees"}));
        QCOMPARE(tickedOf(dialog->shownRows()), QStringList{"denim"});
        // The button counts the working set, not the ticks: one row is ticked, yet the count is 2.
        QCOMPARE(dialog->confirmButton()->text(), QString("Show 2 groups"));
        shot(*dialog, "catalogue-group-dialog");

        rowNamed(*dialog, "denim")->click();
        // Unticking the last visible tick does not empty the choice, and "Show 1 group" below
        // still counts the hidden one.
        QCOMPARE(dialog->working(), QStringList{"Lehenga"});
        QCOMPARE(dialog->confirmButton()->text(), QString("Show 1 group"));
        search(*dialog, " SAR");
        QCOMPARE(textsOf(dialog->shownRows()), QStringList{"Sarees"});
        // The search runs over the offered rows, so a group that is in the working set but has no
        // row is not found.
        search(*dialog, "Lehenga");
        QVERIFY(!dialog->noMatchRow()->isHidden());
        QCOMPARE(dialog->noMatchRow()->text(), QString("No matching groups"));
        search(*dialog, "");
        // This is the one step in the dialog that drops a group without a row, since there is
        // nothing to untick.
        dialog->allRow()->click();
        QVERIFY(dialog->working().isEmpty());
        QCOMPARE(dialog->confirmButton()->text(), QString("Show all groups"));
        rowNamed(*dialog, "Kurtas")->click();
        rowNamed(*dialog, "Sarees")->click();
        // The count is 2 and not 3, which shows that "Lehenga" did not come back with the new
        // ticks.
        QCOMPARE(dialog->confirmButton()->text(), QString("Show 2 groups"));
        QCOMPARE(m_routes->countOf(kItems), 0);

        dialog->confirmButton()->click();
        QVERIFY(settledAfter(*state, 1));
        QCOMPARE(state->filters().groups, QStringList({"Kurtas", "Sarees"}));
        QCOMPARE(lastQuery().allQueryItemValues("groups"), QStringList({"Kurtas", "Sarees"}));
    }

    void groupDialogConfirmedAsItOpened()
    {
        auto state = openState({{"categories", {"Sarees"}}, {"groups", {"Lehenga"}}});
        // Confirmed without touching a row: the result must be the choice as passed in, not a list
        // rebuilt from the ticked rows, which would be empty here.
        auto task = track(chooseGroup(m_window.get(), state->categories(), state->filters().groups));
        auto* dialog = dialogOnShow<CatalogueChoiceDialog>();
        QVERIFY(dialog);
        QCOMPARE(textsOf(dialog->shownRows()), QStringList{"Sarees"});
        QCOMPARE(dialog->confirmButton()->text(), QString("Show 1 group"));
        dialog->confirmButton()->click();
        QVERIFY(spinUntil([&] { return task->done; }, kPatienceMs));
        QCOMPARE(task->value->value(), QStringList{"Lehenga"});
    }

    // "Add audience" shows the filter's own value again, bumps the revision in the control's
    // identity and asks for a name; cancelling changes nothing and sends nothing.
    void addAudienceThenCancel()
    {
        auto state = openState({{"audience", "brides"},
                                {"audiences", {{"all", "All audiences"}, {"brides", "Brides"}}}});
        QWidget* holder = host(300);
        auto* choice = qobject_cast<Dropdown*>(catalogueSelect(*state, m_window.get(), FilterSelect::Audience, "brides",
                                                               audienceChoices(*state), {}, holder));
        holder->layout()->addWidget(choice);
        present(holder);
        QCOMPARE(choice->objectName(), QString("Audience:brides:0"));
        // The two actions follow the real audiences in the same list, which is why picking one
        // must not be stored like a filter value.
        QCOMPARE(choice->options(), QStringList({"All audiences", "Brides", "Add audience", "Delete audience"}));

        choose(choice, "Add audience");
        QCOMPARE(state->audiencePickerRevision(), 1);
        // The key in the name stays "brides" and only the revision moves from 0 to 1.
        QCOMPARE(choice->objectName(), QString("Audience:brides:1"));
        QCOMPARE(choice->value(), std::optional<QString>("Brides"));
        auto* dialog = dialogOnShow<CatalogueAudienceDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Create audience"));
        QCOMPARE(dialog->nameField()->label(), QString("Audience name"));
        QCOMPARE(dialog->focusWidget(), dialog->nameField()->lineEdit());
        QCOMPARE(dialog->nameField()->lineEdit()->maxLength(), 60);
        QVERIFY(!dialog->createButton()->isEnabled());
        // Blanks alone do not make a name, so the button stays off.
        QTest::keyClicks(dialog->nameField()->lineEdit(), "   ");
        QVERIFY(!dialog->createButton()->isEnabled());
        shot(*dialog, "catalogue-audience-dialog");
        dialog->cancelButton()->click();
        // Tests for no visible dialog instead of no dialog, because a closed one may stay a child
        // of the window for a moment.
        QVERIFY(spinUntil([&] {
            const auto open = m_window->findChildren<CatalogueAudienceDialog*>();
            return std::none_of(open.begin(), open.end(), [](QWidget* dialog) { return dialog->isVisible(); });
        }, kPatienceMs));
        // Lets anything that was waiting on the dialog finish first; otherwise a late request
        // could slip past the zero counts below.
        deliverPosted();
        QCOMPARE(state->filters().audience.key(), QString("brides"));
        QCOMPARE(m_routes->countOf(kAudiences), 0);
        QCOMPARE(m_routes->countOf(kItems), 0);
    }

    // What a drop-down does follows its kind; the label is only what it shows. An "Add audience"
    // entry is stored like any key outside the Audience drop-down.
    void kindChoosesTheBehaviour_data()
    {
        // The kind travels as an int and is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("asksForAName");
        QTest::newRow("arrivals") << int(FilterSelect::Arrivals) << "Arrivals" << false;
        QTest::newRow("audience") << int(FilterSelect::Audience) << "Audience" << true;
        QTest::newRow("stock") << int(FilterSelect::Stock) << "Stock available" << false;
        QTest::newRow("photos") << int(FilterSelect::Photos) << "Photos" << false;
        QTest::newRow("booking policy") << int(FilterSelect::BookingPolicy) << "Booking policy" << false;
    }

    void kindChoosesTheBehaviour()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(bool, asksForAName);
        auto state = openState({{"audiences", {{"all", "All audiences"}}}});
        QStringList stored;
        // Every row uses the same two choices, so a difference in behaviour can come only from the
        // kind.
        const Json choices{{"all", "All"}, {kAddAudienceKey, "Add audience"}};
        auto* choice = qobject_cast<Dropdown*>(catalogueSelect(*state, m_window.get(), FilterSelect(kind), "all", choices,
                                                               [&](const QString& key) { stored << key; }, m_window.get()));
        QVERIFY(choice);
        QCOMPARE(choice->objectName(), label + QStringLiteral(":all:0"));
        choose(choice, "Add audience");
        QCOMPARE(state->audiencePickerRevision(), asksForAName ? 1 : 0);
        // For the audience kind the callback must not see the key at all; for the others it
        // arrives as an ordinary value.
        QCOMPARE(stored, asksForAName ? QStringList() : QStringList{QString::fromLatin1(kAddAudienceKey)});
        if (asksForAName) {
            // A QPointer turns null when the dialog is deleted, so the wait below can go on asking
            // without touching a freed object.
            QPointer<CatalogueAudienceDialog> dialog = dialogOnShow<CatalogueAudienceDialog>();
            QVERIFY(dialog);
            dialog->cancelButton()->click();
            QVERIFY(spinUntil([&] { return !dialog || !dialog->isVisible(); }, kPatienceMs));
            deliverPosted();
        }
        // The callback refers to "stored", a local of this row, so the control is removed before
        // that goes out of scope.
        delete choice;
    }

    void addAudienceCreatesTheTrimmedName()
    {
        // The answer's name differs from the typed one on purpose: the check on the request body
        // can pass only with what was typed.
        m_routes->answer(kAudiences, 200, R"({"id":"aud-festive","name":"Festive"})");
        auto state = openState({{"audiences", {{"all", "All audiences"}}}});
        auto* choice = qobject_cast<Dropdown*>(
            catalogueSelect(*state, m_window.get(), FilterSelect::Audience, "all", audienceChoices(*state), {}, m_window.get()));
        choose(choice, "Add audience");
        auto* dialog = dialogOnShow<CatalogueAudienceDialog>();
        QVERIFY(dialog);
        // The blanks at both ends enter the field and count for nothing; the body below carries
        // "Festive wear".
        QTest::keyClicks(dialog->nameField()->lineEdit(), "  Festive wear  ");
        QVERIFY(dialog->createButton()->isEnabled());
        // Return in the name field creates the audience just as the button would.
        QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Return);
        QVERIFY(spinUntil([&] { return m_routes->countOf(kAudiences) == 1; }, kPatienceMs));
        const Json body = Json::parse(m_routes->sentTo(kAudiences).front().body.toStdString());
        QCOMPARE(body["name"], Json("Festive wear"));
        // Creating an audience is followed by one load of the items.
        QVERIFY(settledAfter(*state, 1));
        // The new audience is not selected; the filter stays where it was.
        QCOMPARE(state->filters().audience.key(), QString("all"));
    }

    // A whole count from 1 to 10000 is stored on Enter; anything else is refused.
    void arrivalCountAndItsChip()
    {
        auto state = openState(Json::object());
        QWidget* holder = host(640);
        auto* row = new QWidget(holder);
        auto* wrap = new WrapRow(12, 12, row);
        holder->layout()->addWidget(row);
        present(holder);
        const auto storeArrivals = [&](const QString& key) {
            // Starts from a copy of the current filters and changes one field, so the other
            // filters, the arrival count among them, pass through unchanged.
            CatalogueFilters filters = state->filters();
            filters.arrivals = filterChoice<ArrivalFilter>(key).value_or(ArrivalFilter::All);
            state->changeFilters(filters);
        };
        auto* arrivals = qobject_cast<Dropdown*>(
            catalogueSelect(*state, m_window.get(), FilterSelect::Arrivals, "all", arrivalChoices(), storeArrivals, row));
        wrap->addWidget(arrivals);
        QCOMPARE(arrivals->options(), QStringList({"All articles", "Latest arrivals"}));
        choose(arrivals, "Latest arrivals");
        QVERIFY(settledAfter(*state, 1));
        QCOMPARE(lastQuery().queryItemValue("arrivals"), QString("latest"));

        auto* field = qobject_cast<InputField*>(arrivalLimitField(*state, row));
        wrap->addWidget(field);
        present(holder);
        QCOMPARE(field->label(), QString("Latest items"));
        QCOMPARE(field->width(), 140);
        // The map holds no count, so this is the default.
        QCOMPARE(field->text(), QString("100"));
        // The sequence number is noted so that a load that was started, even one whose request was
        // not yet counted, would show up as a change.
        const int seqBeforeRefused = state->requestSeq();
        // One below the range, one above it, a fraction and a word.
        for (const char* refused : {"0", "10001", "2.5", "lots"}) {
            field->lineEdit()->clear();
            QTest::keyClicks(field->lineEdit(), refused);
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
            // A refused entry is replaced by the stored count, so the field does not go on showing
            // a number that is not in force.
            QCOMPARE(field->text(), QString("100"));
        }
        // Refused numbers start no load.
        QCOMPARE(state->requestSeq(), seqBeforeRefused);
        QVERIFY(!state->loading());
        QCOMPARE(m_routes->countOf(kItems), 1);
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), "250");
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QVERIFY(settledAfter(*state, 2));
        QCOMPARE(lastQuery().queryItemValue("arrivalLimit"), QString("250"));
        present(holder);
        shot(*holder, "catalogue-arrival-controls");

        // This panel has no parent and is never shown; its buttons can be clicked all the same. It
        // lives on the stack and its callback uses the state, which was created earlier and so
        // outlasts it.
        CatalogueAppliedFilters panel(state->appliedFilters(), [] {}, false);
        panel.setRemove([&](const AppliedFilter& chip) { state->removeFilter(chip); });
        // The chip's label contains the stored count, so finding it also confirms that 250 reached
        // the filters.
        QToolButton* remove = removeOf(panel, "Latest 250 arrivals");
        QVERIFY(remove);
        remove->click();
        QVERIFY(settledAfter(*state, 3));
        QCOMPARE(choiceKey(state->filters().arrivals), QString("all"));
        QCOMPARE(lastQuery().queryItemValue("arrivals"), QString("all"));

        auto* again = qobject_cast<Dropdown*>(
            catalogueSelect(*state, m_window.get(), FilterSelect::Arrivals, "all", arrivalChoices(), storeArrivals, holder));
        choose(again, "Latest arrivals");
        QVERIFY(settledAfter(*state, 4));
        auto* shown = qobject_cast<InputField*>(arrivalLimitField(*state, holder));
        // Removing the chip set arrivals back to "all" but kept the count: choosing "Latest
        // arrivals" again brings 250, not the default 100.
        QCOMPARE(shown->text(), QString("250"));
        QCOMPARE(lastQuery().queryItemValue("arrivalLimit"), QString("250"));
    }

    // Two group chips in the archive: removing one reloads with the other, and "Clear filters"
    // removes only the archive's saved entry.
    void groupChipsAndClearingInTheArchive()
    {
        const QString scope = QStringLiteral("local_w2_u2");
        // The entry of the ordinary catalogue is there to be left alone; the last check compares
        // it with what was put in.
        const Json active = {{"q", "silk"}, {"stock", "available"}};
        const Json archive = {{"groups", {"Sarees", "Denim"}}};
        FilterStore& store = m_api->filters();
        // The callback takes what it is given and finishes at once, so nothing is stored beyond
        // the FilterStore itself.
        store.hydrate([](Json) -> QCoro::Task<void> { co_return; }, scope,
                      Json{{"catalogue", active}, {"catalogue_archive", archive}});
        // The archive entry must be seen in the store first, or its absence at the end would prove
        // nothing.
        QVERIFY(spinUntil([&] { return store.scope().has_value() && !store.get("catalogue_archive").empty(); }, kPatienceMs));

        auto state = openState({{"archiveMode", true}, {"groups", {"Sarees", "Denim"}}, {"page", 1}, {"total", 200}});
        QWidget* holder = host(235 + 40);
        auto* panel = new CatalogueAppliedFilters(state->appliedFilters(), [&] { state->clearFilters(); }, false, holder);
        panel->setRemove([&](const AppliedFilter& chip) { state->removeFilter(chip); });
        holder->layout()->addWidget(panel);
        present(holder);
        QCOMPARE(panel->title(), QString("Applied filters (2)"));
        QCOMPARE(chipsOf(*panel).size(), 2);
        // Labels carry the kind of filter before the value, and the remove buttons are looked up
        // by that whole text.
        QVERIFY(removeOf(*panel, "Group: Denim"));

        removeOf(*panel, "Group: Sarees")->click();
        QVERIFY(settledAfter(*state, 1));
        QCOMPARE(lastQuery().allQueryItemValues("groups"), QStringList{"Denim"});
        QCOMPARE(lastQuery().queryItemValue("page"), QString("0"));
        QCOMPARE(lastQuery().queryItemValue("archived"), QString("archived"));
        // The panel shows the list it was last given, so the shortened one is passed in after the
        // removal.
        panel->setChips(state->appliedFilters());
        deliverPosted();
        QCOMPARE(chipsOf(*panel).size(), 1);
        QCOMPARE(panel->title(), QString("Applied filters (1)"));

        panel->clearButton()->click();
        QVERIFY(settledAfter(*state, 2));
        QVERIFY(state->filters().groups.isEmpty());
        // The whole entry is gone, not merely emptied.
        QVERIFY(!store.all().contains("catalogue_archive"));
        QCOMPARE(store.get("catalogue").dump(), active.dump());
    }

    // The full card: title, every chip cut at 190 with its whole label as tooltip, an area
    // that scrolls from 420 on.
    void fullPanel()
    {
        std::vector<AppliedFilter> chips;
        // These chips carry a label and nothing else, which is enough because the callback below
        // records only labels.
        chips.push_back({"Search: silk", {}});
        chips.push_back({"Group: Banarasi silk sarees with zari borders for the wedding season", {}});
        // Five shades, the search and the group make the 7 in the title.
        for (int i = 0; i < 5; ++i) chips.push_back({QStringLiteral("Colour: Shade %1").arg(i + 1), {}});
        int cleared = 0;
        QStringList removed;
        QWidget* holder = host(235 + 40);
        auto* panel = new CatalogueAppliedFilters(chips, [&] { ++cleared; }, false, holder);
        panel->setRemove([&](const AppliedFilter& chip) { removed << chip.label; });
        holder->layout()->addWidget(panel);
        present(holder);
        QVERIFY(!panel->compact());
        QCOMPARE(panel->title(), QString("Applied filters (7)"));
        QCOMPARE(panel->findChild<QLabel*>("catalogue-applied-filters-title")->text(), QString("Applied filters (7)"));
        QVERIFY(panel->chipArea()->isVisible());
        QVERIFY(panel->clearButton()->isVisible());
        QCOMPARE(panel->clearButton()->text(), QString("Clear filters"));
        shot(*holder, "catalogue-chips-full");

        for (QWidget* chip : chipsOf(*panel)) {
            auto* text = chip->findChild<ElidedText*>();
            QVERIFY(text->width() <= 190);
            // The right edge must lie inside the visible area, so that no chip is cut off
            // sideways. The area has to leave room for whatever it places beside the chips.
            QVERIFY(chip->geometry().right() < panel->chipArea()->viewport()->width());
            // text() is the whole label and shownText() what fits; the tooltip must match the
            // first, since it is there for the labels that are cut.
            QCOMPARE(chip->toolTip(), text->text());
        }
        auto* longText = chipsOf(*panel)[1]->findChild<ElidedText*>();
        // U+2026 is the ellipsis, so the long group label was really shortened to fit.
        QVERIFY(longText->shownText().endsWith(QChar(0x2026)));

        // The callback only notes the label, so this checks that the clicked chip reports itself,
        // and reports once.
        removeOf(*panel, "Colour: Shade 3")->click();
        QCOMPARE(removed, QStringList{"Colour: Shade 3"});
        panel->clearButton()->click();
        QCOMPARE(cleared, 1);

        std::vector<AppliedFilter> many;
        // Enough chips to need more than 420 at this width; the area stops there and scrolls the
        // rest.
        for (int i = 0; i < 30; ++i) many.push_back({QStringLiteral("Size: %1").arg(i), {}});
        panel->setChips(many);
        present(holder);
        QCOMPARE(panel->chipArea()->height(), 420);
        QVERIFY(panel->chipArea()->verticalScrollBar()->maximum() > 0);
    }

    // The compact row opens and closes; its open state and scroll position outlast new chips.
    void compactPanelKeepsItsPlace()
    {
        std::vector<AppliedFilter> chips;
        // Sixty chips make the opened area overflow by more than the 60 that is scrolled below.
        for (int i = 0; i < 60; ++i) chips.push_back({QStringLiteral("Colour: Shade number %1").arg(i + 1), {}});
        QWidget* holder = host(800);
        auto* panel = new CatalogueAppliedFilters(chips, [] {}, true, holder);
        holder->layout()->addWidget(panel);
        present(holder);
        QVERIFY(panel->compact());
        QVERIFY(!panel->expanded());
        QVERIFY(!panel->chipArea()->isVisible());
        QVERIFY(!panel->clearButton()->isVisible());
        QCOMPARE(panel->findChild<QLabel*>("catalogue-applied-filters-title")->text(), QString("Applied filters (60)"));
        shot(*holder, "catalogue-chips-compact-closed");

        auto* toggle = panel->findChild<QWidget*>("catalogue-applied-filters-toggle");
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(panel->expanded());
        // Opening makes the panel taller, so the holder is sized again before heights are checked.
        present(holder);
        QVERIFY(panel->chipArea()->isVisible());
        QVERIFY(panel->clearButton()->isVisible());
        QCOMPARE(panel->chipArea()->height(), 220);
        QScrollBar* bar = panel->chipArea()->verticalScrollBar();
        // QScrollBar clamps to its maximum; with a smaller one, setValue(60) would land short and
        // the later comparisons would fail for the wrong reason.
        QVERIFY(bar->maximum() > 60);
        bar->setValue(60);
        shot(*holder, "catalogue-chips-compact-open");

        chips.erase(chips.begin());
        panel->setChips(chips);
        deliverPosted();
        QVERIFY(panel->expanded());
        // Retried, because the position can be put back only once the new rows have been laid out.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 60, kPatienceMs);
        QCOMPARE(panel->title(), QString("Applied filters (59)"));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!panel->expanded());
        // New chips arrive while the row is closed, when the area is not visible; the position
        // must still be there on reopening. The Space key opens the row just as a click does.
        panel->setChips(chips);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(panel->expanded());
        deliverPosted();
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 60, kPatienceMs);

        // The full form stood in for a while: a new compact panel in the same holder takes over.
        delete panel;
        // Nothing passes the open state or the position to the new panel, so they have to outlive
        // the deleted one. The old toggle and scroll bar went with it, which is why the bar is
        // looked up again below.
        panel = new CatalogueAppliedFilters(chips, [] {}, true, holder);
        holder->layout()->addWidget(panel);
        present(holder);
        deliverPosted();
        QVERIFY(panel->expanded());
        QVERIFY(panel->chipArea()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(panel->chipArea()->verticalScrollBar()->value(), 60, kPatienceMs);

        std::vector<AppliedFilter> few(chips.begin(), chips.begin() + 3);
        panel->setChips(few);
        present(holder);
        // 220 is an upper bound: three chips take only the height they need.
        QVERIFY(panel->chipArea()->height() < 220);
        QCOMPARE(chipsOf(*panel).size(), 3);
        shot(*holder, "catalogue-chips-compact-few");
    }

    // The arrow follows the sort; the menu offers both directions per column; choosing one sorts
    // and loads the first page.
    void sortMenu_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<int>("mark");
        QTest::newRow("ascending") << "name" << "asc" << int(CatalogueMark::ArrowUp);
        QTest::newRow("descending") << "price" << "desc" << int(CatalogueMark::ArrowDown);
        // The menu has no column for "minQty", so neither direction may be claimed and the neutral
        // arrow is shown.
        QTest::newRow("not in this menu") << "minQty" << "desc" << int(CatalogueMark::ArrowUpDown);
    }

    void sortMenu()
    {
        QFETCH(QString, sort);
        QFETCH(QString, direction);
        QFETCH(int, mark);
        auto state = openState({{"sort", sort.toStdString()}, {"direction", direction.toStdString()}, {"page", 2},
                                {"total", 300}});
        QWidget* holder = host(400);
        QWidget* heading =
            catalogueSortHeading(*state, "Sort articles", catalogueToolbarSortColumns(*state), holder);
        holder->layout()->addWidget(heading);
        present(holder);
        // The tooltip puts "Sort" before the heading's own text, which here begins with the same
        // word.
        QCOMPARE(heading->toolTip(), QString("Sort Sort articles"));
        QVERIFY(sameMark(heading->findChild<QLabel*>("sort-arrow"), CatalogueMark(mark)));
        auto* menu = heading->findChild<QMenu*>("catalogue-sort-menu");
        QStringList entries;
        for (QAction* action : menu->actions()) entries << action->text();
        // Nine columns with two directions each.
        QCOMPARE(entries.size(), 18);
        QCOMPARE(entries.mid(0, 4), QStringList({"Article: ascending", "Article: descending", "Group: ascending",
                                                 "Group: descending"}));
        QCOMPARE(entries.mid(14), QStringList({"Quantity: ascending", "Quantity: descending", "Rate: ascending",
                                               "Rate: descending"}));
        // One data row is enough for the pictures. The menu is hidden again so that the open popup
        // is not in the way of the step below.
        if (sort == "name") {
            shot(*holder, "catalogue-sort-heading");
            QTest::mouseClick(heading, Qt::LeftButton);
            QVERIFY(spinUntil([&] { return menu->isVisible(); }, kPatienceMs));
            shot(*menu, "catalogue-sort-menu");
            menu->hide();
        }

        // Entries come in pairs, so the ninth column's descending entry is at 8 * 2 + 1 = 17. In
        // the "descending" row this is already the sort in force, and one load is still expected.
        menu->actions().at(17)->trigger();
        QVERIFY(settledAfter(*state, 1));
        QCOMPARE(state->filters().sort, QString("price"));
        QCOMPARE(state->filters().direction, QString("desc"));
        QCOMPARE(lastQuery().queryItemValue("sort"), QString("price"));
        // The state began on page 2, so a new sort must have gone back to the start.
        QCOMPARE(lastQuery().queryItemValue("page"), QString("0"));
    }

    // The whole filter row as the page lays it out, for a look.
    void filterRowPicture()
    {
        auto state = openState({{"arrivals", "latest"}, {"groups", {"Sarees"}}, {"selectedColors", {"Red", "Navy"}},
                                {"audiences", {{"all", "All audiences"}, {"women", "Women"}}}});
        QWidget* holder = host(1100);
        auto* row = new QWidget(holder);
        auto* wrap = new WrapRow(12, 12, row);
        // The callbacks in this row are empty because nothing is picked; only the look and the
        // descriptions matter.
        wrap->addWidget(catalogueSelect(*state, m_window.get(), FilterSelect::Arrivals, "latest", arrivalChoices(), {}, row));
        wrap->addWidget(arrivalLimitField(*state, row));
        wrap->addWidget(catalogueSelect(*state, m_window.get(), FilterSelect::Audience, "all", audienceChoices(*state), {}, row));
        wrap->addWidget(stockGroupField(*state, m_window.get(), row));
        wrap->addWidget(catalogueFacetPicker(*state, m_window.get(), FacetKind::Colour, row));
        wrap->addWidget(catalogueFacetPicker(*state, m_window.get(), FacetKind::Size, row));
        wrap->addWidget(catalogueSelect(*state, m_window.get(), FilterSelect::Stock, "all", catalogueStockChoices(*state),
                                        {}, row));
        wrap->addWidget(catalogueSortHeading(*state, "Sort articles", catalogueToolbarSortColumns(*state), row));
        holder->layout()->addWidget(row);
        present(holder);
        shot(*holder, "catalogue-filter-row");
        auto* colour = row->findChild<QWidget*>("catalogue-colour-picker");
        // The three descriptions show the three forms of the summary: a count for several, "All
        // sizes" for none, and the name itself for a single choice.
        QCOMPARE(colour->accessibleDescription(), QString("2 colours"));
        QCOMPARE(row->findChild<QWidget*>("catalogue-size-picker")->accessibleDescription(), QString("All sizes"));
        QCOMPARE(row->findChild<QWidget*>("catalogue-group-picker")->accessibleDescription(), QString("Sarees"));
    }
};

// Supplies main with a QApplication, which widgets need. The class with Q_OBJECT is declared in a
// source file, so the moc output has to be included after it.
QTEST_MAIN(TestCatalogueFilterControls)
#include "test_catalogue_filter_controls.moc"
