// The recipient picker as a real widget against a scripted service: the list request's exact
// query, saved filters restored and saved, answers overtaken by typing ignored, pages merged
// without repeats, the total's fallback, single choice, the limit of 1000 on ticks and the number
// menu alike, the selected-only view, the second number's choices, "Retry", the filter chooser and
// pictures.
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "customers/profile_value_chooser.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "kit/theme.h"
#include "sharing/recipients/recipient_picker.h"
#include "sharing/recipients/recipient_picker_state.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Paths are compared with ScriptedRoutes::routeOf, which gives the route without the query, so one
// constant matches a list request whatever its filters and page are.
const QString kCustomers = QStringLiteral("/catalogue/sharing/customers");
const QString kOptions = QStringLiteral("/customer-profile/options");
const QString kFilterKey = QString::fromLatin1(CatalogueRecipientPickerState::kFilterKey);

// The order counts: customer(i) takes entry i % 10, so c1 and c11 are both "Gupta Garments", and
// tests expect that name for c1 in a chip's tooltip.
const char* const kCompanies[] = {"Sharma Textiles", "Gupta Garments", "Mehta Sarees", "Kapoor Fabrics", "Jain Hosiery",
                                  "Agarwal Suitings", "Bansal Kurtis", "Singh Handloom", "Patel Creations", "Reddy Silks"};

// Builds the same record for the same number, so expected texts can be worked out by hand. For i =
// 1: "Gupta Garments", contact "Ravi Kumar", phone 9810010001, second number 9811110001, city
// "Surat". Every third customer from c0 has no contact. Only c1, c5, c9 and so on (i % 4 == 1)
// have a second number, so tests of the number menu must pick one of these.
Json customer(int i)
{
    Json record{{"id", "c" + std::to_string(i)},
                {"company", kCompanies[i % 10]},
                {"contact", i % 3 == 0 ? "" : "Ravi Kumar"},
                {"phone", "98100" + std::to_string(10000 + i)},
                {"secondaryPhone", i % 4 == 1 ? "98111" + std::to_string(10000 + i) : ""},
                {"additionalPhones", Json::array()},
                {"city", i % 2 ? "Surat" : "Ludhiana"},
                {"businessType", "retailer"},
                {"categoryIds", Json::array()},
                {"preferredBrands", Json::array()}};
    return record;
}

// Covers from up to, but not including, from + count: customers(2, 3) is c2, c3, c4. A count of 0
// gives an empty list.
std::vector<Json> customers(int from, int count)
{
    std::vector<Json> list;
    for (int i = from; i < from + count; ++i) list.push_back(customer(i));
    return list;
}

// Builds the body of a list answer. Without a value, total is left out altogether, which is not
// the same as sending 0: a missing total makes the picker fall back on what it has loaded. Null
// facets are left out too. The label "Ethnic wear" differs on purpose from the "Ethnic" in
// m_options, so a test can tell which of the two labels won.
QByteArray page(const std::vector<Json>& list, std::optional<int> total, bool hasMore, Json facets = Json())
{
    Json answer{{"customers", list}};
    if (total) answer["total"] = *total;
    answer["hasMore"] = hasMore;
    if (!facets.is_null()) answer["facets"] = facets;
    answer["categoryLabels"] = Json{{"ethnic", "Ethnic wear"}};
    return jsonBody(answer);
}

// Keeps the order of the choice, so a comparison also checks that an entry kept its place.
QStringList idsOf(const ChosenCustomers& chosen)
{
    QStringList ids;
    for (const auto& [id, entry] : chosen) ids << id;
    return ids;
}

}  // namespace

// Each test sets m_list first, then calls makePicker, because the picker asks for its first page
// without any further action, and then waits with settled before it looks at widgets. Saved
// filters and entries in m_chosen must likewise be in place before the picker is made.
class TestRecipientPicker : public DialogFixture
{
    Q_OBJECT

private:
    // The answer to the n-th list request (from 0).
    std::function<ScriptedAnswer(const ReceivedRequest&, int)> m_list;
    // Handed to m_list as its second argument, so a script can answer by turn:
    // retryAsksAgainForThePageThatFailed fails requests 0 and 2.
    int m_listCount = 0;
    // Categories map a key to a label, while groups carry only names. The segment filter takes its
    // labels from the first, the brand filter its values from the second.
    QByteArray m_options = R"({"categories":{"ethnic":"Ethnic","western":"Western wear"},"groups":[{"name":"Zari"},{"name":"Rangoli"}],"cities":["Surat","Jaipur"]})";
    // The picker works on this very list, so tests read the result of a click straight from it. As
    // a member it outlives the pickers that the tests hold as locals.
    ChosenCustomers m_chosen;
    // Raised by the picker's callback, once for each change of the choice: replacing c1 by c2 in
    // single choice is one change, not two.
    int m_changes = 0;

    // The handler looks at m_list when a request arrives, not when it is installed, so a test can
    // set its script after init has run. Without a script the list is empty with a total of 0, and
    // a route not named here gets a 404.
    void serve()
    {
        m_routes->server().setHandler([this](const ReceivedRequest& request) {
            const QString route = ScriptedRoutes::routeOf(request);
            if (route == kOptions) return ScriptedAnswer::json(200, m_options);
            if (route == kCustomers) {
                // Counted before the script is asked, so the first list request has n = 0 and the
                // next one n = 1.
                const int n = m_listCount++;
                if (m_list) return m_list(request, n);
                return ScriptedAnswer::json(200, page({}, 0, false));
            }
            return ScriptedAnswer::json(404, R"({"error":"Not found"})");
        });
    }

    // The picker has two owners, the returned pointer and its parent window. This works because
    // the pointer goes out of scope at the end of the test, before cleanup closes the window, and
    // a deleted widget takes itself off its parent's list of children.
    std::unique_ptr<CatalogueRecipientPicker> makePicker(bool allowMultiple = true, int width = 860, int height = 760)
    {
        auto picker = std::make_unique<CatalogueRecipientPicker>(m_api.get(), m_chosen, [this] { ++m_changes; },
                                                                 allowMultiple, m_window.get());
        picker->resize(width, height);
        picker->show();
        return picker;
    }

