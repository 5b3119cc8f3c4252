// Customer profile values: the city suggestions, the options' reading, category creation with a
// kept request id, and the profile block as a real widget over the stand-in and a scripted
// service (loading, its gates, choosers writing the editor's map, the audience manager's
// replacement, a failed load), with pictures at two widths.
#include "api/sales_api.h"
#include "customers/customer_profile.h"
#include "customers/profile_value_chooser.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "shell/sections.h"
#include "profile_chooser_lookup.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QScreen>
#include <QStringListModel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Irregular on purpose: the groups hold a number, a repeated name and an entry without a name, and
// the cities hold "Agra" in two spellings. Tests that count categories or compare labels rely on
// these exact values.
constexpr auto kOptions = "{'categories':{'c-x':'Ethnic','c-y':'Denim','c-z':'Kidswear'},"
                          "'groups':[{'name':'Zari'},{'name':42},{'name':'Zari'},{'id':'no-name'}],"
                          "'cities':['Agra','agra','Ludhiana Cantt']}";
// The two access sets differ in the rights that matter to the block: with these the tests expect
// the create row and the manage button, with kNoRights neither.
constexpr auto kAllRights = "{'role':'sales','permissions':{'crm.categories':true,'catalogue.classify':true}}";
constexpr auto kNoRights = "{'role':'sales','permissions':{'crm.view':true}}";

// JSON is compared as text so that a mismatch prints both values in full.
QString dumped(const Json& value)
{
    return QString::fromStdString(value.dump());
}

// What an editor holds around the block: its city field, its map and the changes it was told of.
struct Editor
{
    // The block is given a pointer to this field, so an Editor has to outlive any use of its
    // block.
    QLineEdit city;
    // Shared with the block, which writes into the same object; a test therefore sees a change
    // here without asking the block. It starts as an empty object, meaning nothing has been
    // chosen.
    std::shared_ptr<Json> profile = std::make_shared<Json>(Json::object());
    // Gets one entry for each change the block reports, so its size counts the notifications.
    QList<Json> told;
};

}  // namespace

// Most tests follow one path: script the service's answers, open a window, put the block into a
// column, wait until its options have arrived, then work its widgets and check the editor's map
// and the list of changes it was told of. The helpers block() and column() are not slots, so
// QtTest does not run them as tests. Functions ending in _data supply the rows for the test of the
// same name, and cleanup() runs after each test, passed or failed.
class TestCustomerProfile : public DialogFixture
{
    Q_OBJECT

    CustomerProfileFields* block(SalesApi& api, Editor& editor, QWidget* parent)
    {
        // The callback keeps a reference to the editor, so it must not be called once the editor
        // is gone.
        auto* fields = new CustomerProfileFields(api, &editor.city, editor.profile,
                                                 [&editor](const Json& profile) { editor.told << profile; }, parent);
        // The cast is unchecked: the parent must have a QVBoxLayout, as column() gives it.
        // Position 0 puts the block above the stretch.
        static_cast<QVBoxLayout*>(parent->layout())->insertWidget(0, fields);
        // The host is already visible by now, and the block loads its options when it is shown, so
        // it is shown here at once.
        fields->show();
        return fields;
    }

    // Needs m_window to exist and makes the host its child. Deleting the host removes the block
    // with it, which some tests do through parentWidget().
    QWidget* column()
    {
        auto* host = new QWidget(m_window.get());
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
        // Takes up the spare height, so the block stays at the top at its own height.
        layout->addStretch(1);
        host->resize(m_window->size());
        host->show();
        return host;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Set on the shared instance, so it holds for the whole run.
        MotionSettings::instance().setReducedMotion(true);
    }

    void cleanup()
    {
        // The manager is shared by the whole process, and one test installs a lambda that refers
        // to its own local counter. Clearing it here keeps that reference from being used after
        // the test has returned.
        profileCategoryManager() = nullptr;
        closeDialogWindow();
    }

    // The shell hands the audience manager to the profile block, which cannot reach it itself.
    void shellHandsInTheAudienceManager()
    {
        // Emptied first, so the check below proves that building the sections is what sets it.
        profileCategoryManager() = nullptr;
        // Called for its side effect; the sections themselves are not needed.
        static_cast<void>(workspaceSections());
        QVERIFY(static_cast<bool>(profileCategoryManager()));
    }

