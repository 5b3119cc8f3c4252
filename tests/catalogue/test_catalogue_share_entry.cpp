// Where the catalogue opens sharing, as real widgets against a scripted service: "Share <n>
// selected" and what the share dialog is given, the selection the dialog's operations change,
// and "Delete audience" opening the manager with the filter following each deletion.
#include "api/sales_api.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_facets.h"
#include "catalogue/catalogue_filter_controls.h"
#include "catalogue/catalogue_selection_bar.h"
#include "kit/kit_forms.h"
#include "sharing/recipients/audience_manager.h"
#include "sharing/share_dialog/share_dialog_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/visible_widgets.h"
#include "support/test_kit_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Route keys for the scripted service. The same strings script an answer and count or list the
// requests received, so one constant serves both sides of a check. The deletion route ends in the
// audience's id, so it has to match the "aud-festive" used in the maps and answers below.
const QString kItems = QStringLiteral("/catalogue/items");
const QString kAudiences = QStringLiteral("/catalogue/audiences");
const QString kFestive = QStringLiteral("/catalogue/audiences/aud-festive");

// Grants viewing and sharing but not classifying, so it serves as the positive case for the share
// button and the negative case for "Delete audience".
constexpr auto kSharer = "{'role':'staff','permissions':{'catalogue.view':true,'catalogue.share':true}}";

// Ids and names both derive from i. For example, article(2, 3) is "a2", named "Article 2", with
// photos "primary", "ph2" and "ph3".
Json article(int i, int photos = 1)
{
    Json record = {{"id", "a" + std::to_string(i)}, {"name", "Article " + std::to_string(i)}, {"category", "Shirts"}};
    Json list = Json::array();
    for (int p = 1; p <= photos; ++p)
        list.push_back({{"id", p == 1 ? "primary" : "ph" + std::to_string(p)}, {"version", "v1"}, {"label", "Photo"}});
    record["photos"] = list;
    return record;
}

// The total equals the number of items given, so the answer describes a catalogue that fits in one
// response.
QByteArray pageOf(const std::vector<Json>& items)
{
    Json answer = {{"items", Json(items)}, {"total", items.size()}, {"archivedCount", 0}, {"categories", {"Shirts"}}};
    return jsonBody(answer);
}

// Picks an entry the way a user would. When the label is missing, QVERIFY2 fails the test but
// returns only from this helper, so the calling test runs on to its next check.
void choose(Dropdown* choice, const QString& label)
{
    const int index = int(choice->options().indexOf(label));
    QVERIFY2(index >= 0, qPrintable(label));
    // QComboBox emits activated only for user interaction, not for setCurrentIndex, so the signal
    // is emitted by hand.
    choice->comboBox()->setCurrentIndex(index);
    emit choice->comboBox()->activated(index);
}

// Returns null when the bar has no share button, which is how the tests recognise that sharing is
// not offered.
QPushButton* shareButton(QWidget* bar)
{
    return bar->findChild<QPushButton*>(QStringLiteral("catalogue-share-selected"));
}

}  // namespace

