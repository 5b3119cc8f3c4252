// Pictures of the call review screens at 1400 and 900 wide: the inbox empty, preparing, ready,
// failed and without audio; the upload dialog with one and two tracks and an error; the draft
// review with a new and a chosen customer, after approval and with ticked articles; the
// invitation. Each picture is also checked for what it must show.
#include "api/file_pickers.h"
#include "api/sales_api.h"
#include "crm_tools/call_review/call_draft_view.h"
#include "crm_tools/call_review/call_review_inbox.h"
#include "crm_tools/call_review/call_review_inbox_state.h"
#include "crm_tools/call_review/call_upload.h"
#include "crm_tools/call_review/call_upload_state.h"
#include "kit/kit_dialog.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Single quotes stand in for JSON's double quotes, and jsonLiteral() turns the text into Json. The
// rights to link and to upload are left out here; inbox() adds both to its own copy.
constexpr auto kRights = "{'role':'staff','permissions':{'ai.call_review':true,'crm.followup':true,'crm.create':true,"
                         "'crm.edit':true,'crm.contact_person':true,'catalogue.view':true,'catalogue.share':true,"
                         "'catalogue.rates':true}}";

// One answer that feeds all four kinds of draft(). Its stage 'Qualified' is what the "new" kind
// expects in the stage choice, and its first catalogue group holds two articles while the second
// holds none, so exactly two tick boxes are expected. Changing the articles or the stage here
// means changing those checks too.
constexpr auto kReview =
    "{'id':'r1','state':'ready','speakers':'separate','draft':{'summary':'Rakesh Jain of Jain Silk House, Surat, wants 40 pieces "
    "of cotton kurtas in M and L for Diwali and asked for rates on linen shirting.','company':'Jain Silk House',"
    "'contact':'Rakesh Jain','phone':'98250 41234','city':'Surat','requirements':'Cotton kurtas M/L, linen shirting',"
    "'stage':'Qualified','stageEvidence':'He asked for a quotation by Friday.','followUp':'2027-01-08',"
    "'questions':['Can you deliver before 25 October?','Is there a discount above 100 pieces?'],"
    "'reply':'Namaste Rakeshji, thank you for the call. I will share the kurta range and linen rates today.',"
    "'rates':true,'photos':true},"
    "'catalogue':[{'keywords':['cotton kurta','M','L'],'items':[{'id':11,'name':'Cotton kurta, mandarin collar','sku':'KT-1102',"
    "'pricePaise':45000,'unit':'pcs','photoVersion':'3'},{'id':12,'name':'Printed cotton kurta','sku':'KT-1140',"
    "'pricePaise':52500,'unit':'pcs'}]},{'keywords':['linen shirting'],'items':[]}]}";

// Takes the place of the system's file dialog, so no real window opens and waits for a user.
class FilePicker final : public NativeFileDialog
{
public:
    // Paths still to be answered, in the order the picks will happen. The test keeps its own
    // pointer to the picker and fills this after handing the picker over.
    QStringList paths;
    // Ignores the title, filter or whatever else it is passed and takes one path off the front.
    // With nothing queued it answers an empty list instead of failing on takeFirst().
    QCoro::Task<Result> open(QString, QString, bool) override
    {
        co_return Result{true, paths.isEmpty() ? QStringList() : QStringList{paths.takeFirst()}};
    }
};

}  // namespace

// Each test opens a host window of the wanted width, puts one screen in it, brings it into the
// state its row names, checks the visible words or controls and only then takes the picture.
// Service answers are registered on m_routes before the call that needs them. cleanup() runs after
// every data row, so no row inherits a window or a file picker.
class TestCallReviewShots : public DialogFixture
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // Only the width varies; the height stays at 860, so content taller than that has to be
    // scrolled into view.
    void openAt(int width)
    {
        openDialogWindow({width, 860}, kRights);
    }

    // Waits until the widget has come to rest before grabbing it. On a timeout the macro leaves
    // this helper, so no picture of a half-settled screen is saved.
    void shoot(QWidget& widget, const QString& name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(widget), kPatienceMs);
        saveShot(grabImage(widget), name);
    }

    // Gathers the words of labels first, then of buttons. isVisibleTo() asks whether a child would
    // show if `widget` itself did, so hidden error lines are left out. Text typed into input
    // fields is not gathered, and contains() on the result matches a whole entry, not a part of
    // one.
    static QStringList texts(QWidget& widget)
    {
        QStringList all;
        for (QLabel* label : widget.findChildren<QLabel*>())
            if (label->isVisibleTo(&widget)) all << label->text();
        for (QPushButton* button : widget.findChildren<QPushButton*>())
            if (button->isVisibleTo(&widget)) all << button->text();
        return all;
    }

