// The catalogue's filter rules: trimming choice lists to what the service
// reports, the applied-filter chips in their order, and what removing one
// chip or clearing them all sends and saves.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_facets.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"

#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

constexpr auto kItems = "/catalogue/items";

// The keys come out in the order the Json object iterates them, and the tests compare that order
// too. Expected lists such as "all", "women", "brides" are not alphabetical, so they hold only
// while Json keeps insertion order.
QStringList keysOf(const Json& choices)
{
    QStringList keys;
    for (const auto& [key, label] : choices.items()) keys << qs(key);
    return keys;
}

QStringList labelsOf(const std::vector<AppliedFilter>& chips)
{
    QStringList labels;
    for (const AppliedFilter& chip : chips) labels << chip.label;
    return labels;
}

// The result points into the vector passed in, so the caller must keep that vector in a local for
// as long as it uses the chip. With equal labels the first chip wins; with no match the result is
// null and has to be checked before it is dereferenced.
const AppliedFilter* chipNamed(const std::vector<AppliedFilter>& chips, const QString& label)
{
    for (const AppliedFilter& chip : chips)
        if (chip.label == label) return &chip;
    return nullptr;
}

}  // namespace

// Each test builds a browser state over a scripted local server, acts on it, waits until the
// expected number of item requests has been answered, and then checks the filters, the chips and
// the query that was sent. Slots ending in _data supply the rows for the slot of the same name.
// init() and cleanup() run around each row, so request counts start again at zero every time.
class TestCatalogueFilters : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is constructed before the routes and the API and destroyed after them.
    // The one instance serves the whole run, unlike the two pointers below, which init() replaces.
    TemporaryDataRoot m_home;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    // A member and not a local, so the map handed to a state still exists after openState()
    // returns. A second openState() in the same test would overwrite it, so each test opens one
    // state.
    Json m_map;

    // A page continued from the shell's map, so opening sends nothing.
    std::unique_ptr<CatalogueBrowserState> openState(Json map, bool owner = true)
    {
        m_map = std::move(map);
        // Set even when the caller passes an empty map. The tests count requests from zero, so a
        // load sent by open() would shift every number they pass to settledAfter().
        m_map["loaded"] = true;
        auto state = std::make_unique<CatalogueBrowserState>(*m_api, m_map, owner);
        state->open();
        return state;
    }

    // The number is the total of item requests since init(), not the number since the last call,
    // which is why successive steps in one test pass 1, 2, 3 and so on. The match is exact: one
    // request too many makes the wait run out and return false. Checking loading() as well matters
    // because a request is counted before its answer has been applied.
    bool settledAfter(CatalogueBrowserState& state, int requests)
    {
        return spinUntil([&] { return m_routes->countOf(kItems) == requests && !state.loading(); }, kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        // Called on the class and not on an instance, so doing it once covers every SalesApi that
        // init() creates later.
        SalesApi::scaleTimeLimitsForTests(0.05);
    }

    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        // The API needs the server's origin, so the routes have to exist first.
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        // Every item load gets this same empty page, whatever its query. Tests therefore judge a
        // load by the query sent and by the state's filters, not by the items returned.
        m_routes->answer(kItems, 200, R"({"items":[],"total":0,"audiences":{"brides":"Brides"}})");
        m_routes->answer("/quarn/runtime", 200, R"({"rules":[]})");
    }

    void cleanup()
    {
        // The reverse of init(): the API is closed and destroyed while the server it talks to
        // still exists.
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void trimsChoicesToWhatTheServiceReports_data()
    {
        QTest::addColumn<QString>("available");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("offered");
        const QStringList all{"all", "available", "out_of_stock", "shortage", "unknown"};
        // A missing report and an empty one differ. Null, or a value that is not a list, leaves
        // all five choices in place, while [] removes everything except "all" and the current
        // choice.
        QTest::newRow("not reported") << "null" << "all" << all;
        QTest::newRow("not a list") << R"({"available":true})" << "all" << all;
        QTest::newRow("only available") << R"(["available"])" << "all" << QStringList{"all", "available"};
        QTest::newRow("current kept in its place")
            << R"(["available"])" << "shortage" << QStringList{"all", "available", "shortage"};
        QTest::newRow("empty list") << "[]" << "unknown" << QStringList{"all", "unknown"};
        // The result follows the order of the choices, not of the report: "unknown" is reported
        // first but comes out last, and "lost" disappears because no choice has that key.
        QTest::newRow("unknown keys ignored, order of the choices")
            << R"(["unknown","lost","out_of_stock"])" << "all" << QStringList{"all", "out_of_stock", "unknown"};
    }

    void trimsChoicesToWhatTheServiceReports()
    {
        QFETCH(QString, available);
        QFETCH(QString, current);
        QFETCH(QStringList, offered);
        // The report is parsed from text so that a row can also hold null or an object in place of
        // a list.
        const Json trimmed = catalogueFacetChoices(stockChoices(), Json::parse(available.toStdString()), current);
        QCOMPARE(keysOf(trimmed), offered);
        // Trimming may drop entries but must not alter the labels of those it keeps.
        for (const auto& [key, label] : trimmed.items()) QCOMPARE(label, stockChoices()[key]);
    }

    void audienceChoicesTrimAndAddCreation_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("keys");
        // "men" is missing from both rows because only "women" is reported; "brides" is not
        // reported either but stays because it is the current audience. The owner gets two extra
        // entries after the audiences.
        QTest::newRow("owner classifies") << true << QStringList{"all", "women", "brides", "__add", "__delete"};
        QTest::newRow("teammate does not") << false << QStringList{"all", "women", "brides"};
    }

    void audienceChoicesTrimAndAddCreation()
    {
        QFETCH(bool, owner);
        QFETCH(QStringList, keys);
        // In these braces {"women"} becomes a one-element array. A braced list turns into an
        // object only when each of its elements is a pair starting with a string, as in the
        // audiences above it.
        auto state = openState({{"audience", "brides"},
                                {"audiences", {{"all", "All audiences"}, {"men", "Men"}, {"women", "Women"},
                                               {"brides", "Brides"}}},
                                {"facets", {{"availableAudiences", {"women"}}}}},
                               owner);
        const Json choices = audienceChoices(*state);
        QCOMPARE(keysOf(choices), keys);
        // Read only for the owner: choices is const, and operator[] on a const Json must not be
        // given a missing key. For a teammate the exact key comparison above already shows that
        // both entries are absent.
        if (owner) QCOMPARE(choices["__add"], Json("Add audience"));
        if (owner) QCOMPARE(choices["__delete"], Json("Delete audience"));
    }

    // Before the first answer the six built-in audiences are offered, by their labels.
    void audienceChoicesBeforeAnyAnswer()
    {
        auto state = openState(Json::object(), false);
        const Json choices = audienceChoices(*state);
        QCOMPARE(keysOf(choices), QStringList({"all", "men", "women", "children", "unisex", "unclassified"}));
        QCOMPARE(choices["all"], Json("All audiences"));
    }

    void sortColumnsFollowRights_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("keys");
        const QStringList base{"name", "category", "sizes", "colors", "packingQuantity", "setOf", "description"};
        // Rights add columns at the end and leave the common ones in their order.
        QTest::newRow("owner") << true << (base + QStringList{"stock", "price"});
        QTest::newRow("teammate without an access record") << false << base;
    }

    void sortColumnsFollowRights()
    {
        QFETCH(bool, owner);
        QFETCH(QStringList, keys);
        auto state = openState(Json::object(), owner);
        const Json columns = catalogueToolbarSortColumns(*state);
        QCOMPARE(keysOf(columns), keys);
        QCOMPARE(columns["packingQuantity"], Json("Pieces per box"));
        if (owner) QCOMPARE(columns["price"], Json("Rate"));
    }

    void pickerTexts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no colour") << "Colour" << QStringList() << "All colours";
        QTest::newRow("one size") << "Size" << QStringList{"XL"} << "XL";
        QTest::newRow("three colours") << "Colour" << QStringList{"Red", "Navy", "Olive"} << "3 colours";
        QTest::newRow("no group") << "Stock group" << QStringList() << "All groups";
        QTest::newRow("one group") << "Stock group" << QStringList{"Sarees"} << "Sarees";
        QTest::newRow("two groups") << "Stock group" << QStringList{"Sarees", "Denim"} << "2 groups";
    }

    void pickerTexts()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, chosen);
        QFETCH(QString, shown);
        // Any label other than "Stock group" and "Colour" is treated as a size, so a row for
        // another field needs its own branch here.
        QCOMPARE(label == "Stock group" ? groupFieldText(chosen) : facetFieldText(label == "Colour" ? FacetKind::Colour : FacetKind::Size, chosen), shown);
    }

    void arrivalLimitInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");  // 0: ignored
        QTest::newRow("plain") << "250" << 250;
        QTest::newRow("blanks around") << " 40 " << 40;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "10000" << 10000;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("too many") << "10001" << 0;
        QTest::newRow("fraction") << "2.5" << 0;
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("text") << "many" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void arrivalLimitInput()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        // Accepted limits run from 1 to 10000, so 0 is free to stand for "no value" in the table.
        QCOMPARE(parseArrivalLimit(text).value_or(0), limit);
    }

    void chipsInTheirOrder_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("none") << "{}" << QStringList();
        // Groups, colours and sizes give one chip per value in the order they were chosen, so "XL"
        // stays ahead of "M". The search text is shown trimmed.
        QTest::newRow("every kind")
            << R"({"search":"  silk saree ","audience":"brides","groups":["Sarees","Denim"],
                   "selectedColors":["Red"],"selectedSizes":["XL","M"],"photos":"without","stock":"out_of_stock",
                   "availabilityPolicy":"ask_owner","selectedOnly":true,
                   "audiences":{"all":"All audiences","brides":"Brides"}})"
            << QStringList{"Search: silk saree", "Audience: Brides", "Group: Sarees", "Group: Denim", "Colour: Red",
                           "Size: XL", "Size: M", "Without photos", "Stock: out of stock",
                           "Booking policy: Ask owner", "Selected only"};
        // A search of blanks only gives no chip, and an audience whose label is empty falls back
        // to its key.
        QTest::newRow("blank search, audience without a label")
            << R"({"search":"   ","audience":"teens","audiences":{"all":"All audiences","teens":""}})"
            << QStringList{"Audience: teens"};
        QTest::newRow("built-in label before any answer") << R"({"audience":"women"})"
                                                          << QStringList{"Audience: Women"};
        QTest::newRow("photos and policies")
            << R"({"photos":"with","availabilityPolicy":"stock_only"})"
            << QStringList{"With photos", "Booking policy: Stock only"};
        QTest::newRow("policy shown as it is") << R"({"availabilityPolicy":"can_produce"})"
                                               << QStringList{"Booking policy: Can produce"};
        QTest::newRow("unknown policy key") << R"({"availabilityPolicy":"seasonal"})"
                                            << QStringList{"Booking policy: seasonal"};
    }

    void chipsInTheirOrder()
    {
        QFETCH(QString, map);
        QFETCH(QStringList, labels);
        auto state = openState(Json::parse(map.toStdString()));
        QCOMPARE(labelsOf(state->appliedFilters()), labels);
    }

    void latestArrivalsChipKeepsTheCount()
    {
        auto state = openState(Json::object());
        CatalogueFilters filters = state->filters();
        filters.arrivals = ArrivalFilter::Latest;
        filters.arrivalLimit = 250;
        state->changeFilters(filters);
        QVERIFY(settledAfter(*state, 1));
        // The test holds its own copy of the chips, so chips.front() stays valid while
        // removeFilter() changes the state.
        const auto chips = state->appliedFilters();
        QCOMPARE(labelsOf(chips), QStringList{"Latest 250 arrivals"});

        state->removeFilter(chips.front());
        QVERIFY(settledAfter(*state, 2));
        QCOMPARE(choiceKey(state->filters().arrivals), QString("all"));
        // Removing the chip resets the choice but keeps the number, so switching back to the
        // latest arrivals below shows 250 again without setting it.
        QCOMPARE(state->filters().arrivalLimit, 250);
        QCOMPARE(queryOf(m_routes->sentTo(kItems).back()).queryItemValue("arrivals"), QString("all"));
        QVERIFY(state->appliedFilters().empty());

        filters = state->filters();
        filters.arrivals = ArrivalFilter::Latest;
        state->changeFilters(filters);
        QVERIFY(settledAfter(*state, 3));
        QCOMPARE(labelsOf(state->appliedFilters()), QStringList{"Latest 250 arrivals"});
        QCOMPARE(queryOf(m_routes->sentTo(kItems).back()).queryItemValue("arrivalLimit"), QString("250"));

        // The latest one arrival is named in the singular.
        filters = state->filters();
        filters.arrivalLimit = 1;
        state->changeFilters(filters);
        QVERIFY(settledAfter(*state, 4));
        QCOMPARE(labelsOf(state->appliedFilters()), QStringList{"Latest 1 arrival"});
    }

    // Removing one of two groups reloads the first page with the other still applied, and
    // a typed search still waiting for its delay is dropped.
    void removingOneGroupKeepsTheOther()
    {
        // Starting on page 3 makes the return to the first page visible: the query must say page
        // 0, as pages are counted from zero.
        auto state = openState({{"groups", {"Sarees", "Denim"}}, {"page", 3}, {"total", 500}});
        state->setSearchText("pending");
        QVERIFY(state->searchPending());
        const auto chips = state->appliedFilters();
        const AppliedFilter* sarees = chipNamed(chips, "Group: Sarees");
        QVERIFY(sarees);
        QVERIFY(chipNamed(chips, "Group: Denim"));

        // Taken before the removal, so that the check for seq + 1 proves exactly one load was
        // started, with none added by the pending search.
        const int seq = state->requestSeq();
        state->removeFilter(*sarees);
        QVERIFY(!state->searchPending());
        QVERIFY(settledAfter(*state, 1));
        const QUrlQuery query = queryOf(m_routes->sentTo(kItems).front());
        QCOMPARE(query.allQueryItemValues("groups"), QStringList{"Denim"});
        QCOMPARE(query.queryItemValue("page"), QString("0"));
        QCOMPARE(state->filters().groups, QStringList{"Denim"});
        // The search timer was stopped: no later load can come from it.
        QVERIFY(!state->searchPending());
        QCOMPARE(state->requestSeq(), seq + 1);
        QCOMPARE(m_routes->countOf(kItems), 1);
    }

    void removingSelectedOnlyEndsThatView()
    {
        auto state = openState({{"selectedOnly", true}, {"selected", {"7"}}});
        const auto chips = state->appliedFilters();
        QCOMPARE(labelsOf(chips), QStringList{"Selected only"});
        state->removeFilter(chips.front());
        QVERIFY(settledAfter(*state, 1));
        QVERIFY(!state->selection().selectedOnly);
        // Only the view ends; the selected ids themselves survive the removal.
        QCOMPARE(state->selection().ids, QStringList{"7"});
    }

    // "Clear filters" on the archive side: every filter back to its default, the selection kept,
    // only the archive's saved entry removed (in the store and in its file).
    void clearFiltersInTheArchive()
    {
        const QString scope = QStringLiteral("local_w1_u1");
        const Json active = {{"q", "silk"}, {"stock", "available"}};
        const Json archive = {{"q", "old"}, {"sort", "price"}, {"groups", {"Denim"}}};
        FilterStore& store = m_api->filters();
        QSignalSpy hydrated(&store, &FilterStore::changed);
        store.hydrate([](Json) -> QCoro::Task<void> { co_return; }, scope,
                      Json{{"catalogue", active}, {"catalogue_archive", archive}});
        // Both entries have to be in the store before the state opens. Otherwise the archive
        // entry's absence at the end would prove nothing about clearing.
        QVERIFY(spinUntil([&] { return store.scope().has_value() && !store.get("catalogue_archive").empty(); }, kPatienceMs));

        // Search, sort, direction, groups, colour, stock, photos, audience and policy all start
        // away from their defaults, so the checks below pass only if clearing really reset them.
        auto state = openState({{"archiveMode", true}, {"search", "old"}, {"sort", "price"}, {"direction", "desc"},
                                {"groups", {"Denim"}}, {"selectedColors", {"Red"}}, {"stock", "shortage"},
                                {"photos", "with"}, {"audience", "men"}, {"availabilityPolicy", "stock_only"},
                                {"selected", {"4", "9"}}, {"selectedOnly", true}});
        // Leaves a search waiting for its delay. Clearing must drop it, or it could bring the text
        // back and send a second request.
        state->setSearchText("old sarees");
        state->clearFilters();
        QVERIFY(!state->searchPending());
        QVERIFY(settledAfter(*state, 1));

        const CatalogueFilters& f = state->filters();
        QVERIFY(f.search.isEmpty());
        QVERIFY(f.groups.isEmpty() && f.selectedColors.isEmpty() && f.selectedSizes.isEmpty());
        for (const QString& value : {f.audience.key(), choiceKey(f.stock), choiceKey(f.photos), f.availabilityPolicy.key(),
                                      choiceKey(f.arrivals)})
            QCOMPARE(value, QString("all"));
        QCOMPARE(f.arrivalLimit, 100);
        QCOMPARE(f.sort, QString("name"));
        QCOMPARE(f.direction, QString("asc"));
        QVERIFY(!state->selection().selectedOnly);
        QCOMPARE(state->selection().ids, QStringList({"4", "9"}));
        QVERIFY(state->appliedFilters().empty());

        const QUrlQuery query = queryOf(m_routes->sentTo(kItems).front());
        // Clearing resets the filters but does not leave the archive side, so the reload still
        // asks for archived items.
        QCOMPARE(query.queryItemValue("archived"), QString("archived"));
        QCOMPARE(query.queryItemValue("sort"), QString("name"));
        QVERIFY(!query.hasQueryItem("groups"));

        QVERIFY(!store.all().contains("catalogue_archive"));
        // The active side's entry is compared as text, so it must be unchanged down to the order
        // of its keys.
        QCOMPARE(store.get("catalogue").dump(), active.dump());
        // The file is polled because it may be written later than the store changes. Parsing with
        // exceptions off turns a half-written file into a value that is not an object, which
        // simply means another try. Requiring "catalogue" to be present keeps an emptied file from
        // passing.
        QVERIFY(spinUntil([&] {
            QFile file(FilterStore::localFilePath(scope));
            if (!file.open(QIODevice::ReadOnly)) return false;
            const Json saved = Json::parse(file.readAll().toStdString(), nullptr, false);
            return saved.is_object() && !saved.contains("catalogue_archive") && saved.contains("catalogue");
        }, kPatienceMs));
    }
};

// Runs all the slots on a single TestCatalogueFilters object. The .moc include that follows is
// needed because a Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestCatalogueFilters)
#include "test_catalogue_filters.moc"
