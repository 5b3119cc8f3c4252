// The customer directory screen as a real widget against a scripted service: the header and
// toolbar, chips and facet controls built from the answer's facets, rows with their details,
// tags and rule tints, the bulk bar and its gates, bulk delete through its question, the facet
// chooser, paging, the empty, loading and failure states, the three places' differences, and
// pictures at 1400 and 800 wide.
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "customers/customer_directory_view.h"
#include "customers/customer_sort.h"
#include "customers/profile_value_chooser.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_dialog.h"
#include "kit/kit_forms.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QToolButton>
#include "kit/kit_focus_ring.h"
#include "support/still_for_shot.h"
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The fake service matches requests against this route, and directoryRequests() filters by it, so
// the count a test sees and the number handed to m_answer cover the same requests.
const QString kDirectory = QStringLiteral("/customer-directory");
const QString kBulkDelete = QStringLiteral("/leads/bulk-delete");

// customer(i) picks from these by i % 7, so the first seven records have distinct names without
// any suffix.
const char* const kCompanies[] = {"Sharma Textiles", "Gupta Garments", "Mehta Sarees & Suits Wholesale Emporium",
                                  "Kapoor Fabrics", "Jain Hosiery", "Agarwal Suitings", "Bansal Kurtis"};
const char* const kStagesShown[] = {"New enquiry", "Qualified", "Quotation sent", "Negotiation", "Won", "Lost"};

// Builds the same record for the same i, so a test can work out what a row must show. The fields
// repeat at different steps: contact and phone count by 3, city by 2, stage by 6, GSTIN by 4.
// customer(1) is Gupta Garments in Surat, Qualified, with contact Ravi Kumar, one extra phone and
// no GSTIN.
Json customer(int i)
{
    // From the eighth record on, the index is added to the company so names stay unique across
    // pages: customer(8) is "Gupta Garments 8". The id needs no such care, being "c" plus the
    // index.
    Json record{{"id", "c" + std::to_string(i)},
                {"company", std::string(kCompanies[i % 7]) + (i >= 7 ? " " + std::to_string(i) : "")},
                {"contact", i % 3 == 0 ? "" : "Ravi Kumar"},
                {"city", i % 2 ? "Surat" : "Ludhiana"},
                {"stage", kStagesShown[i % 6]},
                {"gstin", i % 4 == 0 ? "24ABCDE1234F1Z5" : ""},
                {"additionalPhones", Json::array()},
                {"updatedAt", "2026-01-01T00:00:00Z"}};
    // Gives i % 3 extra phones, so records 0, 1 and 2 cover none, one and several. Record 2 gets
    // 9810010000 and 9810010001.
    for (int p = 0; p < i % 3; ++p) record["additionalPhones"].push_back("98100" + std::to_string(10000 + p));
    // Only records 4 and 5 come from Tally, by exact index and not by a repeating step. The blank
    // group here makes the row fall back to the source name as its tag.
    if (i == 4) {
        record["source"] = "Tally";
        record["tallyGroup"] = "";
    }
    // The spaces around this group are deliberate input: the row's tag is expected to read "Sundry
    // Debtors" without them.
    if (i == 5) {
        record["source"] = "Tally";
        record["tallyGroup"] = " Sundry Debtors ";
    }
    return record;
}

// Makes one page of the directory: records from up to from + count - 1. The total is separate from
// the count, which is how a test describes further pages; answer(200, 50, 250) is the last of
// three pages of 100. Keys in extra are merged at the top level and replace any of the same name;
// a null extra leaves the answer without facets.
QByteArray answer(int from, int count, qint64 total, const char* extra = nullptr)
{
    Json items = Json::array();
    for (int i = from; i < from + count; ++i) items.push_back(customer(i));
    Json body{{"items", items}, {"total", total}};
    if (extra) {
        const Json more = jsonLiteral(extra);
        for (auto it = more.begin(); it != more.end(); ++it) body[it.key()] = it.value();
    }
    return jsonBody(body);
}

// The gaps in these lists matter to the tests. Only 'ethnic' has a label, so 'kids' must show as
// its own key; Vikram is on the staff but not in addedBy, so he is offered only while chosen; two
// sources are listed because a single one hides the source control.
const char* const kFacets =
    "{'facets':{'stages':['Qualified','Won'],'cities':['Surat','Ludhiana'],'segments':['ethnic','kids'],"
    "'brands':['Zari'],'sources':['Walk-in','Tally'],'tallyGroups':['Sundry Debtors'],'businessTypes':['both'],"
    "'addedBy':['__owner__','s1']},'categoryLabels':{'ethnic':'Ethnic wear'},"
    "'staffOptions':[{'id':'s1','name':'Asha'},{'id':'s2','name':'Vikram'}]}";

// Surat is the city of the odd records, so this rule flags rows 1, 3 and 5 of the usual page and
// leaves the even ones plain. The label is padded so that the tag's trimming is tested too.
const char* const kRuntime =
    "{'rowRules':[{'condition':{'target':'customer','field':'city','equals':'Surat'},"
    "'action':{'flagLabel':' Priority ','badgeColor':'#B45309'}}]}";

// Keeps the order of the list it is given, so comparing the result checks both which buttons exist
// and their order. Hidden buttons are included, unlike with shown().
QStringList texts(const QList<QPushButton*>& buttons)
{
    QStringList shown;
    for (const QPushButton* button : buttons) shown << button->text();
    return shown;
}

// Gives null both for a widget that does not exist and for one that is hidden, so a test can check
// absence without caring which way the view does it. isVisibleTo(root) looks only at hiding
// between the widget and root, so the answer does not depend on the window being on screen. Only
// the first widget of that name is considered.
template <typename T>
T* shown(QWidget* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    return found && found->isVisibleTo(root) ? found : nullptr;
}

}  // namespace

