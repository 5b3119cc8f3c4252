// The photo publication panel against the stand-in on its manual clock: saving a photo through
// the naming step, the job moving queued → waiting → syncing → synced, cancelling, deleting with
// the drive copy, what a user without tally.write is offered, and a failure line that a later
// successful refresh clears.
#include "api/sales_api.h"
#include "photos_barcodes/photo_publication_panel.h"
#include "support/await_task.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/solid_png.h"
#include "support/stand_in_team.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr auto kArticle = "itm-0004";

// Builds prompts with fixed answers in place of dialogs. An empty file or name stands for a user
// who cancelled that step; the last argument answers whether the drive copy goes too. Each lambda
// holds its own copy of the answer, so the caller's arguments need not outlive the call.
PublicationPrompts answering(std::optional<ChosenPhoto> file, std::optional<QString> name, std::optional<bool> remove)
{
    PublicationPrompts prompts;
    prompts.file = [file]() -> QCoro::Task<std::optional<ChosenPhoto>> { co_return file; };
    prompts.name = [name](ChosenPhoto) -> QCoro::Task<std::optional<QString>> { co_return name; };
    prompts.confirmDelete = [remove](bool, bool) -> QCoro::Task<std::optional<bool>> { co_return remove; };
    return prompts;
}

} // namespace