// Each test builds a page with openPage or continuePage, then drives its state, bars or dropdowns
// directly. The share dialog itself never opens here: the opener stores its arguments, and the
// tests call the stored operations as the dialog would.
class TestCatalogueShareEntry : public DialogFixture
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    // Declared before m_state, which is constructed from it, so it is destroyed after it.
    Json m_map;
    std::unique_ptr<CatalogueBrowserState> m_state;
    // Empty until the opener has run, so it tells whether the share button did anything.
    std::optional<CatalogueShareSetup> m_setup;
    QWidget* m_openedOver = nullptr;

    // The page loaded once from the scripted service, with the share dialog's opener watched.
    CatalogueBrowserState& openPage(const char* access, bool owner, std::vector<Json> items)
    {
        openDialogWindow({1400, 900}, access);
        // The answers are scripted before open(), because opening this page sends requests.
        m_routes->answer(kItems, 200, pageOf(items));
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200, R"({"rules":[]})");
        m_map = Json::object();
        m_state = std::make_unique<CatalogueBrowserState>(*m_api, m_map, owner);
        // Clears any earlier setup, so a value found later comes from this page.
        m_setup.reset();
        // Moves the setup out and finishes without waiting for anything, so to the page the dialog
        // has closed at once, while its operations stay callable through m_setup.
        m_state->setShareDialogOpener([this](QWidget* page, CatalogueShareSetup setup) -> QCoro::Task<void> {
            m_openedOver = page;
            m_setup = std::move(setup);
            co_return;
        });
        m_state->open();
        // Both conditions matter: loading() alone could be false before the first load has
        // finished, and loadedOnce() says nothing about a load still running.
        spinUntil([this] { return m_state->loadedOnce() && !m_state->loading(); }, kPatienceMs);
        return *m_state;
    }

    // A page continued from the shell's map: opening it sends nothing.
    CatalogueBrowserState& continuePage(Json map)
    {
        openDialogWindow({1400, 900});
        // Not needed for opening, but a later reload asks for it, as when the audience manager
        // closes.
        m_routes->answer(kItems, 200, pageOf({article(1)}));
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200, R"({"rules":[]})");
        m_map = std::move(map);
        // Set after the caller's map is moved in, so every continued page counts as loaded
        // whatever the map says.
        m_map["loaded"] = true;
        m_state = std::make_unique<CatalogueBrowserState>(*m_api, m_map, true);
        m_state->open();
        return *m_state;
    }

    // The bar in a holder of the page's colour, 800 wide, at the height its rows ask for.
    void barPicture(QWidget& bar, const QString& name)
    {
        QWidget holder;
        holder.setAutoFillBackground(true);
        QPalette palette = holder.palette();
        palette.setColor(QPalette::Window, tone(Palette::page));
        holder.setPalette(palette);
        auto* column = new QVBoxLayout(&holder);
        column->setContentsMargins(20, 20, 20, 20);
        // Remembered first, because adding the bar to the layout makes the holder its parent.
        QWidget* parent = bar.parentWidget();
        column->addWidget(&bar);
        holder.setFixedWidth(800);
        // The height is asked for at the fixed width, since rows may wrap; it includes the
        // layout's 20 pixel margins.
        holder.resize(800, column->totalHeightForWidth(800));
        holder.show();
        deliverPosted();
        saveShot(holder, name);
        column->removeWidget(&bar);
        // The bar must leave the holder before the holder is destroyed at the end of this scope. A
        // widget deletes its children, and the caller's unique_ptr would then delete the bar a
        // second time.
        bar.setParent(parent);
    }