private slots:
    // Runs once, before the first row, so that every picture is taken with the same theme and with
    // reduced motion.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    // Qt Test also calls this after a failed row. That matters because a failing check returns
    // early from the test body and skips whatever the test would have closed itself.
    void cleanup()
    {
        setNativeFileDialog(nullptr);
        closeDialogWindow();
    }

    // Two widths by three kinds give six rows. `seen` is the one text that must be on the screen
    // before the picture counts.
    void inbox_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("seen");
        // One entry for each state, with a summary long enough to test wrapping or cutting at 900
        // wide. The failed entry has an empty summary, so its error is the text to look for.
        const char* rows = "{'items':[{'id':'a','state':'preparing','source':'WhatsApp','summary':''},"
                           "{'id':'b','state':'ready','source':'Phone','summary':'Rakesh Jain of Jain Silk House wants 40 cotton "
                           "kurtas in M and L before Diwali, asks for linen shirting rates and a discount above 100 pieces, "
                           "and wants delivery to Surat before 25 October without fail.'},"
                           "{'id':'c','state':'saved','source':'Phone','summary':'Gurpreet Hosiery, Ludhiana: winter thermals'},"
                           "{'id':'d','state':'failed','source':'Phone','summary':'','error':'The recording held no speech.'}],"
                           "'audioAvailable':true,'more':true}";
        for (int width : {1400, 900}) {
            const QString at = QString::number(width);
            QTest::newRow(qPrintable("empty " + at)) << width << "empty" << "{'items':[],'audioAvailable':true}"
                                                     << "Prepared conversations will appear here.";
            QTest::newRow(qPrintable("rows " + at)) << width << "rows" << rows << QStringLiteral("The recording held no speech.");
            QTest::newRow(qPrintable("no audio " + at)) << width << "no-audio" << "{'items':[],'audioAvailable':false}"
                                                        << "Open your online workspace to prepare call reviews.";
        }
    }

    void inbox()
    {
        QFETCH(int, width);
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(QString, seen);
        openAt(width);
        // The shared online address and this client's own address are set to the same origin, so
        // the client talks to the address that counts as the online service.
        SalesApi::setOnlineServiceAddress(m_routes->server().onlineOrigin());
        m_api->setAddress(m_routes->server().onlineOrigin());
        // Works on a parsed copy, so kRights stays as it is for the other tests.
        Json access = jsonLiteral(kRights);
        access["permissions"]["ai.call_review.link"] = true;
        access["permissions"]["ai.call_review.upload"] = true;
        m_routes->answer(QStringLiteral("/nabru/api/access"), 200, jsonBody(access));
        // The widened rights are fetched and awaited before the inbox is built, and the answer for
        // the list is registered before open() asks for it.
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        m_routes->answer(QStringLiteral("/nabru/api/call-reviews"), 200, jsonBody(jsonLiteral(answer.toUtf8().constData())));
        auto* inbox = new CallReviewInbox(*m_api, m_window.get());
        inbox->open();
        // Two waits, so a failure tells whether the load never ended or the expected words never
        // appeared.
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->state().firstLoadPending(), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(texts(*inbox).contains(seen), kPatienceMs);
        shoot(*inbox, QStringLiteral("call-review-inbox-%1-%2").arg(kind).arg(width));
        delete inbox;
        // The address is set through a static function and would outlast this row's client, so it
        // is cleared for the tests that follow.
        SalesApi::setOnlineServiceAddress(QString());
    }

    void upload_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("kind");
        for (int width : {1400, 900})
            for (const char* kind : {"one", "two", "error"}) QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind).arg(width))) << width << kind;
    }

    // Drives the dialog's state for the picks and its widgets for the switch and the consent, then
    // checks what the submit button or the error line makes of it.
    void upload()
    {
        QFETCH(int, width);
        QFETCH(QString, kind);
        openAt(width);
        auto picker = std::make_shared<FilePicker>();
        setNativeFileDialog(picker);
        // Fills a file with the letter x up to the wanted size. The content is no audio at all;
        // the picks in this test depend on name and size.
        const auto write = [this](const QString& name, qint64 size) {
            QFile out(m_folder.filePath(name));
            if (out.open(QIODevice::WriteOnly)) out.write(QByteArray(size, 'x'));
            return m_folder.filePath(name);
        };
        auto* dialog = new CallUpload(*m_api, m_window.get());
        // Nothing here deletes the dialog by hand: it goes when it is closed, or with its parent
        // window.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        // A picked file plus the consent tick is enough to enable the submit button.
        if (kind == QLatin1String("one")) {
            picker->paths << write(QStringLiteral("jain-silk-house-call.m4a"), 1000);
            QVERIFY(settle(dialog->state().pick(true)).ok());
            dialog->consentBox()->setChecked(true);
            QVERIFY(dialog->submitButton()->isEnabled());
        } else if (kind == QLatin1String("two")) {
            // The switch comes before the picks because the second track belongs to the separate
            // mode. pick(true) takes the first queued path, the staff side, and pick(false) the
            // next. Both files are then in place, but the consent box is unticked, so submitting
            // must stay disabled.
            dialog->separateSwitch()->setChecked(true);
            picker->paths << write(QStringLiteral("staff-side.wav"), 1000) << write(QStringLiteral("customer-side.wav"), 1000);
            QVERIFY(settle(dialog->state().pick(true)).ok());
            QVERIFY(settle(dialog->state().pick(false)).ok());
            QVERIFY(dialog->customerButton()->isVisible());
            QCOMPARE(dialog->customerButton()->text(), QStringLiteral("customer-side.wav"));
            QVERIFY(!dialog->submitButton()->isEnabled());
        } else {
            // One byte above the limit. The pick itself still settles as ok, because the refusal
            // is shown as text in the dialog and not as a failed task.
            picker->paths << write(QStringLiteral("too-long.mp3"), CallUploadState::kMostBytes + 1);
            QVERIFY(settle(dialog->state().pick(true)).ok());
            QVERIFY(texts(*dialog).contains(QStringLiteral("Choose a recording up to 12 MiB.")));
        }
        shoot(*dialog, QStringLiteral("call-upload-%1-%2").arg(kind).arg(width));
    }

    // Two widths by four kinds give eight rows, and each saves two pictures, sixteen in all.
    void draft_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("kind");
        for (int width : {1400, 900})
            for (const char* kind : {"new", "chosen", "saved", "ticked"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind).arg(width))) << width << kind;
    }

    void draft()
    {
        QFETCH(int, width);
        QFETCH(QString, kind);
        openAt(width);
        // Registered for every kind, though only "saved" calls save() and so needs it.
        m_routes->answer(QStringLiteral("/call-reviews/r1/apply"), 200, jsonBody(jsonLiteral("{'leadId':'c7'}")));
        auto* page = new CallDraftView(*m_api, jsonLiteral(kReview), m_window.get());
        page->open();
        // Taking an existing customer hides the company field and puts that customer's name on the
        // button. The stage choice also leaves the draft's 'Qualified', so the call does not set a
        // stage for a known customer unasked.
        if (kind == QLatin1String("chosen")) {
            page->state().takeCustomer(jsonLiteral("{'id':'c3','company':'Mehta Fabrics, Ludhiana','stage':'Won'}"));
            QVERIFY(!page->field(DraftField::company)->isVisible());
            QCOMPARE(page->chooseButton()->text(), QStringLiteral("Mehta Fabrics, Ludhiana"));
            QCOMPARE(page->stageChoice()->value().value_or(QString()), QStringLiteral("Use current stage or New enquiry"));
        } else if (kind == QLatin1String("saved")) {
            QVERIFY(settle(page->state().save()).ok());
            QTRY_VERIFY_WITH_TIMEOUT(texts(*page).contains(QStringLiteral("Saved to pipeline")), kPatienceMs);
            QVERIFY(!page->field(DraftField::summary)->isEnabled());
        } else if (kind == QLatin1String("ticked")) {
            // The boxes are found by object name, so other check boxes on the page do not count.
            // Ticking both must show in the share button's text as "2 selected".
            const QList<QCheckBox*> boxes = page->findChildren<QCheckBox*>(QStringLiteral("call-draft-article"));
            QCOMPARE(boxes.size(), 2);
            for (QCheckBox* box : boxes) box->setChecked(true);
            QCOMPARE(page->shareButton()->text(), QStringLiteral("Review sharing · 2 selected"));
            QVERIFY(page->shareButton()->isVisible());
        } else {
            QVERIFY(page->field(DraftField::company)->isVisible());
            QCOMPARE(page->stageChoice()->value().value_or(QString()), QStringLiteral("Qualified"));
        }
        shoot(*page, QStringLiteral("call-draft-%1-%2").arg(kind).arg(width));
        // The second picture shows the lower end of the page. If the content fits, the maximum
        // equals the starting value and both pictures look alike.
        if (auto* scroll = page->findChild<QAbstractScrollArea*>(QStringLiteral("call-draft-scroll")))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(*page, QStringLiteral("call-draft-%1-%2-end").arg(kind).arg(width));
        delete page;
    }

    // Loops over the widths itself instead of using data rows, so it has to close the window at
    // the end of each pass; cleanup() would come only after the last one.
    void invitation()
    {
        for (int width : {1400, 900}) {
            openAt(width);
            // The task ends only once the dialog is closed, so it is tracked while the test goes
            // on. Settling it here would wait for a dialog nobody closes.
            auto done = track(openCallInvitation(m_window.get(), QStringLiteral("https://x/nabru/api/call-link/#a"),
                                                 QStringLiteral("https://x/nabru/api/call-link/#b")));
            DialogFrame* dialog = nullptr;
            // The search is part of the condition, so it is repeated until the dialog exists.
            QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<DialogFrame*>(QStringLiteral("call-invitation"))), kPatienceMs);
            shoot(*dialog, QStringLiteral("call-invitation-%1").arg(width));
            dialog->reject();
            // The task has to finish before its parent window is closed under it.
            QTRY_VERIFY_WITH_TIMEOUT(done->done, kPatienceMs);
            closeDialogWindow();
        }
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// below it.
QTEST_MAIN(TestCallReviewShots)
#include "test_call_review_shots.moc"
