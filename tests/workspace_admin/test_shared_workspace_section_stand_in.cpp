// The workspace storage section and the sync dialog on the offscreen platform against two real
// stand-ins of the same owner: the reviewed copy of this computer's workspace into the empty
// shared one, the switch to the shared workspace with its session, then a customer edited on
// both sides synced from the online section through the dialog and the conflict review.
// Pictures go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "api/storage_preference.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/shots.h"
#include "support/await_task.h"
#include "support/stand_in.h"
#include "support/still_for_shot.h"
#include "workspace_admin/storage/shared_workspace_section.h"
#include "workspace_admin/storage/shared_workspace_section_state.h"
#include "workspace_admin/storage/workspace_conflict_review.h"
#include "workspace_admin/storage/workspace_merge.h"
#include "workspace_admin/storage/workspace_merge_state.h"
#include "workspace_stand_in_steps.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

using namespace workspace_stand_in;

// Two minutes, for the steps that inspect, copy or sync whole workspaces; plain screen changes
// wait kPatienceMs.
constexpr int kTransferMs = 120000;
constexpr auto kOwnerEmail = "harish@kesarbagh.example";
constexpr auto kOwnerPassword = "owner-pass-2026";

template <typename T>
T* child(QWidget& root, const QString& name)
{
    return root.findChild<T*>(name);
}

// Reads the choice straight from the file, so the test sees what was saved and not what an object
// remembers. A missing file gives null, and malformed text gives a discarded value without
// throwing; neither equals the object the test expects.
Json storedChoice()
{
    QFile file(StoragePreference().path());
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// The owner's account sign-in: on this computer's service the first one claims its workspace.
bool signIn(SalesApi& api)
{
    const Json body{{"email", kOwnerEmail}, {"password", kOwnerPassword}};
    return settle(api.call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), body)).ok();
}

}  // namespace