    void builtInCitiesAsStored()
    {
        const QStringList& cities = builtInCities();
        QCOMPARE(cities.size(), 59);
        QCOMPARE(cities.first(), QStringLiteral("Agra"));
        // The stored order is not alphabetical: Bengaluru stands before Bathinda. Suggestions are
        // sorted separately.
        QCOMPARE(cities.at(4), QStringLiteral("Bengaluru"));
        QCOMPARE(cities.at(5), QStringLiteral("Bathinda"));
        QCOMPARE(cities.last(), QStringLiteral("Visakhapatnam"));
        // A set drops repeats, so 59 entries here as well mean that no city is listed twice.
        QCOMPARE(QSet<QString>(cities.begin(), cities.end()).size(), 59);
    }

    void suggestions_data()
    {
        QTest::addColumn<QStringList>("service");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        // The typed text is trimmed and matched without regard to case: "  del  " becomes "del"
        // and finds "Delhi".
        QTest::newRow("blanks around") << QStringList() << "  del  " << 30 << QStringList({"Delhi"});
        // Tells the two orders apart: the fifth city is Bathinda when sorted, while the stored
        // list has Bengaluru in that place.
        QTest::newRow("sorted, not stored order") << QStringList() << "" << 5
                                                  << QStringList({"Agra", "Ahmedabad", "Ajmer", "Amritsar", "Bathinda"});
        // A match may lie anywhere in the name, so "agra" also finds "Prayagraj". The service's
        // "Agra" equals the built-in one and is not shown twice.
        QTest::newRow("no second Agra") << QStringList({"Agra"}) << "agra" << 30 << QStringList({"Agra", "Prayagraj"});
        QTest::newRow("small letters sort last")
            << QStringList({"agra"}) << "AGRA" << 30 << QStringList({"Agra", "Prayagraj", "agra"});
        // A city from the service joins the built-in ones and is sorted among them.
        QTest::newRow("workspace city") << QStringList({"Ludhiana Cantt"}) << "LUDH" << 30
                                        << QStringList({"Ludhiana", "Ludhiana Cantt"});
        // The limit cuts the sorted matches, so the first three by name remain.
        QTest::newRow("limit") << QStringList() << "a" << 3 << QStringList({"Agra", "Ahmedabad", "Ajmer"});
        QTest::newRow("nothing matches") << QStringList() << "zz" << 30 << QStringList();
    }

    void suggestions()
    {
        QFETCH(QStringList, service);
        QFETCH(QString, typed);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        QCOMPARE(citySuggestions(service, typed, limit), expected);
    }

    void emptyTextSuggestsTheFirstOfTheSortedList()
    {
        // The limit of 100 is above the total, so nothing is cut: 59 built-in cities and "agra",
        // which counts as a different city because of its small letter, make 60.
        const QStringList all = citySuggestions({QStringLiteral("agra")}, QString(), 100);
        QCOMPARE(all.size(), 60);
        QCOMPARE(all.last(), QStringLiteral("agra"));  // after "Visakhapatnam"
        QStringList sorted = builtInCities();
        // Plain QString comparison goes by character code, not by the rules of a language; that is
        // why capitals come before small letters.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(citySuggestions({}, QString(), 30), sorted.mid(0, 30));
    }

    void readsOptions()
    {
        const ProfileOptions options = ProfileOptions::read(jsonLiteral(kOptions));
        QCOMPARE(int(options.categories.size()), 3);
        QCOMPARE(options.categoryLabel(QStringLiteral("c-y")), QStringLiteral("Denim"));
        // An id without a known category is shown as the id itself, so a deleted category still
        // has a label.
        QCOMPARE(options.categoryLabel(QStringLiteral("c-gone")), QStringLiteral("c-gone"));
        // Four entries leave two names: 42 is read as text, the second "Zari" is dropped and the
        // entry without a name is skipped.
        QCOMPARE(options.groups, QStringList({"Zari", "42"}));
        // Unlike the groups and the suggestions' exact repeats, spellings that differ in case are
        // both kept.
        QCOMPARE(options.cities, QStringList({"Agra", "agra", "Ludhiana Cantt"}));
        // Missing keys read as empty lists, not as an error.
        const ProfileOptions empty = ProfileOptions::read(Json::object());
        QVERIFY(empty.categories.empty() && empty.groups.isEmpty() && empty.cities.isEmpty());
    }

