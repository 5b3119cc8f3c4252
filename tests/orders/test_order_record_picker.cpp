// The record picker as a real dialog over the stand-in service: a tapped customer comes back alone,
// picked articles come back in picking order, the tick box keeps the picking limit, every way out
// but choosing answers nothing; and pictures of results, no match, a failure and a further page
// loading.
#include "support/test_kit_support.h"

#include "api/record_reader.h"
#include "kit/kit.h"
#include "orders/record_picker/order_record_picker.h"
#include "support/await_task.h"
#include "support/dialog_card_end.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

using Outcome = std::shared_ptr<TaskOutcome<std::optional<std::vector<Json>>>>;

// Builds one page of articles numbered from `from`, while total is the size of the whole result,
// so a page smaller than total tells the picker that more can follow. The contents depend on the
// number alone, which lets tests name a row such as a-1 in advance.
QByteArray articlePage(int from, int count, qint64 total)
{
    Json items = Json::array();
    for (int i = from; i < from + count; ++i) {
        Json article{{"id", "a-" + std::to_string(i)},
                     {"name", i % 3 ? "Cotton kurta with side pockets" : "Rayon printed anarkali with a long dupatta set"},
                     {"sku", "KU-" + std::to_string(100 + i)},
                     {"category", "Kurtas"},
                     {"unit", "piece"},
                     {"sizes", "S, M, L, XL"},
                     {"colors", "Red, Olive"}};
        // Gives the stock tags different cases: a-0 has none, a-1 has 25 with 6 available, and a-2
        // has 26 with no available figure at all.
        if (i % 4 == 0) article["tallyBalance"] = 0;
        else article["tallyBalance"] = 24 + i;
        if (i % 4 == 1) article["netAvailableQty"] = 6;
        items.push_back(article);
    }
    return jsonBody(Json{{"items", items}, {"total", total}});
}

// A negative total means the page is the whole result; customerPage(30, 300) is the first page of
// many.
QByteArray customerPage(int count, qint64 total = -1)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back(Json{{"id", "c-" + std::to_string(i)}, {"company", "Trader number " + std::to_string(i)}, {"city", "Surat"}});
    return jsonBody(Json{{"items", items}, {"total", total < 0 ? count : total}});
}

// The rows of a scripted service: many without a search, one for any search.
ScriptedAnswer manyOrOne(const ReceivedRequest& request, bool customers)
{
    // The answer depends on whether q is present, not on its text, so any typed search narrows 30
    // rows to one.
    const bool searched = !queryOf(request).queryItemValue(QStringLiteral("q")).isEmpty();
    if (customers) return ScriptedAnswer::json(200, customerPage(searched ? 1 : 30));
    return ScriptedAnswer::json(200, articlePage(0, searched ? 1 : 30, searched ? 1 : 30));
}

// Puts the row's rectangle into the viewport's coordinates and asks for full containment, so a row
// cut off at an edge does not count as shown.
bool shownWhole(QScrollArea& area, QWidget* row)
{
    const QRect inView(row->mapTo(area.viewport(), QPoint(0, 0)), row->size());
    return area.viewport()->rect().contains(inView);
}

}  // namespace

