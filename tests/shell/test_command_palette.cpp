// The command palette: the shell's commands under their gates, the entries made of the snapshot's
// articles and customers, the filter and its limits, the keys, and the palette widget over a
// window and over the real shell.
#include "api/sales_api.h"
#include "shell/command_palette.h"
#include "shell/palette_model.h"
#include "kit/theme.h"
#include "shell/workspace.h"
#include "api/workspace_state.h"
#include "support/await_task.h"
#include "support/test_kit_support.h"
#include "kit/kit_section_dialogs.h"
#include "support/data_root.h"
#include "support/scriptable_server.h"
#include "support/scripted_routes.h"
#include "support/still_for_shot.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

namespace {

// Literals are written with single quotes so that the C++ strings need no escaped double quotes;
// jsonLiteral turns the text into a Json value.
Json j(const char* text)
{
    return jsonLiteral(text);
}

// The records are uneven on purpose of coverage: l1 has a city and l2 only a phone, p1 has a code
// and a stock status while p2 has only a quantity. Tests over the real shell rely on these names
// and ids, so a change here shows up in their expected lists.
Json snapshot(const char* role = "owner")
{
    Json data = j("{'user':{'id':'u1','name':'Asha','workspace':'Mehta Textiles','workspace_id':'w1'},"
                  "'revision':'r1','today':'2026-12-31',"
                  "'leads':[{'id':'l1','name':'Kiran Traders','city':'Surat','stage':'Qualified'},"
                  "{'id':'l2','name':'Noor Fabrics','phone':'+91 98250 11111','stage':'New enquiry'}],"
                  "'products':[{'id':'p1','name':'Cotton kurta','sku':'KU-101','stockStatus':'available'},"
                  "{'id':'p2','name':'Linen shirt','availableQuantity':42}]}");
    // The literal leaves the role out, so it is set here and decides whether the state counts its
    // user as owner.
    data["user"]["role"] = role;
    return data;
}

QStringList titles(const std::vector<CommandEntry>& entries)
{
    QStringList out;
    for (const auto& entry : entries) out << entry.title;
    return out;
}

// filtered() holds positions in entries(), not entries, so each one is looked up there. The result
// keeps the order in which the palette shows its matches.
QStringList shownTitles(const CommandPaletteState& state)
{
    QStringList out;
    for (int index : state.filtered()) out << state.entries()[std::size_t(index)].title;
    return out;
}

// The subtitles have the form the shell's own section commands use, "Open Overview view". The
// filter reads subtitles too, so the queries "o", "e" and "view" match every entry made here,
// whatever its name. Running an entry appends its name to `ran`; with no list given it does
// nothing.
std::vector<CommandEntry> namedEntries(const QStringList& names, std::shared_ptr<QStringList> ran = {})
{
    std::vector<CommandEntry> entries;
    for (const QString& name : names)
        entries.push_back({name, QStringLiteral("Open ") + name + QStringLiteral(" view"), QStringLiteral("grid"),
                           [ran, name] {
                               // The list is held by shared pointer in each action, so it stays
                               // valid however long a palette keeps its entries.
                               if (ran) *ran << name;
                           }});
    return entries;
}

// The order matters twice: it is the order of the shell's commands, and a title's position is its
// SectionId, so "Pipeline" is 1, "Catalogue" 4 and "Sales insights" 7. The first ten are offered
// without any special right; the last three are gated, and the gate tests cut the list at that
// point.
const QStringList kSections{"Overview",  "Pipeline", "Customers", "Follow-ups",        "Catalogue",
                            "Order forms", "Quotations", "Sales insights", "Assistant", "Settings",
                            "Employee activity", "Nabru Quarn", "Sale book"};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the rows for the slot of
// the same name, and init and cleanup run around each row, so a row starts with its own server and
// client and no access record.
class TestCommandPalette : public QObject
{
    Q_OBJECT

private:
    // Declared before the client, so that the client is destroyed first if cleanup has not already
    // done it.
    std::unique_ptr<ScriptableServer> m_server;
    std::unique_ptr<SalesApi> m_api;
    TemporaryDataRoot m_home;