class TestPhotoPublicationStandIn : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the client goes before the service it talks to.
    std::unique_ptr<StandInTeam> m_team;
    std::unique_ptr<SalesApi> m_owner;
    QWidget m_window;
    // Read once from the main photo before the tests run and not updated when jobStates saves or
    // deletes, so the other tests pass versions of their own.
    std::optional<QString> m_version;

    // Gives a signed-in client that has also read its access rights, or null when either step
    // fails. Callers verify the pointer before using it.
    std::unique_ptr<SalesApi> client(const QString& login, const QString& password)
    {
        auto api = std::make_unique<SalesApi>(m_team->service().origin());
        if (!signInAs(*api, login, password).ok()) return nullptr;
        if (!settle(api->call(QStringLiteral("/access"))).ok()) return nullptr;
        return api;
    }
    // The service runs on a manual clock, so jobs that wait for time to pass move on when this
    // call steps it. The request is made as the owner, whichever panel is being tested.
    bool advance(int steps)
    {
        return settle(m_owner->call(QStringLiteral("/whatsapp/simulator"), QStringLiteral("POST"), Json{{"advance", steps}})).ok();
    }
    QString status(PhotoPublicationPanel& panel)
    {
        // A missing publication and a null one both count as no job and give an empty string,
        // which the test uses to show that nothing was queued.
        const Json job = panel.state().state().value("publication", Json());
        return job.is_object() ? qs(jsonText(job.value("status", Json()))) : QString();
    }
    void shot(PhotoPublicationPanel& panel, const QString& name)
    {
        // Rows appear and vanish with the job's state, so the panel is fitted to its content
        // before each picture.
        panel.adjustSize();
        saveShot(panel, QStringLiteral("publication-") + name);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_owner = client(QStringLiteral("harish"), QString::fromLatin1(StandInTeam::kOwnerPassword));
        QVERIFY(m_owner);
        m_window.resize(900, 700);
        m_window.show();
        const auto article = settle(m_owner->call(QStringLiteral("/catalogue/items/%1/photos").arg(QLatin1String(kArticle))));
        QVERIFY(article.ok());
        // The version stays empty if none of the photos is marked as primary.
        for (const auto& entry : (*article.value)["photos"])
            if (entry.value("primary", false)) m_version = qs(jsonText(entry["version"]));
    }

    void cleanupTestCase()
    {
        // The client is null when signing in failed during setup.
        if (m_owner) m_owner->close();
    }

    void jobStates()
    {
        // The panel's callback writes into this variable by reference, so it is declared first and
        // outlives the panel.
        Json change;
        PhotoPublicationPanel panel(*m_owner, QString::fromLatin1(kArticle), m_version, QStringLiteral("Royal Kurta"),
                                    [&change](const Json& c) { change = c; }, &m_window);
        panel.setStyleSheet(QStringLiteral("background: white;"));
        panel.show();
        // The panel reads its state by itself once created; the checks below need that first
        // answer.
        QTRY_VERIFY(panel.state().flag("linked"));
        QVERIFY(panel.syncButton()->isVisible());
        // The automatic switch stays off limits until a sync has gone through; the same switch is
        // checked as enabled after "synced".
        QVERIFY(!panel.automaticSwitch()->isEnabled());
        shot(panel, QStringLiteral("idle"));

        // Saving sends the named photo; nothing is queued while the switch is off.
        panel.setPrompts(answering(ChosenPhoto{QStringLiteral("kurta.jpg"), solidPng(Qt::darkCyan)},
                                   QStringLiteral("Royal Kurta.png"), std::nullopt));
        // The action is called directly with its own prompts and does not go through the button,
        // so the test can wait for its task.
        QVERIFY(settle(panel.state().savePhoto(answering(ChosenPhoto{QStringLiteral("kurta.jpg"), solidPng(Qt::darkCyan)},
                                                         QStringLiteral("Royal Kurta.png"), std::nullopt)))
                    .ok());
        QVERIFY(change.contains("photoVersion"));
        // A saved photo must come with a version different from the one the panel started with.
        QVERIFY(qs(jsonText(change["photoVersion"])) != m_version.value_or(QString()));
        QCOMPARE(panel.state().state().value("filename", std::string()), std::string("Royal Kurta.png"));
        QVERIFY(status(panel).isEmpty());

        QVERIFY(settle(panel.state().syncNow()).ok());
        QCOMPARE(status(panel), QStringLiteral("queued"));
        // While a job is pending the photo cannot be replaced, and the cancel button is offered
        // instead.
        QVERIFY(!panel.photoButton()->isEnabled());
        QVERIFY(panel.cancelButton()->isVisible());
        shot(panel, QStringLiteral("queued"));
        QVERIFY(advance(1));
        // No refresh is asked for here: the panel has to notice the new status by itself. That can
        // take longer than the usual five seconds of QTRY_COMPARE, hence the wider limit.
        QTRY_COMPARE_WITH_TIMEOUT(status(panel), QStringLiteral("waiting"), 30000);
        shot(panel, QStringLiteral("waiting"));
        // The job was waiting for the photo bridge. Bringing it online is enough to start the
        // transfer; the clock is not moved until the next step.
        QVERIFY(settle(m_owner->call(QStringLiteral("/catalogue/photo-bridge"), QStringLiteral("PUT"), Json{{"online", true}})).ok());
        QTRY_COMPARE_WITH_TIMEOUT(status(panel), QStringLiteral("syncing"), 30000);
        shot(panel, QStringLiteral("syncing"));
        QVERIFY(advance(1));
        QTRY_COMPARE_WITH_TIMEOUT(status(panel), QStringLiteral("synced"), 30000);
        QVERIFY(panel.messageLine()->isVisible());
        QVERIFY(panel.automaticSwitch()->isEnabled());
        shot(panel, QStringLiteral("synced"));

        // A pending job can be stopped.
        QVERIFY(settle(panel.state().syncNow()).ok());
        // The clock has not been stepped since the sync was asked for, so the new job is still
        // pending and can be cancelled.
        QVERIFY(settle(panel.state().cancelPending()).ok());
        QCOMPARE(status(panel), QStringLiteral("cancelled"));

        // Deleting with the drive copy: a job of its own that counts the files.
        QVERIFY(settle(panel.state().deletePhoto(answering(std::nullopt, std::nullopt, true))).ok());
        // A null version tells the listener that the article has no main photo left, and the
        // delete button goes with it.
        QVERIFY(change["photoVersion"].is_null());
        QVERIFY(!panel.deleteButton()->isVisible());
        // The bridge is already online, so two steps carry the deletion job to its end without a
        // stop at "waiting". This time the state is read on request and not waited for.
        QVERIFY(advance(2));
        QVERIFY(settle(panel.state().refresh()).ok());
        QCOMPARE(status(panel), QStringLiteral("synced"));
        QCOMPARE(panel.state().deletedLine(), QStringLiteral("1 drive files deleted."));
        shot(panel, QStringLiteral("deleted"));
    }

    // An action's failure stays until the state is read again successfully.
    void failureClearedByRefresh()
    {
        PhotoPublicationPanel panel(*m_owner, QString::fromLatin1(kArticle), QStringLiteral("stale"),
                                    QStringLiteral("Royal Kurta"), {}, &m_window);
        panel.show();
        QTRY_VERIFY(panel.state().flag("linked"));
        // The task itself ends well although the service turns down the outdated version: the
        // failure is kept in the panel's state, where the line reads it.
        QVERIFY(settle(panel.state().syncNow()).ok());
        QVERIFY(panel.state().failure().has_value());
        QVERIFY(panel.failureLine()->isVisible());
        shot(panel, QStringLiteral("failure"));
        QVERIFY(settle(panel.state().refresh()).ok());
        QVERIFY(!panel.state().failure().has_value());
        QVERIFY(!panel.failureLine()->isVisible());
    }

    // Cancelling the file or the name sends nothing.
    void cancelledSendsNothing()
    {
        PhotoPublicationPanel panel(*m_owner, QString::fromLatin1(kArticle), std::nullopt, QStringLiteral("Royal Kurta"),
                                    {}, &m_window);
        // With no file chosen the action ends at its first prompt. The second call has a file but
        // no name, so it ends one step later.
        QVERIFY(settle(panel.state().savePhoto(answering(std::nullopt, std::nullopt, std::nullopt))).ok());
        QVERIFY(settle(panel.state().savePhoto(answering(ChosenPhoto{QStringLiteral("a.png"), solidPng(Qt::red)},
                                                         std::nullopt, std::nullopt)))
                    .ok());
        // The panel began without a version and still has none, so neither call saved a photo, and
        // neither left a failure behind.
        QVERIFY(!panel.state().photoVersion().has_value());
        QVERIFY(!panel.state().failure().has_value());
        QCOMPARE(panel.photoButton()->text(), QStringLiteral("Add photo"));
    }

    // Without tally.write nothing of the publication is asked for or shown.
    void withoutTally()
    {
        const QString email = QStringLiteral("nopub@kesarbagh.example");
        // The account may work with photos, but tally.write is refused outright and
        // catalogue.photo.delete is not in the list.
        QVERIFY(!m_team->teammate(QStringLiteral("No Tally"), email,
                                  Json{{"catalogue.photos", true}, {"catalogue.photo", true}, {"tally.write", false}})
                     .isEmpty());
        auto api = client(email, QString::fromLatin1(StandInTeam::kStaffPassword));
        QVERIFY(api);
        PhotoPublicationPanel panel(*api, QString::fromLatin1(kArticle), QStringLiteral("1"), QStringLiteral("Royal Kurta"),
                                    {}, &m_window);
        panel.show();
        QVERIFY(settle(panel.state().refresh()).ok());
        // The refresh succeeds and leaves the state empty: for this user there is nothing to read,
        // which is not treated as an error.
        QVERIFY(panel.state().state().empty());
        QVERIFY(!panel.syncButton()->isVisible());
        QVERIFY(!panel.automaticSwitch()->isVisible());
        QVERIFY(panel.photoButton()->isVisible());
        // A version was passed in, so the panel does have a photo to delete, yet the button stays
        // hidden for this user.
        QVERIFY(!panel.deleteButton()->isVisible());
        api->close();
    }
};

QTEST_MAIN(TestPhotoPublicationStandIn)
#include "test_photo_publication_stand_in.moc"