// Each test, and each data row, runs between init() and cleanup() with its own service, API and
// window. The usual order is to set m_answer or m_runtime, call show(), then settleView(), and
// only then read widgets. The canned answers must be set before show(), because building the view
// is what starts the first requests.
class TestCustomerDirectoryView : public QObject
{
    Q_OBJECT

private:
    // The window uses the API and the API talks to this server, so the three are declared from the
    // most depended on to the least. cleanup() releases them in the reverse order.
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<QWidget> m_window;
    // Answers directory requests. The number is how many came before it in this test, so 0 is the
    // first load and 1 the first reload.
    std::function<ScriptedAnswer(const ReceivedRequest&, int)> m_answer;
    // The body sent for the runtime route, read when the request arrives and not when the handler
    // is installed.
    QByteArray m_runtime;
    // The body sent for /access. gatesOfATeammate() fills it before calling that route.
    QByteArray m_access;
    int m_count = 0;

    // Directory requests alone, in the order sent. Tests use the size to tell that a reload
    // happened: 1 after the first load, 2 after one action that asks again.
    QList<ReceivedRequest> directoryRequests() const { return m_routes->sentTo(kDirectory); }

    // The fullest of the set-ups: selection, owner rights and an add button. Tests for the other
    // places either change this copy or start from empty parameters, so something added here
    // reaches most tests. The API pointer is borrowed from m_api, which must outlive the view.
    CustomerDirectoryParameters customersSection()
    {
        CustomerDirectoryParameters parameters;
        parameters.api = m_api.get();
        parameters.selectable = true;
        parameters.filterKey = QStringLiteral("customers");
        parameters.isOwner = true;
        // Opening finishes at once, so the reload that follows an opened row comes without any
        // dialog to close.
        parameters.onOpen = [](Json) -> QCoro::Task<void> { co_return; };
        parameters.onAdd = []() -> QCoro::Task<void> { co_return; };
        return parameters;
    }

    // Puts the view in a new window and shows it without waiting for the answer, so a test can
    // still look at the loading state. The window owns the view through its parent, so the
    // returned pointer is good until cleanup() or another show(), which replaces the window.
    CustomerDirectoryView* show(CustomerDirectoryParameters parameters, int width = 1400, int height = 900)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, height);
        auto* layout = new QVBoxLayout(m_window.get());
        // The view is narrower than the window by the left and right margins, so the widths in the
        // picture names are those of the window.
        layout->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
        auto* view = new CustomerDirectoryView(std::move(parameters), m_window.get());
        layout->addWidget(view);
        m_window->show();
        return view;
    }

    // Waits for the current load to end, in success or failure. It returns at once if nothing is
    // loading, so a test that clicks and then calls this relies on the click having already
    // started the load; where that is not certain, wait for the request count first. On a timeout
    // the macro fails the test but leaves only this helper, not the calling test.
    void settleView(CustomerDirectoryView* view)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
        // The state stops loading before anything it posted has reached the widgets, so posted
        // work is delivered here and the labels and rows can be read next.
        deliverPosted();
    }

    // Waits until the window has stopped changing, so a picture taken straight after a resize or a
    // click shows the finished layout.
    void shot(const QString& name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_window), kPatienceMs);
        saveShot(*m_window, name);
    }

    // The customers section's directory, shown and settled, noting the id of each opened row.
    CustomerDirectoryView* showNotingOpens(QStringList& opened)
    {
        CustomerDirectoryParameters parameters = customersSection();
        // The list is captured by reference and belongs to the test, so it has to be alive
        // whenever a row can be opened.
        parameters.onOpen = [&opened](Json record) -> QCoro::Task<void> {
            opened << idOf(record);
            co_return;
        };
        CustomerDirectoryView* view = show(parameters);
        settleView(view);
        return view;
    }