    // A client whose access record holds exactly these permissions; none at all for null.
    void grant(const Json& permissions)
    {
        // No request is made for null, which leaves the client without an access record. That is a
        // different case from an empty record: the gates then fall back to defaults that depend on
        // the role.
        if (permissions.is_null()) return;
        Json record = Json::object();
        record["permissions"] = permissions;
        // The answer has to be queued before the call that consumes it. The client takes its
        // permissions from this reply, so callers run grant before they build a state or a shell.
        m_server->queue(ScriptedAnswer::json(200, QByteArray::fromStdString(record.dump())));
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
    }

    // A teammate's shell filling `window`, with the palette opened over it; null when the window
    // never showed.
    CommandPalette* paletteOverShell(QWidget& window, Workspace*& shell)
    {
        window.resize(1400, 900);
        // The role is a teammate's, so that the granted permissions and not the owner flag decide
        // what the shell offers. The window is the parent and deletes the shell; the caller gets
        // only a borrowed pointer.
        shell = new Workspace(*m_api, snapshot("sales"), {}, &window);
        // The window has no layout, so the shell does not follow its size and has to be given it.
        shell->resize(window.size());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
        openPalette(shell->state(), shell);
        // The palette is looked up under the window at once, because opening it creates it before
        // openPalette returns.
        return window.findChild<CommandPalette*>();
    }

    // The result is a local of the calling test, so it is gone before cleanup closes the client it
    // was built with.
    std::unique_ptr<WorkspaceState> makeState(Json data)
    {
        return std::make_unique<WorkspaceState>(*m_api, std::move(data), WorkspaceState::Hooks{});
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Polls only tick where a test asks for them: a slow run must not see a check it did not expect.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }

    void init()
    {
        m_server = std::make_unique<ScriptableServer>();
        m_api = std::make_unique<SalesApi>(m_server->origin());
    }

    void cleanup()
    {
        // The dialog table is shared by the whole program. Tests put their own functions in it,
        // and without this reset a later test would still call them.
        sectionDialogs() = {};
        // The client is closed and destroyed while its server still exists, so it never outlives
        // the other end of its connections.
        m_api->close();
        m_api.reset();
        m_server.reset();
    }

    // An empty permissions text stands for no access record. The owner's row with a record shows
    // that the gates differ: 'workspace.audit' set to false does not take "Employee activity" from
    // an owner, while 'quarn.view' set to false does hide "Nabru Quarn".
    void shellCommandsFollowTheGates_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QStringList>("expected");

        // "Overview" to "Settings", the sections that remain even for a teammate with no record.
        const QStringList firstTen = kSections.mid(0, 10);
        QTest::newRow("owner without access record")
            << "owner" << "" << kSections + QStringList{"Order report", "Order approvals"};
        // Without a record a teammate still gets the report, so eleven commands in all, but
        // neither the gated sections nor the approvals.
        QTest::newRow("teammate without access record")
            << "sales" << "" << firstTen + QStringList{"Order report"};
        // The report follows its own right even for the owner; approvals fall back to the owner flag.
        QTest::newRow("owner with an access record")
            << "owner" << "{'workspace.audit':false,'quarn.view':false,'sale_book.view':true,'orders.report':false}"
            << firstTen + QStringList{"Employee activity", "Sale book"};
        // With all five rights granted the teammate's list equals that of an owner without a
        // record: thirteen sections and two order commands.
        QTest::newRow("teammate with every right")
            << "sales"
            << "{'workspace.audit':true,'quarn.view':true,'sale_book.view':true,'orders.report':true,"
               "'orders.approve':true}"
            << kSections + QStringList{"Order report", "Order approvals"};
    }

    void shellCommandsFollowTheGates()
    {
        QFETCH(QString, role);
        QFETCH(QString, permissions);
        QFETCH(QStringList, expected);
        // The bytes from toUtf8() live until the end of the statement, by which time the text has
        // been parsed into a Json value of its own.
        grant(permissions.isEmpty() ? Json() : j(permissions.toUtf8().constData()));
        auto state = makeState(snapshot(role.toUtf8().constData()));
        // With no openers given, no quick action can appear, so the comparison covers just the
        // sections and the order commands.
        const auto commands = shellCommands(*state, {});
        QCOMPARE(titles(commands), expected);
        QCOMPARE(commands.front().subtitle, QStringLiteral("Open Overview view"));
    }