// The tests share one window and one signed-in workspace, and each opens its picker over that
// window. Tests that need chosen pages or failures bring their own server and client instead.
class TestOrderRecordPicker : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. Theme and motion are set before any widget exists, so no picker
    // is built under other settings.
    void initTestCase()
    {
        applyKitTheme();
        // Without animation a picker reaches its final look sooner, and the waits for a still
        // picture do not depend on running effects.
        MotionSettings::instance().setReducedMotion(true);
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 860);
        m_window->show();
        // Focus and visibility checks below mean nothing until the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Runs after each test, also after a failed check that returned early with its picker still
    // open. A picker left behind would be found by the next openPicker in place of the new one.
    void cleanup()
    {
        for (auto* dialog : m_window->findChildren<RecordPicker*>()) delete dialog;
        deliverPosted();
    }

    void cleanupTestCase()
    {
        // The pickers are children of the window and work with the workspace's client, so the
        // window goes first.
        m_window.reset();
        m_demo.reset();
    }

    void aTappedCustomerComesBackAlone()
    {
        // The last argument chooses customers over articles. The picker runs as a task, so track
        // hands back a shared outcome that is filled in later, while the test goes on driving the
        // dialog.
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &m_demo->api(), true));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QCOMPARE(picker->windowTitle(), QStringLiteral("Choose customer"));
        // A customer is a single choice made by the tap itself, so there is neither an add button
        // nor, below, a tick box.
        QVERIFY(!picker->addButton());
        // Asks the picker for its own focus widget, which is set even while the window is not the
        // active one.
        QCOMPARE(picker->focusWidget(), picker->searchEdit());
        QWidget* row = firstRow(*picker);
        QVERIFY(row);
        QVERIFY(picker->findChildren<QCheckBox*>().isEmpty());
        // Copied before the click, because choosing ends the picker and its records may not be
        // read afterwards.
        const Json first = picker->state().records().front();
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        // Two layers are checked: ok() says the task finished without an error, and the inner
        // optional says that something was chosen.
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QCOMPARE((*outcome->value)->size(), std::size_t(1));
        QCOMPARE((*outcome->value)->front(), first);
    }

    void theCustomerPickerEndsInARoundedCard_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }

    // No action row: the card still ends with its rounded corners and a margin under the list.
    void theCustomerPickerEndsInARoundedCard()
    {
        QFETCH(int, width);
        // The window's width is what the row varies, so it is set before the picker opens over it.
        m_window->resize(width, 900);
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &m_demo->api(), true));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*picker), kPatienceMs);
        const QString fault = dialogCardEndFault(*picker);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // All of the body shows: its last row of controls is not scrolled under the edge.
        QCOMPARE(picker->bodyArea()->verticalScrollBar()->maximum(), 0);
        saveShot(*picker, QStringLiteral("record-picker-customers-card-%1").arg(width));
        // Ends the waiting task, so the next row does not start with this one's still running.
        picker->reject();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        // The window is shared, so the size from initTestCase is put back for the tests after this
        // one.
        m_window->resize(1280, 860);
    }

    void pickedArticlesComeBackInPickingOrder()
    {
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &m_demo->api(), false, {.forOrders = true}));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        QVERIFY(!picker->addButton()->isEnabled());
        const auto& records = picker->state().records();
        QVERIFY(records.size() >= 2);
        // The ids are copied because records refers to the picker's live list, which the search
        // below replaces.
        const QString second = idOf(records[1]);
        const QString first = idOf(records[0]);
        // The second record is picked before the first, so that picking order and list order
        // differ. One goes by its tick box and the other by its row, since both ways must feed the
        // same selection.
        tickBox(*picker, second)->click();
        QTest::mouseClick(rowOf(*picker, first), Qt::LeftButton);
        QVERIFY(tickBox(*picker, first)->isChecked());
        QCOMPARE(picker->addButton()->text(), QStringLiteral("Add 2 selected articles"));
        QVERIFY(picker->addButton()->isEnabled());

        // A search and a return keep the picks.
        QTest::keyClicks(picker->searchEdit(), "zz-no-such-article");
        // Both conditions are needed: typing first leaves a search pending, and the request that
        // sets loading starts afterwards. Waiting for loading alone could end before the search
        // was sent.
        QVERIFY(spinUntil([&] { return !picker->state().searchPending() && !picker->state().loading(); }, kPatienceMs));
        QVERIFY(picker->findChild<QLabel*>(QStringLiteral("record-picker-empty"))->isVisibleTo(picker));
        QVERIFY(picker->clearButton()->isVisibleTo(picker));
        picker->clearButton()->click();
        QVERIFY(picker->searchEdit()->text().isEmpty());
        // The rows are made anew for the returned page, so the wait also covers the tick box
        // existing again before it is read.
        QVERIFY(spinUntil([&] { return !picker->state().loading() && tickBox(*picker, first); }, kPatienceMs));
        QVERIFY(tickBox(*picker, first)->isChecked());
        QVERIFY(!picker->clearButton()->isVisibleTo(picker));

        picker->addButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QStringList ids;
        for (const Json& picked : **outcome->value) ids << idOf(picked);
        // The search in between changed what was listed, yet the picks keep the order second,
        // first.
        QCOMPARE(ids, (QStringList{second, first}));
    }

    // The tick box keeps the same limit as a row tap; a held record stays ticked and locked.
    void theTickBoxKeepsThePickingLimit()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(200, articlePage(0, 6, 6)); });
        // Declared after the server, so the client is destroyed before the server it talks to.
        SalesApi api(server.origin());
        QSet<QString> held{QStringLiteral("a-0")};
        // With a-0 this makes 199 records held already. One more brings the total to 200, the
        // limit, so the test needs a single pick to reach it.
        for (int i = 0; i < 198; ++i) held.insert(QStringLiteral("elsewhere-%1").arg(i));
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &api, false, {.forOrders = true, .selected = held}));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        QCheckBox* heldBox = tickBox(*picker, QStringLiteral("a-0"));
        QVERIFY(heldBox->isChecked());
        QVERIFY(!heldBox->isEnabled());
        // A tap on the row must not get round the disabled box and untick a held record.
        QTest::mouseClick(rowOf(*picker, QStringLiteral("a-0")), Qt::LeftButton);
        QVERIFY(heldBox->isChecked());

        tickBox(*picker, QStringLiteral("a-1"))->click();
        QVERIFY(tickBox(*picker, QStringLiteral("a-1"))->isChecked());
        // a-1 was the 200th, so this one is refused, and the box has to go back to unticked though
        // a click would normally turn it on.
        tickBox(*picker, QStringLiteral("a-2"))->click();
        QVERIFY(!tickBox(*picker, QStringLiteral("a-2"))->isChecked());
        QTest::mouseClick(rowOf(*picker, QStringLiteral("a-3")), Qt::LeftButton);
        QVERIFY(!tickBox(*picker, QStringLiteral("a-3"))->isChecked());
        // Held records count towards the limit but not here: the count, the button and the answer
        // speak of new picks alone.
        QCOMPARE(picker->state().pickedCount(), 1);
        QCOMPARE(picker->addButton()->text(), QStringLiteral("Add 1 selected article"));

        picker->addButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QCOMPARE((*outcome->value)->size(), std::size_t(1));
        QCOMPARE(idOf((*outcome->value)->front()), QStringLiteral("a-1"));
        // Done after the task has ended, so no picker is still waiting on this client.
        api.close();
    }

    void everyOtherWayOutAnswersNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("close button") << "close";
        QTest::newRow("tap outside") << "outside";
        QTest::newRow("escape") << "escape";
    }

    void everyOtherWayOutAnswersNothing()
    {
        QFETCH(QString, way);
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &m_demo->api(), false, {.forOrders = true}));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        // A pick is made and a search left pending first, so each way out is tried with something
        // that could wrongly be returned or still arrive.
        picker->state().pick(picker->state().records().front());
        QTest::keyClicks(picker->searchEdit(), "kur");
        // Confirms that the search has not gone out yet; otherwise the row would not cover closing
        // in that state.
        QVERIFY(picker->state().searchPending());
        if (way == QLatin1String("close")) {
            QCOMPARE(picker->closeButton()->toolTip(), QStringLiteral("Close picker"));
            picker->closeButton()->click();
        } else if (way == QLatin1String("outside")) {
            // The dialog reaches beyond its card, so a point near its corner belongs to the dialog
            // but lies outside the card.
            QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            // Sent to the search field, where the focus is, so the key has to get past the field
            // to close the dialog.
            QTest::keyClick(picker->searchEdit(), Qt::Key_Escape);
        }
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok());
        // The answer is an empty optional, not an empty list, so a caller can tell leaving from
        // choosing; the task itself still ends well.
        QVERIFY(!outcome->value->has_value());
    }

    // Down from the search reaches the rows; the arrows move, the focused row stays in view, Up
    // goes back to the search and Enter chooses the focused customer.
    void theArrowsWalkTheCustomerRows()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest& request) { return manyOrOne(request, true); });
        SalesApi api(server.origin());
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &api, true));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        auto* area = picker->findChild<QScrollArea*>(QStringLiteral("record-picker-list"));
        // Focus can arrive a little after the rows are shown, and a key sent earlier would start
        // the walk from somewhere else.
        QTRY_COMPARE_WITH_TIMEOUT(picker->focusWidget(), picker->searchEdit(), kPatienceMs);
        QTest::keyClick(picker->searchEdit(), Qt::Key_Down);
        // From here the application's focus widget is used, as the real keyboard focus has to move
        // from row to row.
        QCOMPARE(QApplication::focusWidget(), rowOf(*picker, QStringLiteral("c-0")));
        // The walk starts on c-0, so 19 presses end on c-19, far enough down the 30 rows to force
        // scrolling.
        for (int i = 1; i < 20; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QWidget* far = rowOf(*picker, QStringLiteral("c-19"));
        QCOMPARE(QApplication::focusWidget(), far);
        QVERIFY(area->verticalScrollBar()->value() > 0);
        QVERIFY(shownWhole(*area, far));
        QTest::keyClick(far, Qt::Key_Home);
        QCOMPARE(QApplication::focusWidget(), rowOf(*picker, QStringLiteral("c-0")));
        QVERIFY(shownWhole(*area, rowOf(*picker, QStringLiteral("c-0"))));
        // Up on the first row leaves the list; it does not stop there or wrap to the end.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), picker->searchEdit());
        QTest::keyClick(picker->searchEdit(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Down entered the list at c-0 and the next Down moved to c-1, so that is the customer
        // Enter must return.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QCOMPARE(idOf((*outcome->value)->front()), QStringLiteral("c-1"));
        api.close();
    }

    // Enter in the search with exactly one result takes it, even while the search is still on its way.
    void enterInTheSearchTakesTheOneResult_data()
    {
        QTest::addColumn<bool>("customers");
        QTest::newRow("customer is chosen") << true;
        QTest::newRow("article is picked") << false;
    }

    void enterInTheSearchTakesTheOneResult()
    {
        QFETCH(bool, customers);
        ScriptableServer server;
        server.setHandler([customers](const ReceivedRequest& request) { return manyOrOne(request, customers); });
        SalesApi api(server.origin());
        // forOrders is passed for articles and left off for customers, as in the other tests of
        // each kind.
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &api, customers, {.forOrders = !customers}));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        // Many results: Enter takes none.
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return);
        // Thirty rows are listed, so Enter has no single result to take and the picker stays open.
        QVERIFY(!outcome->done);
        QTest::keyClicks(picker->searchEdit(), "zero");
        // Enter comes right after typing, before the answer is there. The picker must remember it
        // and act on the one new result, not on the 30 rows still listed.
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return);
        if (customers) {
            QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
            QVERIFY(outcome->ok() && outcome->value->has_value());
            QCOMPARE(idOf((*outcome->value)->front()), QStringLiteral("c-0"));
        } else {
            // For an article the remembered Enter ticks and does not finish, so the test waits on
            // the count instead of the outcome, and must close the picker itself.
            QTRY_COMPARE_WITH_TIMEOUT(picker->state().pickedCount(), 1, kPatienceMs);
            QCOMPARE(idOf(picker->state().pickedRecords().front()), QStringLiteral("a-0"));
            QVERIFY(tickBox(*picker, QStringLiteral("a-0"))->isChecked());
            QVERIFY(!outcome->done);
            picker->reject();
            QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        }
        api.close();
    }

    // Space ticks the focused article row and ticks it off again; Enter ticks too.
    void spaceTicksTheFocusedArticle()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest& request) { return manyOrOne(request, false); });
        SalesApi api(server.origin());
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &api, false, {.forOrders = true}));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        QTRY_COMPARE_WITH_TIMEOUT(picker->focusWidget(), picker->searchEdit(), kPatienceMs);
        QTest::keyClick(picker->searchEdit(), Qt::Key_Down);
        // The first Down goes from the search to a-0, the second on to a-1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QWidget* second = rowOf(*picker, QStringLiteral("a-1"));
        QCOMPARE(QApplication::focusWidget(), second);
        QTest::keyClick(second, Qt::Key_Space);
        QVERIFY(tickBox(*picker, QStringLiteral("a-1"))->isChecked());
        QTest::keyClick(second, Qt::Key_Space);
        QVERIFY(!tickBox(*picker, QStringLiteral("a-1"))->isChecked());
        QTest::keyClick(second, Qt::Key_Return);
        QVERIFY(tickBox(*picker, QStringLiteral("a-1"))->isChecked());
        QCOMPARE(picker->addButton()->text(), QStringLiteral("Add 1 selected article"));
        // Ticking must not move the focus, or the next key would act on another row or none.
        QCOMPARE(QApplication::focusWidget(), second);
        picker->reject();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        api.close();
    }

    // Tab reaches the search, its clear button, the list as one stop, the paging and the close button.
    void theTabOrder_data()
    {
        QTest::addColumn<bool>("customers");
        QTest::newRow("customers") << true;
        QTest::newRow("articles") << false;
    }

    void theTabOrder()
    {
        QFETCH(bool, customers);
        ScriptableServer server;
        server.setHandler([customers](const ReceivedRequest&) {
            // The totals exceed the 30 rows given, so the next button is enabled; Tab would pass
            // over a disabled one.
            if (customers) return ScriptedAnswer::json(200, customerPage(30, 300));
            return ScriptedAnswer::json(200, articlePage(0, 30, 90));
        });
        SalesApi api(server.origin());
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &api, customers, {.forOrders = !customers}));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        QTRY_COMPARE_WITH_TIMEOUT(picker->focusWidget(), picker->searchEdit(), kPatienceMs);
        // The clear button is shown only with text in the search, so something is typed to give it
        // a place in the order.
        QTest::keyClicks(picker->searchEdit(), "tr");
        QVERIFY(spinUntil([&] { return !picker->state().searchPending() && !picker->state().loading(); }, kPatienceMs));
        const QString first = customers ? QStringLiteral("c-0") : QStringLiteral("a-0");
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(*picker, first) && rowOf(*picker, first)->isVisible(), kPatienceMs);
        // The previous button is missing because the first page is shown and it is disabled. One
        // row stands for the whole list.
        QList<QWidget*> expected{picker->searchEdit(), picker->clearButton(), rowOf(*picker, first), picker->nextButton()};
        if (!customers) {
            // The add button needs a pick before it can take focus. Down, Space and Up tick the
            // first article and return to the search, where the walk has to begin.
            QTest::keyClick(picker->searchEdit(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            expected << picker->addButton();
        }
        expected << picker->closeButton();
        QList<QWidget*> seen{QApplication::focusWidget()};
        // One press per expected stop, on top of the starting widget already noted. For customers
        // that is 5 presses and 6 entries, the last being the search again, which proves that the
        // order closes on itself.
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        QCOMPARE(seen, expected + QList<QWidget*>{picker->searchEdit()});
        // The list's stop is the row last focused.
        QTest::keyClick(picker->searchEdit(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Tab leaves the list from its second row, and going back must land on that row rather
        // than on the first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), rowOf(*picker, customers ? QStringLiteral("c-1") : QStringLiteral("a-1")));
        picker->reject();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        api.close();
    }

    void pictures()
    {
        // Results with stock tags, from the demo workspace.
        {
            // Each block closes its picker and waits for its outcome before the next opens, since
            // openPicker takes the first picker it finds on the window.
            const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &m_demo->api(), false, {.forOrders = true}));
            RecordPicker* picker = openPicker();
            QVERIFY(picker);
            QVERIFY(firstRow(*picker));
            picker->state().toggle(picker->state().records().front());
            shoot(*picker, QStringLiteral("record-picker-articles"));
            QTest::keyClicks(picker->searchEdit(), "zz-no-such-article");
            QVERIFY(spinUntil([&] { return !picker->state().searchPending() && !picker->state().loading(); }, kPatienceMs));
            shoot(*picker, QStringLiteral("record-picker-empty"));
            picker->reject();
            QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        }
        {
            const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &m_demo->api(), true));
            RecordPicker* picker = openPicker();
            QVERIFY(picker);
            QVERIFY(firstRow(*picker));
            shoot(*picker, QStringLiteral("record-picker-customers"));
            picker->reject();
            QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        }
        // A failure over the rows it keeps, and a further page on its way.
        ScriptableServer server;
        // Three answers are queued for three requests in turn: 48 of 130 rows, a failure for the
        // next page, and that page again for the second try.
        server.queue(ScriptedAnswer::json(200, articlePage(0, 48, 130)));
        server.queue(ScriptedAnswer::json(503, "{\"error\":\"The workspace service is busy. Try again in a moment.\"}"));
        ScriptedAnswer later = ScriptedAnswer::json(200, articlePage(48, 48, 130));
        // A held answer is kept back until released, which keeps the loading state still for as
        // long as its checks and picture need.
        later.held = true;
        server.queue(later);
        SalesApi api(server.origin());
        const Outcome outcome = track(pickWorkspaceRecords(m_window.get(), &api, false, {.forOrders = true}));
        RecordPicker* picker = openPicker();
        QVERIFY(picker);
        QVERIFY(firstRow(*picker));
        picker->nextButton()->click();
        QVERIFY(spinUntil([&] { return !picker->state().loading(); }, kPatienceMs));
        QVERIFY(picker->state().error());
        // The failed page must leave the 48 rows already shown in place.
        QCOMPARE(picker->state().records().size(), std::size_t(48));
        // The page that failed is not counted as seen: the rows shown are still page 1's.
        QCOMPARE(picker->state().page(), 0);
        QVERIFY(picker->findChild<QLabel*>(QStringLiteral("record-picker-error"))->isVisibleTo(picker));
        shoot(*picker, QStringLiteral("record-picker-error"));
        // The button stays usable after the failure, since pressing it again is how the page is
        // tried once more.
        QVERIFY(picker->nextButton()->isEnabled());
        picker->nextButton()->click();
        QVERIFY(server.waitForRequests(3));
        // The second try asks for offset 48 again. Had the failed page been counted, it would ask
        // for 96 and skip 48 articles.
        QCOMPARE(queryOf(server.last()).queryItemValue(QStringLiteral("offset")), QStringLiteral("48"));
        QVERIFY(picker->state().loading());
        QVERIFY(!picker->state().error());
        // Both paging buttons are off while a page is loading, so a second press cannot send
        // another request.
        QVERIFY(!picker->nextButton()->isEnabled());
        QVERIFY(!picker->previousButton()->isEnabled());
        shoot(*picker, QStringLiteral("record-picker-loading-more"));
        // Requests are counted from 0, so 2 is the third answer, the one held above.
        server.release(2);
        QVERIFY(spinUntil([&] { return !picker->state().loading(); }, kPatienceMs));
        // Pages count from 0 as well: the move to 1 happens now that the rows have arrived.
        QCOMPARE(picker->state().page(), 1);
        QVERIFY(picker->previousButton()->isEnabled());
        picker->reject();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        api.close();
    }

