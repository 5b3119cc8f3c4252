// Local drafts of new order forms, with real files in a temporary data root: where they go, what
// they hold, when they are written, found, resumed, discarded and deleted.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "orders/composer/order_composer_state.h"
#include "orders/record_values.h"
#include "orders/composer/order_draft_store.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <csignal>
#include <unistd.h>

namespace {

// The id is a number here while the draft files hold strings, so 42 turns up as the text "42" in
// salesmanId. Together with the workspace id it gives the scope ws-1_42, which is the file most
// tests below read and write.
const Json kMe = jsonLiteral("{'id':42,'workspace_id':'ws-1','name':'Asha'}");

// The id c-1 has to match the customer-context route that init() scripts, since that is the only
// customer whose context the test server is told to answer.
Json customerRecord()
{
    return jsonLiteral("{'id':'c-1','company':'Lakshmi Sarees','contact':'Ravi','phone':'98450','city':'Surat'}");
}

// The id is a parameter so that a test can tell two lines apart, such as a-1 from a found draft
// and a-2 typed behind it. It is set on the article and again as productId, so the line carries it
// whatever fromProduct() reads.
OrderLineDraft line(const char* id = "a-1")
{
    Json article = jsonLiteral("{'name':'Silk saree','sku':'SK-1','unit':'piece','pricePaise':50000}");
    article["id"] = id;
    OrderLineDraft made = OrderLineDraft::fromProduct(article, "unit", "catalogue");
    made.productId = id;
    return made;
}

// A missing file reads as empty bytes, so a comparison with expected text simply fails. It can't
// tell a missing file from an empty one; tests that care ask QFile::exists.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder is created first because init() removes the whole data tree. QVERIFY returns only
// from this helper, so a failed open marks the test as failed but the caller carries on. The file
// is closed, and so flushed, when the helper returns.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

}  // namespace

