// The staff access dialog against the stand-in with its demo workspace: the owner takes a right
// away from a teammate and saves, and the teammate's next requests follow it; the owner resets the
// teammate's password, and only the new one signs in.
#include "api/sales_api.h"
#include "kit/theme.h"
#include "support/await_task.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "workspace_admin/staff_access/staff_access_dialog.h"
#include "workspace_admin/staff_access/staff_access_state.h"
#include "kit/kit_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// Several widgets may share a name, so the first one visible within the dialog is taken.
// isVisibleTo() ignores whether the dialog itself is on screen and looks only at what is hidden
// below it. Gives null when none qualifies, which the undo notice check relies on.
template <typename T>
T* seen(QWidget* dialog, const QString& name)
{
    for (T* widget : dialog->findChildren<T*>(name))
        if (widget->isVisibleTo(dialog)) return widget;
    return nullptr;
}

}  // namespace

class TestStaffAccessStandIn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInDemo> m_demo;
    // Parent of the dialogs, which work through the client of m_demo, so the window has to be
    // destroyed before the demo.
    std::unique_ptr<QWidget> m_window;

    // The teammate's record as the owner's team list gives it.
    Json member(const char* id)
    {
        const auto team = settle(m_demo->api().call(QStringLiteral("/team")));
        // A failed call and an unknown id both end as a JSON null, which is why the first test
        // asks is_object() before it uses the record.
        if (!team.ok()) return nullptr;
        for (const Json& entry : *team.value)
            if (stringAt(entry, "id") == id) return entry;
        return nullptr;
    }

    // Reduces an answer to one number: 200 for any success, otherwise the status of the failure.
    // The tests use it to tell 401 from 403.
    static int statusOf(SalesApi& api, const QString& path)
    {
        const auto answer = settle(api.call(path));
        return answer.ok() ? 200 : answer.status();
    }

    StaffAccessDialog* waitForDialog() const
    {
        StaffAccessDialog* dialog = nullptr;
        // Finding the dialog is not enough: its access record is loaded separately, and the ticks
        // mean nothing before it is there. The wait therefore asks for the dialog, its record and
        // its visibility together.
        spinUntil([this, &dialog] {
            dialog = m_window->findChild<StaffAccessDialog*>();
            return dialog && dialog->state().access() && dialog->isVisible();
        });
        return dialog;
    }

private slots:
    void initTestCase() { applyTheme(*qApp); }

    void init()
    {
        // Each test gets its own demo, signed in as the owner, because one test changes the
        // teammate's rights and the other the password.
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
    }

    void cleanup()
    {
        m_window.reset();
        m_demo.reset();
    }

    void aRightTakenAwayHoldsAtTheTeammatesNextRequest()
    {
        SalesApi* mate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword));
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        // The starting point of the sequence 200, 401, 403: without it, a refusal later would not
        // prove that the save caused it.
        QCOMPARE(statusOf(*mate, QStringLiteral("/quotes")), 200);
        const Json farhan = member("user-staff");
        QVERIFY(farhan.is_object());

        int reloads = 0;
        // The edit runs as a tracked task because it ends only when the dialog does, and the test
        // has to drive the dialog meanwhile. The callback stands for reloading the team and only
        // counts its calls.
        auto edit = track(editStaffAccess(m_window.get(), m_demo->api(), farhan, [&reloads]() -> QCoro::Task<void> {
            ++reloads;
            co_return;
        }));
        StaffAccessDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        // A record without a history counts as 0 entries, so the later comparison with one more
        // entry works in that case as well.
        const auto historyBefore = dialog->state().access()->value("history", Json::array()).size();
        QVERIFY(seen<QCheckBox>(dialog, QStringLiteral("staff-tick-quotations.view"))->isChecked());
        // Unticking the view right also unticks 'quotations.create' and brings up the undo notice;
        // the next two checks look at both effects before anything is saved.
        seen<QCheckBox>(dialog, QStringLiteral("staff-tick-quotations.view"))->click();
        QVERIFY(seen<QWidget>(dialog, QStringLiteral("staff-access-undo-notice")));
        QVERIFY(!seen<QCheckBox>(dialog, QStringLiteral("staff-tick-quotations.create"))->isChecked());
        saveShot(*dialog, QStringLiteral("staff-access-stand-in-cascade"));
        seen<QPushButton>(dialog, QStringLiteral("staff-access-save"))->click();
        // Waiting for the whole edit, not just the save, ensures the reload callback has had its
        // turn before it is counted.
        QTRY_VERIFY_WITH_TIMEOUT(edit->done, 30000);
        QCOMPARE(reloads, 1);

        // The save signed the teammate out; signed in again, the right is gone.
        QCOMPARE(statusOf(*mate, QStringLiteral("/quotes")), 401);
        // A new session is needed to see the right itself: 401 only says the old session ended,
        // while 403 says the teammate is signed in but may not read quotes.
        SalesApi* again = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(again, qPrintable(m_demo->failure()));
        QCOMPARE(statusOf(*again, QStringLiteral("/quotes")), 403);
        QVERIFY(!again->can(QStringLiteral("quotations.view")));
        QVERIFY(!again->can(QStringLiteral("quotations.create")));
        // A right that was not touched, to show that the save removed the quotation rights and not
        // the others with them.
        QVERIFY(again->can(QStringLiteral("orders.view")));

        // Opened again: the record shows the change and one more history entry.
        auto second = track(editStaffAccess(m_window.get(), m_demo->api(), farhan, []() -> QCoro::Task<void> { co_return; }));
        dialog = waitForDialog();
        QVERIFY(dialog);
        // The edit was given the member record read before the save, so the unticked box must come
        // from the access the dialog loaded on opening.
        QVERIFY(!seen<QCheckBox>(dialog, QStringLiteral("staff-tick-quotations.view"))->isChecked());
        QCOMPARE(dialog->state().access()->value("history", Json::array()).size(), historyBefore + 1);
        // Just opened means nothing to save, so reject() can close the dialog without a question
        // and the task can finish.
        QVERIFY(!dialog->state().dirty());
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(second->done, 30000);
    }

    void aPasswordResetSignsInOnlyWithTheNewOne()
    {
        // This session is opened before the reset on purpose: its later 401 shows that a reset
        // also ends sessions already running.
        SalesApi* mate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword));
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        auto edit = track(editStaffAccess(m_window.get(), m_demo->api(), member("user-staff"),
                                          []() -> QCoro::Task<void> { co_return; }));
        StaffAccessDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        auto* field = dialog->findChild<InputField*>(QStringLiteral("staff-access-password"));
        field->setText(QStringLiteral("Tiruppur-knits-2027"));
        seen<QPushButton>(dialog, QStringLiteral("staff-access-reset"))->click();
        // The emptied field is the sign that the reset has finished; only then do the error and
        // the old session say anything about its result.
        QTRY_VERIFY_WITH_TIMEOUT(field->text().isEmpty(), 30000);
        QVERIFY(!dialog->state().error());
        QCOMPARE(statusOf(*mate, QStringLiteral("/me")), 401);
        // The old password is tried first and must give no client. The new one is tried after it,
        // which rules out that the account was simply locked for everyone.
        QVERIFY(!m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signInAs(QStringLiteral("farhan"), QStringLiteral("Tiruppur-knits-2027")),
                 qPrintable(m_demo->failure()));
        // Nothing of the access changed: the dialog closes without asking, and no reload is due.
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(edit->done, 30000);
    }
};

QTEST_MAIN(TestStaffAccessStandIn)
#include "test_staff_access_stand_in.moc"
