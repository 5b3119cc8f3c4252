// The Tally import dialog offscreen over a scripted bridge service: who is offered the connection
// buttons, the setup steps by bridge state, review paging, that only its close button closes it,
// and a picture of every section at two window widths.
#include "api/sales_api.h"
#include "kit/kit_forms.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/test_kit_support.h"
#include "tally/import/tally_import_dialog.h"
#include "tally/import/tally_import_state.h"
#include "tally/sync/tally_sync_panel.h"
#include "test_tally_import_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Runs the real dialog against a service whose answers are plain fields that each test sets before
// the call that reads them. opened() loads the access record, starts openTallyImport() and returns
// the dialog once its first refresh is done. Tests then await the state's own tasks with settle(),
// redraw through settleDrawing() and look widgets up by object name. The opening task ends only
// after the dialog has closed, so its outcome is kept and cleanup() waits for it before the client
// goes away.
QStringList shownButtons(QWidget* root)
{
    QStringList names;
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisibleTo(root) && button->objectName().startsWith(QLatin1String("tally-import-")))
            names << button->objectName();
    // findChildren() follows the object tree, which may change with the layout; sorting lets
    // callers compare against a sorted list.
    names.sort();
    return names;
}

}  // namespace

class TestTallyImportDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<BridgeService> m_service;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<QWidget> m_window;
    // The outcome of the running open task. It is done only after the dialog has closed and the
    // callback that counts m_closedRuns has run.
    std::shared_ptr<TaskOutcome<bool>> m_opened;
    int m_closedRuns = 0;

    void loadAccess(const char* access)
    {
        // Null means that /access is not asked at all, which leaves the client without any access
        // record.
        if (!access) return;
        m_service->access = Json::parse(access);
        settle(m_api->call(QStringLiteral("/access")));
    }

    TallyImportDialog& opened(int width = 1400, const char* access = R"({"role":"owner","permissions":{"tally.manage":true}})")
    {
        loadAccess(access);
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 900);
        m_window->show();
        // The task is tracked and not awaited, because it does not finish while the dialog is open
        // and waiting here would block the test.
        m_opened = track(openTallyImport(m_window.get(), *m_api, [this]() -> QCoro::Task<void> {
            ++m_closedRuns;
            co_return;
        }));
        TallyImportDialog* dialog = nullptr;
        // The QTRY macros leave the enclosing function with a bare return on failure, which does
        // not compile in a function returning a reference. The lambda called on the spot gives
        // them a void function to leave.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<TallyImportDialog*>()) && dialog->isVisible(), 30000);
            dialog->state().setJobTiming(5, 20000);
            // The refresh begun on opening must end first, or its late answer could overwrite what
            // a test does next.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().refreshing(), 30000);
        }();
        return *dialog;
    }

    // Draws the current state at once and then handles the events this posted, so that lookups and
    // pictures made afterwards meet the new widgets and not those of the previous drawing.
    static void settleDrawing(TallyImportDialog& dialog)
    {
        dialog.rebuild();
        deliverPosted();
    }

    // Saves two pictures, for example "tally-import-batch-1400" and
    // "tally-import-batch-1400-whole". The width in the name keeps the two rows of everySection()
    // from overwriting each other.
    void shoot(TallyImportDialog& dialog, const QString& name)
    {
        settleDrawing(dialog);
        saveShot(*dialog.card(), QStringLiteral("tally-import-%1-%2").arg(name).arg(m_window->width()));
        // The whole scrolling body, beyond what the card shows at once.
        saveShot(*dialog.bodyArea()->widget(), QStringLiteral("tally-import-%1-%2-whole").arg(name).arg(m_window->width()));
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    void init()
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        m_service = std::make_unique<BridgeService>();
        m_api = std::make_unique<SalesApi>(m_service->server().origin());
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.test/nabru"));
        Json rows = Json::array();
        rows.push_back(BridgeService::row("g-01", "Chanderi Silk Kurta", "CK-102"));
        rows.push_back(BridgeService::row("g-02", "Anarkali Suit Set", "AS-221", Json::array(), nullptr, false));
        rows.push_back(BridgeService::row("g-03", "Cotton Dupatta", "CD-310", Json::array({"Price required", "Unit required"})));
        rows.push_back(BridgeService::row("g-04", "Banarasi Saree", "BS-415"));
        // Makes g-03 agree with the two issues it was given: its price is null and its unit is
        // absent. everySection() later supplies both through an override. The indexes follow the
        // order of the push_back calls, so rows[2] is g-03 and rows[3] is g-04.
        rows[2]["proposed"]["pricePaise"] = nullptr;
        rows[2]["proposed"].erase("unit");
        rows[3]["source"]["priceSource"] = "mrp_price_list";
        rows[3]["source"]["priceDate"] = "2026-12-01";
        rows[3]["source"]["priceIssue"] = "Mrp rate is older than the selling rate.";
        rows[3]["proposed"]["colors"] = "Red, Maroon";
        rows[3]["proposed"]["description"] = "Zari border, 5.5 m with blouse piece";
        m_service->rows = rows;
        m_closedRuns = 0;
    }

    void cleanup()
    {
        // Deleting the window takes the dialog with it and lets the open task finish. That task
        // uses *m_api, so it must be done before the client is closed and the service removed.
        // m_opened is null if the test never got as far as opening.
        m_window.reset();
        if (m_opened) QTRY_VERIFY_WITH_TIMEOUT(m_opened->done, 30000);
        m_opened.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_service.reset();
        m_root.reset();
    }

    // Replacing or removing the bridge is the owner's unless the access record grants it; before
    // any record is loaded nobody is offered it.
    void connectionButtonsFollowTheRight_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("manage");
        QTest::newRow("no access record") << "" << false;
        QTest::newRow("owner") << R"({"role":"owner","permissions":{"tally.manage":true}})" << true;
        QTest::newRow("teammate without the right") << R"({"role":"staff","permissions":{"catalogue.view":true}})" << false;
        QTest::newRow("teammate with the right") << R"({"role":"staff","permissions":{"tally.manage":true}})" << true;
    }

    void connectionButtonsFollowTheRight()
    {
        QFETCH(QString, access);
        QFETCH(bool, manage);
        // Named so that the bytes outlive the call: opened() receives only a pointer into them.
        const QByteArray record = access.toUtf8();
        TallyImportDialog& dialog = opened(1400, access.isEmpty() ? nullptr : record.constData());
        QWidget* connection = dialog.findChild<QWidget*>(QStringLiteral("tally-import-connection"));
        QVERIFY(connection);
        // Refreshing the status is offered to everybody; the right adds the other two buttons.
        QStringList expected{QStringLiteral("tally-import-refresh")};
        if (manage) expected << QStringLiteral("tally-import-connection-code") << QStringLiteral("tally-import-disconnect");
        expected.sort();
        QCOMPARE(shownButtons(connection), expected);
    }

    void setupStepsFollowTheBridge_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<bool>("steps");
        QTest::newRow("offline") << R"({"paired":false,"recentlySeen":false})"
                                 << "Bridge offline · open Nabru Bridge on the Tally computer" << true;
        QTest::newRow("online, Tally closed") << R"({"paired":true,"recentlySeen":true,"health":{"tally":false}})"
                                              << "Bridge online · open your company in Tally" << true;
        QTest::newRow("ready") << R"({"paired":true,"recentlySeen":true,"ready":true,"health":{"version":"0.3.0"}})"
                               << "Bridge recently online · Tally reported connected" << false;
    }

    void setupStepsFollowTheBridge()
    {
        QFETCH(QString, status);
        QFETCH(QString, strip);
        QFETCH(bool, steps);
        // Has to be set before opened(), whose first refresh reads it.
        m_service->status = Json::parse(status.toStdString());
        TallyImportDialog& dialog = opened();
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("tally-import-bridge-state"))->text(), strip);
        QCOMPARE(dialog.findChild<QWidget*>(QStringLiteral("tally-import-step-get")) != nullptr, steps);
        QCOMPARE(dialog.findChild<QWidget*>(QStringLiteral("tally-import-step-connect")) != nullptr, steps);
        QCOMPARE(dialog.findChild<QWidget*>(QStringLiteral("tally-import-waiting")) != nullptr, steps);
        // The find button and the setup steps exclude each other: a bridge that is not ready shows
        // the steps, a ready one the button.
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("tally-import-find")) != nullptr, !steps);
        // Only version 0.3.0 brings the price-list note.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("tally-import-price-list-note")) != nullptr, !steps);
    }

    void onlyTheCloseButtonCloses()
    {
        TallyImportDialog& dialog = opened();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.reject();
        // Lets a close that was merely posted take effect now, so that the visibility check would
        // notice it.
        deliverPosted();
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_closedRuns, 0);
        dialog.findChild<QToolButton*>(QStringLiteral("tally-import-close"))->click();
        // Closing deletes the dialog, so from here on the test looks at the task's outcome and no
        // longer at `dialog`.
        QTRY_VERIFY_WITH_TIMEOUT(m_opened->done, 30000);
        QCOMPARE(m_closedRuns, 1);
    }

    // The chosen company's sync panel lives across redraws; another company gets a fresh one.
    void syncPanelFollowsTheCompany()
    {
        m_service->status["health"]["companies"] = Json::array({"Surat Silk Mills", "Ludhiana Knits"});
        TallyImportDialog& dialog = opened();
        QVERIFY(!dialog.findChild<TallySyncPanel*>());
        settle(dialog.state().readCompanies());
        settleDrawing(dialog);
        // QPointer turns null when the panel is deleted, which lets the test tell a panel that was
        // kept from one that was replaced.
        QPointer<TallySyncPanel> first = dialog.findChild<TallySyncPanel*>();
        QVERIFY(first && first->isVisible());
        // No company was picked in the test, so this read shows that readCompanies() itself led to
        // one being chosen.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->syncReads.contains(QStringLiteral("/catalogue/sync/guid-ludhiana")), 30000);
        dialog.state().setIncludePhotos(false);
        settleDrawing(dialog);
        // An unrelated setting forces a redraw; the same address afterwards shows that the panel
        // was carried over and not built again.
        QCOMPARE(dialog.findChild<TallySyncPanel*>(), first.data());
        dialog.state().chooseCompany(QStringLiteral("Surat Silk Mills"));
        settleDrawing(dialog);
        QVERIFY(!first);
        QVERIFY(dialog.findChild<TallySyncPanel*>());
        // syncReads holds the decoded path and targets the raw one. The GUID "guid/surat 1" has a
        // slash and a space, so it must be sent as "guid%2Fsurat%201"; a bare slash would split it
        // into two segments.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->syncReads.contains(QStringLiteral("/catalogue/sync/guid/surat 1")), 30000);
        // The company's GUID stays one path segment.
        QVERIFY(m_service->targets.contains(QByteArrayLiteral("/api/catalogue/sync/guid%2Fsurat%201")));
        // A company the bridge no longer reads hides the section.
        dialog.state().chooseCompany(QStringLiteral("Tiruppur Hosiery"));
        settleDrawing(dialog);
        QVERIFY(!dialog.findChild<QWidget*>(QStringLiteral("tally-import-automatic")));
    }

    void reviewPages()
    {
        Json rows = Json::array();
        // Eleven rows are one more than a page holds, giving pages of 10 and 1.
        for (int i = 1; i <= 11; ++i) {
            const std::string guid = "r-" + std::to_string(100 + i);
            const std::string name = "Kurti " + std::to_string(i);
            rows.push_back(BridgeService::row(guid.c_str(), name.c_str(), "KT"));
        }
        m_service->rows = rows;
        TallyImportDialog& dialog = opened();
        settle(dialog.state().readCompanies());
        settle(dialog.state().readCatalogue());
        settleDrawing(dialog);
        QCOMPARE(dialog.findChildren<QWidget*>(QStringLiteral("tally-import-row")).size(), 10);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("tally-import-page"))->text(), QStringLiteral("Page 1 of 2"));
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("tally-import-previous"))->isEnabled());
        dialog.findChild<QPushButton*>(QStringLiteral("tally-import-next"))->click();
        settleDrawing(dialog);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("tally-import-page"))->text(), QStringLiteral("Page 2 of 2"));
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("tally-import-next"))->isEnabled());
        // Typing keeps the field's focus across redraws and filters at once.
        dialog.searchEdit()->setFocus();
        QTest::keyClicks(dialog.searchEdit(), QStringLiteral("kurti 1"));
        settleDrawing(dialog);
        QCOMPARE(dialog.searchEdit()->text(), QStringLiteral("kurti 1"));
        // The filter ignores case and matches part of the name: "kurti 1" finds Kurti 1, Kurti 10
        // and Kurti 11. Three rows fit on one page, so the pager disappears, although the search
        // began on page 2.
        QCOMPARE(dialog.findChildren<QWidget*>(QStringLiteral("tally-import-row")).size(), 3);
        QVERIFY(!dialog.findChild<QWidget*>(QStringLiteral("tally-import-pager")));
    }

    void everySection_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }

    void everySection()
    {
        QFETCH(int, width);
        m_service->status = Json::parse(R"({"paired":false,"recentlySeen":false})");
        TallyImportDialog& dialog = opened(width);
        TallyImportDialogState& state = dialog.state();
        shoot(dialog, QStringLiteral("not-paired"));

        settle(state.connectionCode());
        QVERIFY(state.codeCopied());
        shoot(dialog, QStringLiteral("pairing"));

        m_service->status = Json::parse(R"({"paired":true,"recentlySeen":true,"ready":true,
            "health":{"version":"1.4.0","tally":true,"photosEnabled":true,"companies":["Surat Silk Mills","Ludhiana Knits"]}})");
        // Changing the service's answer does not reach the dialog by itself; the state has to ask
        // again before companies can be read.
        settle(state.refreshStatus());
        settle(state.readCompanies());
        QVERIFY(!state.companies().empty());
        shoot(dialog, QStringLiteral("companies"));

        m_service->nextAfterMasterId = 500;
        settle(state.readCatalogue());
        QVERIFY(state.preview());
        shoot(dialog, QStringLiteral("batch"));

        // Fills in the price and the unit that g-03 lacks, so the row is complete when the preview
        // is refreshed.
        const Json edit = Json::parse(R"({"name":"Cotton Dupatta","sku":"CD-310","category":"Dupattas","pricePaise":19900,"minQty":2,"unit":"piece"})");
        state.setOverride(QStringLiteral("g-03"), edit);
        m_service->statusCode = 200;
        state.tick(QStringLiteral("g-01"), false);
        settle(state.refreshPreview());
        // Of the four rows g-01 was unticked, which leaves g-02, g-03 and g-04.
        QCOMPARE(state.selected().size(), 3);
        shoot(dialog, QStringLiteral("review-edited"));

        state.chooseFilter(QStringLiteral("Needs review"));
        shoot(dialog, QStringLiteral("review-empty-filter"));
        // Without this the filter would still be in force in the sections drawn after it.
        state.clearFilters();

        // Must be in place before commit(), because the photo totals are checked as soon as that
        // task has ended.
        m_service->photoAnswer = Json::parse(R"({"added":2,"updated":0,"unchanged":1,"skipped":0,
            "items":[{"status":"added","name":"A"},{"status":"file_unavailable","name":"Banarasi Saree"}]})");
        settle(state.commit());
        QVERIFY2(state.commitResult(), qPrintable(state.error()));
        QVERIFY(!state.photoTotals().empty());
        shoot(dialog, QStringLiteral("done-with-photos"));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("tally-import-next-batch")));

        m_service->commitStatus = 503;
        state.setIncludePhotos(false);
        // The first batch is already committed, so a new one is read, continuing from the 500 that
        // the service gave as the next id. Its commit meets the 503 and the error has to be shown
        // over the review.
        settle(state.readCatalogue(500));
        settle(state.commit());
        QVERIFY(!state.error().isEmpty());
        shoot(dialog, QStringLiteral("review-error"));
    }
};

QTEST_MAIN(TestTallyImportDialog)
#include "test_tally_import_dialog.moc"