// Holds a single long test because each phase works on what the previous one left: the sync needs
// the copied customers, and the section is shared only after the switch.
class TestSharedWorkspaceSectionStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The sync dialog starts this computer's service through the installed program; the
        // published stand-in answers for it.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
    }

    void copySwitchAndSyncThroughTheScreens()
    {
        // This computer's own workspace, claimed by the owner's account and given a few customers;
        // the shared one run by the same owner.
        StandInService::Options localOptions;
        // Without demo data, the customers in the local workspace are those the test adds itself.
        localOptions.demoAtStart = false;
        localOptions.extraArgs = {QStringLiteral("--publish")};
        StandInService localService(localOptions);
        QVERIFY2(localService.started(), qPrintable(localService.failure()));
        StandInService::Options sharedOptions;
        sharedOptions.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--owner"), QString::fromLatin1(kOwnerEmail)};
        StandInService sharedService(sharedOptions);
        QVERIFY2(sharedService.started(), qPrintable(sharedService.failure()));
        const QString onlineAddress = sharedService.origin() + QStringLiteral("/nabru");
        SalesApi::setOnlineServiceAddress(onlineAddress);
        // Order matters here: the variable names the local service's data folder, the remembered
        // root is dropped, and only then is the preference path resolved and its file removed.
        qputenv("NABRU_DATA_HOME", localService.dataRoot().toUtf8());
        forgetProjectRoot();
        QFile::remove(StoragePreference().path());

        // Two clients with different roles. This one is handed to the section and changes address
        // during the switch; the one below stays online throughout and gives the values to compare
        // with.
        SalesApi client(localService.origin());
        SalesApi online(onlineAddress);
        QVERIFY(signIn(client));
        QVERIFY(signIn(online));
        std::vector<std::string> customers;
        for (const char* company : {"Anand Silk Stores", "Ludhiana Hosiery Mart", "Tiruppur Knit House"}) {
            const Json made = answerOf(client, QStringLiteral("/leads"), QStringLiteral("POST"),
                                       Json{{"company", company}, {"city", "Surat"}});
            // Stops the test on a refused request before the id is read from the answer.
            QVERIFY(made.contains("id"));
            customers.push_back(jsonText(made["id"]));
        }
        // Saved now because the switch moves this client to the online address, and the local
        // service must still be reached afterwards for the edits.
        const QString localOrigin = client.address();
        const Json onlineMe = answerOf(online, QStringLiteral("/me"));
        QVERIFY(onlineMe.contains("workspace_id"));

        QWidget window;
        window.resize(1400, 900);
        window.show();
        int done = 0;
        SharedWorkspaceSection* section = nullptr;
        // Fills in section and counts completions in done; the returned holder has to be kept
        // while the section is in use.
        auto holder = showSection(window, client, done, section);
        QVERIFY(!section->state().shared());

        // The reviewed copy into the empty shared workspace.
        child<InputField>(*section, QStringLiteral("workspace-storage-email"))
            ->setText(QString::fromLatin1(kOwnerEmail));
        child<InputField>(*section, QStringLiteral("workspace-storage-password"))
            ->setText(QString::fromLatin1(kOwnerPassword));
        child<QPushButton>(*section, QStringLiteral("workspace-storage-inspect"))->click();
        // Not being busy is also true before any work begins, so the wait asks for a result as
        // well. An error ends it too, and the next check then prints its message instead of a bare
        // timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!section->state().busy() && (section->state().preview() || section->state().error()),
                                 kTransferMs);
        QVERIFY2(!section->state().error(), qPrintable(section->state().error().value_or(QString())));
        auto* size = child<QLabel>(*section, QStringLiteral("workspace-storage-size"));
        QVERIFY(size->isVisible());
        // The first digit may not be 0, so an empty preview fails: "57 records · 0.3 MB" matches,
        // "0 records · 0.0 MB" does not. The size must have exactly one decimal.
        const QRegularExpression sizeLine(QStringLiteral("^[1-9][0-9]* records · [0-9]+\\.[0-9] MB$"));
        QVERIFY2(sizeLine.match(size->text()).hasMatch(), qPrintable(size->text()));
        const Json total = (*section->state().preview())["total"];
        // Ties the label to the data behind it: a total of 57 dumps as 57, so the text must start
        // with "57 records".
        QVERIFY(size->text().startsWith(qs(total.dump()) + QStringLiteral(" records")));

        child<QPushButton>(*section, QStringLiteral("workspace-storage-approve"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!section->state().busy(), kTransferMs);
        QVERIFY2(!section->state().error(), qPrintable(section->state().error().value_or(QString())));
        QVERIFY(section->state().copied());
        auto* status = child<QLabel>(*section, QStringLiteral("workspace-storage-copied-status"));
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Copy verified and saved. Your local originals are kept."));
        shoot(*section, QStringLiteral("copied"));

        // This device now uses the shared workspace, on the section's own client.
        child<QPushButton>(*section, QStringLiteral("workspace-storage-use-shared"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, kPatienceMs);
        // The whole object is compared, so an extra or missing key fails as well as a wrong value.
        QCOMPARE(storedChoice(), jsonLiteral("{'mode':'shared','automatic':false}"));
        QCOMPARE(client.address(), onlineAddress);
        // A changed address alone would not prove a session. The client must also be answered as
        // the owner, in the same workspace the separate online client saw; a missing field falls
        // back to an empty value and fails the comparison.
        const Json adopted = answerOf(client, QStringLiteral("/me"));
        QCOMPARE(adopted.value("email", ""), std::string(kOwnerEmail));
        QCOMPARE(adopted.value("workspace_id", Json()), onlineMe["workspace_id"]);

        // A customer edited differently on both sides through the services' own routes.
        SalesApi here(localOrigin);
        QVERIFY(signIn(here));
        // The second customer, Ludhiana Hosiery Mart, created with the city Surat. Both edits move
        // away from that copied value, to Ludhiana here and Tiruppur online, so neither side can
        // be taken as unchanged. The same id works on both services because the copy kept it.
        const std::string id = customers[1];
        QVERIFY(editCustomer(here, id, "city", "Ludhiana"));
        QVERIFY(editCustomer(online, id, "city", "Tiruppur"));

        // The online section's sync: the dialog signs in on both sides and the field is chosen.
        holder = showSection(window, client, done, section);
        QVERIFY(section->state().shared());
        WorkspaceMerge* merge = startSectionSync(*section, kOwnerEmail, kOwnerPassword);
        QVERIFY(merge);
        WorkspaceConflictReview* review = awaitConflictReview(*merge, kTransferMs);
        // The error is checked before the missing review, so a failed sync reports its own message
        // and not the one about an unasked question.
        QVERIFY2(!merge->state().error(), qPrintable(merge->state().error().value_or(QString())));
        QVERIFY2(review, "the sync completed without asking about the field edited on both sides");
        const QList<Dropdown*> choices = review->findChildren<Dropdown*>(QStringLiteral("conflict-review-choice"));
        // One field of one customer differs on both sides; the other two customers were not
        // touched after the copy, so they must not raise a question.
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices[0]->property("recordKey").toString(), QStringLiteral("customer:") + qs(id));
        QCOMPARE(choices[0]->property("fieldName").toString(), QStringLiteral("city"));
        // With the only choice still open, apply must be disabled; it becomes available once that
        // choice is made below.
        QVERIFY(!review->applyButton()->isEnabled());
        QComboBox* combo = choices[0]->comboBox();
        const int local = combo->findText(QStringLiteral("Use local"));
        // findText returns -1 when no entry has this text.
        QVERIFY(local >= 0);
        combo->setCurrentIndex(local);
        // Qt sends activated only when a user picks an entry, not when code sets the index, so the
        // test emits it to act as the user would.
        emit combo->activated(local);
        QVERIFY(review->applyButton()->isEnabled());
        review->applyButton()->click();

        QTRY_VERIFY_WITH_TIMEOUT(merge->state().done() || merge->state().error(), kTransferMs);
        QVERIFY2(!merge->state().error(), qPrintable(merge->state().error().value_or(QString())));
        // Done can be reported while the state is still busy, so the buttons are checked only
        // after that has ended too.
        QTRY_VERIFY_WITH_TIMEOUT(!merge->state().busy(), kPatienceMs);
        QCOMPARE(merge->textAction()->text(), QStringLiteral("Close"));
        QVERIFY(!merge->syncButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*merge), kPatienceMs);
        deliverPosted();
        saveShot(*merge, QStringLiteral("workspace-storage-stand-in-merge-done-1400"));
        merge->textAction()->click();
        // The section shows this text after the dialog has closed, so it is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(section->state().status(),
                                  QStringLiteral("Sync complete. Local and online additions and reviewed changes are "
                                                 "saved. Deletions were not copied."),
                                  kPatienceMs);
        // Use local keeps Ludhiana on this side and replaces Tiruppur online, so both services
        // must now give the same city.
        QCOMPARE(customerField(here, id, "city"), std::string("Ludhiana"));
        QCOMPARE(customerField(online, id, "city"), std::string("Ludhiana"));
        // The section's client still holds its adopted online session.
        QCOMPARE(answerOf(client, QStringLiteral("/me")).value("workspace_id", Json()), onlineMe["workspace_id"]);
        here.close();
        // Lets the section go while the client, the window and both services it was used with
        // still exist.
        holder.reset();
    }

private:
    static void shoot(SharedWorkspaceSection& section, const QString& name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(section), kPatienceMs);
        deliverPosted();
        saveShot(*section.parentWidget(), QStringLiteral("workspace-storage-stand-in-%1-1400").arg(name));
    }
};

QTEST_MAIN(TestSharedWorkspaceSectionStandIn)
#include "test_shared_workspace_section_stand_in.moc"
