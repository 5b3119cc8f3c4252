// Article cards of the photo grid and the detailed list, as real widgets over a catalogue state
// talking to a scripted service: how many cards stand in a row, what a card shows for each
// permission, the photo count chip, the row text blocks, table or stacked cards by width and text
// size, ticking rows and the heading's tick box, cards and rows kept across redraws, and pictures
// of the grid and the list under $NABRU_SHOTS.
#include "api/sales_api.h"
#include "catalogue/article_card.h"
#include "kit/kit_clamped_text.h"
#include "catalogue/article_photo_tile.h"
#include "catalogue/article_rows.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_detail.h"
#include "catalogue/catalogue_grid.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_list_rows.h"
#include "catalogue/stock_status.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Route of the item list. init() scripts an empty page for it, and the detail test counts its
// requests to tell whether the page was loaded again.
constexpr auto kItems = "/catalogue/items";

// A believable wholesaler's article; `extra` adds or replaces fields.
Json article(const char* extra = "{}")
{
    // Many expected texts come from these numbers: 125050 paise reads as ₹1,250.50, 500 basis
    // points as 5.0%, and minQty 5 as "Minimum: 5". A change here has to be carried into the data
    // tables and the card tests.
    Json record = jsonLiteral(
        "{'id':'itm-0001','name':'Rayon Block Print A-Line Kurti','sku':'KUR-1007','category':'Kurtis',"
        "'audience':'women','sizes':['S','M','L','XL'],'colors':['Indigo','Rust'],'packingQuantity':5,'setOf':0,"
        "'description':'Block print a-line kurti in rayon with three-quarter sleeves.','unit':'piece','minQty':5,"
        "'pricePaise':125050,'taxBps':500,'taxConfigured':true,"
        "'stock':{'status':'available','available':42,'unit':'pcs'},'availabilityPolicy':'can_produce',"
        "'photoVersion':'','photos':[]}");
    const Json changes = jsonLiteral(extra);
    // The overlay is shallow. A nested object replaces the whole one, so a new 'stock' with status
    // 'shortage' no longer has the 42 available. A null in `extra` stays in the record as a null
    // and does not remove the key, which is how the rows for missing values are made.
    for (const auto& [key, value] : changes.items()) record[key] = value;
    return record;
}

// A page of different articles, as the demo workspace would show them.
std::vector<Json> demoPage()
{
    // Tests pick records by position as well as by id: [1] has a rate, a pinned note, a policy and
    // two photos, [4] has three photos, [5] has an audience the page does not know. Add new
    // articles at the end, and adjust the tests that expect 8 rows, or 7 after one is removed.
    return {
        article(),
        article("{'id':'itm-0002','name':'Banarasi Silk Zari Border Party Wear Saree','sku':'SAR-1014','category':'Sarees',"
                "'sizes':['Free Size'],'colors':['Wine','Gold'],'pricePaise':349900,'unit':'piece','taxBps':500,"
                "'note':{'text':'Hold two pieces for the Diwali order of Mehta Textiles.','pinned':true},"
                "'tallyWrite':{'status':'staged'},'availabilityPolicy':'stock_only',"
                "'photos':[{'id':'primary'},{'id':'photo-2'}]}"),
        article("{'id':'itm-0003','name':'Linen Blend Checked Casual Shirt','sku':'SHT-1021','category':'Shirts',"
                "'audience':'men','sizes':['38','40','42','44'],'pricePaise':0,'taxConfigured':false,"
                "'stock':{'status':'shortage','shortage':12,'unit':'pcs'},'tallyWrite':{'status':'synced'}}"),
        article("{'id':'itm-0004','name':'Cotton Lycra Ankle Leggings','sku':'LEG-1028','category':'Leggings',"
                "'sizes':'  ','unit':'dozen','minQty':1,'pricePaise':239900,'taxBps':1200,"
                "'stock':{'status':'out_of_stock','unit':'dozen'},'availabilityPolicy':'ask_owner',"
                "'note':{'text':'Ask Ravi before quoting.','pinned':false}}"),
        article("{'id':'itm-0005','name':'Printed Cotton Frock','sku':'Printed Cotton Frock','category':'Kids Wear',"
                "'audience':'children','sizes':['1-2Y','3-4Y','5-6Y'],'unit':'pack','pricePaise':45900,"
                "'photos':[{'id':'primary'},{'id':'photo-2'},{'id':'photo-3'}]}"),
        article("{'id':'itm-0006','name':'Round Neck Melange T-Shirt','sku':'TSH-1035','audience':'teens',"
                "'category':null,'description':null,'unit':'piece','pricePaise':27900,'stock':null}"),
        article("{'id':'itm-0007','name':'Chiffon Phulkari Dupatta','sku':'DUP-1042','category':'Dupattas',"
                "'sizes':['Free Size'],'packingQuantity':10,'pricePaise':64900}"),
        article("{'id':'itm-0008','name':'Satin Floral Night Suit','sku':'NGT-1049','category':'Nightwear',"
                "'sizes':['M','L','XL','XXL'],'pricePaise':59900,'taxBps':1250}"),
    };
}

// Collects the text of each label below the widget that is not hidden itself. isHidden() is used
// and not isVisible(), because the latter is false for everything in a tree that was never put on
// screen, as with the widget from articleInfo(). A label that is not hidden but sits in a hidden
// container is still listed.
QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->isHidden()) texts << label->text();
    return texts;
}

// isVisibleTo() asks whether the widget would be seen if `top` were shown, so cards can be checked
// without being shown. A null widget counts as not shown: a part the card never made and a part it
// hides give the same answer.
bool shownIn(const QWidget* widget, const QWidget* top)
{
    return widget && widget->isVisibleTo(top);
}