private slots:
    void initTestCase() { applyKitTheme(); }

    // Runs after every test and every data row, also after a failed check. The page is closed and
    // destroyed before the window goes.
    void cleanup()
    {
        if (m_state) m_state->close();
        m_state.reset();
        closeDialogWindow();
    }

    // Shown with the share right, enabled once something is selected and the page is not loading.
    void shareButtonFollowsRightsAndSelection_data()
    {
        // An empty access string becomes a null pointer in the test, which stands for no access
        // map at all.
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner without an access map") << QString() << true << true;
        QTest::newRow("catalogue.share") << QString::fromLatin1(kSharer) << false << true;
        QTest::newRow("catalogue.approve") << "{'role':'staff','permissions':{'catalogue.approve':true}}" << false << true;
        QTest::newRow("bulk edit only") << "{'role':'staff','permissions':{'catalogue.bulk_edit':true}}" << false << false;
    }

    void shareButtonFollowsRightsAndSelection()
    {
        QFETCH(QString, access);
        QFETCH(bool, owner);
        QFETCH(bool, shown);
        // Keeps the bytes alive while openPage reads them through constData().
        const QByteArray rights = access.toUtf8();
        CatalogueBrowserState& state = openPage(access.isEmpty() ? nullptr : rights.constData(), owner,
                                                {article(1), article(2)});
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, m_window.get()));
        QCOMPARE(shareButton(bar.get()) != nullptr, shown);
        // Without the right there is no button, and the checks below would dereference null.
        if (!shown) return;
        QCOMPARE(shareButton(bar.get())->text(), QStringLiteral("Share 0 selected"));
        QVERIFY(!shareButton(bar.get())->isEnabled());
        // click() does nothing on a disabled button, so the opener must not have run.
        shareButton(bar.get())->click();
        QVERIFY(!m_setup);

        state.selectArticle(state.items()[1], true);
        bar.reset(catalogueSelectionBar(state, m_window.get()));
        QCOMPARE(shareButton(bar.get())->text(), QStringLiteral("Share 1 selected"));
        QVERIFY(shareButton(bar.get())->isEnabled());

        // A load in progress holds it.
        ScriptedAnswer held = ScriptedAnswer::json(200, pageOf({article(1)}));
        // The server keeps this answer back until release(), which leaves the page loading for as
        // long as the checks need.
        held.held = true;
        (*m_routes)[kItems] = held;
        // The count so far is also the index of the next request. With two requests received, at 0
        // and 1, the held one is number 2, so release(sent) frees exactly that one.
        const int sent = m_routes->server().count();
        state.load();
        QVERIFY(state.loading());
        bar.reset(catalogueSelectionBar(state, m_window.get()));
        QVERIFY(!shareButton(bar.get())->isEnabled());
        // The request has to have arrived before its answer can be released.
        QVERIFY(m_routes->server().waitForRequests(sent + 1));
        m_routes->server().release(sent);
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
    }

    // The dialog gets the client, the ids in ticking order, every cached name, the ticked photos
    // still there, "plain"; its operations take ids out and put them back while the page is open.
    void shareOpensTheDialogWithTheSelection()
    {
        CatalogueBrowserState& state = openPage(kSharer, false, {article(1), article(2, 3), article(3, 2)});
        // Ticked against the page order: a3, a2, a1. Unticking a1 leaves a3, a2, the order
        // expected in articleIds.
        state.selectArticle(state.items()[2], true);
        state.selectArticle(state.items()[1], true);
        state.selectArticle(state.items()[0], true);
        state.selectArticle(state.items()[0], false);  // unticked, but its record stays cached
        // Article a2 has primary, ph2 and ph3, so "gone" drops out and ph3, primary remain in the
        // order picked. For a3 nothing valid remains, so it gets no entry at all.
        state.selection().photosByProduct["a2"] = {"ph3", "gone", "primary"};
        state.selection().photosByProduct["a3"] = {"gone"};
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, m_window.get()));
        QCOMPARE(shareButton(bar.get())->text(), QStringLiteral("Share 2 selected"));
        barPicture(*bar, QStringLiteral("catalogue-selection-share-800"));
        shareButton(bar.get())->click();
        QVERIFY(spinUntil([&] { return m_setup.has_value(); }, kPatienceMs));

        QCOMPARE(m_openedOver, m_window.get());
        QCOMPARE(m_setup->api.data(), m_api.get());
        QCOMPARE(m_setup->articleIds, (QStringList{"a3", "a2"}));
        QCOMPARE(m_setup->articleLabels,
                 (QHash<QString, QString>{{"a1", "Article 1"}, {"a2", "Article 2"}, {"a3", "Article 3"}}));
        QCOMPARE(m_setup->selectedPhotos, (QHash<QString, QStringList>{{"a2", {"ph3", "primary"}}}));
        QCOMPARE(m_setup->priceFormat, QStringLiteral("plain"));
        QVERIFY(!m_setup->initialCustomer && !m_setup->initialFields && !m_setup->includePhotos);

        state.selectArticle(state.items()[0], true);
        state.selection().selectedPage = 0;
        // The selection is a3, a2, a1 at this point. Confirming a2 and a1 leaves a3 and drops a2's
        // picked photos, but a2's cached record stays.
        m_setup->onConfirmed({"a2", "a1"});
        QCOMPARE(state.selection().ids, QStringList{"a3"});
        QVERIFY(!state.selection().photosByProduct.contains("a2"));
        QVERIFY(state.selection().records.contains("a2"));
        // a3 is still selected and is neither repeated nor moved; a1 and a2 are appended in the
        // order given.
        m_setup->onUnfinished({"a1", "a3", "a2"});
        QCOMPARE(state.selection().ids, (QStringList{"a3", "a1", "a2"}));
        // Nothing reloads when the dialog closes.
        QCOMPARE(m_routes->countOf(kItems), 1);

        // Once the page closed, the dialog's operations change nothing.
        state.close();
        // The state object still exists until cleanup, so these calls are valid; a3 must stay and
        // a9 must not appear.
        m_setup->onConfirmed({"a3"});
        m_setup->onUnfinished({"a9"});
        QCOMPARE(state.selection().ids, (QStringList{"a3", "a1", "a2"}));
    }

    // Sent cards leave a "Selected only" view on a page that still holds articles.
    void confirmedIdsKeepTheSelectedPageInRange()
    {
        std::vector<Json> items;
        for (int i = 1; i <= 50; ++i) items.push_back(article(i));
        CatalogueBrowserState& state = openPage(kSharer, false, items);
        state.selectThisPage();
        state.toggleSelectedOnly();
        state.selection().selectedPage = 1;
        // Fifty selected articles at 48 to a page leave two on the second page, index 1.
        QCOMPARE(state.visibleItems().size(), size_t(2));
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, m_window.get()));
        shareButton(bar.get())->click();
        QVERIFY(spinUntil([&] { return m_setup.has_value(); }, kPatienceMs));
        // Removes exactly the two articles on page 1. The 48 left fill page 0, so staying on page
        // 1 would show an empty view.
        m_setup->onConfirmed({"a49", "a50"});
        QCOMPARE(state.selection().ids.size(), 48);
        QCOMPARE(state.selection().selectedPage, 0);
        QCOMPARE(state.visibleItems().size(), size_t(48));
    }

    // The Audience filter offers "Delete audience" next to "Add audience" to those who classify.
    void deleteEntryForThoseWhoClassify_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("offered");
        QTest::newRow("owner") << QString() << true;
        QTest::newRow("classify") << "{'role':'staff','permissions':{'catalogue.classify':true}}" << true;
        QTest::newRow("share only") << QString::fromLatin1(kSharer) << false;
    }

    void deleteEntryForThoseWhoClassify()
    {
        QFETCH(QString, access);
        QFETCH(bool, offered);
        const QByteArray rights = access.toUtf8();
        CatalogueBrowserState& state = openPage(access.isEmpty() ? nullptr : rights.constData(), access.isEmpty(),
                                                {article(1)});
        const Json choices = audienceChoices(state);
        QCOMPARE(choices.contains(kDeleteAudienceKey), offered);
        QCOMPARE(choices.contains(kAddAudienceKey), offered);
        if (offered) {
            QCOMPARE(choices.at(kDeleteAudienceKey), Json("Delete audience"));
            // The deletion entry has to be the last of all the choices.
            QCOMPARE(qs(std::prev(choices.end()).key()), QString::fromLatin1(kDeleteAudienceKey));
        }
    }

    // "Delete audience" opens the manager; the deleted filter goes to "all" and page 0, the
    // classification moves to the replacement; the page loads when the manager closes.
    void deletingTheFilteredAudience()
    {
        Json audiences = {{"all", "All audiences"}, {"men", "Men"}, {"women", "Women"}, {"unclassified", "Unclassified"},
                          {"aud-festive", "Festive"}};
        // Starts on page 2 with the filter on the audience to be deleted, so the return to page 0
        // and to "all" is visible.
        CatalogueBrowserState& state = continuePage({{"audience", "aud-festive"}, {"page", 2}, {"total", 400},
                                                     {"audiences", audiences}});
        state.setClassifyAudience(QStringLiteral("aud-festive"));
        QCOMPARE(state.page(), 2);
        m_routes->answer(kAudiences, 200,
                         R"({"audiences":{"men":"Men","women":"Women","unclassified":"Unclassified","aud-festive":"Festive"},)"
                         R"("custom":[{"id":"aud-festive","name":"Festive","count":12,"updatedAt":"2026-12-01T10:00:00.000Z"}]})");
        m_routes->answer(kFestive, 200, R"({"reassigned":12})");

        auto* choice = qobject_cast<Dropdown*>(catalogueSelect(state, m_window.get(), FilterSelect::Audience, "aud-festive",
                                                               audienceChoices(state), {}, m_window.get()));
        QVERIFY(choice);
        choose(choice, QStringLiteral("Delete audience"));
        // The entry is an action, not a filter value: choosing it raises the picker revision, and
        // the dropdown shows "Festive" rather than "Delete audience".
        QCOMPARE(state.audiencePickerRevision(), 1);
        QCOMPARE(choice->value(), std::optional<QString>(QStringLiteral("Festive")));
        AudienceManager* manager = nullptr;
        // The assignment inside the condition is intended: it keeps the pointer, and null means
        // the dialog is not open yet.
        QVERIFY(spinUntil([&] { return (manager = openDialog<AudienceManager>(QStringLiteral("audience-manager"))); },
                          kPatienceMs));
        QVERIFY(spinUntil([&] { return !manager->state().busy() && manager->rows().size() == 1; }, kPatienceMs));
        // Opening the manager alone leaves the filter untouched.
        QCOMPARE(state.filters().audience.key(), QStringLiteral("aud-festive"));

        manager->rows().front()->findChild<QToolButton*>(QStringLiteral("audience-delete"))->click();
        AudienceDeleteDialog* confirm = nullptr;
        QVERIFY(spinUntil([&] {
            return (confirm = openDialog<AudienceDeleteDialog>(QStringLiteral("audience-delete-dialog")));
        }, kPatienceMs));
        choose(confirm->choice(), QStringLiteral("Women"));
        // Replaced before the delete click, so the manager's next read of the list no longer
        // contains Festive.
        m_routes->answer(kAudiences, 200, R"({"audiences":{"men":"Men","women":"Women","unclassified":"Unclassified"},"custom":[]})");
        confirm->deleteButton()->click();
        QVERIFY(spinUntil([&] { return state.filters().audience.key() == QLatin1String("all"); }, kPatienceMs));
        QCOMPARE(state.page(), 0);
        QCOMPARE(state.classifyAudience(), QStringLiteral("women"));
        // One read when the manager opened and one after the deletion.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kAudiences) == 2 && !manager->state().busy(); }, kPatienceMs));

        // Counted after the deletion has settled, so the increase awaited below belongs to closing
        // the manager.
        const int loadsBefore = m_routes->countOf(kItems);
        manager->doneButton()->click();
        QVERIFY(spinUntil([&] { return m_routes->countOf(kItems) > loadsBefore && !state.loading(); }, kPatienceMs));
        // No load after the deletion asked for the deleted audience, the reload on the change included.
        for (const ReceivedRequest& sent : m_routes->sentTo(kItems)) {
            const QUrlQuery query = queryOf(sent);
            QCOMPARE(query.queryItemValue(QStringLiteral("audience")), QStringLiteral("all"));
            QCOMPARE(query.queryItemValue(QStringLiteral("page")), QStringLiteral("0"));
        }
        // Deleted while the state it was built on still exists; cleanup destroys the state before
        // closing the window that is the dropdown's parent.
        delete choice;
    }

    // A deletion of another audience leaves the filter and the page where they were.
    void deletingAnotherAudience()
    {
        CatalogueBrowserState& state = continuePage({{"audience", "men"}, {"page", 1}, {"total", 400}});
        // Calls the state directly, without the manager. The replacement "women" must not reach
        // the classification, which was on "unclassified" and not on the deleted audience.
        state.audienceDeleted(QStringLiteral("aud-festive"), QStringLiteral("women"));
        QCOMPARE(state.filters().audience.key(), QStringLiteral("men"));
        QCOMPARE(state.page(), 1);
        QCOMPARE(state.classifyAudience(), QStringLiteral("unclassified"));
    }
};

QTEST_MAIN(TestCatalogueShareEntry)
#include "test_catalogue_share_entry.moc"