    // Only two openers are set. An owner could also create a Sale Book voucher, but that command
    // is missing from the expected titles because its opener is empty.
    void quickActionsNeedTheirOpener()
    {
        auto state = makeState(snapshot());
        int runs = 0;
        PaletteOpeners openers;
        openers.newLead = [&runs] { ++runs; };
        openers.createQuote = [&runs] { ++runs; };
        const auto commands = shellCommands(*state, openers);
        // An owner without a record has all thirteen sections, so mid(13) leaves what follows
        // them. The new customer action comes before the order commands and the quotation after
        // them.
        QCOMPARE(titles(commands).mid(13), (QStringList{"New opportunity / customer", "Order report",
                                                         "Order approvals", "Create wholesale quotation"}));
    }

    // The voucher composer's opener is there, and offered to whom may create vouchers.
    void saleBookVoucherFollowsItsRight_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("offered");
        QTest::newRow("owner without access record") << "owner" << "" << true;
        QTest::newRow("teammate without access record") << "sales" << "" << false;
        QTest::newRow("teammate with the right") << "sales" << "{'sale_book.create':true}" << true;
    }
    void saleBookVoucherFollowsItsRight()
    {
        QFETCH(QString, role);
        QFETCH(QString, permissions);
        QFETCH(bool, offered);
        grant(permissions.isEmpty() ? Json() : j(permissions.toUtf8().constData()));
        auto state = makeState(snapshot(role.toUtf8().constData()));
        QWidget host;
        const PaletteOpeners openers = paletteOpeners(*state, &host);
        // The opener is set whatever the user's rights are. The check below therefore tests the
        // right alone, and a missing command cannot be explained by a missing opener.
        QVERIFY(openers.saleBookForm);
        QCOMPARE(titles(shellCommands(*state, openers)).contains(QStringLiteral("New Sale Book voucher")), offered);
    }

    void sectionAndOrderCommandsSwitchTheShell()
    {
        auto state = makeState(snapshot());
        const auto commands = shellCommands(*state, {});
        // The list starts with the sections in SectionId order, so position 7 is "Sales insights"
        // and must lead to section 7.
        commands.at(7).onSelect();
        QCOMPARE(state->section(), SectionId{7});
        // Thirteen sections take positions 0 to 12 and "Order report" is 13, which puts the
        // approvals at 14. They are no section of their own but a sub-section of "Order forms",
        // section 5.
        commands.at(14).onSelect();  // "Order approvals"
        QCOMPARE(state->section(), SectionId{5});
        QCOMPARE(state->subSection(SectionId{5}), QStringLiteral("approvals"));
    }

    // `search` is the text an article hands to the Catalogue when it is chosen. Customers hand
    // over their whole record instead, so their rows leave it empty.
    void recordEntries_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("article");
        QTest::addColumn<bool>("showStock");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("search");

        // Both a status and a quantity are present, and the status wins: the subtitle says
        // "available" and not 5.
        QTest::newRow("article with status") << "{'name':'Cotton kurta','sku':'KU-101','stockStatus':'available',"
                                                "'availableQuantity':5}"
                                             << true << true << "Cotton kurta" << "Catalogue · KU-101 · Stock: available"
                                             << "KU-101";
        // The code is a number here. It must come out as the text "7" both in the subtitle and in
        // the search.
        QTest::newRow("article with quantity") << "{'name':'Linen shirt','sku':7,'availableQuantity':42}" << true << true
                                               << "Linen shirt" << "Catalogue · 7 · Stock: 42" << "7";
        // Without the right the whole stock part is dropped, separator included, rather than shown
        // empty.
        QTest::newRow("stock hidden without the right")
            << "{'name':'Cotton kurta','sku':'KU-101','stockStatus':'available'}" << true << false << "Cotton kurta"
            << "Catalogue · KU-101" << "KU-101";
        // A missing code leaves its place between the separators empty, and the search falls back
        // to the article's name.
        QTest::newRow("article without sku") << "{'name':'Linen shirt'}" << true << true << "Linen shirt"
                                             << "Catalogue ·  · Stock: " << "Linen shirt";
        // "Article" is only a title to show. It must not become a search text, so the search stays
        // empty.
        QTest::newRow("article without anything") << "{}" << true << true << "Article" << "Catalogue ·  · Stock: " << "";
        // The city is preferred to the phone when a customer has both; the next row shows the
        // phone standing in for a missing city.
        QTest::newRow("customer with city") << "{'name':'Kiran Traders','city':'Surat','phone':'1'}" << false << true
                                            << "Kiran Traders" << "Customer · Surat" << "";
        QTest::newRow("customer with phone") << "{'name':'Noor Fabrics','phone':'+91 98250'}" << false << true
                                             << "Noor Fabrics" << "Customer · +91 98250" << "";
        QTest::newRow("customer without anything") << "{}" << false << true << "Customer" << "Customer · " << "";
    }

    void recordEntries()
    {
        QFETCH(QString, record);
        QFETCH(bool, article);
        QFETCH(bool, showStock);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, search);

        QStringList searches;
        std::vector<Json> customers;
        PaletteSources sources;
        sources.showStock = showStock;
        // Both callbacks refer to locals declared above them, which outlive the entries that call
        // them.
        sources.onArticle = [&searches](const QString& text) { searches << text; };
        sources.onCustomer = [&customers](const Json& customer) { customers.push_back(customer); };
        const Json value = j(record.toUtf8().constData());
        (article ? sources.articles : sources.customers).push_back(value);

        const auto entries = paletteEntries({}, sources);
        // Checked first because the lines below index the only entry.
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries[0].title, title);
        QCOMPARE(entries[0].subtitle, subtitle);
        QCOMPARE(entries[0].icon, article ? QStringLiteral("hanger") : QStringLiteral("person"));
        entries[0].onSelect();
        if (article) {
            QCOMPARE(searches, QStringList{search});
        } else {
            QCOMPARE(customers.size(), std::size_t(1));
            // The callback receives the complete record and not just an id or a name, so an editor
            // can be opened from it directly.
            QCOMPARE(customers[0], value);
        }
    }

    void entryListOrderAndLimits()
    {
        PaletteSources sources;
        sources.onArticle = [](const QString&) {};
        sources.onCustomer = [](const Json&) {};
        // 130 of each kind is ten more than the list accepts, so the cut can be seen on articles
        // and customers separately.
        for (int i = 1; i <= 130; ++i) {
            sources.articles.push_back({{"name", QStringLiteral("Shirt A%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()}});
            sources.customers.push_back({{"name", QStringLiteral("Buyer C%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()}});
        }
        const auto entries = paletteEntries(namedEntries({"Overview", "Pipeline"}), sources);
        // Two commands, then at most 120 articles, then at most 120 customers: 242 in all. The
        // first article is therefore at position 2 and the first customer at 2 + 120 = 122.
        QCOMPARE(entries.size(), std::size_t(2 + 120 + 120));
        QCOMPARE(entries[1].title, QStringLiteral("Pipeline"));
        QCOMPARE(entries[2].title, QStringLiteral("Shirt A001"));
        QCOMPARE(entries[122].title, QStringLiteral("Buyer C001"));

        CommandPaletteState state(entries);
        // A120 is the last article kept. A121 was dropped when the list was made, so no query can
        // find it, however few matches there are.
        state.setQuery(QStringLiteral("a120"));
        QCOMPARE(shownTitles(state), QStringList{"Shirt A120"});
        state.setQuery(QStringLiteral("a121"));
        QVERIFY(state.filtered().empty());
        state.setQuery(QStringLiteral("c121"));
        QVERIFY(state.filtered().empty());
        // At most 24 matches, in list order.
        state.setQuery(QStringLiteral("shirt"));
        // All 120 articles match "shirt", but only the first 24 are shown, A001 to A024.
        QCOMPARE(state.filtered().size(), std::size_t(24));
        QCOMPARE(shownTitles(state).last(), QStringLiteral("Shirt A024"));
    }

    // An entry that could do nothing when chosen is not listed, so records whose callback is empty
    // disappear without an error.
    void recordsWithoutTheirOpenerAreLeftOut()
    {
        PaletteSources sources;
        sources.articles = {j("{'name':'Cotton kurta'}")};
        sources.customers = {j("{'name':'Kiran Traders'}")};
        QVERIFY(paletteEntries({}, sources).empty());
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Fifteen commands are in the list, so "Order approvals", the fifteenth, falls outside the
        // first 14, and so do the article and the customer.
        QTest::newRow("empty: the first 14 commands") << "" << (kSections + QStringList{"Order report"});
        // The query is trimmed before it is judged empty, so blanks give the short opening list
        // rather than a search for spaces.
        QTest::newRow("blanks only") << "   " << (kSections + QStringList{"Order report"});
        QTest::newRow("trimmed, case ignored") << "  OVER  " << QStringList{"Overview"};
        // "Review" in the approvals subtitle matches too.
        QTest::newRow("subtitle only") << "view" << (kSections + QStringList{"Order approvals"});
        // The customer's name does not contain the city; the match comes from the subtitle
        // "Customer · Surat". The article below is found by its code in the same way.
        QTest::newRow("customer by city") << "surat" << QStringList{"Kiran Traders"};
        QTest::newRow("article by sku") << "ku-1" << QStringList{"Cotton kurta"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        PaletteSources sources;
        sources.onArticle = [](const QString&) {};
        sources.onCustomer = [](const Json&) {};
        sources.articles = {j("{'name':'Cotton kurta','sku':'KU-101'}")};
        sources.customers = {j("{'name':'Kiran Traders','city':'Surat'}")};
        auto commands = namedEntries(kSections);
        // These two have no action, which is enough here because the test filters entries and
        // never runs one. Their subtitles matter: only the approvals' one contains "view".
        commands.push_back({"Order report", "Sub-menu · Summary, item detail & production demand", "analytics", {}});
        commands.push_back({"Order approvals", "Review & confirm staff-booked orders", "checklist", {}});
        CommandPaletteState state(paletteEntries(std::move(commands), sources));
        state.setQuery(query);
        QCOMPARE(shownTitles(state), expected);
    }

    void highlightMovesAndWraps()
    {
        CommandPaletteState state(namedEntries({"Overview", "Pipeline", "Customers"}));
        QCOMPARE(state.highlighted(), 0);
        // Up from the first of three entries wraps to the last, position 2, and the next step down
        // wraps back to 0.
        state.moveUp();
        QCOMPARE(state.highlighted(), 2);
        state.moveDown();
        QCOMPARE(state.highlighted(), 0);
        state.moveDown();
        QCOMPARE(state.highlightedEntry()->title, QStringLiteral("Pipeline"));
        // Typing puts the highlight back on the first match.
        state.setQuery(QStringLiteral("o"));
        QCOMPARE(state.highlighted(), 0);
        // A highlight beyond a shorter list is held on its last entry.
        state.setQuery({});
        state.setHighlighted(2);
        state.setQuery(QStringLiteral("o"));
        // "o" still matches all three entries through "Open" in their subtitles, so position 9 is
        // brought back to 2, "Customers".
        state.setHighlighted(9);
        QCOMPARE(state.highlightedEntry()->title, QStringLiteral("Customers"));
        // With no matches the highlight is -1 and there is no highlighted entry. Moving must leave
        // it at -1 instead of wrapping within an empty list.
        state.setQuery(QStringLiteral("nothing"));
        QCOMPARE(state.highlighted(), -1);
        QVERIFY(!state.highlightedEntry());
        state.moveDown();
        QCOMPARE(state.highlighted(), -1);
    }

    void keysDriveThePalette()
    {
        QWidget window;
        window.resize(1400, 900);
        // This field holds the focus before the palette opens, so the end of the test can tell
        // whether closing gives it back.
        auto* inside = new QLineEdit(&window);
        window.show();
        inside->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto ran = std::make_shared<QStringList>();
        auto* palette = CommandPalette::open(inside, namedEntries(kSections, ran), {});
        QSignalSpy closed(palette, &CommandPalette::closed);
        QVERIFY(palette->isVisible());
        auto* field = palette->findChild<QLineEdit*>(QStringLiteral("palette-query"));
        QVERIFY(field && field->hasFocus());
        // A second opening while one is open gives the same palette.
        QCOMPARE(CommandPalette::open(inside, namedEntries(kSections, ran), {}), palette);
        saveShot(window, QStringLiteral("command-palette-1400"));

        // Return on an empty result must neither run anything nor close the palette; it stays open
        // with its "nothing found" widget.
        QTest::keyClicks(field, QStringLiteral("zzz"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(palette->isVisible());
        QVERIFY(ran->isEmpty());
        QVERIFY(palette->findChild<QWidget*>(QStringLiteral("palette-empty"))->isVisible());
        saveShot(window, QStringLiteral("command-palette-empty-1400"));

        field->clear();
        // The matches begin with "Customers", "Follow-ups" and "Order forms". Down, Down, Up moves
        // the highlight 0, 1, 2, 1, so the entry to run is the one at position 1.
        QTest::keyClicks(field, QStringLiteral("s"));
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Up);
        // Read before Return is pressed, because that closes the palette whose state is asked
        // here.
        const QString expected = shownTitles(palette->state()).at(1);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!palette->isVisible());
        QCOMPARE(*ran, QStringList{expected});
        // The focus goes back where it was.
        QVERIFY(inside->hasFocus());
    }

    void escapeAndBackdropRunNothing()
    {
        QWidget window;
        window.resize(800, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto ran = std::make_shared<QStringList>();

        auto* palette = CommandPalette::open(&window, namedEntries(kSections, ran), {});
        saveShot(window, QStringLiteral("command-palette-800"));
        QTest::keyClick(palette->findChild<QLineEdit*>(QStringLiteral("palette-query")), Qt::Key_Escape);
        QVERIFY(!palette->isVisible());

        palette = CommandPalette::open(&window, namedEntries(kSections, ran), {});
        QVERIFY(palette->isVisible());
        // The palette covers the whole window, and this point in the lower left corner of 800 by
        // 700 is outside its panel. The click therefore lands on the backdrop and closes the
        // palette.
        QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(10, 690));
        QVERIFY(!palette->isVisible());
        QVERIFY(ran->isEmpty());

        // A click on a row runs that row.
        palette = CommandPalette::open(&window, namedEntries(kSections, ran), {});
        const auto rows = palette->findChildren<QWidget*>(QStringLiteral("palette-entry"));
        // With no query the first 14 entries are shown, so all 13 sections get a row and row 3 is
        // "Follow-ups".
        QCOMPARE(rows.size(), 13);
        QTest::mouseClick(rows.at(3), Qt::LeftButton);
        QCOMPARE(*ran, QStringList{"Follow-ups"});
    }

    void customerEntriesOpenTheEditorOrTheConversation_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("with crm.edit: the editor") << true;
        QTest::newRow("without it: the conversation") << false;
    }

    void customerEntriesOpenTheEditorOrTheConversation()
    {
        QFETCH(bool, edit);
        Json permissions = j("{'crm.view':true,'crm.create':true}");
        permissions["crm.edit"] = edit;
        grant(permissions);
        // Set after grant has used its queued answer. The shell sends requests of its own while it
        // loads, and an empty list is enough for them.
        m_server->setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(200, "{\"items\":[]}"); });

        auto opened = std::make_shared<QStringList>();
        // The replacements only note which dialog was asked for and with which customer, then
        // finish at once, so no real dialog waits for input.
        sectionDialogs().leadEditor = [opened](QWidget*, SalesApi&, std::optional<Json> customer,
                                               bool) -> QCoro::Task<bool> {
            *opened << QStringLiteral("editor:") + (customer ? qs(stringAt(*customer, "id")) : QStringLiteral("new"));
            co_return false;
        };
        sectionDialogs().conversation = [opened](QWidget*, SalesApi&, Json customer,
                                                 std::vector<Json>) -> QCoro::Task<bool> {
            *opened << QStringLiteral("conversation:") + qs(stringAt(customer, "id"));
            co_return false;
        };

        QWidget window;
        Workspace* shell = nullptr;
        CommandPalette* palette = paletteOverShell(window, shell);
        QVERIFY(palette);
        QVERIFY(titles(palette->state().entries()).contains(QStringLiteral("New opportunity / customer")));
        auto* field = palette->findChild<QLineEdit*>(QStringLiteral("palette-query"));
        // The quick action, the articles and the customers all carry a "·" in their subtitle.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("·"), {});
        QCOMPARE(shownTitles(palette->state()), (QStringList{"New opportunity / customer", "Cotton kurta", "Linen shirt",
                                                              "Kiran Traders", "Noor Fabrics"}));
        if (edit) {
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window), 30000);
            saveShot(window, QStringLiteral("command-palette-records-1400"));
        }
        field->clear();
        QTest::keyClicks(field, QStringLiteral("kiran"));
        QTest::keyClick(field, Qt::Key_Return);
        const QString expected = edit ? QStringLiteral("editor:l1") : QStringLiteral("conversation:l1");
        // The dialog is started from a task, so it may not have been called yet when the key press
        // returns; the event loop has to run until it has.
        QVERIFY2(spinUntil([&] { return !opened->isEmpty(); }), "nothing opened");
        QCOMPARE(*opened, QStringList{expected});
        // The shell's state is ended while the window, the client and the server still exist.
        shell->state().end();
    }

    // Customers from a directory search are appended to a list that is already on screen. Identity
    // goes by id: one already listed is skipped, and a record without an id is left out. The
    // return value tells whether anything was added.
    void foundCustomersAreListedOnceAfterTheRest()
    {
        PaletteSources sources;
        sources.customers = {j("{'id':'l1','name':'Kiran Traders'}")};
        sources.onCustomer = [](const Json&) {};
        CommandPaletteState state(paletteEntries(namedEntries({"Overview", "Customers"}), sources));
        // "e" matches every entry here, so one step down reaches "Customers". Adding entries
        // behind it must not move the highlight.
        state.setQuery(QStringLiteral("e"));
        state.moveDown();
        const std::vector<Json> found{j("{'id':'l1','name':'Kiran Traders'}"), j("{'id':'c9','name':'Neha Silks'}"),
                                      j("{'name':'No id Textiles'}")};
        QVERIFY(state.addFoundCustomers(found, sources));
        QCOMPARE(titles(state.entries()), (QStringList{"Overview", "Customers", "Kiran Traders", "Neha Silks"}));
        // The highlight stays on the entry it was on.
        QCOMPARE(state.highlightedEntry()->title, QStringLiteral("Customers"));
        // The same answer a second time adds nothing, so the call returns false and the list stays
        // at four entries.
        QVERIFY(!state.addFoundCustomers(found, sources));
        QCOMPARE(state.entries().size(), std::size_t(4));
        std::vector<Json> many;
        // All forty share one name and differ only in their ids, m0 to m39, so they count as
        // different customers.
        for (int i = 0; i < 40; ++i) many.push_back(j("{'name':'Shop'}")), many.back()["id"] = "m" + std::to_string(i);
        QVERIFY(state.addFoundCustomers(many, sources));
        // The limit applies to what one call adds and not to the list as a whole, so it comes on
        // top of the four entries already there.
        QCOMPARE(state.entries().size(), std::size_t(4 + kPaletteMatchLimit));
    }

    void customersBeyondTheSnapshotAreFoundInTheDirectory_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::newRow("with crm.view: the directory is asked") << true;
        QTest::newRow("without it: only the snapshot") << false;
    }

    void customersBeyondTheSnapshotAreFoundInTheDirectory()
    {
        QFETCH(bool, directory);
        // 'crm.edit' is granted in both rows so that choosing a customer opens the editor; only
        // the right to search the directory changes.
        Json permissions = j("{'crm.edit':true}");
        permissions["crm.view"] = directory;
        grant(permissions);
        auto asked = std::make_shared<QList<QByteArray>>();
        m_server->setHandler([asked](const ReceivedRequest& request) {
            // Requests the shell makes for other things get an empty list and are not recorded, so
            // `asked` holds directory searches only.
            if (!request.target.startsWith("/api/customer-directory"))
                return ScriptedAnswer::json(200, "{\"items\":[]}");
            *asked << request.target;
            // The snapshot's Kiran Traders again, and two that the snapshot does not hold.
            return ScriptedAnswer::json(200, "{\"items\":[{\"id\":\"l1\",\"name\":\"Kiran Traders\",\"city\":\"Surat\"},"
                                             "{\"id\":\"c9\",\"name\":\"Anand Cloth Store\",\"city\":\"Ludhiana\"},"
                                             "{\"id\":\"c10\",\"name\":\"Anand Cloth House\",\"phone\":\"+91 98140 22222\"}],"
                                             "\"total\":3}");
        });
        auto opened = std::make_shared<QStringList>();
        sectionDialogs().leadEditor = [opened](QWidget*, SalesApi&, std::optional<Json> customer,
                                               bool) -> QCoro::Task<bool> {
            *opened << (customer ? qs(stringAt(*customer, "id")) : QStringLiteral("new"));
            co_return false;
        };

        QWidget window;
        Workspace* shell = nullptr;
        CommandPalette* palette = paletteOverShell(window, shell);
        QVERIFY(palette);
        QCOMPARE(palette->searchesDirectory(), directory);
        auto* field = palette->findChild<QLineEdit*>(QStringLiteral("palette-query"));
        // The query is typed in two pieces. If each change were searched at once, "a" would appear
        // among the recorded requests.
        QTest::keyClicks(field, QStringLiteral("a"));
        QTest::keyClicks(field, QStringLiteral("nand cloth"));
        if (!directory) {
            QCOMPARE(shownTitles(palette->state()), QStringList());
            QVERIFY(asked->isEmpty());
            palette->dismiss();
            shell->state().end();
            return;
        }
        // Waits for the pause after typing and for the answer. Kiran Traders is in that answer
        // too, but does not match the query, so only the two new customers are shown.
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(palette->state()),
                                  (QStringList{"Anand Cloth Store", "Anand Cloth House"}), 30000);
        // One search once the typing paused, for the whole query.
        QCOMPARE(*asked, QList<QByteArray>{"/api/customer-directory?q=anand+cloth&page=0"});
        // The first match is highlighted, so Return opens c9, a customer known only from the
        // directory's answer.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY2(spinUntil([&] { return !opened->isEmpty(); }), "nothing opened");
        QCOMPARE(*opened, QStringList{"c9"});
        shell->state().end();
    }

    void controlKOpensThePaletteInTheShell()
    {
        QWidget window;
        window.resize(1400, 900);
        auto* shell = new Workspace(*m_api, snapshot(), {}, &window);
        shell->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        shell->setFocus();

        QTest::keyClick(shell, Qt::Key_K, Qt::ControlModifier);
        auto* palette = window.findChild<CommandPalette*>();
        QVERIFY(palette && palette->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window), 30000);
        saveShot(window, QStringLiteral("command-palette-shell-1400"));
        auto* field = palette->findChild<QLineEdit*>(QStringLiteral("palette-query"));
        QTest::keyClicks(field, QStringLiteral("pipeline"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!palette->isVisible());
        // "Pipeline" is section 1, and the switch has happened by the time the key press returns.
        QCOMPARE(shell->state().section(), SectionId{1});

        // A closed palette goes away; every opening starts afresh.
        const QPointer<CommandPalette> closed(palette);
        // The closed palette is hidden at once but deleted later. Waiting for that matters here,
        // because findChild below could otherwise return the old one.
        QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), 30000);

        // An article entry opens the Catalogue searching for its code.
        QTest::keyClick(shell, Qt::Key_K, Qt::ControlModifier);
        palette = window.findChild<CommandPalette*>();
        QVERIFY(palette && palette->isVisible());
        QVERIFY(palette->state().query().isEmpty());
        field = palette->findChild<QLineEdit*>(QStringLiteral("palette-query"));
        QTest::keyClicks(field, QStringLiteral("ku-101"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(shell->state().section(), SectionId{4});
        const Json& catalogue = shell->state().keptState(SectionId{4});
        // The Catalogue gets the article's code as stored, in capitals, and not the "ku-101" that
        // was typed.
        QCOMPARE(catalogue.value("search", std::string()), std::string("KU-101"));
        // The fallbacks given to value() differ from the expected results, so a key missing from
        // the kept state fails the check rather than passing unnoticed.
        QCOMPARE(catalogue.value("loaded", false), true);
        QCOMPARE(catalogue.value("stale", false), true);
        shell->state().end();
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestCommandPalette)
#include "test_command_palette.moc"