private slots:
    // Runs once, before any test builds a widget. Both settings are shared by the whole process,
    // so they hold for every test here.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    // Runs before each test and each data row. The server comes first because the API needs its
    // origin. The handler captures this and reads m_answer and m_runtime on every request, so a
    // test can replace them after this has run.
    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_count = 0;
        // No rules by default, so rows are untinted and carry no flag unless a test asks for them.
        m_runtime = R"({"rowRules":[]})";
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, answer(0, 7, 7, kFacets)); };
        m_routes->server().setHandler([this](const ReceivedRequest& request) {
            const QString route = ScriptedRoutes::routeOf(request);
            // Only directory requests move the count on, so the other routes, whenever they are
            // called, do not shift the numbers m_answer works with.
            if (route == kDirectory) return m_answer(request, m_count++);
            if (route == QLatin1String("/quarn/runtime")) return ScriptedAnswer::json(200, m_runtime);
            if (route == kBulkDelete) return ScriptedAnswer::json(200, R"({"ok":true})");
            if (route == QLatin1String("/access")) return ScriptedAnswer::json(200, m_access);
            // A route not scripted above gets a plain 404, so an unexpected call fails quickly and
            // does not hang.
            return ScriptedAnswer::json(404, R"({"error":"Not found"})");
        });
    }

    // The order matters: the view holds a plain pointer to the API, so the window goes first; the
    // API is closed before it is destroyed; the server it talks to goes last.
    void cleanup()
    {
        m_window.reset();
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void customersScreenTopToBottom()
    {
        // Has to come before show(), since the view asks for the runtime rules on its own.
        m_runtime = jsonBody(jsonLiteral(kRuntime));
        CustomerDirectoryView* view = show(customersSection());
        settleView(view);
        // The rules arrive by a request of their own, which settleView() does not wait for.
        // Without this wait the flags and tints checked below could still be missing.
        QTRY_VERIFY_WITH_TIMEOUT(view->state().runtime().has_value(), kPatienceMs);
        deliverPosted();
        QCOMPARE(view->findChild<QLabel*>("directory-title")->text(), QStringLiteral("Customers"));
        auto* add = shown<QPushButton>(view, "directory-add");
        QVERIFY(add);
        QCOMPARE(add->toolTip(), QStringLiteral("Add customer"));
        QCOMPARE(view->findChild<CustomerSortPicker*>()->value(), QStringLiteral("name_asc"));
        QVERIFY(!shown<QPushButton>(view, "directory-import-contacts"));
        // No filter is stored for this test, so there is nothing to clear and the button stays
        // away.
        QVERIFY(!shown<QPushButton>(view, "directory-clear-filters"));
        QCOMPARE(view->findChild<QLineEdit*>("directory-search")->parentWidget()->parentWidget()->objectName().isEmpty(),
                 true);
        // Stage chips: All and the stages that occur, in stage order.
        QCOMPARE(texts(view->findChildren<QPushButton*>("directory-chip")), QStringList({"All", "Qualified", "Won"}));
        // Each strip must be at least as tall as one chip, or its buttons would be cut off.
        for (const char* area : {"directory-chips", "directory-facets"})
            QVERIFY(view->findChild<QWidget*>(area)->height() >= view->findChildren<QPushButton*>("directory-chip")[0]->height());
        QCOMPARE(shown<QPushButton>(view, "directory-facet-city")->text(), QStringLiteral("City: All"));
        QCOMPARE(shown<QPushButton>(view, "directory-facet-category")->text(), QStringLiteral("Deals in: All"));
        QCOMPARE(shown<QPushButton>(view, "directory-facet-brand")->text(), QStringLiteral("Brand: All"));
        QCOMPARE(shown<QPushButton>(view, "directory-facet-source")->text(), QStringLiteral("Source: All"));
        QCOMPARE(shown<QPushButton>(view, "directory-facet-tally-group")->text(), QStringLiteral("Tally group: All"));
        // The facets list only 'both', yet all three types are offered, since a customer who is
        // both also counts as a retailer and as a wholesaler. With only 'retailer' listed the
        // others are left out, as facetEdgeCases() shows.
        QCOMPARE(shown<Dropdown>(view, "directory-business-type")->options(),
                 QStringList({"All business types", "Retailer", "Wholesaler", "Both (Retailer & Wholesaler)"}));
        // '__owner__' becomes "Owner workspace" and 's1' takes its name from staffOptions. Vikram
        // is missing because addedBy does not list him.
        QCOMPARE(shown<Dropdown>(view, "directory-added-by")->options(),
                 QStringList({"Added by: Everyone", "Owner workspace", "Asha"}));
        QCOMPARE(view->findChild<QLabel*>("directory-counter")->text(), QStringLiteral("7 customers · Page 1 of 1"));
        QVERIFY(!shown<QWidget>(view, "directory-error"));

        // The rows come in the order of the answer, so rows[i] shows customer(i) and the
        // expectations below follow from its index.
        const auto rows = view->findChildren<Panel*>("customer-row");
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[0]->findChild<ClampedText*>("customer-company")->text(), QStringLiteral("Sharma Textiles"));
        // Record 0 has no contact and no extra phone, so only city and GSTIN make up the first
        // line. The line separator puts the stage on a line of its own inside the one label.
        QCOMPARE(rows[0]->findChild<ClampedText*>("customer-subtitle")->text(),
                 QStringLiteral("Ludhiana · GST: 24ABCDE1234F1Z5") + QChar::LineSeparator + QStringLiteral("New enquiry"));
        // Record 1 has one extra phone, counted in the singular. The separator right after it
        // proves the count ends the first line; record 2 checks the plural.
        QVERIFY(rows[1]->findChild<ClampedText*>("customer-subtitle")->text().contains(QStringLiteral("+1 alt phone")
                                                                                           + QChar::LineSeparator));
        QVERIFY(rows[2]->findChild<ClampedText*>("customer-subtitle")->text().contains(QStringLiteral("+2 alt phones")));
        QCOMPARE(rows[4]->findChild<Tag*>("customer-tally-tag")->text(), QStringLiteral("Tally"));
        QCOMPARE(rows[5]->findChild<Tag*>("customer-tally-tag")->text(), QStringLiteral("Sundry Debtors"));
        // The rule flags customers in Surat, tinting their cards.
        QCOMPARE(rows[1]->findChild<Tag*>("customer-flag")->text(), QStringLiteral("Priority"));
        // Looks for the tag itself, not just a visible one: an unflagged row must not have it at
        // all.
        QVERIFY(!rows[0]->findChild<Tag*>("customer-flag"));
        QCOMPARE(rows[1]->findChild<Tag*>("customer-flag")->color(), QColor(QStringLiteral("#B45309")));
        QVERIFY(rows[1]->color() != tone(Palette::surface));
        QCOMPARE(rows[0]->color(), tone(Palette::surface));
        QVERIFY(rows[0]->findChild<QCheckBox*>("customer-tick"));
        // Seven customers fit on one page, so there is nowhere to go in either direction.
        QVERIFY(!shown<QPushButton>(view, "directory-previous")->isEnabled());
        QVERIFY(!shown<QPushButton>(view, "directory-next")->isEnabled());

        // A selection: the bulk bar counts it.
        rows[1]->findChild<QCheckBox*>("customer-tick")->click();
        rows[3]->findChild<QCheckBox*>("customer-tick")->click();
        // The same count stands on three buttons, and each must follow the ticks.
        QCOMPARE(shown<QPushButton>(view, "directory-clear-selection")->text(), QStringLiteral("Clear (2)"));
        QCOMPARE(shown<QPushButton>(view, "directory-bulk-edit")->text(), QStringLiteral("Bulk edit (2)"));
        QCOMPARE(shown<QPushButton>(view, "directory-delete")->text(), QStringLiteral("Delete (2)"));
        shot(QStringLiteral("customer_directory_1400"));
        m_window->resize(800, 900);
        shot(QStringLiteral("customer_directory_800"));
    }

    void chosenFiltersShowOnTheirControls()
    {
        // The filters are stored under the same key as the view's filterKey, and settle() waits
        // until that is done, so the view finds them when it is built and its first request
        // already uses them.
        settle(m_api->filters().set(QStringLiteral("customers"),
                                    jsonLiteral("{'city':'Agra','segment':'ethnic','source':'Walk-in','stage':'Lost',"
                                                "'addedBy':'s2','q':'sharma'}")));
        CustomerDirectoryView* view = show(customersSection());
        settleView(view);
        // A city the service no longer lists still shows and is still offered.
        QCOMPARE(shown<QPushButton>(view, "directory-facet-city")->text(), QStringLiteral("City: Agra"));
        QVERIFY(shown<QPushButton>(view, "directory-facet-city")->isChecked());
        // The filter holds the key 'ethnic'; the control shows the label the answer gives for it.
        QCOMPARE(shown<QPushButton>(view, "directory-facet-category")->text(), QStringLiteral("Deals in: Ethnic wear"));
        QCOMPARE(shown<QPushButton>(view, "directory-facet-source")->text(), QStringLiteral("Source: Walk-in"));
        QVERIFY(!shown<QPushButton>(view, "directory-facet-brand")->isChecked());
        // 'Lost' is not among the stages in the facets but is the chosen one, so it is added. It
        // lands last because it is last in stage order; the other unlisted stages stay out.
        QCOMPARE(texts(view->findChildren<QPushButton*>("directory-chip")), QStringList({"All", "Qualified", "Won", "Lost"}));
        QVERIFY(view->findChildren<QPushButton*>("directory-chip").last()->isChecked());
        // A staff member the facets do not list is offered while chosen.
        QCOMPARE(shown<Dropdown>(view, "directory-added-by")->options(),
                 QStringList({"Added by: Everyone", "Owner workspace", "Asha", "Vikram"}));
        // The stored filter is the id 's2', while the drop-down's value is the name shown.
        QCOMPARE(shown<Dropdown>(view, "directory-added-by")->value(), std::optional<QString>(QStringLiteral("Vikram")));
        QCOMPARE(view->findChild<QLineEdit*>("directory-search")->text(), QStringLiteral("sharma"));
        QVERIFY(shown<QPushButton>(view, "directory-clear-filters"));
        shot(QStringLiteral("customer_directory_filtered_1400"));
        // "Clear filters" goes back to everything.
        shown<QPushButton>(view, "directory-clear-filters")->click();
        settleView(view);
        // The whole query is compared, so any filter left behind would fail this. The empty search
        // stays as a bare "q", the stage goes back to All and paging starts again at 0.
        QCOMPARE(QString::fromUtf8(directoryRequests().last().target).section(QLatin1Char('?'), 1),
                 QStringLiteral("q&sort=name_asc&stage=All&page=0"));
        QVERIFY(!shown<QPushButton>(view, "directory-clear-filters"));
        QCOMPARE(view->findChild<QLineEdit*>("directory-search")->text(), QString());
    }

    // The rows tell a missing list from an empty one. A missing businessTypes or addedBy falls
    // back to the full choice, while an empty one hides the drop-down. An empty list in the last
    // two columns stands for a control that is not shown.
    void facetEdgeCases_data()
    {
        QTest::addColumn<QString>("facets");
        QTest::addColumn<bool>("sourceShown");
        QTest::addColumn<QStringList>("businessTypes");
        QTest::addColumn<QStringList>("addedBy");
        // With one source there is nothing to choose between. No addedBy and no staffOptions
        // leaves just the two fixed entries.
        QTest::newRow("one source hides its chip; no type list offers all")
            << "{'facets':{'sources':['Walk-in']}}" << false
            << QStringList({"All business types", "Retailer", "Wholesaler", "Both (Retailer & Wholesaler)"})
            << QStringList({"Added by: Everyone", "Owner workspace"});
        // addedBy is present but empty, so its drop-down is hidden even though staffOptions names
        // Asha.
        QTest::newRow("two sources show it; an empty type list hides the drop-down")
            << "{'facets':{'sources':['Walk-in','Tally'],'businessTypes':[],'addedBy':[]},"
               "'staffOptions':[{'id':'s1','name':'Asha'}]}"
            << true << QStringList() << QStringList();
        // Without addedBy every member in staffOptions is offered, so Asha appears. No sources at
        // all hides the control just as a single one does.
        QTest::newRow("retailer only; staff without an addedBy list")
            << "{'facets':{'businessTypes':['retailer']},'staffOptions':[{'id':'s1','name':'Asha'}]}" << false
            << QStringList({"All business types", "Retailer"})
            << QStringList({"Added by: Everyone", "Owner workspace", "Asha"});
    }

    void facetEdgeCases()
    {
        QFETCH(QString, facets);
        QFETCH(bool, sourceShown);
        QFETCH(QStringList, businessTypes);
        QFETCH(QStringList, addedBy);
        const QByteArray extra = facets.toUtf8();
        // The lambda keeps its own copy of the bytes, so the pointer passed to answer() is valid
        // for every request, including any after this line's locals would matter.
        m_answer = [extra](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, answer(0, 1, 1, extra.constData())); };
        CustomerDirectoryView* view = show(customersSection());
        settleView(view);
        QCOMPARE(shown<QPushButton>(view, "directory-facet-source") != nullptr, sourceShown);
        auto* types = shown<Dropdown>(view, "directory-business-type");
        // A hidden drop-down counts as having no options, which lets one comparison cover both the
        // shown and the hidden rows.
        QCOMPARE(types ? types->options() : QStringList(), businessTypes);
        auto* added = shown<Dropdown>(view, "directory-added-by");
        QCOMPARE(added ? added->options() : QStringList(), addedBy);
    }

    // The first column is the end of the control's object name, so "brand" leads to
    // "directory-facet-brand". The titles are longer than the text on the controls and are checked
    // apart from them.
    void facetChipsTitleTheirChooser_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("title");
        QTest::newRow("city") << "city" << "City";
        QTest::newRow("category") << "category" << "Deals in category";
        QTest::newRow("brand") << "brand" << "Preferred brand / stock group";
    }

    void facetChipsTitleTheirChooser()
    {
        QFETCH(QString, chip);
        QFETCH(QString, title);
        CustomerDirectoryView* view = show(customersSection());
        settleView(view);
        shown<QPushButton>(view, QStringLiteral("directory-facet-") + chip)->click();
        ProfileValueChooser* chooser = nullptr;
        // The chooser opens some time after the click, so the search is repeated and the pointer
        // set anew on each try. It must also be visible, since it can exist a moment before it is
        // shown.
        QTRY_VERIFY_WITH_TIMEOUT((chooser = m_window->findChild<ProfileValueChooser*>()) && chooser->isVisible(), kPatienceMs);
        QCOMPARE(chooser->windowTitle(), title);
        // A QPointer turns null when its object is deleted, so the wait below proves that
        // rejecting the chooser destroys it and does not merely hide it. It also means the window
        // is not torn down under an open chooser.
        const QPointer<ProfileValueChooser> open = chooser;
        chooser->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!open, kPatienceMs);
    }

    void facetChipOpensTheChooser()
    {
        CustomerDirectoryView* view = show(customersSection());
        settleView(view);
        shown<QPushButton>(view, "directory-facet-category")->click();
        ProfileValueChooser* chooser = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chooser = m_window->findChild<ProfileValueChooser*>()) && chooser->isVisible(), kPatienceMs);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Deals in category"));
        QStringList labels;
        for (const QCheckBox* row : chooser->shownRows()) labels << row->text();
        // 'kids' has no entry in categoryLabels, so its key is shown as it is, next to the
        // labelled 'ethnic'.
        QCOMPARE(labels, QStringList({"Ethnic wear", "kids"}));
        // Ticking goes by the value, not the label; here the two happen to be the same.
        chooser->tick(QStringLiteral("kids"), true);
        chooser->applyButton()->click();
        // The first load is request 1; applying the choice must bring exactly one more.
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 2, kPatienceMs);
        // The ampersands on both sides make this match a whole parameter, so a longer list such as
        // "kids,ethnic" would not pass.
        QVERIFY(QString::fromUtf8(directoryRequests().last().target).contains(QStringLiteral("&segment=kids&")));
        settleView(view);
        QCOMPARE(shown<QPushButton>(view, "directory-facet-category")->text(), QStringLiteral("Deals in: kids"));
    }

    void followUpsScreen()
    {
        CustomerDirectoryParameters parameters = customersSection();
        parameters.followUpMode = true;
        // A key of its own keeps this screen's stored filters apart from those of the customers
        // section.
        parameters.filterKey = QStringLiteral("followups");
        parameters.onAdd = nullptr;
        CustomerDirectoryView* view = show(parameters, 800);
        settleView(view);
        QCOMPARE(view->findChild<QLabel*>("directory-title")->text(), QStringLiteral("Follow-ups"));
        QVERIFY(!shown<QPushButton>(view, "directory-add"));
        QCOMPARE(texts(view->findChildren<QPushButton*>("directory-chip")),
                 QStringList({"All", "Due", "Upcoming", "Unscheduled"}));
        // Due, not All, is the starting choice, and the first request below must already carry it.
        QVERIFY(view->findChildren<QPushButton*>("directory-chip")[1]->isChecked());
        QCOMPARE(view->findChild<CustomerSortPicker*>()->value(), QStringLiteral("followup_asc"));
        QVERIFY(QString::fromUtf8(directoryRequests().first().target).contains(QStringLiteral("&followup=Due&")));
        // Index 2 is "Upcoming". The service sends the same customers whatever is asked, so the
        // test goes by the request and not by the rows.
        view->findChildren<QPushButton*>("directory-chip")[2]->click();
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 2, kPatienceMs);
        QVERIFY(QString::fromUtf8(directoryRequests().last().target).contains(QStringLiteral("&followup=Upcoming&")));
        settleView(view);
        shot(QStringLiteral("customer_follow_ups_800"));
        m_window->resize(1400, 900);
        shot(QStringLiteral("customer_follow_ups_1400"));
    }

    // Starts from empty parameters with only an API and an open handler, so it shows what the view
    // offers when nothing else is asked for. The usual facets still list two adders, yet "Added
    // by" must stay hidden.
    void chooserHasNoSelectionOrAddOns()
    {
        CustomerDirectoryParameters parameters;
        parameters.api = m_api.get();
        parameters.onOpen = [](Json) -> QCoro::Task<void> { co_return; };
        CustomerDirectoryView* view = show(parameters);
        settleView(view);
        QVERIFY(!shown<QWidget>(view, "directory-bulk-bar"));
        QVERIFY(!view->findChild<QCheckBox*>("customer-tick"));
        QVERIFY(!shown<QPushButton>(view, "directory-add"));
        QVERIFY(!shown<QPushButton>(view, "directory-import-contacts"));
        QVERIFY(!shown<QPushButton>(view, "directory-import-tally"));
        QVERIFY(!shown<Dropdown>(view, "directory-added-by"));
    }

    // Each row holds the permissions as a JSON list, followed by whether tick boxes, bulk edit and
    // delete should appear.
    void gatesOfATeammate_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("ticks");
        QTest::addColumn<bool>("bulkEdit");
        QTest::addColumn<bool>("remove");
        QTest::newRow("delete only") << "[\"crm.view\",\"crm.delete\"]" << true << false << true;
        QTest::newRow("bulk edit only") << "[\"crm.view\",\"crm.bulk_edit\"]" << true << true << false;
        QTest::newRow("neither") << "[\"crm.view\"]" << false << false << false;
    }

    void gatesOfATeammate()
    {
        QFETCH(QString, permissions);
        QFETCH(bool, ticks);
        QFETCH(bool, bulkEdit);
        QFETCH(bool, remove);
        Json held = Json::object();
        // /access gives permissions as an object, so each listed key becomes a true entry:
        // ["crm.view","crm.delete"] turns into {"crm.view":true,"crm.delete":true}.
        for (const Json& key : Json::parse(permissions.toStdString())) held[key.get<std::string>()] = true;
        m_access = jsonBody(Json{{"role", "staff"}, {"permissions", held}});
        // The API has to receive the permissions before the view is built, so this call is waited
        // for and must succeed first.
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        CustomerDirectoryParameters parameters = customersSection();
        parameters.isOwner = false;
        CustomerDirectoryView* view = show(parameters);
        settleView(view);
        // Either bulk permission is enough for the bar and the ticks; with neither, there is
        // nothing a selection could be used for.
        QCOMPARE(shown<QWidget>(view, "directory-bulk-bar") != nullptr, ticks);
        QCOMPARE(view->findChild<QCheckBox*>("customer-tick") != nullptr, ticks);
        QVERIFY(!shown<Dropdown>(view, "directory-added-by"));
        // Without tick boxes nothing can be selected, so the button checks below do not apply.
        if (!ticks) return;
        view->findChild<QCheckBox*>("customer-tick")->click();
        // The two permissions work separately: each brings its own button and not the other's.
        QCOMPARE(shown<QPushButton>(view, "directory-bulk-edit") != nullptr, bulkEdit);
        QCOMPARE(shown<QPushButton>(view, "directory-delete") != nullptr, remove);
    }

    void bulkDeleteAsksAndReports()
    {
        CustomerDirectoryView* view = show(customersSection());
        settleView(view);
        // The third tick box belongs to customer(2), which is why the request below must carry the
        // id "c2".
        view->findChildren<QCheckBox*>("customer-tick")[2]->click();
        shown<QPushButton>(view, "directory-delete")->click();
        DialogFrame* question = nullptr;
        // The question opens after the click has returned, so it is waited for, and it must be
        // visible as well as present.
        QTRY_VERIFY_WITH_TIMEOUT((question = m_window->findChild<DialogFrame*>("directory-delete-question"))
                                     && question->isVisible(), kPatienceMs);
        QVERIFY(question->findChild<QLabel*>() != nullptr);
        QStringList labels;
        for (const QLabel* label : question->findChildren<QLabel*>()) labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Delete 1 customers?")));
        QVERIFY(labels.contains(QStringLiteral("This permanently deletes the selected customer records, their logged "
                                               "conversation history, and phone links.")));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*question), kPatienceMs);
        saveShot(*question, QStringLiteral("customer_directory_delete_question"));
        question->findChild<QPushButton*>("delete-confirm")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kBulkDelete), 1, kPatienceMs);
        // The whole body is compared: just the ticked id goes out, together with the confirmation
        // flag.
        QCOMPARE(Json::parse(m_routes->sentTo(kBulkDelete).first().body.toStdString()),
                 jsonLiteral("{'ids':['c2'],'confirmed':true}"));
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(m_window.get())->current(), QStringLiteral("Deleted 1 customer."),
                                  kPatienceMs);
        settleView(view);
        // The deleted customer must leave the selection too; with nothing selected the button is
        // gone.
        QVERIFY(!shown<QPushButton>(view, "directory-delete"));
    }

    void countsIncludeOtherPagesAndNextJumpsToTheTop()
    {
        m_answer = [](const ReceivedRequest& request, int) {
            // Takes everything after "page=" as the number, which works because page is the last
            // parameter of the query. Page 2 starts at record 200 and has the remaining 50 of the
            // 250.
            const int at = QString::fromUtf8(request.target).section(QStringLiteral("page="), 1).toInt();
            return ScriptedAnswer::json(200, answer(at * 100, at == 2 ? 50 : 100, 250, kFacets));
        };
        CustomerDirectoryView* view = show(customersSection(), 1400, 700);
        settleView(view);
        QCOMPARE(view->findChild<QLabel*>("directory-counter")->text(), QStringLiteral("250 customers · Page 1 of 3"));
        // Selects the 100 customers of page 1, which the count must still include after the page
        // is left.
        shown<QPushButton>(view, "directory-select-page")->click();
        // A long page carries the jump buttons: only "Go to bottom" at the start, only "Go to top" at the end.
        auto* toBottom = view->findChild<QToolButton*>("customers-go-to-bottom");
        auto* toTop = view->findChild<QToolButton*>("customers-go-to-top");
        QVERIFY(toBottom && toTop);
        QTRY_VERIFY(toBottom->isVisible() && !toTop->isVisible());
        // Scrolls to the end first, and the next line makes sure the list really moved; otherwise
        // the return to the top below would prove nothing.
        view->list()->verticalScrollBar()->setValue(view->list()->verticalScrollBar()->maximum());
        QVERIFY(view->list()->verticalScrollBar()->value() > 0);
        QTRY_VERIFY(toTop->isVisible() && !toBottom->isVisible());
        shown<QPushButton>(view, "directory-next")->click();
        // Checked without waiting: the list goes to the top on the click, not when the new page
        // arrives.
        QCOMPARE(view->list()->verticalScrollBar()->value(), 0);
        // While page 2 is loading the button is off, so a second click cannot skip a page.
        QVERIFY(!shown<QPushButton>(view, "directory-next")->isEnabled());
        settleView(view);
        view->findChildren<QCheckBox*>("customer-tick")[0]->click();
        // The 100 from page 1 plus this one from page 2.
        QCOMPARE(shown<QPushButton>(view, "directory-delete")->text(), QStringLiteral("Delete (101)"));
        shown<QPushButton>(view, "directory-next")->click();
        settleView(view);
        QVERIFY(!shown<QPushButton>(view, "directory-next")->isEnabled());
        QVERIFY(shown<QPushButton>(view, "directory-previous")->isEnabled());
        QCOMPARE(view->findChild<QLabel*>("directory-counter")->text(), QStringLiteral("250 customers · Page 3 of 3"));
    }

    // One customer is counted in the singular on the screen itself, at both widths.
    void oneCustomerShot_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 900;
    }

    void oneCustomerShot()
    {
        QFETCH(int, width);
        // A total of 1 is the only case that calls for the singular in the counter.
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, answer(0, 1, 1, kFacets)); };
        CustomerDirectoryView* view = show(customersSection(), width);
        settleView(view);
        QCOMPARE(view->findChild<QLabel*>("directory-counter")->text(), QStringLiteral("1 customer · Page 1 of 1"));
        shot(QStringLiteral("customer_directory_one_customer_%1").arg(width));
    }

    void emptyLoadingAndFailure()
    {
        // Three answers in turn: an empty list held back so the loading state can be seen, then a
        // failure, then three customers.
        m_answer = [](const ReceivedRequest&, int n) {
            if (n == 0) {
                ScriptedAnswer held = ScriptedAnswer::json(200, answer(0, 0, 0));
                held.held = true;
                return held;
            }
            if (n == 1) return ScriptedAnswer::json(503, R"({"error":"The workspace service is not answering. Try again shortly."})");
            return ScriptedAnswer::json(200, answer(0, 3, 3));
        };
        CustomerDirectoryView* view = show(customersSection(), 800);
        // The held request must have reached the server before the loading state is examined, and
        // before there is anything to release.
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 1, kPatienceMs);
        deliverPosted();
        QVERIFY(shown<QWidget>(view, "directory-loading"));
        // The same label carries the loading text and the empty text, so the words are what tells
        // the two states apart.
        QCOMPARE(view->findChild<QLabel*>("directory-empty")->text(), QStringLiteral("Finding your customers…"));
        QVERIFY(!shown<QPushButton>(view, "directory-select-page")->isEnabled());
        shot(QStringLiteral("customer_directory_loading_800"));
        // release() takes a position among all requests the server has had, and other routes may
        // come before or after the directory's, so the right position is searched for by route.
        const auto& all = m_routes->server().requests();
        for (int i = 0; i < all.size(); ++i)
            if (ScriptedRoutes::routeOf(all[i]) == kDirectory) m_routes->server().release(i);
        settleView(view);
        // No filter is set: the directory is empty, not filtered.
        QCOMPARE(view->findChild<QLabel*>("directory-empty")->text(),
                 QStringLiteral("No customers yet. Add a customer to start your directory."));
        QVERIFY(shown<QLabel>(view, "directory-empty"));
        // Nothing found still counts as one page, never "Page 1 of 0".
        QCOMPARE(view->findChild<QLabel*>("directory-counter")->text(), QStringLiteral("0 customers · Page 1 of 1"));
        QVERIFY(!shown<QPushButton>(view, "directory-previous")->isEnabled());
        QVERIFY(!shown<QPushButton>(view, "directory-next")->isEnabled());
        shot(QStringLiteral("customer_directory_empty_800"));

        // Asks again through the state itself. This is the second directory request, so it gets
        // the 503.
        view->state().retry();
        settleView(view);
        QVERIFY(shown<QWidget>(view, "directory-error"));
        // When the service explains its failure, its own words are shown unchanged.
        QCOMPARE(view->findChild<QLabel*>("directory-error-text")->text(),
                 QStringLiteral("The workspace service is not answering. Try again shortly."));
        shot(QStringLiteral("customer_directory_error_800"));
        m_window->resize(1400, 900);
        shot(QStringLiteral("customer_directory_error_1400"));
        shown<QPushButton>(view, "directory-retry")->click();
        settleView(view);
        // A good answer after the failure must clear the error and bring the rows.
        QVERIFY(!shown<QWidget>(view, "directory-error"));
        QCOMPARE(view->findChildren<Panel*>("customer-row").size(), 3);
    }

    // Follow-ups and the chooser have nothing of this computer's to show for an answer without a
    // list: the failure says only that, beside Retry.
    void aMalformedAnswerSaysOnlyThatTheListFailed_data()
    {
        QTest::addColumn<bool>("followUps");
        QTest::newRow("follow-ups") << true;
        QTest::newRow("chooser") << false;
    }
    void aMalformedAnswerSaysOnlyThatTheListFailed()
    {
        QFETCH(bool, followUps);
        // The first answer succeeds as HTTP and even has a total, but has no items. The view must
        // treat that as a failed load, not as an empty directory.
        m_answer = [](const ReceivedRequest&, int n) {
            return n == 0 ? ScriptedAnswer::json(200, R"({"total":7})") : ScriptedAnswer::json(200, answer(0, 7, 7, kFacets));
        };
        CustomerDirectoryParameters parameters;
        parameters.api = m_api.get();
        parameters.followUpMode = followUps;
        parameters.onOpen = [](Json) -> QCoro::Task<void> { co_return; };
        CustomerDirectoryView* view = show(parameters, 900);
        settleView(view);
        QVERIFY(shown<QWidget>(view, "directory-error"));
        QCOMPARE(view->findChild<QLabel*>("directory-error-text")->text(),
                 QStringLiteral("The customer list could not be loaded. Press Retry to ask again."));
        QVERIFY(view->findChildren<Panel*>("customer-row").isEmpty());
        // The empty message would wrongly say there are no customers, so it must stay away while
        // the error is shown.
        QVERIFY(!shown<QLabel>(view, "directory-empty"));
        const QString name = followUps ? QStringLiteral("customer_follow_ups_not_loaded") : QStringLiteral("customer_chooser_not_loaded");
        shot(name + QStringLiteral("_900"));
        m_window->resize(1400, 900);
        shot(name + QStringLiteral("_1400"));
        shown<QPushButton>(view, "directory-retry")->click();
        settleView(view);
        QVERIFY(!shown<QWidget>(view, "directory-error"));
        QCOMPARE(view->findChildren<Panel*>("customer-row").size(), 7);
    }

    // A tick beyond the 1,000 the service takes at once stays off, and says why.
    void aTickPastTheBulkLimitStaysOffWithANotice()
    {
        m_answer = [](const ReceivedRequest& request, int) {
            // Eleven full pages of 100, each starting at page * 100, so ids never repeat and every
            // selected page adds exactly 100.
            const int at = QString::fromUtf8(request.target).section(QStringLiteral("page="), 1).toInt();
            return ScriptedAnswer::json(200, answer(at * 100, 100, 1100, kFacets));
        };
        CustomerDirectoryView* view = show(customersSection(), 900);
        settleView(view);
        // Selects pages 0 to 9 and moves on after each, which makes 10 × 100 = 1,000 and ends on
        // page 10 with none of its rows ticked. Each new page must have settled before it is
        // selected.
        for (int page = 0; page < 10; ++page) {
            shown<QPushButton>(view, "directory-select-page")->click();
            shown<QPushButton>(view, "directory-next")->click();
            settleView(view);
        }
        QCOMPARE(view->state().selectedIds().size(), 1000);
        QCheckBox* tick = view->findChildren<QCheckBox*>("customer-tick")[0];
        tick->click();
        // The box ticks itself on the click, so the view has to turn it off again; the state and
        // the box must agree afterwards.
        QVERIFY(!tick->isChecked());
        QCOMPARE(view->state().selectedIds().size(), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(m_window.get())->current(),
                                  QStringLiteral("Select at most 1,000 customers at a time."), kPatienceMs);
        QCOMPARE(shown<QPushButton>(view, "directory-delete")->text(), QStringLiteral("Delete (1000)"));
        shot(QStringLiteral("customer_directory_selection_limit_900"));
        m_window->resize(1400, 900);
        shot(QStringLiteral("customer_directory_selection_limit_1400"));
    }

    void tappingARowOpensItAndReloads()
    {
        QStringList opened;
        CustomerDirectoryView* view = showNotingOpens(opened);
        Panel* row = view->findChildren<Panel*>("customer-row")[3];
        // Clicks the middle of the row, on the card and not on its tick box.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        // The second request is the reload after opening. By then the handler must have run once,
        // for customer(3).
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 2, kPatienceMs);
        QCOMPARE(opened, QStringList{"c3"});
    }

    // From the search, Down reaches the rows; Space ticks the focused row, Enter opens it, and
    // the reloaded list keeps focus on the row at the same place.
    void theKeysTickAndOpenARow()
    {
        QStringList opened;
        CustomerDirectoryView* view = showNotingOpens(opened);
        // Keyboard focus can only be relied on once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto* search = view->findChild<QLineEdit*>("directory-search");
        search->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), search, kPatienceMs);
        QTest::keyClick(search, Qt::Key_Down);
        // The first Down went from the search to row 0, so three more reach row 3. Each key goes
        // to whatever has focus at that moment, since the focus moves every time.
        for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        Panel* row = view->findChildren<Panel*>("customer-row")[3];
        QCOMPARE(QApplication::focusWidget(), row);
        // Reached by the keys, the row wears the theme's focus ring.
        QTRY_VERIFY(FocusRing::shown() && FocusRing::shown()->target() == row);
        QTRY_VERIFY(stillForShot(*m_window));
        saveShot(*m_window, QStringLiteral("customer-directory-row-focused"));
        // Space is sent twice, on and then off, so the row is opened below with nothing selected.
        QTest::keyClick(row, Qt::Key_Space);
        QVERIFY(row->findChild<QCheckBox*>("customer-tick")->isChecked());
        QCOMPARE(shown<QPushButton>(view, "directory-clear-selection")->text(), QStringLiteral("Clear (1)"));
        QTest::keyClick(row, Qt::Key_Space);
        QVERIFY(!row->findChild<QCheckBox*>("customer-tick")->isChecked());
        const QString company = row->findChild<ClampedText*>("customer-company")->text();
        // The reload builds new rows, so the pointer to this one must not be used after it. The
        // company name is kept as plain text for the comparison at the end.
        const QPointer<Panel> old(row);
        QTest::keyClick(row, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 2, kPatienceMs);
        QCOMPARE(opened, QStringList{"c3"});
        settleView(view);
        // Waits until the old row is really deleted, so the focus checked next is on a rebuilt row
        // and not on the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!old, kPatienceMs);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("customer-row"));
        QCOMPARE(QApplication::focusWidget()->findChild<ClampedText*>("customer-company")->text(), company);
    }

    // Tab goes round the screen once reaching the list as one stop, never its tick boxes; Shift+Tab
    // comes back to the row last focused.
    void theListIsOneTabStop()
    {
        CustomerDirectoryView* view = show(customersSection());
        settleView(view);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto* search = view->findChild<QLineEdit*>("directory-search");
        search->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), search, kPatienceMs);
        QStringList cycle;
        // The limit keeps a broken tab order from looping for ever. A full round ends early, on
        // coming back to the search; the check after the loop tells the two endings apart.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == search) break;
            cycle << QApplication::focusWidget()->objectName();
        }
        QVERIFY2(QApplication::focusWidget() == search, qPrintable(cycle.join(u' ')));
        QCOMPARE(cycle.count(QStringLiteral("customer-row")), 1);
        QVERIFY2(!cycle.contains(QStringLiteral("customer-tick")), qPrintable(cycle.join(u' ')));
        // In screen order: the chips, the facets and the bulk bar stand above the list.
        const int list = cycle.indexOf(QStringLiteral("customer-row"));
        for (const QString& name : cycle.mid(list + 1))
            QVERIFY2(!name.startsWith(QLatin1String("directory-chip")) && !name.startsWith(QLatin1String("directory-facet"))
                         && name != QLatin1String("directory-select-page"),
                     qPrintable(cycle.join(u' ')));
        QVERIFY2(cycle.indexOf(QStringLiteral("directory-chip")) >= 0
                     && cycle.indexOf(QStringLiteral("directory-chip")) < cycle.indexOf(QStringLiteral("directory-facet-city")),
                 qPrintable(cycle.join(u' ')));

        // Two Downs put the focus on the second row. Coming back to that one, and not to the
        // first, shows that the list remembers its place.
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        Panel* second = view->findChildren<Panel*>("customer-row")[1];
        QCOMPARE(QApplication::focusWidget(), second);
        QTest::keyClick(second, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), second);
    }
};

// Starts the application object the widgets need and runs the private slots as tests. The
// generated file below is included by hand because the Q_OBJECT class lives in this source file
// and not in a header.
QTEST_MAIN(TestCustomerDirectoryView)
#include "test_customer_directory_view.moc"
