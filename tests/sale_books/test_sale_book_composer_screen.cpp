// The sale book composer's screen offscreen against a scripted service: the four panels, the
// narrow and wide layouts, the title when editing, the open-orders failure with its retry, and the
// summary with and without rates; pictures of each under the shots folder.
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "kit/kit_forms.h"
#include "sale_books/composer/sale_book_composer.h"
#include "sale_books/composer/sale_book_composer_state.h"
#include "sale_books/sale_books_sections.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/shots.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The role is the one field that varies: open() passes "owner" or "staff", and it is written into
// the user object after the literal is parsed. The result goes straight into the WorkspaceState
// constructor, so these tests script no route for it.
Json snapshotFor(const char* role)
{
    Json data = jsonLiteral("{'user':{'id':'u1','name':'Asha','workspace':'Mehta Textiles','workspace_id':'w1'},"
                            "'revision':'r1','today':'2026-12-31','leads':[],'products':[]}");
    data["user"]["role"] = role;
    return data;
}

// Id and name take the same text, and the SKU comes from its first three letters, so "Cotton
// kurta" gives SK-COT. Nothing is multiplied here: for a pack draft the caller must pass a
// quantity that agrees with the boxes, as 2 boxes of 12 with 24.
OrderLineDraft draftOf(const char* name, const char* mode, qint64 boxes, double perBox, double quantity)
{
    OrderLineDraft draft;
    draft.productId = QString::fromLatin1(name);
    draft.name = QString::fromLatin1(name);
    draft.sku = QStringLiteral("SK-") + QString::fromLatin1(name).left(3).toUpper();
    draft.entryMode = QString::fromLatin1(mode);
    draft.boxes = boxes;
    draft.piecesPerBox = perBox;
    draft.quantity = quantity;
    // 45000 paise is ₹450.00 a piece. The line's rate equals the catalogue's, so a draft carries
    // no changed rate.
    draft.ratePaise = 45000;
    draft.catalogRatePaise = 45000;
    draft.tallyStock = 40;
    return draft;
}

// Null when no descendant has the object name. Most checks dereference the result at once, while
// the check after adding lines uses the null to tell that a widget is gone.
QWidget* named(const QWidget* root, const char* name)
{
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}

}  // namespace