// Looks through the whole subtree, not just the direct children, and gives null when no child has
// both this type and this object name. The object names are therefore a contract between the
// widgets and these tests: renaming one in a card makes the lookup here come back empty.
template <typename T>
T* named(const QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

// Each test, and each row of a data table, runs between its own init() and cleanup(), so it starts
// with a new window and no state. A test makes its state with state(), builds widgets over it, and
// either hands them to the window through shown() or keeps them in local variables. Rights are
// scripted with useAccess() and are read by the same state from then on.
class TestCatalogueCards : public DialogFixture
{
    Q_OBJECT

private:
    // Lives as long as the test object, so one data root serves all tests, while the window and
    // the state are made anew for each.
    TemporaryDataRoot m_home;
    // Handed to each new state. init() sets it back to an empty object, so a test does not depend
    // on what the one before left in it.
    Json m_map = Json::object();
    // Cards and lists are built over a reference to this state and read it later, for example in
    // refreshSelection(). It has to outlive them, which is why cleanup() drops the window first.
    std::unique_ptr<CatalogueBrowserState> m_state;

    // Grants exactly these permissions through the service's access record.
    void useAccess(const char* access)
    {
        // The answer has to be scripted before the call below fetches it. A test may do this again
        // halfway: a page that exists already follows the new rights, as the teammate tests show.
        m_routes->answer(QStringLiteral("/access"), 200, jsonBody(jsonLiteral(access)));
        // A failing QVERIFY returns from this helper only. The failure is recorded, but the
        // calling test runs on with the rights it had before.
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
    }

    // Each call destroys the state made before, and references to it go stale with it. Call it
    // once in a test, before the first widget is made. With `owner` false, what the page allows
    // depends on the access record from useAccess().
    CatalogueBrowserState& state(bool owner = true)
    {
        m_state = std::make_unique<CatalogueBrowserState>(*m_api, m_map, owner);
        return *m_state;
    }

    // A widget shown in the test window at a width, laid out at the height it asks for.
    template <typename W>
    W* shown(W* widget, int width)
    {
        // The window takes ownership, so tests create widgets with plain `new` and never delete
        // them. setParent() also hides a widget, so it has to be shown again below even if it was
        // visible before.
        widget->setParent(m_window.get());
        widget->move(0, 0);
        // heightForWidth() can be -1 for a widget whose height does not depend on its width, and 0
        // for one without content; the lower bound of 1 keeps a real size in either case.
        widget->resize(width, std::max(1, widget->heightForWidth(width)));
        // The qualified call reaches QWidget's own show() even if W declares a member of the same
        // name.
        widget->QWidget::show();
        QApplication::processEvents();
        // The height is asked for again because the first answer came before the widget was shown
        // and its pending layout events had run.
        widget->resize(width, std::max(1, widget->heightForWidth(width)));
        QApplication::processEvents();
        return widget;
    }

    // Null while no detail is open. The tests use that both to wait for the panel and to prove
    // that a click did not open one.
    CatalogueDetail* openDetail() const { return m_window->window()->findChild<CatalogueDetail*>(); }

    void closeDetails()
    {
        for (CatalogueDetail* detail : m_window->findChildren<CatalogueDetail*>()) detail->reject();
        // Lets the work queued by reject() run first, so that the wait below sees a reload that
        // has been started by it.
        QApplication::processEvents();
        // A closed panel reloads the page: let that load end before the page goes.
        spinUntil([this] { return !m_state || !m_state->loading(); }, kPatienceMs);
    }

    // The page's picture: the widget on the page background with room around it. Like the page,
    // the widget is made inside its parent and filled there.
    template <typename W>
    void shoot(int width, const QString& name)
    {
        // Parented to the window, so the host goes with it if the comparison below fails and
        // returns before the delete.
        auto* host = new QWidget(m_window.get());
        // A child widget does not paint a background of its own by default. With this set it fills
        // itself with the palette's Window colour, which is why the page tone is put there.
        host->setAutoFillBackground(true);
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, tone(Palette::page));
        host->setPalette(palette);
        auto* column = new QVBoxLayout(host);
        // The 24 on either side are the 48 added to the host's size below: a width of 1400 needs a
        // host of 1448.
        column->setContentsMargins(24, 24, 24, 24);
        auto* widget = new W(*m_state, host);
        column->addWidget(widget);
        // Takes up any spare height, so the widget is not pulled taller than it asks to be.
        column->addStretch(1);
        host->resize(width + 48, 400);
        host->show();
        widget->setItems(demoPage());
        // Two passes, because the first height is asked for before the new items have been laid
        // out at the final width. The second pass measures again after the events have run.
        for (int pass = 0; pass < 2; ++pass) {
            host->resize(width + 48, widget->heightForWidth(width) + 48);
            QApplication::processEvents();
        }
        // Guards the picture's name and the arithmetic with the margins: if the host's size and
        // the margins stop matching, the test fails before a picture of the wrong width is saved.
        QCOMPARE(widget->width(), width);
        saveShot(*host, name);
        // Deleted at once, as cardsShot() calls this four times and the hosts would otherwise pile
        // up in the same window.
        delete host;
    }

private slots:
    // Runs once before the first init(), so every window and widget is made with the kit theme
    // already applied.
    void initTestCase()
    {
        applyKitTheme();
        SalesApi::scaleTimeLimitsForTests(0.05);
    }

    // Runs before each test and each data row. The empty page matters to tests that open a detail:
    // closing it loads the page again, and that request finds a valid answer.
    void init()
    {
        // Leaves room for the lists 1400 wide that the mouse tests click in. Tests that only
        // measure may go wider, like the row of 2400 in the list form table, as a child can be
        // resized beyond its window.
        openDialogWindow({1500, 900});
        (*m_routes)[kItems] = ScriptedAnswer::json(200, R"({"items":[],"total":0})");
        m_map = Json::object();
    }

    // The order matters. Details are closed while the window and the state both still exist, then
    // the widgets go with the window, then the state they refer to is closed and destroyed, and
    // only then is the fixture taken down on whose API object the state was built.
    void cleanup()
    {
        closeDetails();
        m_window.reset();
        // Tests of plain functions, such as tableColumns(), never make a state, so this can be
        // null.
        if (m_state) m_state->close();
        m_state.reset();
        closeDialogWindow();
    }

    // The widths stand in pairs on both sides of each limit: above 1000 there are four columns,
    // from 701 to 1000 three, from 441 to 700 two, and up to 440 one.
    void gridColumnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1001") << 1001 << 4;
        QTest::newRow("1000") << 1000 << 3;
        QTest::newRow("701") << 701 << 3;
        QTest::newRow("700") << 700 << 2;
        QTest::newRow("441") << 441 << 2;
        QTest::newRow("440") << 440 << 1;
    }

    // Checks the rule twice, first as a plain function and then by the positions of the cards in a
    // real grid, so the two cannot drift apart.
    void gridColumnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(catalogueGridColumns(width), columns);

        // The real grid puts that many cards in its first row, 16 apart, filling the width.
        CataloguePhotoGrid* grid = shown(new CataloguePhotoGrid(state()), width);
        const std::vector<Json> page = demoPage();
        grid->setItems(page);
        // shown() measured the grid while it was empty, so it needs its new height once the eight
        // cards are in.
        grid->resize(width, grid->heightForWidth(width));
        QApplication::processEvents();
        const int top = grid->card("itm-0001")->geometry().top();
        int inFirstRow = 0;
        // Cards in the first row share the top edge of the first card. At a width of 700, itm-0001
        // and itm-0002 match and the count is 2.
        for (const Json& record : page) inFirstRow += grid->card(qs(record["id"]))->geometry().top() == top ? 1 : 0;
        QCOMPARE(inFirstRow, columns);
        // The last card of the first row has the index columns - 1, so at 701 with three columns
        // this is itm-0003.
        const QRect last = grid->card(qs(page[size_t(columns - 1)]["id"]))->geometry();
        // QRect::right() is left + width - 1, hence the 1 added here and the 1 taken off in the
        // gap below. The card must end exactly at the grid's edge even where the width does not
        // divide evenly.
        QCOMPARE(last.right() + 1, width);
        // With a single column the second card stands below the first, so there is no gap beside
        // it to measure.
        if (columns > 1) QCOMPARE(grid->card(qs(page[1]["id"]))->geometry().left() - grid->card("itm-0001")->geometry().right() - 1, 16);
    }

    void cardWidthAtOneThousand()
    {
        // Three cards have two gaps of 16 between them, which leaves 968 to share: 322.67 for each
        // card.
        QCOMPARE(catalogueCardWidth(1000), (1000 - 32) / 3.0);
        CataloguePhotoGrid* grid = shown(new CataloguePhotoGrid(state()), 1000);
        grid->setItems(demoPage());
        QApplication::processEvents();
        for (const char* id : {"itm-0001", "itm-0002", "itm-0003"}) {
            // Real cards have whole pixels, so some round down and some up: 322 + 323 + 323 makes
            // the 968 again. Demanding one width for all three would fail.
            const int cardWidth = grid->card(QString::fromLatin1(id))->width();
            QVERIFY2(cardWidth == 322 || cardWidth == 323, qPrintable(QString::number(cardWidth)));
        }
        // A photo area is a square as wide as the card.
        auto* card = grid->card("itm-0001");
        // The base article has an empty photo list and a blank photoVersion, so this photo area
        // shows its placeholder text.
        auto* photo = card->findChild<CataloguePhoto*>();
        QVERIFY(photo);
        QCOMPARE(photo->width(), card->width());
        QCOMPARE(photo->height(), photo->width());
        QCOMPARE(photo->placeholderText(), QString("No photo yet"));
    }

    // Redraws must reuse cards by article id, whatever the order of the page, and must let go of
    // the cards whose article has left.
    void gridKeepsCardsById()
    {
        CataloguePhotoGrid* grid = shown(new CataloguePhotoGrid(state()), 1200);
        std::vector<Json> page = demoPage();
        grid->setItems(page);
        // A QPointer turns null when its widget is deleted. Here it tells a card that was kept
        // from a new one made in its place.
        QPointer<ArticleCard> first = grid->card("itm-0001");
        QPointer<ArticleCard> second = grid->card("itm-0002");

        // A new copy of the page, in another order and with one changed name, keeps every card.
        std::reverse(page.begin(), page.end());
        // The page has just been reversed, so its last entry is itm-0001.
        page.back()["name"] = "Rayon Kurti, new name";
        grid->setItems(page);
        QCOMPARE(grid->card("itm-0001"), first.data());
        QCOMPARE(named<ClampedText>(first, "articleName")->text(), QString("Rayon Kurti, new name"));
        // itm-0008 is now first on the page. Its card must have moved to the top left corner, not
        // only kept its identity.
        QCOMPARE(grid->card("itm-0008")->pos(), QPoint(0, 0));

        page.erase(std::remove_if(page.begin(), page.end(), [](const Json& r) { return r["id"] == "itm-0002"; }), page.end());
        grid->setItems(page);
        QCOMPARE(grid->cardCount(), 7);
        QVERIFY(!grid->card("itm-0002"));
        // The card is gone from the grid's lookup at once, but the widget may be destroyed only in
        // a later turn of the event loop, so this waits.
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), kPatienceMs);
    }

    // `extra` is laid over the base article and `rates` stands for the right to see rates. The
    // other three columns are the expected results of the three functions that make a row's text.
    void rowTextBlocks_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QStringList>("rate");
        QTest::addColumn<QStringList>("terms");
        // A setOf of 0 is a value and is written as 0. The rows below show that only missing or
        // blank values become a dash.
        const QString full = "Size: S, M, L, XL\nColours: Indigo, Rust\nPieces per box: 5\nSet of: 0";
        QTest::newRow("full record") << "{}" << true << full << QStringList{"₹1,250.50", "/ piece"}
                                     << QStringList{"Minimum: 5", "Tax: 5.0%"};
        QTest::newRow("without rates") << "{}" << false << full << QStringList{"Rates hidden"} << QStringList{"Minimum: 5"};
        // Text of spaces only, null and the empty string all give a dash. ' M ' is not blank and
        // is written as it came, with its spaces, so two spaces follow "Set of:".
        QTest::newRow("blanks and missing values")
            << "{'sizes':'   ','colors':null,'packingQuantity':'','setOf':' M '}" << true
            << "Size: —\nColours: —\nPieces per box: —\nSet of:  M " << QStringList{"₹1,250.50", "/ piece"}
            << QStringList{"Minimum: 5", "Tax: 5.0%"};
        QTest::newRow("no attributes at all") << "{'sizes':[],'colors':[]}" << true
                                              << "Size: —\nColours: —\nPieces per box: 5\nSet of: 0"
                                              << QStringList{"₹1,250.50", "/ piece"} << QStringList{"Minimum: 5", "Tax: 5.0%"};
        // In the list a rate of 0 is written out, while a card leaves it away;
        // cardShowsWhatTheOwnerMaySee() holds the other half of this rule.
        QTest::newRow("rate of 0 is a rate") << "{'pricePaise':0}" << true << full << QStringList{"₹0.00", "/ piece"}
                                             << QStringList{"Minimum: 5", "Tax: 5.0%"};
        QTest::newRow("missing rate and tax are not set") << "{'pricePaise':null,'taxBps':null}" << true << full
                                                          << QStringList{"Not set", "/ piece"}
                                                          << QStringList{"Minimum: 5", "Tax: Not set"};
        // Only a number counts as a rate. The text '1200' is not converted to ₹12.00 but reads as
        // if no rate had been set.
        QTest::newRow("rate sent as text is not a rate") << "{'pricePaise':'1200'}" << true << full
                                                         << QStringList{"Not set", "/ piece"}
                                                         << QStringList{"Minimum: 5", "Tax: 5.0%"};
        QTest::newRow("1800 basis points") << "{'taxBps':1800}" << true << full << QStringList{"₹1,250.50", "/ piece"}
                                           << QStringList{"Minimum: 5", "Tax: 18.0%"};
        // 1250 basis points are 12.5%, and 12345600 paise are 123456 rupees, grouped the Indian
        // way: the last three digits together, then pairs, so ₹1,23,456.00.
        QTest::newRow("1250 basis points") << "{'taxBps':1250,'pricePaise':12345600}" << true << full
                                           << QStringList{"₹1,23,456.00", "/ piece"}
                                           << QStringList{"Minimum: 5", "Tax: 12.5%"};
        // The flag wins over the number: 1800 basis points are present but must not be shown while
        // the tax is marked as not configured.
        QTest::newRow("tax not configured") << "{'taxBps':1800,'taxConfigured':false}" << true << full
                                            << QStringList{"₹1,250.50", "/ piece"} << QStringList{"Minimum: 5", "Tax: Not set"};
        // Only an explicit false means not configured. A null flag leaves the 1200 basis points in
        // force, shown as 12.0%.
        QTest::newRow("missing configuration counts as configured") << "{'taxBps':1200,'taxConfigured':null}" << true
                                                                    << full << QStringList{"₹1,250.50", "/ piece"}
                                                                    << QStringList{"Minimum: 5", "Tax: 12.0%"};
        // Without the right to see rates the tax entry is left out altogether. "Tax: Not set"
        // would already tell the reader something about the tax.
        QTest::newRow("no tax without rates") << "{'taxConfigured':false,'minQty':12}" << false << full
                                              << QStringList{"Rates hidden"} << QStringList{"Minimum: 12"};
    }

    void rowTextBlocks()
    {
        QFETCH(QString, extra);
        QFETCH(bool, rates);
        QFETCH(QString, attributes);
        QFETCH(QStringList, rate);
        QFETCH(QStringList, terms);
        // The bytes from toUtf8() live until the end of this statement. That is long enough,
        // because article() returns a record of its own.
        const Json record = article(extra.toUtf8().constData());
        QCOMPARE(articleAttributes(record), attributes);
        QCOMPARE(articleRate(record, rates), rate);
        QCOMPARE(articleTerms(record, rates), terms);
    }

    // The expected lines are in order: name, code, group, audience, and then the note if there is
    // one to show.
    void articleInfoLines_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("code differs from name") << true << "{}"
                                                << QStringList{"Rayon Block Print A-Line Kurti", "Code: KUR-1007", "Kurtis", "Women"};
        // When the code equals the name the code line is dropped, as it would only repeat the line
        // above. A missing group keeps its line and shows a dash.
        QTest::newRow("code equals name, no group") << true << "{'sku':'Rayon Block Print A-Line Kurti','category':null}"
                                                    << QStringList{"Rayon Block Print A-Line Kurti", "—", "Women"};
        QTest::newRow("unknown audience") << true << "{'audience':'teens'}"
                                          << QStringList{"Rayon Block Print A-Line Kurti", "Code: KUR-1007", "Kurtis", "Unclassified"};
        // The list writes "Note:" whether or not the note is pinned. Only the card tells the two
        // apart.
        QTest::newRow("pinned note reads as a note") << true << "{'note':{'text':'Reorder in March','pinned':true}}"
                                                     << QStringList{"Rayon Block Print A-Line Kurti", "Code: KUR-1007", "Kurtis",
                                                                    "Women", "Note: Reorder in March"};
        // A note object with empty text counts as no note, so its pinned flag has no effect.
        QTest::newRow("empty note") << true << "{'note':{'text':'','pinned':true}}"
                                    << QStringList{"Rayon Block Print A-Line Kurti", "Code: KUR-1007", "Kurtis", "Women"};
        // The same kind of note that the owner sees stays out for a teammate, without leaving an
        // empty line behind.
        QTest::newRow("teammate without note rights") << false << "{'note':{'text':'Reorder in March'}}"
                                                      << QStringList{"Rayon Block Print A-Line Kurti", "Code: KUR-1007", "Kurtis", "Women"};
        QTest::newRow("markup stays text") << true << "{'name':'<b>Bold</b> kurti'}"
                                           << QStringList{"<b>Bold</b> kurti", "Code: KUR-1007", "Kurtis", "Women"};
    }

    void articleInfoLines()
    {
        QFETCH(bool, owner);
        QFETCH(QString, extra);
        QFETCH(QStringList, lines);
        // The widget is made without a parent, so the test owns it and destroys it before
        // cleanup() takes the state away.
        std::unique_ptr<QWidget> info(articleInfo(state(owner), article(extra.toUtf8().constData())));
        QCOMPARE(labelTexts(info.get()), lines);
        // A QLabel guesses its format by default and would render a name like <b>Bold</b> as bold
        // text. Every label that shows article data has to be set to plain text.
        for (const QLabel* label : info->findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // Follows one card per demo article, so the index in the checks below is the position in
    // demoPage(). The cards are never put on screen; visibility is judged relative to the card.
    void cardShowsWhatTheOwnerMaySee()
    {
        auto& page = state();
        const std::vector<Json> records = demoPage();
        std::vector<std::unique_ptr<ArticleCard>> cards;
        for (const Json& record : records) {
            cards.push_back(std::make_unique<ArticleCard>(page, record));
            // Laid out at a fixed width of 320, with the height the card asks for at that width.
            cards.back()->resize(320, cards.back()->heightForWidth(320));
        }
        // Reads a named part as text, whichever of the three text widgets it is. "(hidden)" stands
        // for a part that is missing or hidden, and "(shown)" for a visible part without text of
        // its own, so all parts can be compared in the same way.
        const auto text = [&](int i, const char* name) {
            auto* widget = cards[size_t(i)]->findChild<QWidget*>(QString::fromLatin1(name));
            if (!shownIn(widget, cards[size_t(i)].get())) return QStringLiteral("(hidden)");
            if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
            if (auto* figure = qobject_cast<FigureText*>(widget)) return figure->text();
            if (auto* clamped = qobject_cast<ClampedText*>(widget)) return clamped->text();
            return QStringLiteral("(shown)");
        };
        QCOMPARE(text(0, "articleName"), QString("Rayon Block Print A-Line Kurti"));
        QCOMPARE(text(0, "articleCaption"), QString("KUR-1007 · Women"));
        QCOMPARE(text(0, "articleRate"), QString("₹1,250.50"));
        QCOMPARE(text(0, "articleSize"), QString("Size: S, M, L, XL"));
        QCOMPARE(text(0, "articleNote"), QString("(hidden)"));
        QCOMPARE(text(0, "tallyTag"), QString("(hidden)"));
        // The base article's policy is can_produce, which has no tag for the owner; only the
        // stock-only and ask-owner articles below show one.
        QCOMPARE(text(0, "policyTag"), QString("(hidden)"));
        QCOMPARE(text(0, "stockHidden"), QString("(hidden)"));
        QCOMPARE(cards[0]->findChild<StockStatus*>("articleStock")->line()->text(), QString("Available: 42 pcs"));
        QVERIFY(shownIn(named<QWidget>(cards[0].get(), "articleTick"), cards[0].get()));

        // Pinned note, a staged Tally write and a stock-only policy.
        QCOMPARE(text(1, "articleNote"), QString("PINNED NOTE · Hold two pieces for the Diwali order of Mehta Textiles."));
        QCOMPARE(text(1, "tallyTag"), QString("Pending Sync Catalogue"));
        QCOMPARE(named<Tag>(cards[1].get(), "tallyTag")->color(), tone(Palette::warning));
        QCOMPARE(text(1, "policyTag"), QString("Stock only"));
        QCOMPARE(named<Tag>(cards[1].get(), "policyTag")->color(), tone(Palette::warning));
        // A rate of 0 is no rate on a card; a synced write reads in green.
        QCOMPARE(text(2, "articleRate"), QString("(hidden)"));
        QCOMPARE(text(2, "tallyTag"), QString("Tally: synced"));
        QCOMPARE(named<Tag>(cards[2].get(), "tallyTag")->color(), tone(Palette::primary));
        // Blank sizes show no size line; an unpinned note and the slate "Ask owner".
        QCOMPARE(text(3, "articleSize"), QString("(hidden)"));
        QCOMPARE(text(3, "articleNote"), QString("NOTE · Ask Ravi before quoting."));
        QCOMPARE(text(3, "policyTag"), QString("Ask owner"));
        QCOMPARE(named<Tag>(cards[3].get(), "policyTag")->color(), QColor(0x47, 0x55, 0x69));
        // A custom audience that the page does not know is unclassified.
        QCOMPARE(text(5, "articleCaption"), QString("TSH-1035 · Unclassified"));

        // A note without `pinned` is pinned.
        ArticleCard unmarked(page, article("{'note':{'text':'Call before dispatch'}}"));
        QCOMPARE(named<ClampedText>(&unmarked, "articleNote")->text(), QString("PINNED NOTE · Call before dispatch"));

        // Ticked articles have the green border.
        page.selection().ids = {"itm-0002"};
        // The ids were written straight into the state, so the cards are told by hand. The
        // unticked card is refreshed as well, to show that it keeps its plain border.
        cards[1]->refreshSelection();
        cards[0]->refreshSelection();
        QCOMPARE(cards[1]->currentBorder(), tone(Palette::primary));
        QCOMPARE(cards[0]->currentBorder(), tone(Palette::border));
        QVERIFY(named<QCheckBox>(cards[1].get(), "articleTick")->isChecked());
    }

    void cardForATeammateWithoutRights()
    {
        // This record is chosen below because it has a rate, a note, a policy and two photos. What
        // is missing on the card is therefore due to the rights and not to the data.
        useAccess("{'role':'sales','permissions':{'catalogue.view':false,'catalogue.rates':false,'catalogue.stock':false}}");
        auto& page = state(false);
        QVERIFY(!page.canSelect());
        ArticleCard card(page, demoPage()[1]);
        card.resize(320, card.heightForWidth(320));
        const auto isShown = [&](const char* name) { return shownIn(named<QWidget>(&card, name), &card); };
        QVERIFY(!isShown("articleRate"));
        QVERIFY(!isShown("articleNote"));
        QVERIFY(!isShown("policyTag"));
        QVERIFY(!isShown("articleTick"));
        QVERIFY(!isShown("articleStock"));
        // The stock line is not just left out: a label takes its place, so the reader knows that
        // there is something they may not see.
        QVERIFY(isShown("stockHidden"));
        QCOMPARE(named<QLabel>(&card, "stockHidden")->text(), QString("Stock hidden"));
        // The photo count needs no permission.
        QVERIFY(isShown("photoCountChip"));

        // The booking policy shows with either of its permissions.
        useAccess("{'role':'sales','permissions':{'orders.stock_show_policy':true}}");
        // The page is the same as above, but the card is new and reads the rights as they are now.
        // Only the policy permission is granted this time, without the right to view the
        // catalogue, and that is enough for the tag.
        ArticleCard policy(page, demoPage()[1]);
        QVERIFY(shownIn(named<QWidget>(&policy, "policyTag"), &policy));
    }

    // The chip appears from two photos on. It changes from a plain count to "ticked of all" only
    // if the article is ticked and a choice of photos is stored for it.
    void photoCountChip_data()
    {
        QTest::addColumn<QString>("photos");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("chip");
        QTest::newRow("one photo") << "[{'id':'primary'}]" << false << "" << "(hidden)";
        QTest::newRow("main photo only") << "[]" << false << "" << "(hidden)";
        QTest::newRow("two photos") << "[{'id':'primary'},{'id':'photo-2'}]" << false << "" << "2 photos";
        // Two of the three photos are chosen on a ticked article, which gives 2/3.
        QTest::newRow("three, two ticked") << "[{'id':'primary'},{'id':'photo-2'},{'id':'photo-3'}]" << true
                                           << "['primary','photo-3']" << "2/3 ticked";
        QTest::newRow("three, selected without a choice") << "[{'id':'primary'},{'id':'photo-2'},{'id':'photo-3'}]" << true
                                                          << "" << "3 photos";
        // The stored choice remains while the article is unticked, but the chip ignores it and
        // shows the plain count.
        QTest::newRow("choice kept for an unticked article") << "[{'id':'primary'},{'id':'photo-2'},{'id':'photo-3'}]"
                                                             << false << "['primary']" << "3 photos";
    }

    void photoCountChip()
    {
        QFETCH(QString, photos);
        QFETCH(bool, ticked);
        QFETCH(QString, chosen);
        QFETCH(QString, chip);
        auto& page = state();
        Json record = article();
        record["photos"] = jsonLiteral(photos.toUtf8().constData());
        // An empty photo list gets a photoVersion, which makes the article one that has a main
        // photo but no list. The other rows leave it blank and rely on their lists.
        record["photoVersion"] = photos == "[]" ? "3" : "";
        // The selection is filled in before the card is made, so the card starts with it and needs
        // no refresh.
        if (ticked) page.selection().ids = {"itm-0001"};
        if (!chosen.isEmpty()) page.selection().photosByProduct["itm-0001"] = jsonLiteral(chosen.toUtf8().constData());
        ArticleCard card(page, record);
        auto* button = named<QAbstractButton>(&card, "photoCountChip");
        // shownIn() is asked first and is false for null, so the text is read only from a chip
        // that exists.
        QCOMPARE(shownIn(button, &card) ? button->text() : QString("(hidden)"), chip);
    }

    void photoChipTicksOnlyAnUntickedArticle()
    {
        auto& page = state();
        // The fifth article has three photos, so its chip is there to be pressed. The card is
        // really shown because the mouse events need a visible widget.
        ArticleCard* card = shown(new ArticleCard(page, demoPage()[4]), 320);
        auto* chip = named<QAbstractButton>(card, "photoCountChip");
        QVERIFY(chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(page.selection().ids, QStringList{"itm-0005"});
        // Ticked already: choosing photos is not offered here, and the press opens nothing else.
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(page.selection().ids, QStringList{"itm-0005"});
        // Runs anything the presses may have queued, so a panel that opens with a delay would be
        // found by the check below.
        QApplication::processEvents();
        QVERIFY(!openDetail());
    }

    // The chip only informs a teammate who may view but not tick: it is visible, yet a press
    // neither ticks the article nor opens the detail.
    void photoChipWithoutTickingDoesNothing()
    {
        useAccess("{'role':'sales','permissions':{'catalogue.view':true}}");
        auto& page = state(false);
        ArticleCard* card = shown(new ArticleCard(page, demoPage()[4]), 320);
        auto* chip = named<QAbstractButton>(card, "photoCountChip");
        QVERIFY(chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(page.selection().ids.isEmpty());
        QVERIFY(!openDetail());
    }

    void cardClickOpensTheDetailAndReloadsAfter()
    {
        auto& page = state();
        ArticleCard* card = shown(new ArticleCard(page, demoPage()[0]), 320);
        // The tick box ticks and opens nothing; so does the plate around it.
        auto* tick = named<QCheckBox>(card, "articleTick");
        QTest::mouseClick(tick, Qt::LeftButton);
        QCOMPARE(page.selection().ids, QStringList{"itm-0001"});
        // The point lies near the corner of the plate, outside the box itself. The article was
        // ticked by the click before, so this one unticks it.
        QTest::mouseClick(tick->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(page.selection().ids.isEmpty());
        QApplication::processEvents();
        QVERIFY(!openDetail());

        QTest::mouseClick(named<QWidget>(card, "articleName"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(openDetail(), kPatienceMs);
        // Opening the detail must not load the list. The single request counted below therefore
        // comes from closing it.
        QCOMPARE(m_routes->countOf(kItems), 0);
        openDetail()->reject();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kItems), 1, kPatienceMs);
    }

    // Rules match on an article field and give a label and a colour. They differ in what they
    // leave out or get wrong: a target, the label, the # before the colour, a usable colour. The
    // checks at the end go through these cases one by one.
    void rowRuleTags()
    {
        (*m_routes)["/quarn/runtime"] = ScriptedAnswer::json(
            200, jsonBody(jsonLiteral("{'rowRules':["
                                      "{'condition':{'target':'article','field':'category','equals':'Sarees'},"
                                      "'action':{'flagLabel':'Festive pick','badgeColor':'AD5445'}},"
                                      "{'condition':{'field':'category','equals':'Shirts'},'action':{'flagLabel':'','badgeColor':'123456'}},"
                                      "{'condition':{'field':'category','equals':'Leggings'},"
                                      "'action':{'flagLabel':'Slow mover','badgeColor':'#1D7A7A'}},"
                                      "{'condition':{'field':'category','equals':'Kurtis'},'action':{'flagLabel':'Bestseller','badgeColor':'red'}}]}")));
        (*m_routes)["/catalogue/preferences"] = ScriptedAnswer::json(200, R"({"view":"grid"})");
        auto& page = state();
        // This saree matches the first rule, but the rules are fetched only by open(), so a card
        // made earlier has no tag.
        ArticleCard before(page, demoPage()[1]);
        QVERIFY(!shownIn(named<QWidget>(&before, "ruleTag"), &before));
        page.open();
        QTRY_VERIFY_WITH_TIMEOUT(page.quarnRuntime().has_value(), kPatienceMs);
        // open() also loads the page. That load has to end too before the cards are compared.
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), kPatienceMs);

        // Makes a new card for each record, as the rules are now known, and gives an empty text
        // with an invalid colour where no tag is shown.
        const auto tagOf = [&](const Json& record) {
            auto card = std::make_unique<ArticleCard>(page, record);
            auto* tag = named<Tag>(card.get(), "ruleTag");
            return shownIn(tag, card.get()) ? std::pair{tag->text(), tag->color()} : std::pair{QString(), QColor()};
        };
        const std::vector<Json> records = demoPage();
        // A colour of six hex digits is accepted without a leading #.
        QCOMPARE(tagOf(records[1]), std::pair(QString("Festive pick"), QColor(0xAD, 0x54, 0x45)));
        // A rule with an empty label gives no tag, even though it matches and its colour is well
        // formed.
        QCOMPARE(tagOf(records[2]), std::pair(QString(), QColor()));
        QCOMPARE(tagOf(records[3]), std::pair(QString("Slow mover"), QColor(0x1D, 0x7A, 0x7A)));
        // 'red' is not a hex colour, so the tag keeps its label and falls back to the primary
        // tone.
        QCOMPARE(tagOf(records[0]), std::pair(QString("Bestseller"), tone(Palette::primary)));
        QCOMPARE(tagOf(records[6]), std::pair(QString(), QColor()));
    }

    // The scale is the text size divided by 14. At 19 (about 1.36) a width of 1000 still gives a
    // table; at 20 (about 1.43) the list is stacked at any width, as the row of 2400 shows.
    void listFormByWidthAndTextSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("table");
        QTest::newRow("wide") << 1400 << 1.0 << true;
        QTest::newRow("exactly 1000") << 1000 << 1.0 << true;
        QTest::newRow("999") << 999 << 1.0 << false;
        QTest::newRow("narrow") << 800 << 1.0 << false;
        QTest::newRow("text to 19") << 1000 << 19 / 14.0 << true;
        QTest::newRow("text to 20") << 1000 << 20 / 14.0 << false;
        QTest::newRow("text to 20, very wide") << 2400 << 20 / 14.0 << false;
    }

    void listFormByWidthAndTextSize()
    {
        QFETCH(int, width);
        QFETCH(qreal, scale);
        QFETCH(bool, table);
        QCOMPARE(catalogueListIsTable(width, scale), table);

        auto* list = new CatalogueDetailedList(state());
        list->setTextScale(scale);
        list->setItems(demoPage());
        shown(list, width);
        QCOMPARE(list->tableForm(), table);
        QCOMPARE(list->rowCount(), 8);
        // The two forms use different row classes, so the cast tells which one was built and not
        // only what the list says about itself.
        QCOMPARE(bool(qobject_cast<ListTableRow*>(list->row("itm-0001"))), table);
        QCOMPARE(bool(list->findChild<ListTableHeading*>()), table);
        // Switching form keeps the articles.
        list->setTextScale(table ? 1.5 : 1.0);
        list->resize(1400, list->heightForWidth(1400));
        QApplication::processEvents();
        QCOMPARE(list->rowCount(), 8);
        QCOMPARE(list->tableForm(), !table);
    }

    void tableColumns()
    {
        // Outer margins of 12, 16 between columns, 64 for the open column, shares for the rest.
        const ListColumnBoxes ticked = catalogueListColumns(1400, true);
        QCOMPARE(ticked[size_t(ListColumn::Tick)].left, 12);
        QCOMPARE(ticked[size_t(ListColumn::Open)].width, 64);
        QCOMPARE(ticked[size_t(ListColumn::Open)].left + 64, 1400 - 12);
        // What is left to share out: 1400 less the two margins (24), the open column (64), the
        // tick column (24) and seven gaps of 16 (112), which is 1176.
        const int shared = 1400 - 24 - 64 - 24 - 16 * 7;
        // Info has 2.8 of 11.7 shares, about 281.4 of the 1176, and Terms has 1.5, about 150.8.
        // Columns are whole pixels, so a difference of up to 1 is allowed.
        QVERIFY(std::abs(ticked[size_t(ListColumn::Info)].width - shared * 2.8 / 11.7) <= 1);
        QVERIFY(std::abs(ticked[size_t(ListColumn::Terms)].width - shared * 1.5 / 11.7) <= 1);
        // The gaps are checked exactly: rounding may change a column by a pixel but must not eat
        // into the space between two columns.
        for (int i = 1; i < kListColumnCount; ++i)
            QCOMPARE(ticked[size_t(i)].left - (ticked[size_t(i - 1)].left + ticked[size_t(i - 1)].width), 16);

        const ListColumnBoxes plain = catalogueListColumns(1400, false);
        // Without ticking, the tick column loses its width and the gap after it as well, so Info
        // starts right at the margin.
        QCOMPARE(plain[size_t(ListColumn::Tick)].width, 0);
        QCOMPARE(plain[size_t(ListColumn::Info)].left, 12);
        QCOMPARE(plain[size_t(ListColumn::Open)].left + 64, 1400 - 12);
    }

    // An empty `access` means the owner. Each list of entries is the expected menu of one heading,
    // in order.
    void headingSortMenusFollowRights_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("rateEntries");
        QTest::addColumn<QStringList>("termsEntries");
        QTest::newRow("all rights") << "" << QStringList{"Article / group", "Size / packing", "Stock", "Rate · ex GST", "Terms", "Description"}
                                    << QStringList{"Rate: ascending", "Rate: descending", "Unit: ascending", "Unit: descending"}
                                    << QStringList{"Minimum: ascending", "Minimum: descending", "Tax: ascending", "Tax: descending"};
        // Losing a right removes its sort entries and not always the whole menu: Rate keeps the
        // sort by unit and Terms the one by minimum, while Stock has nothing left and becomes
        // plain text.
        QTest::newRow("no rates or stock")
            << "{'role':'sales','permissions':{'catalogue.view':true,'catalogue.rates':false,'catalogue.stock':false}}"
            << QStringList{"Article / group", "Size / packing", "Rate · ex GST", "Terms", "Description"}
            << QStringList{"Unit: ascending", "Unit: descending"} << QStringList{"Minimum: ascending", "Minimum: descending"};
    }

    void headingSortMenusFollowRights()
    {
        QFETCH(QString, access);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, rateEntries);
        QFETCH(QStringList, termsEntries);
        if (!access.isEmpty()) useAccess(access.toUtf8().constData());
        auto* list = new CatalogueDetailedList(state(access.isEmpty()));
        list->setItems(demoPage());
        shown(list, 1400);
        auto* heading = list->findChild<ListTableHeading*>();
        QVERIFY(heading);
        QStringList sorted;
        QHash<QString, QStringList> entries;
        for (QWidget* button : heading->findChildren<QWidget*>("catalogue-sort-heading")) {
            // The tool tip reads "Sort " and the heading, so the part after the prefix is the
            // heading's text and serves as the key for its menu entries.
            const QString label = button->toolTip().mid(QString("Sort ").size());
            sorted << label;
            for (const QAction* action : button->findChild<QMenu*>()->actions()) entries[label] << action->text();
        }
        QCOMPARE(sorted, headings);
        QCOMPARE(entries.value("Rate · ex GST"), rateEntries);
        QCOMPARE(entries.value("Terms"), termsEntries);
        QCOMPARE(entries.value("Article / group"),
                 (QStringList{"Article: ascending", "Article: descending", "Group: ascending", "Group: descending",
                              "Audience: ascending", "Audience: descending"}));
        // Headings without a menu are plain text; each heading stands over its column.
        QStringList plainTexts;
        // Only direct children are taken. Labels inside the sort buttons would otherwise count as
        // plain headings.
        for (const QLabel* label : heading->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) plainTexts << label->text();
        QVERIFY(plainTexts.contains("Open"));
        // Stock is either a sort button or plain text, never both and never missing.
        QCOMPARE(plainTexts.contains("Stock"), !headings.contains("Stock"));
        // Whether there is a tick column has to be taken from the list, as it shifts all the other
        // columns.
        const ListColumnBoxes boxes = catalogueListColumns(1400, list->headingTick() != nullptr);
        for (QWidget* button : heading->findChildren<QWidget*>("catalogue-sort-heading"))
            QVERIFY(std::any_of(boxes.begin(), boxes.end(),
                                [&](const ListColumnBox& box) { return button->geometry().right() + 1 == box.left + box.width; }));
    }

    // Goes through every way to tick in the table: the row, a text inside it, its box and the
    // heading. The selection in the state and the boxes have to agree after each step.
    void tableTickingAndTheHeadingTick()
    {
        auto& page = state();
        auto* list = new CatalogueDetailedList(page);
        const std::vector<Json> all = demoPage();
        const std::vector<Json> rows{all[0], all[1], all[2]};
        list->setItems(rows);
        shown(list, 1400);
        QVERIFY(list->tableForm());
        QCheckBox* heading = list->headingTick();
        QVERIFY(heading);
        QCOMPARE(heading->checkState(), Qt::Unchecked);

        // A click anywhere on a row toggles it; the heading shows a dash for some.
        ListEntry* first = list->row("itm-0001");
        // 300 from the right edge is clear of the open column, which takes up the last 76 with its
        // margin, and of the tick box on the left.
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() - 300, first->height() / 2));
        QCOMPARE(page.selection().ids, QStringList{"itm-0001"});
        QVERIFY(first->ticked());
        QVERIFY(first->tickBox()->isChecked());
        QCOMPARE(heading->checkState(), Qt::PartiallyChecked);
        // The click lands on a label inside the row and must still reach the row, which unticks
        // the article again.
        QTest::mouseClick(named<QWidget>(first, "articleAttributes"), Qt::LeftButton);
        QVERIFY(page.selection().ids.isEmpty());
        // A click on the box has to count once. If the row handled it as well, the article would
        // be ticked and unticked at the same press.
        QTest::mouseClick(list->row("itm-0002")->tickBox(), Qt::LeftButton);
        QCOMPARE(page.selection().ids, QStringList{"itm-0002"});

        // The heading ticks the unticked rows, then unticks them all.
        QTest::mouseClick(heading, Qt::LeftButton);
        // Ids keep the order of ticking: itm-0002 was there already, and the missing ones are
        // added behind it in row order.
        QCOMPARE(page.selection().ids, (QStringList{"itm-0002", "itm-0001", "itm-0003"}));
        QCOMPARE(heading->checkState(), Qt::Checked);
        QTest::mouseClick(heading, Qt::LeftButton);
        QVERIFY(page.selection().ids.isEmpty());
        QCOMPARE(heading->checkState(), Qt::Unchecked);

        // The open button opens the article and ticks nothing.
        QTest::mouseClick(first->openButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(openDetail(), kPatienceMs);
        QVERIFY(page.selection().ids.isEmpty());
        QCOMPARE(first->openButton()->toolTip(), QString("Open article"));
    }

    void listWithoutTicking()
    {
        // Grants what is needed to see every cell, so that ticking is the only thing this teammate
        // lacks.
        useAccess("{'role':'sales','permissions':{'catalogue.view':true,'catalogue.rates':true,'catalogue.stock':true}}");
        auto& page = state(false);
        auto* list = new CatalogueDetailedList(page);
        list->setItems(demoPage());
        shown(list, 1400);
        QVERIFY(list->tableForm());
        QVERIFY(!list->headingTick());
        ListEntry* first = list->row("itm-0001");
        QVERIFY(!first->tickBox());
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
        QVERIFY(page.selection().ids.isEmpty());
        // Without rates or stock rights the cells say so.
        QCOMPARE(labelTexts(named<QWidget>(first, "articleRate")), (QStringList{"₹1,250.50", "/ piece"}));
        useAccess("{'role':'sales','permissions':{'catalogue.view':true,'catalogue.rates':false,'catalogue.stock':false}}");
        // The records are equal to the ones set before, yet the cells must change. A row therefore
        // has to take the rights into account, not just the record, when it decides whether to
        // rebuild.
        list->setItems(demoPage());
        QCOMPARE(list->row("itm-0001"), first);
        // The row's old cells go with the next turn of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(labelTexts(named<QWidget>(first, "articleRate")), (QStringList{"Rates hidden"}), kPatienceMs);
        QCOMPARE(named<QLabel>(first, "stockHidden")->text(), QString("Stock hidden"));
        // The tax has gone together with the rate, while the minimum stays.
        QCOMPARE(named<QLabel>(first, "articleTerms")->text(), QString("Minimum: 5"));
    }

    void stackedCards()
    {
        auto& page = state();
        auto* list = new CatalogueDetailedList(page);
        list->setItems(demoPage());
        shown(list, 800);
        QVERIFY(!list->tableForm());
        // These sizes are two spaces, so the attributes below start with a dash, while colours and
        // packing come from the base article.
        ListEntry* leggings = list->row("itm-0004");
        QCOMPARE(named<QLabel>(leggings, "articleDescription")->text(),
                 QString("Description: Block print a-line kurti in rayon with three-quarter sleeves."));
        QCOMPARE(named<QLabel>(list->row("itm-0006"), "articleDescription")->text(), QString("Description: —"));
        QCOMPARE(named<QLabel>(leggings, "articleAttributes")->text(),
                 QString("Size: —\nColours: Indigo, Rust\nPieces per box: 5\nSet of: 0"));
        QCOMPARE(named<QLabel>(leggings, "articleTerms")->text(), QString("Minimum: 1\nTax: 12.0%"));
        QCOMPARE(named<QLabel>(list->row("itm-0003"), "articleTerms")->text(), QString("Minimum: 5\nTax: Not set"));
        QCOMPARE(labelTexts(named<QWidget>(list->row("itm-0003"), "articleRate")), (QStringList{"₹0.00", "/ piece"}));
        // The tick box ticks; a click elsewhere on a stacked card does not.
        QTest::mouseClick(leggings->tickBox(), Qt::LeftButton);
        QCOMPARE(page.selection().ids, QStringList{"itm-0004"});
        // The article stays ticked. In the table the same click would have unticked it.
        QTest::mouseClick(named<QWidget>(leggings, "articleAttributes"), Qt::LeftButton);
        QCOMPARE(page.selection().ids, QStringList{"itm-0004"});
        // The heading belongs to the table, so stacked cards offer no box to tick them all.
        QVERIFY(!list->headingTick());
    }

    void listUpdatesInPlace()
    {
        auto& page = state();
        auto* list = new CatalogueDetailedList(page);
        std::vector<Json> rows = demoPage();
        list->setItems(rows);
        shown(list, 1400);
        QPointer<ListEntry> first = list->row("itm-0001");
        QPointer<ListEntry> second = list->row("itm-0002");
        // Watches a cell inside the row. The row could stay the same while its contents are
        // rebuilt, and only this pointer would notice.
        QPointer<QWidget> firstAttributes = named<QWidget>(first.data(), "articleAttributes");

        // The same records again rebuild nothing.
        list->setItems(rows);
        QCOMPARE(list->row("itm-0001"), first.data());
        QCOMPARE(named<QWidget>(first.data(), "articleAttributes"), firstAttributes.data());

        // A changed record is shown by the same row; a gone one leaves.
        rows[0]["sizes"] = "Free Size";
        rows.erase(rows.begin() + 1);
        list->setItems(rows);
        QCOMPARE(list->row("itm-0001"), first.data());
        QCOMPARE(list->rowCount(), 7);
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), kPatienceMs);
        // QTRY looks the label up again on each attempt. That is needed because the row's old
        // cells can stay for another turn of the event loop and be found first.
        QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(first.data(), "articleAttributes")->text(),
                     QString("Size: Free Size\nColours: Indigo, Rust\nPieces per box: 5\nSet of: 0"), kPatienceMs);

        // Rows grow with their content but stand at least 108 high.
        for (const Json& record : rows) QVERIFY(list->row(qs(record["id"]))->height() >= 108);
        Json longText = article("{'id':'itm-0100','description':'Long description. Long description. Long description. "
                                "Long description. Long description. Long description. Long description. Long description. "
                                "Long description. Long description. Long description. Long description.'}");
        rows.push_back(longText);
        list->setItems(rows);
        // The new row adds to the height of the list, so the list is resized to what it now asks
        // for before the row is measured.
        list->resize(1400, list->heightForWidth(1400));
        QApplication::processEvents();
        QVERIFY(list->row("itm-0100")->height() > 108);
    }

    // One plainly ticked article and one with two of its three photos chosen, so the pictures show
    // the green border and the "2/3 ticked" chip.
    void cardsShot()
    {
        auto& page = state();
        page.selection().ids = {"itm-0002", "itm-0005"};
        page.selection().photosByProduct["itm-0005"] = Json::array({"primary", "photo-3"});
        // 1400 gives a grid of four columns and the list as a table, 800 a grid of three and the
        // list as stacked cards.
        for (const int width : {1400, 800}) {
            shoot<CataloguePhotoGrid>(width, QStringLiteral("catalogue-cards-grid-%1").arg(width));
            shoot<CatalogueDetailedList>(width, QStringLiteral("catalogue-cards-list-%1").arg(width));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestCatalogueCards)
#include "test_catalogue_cards.moc"
