// The contact import against the stand-in service: a CSV export (quoted commas, a BOM, CRLF,
// several phones in one cell) uploaded through the import state, previewed, imported in batches,
// and the customers found in the directory afterwards; a teammate is refused the connection.
#include "api/desktop_links.h"
#include "api/file_pickers.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "crm_tools/contact_import/contact_import_state.h"
#include "support/await_task.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"

#include <QFile>
#include <QUrl>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Used twice and must match: the service is started with it, and the teammate signs in with it.
constexpr auto kStaffPassword = "contacts-staff-9";

// Stands in for the system's file dialog: it ignores its arguments and answers at once with the
// one path the test has set.
class ChosenFile final : public NativeFileDialog
{
public:
    QString path;

    QCoro::Task<Result> open(QString, QString, bool) override
    {
        Result result;
        result.paths = QStringList{path};
        co_return result;
    }
};

// A Google Contacts export as the address book writes it: a BOM, CRLF rows, quoted cells with
// commas and doubled quotes, two numbers in one phone cell.
QByteArray exportCsv()
{
    QByteArray csv("\xEF\xBB\xBF");
    csv += "First Name,Middle Name,Last Name,Organization Name,E-mail 1 - Label,E-mail 1 - Value,"
           "Phone 1 - Label,Phone 1 - Value,Address 1 - City,Labels\r\n";
    // Ten cells, as in the header. The company cell holds a comma inside its quotes, so splitting
    // on plain commas would shift the cells after it by one. The phone cell holds two numbers
    // parted by " ::: ".
    csv += "Meenakshi,,Sundaram,\"Sundaram Knits, Tiruppur\",* Work,meena@sundaramknits.in,Mobile,"
           "\"+91 94430 12345 ::: +91 421 2201234\",Tiruppur,* myContacts ::: Buyers\r\n";
    // A doubled quote inside a quoted cell stands for one quote, so the company reads Sandhu
    // "Royal" Woollens. Both e-mail cells are empty, but their commas must stay to keep the phone
    // in its column.
    csv += "Gurpreet,,Sandhu,\"Sandhu \"\"Royal\"\" Woollens\",,,Mobile,+91 98155 67890,Ludhiana,"
           "* myContacts ::: Retailers\r\n";
    csv += "Nilesh,,Desai,Desai Sarees,,,Work,+91 99099 24680,Surat,* myContacts\r\n";
    return csv;
}

}  // namespace

class TestContactImportStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;