class TestOrderDrafts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // This runs before any test asks for a path. The child run in aKilledProgramLeavesItsDraft
        // calls it again right after changing NABRU_DATA_HOME, for the same reason: a root
        // remembered earlier must not decide where drafts go.
        forgetProjectRoot();
    }

    void init()
    {
        // QtTest calls init() before each test function and each data row, so no row sees the
        // routes, client or draft files of another. The routes come first because the client is
        // built from their server's origin.
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_routes->answer("/order-forms/next-number", 200, R"({"nextNumber":"SO-0101"})");
        m_routes->answer("/order-forms/customer-context/c-1", 200, R"({"recentOrders":[]})");
        // In the child process this clears the child's own temporary root, since NABRU_DATA_HOME
        // is switched to the parent's only later, inside the test function.
        QDir(m_home.path() + "/data").removeRecursively();
    }

    void cleanup()
    {
        // The reverse of init(): the client is closed and released while the server it talks to
        // still exists. Composer states are locals of the test functions, so they are already gone
        // and none is left holding the raw client pointer.
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void theScopeIsTheWorkspaceAndTheUser_data()
    {
        QTest::addColumn<std::optional<Json>>("user");
        QTest::addColumn<QString>("scope");
        QTest::newRow("workspace id and user id") << std::optional<Json>(kMe) << "ws-1_42";
        // The user has no workspace_id, so the workspace name stands in. Each character that
        // doesn't fit a file name becomes one underscore: " & " gives three, the full stop stays,
        // and one more underscore joins the user id, "u 7" turned into "u_7".
        QTest::newRow("workspace name") << std::optional<Json>(jsonLiteral("{'id':'u 7','workspace':'Shree Textiles & Co.'}"))
                                        << "Shree_Textiles___Co._u_7";
        // A key that is present but null counts as absent: the workspace falls through to "Om" and
        // the user to "self".
        QTest::newRow("a null id falls back")
            << std::optional<Json>(jsonLiteral("{'id':null,'workspace_id':null,'workspace':'Om'}")) << "Om_self";
        QTest::newRow("no user") << std::optional<Json>() << "default_self";
        // Slashes become underscores while dots stay, so "/etc" gives "_etc" and "../../x" gives
        // ".._.._x". Without a separator the joined text is a single file name and can't climb out
        // of the drafts folder.
        QTest::newRow("no way out of the folder")
            << std::optional<Json>(jsonLiteral("{'id':'../../x','workspace_id':'/etc'}")) << "_etc_.._.._x";
    }

    void theScopeIsTheWorkspaceAndTheUser()
    {
        QFETCH(std::optional<Json>, user);
        QFETCH(QString, scope);
        QCOMPARE(OrderDraftStore::scopeFor(user), scope);
        QCOMPARE(OrderDraftStore::desktopFile(scope), m_home.path() + "/data/client/order-drafts/" + scope + ".json");
    }

    void onlyAnObjectIsADraft_data()
    {
        // The rows cover text that parses to something else, text with nothing in it and text cut
        // off halfway. The last row has spaces around the object, which must not stop it from
        // being read.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("draft");
        QTest::newRow("a list") << QByteArray("[1,2]") << false;
        QTest::newRow("blank") << QByteArray("  \n ") << false;
        QTest::newRow("invalid") << QByteArray("{\"lines\":[") << false;
        QTest::newRow("an object") << QByteArray(" {\"company\":\"Om\"} ") << true;
    }

    void onlyAnObjectIsADraft()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, draft);
        writeText(OrderDraftStore::desktopFile("s"), text);
        const auto loaded = settle(OrderDraftStore::load("s"));
        // Unusable text is not an error: load() succeeds and holds an empty optional, just as it
        // does for a file that doesn't exist. Callers therefore need one check for "no draft" and
        // don't have to handle a broken file separately.
        QVERIFY(loaded.ok());
        QCOMPARE(loaded.value->has_value(), draft);
        QVERIFY(!settle(OrderDraftStore::load("missing")).value->has_value());
    }

    // Written whole through a temporary file, compact; deleting leaves nothing.
    void aSaveReplacesTheWholeFile()
    {
        const QString path = OrderDraftStore::desktopFile("s");
        // The key b stands before a on purpose, so the byte comparison also shows that keys keep
        // the order in which they were set and are not sorted.
        QVERIFY(settle(OrderDraftStore::save("s", jsonLiteral("{'b':1,'a':[1,2,3]}"))).ok());
        QCOMPARE(fileText(path), QByteArray(R"({"b":1,"a":[1,2,3]})"));
        // The second text is shorter than the first, so a write over the old bytes without
        // truncation would leave a tail behind and fail the next comparison.
        QVERIFY(settle(OrderDraftStore::save("s", jsonLiteral("{'c':2}"))).ok());
        QCOMPARE(fileText(path), QByteArray(R"({"c":2})"));
        // Listing the folder shows that the temporary file is gone after two saves and only the
        // draft itself remains.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList({"s.json"}));
        QVERIFY(settle(OrderDraftStore::clear("s")).ok());
        QVERIFY(!QFile::exists(path));
    }

    // 500 ms after the last change a new form with a customer or lines is written, in the file's
    // key order, with what the form needs to be saved as it would have been.
    void aChangedNewFormIsWritten()
    {
        auto state = made({.me = kMe});
        // The number comes from the server after start(). Waiting for it here makes the draft's
        // number predictable; a draft written earlier could not be compared with SO-0101.
        QVERIFY(spinUntil([&] { return state->form().autoNumber.has_value(); }, kPatienceMs));
        state->applyCustomer(customerRecord());
        // These edits go straight into the form's fields rather than through the widgets, so the
        // test asks for the draft save itself once they are all in place.
        state->formForTests().lines.push_back(line());
        state->formForTests().referenceCtrl = QStringLiteral("PO 77");
        state->formForTests().discountCtrl = QStringLiteral("2.5");
        state->formForTests().customFields = jsonLiteral("{'season':'Diwali'}");
        state->formForTests().overrideStockBlock = true;
        state->scheduleDraftSave();
        QVERIFY(state->draftSavePending());
        const auto draft = written(OrderDraftStore::desktopFile("ws-1_42"));
        QVERIFY(draft);
        // Collects the keys in the order in which they stand in the file, so the comparison below
        // fails on a moved key as well as on a missing or an extra one. A field added to the draft
        // has to be added to this list too.
        QStringList keys;
        for (auto it = draft->begin(); it != draft->end(); ++it) keys << qs(it.key());
        QCOMPARE(keys, QStringList({"savedAt", "leadId", "company", "contact", "phone", "city", "number", "customNumber",
                                    "orderDate", "deliveryDate", "reference", "salesmanName", "orderBy", "agentName",
                                    "transportName", "paymentTerms", "creditDays", "gstin", "address", "discount",
                                    "notes", "terms", "entryMode", "rateSource", "pdfLayout", "lines", "salesmanId",
                                    "customFields", "overrideStockBlock", "saveCustomerDefaults", "draftId"}));
        QCOMPARE((*draft)["number"], Json("SO-0101"));
        QCOMPARE((*draft)["customNumber"], Json(false));
        QCOMPARE((*draft)["company"], Json("Lakshmi Sarees"));
        QCOMPARE((*draft)["discount"], Json("2.5"));
        // Neither salesman field was set by the test: a new form takes the signed-in user as its
        // salesman, with the id as text.
        QCOMPARE((*draft)["salesmanId"], Json("42"));
        QCOMPARE((*draft)["salesmanName"], Json("Asha"));
        QCOMPARE((*draft)["customFields"], jsonLiteral("{'season':'Diwali'}"));
        QCOMPARE((*draft)["overrideStockBlock"], Json(true));
        QCOMPARE((*draft)["lines"][0]["name"], Json("Silk saree"));
        // Local time with exactly three digits of milliseconds and no zone. The pattern is
        // anchored at both ends, so 2025-01-02T09:08:07.123 matches while the same text with a
        // trailing Z doesn't.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)")
                    .match(qs((*draft)["savedAt"].get<std::string>())).hasMatch());
    }

    // The program killed while a new form is being typed: the next start offers what was written.
    // The test runs itself as the program that is killed.
    void aKilledProgramLeavesItsDraft()
    {
        // The variable is set only for the child process. With it the function plays the program
        // that gets killed; without it the function starts that program and looks at what is left.
        const QByteArray childRoot = qgetenv("NABRU_DRAFT_CHILD_ROOT");
        if (!childRoot.isEmpty()) {
            // The child writes into the parent's data root, otherwise its draft would lie in its
            // own temporary folder where the parent never looks.
            qputenv("NABRU_DATA_HOME", childRoot);
            forgetProjectRoot();
            auto state = made({.me = kMe});
            QVERIFY(spinUntil([&] { return state->form().autoNumber.has_value(); }, kPatienceMs));
            state->applyCustomer(customerRecord());
            state->formForTests().lines.push_back(line());
            state->formForTests().notesCtrl = QStringLiteral("typed before the power cut");
            state->scheduleDraftSave();
            // Written on a worker once the pause is over: killed as soon as it is on disk.
            const QString file = OrderDraftStore::desktopFile("ws-1_42");
            // The file's existence is enough to go on, because the store puts it in place whole.
            // SIGKILL then ends the process without running destructors, so the draft can only
            // come from the timed save and not from the write that dispose() makes on closing.
            QVERIFY(spinUntil([&] { return QFileInfo::exists(file); }, kPatienceMs));
            ::kill(::getpid(), SIGKILL);
        }

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NABRU_DRAFT_CHILD_ROOT"), m_home.path());
        child.setProcessEnvironment(environment);
        // Naming the function on the command line makes the child run this one test only, so it
        // doesn't start further children through the rest of the suite.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("aKilledProgramLeavesItsDraft")});
        QVERIFY(child.waitForFinished(kPatienceMs));
        // If one of the child's checks fails, it returns from the test and exits normally instead
        // of being killed. That shows up here as the wrong exit status, before the draft is looked
        // at.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The same user gives the same scope, so this composer finds the child's file when it
        // starts.
        auto state = made({.me = kMe});
        QVERIFY(spinUntil([&] { return state->drafts().pendingDraft().has_value(); }, kPatienceMs));
        QCOMPARE(textAt(*state->drafts().pendingDraft(), "company"), QStringLiteral("Lakshmi Sarees"));
        state->resumeLocalDraft();
        QCOMPARE(state->form().lines.size(), size_t(1));
        QCOMPARE(state->form().notesCtrl, QStringLiteral("typed before the power cut"));
    }

    void anEmptyFormLeavesTheOlderFile()
    {
        // A composer without a user works in the scope default_self, so that is where the older
        // draft has to lie.
        const QString path = OrderDraftStore::desktopFile("default_self");
        writeText(path, R"({"company":"Older"})");
        auto state = made({});
        // The form has neither customer nor lines. The pause runs out and the pending flag falls,
        // but nothing is written, so merely opening a blank form can't wipe out a draft worth
        // keeping.
        state->scheduleDraftSave();
        QVERIFY(spinUntil([&] { return !state->draftSavePending(); }, kPatienceMs));
        QCOMPARE(fileText(path), QByteArray(R"({"company":"Older"})"));
    }

    // Closing while a change waits writes it rather than losing it.
    void closingWritesTheLastChange()
    {
        auto state = made({.me = kMe});
        QVERIFY(spinUntil([&] { return state->form().autoNumber.has_value(); }, kPatienceMs));
        state->formForTests().lines.push_back(line());
        state->formForTests().notesCtrl = QStringLiteral("typed just before closing");
        state->scheduleDraftSave();
        // Called well within the 500 ms pause, so the timer can't have fired yet and the note can
        // only reach the disk through dispose(). The load below queues behind that write and
        // therefore sees it.
        state->dispose();
        QVERIFY(settle(OrderDraftStore::load("ws-1_42")).value->has_value());
        const Json draft = **settle(OrderDraftStore::load("ws-1_42")).value;
        QCOMPARE(draft["notes"], Json("typed just before closing"));
    }

    // A found draft is offered and stays as found while the form behind it changes; resuming
    // restores it whole, also what the form needs beyond the header.
    void aFoundDraftIsOfferedKeptAndResumed()
    {
        // The draft differs from a fresh form in almost every field, so a field that isn't
        // restored shows. The number MY-9 is marked as not custom and entryMode is left out, to
        // see what resuming does with each.
        Json found = jsonLiteral("{'leadId':'c-1','company':'Lakshmi Sarees','number':'MY-9','customNumber':false,"
                                 "'orderDate':'2025-01-02','deliveryDate':null,'reference':'PO 1','discount':'3',"
                                 "'salesmanName':'Asha','salesmanId':'42','customFields':{'season':'Holi'},"
                                 "'overrideStockBlock':true,'draftId':'d-found',"
                                 "'lines':[{'productId':'a-1','name':'Silk saree','ratePaise':50000,'quantity':4}]}");
        const QString path = OrderDraftStore::desktopFile("ws-1_42");
        writeText(path, jsonBody(found));
        auto state = made({.me = kMe});
        // Both are waited for, as the draft and the number arrive independently. The number has to
        // be there before resuming, since it is expected to win over the draft's own.
        QVERIFY(spinUntil([&] { return state->drafts().pendingDraft().has_value() && state->form().autoNumber.has_value(); }, kPatienceMs));
        state->formForTests().lines.push_back(line("a-2"));
        state->scheduleDraftSave();
        QVERIFY(spinUntil([&] { return !state->draftSavePending(); }, kPatienceMs));
        // Loading goes through the same queue as saving, so a write wrongly started by the pause
        // above would have landed before the file is compared byte for byte.
        QVERIFY(settle(OrderDraftStore::load("ws-1_42")).ok());
        QCOMPARE(fileText(path), jsonBody(found));

        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        state->resumeLocalDraft();
        QVERIFY(!state->drafts().pendingDraft());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Local draft restored."));
        // The line a-2 typed behind the offer is gone: resuming replaces the form's lines and
        // doesn't merge them, so one line with the draft's quantity of 4 remains.
        QCOMPARE(state->form().lines.size(), size_t(1));
        QCOMPARE(state->form().lines.front().quantity, 4.0);
        QCOMPARE(state->form().numberCtrl, QStringLiteral("SO-0101"));  // not a custom number
        QCOMPARE(state->form().entryMode, QStringLiteral("unit"));       // missing
        QCOMPARE(state->form().orderDate, QStringLiteral("2025-01-02"));
        QCOMPARE(state->form().discountCtrl, QStringLiteral("3"));
        QCOMPARE(state->form().salesmanId, std::optional<QString>("42"));
        QCOMPARE(state->form().customFields, jsonLiteral("{'season':'Holi'}"));
        QVERIFY(state->form().overrideStockBlock);
        QCOMPARE(textAt(*state->form().customer, "company"), QStringLiteral("Lakshmi Sarees"));
        // What was typed while the draft was on offer is written once it is taken up.
        QVERIFY(state->draftSavePending());
        QVERIFY(spinUntil([&] { return !state->draftSavePending(); }, kPatienceMs));
        const Json now = **settle(OrderDraftStore::load("ws-1_42")).value;
        // The rewritten draft keeps the id it was found with. This id is how a later save of the
        // order recognises the file as its own and may delete it.
        QCOMPARE(now["draftId"], Json("d-found"));
    }

    void anUnreadableDraftIsNoDraft()
    {
        // The text is valid JSON and an object, so the store hands it over. The quantity "four" is
        // not a number, and that one value rejects the draft as a whole: the company isn't offered
        // or filled in either.
        writeText(OrderDraftStore::desktopFile("ws-1_42"),
                  R"({"company":"Om","lines":[{"productId":"a-1","quantity":"four"}]})");
        auto state = made({.me = kMe});
        QVERIFY(spinUntil([&] { return state->form().autoNumber.has_value(); }, kPatienceMs));
        QVERIFY(!state->drafts().pendingDraft());
        QVERIFY(state->form().lines.empty());
        QVERIFY(!state->form().customer);
    }

    // Discard deletes the file as it stands; what was typed meanwhile is written afterwards.
    void discardDeletesAndTheFormIsWrittenAgain()
    {
        writeText(OrderDraftStore::desktopFile("ws-1_42"), R"({"company":"Om","lines":[]})");
        auto state = made({.me = kMe});
        QVERIFY(spinUntil([&] { return state->drafts().pendingDraft().has_value(); }, kPatienceMs));
        state->formForTests().lines.push_back(line());
        // While a draft is on offer the form's own changes are held back, so the pending flag
        // falls here although the file still holds "Om".
        state->scheduleDraftSave();
        QVERIFY(spinUntil([&] { return !state->draftSavePending(); }, kPatienceMs));
        QVERIFY(settle(state->discardLocalDraft()).ok());
        QVERIFY(!state->drafts().pendingDraft());
        // The deletion has finished by now, so a file that exists can only be the new one. Its
        // empty company confirms that, as this form never had a customer.
        const auto draft = written(OrderDraftStore::desktopFile("ws-1_42"));
        QVERIFY(draft);
        QCOMPARE((*draft)["company"], Json(""));
        QCOMPARE((*draft)["lines"].size(), size_t(1));
    }

    // A save deletes only the draft this composer wrote or took up, never another's.
    void aSaveDeletesOnlyItsOwnDraft_data()
    {
        QTest::addColumn<bool>("otherWroteLater");
        QTest::newRow("its own") << false;
        QTest::newRow("another composer wrote since") << true;
    }

    void aSaveDeletesOnlyItsOwnDraft()
    {
        QFETCH(bool, otherWroteLater);
        auto state = made({.me = kMe, .initialCustomer = customerRecord()});
        QVERIFY(spinUntil([&] { return state->form().autoNumber.has_value(); }, kPatienceMs));
        state->formForTests().lines.push_back(line());
        state->scheduleDraftSave();
        // Waits for the composer's first draft, so that there is a file on disk which it knows as
        // its own before the order is saved.
        QVERIFY(written(OrderDraftStore::desktopFile("ws-1_42")));
        // Stands for a second composer of the same user: the file is the same but its draftId is
        // now "other". The save compares ids, not paths, and so must leave this file alone.
        if (otherWroteLater) QVERIFY(settle(OrderDraftStore::save("ws-1_42", jsonLiteral("{'draftId':'other'}"))).ok());
        m_routes->answer("/order-forms", 200, R"({"id":"o-1","version":1,"status":"Draft","number":"SO-0101"})");
        QVERIFY(*settle(state->save("Draft")).value);
        const auto left = settle(OrderDraftStore::load("ws-1_42"));
        QCOMPARE(left.value->has_value(), otherWroteLater);
        // A saved form writes no more drafts.
        state->formForTests().notesCtrl = QStringLiteral("after saving");
        state->scheduleDraftSave();
        // Checked without waiting: a saved form doesn't even start the pause, so no late draft can
        // reappear for an order the server already holds.
        QVERIFY(!state->draftSavePending());
    }

    void aFoundDraftOutlivesASaveOfAnotherForm()
    {
        // This draft is offered but never taken up, so its id d-found doesn't belong to the form
        // being saved. Deleting it with the save would lose another order's work.
        writeText(OrderDraftStore::desktopFile("ws-1_42"), R"({"company":"Om","lines":[],"draftId":"d-found"})");
        auto state = made({.me = kMe, .initialCustomer = customerRecord()});
        QVERIFY(spinUntil([&] { return state->drafts().pendingDraft().has_value() && state->form().autoNumber.has_value(); }, kPatienceMs));
        state->formForTests().lines.push_back(line());
        m_routes->answer("/order-forms", 200, R"({"id":"o-1","version":1})");
        QVERIFY(*settle(state->save("Draft")).value);
        QVERIFY(settle(OrderDraftStore::load("ws-1_42")).value->has_value());
    }

    // "New order" after a save starts a new form that writes drafts again, except in a composer
    // opened for an existing order.
    void aFreshOrderWritesDraftsAgain_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("opened new") << false;
        QTest::newRow("opened for an order") << true;
    }

    void aFreshOrderWritesDraftsAgain()
    {
        QFETCH(bool, existing);
        OrderComposerSetup setup{.me = kMe, .initialCustomer = customerRecord()};
        if (existing) setup.existing = jsonLiteral("{'id':'o-1','version':2,'status':'Draft','number':'SO-1','lines':[]}");
        auto state = made(std::move(setup));
        // An existing order is saved under its own path and a new one under the collection, so
        // each row scripts the path its save will use.
        m_routes->answer(existing ? "/order-forms/o-1" : "/order-forms", 200, R"({"id":"o-1","version":3})");
        state->formForTests().customer = customerRecord();
        state->formForTests().lines.push_back(line());
        // With closeOnSave off the composer stays open after the save, which is the state from
        // which a fresh order can be started.
        QVERIFY(*settle(state->save("Draft", {.closeOnSave = false})).value);
        const QString oldId = state->form().id;
        state->startFreshOrder();
        // Everything tied to the saved order has to go, including its version and id. If they
        // stayed, the next save could be taken for a change to the old order.
        QVERIFY(state->form().lines.empty() && !state->form().customer && !state->form().savedOrder);
        QCOMPARE(state->form().version, qint64(0));
        QVERIFY(state->form().id != oldId);
        QCOMPARE(state->form().discountCtrl, QStringLiteral("0"));
        QCOMPARE(state->form().salesmanCtrl, QStringLiteral("Asha"));
        state->formForTests().lines.push_back(line());
        state->scheduleDraftSave();
        // The composer opened for an order keeps writing no drafts even after its form was
        // emptied, so only the other row has a pause running here.
        QCOMPARE(state->draftSavePending(), !existing);
        if (!existing) QVERIFY(written(OrderDraftStore::desktopFile("ws-1_42")));
        else QVERIFY(!settle(OrderDraftStore::load("ws-1_42")).value->has_value());
        if (!existing) QVERIFY(spinUntil([&] { return state->form().numberCtrl == "SO-0101"; }, kPatienceMs));
    }

private:
    // Fills in the client, so that tests name only what matters to them, and starts the composer
    // at once. The result uses the client through a raw pointer and must be gone before cleanup()
    // releases it.
    std::unique_ptr<OrderComposerState> made(OrderComposerSetup setup)
    {
        setup.api = m_api.get();
        auto state = std::make_unique<OrderComposerState>(std::move(setup));
        state->start();
        return state;
    }

    // The draft once the file exists and every queued file job before the read has run.
    std::optional<Json> written(const QString& path)
    {
        // Returns no value when the file never turns up, so a caller checks the result before
        // reading it. After discardLocalDraft() has settled, this waits for a new file and not the
        // old one.
        if (!spinUntil([&] { return QFile::exists(path); }, kPatienceMs)) return std::nullopt;
        // Only the last suffix is cut off, so ws-1_42.json gives ws-1_42 and a scope with dots of
        // its own keeps them.
        const QString scope = QFileInfo(path).completeBaseName();
        return *settle(OrderDraftStore::load(scope)).value;
    }

    // Declared first and therefore destroyed last, after the server and the client.
    TemporaryDataRoot m_home;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
};

QTEST_MAIN(TestOrderDrafts)
#include "test_order_drafts.moc"