    [[nodiscard]] QList<ReceivedRequest> listRequests() const { return m_routes->sentTo(kCustomers); }
    // Returns the raw text after the first '?', still encoded, so that the order of the parameters
    // and their escapes can be compared. At least one list request must have arrived, since back()
    // needs a list that is not empty.
    [[nodiscard]] QString lastTarget() const
    {
        return QString::fromUtf8(listRequests().back().target).section(QLatin1Char('?'), 1);
    }

    // Waits until the server has seen exactly this many list requests in the test so far and the
    // picker has stopped loading. The count alone would be reached while the answer is still on
    // its way. As the count must match exactly, one request too many makes this fail as well.
    bool settled(CatalogueRecipientPicker& picker, int requests)
    {
        return spinUntil([&] { return m_routes->countOf(kCustomers) == requests && !picker.state().loading(); },
                         kPatienceMs);
    }

    // Turns "the n-th list request" into a position among all requests, which is what release()
    // takes. If the options request came first, followed by two list requests, serverIndexOf(0) is
    // 1. The counter moves only for list requests, because && skips seen++ for the other routes.
    // Returns -1 when there is no such request.
    int serverIndexOf(int listRequest) const
    {
        int seen = 0;
        const auto& all = m_routes->server().requests();
        for (int i = 0; i < all.size(); ++i)
            if (ScriptedRoutes::routeOf(all[i]) == kCustomers && seen++ == listRequest) return i;
        return -1;
    }

    // The ids in the order in which the rows stand, so tests can also check which customer leads.
    static QStringList shownIds(CatalogueRecipientPicker& picker)
    {
        QStringList ids;
        for (const Json& row : picker.state().shownRows()) ids << idOf(row);
        return ids;
    }

    // Gives null when the customer has no row, so call it after settled and with an id that is on
    // the list.
    static QCheckBox* tickOf(CatalogueRecipientPicker& picker, const QString& id)
    {
        return picker.findChild<QCheckBox*>(QStringLiteral("recipient-tick-") + id);
    }

    // An absent row or subtitle gives an empty string, which then shows up as a mismatch in the
    // caller's comparison instead of a crash.
    static QString subtitleOf(CatalogueRecipientPicker& picker, const QString& id)
    {
        QWidget* row = picker.findChild<QWidget*>(QStringLiteral("recipient-row-") + id);
        if (!row) return {};
        auto* subtitle = row->findChild<ClampedText*>(QStringLiteral("recipient-subtitle"));
        return subtitle ? subtitle->text() : QString();
    }

    // Triggers the menu's action directly, without opening the menu, because an open popup would
    // need its own event handling. The action is found by its data ("primary", "secondary",
    // "both"), not by its text. The function returns void because QVERIFY leaves it with a plain
    // return.
    static void choosePhone(CatalogueRecipientPicker& picker, const QString& id, const QString& value)
    {
        QWidget* row = picker.findChild<QWidget*>(QStringLiteral("recipient-row-") + id);
        QVERIFY(row);
        auto* button = row->findChild<QToolButton*>(QStringLiteral("recipient-phone-") + id);
        // The button also exists for a customer without a second number but is hidden there, so
        // finding it is not enough.
        QVERIFY(button && button->isVisibleTo(&picker));
        auto* menu = row->findChild<QMenu*>(QStringLiteral("recipient-phone-menu"));
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            if (action->data().toString() == value) action->trigger();
    }

    // A frame of the dialog's content width on the page colour, for pictures.
    QWidget* frame(int width, int height)
    {
        auto* holder = new QWidget(m_window.get());
        // A plain child widget does not paint its palette's window colour unless this is on; the
        // picture would show whatever lies behind.
        holder->setAutoFillBackground(true);
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, tone(Palette::surface));
        holder->setPalette(palette);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(Space::xxl2, Space::xxl2, Space::xxl2, Space::xxl2);
        holder->resize(width, height);
        return holder;
    }