    void replacesDeletedCategory()
    {
        // Y is already in the list, so X simply goes and Y is not doubled.
        QCOMPARE(replacedCategory({"X", "Y", "Z"}, "X", "Y"), QStringList({"Y", "Z"}));
        // Otherwise the replacement takes the place of the deleted id.
        QCOMPARE(replacedCategory({"Z", "X"}, "X", "W"), QStringList({"Z", "W"}));
        // Without X in the list nothing changes; W is not added.
        QCOMPARE(replacedCategory({"Y", "Z"}, "X", "W"), QStringList({"Y", "Z"}));
    }

    // Creation sends the name with a request id; a failed attempt's id goes again with the same name.
    void createsCategoryWithKeptRequestId()
    {
        openDialogWindow({800, 600}, kAllRights);
        m_routes->answer(QStringLiteral("/customer-profile/categories"), 502, "{\"error\":\"Gateway lost.\"}");
        ProfileCategoryCreator creator(*m_api);
        const auto failed = settle(creator.create(QStringLiteral("Sportswear")));
        QCOMPARE(failed.message(), QStringLiteral("Gateway lost."));
        // Read between the two attempts, while the failed one's id is still kept.
        const QString kept = creator.pendingRequestId();
        // 32 hexadecimal digits and four dashes make the 36 characters, in small letters and
        // without braces.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(kept).hasMatch());

        m_routes->answer(QStringLiteral("/customer-profile/categories"), 200, "{\"id\":17}");
        const auto created = settle(creator.create(QStringLiteral("Sportswear")));
        QVERIFY(created.ok());
        // The service answered with the number 17; the creator hands every id on as text.
        QCOMPARE(*created.value, std::optional<QString>(QStringLiteral("17")));
        const auto sent = m_routes->sentTo(QStringLiteral("/customer-profile/categories"));
        QCOMPARE(sent.size(), 2);
        // Both attempts must carry the same body, request id included.
        for (const ReceivedRequest& request : sent) {
            QCOMPARE(request.method, QByteArray("POST"));
            const Json body = Json::parse(request.body.toStdString());
            QCOMPARE(dumped(body), dumped(Json{{"name", "Sportswear"}, {"requestId", kept.toStdString()}}));
        }

        // The next creation is a new one.
        QVERIFY(settle(creator.create(QStringLiteral("Sportswear"))).ok());
        const Json third = Json::parse(m_routes->sentTo(QStringLiteral("/customer-profile/categories")).last().body.toStdString());
        QVERIFY(third.at("requestId").get<std::string>() != kept.toStdString());

        // A 200 answer without an id still counts as a failure and has to give a message.
        m_routes->answer(QStringLiteral("/customer-profile/categories"), 200, "{}");
        QVERIFY(!settle(creator.create(QStringLiteral("Bridal"))).message().isEmpty());
    }

    // The block over the stand-in: it loads the workspace's options when shown, forwards cities to
    // the editor's field without telling the editor, and writes business type and lists to the map.
    void blockOverTheStandIn()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        // Read apart from the block, so the test knows an id and label the demo workspace really
        // has.
        const auto options = settle(demo.api().call(QStringLiteral("/customer-profile/options")));
        QVERIFY(options.ok());
        const ProfileOptions loaded = ProfileOptions::read(*options.value);
        QVERIFY(!loaded.categories.empty());
        QVERIFY(!loaded.groups.isEmpty());

        // Made by hand because the block talks to the demo's service here, not to scripted routes.
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
        Editor editor;
        // Set before the block is built, which must take over the text the editor already holds.
        editor.city.setText(QStringLiteral("Sur"));
        CustomerProfileFields* fields = block(demo.api(), editor, column());
        // The options arrive later through the event loop; categories being there is the sign that
        // the load has finished.
        QVERIFY(spinUntil([&] { return !fields->state().options().categories.empty(); }, kPatienceMs));
        QCOMPARE(fields->cityField()->text(), QStringLiteral("Sur"));
        QVERIFY(fields->shownCitySuggestions().contains(QStringLiteral("Surat")));
        fields->cityField()->setText(QStringLiteral("Jodhpur"));
        QCOMPARE(editor.city.text(), QStringLiteral("Jodhpur"));
        // The city lives in the editor's own field and not in the map, so changing it does not
        // count as a profile change.
        QVERIFY(editor.told.isEmpty());