private slots:
    void init()
    {
        // A new service for each test, so customers imported by one test are not found by the
        // next.
        m_demo = std::make_unique<SignedInDemo>(StandInService::withPasswords({}, QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }

    void cleanup()
    {
        // The dialog is set through a free function, not on the state, so it would stay in place
        // for the next test unless cleared here.
        setNativeFileDialog(nullptr);
        m_demo.reset();
    }

    void csvExportIsImportedInBatches()
    {
        // Removes the folder and the CSV in it when the test ends, so it has to live until the
        // state has read the file.
        QTemporaryDir folder;
        auto picker = std::make_shared<ChosenFile>();
        picker->path = folder.filePath(QStringLiteral("contacts.csv"));
        QFile file(picker->path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(exportCsv());
        // Closing writes out what QFile still buffers; the state opens the file by its path and
        // must find all the rows.
        file.close();
        setNativeFileDialog(picker);

        ContactImportState state(m_demo->api());
        settle(state.open());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        settle(state.csv());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QCOMPARE(state.provider(), QStringLiteral("csv"));
        QCOMPARE(state.total(), qint64(3));
        QStringList names;
        for (const Json& item : state.items()) names << qs(stringAt(item, "name"));
        // The export has first and last name in separate cells with an empty middle name between
        // them. The joined name must have one space, not two.
        QVERIFY2(names.contains(QStringLiteral("Meenakshi Sundaram")), qPrintable(names.join(QLatin1Char('|'))));
        QCOMPARE(state.eligible().size(), size_t(3));

        settle(state.applyAll());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QVERIFY(state.changed());
        QCOMPARE(state.processedCount(), 3);
        // Fixes the sum and not the split: the three rows may be new, updated or already there,
        // but none may be missing from the counts.
        QCOMPARE(state.addedCount() + state.updatedCount() + state.linkedCount(), qint64(3));

        for (const char* name : {"Meenakshi Sundaram", "Gurpreet Sandhu", "Nilesh Desai"}) {
            // Asks the directory through the API and not the import state, so a match shows that
            // the customer was really saved. The name holds a space and is encoded for the query
            // first.
            const auto found = settle(m_demo->api().call(QStringLiteral("/customer-directory?q=")
                                                         + queryComponent(QString::fromLatin1(name))));
            QVERIFY(found.ok());
            // Looks for the name anywhere in the answer's JSON text, so the check does not depend
            // on the layout of the directory's entries.
            QVERIFY2(found.value->dump().find(name) != std::string::npos, name);
        }
    }

    // The online service: the owner connects the address book through the consent page the link
    // opens (given here by the stand-in's test control), reads it and imports every contact.
    void connectedAddressBookIsReadAndImported()
    {
        // Starts a second service with its own options next to the one from init. Its public base
        // URL must equal the online address set below, because the connection link carries the
        // first and is checked against the second.
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--demo"), QStringLiteral("--delivery-clock"),
                             QStringLiteral("manual"), QStringLiteral("--test-controls"), QStringLiteral("--public-base-url"),
                             QStringLiteral("https://online.example/nabru")};
        StandInService shared(options);
        QVERIFY2(shared.started(), qPrintable(shared.failure()));
        // The address is static and shared by all SalesApi objects, so the earlier value is kept
        // and put back at the end.
        const QString onlineBefore = SalesApi::onlineServiceAddress();
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.example/nabru"));
        // Requests go to the local origin, while the links the service hands out carry the public
        // address. The two differ on purpose of the check on the link's host.
        SalesApi api(shared.origin() + QStringLiteral("/nabru"));
        QVERIFY(signInAsDemo(api).ok());
        QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
        QList<QUrl> opened;
        // Records the link in place of starting a browser. Returning true tells the state that the
        // page did open.
        setDesktopOpenerForTests([&opened](const QUrl& link) {
            opened << link;
            return true;
        });
        // Does from the test what would otherwise happen outside the application: giving consent
        // and moving the read job forward.
        const auto control = [&api](Json body) {
            return settle(api.call(QStringLiteral("/integrations/google-contacts/simulator"), QStringLiteral("POST"),
                                   std::move(body)));
        };
        {
            // The state works through `api`, so this block ends its life before the API is closed
            // below.
            ContactImportState state(api);
            settle(state.open());
            QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
            // A connection the demo made earlier is replaced by a new one.
            settle(state.connect());
            QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.front().host(), QStringLiteral("online.example"));
            // connect() finishes once the link is opened, not once consent is given, so the state
            // must still be waiting here.
            QVERIFY(state.waitingForGoogle());
            QVERIFY(control(Json{{"consent", true}}).ok());
            // Nothing calls the state here: its own polling has to notice the consent while the
            // event loop runs, within 20 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!state.waitingForGoogle(), 20000);
            QCOMPARE(state.provider(), QStringLiteral("google"));
            QCOMPARE(state.notice(), QStringLiteral("Google connected. Read contacts to choose who to import."));

            settle(state.read(false));
            QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
            // read() likewise returns while the job is still going; the job moves on when the
            // control call below advances it.
            QVERIFY(state.reading());
            QVERIFY(control(Json{{"advance", 4}}).ok());
            QTRY_VERIFY_WITH_TIMEOUT(!state.reading(), 20000);
            QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
            // The job's end is seen by a poll, which then reads the preview again.
            QTRY_VERIFY_WITH_TIMEOUT(state.total() > 100, 20000);
            // One page holds 50 contacts, while the eligible list covers all pages.
            QCOMPARE(state.items().size(), size_t(50));
            const size_t eligible = state.eligible().size();
            QVERIFY(eligible > 100);

            settle(state.applyAll());
            QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
            QVERIFY(state.changed());
            // Import all must take the whole eligible list, not just the 50 on the shown page.
            QCOMPARE(size_t(state.processedCount()), eligible);
            QVERIFY(state.addedCount() > 0);
        }
        // The opener above holds a reference to the local `opened`, so it is taken away before the
        // test returns.
        setDesktopOpenerForTests({});
        SalesApi::setOnlineServiceAddress(onlineBefore);
        api.close();
    }

    void aTeammateIsRefusedTheConnection()
    {
        // A null pointer means that the sign-in failed, which is checked before the pointer is
        // used.
        SalesApi* mate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        const auto refused = settle(mate->call(QStringLiteral("/integrations/google-contacts/connect"), QStringLiteral("POST"), Json::object()));
        // The call skips the import state, so this is the service's own refusal. A 403 says that
        // the user is known but not allowed, unlike a 401 for a missing sign-in.
        QCOMPARE(refused.status(), 403);
    }
};

// Makes the main function, so this file builds into its own test program. The .moc include below
// is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestContactImportStandIn)
#include "test_contact_import_stand_in.moc"
