// The composer's slip menu and WhatsApp buttons on a saved demo order, against the stand-in over
// loopback: the owner exports both slip layouts (with the workspace's jurisdiction line and the
// rates) and shares the order; a teammate without the rate right exports the same order with
// no rate on it; a new form offers neither. Pictures of the header at 1400 and 900 wide.
#include "api/data_paths.h"
#include "api/desktop_links.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "kit/kit_toast.h"
#include "order_reports/order_reports_dialogs_registration.h"
#include "order_reports/slip/order_whatsapp.h"
#include "orders/composer/order_composer_screen.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/service_answers.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"
#include "support/test_kit_support.h"
#include "support/visible_widgets.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Upper limit for the waits on the service and on exports. The QTRY macros return as soon as their
// condition holds, so the long limit costs time only when a check is about to fail.
constexpr int kPatienceMs = 30000;
// The same email and password are posted to create the teammate and then used to sign in, and the
// email also picks the row whose grants are set, so all these places read them from here.
constexpr auto kMateEmail = "slips@kesarbagh.example";
constexpr auto kMatePassword = "Slips-orders-2026";
// Stored as the workspace's setting in initTestCase and looked for in both owner PDFs. The search
// is a plain contains(), so the note has to come out of the PDF on one line.
const QString kNote = QStringLiteral("Subject to Surat jurisdiction only.");

// Runs pdftotext, which must be on the PATH; "-" sends the text to standard output. A missing tool
// gives an empty string and no error, so a caller that checks for absent words must first check
// for one that is present.
QString pdfText(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// The slip menu's entry as the composer's latest drawing holds it (each drawing makes its own).
QAction* slipEntry(QWidget* screen, int index)
{
    // QList::value gives nullptr for an index past the end, so a missing button, menu or entry all
    // end as nullptr and the caller can simply try again.
    auto* slip = visibleChild<QPushButton>(screen, QStringLiteral("composer-pdf-slip"));
    return slip && slip->menu() ? slip->menu()->actions().value(index) : nullptr;
}

// The notice is shown now or waits its turn.
bool toasted(QWidget* screen, const QString& notice)
{
    // An earlier notice may still be showing when a later one arrives, so looking at current()
    // alone would depend on timing.
    ToastQueue* queue = ToastQueue::of(screen);
    return queue->current() == notice || queue->waiting().contains(notice);
}

// "PDF exported: /tmp/a.pdf" gives "/tmp/a.pdf". Any other notice gives an empty path, which fails
// the caller's file check with the notice itself as the message.
QString exportedPath(const QString& notice)
{
    const QString lead = QStringLiteral("PDF exported: ");
    return notice.startsWith(lead) ? notice.mid(lead.size()) : QString();
}

}  // namespace