        // A missing value is shown as "Not specified", and showing it must not write anything into
        // the map.
        QCOMPARE(fields->businessType()->value(), std::optional<QString>(QStringLiteral("Not specified")));
        QVERIFY(!editor.profile->contains("businessType"));
        chooseLabel(fields->businessType(), QStringLiteral("Retailer and wholesaler"));
        // The map holds the short code "both", not the label that was chosen.
        QCOMPARE(dumped(*editor.profile), QStringLiteral("{\"businessType\":\"both\"}"));
        QCOMPARE(editor.told.size(), 1);

        QCOMPARE(fields->categoriesButton()->label(), QStringLiteral("Deals in: "));
        fields->categoriesButton()->click();
        ProfileValueChooser* chooser = shownChooser(*m_window);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Deals in"));
        const auto& [firstId, firstLabel] = loaded.categories.front();
        chooser->tick(firstId, true);
        chooser->applyButton()->click();
        // Applying is answered through the event loop, hence the wait. The count is two: one for
        // the business type, one for the categories.
        QTRY_COMPARE_WITH_TIMEOUT(editor.told.size(), 2, kPatienceMs);
        // Ids go into the map, while the button shows their labels.
        QCOMPARE(dumped(editor.profile->at("categoryIds")), dumped(Json::array({firstId.toStdString()})));
        QCOMPARE(fields->categoriesButton()->label(), QStringLiteral("Deals in: ") + firstLabel);