private slots:
    // Qt Test runs this once, before the first test, and both settings stay in force for all the
    // tests after it.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    // Runs before each test and before each data row. The same test object serves them all, so
    // script, counters and choice must be reset here or one row would leak into the next. The
    // window is opened first, since the lines after it work on m_window and serve() on the routes.
    void init()
    {
        openDialogWindow({1400, 900});
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_list = nullptr;
        m_listCount = 0;
        m_chosen.clear();
        m_changes = 0;
        serve();
    }

    // Also runs after a failed test. Events still posted once the window is closed are delivered
    // here, so that they do not run in the middle of the next test.
    void cleanup()
    {
        closeDialogWindow();
        deliverPosted();
    }

    // The expected text fixes the form as well as the values: an empty parameter is sent as its
    // bare name without '=', and the business type reads "all" instead of being empty.
    void theListRequestCarriesSevenParametersInOrder_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("query");
        QTest::newRow("nothing saved") << "{}" << "city&businessType=all&segment&brand&q&page=0&pageSize=50";
        // The search text loses its outer blanks, a blank inside becomes '+', and a real '+'
        // becomes %2B: "  Sharma & Sons " is sent as Sharma+%26+Sons and "Zari+Co" as Zari%2BCo.
        QTest::newRow("every filter")
            << "{'q':'  Sharma & Sons ','city':'New Delhi','segment':'ethnic','brand':'Zari+Co','businessType':'both'}"
            << "city=New+Delhi&businessType=both&segment=ethnic&brand=Zari%2BCo&q=Sharma+%26+Sons&page=0&pageSize=50";
        // The characters * - . _ ~ go out as they are, while '/' becomes %2F, '%' becomes %25 and
        // other letters go out as their UTF-8 bytes.
        QTest::newRow("unicode and reserved")
            << "{'q':'सूरत/50%','brand':'A*B-C._~'}"
            << "city&businessType=all&segment&brand=A*B-C._~&q=%E0%A4%B8%E0%A5%82%E0%A4%B0%E0%A4%A4%2F50%25&page=0&pageSize=50";
    }

    void theListRequestCarriesSevenParametersInOrder()
    {
        QFETCH(QString, saved);
        QFETCH(QString, query);
        // Must be finished before the picker is made, because the picker's first request already
        // carries the saved filters.
        settle(m_api->filters().set(kFilterKey, jsonLiteral(saved.toUtf8().constData())));
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        QCOMPARE(lastTarget(), query);
        // The options are asked for once, next to the list request and not as part of it.
        QCOMPARE(m_routes->countOf(kOptions), 1);
    }

    // A business type the picker does not know opens as "All customers" and is not saved again;
    // the other stored values come back into the field and the buttons.
    void storedFiltersAreRestoredAndAnUnknownBusinessTypeFallsBack()
    {
        settle(m_api->filters().set(kFilterKey, jsonLiteral("{'q':'mehta','city':'Surat','businessType':'distributor'}")));
        m_list = [](const ReceivedRequest&, int) {
            return ScriptedAnswer::json(200, page(customers(0, 3), 3, false, jsonLiteral("{'cities':['Surat','Pune']}")));
        };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        QCOMPARE(picker->searchEdit()->text(), QStringLiteral("mehta"));
        // queryOf looks at single parameters; the full encoded text is checked in
        // theListRequestCarriesSevenParametersInOrder.
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("businessType"), QStringLiteral("all"));
        // The object name carries the current value and the number of items, so finding it checks
        // both. In businessTypeItemsFollowTheFacets two items go with a name ending in 2; here the
        // answer has no business type facet and four items are offered.
        auto* businessType = picker->findChild<Dropdown*>(QStringLiteral("rec-bt-all-4"));
        QVERIFY(businessType);
        QCOMPARE(businessType->value(), QStringLiteral("All customers"));
        // The fallback "all" is not kept among the saved filters: only filters that differ from
        // their default are stored, so the unknown type simply drops out.
        QCOMPARE(m_api->filters().get(kFilterKey), jsonLiteral("{'q':'mehta','city':'Surat'}"));
        auto* city = picker->findChild<QPushButton*>(QStringLiteral("recipient-filter-City"));
        QCOMPARE(city->toolTip(), QStringLiteral("City: Surat"));
        QVERIFY(picker->findChild<QPushButton*>(QStringLiteral("recipient-clear-filters"))->isVisibleTo(picker.get()));

        // "Clear filters" forgets them all and asks again from the first page.
        picker->findChild<QPushButton*>(QStringLiteral("recipient-clear-filters"))->click();
        // The second request alone is not enough as proof, so the lines below also check the
        // field, the query, the stored filters and that the button has hidden itself.
        QVERIFY(settled(*picker, 2));
        QVERIFY(picker->searchEdit()->text().isEmpty());
        QCOMPARE(lastTarget(), QStringLiteral("city&businessType=all&segment&brand&q&page=0&pageSize=50"));
        QVERIFY(m_api->filters().get(kFilterKey).empty());
        QVERIFY(!picker->findChild<QPushButton*>(QStringLiteral("recipient-clear-filters"))->isVisibleTo(picker.get()));
    }

    // The business type's items follow the facets; the current value always stays offered.
    void businessTypeItemsFollowTheFacets()
    {
        // The first answer offers only "wholesaler"; all later ones offer no type at all. After
        // "wholesaler" has been chosen, the second answer therefore no longer lists it, and it can
        // stay in the drop-down only because it is the current value.
        m_list = [](const ReceivedRequest&, int n) {
            const char* facets = n == 0 ? "{'businessTypes':['wholesaler']}" : "{'businessTypes':[]}";
            return ScriptedAnswer::json(200, page(customers(0, 2), 2, false, jsonLiteral(facets)));
        };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        auto* choice = picker->findChild<Dropdown*>(QStringLiteral("rec-bt-all-2"));
        QVERIFY(choice);
        QCOMPARE(choice->options(), (QStringList{"All customers", "Wholesaler (includes both)"}));
        const int index = int(choice->options().indexOf("Wholesaler (includes both)"));
        choice->comboBox()->setCurrentIndex(index);
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user,
        // so the test sends it itself.
        emit choice->comboBox()->activated(index);
        QVERIFY(settled(*picker, 2));
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("businessType"), QStringLiteral("wholesaler"));
        // Looked up again, because the name changes with the current value. It still ends in 2:
        // "All customers" and the chosen type.
        choice = picker->findChild<Dropdown*>(QStringLiteral("rec-bt-wholesaler-2"));
        QVERIFY(choice);
        QCOMPARE(choice->value(), QStringLiteral("Wholesaler (includes both)"));
        QCOMPARE(m_api->filters().get(kFilterKey), jsonLiteral("{'businessType':'wholesaler'}"));
    }

    // Typing drops the answer on its way at once; only the answer to the last text is shown.
    void anAnswerOvertakenByTypingChangesNothing()
    {
        // Only the request with an empty search text is held back until release(); a request with
        // text is answered at once. That way the second answer overtakes the first.
        m_list = [](const ReceivedRequest& request, int) {
            const QString q = queryOf(request).queryItemValue("q");
            ScriptedAnswer answer = ScriptedAnswer::json(
                200, q.isEmpty() ? page(customers(0, 5), 5, true) : page(customers(7, 1), 1, false));
            answer.held = q.isEmpty();
            return answer;
        };
        auto picker = makePicker();
        // settled cannot be used here: the first answer is held, so the picker goes on loading.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kCustomers) == 1; }, kPatienceMs));
        QTest::keyClicks(picker->searchEdit(), "gupta");
        // Checked before the event loop turns: loading is already on and the search is still
        // waiting, although no second request has gone out.
        QVERIFY(picker->state().loading());
        QVERIFY(picker->state().searchPending());
        // Five key strokes lead to a single further request, which carries the whole word.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kCustomers) == 2; }, kPatienceMs));
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("q"), QStringLiteral("gupta"));
        QVERIFY(settled(*picker, 2));
        QCOMPARE(shownIds(*picker), QStringList{"c7"});

        // The first answer lands late: list, total, more-pages flag and loading stay.
        const quint64 generation = picker->state().generation();
        m_routes->server().release(serverIndexOf(0));
        // The overtaken load counts as finished too, which gives a sign that the late answer has
        // really reached the picker. Without this wait the checks below could pass before it
        // arrived.
        QVERIFY(spinUntil([&] { return picker->state().finishedLoads() == 2; }, kPatienceMs));
        QCOMPARE(shownIds(*picker), QStringList{"c7"});
        QCOMPARE(picker->state().total(), qint64(1));
        QVERIFY(!picker->state().hasMore());
        QVERIFY(!picker->state().loading());
        QCOMPARE(picker->state().generation(), generation);

        // Enter searches at once.
        picker->searchEdit()->setText(QStringLiteral("gupta g"));
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return);
        QVERIFY(!picker->state().searchPending());
        // The search no longer waits, but the server sees the request only once the event loop
        // turns, so its count is still 2.
        QCOMPARE(m_routes->countOf(kCustomers), 2);
        QVERIFY(spinUntil([&] { return m_routes->countOf(kCustomers) == 3; }, kPatienceMs));
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("q"), QStringLiteral("gupta g"));
        QVERIFY(settled(*picker, 3));

        // The clear button empties the field and asks at once.
        auto* clear = picker->findChild<QToolButton*>(QStringLiteral("recipient-clear-search"));
        QVERIFY(clear->isVisibleTo(picker.get()));
        clear->click();
        QVERIFY(picker->searchEdit()->text().isEmpty());
        QVERIFY(!clear->isVisibleTo(picker.get()));
        // Waits for the request alone, because the search text is empty again and the script holds
        // this answer back.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kCustomers) == 4; }, kPatienceMs));
        QVERIFY(queryOf(listRequests().back()).queryItemValue("q").isEmpty());
    }

    // A page that repeats customers adds only the new ones; the total comes from the answer, or
    // without one from what is loaded.
    void pagesAreMergedWithoutRepeatsAndTheTotalFallsBack()
    {
        // Page 0 brings c0 to c2 with a total of 40. Page 1 brings c2, c3, c4 and c4 again, so it
        // repeats both an earlier page and itself; only c3 and c4 are new, which makes five rows.
        // Page 2 brings c5 without a total, so the text changes from 40 to the 6 customers loaded.
        m_list = [](const ReceivedRequest& request, int) {
            const QString pageNumber = queryOf(request).queryItemValue("page");
            if (pageNumber == "0") return ScriptedAnswer::json(200, page(customers(0, 3), 40, true));
            std::vector<Json> repeated = customers(2, 3);
            repeated.push_back(customer(4));
            if (pageNumber == "1") return ScriptedAnswer::json(200, page(repeated, 40, true));
            return ScriptedAnswer::json(200, page(customers(5, 1), std::nullopt, false));
        };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        auto* total = picker->findChild<QLabel*>(QStringLiteral("recipient-total"));
        QCOMPARE(total->text(), QStringLiteral("40 matching customers"));
        auto* more = picker->findChild<QPushButton*>(QStringLiteral("recipient-load-more"));
        QVERIFY(more->isVisibleTo(picker.get()));
        more->click();
        // Disabled at once by the click, before the answer, so a second click cannot ask for the
        // same page again.
        QVERIFY(!more->isEnabled());
        QVERIFY(settled(*picker, 2));
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(shownIds(*picker), (QStringList{"c0", "c1", "c2", "c3", "c4"}));
        // Counts the widgets and not just the state, so a row built twice for one customer would
        // be noticed.
        QCOMPARE(picker->findChildren<QCheckBox*>().size(), 5);
        QCOMPARE(picker->state().total(), qint64(40));
        more->click();
        QVERIFY(settled(*picker, 3));
        QCOMPARE(shownIds(*picker).size(), 6);
        QCOMPARE(total->text(), QStringLiteral("6 matching customers"));
        QVERIFY(!more->isVisibleTo(picker.get()));
    }

    // Near the end of the list the next page loads; one at a time.
    // One matching customer is counted in the singular; none and several in the plural.
    void theTotalNamesOneCustomerInTheSingular_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << "0 matching customers";
        QTest::newRow("one") << 1 << "1 matching customer";
        QTest::newRow("two") << 2 << "2 matching customers";
    }

    void theTotalNamesOneCustomerInTheSingular()
    {
        QFETCH(int, total);
        QFETCH(QString, shown);
        // The script captures total by value and sends that many customers, so the rows and the
        // total agree in each case.
        m_list = [total](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(customers(0, total), total, false)); };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("recipient-total"))->text(), shown);
    }

    void scrollingNearTheEndLoadsTheNextPage()
    {
        // Pages of 50 customers, so no id comes twice; pages 0 and 1 say that more follow.
        m_list = [](const ReceivedRequest& request, int) {
            const int number = queryOf(request).queryItemValue("page").toInt();
            return ScriptedAnswer::json(200, page(customers(number * 50, 50), 120, number < 2));
        };
        auto picker = makePicker(true, 860, 600);
        QVERIFY(settled(*picker, 1));
        deliverPosted();
        QScrollBar* bar = picker->list()->verticalScrollBar();
        // The scroll range is known only after the rows have been laid out. It must be larger than
        // kLoadAhead, or there would be no position outside the loading zone for the next step.
        QVERIFY(spinUntil([&] { return bar->maximum() > CatalogueRecipientPickerState::kLoadAhead; }, kPatienceMs));
        // Stops 50 pixels short of the zone in which the next page loads, so the number of
        // requests must stay at 1.
        bar->setValue(bar->maximum() - CatalogueRecipientPickerState::kLoadAhead - 50);
        deliverPosted();
        QCOMPARE(m_routes->countOf(kCustomers), 1);
        // Both moves end inside the zone, the second while page 1 is still on its way. settled
        // asks for exactly 2 requests, so a second load for the same page would make it fail.
        bar->setValue(bar->maximum());
        bar->setValue(bar->maximum() - 1);
        QVERIFY(settled(*picker, 2));
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(picker->state().customers().size(), std::size_t(100));
    }

    void aTickWithoutMultipleChoiceReplacesTheCustomer()
    {
        m_list = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(customers(0, 4), 4, false)); };
        auto picker = makePicker(false);
        QVERIFY(settled(*picker, 1));
        QVERIFY(picker->findChild<QLabel*>(QStringLiteral("recipient-one-at-a-time"))->isVisibleTo(picker.get()));
        tickOf(*picker, "c1")->click();
        tickOf(*picker, "c2")->click();
        QCOMPARE(idsOf(m_chosen), QStringList{"c2"});
        // The second tick takes c1 out and puts c2 in, but reports this as one change.
        QCOMPARE(m_changes, 2);
        QVERIFY(!tickOf(*picker, "c1")->isChecked());
        QVERIFY(tickOf(*picker, "c2")->isChecked());
        // The chosen customer leads the list.
        QCOMPARE(shownIds(*picker).front(), QStringLiteral("c2"));
        // The number menu keeps one customer too.
        choosePhone(*picker, "c1", "both");
        QCOMPARE(idsOf(m_chosen), QStringList{"c1"});
    }

    // At 1,000 neither a tick nor the number menu adds a customer, and both say why; the menu
    // still changes the number of one already chosen.
    void theLimitOfAThousandHoldsOnTicksAndTheNumberMenu()
    {
        // Fills the choice with x0 to x998, that is 999 entries, one below the limit. None of them
        // is among the served customers, so each click below concerns a customer of its own.
        for (int i = 0; i < CatalogueRecipientPickerState::kMostChosen - 1; ++i)
            m_chosen.emplace_back(QStringLiteral("x%1").arg(i), Json{{"id", "x" + std::to_string(i)}, {"company", "Held"}});
        m_list = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(customers(0, 6), 6, false)); };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        QSignalSpy notices(&picker->state(), &CatalogueRecipientPickerState::notice);
        // The 1000th customer is still accepted, without a notice.
        tickOf(*picker, "c5")->click();
        QCOMPARE(m_chosen.size(), std::size_t(1000));
        QVERIFY(notices.isEmpty());

        // The 1001st is refused: the list stays at 1000 and the box, which the click had ticked,
        // is unticked again.
        tickOf(*picker, "c0")->click();
        QCOMPARE(m_chosen.size(), std::size_t(1000));
        QVERIFY(!tickOf(*picker, "c0")->isChecked());
        // Choosing a number for a customer not yet chosen would add it, so the same limit applies
        // and a second notice follows.
        choosePhone(*picker, "c1", "secondary");
        QCOMPARE(m_chosen.size(), std::size_t(1000));
        QVERIFY(!tickOf(*picker, "c1")->isChecked());
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.back().front().toString(), QStringLiteral("Select at most 1,000 customers at a time."));
        // The toast may appear a little after the signal, so this comparison is repeated until it
        // holds or times out.
        QTRY_COMPARE(ToastQueue::of(picker.get())->current(), QStringLiteral("Select at most 1,000 customers at a time."));

        // c5 is already chosen, so only its number changes. It stays last in the list, the size
        // stays 1000 and no third notice comes.
        choosePhone(*picker, "c5", "secondary");
        QCOMPARE(m_chosen.size(), std::size_t(1000));
        QCOMPARE(m_chosen.back().first, QStringLiteral("c5"));
        QCOMPARE(stringAt(m_chosen.back().second, "recipientPhone"), std::string("secondary"));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(picker->findChild<QPushButton*>(QStringLiteral("recipient-selected-only"))->text(),
                 QStringLiteral("Selected (1000)"));
    }

    // The number menu puts the chosen number into the entry, in the entry's place; the subtitle
    // and the chip name it.
    void theNumberMenuChoosesSecondaryOrBoth()
    {
        m_list = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(customers(0, 6), 6, false)); };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        // c0 has no second number (0 % 4 is not 1), so there is nothing to choose and its button
        // stays hidden.
        QVERIFY(!picker->findChild<QToolButton*>(QStringLiteral("recipient-phone-c0"))->isVisibleTo(picker.get()));
        tickOf(*picker, "c1")->click();
        tickOf(*picker, "c2")->click();
        const Json& first = m_chosen.front().second;
        // A plain tick stores "primary" and puts both numbers into the entry, which is why the
        // menu can later switch between them.
        QCOMPARE(stringAt(first, "recipientPhone"), std::string("primary"));
        QCOMPARE(stringAt(first, "primaryPhone"), std::string("9810010001"));
        QCOMPARE(stringAt(first, "secondaryPhone"), std::string("9811110001"));
        QCOMPARE(subtitleOf(*picker, "c1"), QStringLiteral("Ravi Kumar · primary · 9810010001"));

        choosePhone(*picker, "c1", "secondary");
        // c1 still stands before c2: the new number replaces the entry where it is, instead of
        // removing it and adding it at the end.
        QCOMPARE(idsOf(m_chosen), (QStringList{"c1", "c2"}));
        QCOMPARE(stringAt(m_chosen.front().second, "recipientPhone"), std::string("secondary"));
        QCOMPARE(subtitleOf(*picker, "c1"), QStringLiteral("Ravi Kumar · secondary · 9810010001"));
        choosePhone(*picker, "c1", "both");
        QCOMPARE(stringAt(m_chosen.front().second, "recipientPhone"), std::string("both"));
        QCOMPARE(stringAt(m_chosen.front().second, "primaryPhone"), std::string("9810010001"));
        // There can be more than one widget with this name, some of them hidden, so the visible
        // one is searched for.
        QWidget* chip = nullptr;
        for (QWidget* shown : picker->findChildren<QWidget*>(QStringLiteral("recipient-chip-c1")))
            if (shown->isVisibleTo(picker.get())) chip = shown;
        QVERIFY(chip);
        QCOMPARE(chip->toolTip(), QStringLiteral("Gupta Garments · both"));
        auto* menu = picker->findChild<QWidget*>(QStringLiteral("recipient-row-c1"))->findChild<QMenu*>();
        // The marks in the menu exclude one another: only "both" may be checked now.
        for (QAction* action : menu->actions()) QCOMPARE(action->isChecked(), action->data().toString() == "both");

        // A chip's remove mark unticks its customer.
        chip->findChild<QToolButton*>(QStringLiteral("recipient-chip-remove"))->click();
        QCOMPARE(idsOf(m_chosen), QStringList{"c2"});
        QVERIFY(!tickOf(*picker, "c1")->isChecked());
    }

    // A customer without a phone can be chosen; rows read company, else contact, else "Customer".
    void rowsNameTheCustomerAndTheNumber()
    {
        // Three sparse records. The first has a number as its id, which becomes the text "7", and
        // a contact of blanks only, which counts as none. The second has no company, so its
        // contact is the title. The third has neither and is titled "Customer".
        m_list = [](const ReceivedRequest&, int) {
            return ScriptedAnswer::json(200, jsonBody(jsonLiteral(
                "{'customers':[{'id':7,'company':'Mehta Sarees','contact':'  ','phone':''},"
                "{'id':'p2','contact':'Anil'},{'id':'p3'}],'total':3}")));
        };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        QCOMPARE(subtitleOf(*picker, "7"), QStringLiteral("primary · No WhatsApp number"));
        QCOMPARE(subtitleOf(*picker, "p2"), QStringLiteral("Anil · primary · No WhatsApp number"));
        QCOMPARE(CatalogueRecipientPickerState::rowTitle(picker->state().customers()[1]), QStringLiteral("Anil"));
        QCOMPARE(CatalogueRecipientPickerState::rowTitle(picker->state().customers()[2]), QStringLiteral("Customer"));
        // Clicks the row itself and not its tick box; the whole row chooses the customer.
        QTest::mouseClick(picker->findChild<QWidget*>(QStringLiteral("recipient-row-7")), Qt::LeftButton);
        QCOMPARE(idsOf(m_chosen), QStringList{"7"});
        QCOMPARE(stringAt(m_chosen.front().second, "primaryPhone"), std::string());
    }

    // "Selected" shows the chosen entries that match the search, without a request; paging is off.
    void theSelectedViewFiltersTheChosenWithoutARequest()
    {
        // For the search "SHARM", s1 matches by its company and s2 by its contact "Sharmila",
        // while s3 matches by neither. The upper case shows that letter case does not count.
        m_chosen.emplace_back("s1", jsonLiteral("{'id':'s1','company':'Sharma Textiles','contact':'Ravi','phone':'9810000001'}"));
        m_chosen.emplace_back("s2", jsonLiteral("{'id':'s2','company':'Gupta Garments','contact':'Sharmila','phone':'9810000002'}"));
        m_chosen.emplace_back("s3", jsonLiteral("{'id':'s3','company':'Jain Hosiery','phone':'9810000003'}"));
        m_list = [](const ReceivedRequest& request, int) {
            // Each page is full and says that more follow, so paging would be possible in the
            // normal view; that it stays still later is due to the selected view alone.
            const bool first = queryOf(request).queryItemValue("page") == "0";
            return ScriptedAnswer::json(200, page(customers(first ? 0 : 50, 50), 200, true));
        };
        auto picker = makePicker(true, 860, 600);
        QVERIFY(settled(*picker, 1));
        QTest::keyClicks(picker->searchEdit(), "SHARM");
        // The search still asks the server, since the selected view is not on yet. The count of 2
        // reached here must hold until the end of the test.
        QVERIFY(settled(*picker, 2));
        auto* only = picker->findChild<QPushButton*>(QStringLiteral("recipient-selected-only"));
        QCOMPARE(only->text(), QStringLiteral("Selected (3)"));
        only->click();
        QVERIFY(only->isChecked());
        QCOMPARE(shownIds(*picker), (QStringList{"s1", "s2"}));
        QVERIFY(!picker->findChild<QLabel*>(QStringLiteral("recipient-total"))->isVisibleTo(picker.get()));
        QVERIFY(!picker->findChild<QPushButton*>(QStringLiteral("recipient-load-more"))->isVisibleTo(picker.get()));
        // Reports a scroll by hand, without relying on the scroll bar having a range for only two
        // rows.
        picker->state().onScroll(0);
        deliverPosted();
        QCOMPARE(m_routes->countOf(kCustomers), 2);
        QVERIFY(tickOf(*picker, "s1")->isChecked());
        // Unticking inside this view takes the row away at once, as the view shows only what is
        // chosen.
        tickOf(*picker, "s1")->click();
        QCOMPARE(shownIds(*picker), QStringList{"s2"});

        // "Clear selected customers" empties the choice; nothing matches then.
        picker->findChild<QPushButton*>(QStringLiteral("recipient-clear-selected"))->click();
        QVERIFY(m_chosen.empty());
        QVERIFY(!picker->findChild<QPushButton*>(QStringLiteral("recipient-clear-selected"))->isEnabled());
        QVERIFY(picker->findChild<QLabel*>(QStringLiteral("recipient-empty"))->isVisibleTo(picker.get()));
        QCOMPARE(m_routes->countOf(kCustomers), 2);
        // Back in the normal view the 50 customers of the last answer are still there, as the
        // selected view left them alone.
        only->click();
        QCOMPARE(shownIds(*picker).size(), 50);
    }

    // A failed page shows its text and "Retry"; Retry asks for the page that failed.
    void retryAsksAgainForThePageThatFailed()
    {
        // By turn: request 0 fails on page 0, request 1 brings c0 to c2, request 2 fails on page
        // 1, request 3 brings c3 to c5. The list therefore holds 0, 3, 3 and then 6 customers.
        m_list = [](const ReceivedRequest& request, int n) {
            if (n == 0 || n == 2) return ScriptedAnswer::json(503, R"({"error":"Customers are not available right now."})");
            const int number = queryOf(request).queryItemValue("page").toInt();
            return ScriptedAnswer::json(200, page(customers(number * 3, 3), 9, true));
        };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        auto* error = picker->findChild<QWidget*>(QStringLiteral("recipient-error"));
        QVERIFY(error->isVisibleTo(picker.get()));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("recipient-error-text"))->text(),
                 QStringLiteral("Customers are not available right now."));
        // A short failure stays on one line.
        auto* errorText = picker->findChild<QLabel*>(QStringLiteral("recipient-error-text"));
        // The label gets its final width only when the layout has run, so the check is repeated.
        // It must be at least as wide as its text on a single line.
        QTRY_VERIFY(errorText->width() >= errorText->fontMetrics().horizontalAdvance(errorText->text()));
        QVERIFY(picker->findChild<QLabel*>(QStringLiteral("recipient-empty"))->isVisibleTo(picker.get()));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("recipient-total"))->text(), QStringLiteral("0 matching customers"));
        deliverPosted();
        saveShot(*picker, QStringLiteral("recipient_picker_error"));
        picker->findChild<QPushButton*>(QStringLiteral("recipient-retry"))->click();
        QVERIFY(settled(*picker, 2));
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("page"), QStringLiteral("0"));
        QVERIFY(!error->isVisibleTo(picker.get()));
        QCOMPARE(shownIds(*picker).size(), 3);

        picker->findChild<QPushButton*>(QStringLiteral("recipient-load-more"))->click();
        QVERIFY(settled(*picker, 3));
        QVERIFY(error->isVisibleTo(picker.get()));
        // A failed later page keeps the customers already loaded; only the error is added.
        QCOMPARE(shownIds(*picker).size(), 3);
        picker->findChild<QPushButton*>(QStringLiteral("recipient-retry"))->click();
        QVERIFY(settled(*picker, 4));
        // Still page 1: the failure has not moved the page number on, and Retry has not gone back
        // to the start.
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(shownIds(*picker).size(), 6);
    }

    // A filter button opens the chooser on its values; the choice reloads from the first page.
    void aFilterButtonChoosesOneValue()
    {
        m_list = [](const ReceivedRequest&, int) {
            return ScriptedAnswer::json(200, page(customers(0, 3), 3, false, jsonLiteral("{'segments':['ethnic','kids']}")));
        };
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        // The options come with a request of their own, which settled does not wait for.
        QVERIFY(spinUntil([&] { return !picker->state().profileOptions().empty(); }, kPatienceMs));
        // Facets lead; labels come from the options with the answer's labels laid over them.
        const ProfileValues segments = picker->state().filterOptions(RecipientFilter::Segment);
        // The facets name "ethnic" and "kids". For "ethnic" the options say "Ethnic" and the
        // answer says "Ethnic wear", and the answer wins. "kids" has no label anywhere, so its key
        // is shown. "western" is only in the options and is not offered.
        QCOMPARE(segments, (ProfileValues{{"ethnic", "Ethnic wear"}, {"kids", "kids"}}));
        // This answer has no brand facet, so the names of the groups in the options are offered
        // instead.
        const ProfileValues brands = picker->state().filterOptions(RecipientFilter::Brand);
        QCOMPARE(brands, (ProfileValues{{"Zari", "Zari"}, {"Rangoli", "Rangoli"}}));

        picker->findChild<QPushButton*>(QStringLiteral("recipient-filter-Deals in"))->click();
        ProfileValueChooser* chooser = nullptr;
        QVERIFY(spinUntil([&] {
            // The chooser is looked for under the window, not under the picker, and may take some
            // turns of the event loop to appear.
            chooser = m_window->findChild<ProfileValueChooser*>();
            return chooser && chooser->isVisible();
        }, kPatienceMs));
        // The first row is "ethnic", the leading value of the facets. Nothing is asked for until
        // the apply button is clicked.
        chooser->shownRows().front()->click();
        chooser->applyButton()->click();
        QVERIFY(settled(*picker, 2));
        QCOMPARE(queryOf(listRequests().back()).queryItemValue("segment"), QStringLiteral("ethnic"));
        QCOMPARE(picker->findChild<QPushButton*>(QStringLiteral("recipient-filter-Deals in"))->toolTip(),
                 QStringLiteral("Deals in: Ethnic wear"));
        QCOMPARE(m_api->filters().get(kFilterKey), jsonLiteral("{'segment':'ethnic'}"));
    }

    // Until the first page lands the total reads 0, the mark shows and no empty text stands.
    void whileTheFirstPageLoads()
    {
        m_list = [](const ReceivedRequest&, int) {
            ScriptedAnswer answer = ScriptedAnswer::json(200, page(customers(0, 2), 2, false));
            // Held so that the state before the first answer lasts for as long as the checks need.
            answer.held = true;
            return answer;
        };
        auto picker = makePicker();
        QVERIFY(spinUntil([&] { return m_routes->countOf(kCustomers) == 1; }, kPatienceMs));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("recipient-total"))->text(), QStringLiteral("0 matching customers"));
        QVERIFY(picker->findChild<QWidget*>(QStringLiteral("recipient-loading"))->isVisibleTo(picker.get()));
        QVERIFY(!picker->findChild<QLabel*>(QStringLiteral("recipient-empty"))->isVisibleTo(picker.get()));
        // The options request may stand before or after the list request, so its position is
        // looked up instead of assumed.
        m_routes->server().release(serverIndexOf(0));
        QVERIFY(settled(*picker, 1));
        QVERIFY(!picker->findChild<QWidget*>(QStringLiteral("recipient-loading"))->isVisibleTo(picker.get()));
        QCOMPARE(shownIds(*picker), (QStringList{"c0", "c1"}));
    }

    // Without profile options the buttons offer the facets and the current values only.
    void aFailedOrOddOptionsAnswerIsIgnored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("failure") << 500 << QByteArray(R"({"error":"Options are down."})");
        // Valid JSON with status 200, so only a check of its shape can turn it away.
        QTest::newRow("not a map") << 200 << QByteArray(R"(["Surat"])");
    }

    void aFailedOrOddOptionsAnswerIsIgnored()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Replaces the handler from init for this test, so neither m_list nor m_options has a part
        // in it.
        m_routes->server().setHandler([status, body](const ReceivedRequest& request) {
            if (ScriptedRoutes::routeOf(request) == kOptions) return ScriptedAnswer::json(status, body);
            return ScriptedAnswer::json(200, page(customers(0, 2), 2, false));
        });
        settle(m_api->filters().set(kFilterKey, jsonLiteral("{'brand':'Zari'}")));
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        // The request must have arrived and its answer been delivered before the empty options
        // mean anything; they are empty at the start too.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kOptions) == 1; }, kPatienceMs));
        deliverPosted();
        QVERIFY(picker->state().profileOptions().empty());
        QVERIFY(!picker->findChild<QWidget*>(QStringLiteral("recipient-error"))->isVisibleTo(picker.get()));
        // No facet names a city and none is chosen, so there is nothing to offer. For the brand,
        // the saved value "Zari" is offered, with itself as its label.
        QVERIFY(picker->state().filterOptions(RecipientFilter::City).empty());
        QCOMPARE(picker->state().filterOptions(RecipientFilter::Brand), (ProfileValues{{"Zari", "Zari"}}));
        QCOMPARE(picker->findChild<QPushButton*>(QStringLiteral("recipient-filter-Brand"))->toolTip(),
                 QStringLiteral("Brand: Zari"));
    }

    // An answer for a picker that went away is dropped.
    void anAnswerAfterThePickerClosedChangesNothing()
    {
        m_list = [](const ReceivedRequest&, int) {
            ScriptedAnswer answer = ScriptedAnswer::json(200, page(customers(0, 3), 3, false));
            answer.held = true;
            return answer;
        };
        auto picker = makePicker();
        QVERIFY(spinUntil([&] { return m_routes->countOf(kCustomers) == 1; }, kPatienceMs));
        // Deletes the picker while its request is still open; only after this is the answer let
        // go.
        picker.reset();
        m_routes->server().release(serverIndexOf(0));
        // A later request's answer comes after the released one.
        QVERIFY(settle(m_api->call(kOptions)).ok());
        deliverPosted();
        QVERIFY(m_chosen.empty());
        QCOMPARE(m_changes, 0);
    }

    // The filter buttons and "Clear filters" share the drop-down's outline: same top, same bottom.
    void theFilterRowStandsOnTheDropDownsOutline()
    {
        // A saved filter is needed, because "Clear filters" is shown only when there is something
        // to clear.
        settle(m_api->filters().set(kFilterKey, jsonLiteral("{'city':'Surat'}")));
        auto picker = makePicker();
        QVERIFY(settled(*picker, 1));
        deliverPosted();
        auto* businessType = picker->findChild<Dropdown*>(QStringLiteral("rec-bt-all-4"));
        QVERIFY(businessType);
        // The drop-down's outline starts inside its frame, so the top is taken from the outline
        // and the bottom from the drop-down's full height. Both are turned into the picker's
        // coordinates, as the widgets compared have different parents and their own positions
        // would not be comparable.
        const QRectF outline = businessType->frame()->outline();
        const QPoint outlineTop = businessType->frame()->mapTo(picker.get(), QPoint(0, int(outline.top())));
        const QPoint outlineBottom = businessType->mapTo(picker.get(), QPoint(0, businessType->height()));
        QList<QWidget*> controls;
        for (const char* title : {"City", "Deals in", "Brand"})
            controls << picker->findChild<QPushButton*>(QStringLiteral("recipient-filter-") + QLatin1String(title));
        controls << picker->findChild<QPushButton*>(QStringLiteral("recipient-clear-filters"));
        for (QWidget* control : std::as_const(controls)) {
            QVERIFY(control && control->isVisibleTo(picker.get()));
            const QPoint top = control->mapTo(picker.get(), QPoint(0, 0));
            QCOMPARE(top.y(), outlineTop.y());
            QCOMPARE(top.y() + control->height(), outlineBottom.y());
        }
    }

    void pickerShot_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("content");
        QTest::newRow("1400") << 1400 << 900;
        QTest::newRow("800") << 800 << 700;
    }

    void pickerShot()
    {
        QFETCH(int, window);
        QFETCH(int, content);
        m_window->resize(window, 900);
        // Entries put in directly have not gone through a tick, so the chosen number must be set
        // by hand. c1 shows "both" and c4 "primary".
        m_chosen.emplace_back("c1", customer(1));
        m_chosen.back().second["recipientPhone"] = "both";
        m_chosen.emplace_back("c4", customer(4));
        m_chosen.back().second["recipientPhone"] = "primary";
        settle(m_api->filters().set(kFilterKey, jsonLiteral("{'city':'Surat'}")));
        m_list = [](const ReceivedRequest&, int) {
            return ScriptedAnswer::json(200, page(customers(0, 12), 48, true, jsonLiteral("{'cities':['Surat','Ludhiana']}")));
        };
        QWidget* holder = frame(content, 820);
        // The wide window shows the picker with multiple choice, the narrow one without it. The
        // holder owns the picker, and the window owns the holder.
        auto* picker = new CatalogueRecipientPicker(m_api.get(), m_chosen, [] {}, window > 1000, holder);
        holder->layout()->addWidget(picker);
        holder->show();
        QVERIFY(spinUntil([&] { return m_routes->countOf(kCustomers) == 1 && !picker->state().loading(); }, kPatienceMs));
        // The filter buttons depend on the options, so the picture waits for them as well as for
        // the list.
        QVERIFY(spinUntil([&] { return !picker->state().profileOptions().empty(); }, kPatienceMs));
        deliverPosted();
        saveShot(*holder, QStringLiteral("recipient_picker_%1").arg(window));
    }

    void emptyPicture()
    {
        // No script is set, so serve() answers with an empty page and a total of 0.
        auto picker = makePicker(true, 852, 520);
        QVERIFY(settled(*picker, 1));
        QVERIFY(picker->findChild<QLabel*>(QStringLiteral("recipient-empty"))->isVisibleTo(picker.get()));
        deliverPosted();
        saveShot(*picker, QStringLiteral("recipient_picker_empty"));
    }
};

// Supplies main() with an application object, which widgets need before they can be made.
QTEST_MAIN(TestRecipientPicker)
#include "test_recipient_picker.moc"
