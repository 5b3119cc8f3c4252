// The demo's road on the offscreen platform against two real stand-ins: the demo workspace's owner
// copies it into the empty shared business and uses that on this device, a teammate on a second
// client signs in there and works, the owner edits the same customer on this computer, and the
// sync dialog (which signs in on this computer with the owner's account) brings the two together
// with the conflicting field chosen. What syncs is the demo workspace, not the empty own one beside
// it. Pictures go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "api/storage_preference.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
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
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

using namespace workspace_stand_in;

constexpr int kTransferMs = 120000;
constexpr auto kOwnerEmail = "harish@kesarbagh.example";
constexpr auto kOwnerPassword = "Kesar-owner-2026";
constexpr auto kTeammateEmail = "meera@kesarbagh.example";
constexpr auto kTeammatePassword = "Meera-staff-2026";

} // namespace

class TestDemoWorkspaceSyncStandIn : public QObject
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

    void theDemoGoesOnlineAndSyncsBack()
    {
        // This computer's service with a small demo business beside its empty, unclaimed own
        // workspace, as `make demo` runs it; the shared one kept for the demo owner's address.
        StandInService::Options localOptions;
        localOptions.extraArgs = {QStringLiteral("--publish"),        QStringLiteral("--articles"),
                                  QStringLiteral("40"),               QStringLiteral("--customers"),
                                  QStringLiteral("30"),               QStringLiteral("--owner-password"),
                                  QString::fromLatin1(kOwnerPassword)};
        StandInService localService(localOptions);
        QVERIFY2(localService.started(), qPrintable(localService.failure()));
        StandInService::Options sharedOptions;
        sharedOptions.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--owner"), QString::fromLatin1(kOwnerEmail)};
        StandInService sharedService(sharedOptions);
        QVERIFY2(sharedService.started(), qPrintable(sharedService.failure()));
        const QString onlineAddress = sharedService.origin() + QStringLiteral("/nabru");
        SalesApi::setOnlineServiceAddress(onlineAddress);
        qputenv("NABRU_DATA_HOME", localService.dataRoot().toUtf8());
        forgetProjectRoot();
        QFile::remove(StoragePreference().path());

        // The owner opens the demo workspace with the staff sign-in, as the demo tells.
        SalesApi client(localService.origin());
        QVERIFY(signInAs(client, QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword)).ok());
        const QString localOrigin = client.address();
        const Json demoMe = answerOf(client, QStringLiteral("/me"));
        QCOMPARE(demoMe.value("demo", false), true);
        const Json page = answerOf(client, QStringLiteral("/customer-directory?page=0"));
        QVERIFY(page.contains("items") && !page["items"].empty());
        const std::string both = jsonText(page["items"][0]["id"]);

        QWidget window;
        window.resize(1400, 900);
        window.show();
        int done = 0;
        SharedWorkspaceSection* section = nullptr;
        auto holder = showSection(window, client, done, section);
        QVERIFY(!section->state().shared());

        // The reviewed copy into the empty shared business, whose first sign-in sets its password.
        section->findChild<InputField*>(QStringLiteral("workspace-storage-email"))->setText(QString::fromLatin1(kOwnerEmail));
        section->findChild<InputField*>(QStringLiteral("workspace-storage-password"))
            ->setText(QString::fromLatin1(kOwnerPassword));
        section->findChild<QPushButton*>(QStringLiteral("workspace-storage-inspect"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!section->state().busy() && (section->state().preview() || section->state().error()),
                                 kTransferMs);
        QVERIFY2(!section->state().error(), qPrintable(section->state().error().value_or(QString())));
        section->findChild<QPushButton*>(QStringLiteral("workspace-storage-approve"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!section->state().busy(), kTransferMs);
        QVERIFY2(!section->state().error(), qPrintable(section->state().error().value_or(QString())));
        QVERIFY(section->state().copied());
        section->findChild<QPushButton*>(QStringLiteral("workspace-storage-use-shared"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, kPatienceMs);
        QCOMPARE(client.address(), onlineAddress);
        QVERIFY(customerField(client, both, "company") != "(missing)");

        // A teammate the owner adds online works there from a second client.
        const Json member{{"name", "Meera Iyer"}, {"email", kTeammateEmail}, {"password", kTeammatePassword}};
        // The owner's own online client saves at once, as automatic online saving does.
        SalesApi online(onlineAddress);
        const Json account{{"email", kOwnerEmail}, {"password", kOwnerPassword}};
        QVERIFY(settle(online.call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), account)).ok());
        const auto joined = settle(online.call(QStringLiteral("/team"), QStringLiteral("POST"), member));
        QVERIFY2(joined.ok(), qPrintable(joined.message()));
        SalesApi teammate(onlineAddress);
        QVERIFY(signInAs(teammate, QString::fromLatin1(kTeammateEmail), QString::fromLatin1(kTeammatePassword)).ok());
        QVERIFY(editCustomer(teammate, both, "city", "Tiruppur"));
        const Json added = answerOf(teammate, QStringLiteral("/leads"), QStringLiteral("POST"),
                                    Json{{"company", "Ludhiana Hosiery Mart"}, {"city", "Ludhiana"}});
        QVERIFY(added.contains("id"));
        const std::string addedId = jsonText(added["id"]);

        // The owner edits the same customer on this computer and adds one there.
        SalesApi here(localOrigin);
        QVERIFY(signInAs(here, QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword)).ok());
        QVERIFY(editCustomer(here, both, "city", "Surat"));
        const Json made = answerOf(here, QStringLiteral("/leads"), QStringLiteral("POST"),
                                   Json{{"company", "Tiruppur Knit House"}, {"city", "Tiruppur"}});
        QVERIFY(made.contains("id"));
        const std::string madeId = jsonText(made["id"]);

        // The sync from the shared section: the dialog signs in on this computer too.
        holder = showSection(window, client, done, section);
        QVERIFY(section->state().shared());
        WorkspaceMerge* merge = startSectionSync(*section, kOwnerEmail, kOwnerPassword);
        QVERIFY(merge);
        WorkspaceConflictReview* review = awaitConflictReview(*merge, kTransferMs);
        QVERIFY2(!merge->state().error(), qPrintable(merge->state().error().value_or(QString())));
        QVERIFY2(review, "the sync asked nothing about the customer edited on both sides");
        const QList<Dropdown*> choices = review->findChildren<Dropdown*>(QStringLiteral("conflict-review-choice"));
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices[0]->property("recordKey").toString(), QStringLiteral("customer:") + qs(both));
        QCOMPARE(choices[0]->property("fieldName").toString(), QStringLiteral("city"));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*review), kPatienceMs);
        deliverPosted();
        saveShot(*review, QStringLiteral("demo-sync-conflict-review-1400"));
        QComboBox* combo = choices[0]->comboBox();
        const int keepOnline = combo->findText(QStringLiteral("Keep online"));
        QVERIFY(keepOnline >= 0);
        combo->setCurrentIndex(keepOnline);
        emit combo->activated(keepOnline);
        QVERIFY(review->applyButton()->isEnabled());
        review->applyButton()->click();

        QTRY_VERIFY_WITH_TIMEOUT(merge->state().done() || merge->state().error(), kTransferMs);
        QVERIFY2(!merge->state().error(), qPrintable(merge->state().error().value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(!merge->state().busy(), kPatienceMs);
        merge->textAction()->click();
        QTRY_COMPARE_WITH_TIMEOUT(section->state().status(),
                                  QStringLiteral("Sync complete. Local and online additions and reviewed changes are "
                                                 "saved. Deletions were not copied."),
                                  kPatienceMs);

        // Both sides agree, on the demo workspace: the choice and both new customers.
        for (SalesApi* side : {&here, &online}) {
            QCOMPARE(customerField(*side, both, "city"), std::string("Tiruppur"));
            QCOMPARE(customerField(*side, addedId, "company"), std::string("Ludhiana Hosiery Mart"));
            QCOMPARE(customerField(*side, madeId, "company"), std::string("Tiruppur Knit House"));
        }
        QCOMPARE(answerOf(here, QStringLiteral("/me")).value("workspace_id", Json()), demoMe["workspace_id"]);
        // Nobody claimed the empty own workspace on this computer.
        QCOMPARE(answerOf(here, QStringLiteral("/health")).value("hasOwner", true), false);
        teammate.close();
        online.close();
        here.close();
        holder.reset();
    }
};

QTEST_MAIN(TestDemoWorkspaceSyncStandIn)
#include "test_demo_workspace_sync_stand_in.moc"
