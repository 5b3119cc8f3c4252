#pragma once

#include "kit/section_registry.h"
#include "order_reports/report/order_report_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class FieldFrame;
class InputField;
class QLineEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The order report: filters, key figures and the result of its mode. The module places it in
// its "report" section and opens an order in the composer when a row asks for it.
class OrderReportView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactBelow = 760;
    static constexpr int kScrollBelowHeight = 680;
    // The most cards drawn as widgets on a narrow page; the tables and the demand list draw every row.
    static constexpr int kMostCards = 40;
    // The cards made in one turn of the event loop; the first of them come with the page.
    static constexpr int kCardSlice = 8;

    OrderReportView(const SectionContext& context, QString workspaceName,
                    std::function<void(const QString& orderId)> openOrder, QWidget* parent = nullptr);
    ~OrderReportView() override;

    [[nodiscard]] OrderReportViewState& state() { return *m_state; }
    [[nodiscard]] bool compact() const;
    [[nodiscard]] bool scrollingPage() const;
    // Redraws now rather than on the next turn of the event loop, every card included.
    void redrawNow();
    // Whether a redraw or cards of a narrow page are still to be made.
    [[nodiscard]] bool drawing() const { return m_redrawDue != Redraw::None || cardsPending(); }

    // The mode header's and the rows' actions.
    QCoro::Task<void> exportCsv();
    QCoro::Task<void> exportOrderPdfRow(QString orderId);
    QCoro::Task<void> shareOrderWhatsAppRow(QString orderId);
    QCoro::Task<void> pickCustomer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Reads the order afresh, runs `act` on it and shows its notice or the failure; one at a time.
    QCoro::Task<void> withFreshOrder(QString orderId, std::function<QCoro::Task<std::optional<QString>>(Json)> act);
    // What a redraw rebuilds: the rows alone when only the mode or the sort changed.
    enum class Redraw { None, Rows, Page };

    void scheduleRedraw(Redraw what);
    void redrawDue();
    void redraw();
    void redrawRows();
    // Inserts the mode's rows into `layout` at `at`; the number of layout items they take.
    int insertRows(QVBoxLayout* layout, int at, bool narrow, bool scrolling);
    [[nodiscard]] int shape() const;
    QWidget* buildModeHeader(bool compact);
    QWidget* buildFilterPanel(bool compact);
    // Everything the filter panel shows, so a redraw that changes none of it keeps the panel.
    [[nodiscard]] QString filterPanelKey(bool compact) const;
    QWidget* buildKpiSection(bool compact);
    QWidget* buildCustomerSummary(bool compact);
    QWidget* buildMobileSortBar();
    QWidget* buildReportContent(bool embedded);
    QWidget* buildSummaryTable(std::vector<Json> rows);
    QWidget* buildItemsTable(std::vector<Json> rows);
    // `rows`: the first ones in the sort in force, of `total`.
    QWidget* buildSummaryCards(std::vector<Json> rows, std::size_t total);
    QWidget* buildItemCards(std::vector<Json> rows, std::size_t total);
    QWidget* buildDemandList(bool embedded);
    // Makes a card straight into the list that shows it: a card moved to another parent has its
    // style worked out again, for each of its widgets.
    using CardMaker = QWidget* (OrderReportView::*)(const Json&, QWidget* list);
    QWidget* cardList(std::vector<Json> rows, std::size_t total, const QString& noun, CardMaker make);
    QWidget* summaryCard(const Json& order, QWidget* list);
    QWidget* itemCard(const Json& item, QWidget* list);
    QWidget* demandCard(const Json& demand, QWidget* list);
    [[nodiscard]] bool cardsPending() const;
    void makeCardSlice();
    void dropPendingCards();
    QWidget* kpiCard(const QString& label, const QString& value, bool compact, std::optional<QRgb> accent = std::nullopt);
    QWidget* rowActions(const QString& orderId, QWidget* parent);
    void open(const QString& orderId);

    SectionContext m_context;
    QString m_workspaceName;
    std::function<void(const QString&)> m_openOrder;
    OrderReportViewState* m_state;
    // Kept across redraws, so typing keeps its focus and cursor.
    FieldFrame* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_searchClear = nullptr;
    InputField* m_minAmount = nullptr;
    InputField* m_maxAmount = nullptr;
    QWidget* m_page = nullptr;
    // The drawn filter panel and what it shows: an answer that leaves the filters as they were
    // draws the page around the same panel, neither built nor polished again.
    QPointer<QWidget> m_filterPanel;
    QString m_filterPanelKey;
    // Where the drawn page holds what a rows redraw replaces.
    QVBoxLayout* m_blocks = nullptr;
    QWidget* m_modeHeader = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    int m_rowsAt = 0;
    int m_rowsItems = 0;
    Redraw m_redrawDue = Redraw::None;
    int m_drawnShape = -1;
    // The cards still to be made, into the column of a list the page shows.
    struct PendingCards
    {
        QPointer<QWidget> list;
        QVBoxLayout* column = nullptr;
        std::vector<Json> rows;
        CardMaker make = nullptr;
        std::size_t next = 0;
    };
    PendingCards m_cards;
    QTimer* m_cardTimer = nullptr;
};
