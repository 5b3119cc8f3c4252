// The order report's screen offscreen against the stand-in's demo workspace: each mode at three
// widths with filters applied and sorted, the CSV export read back by Python's csv module, the
// columns a teammate without rates gets, the demand tags without the Tally right, the compact
// filters and the customer picker. Pictures go to the shots folder.
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/data_paths.h"
#include "api/values.h"
#include "api/workspace_state.h"
#include "kit/kit_forms.h"
#include "kit/kit_segments.h"
#include "order_reports/order_reports_sections.h"
#include "order_reports/report/order_report_card_face.h"
#include "order_reports/report/order_report_csv.h"
#include "order_reports/report/order_report_demand_list.h"
#include "order_reports/report/order_report_parts.h"
#include "order_reports/report/order_report_table.h"
#include "order_reports/report/order_report_view.h"
#include "order_reports/report/report_customer_picker_dialog.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/service_answers.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr auto kOwnerPassword = "Harish-report-2026";
constexpr auto kStaffPassword = "Farhan-report-2026";
constexpr auto kClerk = "ishaan@kesarbagh.example";
constexpr int kPatienceMs = 30000;

// What Python's csv module reads back, one list of cells per line, and whether writing those
// cells with every one quoted gives back the very bytes of the file.
struct ReadBack
{
    bool ok = false;
    bool sameBytes = false;
    std::vector<QStringList> rows;
};

ReadBack readWithPython(const QString& path)
{
    const QString script = QStringLiteral(R"(
import csv, io, json, sys
raw = open(sys.argv[1], 'rb').read()
text = raw.decode('utf-8')
assert not text.startswith('\ufeff')
rows = list(csv.reader(io.StringIO(text, newline=''), strict=True))
out = io.StringIO()
csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator='\n').writerows(rows)
print(json.dumps({'rows': rows, 'same': out.getvalue().rstrip('\n') == text}))
)");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    ReadBack back;
    if (!python.waitForFinished(kPatienceMs) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return back;
    }
    const Json answer = Json::parse(python.readAllStandardOutput().toStdString());
    back.ok = true;
    back.sameBytes = answer["same"].get<bool>();
    for (const Json& row : answer["rows"]) {
        QStringList cells;
        for (const Json& cell : row) cells << QString::fromStdString(cell.get<std::string>());
        back.rows.push_back(cells);
    }
    return back;
}

QString newestExport()
{
    QDir folder(projectRoot() + QStringLiteral("/data/exports"));
    const auto files = folder.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.front().filePath();
}

template <typename T>
T* shown(QWidget* root, const QString& name)
{
    for (T* each : root->findChildren<T*>(name))
        if (each->isVisibleTo(root)) return each;
    return nullptr;
}

// Each column but the stretched last one is as wide as the view's own measure of its heading
// and its first 200 cells makes it, within the cap.
bool columnsMeasured(const ReportTable& table)
{
    const QFontMetrics metrics(nabruFont(TextSize::label, Weight::bold));
    for (int c = 0; c + 1 < int(table.columns().size()); ++c) {
        int wanted = metrics.horizontalAdvance(table.columns()[std::size_t(c)].title) + Space::x5l;
        for (int r = 0; r < int(table.rows().size()) && r < 200; ++r)
            wanted = std::max(wanted, table.sizeHintForIndex(table.model()->index(r, c)).width());
        wanted = std::min(wanted, Size::leadLineWidth - Space::x8l);
        if (table.columnWidth(c) != wanted) {
            qWarning() << "column" << c << "is" << table.columnWidth(c) << "wide, not" << wanted;
            return false;
        }
    }
    return true;
}

}  // namespace

