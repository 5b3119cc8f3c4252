// The contact import dialog offscreen over a scripted contacts service: which source buttons
// the owner and a teammate see, the import buttons' texts and plurals, the close guards while an
// import runs, the result after closing with Escape, and pictures of every state at two widths.
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "crm_tools/contact_import/contact_import.h"
#include "crm_tools/contact_import/contact_import_dialog.h"
#include "crm_tools/contact_import/contact_import_state.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"
#include "test_contact_import_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Rows of believable contacts with conflicts and rows that may not be imported.
Json textileContacts()
{
    // The three rows differ on purpose: g-1 is new and has no conflicts, g-2 matches a customer
    // and conflicts in phone and city, and g-3 is already saved. g-3 stands last because
    // useTextileContacts() takes eligible rows from the front, so its default of 2 leaves exactly
    // that one out.
    return jsonLiteral(
        "[{'id':'g-1','name':'Ramesh Agarwal','company':'Agarwal Textiles, Surat','phone':'+91 98250 11223',"
        "'email':'ramesh@agarwaltex.in','status':'New customer','updatedAt':'u1','fingerprint':'f1'},"
        "{'id':'g-2','name':'Sunita Kaur','company':'Kaur Hosiery','phone':'+91 98140 55667','email':'',"
        "'status':'Matches an existing customer','conflicts':[{'field':'phone'},{'field':'city'}],"
        "'updatedAt':'u2','fingerprint':'f2'},"
        "{'id':'g-3','name':'Vikram Iyer','company':'Iyer Knits, Tiruppur','phone':'','email':'vikram@iyerknits.com',"
        "'status':'Already saved','updatedAt':'u3','fingerprint':'f3'}]");
}

}  // namespace

// Every test runs a real dialog against its own ContactService. A test first scripts the service
// through status, contacts and routes, then opens the dialog with open() or, where the caller's
// side matters, with openContactImport(). It acts on the dialog's buttons or its state(), waits
// with a time limit for the answers, and takes pictures with shot(). The service has to be
// scripted before opening, since the dialog loads from it at once.
class TestContactImportDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ContactService> m_service;
    // Talks to m_service at the origin taken in init(), so the service has to be there first and
    // go last.
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<QWidget> m_window;

    // Builds the dialog directly and returns it once its first loading is over. The pointer is not
    // for the caller to delete: the dialog is a child of m_window and goes with it in cleanup().
    ContactImport* open(bool owner, int width = 1400)
    {
        m_window->resize(width, 900);
        auto* dialog = new ContactImport(*m_api, owner, m_window.get());
        // Set before open() so that even the first requests retry on the short delay.
        dialog->state().setRetryBaseMs(10);
        dialog->open();
        spinUntil([dialog] { return !dialog->state().busy(); }, kPatienceMs);
        return dialog;
    }

    // The argument says how many contacts, counted from the front, the preview lists as eligible.
    // With 1, only g-1 may be imported; with 0, none.
    void useTextileContacts(int eligible = 2)
    {
        // The handler below reads the service's contacts when a request arrives and keeps no copy.
        // A test can therefore replace them later and the next preview serves the new page, as
        // rowsFollowEachNewPage() does.
        m_service->contacts = textileContacts();
        // The already saved row is not eligible.
        m_service->routes[QStringLiteral("/preview")] = [this, eligible](const ReceivedRequest&) {
            Json answer = Json::object();
            answer["items"] = m_service->contacts;
            Json list = Json::array();
            // Both bounds are needed: rowsFollowEachNewPage() asks for 3 eligible rows and then
            // serves a page of 2, where the second bound ends the loop after both.
            for (int i = 0; i < eligible && i < int(m_service->contacts.size()); ++i) {
                Json entry = Json::object();
                // An eligible entry repeats the id, updatedAt and fingerprint of its contact, so
                // the two lists agree on which version of the row is meant.
                entry["id"] = m_service->contacts[i]["id"];
                entry["updatedAt"] = m_service->contacts[i]["updatedAt"];
                entry["fingerprint"] = m_service->contacts[i]["fingerprint"];
                list.push_back(std::move(entry));
            }
            answer["eligible"] = std::move(list);
            // The total counts rows that are not eligible too: with the default it is 3, while the
            // import button speaks of 2.
            answer["total"] = m_service->contacts.size();
            answer["labels"] = m_service->labels;
            return ScriptedAnswer::json(200, jsonBody(answer));
        };
    }

    // Takes the picture only after the dialog has come to rest and posted events are delivered, so
    // it does not catch a half-done layout. A failed QVERIFY here leaves only this helper: the
    // test is marked as failed, but its remaining lines still run.
    void shot(ContactImport& dialog, const QString& name)
    {
        QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
        deliverPosted();
        // The window's width is part of the name, so one state taken at two widths gives two
        // pictures, such as contact-import-paused-1400 and contact-import-paused-900.
        saveShot(dialog, QStringLiteral("contact-import-") + name + QStringLiteral("-")
                             + QString::number(m_window->width()));
    }