// Qt Test runs initTestCase first and then the slots in the order they are declared. The tests
// share the accounts and the order found there and only read them; each test opens a composer of
// its own.
class TestOrderSlipStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyKitTheme();
        registerOrderReportsDialogs();
        m_demo = std::make_unique<SignedInDemo>(StandInService::Options{});
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        // This user object is used twice: its workspace_id places the settings row below, and it
        // is handed to the composer as the person at the screen.
        m_owner = answerOf(m_demo->api(), QStringLiteral("/bootstrap")).value("user", Json::object());

        // The owner's slip footer, stored as the settings pane stores it.
        const Json settings{{"jurisdictionNote", kNote.toStdString()}};
        // Written straight into the database under the owner's own workspace id, and before any
        // composer opens, so that the exports find it.
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(),
                                      "INSERT INTO documents(workspace_id, kind, id, body, version, updated_at) "
                                      "VALUES (?1, 'order_settings', 'settings', ?2, 1, '2027-01-01T00:00:00Z')",
                                      {textAt(m_owner, "workspace_id"), QString::fromStdString(settings.dump())}));

        // A demo order with lines, a phone and rates, as the owner reads it.
        for (const Json& item : itemsOf(answerOf(m_demo->api(), QStringLiteral("/order-forms")))) {
            const Json full = answerOf(m_demo->api(), QStringLiteral("/order-forms/") + idOf(item));
            // Each condition serves a later check: the lines give the SKUs looked for in the PDF,
            // the phone lets a chat open, and the total puts "Order Total" in the summary. A phone
            // of blanks counts as none.
            if (!records(full, "lines").empty() && !textAt(full, "phone").trimmed().isEmpty() && fieldAt(full, "totalPaise")) {
                m_order = full;
                break;
            }
        }
        // m_order starts as a null value, so it is an object only if the loop found a match.
        QVERIFY2(m_order.is_object(), "no demo order with lines and a phone");

        const Json member{{"name", "Slip Teammate"}, {"email", kMateEmail}, {"password", kMatePassword}};
        QVERIFY(settle(m_demo->api().call(QStringLiteral("/team"), QStringLiteral("POST"), member)).ok());
        // catalogue.rates is the one right turned off. Export and share are on so that the
        // teammate reaches the same buttons as the owner and the missing rates can be put down to
        // that right.
        const Json grants{{"catalogue.rates", false}, {"orders.view", true},   {"orders.create", true},
                          {"orders.export", true},    {"orders.share_whatsapp", true}, {"crm.view", true}};
        // The account has to exist by now, since an UPDATE that matches no row changes nothing.
        // The placeholders are numbered, so the email is bound first although ?1 stands last in
        // the statement.
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kMateEmail), QString::fromStdString(grants.dump())}));
        m_mate = m_demo->signInAs(QString::fromLatin1(kMateEmail), QString::fromLatin1(kMatePassword), true);
        QVERIFY2(m_mate, qPrintable(m_demo->failure()));
        m_mateUser = answerOf(*m_mate, QStringLiteral("/bootstrap")).value("user", Json::object());
    }

    void cleanupTestCase()
    {
        // A failed check returns from its test at once and skips the reset at that test's end, so
        // the opener is cleared here as well.
        setDesktopOpenerForTests({});
        m_demo.reset();
    }

    void ownerExportsBothLayoutsAndShares()
    {
        auto screen = open(m_demo->api(), m_owner, m_order, 1400);
        QPushButton* slip = nullptr;
        // The assignment sits inside the condition because the macro evaluates it again on each
        // try, leaving the button that was finally found in slip.
        QTRY_VERIFY_WITH_TIMEOUT((slip = visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-pdf-slip"))) != nullptr,
                                 kPatienceMs);
        QCOMPARE(slip->text(), QStringLiteral("PDF Slip"));
        QCOMPARE(slip->toolTip(), QStringLiteral("Export PDF slip"));
        QVERIFY(visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-whatsapp")));
        QMenu* menu = slip->menu();
        QVERIFY(menu);
        QStringList labels;
        for (const QAction* action : menu->actions()) labels << action->text();
        // Comparing the whole list fixes the number and order of the entries, which the indexes 0
        // and 1 given to slipEntry rely on.
        QCOMPARE(labels, QStringList({"PDF: Order Book Size-Grid Slip", "PDF: Detailed Line Slip"}));
        saveShot(screen->grab().toImage(), QStringLiteral("order-composer-slip-header-1400"));
        for (const int width : {900, 700}) {
            screen->resize(width, 1000);
            QTRY_VERIFY(visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-pdf-slip")));
            // Every header action stays whole inside the screen.
            for (const char* name : {"composer-pdf-slip", "composer-whatsapp", "composer-to-quotation", "composer-new-order"}) {
                QWidget* action = visibleChild<QPushButton>(screen.get(), QString::fromLatin1(name));
                QVERIFY2(action, name);
                // mapTo turns the button's top left corner into screen coordinates. At width 700
                // the screen spans x 0 to 699, so a button 90 wide at x 620 would end at 709 and
                // fail. The check is retried because the layout settles through events.
                QTRY_VERIFY2(screen->rect().contains(QRect(action->mapTo(screen.get(), QPoint()), action->size())), name);
            }
            saveShot(screen->grab().toImage(), QStringLiteral("order-composer-slip-header-%1").arg(width));
        }
        screen->resize(1400, 1000);

        QStringList paths;
        // Created before the first trigger so that no notice is missed.
        QSignalSpy notices(&screen->state(), &OrderComposerState::notice);
        for (int entry = 0; entry < 2; ++entry) {
            QAction* action = nullptr;
            // Looked up afresh for each entry, because a redraw after the first export can replace
            // the button and its menu.
            QTRY_VERIFY((action = slipEntry(screen.get(), entry)) != nullptr);
            action->trigger();
            // Each export must give exactly one notice: entry 0 waits for a count of 1, entry 1
            // for a count of 2. A stray extra notice would break the count.
            QTRY_COMPARE_WITH_TIMEOUT(notices.size(), entry + 1, kPatienceMs);
            const QString path = exportedPath(notices.at(entry).at(0).toString());
            QVERIFY2(QFileInfo::exists(path), qPrintable(notices.at(entry).at(0).toString()));
            paths << path;
            // Read inside the loop, because the next export writes to the same path and the first
            // layout's text would be gone.
            const QString text = pdfText(path);
            QVERIFY2(text.contains(QStringLiteral("Order No: ") + textAt(m_order, "number")), qPrintable(text));
            QVERIFY2(text.contains(kNote), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Grand Total")), qPrintable(text));
            for (const Json& line : records(m_order, "lines")) QVERIFY2(text.contains(textAt(line, "sku")), qPrintable(text));
        }
        // The second layout of the same order replaces its file.
        QCOMPARE(paths.size(), 2);
        QCOMPARE(paths[0], paths[1]);
        // By now the file holds the second export, so this heading is looked for in the detailed
        // layout.
        QVERIFY(pdfText(paths[1]).contains(QStringLiteral("Code / Article")));

        // WhatsApp: the summary on the clipboard and the customer's chat opened with it.
        QList<QUrl> links;
        // Records the link instead of opening it and reports success. It holds a reference to the
        // local list, so it must be replaced before this test returns.
        setDesktopOpenerForTests([&links](const QUrl& link) {
            links << link;
            return true;
        });
        // Emptied so that text left from earlier cannot pass for the summary.
        QGuiApplication::clipboard()->clear();
        visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-whatsapp"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(toasted(screen.get(), QStringLiteral("WhatsApp chat opened with order summary ready to review.")),
                                 kPatienceMs);
        // Built with the workspace name that open() gives the composer and with rates allowed. The
        // match shows that the composer passes on the same record, name and right.
        const QString summary = buildOrderWhatsAppText(m_order, QStringLiteral("Kesar Bagh Textiles"), true);
        QCOMPARE(QGuiApplication::clipboard()->text(), summary);
        QVERIFY(summary.contains(QStringLiteral("*Order Total: ")));
        QCOMPARE(links.size(), 1);
        setDesktopOpenerForTests({});
    }

    // The composer's exports follow the user's own rate right, whatever the record holds.
    void teammateWithoutRatesGetsNoRate()
    {
        // m_order was read by the owner and still carries its total, so the record itself does not
        // keep the rates out of this export.
        auto screen = open(*m_mate, m_mateUser, m_order, 1400);
        QPushButton* slip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slip = visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-pdf-slip"))) != nullptr,
                                 kPatienceMs);
        QAction* detailed = slipEntry(screen.get(), 1);
        QVERIFY(detailed);
        QSignalSpy notices(&screen->state(), &OrderComposerState::notice);
        detailed->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, kPatienceMs);
        const QString path = exportedPath(notices.at(0).at(0).toString());
        const QString text = pdfText(path);
        // Comes before the absence checks on purpose: an empty text would pass every one of them.
        QVERIFY2(text.contains(textAt(m_order, "number")), qPrintable(text));
        for (const char* word : {"Rate", "Amount", "Grand Total", "INR"}) QVERIFY2(!text.contains(QString::fromLatin1(word)), word);

        setDesktopOpenerForTests([](const QUrl&) { return true; });
        visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-whatsapp"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(toasted(screen.get(), QStringLiteral("WhatsApp chat opened with order summary ready to review.")),
                                 kPatienceMs);
        // In a full run the clipboard enters this test with the owner's summary, rupee signs
        // included, so text that was not replaced fails here too.
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("₹")));
        setDesktopOpenerForTests({});
    }

    // A new form has nothing saved to export or share; "Save & WhatsApp" stands beside submit.
    void newFormOffersNoSlip()
    {
        auto screen = open(m_demo->api(), m_owner, std::nullopt, 1400);
        // Waiting for this button shows that the form has been drawn; before that, the two absence
        // checks below would pass without proving anything.
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-save-whatsapp")), kPatienceMs);
        QVERIFY(!visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-pdf-slip")));
        QVERIFY(!visibleChild<QPushButton>(screen.get(), QStringLiteral("composer-whatsapp")));
    }

private:
    // Passing std::nullopt opens a new form. The setup keeps only a pointer to the api, so the api
    // must outlive the screen; each test drops its screen on return, before cleanupTestCase resets
    // the demo.
    std::unique_ptr<OrderComposer> open(SalesApi& api, const Json& me, std::optional<Json> existing, int width)
    {
        OrderComposerSetup setup;
        setup.api = &api;
        setup.me = me;
        setup.workspaceName = QStringLiteral("Kesar Bagh Textiles");
        setup.existing = std::move(existing);
        auto screen = std::make_unique<OrderComposer>(std::move(setup));
        screen->resize(width, 1000);
        screen->show();
        return screen;
    }

    TemporaryDataRoot m_root;
    // Declared after m_root, so it is destroyed first even if cleanupTestCase did not reset it.
    std::unique_ptr<SignedInDemo> m_demo;
    // Handed out by m_demo and not released here; not to be used once the demo is reset.
    SalesApi* m_mate = nullptr;
    Json m_owner;
    Json m_mateUser;
    Json m_order;
};

QTEST_MAIN(TestOrderSlipStandIn)
#include "test_order_slip_stand_in.moc"