private:
    // Polls because the dialog is opened by the task and may not be there when the call returns.
    // It runs the event loop meanwhile; callers check the pointer before use.
    RecordPicker* openPicker()
    {
        RecordPicker* picker = nullptr;
        spinUntil([&] {
            picker = m_window->findChild<RecordPicker*>();
            return picker && picker->isVisible();
        }, kPatienceMs);
        return picker;
    }

    static QWidget* rowOf(RecordPicker& picker, const QString& id)
    {
        // Rows are found by an object name that ends in the record's id. The result is null when
        // that record is not listed, which some waits above rely on.
        return picker.findChild<QWidget*>(QStringLiteral("record-picker-row-") + id);
    }

    static QCheckBox* tickBox(RecordPicker& picker, const QString& id)
    {
        return picker.findChild<QCheckBox*>(QStringLiteral("record-picker-tick-") + id);
    }

    // The first row once the first page is shown.
    static QWidget* firstRow(RecordPicker& picker)
    {
        QWidget* row = nullptr;
        spinUntil([&] {
            // An empty or loading state is not an answer yet. Rows and records are looked up anew
            // on each turn, because a finished load can replace them.
            if (picker.state().loading() || picker.state().records().empty()) return false;
            row = rowOf(picker, idOf(picker.state().records().front()));
            return row && row->isVisible();
        }, kPatienceMs);
        return row;
    }

    void shoot(RecordPicker& picker, const QString& name)
    {
        // A failed check here marks the test as failed but returns from this helper alone, so the
        // calling test carries on to its next line.
        QVERIFY(spinUntil([&] { return stillForShot(picker); }, kPatienceMs));
        deliverPosted();
        // Takes the card without the rest of the dialog around it, so the picture does not depend
        // on the window behind.
        saveShot(*picker.card(), name);
    }

    // Outlives the window: it is declared first and so destroyed last, matching the order in
    // cleanupTestCase.
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<QWidget> m_window;
};

// Real widgets, focus and key events need a full QApplication, which this macro creates when the
// widgets module is in use.
QTEST_MAIN(TestOrderRecordPicker)
#include "test_order_record_picker.moc"