private slots:
    // Runs once before all tests. The theme and reduced motion are settings for the whole process,
    // so no test has to repeat them.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.test/nabru"));
    }

    void init()
    {
        // The service comes first because the API needs its origin. Qt Test calls init() for each
        // data row too, so no row sees the status or routes of another.
        m_service = std::make_unique<ContactService>();
        m_api = std::make_unique<SalesApi>(m_service->server().origin());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
    }

    void cleanup()
    {
        // The order matters: the window takes the dialogs with it while the API they use still
        // exists, then the API is closed and destroyed, and the service it talks to goes last.
        m_window.reset();
        m_api->close();
        m_api.reset();
        m_service.reset();
        // An empty opener removes the one that waitingForGoogle() installs, so it cannot reach
        // later tests.
        setDesktopOpenerForTests({});
    }

    void sourceButtonsFollowTheRole_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("shown");
        // The names follow the order in which the test asks for the buttons, because the two lists
        // are compared as a whole. The last two rows differ only in the role: a teammate can read
        // contacts but gets neither connect nor disconnect.
        QTest::newRow("csv only") << false << false << false << QStringList({QStringLiteral("csv")});
        QTest::newRow("owner not connected") << true << true << false
                                             << QStringList({QStringLiteral("connect"), QStringLiteral("csv")});
        QTest::newRow("owner connected")
            << true << true << true
            << QStringList({QStringLiteral("connect"), QStringLiteral("read"), QStringLiteral("full"), QStringLiteral("csv"),
                            QStringLiteral("disconnect")});
        QTest::newRow("teammate connected") << false << true << true
                                            << QStringList({QStringLiteral("read"), QStringLiteral("full"), QStringLiteral("csv")});
    }

    void sourceButtonsFollowTheRole()
    {
        QFETCH(bool, owner);
        QFETCH(bool, configured);
        QFETCH(bool, connected);
        QFETCH(QStringList, shown);
        // The status is changed before open(), as the dialog chooses its buttons from what it
        // loads there.
        m_service->status["configured"] = configured;
        m_service->status["connected"] = connected;
        m_service->status["lastReadAt"] = "2027-01-01T09:00:00Z";
        useTextileContacts();
        ContactImport* dialog = open(owner);
        // isVisibleTo() asks whether a button would show inside the dialog, so the result does not
        // depend on whether the window itself is on screen.
        QStringList visible;
        for (const char* key : {"connect", "read", "full", "csv", "disconnect"})
            if (dialog->sourceButton(QString::fromLatin1(key))->isVisibleTo(dialog)) visible << QString::fromLatin1(key);
        QCOMPARE(visible, shown);
        QCOMPARE(dialog->preferencesSection()->isVisibleTo(dialog), owner && connected);
        if (connected) {
            QCOMPARE(dialog->sourceButton(QStringLiteral("read"))->text(), QStringLiteral("Update contacts"));
            if (owner) QCOMPARE(dialog->sourceButton(QStringLiteral("connect"))->text(), QStringLiteral("Change Google account"));
        }
        // The provider follows configured and not connected: the "owner not connected" row already
        // expects google.
        QCOMPARE(dialog->state().provider(), configured ? QStringLiteral("google") : QStringLiteral("csv"));
        if (owner && connected) dialog->preferencesSection()->click();
        // The row's name becomes part of a file name, so "owner not connected" turns into
        // owner-not-connected.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        shot(*dialog, name);
        m_window->resize(900, 900);
        shot(*dialog, name);
    }

    void importAllNamesTheMatchingCount_data()
    {
        QTest::addColumn<int>("eligible");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // Zero takes the plural and disables the button; only exactly one takes the singular.
        QTest::newRow("none") << 0 << QStringLiteral("Import all 0 matching contacts") << false;
        QTest::newRow("one") << 1 << QStringLiteral("Import all 1 matching contact") << true;
        QTest::newRow("two") << 2 << QStringLiteral("Import all 2 matching contacts") << true;
    }

    void importAllNamesTheMatchingCount()
    {
        QFETCH(int, eligible);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        useTextileContacts(eligible);
        ContactImport* dialog = open(true);
        QCOMPARE(dialog->importAllButton()->text(), text);
        QCOMPARE(dialog->importAllButton()->isEnabled(), enabled);
        // A row outside the eligible list cannot be ticked, even at rest.
        QCOMPARE(dialog->rowTicks().size(), 3);
        QVERIFY(!dialog->rowTicks().back()->isEnabled());
        // Eligible rows are counted from the front, so the first tick is enabled as soon as one
        // contact is eligible.
        QCOMPARE(dialog->rowTicks().front()->isEnabled(), eligible >= 1);
    }

    // A new page reuses the rows of the last: each row must tell its new contact, its tick must
    // select that contact, and a conflict line must not stay on a row that has none.
    void rowsFollowEachNewPage()
    {
        // All three are eligible here, so that both contacts of the next page are eligible too and
        // the second row can be ticked.
        useTextileContacts(3);
        ContactImport* dialog = open(true);
        QCOMPARE(dialog->rowTicks().size(), 3);
        // Each row changes in its own way. The first goes from a contact with a company and no
        // conflict to one with a conflict and no company. The second keeps g-2 but loses its
        // conflicts and phone. Anything left over from the old page would show up in the texts
        // below.
        m_service->contacts = jsonLiteral(
            "[{'id':'g-9','name':'Meena Shah','company':'','phone':'','email':'',"
            "'status':'Matches an existing customer','conflicts':[{'field':'email'}],'updatedAt':'u9','fingerprint':'f9'},"
            "{'id':'g-2','name':'Sunita Kaur','company':'Kaur Hosiery','phone':'','email':'',"
            "'status':'New customer','updatedAt':'u2','fingerprint':'f2'}]");
        // The scripted preview ignores the mode; the change only serves to make the dialog load
        // again.
        settle(dialog->state().setMode(QStringLiteral("updates")));
        // The fall from 3 rows to 2 is the sign that the new page has arrived, so the checks after
        // it do not read the old rows.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->rowTicks().size(), 2, kPatienceMs);
        // Collects only labels that show, so a reused label that is merely hidden does not count,
        // while one left visible with old text does.
        const auto shownTexts = [dialog](QWidget* row) {
            QStringList texts;
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (label->isVisibleTo(dialog)) texts << label->text();
            return texts;
        };
        QList<QWidget*> rows;
        for (QCheckBox* tick : dialog->rowTicks()) rows << tick->parentWidget();
        QCOMPARE(dialog->rowTicks()[0]->objectName(), QStringLiteral("contact-import-tick-g-9"));
        QCOMPARE(dialog->rowTicks()[0]->accessibleName(), QStringLiteral("Meena Shah"));
        // Two texts and not three: the empty company shows no line. The conflict's field name
        // email is shown as Email.
        QCOMPARE(shownTexts(rows[0]), (QStringList{QStringLiteral("Meena Shah"),
                                                   QStringLiteral("Matches an existing customer · Keep CRM or explicitly replace: Email")}));
        QCOMPARE(shownTexts(rows[1]), (QStringList{QStringLiteral("Sunita Kaur"), QStringLiteral("Kaur Hosiery"),
                                                   QStringLiteral("New customer")}));
        // A row is reused, so its tick must act on the contact it shows now.
        dialog->rowTicks()[1]->click();
        QVERIFY(dialog->state().selected(QStringLiteral("g-2")));
        QVERIFY(!dialog->state().selected(QStringLiteral("g-1")));
        // Hidden rows are skipped, so the dialog may keep the third row for later use as long as
        // nobody sees it.
        int shownRows = 0;
        for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("contact-import-row")))
            if (row->isVisibleTo(dialog)) ++shownRows;
        QCOMPARE(shownRows, 2);
    }

    void previewInEachMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("all") << QStringLiteral("all");
        QTest::newRow("new") << QStringLiteral("new");
        QTest::newRow("updates") << QStringLiteral("updates");
        QTest::newRow("attention") << QStringLiteral("attention");
    }

    // The same contacts come back in every mode, so one set of checks fits all rows and the
    // pictures differ only by what the mode changes in the dialog.
    void previewInEachMode()
    {
        QFETCH(QString, mode);
        useTextileContacts();
        ContactImport* dialog = open(true);
        settle(dialog->state().setMode(mode));
        dialog->rowTicks().front()->click();
        // size_t(1) is there because QCOMPARE needs both sides to have the same type.
        QCOMPARE(dialog->state().selection().size(), size_t(1));
        bool conflictLine = false;
        // The service's field names phone and city have to appear as Primary phone and City,
        // joined in the order they were sent.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Matches an existing customer · Keep CRM or explicitly replace: Primary phone, City"))
                conflictLine = true;
        QVERIFY(conflictLine);
        shot(*dialog, QStringLiteral("preview-") + mode);
        m_window->resize(900, 900);
        shot(*dialog, QStringLiteral("preview-") + mode);
    }

    void readingShowsTheEstimate()
    {
        // The running job is part of the status before the dialog opens, so this covers a dialog
        // that finds a reading already under way and starts polling without a click.
        m_service->status["job"] = jsonLiteral("{'id':'j1','status':'reading','processed':120,'estimatedSeconds':30}");
        ContactImport* dialog = open(true);
        QVERIFY(dialog->state().polling());
        QCOMPARE(dialog->readingLine()->text(), QStringLiteral("120 contacts read · about 30 seconds remaining"));
        QVERIFY(!dialog->sourceButton(QStringLiteral("read"))->isEnabled());
        shot(*dialog, QStringLiteral("reading"));
        m_window->resize(900, 900);
        shot(*dialog, QStringLiteral("reading"));
    }

    void waitingForGoogle()
    {
        m_service->status = jsonLiteral("{'configured':true,'connected':false}");
        m_service->routes[QStringLiteral("/connect")] = [](const ReceivedRequest&) {
            return ScriptedAnswer::json(200, "{\"url\":\"https://online.nabru.test/nabru/google/consent\"}");
        };
        // Stands in for the desktop and reports success, so the click below starts no browser. It
        // has to be set before that click.
        setDesktopOpenerForTests([](const QUrl&) { return true; });
        ContactImport* dialog = open(true);
        dialog->sourceButton(QStringLiteral("connect"))->click();
        // Waiting is checked before busy: right after the click busy() may still be false, and
        // checking it first could end the wait before the connect request has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().waitingForGoogle(), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        shot(*dialog, QStringLiteral("waiting"));
    }

    // Importing with progress, paused, a failed batch kept, and done; the dialog refuses to close
    // while importing and, closed by Escape afterwards, tells its caller to refresh.
    void importStates()
    {
        // The 250 contacts go out in three batches. The test stops at each one: the first is
        // answered, the second is held for the pause, and the third fails before it is sent again.
        m_service->makeContacts(250);
        int calls = 0;
        // 1 << 30 is far above any number of calls made here, so it means that nothing fails. The
        // handler reads the variable by reference, which lets the test switch failures on and off
        // between batches.
        int failFrom = 1 << 30;
        QList<int> held;
        m_service->routes[QStringLiteral("/apply")] = [&](const ReceivedRequest& request) {
            ++calls;
            // Each call from failFrom on gets the 503, so automatic retries fail as well and the
            // batch has to end in an error.
            if (calls >= failFrom) return ScriptedAnswer::json(503, "{\"error\":\"The workspace service is busy. Please retry.\"}");
            const Json body = Json::parse(request.body.toStdString());
            Json counts = Json::object();
            // Two ids of each batch count as updated and the rest as added, so a batch of 100
            // gives 98 added and 2 updated.
            counts["added"] = int(body["ids"].size()) - 2;
            counts["updated"] = 2;
            counts["linked"] = 0;
            counts["conflicts"] = 1;
            ScriptedAnswer answer = ScriptedAnswer::json(200, jsonBody(counts));
            // Holding the second answer freezes the import halfway, which gives the close guards,
            // the progress line and the pause something steady to be checked against.
            if (calls == 2) answer.held = true;
            return answer;
        };
        int refreshed = 0;
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        m_window->resize(1400, 900);
        // Goes through openContactImport() and not open(), because the refresh callback and the
        // end of the caller's task are part of what is tested. The tracked task stays unfinished
        // until the dialog closes.
        auto opening = track(openContactImport(m_window.get(), *m_api, true, [&refreshed]() -> QCoro::Task<void> {
            ++refreshed;
            co_return;
        }));
        ContactImport* dialog = nullptr;
        // The task creates the dialog in its own time, so it is looked up in the window until it
        // appears.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<ContactImport*>()) != nullptr, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        dialog->state().setRetryBaseMs(10);

        dialog->importAllButton()->click();
        // A second request shows that the first batch was answered, so 100 contacts are done while
        // the held batch keeps importing() true.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->countOf(QStringLiteral("/apply")) == 2, kPatienceMs);
        QVERIFY(dialog->state().importing());
        QVERIFY(!dialog->closeButton()->isEnabled());
        // Escape and a direct reject() are tried separately, since closing has to be refused on
        // both ways.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->reject();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->pauseButton()->isVisible());
        // The first 22 characters end with the dot; the text after it is left out of the
        // comparison.
        QCOMPARE(dialog->progressLine()->text().left(22), QStringLiteral("100 of 250 processed ·"));
        shot(*dialog, QStringLiteral("importing"));

        // The held batch is still on its way, so the button can only announce the pause. The pause
        // takes effect once that batch is answered.
        dialog->pauseButton()->click();
        QCOMPARE(dialog->pauseButton()->text(), QStringLiteral("Pausing…"));
        // The last request the server received is the held batch, so its index is the count less
        // one. This works only while nothing else has been requested since.
        m_service->server().release(m_service->server().count() - 1);
        // Paused as soon as the batch ends; the import is over only after the preview is read again.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().paused() && !dialog->state().busy() && !dialog->state().importing(),
                                 kPatienceMs);
        // The button for selected contacts takes over resuming, and later retrying, while the
        // button for all contacts is hidden.
        QCOMPARE(dialog->importSelectedButton()->text(), QStringLiteral("Resume import"));
        QVERIFY(dialog->importSelectedButton()->isEnabled());
        QVERIFY(!dialog->importAllButton()->isVisible());
        shot(*dialog, QStringLiteral("paused"));
        m_window->resize(900, 900);
        shot(*dialog, QStringLiteral("paused"));

        // Two calls have been made by now, so failures start with the third, which is the first
        // call after resuming.
        failFrom = calls + 1;
        dialog->importSelectedButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().importing(), kPatienceMs);
        // The failed batch is kept, and the same button now offers to send it again.
        QVERIFY(dialog->state().pendingBatch());
        QCOMPARE(dialog->importSelectedButton()->text(), QStringLiteral("Retry last batch"));
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("The workspace service is busy. Please retry."));
        shot(*dialog, QStringLiteral("failed-batch"));
        m_window->resize(1400, 900);
        shot(*dialog, QStringLiteral("failed-batch"));

        failFrom = 1 << 30;
        dialog->importSelectedButton()->click();
        // importing() was already false before the click, so it cannot show the end alone. The
        // pending batch goes away only when the retry has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().importing() && !dialog->state().pendingBatch(), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        QCOMPARE(dialog->state().processedCount(), 250);
        QVERIFY(dialog->closeButton()->isEnabled());
        // Three answered batches with 2 updates and 1 conflict each give 6 and 3, and 250 less 6
        // leaves 244 added. Refused attempts add nothing, and the counts carry on across the pause
        // and the failure.
        QCOMPARE(dialog->noticeLine()->text(),
                 QStringLiteral("244 added · 6 updated · 0 already saved or kept · 0 skipped · 3 conflicting fields kept for review"));
        shot(*dialog, QStringLiteral("done"));
        m_window->resize(900, 900);
        shot(*dialog, QStringLiteral("done"));

        // The same key that was refused during the import now closes the dialog and lets the
        // caller's task finish.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(opening->done, kPatienceMs);
        // Exactly one refresh and one workspace change for the whole import, not one for each
        // batch.
        QCOMPARE(refreshed, 1);
        QCOMPARE(changes.size(), 1);
    }

    void closingWithoutAnImportChangesNothing()
    {
        int refreshed = 0;
        auto opening = track(openContactImport(m_window.get(), *m_api, false, [&refreshed]() -> QCoro::Task<void> {
            ++refreshed;
            co_return;
        }));
        ContactImport* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<ContactImport*>()) != nullptr, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        // A click outside the card does not close it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        // The click at (2, 2) lands in the corner of the dialog widget, outside the card.
        QVERIFY(dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        shot(*dialog, QStringLiteral("empty"));
        dialog->closeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(opening->done, kPatienceMs);
        // No import ran, so the caller's task ends without asking for a refresh.
        QCOMPARE(refreshed, 0);
    }
};

QTEST_MAIN(TestContactImportDialog)
#include "test_contact_import_dialog.moc"