// Each test row builds its own service, client, workspace and composer through open(), and
// cleanup() takes them down again. The members are declared so that each one follows those it
// works on.
class TestSaleBookComposerScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_workspace;
    std::unique_ptr<SaleBookComposer> m_composer;

    // Null permissions open the composer as the owner; otherwise they are a JSON list of rights
    // for a teammate. The answers are scripted before the workspace and composer exist, because
    // the composer starts loading by itself. The returned reference holds until cleanup() or
    // another open().
    SaleBookComposer& open(int width, const char* permissions, std::optional<Json> existing = std::nullopt)
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        if (permissions) {
            // On failure QVERIFY returns without a value, which a function returning a reference
            // cannot do, so it sits in a void lambda. The failure is recorded, but open() itself
            // carries on.
            [&] { QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions)); }();
        } else {
            m_routes->answer(QStringLiteral("/access"), 200, "{\"role\":\"owner\",\"permissions\":{}}");
            [&] { QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok()); }();
        }
        // The first book, SALES GST, is the one the summary test expects to see targeted by a new
        // voucher that names no book.
        m_routes->answer(QStringLiteral("/sale-books/tally-books"), 200,
                         jsonBody(jsonLiteral("{'saleBooks':[{'name':'SALES GST','classes':['Retail','Wholesale']},"
                                              "{'name':'ESTIMATE C'}],'godowns':['Main Location','Back Store'],"
                                              "'salesLedgers':['Sales','Sales Interstate'],'companyName':'Nabru Textiles',"
                                              "'bridgeReady':false}")));
        m_routes->answer(QStringLiteral("/sale-books/next-number"), 200, "{\"nextNumber\":\"SB-0042\"}");
        // Party c-1 is the customer of the voucher in editingWithLines(). Order o-1 with line l-1
        // and 30 pending matches the pulled line that withLines() adds.
        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-1"), 200,
                         jsonBody(jsonLiteral("{'openOrders':[{'id':'o-1','number':'SO-0014','totalPendingQty':30,'lines':"
                                              "[{'lineId':'l-1','productId':'Cotton kurta','pendingQty':30}]},"
                                              "{'id':'o-2','number':'SO-0019','totalPendingQty':6.5,'lines':[]}]}")));
        m_workspace = std::make_unique<WorkspaceState>(*m_api, snapshotFor(permissions ? "staff" : "owner"),
                                                       WorkspaceState::Hooks{});
        m_composer = std::make_unique<SaleBookComposer>(sectionContextFor(*m_workspace, kSaleBookSection), existing);
        m_composer->resize(width, 1500);
        // The window has to be shown before the checks, since isVisible() is false for each child
        // of a window that is not.
        m_composer->show();
        spinUntil([this] { return !m_composer->state().loading(); });
        return *m_composer;
    }

    // Adds one line linked to order o-1, taking 24 of its 30 pending, and one direct line of 5.5.
    // The lines are set past the normal entry path, so lineEdited() must follow; the summary test
    // reads the label right after this without waiting.
    void withLines(SaleBookComposer& composer)
    {
        SaleLineItem pulled;
        pulled.draft = draftOf("Cotton kurta", "pack", 2, 12, 24);
        pulled.sourceOrderId = QStringLiteral("o-1");
        pulled.sourceOrderNumber = QStringLiteral("SO-0014");
        pulled.sourceLineId = QStringLiteral("l-1");
        pulled.pendingQty = 30;
        SaleLineItem direct;
        // No source order fields are filled, which is what makes this line a direct one.
        direct.draft = draftOf("Linen shirt", "unit", 1, 1, 5.5);
        composer.state().setLinesForTests({pulled, direct});
        composer.state().lineEdited();
    }

    void shoot(SaleBookComposer& composer, const QString& name)
    {
        // Pending layout and paint events run first, so the picture shows the composer after its
        // last change.
        QCoreApplication::processEvents();
        saveShot(composer.grab().toImage(), name);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // With both intervals at 24 hours no timed poll falls into a test and adds calls to the
        // scripted ones.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }
    void cleanup()
    {
        // Users go before what they use: the composer, then the workspace, which is ended while
        // its client still exists, then the client, the service and the data folder. The null
        // checks cover a test that stopped before open() had built them.
        m_composer.reset();
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_routes.reset();
        m_root.reset();
    }

    void panelsAndWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("narrow 700") << 700 << true;
        QTest::newRow("wide 1400") << 1400 << false;
    }
    void panelsAndWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        SaleBookComposer& composer = open(width, nullptr);
        QCOMPARE(composer.narrow(), narrow);
        for (const char* panel : {"sale-book-setup", "sale-book-party", "sale-book-items", "sale-book-terms"})
            QVERIFY2(named(&composer, panel) && named(&composer, panel)->isVisible(), panel);
        QVERIFY(named(&composer, "sale-book-no-lines")->isVisible());
        // The open orders box exists from the start and stays hidden while no party is chosen.
        QVERIFY(!named(&composer, "sale-book-open-orders")->isVisible());
        QVERIFY(composer.findChild<QPushButton*>(QStringLiteral("sale-book-save"))->isEnabled());
        const QList<QLabel*> labels = composer.findChildren<QLabel*>();
        const bool titled = std::any_of(labels.begin(), labels.end(),
                                        [](QLabel* label) { return label->text() == QLatin1String("New Sale Book Voucher"); });
        QVERIFY(titled);
        // The barcode and search fields share a row only when wide.
        const QWidget* barcode = named(&composer, "sale-book-barcode");
        const QWidget* search = named(&composer, "sale-book-search");
        // The two fields may sit in different parents, so both origins are mapped to the composer
        // before their heights are compared.
        const int barcodeTop = barcode->mapTo(&composer, QPoint()).y();
        const int searchTop = search->mapTo(&composer, QPoint()).y();
        // At 700 the tops must differ, at 1400 they must be equal; one comparison covers both
        // rows.
        QCOMPARE(barcodeTop == searchTop, !narrow);
        shoot(composer, QStringLiteral("sale-book-composer-new-%1").arg(width));
    }

    void editingWithLines_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow 700") << 700;
        QTest::newRow("wide 1400") << 1400;
    }
    void editingWithLines()
    {
        QFETCH(int, width);
        // The voucher has a party but no lines: the party makes the composer load open orders
        // unasked, and the lines come from withLines().
        const Json voucher = jsonLiteral("{'id':'sb-7','version':2,'number':'SB-0007','tallyVoucherType':'SALES GST',"
                                         "'leadId':'c-1','company':'Lakshmi Sarees','city':'Surat','phone':'98450 11223',"
                                         "'transportName':'VRL Logistics','lines':[]}");
        SaleBookComposer& composer = open(width, nullptr, voucher);
        // open() waits only for loading() to end. The open orders have a call of their own, so
        // their box is awaited here.
        QTRY_VERIFY_WITH_TIMEOUT(named(&composer, "sale-book-open-orders")->isVisible(), 30000);
        withLines(composer);
        const QList<QLabel*> labels = composer.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text() == QStringLiteral("Edit Sale Book · SB-0007"); }));
        // The hint has to leave the widget tree, not merely be hidden, so the wait is for a null
        // result.
        QTRY_VERIFY_WITH_TIMEOUT(!named(&composer, "sale-book-no-lines"), 30000);
        // isHidden() asks only whether the box itself was hidden, whatever the state of its
        // parents.
        QVERIFY(composer.findChild<QCheckBox*>(QStringLiteral("sale-book-remainder"))->isHidden() == false);
        shoot(composer, QStringLiteral("sale-book-composer-editing-%1").arg(width));
    }

    // Rates and totals follow the rates right; the deducted quantity is the lines' effective sum.
    void summaryFollowsRates_data()
    {
        QTest::addColumn<QByteArray>("permissions");  // empty: the owner
        QTest::addColumn<QString>("summary");
        const QString base = QStringLiteral(
            "Saving this Sale Book voucher deducts 29.5 qty from stock and targets Tally book \"SALES GST\".");
        // 24 pulled and 5.5 direct make 29.5, and 29.5 × ₹450.00 is ₹13,275.00.
        QTest::newRow("owner") << QByteArray() << base + QStringLiteral("  Total: ₹13,275.00");
        QTest::newRow("teammate without rates") << QByteArray(R"(["sale_book.create"])") << base;
    }
    void summaryFollowsRates()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QString, summary);
        // An empty QByteArray still gives a non-null constData(), so the owner's row has to be
        // turned into a null pointer by hand.
        SaleBookComposer& composer = open(1000, permissions.isEmpty() ? nullptr : permissions.constData());
        withLines(composer);
        QCOMPARE(composer.findChild<QLabel*>(QStringLiteral("sale-book-summary"))->text(), summary);
        QCOMPARE(composer.state().showRates(), permissions.isEmpty());
    }

    // A failed open-orders load shows itself with a retry that loads them.
    void openOrdersFailureOffersRetry()
    {
        const Json voucher = jsonLiteral("{'id':'sb-7','version':2,'leadId':'c-9','company':'Mehta Fabrics','lines':[]}");
        SaleBookComposer& composer = open(1000, nullptr, voucher);
        // open() makes the routes anew, so this failure can be scripted only after it. The load is
        // then started again to be sure that it meets the 503.
        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-9"), 503, "{\"error\":\"Service busy\"}");
        composer.state().retryPartyPendingOrders();
        auto* retry = composer.findChild<QPushButton*>(QStringLiteral("sale-book-orders-retry"));
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), 30000);
        shoot(composer, QStringLiteral("sale-book-composer-orders-failed"));
        // An empty list is a good answer too: the orders count as known although there are none.
        m_routes->answer(QStringLiteral("/sale-books/party-pending-orders/c-9"), 200, "{\"openOrders\":[]}");
        retry->click();
        QTRY_VERIFY_WITH_TIMEOUT(!retry->isVisible() && composer.state().openOrdersKnown(), 30000);
    }
};

// The Q_OBJECT class is defined in this source, so its moc output is included below; without it
// the meta-object would be missing at link time.
QTEST_MAIN(TestSaleBookComposerScreen)
#include "test_sale_book_composer_screen.moc"