        // The owner sees the manager's button once there is a manager to open.
        QVERIFY(fields->manageButton()->isHidden());
        QVERIFY(fields->reloadButton()->isHidden());
        // The window lives until cleanup(), longer than the local demo and editor. The block uses
        // both, so it is deleted while they still exist.
        delete fields->parentWidget();
    }

    // Choosers: "Cancel" keeps the map, creation only with crm.categories, never for brands.
    void choosersAndGates_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("rights");
        QTest::newRow("with rights") << kAllRights << true;
        QTest::newRow("without rights") << kNoRights << false;
    }

    void choosersAndGates()
    {
        QFETCH(QString, access);
        QFETCH(bool, rights);
        openDialogWindow({1400, 900}, access.toUtf8().constData());
        m_routes->answer(QStringLiteral("/customer-profile/options"), 200, jsonBody(jsonLiteral(kOptions)));
        m_routes->answer(QStringLiteral("/customer-profile/categories"), 200, "{\"id\":\"c-new\"}");
        int managed = 0;
        // Plays the audience manager: it reports at once that X was deleted in favour of Y, then
        // finishes as if closed. The lambda is a coroutine with a capture, which is valid because
        // the lambda itself stays stored while it runs.
        profileCategoryManager() = [&managed](QWidget*, SalesApi&, CategoryDeleted onDeleted) -> QCoro::Task<void> {
            ++managed;
            onDeleted(QStringLiteral("c-x"), QStringLiteral("c-y"));
            co_return;
        };
        Editor editor;
        *editor.profile = jsonLiteral("{'categoryIds':['c-x','c-y','c-z'],'preferredBrands':['Zari']}");
        CustomerProfileFields* fields = block(*m_api, editor, column());
        QVERIFY(spinUntil([&] { return !fields->state().options().categories.empty(); }, kPatienceMs));
        QCOMPARE(fields->categoriesButton()->label(), QStringLiteral("Deals in: Ethnic, Denim, Kidswear"));
        QCOMPARE(fields->brandsButton()->label(), QStringLiteral("Preferred brands / stock groups: Zari"));
        QCOMPARE(fields->manageButton()->isHidden(), !rights);

        fields->categoriesButton()->click();
        ProfileValueChooser* chooser = shownChooser(*m_window);
        QVERIFY(chooser);
        chooser->searchEdit()->setText(QStringLiteral("Sportswear"));
        // "Sportswear" matches none of the categories, so the row for creating it depends on the
        // rights alone.
        QCOMPARE(chooser->createRow()->isHidden(), !rights);
        if (rights) {
            chooser->createRow()->click();
            // A new category is ticked as soon as the service has answered, and the search is
            // emptied so that the full list shows again.
            QTRY_VERIFY_WITH_TIMEOUT(chooser->chosen().contains(QStringLiteral("c-new")), kPatienceMs);
            QCOMPARE(chooser->searchEdit()->text(), QString());
            chooser->applyButton()->click();
            QTRY_COMPARE_WITH_TIMEOUT(editor.told.size(), 1, kPatienceMs);
            QCOMPARE(dumped(editor.profile->at("categoryIds")),
                     QStringLiteral("[\"c-x\",\"c-y\",\"c-z\",\"c-new\"]"));
            // The service returned just an id, so the label "Sportswear" comes from what was
            // typed.
            QCOMPARE(fields->categoriesButton()->label(), QStringLiteral("Deals in: Ethnic, Denim, Kidswear, Sportswear"));
        } else {
            chooser->cancelButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!chooser->isVisible(), kPatienceMs);
            // Lets a late answer arrive before the check that nothing was reported.
            deliverPosted();
            QVERIFY(editor.told.isEmpty());
        }

        fields->brandsButton()->click();
        chooser = shownChooser(*m_window);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Preferred brands / stock groups"));
        chooser->searchEdit()->setText(QStringLiteral("Indigo"));
        // Hidden in both rows of the test, even with all rights.
        QVERIFY(chooser->createRow()->isHidden());
        chooser->cancelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!chooser->isVisible(), kPatienceMs);
        QCOMPARE(dumped(editor.profile->at("preferredBrands")), QStringLiteral("[\"Zari\"]"));

        if (!rights) return;
        // The manager's deletion replaces X by Y, once; the options load again after it closed.
        const int loads = m_routes->countOf(QStringLiteral("/customer-profile/options"));
        // Both counts are taken before the click, so the checks below measure what the manager
        // alone caused.
        const int toldBefore = int(editor.told.size());
        fields->manageButton()->click();
        // Loading again is the last step after the manager closes, so once it is seen the
        // replacement has been made too.
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/customer-profile/options")), loads + 1, kPatienceMs);
        QCOMPARE(managed, 1);
        // The map held c-x, c-y, c-z and c-new. Replacing c-x by c-y, which is already there,
        // leaves three ids.
        QCOMPARE(dumped(editor.profile->at("categoryIds")), QStringLiteral("[\"c-y\",\"c-z\",\"c-new\"]"));
        QCOMPARE(int(editor.told.size()), toldBefore + 1);
    }

    // While a category is being created the chooser stays: outside click, Escape and its buttons wait.
    void chooserStaysWhileCreating()
    {
        openDialogWindow({1400, 900}, kAllRights);
        m_routes->answer(QStringLiteral("/customer-profile/options"), 200, jsonBody(jsonLiteral(kOptions)));
        // A held answer stays with the server until release() is called, which keeps the creation
        // pending as long as the test needs.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"id\":\"c-new\"}");
        held.held = true;
        (*m_routes)[QStringLiteral("/customer-profile/categories")] = held;
        Editor editor;
        CustomerProfileFields* fields = block(*m_api, editor, column());
        QVERIFY(spinUntil([&] { return !fields->state().options().categories.empty(); }, kPatienceMs));
        fields->categoriesButton()->click();
        ProfileValueChooser* chooser = shownChooser(*m_window);
        QVERIFY(chooser);
        chooser->searchEdit()->setText(QStringLiteral("Sportswear"));
        chooser->createRow()->click();
        // Waits until the request has reached the server; before that there would be nothing to
        // release.
        QVERIFY(spinUntil([&] { return m_routes->countOf(QStringLiteral("/customer-profile/categories")) == 1; },
                          kPatienceMs));
        QVERIFY(chooser->creating());
        QVERIFY(!chooser->applyButton()->isEnabled() && !chooser->cancelButton()->isEnabled());
        // The chooser itself receives clicks beside its panel, and a point close to its corner is
        // such a place.
        QTest::mouseClick(chooser, Qt::LeftButton, {}, QPoint(2, 2));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the chooser, so the result does not depend on which widget has the
        // focus.
        QCoreApplication::sendEvent(chooser, &escape);
        // Closing from code must be refused as well, not just by mouse and keyboard.
        chooser->reject();
        deliverPosted();
        QVERIFY(chooser->isVisible());

        // Requests are released by their index in the server's full list, which also holds the
        // options request, so the right one is found by its route.
        const auto& all = m_routes->server().requests();
        for (int i = 0; i < all.size(); ++i)
            if (ScriptedRoutes::routeOf(all.at(i)) == QLatin1String("/customer-profile/categories"))
                m_routes->server().release(i);
        QTRY_VERIFY_WITH_TIMEOUT(!chooser->creating(), kPatienceMs);
        QVERIFY(chooser->chosen().contains(QStringLiteral("c-new")));
        QTest::mouseClick(chooser, Qt::LeftButton, {}, QPoint(2, 2));  // an outside click now answers nothing
        QTRY_VERIFY_WITH_TIMEOUT(!chooser->isVisible(), kPatienceMs);
        // The chooser has closed by now; its answer gets its turn before the check that the editor
        // heard nothing.
        deliverPosted();
        QVERIFY(editor.told.isEmpty());
        // The created category keeps its label for the block even though nothing was applied.
        QCOMPARE(fields->state().options().categoryLabel(QStringLiteral("c-new")), QStringLiteral("Sportswear"));
    }

    // A failed load shows the reload button with its text; built-in cities still come.
    void failedLoadOffersReload()
    {
        openDialogWindow({800, 900}, kAllRights);
        m_routes->answer(QStringLiteral("/customer-profile/options"), 500, "{\"error\":\"Options are resting.\"}");
        Editor editor;
        CustomerProfileFields* fields = block(*m_api, editor, column());
        QTRY_VERIFY_WITH_TIMEOUT(!fields->reloadButton()->isHidden(), kPatienceMs);
        // The button's text is a fixed beginning followed by the service's own message.
        QCOMPARE(fields->reloadButton()->text(),
                 QStringLiteral("Reload category and brand choices: Options are resting."));
        // The field is empty, so every built-in city matches and the block's limit leaves 30 of
        // the 59.
        QCOMPARE(fields->shownCitySuggestions().size(), 30);
        QCOMPARE(fields->shownCitySuggestions().first(), QStringLiteral("Agra"));
        QVERIFY(editor.told.isEmpty());

        // Replaces the scripted answer for the same route, so the next load succeeds.
        m_routes->answer(QStringLiteral("/customer-profile/options"), 200, jsonBody(jsonLiteral(kOptions)));
        fields->reloadButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(fields->reloadButton()->isHidden(), kPatienceMs);
        QCOMPARE(int(fields->state().options().categories.size()), 3);
        fields->cityField()->setText(QStringLiteral("agra"));
        // The small "agra" comes from the service's cities, which shows that the suggestions use
        // the newly loaded options.
        QCOMPARE(fields->shownCitySuggestions(), QStringList({"Agra", "Prayagraj", "agra"}));
    }

    // A chooser's answer after the block went away is dropped.
    void answerAfterTheBlockIsDropped()
    {
        openDialogWindow({800, 900}, kAllRights);
        m_routes->answer(QStringLiteral("/customer-profile/options"), 200, jsonBody(jsonLiteral(kOptions)));
        Editor editor;
        CustomerProfileFields* fields = block(*m_api, editor, column());
        QVERIFY(spinUntil([&] { return !fields->state().options().categories.empty(); }, kPatienceMs));
        fields->categoriesButton()->click();
        ProfileValueChooser* chooser = shownChooser(*m_window);
        QVERIFY(chooser);
        chooser->tick(QStringLiteral("c-z"), true);
        // Removes the host and the block but not the chooser, which remains usable and is applied
        // next.
        delete fields->parentWidget();
        chooser->applyButton()->click();
        deliverPosted();
        QVERIFY(editor.told.isEmpty());
        // The answer must not reach the map either, although the editor still holds it.
        QVERIFY(!editor.profile->contains("categoryIds"));
    }

    void citySuggestionsStayOffTheField_data()
    {
        QTest::addColumn<bool>("nearTheBottom");
        QTest::newRow("room below") << false;
        QTest::newRow("no room below") << true;
    }

    // The list of cities opens under the whole field (or above it where the screen ends), never
    // over its label, text or frame.
    void citySuggestionsStayOffTheField()
    {
        QFETCH(bool, nearTheBottom);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        // The window fills the usable screen, so a field at its lower edge leaves no room for a
        // list beneath it.
        window.setGeometry(screen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
        // A stretch before the field pushes it to the bottom; the one after it, in the other case,
        // keeps it at the top.
        if (nearTheBottom) layout->addStretch(1);
        const CityField city = cityField(QStringLiteral("City"), QStringLiteral("Search a city or enter a new one"), &window);
        layout->addWidget(city.field);
        if (!nearTheBottom) layout->addStretch(1);
        // The field stands alone here, without a block, so the test fills the suggestions itself.
        city.model->setStringList({QStringLiteral("Agra"), QStringLiteral("Ahmedabad"), QStringLiteral("Amritsar"),
                                   QStringLiteral("Aurangabad"), QStringLiteral("Ajmer")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Typing needs the keyboard focus, which a line edit gets in an active window.
        window.activateWindow();
        city.field->lineEdit()->setFocus();
        // Typed as real keys, because a completer opens its list for edited text and not for text
        // set from code.
        QTest::keyClicks(city.field->lineEdit(), QStringLiteral("a"));
        QWidget* popup = city.completer->popup();
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kPatienceMs);
        // Lets pending moves and resizes of the list finish before its place is measured.
        deliverPosted();
        // Moved into screen coordinates, the ones a popup's geometry is given in, so the two
        // rectangles can be compared.
        const QRect field(city.field->frame()->mapToGlobal(QPoint()), city.field->frame()->size());
        const QRect list = popup->geometry();
        QVERIFY2(!list.intersects(field), qPrintable(QStringLiteral("list %1,%2 %3x%4 over field %5,%6 %7x%8")
                                                         .arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height())
                                                         .arg(field.x()).arg(field.y()).arg(field.width()).arg(field.height())));
        // QRect's bottom is its last row inside, so the strict comparison means no shared row: a
        // field starting at 800 needs a list that ends at 799 or above.
        if (nearTheBottom) QVERIFY(list.bottom() < field.top());
        else QVERIFY(list.top() > field.bottom());
        // The list lines up with the field's whole frame, not with the narrower text inside it.
        QCOMPARE(list.left(), field.left());
        QCOMPARE(list.width(), field.width());
        // The list is a window of its own: drawn over the window's picture where it stands.
        QImage picture = window.grab().toImage();
        {
            QPainter painter(&picture);
            // Taking away the window's origin turns screen coordinates into the picture's: a list
            // at 124,300 over a window at 100,50 is drawn at 24,250. The inner scope ends the
            // painting before the picture is saved.
            painter.drawPixmap(list.topLeft() - window.mapToGlobal(QPoint()), popup->grab());
        }
        saveShot(picture, QStringLiteral("customer-profile-city-list-%1").arg(nearTheBottom ? "above" : "below"));
        popup->hide();
    }

    void pictures()
    {
        for (const int width : {1400, 800}) {
            openDialogWindow({width, 900}, kAllRights);
            m_routes->answer(QStringLiteral("/customer-profile/options"), 200, jsonBody(jsonLiteral(kOptions)));
            // Does nothing, but its presence and the rights let the manage button appear in the
            // pictures.
            profileCategoryManager() = [](QWidget*, SalesApi&, CategoryDeleted) -> QCoro::Task<void> { co_return; };
            Editor editor;
            editor.city.setText(QStringLiteral("Ludhiana"));
            *editor.profile = jsonLiteral(
                "{'businessType':'retailer','categoryIds':['c-x','c-y','c-z','c-gone'],"
                "'preferredBrands':['Zari','Indigo Blue Denim Collection','Festive Silks','Cotton Basics',"
                "'Winter Woollens','Kidswear Classics','Linen Summer','Bridal Lehenga Studio','Zari']}");
            QWidget* host = column();
            CustomerProfileFields* fields = block(*m_api, editor, host);
            QVERIFY(spinUntil([&] { return !fields->state().options().categories.empty(); }, kPatienceMs));
            // Loaded options may still be changing the layout, so the picture waits until the
            // window is at rest.
            QVERIFY(spinUntil([&] { return stillForShot(*m_window); }, kPatienceMs));
            deliverPosted();
            saveShot(*m_window, QStringLiteral("customer-profile-%1").arg(width));
            // A long list is cut after three lines with an ellipsis.
            const QStringList lines = fields->brandsButton()->labelText()->shownLines(Size::questionWidth / 2);
            QCOMPARE(lines.size(), 3);
            // 0x2026 is the single ellipsis character, not three dots.
            QVERIFY(lines.last().endsWith(QChar(0x2026)));

            m_routes->answer(QStringLiteral("/customer-profile/options"), 500, "{\"error\":\"Options are resting.\"}");
            // Started directly, because the reload button is hidden after a successful load.
            fields->state().load();
            QTRY_VERIFY_WITH_TIMEOUT(!fields->reloadButton()->isHidden(), kPatienceMs);
            deliverPosted();
            saveShot(*m_window, QStringLiteral("customer-profile-failed-%1").arg(width));
            // cleanup() runs once after both widths, so each round closes its own window while its
            // editor still exists.
            closeDialogWindow();
        }
    }
};

QTEST_MAIN(TestCustomerProfile)
#include "test_customer_profile.moc"
