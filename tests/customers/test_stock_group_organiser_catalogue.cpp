// The catalogue page offers "Organise stock groups" to those who may classify, opens the
// organiser over itself from the stand-in's groups, and loads its page again once it closed.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "customers/stock_group_organiser.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/test_kit_support.h"

#include <QPushButton>
#include <QtTest>

namespace {

// True once the first load has ended, with data or with an error, and neither a load nor a redraw
// is pending. Counting the error ends the wait at once when a load fails, instead of using up the
// whole timeout.
bool settled(CatalogueBrowser& page)
{
    const auto& state = page.state();
    return (state.loadedOnce() || state.error()) && !state.loading() && !page.redrawQueued();
}

// Returns the first button of that name not hidden inside root, or null; a hidden one of the same
// name is passed over.
QPushButton* shownButton(QWidget& root)
{
    for (auto* button : root.findChildren<QPushButton*>(QStringLiteral("catalogue-organise-groups")))
        if (button->isVisibleTo(&root)) return button;
    return nullptr;
}

}  // namespace

class TestStockGroupOrganiserCatalogue : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    void organiseFromTheCatalogue()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        QVERIFY(settle(demo.api().bootstrap(true), kPatienceMs).ok());
        Json map = Json::object();
        CatalogueBrowser page(map, nullptr, demo.api(), true, nullptr);
        page.resize(1400, 1600);
        page.show();
        QVERIFY(spinUntil([&] { return settled(page); }, kPatienceMs));
        QVERIFY(page.state().canClassify());
        QPushButton* organise = nullptr;
        // The condition also assigns organise, so the pointer used below is the one found in the
        // turn that ended the wait.
        QVERIFY(spinUntil([&] { return (organise = shownButton(page)) != nullptr; }, kPatienceMs));
        QCOMPARE(organise->text(), QStringLiteral("Organise stock groups"));
        // Taken before the click: opening the organiser must leave this count as it is, and
        // closing it must raise it.
        const int before = page.state().requestSeq();
        organise->click();
        StockGroupOrganiser* dialog = nullptr;
        QVERIFY(spinUntil([&] { return (dialog = page.window()->findChild<StockGroupOrganiser*>()) && dialog->isVisible(); },
                          kPatienceMs));
        QVERIFY(!dialog->state().groups().empty());
        QCOMPARE(page.state().requestSeq(), before);
        dialog->closeAction()->click();
        // Both halves are needed. Straight after the close the page may still be settled from its
        // first load, so settled() alone could pass before the new request starts.
        QVERIFY(spinUntil([&] { return page.state().requestSeq() > before && settled(page); }, kPatienceMs));
    }
};

QTEST_MAIN(TestStockGroupOrganiserCatalogue)
#include "test_stock_group_organiser_catalogue.moc"
