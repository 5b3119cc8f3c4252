// The Catalogue section as the shell frames it, over the demo workspace, measured as laid out: the selection
// bar keeps its height when the first article is ticked (the cards stay under the pointer), every
// control of the bar stays inside it at the widths a window takes, and the floating selection
// shortcut never stands over the bar. Pictures go to $NABRU_SHOTS.
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_section.h"
#include "kit/kit_catalogue_scroll.h"
#include "shell/sections.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/test_kit_support.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace {

// Returns the first visible descendant of that name, passing over hidden ones, or null when none
// is on show.
QWidget* shownChild(QWidget* root, const QString& name)
{
    for (QWidget* child : root->findChildren<QWidget*>(name))
        if (child->isVisible()) return child;
    return nullptr;
}

}  // namespace

// The cases share one signed-in demo, one workspace and one section, built once in initTestCase.
// What a case ticks or scrolls is undone by init before the next; the view, the filters and the
// window size carry over, so a case that depends on them sets them itself.
class TestCatalogueLayout : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<WorkspaceState> m_workspace;
    std::unique_ptr<QWidget> m_shell;

    // Looked up on each call, and null until the section has put its page in place. state()
    // dereferences the result, so it may be called only once a page is there.
    CatalogueBrowser* page() { return m_shell->findChild<CatalogueBrowser*>(); }
    CatalogueBrowserState& state() { return page()->state(); }
    CatalogueScroll* frame() { return qobject_cast<CatalogueScroll*>(m_shell.get()); }

    // The section at `width`, laid out, with the page settled.
    void resizeTo(int width, int height = 760)
    {
        // Returns only when the width has been taken, no load is running and the posted events are
        // delivered, so that geometry read afterwards belongs to the new width.
        m_shell->resize(width, height);
        QTRY_COMPARE(m_shell->width(), width);
        QTRY_VERIFY_WITH_TIMEOUT(!state().loading(), kPatienceMs);
        deliverPosted();
    }

    // Gives null while no bar is visible, so waiting conditions test bar() before they use it.
    QWidget* bar() { return shownChild(page(), QStringLiteral("catalogue-selection-bar")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        const auto snapshot = settle(m_demo->api().bootstrap(true), kPatienceMs);
        QVERIFY(snapshot.ok());
        // The sections register the dialogs they offer each other (the order form among them).
        (void)workspaceSections();
        // The workspace starts from the snapshot fetched above and works over the demo's API, so
        // the demo has to outlive it.
        m_workspace = std::make_unique<WorkspaceState>(m_demo->api(), *snapshot.value, WorkspaceState::Hooks{});
        const SectionContext context = sectionContextFor(*m_workspace, kCatalogueSection);
        m_shell.reset(catalogueSection(context));
        m_shell->resize(1400, 760);
        m_shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
        // The order of the tests matters: page() comes first so that state() is not reached
        // without a page, and the last one guarantees the items()[0] that the cases tick.
        QTRY_VERIFY_WITH_TIMEOUT(page() && state().loadedOnce() && !state().loading() && !state().items().empty(),
                                 kPatienceMs);
    }

    void cleanupTestCase()
    {
        // The section goes before the workspace it was built on, and the workspace before the demo
        // that owns the API. The null test covers an initTestCase that stopped at a failed check
        // before making the workspace.
        m_shell.reset();
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        m_demo.reset();
    }

    void init()
    {
        // A selection left by the previous case would make the bar start out ticked, and a scroll
        // offset would shift the positions measured.
        if (!state().selection().ids.isEmpty()) state().clearSelection();
        frame()->view()->verticalScrollBar()->setValue(0);
        deliverPosted();
    }

    void tickingKeepsTheCardsInPlace_data()
    {
        QTest::addColumn<int>("width");
        // One row for each width, tagged with the number itself, so a failure names the width, as
        // in "1280".
        for (const int width : {1400, 1280, 1100, 1000, 900})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }

    void tickingKeepsTheCardsInPlace()
    {
        QFETCH(int, width);
        resizeTo(width);
        QWidget* grid = shownChild(page(), QStringLiteral("catalogue-grid"));
        QVERIFY(grid);
        // Measured in the section's coordinates rather than the grid's parent's, so a shift of any
        // container in between is noticed too. Both this and the bar's height must be read before
        // the tick.
        const int before = grid->mapTo(m_shell.get(), QPoint(0, 0)).y();
        const int barHeight = bar()->height();
        saveShot(*m_shell, QStringLiteral("catalogue-layout-unticked-%1").arg(width));
        state().selectArticle(state().items()[0], true);
        // The count is in the bar only while something is ticked, so its arrival tells that the
        // bar has changed over to its ticked form. Measuring earlier could compare the unticked
        // bar with itself.
        QTRY_VERIFY(bar() && bar()->findChild<QWidget*>(QStringLiteral("catalogue-selection-count")));
        deliverPosted();
        saveShot(*m_shell, QStringLiteral("catalogue-layout-ticked-%1").arg(width));
        QCOMPARE(bar()->height(), barHeight);
        QCOMPARE(grid->mapTo(m_shell.get(), QPoint(0, 0)).y(), before);
    }

    // Every control of the bar, "Create / add to order form" among them, stays inside the bar
    // however wide the window, with nothing ticked and with one article ticked.
    void barHoldsItsControlsAtEveryWidth_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("view");
        QTest::newRow("grid") << QString() << QStringLiteral("grid");
        QTest::newRow("searched, list") << QStringLiteral("a") << QStringLiteral("list");
    }

    void barHoldsItsControlsAtEveryWidth()
    {
        QFETCH(QString, search);
        QFETCH(QString, view);
        // View and search are both set in each row because the state is shared: without this, the
        // second row's list view and search would stay on for later runs of this case.
        state().setView(view);
        CatalogueFilters filters = state().filters();
        filters.search = search;
        state().changeFilters(filters);
        QTRY_VERIFY_WITH_TIMEOUT(!state().loading() && !state().items().empty(), kPatienceMs);
        // The unticked pass must come first, as init has just cleared the selection. The tick made
        // at the start of the second pass then holds for the whole sweep.
        for (const bool ticked : {false, true}) {
            if (ticked) state().selectArticle(state().items()[0], true);
            // Steps of 10 from 600 to 1400 give 81 widths, so each row checks 162 layouts. The
            // fine steps catch a control that spills out only just before the bar changes its
            // arrangement.
            for (int width = 600; width <= 1400; width += 10) {
                resizeTo(width);
                // Compares presence with the expected state, so it waits for the count to appear
                // when ticked and requires it to be absent when not.
                QTRY_VERIFY(bar() && (bar()->findChild<QWidget*>(QStringLiteral("catalogue-selection-count")) != nullptr) == ticked);
                deliverPosted();
                QWidget* order = bar()->findChild<QWidget*>(QStringLiteral("catalogue-order-form"));
                QVERIFY(order && order->isVisible());
                const QRect inside = bar()->rect();
                // Direct children only: geometry() is relative to the parent, so it can be held
                // against the bar's own rect without mapping. Deeper widgets would need mapping
                // first.
                for (QWidget* control : bar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (!control->isVisible()) continue;
                    QVERIFY2(inside.contains(control->geometry()),
                             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the bar of %6x%7 at %8")
                                            .arg(control->objectName()).arg(control->x()).arg(control->y())
                                            .arg(control->width()).arg(control->height()).arg(inside.width())
                                            .arg(inside.height()).arg(width)));
                }
                // And the bar stays inside the page's column.
                QWidget* column = bar()->parentWidget();
                while (column && column->objectName() != QLatin1String("catalogue-main")) column = column->parentWidget();
                // The climb ends either at the catalogue-main ancestor or at null, and null means
                // the bar is not inside the column at all.
                QVERIFY(column);
                QVERIFY(QRect(QPoint(0, 0), column->size()).contains(QRect(bar()->mapTo(column, QPoint(0, 0)), bar()->size())));
            }
        }
    }

    // Runs over the same widths as the ticking case.
    void shortcutNeverCoversTheSelectionBar_data() { tickingKeepsTheCardsInPlace_data(); }

    // Wherever the page is scrolled, the floating "Review 1 selected" stands clear of the bar, and
    // it floats again once the bar has scrolled away.
    void shortcutNeverCoversTheSelectionBar()
    {
        QFETCH(int, width);
        resizeTo(width);
        state().selectArticle(state().items()[0], true);
        QPushButton* shortcut = nullptr;
        // Searched from the frame and not from the page, since the shortcut floats over the scroll
        // area.
        QTRY_VERIFY((shortcut = frame()->findChild<QPushButton*>(QStringLiteral("catalogue-selection-shortcut"))));
        QCOMPARE(shortcut->text(), QStringLiteral("Review 1 selected"));
        QTRY_VERIFY(bar() && bar()->findChild<QWidget*>(QStringLiteral("catalogue-selection-count")));
        QScrollBar* scroll = frame()->view()->verticalScrollBar();
        // The shortcut and the bar's controls have different parents, so their rectangles can be
        // compared only in screen coordinates.
        const auto globalRect = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
        bool floated = false;
        // The maximum is read again at each step. The last offset may fall short of it: with a
        // maximum of 100 the loop visits 0, 40 and 80.
        for (int offset = 0; offset <= scroll->maximum(); offset += 40) {
            scroll->setValue(offset);
            deliverPosted();
            if (offset == 80) saveShot(*m_shell, QStringLiteral("catalogue-layout-shortcut-%1").arg(width));
            // A hidden shortcut covers nothing, so that offset passes without a check.
            if (!shortcut->isVisible()) continue;
            floated = true;
            for (QWidget* control : bar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!control->isVisible()) continue;
                QVERIFY2(!globalRect(shortcut).intersects(globalRect(control)),
                         qPrintable(QStringLiteral("%1 under the shortcut at offset %2").arg(control->objectName()).arg(offset)));
            }
        }
        // Without this, a shortcut that stayed hidden at every offset would pass the case with
        // nothing compared.
        QVERIFY(floated);
    }
};

QTEST_MAIN(TestCatalogueLayout)
#include "test_catalogue_layout.moc"