class TestOrderReportStandIn : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<WorkspaceState> m_owner, m_clerk;
    QStringList m_opened;

    std::unique_ptr<OrderReportView> view(WorkspaceState& workspace, int width, int height = 900)
    {
        auto report = std::make_unique<OrderReportView>(SectionContext(workspace, kOrderFormsSection), QStringLiteral("Kesar Bagh"),
                                                        [this](const QString& id) { m_opened << id; });
        report->resize(width, height);
        report->show();
        return report;
    }
    static bool loaded(OrderReportView& report) { return !report.state().loading() && !report.state().orders().empty(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_owner = std::make_unique<WorkspaceState>(m_demo->api(), answerOf(m_demo->api(), QStringLiteral("/bootstrap")),
                                                   WorkspaceState::Hooks{});
        // A clerk who exports and approves, without rates and without the Tally stock figures.
        const Json member{{"name", "Ishaan Rao"}, {"email", kClerk}, {"password", kStaffPassword}};
        QVERIFY(!answerOf(m_demo->api(), QStringLiteral("/team"), QStringLiteral("POST"), member).is_null());
        const Json grants{{"catalogue.rates", false},     {"catalogue.stock", true}, {"orders.report", true},
                          {"orders.export", true},        {"orders.approve", true},  {"orders.stock_show_tally", false},
                          {"orders.share_whatsapp", true}};
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kClerk), QString::fromStdString(grants.dump())}));
        SalesApi* clerk = m_demo->signInAs(QString::fromLatin1(kClerk), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(clerk, qPrintable(m_demo->failure()));
        m_clerk = std::make_unique<WorkspaceState>(*clerk, answerOf(*clerk, QStringLiteral("/bootstrap")), WorkspaceState::Hooks{});
    }

    void cleanupTestCase()
    {
        m_clerk.reset();
        m_owner.reset();
        m_demo.reset();
    }

    void cells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "Surat" << "\"Surat\"";
        QTest::newRow("quote") << "5\" roll" << "\"5\"\" roll\"";
        QTest::newRow("comma and line") << "a,b\nc" << "\"a,b\nc\"";
        QTest::newRow("formula") << "=SUM(A1)" << "\"'=SUM(A1)\"";
        QTest::newRow("plus") << "+91 98" << "\"'+91 98\"";
        QTest::newRow("minus") << "-4+A1" << "\"'-4+A1\"";
        QTest::newRow("negative number") << "-4.5" << "\"-4.5\"";
        QTest::newRow("at") << "@cmd" << "\"'@cmd\"";
        QTest::newRow("tab") << "\tx" << "\"'\tx\"";
        QTest::newRow("return") << "\rx" << "\"'\rx\"";
        QTest::newRow("inside") << "a=b" << "\"a=b\"";
        QTest::newRow("empty") << "" << "\"\"";
    }
    void cells()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(csvCell(text), cell);
    }

    // Without the Tally right no row claims it is ready from stock.
    void demandTags_data()
    {
        QTest::addColumn<bool>("tally");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("tag");
        QTest::newRow("short, no right") << false << R"({"productShortfallQty":4})" << "Stock not shown";
        QTest::newRow("conflict, no right") << false << R"({"productShortfallQty":4,"stockConflict":true})" << "Stock not shown";
        QTest::newRow("unknown stock") << true << R"({})" << "Stock not shown";
        QTest::newRow("ready") << true << R"({"productShortfallQty":0})" << "Ready from stock";
        QTest::newRow("conflict") << true << R"({"productShortfallQty":4,"stockConflict":true})" << "STOCK ONLY CONFLICT · -4";
        QTest::newRow("produce") << true << R"({"productShortfallQty":2.5})" << "Produce 2.5";
    }
    void demandTags()
    {
        QFETCH(bool, tally);
        QFETCH(QString, row);
        QFETCH(QString, tag);
        QCOMPARE(demandView(Json::parse(row.toStdString()), tally, true).tag, tag);
    }

    // The demand list makes a row's texts only when it is measured or drawn, the same texts the
    // row would have had made up front.
    void demandRowsMadeWhenAsked()
    {
        auto rows = std::make_shared<std::vector<Json>>();
        for (int i = 0; i < 400; ++i)
            rows->push_back(Json{{"sku", "KB-" + std::to_string(i)}, {"name", "Cotton kurta"}, {"size", "M"}, {"color", "Red"},
                                 {"orderedQty", 12 + i}, {"orderCount", 1 + i % 4}, {"productShortfallQty", i % 3},
                                 {"tallyStock", 40}, {"customers", Json::array({"Ravi Textiles", "Surat Silk House"})}});
        const std::shared_ptr<const std::vector<Json>> shared = rows;
        DemandList list(shared, true, true);
        QCOMPARE(list.count(), 400);
        QCOMPARE(list.madeCount(), 0);
        list.resize(900, 500);
        list.show();
        QTRY_VERIFY_WITH_TIMEOUT(list.visualRect(list.model()->index(399, 0)).height() > 0, kPatienceMs);
        for (const int row : {0, 1, 2, 250, 399}) {
            const DemandView made = demandView((*rows)[std::size_t(row)], true, true);
            QCOMPARE(list.view(row).title, made.title);
            QCOMPARE(list.view(row).demandLine, made.demandLine);
            QCOMPARE(list.view(row).customersLine, made.customersLine);
            QCOMPARE(list.view(row).tag, made.tag);
            QCOMPARE(list.view(row).policy, made.policy);
        }
        QVERIFY(list.madeCount() <= list.count());
    }

    // A mode switch keeps the filters, figures and page and makes only the mode header and the
    // rows again, drawn as a whole redraw draws them; a changed filter still redraws the page.
    void modeSwitchKeepsThePage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("wide") << 1400 << 900;
        QTest::newRow("wide, low") << 1400 << 600;
        QTest::newRow("compact") << 700 << 900;
    }
    void modeSwitchKeepsThePage()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        auto report = view(*m_owner, width, height);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report), kPatienceMs);
        auto& state = report->state();
        for (const char* mode : {"demand", "items", "summary"}) {
            report->redrawNow();
            const QPointer<QWidget> page = shown<QWidget>(report.get(), QStringLiteral("report-page"));
            const QPointer<QWidget> filters = shown<QWidget>(report.get(), QStringLiteral("report-filters"));
            const QPointer<QWidget> kpis = shown<QWidget>(report.get(), QStringLiteral("report-kpis"));
            QVERIFY(page && filters && kpis);
            state.selectMode(QString::fromLatin1(mode));
            report->redrawNow();
            QCOMPARE(shown<QWidget>(report.get(), QStringLiteral("report-page")), page.data());
            QCOMPARE(shown<QWidget>(report.get(), QStringLiteral("report-filters")), filters.data());
            QCOMPARE(shown<QWidget>(report.get(), QStringLiteral("report-kpis")), kpis.data());
            const QString rows = state.mode() == QStringLiteral("demand")  ? QStringLiteral("demand")
                                 : state.mode() == QStringLiteral("items") ? QStringLiteral("item")
                                                                           : QStringLiteral("summary");
            if (report->compact()) {
                QVERIFY(shown<QWidget>(report.get(), rows == QStringLiteral("demand") ? QStringLiteral("report-demand-row")
                                                                                     : QStringLiteral("report-%1-card").arg(rows)));
                QCOMPARE(shown<QWidget>(report.get(), QStringLiteral("report-sort-bar")) != nullptr, rows != QStringLiteral("demand"));
            } else {
                QVERIFY(shown<QWidget>(report.get(), rows == QStringLiteral("demand") ? QStringLiteral("report-demand-list")
                                                     : rows == QStringLiteral("item") ? QStringLiteral("report-items-table")
                                                                                      : QStringLiteral("report-summary-table")));
                auto* segments = shown<KitSegments>(report.get(), QStringLiteral("report-modes"));
                QVERIFY(segments && segments->current() == state.mode());
            }
            // Below the mode header, whose buttons fade in a hover of the pointer that lies on them.
            const auto lower = [&report] {
                QCoreApplication::processEvents();
                const QWidget* header = shown<QWidget>(report.get(), QStringLiteral("report-mode-header"));
                const int top = header ? header->mapTo(report.get(), QPoint(0, header->height())).y() : 0;
                const QImage whole = report->grab().toImage();
                return whole.copy(0, top, whole.width(), whole.height() - top);
            };
            const QImage kept = lower();
            report->redrawNow();
            // A whole new page around the same filter panel: nothing it shows has changed.
            QVERIFY(shown<QWidget>(report.get(), QStringLiteral("report-page")) != page.data());
            QCOMPARE(shown<QWidget>(report.get(), QStringLiteral("report-filters")), filters.data());
            QCOMPARE(lower(), kept);
        }
        const QPointer<QWidget> unfiltered = shown<QWidget>(report.get(), QStringLiteral("report-filters"));
        state.setStatus(QStringLiteral("Accepted"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading() && !shown<QWidget>(report.get(), QStringLiteral("report-progress")), kPatienceMs);
        // A filter that changed makes the panel again, never one showing the old choice.
        const QPointer<QWidget> filtered = shown<QWidget>(report.get(), QStringLiteral("report-filters"));
        QVERIFY(filtered && filtered != unfiltered);
        settle(state.resetFilters());
    }

    // The page is first drawn at the size it is shown at, and the first answer brings the facets:
    // a panel that does not show them stays as the page opened with it, one that shows them is
    // made again with the answer's choices.
    void filterPanelThroughFirstAnswer_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("kept");
        QTest::newRow("wide") << 1400 << false << true;
        QTest::newRow("compact") << 700 << false << true;
        QTest::newRow("wide, more filters") << 1400 << true << false;
    }
    void filterPanelThroughFirstAnswer()
    {
        QFETCH(int, width);
        QFETCH(bool, more);
        QFETCH(bool, kept);
        {
            // The choice of more filters is kept for the next page.
            auto first = view(*m_owner, width);
            QTRY_VERIFY_WITH_TIMEOUT(loaded(*first), kPatienceMs);
            if (first->state().moreFilters() != more) first->state().toggleMoreFilters();
        }
        auto report = view(*m_owner, width);
        auto& state = report->state();
        QCOMPARE(state.moreFilters(), more);
        // The page as first drawn, a turn of the event loop after it was shown.
        while (!shown<QWidget>(report.get(), QStringLiteral("report-filters"))) QCoreApplication::processEvents();
        QVERIFY(state.loading());
        const QPointer<QWidget> opened = shown<QWidget>(report.get(), QStringLiteral("report-filters"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report) && !report->drawing(), kPatienceMs);
        QVERIFY(!state.facet("salesmen").isEmpty());
        QCOMPARE(shown<QWidget>(report.get(), QStringLiteral("report-filters")) == opened.data(), kept);
        if (more) {
            auto* salesman = shown<Dropdown>(report.get(), QStringLiteral("report-salesman"));
            QVERIFY(salesman);
            QCOMPARE(salesman->options(), QStringList{QStringLiteral("All salesmen")} + state.facet("salesmen"));
            state.toggleMoreFilters();
        }
        QVERIFY(!state.moreFilters());
    }

    // A list the next mode replaces goes with the redraw, so it measures no more rows for nobody.
    void replacedListGoesAtOnce()
    {
        auto report = view(*m_owner, 1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report), kPatienceMs);
        auto& state = report->state();
        state.selectMode(QStringLiteral("demand"));
        report->redrawNow();
        const QPointer<DemandList> list = shown<DemandList>(report.get(), QStringLiteral("report-demand-list"));
        QVERIFY(list);
        state.selectMode(QStringLiteral("summary"));
        report->redrawNow();
        QVERIFY(shown<ReportTable>(report.get(), QStringLiteral("report-summary-table")));
        QVERIFY(!list);
    }

    // A narrow page makes its cards a slice per turn of the event loop, the first slice with the
    // page, so no turn waits for all of them; in the end it shows the cards a redraw at once makes.
    void cardsComeInSlices_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("card");
        QTest::newRow("summary") << "summary" << "report-summary-card";
        QTest::newRow("items") << "items" << "report-item-card";
        QTest::newRow("demand") << "demand" << "report-demand-row";
    }
    void cardsComeInSlices()
    {
        QFETCH(QString, mode);
        QFETCH(QString, card);
        auto report = view(*m_owner, 700);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report) && !report->drawing(), kPatienceMs);
        auto& state = report->state();
        // Away from the mode first, so none of its cards are shown when the sampling starts.
        state.selectMode(mode == QStringLiteral("summary") ? QStringLiteral("items") : QStringLiteral("summary"));
        report->redrawNow();
        const std::size_t rows = mode == QStringLiteral("items")    ? state.items().size()
                                 : mode == QStringLiteral("demand") ? state.demand().size()
                                                                    : state.orders().size();
        const int expected = int(std::min(rows, std::size_t(OrderReportView::kMostCards)));
        QVERIFY2(expected > OrderReportView::kCardSlice, qPrintable(QString::number(expected)));
        // Each shown card's texts, in the order the page shows them.
        const auto cards = [&report, &card] {
            QStringList texts;
            for (QWidget* each : report->findChildren<QWidget*>(card)) {
                if (!each->isVisibleTo(report.get())) continue;
                QStringList labels;
                // A card's texts are drawn by its face; its buttons are widgets of their own.
                for (QLabel* label : each->findChildren<QLabel*>()) labels << label->text();
                if (auto* face = qobject_cast<ReportCardFace*>(each)) labels << face->texts();
                for (ReportCardFace* face : each->findChildren<ReportCardFace*>()) labels << face->texts();
                for (QAbstractButton* button : each->findChildren<QAbstractButton*>()) labels << button->text() + button->toolTip();
                texts << labels.join(QLatin1Char('|'));
            }
            return texts;
        };
        // Counted at every turn of the event loop while the mode draws.
        std::vector<int> seen{int(cards().size())};
        QTimer sampler;
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, this, [&] { seen.push_back(int(cards().size())); });
        sampler.start();
        state.selectMode(mode);
        QTRY_VERIFY_WITH_TIMEOUT(!report->drawing() && int(cards().size()) == expected, kPatienceMs);
        sampler.stop();
        for (std::size_t i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] - seen[i - 1] <= OrderReportView::kCardSlice,
                     qPrintable(QStringLiteral("%1 cards came in one turn").arg(seen[i] - seen[i - 1])));
        // Laid out and drawn as the cards a redraw makes at once.
        const auto listPicture = [&report, &card] {
            QCoreApplication::processEvents();
            for (QWidget* each : report->findChildren<QWidget*>(card))
                if (each->isVisibleTo(report.get())) return each->parentWidget()->grab().toImage();
            return QImage();
        };
        const QStringList sliced = cards();
        const QImage slicedPicture = listPicture();
        report->redrawNow();
        QCOMPARE(cards(), sliced);
        QCOMPARE(listPicture(), slicedPicture);
    }

    // Each mode at each width, filtered and sorted, then exported and read back.
    void modesAtWidths_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("width");
        for (const char* mode : {"summary", "items", "demand"})
            for (int width : {1400, 900, 700})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(mode)).arg(width))) << QString::fromLatin1(mode) << width;
    }
    void modesAtWidths()
    {
        QFETCH(QString, mode);
        QFETCH(int, width);
        auto report = view(*m_owner, width);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report), kPatienceMs);
        auto& state = report->state();
        state.selectMode(mode);
        if (mode == QStringLiteral("summary")) state.setDateFrom(QStringLiteral("2020-01-02"));
        else state.setStatus(QStringLiteral("Accepted"));
        if (!report->compact()) state.toggleMoreFilters();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report), kPatienceMs);
        report->redrawNow();
        QCOMPARE(report->compact(), width < OrderReportView::kCompactBelow);
        if (mode == QStringLiteral("items")) {
            if (!report->compact()) {
                auto* table = shown<ReportTable>(report.get(), QStringLiteral("report-items-table"));
                QVERIFY(table);
                // The header sorts: Article ascending, then the rows follow it.
                const int article = 3;
                QCOMPARE(table->columns()[article].sortKey, QStringLiteral("name"));
                emit table->headerTapped(QStringLiteral("name"));
                if (!state.sortAscending()) emit table->headerTapped(QStringLiteral("name"));
                QVERIFY(state.sortAscending());
                report->redrawNow();
                QCOMPARE(state.effectiveSortField(), QStringLiteral("name"));
                table = shown<ReportTable>(report.get(), QStringLiteral("report-items-table"));
                QVERIFY(table);
                QVERIFY(columnsMeasured(*table));
                for (std::size_t i = 1; i < table->rows().size(); ++i)
                    QVERIFY(textAt(table->rows()[i - 1], "name").toLower() <= textAt(table->rows()[i], "name").toLower());
                for (const Json& row : table->rows()) QCOMPARE(textAt(row, "status"), QStringLiteral("Accepted"));
            } else {
                auto* card = shown<QWidget>(report.get(), QStringLiteral("report-item-card"));
                QVERIFY(card);
                QVERIFY(shown<QWidget>(report.get(), QStringLiteral("report-sort-bar")));
                // The first card is the first line in the sort, its texts as the line has them.
                const Json first = state.sorted(state.items(), 1).front();
                auto* face = card->findChild<ReportCardFace*>();
                QVERIFY(face);
                QCOMPARE(face->texts().front(), textAt(first, "sku") + QStringLiteral(" · ") + textAt(first, "name"));
                QVERIFY(face->texts().contains(itemBoxesQty(first)));
                QVERIFY(face->texts().contains(QStringLiteral("Accepted")));
            }
        } else if (mode == QStringLiteral("summary")) {
            if (!report->compact()) {
                auto* table = shown<ReportTable>(report.get(), QStringLiteral("report-summary-table"));
                QVERIFY(table);
                QVERIFY(columnsMeasured(*table));
                QVERIFY(!table->actionRect(0, ReportRowAction::Pdf).isEmpty());
                // "Open" on the first row opens that order.
                m_opened.clear();
                emit table->rowAction(0, ReportRowAction::Open);
                QCOMPARE(m_opened, QStringList{textAt(table->rows()[0], "id")});
            } else {
                auto* card = shown<QWidget>(report.get(), QStringLiteral("report-summary-card"));
                QVERIFY(card);
                const Json first = state.sorted(state.orders(), 1).front();
                auto* face = card->findChild<ReportCardFace*>();
                QVERIFY(face);
                QCOMPARE(face->texts().mid(0, 2), (QStringList{textAt(first, "number"), customerWithCity(first)}));
                // Open, the PDF and the WhatsApp actions stay buttons: reached by the keyboard.
                auto* open = card->findChild<QPushButton*>(QStringLiteral("report-card-open"));
                QVERIFY(open && open->focusPolicy() != Qt::NoFocus);
                m_opened.clear();
                open->click();
                QCOMPARE(m_opened, QStringList{textAt(first, "id")});
            }
        } else {
            if (!report->compact()) {
                // A delegate draws every demand row: no widget per row.
                auto* list = shown<DemandList>(report.get(), QStringLiteral("report-demand-list"));
                QVERIFY(list);
                QCOMPARE(std::size_t(list->count()), state.demand().size());
                QVERIFY(report->findChildren<QWidget*>(QStringLiteral("report-demand-row")).isEmpty());
                // Each row is as tall as its texts: a title, the demand and the tags at least.
                QTRY_VERIFY_WITH_TIMEOUT(list->visualRect(list->model()->index(0, 0)).height() > 0, kPatienceMs);
                const int tall = list->sizeHintForIndex(list->model()->index(0, 0)).height();
                QVERIFY(tall >= list->fontMetrics().height() * 3);
            } else {
                QVERIFY(shown<QWidget>(report.get(), QStringLiteral("report-demand-row")));
            }
            QVERIFY(!shown<QWidget>(report.get(), QStringLiteral("report-sort-bar")));
        }
        QCoreApplication::processEvents();
        saveShot(*report, QStringLiteral("order-report-%1-%2").arg(mode).arg(width));

        // The export holds exactly the rows of the answer, in its order, every cell quoted.
        const auto& rows = mode == QStringLiteral("items") ? state.items() : mode == QStringLiteral("demand") ? state.demand() : state.orders();
        QVERIFY(!rows.empty());
        QFile::remove(newestExport());
        settle(report->exportCsv());
        QVERIFY(!state.busy());
        const QString path = newestExport();
        QVERIFY2(path.endsWith(QStringLiteral("order-report-") + mode + QLatin1Char('-') + dateOnly(QDate::currentDate()) + QStringLiteral(".csv")),
                 qPrintable(path));
        const ReadBack back = readWithPython(path);
        QVERIFY(back.ok);
        QVERIFY(back.sameBytes);
        const CsvTable expected = reportCsvTable(mode, rows, {.rates = true, .tally = true, .policy = true});
        QCOMPARE(int(back.rows.size()), int(rows.size()) + 1);
        QCOMPARE(back.rows.front(), expected.titles);
        for (std::size_t i = 0; i < expected.rows.size(); ++i) {
            QStringList kept;
            for (const QString& cell : expected.rows[i]) kept << csvText(cell);
            QCOMPARE(back.rows[i + 1], kept);
        }
        const int columnCount = int(expected.titles.size());
        for (const QStringList& line : back.rows) QCOMPARE(int(line.size()), columnCount);
        if (mode == QStringLiteral("summary")) QVERIFY(expected.titles.contains(QStringLiteral("Total Amount")));
    }

    // A clerk without rates: no money anywhere on screen or in the files; no Tally stock columns.
    void clerkWithoutRates_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("summary") << "summary" << QStringList{QStringLiteral("Total Amount")};
        QTest::newRow("items") << "items" << QStringList{QStringLiteral("Rate"), QStringLiteral("Amount")};
        QTest::newRow("demand") << "demand"
                                << QStringList{QStringLiteral("Tally Stock"), QStringLiteral("Ready Stock"),
                                               QStringLiteral("Shortfall to Produce")};
    }
    void clerkWithoutRates()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, absent);
        auto report = view(*m_clerk, 1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report), kPatienceMs);
        auto& state = report->state();
        QVERIFY(!state.showRates() && !state.showTally() && state.canExport());
        state.selectMode(mode);
        report->redrawNow();
        for (QLabel* label : report->findChildren<QLabel*>()) QVERIFY2(!label->text().contains(QStringLiteral("₹")), qPrintable(label->text()));
        if (mode == QStringLiteral("demand")) {
            auto* list = shown<DemandList>(report.get(), QStringLiteral("report-demand-list"));
            QVERIFY(list && list->count() > 0);
            for (int row = 0; row < list->count(); ++row) QCOMPARE(list->view(row).tag, QStringLiteral("Stock not shown"));
        }
        settle(report->exportCsv());
        const ReadBack back = readWithPython(newestExport());
        QVERIFY(back.ok && back.sameBytes && !back.rows.empty());
        for (const QString& title : absent) QVERIFY2(!back.rows.front().contains(title), qPrintable(title));
        QCOMPARE(back.rows.front().last(), mode == QStringLiteral("demand") ? QStringLiteral("Parties") : QStringLiteral("Status"));
        saveShot(*report, QStringLiteral("order-report-clerk-%1").arg(mode));
    }

    // The compact filters: the button counts the filters in force, the chips remove them one by one.
    void compactFilters()
    {
        auto report = view(*m_owner, 700);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report), kPatienceMs);
        auto& state = report->state();
        state.setStatus(QStringLiteral("Accepted"));
        state.setDateFrom(QStringLiteral("2020-01-02"));
        state.setSearchText(QStringLiteral("x"));
        state.setSearchText(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading() && !state.reloadPending(), kPatienceMs);
        report->redrawNow();
        auto* toggle = shown<QPushButton>(report.get(), QStringLiteral("report-filters-toggle"));
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Filters (2)"));
        QVERIFY(shown<QPushButton>(report.get(), QStringLiteral("report-chip-status")));
        saveShot(*report, QStringLiteral("order-report-compact-chips"));
        toggle->click();
        report->redrawNow();
        QVERIFY(shown<QWidget>(report.get(), QStringLiteral("report-customer")));
        QVERIFY(shown<QWidget>(report.get(), QStringLiteral("report-min-amount")));
        saveShot(*report, QStringLiteral("order-report-compact-open"));
        toggle = shown<QPushButton>(report.get(), QStringLiteral("report-filters-toggle"));
        toggle->click();
        report->redrawNow();
        shown<QPushButton>(report.get(), QStringLiteral("report-chip-status"))->click();
        QCOMPARE(state.status(), QStringLiteral("All"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        settle(state.resetFilters());
    }

    // The picker: search, choose a customer, and the report follows with its summary.
    void customerPicker()
    {
        auto report = view(*m_owner, 1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*report), kPatienceMs);
        auto picked = std::make_shared<bool>(false);
        auto run = [](OrderReportView* screen, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await screen->pickCustomer();
            *done = true;
        };
        run(report.get(), picked);
        ReportCustomerPickerDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = report->window()->findChild<ReportCustomerPickerDialog*>()) != nullptr, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loading() && dialog->resultList()->count() > 0, kPatienceMs);
        saveShot(*dialog, QStringLiteral("order-report-customer-picker"));
        QListWidgetItem* first = dialog->resultList()->item(0);
        const QString company = textAt(dialog->state().results().front(), "company");
        emit dialog->resultList()->itemClicked(first);
        QTRY_VERIFY_WITH_TIMEOUT(*picked, kPatienceMs);
        auto& state = report->state();
        QCOMPARE(state.customerLabel(), company);
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        for (const Json& order : state.orders()) QCOMPARE(textAt(order, "company"), company);
        report->redrawNow();
        if (!state.orders().empty()) {
            QVERIFY(shown<QWidget>(report.get(), QStringLiteral("report-customer-summary")));
            saveShot(*report, QStringLiteral("order-report-customer-summary"));
        }
        settle(state.resetFilters());
    }
};

QTEST_MAIN(TestOrderReportStandIn)
#include "test_order_report_stand_in.moc"
